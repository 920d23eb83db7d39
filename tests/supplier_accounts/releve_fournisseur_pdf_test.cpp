/*
 * Exercises the two printed forms of a supplier statement, the PDF and the ESC/POS ticket, then
 * the actions that hand them out. The tests largely start from one hand-built statement, render it
 * directly and compare the outcome: extracted text for the PDF, bytes for the ticket. The fixture
 * holds the application services, and the renderers take their wording from the language set
 * there, so a test must choose the language before it renders. The last test goes through the
 * actions service instead, where the rights of the current session decide which calls are refused.
 */
#include "../printing/lecture_pdf.h"
#include "app/application_services.h"
#include "core/app_settings_service.h"
#include "core/enterprise_context.h"
#include "core/permission_refusee_exception.h"
#include "core/services_core.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"
#include "supplier_accounts/releve_fournisseur_actions_service.h"
#include "supplier_accounts/releve_fournisseur_esc_pos_service.h"
#include "supplier_accounts/releve_fournisseur_pdf_service.h"
#include "supplier_accounts/services_documents_fournisseurs.h"
#include "support/services_de_test.h"
#include "support/session_de_test.h"

#include <gtest/gtest.h>

using namespace zelvan;
using namespace zelvan::test;

namespace {

using Pdf = ReleveFournisseurPdfService;

// Appending char by char keeps the 0x00 bytes that some printer commands need; a plain C string
// would end at the first of them. Taking int lets values above 0x7F be listed without a narrowing
// error.
QByteArray octets(std::initializer_list<int> valeurs) {
    QByteArray b;
    for (const int v : valeurs)
        b.append(static_cast<char>(v));
    return b;
}

// The ESC/POS paper cut (GS V with mode '0'). Tests look for it at the end of a ticket, or check
// that it is absent.
const QByteArray coupe = octets({0x1D, 0x56, 0x30});

EnterpriseContext boutique() {
    EnterpriseContext c;
    c.entreprise.id = 1;
    c.entreprise.nomCommercial = QStringLiteral("Boutique Awa");
    c.etablissement.id = 1;
    c.etablissement.nom = QStringLiteral("Akwa");
    c.etablissement.adresse = QStringLiteral("Rue Joss, Douala");
    return c;
}

// The running balance is given by the caller, not worked out here, so a test must keep it coherent
// itself. Only the purchase type gets the bill label; an initial payment and a voucher both get
// the payment one.
LigneReleveFournisseur ligne(const QString& type, const QString& reference, double debit, double credit,
                             double solde) {
    LigneReleveFournisseur l;
    l.date = QDateTime(QDate(2025, 3, 1), QTime(9, 0));
    l.type = type;
    l.reference = reference;
    l.libelle = type == LigneReleveFournisseur::typeAchat ? QStringLiteral("Bon d’achat fournisseur")
                                                          : QStringLiteral("Règlement fournisseur");
    l.debit = debit;
    l.credit = credit;
    l.solde = solde;
    return l;
}

// The statement of a bill of 100 000, 40 000 paid at once and a voucher of 25 000.
ReleveCompteFournisseur releveExemple() {
    // The balances follow the operations: 100000, then 100000 - 40000 = 60000, then 60000 - 25000
    // = 35000. The period and the supplier's address stay unset, which the period text and the
    // missing address line in the PDF depend on.
    ReleveCompteFournisseur r;
    r.fournisseurNom = QStringLiteral("Grossiste Central");
    r.fournisseurTelephone = QStringLiteral("699 00 11 22");
    r.lignes = {
        ligne(LigneReleveFournisseur::typeAchat, QStringLiteral("BA-2025-000001"), 100000, 0, 100000),
        ligne(LigneReleveFournisseur::typePaiementInitial, QStringLiteral("BA-2025-000001"), 0, 40000, 60000),
        ligne(LigneReleveFournisseur::typeReglement, QStringLiteral("REG-F-2025-000001"), 0, 25000, 35000)};
    // Filled by position: opening balance, purchases, payments (40000 + 25000), closing balance,
    // open debts, overdue debts, number of open debts. Reordering the fields of the structure
    // would silently shift these figures.
    r.resume = {0, 100000, 65000, 35000, 35000, 0, 1};
    DetteFournisseurOuverteResume d;
    d.reference = QStringLiteral("BA-2025-000001");
    d.dateAchat = QDateTime(QDate(2025, 3, 1), QTime(9, 0));
    d.montantInitial = 100000;
    d.montantPaye = 65000;
    d.resteDu = 35000;
    d.anciennete = DetteFournisseurOuverteResume::nonEchue;
    r.dettesOuvertes = {d};
    return r;
}

class ReleveFournisseurPdfTest : public ::testing::Test {
protected:
    // French is set for every test, so one that switches to English must do so itself and leaves
    // nothing for the next, which gets a new fixture.
    ReleveFournisseurPdfTest() : racine(services.racine()) { langue(QStringLiteral("fr")); }
    void langue(const QString& code) { racine.core().reglages().languageNotifier().setValue(code); }
    static QByteArray ticket(const ReleveCompteFournisseur& r, int largeur = 58, bool couper = true) {
        return ReleveFournisseurEscPosService().generer(boutique(), couper, largeur, r);
    }
    // The issue time is passed in rather than read from a clock, which is what lets a test expect
    // "10/03/2025 14:05" in the text.
    static QByteArray pdf(const ReleveCompteFournisseur& r) {
        return Pdf().generer(r, boutique().entreprise, boutique().etablissement,
                             QDateTime(QDate(2025, 3, 10), QTime(14, 5)));
    }
    // pdftotext breaks the cells' text where they wrap: one space for every run of white space.
    static QString simple(QString t) { return t.replace(QRegularExpression(QStringLiteral("\\s+")), " "); }

