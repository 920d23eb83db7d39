/*
 * Checks how enterprises and establishments are added, edited, listed and audited, by calling the
 * services and then reading the tables back with plain SQL. The first test works on bare records;
 * the others share a fixture that gives the services one database, one set of permissions and one
 * group of collaborators. A test that reads the audit journal publishes a session before its first
 * change. Refusals are reached by withdrawing a single permission code. Expected counts include
 * the enterprise and the establishment present before a test adds its own.
 */
#include "core/app_settings_service.h"
#include "core/database_exception.h"
#include "core/enterprise_context_service.h"
#include "core/entreprise_service.h"
#include "core/etablissement_service.h"
#include "core/permission_refusee_exception.h"
#include "core/zelvan_exception.h"
#include "organisation_de_test.h"
#include "security/auth_session_notifier.h"
#include "support/collaborateurs_de_test.h"
#include "support/session_de_test.h"
#include "support/test_database.h"

#include <gtest/gtest.h>

using namespace zelvan;
using zelvan::test::AutorisationsDeTest;
using zelvan::test::OrganisationDeTest;

namespace {

// The permission code that guards additions and edits here; tests take it away and give it back to
// move between refusal and success.
const QString kModifier = QStringLiteral("parametres.modifier");

// Services over a database of their own; the audit journal follows the session published
// here for a real account of the default enterprise.
class Organisation : public zelvan::test::ModeleDatabaseTest {
protected:
    // Starts with the permission granted. Both services receive the same context, journal, outbox
    // and clock from autour, so what either of them records can be read from the same tables.
    Organisation()
        : autorisations({kModifier}), autour(base.helper(), &autorisations),
          entreprises(base.helper(), autorisations, autour.contexte, autour.journal, autour.outbox,
                      autour.horloge),
          etablissements(base.helper(), autorisations, autour.contexte, autour.journal, autour.outbox,
                         autour.horloge),
          org(base.db()) {}

    // Inserts a user and publishes a session that carries its id, so that audit rows have an
    // existing account behind them. Call it before the changes whose journal rows are counted.
    void connecter() {
        // Whichever role of enterprise 1 is returned will do: the tests steer permissions through
        // autorisations, not through the role. Without a role, a null is bound.
        const auto role =
            base.db().scalar(QStringLiteral("SELECT id FROM roles WHERE entrepriseId = 1 LIMIT 1"));
        const qint64 id = base.db().rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
                "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, dateCreation) "
                "VALUES ('u-1', 1, 1, 'Awa', 'awa', 'awa', 'h', 's', ?, '2026-01-01T08:00:00.000')"),
            {role.value_or(QVariant())});
        // The session needs the id returned by the insert, hence the row first and the session
        // second.
        autour.session.setValue(zelvan::test::sessionDeTest(1, {1}, {}, id));
    }

    // Sorted by id, so rows[0] is the first recorded action; the tests pick rows by position.
    SqlRows journal() {
        return base.db().rawQuery(
            QStringLiteral("SELECT action, module, entiteType, entiteId FROM journal_audit ORDER BY id"));
    }
    // The table name is joined into the SQL because a bound parameter cannot stand for an
    // identifier. Callers pass literals.
    qint64 compter(const QString& table) {
        return base.db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).value_or(0).toLongLong();
    }

    // Sets the two names and nothing else, so the country a test reads back later comes from a
    // default.
    static Entreprise nouvelle(const QString& raison, const QString& commercial) {
        Entreprise e;
        e.raisonSociale = raison;
        e.nomCommercial = commercial;
        return e;
    }
    // Passes code and name on with their blanks and their case, which lets a test see them
    // normalised further down.
    static Etablissement nouvel(qint64 entrepriseId, const QString& code, const QString& nom) {
        Etablissement e;
        e.entrepriseId = entrepriseId;
        e.code = code;
        e.nom = nom;
        return e;
    }

    // Has to stay above autour and the services: members are built in order of declaration, and
    // autour takes the address of this one.
    AutorisationsDeTest autorisations;
    zelvan::test::CollaborateursDeTest autour;
    EntrepriseService entreprises;
    EtablissementService etablissements;
    // Works straight on the database without the permissions or the journal: it prepares a second
    // enterprise, switches one off, and writes or reads the context keys.
    OrganisationDeTest org;
};

} // namespace

