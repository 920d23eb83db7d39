/*
 * Checks how cash rows become records, how movement origins are normalised and labelled, and how
 * the service writes a movement inside a transaction owned by its caller. The record and origin
 * tests need no database. The movement tests insert open sessions with raw SQL, call the primitive
 * within an outer transaction, and read the tables to see what was committed or undone. A marker
 * row written first in that transaction tells whether a refusal rolled back the caller too.
 */
#include "cash/caisse.h"
#include "cash/caisse_exception.h"
#include "cash/caisse_service.h"
#include "cash/mouvement_caisse.h"
#include "cash/origines_mouvement_caisse.h"
#include "core/database_exception.h"
#include "core/enterprise_context_service.h"
#include "core/zelvan_exception.h"
#include "security/auth_session_notifier.h"
#include "security/journal_audit_service.h"
#include "security/security_context_service.h"
#include "support/horloge_fixe.h"
#include "support/test_database.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace zelvan;

namespace {

// A valid row with its optional columns null, which the tests spoil one key at a time. fondInitial
// is an integer on purpose: SQLite may return a whole amount that way, and the record must read it
// as a decimal.
QVariantMap ligneCaisse() {
    return {{"id", 7LL},
            {"dateOuverture", "2026-03-05T08:00:00.000"},
            {"dateFermeture", QVariant()},
            {"fondInitial", 500LL},
            {"fondTheorique", 1500.5},
            {"fondCompte", QVariant()},
            {"ecart", 0.0},
            {"statut", "ouverte"},
            {"devise", QVariant()},
            {"utilisateurId", QVariant()},
            {"utilisateurNom", QVariant()},
            {"observation", QVariant()},
            {"entrepriseId", 1LL},
            {"etablissementId", 2LL}};
}

// The same for a movement, with both amounts as integers and every optional text null.
QVariantMap ligneMouvement() {
    return {{"id", 3LL},
            {"caisseId", 7LL},
            {"dateMouvement", "2026-03-05T09:00:00.000"},
            {"type", "entree"},
            {"montant", 1000LL},
            {"soldeApres", 1500LL},
            {"reference", QVariant()},
            {"description", QVariant()},
            {"origine", QVariant()},
            {"utilisateurId", QVariant()},
            {"utilisateurNom", QVariant()},
            {"entrepriseId", 1LL},
            {"etablissementId", 2LL}};
}

} // namespace

TEST(CaisseRecords, NullsReadAsTheirDefaultsAndIntegersAsDecimals) {
    const Caisse c = Caisse::fromMap(ligneCaisse());
    EXPECT_EQ(c.id, 7);
    // A null currency reads as FCFA, while a null user name or note reads as an empty string.
    EXPECT_EQ(c.devise, QStringLiteral("FCFA"));
    EXPECT_EQ(c.utilisateurNom, QString());
    EXPECT_EQ(c.observation, QString());
    EXPECT_DOUBLE_EQ(c.fondInitial, 500.0);
    EXPECT_DOUBLE_EQ(c.fondTheorique, 1500.5);
    // Stays an empty optional instead of 0: a drawer not yet counted is different from one counted
    // at zero.
    EXPECT_FALSE(c.fondCompte);
    EXPECT_TRUE(c.estOuverte());
    EXPECT_EQ(c.etablissementId, 2);

    const MouvementCaisse m = MouvementCaisse::fromMap(ligneMouvement());
    EXPECT_DOUBLE_EQ(m.montant, 1000.0);
    EXPECT_DOUBLE_EQ(m.soldeApres, 1500.0);
    // The reference keeps its null, whereas a null description or origin becomes an empty string.
    EXPECT_FALSE(m.reference);
    EXPECT_EQ(m.description, QString());
    EXPECT_EQ(m.origine, QString());
}