    // Must stay declared before the reference below: members are initialised in declaration order,
    // and the reference is obtained from this object.
    ServicesDeTest services;
    ApplicationServices& racine;
};

TEST_F(ReleveFournisseurPdfTest, PrintsTheSupplierThePeriodTheBalancesAndEveryOperation) {
    const QString t = simple(LecturePdf(pdf(releveExemple())).texteBrut());
    for (const char* attendu :
         {"Boutique Awa", "Rue Joss, Douala", "RELEVÉ DE COMPTE FOURNISSEUR",
          "Fournisseur : Grossiste Central", "Téléphone : 699 00 11 22", "Période : Toutes les opérations",
          "Édité le : 10/03/2025 14:05", "Solde d’ouverture : 0.00 FCFA", "Solde de clôture : 35000.00 FCFA",
          "REG-F-2025-000001", "100000.00", "40000.00", "25000.00", "Dettes ouvertes (1)", "Non renseignée",
          "Non échue", "Dettes ouvertes : 35000.00 FCFA — Échu : 0.00 FCFA", "Établi par", "Validation"}) {
        SCOPED_TRACE(attendu);
        EXPECT_TRUE(t.contains(QString::fromUtf8(attendu))) << t.toStdString();
    }
    // The shop's own address is printed without a label, so this word could only come from the
    // supplier's address, which the example leaves empty. The warnings heading likewise goes away
    // when there are none.
    EXPECT_FALSE(t.contains(QStringLiteral("Adresse")));
    EXPECT_FALSE(t.contains(QStringLiteral("Avertissements")));

    // The same statement is rendered again after the switch: the labels change, while amounts keep
    // their format and currency.
    langue(QStringLiteral("en"));
    const QString en = simple(LecturePdf(pdf(releveExemple())).texteBrut());
    for (const char* attendu :
         {"SUPPLIER ACCOUNT STATEMENT", "Period: All operations", "Closing balance: 35000.00 FCFA",
          "Open debts (1)", "Prepared by", "Approval"}) {
        SCOPED_TRACE(attendu);
        EXPECT_TRUE(en.contains(QString::fromUtf8(attendu))) << en.toStdString();
    }
}

TEST_F(ReleveFournisseurPdfTest, AnEmptyStatementAndOneWithWarnings) {
    // Only the name is set, so the renderer has to cope with no operation, no debt and no period.
    ReleveCompteFournisseur vide;
    vide.fournisseurNom = QStringLiteral("Sans opération");
    const QString t = simple(LecturePdf(pdf(vide)).texteBrut());
    EXPECT_TRUE(t.contains(QStringLiteral("Aucune dette ouverte."))) << t.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("Étiquette"))) << t.toStdString();
    EXPECT_FALSE(t.contains(QStringLiteral("Avertissements")));

    ReleveCompteFournisseur averti = releveExemple();
    averti.fournisseurAdresse = QStringLiteral("Bonabéri");
    // Only the beginning of each warning is matched below, bullet included, so the test covers one
    // bullet per warning rather than its full wording.
    averti.anomalies = {QStringLiteral("Le bon BA-1 indique un paiement supérieur au total."),
                        QStringLiteral("Le règlement REG-F-2025-000009 est annulé côté synchronisation.")};
    const QString a = simple(LecturePdf(pdf(averti)).texteBrut());
    for (const char* attendu : {"Adresse: Bonabéri", "Avertissements", "• Le bon BA-1 indique un paiement",
                                "• Le règlement REG-F-2025-000009 est annulé"}) {
        SCOPED_TRACE(attendu);
        EXPECT_TRUE(a.contains(QString::fromUtf8(attendu))) << a.toStdString();
    }
}

