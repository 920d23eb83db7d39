/*
 * Runs the settings service against a test database to check group saving and loading, permission
 * checks, rollback, damaged values, the outbox and the shop identity. The Reglages fixture builds
 * one service around a permission list that tests can change; they save through the service or
 * plant raw rows with stocker, then read back through the loaders, lire or SQL.
 * ReglagesSynchronises adds the mode row under which business keys are also queued in sync_outbox,
 * so a setting and its event can be checked together. Where a call has to fail, the permission is
 * withdrawn or the trigger installed first, and the tables are then compared with their earlier
 * state.
 */
#include "core/app_settings_service.h"
#include "core/argument_invalide_error.h"
#include "core/enterprise_context_service.h"
#include "core/permission_refusee_exception.h"
#include "core/zelvan_exception.h"
#include "organisation_de_test.h"
#include "support/collaborateurs_de_test.h"
#include "support/session_de_test.h"
#include "support/test_database.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <thread>

using namespace zelvan;
using zelvan::test::AutorisationsDeTest;
using zelvan::test::OrganisationDeTest;

namespace {

const QString kModifier = QStringLiteral("parametres.modifier");

class Reglages : public zelvan::test::ModeleDatabaseTest {
protected:
    // Grants kModifier alone; a test that needs a refused user withdraws it with retirer before
    // the call.
    Reglages()
        : autorisations({kModifier}), autour(base.helper(), &autorisations),
          reglages(base.helper(), autorisations, autour.contexte, autour.outbox, autour.journal,
                   autour.horloge) {}

    std::optional<QString> lire(const QString& cle) { return reglages.lire(cle); }
    // Bypasses the service, so no permission is asked and no value is checked. Tests use it to
    // plant texts that the loaders must cope with, such as "abc" for a number.
    void stocker(const QString& cle, const QString& valeur) {
        base.db().execute(
            QStringLiteral(
                "INSERT OR REPLACE INTO parametres (cle, valeur, dateModification) VALUES (?, ?, ?)"),
            {cle, valeur, QStringLiteral("2026-01-01T08:00:00.000")});
    }
    // Makes every write of `cle` fail inside its transaction.
    void refuserEcriture(const QString& cle) {
        // RAISE(ABORT) undoes the failing statement but leaves the surrounding transaction open,
        // so rows written earlier in the group disappear only if the service itself rolls back.
        // The trigger name uses a hash of the key because the key contains a dot, which an
        // unquoted SQL name cannot hold.
        base.db().execute(
            QStringLiteral("CREATE TRIGGER refus_%1 BEFORE INSERT ON parametres WHEN NEW.cle = '%2' "
                           "BEGIN SELECT RAISE(ABORT, 'refus de test'); END")
                .arg(qHash(cle))
                .arg(cle));
    }
    // COUNT(*) gives a row even on an empty table, so value_or(0) is there for the optional rather
    // than for a real case.
    qint64 cles() {
        return base.db().scalar(QStringLiteral("SELECT COUNT(*) FROM parametres")).value_or(0).toLongLong();
    }

    // Members are built in the order declared here, whatever the constructor's list says. autour
    // takes the address of autorisations, and reglages takes references out of both, so moving one
    // of these lines would use an object before it is constructed.
    AutorisationsDeTest autorisations;
    zelvan::test::CollaborateursDeTest autour;
    AppSettingsService reglages;
};

} // namespace

TEST_F(Reglages, SingleKeyWriterNeedsTheModifyCode) {
    // Values are stored as text: 80 becomes "80", and true becomes "true", the exact word that
    // lireBool needs to read it back as true.
    reglages.enregistrer(QStringLiteral("impression.largeur"), 80);
    EXPECT_EQ(lire(QStringLiteral("impression.largeur")), QStringLiteral("80"));
    reglages.enregistrer(QStringLiteral("scanner.bip"), true);
    EXPECT_EQ(lire(QStringLiteral("scanner.bip")), QStringLiteral("true"));

    autorisations.retirer(kModifier);
    EXPECT_THROW(reglages.enregistrer(QStringLiteral("impression.largeur"), 58), PermissionRefuseeException);
    // The refused 58 must leave the earlier 80 in place. demandes then confirms that this code was
    // the one the service asked for.
    EXPECT_EQ(lire(QStringLiteral("impression.largeur")), QStringLiteral("80"));
    EXPECT_TRUE(autorisations.demandes().contains(kModifier));
}

TEST_F(Reglages, WriteStampsLocalTimeWithMilliseconds) {
    reglages.enregistrer(QStringLiteral("impression.largeur"), 58);
    const QString date = base.db()
                             .scalar(QStringLiteral("SELECT dateModification FROM parametres WHERE cle = ?"),
                                     {QStringLiteral("impression.largeur")})
                             ->toString();
    // Three digits after the seconds are required and three more are allowed, so millisecond and
    // microsecond stamps both pass. The closing anchor rejects a zone suffix such as Z, which
    // would mark the time as something other than plain local time.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}(\d{3})?$)"))
                    .match(date)
                    .hasMatch())
        << date.toStdString();
}

