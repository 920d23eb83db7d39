/*
 * Drives the quick goods-receipt page from a scanned or chosen product, through the line dialog,
 * to the basket and the recorded purchase. Codes reach the page by direct call, as barcode images
 * shown to a test camera, or as keystrokes; results are read from the dialogs, basket lines,
 * labels, message bar and database. The page works asynchronously, so the helpers wait for a state
 * before acting: the page must have loaded before a line is entered, and a dialog must be visible
 * before it is filled. A manual clock shared with the page and the scanner sheet makes the
 * repeat-scan delay exact.
 */
#include "catalogue/produit.h"
#include "platform/camera_code_barres_images.h"
#include "purchasing/ui/reception_rapide_page.h"
#include "purchasing/ui/saisie_reception_dialog.h"
#include "purchasing/ui/scanner_reception_sheet.h"
#include "purchasing/ui/selection_produit_reception_sheet.h"
#include "support/horloge_manuelle.h"
#include "support/images_codes_barres.h"
#include "support/pages_de_test.h"
#include "ui/feedback/choice_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/champ_date.h"
#include "ui/forms/select_field.h"
#include "ui/forms/switch_row.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/responsive_row.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using namespace zelvan;
using test::imageCamera;
using test::imageCodeBarres;
using test::Symbologie;

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

DatabaseConnection& db() {
    return *test::servicesCourants().database().database();
}

// The defaults describe a product without lots, bought in whole units at 500; the dialog later
// proposes that price.
struct Fiche {
    QString nom;
    QString code;
    bool lots = false;
    bool demi = false;
    double prixAchat = 500;
};

// Products start with no stock and a sale price of 1000, so a receipt's effect on either shows
// directly. The sync id is built from the name.
qint64 produit(const Fiche& f) {
    const qint64 id = db().rawInsert(
        QStringLiteral(
            "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, codeBarres, "
            "venteDemiUnite, suiviLots, syncId, entrepriseId, etablissementId) "
            "VALUES (?, 'Élevage', ?, 1000, 0, 0, ?, ?, ?, ?, 1, 1)"),
        {f.nom, f.prixAchat, f.code, f.demi ? 1 : 0, f.lots ? 1 : 0, QStringLiteral("product-") + f.nom});
    // The code goes on the product row and, as its main code, in codes_produits, exactly as given:
    // no zero is added or dropped. A product without a code gets no row there.
    if (!f.code.isEmpty()) {
        db().rawInsert(
            QStringLiteral("INSERT INTO codes_produits (entrepriseId, etablissementId, produitId, code, "
                           "codeNormalise, typeCode, estPrincipal, actif, dateCreation, "
                           "dateModification) VALUES (1, 1, ?, ?, ?, 'EAN13', 1, 1, 'd', 'd')"),
            {id, f.code, f.code});
    }
    return id;
}

// The query must return a row, as COUNT(*) does even when nothing matches.
qint64 compter(const QString& sql) {
    return db().scalar(sql)->toLongLong();
}

// Reads as empty text when the page has no message bar, so a comparison fails cleanly.
QString barre(QWidget* page) {
    MessageBar* bar = MessageBar::of(page, false);
    return bar ? bar->message() : QString();
}

