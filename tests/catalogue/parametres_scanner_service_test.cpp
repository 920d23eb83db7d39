/*
 * Checks how the scanner settings are loaded, validated, saved and reset on top of a key/value
 * table. Tests plant rows directly in SQL or save through the service, then compare the loaded
 * structure or the stored text. Loading is lenient and replaces most unreadable values by a
 * default, whereas saving refuses them and must leave the table untouched. The permission to
 * modify is held from the start and withdrawn only in the test that needs a refusal. A last test
 * covers the label sizes, which need no database.
 */
#include "catalogue/parametres_scanner_exception.h"
#include "catalogue/parametres_scanner_service.h"
#include "core/app_settings_service.h"
#include "core/enterprise_context_service.h"
#include "core/permission_refusee_exception.h"
#include "support/collaborateurs_de_test.h"
#include "support/session_de_test.h"
#include "support/test_database.h"

#include <gtest/gtest.h>

using namespace zelvan;
using zelvan::test::AutorisationsDeTest;

namespace {

// The fixture grants this permission, and the refusal test takes it away again.
const QString kModifier = QStringLiteral("parametres.modifier");

// Gives each test a service over its own fixture objects, with helpers to write and read the rows
// behind the service's back.
class ReglagesScanner : public zelvan::test::DatabaseTest {
protected:
    ReglagesScanner()
        : autorisations({kModifier}), autour(base.helper(), &autorisations),
          service(reglages, autour.autour.horloge) {}

    // Writes the row without passing through the service, so a test can store what a save would
    // refuse, such as a delay of 250.
    void stocker(const QString& cle, const QString& valeur) {
        base.db().execute(
            QStringLiteral(
                "INSERT OR REPLACE INTO parametres (cle, valeur, dateModification) VALUES (?, ?, ?)"),
            {cle, valeur, QStringLiteral("2026-01-01T08:00:00.000")});
    }
    std::optional<QString> lire(const QString& cle) { return reglages.lire(cle); }
    // Counts by key prefix, so legacy keys would be counted as well. The expected 13 holds only in
    // tests that have not stored any of them.
    qint64 clesCodesProduits() {
        return base.db()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM parametres WHERE cle LIKE 'codesProduits.%'"))
            .value_or(0)
            .toLongLong();
    }
    // Turns the outcome into text so that a refusal can be compared with its exact message.
    // "(accepted)" marks a call that did not throw; an exception of another type is not caught and
    // fails the test.
    static QString messageDe(const std::function<void()>& action) {
        try {
            action();
        } catch (const ParametresScannerException& e) {
            return e.message();
        }
        return QStringLiteral("(accepted)");
    }

    // The order of these members matters, since they are built from top to bottom: autour receives
    // the address of autorisations, reglages refers to a member of autour, and service uses both
    // reglages and the clock in autour.
    AutorisationsDeTest autorisations;
    zelvan::test::ReglagesDeTest autour;
    AppSettingsService& reglages{autour.reglages};
    ParametresScannerService service;
};

} // namespace

TEST_F(ReglagesScanner, EmptyStoreLoadsTheDefaults) {
    const ParametresScanner p = service.charger();
    // Comparing with a default-built structure makes its member initialisers the single definition
    // of the defaults.
    EXPECT_EQ(p, ParametresScanner{});
    EXPECT_EQ(p.prefixeCodeInterne, QStringLiteral("ZSP-"));
    EXPECT_FALSE(p.dateModification);
}