TEST(EntrepriseRecord, ReadsDefaultsAndShowsTheTradeNameFirst) {
    // The id arrives as the double 3.0 and must become 3. Country, currency, time zone and the
    // active flag are absent, to show the values used for missing keys. One date has milliseconds
    // and the other has none.
    const auto e =
        Entreprise::fromMap({{QStringLiteral("id"), 3.0},
                             {QStringLiteral("uuid"), QStringLiteral("u")},
                             {QStringLiteral("raisonSociale"), QStringLiteral("SARL Awa")},
                             {QStringLiteral("nomCommercial"), QStringLiteral("   ")},
                             {QStringLiteral("dateCreation"), QStringLiteral("2026-01-01T08:00:00.000")},
                             {QStringLiteral("dateModification"), QStringLiteral("2026-01-02T08:00:00")}});
    EXPECT_EQ(e.id, 3);
    EXPECT_EQ(e.pays, QStringLiteral("Cameroun"));
    EXPECT_EQ(e.devise, QStringLiteral("FCFA"));
    EXPECT_EQ(e.fuseauHoraire, QStringLiteral("Africa/Douala"));
    EXPECT_TRUE(e.actif);
    // The trade name is three blanks, which counts as no name, so the legal name is shown.
    EXPECT_EQ(e.nomAffiche(), QStringLiteral("SARL Awa"));
    Entreprise commerciale = e;
    commerciale.nomCommercial = QStringLiteral(" Chez Awa ");
    // With the legal name emptied, the trade name alone can supply the text, and it comes back
    // without its outer blanks.
    commerciale.raisonSociale.clear();
    EXPECT_EQ(commerciale.nomAffiche(), QStringLiteral("Chez Awa"));
    // A map holding nothing but uuid must be refused, not turned into a record made of defaults.
    EXPECT_THROW(Entreprise::fromMap({{QStringLiteral("uuid"), QStringLiteral("u")}}), ArgumentError);

    // A path keeps its blanks character for character, while a name is trimmed on its way into the
    // map.
    commerciale.logoPath = QStringLiteral(" /logos/awa.png ");
    EXPECT_EQ(commerciale.toMap().value(QStringLiteral("logoPath")).toString(),
              QStringLiteral(" /logos/awa.png "));
    EXPECT_EQ(commerciale.toMap().value(QStringLiteral("nomCommercial")).toString(),
              QStringLiteral("Chez Awa"));

    // The code is trimmed and put in upper case; the name is trimmed but keeps its case. An unset
    // id leaves no key in the map, not a null one.
    Etablissement et;
    et.code = QStringLiteral("  dep-2 ");
    et.nom = QStringLiteral(" Dépôt ");
    EXPECT_EQ(et.toMap().value(QStringLiteral("code")).toString(), QStringLiteral("DEP-2"));
    EXPECT_EQ(et.toMap().value(QStringLiteral("nom")).toString(), QStringLiteral("Dépôt"));
    EXPECT_FALSE(et.toMap().contains(QStringLiteral("id")));
}

// The refused calls run first and the row count is checked after them, so the single journal row
// expected later belongs to the one addition that succeeded.
TEST_F(Organisation, AddingAnEnterpriseNeedsTheModifyCodeAndAName) {
    autorisations.retirer(kModifier);
    EXPECT_THROW(entreprises.ajouterEntreprise(nouvelle(QStringLiteral("A"), {})),
                 PermissionRefuseeException);
    autorisations.accorder(kModifier);
    // EXPECT_THROW checks the type alone. Where the message counts too, the tests catch the
    // exception themselves, and ADD_FAILURE reports a call that threw nothing.
    try {
        entreprises.ajouterEntreprise(nouvelle(QStringLiteral("  "), QStringLiteral(" ")));
        ADD_FAILURE();
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("La raison sociale ou le nom commercial est obligatoire."));
    }
    // The one row is the default enterprise: neither refused call left anything behind.
    EXPECT_EQ(compter(QStringLiteral("entreprises")), 1);

    connecter();
    // One of the two names is enough: the legal name is empty here and the addition still goes
    // through.
    const auto ajoutee = entreprises.ajouterEntreprise(nouvelle({}, QStringLiteral("  Chez Awa ")));
    ASSERT_TRUE(ajoutee.id.has_value());
    EXPECT_EQ(ajoutee.nomCommercial, QStringLiteral("Chez Awa")) << "the result is the stored row";
    EXPECT_EQ(ajoutee.pays, QStringLiteral("Cameroun"));
    // A UUID written as text without braces has 36 characters.
    EXPECT_EQ(ajoutee.uuid.size(), 36);
    EXPECT_TRUE(ajoutee.dateCreation.isValid());
    EXPECT_EQ(ajoutee.nomAffiche(), QStringLiteral("Chez Awa"));
    EXPECT_EQ(compter(QStringLiteral("etablissements")), 1) << "a new enterprise has no establishment";
    const auto rows = journal();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(QStringLiteral("action")).toString(), QStringLiteral("creation"));
    EXPECT_EQ(rows[0].value(QStringLiteral("module")).toString(), QStringLiteral("entreprises"));
    EXPECT_EQ(rows[0].value(QStringLiteral("entiteId")).toLongLong(), *ajoutee.id);

    // Inactive enterprises come last.
    auto inactive = nouvelle(QStringLiteral("Zèbre"), QStringLiteral("AAA"));
    // By trade name, AAA would come ahead of Chez Awa; the inactive flag has to outweigh that.
    inactive.actif = false;
    entreprises.ajouterEntreprise(inactive);
    const auto liste = entreprises.recupererEntreprises();
    ASSERT_EQ(liste.size(), 3);
    EXPECT_EQ(liste.last().nomCommercial, QStringLiteral("AAA"));
}

