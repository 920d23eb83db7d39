/*
 * Checks the two documents made from a cash receipt, the PDF voucher and the ESC/POS ticket, and
 * then the actions that prepare, share and print them. The first group of tests builds a receipt
 * in memory, changes a few fields, and reads the generated PDF text or ticket bytes back. The
 * second group inherits the same fixture but stores and validates a real receipt in the test
 * database, so rights, lookups and the printer connection take part. Both groups share the test
 * services and the active language, which must be set before a document is generated.
 */
#include "cash/caisse_service.h"
#include "cash/document_recu_caisse.h"
#include "cash/recu_caisse_actions_service.h"
#include "cash/recu_caisse_esc_pos_service.h"
#include "cash/recu_caisse_pdf_service.h"
#include "cash/recu_caisse_service.h"
#include "cash/services_caisse.h"
#include "cash/services_documents_caisse.h"
#include "core/enterprise_context.h"
#include "core/permission_refusee_exception.h"
#include "core/services_socle.h"
#include "printing/ecoute_imprimante.h"
#include "printing/imprimante_service.h"
#include "printing/lecture_pdf.h"
#include "printing/services_impression.h"
#include "support/attente.h"
#include "support/services_de_test.h"
#include "support/session_de_test.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace zelvan;
using namespace zelvan::test;

namespace {

// Takes ints so that commands can be written as plain byte lists, and appends one char at a time
// so that a 0x00 argument is kept. A zero inside a C string literal would end the text there, and
// {0x1B, 0x45, 0x00} would lose its last byte.
QByteArray octets(std::initializer_list<int> valeurs) {
    QByteArray b;
    for (const int v : valeurs) {
        b.append(static_cast<char>(v));
    }
    return b;
}

// The first two bytes of the ESC/POS drawer pulse. Its arguments are left out, so a search for
// this prefix finds a pulse whatever its pin or timing.
const QByteArray pulsation = octets({0x1B, 0x70});
// The complete paper cut command. Tests that must find no cut of any kind search for its first two
// bytes instead.
const QByteArray coupe = octets({0x1D, 0x56, 0x30});

// A validated cash-in of 5 000 in cash with every value filled, and its shop.
RecuCaisseComplet recuExemple() {
    RecuCaisse r;
    r.id = 7;
    r.entrepriseId = 1;
    r.etablissementId = 1;
    r.caisseId = 3;
    r.sessionCaisseId = 3;
    r.mouvementCaisseId = 11;
    r.reference = QStringLiteral("ENT-20260305-000001");
    r.typeRecu = RecuCaisse::entree;
    r.motif = QStringLiteral("Apport de caisse");
    r.description = QStringLiteral("Fonds du matin");
    r.montant = 5000;
    r.modePaiement = QStringLiteral("ESPECES");
    r.nomRemettantOuBeneficiaire = QStringLiteral("Paul Mbarga");
    r.telephone = QStringLiteral("690000000");
    r.numeroPiece = QStringLiteral("CNI-123");
    r.observations = QStringLiteral("RAS");
    r.statut = RecuCaisse::valide;
    // Creation and validation are five minutes apart so that a test can tell which date was
    // printed: a validated receipt shows 10:20, a draft 10:15. The seconds differ from zero and do
    // not appear in the expected texts.
    r.dateCreation = QDateTime(QDate(2026, 3, 5), QTime(10, 15, 7));
    r.dateValidation = QDateTime(QDate(2026, 3, 5), QTime(10, 20, 41));
    r.utilisateurCreationNom = QStringLiteral("Awa Gérante");
    r.utilisateurValidationNom = QStringLiteral("Awa Gérante");
    r.updatedAt = *r.dateValidation;
    return RecuCaisseComplet{r, r.reference};
}

EnterpriseContext boutique() {
    EnterpriseContext c;
    c.entreprise.id = 1;
    c.entreprise.nomCommercial = QStringLiteral("Boutique Awa");
    c.etablissement.id = 1;
    c.etablissement.nom = QStringLiteral("Akwa");
    c.etablissement.adresse = QStringLiteral("Rue Joss, Douala");
    return c;
}

// The documents follow the application's language: the root installs its settings'
// notifier as the active language, French by default.
class RecuCaisseDocumentsTest : public ::testing::Test {
protected:
    // The language is set again for each test because the English test changes it. The initialiser
    // of racine needs services to be built already, which the declaration order of the two members
    // ensures.
    RecuCaisseDocumentsTest() : racine(services.racine()) { langue(QStringLiteral("fr")); }
    void langue(const QString& code) { racine.core().reglages().languageNotifier().setValue(code); }
    // Goes through the PDF bytes and back to text, so the assertions see what a reader could
    // extract from the voucher rather than the strings handed to the generator.
    static QString texte(const RecuCaisseComplet& complet) {
        return LecturePdf(RecuCaissePdfService().generer(complet, boutique())).texteBrut();
    }
    // The defaults are the 58 mm layout with a cut, and a test passes just what it varies. The
    // arguments are reordered here for the service, which takes the shop and the cut flag first.
    static QByteArray ticket(const RecuCaisseComplet& complet, int largeur = 58, bool couper = true) {
        return RecuCaisseEscPosService().generer(boutique(), couper, complet, largeur);
    }
    // Writes an image for a person to look at, and does so only when ZELVAN_CAPTURES names a
    // folder. The results of mkpath and save are ignored, so a failed write does not fail a test.
    static void enregistrerCapture(const QImage& image, const QString& nom) {
        const QString dossier = qEnvironmentVariable("ZELVAN_CAPTURES");
        if (!dossier.isEmpty()) {
            QDir().mkpath(dossier);
            image.save(dossier + QLatin1Char('/') + nom + QStringLiteral(".png"));
        }
    }

