/*
 * Checks how a payment history becomes display texts, an xlsx package and a PDF report. Several
 * tests share deuxPaiements, whose half-unit amounts and failed refund make rounding and refund
 * counting visible in the figures. For the spreadsheet, grilleExcel gives rows of cells,
 * feuilleExcel turns them into sheet XML and genererXlsx packs that sheet after five constant
 * parts; the tests take these stages one by one, then read the package back. The PDF is checked
 * through its extracted text, page size and metadata. Times are passed in or come from a fixed
 * clock, so names and dates compare exactly.
 */
#include "core/horloge.h"
#include "payments/export_paiements_electroniques.h"
#include "payments/historique_paiements.h"
#include "payments/statuts_paiement.h"
#include "platform/paquet_zip.h"
#include "support/documents_enregistreurs.h"
#include "support/horloge_fixe.h"
#include "support/session_de_test.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfSelection>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace zelvan;
using X = ExportPaiementsElectroniques;

namespace {

// Builds a local wall-clock time, so the expected texts can state 09:07 without any zone offset.
QDateTime local(int annee, int mois, int jour, int h, int m) {
    return QDateTime(QDate(annee, mois, jour), QTime(h, m), Qt::LocalTime);
}

// The sale reference is everything after the first dash of the payment reference: "PAY-1" gives
// "VTE-1". Operator, user and cancellation fields stay unset, and a test that needs them fills
// them in afterwards.
PaiementElectronique paiement(const QString& reference, const QString& mode, double montant,
                              const QString& statut, const QDateTime& date) {
    PaiementElectronique p;
    p.reference = reference;
    p.venteReference = QStringLiteral("VTE-") + reference.section(QLatin1Char('-'), 1);
    p.modePaiement = mode;
    p.montant = montant;
    p.statut = statut;
    p.dateCreation = date;
    return p;
}

// The link to the payment is its reference text, so it must match the reference of a payment
// passed to regrouper.
RemboursementPaiement remboursement(const QString& paiement, double montant, const QString& statut) {
    RemboursementPaiement r;
    r.paiementReference = paiement;
    r.montant = montant;
    r.statut = statut;
    return r;
}

// Two payments: a successful one with one refund that went through and one that failed,
// and a cancelled one without operator reference.
HistoriquePaiements deuxPaiements() {
    // The spaces around the operator reference and the user, and after the cancellation reason
    // below, are deliberate: the sheet test expects "OP-9", "Awa" and "doublon" without them.
    PaiementElectronique p1 = paiement(QStringLiteral("PAY-1"), QStringLiteral("MTN_MOBILE_MONEY"), 1500,
                                       StatutsPaiement::reussi, local(2025, 3, 5, 9, 7));
    p1.referenceOperateur = QStringLiteral(" OP-9 ");
    p1.utilisateurNom = QStringLiteral(" Awa ");
    PaiementElectronique p2 = paiement(QStringLiteral("PAY-2"), QStringLiteral("ORANGE_MONEY"), 1250.5,
                                       StatutsPaiement::annule, local(2025, 3, 4, 18, 30));
    p2.utilisateurNom = QStringLiteral("Moussa");
    p2.dateAnnulation = local(2025, 3, 4, 19, 0);
    p2.motifAnnulation = QStringLiteral("doublon ");
    p2.utilisateurAnnulation = QStringLiteral("Moussa");
    // If the failed refund of 100 were counted, the total would be 350.5 instead of 250.5, so each
    // total tested below tells the two cases apart.
    return HistoriquePaiements::regrouper(
        {p1, p2},
        {remboursement(QStringLiteral("PAY-1"), 250.5, StatutsPaiement::reussi),
         remboursement(QStringLiteral("PAY-1"), 100, StatutsPaiement::echoue)},
        {});
}

// Loads the PDF from memory and returns the text of its pages, each followed by a line feed. The
// page count and the size of the first page, in points, are written only when the caller passes a
// pointer.
QString textePdf(const QByteArray& octets, int* pages = nullptr, QSizeF* taille = nullptr) {
    // QBuffer takes a pointer to a modifiable array, hence the copy. Copy, buffer and document are
    // declared in this order so that the document is destroyed first, while the device it reads
    // from still exists.
    QByteArray copie = octets;
    QBuffer tampon(&copie);
    tampon.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&tampon);
    // On a failed load the outputs keep the caller's values, and the marker text makes the
    // caller's checks for expected words fail and print it.
    if (document.status() != QPdfDocument::Status::Ready)
        return QStringLiteral("<illisible>");
    if (pages)
        *pages = document.pageCount();
    if (taille)
        *taille = document.pagePointSize(0);
    QString texte;
    for (int i = 0; i < document.pageCount(); ++i)
        texte += document.getAllText(i).text() + QLatin1Char('\n');
    return texte;
}

} // namespace

