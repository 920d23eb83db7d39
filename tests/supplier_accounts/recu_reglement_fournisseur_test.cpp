/*
 * Checks the supplier payment receipt in its two forms, a PDF and an ESC/POS ticket, both
 * generated from the same example voucher and shop. The PDF is read back as text, and as pixels
 * for the draft mark, while the ticket is compared as raw printer bytes. Tests copy the example,
 * change a few fields and generate again, so nothing carries over from one receipt to the next.
 * The language is the one piece of shared state: it is set through the application's notifier and
 * must be in place before a receipt is generated.
 */
#include "../printing/lecture_pdf.h"
#include "app/application_services.h"
#include "core/app_settings_service.h"
#include "core/enterprise_context.h"
#include "core/services_core.h"
#include "supplier_accounts/reglement_fournisseur_esc_pos_service.h"
#include "supplier_accounts/reglement_fournisseur_pdf_service.h"
#include "support/services_de_test.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

using namespace zelvan;
using namespace zelvan::test;

namespace {

// Takes ints because values above 0x7F would be a narrowing error in a list of signed chars.
// Appending one byte at a time also keeps zero bytes, which would end a plain C string.
QByteArray octets(std::initializer_list<int> valeurs) {
    QByteArray b;
    for (const int v : valeurs)
        b.append(static_cast<char>(v));
    return b;
}

// ESC p, the command that opens a cash drawer. Its parameters are left out, so a search finds the
// command whatever pin and timings follow it.
const QByteArray pulsation = octets({0x1B, 0x70});
// GS V with the character '0', the paper cut.
const QByteArray coupe = octets({0x1D, 0x56, 0x30});

// A validated voucher of 60 000 in cash on a bill of 100 000 that had 40 000 paid.
ReglementFournisseurComplet reglementExemple() {
    ReglementFournisseur r;
    r.id = 4;
    r.entrepriseId = 1;
    r.etablissementId = 1;
    r.reference = QStringLiteral("REG-F-2025-000001");
    // The accented capital is deliberate test data: the PDF must show it as it is, and the ticket
    // must turn it into a single byte of the printer's code page.
    r.fournisseurNomHistorique = QStringLiteral("Grossiste Élan");
    r.bonAchatReference = QStringLiteral("BA-2025-000001");
    r.dateReglement = QDateTime(QDate(2025, 3, 10), QTime(9, 30));
    r.montant = 60000;
    r.modePaiement = QStringLiteral("ESPECES");
    r.caisseNom = QStringLiteral("Caisse #3");
    r.statut = ReglementFournisseur::statutValide;
    // The amounts are set by hand and have to agree with the 60 000 paid: 40 000 + 60 000 = 100
    // 000 paid afterwards, and 60 000 - 60 000 = 0 left.
    r.montantInitialDette = 100000;
    r.montantPayeAvant = 40000;
    r.montantPayeApres = 100000;
    r.resteAvant = 60000;
    r.resteApres = 0;
    return ReglementFournisseurComplet{r, QStringLiteral("DET-20250301-00001")};
}

// The trade name comes from the company; the name, address and telephone below it belong to the
// establishment. The PDF test looks for all four.
EnterpriseContext boutique() {
    EnterpriseContext c;
    c.entreprise.id = 1;
    c.entreprise.nomCommercial = QStringLiteral("Boutique Awa");
    c.etablissement.id = 1;
    c.etablissement.nom = QStringLiteral("Akwa");
    c.etablissement.adresse = QStringLiteral("Rue Joss, Douala");
    c.etablissement.telephone = QStringLiteral("690000000");
    return c;
}

// The receipts follow the application's language: the root installs its settings'
// notifier as the active language.
class RecuReglementFournisseurTest : public ::testing::Test {
protected:
    // Sets French explicitly, so that the expected texts do not depend on the machine's language.
    // A test that switches to English gets French back in the next one through this constructor.
    RecuReglementFournisseurTest() : racine(services.racine()) { langue(QStringLiteral("fr")); }
    void langue(const QString& code) { racine.core().reglages().languageNotifier().setValue(code); }
    static QString texte(const ReglementFournisseurComplet& complet) {
        return LecturePdf(ReglementFournisseurPdfService().generer(complet, boutique().entreprise,
                                                                   boutique().etablissement))
            .texteBrut();
    }
    static QByteArray ticket(const ReglementFournisseurComplet& complet, int largeur = 58, bool couper = true,
                             bool tiroir = true) {
        // The service takes the cut first and the drawer last, unlike this helper. Bools and ints
        // convert into each other silently, so swapped arguments would still compile.
        return ReglementFournisseurEscPosService().generer(couper, complet, boutique().entreprise,
                                                           boutique().etablissement, largeur, tiroir);
    }