// A required column has no fallback: reading an absent balance as 0 would pass for a real amount.
TEST(CaisseRecords, MissingOrMistypedRequiredColumnsFail) {
    for (const QString cle :
         {"dateOuverture", "fondInitial", "fondTheorique", "ecart", "statut", "entrepriseId"}) {
        QVariantMap sans = ligneCaisse();
        // Here the key is absent from the row; the movement loop below leaves it present but null.
        // Both must throw.
        sans.remove(cle);
        EXPECT_THROW(Caisse::fromMap(sans), ArgumentError) << cle.toStdString();
    }
    QVariantMap texte = ligneCaisse();
    // Text that looks like a number is not converted, so a mistyped column surfaces as an error.
    texte[QStringLiteral("fondTheorique")] = QStringLiteral("1500");
    EXPECT_THROW(Caisse::fromMap(texte), ArgumentError);

    for (const QString cle : {"caisseId", "dateMouvement", "type", "montant", "soldeApres", "entrepriseId"}) {
        QVariantMap sans = ligneMouvement();
        sans[cle] = QVariant();
        EXPECT_THROW(MouvementCaisse::fromMap(sans), ArgumentError) << cle.toStdString();
    }
}

// Input is trimmed and put in upper case, and blank or null input becomes AUTRE. In these results
// É and Ô lose their accents but Ê keeps its own, so prêt gives PRÊT: this is not a general accent
// removal.
TEST(OriginesMouvementCaisse, NormaliserTable) {
    const QList<std::pair<QString, QString>> cas{
        {QStringLiteral("  dépôt "), QStringLiteral("DEPOT")},
        {QStringLiteral("Dépense"), QStringLiteral("DEPENSE")},
        {QStringLiteral("vente"), QStringLiteral("VENTE")},
        {QStringLiteral("recu_caisse"), QStringLiteral("RECU_CAISSE")},
        {QStringLiteral("remboursement_client"), QStringLiteral("REMBOURSEMENT_CLIENT")},
        {QStringLiteral("prêt"), QStringLiteral("PRÊT")},
        {QStringLiteral("   "), QStringLiteral("AUTRE")},
        {QString(), QStringLiteral("AUTRE")},
    };
    for (const auto& [saisie, attendu] : cas)
        EXPECT_EQ(OriginesMouvementCaisse::normaliser(saisie), attendu) << saisie.toStdString();
    // Fixes the number of codes, so adding or removing one means changing this value too.
    EXPECT_EQ(OriginesMouvementCaisse::codes().size(), 14);
}

// The flag picks the language of the label: true gives French, false English.
TEST(OriginesMouvementCaisse, LabelsAndStoredTextForTheOthers) {
    // Lower case and accents do not prevent a match, so the lookup works on the normalised code.
    EXPECT_EQ(OriginesMouvementCaisse::libelle(QStringLiteral("dépôt"), true), QStringLiteral("Dépôt"));
    EXPECT_EQ(OriginesMouvementCaisse::libelle(QStringLiteral("MANUEL"), false),
              QStringLiteral("Manual entry"));
    EXPECT_EQ(OriginesMouvementCaisse::libelle(QStringLiteral("recu_caisse"), true),
              QStringLiteral("Reçu de caisse"));
    // Without a label: the stored text itself, not normalised.
    EXPECT_EQ(OriginesMouvementCaisse::libelle(QStringLiteral(" achat"), true), QStringLiteral(" achat"));
    // The text would normalise to DEPENSE, which has no label, so it comes back with its accent
    // and case untouched, even when English is asked for.
    EXPECT_EQ(OriginesMouvementCaisse::libelle(QStringLiteral("Dépense"), false), QStringLiteral("Dépense"));
}

namespace {

// Nobody is signed in: the tests never set a value in session. The movement primitive works all
// the same, so checking rights is left to the operations that call it, and its rows go to company
// 1 and establishment 1.
class CaisseServiceTest : public test::DatabaseTest {
protected:
    DatabaseConnection& db() { return base.db(); }