    // Must stay declared before racine, which is a reference obtained from it. Members are
    // initialised in declaration order, whatever the order in the constructor's list.
    ServicesDeTest services;
    ApplicationServices& racine;
};

TEST_F(RecuCaisseDocumentsTest, TheVoucherReadsTheReceiptAndItsCaptions) {
    const QByteArray pdf = RecuCaissePdfService().generer(recuExemple(), boutique());
    const LecturePdf lecture(pdf);
    EXPECT_EQ(lecture.pages(), 1);
    // A4 in PDF points, at 72 to the inch: 210 mm / 25.4 * 72 = 595.28 and 297 mm / 25.4 * 72 =
    // 841.89. One point of tolerance absorbs rounding of the page size.
    EXPECT_NEAR(lecture.taillePage().width(), 595.28, 1);
    EXPECT_NEAR(lecture.taillePage().height(), 841.89, 1);
    const QString t = lecture.texteBrut();
    // The titles here carry the typographic apostrophe, unlike the ticket, which prints a straight
    // one. The date expected is the validation's, 10:20, not the creation's.
    for (const char* attendu : {"Boutique Awa",
                                "Akwa",
                                "Rue Joss, Douala",
                                "REÇU D’ENTRÉE DE CAISSE",
                                "Référence :",
                                "ENT-20260305-000001",
                                "Statut :",
                                "VALIDE",
                                "05/03/2026 10:20",
                                "Caisse #3",
                                "#3",
                                "5000.00 FCFA",
                                "Apport de caisse",
                                "Fonds du matin",
                                "Mode de paiement :",
                                "ESPECES",
                                "Remettant :",
                                "Paul Mbarga",
                                "690000000",
                                "CNI-123",
                                "RAS",
                                "Créé par :",
                                "Validé par :",
                                "Awa Gérante",
                                "Mouvement de caisse :",
                                "Caissier",
                                "Responsable"}) {
        EXPECT_TRUE(t.contains(QString::fromUtf8(attendu))) << attendu;
    }
    EXPECT_FALSE(t.contains(QStringLiteral("ANNULÉ")));
    // The sample has every value filled, so a single placeholder here would mean that a field was
    // not passed on to the voucher.
    EXPECT_FALSE(t.contains(QStringLiteral("Non renseigné")));
    // The three captions share the last line, cashier first and manager last.
    const QString disposition = lecture.texte();
    // This needs the text that keeps the page layout. The pattern allows nothing but spaces
    // between the captions, so it fails if one of them moves to another line or changes place.
    EXPECT_TRUE(disposition.contains(QRegularExpression(QStringLiteral("Caissier +Remettant +Responsable"))))
        << disposition.toStdString();
    enregistrerCapture(lecture.image(1, 110), QStringLiteral("cash-in-receipt-pdf-page1"));
}

TEST_F(RecuCaisseDocumentsTest, ACashInAndACashOutDifferOnlyInTitlePersonAndCaption) {
    // Only the type changes. The reference keeps its ENT prefix, so it cannot add a difference to
    // the comparison below.
    RecuCaisseComplet sortie = recuExemple();
    sortie.recu.typeRecu = RecuCaisse::sortie;
    const QString entree = texte(recuExemple());
    const QString sortieTexte = texte(sortie);
    EXPECT_NE(entree, sortieTexte);
    // Two places name the person: the label of the field and the caption under the signature.
    EXPECT_EQ(sortieTexte.count(QStringLiteral("Bénéficiaire")), 2);
    EXPECT_FALSE(sortieTexte.contains(QStringLiteral("Remettant")));
    // The expected text is the cash-in text with the title and the person's label replaced, at all
    // their occurrences. Comparing the whole strings then proves that nothing else differs,
    // including the order of the fields and the line breaks.
    QString attendu = entree;
    attendu.replace(QStringLiteral("REÇU D’ENTRÉE DE CAISSE"), QStringLiteral("REÇU DE SORTIE DE CAISSE"));
    attendu.replace(QStringLiteral("Remettant"), QStringLiteral("Bénéficiaire"));
    EXPECT_EQ(sortieTexte, attendu);
    enregistrerCapture(LecturePdf(RecuCaissePdfService().generer(sortie, boutique())).image(1, 110),
                       QStringLiteral("cash-out-receipt-pdf-page1"));
}

TEST_F(RecuCaisseDocumentsTest, StatusDraftCancellationAndBlanksAsTheVoucherWritesThem) {
    RecuCaisseComplet brouillon = recuExemple();
    brouillon.recu.statut = RecuCaisse::brouillon;
    // Each missing value has its own wording. No session gives "Non validée", no movement gives
    // "Non créé", and without a validation date the voucher falls back to the creation date,
    // 10:15.
    brouillon.recu.sessionCaisseId.reset();
    brouillon.recu.mouvementCaisseId.reset();
    brouillon.recu.dateValidation.reset();
    brouillon.recu.utilisateurValidationNom.clear();
    brouillon.mouvementReference.clear();

    // A validated receipt paid outside the drawer also has no movement, but the voucher must then
    // say "Hors caisse" and not "Non créé", which is the draft's wording.
    RecuCaisseComplet horsCaisse = recuExemple();
    horsCaisse.recu.modePaiement = QStringLiteral("MTN_MOBILE_MONEY");
    horsCaisse.recu.mouvementCaisseId.reset();
    horsCaisse.mouvementReference.clear();

    RecuCaisseComplet annule = recuExemple();
    annule.recu.statut = RecuCaisse::annule;
    annule.recu.motifAnnulation = QStringLiteral("Erreur de saisie");
    annule.recu.utilisateurAnnulationNom = QStringLiteral("Jean Responsable");

    // Copied from the cancelled receipt, then emptied in two ways: a reason made of spaces and an
    // empty name. Both must count as missing, which gives the two placeholders expected below.
    RecuCaisseComplet annuleVide = annule;
    annuleVide.recu.motifAnnulation = QStringLiteral("  ");
    annuleVide.recu.utilisateurAnnulationNom.clear();

    RecuCaisseComplet vide = recuExemple();
    // One space is put in eight text fields through pointers to them. Text made of blanks must be
    // treated like no text, so the case expects exactly eight placeholders. This has to happen
    // before the table below, which stores copies of the receipts.
    for (QString* champ :
         {&vide.recu.description, &vide.recu.modePaiement, &vide.recu.nomRemettantOuBeneficiaire,
          &vide.recu.telephone, &vide.recu.numeroPiece, &vide.recu.observations,
          &vide.recu.utilisateurCreationNom, &vide.recu.utilisateurValidationNom}) {
        *champ = QStringLiteral(" ");
    }

    struct Cas {
        const char* nom;
        RecuCaisseComplet recu;
        QStringList presents;
        QStringList absents;
        // The exact number of placeholders in the whole voucher. The draft expects 1, for its
        // validator: the missing session and movement have their own words and are not counted.
        int nonRenseignes;
    };
    // "ANNULÉ" and "ANNULE" are two separate expectations. The accented word is the red mark on
    // the voucher, the plain one is the stored status code, printed as it is like "BROUILLON" or
    // "VALIDE".
    const QList<Cas> cas{
        {"draft",
         brouillon,
         {"05/03/2026 10:15", "Non validée", "Non créé", "BROUILLON"},
         {"10:20", "Hors caisse", "ANNULÉ"},
         1},
        {"validated outside the drawer", horsCaisse, {"Hors caisse", "MTN_MOBILE_MONEY"}, {"Non créé"}, 0},
        {"cancelled",
         annule,
         {"ANNULÉ", "ANNULE", "Motif d’annulation :", "Erreur de saisie", "Annulé par :", "Jean Responsable"},
         {},
         0},
        {"cancelled without reason", annuleVide, {"ANNULÉ", "Motif d’annulation :", "Annulé par :"}, {}, 2},
        {"blanks", vide, {"Non renseigné"}, {"Motif d’annulation"}, 8},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const QString t = texte(c.recu);
        for (const QString& p : c.presents) {
            EXPECT_TRUE(t.contains(p)) << p.toStdString();
        }
        for (const QString& a : c.absents) {
            EXPECT_FALSE(t.contains(a)) << a.toStdString();
        }
        // An exact count also catches a placeholder too many, which a search for its presence
        // would miss.
        EXPECT_EQ(t.count(QStringLiteral("Non renseigné")), c.nonRenseignes) << t.toStdString();
    }

    // "ANNULÉ" is drawn in red; the voucher of a standing receipt has no red at all.
    const auto rouges = [](const RecuCaisseComplet& recu) {
        const QImage page = LecturePdf(RecuCaissePdfService().generer(recu, boutique())).image(1, 72);
        int n = 0;
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                const QColor p = page.pixelColor(x, y);
                n += std::abs(p.red() - 244) < 12 && std::abs(p.green() - 67) < 12 &&
                     std::abs(p.blue() - 54) < 12;
            }
        }
        return n;
    };
    // Asks for more than a few pixels rather than an exact number, since the count depends on how
    // the letters are rendered.
    EXPECT_GT(rouges(annule), 20);
    EXPECT_EQ(rouges(recuExemple()), 0);
}