TEST(ReglagesBool, OnlyTheExactWordTrueReadsAsTrue) {
    EXPECT_TRUE(AppSettingsService::lireBool(QStringLiteral("true"), false));
    for (const auto& texte : {QStringLiteral("True"), QStringLiteral("1"), QStringLiteral("TRUE"), QString(),
                              QStringLiteral("false"), QStringLiteral(" true")}) {
        // The default passed here is true, the opposite of the expected result, so a false answer
        // must come from the text. A text that is present but not recognised reads as false; the
        // default applies when there is no text at all, as the nullopt checks show.
        EXPECT_FALSE(AppSettingsService::lireBool(texte, true)) << texte.toStdString();
    }
    EXPECT_TRUE(AppSettingsService::lireBool(std::nullopt, true));
    EXPECT_FALSE(AppSettingsService::lireBool(std::nullopt, false));
}

TEST_F(Reglages, EveryGroupLoadsItsDefaultsFromAnEmptyTable) {
    // Clears the rows the database may start with, so that the values below are the service's own
    // defaults. It also lets the last check expect exactly 0 rows after all the loaders have run.
    base.db().execute(QStringLiteral("DELETE FROM parametres"));
    EXPECT_EQ(reglages.chargerDevise(), QStringLiteral("FCFA"));

    const auto ticket = reglages.chargerTicket();
    EXPECT_EQ(ticket.remerciement, QStringLiteral("Merci pour votre confiance."));
    EXPECT_TRUE(ticket.afficherLogo && ticket.afficherTelephone && ticket.afficherAdresse &&
                ticket.afficherVendeur);
    EXPECT_EQ(ticket.texteBas, QString());

    const auto document = reglages.chargerDocumentVente();
    EXPECT_EQ(document.formatImpression, QStringLiteral("factureA4"));
    EXPECT_EQ(document.messagePied, QStringLiteral("Merci pour votre confiance."));
    EXPECT_TRUE(document.afficherLogo && document.afficherQrCode && document.afficherPrixUnitaire &&
                document.afficherModePaiement && document.afficherCoordonnees && document.afficherClient &&
                document.afficherVendeur && document.afficherTelephoneClient &&
                document.afficherSignatureZelvan);
    EXPECT_FALSE(document.utiliserThermiqueParDefaut);
    EXPECT_FALSE(document.impressionRapideApresVente);

    const auto notifications = reglages.chargerNotifications();
    EXPECT_TRUE(notifications.stockFaible);
    EXPECT_TRUE(notifications.internes);
    EXPECT_EQ(notifications.seuilStockFaible, 5);

    const auto paiements = reglages.chargerPaiementsElectroniques();
    EXPECT_FALSE(paiements.mtnActif);
    EXPECT_FALSE(paiements.orangeActif);
    EXPECT_TRUE(paiements.mtnNumero.isEmpty() && paiements.orangeCodeMarchand.isEmpty());
    EXPECT_TRUE(paiements.comptesBancaires.isEmpty());
    EXPECT_FALSE(paiements.compteBancaireParDefaut().has_value());

    EXPECT_TRUE(reglages.sauvegardeAutomatiqueActivee());
    EXPECT_EQ(reglages.nombreSauvegardesConservees(), 7);
    EXPECT_EQ(cles(), 0) << "loading writes nothing";
}