    // Writes the row directly, so there is no opening movement or audit entry and the movement
    // counts start at 0. The one amount fills both the initial float and the running balance.
    qint64 ouvrir(double fond, qint64 etablissementId = 1, const QString& devise = QStringLiteral("FCFA")) {
        return db().rawInsert(
            QStringLiteral("INSERT INTO caisses (dateOuverture, fondInitial, fondTheorique, statut, devise, "
                           "entrepriseId, etablissementId) VALUES ('2026-03-05T08:00:00.000', ?, ?, "
                           "'ouverte', ?, 1, ?)"),
            {fond, fond, devise, etablissementId});
    }
    // Reads the balance from the table, so a test can compare what was stored with what the
    // service returned. The id must exist, as the result is dereferenced.
    double solde(qint64 caisseId) {
        return db()
            .scalar(QStringLiteral("SELECT fondTheorique FROM caisses WHERE id = ?"), {caisseId})
            ->toDouble();
    }
    qint64 compter(const QString& table) {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table))->toLongLong();
    }
    // Runs the primitive inside a caller transaction that first writes a row of its own, so
    // that a refusal shows whether the caller was rolled back.
    MouvementCaisse
    mouvementDansOperation(const QString& type, double montant,
                           const std::optional<QString>& reference = QStringLiteral("VTE-1")) {
        // An exception leaving the callback rolls back the whole transaction and reaches the
        // caller. After a success the marker row stays, so a test that calls again deletes it
        // first; otherwise operationPresente would find the old one.
        return db().transaction([&](DatabaseExecutor& txn) {
            txn.execute(QStringLiteral("INSERT INTO parametres (cle, valeur, dateModification) "
                                       "VALUES ('test.operation', 'faite', 'd')"));
            // Comes after the marker row, so that a refusal happens when the caller already has
            // something to lose.
            return service.insererMouvementDansTransaction(txn, QStringLiteral("Vente comptant"),
                                                           QStringLiteral("VENTE"), reference, type, montant);
        });
    }
    // True only if the transaction of mouvementDansOperation was committed.
    bool operationPresente() {
        return db()
            .scalar(QStringLiteral("SELECT 1 FROM parametres WHERE cle = 'test.operation'"))
            .has_value();
    }
    // Catches CaisseException alone, so a database error is never mistaken for a refusal by the
    // register. If nothing is refused, the movement really is committed.
    QString messageDe(const QString& type, double montant) {
        try {
            mouvementDansOperation(type, montant);
        } catch (const CaisseException& e) {
            return e.message();
        }
        return QStringLiteral("<aucune erreur>");
    }

    AuthSessionNotifier session;
    // Fixed time, so the stored timestamp can be compared character by character.
    test::HorlogeFixe horloge{QDateTime(QDate(2026, 3, 5), QTime(10, 15, 0, 250), Qt::LocalTime), 731};
    EnterpriseContextService contexte{base.helper(), session, horloge};
    SecurityContextService securite{session};
    JournalAuditService journal{base.helper(), securite, contexte, horloge};
    // Built last, since it takes the services above it.
    CaisseService service{base.helper(), contexte, securite, securite, journal, horloge};
};

} // namespace

TEST_F(CaisseServiceTest, RefusesTypeBeforeAmountAndBeforeAnyWrite) {
    // An open session with enough money rules out the other refusals, so that only the type or the
    // amount can be at fault.
    ouvrir(1000);
    const double infini = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QString type = CaisseService::messageTypeInvalide();
    const QString montant = CaisseService::messageMontantInvalide();
    // The opening and closing types exist in the movements table, yet this primitive refuses them:
    // they belong to the session operations. Types are matched with their case, so ENTREE is not
    // entree.
    const QList<std::tuple<QString, double, QString>> cas{
        {QStringLiteral("ouverture"), 10, type},
        {QStringLiteral("fermeture"), 10, type},
        {QStringLiteral("ENTREE"), 10, type},
        {QStringLiteral("virement"), 0, type}, // both wrong: the type is reported
        {QStringLiteral("entree"), 0, montant},
        {QStringLiteral("sortie"), -5, montant},
        {QStringLiteral("entree"), infini, montant},
        {QStringLiteral("entree"), -infini, montant},
        {QStringLiteral("ajustement_positif"), nan, montant},
    };
    for (const auto& [t, m, attendu] : cas) {
        SCOPED_TRACE(t.toStdString() + " " + std::to_string(m));
        EXPECT_EQ(messageDe(t, m), attendu);
        // The marker must be gone each time, which also leaves the next case free to write it
        // again.
        EXPECT_FALSE(operationPresente());
    }
    EXPECT_EQ(compter(QStringLiteral("mouvements_caisse")), 0);
}