// Gives each test a signed-in user, four products and helpers that open the page, fill its line
// dialog and feed its camera.
class ReceptionRapideTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected texts are in French, so the language is set before any page is built.
        test::servicesCourants().core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
        // A message stays for 60 seconds, long enough to be still on screen when a test reads it.
        MessageBar::setDisplayDurationMs(60000);
        const QVariant roleId =
            db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1")).value_or(QVariant());
        const qint64 utilisateur = db().rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, "
                "nomUtilisateur, nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, "
                "actif, doitChangerMotDePasse, dateCreation) VALUES ('u-rec', 1, 1, 'Ali Magasin', "
                "'ali', 'ali', 'h', 's', ?, 1, 0, '2026-03-05T10:00:00.000')"),
            {roleId});
        // The session lists its permissions one by one and carries the id of the user just
        // inserted. The last test replaces it with a narrower one.
        test::servicesCourants().securite().session().setValue(
            test::sessionDeTest(1, {1},
                                {QStringLiteral("achats.creer"), QStringLiteral("finances.prix_achat"),
                                 QStringLiteral("fournisseurs.voir"), QStringLiteral("codes_produits.voir"),
                                 QStringLiteral("codes_produits.utiliser_achat"),
                                 QStringLiteral("produits.creer"), QStringLiteral("produits.voir")},
                                utilisateur));
        QCoreApplication::processEvents();
        // The codes differ on purpose: the first has 13 digits, the second is registered with its
        // leading zero as 14, and the last begins with 17, which is also the GS1 prefix of an
        // expiry date. Only the first two products are tracked by lot.
        vaccin = produit({QStringLiteral("Vaccin"), QStringLiteral("5412345678908"), true});
        serum = produit({QStringLiteral("Sérum"), QStringLiteral("05412345678915"), true});
        lait = produit({QStringLiteral("Lait"), QStringLiteral("4006381333931")});
        sucre = produit({QStringLiteral("Sucre"), QStringLiteral("1725123100008")});
    }
    // The page is destroyed before the session is cleared, so no open page is left to react to the
    // sign-out.
    void TearDown() override {
        page.reset();
        test::servicesCourants().securite().session().setValue(std::nullopt);
    }
    // Any earlier page is destroyed first, so a test calling this in a loop starts each case with
    // a new page. It returns once loading has ended.
    ReceptionRapidePage& ouvrir() {
        page.reset();
        page = std::make_unique<ReceptionRapidePage>(test::pagesCourantes(), ouvertures, &horloge);
        page->resize(1100, 800);
        page->show();
        EXPECT_TRUE(test::attendre([this] { return !page->chargement(); }));
        return *page;
    }
    // May return null after recording a failure, so callers check the pointer before using it.
    SaisieReceptionDialog* attendreDialogue() {
        EXPECT_TRUE(
            test::attendre([this] { return page->dialogueSaisie() && page->dialogueSaisie()->isVisible(); }));
        return page->dialogueSaisie();
    }
    // Fills the open line dialog and presses "Ajouter".
    void saisir(const QString& quantite, const QString& prix,
                const std::optional<QString>& lot = std::nullopt) {
        SaisieReceptionDialog* d = attendreDialogue();
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_NE(d, nullptr);
        d->champQuantite()->setText(quantite);
        d->champPrix()->setText(prix);
        // With no lot given, the field keeps what a scan put there. Products without lots have no
        // such field, so a lot must not be passed for them.
        if (lot) {
            d->champLot()->setText(*lot);
        }
        // The event loop then runs briefly so the page can take the line before the test looks at
        // the basket.
        test::cliquer(d, QStringLiteral("reception-saisie-ajouter"));
        test::laisserTourner(20);
    }
    void annulerDialogue() {
        SaisieReceptionDialog* d = attendreDialogue();
        ASSERT_NE(d, nullptr);
        test::cliquer(d, QStringLiteral("reception-saisie-annuler"));
        test::laisserTourner(20);
    }
    // Reads the row afresh on every call, so stock and prices written by the page are seen. The id
    // must exist.
    Produit lu(qint64 id) {
        return Produit::fromMap(*db().firstRow(QStringLiteral("SELECT * FROM produits WHERE id = ?"), {id}));
    }
    // Shows one frame to the scanner sheet's camera and lets the decoder answer.
    void montrer(const QImage& code) {
        // Guarded pointer: the camera may be destroyed once its sheet closes, and the waits below
        // must notice that.
        QPointer<CameraCodeBarresImages> camera = services.cameras().derniere();
        ASSERT_NE(camera, nullptr);
        // The camera must have started and be idle, so that the frame is accepted and the answer
        // awaited next belongs to it.
        ASSERT_TRUE(test::attendre(
            [camera] { return camera && camera->estDemarree() && !camera->decodageEnCours(); }));
        ASSERT_TRUE(camera->fournirImage(imageCamera({code})));
        // A camera that has gone also ends the wait.
        ASSERT_TRUE(test::attendre([camera] { return !camera || !camera->decodageEnCours(); }));
        test::laisserTourner(30);
    }

    test::ServicesDeTest services;
    // Declared before the page, which keeps a pointer to it, and so destroyed after it.
    test::HorlogeManuelle horloge;
    ReceptionRapidePage::Ouvertures ouvertures;
    std::unique_ptr<ReceptionRapidePage> page;
    qint64 vaccin = 0, serum = 0, lait = 0, sucre = 0;
};

} // namespace