// Each case stores one key and checks the one field it feeds, either decoded or replaced by its
// fallback.
TEST_F(ReglagesScanner, StoredValuesAreDecodedWithTheirFallbacks) {
    struct Cas {
        QString cle;
        QString valeur;
        std::function<bool(const ParametresScanner&)> verifie;
    };
    // A delay of 250 is below the minimum of 300 and loads as 1200, while 5000 is the upper bound
    // itself and is kept. "300.5" is no whole number and also gives 1200. The older scanner words
    // "materiel" and "les_deux" both load as hid, but "HID" falls back to camera because case
    // counts. Flags are as strict: "TRUE" does not switch continuous mode on and "non" does not
    // switch the visual feedback off.
    const std::vector<Cas> cas{
        {QStringLiteral("codesProduits.delaiAntiRebond"), QStringLiteral("250"),
         [](const ParametresScanner& p) { return p.delaiAntiRebondMs == 1200; }},
        {QStringLiteral("codesProduits.delaiAntiRebond"), QStringLiteral("vite"),
         [](const ParametresScanner& p) { return p.delaiAntiRebondMs == 1200; }},
        {QStringLiteral("codesProduits.delaiAntiRebond"), QStringLiteral("5000"),
         [](const ParametresScanner& p) { return p.delaiAntiRebondMs == 5000; }},
        {QStringLiteral("codesProduits.delaiAntiRebond"), QStringLiteral("300.5"),
         [](const ParametresScanner& p) { return p.delaiAntiRebondMs == 1200; }},
        {QStringLiteral("codesProduits.quantiteEtiquettes"), QStringLiteral("0"),
         [](const ParametresScanner& p) { return p.quantiteEtiquettesParDefaut == 1; }},
        {QStringLiteral("codesProduits.quantiteEtiquettes"), QStringLiteral("10000"),
         [](const ParametresScanner& p) { return p.quantiteEtiquettesParDefaut == 10000; }},
        {QStringLiteral("codesProduits.tailleEtiquette"), QStringLiteral("70x50"),
         [](const ParametresScanner& p) { return p.tailleEtiquetteParDefaut == QStringLiteral("50x30"); }},
        {QStringLiteral("codesProduits.tailleEtiquette"), QStringLiteral("40x25"),
         [](const ParametresScanner& p) { return p.tailleEtiquetteParDefaut == QStringLiteral("40x25"); }},
        {QStringLiteral("codesProduits.scanner"), QStringLiteral("materiel"),
         [](const ParametresScanner& p) { return p.scannerParDefaut == ScannerParDefaut::hid; }},
        {QStringLiteral("codesProduits.scanner"), QStringLiteral("les_deux"),
         [](const ParametresScanner& p) { return p.scannerParDefaut == ScannerParDefaut::hid; }},
        {QStringLiteral("codesProduits.scanner"), QStringLiteral("desactive"),
         [](const ParametresScanner& p) { return p.scannerParDefaut == ScannerParDefaut::manuel; }},
        {QStringLiteral("codesProduits.scanner"), QStringLiteral("HID"),
         [](const ParametresScanner& p) { return p.scannerParDefaut == ScannerParDefaut::camera; }},
        {QStringLiteral("codesProduits.modeContinu"), QStringLiteral("TRUE"),
         [](const ParametresScanner& p) { return !p.modeScanContinuParDefaut; }},
        {QStringLiteral("codesProduits.feedbackVisuel"), QStringLiteral("non"),
         [](const ParametresScanner& p) { return p.afficherFeedbackVisuel; }},
        {QStringLiteral("codesProduits.feedbackVisuel"), QStringLiteral("false"),
         [](const ParametresScanner& p) { return !p.afficherFeedbackVisuel; }},
        {QStringLiteral("codesProduits.prefixe"), QStringLiteral(" ab c "),
         [](const ParametresScanner& p) { return p.prefixeCodeInterne == QStringLiteral("ABC-"); }},
        {QStringLiteral("codesProduits.dateModification"), QStringLiteral("hier"),
         [](const ParametresScanner& p) { return !p.dateModification; }},
        {QStringLiteral("codesProduits.dateModification"), QStringLiteral("2026-02-03T04:05:06.007"),
         [](const ParametresScanner& p) {
             // The stored text carries no offset, so it is expected back as local time, with the 7
             // milliseconds kept.
             return p.dateModification == QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6, 7));
         }},
    };
    for (const auto& c : cas) {
        // Clears the previous case's key, so the single row stored next is the only one that can
        // influence the load.
        base.db().execute(QStringLiteral("DELETE FROM parametres WHERE cle LIKE 'codesProduits.%'"));
        stocker(c.cle, c.valeur);
        // Streams the key and the value, because a predicate alone would only report false.
        EXPECT_TRUE(c.verifie(service.charger())) << c.cle.toStdString() << " = " << c.valeur.toStdString();
    }
}