TEST_F(RecuCaisseDocumentsTest, EnglishVoucherAndTicket) {
    // Comes before any generation, because the services read the active language when they write
    // the document.
    langue(QStringLiteral("en"));
    RecuCaisseComplet recu = recuExemple();
    // Removing the session and the phone brings out the English forms of two different fallbacks,
    // "Not validated" and "Not provided".
    recu.recu.sessionCaisseId.reset();
    recu.recu.telephone.clear();
    const QString t = texte(recu);
    for (const char* attendu :
         {"CASH RECEIPT", "Reference :", "Status :", "Cash register #3", "Not validated",
          "Reason :", "Payment method :", "Payer :", "Phone :", "Not provided",
          "Document number :", "Created by :", "Validated by :", "Cash movement :", "Cashier", "Manager"}) {
        EXPECT_TRUE(t.contains(QString::fromUtf8(attendu))) << attendu;
    }
    // Looks for French captions left behind. Stored values such as the reason are not in the list,
    // because they keep the language in which they were entered.
    for (const char* francais : {"REÇU", "Référence", "Caissier", "Non renseigné", "Responsable"}) {
        EXPECT_FALSE(t.contains(QString::fromUtf8(francais))) << francais;
    }
    RecuCaisseComplet sortie = recuExemple();
    sortie.recu.typeRecu = RecuCaisse::sortie;
    EXPECT_TRUE(texte(sortie).contains(QStringLiteral("CASH DISBURSEMENT RECEIPT")));
    EXPECT_EQ(texte(sortie).count(QStringLiteral("Beneficiary")), 2);

    const QByteArray b = ticket(recuExemple());
    // Captions are translated, but the operation name "Entrée" and the status code stay as they
    // are. The literal is split after \x82 because a hexadecimal escape takes all the hex digits
    // that follow: "\x82e" would be read as one oversized character instead of é and e.
    for (const char* attendu : {"CASH RECEIPT\n", "Reference: ENT-20260305-000001\n",
                                "Date: 05/03/2026 10:20\n", "Cash register: #3\n",
                                "Operation: Entr\x82"
                                "e\n",
                                "AMOUNT: 5000.00 FCFA\n", "Reason: Apport de caisse\n", "Method: ESPECES\n",
                                "Payer : Paul Mbarga\n", "Cashier: Awa G\x82rante\n", "Status: VALIDE\n",
                                "Signature: __________________\n", "Thank you.\n"}) {
        EXPECT_TRUE(b.contains(attendu)) << attendu;
    }
}