// The journalled action follows the change of the active flag: true to true gives modification,
// true to false desactivation, false to true activation. With the creation at index 0, that makes
// four rows.
TEST_F(Organisation, EditingAndDeactivatingAnEnterpriseIsJournalled) {
    connecter();
    auto e = entreprises.ajouterEntreprise(nouvelle(QStringLiteral("SARL B"), {}));
    e.ville = QStringLiteral("Douala");
    entreprises.modifierEntreprise(e);
    e.actif = false;
    entreprises.modifierEntreprise(e);
    e.actif = true;
    entreprises.modifierEntreprise(e);
    const auto rows = journal();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[1].value(QStringLiteral("action")).toString(), QStringLiteral("modification"));
    EXPECT_EQ(rows[2].value(QStringLiteral("action")).toString(), QStringLiteral("desactivation"));
    EXPECT_EQ(rows[3].value(QStringLiteral("action")).toString(), QStringLiteral("activation"));
    // Reads the stored row again, because e is just the local copy the edits were made from.
    for (const auto& stockee : entreprises.recupererEntreprises()) {
        if (stockee.id == e.id) {
            EXPECT_EQ(stockee.ville, QStringLiteral("Douala"));
            EXPECT_EQ(stockee.uuid, e.uuid);
            EXPECT_EQ(stockee.dateCreation, e.dateCreation) << "the creation date is never rewritten";
        }
    }

    autorisations.retirer(kModifier);
    EXPECT_THROW(entreprises.modifierEntreprise(e), PermissionRefuseeException);
    autorisations.accorder(kModifier);
    // A missing id is an argument error, whereas an id that matches no row is a state error; the
    // messages differ, so both cases are tried.
    Entreprise sansId = e;
    sansId.id.reset();
    try {
        entreprises.modifierEntreprise(sansId);
        ADD_FAILURE();
    } catch (const ArgumentError& err) {
        EXPECT_EQ(err.message(), QStringLiteral("Entreprise invalide."));
    }
    Entreprise absente = e;
    absente.id = 99;
    try {
        entreprises.modifierEntreprise(absente);
        ADD_FAILURE();
    } catch (const StateError& err) {
        EXPECT_EQ(err.message(), QStringLiteral("Entreprise introuvable."));
    }
    EXPECT_EQ(journal().size(), 4) << "refused and failed edits are not journalled";
}