TEST_F(ReleveFournisseurPdfTest, ALongStatementRepeatsTheShopAndTheTableHeaderOnEveryPage) {
    // The 150 added purchases of 10 carry the balance from 35010 to 36500, while the summary still
    // says 35000. The renderer prints what it is given, so this mismatch does not matter here.
    ReleveCompteFournisseur r = releveExemple();
    for (int i = 0; i < 150; ++i)
        r.lignes << ligne(LigneReleveFournisseur::typeAchat,
                          QStringLiteral("BA-LONG-%1").arg(i, 4, 10, QLatin1Char('0')), 10, 0,
                          35000 + 10 * (i + 1));
    const LecturePdf lecture(pdf(r));
    ASSERT_GE(lecture.pages(), 2);
    // The split on form feeds has to come before simple(), which turns every run of white space,
    // page breaks included, into one space.
    const QStringList pages = lecture.texteBrut().split(QLatin1Char('\f'));
    const QString deuxieme = simple(pages.value(1));
    EXPECT_TRUE(deuxieme.contains(QStringLiteral("Boutique Awa"))) << deuxieme.toStdString();
    EXPECT_TRUE(deuxieme.contains(QStringLiteral("Référence"))) << deuxieme.toStdString();
    EXPECT_TRUE(deuxieme.contains(QStringLiteral("Solde"))) << deuxieme.toStdString();
    // The title belongs to the first page only; the shop and the column headings are what later
    // pages repeat.
    EXPECT_FALSE(deuxieme.contains(QStringLiteral("RELEVÉ DE COMPTE FOURNISSEUR")));
    // Every line is printed, none cut.
    EXPECT_TRUE(simple(lecture.texteBrut()).contains(QStringLiteral("BA-LONG-0149")));
}