    // The dark pixels of a band across the middle of the page, away from the text column.
    static int encreAuMilieu(const QImage& page) {
        // Scans rows from 55 % to 65 % of the height and columns from 40 % to 60 % of the width.
        // On a page 100 pixels high that is rows 55 to 64. A pixel counts as ink when its grey
        // level is under 235, so a pale watermark counts and white paper does not.
        int n = 0;
        for (int y = page.height() * 11 / 20; y < page.height() * 13 / 20; ++y)
            for (int x = page.width() * 2 / 5; x < page.width() * 3 / 5; ++x)
                n += qGray(page.pixel(x, y)) < 235 ? 1 : 0;
        return n;
    }
    static void enregistrerCapture(const QImage& image, const QString& nom) {
        // Images are written only when the environment variable names a folder, so an ordinary run
        // leaves no files behind.
        const QString dossier = qEnvironmentVariable("ZELVAN_CAPTURES");
        if (!dossier.isEmpty()) {
            QDir().mkpath(dossier);
            image.save(dossier + QLatin1Char('/') + nom + QStringLiteral(".png"));
        }
    }

    // Must stay declared before racine: members are initialised in declaration order, and the
    // reference is taken from this object.
    ServicesDeTest services;
    ApplicationServices& racine;
};

TEST_F(RecuReglementFournisseurTest, TheReceiptPdfReadsTheVoucherAndItsFiveAmounts) {
    const QString t = texte(reglementExemple());
    // Each string is looked for anywhere in the text, with no check of order or pairing. That is
    // why 100000.00 FCFA is listed once, although both the initial total and the total paid
    // afterwards have that value.
    for (const char* attendu : {"Boutique Awa",
                                "Akwa",
                                "Rue Joss, Douala",
                                "690000000",
                                "REÇU DE RÈGLEMENT FOURNISSEUR",
                                "Référence : REG-F-2025-000001",
                                "Date : 10/03/2025",
                                "Fournisseur : Grossiste Élan",
                                "Bon d’achat : BA-2025-000001",
                                "Dette : DET-20250301-00001",
                                "Total initial",
                                "100000.00 FCFA",
                                "Payé avant",
                                "40000.00 FCFA",
                                "Montant versé",
                                "60000.00 FCFA",
                                "Total payé après",
                                "Nouveau reste dû",
                                "0.00 FCFA",
                                "Mode de paiement : ESPECES",
                                "Caisse: Caisse #3",
                                "Statut : VALIDE",
                                "Remettant",
                                "Fournisseur / bénéficiaire",
                                "Caissier / validation"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(attendu))) << attendu << "\n" << t.toStdString();
    // The example is validated and has neither a payment reference nor observations, so the draft
    // banner and those two labels must be missing altogether rather than printed with an empty
    // value.
    EXPECT_FALSE(t.contains(QStringLiteral("BROUILLON")));
    EXPECT_FALSE(t.contains(QStringLiteral("Référence transaction")));
    EXPECT_FALSE(t.contains(QStringLiteral("Observations")));
}

TEST_F(RecuReglementFournisseurTest, ADraftNeverReadsAsAPaymentAndOptionalLinesFollowTheirValues) {
    // Works on a copy, so that the untouched example can be compared with it below. Clearing the
    // register's name and filling in the two optional texts reverses what the previous test saw.
    ReglementFournisseurComplet brouillon = reglementExemple();
    brouillon.reglement.statut = ReglementFournisseur::statutBrouillon;
    brouillon.reglement.caisseNom.clear();
    brouillon.reglement.referencePaiement = QStringLiteral("CHQ-778");
    brouillon.reglement.observations = QStringLiteral("Solde du bon");
    const QString t = texte(brouillon);
    EXPECT_TRUE(t.contains(QStringLiteral("BROUILLON — AUCUN PAIEMENT ENREGISTRÉ"))) << t.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("Statut : BROUILLON")));
    EXPECT_TRUE(t.contains(QStringLiteral("Référence transaction : CHQ-778")));
    EXPECT_TRUE(t.contains(QStringLiteral("Observations : Solde du bon")));
    EXPECT_FALSE(t.contains(QStringLiteral("Caisse:")));
    // The diagonal word crosses the middle of the page, where a validated receipt leaves the
    // paper blank.
    const auto pdf = [](const ReglementFournisseurComplet& c) {
        return ReglementFournisseurPdfService().generer(c, boutique().entreprise, boutique().etablissement);
    };
    const QImage pageBrouillon = LecturePdf(pdf(brouillon)).image(1, 60);
    const QImage pageValide = LecturePdf(pdf(reglementExemple())).image(1, 60);
    // The validated page must have no ink at all in the band. The draft needs more than 20 dark
    // pixels, a threshold that leaves room for small rendering differences.
    EXPECT_GT(encreAuMilieu(pageBrouillon), 20);
    EXPECT_EQ(encreAuMilieu(pageValide), 0);
    enregistrerCapture(LecturePdf(pdf(brouillon)).image(1, 110), QStringLiteral("recu-reglement-brouillon"));
    enregistrerCapture(LecturePdf(pdf(reglementExemple())).image(1, 110),
                       QStringLiteral("recu-reglement-valide"));

    // The ticket has its own spelling of the banner: the long dash of the PDF becomes a hyphen,
    // and É becomes the byte 0x90.
    const QByteArray b = ticket(brouillon);
    EXPECT_TRUE(b.contains("BROUILLON - AUCUN PAIEMENT ENREGISTR\x90\n")) << b.toHex(' ').toStdString();
    // The literal is cut after \x82 because a hex escape takes in every hex digit that follows:
    // joined up, the f of "férence" would become part of the number.
    EXPECT_TRUE(b.contains("R\x82"
                           "f\x82rence transaction : CHQ-778\n"));

    // Switches language on the running application. The voucher is unchanged, so a difference in
    // the texts comes from the generators reading the active language at each call.
    langue(QStringLiteral("en"));
    EXPECT_TRUE(texte(brouillon).contains(QStringLiteral("DRAFT — NO PAYMENT RECORDED")));
    EXPECT_TRUE(ticket(brouillon).contains("DRAFT - NO PAYMENT RECORDED\n"));
    // Labels are translated but stored values are not: the mode still reads ESPECES and the
    // register Caisse #3.
    const QString anglais = texte(reglementExemple());
    for (const char* attendu : {"SUPPLIER PAYMENT RECEIPT", "Reference: REG-F-2025-000001", "Amount paid",
                                "New balance due", "Payment method: ESPECES", "Cash register: Caisse #3"})
        EXPECT_TRUE(anglais.contains(QString::fromUtf8(attendu))) << attendu;
}