TEST_F(Reglages, EveryGroupIsSavedAndReadBack) {
    TicketSettings ticket;
    // The outer spaces are part of the value: the ticket group stores the text as given, whereas
    // the shop name is trimmed when it is saved.
    ticket.remerciement = QStringLiteral(" À bientôt ");
    ticket.afficherLogo = false;
    ticket.afficherAdresse = false;
    ticket.texteBas = QStringLiteral("Ouvert 7j/7");
    reglages.enregistrerTicket(ticket);
    const auto ticketLu = reglages.chargerTicket();
    EXPECT_EQ(ticketLu.remerciement, ticket.remerciement);
    EXPECT_FALSE(ticketLu.afficherLogo);
    // The telephone flag stays true between two false neighbours, so a key mixed up with either of
    // them would show here.
    EXPECT_TRUE(ticketLu.afficherTelephone);
    EXPECT_FALSE(ticketLu.afficherAdresse);
    EXPECT_EQ(ticketLu.texteBas, ticket.texteBas);
    EXPECT_EQ(lire(QStringLiteral("ticket.afficherLogo")), QStringLiteral("false"));

    DocumentVenteSettings document;
    document.formatImpression = QStringLiteral("ticket58");
    document.afficherQrCode = false;
    document.afficherClient = false;
    document.afficherSignatureZelvan = false;
    document.messagePied = QString();
    document.utiliserThermiqueParDefaut = true;
    document.impressionRapideApresVente = true;
    reglages.enregistrerDocumentVente(document);
    const auto documentLu = reglages.chargerDocumentVente();
    EXPECT_EQ(documentLu.formatImpression, QStringLiteral("ticket58"));
    EXPECT_FALSE(documentLu.afficherQrCode);
    EXPECT_FALSE(documentLu.afficherClient);
    EXPECT_FALSE(documentLu.afficherSignatureZelvan);
    EXPECT_TRUE(documentLu.afficherVendeur);
    EXPECT_EQ(documentLu.messagePied, QString()) << "an empty stored text stays empty";
    EXPECT_TRUE(documentLu.utiliserThermiqueParDefaut);
    EXPECT_TRUE(documentLu.impressionRapideApresVente);
    // A forgotten key would load as its default, and the checks above would miss it wherever the
    // default equals the saved value. Looking for each row catches that.
    for (const auto& champ : {"formatImpression", "afficherLogo", "afficherQrCode", "afficherPrixUnitaire",
                              "afficherModePaiement", "afficherCoordonnees", "afficherClient",
                              "afficherVendeur", "afficherTelephoneClient", "afficherSignatureZelvan",
                              "messagePied", "utiliserThermiqueParDefaut", "impressionRapideApresVente"}) {
        EXPECT_TRUE(lire(QStringLiteral("documentVente.") + QLatin1String(champ)).has_value()) << champ;
    }

    NotificationSettings notifications;
    notifications.stockFaible = false;
    // No lower bound is applied on saving or loading, so -3 comes back as -3 rather than as the
    // default 5.
    notifications.seuilStockFaible = -3;
    reglages.enregistrerNotifications(notifications);
    const auto notificationsLues = reglages.chargerNotifications();
    EXPECT_FALSE(notificationsLues.stockFaible);
    EXPECT_EQ(notificationsLues.seuilStockFaible, -3);
    EXPECT_TRUE(notificationsLues.internes);

    // 10 differs from the default 7 and is a count the reader accepts. A value such as 4 would be
    // read back as 7 and would prove nothing about the saver.
    reglages.enregistrerParametresSauvegarde(false, 10);
    EXPECT_FALSE(reglages.sauvegardeAutomatiqueActivee());
    EXPECT_EQ(reglages.nombreSauvegardesConservees(), 10);

    PaiementsElectroniquesSettings paiements;
    paiements.mtnActif = true;
    paiements.mtnNumero = QStringLiteral("670000000");
    paiements.orangeCodeMarchand = QStringLiteral("#150*47#");
    // The fields are filled by position, and the last two flags are actif then parDefaut. Account
    // a is therefore active without being the default, while b is both.
    CompteBancaire a{QStringLiteral("b1"),
                     QStringLiteral("Banque A"),
                     QStringLiteral("Awa"),
                     QStringLiteral("001"),
                     QStringLiteral("CM21"),
                     QStringLiteral("AAAACMCX"),
                     true,
                     false};
    CompteBancaire b{QStringLiteral("b2"),
                     QStringLiteral("Banque B"),
                     QStringLiteral("Bob"),
                     QStringLiteral("002"),
                     QString(),
                     QString(),
                     true,
                     true};
    paiements.comptesBancaires = {a, b};
    reglages.enregistrerPaiementsElectroniques(paiements);
    const auto paiementsLus = reglages.chargerPaiementsElectroniques();
    EXPECT_TRUE(paiementsLus.mtnActif);
    EXPECT_EQ(paiementsLus.mtnNumero, paiements.mtnNumero);
    EXPECT_EQ(paiementsLus.orangeCodeMarchand, paiements.orangeCodeMarchand);
    ASSERT_EQ(paiementsLus.comptesBancaires.size(), 2);
    EXPECT_EQ(paiementsLus.comptesBancaires[0].toJson(), a.toJson());
    EXPECT_EQ(paiementsLus.comptesBancaires[1].toJson(), b.toJson());
    // The whole text is compared, so key names, key order and the compact spacing all belong to
    // the stored format. Adding a field to the account or moving one changes this text.
    EXPECT_EQ(
        lire(QStringLiteral("paiement.comptesBancaires")),
        QStringLiteral(
            R"([{"id":"b1","nomBanque":"Banque A","titulaire":"Awa","numeroCompte":"001","iban":"CM21",)"
            R"("swift":"AAAACMCX","actif":true,"parDefaut":false},{"id":"b2","nomBanque":"Banque B",)"
            R"("titulaire":"Bob","numeroCompte":"002","iban":"","swift":"","actif":true,"parDefaut":true}])"));
    // The legacy keys mirror the default account (active and marked default).
    EXPECT_EQ(lire(QStringLiteral("paiement.banqueActive")), QStringLiteral("true"));
    // Both accounts are active, but b alone is marked default, so the mirror takes b even though a
    // comes first in the list.
    EXPECT_EQ(lire(QStringLiteral("paiement.banqueNom")), QStringLiteral("Banque B"));
    EXPECT_EQ(lire(QStringLiteral("paiement.banqueNumeroCompte")), QStringLiteral("002"));
}