TEST_F(ReceptionRapideTest, GS1ReadingsGiveTheProductTheLotAndTheExpiry) {
    // Character 29 is the GS1 group separator. It ends a lot number, whose length varies, when
    // another field follows.
    const QChar gs(29);
    // In the first case, 05412345678908 must find the product registered as 5412345678908, and
    // 271200 means the last day of December 2027 because its day is 00. The compact case reads as
    // the prefix ]C1, then 01 with 14 digits, 10 with L-9 up to the separator, and 17 with 280115,
    // which is 15 January 2028. The last code must not be split at its 17.
    const struct Cas {
        const char* nom;
        QString texte;
        qint64* produit;
        QString lot;
        std::optional<QDate> date;
    } cas[] = {
        {"parenthesised, day 00, registered under 13 digits only",
         QStringLiteral("(01)05412345678908(17)271200(10)ABC"), &vaccin, QStringLiteral("ABC"),
         QDate(2027, 12, 31)},
        {"compact with a separator",
         QStringLiteral("]C1010541234567890810L-9") + gs + QStringLiteral("17280115"), &vaccin,
         QStringLiteral("L-9"), QDate(2028, 1, 15)},
        {"registered under its 14 digits", QStringLiteral("(01)05412345678915(10)S1"), &serum,
         QStringLiteral("S1"), std::nullopt},
        {"a plain EAN-13", QStringLiteral("4006381333931"), &lait, QString(), std::nullopt},
        {"a valid EAN-13 beginning with 17 is a product code", QStringLiteral("1725123100008"), &sucre,
         QString(), std::nullopt},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        ouvrir();
        page->traiterCodeScanne(c.texte, SourceScanProduit::camera);
        test::finirTaches();
        SaisieReceptionDialog* d = attendreDialogue();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), lu(*c.produit).nom);
        // A scan proposes one unit at the product's own purchase price.
        EXPECT_EQ(d->champQuantite()->text(), QStringLiteral("1"));
        EXPECT_EQ(d->champPrix()->text(), QStringLiteral("500"));
        // Products without lots have no lot field, so only the tracked ones are compared here.
        if (d->champLot()) {
            EXPECT_EQ(d->champLot()->text(), c.lot);
        }
        EXPECT_EQ(d->peremption(), c.date);
        // The page keeps the text as scanned, prefix and separator included, trimmed at its ends
        // only.
        EXPECT_EQ(page->dernierScan(), c.texte.trimmed());
        annulerDialogue();
    }
}

// Two printed forms of the same product and lot go through real decoding. They differ in
// symbology, field order and the capitals of the lot, and must still end up as one line.
TEST_F(ReceptionRapideTest, PrintedGS1SymbolsReadThroughTheCamera) {
    ouvrir();
    page->setScanContinu(true);
    page->ouvrirScanner();
    ASSERT_NE(page->feuilleScanner(), nullptr);
    // The square brackets mark the field prefixes for the image helper. The 14-digit code must
    // again find the 13-digit product.
    montrer(imageCodeBarres(Symbologie::gs1_128, QStringLiteral("[01]05412345678908[10]ABC[17]271231")));
    SaisieReceptionDialog* d = attendreDialogue();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->champLot()->text(), QStringLiteral("ABC"));
    EXPECT_EQ(d->peremption(), QDate(2027, 12, 31));
    test::capturer(page.get(), QStringLiteral("reception-rapide-scanner"), page->feuilleScanner());
    saisir(QStringLiteral("2"), QStringLiteral("450"));
    ASSERT_EQ(page->lignes().size(), 1);
    EXPECT_TRUE(page->feuilleScanner() && page->feuilleScanner()->isVisible()) << "continuous scan reads on";

    // 1300 ms takes the clock past the 1200 ms during which a repeated text is dropped.
    horloge.avancerMs(1300);
    montrer(imageCodeBarres(Symbologie::gs1Qr, QStringLiteral("[01]05412345678908[17]271200[10]abc")));
    saisir(QStringLiteral("1"), QStringLiteral("500"));
    ASSERT_EQ(page->lignes().size(), 1) << "the same lot, typed in other capitals, merges";
    // 2 + 1 = 3 units; the field counts halves, so the value is converted before comparing. The
    // merged line takes the spelling of the latest scan.
    EXPECT_EQ(page->lignes().front().quantiteX2.enUnites(), 3);
    EXPECT_EQ(page->lignes().front().numeroLot, QStringLiteral("abc"));
}