// A legacy key is consulted only where the new key is missing or unreadable, and the decision is
// taken separately for each field.
TEST_F(ReglagesScanner, LegacyKeysFillWhatTheNewKeysLeaveOpen) {
    // One old sound key feeds both the success and the error beep, and the vibration key does the
    // same for its pair.
    stocker(QStringLiteral("codesProduits.son"), QStringLiteral("false"));
    stocker(QStringLiteral("codesProduits.vibration"), QStringLiteral("false"));
    stocker(QStringLiteral("codesProduits.formatEtiquette"), QStringLiteral("THERMIQUE_80"));
    ParametresScanner p = service.charger();
    EXPECT_FALSE(p.bipSuccesActif);
    EXPECT_FALSE(p.bipErreurActif);
    EXPECT_FALSE(p.vibrationSuccesActive);
    EXPECT_FALSE(p.vibrationErreurActive);
    EXPECT_EQ(p.supportImpressionParDefaut, SupportImpressionParDefaut::thermique80);

    // Only the success beep gets a new key here, so it turns true while the error beep still
    // follows the old "false".
    stocker(QStringLiteral("codesProduits.bipSucces"), QStringLiteral("true"));
    stocker(QStringLiteral("codesProduits.vibrationErreur"),
            QStringLiteral("oui")); // unreadable: legacy decides
    // The new key wins over THERMIQUE_80, which is still stored.
    stocker(QStringLiteral("codesProduits.supportImpression"), QStringLiteral("a4"));
    p = service.charger();
    EXPECT_TRUE(p.bipSuccesActif);
    EXPECT_FALSE(p.bipErreurActif);
    EXPECT_FALSE(p.vibrationErreurActive);
    EXPECT_EQ(p.supportImpressionParDefaut, SupportImpressionParDefaut::a4);

    // Saving writes the new keys only; the legacy keys stay as they were.
    service.enregistrer(p);
    EXPECT_EQ(lire(QStringLiteral("codesProduits.son")), QStringLiteral("false"));
    EXPECT_EQ(lire(QStringLiteral("codesProduits.formatEtiquette")), QStringLiteral("THERMIQUE_80"));
    // The save replaced the unreadable "oui" with the value loaded through the legacy key, so
    // later loads no longer depend on that key for this field.
    EXPECT_EQ(lire(QStringLiteral("codesProduits.vibrationErreur")), QStringLiteral("false"));
}

// The prefix is the exception to the lenient load: a value that breaks the rule throws instead of
// falling back to the default "ZSP-".
TEST_F(ReglagesScanner, AStoredPrefixBreakingTheRuleFailsTheLoad) {
    stocker(QStringLiteral("codesProduits.prefixe"), QStringLiteral("Z"));
    EXPECT_EQ(messageDe([&] { service.charger(); }),
              QStringLiteral("Le préfixe doit contenir 2 à 12 caractères avec le tiret final."));
}

TEST_F(ReglagesScanner, SaveWritesTheThirteenKeysAndReadsBack) {
    // Many fields are moved off their defaults, so that a key left unwritten shows up as a
    // difference after the reload. The delay of 300 and the quantity of 10000 also prove that
    // these bounds are accepted.
    ParametresScanner p;
    p.bipErreurActif = false;
    p.vibrationSuccesActive = false;
    p.scannerParDefaut = ScannerParDefaut::hid;
    p.modeScanContinuParDefaut = true;
    p.delaiAntiRebondMs = 300;
    p.prefixeCodeInterne = QStringLiteral(" a b c ");
    p.quantiteEtiquettesParDefaut = 10000;
    p.tailleEtiquetteParDefaut = QStringLiteral("60x40");
    p.supportImpressionParDefaut = SupportImpressionParDefaut::thermique58;
    p.afficherFeedbackVisuel = false;
    // Lower bound for the date that the save stamps itself, with one millisecond of slack.
    const QDateTime avant = QDateTime::currentDateTime().addMSecs(-1);
    service.enregistrer(p);

    // Twelve settings plus the modification date.
    EXPECT_EQ(clesCodesProduits(), 13);
    EXPECT_EQ(lire(QStringLiteral("codesProduits.bipErreur")), QStringLiteral("false"));
    EXPECT_EQ(lire(QStringLiteral("codesProduits.scanner")), QStringLiteral("hid"));
    EXPECT_EQ(lire(QStringLiteral("codesProduits.delaiAntiRebond")), QStringLiteral("300"));
    // The prefix is stored in its normalised form: " a b c " loses its spaces, is upper-cased and
    // gets its dash.
    EXPECT_EQ(lire(QStringLiteral("codesProduits.prefixe")), QStringLiteral("ABC-"));
    EXPECT_EQ(lire(QStringLiteral("codesProduits.supportImpression")), QStringLiteral("thermique58"));

    const ParametresScanner relu = service.charger();
    // Must stop the test when the date is missing, because the next line dereferences it.
    ASSERT_TRUE(relu.dateModification);
    EXPECT_GE(*relu.dateModification, avant);
    // Starts from what was saved and changes only the two fields the service sets itself, so that
    // one comparison covers all the others.
    ParametresScanner attendu = p;
    attendu.prefixeCodeInterne = QStringLiteral("ABC-");
    attendu.dateModification = relu.dateModification;
    EXPECT_EQ(relu, attendu);
}