// ---- Texts shared by the page and both files ----

TEST(HistoriquePaiementsTexte, AmountsDatesStatusesAndTheFilterSummary) {
    using A = AffichageHistoriquePaiements;
    // Amounts are rounded to whole units with halves going away from zero: 999.5 becomes 1 000 and
    // gains a group separator, and -2500.5 becomes -2 501, where rounding to even would give -2
    // 500.
    const struct {
        double valeur;
        const char* texte;
    } montants[] = {{1234567.5, "1 234 568 FCFA"}, {950, "950 FCFA"},     {0, "0 FCFA"},
                    {1500, "1 500 FCFA"},          {999.5, "1 000 FCFA"}, {-2500.5, "-2 501 FCFA"}};
    for (const auto& m : montants)
        EXPECT_EQ(A::montant(m.valeur), QString::fromUtf8(m.texte)) << m.valeur;
    EXPECT_EQ(A::date(local(2025, 3, 5, 9, 7)), QStringLiteral("05/03/2025 09:07"));
    // An unknown status code falls back to the pending label instead of showing the raw code.
    EXPECT_EQ(A::libelleStatut(QStringLiteral("inconnu"), true), QStringLiteral("En attente"));
    EXPECT_EQ(A::libelleStatut(StatutsPaiement::partiellementRembourse, false),
              QStringLiteral("Partially refunded"));

    HistoriquePaiements h;
    // A history with no filters gets a full sentence, not an empty summary, in either language.
    EXPECT_EQ(h.resumeFiltres(true), QStringLiteral("Tous les paiements affichés"));
    EXPECT_EQ(h.resumeFiltres(false), QStringLiteral("All displayed payments"));
    // The parts come in a set order, search then mode then status, joined by a middle dot, and the
    // search is trimmed before it is shown.
    h.filtres = {QStringLiteral("MTN_MOBILE_MONEY"), StatutsPaiement::reussi, QStringLiteral("  awa ")};
    EXPECT_EQ(h.resumeFiltres(true),
              QStringLiteral("Recherche : awa · Mode : MTN Mobile Money · Statut : Réussi"));
    // A search made of spaces counts as no search, and a missing mode leaves no empty part or
    // stray separator behind.
    h.filtres = {std::nullopt, StatutsPaiement::annule, QStringLiteral("   ")};
    EXPECT_EQ(h.resumeFiltres(false), QStringLiteral("Status: Cancelled"));
}

TEST(HistoriquePaiementsTexte, OnlySuccessfulRefundsCount) {
    const HistoriquePaiements h = deuxPaiements();
    EXPECT_DOUBLE_EQ(h.totalRembourse(QStringLiteral("PAY-1")), 250.5);
    EXPECT_DOUBLE_EQ(h.totalRembourse(QStringLiteral("PAY-2")), 0.0);
    // The failed refund still belongs to the payment's list; only the totals leave it out.
    EXPECT_EQ(h.remboursementsDe(QStringLiteral("PAY-1")).size(), 2);
    EXPECT_DOUBLE_EQ(h.montantRembourse(), 250.5);
    // The displayed amount adds 1500 and 1250.5, so the cancelled payment counts here. What can
    // still be refunded on the first payment is 1500 - 250.5 = 1249.5.
    EXPECT_DOUBLE_EQ(h.montantAffiche(), 2750.5);
    EXPECT_DOUBLE_EQ(h.resteRemboursable(h.paiements.first()), 1249.5);
}

// ---- Spreadsheet ----

