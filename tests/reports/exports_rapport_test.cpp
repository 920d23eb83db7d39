/*
 * Checks the Excel and PDF exports of a stock report by reading the finished bytes back and
 * comparing them with fixed figures. Workbooks go through the zip reader and two small XML
 * readers, one for a whole part and one for sheet cells; PDFs go through a text extractor. These
 * format tests call the static builders directly. The last two tests go through the services
 * instead, with a recording share double and the journal_audit table as witnesses, so the rights
 * of the signed-in session matter there.
 */
#include "core/permission_refusee_exception.h"
#include "core/zelvan_exception.h"
#include "fixture_rapports.h"
#include "platform/paquet_zip.h"
#include "printing/lecture_pdf.h"
#include "reports/rapport_excel_service.h"
#include "reports/rapport_pdf_service.h"
#include "reports/services_documents_rapports.h"
#include "support/documents_enregistreurs.h"

#include <QHash>
#include <QXmlStreamReader>
#include <limits>

namespace zelvan::test {
namespace {

using Excel = RapportExcelService;

// One part parsed back: every element's name with its attributes, and the texts in order.
struct PartieLue {
    // Grows in step with `attributs`: entry i of one describes entry i of the other, in document
    // order. `premier` and `tous` index across the two lists and rely on it.
    QStringList elements;
    QList<QXmlStreamAttributes> attributs;
    // Texts made only of white space are left out, so the indentation between elements does not
    // shift the indexes the tests use.
    QStringList textes;
    QString erreur;

    // The name is compared whole, prefix included. A missing element gives an empty attribute set,
    // so the caller's comparison fails with a readable message instead of an index out of range.
    QXmlStreamAttributes premier(const QString& nom) const {
        const qsizetype i = elements.indexOf(nom);
        return i < 0 ? QXmlStreamAttributes() : attributs.at(i);
    }
    QList<QXmlStreamAttributes> tous(const QString& nom) const {
        QList<QXmlStreamAttributes> r;
        for (qsizetype i = 0; i < elements.size(); ++i) {
            if (elements[i] == nom) {
                r << attributs[i];
            }
        }
        return r;
    }
};

// The loop ends at the end of the document or at the first XML error. What was read before an
// error is kept, so a caller must look at `erreur` to know that the part is well formed.
PartieLue lire(const QByteArray& xml) {
    PartieLue p;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            p.elements << r.qualifiedName().toString();
            p.attributs << r.attributes();
        } else if (r.isCharacters() && !r.isWhitespace()) {
            p.textes << r.text().toString();
        }
    }
    if (r.hasError()) {
        p.erreur = r.errorString();
    }
    return p;
}

// One cell of the sheet as a spreadsheet program reads it: type, style, value.
struct CelluleLue {
    QString type;
    QString style;
    QString valeur;
};

// Keyed by cell reference such as "B14". A cell without a value stays in the table with an empty
// `valeur`, and a reference written twice counts once, so the size is the number of distinct
// cells.
QHash<QString, CelluleLue> cellules(const QByteArray& feuille) {
    QHash<QString, CelluleLue> r;
    QXmlStreamReader x(feuille);
    QString courante;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"c") {
            courante = x.attributes().value(QLatin1String("r")).toString();
            r.insert(courante, {x.attributes().value(QLatin1String("t")).toString(),
                                x.attributes().value(QLatin1String("s")).toString(),
                                {}});
        } else if (x.isStartElement() && x.name() == u"v") {
            // The value belongs to the last `c` element opened, which is why `courante` outlives
            // its own iteration. For a cell of type "s" this text is an index into the shared
            // strings, not the displayed text.
            r[courante].valeur = x.readElementText();
        }
    }
    return r;
}