TEST_F(ReceptionRapideTest, AnUnknownGtinAsksAndSearchKeepsTheScannedLot) {
    ouvrir();
    page->traiterCodeScanne(QStringLiteral("(01)09999999999999(17)271200(10)X-1"), SourceScanProduit::camera);
    test::finirTaches();
    ASSERT_TRUE(test::attendre([this] { return page->dialogueIntrouvable() != nullptr; }));
    // The message ends with the full scanned text after a blank line, so the user can see what was
    // read.
    EXPECT_TRUE(page->dialogueIntrouvable()->labelMessage()->text().endsWith(
        QStringLiteral("\n\n(01)09999999999999(17)271200(10)X-1")));
    test::cliquer(page->dialogueIntrouvable(), QStringLiteral("reception-introuvable-rechercher"));
    ASSERT_TRUE(test::attendre([this] { return page->feuilleProduits() != nullptr; }));
    SelectionProduitReceptionSheet* feuille = page->feuilleProduits();
    // These eleven digits are 5412345678908 without its first and last digit. The serum's code has
    // 41234567891 at that place, so it doesn't match.
    feuille->filtrer(QStringLiteral("41234567890"));
    ASSERT_EQ(feuille->produitsAffiches().size(), 1) << "a part of the product's own barcode finds it";
    EXPECT_EQ(feuille->produitsAffiches().front().nom, QStringLiteral("Vaccin"));
    test::capturer(page.get(), QStringLiteral("reception-rapide-produits"), feuille);
    feuille->choisir(0);
    SaisieReceptionDialog* d = attendreDialogue();
    ASSERT_NE(d, nullptr);
    // The lot and expiry read with the unknown code follow to the product picked by hand, with day
    // 00 again giving the last day of the month.
    EXPECT_EQ(d->champLot()->text(), QStringLiteral("X-1"));
    EXPECT_EQ(d->peremption(), QDate(2027, 12, 31));
}