TEST(ExportPaiementsExcel, TheFiveConstantPartsAreWrittenByteForByte) {
    const QString decl = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)");
    // Kept in the order in which the parts are written to the package, because the comparison
    // below goes by index. The relationship ids tie the parts together: rId1 in the workbook names
    // the worksheet that rId1 in its relationships file points to.
    const QList<std::pair<QString, QString>> attendues{
        {QStringLiteral("[Content_Types].xml"),
         decl +
             QStringLiteral(
                 "\n<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                 "\n  <Default Extension=\"rels\" "
                 "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                 "\n  <Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                 "\n  <Override PartName=\"/xl/workbook.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/"
                 ">"
                 "\n  <Override PartName=\"/xl/worksheets/sheet1.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                 "\n  <Override PartName=\"/xl/styles.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
                 "\n</Types>")},
        {QStringLiteral("_rels/.rels"),
         decl + QStringLiteral(
                    "\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "\n  <Relationship Id=\"rId1\" "
                    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                    "officeDocument\" Target=\"xl/workbook.xml\"/>"
                    "\n</Relationships>")},
        {QStringLiteral("xl/workbook.xml"),
         decl + QStringLiteral(
                    "\n<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\""
                    "\n xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                    "\n  <sheets>\n    <sheet name=\"Paiements\" sheetId=\"1\" r:id=\"rId1\"/>\n  </sheets>"
                    "\n</workbook>")},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         decl + QStringLiteral(
                    "\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "\n  <Relationship Id=\"rId1\" "
                    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                    "Target=\"worksheets/sheet1.xml\"/>"
                    "\n  <Relationship Id=\"rId2\" "
                    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                    "Target=\"styles.xml\"/>"
                    "\n</Relationships>")},
        {QStringLiteral("xl/styles.xml"),
         decl + QStringLiteral(
                    "\n<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                    "\n  <fonts count=\"2\">"
                    "\n    <font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
                    "\n    <font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font>"
                    "\n  </fonts>"
                    "\n  <fills count=\"2\">"
                    "\n    <fill><patternFill patternType=\"none\"/></fill>"
                    "\n    <fill><patternFill patternType=\"gray125\"/></fill>"
                    "\n  </fills>"
                    "\n  <borders count=\"1\"><border/></borders>"
                    "\n  <cellStyleXfs count=\"1\">"
                    "\n    <xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
                    "\n  </cellStyleXfs>"
                    "\n  <cellXfs count=\"2\">"
                    "\n    <xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
                    "\n    <xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
                    "\n  </cellXfs>"
                    "\n</styleSheet>")},
    };
    // Stops here on a different count, since the loop indexes the real list with the positions of
    // the expected one.
    ASSERT_EQ(X::partiesConstantes().size(), attendues.size());
    // Line counts of the five parts, as line feeds plus one because none of them ends with a line
    // feed. The relationships part, for example, has three feeds and so 4 lines.
    const int lignes[] = {8, 4, 7, 5, 19};
    for (int i = 0; i < attendues.size(); ++i) {
        SCOPED_TRACE(attendues[i].first.toStdString());
        EXPECT_EQ(X::partiesConstantes()[i].first, attendues[i].first);
        EXPECT_EQ(X::partiesConstantes()[i].second, attendues[i].second);
        EXPECT_EQ(X::partiesConstantes()[i].second.count(QLatin1Char('\n')) + 1, lignes[i]);
    }
}