TEST_F(RecuReglementFournisseurTest, TheFrenchTicketOn58Millimetres) {
    // A 58 mm ticket has 32 columns, and the separator fills them.
    const QByteArray regle = QByteArray(32, '-') + '\n';
    QByteArray attendu;
    // ESC @ resets the printer and ESC t 2 selects the PC850 code page. The accented bytes below
    // belong to that page, for example 0xD4 for È and 0x96 for û, so the selection has to come
    // before any text.
    attendu += octets({0x1B, 0x40, 0x1B, 0x74, 0x02});
    // ESC a 1 centres and ESC E 1 turns bold on. The next line sends both commands with 0, without
    // which the rest of the ticket would stay centred and bold.
    attendu += octets({0x1B, 0x61, 0x01, 0x1B, 0x45, 0x01}) + "Boutique Awa\n";
    attendu += octets({0x1B, 0x61, 0x00, 0x1B, 0x45, 0x00}) + "Akwa\n";
    attendu += regle;
    attendu += octets({0x1B, 0x61, 0x01, 0x1B, 0x45, 0x01}) + "RE\x80U DE R\xd4GLEMENT FOURNISSEUR\n";
    attendu += octets({0x1B, 0x61, 0x00, 0x1B, 0x45, 0x00}) + "R\x82"
                                                              "f\x82rence : REG-F-2025-000001\n";
    attendu += "Fournisseur : Grossiste \x90lan\n";
    // The typographic apostrophe of the PDF is a plain one here.
    attendu += "Bon d'achat : BA-2025-000001\n";
    attendu += regle;
    // Amounts use a decimal comma on the ticket, where the PDF has a point.
    attendu += "Montant vers\x82 : 60000,00 FCFA\n";
    attendu += "Pay\x82 avant : 40000,00 FCFA\n";
    attendu += "Total pay\x82 apr\x8as : 100000,00 FCFA\n";
    attendu += "Nouveau reste d\x96 : 0,00 FCFA\n";
    // The comparison is exact from the first byte, so it also proves what is left out: no register
    // line stands between the mode and the status, even though the voucher names a register.
    attendu += "Mode: ESPECES\n";
    attendu += "Statut : VALIDE\n";
    attendu += "\n\n";
    attendu += "Signature b\x82n\x82"
               "ficiaire : ______________\n";
    // The expected bytes stop at the drawer command, before its parameters. The start and the end
    // of the ticket are therefore checked separately.
    attendu += pulsation;
    EXPECT_TRUE(ticket(reglementExemple()).startsWith(attendu))
        << ticket(reglementExemple()).toHex(' ').toStdString() << "\n"
        << attendu.toHex(' ').toStdString();
    // Three line feeds come before the cut, so that the last printed line is moved on before the
    // paper is separated.
    EXPECT_TRUE(ticket(reglementExemple()).endsWith(QByteArray("\n\n\n") + coupe));
}