// A new entry joins a line of the same product and lot, lots being compared without outer spaces
// or capitals. A line opened for editing is replaced in place, even when that makes it equal to
// another.
TEST_F(ReceptionRapideTest, LinesMergeByProductAndLotAndEditingNeverMerges) {
    ouvrir();
    const QDate date(2028, 3, 31);
    // No line index means a new entry, and no scan result leaves lot and date to the caller. The
    // date is set before the fields because saisir closes the dialog.
    const auto ajouter = [&](qint64 id, const QString& q, const QString& prix,
                             const std::optional<QString>& lot, std::optional<QDate> peremption) {
        page->saisirLigne(lu(id), std::nullopt, std::nullopt);
        SaisieReceptionDialog* d = attendreDialogue();
        ASSERT_NE(d, nullptr);
        d->setPeremption(peremption);
        saisir(q, prix, lot);
    };
    // 1 + 2 = 3 units. The merged line takes the latest price, 450, rather than the average of
    // about 433, and the latest spelling of the lot.
    ajouter(vaccin, QStringLiteral("1"), QStringLiteral("400"), QStringLiteral("abc "), date);
    ajouter(vaccin, QStringLiteral("2"), QStringLiteral("450"), QStringLiteral("ABC"), std::nullopt);
    ASSERT_EQ(page->lignes().size(), 1);
    const LignePanierAchat fusion = page->lignes().front();
    EXPECT_EQ(fusion.quantiteX2.enUnites(), 3);
    EXPECT_EQ(fusion.prixAchatUnitaire, 450);
    EXPECT_EQ(fusion.numeroLot, QStringLiteral("ABC"));
    EXPECT_EQ(fusion.datePeremptionLot, date) << "an entry without a date keeps the line's";
    EXPECT_FALSE(fusion.prixVenteModifie) << "the receipt never writes the sale price";

    // Another lot of the same product opens a second line. Milk has no lot, so its two entries
    // merge on the product alone: 1 + 4 = 5 at the later price of 320.
    ajouter(vaccin, QStringLiteral("1"), QStringLiteral("400"), QStringLiteral("DEF"), std::nullopt);
    ajouter(lait, QStringLiteral("1"), QStringLiteral("300"), std::nullopt, std::nullopt);
    ajouter(lait, QStringLiteral("4"), QStringLiteral("320"), std::nullopt, std::nullopt);
    ASSERT_EQ(page->lignes().size(), 3);
    EXPECT_EQ(page->lignes().at(2).quantiteX2.enUnites(), 5);
    EXPECT_EQ(page->lignes().at(2).prixAchatUnitaire, 320);

    // Editing the "DEF" line to "ABC" leaves both lines.
    page->saisirLigne(lu(vaccin), 1, std::nullopt);
    // The edited line now has the product and lot of the first one, yet the basket still counts
    // three.
    saisir(QStringLiteral("1"), QStringLiteral("400"), QStringLiteral("ABC"));
    ASSERT_EQ(page->lignes().size(), 3);
    EXPECT_EQ(page->lignes().at(1).numeroLot, QStringLiteral("ABC"));
    EXPECT_EQ(page->labelEntete()->text(), QStringLiteral("PANIER (3 LIGNES)"));
    test::verifierNomsAccessibles(page.get());
    test::capturer(page.get(), QStringLiteral("reception-rapide-trois-lignes"));
}

TEST_F(ReceptionRapideTest, CountAndTotalReadAsTheyAddUp) {
    // Rice may be split into halves and has no barcode, so it is entered by hand.
    const qint64 riz = produit({QStringLiteral("Riz"), QString(), false, true});
    ouvrir();
    page->saisirLigne(lu(riz), std::nullopt, std::nullopt);
    saisir(QStringLiteral("1,5"), QStringLiteral("1001"));
    page->saisirLigne(lu(lait), std::nullopt, std::nullopt);
    saisir(QStringLiteral("2"), QStringLiteral("0"));
    // 1.5 + 2 = 3.5 articles. The amount is 1.5 x 1001 + 2 x 0 = 1501.5, shown rounded to 1502; a
    // price of zero is accepted and its units still count.
    EXPECT_EQ(page->labelArticles()->text(), QStringLiteral("3,5 article(s)"));
    EXPECT_EQ(page->labelTotal()->text(), QStringLiteral("1 502 FCFA"));
    EXPECT_EQ(page->labelEntete()->text(), QStringLiteral("PANIER (2 LIGNES)"));
    // Emptying takes effect on the click itself, with no confirmation to answer.
    test::cliquer(page.get(), QStringLiteral("reception-vider"));
    EXPECT_TRUE(page->lignes().isEmpty());
    EXPECT_EQ(page->labelEntete()->text(), QStringLiteral("PANIER (AUCUNE LIGNE)"));
}