TEST(ExportPaiementsExcel, TwoPaymentsInFrenchGiveTheSheetLineByLine) {
    // Text is stored inline in each cell, so the package needs no shared strings part, and
    // xml:space keeps leading and trailing spaces from being dropped by a reader.
    const QString t = QStringLiteral("\" t=\"inlineStr\"><is><t xml:space=\"preserve\">");
    const auto texte = [&](const char* ref, const QString& v) {
        return QStringLiteral("<c r=\"") + QLatin1String(ref) + t + v + QStringLiteral("</t></is></c>\n");
    };
    // s="1" selects the second entry of cellXfs in the styles part, which uses the second font,
    // the bold one. Cells without the attribute use entry 0, the plain style.
    const auto entete = [](const char* ref, const char* v) {
        return QStringLiteral("<c r=\"") + QLatin1String(ref) +
               QStringLiteral("\" t=\"inlineStr\" s=\"1\"><is><t xml:space=\"preserve\">") +
               QString::fromUtf8(v) + QStringLiteral("</t></is></c>\n");
    };
    // A cell without a type attribute is numeric, so spreadsheet programs can add up the amounts.
    // The value is the unrounded number, 250.5, not the rounded text shown elsewhere.
    const auto nombre = [](const char* ref, const char* v) {
        return QStringLiteral("<c r=\"") + QLatin1String(ref) + QStringLiteral("\"><v>") + QLatin1String(v) +
               QStringLiteral("</v></c>\n");
    };
    // The apostrophes in the headers are not all the same character: J1 and L1 hold U+02BC, K1
    // holds U+2019. They look alike on screen, but swapping one changes the bytes and fails the
    // comparison. Cells without a value, such as J2 to L2, are still written as empty text, and a
    // payment without refunds gets 0.0 in column I.
    const QString attendue =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                       "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">\n"
                       "<sheetData>\n<row r=\"1\">\n") +
        entete("A1", "Référence paiement") + entete("B1", "Référence vente") + entete("C1", "Mode") +
        entete("D1", "Montant") + entete("E1", "Statut") + entete("F1", "Date") +
        entete("G1", "Référence opérateur") + entete("H1", "Utilisateur") +
        entete("I1", "Montant remboursé") + entete("J1", "Date d\u02BCannulation") +
        entete("K1", "Motif d\u2019annulation") + entete("L1", "Utilisateur d\u02BCannulation") +
        QStringLiteral("</row>\n<row r=\"2\">\n") + texte("A2", QStringLiteral("PAY-1")) +
        texte("B2", QStringLiteral("VTE-1")) + texte("C2", QStringLiteral("MTN Mobile Money")) +
        nombre("D2", "1500.0") + texte("E2", QStringLiteral("Réussi")) +
        texte("F2", QStringLiteral("05/03/2025 09:07")) + texte("G2", QStringLiteral("OP-9")) +
        texte("H2", QStringLiteral("Awa")) + nombre("I2", "250.5") + texte("J2", {}) + texte("K2", {}) +
        texte("L2", {}) + QStringLiteral("</row>\n<row r=\"3\">\n") + texte("A3", QStringLiteral("PAY-2")) +
        texte("B3", QStringLiteral("VTE-2")) + texte("C3", QStringLiteral("Orange Money")) +
        nombre("D3", "1250.5") + texte("E3", QStringLiteral("Annulé")) +
        texte("F3", QStringLiteral("04/03/2025 18:30")) + texte("G3", {}) +
        texte("H3", QStringLiteral("Moussa")) + nombre("I3", "0.0") +
        texte("J3", QStringLiteral("04/03/2025 19:00")) + texte("K3", QStringLiteral("doublon")) +
        texte("L3", QStringLiteral("Moussa")) + QStringLiteral("</row>\n</sheetData>\n</worksheet>\n");
    const QString feuille = X::feuilleExcel(X::grilleExcel(deuxPaiements(), true));
    // Line by line first, so that a difference names its line.
    const QStringList lues = feuille.split(QLatin1Char('\n'));
    const QStringList voulues = attendue.split(QLatin1Char('\n'));
    // The loop stops at the shorter of the two lists, so it cannot see missing or extra lines at
    // the end; the comparison of the whole text after it does.
    for (int i = 0; i < std::min(lues.size(), voulues.size()); ++i)
        EXPECT_EQ(lues[i], voulues[i]) << "line " << i + 1;
    EXPECT_EQ(feuille, attendue);

    // English headers and status; the mode keeps its French label, the sheet its name.
    const auto anglais = X::grilleExcel(deuxPaiements(), false);
    // The grid is indexed by row then column from zero, with the headers in row 0: [0][8] is cell
    // I1 and [2][4] is cell E3.
    EXPECT_EQ(anglais[0][0].valeur, QStringLiteral("Payment reference"));
    EXPECT_EQ(anglais[0][8].valeur, QStringLiteral("Refunded amount"));
    EXPECT_EQ(anglais[2][4].valeur, QStringLiteral("Cancelled"));
    EXPECT_EQ(anglais[1][2].valeur, QStringLiteral("MTN Mobile Money"));
}