TEST_F(Reglages, GroupSaversRefuseAUserWithoutTheModifyCode) {
    autorisations.retirer(kModifier);
    // Counted before the calls, because the table may already hold rows; an equal count afterwards
    // shows that none of the refused savers added one.
    const auto avant = cles();
    EXPECT_THROW(reglages.enregistrerTicket({}), PermissionRefuseeException);
    EXPECT_THROW(reglages.enregistrerDocumentVente({}), PermissionRefuseeException);
    EXPECT_THROW(reglages.enregistrerNotifications({}), PermissionRefuseeException);
    EXPECT_THROW(reglages.enregistrerPaiementsElectroniques({}), PermissionRefuseeException);
    EXPECT_THROW(reglages.enregistrerParametresSauvegarde(true, 5), PermissionRefuseeException);
    EXPECT_THROW(reglages.enregistrerDevise(QStringLiteral("EUR")), PermissionRefuseeException);
    EXPECT_THROW(reglages.enregistrerBoutique({}), PermissionRefuseeException);
    EXPECT_THROW(reglages.enregistrerTheme(QStringLiteral("sombre")), PermissionRefuseeException);
    EXPECT_EQ(cles(), avant);
    // A refused save must leave the notifier alone as well, or listeners would be told of a theme
    // that was not stored.
    EXPECT_EQ(reglages.themeNotifier().value(), ThemeMode::System);
}

TEST_F(Reglages, AFailingKeyRollsBackTheWholeGroup) {
    refuserEcriture(QStringLiteral("ticket.afficherAdresse")); // the fourth key of the group
    TicketSettings ticket;
    ticket.remerciement = QStringLiteral("Nouveau");
    ticket.afficherLogo = false;
    EXPECT_ANY_THROW(reglages.enregistrerTicket(ticket));
    // These two fields are saved ahead of the failing one. The trigger cancels its own insert and
    // nothing else, so their absence shows that the group shares one transaction and that the
    // service rolled it back. The check relies on neither key existing beforehand.
    EXPECT_FALSE(lire(QStringLiteral("ticket.remerciement")).has_value());
    EXPECT_FALSE(lire(QStringLiteral("ticket.afficherLogo")).has_value());
}

TEST_F(Reglages, BackupRetentionAcceptsOnlyItsFourValues) {
    struct Cas {
        QString stocke;
        int attendu;
    };
    // A count outside the accepted set is not moved to its nearest neighbour: "4" gives the
    // default 7, not 3 or 5. A text that is not a number and a negative count end the same way.
    for (const auto& cas :
         {Cas{QStringLiteral("3"), 3}, Cas{QStringLiteral("5"), 5}, Cas{QStringLiteral("10"), 10},
          Cas{QStringLiteral("4"), 7}, Cas{QStringLiteral("abc"), 7}, Cas{QStringLiteral(""), 7},
          Cas{QStringLiteral("-3"), 7}}) {
        stocker(QStringLiteral("sauvegarde.conservation"), cas.stocke);
        EXPECT_EQ(reglages.nombreSauvegardesConservees(), cas.attendu) << cas.stocke.toStdString();
    }
    // The stock threshold has no set of accepted values, as the -3 of the round-trip test shows.
    // It falls back to 5 here because "douze" cannot be read as a number.
    stocker(QStringLiteral("notifications.seuilStockFaible"), QStringLiteral("douze"));
    EXPECT_EQ(reglages.chargerNotifications().seuilStockFaible, 5);
}