TEST_F(RecuCaisseDocumentsTest, LongNotesCarryOnOntoTheNextPageWithEveryLine) {
    RecuCaisseComplet recu = recuExemple();
    QStringList lignes;
    for (int i = 1; i <= 300; ++i) {
        // The number is padded to three digits so that no line is contained in another. Without
        // padding, a search for "note 1" would also match "note 10" and the count of one below
        // would fail.
        lignes << QStringLiteral("note %1 du reçu").arg(i, 3, 10, QLatin1Char('0'));
    }
    recu.recu.observations = lignes.join(QLatin1Char('\n'));
    const LecturePdf lecture(RecuCaissePdfService().generer(recu, boutique()));
    EXPECT_GE(lecture.pages(), 2);
    const QString t = lecture.texteBrut();
    for (const QString& l : lignes) {
        // Exactly once means that a page break neither drops a line nor prints it again at the top
        // of the next page.
        EXPECT_EQ(t.count(l), 1) << l.toStdString();
    }
    // The captions come after the last note, on the last page.
    const QStringList pages = t.split(QChar('\f'), Qt::SkipEmptyParts);
    // The extracted text separates pages with a form feed, and empty parts are skipped so that a
    // final one adds no page. The assertion is fatal because first() and last() below need a list
    // that is not empty.
    ASSERT_EQ(pages.size(), lecture.pages());
    EXPECT_TRUE(pages.first().contains(QStringLiteral("note 001")));
    EXPECT_TRUE(pages.last().contains(QStringLiteral("Responsable")));
    EXPECT_LT(t.indexOf(QStringLiteral("note 300")), t.indexOf(QStringLiteral("Responsable")));
    enregistrerCapture(lecture.image(2, 110), QStringLiteral("receipt-long-notes-pdf-page2"));
}

TEST_F(RecuCaisseDocumentsTest, TheFrenchCashInTicketOn58Millimetres) {
    // A 58 mm line holds 32 characters, and the rule fills it.
    const QByteArray regle = QByteArray(32, '-') + '\n';
    QByteArray attendu;
    // Reset comes first, then the choice of the character table, since a reset would undo an
    // earlier choice. The accented bytes below depend on that table: é is 0x82, É is 0x90 and Ç is
    // 0x80.
    attendu += octets({0x1B, 0x40, 0x1B, 0x74, 0x02});
    // Centred, then bold. Each following line sends just the settings that change: the shop's name
    // drops to normal weight for "Akwa" while staying centred, and left alignment returns for the
    // rule.
    attendu += octets({0x1B, 0x61, 0x01, 0x1B, 0x45, 0x01}) + "Boutique Awa\n";
    attendu += octets({0x1B, 0x45, 0x00}) + "Akwa\n";
    attendu += octets({0x1B, 0x61, 0x00}) + regle;
    // The literal is split before the E, which is a hex digit and would otherwise join the escape.
    // The apostrophe is the plain one here, where the voucher has the typographic one.
    attendu += octets({0x1B, 0x61, 0x01, 0x1B, 0x45, 0x01}) + "RE\x80U D'ENTR\x90"
                                                              "E DE CAISSE\n";
    attendu += octets({0x1B, 0x61, 0x00, 0x1B, 0x45, 0x00}) + "R\x82"
                                                              "f\x82rence : ENT-20260305-000001\n";
    attendu += "Date : 05/03/2026 10:20\n";
    attendu += "Caisse: #3\n";
    attendu += "Op\x82ration : Entr\x82"
               "e\n";
    attendu += regle;
    attendu += octets({0x1B, 0x61, 0x01, 0x1B, 0x45, 0x01}) + "MONTANT : 5000.00 FCFA\n";
    attendu += octets({0x1B, 0x61, 0x00, 0x1B, 0x45, 0x00}) + regle;
    // The sample also has a phone, a document number and notes, yet they are absent from the
    // expected bytes: the comparison of the whole ticket proves that it leaves them out.
    attendu += "Motif: Apport de caisse\n";
    attendu += "Description: Fonds du matin\n";
    attendu += "Mode: ESPECES\n";
    attendu += "Remettant : Paul Mbarga\n";
    attendu += "Caissier: Awa G\x82rante\n";
    attendu += "Statut : VALIDE\n";
    attendu += "\n";
    attendu += "Signature : __________________\n";
    attendu += octets({0x1B, 0x61, 0x01}) + "Merci.\n";
    attendu += "\n\n\n";
    attendu += coupe;
    // Compared as spaced hexadecimal so that a failure shows the differing command bytes, which
    // would be unreadable as text.
    EXPECT_EQ(ticket(recuExemple()).toHex(' ').toStdString(), attendu.toHex(' ').toStdString());
}