TEST_F(ReceptionRapideTest, TheDialogRefusesWhatNoLineCanHoldAndHoldsAPastDate) {
    ouvrir();
    // Today comes from the services' clock, so the past-date checks don't depend on the machine's
    // date.
    const QDate aujourdhui = test::servicesCourants().horloge().aujourdhui();
    // Each case breaks one rule, and the two other messages must stay empty. Doubling 1.3 gives
    // 2.6, which is not a whole number of halves; 1.5 gives 3 and passes that check, but milk is
    // bought whole. The last case also shows that a price of 0 is valid and that a lot of spaces
    // counts as missing.
    const struct Cas {
        const char* nom;
        qint64* produit;
        const char* quantite;
        const char* prix;
        const char* lot;
        const char* erreurQuantite;
        const char* erreurPrix;
        const char* erreurLot;
    } cas[] = {
        {"zero", &lait, "0", "10", "", "Quantité invalide", "", ""},
        {"not half units", &lait, "1,3", "10", "", "Saisissez une quantité par demi-unités (1 ; 1,5 ; 2…).",
         "", ""},
        {"a half of a whole product", &lait, "1,5", "10", "", "Lait doit être acheté en unités entières.", "",
         ""},
        {"letters as price", &lait, "1", "abc", "", "", "Prix invalide", ""},
        {"a lot of spaces", &vaccin, "1", "0", "  ", "", "", "Le numéro du lot est obligatoire."},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        page->saisirLigne(lu(*c.produit), std::nullopt, std::nullopt);
        SaisieReceptionDialog* d = attendreDialogue();
        ASSERT_NE(d, nullptr);
        d->champQuantite()->setText(QString::fromUtf8(c.quantite));
        d->champPrix()->setText(QString::fromUtf8(c.prix));
        if (d->champLot()) {
            d->champLot()->setText(QString::fromUtf8(c.lot));
        }
        test::cliquer(d, QStringLiteral("reception-saisie-ajouter"));
        // A refused entry keeps the dialog open with its messages, and it has to be cancelled
        // before the next case.
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->champQuantite()->erreur(), QString::fromUtf8(c.erreurQuantite));
        EXPECT_EQ(d->champPrix()->erreur(), QString::fromUtf8(c.erreurPrix));
        if (d->champLot()) {
            EXPECT_EQ(d->champLot()->erreur(), QString::fromUtf8(c.erreurLot));
        }
        annulerDialogue();
    }
    EXPECT_TRUE(page->lignes().isEmpty());

    // The past-date rule: today passes, yesterday holds until accepted; a new date or a
    // cleared one turns the acceptance off.
    db().rawInsert(
        QStringLiteral("INSERT INTO lots (syncId, produitId, numeroLot, quantiteDisponible, dateEntree, "
                       "prixAchat, statut, dateCreation, dateModification, entrepriseId, "
                       "etablissementId, quantiteDisponibleX2) VALUES ('lot-1', ?, 'L-07', 12.5, "
                       "'2026-01-10', 500, 'actif', '2026-01-10', '2026-01-10', 1, 1, 25)"),
        {vaccin});
    page->saisirLigne(lu(vaccin), std::nullopt, std::nullopt);
    SaisieReceptionDialog* d = attendreDialogue();
    ASSERT_NE(d, nullptr);
    // Spaces and capitals are ignored when looking for an existing lot, so this finds "L-07". The
    // note shows its 12.5 units, not the 25 halves.
    d->champLot()->setText(QStringLiteral(" l-07 "));
    EXPECT_TRUE(d->noteLotExistant()->isVisibleTo(d));
    EXPECT_EQ(d->noteLotExistant()->text(), QStringLiteral("Lot existant · Quantité actuelle : 12.5"));
    d->setPeremption(aujourdhui.addDays(-1));
    EXPECT_TRUE(d->avertissementPeremption()->isVisibleTo(d));
    test::capturer(page.get(), QStringLiteral("reception-rapide-saisie"), d);
    test::cliquer(d, QStringLiteral("reception-saisie-ajouter"));
    EXPECT_TRUE(d->isVisible()) << "a past date holds the dialog";
    d->accepterPeremption()->setChecked(true);
    // Acceptance holds for one date only: moving from yesterday to the day before must require it
    // again.
    d->setPeremption(aujourdhui.addDays(-2));
    EXPECT_FALSE(d->accepterPeremption()->isChecked()) << "another date turns the acceptance off";
    d->accepterPeremption()->setChecked(true);
    test::cliquer(d, QStringLiteral("reception-saisie-ajouter"));
    test::laisserTourner(20);
    ASSERT_EQ(page->lignes().size(), 1);
    EXPECT_EQ(page->lignes().front().datePeremptionLot, aujourdhui.addDays(-2))
        << "an accepted past date is kept";

    // The dialog is cancelled at the end of this part, so the basket still has one line when the
    // milk is added.
    page->saisirLigne(lu(vaccin), std::nullopt, std::nullopt);
    d = attendreDialogue();
    d->setPeremption(aujourdhui);
    EXPECT_FALSE(d->avertissementPeremption()->isVisibleTo(d)) << "today is not past";
    d->setPeremption(std::nullopt);
    EXPECT_FALSE(d->avertissementPeremption()->isVisibleTo(d));
    annulerDialogue();

    // A past GS1 date on a product without lots neither warns nor holds.
    Gs1ScanResult gs1;
    // Milk has no lots, so the scanned date, though ten days past, is dropped: the line is added
    // at once and stores no expiry.
    gs1.datePeremption = aujourdhui.addDays(-10);
    page->saisirLigne(lu(lait), std::nullopt, gs1);
    saisir(QStringLiteral("1"), QStringLiteral("10"));
    EXPECT_EQ(page->lignes().size(), 2);
    EXPECT_FALSE(page->lignes().back().datePeremptionLot);
}