TEST_F(CaisseServiceTest, InflowWritesTheMovementAndMovesTheBalance) {
    const qint64 caisse = ouvrir(0);
    // The caller gives no session id; the service finds the open one itself. The user is passed as
    // a name without an id.
    const MouvementCaisse m = db().transaction([&](DatabaseExecutor& txn) {
        return service.insererMouvementDansTransaction(
            txn, QStringLiteral("  Vente comptant "), QStringLiteral(" VENTE "), QStringLiteral("  VTE-42 "),
            QStringLiteral("entree"), 1500, std::nullopt, QStringLiteral(" Awa "));
    });
    EXPECT_EQ(m.caisseId, caisse);
    EXPECT_DOUBLE_EQ(m.soldeApres, 1500);
    EXPECT_DOUBLE_EQ(solde(caisse), 1500);
    // Read back from the table, because the returned record alone would not prove what was stored.
    const auto ligne = db().firstRow(QStringLiteral("SELECT * FROM mouvements_caisse WHERE id = ?"), {*m.id});
    ASSERT_TRUE(ligne);
    const MouvementCaisse lu = MouvementCaisse::fromMap(*ligne);
    EXPECT_EQ(lu.reference, QStringLiteral("VTE-42"));
    EXPECT_EQ(lu.description, QStringLiteral("Vente comptant"));
    EXPECT_EQ(lu.origine, QStringLiteral("VENTE"));
    EXPECT_EQ(lu.utilisateurNom, QStringLiteral("Awa"));
    // A name without an id is accepted, and the id stays empty.
    EXPECT_FALSE(lu.utilisateurId);
    // The fraction joins the 250 milliseconds of the clock with its extra 731, giving .250731.
    EXPECT_EQ(lu.dateMouvement, QStringLiteral("2026-03-05T10:15:00.250731"));
    EXPECT_EQ(lu.entrepriseId, 1);
    EXPECT_EQ(lu.etablissementId, 1);
}

// A reference of spaces becomes SQL NULL, not an empty string, and the returned record agrees with
// the row.
TEST_F(CaisseServiceTest, BlankReferenceIsStoredAsNull) {
    ouvrir(100);
    const MouvementCaisse m = mouvementDansOperation(QStringLiteral("sortie"), 10, QStringLiteral("   "));
    EXPECT_TRUE(db().scalar(QStringLiteral("SELECT reference FROM mouvements_caisse WHERE id = ?"), {*m.id})
                    ->isNull());
    EXPECT_FALSE(m.reference);
}

// The limit is inclusive: 1000 out of 1000 passes and leaves 0.
TEST_F(CaisseServiceTest, OutflowEqualToTheBalancePassesAndOneUnitMoreRollsTheCallerBack) {
    const qint64 caisse = ouvrir(1000);
    const MouvementCaisse m = mouvementDansOperation(QStringLiteral("sortie"), 1000);
    EXPECT_DOUBLE_EQ(m.soldeApres, 0);
    EXPECT_DOUBLE_EQ(solde(caisse), 0);

    db().execute(QStringLiteral("DELETE FROM parametres WHERE cle = 'test.operation'"));
    // Sets a balance with decimals to show the rounding in the message: 1000.6 exceeds 999.6 by
    // one, and the available amount is displayed as 1000.
    db().execute(QStringLiteral("UPDATE caisses SET fondTheorique = 999.6 WHERE id = ?"), {caisse});
    EXPECT_EQ(messageDe(QStringLiteral("ajustement_negatif"), 1000.6),
              QStringLiteral("Solde de caisse insuffisant. Disponible : 1000 FCFA."));
    EXPECT_FALSE(operationPresente());
    EXPECT_DOUBLE_EQ(solde(caisse), 999.6);
    // Only the first outflow remains; the refused one left no movement.
    EXPECT_EQ(compter(QStringLiteral("mouvements_caisse")), 1);
}

// Decimal amounts: 0.3 less 0.1 less 0.2 empties the drawer to exactly 0, while an outflow
// that passes the balance by more than a millionth is still refused.
TEST_F(CaisseServiceTest, ADecimalBalanceCanBeEmptied) {
    // In plain doubles 0.3 - 0.1 gives 0.19999999999999998, slightly less than 0.2. A strict
    // comparison would refuse the second outflow, and a plain subtraction would leave about
    // -2.8e-17. The exact comparisons with 0.0 below require the remainder to be brought to zero.
    const qint64 caisse = ouvrir(0.3);
    mouvementDansOperation(QStringLiteral("sortie"), 0.1);
    db().execute(QStringLiteral("DELETE FROM parametres WHERE cle = 'test.operation'"));
    const MouvementCaisse dernier = mouvementDansOperation(QStringLiteral("sortie"), 0.2);
    EXPECT_EQ(dernier.soldeApres, 0.0);
    EXPECT_EQ(solde(caisse), 0.0);

    db().execute(QStringLiteral("DELETE FROM parametres WHERE cle = 'test.operation'"));
    // Now 0.300002 passes the balance by two millionths, beyond the tolerance. The message rounds
    // the available 0.3 to 0.
    db().execute(QStringLiteral("UPDATE caisses SET fondTheorique = 0.3 WHERE id = ?"), {caisse});
    EXPECT_EQ(messageDe(QStringLiteral("sortie"), 0.300002),
              QStringLiteral("Solde de caisse insuffisant. Disponible : 0 FCFA."));
    EXPECT_EQ(solde(caisse), 0.3);
}