TEST_F(RecuCaisseDocumentsTest, TicketVariantsByWidthCutValuesAndHostileTexts) {
    RecuCaisseComplet vide = recuExemple();
    // On the ticket a blank field loses its whole line, where the voucher writes a placeholder.
    // The cashier is the exception and prints "Non renseigné", even though the creator's name is
    // still filled.
    vide.recu.description = QStringLiteral("  ");
    vide.recu.modePaiement.clear();
    vide.recu.nomRemettantOuBeneficiaire.clear();
    vide.recu.utilisateurValidationNom.clear();
    RecuCaisseComplet accents = recuExemple();
    accents.recu.typeRecu = RecuCaisse::sortie;
    accents.recu.motif = QStringLiteral("Régularisation négative");
    // The Greek letter has no byte in the chosen table and comes out as a question mark, while é
    // in the same text is converted.
    accents.recu.description = QStringLiteral("Retrait du propriétaire α");
    RecuCaisseComplet hostile = recuExemple();
    // The name holds the start of a drawer pulse and a cut, and the reason below holds a reset.
    // Each control character must become a question mark, so "Paul", ESC, "p0", GS, "V0" prints as
    // "Paul?p0?V0" and stays plain text.
    hostile.recu.nomRemettantOuBeneficiaire = QStringLiteral("Paul\x1Bp0\x1D") + QStringLiteral("V0");
    hostile.recu.motif = QStringLiteral("Apport\x1B@");
    RecuCaisseComplet annule = recuExemple();
    annule.recu.statut = RecuCaisse::annule;
    annule.recu.motifAnnulation = QStringLiteral("Doublon");

    struct Cas {
        const char* nom;
        RecuCaisseComplet recu;
        int largeur;
        bool couper;
        QList<QByteArray> presents;
        QList<QByteArray> absents;
    };
    // The newline on both sides makes the match exact: a rule of 48 dashes does not satisfy the
    // one of 32. The absent entries, one dash longer than the layout, forbid a wider run anywhere
    // else in the ticket.
    const QByteArray r32 = "\n" + QByteArray(32, '-') + "\n";
    const QByteArray r48 = "\n" + QByteArray(48, '-') + "\n";
    // 76 mm is below the wider layout and keeps the 32 characters of the 58 mm one. Without a cut
    // the three line feeds remain, so the last text still moves up. A cancelled ticket adds its
    // reason directly under the status.
    const QList<Cas> cas{
        {"80 mm", recuExemple(), 80, true, {r48}, {QByteArray(49, '-')}},
        {"76 mm takes the 58 mm layout", recuExemple(), 76, true, {r32}, {QByteArray(33, '-')}},
        {"no cut", recuExemple(), 58, false, {"Merci.\n\n\n\n"}, {coupe}},
        {"blank values",
         vide,
         58,
         true,
         {"Caissier: Non renseign\x82\n"},
         {"Description", "Mode", "Remettant",
          "B\x82n\x82"
          "ficiaire"}},
        {"accents and a letter outside the table",
         accents,
         58,
         true,
         {"Motif: R\x82gularisation n\x82gative\n", "Description: Retrait du propri\x82taire ?\n",
          "B\x82n\x82"
          "ficiaire : Paul Mbarga\n",
          "RE\x80U DE SORTIE DE CAISSE\n", "Op\x82ration : Sortie\n"},
         {}},
        {"control characters in stored texts",
         hostile,
         58,
         false,
         {"Remettant : Paul?p0?V0\n", "Motif: Apport?@\n"},
         {octets({0x1D, 0x56})}},
        {"cancelled", annule, 58, true, {"Statut : ANNULE\nANNUL\x90: Doublon\n"}, {}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const QByteArray b = ticket(c.recu, c.largeur, c.couper);
        EXPECT_TRUE(b.startsWith(octets({0x1B, 0x40, 0x1B, 0x74, 0x02})));
        // One comparison serves both settings: the ticket must end with the feeds and the cut when
        // a cut was asked for, and must not when it was not.
        EXPECT_EQ(b.endsWith(QByteArray("\n\n\n") + coupe), c.couper);
        EXPECT_FALSE(b.contains(pulsation));
        // Only the builder's own commands: one reset, one table, at most one cut.
        EXPECT_EQ(b.count(octets({0x1B, 0x40})), 1);
        EXPECT_EQ(b.count(octets({0x1D, 0x56})), c.couper ? 1 : 0);
        for (const QByteArray& p : c.presents) {
            EXPECT_TRUE(b.contains(p)) << p.toHex(' ').toStdString();
        }
        for (const QByteArray& a : c.absents) {
            EXPECT_FALSE(b.contains(a)) << a.toHex(' ').toStdString();
        }
    }
}

TEST_F(RecuCaisseDocumentsTest, FileNamesKeepOnlyLettersDigitsDashesAndUnderscores) {
    struct Cas {
        QString reference;
        QString nom;
    };
    // Letters means unaccented ones: the ç of "Reçu_1" is dropped, not replaced by c. Dots,
    // slashes and spaces go too, which turns "../../etc/passwd" into "etcpasswd". When no
    // character remains, the name falls back to "recu_caisse.pdf".
    for (const Cas& c :
         {Cas{"ENT-20260305-000001", "ENT-20260305-000001.pdf"}, Cas{"../../etc/passwd", "etcpasswd.pdf"},
          Cas{"SOR/2026\\05 ", "SOR202605.pdf"}, Cas{"Reçu_1", "Reu_1.pdf"}, Cas{"/", "recu_caisse.pdf"},
          Cas{"", "recu_caisse.pdf"}}) {
        EXPECT_EQ(DocumentRecuCaisse::nomFichierPour(c.reference), c.nom) << c.reference.toStdString();
    }
}

// Receipts written by the receipt service over the test root's database, a loopback
// printer, and a signed-in cashier holding the receipt codes but not "impression.configurer".
class RecuCaisseActionsTest : public RecuCaisseDocumentsTest {
protected:
    RecuCaisseActionsTest() {
        // Takes the first role already in the database, because the user inserted next must refer
        // to one. An empty result would make value() throw and stop the test here.
        const QVariant roleId =
            db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1")).value();
        utilisateurId = db().rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
                "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
                "doitChangerMotDePasse, dateCreation) VALUES ('u-caissier', 1, 1, 'Awa Test', 'awa', 'awa', "
                "'h', 's', ?, 1, 0, '2026-03-05T10:00:00.000')"),
            {roleId});
        // The shop's names are changed before charger() runs below, so that the loaded context
        // holds the names the tests look for in the documents.
        db().execute(QStringLiteral("UPDATE entreprises SET nomCommercial = 'Boutique Awa' WHERE id = 1"));
        db().execute(QStringLiteral("UPDATE etablissements SET nom = 'Akwa', adresse = '' WHERE id = 1"));
        // Describes the printer without saving it. Tests that need a default printer in the
        // settings call enregistrerImprimante(), the others pass this value directly. The port is
        // the one the listener was given.
        imprimante.id = QStringLiteral("printer-1");
        imprimante.typeConnexion = TypeConnexionImprimante::reseau;
        imprimante.adresseIp = QStringLiteral("127.0.0.1");
        imprimante.port = ecoute.port();
        imprimante.largeurPapierMm = 58;
        imprimante.couperPapier = true;
        imprimante.ouvrirTiroirCaisse = true;
        imprimante.estImprimanteParDefaut = true;
        // The order matters from here on: the session carries the rights the services ask for, the
        // context tells them the shop, and the drawer is open before a cash receipt is created and
        // validated.
        connecter(droitsCaissier());
        racine.core().contexte().charger();
        racine.caisse().caisse().ouvrirCaisse(QString(), 1000);
        SaisieRecuCaisse s;
        s.montant = 5000;
        s.motif = QStringLiteral("Apport de caisse");
        s.modePaiement = QStringLiteral("ESPECES");
        recuId = racine.caisse().recus().creerBrouillon(s);
        racine.caisse().recus().validerRecu(recuId);
    }
    // The body runs before the members and the base fixture are destroyed, so the session is
    // cleared while the services that may react to it still exist.
    ~RecuCaisseActionsTest() override { racine.securite().session().setValue(std::nullopt); }

    static QStringList droitsCaissier() {
        return {"ventes.creer",         "recus_caisse.voir",           "recus_caisse.voir_montants",
                "recus_caisse.creer",   "recus_caisse.valider_entree", "recus_caisse.valider_sortie",
                "recus_caisse.imprimer"};
    }
    // Replaces the whole session, so earlier rights do not add up with the new ones. Processing
    // events lets queued reactions to the change run before the next call.
    void connecter(const QStringList& codes) {
        racine.securite().session().setValue(sessionDeTest(1, {1}, codes, utilisateurId));
        QCoreApplication::processEvents();
    }
    DatabaseConnection& db() { return services.db(); }
    RecuCaisseActionsService& actions() { return racine.documentsCaisse().actionsRecus(); }
    // Saving a printer needs rights the cashier does not have, so another set is signed in for
    // that one call. The cashier's session is put back at the end, and the tests that follow rely
    // on it.
    void enregistrerImprimante() {
        connecter({QStringLiteral("impression.configurer"), QStringLiteral("parametres.modifier")});
        racine.impression().imprimantes().enregistrerImprimante(imprimante);
        connecter(droitsCaissier());
    }
    // Makes the asynchronous printing synchronous for the tests. A result is returned, an error is
    // thrown again in the caller, and if neither callback comes in time the wait fails and the
    // value is empty.
    std::optional<ResultatImpression> imprimer(qint64 id) {
        std::optional<ResultatImpression> resultat;
        std::exception_ptr erreur;
        bool fini = false;
        // Declared after the variables the callbacks write to, so it is destroyed before them when
        // the function ends.
        QObject contexte;
        actions().imprimerThermique(
            &contexte, id, imprimante,
            [&](const ResultatImpression& r) {
                resultat = r;
                fini = true;
            },
            [&](std::exception_ptr e) {
                erreur = e;
                fini = true;
            });
        EXPECT_TRUE(attendre([&] { return fini; }, 30000));
        if (erreur) {
            std::rethrow_exception(erreur);
        }
        return resultat;
    }
    // Turns the outcome into text so that a refusal can be compared in one line. When the action
    // succeeds the returned marker matches no real message, and an exception of another type is
    // not caught and fails the test.
    template <typename Action> QString messageDe(Action&& action) {
        try {
            action();
        } catch (const ZelvanException& e) {
            return e.message();
        }
        return QStringLiteral("<aucune erreur>");
    }

    qint64 utilisateurId = 1;
    qint64 recuId = 0;
    EcouteImprimante ecoute;
    ImprimanteConfiguree imprimante;
};