TEST_F(RecuReglementFournisseurTest, TicketWidthCutAndDrawerByVoucher) {
    struct Cas {
        const char* nom;
        QString statut;
        QString mode;
        int largeur;
        bool couper;
        bool tiroirImprimante;
        // The expected result, not a setting. In the test body the plain name means the drawer
        // command's bytes, and c.pulsation means whether they should be found.
        bool pulsation;
    };
    const QString valide = ReglementFournisseur::statutValide;
    const QString brouillon = ReglementFournisseur::statutBrouillon;
    // The drawer opens when three conditions hold together: the voucher is validated, it is in
    // cash and the printer's drawer is enabled. The cases without a pulse break one condition at a
    // time, and the 80 mm case without a cut shows that width and cutting play no part.
    for (const Cas& c : {Cas{"validated cash, drawer on", valide, "ESPECES", 58, true, true, true},
                         Cas{"validated cash, 80 mm, no cut", valide, "ESPECES", 80, false, true, true},
                         Cas{"validated cash, drawer off", valide, "ESPECES", 58, true, false, false},
                         Cas{"draft in cash", brouillon, "ESPECES", 58, true, true, false},
                         Cas{"validated cheque", valide, "CHEQUE", 58, true, true, false},
                         Cas{"validated transfer", valide, "VIREMENT_BANCAIRE", 80, true, true, false}}) {
        SCOPED_TRACE(c.nom);
        ReglementFournisseurComplet complet = reglementExemple();
        complet.reglement.statut = c.statut;
        complet.reglement.modePaiement = c.mode;
        const QByteArray b = ticket(complet, c.largeur, c.couper, c.tiroirImprimante);
        EXPECT_TRUE(b.startsWith(octets({0x1B, 0x40, 0x1B, 0x74, 0x02})));
        EXPECT_EQ(b.contains(pulsation), c.pulsation);
        EXPECT_EQ(b.endsWith(QByteArray("\n\n\n") + coupe), c.couper);
        // With a cut the last bytes are the cut command, so the ticket ends in bare line feeds
        // exactly when no cut was asked for.
        EXPECT_EQ(b.endsWith(QByteArray("\n\n\n")), !c.couper);
        // 80 mm paper has 48 columns and 58 mm has 32. The two checks below need one separator of
        // exactly that width and no run of dashes longer than it, which would wrap on the paper.
        const int colonnes = c.largeur == 80 ? 48 : 32;
        EXPECT_TRUE(b.contains("\n" + QByteArray(colonnes, '-') + "\n"));
        EXPECT_FALSE(b.contains(QByteArray(colonnes + 1, '-')));
    }
}

TEST_F(RecuReglementFournisseurTest, StoredTextsCarryNoPrinterCommand) {
    ReglementFournisseurComplet complet = reglementExemple();
    // Hides the drawer command inside a name, followed by a zero byte. QStringLiteral takes its
    // length from the literal, so the text goes on past that zero.
    complet.reglement.fournisseurNomHistorique = QStringLiteral("Fou\x1b\x70\x00rnisseur");
    complet.reglement.referencePaiement = QStringLiteral("\x1d\x56\x30X");
    // Cut and drawer are both switched off, so if either command turned up in the bytes it could
    // only have come from the stored texts.
    const QByteArray b = ticket(complet, 58, false, false);
    EXPECT_FALSE(b.contains(pulsation));
    EXPECT_FALSE(b.contains(coupe));
}

} // namespace