TEST_F(ReglagesScanner, PrefixRule) {
    const QString message = QStringLiteral("Le préfixe doit contenir 2 à 12 caractères avec le tiret final.");
    // Spaces go, inner ones included, letters are upper-cased, and a dash is added unless the text
    // already ends with one; "AB--" therefore stays as it is. The upper limit counts that dash:
    // eleven letters give twelve characters and pass, twelve letters would give thirteen and are
    // refused. A single letter is refused with or without its dash, and so are a dot and an
    // accented letter.
    const std::vector<std::pair<QString, QString>> cas{
        {QStringLiteral("abc"), QStringLiteral("ABC-")},
        {QStringLiteral("ABC-"), QStringLiteral("ABC-")},
        {QStringLiteral("  A B C  "), QStringLiteral("ABC-")},
        {QStringLiteral("AB--"), QStringLiteral("AB--")},
        {QStringLiteral("A_1-B"), QStringLiteral("A_1-B-")},
        {QStringLiteral("ABCDEFGHIJK"), QStringLiteral("ABCDEFGHIJK-")},
        {QStringLiteral("A"), message},
        {QStringLiteral("A-"), message},
        {QStringLiteral("ABCDEFGHIJKL"), message},
        {QStringLiteral("AB.C"), message},
        {QStringLiteral("ÉCO"), message},
        {QString(), message},
    };
    for (const auto& [prefixe, attendu] : cas) {
        // Holds either the normalised prefix or the refusal message, which lets accepted and
        // refused inputs share one table.
        QString obtenu;
        try {
            obtenu = ParametresScannerService::normaliserPrefixe(prefixe);
        } catch (const ParametresScannerException& e) {
            obtenu = e.message();
        }
        EXPECT_EQ(obtenu, attendu) << prefixe.toStdString();
    }
}

TEST_F(ReglagesScanner, OutOfBoundsValuesAreRefusedAndNothingIsWritten) {
    // Builds the defaults with a single change, so the message can only come from the field that
    // was changed.
    const auto avec = [](auto modifier) {
        ParametresScanner p;
        modifier(p);
        return p;
    };
    // The numeric cases sit one step outside the accepted range: 299 and 5001 for the delay, 0 and
    // 10001 for the quantity. The size and the prefix that loading treats differently are both
    // refused here.
    const std::vector<std::pair<ParametresScanner, QString>> cas{
        {avec([](ParametresScanner& p) { p.delaiAntiRebondMs = 299; }),
         QStringLiteral("Le délai anti-rebond doit être compris entre 300 et 5000 ms.")},
        {avec([](ParametresScanner& p) { p.delaiAntiRebondMs = 5001; }),
         QStringLiteral("Le délai anti-rebond doit être compris entre 300 et 5000 ms.")},
        {avec([](ParametresScanner& p) { p.quantiteEtiquettesParDefaut = 0; }),
         QStringLiteral("La quantité d’étiquettes doit être comprise entre 1 et 10 000.")},
        {avec([](ParametresScanner& p) { p.quantiteEtiquettesParDefaut = 10001; }),
         QStringLiteral("La quantité d’étiquettes doit être comprise entre 1 et 10 000.")},
        {avec([](ParametresScanner& p) { p.tailleEtiquetteParDefaut = QStringLiteral("70x50"); }),
         QStringLiteral("La taille d’étiquette est inconnue.")},
        {avec([](ParametresScanner& p) { p.prefixeCodeInterne = QStringLiteral("Z"); }),
         QStringLiteral("Le préfixe doit contenir 2 à 12 caractères avec le tiret final.")},
    };
    for (const auto& [parametres, message] : cas) {
        EXPECT_EQ(messageDe([&] { service.enregistrer(parametres); }), message);
    }
    // Checked once after all the refusals: a single row left by any of them would show in the
    // count.
    EXPECT_EQ(clesCodesProduits(), 0);
}