TEST_F(Organisation, EstablishmentCodesAreStoredUpperCaseAndUniquePerEnterprise) {
    const qint64 deux = org.entreprise(QStringLiteral("Deux"));
    const auto ajoute =
        etablissements.ajouterEtablissement(nouvel(1, QStringLiteral(" dep-1 "), QStringLiteral(" Dépôt ")));
    ASSERT_TRUE(ajoute.id.has_value());
    EXPECT_EQ(ajoute.code, QStringLiteral("DEP-1"));
    // Dep-1 becomes DEP-1 and collides with the row stored above. The refusal surfaces as a
    // DatabaseException, unlike the blank fields below, which give an ArgumentError.
    EXPECT_THROW(
        etablissements.ajouterEtablissement(nouvel(1, QStringLiteral("Dep-1"), QStringLiteral("Autre"))),
        DatabaseException);
    // The same code is accepted under the second enterprise: uniqueness covers the pair of
    // enterprise and code.
    EXPECT_NO_THROW(
        etablissements.ajouterEtablissement(nouvel(deux, QStringLiteral("dep-1"), QStringLiteral("Autre"))));

    // Inputs with the message expected for them. The second case leaves both fields blank and
    // shows that the code is checked before the name.
    struct Cas {
        QString code;
        QString nom;
        QString message;
    };
    for (const auto& cas :
         {Cas{QStringLiteral(" "), QStringLiteral("x"), QStringLiteral("Le code est obligatoire.")},
          Cas{QStringLiteral(" "), QStringLiteral(" "), QStringLiteral("Le code est obligatoire.")},
          Cas{QStringLiteral("X"), QStringLiteral(" "), QStringLiteral("Le nom est obligatoire.")}}) {
        try {
            etablissements.ajouterEtablissement(nouvel(1, cas.code, cas.nom));
            ADD_FAILURE();
        } catch (const ArgumentError& e) {
            EXPECT_EQ(e.message(), cas.message);
        }
    }
    // The enterprise row still exists; switching it off is enough to refuse a new establishment.
    org.activerEntreprise(deux, false);
    try {
        etablissements.ajouterEtablissement(nouvel(deux, QStringLiteral("N"), QStringLiteral("Neuf")));
        ADD_FAILURE();
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Entreprise active introuvable."));
    }
    autorisations.retirer(kModifier);
    EXPECT_THROW(etablissements.ajouterEtablissement(nouvel(1, QStringLiteral("P"), QStringLiteral("P"))),
                 PermissionRefuseeException);
    // Three rows: the default establishment, plus DEP-1 once in each enterprise. The refused calls
    // add none.
    EXPECT_EQ(compter(QStringLiteral("etablissements")), 3);
}

// Names and codes pull in different directions. Z (alpha) precedes X (Beta), so the name decides
// and its case is ignored, since a plain byte order would put Beta first. Y (Aaa) would lead by
// name but is inactive and ends last.
TEST_F(Organisation, EstablishmentsAreListedPrincipalThenActiveThenByName) {
    etablissements.ajouterEtablissement(nouvel(1, QStringLiteral("Z"), QStringLiteral("alpha")));
    auto ferme = nouvel(1, QStringLiteral("Y"), QStringLiteral("Aaa"));
    ferme.actif = false;
    etablissements.ajouterEtablissement(ferme);
    etablissements.ajouterEtablissement(nouvel(1, QStringLiteral("X"), QStringLiteral("Beta")));
    QStringList codes;
    for (const auto& e : etablissements.recupererEtablissements(1)) {
        codes << e.code;
    }
    EXPECT_EQ(codes, (QStringList{QStringLiteral("PRINCIPAL"), QStringLiteral("Z"), QStringLiteral("X"),
                                  QStringLiteral("Y")}));
    // An unknown enterprise gives an empty list, not an error. Without an argument there is no
    // filter, and the four rows of enterprise 1 are the whole table.
    EXPECT_EQ(etablissements.recupererEtablissements(42).size(), 0);
    EXPECT_EQ(etablissements.recupererEtablissements().size(), 4);
}

TEST_F(Organisation, DeactivatingTheActiveEstablishmentMovesTheContextInTheSameTransaction) {
    connecter();
    auto second =
        etablissements.ajouterEtablissement(nouvel(1, QStringLiteral("B"), QStringLiteral("Boutique B")));
    // Points the stored context at the new establishment. The keys hold text, so the id is
    // converted; after the closing, the second key must read 1 again.
    org.cles(QStringLiteral("1"), QString::number(*second.id));
    second.actif = false;
    etablissements.modifierEtablissement(second);
    EXPECT_EQ(org.clesLues().second, QStringLiteral("1"));
    // Two rows: the creation of B and its closing. Moving the context adds no row of its own.
    const auto rows = journal();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].value(QStringLiteral("action")).toString(), QStringLiteral("desactivation"));
    EXPECT_EQ(rows[1].value(QStringLiteral("module")).toString(), QStringLiteral("etablissements"));

    // An establishment never moves to another enterprise.
    const qint64 deux = org.entreprise(QStringLiteral("Deux"));
    // The id is real but belongs to enterprise 1. Looked for under another enterprise it counts as
    // not found, so the edit is refused.
    Etablissement deplace = second;
    deplace.entrepriseId = deux;
    try {
        etablissements.modifierEtablissement(deplace);
        ADD_FAILURE();
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Établissement introuvable."));
    }
    Etablissement sansId = second;
    sansId.id.reset();
    try {
        etablissements.modifierEtablissement(sansId);
        ADD_FAILURE();
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Établissement invalide."));
    }
    autorisations.retirer(kModifier);
    EXPECT_THROW(etablissements.modifierEtablissement(second), PermissionRefuseeException);
}