class ExportsRapportTest : public RapportsTest {
protected:
    ExportsRapportTest() {
        // The base constructor has already signed in with the statistics right alone. This second
        // call replaces that session by one holding both rights, which the exports of the journal
        // test need.
        connecter({QStringLiteral("finances.statistiques"), QStringLiteral("rapports.exporter")});
    }
    RapportPdfService& pdf() { return services->documentsRapports().pdf(); }
    RapportExcelService& excel() { return services->documentsRapports().excel(); }
    PartageDocumentsEnregistreur& partage() { return services.partageDocuments(); }
    // The count covers all the rows written since the test began, so successive exports in one
    // test add up.
    qint64 audits(const QString& action) {
        return db()
            .scalar(
                QStringLiteral("SELECT COUNT(*) FROM journal_audit WHERE action = ? AND module = 'rapports'"),
                {action})
            ->toLongLong();
    }
    // The parts of a workbook read back from its bytes, by name.
    static QHash<QString, QByteArray> parNom(const QList<PaquetZip::Entree>& entrees) {
        // The order of the parts is lost here and a repeated name would keep only its last entry.
        // The test that cares about order and number therefore checks the list itself before
        // calling this.
        QHash<QString, QByteArray> r;
        for (const auto& e : entrees) {
            r.insert(e.nom, e.octets);
        }
        return r;
    }
    // The figures are chosen to be traced: 375 / 1500 gives a margin of 0.25, the two low-stock
    // products call for the restocking advice, and the half in 98765.5 shows whether an amount was
    // rounded.
    static Rapport rapportType() {
        Rapport r;
        r.nombreProduits = 12;
        r.nombreAchats = 3;
        r.nombreVentes = 7;
        r.nombreStockFaible = 2;
        r.valeurStock = 98765.5;
        r.montantAchats = 4200;
        r.chiffreAffaires = 1500;
        r.benefice = 375;
        return r;
    }

    // Day, month, hour and minute all have one digit, so a missing leading zero shows in the texts
    // and in the file names.
    const QDateTime neufHeuresCinq{QDate(2025, 3, 5), QTime(9, 5)};
};