TEST_F(Reglages, AMalformedBankAccountIsSkippedWithoutLosingTheOthers) {
    struct Cas {
        const char* nom;
        QString json;
        QStringList banques; // expected account bank names, in order
    };
    // Damage is handled at two levels. A bad element inside an array costs that element alone:
    // with "actif" given as a text, B is dropped while A and C stay in order. A text that does not
    // parse, or whose top level is not an array, gives no account at all.
    const std::vector<Cas> cas{
        {"a number then an object with only a name",
         QStringLiteral(R"([12, {"nomBanque":"Afriland"}])"),
         {QStringLiteral("Afriland")}},
        {"a text flag in the middle",
         QStringLiteral(R"([{"nomBanque":"A"}, {"nomBanque":"B","actif":"true"}, {"nomBanque":"C"}])"),
         {QStringLiteral("A"), QStringLiteral("C")}},
        {"a number where a text is expected",
         QStringLiteral(R"([{"nomBanque":7}, {"nomBanque":"D"}])"),
         {QStringLiteral("D")}},
        {"not JSON", QStringLiteral("[{"), {}},
        {"not an array", QStringLiteral(R"({"nomBanque":"E"})"), {}},
    };
    for (const auto& c : cas) {
        stocker(QStringLiteral("paiement.comptesBancaires"), c.json);
        const auto comptes = reglages.chargerPaiementsElectroniques().comptesBancaires;
        QStringList banques;
        for (const auto& compte : comptes) {
            banques << compte.nomBanque;
        }
        EXPECT_EQ(banques, c.banques) << c.nom;
    }
    stocker(QStringLiteral("paiement.comptesBancaires"), QStringLiteral(R"([12, {"nomBanque":"Afriland"}])"));
    // value(0) returns a default-built account when the list is empty instead of reading out of
    // bounds, so it is the loop above that proves Afriland was loaded. The checks below fix what
    // an account gets for fields missing from its JSON: it is active but not the default.
    const auto seul = reglages.chargerPaiementsElectroniques().comptesBancaires.value(0);
    EXPECT_EQ(seul.id, QString());
    EXPECT_TRUE(seul.actif);
    EXPECT_FALSE(seul.parDefaut);
}

TEST_F(Reglages, LegacyBankKeysGiveOneDefaultAccount) {
    // The old bank name is enough to build an account when no JSON list gives one. Its id is
    // fixed, so repeated loads return the same account, and its active flag follows
    // paiement.banqueActive, which has no row yet and so reads as false.
    stocker(QStringLiteral("paiement.banqueNom"), QStringLiteral("SGBC"));
    auto paiements = reglages.chargerPaiementsElectroniques();
    ASSERT_EQ(paiements.comptesBancaires.size(), 1);
    EXPECT_EQ(paiements.comptesBancaires[0].id, QStringLiteral("legacy-bank-1"));
    EXPECT_TRUE(paiements.comptesBancaires[0].parDefaut);
    EXPECT_FALSE(paiements.comptesBancaires[0].actif);
    stocker(QStringLiteral("paiement.banqueActive"), QStringLiteral("true"));
    paiements = reglages.chargerPaiementsElectroniques();
    EXPECT_TRUE(paiements.comptesBancaires[0].actif);

    // Saving turns the account derived from the old keys into an entry of the JSON list and keeps
    // its id, so it remains the same account after the move.
    reglages.enregistrerPaiementsElectroniques(paiements);
    EXPECT_TRUE(lire(QStringLiteral("paiement.comptesBancaires"))->contains(QStringLiteral("legacy-bank-1")));

    // All accounts inactive: the mirror says so and empties the five texts.
    paiements.comptesBancaires[0] = paiements.comptesBancaires[0].copyWith(false, std::nullopt);
    // An inactive account does not count as the default one, whatever its mark, so the mirror has
    // nothing to copy.
    reglages.enregistrerPaiementsElectroniques(paiements);
    EXPECT_EQ(lire(QStringLiteral("paiement.banqueActive")), QStringLiteral("false"));
    for (const auto& cle :
         {"banqueNom", "banqueTitulaire", "banqueNumeroCompte", "banqueIban", "banqueSwift"}) {
        // The rows must still exist: a deleted key would make lire return nullopt, which is not
        // equal to a QString. Old bank details left in place would contradict the inactive flag.
        EXPECT_EQ(lire(QStringLiteral("paiement.") + QLatin1String(cle)), QString()) << cle;
    }
}

TEST(CompteBancaireDefaut, ActiveAndDefaultFirstThenFirstActive) {
    PaiementsElectroniquesSettings p;
    CompteBancaire inactifDefaut;
    inactifDefaut.id = QStringLiteral("1");
    inactifDefaut.actif = false;
    inactifDefaut.parDefaut = true;
    CompteBancaire actif;
    // A new CompteBancaire starts active and not marked default, so the id is all this one needs.
    actif.id = QStringLiteral("2");
    CompteBancaire actifDefaut;
    actifDefaut.id = QStringLiteral("3");
    actifDefaut.parDefaut = true;
    // The best candidate is placed last, so picking the first entry, the first active one or the
    // first marked one would each fail. Without account 3, the marked but inactive 1 is passed
    // over for 2; with 1 alone there is no default, and callers must check the optional.
    p.comptesBancaires = {inactifDefaut, actif, actifDefaut};
    EXPECT_EQ(p.compteBancaireParDefaut()->id, QStringLiteral("3"));
    p.comptesBancaires = {inactifDefaut, actif};
    EXPECT_EQ(p.compteBancaireParDefaut()->id, QStringLiteral("2"));
    p.comptesBancaires = {inactifDefaut};
    EXPECT_FALSE(p.compteBancaireParDefaut().has_value());
}