TEST_F(Organisation, OnlyEditsOfTheActivePairAreQueued) {
    // Set before the first change, so that the empty queue checked below is due to the kind of
    // change and not to a missing mode. connecter is not called: the queue does not depend on it.
    base.db().execute(
        QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur, dateModification) "
                       "VALUES ('synchronisation.mode.1.1', 'hybride', '2026-01-01T08:00:00.000')"));
    // Runs the query again at each call, as the queue is looked at after the additions, after the
    // outside edits and at the end.
    const auto evenements = [&] {
        return base.db().rawQuery(
            QStringLiteral("SELECT entityType, entityId, payload FROM sync_outbox ORDER BY id"));
    };
    auto autre = entreprises.ajouterEntreprise(nouvelle(QStringLiteral("Autre"), {}));
    auto depot =
        etablissements.ajouterEtablissement(nouvel(1, QStringLiteral("DEP"), QStringLiteral("Dépôt")));
    EXPECT_TRUE(evenements().isEmpty()) << "additions are never queued";

    autre.ville = QStringLiteral("Yaoundé");
    entreprises.modifierEntreprise(autre);
    depot.responsable = QStringLiteral("Bob");
    etablissements.modifierEtablissement(depot);
    EXPECT_TRUE(evenements().isEmpty()) << "edits outside the active pair are not queued";

    // Edits the stored row, because its uuid must turn up as the entityId of the event. The list
    // is kept in a variable since the iterator into it is still read after the edit.
    auto active = entreprises.recupererEntreprises();
    const auto it = std::find_if(active.begin(), active.end(), [](const Entreprise& e) { return e.id == 1; });
    ASSERT_NE(it, active.end());
    it->ville = QStringLiteral("Douala");
    entreprises.modifierEntreprise(*it);
    // The principal establishment is listed first, so first() returns it even though DEP has been
    // added.
    auto principal = etablissements.recupererEtablissements(1).first();
    principal.telephone = QStringLiteral("699");
    etablissements.modifierEtablissement(principal);

    const auto rows = evenements();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value(QStringLiteral("entityType")).toString(), QStringLiteral("enterprise"));
    EXPECT_EQ(rows[0].value(QStringLiteral("entityId")).toString(), it->uuid);
    // The payload is compact JSON with no blank after the colon, so a fragment can be searched for
    // as text.
    EXPECT_TRUE(
        rows[0].value(QStringLiteral("payload")).toString().contains(QStringLiteral(R"("ville":"Douala")")));
    EXPECT_EQ(rows[1].value(QStringLiteral("entityType")).toString(), QStringLiteral("establishment"));
    EXPECT_TRUE(
        rows[1].value(QStringLiteral("payload")).toString().contains(QStringLiteral(R"("telephone":"699")")));
}

// The shop identity is journalled as an edit of enterprise 1, while the currency goes under the
// settings module. The settings service is given the fixture's journal, so both rows land in the
// table that journal() reads.
TEST_F(Organisation, ShopIdentityAndCurrencyChangesAreAudited) {
    connecter();
    AppSettingsService reglages(base.helper(), autorisations, autour.contexte, autour.outbox, autour.journal,
                                autour.horloge);
    // Loads before changing, so that the trade name is the one field that differs when the record
    // is saved.
    BoutiqueSettings boutique = reglages.chargerBoutique();
    boutique.nomCommercial = QStringLiteral("Chez Awa");
    reglages.enregistrerBoutique(boutique);
    reglages.enregistrerDevise(QStringLiteral("XAF"));

    const auto rows = journal();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value(QStringLiteral("module")).toString(), QStringLiteral("entreprises"));
    EXPECT_EQ(rows[0].value(QStringLiteral("action")).toString(), QStringLiteral("modification"));
    EXPECT_EQ(rows[0].value(QStringLiteral("entiteId")).toLongLong(), 1);
    EXPECT_EQ(rows[1].value(QStringLiteral("module")).toString(), QStringLiteral("parametres"));
    // The JSON is compared whole: a further key beside the changed one would fail the test.
    const auto valeurs = base.db().scalar(
        QStringLiteral("SELECT nouvellesValeurs FROM journal_audit WHERE module = 'parametres'"));
    EXPECT_EQ(valeurs->toString(), QStringLiteral(R"({"devise.code":"XAF"})"));
}