// The second call must read the balance left by the first, not yet committed: 100 - 60 = 40, which
// cannot cover another 60. The currency in the message is that of the session row, here XAF.
TEST_F(CaisseServiceTest, TwoOutflowsInOneTransactionSeeEachOthersBalance) {
    const qint64 caisse = ouvrir(100, 1, QStringLiteral("XAF"));
    EXPECT_THROW(db().transaction([&](DatabaseExecutor& txn) {
        const auto premier = service.insererMouvementDansTransaction(
            txn, QStringLiteral("a"), QStringLiteral("ACHAT"), std::nullopt, QStringLiteral("sortie"), 60);
        EXPECT_DOUBLE_EQ(premier.soldeApres, 40);
        try {
            service.insererMouvementDansTransaction(txn, QStringLiteral("b"), QStringLiteral("ACHAT"),
                                                    std::nullopt, QStringLiteral("sortie"), 60);
        } catch (const CaisseException& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Solde de caisse insuffisant. Disponible : 40 XAF."));
            // Rethrown so that the transaction sees the failure. Swallowing it here would let the
            // callback return normally and commit the first outflow.
            throw;
        }
    }),
                 CaisseException);
    // The whole caller operation is undone, the first outflow included.
    EXPECT_DOUBLE_EQ(solde(caisse), 100);
    EXPECT_EQ(compter(QStringLiteral("mouvements_caisse")), 0);
}

// Sessions are looked up per establishment: the 5000 open in the other shop must not receive the
// movement.
TEST_F(CaisseServiceTest, NoOpenSessionHereEvenWhenAnotherEstablishmentHasOne) {
    const qint64 autre = db().rawInsert(QStringLiteral(
        "INSERT INTO etablissements (uuid, entrepriseId, code, nom, principal, actif, dateCreation, "
        "dateModification) VALUES ('et-b', 1, 'B', 'Boutique B', 0, 1, 'd', 'd')"));
    ouvrir(5000, autre);
    EXPECT_EQ(messageDe(QStringLiteral("entree"), 10), CaisseService::messageAucuneCaisseOuverte());
    EXPECT_FALSE(operationPresente());

    // A closed session of this establishment does not count either.
    db().execute(QStringLiteral(
        "INSERT INTO caisses (dateOuverture, dateFermeture, fondInitial, fondTheorique, "
        "fondCompte, statut, entrepriseId, etablissementId) VALUES ('2026-03-01T08:00:00.000', "
        "'2026-03-01T20:00:00.000', 0, 0, 0, 'cloturee', 1, 1)"));
    // The lookup needs an open status as well as the right establishment, so a closed session
    // gives the same refusal as none.
    EXPECT_EQ(messageDe(QStringLiteral("entree"), 10), CaisseService::messageAucuneCaisseOuverte());
}

// The rows are inserted without the service, so the refusal comes from the database itself. It
// still holds if two openings both get past the check in the service.
TEST_F(CaisseServiceTest, DatabaseKeepsOneOpenSessionPerEstablishment) {
    ouvrir(0);
    EXPECT_THROW(ouvrir(0), DatabaseException);
    const qint64 autre = db().rawInsert(QStringLiteral(
        "INSERT INTO etablissements (uuid, entrepriseId, code, nom, principal, actif, dateCreation, "
        "dateModification) VALUES ('et-c', 1, 'C', 'Boutique C', 0, 1, 'd', 'd')"));
    // The limit applies per establishment, so a second shop may have its own open session.
    EXPECT_NO_THROW(ouvrir(0, autre));
}