TEST_F(Reglages, ThemeAndLanguageSaversSetTheirNotifiers) {
    QSignalSpy theme(&reglages.themeNotifier(), &ThemeModeNotifier::changed);
    reglages.enregistrerTheme(QStringLiteral("sombre"));
    EXPECT_EQ(lire(QStringLiteral("apparence.theme")), QStringLiteral("sombre"));
    EXPECT_EQ(reglages.themeNotifier().value(), ThemeMode::Dark);
    // An unknown theme is stored as given, while the notifier takes System, the same fallback that
    // a load applies. The moves from System to Dark and back make the two signals counted below.
    reglages.enregistrerTheme(QStringLiteral("bleu"));
    EXPECT_EQ(lire(QStringLiteral("apparence.theme")), QStringLiteral("bleu"));
    EXPECT_EQ(reglages.themeNotifier().value(), ThemeMode::System);
    EXPECT_EQ(theme.count(), 2);

    // The language needs no permission and accepts only its two codes.
    autorisations.retirer(kModifier);
    reglages.enregistrerLangue(QStringLiteral("en"));
    EXPECT_EQ(lire(QStringLiteral("apparence.langue")), QStringLiteral("en"));
    EXPECT_EQ(reglages.languageNotifier().value(), QStringLiteral("en"));
    try {
        reglages.enregistrerLangue(QStringLiteral("de"));
        // Reached when the call did not throw; without it, a save that accepted "de" would pass
        // this block unnoticed.
        ADD_FAILURE();
    } catch (const ArgumentInvalideError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Langue non supportée."));
        EXPECT_EQ(e.nom(), QStringLiteral("code"));
        EXPECT_EQ(e.valeur().toString(), QStringLiteral("de"));
    }
    // The code is checked before anything changes, so both the row and the notifier still hold the
    // "en" saved earlier.
    EXPECT_EQ(lire(QStringLiteral("apparence.langue")), QStringLiteral("en"));
    EXPECT_EQ(reglages.languageNotifier().value(), QStringLiteral("en"));
}

TEST_F(Reglages, DeviceIdentifierIsCreatedOnceWithoutAnyPermission) {
    autorisations.retirer(kModifier); // a till where only cashiers sign in
    const QString premier = reglages.identifiantAppareil();
    // A newly created identifier differs from an earlier one, so its shape is what can be checked.
    // The anchors reject extra characters on either side.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^ZELVAN-[0-9A-Z]{8}-[0-9A-Z]{1,6}$")).match(premier).hasMatch())
        << premier.toStdString();
    EXPECT_EQ(reglages.identifiantAppareil(), premier);
    EXPECT_EQ(lire(QStringLiteral("licence.identifiantAppareil")), premier);
    // No permission may even be asked for: the identifier has to be obtainable whoever is signed
    // in, including a user who may not change settings.
    EXPECT_TRUE(autorisations.demandes().isEmpty());

    // A row that holds no identifier is treated like an absent one, so the device gets a new value
    // instead of keeping a blank.
    stocker(QStringLiteral("licence.identifiantAppareil"), QString());
    const QString remplace = reglages.identifiantAppareil();
    EXPECT_FALSE(remplace.isEmpty());
    EXPECT_NE(remplace, premier);
}

TEST_F(Reglages, ConcurrentFirstRequestsShareOneIdentifier) {
    base.db(); // opened before the threads start
    constexpr int kFils = 8;
    // The vector has its full size before the threads start, so each one writes its own slot and
    // nothing is reallocated under them. No lock is needed, and the joins make the writes visible
    // to the checks that follow.
    std::vector<QString> lus(kFils);
    std::vector<std::thread> fils;
    for (int i = 0; i < kFils; ++i) {
        // i is captured by value because the loop changes it while threads may still be starting.
        // The reference captures are sound because the threads are joined before those objects go
        // out of scope.
        fils.emplace_back([&, i] { lus[i] = reglages.identifiantAppareil(); });
    }
    for (auto& f : fils) {
        f.join();
    }
    for (const auto& lu : lus) {
        EXPECT_EQ(lu, lus.front());
    }
    // Agreement between the threads is not enough: the value they share must also be the stored
    // one, or a later call would return a different identifier.
    EXPECT_EQ(lire(QStringLiteral("licence.identifiantAppareil")), lus.front());
}

namespace {
// The synchronisation mode of the default pair set to hybrid, so that the outbox writes.
class ReglagesSynchronises : public Reglages {
protected:
    // The two numbers in the key are the enterprise and establishment ids, both 1, which the
    // queued rows carry as well. The mode is set before the test body runs, so the first save of a
    // test is already queued.
    ReglagesSynchronises() { stocker(QStringLiteral("synchronisation.mode.1.1"), QStringLiteral("hybride")); }
    // Sorted by id so that tests can address events by position, as the shop identity test does
    // with the enterprise first and the establishment second.
    SqlRows evenements() {
        return base.db().rawQuery(
            QStringLiteral("SELECT entityType, entityId, operation, payload, entrepriseId, etablissementId "
                           "FROM sync_outbox ORDER BY id"));
    }
};
} // namespace