TEST_F(ReceptionRapideTest, TheScannerSheetHandsOneTextAtATimeAndDropsARepeatWithin1200ms) {
    ouvrir();
    // Counts the texts handed over and keeps the callback that tells the sheet the text is dealt
    // with. Until the test calls it, the sheet counts as busy.
    int remis = 0;
    std::function<void()> fin;
    ScannerReceptionSheet feuille(
        true,
        [&](const QString&, std::function<void()> f) {
            ++remis;
            fin = std::move(f);
        },
        services.cameras(), horloge, page.get());
    // A blank text and a real one read in the same frame must make one delivery, not two.
    const QList<DetectionCodeBarres> lot{{QStringLiteral(" "), FormatCodeBarres::qr},
                                         {QStringLiteral("A-1"), FormatCodeBarres::code128}};
    feuille.detecter(lot);
    EXPECT_EQ(remis, 1);
    EXPECT_EQ(feuille.statut()->text(), QStringLiteral("Traitement du produit…"));
    feuille.detecter({{QStringLiteral("B-2"), FormatCodeBarres::code128}});
    EXPECT_EQ(remis, 1) << "a text read while another is in hand is dropped";
    fin();
    EXPECT_EQ(feuille.statut()->text(), QStringLiteral("Scan continu actif"));
    // The delay is counted from the delivery: 1199 ms is still a repeat, 1200 is not. The text
    // dropped at 1199 doesn't restart it, or the next one would be dropped too.
    horloge.avancerMs(1199);
    feuille.detecter(lot);
    EXPECT_EQ(remis, 1) << "the same text within 1.2 s";
    horloge.avancerMs(1);
    feuille.detecter(lot);
    EXPECT_EQ(remis, 2);
}

TEST_F(ReceptionRapideTest, SingleScanClosesAfterTheFirstTextEvenARepeat) {
    ouvrir();
    page->ouvrirScanner();
    // The pointer turns null when the sheet is destroyed, which is how its closing is observed.
    QPointer<ScannerReceptionSheet> feuille = page->feuilleScanner();
    ASSERT_NE(feuille, nullptr);
    feuille->detecter({{QStringLiteral("4006381333931"), FormatCodeBarres::ean13}});
    annulerDialogue();
    ASSERT_TRUE(test::attendre([&] { return !feuille; }));

    // The clock hasn't moved, so the same code is a repeat although the sheet is new; the page
    // remembers it across sheets. The sheet must close all the same, or a single scan would stay
    // open with nothing left to do.
    page->ouvrirScanner();
    feuille = page->feuilleScanner();
    ASSERT_NE(feuille, nullptr);
    feuille->detecter({{QStringLiteral("4006381333931"), FormatCodeBarres::ean13}});
    ASSERT_TRUE(test::attendre([&] { return !feuille; })) << "the session dropped the repeat";
    EXPECT_EQ(barre(page.get()), QStringLiteral("Double détection ignorée."));
    EXPECT_FALSE(page->dialogueSaisie());
}