TEST_F(RecuCaisseActionsTest, WithoutThePrintRightNothingIsRead) {
    // A service of its own over an authorizer that records every question.
    AutorisationsDeTest autorisations(
        {"recus_caisse.voir", "recus_caisse.voir_montants", "recus_caisse.voir_tous_utilisateurs"});
    ServicesSocle& s = racine.socle();
    // The receipt service gets the same recording authorizer as the actions service built below,
    // so one list shows the questions of both in the order they are asked.
    RecuCaisseService recus(s.database, s.contexte, autorisations, s.utilisateur, s.audit, s.horloge,
                            racine.caisse().caisse());
    RecuCaissePdfService pdf;
    RecuCaisseEscPosService escPos;
    RecuCaisseActionsService sansDroit(autorisations, s.contexte, recus, pdf, escPos,
                                       racine.impression().imprimantes(), services.imprimanteDocuments(),
                                       services.partageDocuments());
    const QString refus = PermissionRefuseeException::messageRefus();
    EXPECT_EQ(messageDe([&] { sansDroit.preparerPdf(recuId); }), refus);
    EXPECT_EQ(messageDe([&] { sansDroit.imprimanteParDefaut(); }), refus);
    EXPECT_EQ(messageDe([&] { sansDroit.preparerTicket(recuId, imprimante); }), refus);
    // Three calls, three questions, all about the print right. The receipt service asks for its
    // own rights when it reads, so their absence shows that the refusal came before any read.
    EXPECT_EQ(autorisations.demandes(), QStringList(3, QStringLiteral("recus_caisse.imprimer")));
    // With it, the read keeps the receipt service's own rights.
    autorisations.accorder(QStringLiteral("recus_caisse.imprimer"));
    EXPECT_FALSE(sansDroit.preparerPdf(recuId).octets.isEmpty());
    // The list keeps growing, so the first three entries are skipped. The print right is asked
    // first, then the two that the read itself requires.
    EXPECT_EQ(autorisations.demandes().mid(3),
              (QStringList{"recus_caisse.imprimer", "recus_caisse.voir", "recus_caisse.voir_montants"}));
    // The print right is still granted here. Losing the right to see amounts is enough to refuse
    // the document.
    autorisations.retirer(QStringLiteral("recus_caisse.voir_montants"));
    EXPECT_EQ(messageDe([&] { sansDroit.preparerPdf(recuId); }), refus);
}