TEST_F(ReleveFournisseurPdfTest, PeriodTextsAndFileNames) {
    struct Periode {
        const char* langue;
        std::optional<QDate> debut;
        std::optional<QDate> fin;
        const char* attendu;
    };
    // A missing start reads as the origin and a missing end as today; with both missing, a single
    // phrase replaces the range.
    for (const Periode& p : QList<Periode>{
             {"fr", std::nullopt, std::nullopt, "Toutes les opérations"},
             {"fr", std::nullopt, QDate(2025, 5, 31), "Origine - 31/05/2025"},
             {"fr", QDate(2025, 3, 1), std::nullopt, "01/03/2025 - Aujourd’hui"},
             {"fr", QDate(2025, 3, 1), QDate(2025, 3, 31), "01/03/2025 - 31/03/2025"},
             {"en", std::nullopt, std::nullopt, "All operations"},
             {"en", std::nullopt, QDate(2025, 5, 31), "Origin - 31/05/2025"},
             {"en", QDate(2025, 3, 1), std::nullopt, "01/03/2025 - Today"},
         }) {
        SCOPED_TRACE(p.attendu);
        langue(QString::fromLatin1(p.langue));
        ReleveCompteFournisseur r;
        if (p.debut)
            r.dateDebut = p.debut->startOfDay();
        // The end is the last millisecond of its day, the same bound that the statement service
        // gives its periods; the text shows the date alone.
        if (p.fin)
            r.dateFin = QDateTime(*p.fin, QTime(23, 59, 59, 999));
        // The caller chooses the separator: spaces surround the dash here, whereas the ticket
        // prints "Origine-31/05/2025" without them to save width.
        EXPECT_EQ(Pdf::textePeriode(r, QStringLiteral(" - ")), QString::fromUtf8(p.attendu));
    }

    // A run of white space becomes one underscore, and a slash or a control character becomes one
    // of its own: " / " gives three, two spaces give one. A name with nothing usable left, such as
    // ".." or blanks, falls back to a fixed word.
    for (const auto& [nom, attendu] : QList<std::pair<QString, QString>>{
             {QStringLiteral("Société / Nord"), QStringLiteral("releve_Société___Nord.pdf")},
             {QStringLiteral("Grossiste  Central\tSA"), QStringLiteral("releve_Grossiste_Central_SA.pdf")},
             {QStringLiteral(".."), QStringLiteral("releve_fournisseur.pdf")},
             {QStringLiteral("  "), QStringLiteral("releve_fournisseur.pdf")},
             {QStringLiteral("a\u0001b"), QStringLiteral("releve_a_b.pdf")},
         }) {
        SCOPED_TRACE(nom.toStdString());
        ReleveCompteFournisseur r;
        r.fournisseurNom = nom;
        EXPECT_EQ(Pdf::nomFichier(r), attendu);
    }
}

TEST_F(ReleveFournisseurPdfTest, TheFrenchTicketOn58Millimetres) {
    // 32 characters make a full line on 58 mm paper; the next test expects 48 on 80 mm.
    const QByteArray regle = QByteArray(32, '-') + '\n';
    QByteArray attendu;
    // Resets the printer, then selects its code page 2 (PC850). Accented letters are therefore
    // single bytes below: 0x82 is é, 0x90 is É and 0xE2 is Ô.
    attendu += octets({0x1B, 0x40, 0x1B, 0x74, 0x02});
    // Centres the text and turns bold on for the shop and the title; the 0x00 arguments after the
    // title undo both.
    attendu += octets({0x1B, 0x61, 0x01, 0x1B, 0x45, 0x01}) + "Boutique Awa\n";
    attendu += "RELEV\x90 DE COMPTE FOURNISSEUR\n";
    attendu += octets({0x1B, 0x61, 0x00, 0x1B, 0x45, 0x00}) + "Grossiste Central\n";
    attendu += "P\x82riode : Toutes les op\x82rations\n";
    attendu += regle;
    // A straight apostrophe, where the PDF has the typographic one: PC850 has no such character.
    attendu += "Solde d'ouverture : 0.00\n";
    attendu += "01/03/2025 BA-2025-000001\n";
    // The literal is split because a hexadecimal escape takes in every hexadecimal digit that
    // follows: unsplit, the "b" of "bit" would join 0x82. The "d" of "dit" needs the same split
    // further down, unlike the "r" of "riode".
    attendu += "D\x82"
               "bit 100000.00  Solde 100000.00\n";
    attendu += "01/03/2025 BA-2025-000001\n";
    attendu += "Cr\x82"
               "dit 40000.00  Solde 60000.00\n";
    attendu += "01/03/2025 REG-F-2025-000001\n";
    attendu += "Cr\x82"
               "dit 25000.00  Solde 35000.00\n";
    attendu += regle;
    attendu += "Achats : 100000.00\n";
    attendu += "Paiements : 65000.00\n";
    // Bold covers the closing balance alone and is switched off before the next line.
    attendu += octets({0x1B, 0x45, 0x01}) + "SOLDE DE CL\xe2TURE : 35000.00\n";
    attendu += octets({0x1B, 0x45, 0x00}) + "Dettes ouvertes: 1\n";
    attendu += "Restant : 35000.00\n";
    attendu += "\n\n\n" + coupe;
    const QByteArray b = ticket(releveExemple());
    EXPECT_EQ(b, attendu) << b.toHex(' ').toStdString() << "\n" << attendu.toHex(' ').toStdString();
}