TEST_F(ReglagesScanner, AFailureInTheMiddleOrARefusalLeavesEveryKeyAsItWas) {
    // Writes every key first, so there are known values to compare with and the two dereferences
    // below find something.
    service.reinitialiser();
    const QString prefixeAvant = *lire(QStringLiteral("codesProduits.prefixe"));
    const QString dateAvant = *lire(QStringLiteral("codesProduits.dateModification"));

    // The quantity comes after the prefix in the write order: the prefix must not stay written.
    base.db().execute(QStringLiteral(
        "CREATE TRIGGER refus_quantite BEFORE INSERT ON parametres "
        "WHEN NEW.cle = 'codesProduits.quantiteEtiquettes' BEGIN SELECT RAISE(ABORT, 'refus de test'); END"));
    ParametresScanner p;
    p.prefixeCodeInterne = QStringLiteral("NEUF");
    p.bipSuccesActif = false;
    // The trigger aborts the save partway, and the whole save has to be undone with it.
    EXPECT_ANY_THROW(service.enregistrer(p));
    EXPECT_EQ(lire(QStringLiteral("codesProduits.prefixe")), prefixeAvant);
    // This key was to become "false", so "true" proves that the rollback reaches beyond the
    // prefix.
    EXPECT_EQ(lire(QStringLiteral("codesProduits.bipSucces")), QStringLiteral("true"));
    EXPECT_EQ(lire(QStringLiteral("codesProduits.dateModification")), dateAvant);
    // Removed before the permission part, so that the trigger plays no role in the refusals that
    // follow.
    base.db().execute(QStringLiteral("DROP TRIGGER refus_quantite"));

    autorisations.retirer(kModifier);
    // Earlier calls have already asked for the permission, so only the increase from here on is
    // measured.
    const int demandesAvant = static_cast<int>(autorisations.demandes().size());
    EXPECT_THROW(service.enregistrer(p), PermissionRefuseeException);
    EXPECT_THROW(service.reinitialiser(), PermissionRefuseeException);
    EXPECT_EQ(lire(QStringLiteral("codesProduits.prefixe")), prefixeAvant);
    // One check per save, not one per key.
    EXPECT_EQ(autorisations.demandes().size(), demandesAvant + 2);
}

TEST_F(ReglagesScanner, ResetWritesTheDefaultsWithAFreshDate) {
    // Values that differ from the defaults, with an old date, so a reset that skipped one of these
    // keys would be noticed.
    stocker(QStringLiteral("codesProduits.prefixe"), QStringLiteral("ABC-"));
    stocker(QStringLiteral("codesProduits.delaiAntiRebond"), QStringLiteral("4000"));
    stocker(QStringLiteral("codesProduits.dateModification"), QStringLiteral("2020-01-01T00:00:00.000"));
    service.reinitialiser();
    // Still thirteen rows: the three stored above are overwritten, not duplicated.
    EXPECT_EQ(clesCodesProduits(), 13);
    ParametresScanner relu = service.charger();
    ASSERT_TRUE(relu.dateModification);
    EXPECT_GT(*relu.dateModification, QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
    // The defaults carry no date, so it has to be cleared once checked or the comparison could not
    // succeed.
    relu.dateModification.reset();
    EXPECT_EQ(relu, ParametresScanner{});
}

// Three of the sizes have a name in front of their dimensions, while "40x30" shows the dimensions
// alone. An unknown size such as "70x50" still gets a label made from its own text, although
// existe returns false for it.
TEST(TaillesEtiquette, SizesAndLabels) {
    EXPECT_EQ(TaillesEtiquetteProduit::tailles().size(), 6);
    EXPECT_EQ(TaillesEtiquetteProduit::taille(QStringLiteral("60x40"))->largeurMm, 60);
    EXPECT_FALSE(TaillesEtiquetteProduit::existe(QStringLiteral("70x50")));
    EXPECT_EQ(TaillesEtiquetteProduit::libelle(QStringLiteral("30x20")),
              QStringLiteral("Petite — 30 × 20 mm"));
    EXPECT_EQ(TaillesEtiquetteProduit::libelle(QStringLiteral("40x25")),
              QStringLiteral("Moyenne — 40 × 25 mm"));
    EXPECT_EQ(TaillesEtiquetteProduit::libelle(QStringLiteral("50x30")),
              QStringLiteral("Grande — 50 × 30 mm"));
    EXPECT_EQ(TaillesEtiquetteProduit::libelle(QStringLiteral("40x30")), QStringLiteral("40 × 30 mm"));
    EXPECT_EQ(TaillesEtiquetteProduit::libelle(QStringLiteral("70x50")), QStringLiteral("70 × 50 mm"));
}