TEST_F(RecuCaisseActionsTest, PdfOfAStoredReceiptItsFileNameAndTheShare) {
    const DocumentRecuCaisse document = actions().preparerPdf(recuId);
    const QString reference =
        db().scalar(QStringLiteral("SELECT reference FROM recus_caisse WHERE id = ?"), {recuId})->toString();
    EXPECT_TRUE(reference.startsWith(QStringLiteral("ENT-")));
    EXPECT_EQ(document.nomFichier, reference + QStringLiteral(".pdf"));
    const QString t = LecturePdf(document.octets).texteBrut();
    for (const QString& attendu :
         {QStringLiteral("REÇU D’ENTRÉE DE CAISSE"), reference, QStringLiteral("5000.00 FCFA"),
          QStringLiteral("Boutique Awa"), QStringLiteral("Awa Test"), QStringLiteral("Caissier"),
          QStringLiteral("Remettant"), QStringLiteral("Responsable")}) {
        EXPECT_TRUE(t.contains(attendu)) << attendu.toStdString();
    }
    // An empty optional becomes an empty string and fails the comparison, instead of being read
    // without a value.
    EXPECT_EQ(actions().partager(document).value_or(QString()),
              QStringLiteral("/tmp/documents/") + document.nomFichier);
    // Fatal on a wrong count, because the next line takes the first element.
    ASSERT_EQ(services.partageDocuments().documents.size(), 1);
    const DocumentPartage& partage = services.partageDocuments().documents.first();
    EXPECT_EQ(partage.octets, document.octets);
    EXPECT_EQ(partage.nomFichier, document.nomFichier);
    EXPECT_EQ(partage.mime, QStringLiteral("application/pdf"));
    EXPECT_EQ(partage.sujet, document.nomFichier);

    // The system printing of the preview, and a machine without a printer.
    EXPECT_TRUE(actions().imprimer(document));
    ASSERT_EQ(services.imprimanteDocuments().travaux.size(), 1);
    EXPECT_EQ(services.imprimanteDocuments().travaux.first().nom, document.nomFichier);
    services.imprimanteDocuments().disponible = false;
    EXPECT_EQ(messageDe([&] { actions().imprimer(document); }),
              RecuCaisseActionsService::messageAucuneApplication());

    // A stored reference that would name a path gives a clean name.
    db().execute(QStringLiteral("UPDATE recus_caisse SET reference = '../ENT/2026-01' WHERE id = ?"),
                 {recuId});
    // Dots and slashes are removed and the dash is kept: "../ENT/2026-01" becomes "ENT2026-01".
    EXPECT_EQ(actions().preparerPdf(recuId).nomFichier, QStringLiteral("ENT2026-01.pdf"));
    // An id of no receipt, and a receipt of another establishment.
    EXPECT_EQ(messageDe([&] { actions().preparerPdf(9999); }), QStringLiteral("Reçu de caisse introuvable."));
    EXPECT_EQ(messageDe([&] { actions().preparerTicket(9999, imprimante); }),
              QStringLiteral("Reçu de caisse introuvable."));
    const qint64 autre = db().rawInsert(QStringLiteral(
        "INSERT INTO etablissements (uuid, entrepriseId, code, nom, principal, actif, dateCreation, "
        "dateModification) VALUES ('et-b', 1, 'B', 'Boutique B', 0, 1, '2026-01-01T08:00:00.000', "
        "'2026-01-01T08:00:00.000')"));
    db().execute(QStringLiteral("UPDATE recus_caisse SET etablissementId = ? WHERE id = ?"), {autre, recuId});
    // The receipt still exists but belongs to an establishment outside the session, which covers
    // the first one alone. The answer is the same message as for an unknown id.
    EXPECT_EQ(messageDe([&] { actions().preparerPdf(recuId); }),
              QStringLiteral("Reçu de caisse introuvable."));
}