TEST_F(ReleveFournisseurPdfTest, TicketWidthCutLanguageAndLongStatements) {
    struct Cas {
        const char* nom;
        const char* langue;
        int largeur;
        bool couper;
        int lignesEnPlus;
        std::optional<QDate> fin;
        QList<QByteArray> contient;
        QList<QByteArray> absent;
        QByteArray fini;
    };
    // The newlines on both sides make the match exact: a longer or shorter rule would not be
    // found.
    const QByteArray regle80 = "\n" + QByteArray(48, '-') + "\n";
    // The extra lines come on top of the example's three, so 97 gives the 100 operations still
    // printed without a warning and 98 gives the 101 that trigger it. The case with one extra line
    // uses a purchase of zero: it prints as a credit, so the amounts and not the type choose the
    // word.
    const QList<Cas> cas{
        {"80 mm without cut",
         "fr",
         80,
         false,
         0,
         std::nullopt,
         {regle80},
         {coupe},
         "Restant : 35000.00\n\n\n\n"},
        {"an end without start",
         "fr",
         58,
         true,
         0,
         QDate(2025, 5, 31),
         {"P\x82riode : Origine-31/05/2025\n"},
         {},
         "\n\n\n" + coupe},
        {"English",
         "en",
         58,
         true,
         0,
         std::nullopt,
         {"SUPPLIER ACCOUNT STATEMENT\n", "Period: All operations\n", "Opening balance: 0.00\n",
          "Debit 100000.00  Balance 100000.00\n", "CLOSING BALANCE: 35000.00\n", "Open debts: 1\n"},
         {"FCFA"},
         "Remaining: 35000.00\n\n\n\n" + coupe},
        {"a line that neither owes nor pays prints as a credit",
         "fr",
         58,
         true,
         1,
         std::nullopt,
         {"Cr\x82"
          "dit 0.00  Solde 35000.00\n"},
         {"ATTENTION"},
         "\n\n\n" + coupe},
        {"100 lines: no warning", "fr", 58, true, 97, std::nullopt, {}, {"ATTENTION"}, "\n\n\n" + coupe},
        {"101 lines: the long-statement warning",
         "fr",
         58,
         true,
         98,
         std::nullopt,
         {},
         {},
         "ATTENTION : relev\x82 long (101 op\x82rations).\n\n\n\n" + coupe},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        langue(QString::fromLatin1(c.langue));
        ReleveCompteFournisseur r = releveExemple();
        r.dateFin = c.fin ? std::optional(QDateTime(*c.fin, QTime(23, 59, 59, 999))) : std::nullopt;
        for (int i = 0; i < c.lignesEnPlus; ++i)
            r.lignes << ligne(LigneReleveFournisseur::typeAchat, QStringLiteral("BA-%1").arg(i), 0, 0, 35000);
        const QByteArray b = ticket(r, c.largeur, c.couper);
        for (const QByteArray& attendu : c.contient)
            EXPECT_TRUE(b.contains(attendu)) << attendu.toStdString() << "\n" << b.toStdString();
        for (const QByteArray& exclu : c.absent)
            EXPECT_FALSE(b.contains(exclu)) << exclu.toStdString();
        // Comparing the end fixes the order too: the long-statement warning comes after the
        // totals, then the blank feed, then the cut if asked for.
        EXPECT_TRUE(b.endsWith(c.fini)) << b.right(60).toHex(' ').toStdString();
    }
}