TEST_F(ExportsRapportTest, LeClasseurRelitSesNeufPartiesEtLesChiffresALeurPlace) {
    const QByteArray octets = Excel::classeur(neufHeuresCinq, QStringLiteral("Ce mois"), rapportType(), true);
    const QList<PaquetZip::Entree> entrees = PaquetZip::lire(octets);
    QStringList noms;
    for (const auto& e : entrees) {
        noms << e.nom;
        EXPECT_TRUE(e.octets.startsWith(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"))
            << e.nom.toStdString();
        EXPECT_TRUE(lire(e.octets).erreur.isEmpty())
            << e.nom.toStdString() << lire(e.octets).erreur.toStdString();
    }
    // Compares the whole list, so an added, missing or moved part fails as well as a renamed one.
    EXPECT_EQ(noms, (QStringList{"[Content_Types].xml", "_rels/.rels", "docProps/app.xml",
                                 "docProps/core.xml", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                                 "xl/styles.xml", "xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"}));
    const QHash<QString, QByteArray> p = parNom(entrees);

    const PartieLue sst = lire(p["xl/sharedStrings.xml"]);
    // In a shared string table `count` is the number of uses and `uniqueCount` the number of
    // distinct entries. They are equal here because each text is used by a single cell.
    EXPECT_EQ(sst.premier("sst").value(QLatin1String("count")), u"22");
    EXPECT_EQ(sst.premier("sst").value(QLatin1String("uniqueCount")), u"22");
    EXPECT_EQ(sst.tous("si").size(), 22);
    // Stops the test here, since the fixed indexes below would run past the end of a shorter list.
    ASSERT_EQ(sst.textes.size(), 22);
    EXPECT_EQ(sst.textes[3], QStringLiteral("Ce mois"));
    EXPECT_EQ(sst.textes[5], QStringLiteral("05/03/2025 à 09:05"));
    EXPECT_EQ(sst.textes[14], QStringLiteral("Chiffre d’affaires"));
    EXPECT_EQ(sst.textes[19], QStringLiteral("Rentable"));
    EXPECT_EQ(sst.textes[21], QStringLiteral("Réapprovisionner les produits en stock faible."));

    const QByteArray feuille = p["xl/worksheets/sheet1.xml"];
    const PartieLue f = lire(feuille);
    // The range must reach the last row written, 22, even though rows 3, 6, 12 and 18 are blank
    // and absent from the sheet.
    EXPECT_EQ(f.premier("dimension").value(QLatin1String("ref")), u"A1:B22");
    QStringList fusions;
    for (const auto& a : f.tous("mergeCell")) {
        fusions << a.value(QLatin1String("ref")).toString();
    }
    EXPECT_EQ(fusions, (QStringList{"A1:B1", "A2:B2", "A7:B7", "A13:B13", "A19:B19"}));
    EXPECT_EQ(f.premier("mergeCells").value(QLatin1String("count")), u"5");
    QStringList lignes;
    QStringList hauteurs;
    for (const auto& a : f.tous("row")) {
        lignes << a.value(QLatin1String("r")).toString();
        // Only rows that set a height are collected, so a height appearing on a fourth row fails
        // the comparison too.
        if (a.hasAttribute(QLatin1String("ht"))) {
            hauteurs << a.value(QLatin1String("r")).toString() + '=' +
                            a.value(QLatin1String("ht")).toString();
        }
    }
    EXPECT_EQ(lignes.join(','), QStringLiteral("1,2,4,5,7,8,9,10,11,13,14,15,16,17,19,20,21,22"));
    EXPECT_EQ(hauteurs, (QStringList{"1=25.0", "2=22.0", "22=35.0"}));
    const QList<QXmlStreamAttributes> colonnes = f.tous("col");
    ASSERT_EQ(colonnes.size(), 2);
    EXPECT_EQ(colonnes[0].value(QLatin1String("width")), u"32");
    EXPECT_EQ(colonnes[1].value(QLatin1String("width")), u"38");

    const auto c = cellules(feuille);
    // The 22 text cells, one for each shared string, plus 9 numeric ones: B8 to B11, B14 to B17
    // and B20.
    EXPECT_EQ(c.size(), 31);
    // With type "s" the value is a position in the shared strings: B21 holds 19, which is
    // "Rentable" above. With type "n" it is the number itself. The style is a position in
    // `cellXfs`, counted from 0.
    const struct {
        const char* ref;
        const char* type;
        const char* style;
        const char* valeur;
    } attendues[] = {
        {"A1", "s", "1", "0"},        {"A2", "s", "2", "1"},       {"B4", "s", "0", "3"},
        {"B5", "s", "0", "5"},        {"A7", "s", "3", "6"},       {"B8", "n", "0", "12"},
        {"B9", "n", "0", "3"},        {"B10", "n", "0", "7"},      {"B11", "n", "0", "2"},
        {"B14", "n", "5", "98765.5"}, {"B15", "n", "5", "4200.0"}, {"B16", "n", "5", "1500.0"},
        {"B17", "n", "5", "375.0"},   {"B20", "n", "6", "0.25"},   {"B21", "s", "0", "19"},
        {"A22", "s", "4", "20"},      {"B22", "s", "7", "21"},
    };
    for (const auto& a : attendues) {
        // A missing cell comes back with three empty strings, so the failure names the reference
        // and the loop goes on to the others.
        const CelluleLue lue = c.value(QString::fromLatin1(a.ref));
        EXPECT_EQ(lue.type, QLatin1String(a.type)) << a.ref;
        EXPECT_EQ(lue.style, QLatin1String(a.style)) << a.ref;
        EXPECT_EQ(lue.valeur, QLatin1String(a.valeur)) << a.ref;
    }
    // Rows 1 and 13 are merged across A and B, and only the left cell of a merge is written.
    EXPECT_FALSE(c.contains(QStringLiteral("B1")));
    EXPECT_FALSE(c.contains(QStringLiteral("B13")));

    const PartieLue styles = lire(p["xl/styles.xml"]);
    // The second format shows a fraction as a percentage, which is why B20 stores 0.25 and not 25.
    const QList<QXmlStreamAttributes> formats = styles.tous("numFmt");
    ASSERT_EQ(formats.size(), 2);
    EXPECT_EQ(formats[0].value(QLatin1String("numFmtId")), u"164");
    EXPECT_EQ(formats[0].value(QLatin1String("formatCode")), QStringLiteral("#,##0 \"FCFA\""));
    EXPECT_EQ(formats[1].value(QLatin1String("formatCode")), u"0.0%");
    EXPECT_EQ(styles.tous("font").size(), 3);
    EXPECT_EQ(styles.tous("fill").size(), 4);
    EXPECT_EQ(styles.tous("border").size(), 2);
    EXPECT_EQ(styles.premier("cellXfs").value(QLatin1String("count")), u"8");
    // The sheet's cellXfs follow the one cellStyleXfs entry.
    const QList<QXmlStreamAttributes> xfs = styles.tous("xf");
    ASSERT_EQ(xfs.size(), 9);
    // Style n of a cell is found at n + 1 in this list, because of the entry that comes first.
    // Style 5, used by the amounts, is therefore xfs[6], and style 6, used by the margin, is
    // xfs[7].
    EXPECT_EQ(xfs[6].value(QLatin1String("numFmtId")), u"164");
    EXPECT_EQ(xfs[7].value(QLatin1String("numFmtId")), u"165");

    // The description and the two dates each on a line of their own.
    const QByteArray coeur = p["docProps/core.xml"];
    EXPECT_TRUE(
        coeur.contains("<dc:description>\n    Rapport généré par ZelVan Rozududu\n  </dc:description>"));
    // The properties carry the instant in UTC while the sheet shows local time. The expected text
    // is computed from the same local date, so the test holds in whatever time zone it runs.
    const QByteArray instant =
        neufHeuresCinq.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toLatin1() + 'Z';
    EXPECT_TRUE(coeur.contains("<dcterms:created xsi:type=\"dcterms:W3CDTF\">\n    " + instant + "\n  </"));
    EXPECT_TRUE(coeur.contains("<dcterms:modified xsi:type=\"dcterms:W3CDTF\">\n    " + instant + "\n  </"));
    EXPECT_EQ(lire(p["xl/workbook.xml"]).premier("sheet").value(QLatin1String("name")), u"Rapport");
    EXPECT_EQ(Excel::nomFichier(neufHeuresCinq, true), QStringLiteral("Rapport_2025-03-05_09-05.xlsx"));
}

// The state follows the sign of the profit alone, and the advice only whether some stock is low.
// The margin is profit over turnover, -300 / 1000 giving -0.3, and is 0.0 when the turnover is
// zero, even with a profit of 200.
TEST_F(ExportsRapportTest, EtatEtMargeSelonLeBeneficeEtLeChiffre) {
    const struct {
        double chiffre;
        double benefice;
        qint64 faibles;
        const char* marge;
        const char* etat;
        const char* conseil;
    } cas[] = {
        {1500, 375, 0, "0.25", "Rentable", "Aucun produit en stock faible."},
        {0, 0, 0, "0.0", "Équilibre", "Aucun produit en stock faible."},
        {800, 0, 3, "0.0", "Équilibre", "Réapprovisionner les produits en stock faible."},
        {1000, -300, 1, "-0.3", "À surveiller", "Réapprovisionner les produits en stock faible."},
        {0, 200, 0, "0.0", "Rentable", "Aucun produit en stock faible."},
    };
    for (const auto& k : cas) {
        Rapport r;
        r.chiffreAffaires = k.chiffre;
        r.benefice = k.benefice;
        r.nombreStockFaible = k.faibles;
        const auto p =
            parNom(PaquetZip::lire(Excel::classeur(neufHeuresCinq, QStringLiteral("Ce mois"), r, true)));
        EXPECT_EQ(cellules(p["xl/worksheets/sheet1.xml"]).value(QStringLiteral("B20")).valeur,
                  QLatin1String(k.marge))
            << k.chiffre << " " << k.benefice;
        const QStringList textes = lire(p["xl/sharedStrings.xml"]).textes;
        ASSERT_EQ(textes.size(), 22);
        EXPECT_EQ(textes[19], QString::fromUtf8(k.etat));
        EXPECT_EQ(textes[21], QString::fromUtf8(k.conseil));
    }
    // What a spreadsheet cannot read is written 0.
    Rapport infini;
    infini.valeurStock = std::numeric_limits<double>::infinity();
    infini.chiffreAffaires = std::numeric_limits<double>::quiet_NaN();
    const auto p =
        parNom(PaquetZip::lire(Excel::classeur(neufHeuresCinq, QStringLiteral("Ce mois"), infini, true)));
    const auto c = cellules(p["xl/worksheets/sheet1.xml"]);
    // A plain "0" replaces the infinite or undefined amount, whereas the margin over an undefined
    // turnover comes out as "0.0", as it does for a zero turnover.
    EXPECT_EQ(c.value(QStringLiteral("B14")).valeur, u"0");
    EXPECT_EQ(c.value(QStringLiteral("B16")).valeur, u"0");
    EXPECT_EQ(c.value(QStringLiteral("B20")).valeur, u"0.0");
}

TEST_F(ExportsRapportTest, UnLibelleAvecEsperluetteEtControleResteLisible) {
    // Gathers the five characters XML escapes and a control character that XML 1.0 forbids even as
    // a reference. The first must be escaped, the last dropped, or the part could not be parsed.
    const QString libelle =
        QStringLiteral("Fournisseur & Fils <Nord> \"A\" 'B'") + QChar(0x01) + QStringLiteral(" fin");
    const auto p = parNom(PaquetZip::lire(Excel::classeur(neufHeuresCinq, libelle, rapportType(), true)));
    const QByteArray sst = p["xl/sharedStrings.xml"];
    EXPECT_TRUE(sst.contains("Fournisseur &amp; Fils &lt;Nord&gt; &quot;A&quot; &apos;B&apos; fin"));
    EXPECT_FALSE(sst.contains('\x01'));
    const PartieLue lue = lire(sst);
    ASSERT_TRUE(lue.erreur.isEmpty()) << lue.erreur.toStdString();
    // Index 3 is the period label, the text of cell B4. Read back, it must equal the original
    // apart from the control character.
    EXPECT_EQ(lue.textes.value(3), QStringLiteral("Fournisseur & Fils <Nord> \"A\" 'B' fin"));
}

TEST_F(ExportsRapportTest, EnAnglaisLesTextesFixesChangentEtLeLibelleReste) {
    // The label comes from the caller and is written as given, so a French label stays French in
    // an English workbook. The date keeps its day-first order, and only the word before the time
    // changes.
    const auto p = parNom(PaquetZip::lire(
        Excel::classeur(neufHeuresCinq, QStringLiteral("Cette année 2024"), rapportType(), false)));
    const QStringList textes = lire(p["xl/sharedStrings.xml"]).textes;
    ASSERT_EQ(textes.size(), 22);
    EXPECT_EQ(textes[1], u"PREMIUM REPORT");
    EXPECT_EQ(textes[3], QStringLiteral("Cette année 2024"));
    EXPECT_EQ(textes[5], u"05/03/2025 at 09:05");
    EXPECT_EQ(textes[19], u"Profitable");
    EXPECT_EQ(lire(p["xl/workbook.xml"]).premier("sheet").value(QLatin1String("name")), u"Report");
    EXPECT_TRUE(p["docProps/app.xml"].contains("<vt:lpstr>Worksheets</vt:lpstr>"));
    EXPECT_TRUE(p["docProps/core.xml"].contains("\n    Report generated by ZelVan Rozududu\n  "));
    EXPECT_EQ(Excel::nomFichier(neufHeuresCinq, false), QStringLiteral("Report_2025-03-05_09-05.xlsx"));
}

TEST_F(ExportsRapportTest, LePdfTientUnePageAvecLaPeriodeLesMontantsArrondisEtLePied) {
    Rapport r = rapportType();
    // Each amount tests one case of the whole-number display: 1250.6 rounds up to 1251, -300 keeps
    // its sign, and 0 is printed rather than left blank. The stock value kept from the sample,
    // 98765.5, becomes 98766.
    r.chiffreAffaires = 1250.6;
    r.benefice = -300;
    r.montantAchats = 0;
    const struct {
        bool francais;
        QStringList lus;
    } cas[] = {
        {true,
         {"ZelVan Rozududu", "RAPPORT DE STOCK", "Période : Ce mois", "Indicateur", "Montant / Nombre",
          "1251 FCFA", "-300 FCFA", "0 FCFA", "98766 FCFA", "Nombre de produits", "Généré le 05/03/2025"}},
        {false,
         {"STOCK REPORT", "Period: Ce mois", "Indicator", "Amount / Count", "Sales", "Stock value",
          "Number of products", "1251 FCFA", "Generated on 05/03/2025"}},
    };
    for (const auto& k : cas) {
        const LecturePdf lecture(
            RapportPdfService::document(neufHeuresCinq, QStringLiteral("Ce mois"), r, k.francais));
        EXPECT_EQ(lecture.pages(), 1);
        // The width of an A4 page in points, 210 mm at 72 points to the inch. The tolerance leaves
        // room for a size rounded to whole points.
        EXPECT_NEAR(lecture.taillePage().width(), 595.28, 0.5);
        const QString texte = lecture.texteBrut();
        for (const QString& attendu : k.lus) {
            EXPECT_TRUE(texte.contains(attendu)) << attendu.toStdString() << "\n" << texte.toStdString();
        }
        // The date stands at the foot, under everything else.
        const QString pied = k.francais ? QStringLiteral("Généré le") : QStringLiteral("Generated on");
        // Compares positions in the extracted text. A missing foot gives -1 and fails here; a
        // missing product line has already failed in the loop above.
        EXPECT_GT(texte.indexOf(pied), texte.indexOf(k.francais ? QStringLiteral("Nombre de produits")
                                                                : QStringLiteral("Number of products")));
    }
    EXPECT_EQ(RapportPdfService::nomFichier(neufHeuresCinq, true), QStringLiteral("Rapport_2025-03-05.pdf"));
    EXPECT_EQ(RapportPdfService::nomFichier(neufHeuresCinq, false), QStringLiteral("Report_2025-03-05.pdf"));
}

TEST_F(ExportsRapportTest, LExportEstJournaliseMemeAnnuleJamaisEnEchec) {
    const QString libelle = QStringLiteral("Ce mois");
    // `audits` is the running total after the pass, not the rows it adds: the plain export brings
    // it to 1, the cancelled one to 2, and the failing one leaves it at 2.
    const struct {
        bool annule;
        bool echoue;
        qint64 audits;
    } cas[] = {{false, false, 1}, {true, false, 2}, {false, true, 2}};
    for (const auto& k : cas) {
        // Both flags are set on each pass because the double lasts for the whole test; the failing
        // pass must not inherit the cancellation of the one before.
        partage().annule = k.annule;
        partage().echoue = k.echoue;
        // PDF first, then Excel: the indexes 0 and 1 used on the recorded documents below depend
        // on this order.
        const auto pdfFait = [&] { pdf().exporterRapport(neufHeuresCinq, libelle, rapportType(), true); };
        const auto excelFait = [&] { excel().exporterRapport(neufHeuresCinq, libelle, rapportType(), true); };
        if (k.echoue) {
            EXPECT_THROW(pdfFait(), ZelvanException);
            EXPECT_THROW(excelFait(), ZelvanException);
        } else {
            pdfFait();
            excelFait();
        }
        EXPECT_EQ(audits(QStringLiteral("export_pdf")), k.audits);
        EXPECT_EQ(audits(QStringLiteral("export_excel")), k.audits);
    }
    ASSERT_GE(partage().documents.size(), 2);
    EXPECT_EQ(partage().documents[0].nomFichier, QStringLiteral("Rapport_2025-03-05.pdf"));
    EXPECT_EQ(partage().documents[0].mime, QStringLiteral("application/pdf"));
    EXPECT_EQ(partage().documents[1].nomFichier, QStringLiteral("Rapport_2025-03-05_09-05.xlsx"));
    EXPECT_EQ(partage().documents[1].mime, Excel::mime());
    EXPECT_EQ(partage().documents[1].sujet, QStringLiteral("Rapport Premium - Ce mois"));
    // Ordered by id, so this is the row of the first pass, the one neither cancelled nor failed.
    const auto ligne = db().firstRow(
        QStringLiteral("SELECT description FROM journal_audit WHERE action = 'export_excel' ORDER BY id"));
    ASSERT_TRUE(ligne.has_value());
    EXPECT_EQ(ligne->value("description").toString(),
              QStringLiteral("Export Excel du rapport Ce mois (Rapport_2025-03-05_09-05.xlsx)"));
}

// Each pass signs in with one right and without the other, so an export that checked only one of
// them would go through in one of the two passes.
TEST_F(ExportsRapportTest, SansLUnDesDeuxDroitsRienNEstConstruitNiJournalise) {
    for (const QStringList& droits : {QStringList{QStringLiteral("finances.statistiques")},
                                      QStringList{QStringLiteral("rapports.exporter")}}) {
        connecter(droits);
        EXPECT_THROW(pdf().exporterRapport(neufHeuresCinq, QStringLiteral("Ce mois"), rapportType(), true),
                     PermissionRefuseeException);
        EXPECT_THROW(excel().exporterRapport(neufHeuresCinq, QStringLiteral("Ce mois"), rapportType(), true),
                     PermissionRefuseeException);
    }
    EXPECT_TRUE(partage().documents.isEmpty());
    // Counts by module without naming an action, so a row written under another action name would
    // be seen too.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM journal_audit WHERE module = 'rapports'"))
                  ->toLongLong(),
              0);
}

} // namespace
} // namespace zelvan::test