TEST_F(ReglagesSynchronises, BusinessKeysReachTheOutboxWithTheirRow) {
    reglages.enregistrerDevise(QStringLiteral("XAF"));
    reglages.enregistrer(QStringLiteral("impression.largeur"), 58); // not a business key
    const auto rows = evenements();
    // Two saves but one event: both keys are in the settings table, yet the print width is not
    // queued.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(QStringLiteral("entityType")).toString(), QStringLiteral("businessSetting"));
    EXPECT_EQ(rows[0].value(QStringLiteral("entityId")).toString(), QStringLiteral("devise.code"));
    EXPECT_EQ(rows[0].value(QStringLiteral("operation")).toString(), QStringLiteral("update"));
    EXPECT_EQ(rows[0].value(QStringLiteral("entrepriseId")).toLongLong(), 1);
    EXPECT_EQ(rows[0].value(QStringLiteral("etablissementId")).toLongLong(), 1);
    const QString payload = rows[0].value(QStringLiteral("payload")).toString();
    EXPECT_TRUE(payload.contains(QStringLiteral(R"("cle":"devise.code")"))) << payload.toStdString();
    EXPECT_TRUE(payload.contains(QStringLiteral(R"("valeur":"XAF")"))) << payload.toStdString();
    const QString date =
        base.db()
            .scalar(QStringLiteral("SELECT dateModification FROM parametres WHERE cle = 'devise.code'"))
            ->toString();
    // The service has to take the time once and use it for the row and the payload. Two readings
    // of the clock could differ by a few milliseconds, and this comparison would then fail.
    EXPECT_TRUE(payload.contains(QStringLiteral(R"("dateModification":")") + date))
        << "one timestamp for both";
    EXPECT_EQ(reglages.chargerDevise(), QStringLiteral("XAF"));
}

TEST_F(ReglagesSynchronises, AFailingOutboxRollsTheKeyBack) {
    reglages.enregistrerDevise(QStringLiteral("XAF"));
    // Installed after the first save, so one event already exists and the later count of 1 shows
    // that the failed save added none.
    base.db().execute(QStringLiteral("CREATE TRIGGER refus_outbox BEFORE INSERT ON sync_outbox "
                                     "BEGIN SELECT RAISE(ABORT, 'outbox indisponible'); END"));
    EXPECT_ANY_THROW(reglages.enregistrerDevise(QStringLiteral("EUR")));
    // The setting and its event share one transaction, so the failing outbox insert takes the EUR
    // row back with it. Otherwise the local value would change with no event to announce it.
    EXPECT_EQ(reglages.chargerDevise(), QStringLiteral("XAF"));
    EXPECT_EQ(evenements().size(), 1);
}

TEST_F(ReglagesSynchronises, WithoutAnActiveEstablishmentABusinessKeyIsNotSaved) {
    reglages.enregistrerDevise(QStringLiteral("XAF"));
    // Done after a save that worked, which shows that the active establishment is looked up again
    // for the next save and not remembered from the first.
    base.db().execute(QStringLiteral("UPDATE etablissements SET actif = 0"));
    try {
        reglages.enregistrerDevise(QStringLiteral("EUR"));
        ADD_FAILURE();
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Aucun établissement actif disponible."));
    }
    // Without a context the save stops as a whole: the old currency stays and no event is added
    // for EUR.
    EXPECT_EQ(reglages.chargerDevise(), QStringLiteral("XAF"));
    EXPECT_EQ(evenements().size(), 1);
    // Other keys need no context.
    EXPECT_NO_THROW(reglages.enregistrer(QStringLiteral("impression.largeur"), 80));
}

TEST_F(ReglagesSynchronises, ShopIdentityIsWrittenToTheActiveRowsAndQueued) {
    EnterpriseContextService& contexte = autour.contexte;
    AppSettingsService& boutique = reglages;
    QSignalSpy publie(&contexte.contexte(), &EnterpriseContextNotifier::changed);
    BoutiqueSettings b;
    // The shop's name heads every receipt: no escape or override reaches the printer or reads backwards.
    b.nomCommercial = QStringLiteral("  Chez\x1B") + QChar(0x202E) + QStringLiteral(" Awa ");
    b.raisonSociale = QString();
    b.nomEtablissement = QString();
    b.telephone = QStringLiteral(" 699") + QChar(0) + QStringLiteral(" ");
    b.adresse = QStringLiteral("Rue 12\nAkwa");
    b.logoPath = QStringLiteral(" /logo.png ");
    b.rccm = QStringLiteral("RC/DLA");
    boutique.enregistrerBoutique(b);
    EXPECT_EQ(publie.count(), 1) << "the new names are published after the commit";

    const auto lu = boutique.chargerBoutique();
    // The outer spaces, the escape character and the override U+202E are removed, which leaves
    // "Chez" followed by " Awa" with its single inner space.
    EXPECT_EQ(lu.nomCommercial, QStringLiteral("Chez Awa"));
    EXPECT_EQ(lu.raisonSociale, QStringLiteral("Chez Awa")) << "an empty legal name takes the trading name";
    EXPECT_EQ(lu.nomEtablissement, QStringLiteral("Chez Awa"));
    // The null character goes together with the spaces on both sides, leaving the three digits.
    EXPECT_EQ(lu.telephone, QStringLiteral("699"));
    // The logo path comes back exactly as given, since spaces are legal in a file name and
    // trimming them could point to another file.
    EXPECT_EQ(lu.logoPath, QStringLiteral(" /logo.png "));
    EXPECT_EQ(lu.rccm, QStringLiteral("RC/DLA"));
    // The address keeps its line break, so the cleaning applied to a name must not be extended to
    // this field as it stands.
    EXPECT_EQ(lu.adresse, QStringLiteral("Rue 12\nAkwa"));
    // Longer than a name may be: refused with the field's sentence, nothing written.
    b.nomCommercial = QString(121, QLatin1Char('n'));
    try {
        boutique.enregistrerBoutique(b);
        ADD_FAILURE() << "a 121-character name was stored";
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Le nom commercial ne doit pas dépasser 120 caractères."));
    }
    // 121 is one past the limit of 120, and the text is refused rather than cut, so the former
    // name remains. The signal count stays at 1 because a failed save publishes nothing.
    EXPECT_EQ(boutique.chargerBoutique().nomCommercial, QStringLiteral("Chez Awa"));
    EXPECT_EQ(publie.count(), 1);

    const auto rows = evenements();
    // One successful save queues two events, the enterprise then the establishment. The refused
    // save must not add to them.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value(QStringLiteral("entityType")).toString(), QStringLiteral("enterprise"));
    EXPECT_EQ(rows[0].value(QStringLiteral("entityId")).toString(),
              QStringLiteral("00000000-0000-4000-8000-000000000001"));
    EXPECT_FALSE(rows[0].value(QStringLiteral("payload")).toString().contains(QStringLiteral("logoPath")));
    EXPECT_EQ(rows[1].value(QStringLiteral("entityType")).toString(), QStringLiteral("establishment"));
    // The establishment names its enterprise by uuid, the same one the first event has as its
    // entityId, and not by the local number 1.
    EXPECT_TRUE(rows[1]
                    .value(QStringLiteral("payload"))
                    .toString()
                    .contains(QStringLiteral(R"("entrepriseUuid":"00000000-0000-4000-8000-000000000001")")));
}

TEST_F(Reglages, ShopIdentityFallsBackToItsLegacyKeysWithoutAnActiveEstablishment) {
    base.db().execute(QStringLiteral("UPDATE etablissements SET telephone = '', email = 'et@x.cm'"));
    base.db().execute(QStringLiteral("UPDATE entreprises SET telephone = '233', email = 'en@x.cm'"));
    auto b = reglages.chargerBoutique();
    EXPECT_EQ(b.telephone, QStringLiteral("233")) << "a blank establishment phone shows the enterprise's";
    // The fallback works field by field: both rows have an email, so the establishment's wins,
    // although its phone was just taken from the enterprise.
    EXPECT_EQ(b.email, QStringLiteral("et@x.cm"));

    base.db().execute(QStringLiteral("UPDATE etablissements SET actif = 0"));
    // Removes the shop keys the database may start with, so that the tax number planted next is
    // the only one left to read.
    base.db().execute(QStringLiteral("DELETE FROM parametres WHERE cle LIKE 'boutique.%'"));
    stocker(QStringLiteral("boutique.numeroFiscal"), QStringLiteral("M0123"));
    b = reglages.chargerBoutique();
    // With no active establishment the identity comes from the boutique keys. No name is stored
    // there, so the built-in one appears, while niu is filled from boutique.numeroFiscal.
    EXPECT_EQ(b.nomCommercial, QStringLiteral("ZelVan Rozududu"));
    EXPECT_EQ(b.niu, QStringLiteral("M0123"));
    EXPECT_EQ(b.raisonSociale, QString());
    EXPECT_EQ(b.nomEtablissement, QString());
    // Loading copes without an active establishment, but saving does not, because there is no
    // active row to write the identity to.
    EXPECT_THROW(reglages.enregistrerBoutique(b), StateError);
}