TEST(ExportPaiementsExcel, EscapingNumbersColumnsAndForbiddenCharacters) {
    // Text that already looks escaped is escaped again, so "&amp;" comes back from a reader as
    // typed. The ampersands added for the other characters must not be escaped a second time, or
    // "<" would end as "&amp;lt;".
    EXPECT_EQ(X::echapperXml(QStringLiteral("a&amp;<\"'>")),
              QStringLiteral("a&amp;amp;&lt;&quot;&apos;&gt;"));
    EXPECT_EQ(X::echapperXml(QStringLiteral("Émile")), QStringLiteral("Émile"));

    // Whole numbers keep a ".0". Plain notation covers 0.000001 and 1e20; 1e-7 and 1e21 switch to
    // an exponent, which is signed when positive and has no padding zero when negative. NaN and
    // both infinities become 0, because a numeric cell has no way to hold them.
    const struct {
        double valeur;
        const char* texte;
    } nombres[] = {{1500, "1500.0"},
                   {1250.5, "1250.5"},
                   {0.1, "0.1"},
                   {1e21, "1e+21"},
                   {1e-7, "1e-7"},
                   {1.5e-7, "1.5e-7"},
                   {0.000001, "0.000001"},
                   {1e20, "100000000000000000000.0"},
                   {0, "0.0"},
                   {-42, "-42.0"},
                   {std::numeric_limits<double>::quiet_NaN(), "0"},
                   {std::numeric_limits<double>::infinity(), "0"},
                   {-std::numeric_limits<double>::infinity(), "0"}};
    for (const auto& n : nombres)
        EXPECT_EQ(X::texteNombre(n.valeur), QLatin1String(n.texte)) << n.texte;

    // Columns count from 1 and the letters have no zero digit, so each power of 26 is an edge: 52
    // is 1*26 + 26, "AZ"; 702 is 26*26 + 26, "ZZ"; and 703 starts three letters.
    const struct {
        int colonne;
        const char* lettres;
    } colonnes[] = {{1, "A"},   {12, "L"},  {26, "Z"},   {27, "AA"},
                    {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"}};
    for (const auto& c : colonnes)
        EXPECT_EQ(X::nomColonneExcel(c.colonne), QLatin1String(c.lettres)) << c.colonne;

    // Controls, U+FFFE/U+FFFF and a lone surrogate go; tab, line feed, return and a pair stay.
    QString sale = QStringLiteral("a\u0001b\uFFFEc\uFFFF\td\ne\rf");
    // Half a surrogate pair cannot be written as an escape in a C++ literal, so it is appended as
    // a single QChar. This one is followed by "g" and the other ends the text, so neither has a
    // partner, while the emoji between them is a complete pair and stays.
    sale += QChar(0xD800);
    sale += QStringLiteral("g\U0001F600h");
    sale += QChar(0xDC00);
    EXPECT_EQ(X::retirerHorsXml(sale), QStringLiteral("abc\td\ne\rfg\U0001F600h"));

    // And they never reach a cell of the sheet.
    HistoriquePaiements h = deuxPaiements();
    // The first payment is in row 2 and its user in column H, hence the search for H2 below.
    h.paiements[0].utilisateurNom = QStringLiteral("Awa\u0001\uFFFE");
    const QString feuille = X::feuilleExcel(X::grilleExcel(h, true));
    EXPECT_TRUE(feuille.contains(
        QStringLiteral("<c r=\"H2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">Awa</t>")));
    EXPECT_FALSE(feuille.contains(QChar(0x0001)));
    EXPECT_FALSE(feuille.contains(QChar(0xFFFE)));

    // The sheet writes each cell as the two steps above give it, whatever the text holds.
    QString surrogates = QStringLiteral("x");
    // A low half before a high half is not a pair, although both kinds are present. The high half
    // is then followed by the emoji, whose own first unit is also a high half, so it must be
    // dropped without damaging the emoji.
    surrogates += QChar(0xDC00);
    surrogates += QChar(0xD800);
    surrogates += QStringLiteral("\U0001F600");
    // The expected cell is built with the two functions whose results are fixed above, so this
    // part checks that the sheet applies both, cleaning before escaping. The second text holds a
    // real NUL character: QStringLiteral takes its length from the literal and does not stop
    // there.
    for (const QString& texte : {QStringLiteral("Zoé a&amp;<\"'> \U0001F600"),
                                 QStringLiteral("\u0000\u001F\t\u0080ñ€"), surrogates, QString()}) {
        // One column and two rows: the first row is the header, which carries a style attribute,
        // so the text under test goes into the second and appears as A2.
        const X::GrilleExcel grille{{X::CelluleExcel(QStringLiteral("h"))}, {X::CelluleExcel(texte)}};
        EXPECT_TRUE(X::feuilleExcel(grille).contains(QStringLiteral("<c r=\"A2\" t=\"inlineStr\"><is><t "
                                                                    "xml:space=\"preserve\">") +
                                                     X::echapperXml(X::retirerHorsXml(texte)) +
                                                     QStringLiteral("</t></is></c>\n")))
            << texte.toStdString();
    }
}

TEST(ExportPaiementsExcel, ThePackageReadsBackWithItsSixPartsInOrder) {
    const auto grille = X::grilleExcel(deuxPaiements(), true);
    const QDateTime quand = local(2025, 3, 5, 9, 7);
    const QByteArray zip = X::genererXlsx(grille, quand);
    // These four bytes open the first entry of a ZIP archive that is not empty.
    ASSERT_TRUE(zip.startsWith("PK\x03\x04"));
    const QList<PaquetZip::Entree> entrees = PaquetZip::lire(zip);
    const QStringList noms{
        QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels"),
        QStringLiteral("xl/workbook.xml"),     QStringLiteral("xl/_rels/workbook.xml.rels"),
        QStringLiteral("xl/styles.xml"),       QStringLiteral("xl/worksheets/sheet1.xml")};
    ASSERT_EQ(entrees.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(entrees[i].nom, noms[i]);
        // The first five entries are the constant parts and the last is the sheet made again from
        // the same grid, so packing must not change a byte of either.
        const QByteArray voulu =
            i < 5 ? X::partiesConstantes()[i].second.toUtf8() : X::feuilleExcel(grille).toUtf8();
        EXPECT_EQ(entrees[i].octets, voulu) << noms[i].toStdString();
    }
    // The text starts with the letters PK but has no valid archive behind them; reading must
    // throw, not return an empty list.
    EXPECT_THROW(PaquetZip::lire(QByteArray("PK pas une archive")), std::runtime_error);
}

TEST(ExportPaiementsExcel, TheFileIsNamedByTheClockAndHandedWithItsTypeAndSubject) {
    // The name holds the date and the time to the minute, 20250305 and 0907, with the extension
    // given by the caller.
    EXPECT_EQ(X::nomExport(QStringLiteral("xlsx"), local(2025, 3, 5, 9, 7)),
              QStringLiteral("paiements_electroniques_20250305_0907.xlsx"));
    test::HorlogeFixe horloge(local(2025, 3, 5, 9, 7));
    test::AutorisationsDeTest autorisations({QStringLiteral("rapports.exporter")});
    test::PartageDocumentsEnregistreur partage;
    X exports(autorisations, horloge, partage);
    const FichierExportPaiements xlsx = exports.preparer(X::Format::xlsx, deuxPaiements(), true);
    EXPECT_EQ(xlsx.nomFichier, QStringLiteral("paiements_electroniques_20250305_0907.xlsx"));
    EXPECT_EQ(xlsx.mime, QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"));
    // Preparing and sharing are separate steps: preparer returns the file, and the recorder holds
    // exactly one document only after partager.
    exports.partager(xlsx);
    ASSERT_EQ(partage.documents.size(), 1);
    EXPECT_EQ(partage.documents[0].sujet, QStringLiteral("Export des paiements électroniques"));
    EXPECT_EQ(partage.documents[0].octets, xlsx.octets);
    const FichierExportPaiements pdf = exports.preparer(X::Format::pdf, deuxPaiements(), true);
    EXPECT_EQ(pdf.nomFichier, QStringLiteral("paiements_electroniques_20250305_0907.pdf"));
    EXPECT_EQ(pdf.mime, QStringLiteral("application/pdf"));

    // Without the right nothing is built.
    autorisations.retirer(QStringLiteral("rapports.exporter"));
    // The message is compared as well as the throw, which is why this is a try block. ADD_FAILURE
    // records the failure without throwing, so the handler cannot swallow it.
    try {
        exports.preparer(X::Format::xlsx, deuxPaiements(), true);
        ADD_FAILURE() << "built without the right";
    } catch (const std::exception& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), X::messagePermission());
    }
}

// ---- Report ----

TEST(ExportPaiementsPdf, TwoPaymentsGiveTheTitleSummaryAndFigures) {
    // Starts at 0 so that an unreadable PDF, for which textePdf leaves it alone, fails the page
    // check.
    int pages = 0;
    QSizeF taille;
    const QString fr =
        textePdf(X::genererPdf(deuxPaiements(), true, local(2025, 3, 5, 9, 7)), &pages, &taille);
    EXPECT_EQ(pages, 1);
    // A4 landscape.
    EXPECT_NEAR(taille.width(), 841.89, 1.0);
    EXPECT_NEAR(taille.height(), 595.28, 1.0);
    // The totals are added first and rounded afterwards: 1500 + 1250.5 = 2750.5 shows as 2 751,
    // and the single successful refund of 250.5 shows as 251.
    for (const char* attendu :
         {"ZelVan Rozududu", "Historique des paiements électroniques", "Tous les paiements affichés",
          "Transactions : 2", "Montant affiché : 2 751 FCFA", "Remboursé : 251 FCFA", "1 500 FCFA",
          "MTN Mobile Money", "Réussi", "05/03/2025 09:07", "Export généré le 05/03/2025 09:07", "Référence"})
        EXPECT_TRUE(fr.contains(QString::fromUtf8(attendu))) << attendu << "\n" << fr.toStdString();
    // The failed refund of 100 counts nowhere.
    EXPECT_FALSE(fr.contains(QStringLiteral("351 FCFA")));

    // The language changes the words and the space before the colon; the figures keep the same
    // grouping and currency.
    const QString en = textePdf(X::genererPdf(deuxPaiements(), false, local(2025, 3, 5, 9, 7)));
    for (const char* attendu : {"Electronic payment history", "All displayed payments", "Transactions: 2",
                                "Displayed amount: 2 751 FCFA", "Refunded: 251 FCFA", "Export generated on",
                                "Reference", "Cancelled"})
        EXPECT_TRUE(en.contains(QString::fromUtf8(attendu))) << attendu << "\n" << en.toStdString();
}

TEST(ExportPaiementsPdf, TheReportCarriesItsTitleAuthorAndCreator) {
    // The document is opened here instead of through textePdf, because that helper closes it and
    // returns only text. The bytes and the buffer must outlive the document that reads them.
    QByteArray octets = X::genererPdf(deuxPaiements(), true, local(2025, 3, 5, 9, 7));
    QBuffer tampon(&octets);
    tampon.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&tampon);
    ASSERT_EQ(document.status(), QPdfDocument::Status::Ready);
    EXPECT_EQ(document.metaData(QPdfDocument::MetaDataField::Title).toString(),
              QStringLiteral("Historique des paiements électroniques"));
    EXPECT_EQ(document.metaData(QPdfDocument::MetaDataField::Author).toString(),
              QStringLiteral("ZelVan Rozududu"));
    EXPECT_EQ(document.metaData(QPdfDocument::MetaDataField::Creator).toString(),
              QStringLiteral("ZelVan Rozududu"));
}

TEST(ExportPaiementsPdf, ManyPaymentsContinueOnLandscapePagesWithTheHeaderOnce) {
    QList<PaiementElectronique> liste;
    // References are padded to three digits, PAY-000 to PAY-119, so the last two checks prove that
    // both ends of the list were drawn.
    for (int i = 0; i < 120; ++i)
        liste << paiement(QStringLiteral("PAY-%1").arg(i, 3, 10, QLatin1Char('0')),
                          QStringLiteral("ORANGE_MONEY"), 1000 + i, StatutsPaiement::reussi,
                          local(2025, 3, 5, 9, 7));
    int pages = 0;
    QSizeF taille;
    const QString texte = textePdf(
        X::genererPdf(HistoriquePaiements::regrouper(liste, {}, {}), true, local(2025, 3, 5, 9, 7), nullptr),
        &pages, &taille);
    // The exact number of pages is left open, so a change of row height does not break the test;
    // 120 rows must simply not fit on one page.
    EXPECT_GT(pages, 1);
    EXPECT_GT(taille.width(), taille.height());
    // The payments have no user set, so this word can come only from the column header. One
    // occurrence over all pages means that the header is not repeated after a page break.
    EXPECT_EQ(texte.count(QStringLiteral("Utilisateur")), 1);
    EXPECT_TRUE(texte.contains(QStringLiteral("PAY-000")));
    EXPECT_TRUE(texte.contains(QStringLiteral("PAY-119")));
}