TEST_F(ReleveFournisseurPdfTest, ThePrintAndExportRightsGuardTheirActions) {
    struct Cas {
        const char* nom;
        QStringList droits;
        bool pdf;
        bool partage;
        bool ticket;
    };
    const QString imprimer = QStringLiteral("releves_fournisseurs.imprimer");
    const QString exporter = QStringLiteral("releves_fournisseurs.exporter");
    ImprimanteConfiguree imprimante;
    imprimante.largeurPapierMm = 58;
    imprimante.couperPapier = true;
    ReleveCompteFournisseur r = releveExemple();
    r.fournisseurNom = QStringLiteral("Grossiste / Central");
    // Either right is enough to prepare the PDF. Sharing it needs the export right and the ticket
    // needs the print right, so each single right opens one of the two and refuses the other.
    for (const Cas& c :
         {Cas{"print only", {imprimer}, true, false, true}, Cas{"export only", {exporter}, true, true, false},
          Cas{"both", {imprimer, exporter}, true, true, true}, Cas{"neither", {}, false, false, false}}) {
        SCOPED_TRACE(c.nom);
        racine.securite().session().setValue(test::sessionDeTest(1, {1}, c.droits));
        ReleveFournisseurActionsService& actions = racine.documentsFournisseurs().actionsReleves();
        // The list of shared documents keeps growing from case to case, so the checks compare with
        // its size at the start of the case.
        const qsizetype partagesAvant = services.partageDocuments().documents.size();
        if (c.pdf) {
            const ReleveFournisseurPdf pdf = actions.preparerPdf(r);
            // The slash is replaced in the file name only; the supplier's name inside the document
            // keeps it.
            EXPECT_EQ(pdf.nomFichier, QStringLiteral("releve_Grossiste___Central.pdf"));
            EXPECT_TRUE(
                simple(LecturePdf(pdf.bytes).texteBrut()).contains(QStringLiteral("Grossiste / Central")));
            if (c.partage) {
                EXPECT_EQ(actions.partager(pdf),
                          QStringLiteral("/tmp/documents/releve_Grossiste___Central.pdf"));
                // An ASSERT, because last() must not be called on an empty list.
                ASSERT_EQ(services.partageDocuments().documents.size(), partagesAvant + 1);
                EXPECT_EQ(services.partageDocuments().documents.last().mime,
                          QStringLiteral("application/pdf"));
            } else {
                EXPECT_THROW(actions.partager(pdf), PermissionRefuseeException);
                // A refused share must leave no document behind, not merely throw.
                EXPECT_EQ(services.partageDocuments().documents.size(), partagesAvant);
            }
        } else {
            EXPECT_THROW(actions.preparerPdf(r), PermissionRefuseeException);
        }
        if (c.ticket)
            EXPECT_TRUE(actions.preparerTicket(r, imprimante).contains("35000.00"));
        else
            EXPECT_THROW(actions.preparerTicket(r, imprimante), PermissionRefuseeException);
    }
    // Leaves the services with no session open once the last case is over.
    racine.securite().session().setValue(std::nullopt);
}

} // namespace