// Covers the whole path from a keyboard-type scanner to the database: stock and lot are recorded,
// but no payment mode, cash movement or new sale price.
TEST_F(ReceptionRapideTest, AValidatedReceiptRecordsAPurchaseWithoutMoneyOrSalePrice) {
    const qint64 fournisseur = db().rawInsert(
        QStringLiteral("INSERT INTO fournisseurs (nom, dateCreation, syncId, entrepriseId, "
                       "etablissementId) VALUES ('Grossiste', '2026-01-02', 'supplier-g', 1, 1)"));
    ouvrir();
    page->selectionnerFournisseur(fournisseur);
    // The wedge, outside any text field.
    page->activateWindow();
    auto* rechercher = page->findChild<ZelvanButton*>(QStringLiteral("reception-rechercher"));
    // The focus sits on a button, so the page itself has to collect the keys; Return marks the end
    // of the code.
    rechercher->setFocus();
    QTest::keyClicks(rechercher, QStringLiteral("(01)05412345678908(17)271200(10)ABC"));
    QTest::keyClick(rechercher, Qt::Key_Return);
    test::finirTaches();
    SaisieReceptionDialog* d = attendreDialogue();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->champLot()->text(), QStringLiteral("ABC"));
    EXPECT_EQ(d->peremption(), QDate(2027, 12, 31));
    saisir(QStringLiteral("3"), QStringLiteral("450"));
    ASSERT_EQ(page->lignes().size(), 1);
    test::cliquer(page.get(), QStringLiteral("reception-valider"));
    ASSERT_TRUE(test::attendre([this] { return page->estTerminee(); }));
    EXPECT_EQ(page->resultat(), QVariant(true));
    EXPECT_TRUE(barre(page.get()).startsWith(QStringLiteral("Réception ACH-")));
    // The payment mode must be NULL, meaning that none was recorded, and the supplier chosen on
    // the page is stored by name.
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM achats_groupes WHERE modePaiement IS NULL AND "
                                     "fournisseurNom = 'Grossiste'")),
              1);
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM mouvements_caisse")), 0);
    // The prefix match accepts the date with or without a time after it.
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM lots WHERE numeroLot = 'ABC' AND "
                                     "datePeremption LIKE '2027-12-31%'")),
              1);
    // The sale price is still the 1000 set at creation, and stock went from 0 to 3.
    EXPECT_EQ(lu(vaccin).prixVente, 1000);
    EXPECT_DOUBLE_EQ(lu(vaccin).stock, 3);
}

TEST_F(ReceptionRapideTest, AFailedValidationKeepsTheLines) {
    // This session lacks achats.creer among others, and is set before the page opens. Lines can
    // still be entered; the refusal comes on validation.
    test::servicesCourants().securite().session().setValue(test::sessionDeTest(
        1, {1}, {QStringLiteral("codes_produits.voir"), QStringLiteral("finances.prix_achat")}, 1));
    ouvrir();
    page->saisirLigne(lu(lait), std::nullopt, std::nullopt);
    saisir(QStringLiteral("1"), QStringLiteral("10"));
    page->validerReception();
    // Waits for the attempt to finish, since the message and the final state are known only then.
    ASSERT_TRUE(test::attendre([this] { return !page->validation(); }));
    // The fixed sentence, then the refusal's own reason.
    EXPECT_EQ(barre(page.get()), QStringLiteral("Échec : aucun changement n’a été enregistré. "
                                                "Vous n’avez pas l’autorisation d’effectuer cette action."));
    // The line stays in the basket and the page stays open, so the entry isn't lost and can be
    // tried again.
    EXPECT_EQ(page->lignes().size(), 1);
    EXPECT_FALSE(page->estTerminee());
}