TEST_F(RecuCaisseActionsTest, ACashierPrintsTheTicketOnTheDefaultPrinterAsGenerated) {
    EXPECT_FALSE(actions().imprimanteParDefaut());
    enregistrerImprimante();
    // Makes sure that the cashier's session is back. Otherwise the lookup below would not show
    // that the default printer can be read without the right to configure it.
    ASSERT_FALSE(racine.socle().autorisations.peut(QStringLiteral("impression.configurer")));
    const std::optional<ImprimanteConfiguree> parDefaut = actions().imprimanteParDefaut();
    ASSERT_TRUE(parDefaut);
    EXPECT_EQ(parDefaut->id, QStringLiteral("printer-1"));

    // Generated separately from the printing, with the same receipt and settings. The dates come
    // from the stored receipt and not from the clock, so both runs must give the same bytes.
    const QByteArray attendu = actions().preparerTicket(recuId, *parDefaut);
    const std::optional<ResultatImpression> r = imprimer(recuId);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->statut, StatutImpression::succes) << r->message.toStdString();
    // The sender can report success before the listener has read everything. Waiting for the
    // connection to close ensures that the received bytes are complete before they are compared.
    ASSERT_TRUE(attendre([&] { return ecoute.connexionsFermees > 0; }, 10000));
    EXPECT_EQ(ecoute.recus.toHex(' ').toStdString(), attendu.toHex(' ').toStdString());
    EXPECT_TRUE(ecoute.recus.startsWith(octets({0x1B, 0x40, 0x1B, 0x74, 0x02})));
    EXPECT_TRUE(ecoute.recus.contains(QByteArray(32, '-')));
    EXPECT_TRUE(ecoute.recus.endsWith(octets({0x0A, 0x0A, 0x0A, 0x1D, 0x56, 0x30})));
    // The printer's drawer setting is on, and still the receipt never opens it.
    EXPECT_FALSE(ecoute.recus.contains(pulsation));

    // A stopped printer: the engine's own result reaches the caller unchanged.
    ecoute.arreter();
    // A failed connection is a result, not an exception: it arrives through the first callback, so
    // a value is present and carries the engine's status and message.
    const std::optional<ResultatImpression> echec = imprimer(recuId);
    ASSERT_TRUE(echec);
    EXPECT_EQ(echec->statut, StatutImpression::connexionImpossible);
    EXPECT_EQ(echec->message, QStringLiteral("Impossible de se connecter à l’imprimante."));
    // A refused read reaches the failure callback.
    connecter({QStringLiteral("recus_caisse.voir")});
    // This session lacks the print right. The helper throws the callback's exception again with
    // its original type, which is what the expectation checks.
    EXPECT_THROW(imprimer(recuId), PermissionRefuseeException);
}

} // namespace
