/*
 * Checks the Excel and PDF exports of the financial dashboard by building real files and reading
 * them back. The usual path is `figures`, which computes a comparison and a series for a date
 * range, then `preparer`, which turns them into a file; workbooks are then unzipped and parsed
 * into `FeuilleLue`, and PDFs are read as text page by page. Some checks look at raw bytes
 * instead, because escaping can't be seen once a parser has decoded it. The remaining tests cover
 * date serials under several time zones, label and number texts, sharing with its audit lines, and
 * the refusals. Expected names and timestamps rest on the fixture's clock, which reads 20 March
 * 2025 at 12:00.
 */
#include "core/permission_refusee_exception.h"
#include "core/zelvan_exception.h"
#include "finance/services_documents_finance.h"
#include "finance/tableau_financier_excel_service.h"
#include "finance/tableau_financier_pdf_service.h"
#include "fixture_finance.h"
#include "platform/paquet_zip.h"
#include "printing/lecture_pdf.h"
#include "support/documents_enregistreurs.h"

#include <QHash>
#include <QXmlStreamReader>
#include <cmath>
#include <limits>
#include <time.h>

namespace zelvan::test {
namespace {

using Excel = TableauFinancierExcelService;
using Pdf = TableauFinancierPdfService;

// One cell as a spreadsheet program reads it back: its type, style and text or value.
struct CelluleLue {
    QString type;
    // Stays at -1 for a cell the sheet does not hold, while a cell written without an `s`
    // attribute reads as 0, so the two cases can be told apart.
    int style = -1;
    QString texte;
};

// A worksheet parsed back with QXmlStreamReader.
struct FeuilleLue {
    QHash<QString, CelluleLue> cellules;
    // Row numbers in the order they are written, including rows without cells; a gap in the list
    // is a row the sheet leaves out.
    QList<int> lignes;
    // Heights are kept as written, so that a test can tell `26.0` from `26`.
    QHash<int, QString> hauteurs;
    QString dimension;
    QString filtre;
    QString lignesFigees;
    QStringList fusions;
    QString orientation;
    bool valide = false;

    // An absent cell and a text that is not a number both read as 0, so an expected value of 0
    // would prove little here.
    double nombre(const QString& ref) const { return cellules.value(ref).texte.toDouble(); }
    QString texte(const QString& ref) const { return cellules.value(ref).texte; }
};

// Walks the XML once, looking at start elements only. `courante` remembers the last cell opened,
// so the `t` or `v` element found inside it fills in that cell's text. The loop also stops at the
// first XML error, in which case the sheet holds just what came before it and `valide` is false;
// check `valide` before trusting an absence.
FeuilleLue lireFeuille(const QByteArray& xml) {
    FeuilleLue f;
    QXmlStreamReader r(xml);
    QString courante;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement()) {
            continue;
        }
        const auto a = r.attributes();
        const auto n = r.name();
        if (n == u"row") {
            f.lignes << a.value(QLatin1String("r")).toInt();
            if (a.hasAttribute(QLatin1String("ht"))) {
                f.hauteurs.insert(a.value(QLatin1String("r")).toInt(),
                                  a.value(QLatin1String("ht")).toString());
            }
        } else if (n == u"c") {
            courante = a.value(QLatin1String("r")).toString();
            f.cellules.insert(courante, {a.value(QLatin1String("t")).toString(),
                                         a.value(QLatin1String("s")).toInt(), QString()});
        } else if (n == u"t" || n == u"v") {
            // `readElementText` moves the reader on to the closing tag, so the name and attributes
            // taken above must not be needed after it.
            f.cellules[courante].texte = r.readElementText();
        } else if (n == u"dimension") {
            f.dimension = a.value(QLatin1String("ref")).toString();
        } else if (n == u"autoFilter") {
            f.filtre = a.value(QLatin1String("ref")).toString();
        } else if (n == u"pane") {
            f.lignesFigees = a.value(QLatin1String("ySplit")).toString();
        } else if (n == u"mergeCell") {
            f.fusions << a.value(QLatin1String("ref")).toString();
        } else if (n == u"pageSetup") {
            f.orientation = a.value(QLatin1String("orientation")).toString();
        }
    }
    f.valide = !r.hasError();
    return f;
}

// Gives access to a zip's parts by name. The order of the entries is lost and a repeated name
// keeps its last content, so a test on order or duplicates has to use the list itself.
QHash<QString, QByteArray> parTitre(const QList<PaquetZip::Entree>& entrees) {
    QHash<QString, QByteArray> h;
    for (const auto& e : entrees) {
        h.insert(e.nom, e.octets);
    }
    return h;
}

// Runs a block under another local time zone and puts the previous one back.
class FuseauExport {
public:
    // Both members read `TZ` before the body overwrites it. `m_avait` is needed because `qgetenv`
    // gives an empty array for an unset variable as well as for an empty one. `tzset` makes the C
    // library take up the new zone.
    explicit FuseauExport(const char* zone)
        : m_ancien(qgetenv("TZ")), m_avait(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    // An unset variable is removed again rather than left empty, and `tzset` runs after either
    // branch so that later tests see the former zone.
    ~FuseauExport() {
        if (m_avait) {
            qputenv("TZ", m_ancien);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }

private:
    QByteArray m_ancien;
    bool m_avait;
};

// Adds to the finance fixture the two export services, the recorder that receives shared
// documents, and shortcuts that go from a date range to figures or to an unzipped workbook.
class ExportsTableauFinancierTest : public FinanceTest {
protected:
    Excel& excel() { return services->documentsFinance().excel(); }
    Pdf& pdf() { return services->documentsFinance().pdf(); }
    PartageDocumentsEnregistreur& partage() { return services.partageDocuments(); }

    // The comparison and series of [debut, fin], compared with the same number of days before.
    std::pair<ComparaisonFinanciere, SerieFinanciereResultat> figures(const QDate& debut, const QDate& fin) {
        const auto minuit = [](const QDate& d) { return QDateTime(d, QTime(0, 0), Qt::LocalTime); };
        // Both ends count, hence the + 1: 1 to 31 March is 30 + 1 = 31 days, so the earlier range
        // runs from 29 January to 28 February 2025.
        const qint64 jours = debut.daysTo(fin) + 1;
        return {tableau().recupererComparaison(minuit(debut), minuit(fin), minuit(debut.addDays(-jours)),
                                               minuit(debut.addDays(-1))),
                tableau().recupererSerieFinanciere(minuit(debut), minuit(fin))};
    }
    // Builds the French workbook for a range and returns its parts by name. The default currency
    // and label suit tests that look at neither.
    QHash<QString, QByteArray> classeur(const QDate& debut, const QDate& fin,
                                        const QString& devise = QStringLiteral("FCFA"),
                                        const QString& libelle = QStringLiteral("Ce mois")) {
        const auto [c, serie] = figures(debut, fin);
        const FichierTableauFinancier f = excel().preparer(c, devise, libelle, serie, true);
        nomFichier = f.nomFichier;
        return parTitre(PaquetZip::lire(f.octets));
    }
    // Counts the audit lines of one action for this module. `COUNT(*)` gives a row even when
    // nothing matches, so the result can be dereferenced directly.
    qint64 audits(const QString& action) {
        return db()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM journal_audit WHERE action = ? AND module = "
                                   "'tableau_financier'"),
                    {action})
            ->toLongLong();
    }

    QString nomFichier;
    const QDate mars1{2025, 3, 1};
    const QDate mars31{2025, 3, 31};
};

// Follows one March workbook from the zip's list of parts down to single cells. Some expected
// amounts are literals from the seeded data, such as 1500 and 300; others are taken from `c`,
// which ties the sheet to the comparison it was built from.
TEST_F(ExportsTableauFinancierTest, LeClasseurTientOnzePartiesLisiblesEtLesChiffresDuMoisSeme) {
    const auto [c, serie] = figures(mars1, mars31);
    const FichierTableauFinancier f =
        excel().preparer(c, QStringLiteral("FCFA"), QStringLiteral("Ce mois"), serie, true);
    EXPECT_EQ(f.nomFichier, QStringLiteral("tableau_financier_2025-03-01_2025-03-31_120000.xlsx"));
    EXPECT_EQ(f.mime, Excel::mime());

    const QList<PaquetZip::Entree> entrees = PaquetZip::lire(f.octets);
    QStringList noms;
    for (const auto& e : entrees) {
        noms << e.nom;
        QXmlStreamReader r(e.octets);
        // The reader reports an error only once it has reached it, so the whole part is read
        // before `hasError` is asked.
        while (!r.atEnd()) {
            r.readNext();
        }
        EXPECT_FALSE(r.hasError()) << e.nom.toStdString() << " " << r.errorString().toStdString();
        EXPECT_TRUE(e.octets.startsWith(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"));
    }
    // Compares names, number and order of the parts in one go, which is why it uses the list and
    // not the map from `parTitre`.
    EXPECT_EQ(noms, (QStringList{"[Content_Types].xml", "_rels/.rels", "docProps/app.xml",
                                 "docProps/core.xml", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                                 "xl/styles.xml", "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml",
                                 "xl/worksheets/sheet3.xml", "xl/worksheets/sheet4.xml"}));
    const auto parties = parTitre(entrees);

    // The style sheet: the currency format and its fourteen cell formats.
    QXmlStreamReader styles(parties.value("xl/styles.xml"));
    QString format164;
    int xfs = 0;
    QString compteXfs;
    // `xf` elements can also occur outside `cellXfs`, in `cellStyleXfs` for instance, so they are
    // counted only between that element's start and end.
    bool dansCellXfs = false;
    while (!styles.atEnd()) {
        styles.readNext();
        if (styles.isStartElement() && styles.name() == u"numFmt" &&
            styles.attributes().value(QLatin1String("numFmtId")) == u"164") {
            format164 = styles.attributes().value(QLatin1String("formatCode")).toString();
        }
        if (styles.isStartElement() && styles.name() == u"cellXfs") {
            dansCellXfs = true;
            compteXfs = styles.attributes().value(QLatin1String("count")).toString();
        }
        if (styles.isEndElement() && styles.name() == u"cellXfs") {
            dansCellXfs = false;
        }
        if (dansCellXfs && styles.isStartElement() && styles.name() == u"xf") {
            ++xfs;
        }
    }
    EXPECT_EQ(format164, QStringLiteral("#,##0 \"FCFA\""));
    // The parsed value above shows what the format means; this looks at the bytes, where the
    // quotes inside the attribute must appear as `&quot;`.
    EXPECT_TRUE(parties.value("xl/styles.xml").contains(R"(formatCode="#,##0 &quot;FCFA&quot;")"));
    // The declared count and the number of elements found must both be 14; changing one without
    // the other fails here.
    EXPECT_EQ(compteXfs, QStringLiteral("14"));
    EXPECT_EQ(xfs, 14);

    // Every text cell of every sheet is an inline string.
    for (int i = 1; i <= 4; ++i) {
        const FeuilleLue feuille =
            lireFeuille(parties.value(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i)));
        ASSERT_TRUE(feuille.valide) << i;
        for (auto it = feuille.cellules.cbegin(); it != feuille.cellules.cend(); ++it) {
            EXPECT_TRUE(it->type == u"inlineStr" || it->type == u"n") << i << " " << it.key().toStdString();
        }
    }
    const FeuilleLue synthese = lireFeuille(parties.value("xl/worksheets/sheet1.xml"));
    EXPECT_EQ(synthese.dimension, QStringLiteral("A1:B45"));
    EXPECT_DOUBLE_EQ(synthese.nombre("B13"), 1500);
    EXPECT_DOUBLE_EQ(synthese.nombre("B17"), 300);
    // Style numbers are zero-based positions in `cellXfs`, so 13 is the last of the fourteen
    // formats. Inserting a format in the middle of that list shifts the later numbers and breaks
    // these checks.
    EXPECT_EQ(synthese.cellules.value("B13").style, 5);
    EXPECT_EQ(synthese.cellules.value("B18").style, 13);
    EXPECT_EQ(synthese.cellules.value("B8").style, 8);
    EXPECT_DOUBLE_EQ(synthese.nombre("B8"), Excel::dateExcel(JeuFinance::maintenant()));
    EXPECT_EQ(synthese.fusions.size(), 9);
    EXPECT_EQ(synthese.hauteurs.value(1), QStringLiteral("26.0"));
    // The seeded register is open with a negative balance: row 24 holds it.
    EXPECT_EQ(synthese.texte("B23"), QStringLiteral("Caisse ouverte"));
    EXPECT_DOUBLE_EQ(synthese.nombre("B24"), c.actuelle.soldeCaisseOuverte);
    // Row 10 is written only for a period without activity, so here its number must be missing
    // from the sheet.
    EXPECT_FALSE(synthese.lignes.contains(10)) << "March has activity";

    // The comparison lists the nine indicators in their declared order, the margin as a fraction.
    const FeuilleLue comparaison = lireFeuille(parties.value("xl/worksheets/sheet2.xml"));
    QStringList libelles;
    // Rows 4 to 12 are the nine indicators below the header in row 3, which matches the filter
    // `A3:F12` and the three frozen rows checked further down.
    for (int ligne = 4; ligne <= 12; ++ligne) {
        libelles << comparaison.texte(QStringLiteral("A%1").arg(ligne));
    }
    EXPECT_EQ(libelles,
              (QStringList{"Chiffre d’affaires", "Bénéfice brut", "Bénéfice net", "Achats", "Dépenses",
                           "Nombre de ventes", "Nombre d’achats", "Ticket moyen", "Marge brute"}));
    // Percentages are divided by 100 for the cell: a margin of 25 % is stored as 0.25.
    EXPECT_DOUBLE_EQ(comparaison.nombre("B12"), c.actuelle.margeBrute / 100);
    EXPECT_DOUBLE_EQ(comparaison.nombre("D4"),
                     c.variation(IndicateurFinancierCompare::chiffreAffaires).pourcentage / 100);
    EXPECT_EQ(comparaison.filtre, QStringLiteral("A3:F12"));
    EXPECT_EQ(comparaison.lignesFigees, QStringLiteral("3"));
    EXPECT_EQ(comparaison.orientation, QStringLiteral("landscape"));
    EXPECT_EQ(comparaison.texte("B15"), QStringLiteral("Du 01/03/2025 au 31/03/2025"));
    EXPECT_EQ(comparaison.texte("A19"), c.resume);

    const FeuilleLue evolution = lireFeuille(parties.value("xl/worksheets/sheet3.xml"));
    EXPECT_EQ(evolution.texte("B2"), QStringLiteral("Jour"));
    // Four rows stand above the data, so 31 days fill rows 5 to 35.
    EXPECT_EQ(evolution.dimension, QStringLiteral("A1:J35"));
    EXPECT_EQ(evolution.texte("B5"), QStringLiteral("01/03/2025"));
    EXPECT_EQ(evolution.texte("C4"), QStringLiteral("Chiffre d’affaires (FCFA)"));
}

// A range of a single day is cut into hours: 24 rows, from row 5 (00 h) to row 28 (23 h). The day
// chosen has no activity, which also brings out the note in the synthesis.
TEST_F(ExportsTableauFinancierTest, UnJourDonneVingtQuatreHeuresFigeesEtFiltrees) {
    const auto parties = classeur(QDate(2025, 3, 12), QDate(2025, 3, 12));
    const FeuilleLue evolution = lireFeuille(parties.value("xl/worksheets/sheet3.xml"));
    EXPECT_EQ(evolution.texte("B2"), QStringLiteral("Heure"));
    // Row 3 is left out of the sheet, so the list goes from 2 to 4. Comparing whole lists also
    // catches an extra row or one written out of order.
    QList<int> attendues{1, 2, 4};
    for (int ligne = 5; ligne <= 28; ++ligne) {
        attendues << ligne;
    }
    EXPECT_EQ(evolution.lignes, attendues);
    EXPECT_EQ(evolution.dimension, QStringLiteral("A1:J28"));
    EXPECT_EQ(evolution.filtre, QStringLiteral("A4:J28"));
    EXPECT_EQ(evolution.lignesFigees, QStringLiteral("4"));
    EXPECT_EQ(evolution.texte("B5"), QStringLiteral("12/03/2025 00 h"));
    EXPECT_EQ(evolution.texte("B28"), QStringLiteral("12/03/2025 23 h"));
    // The same format number as the date in B8 of the synthesis.
    EXPECT_EQ(evolution.cellules.value("A5").style, 8);
    // A day without activity adds the note of row 10 to the synthesis.
    const FeuilleLue synthese = lireFeuille(parties.value("xl/worksheets/sheet1.xml"));
    EXPECT_EQ(synthese.texte("A10"), QStringLiteral("Aucune activité enregistrée sur cette période."));
}

// Sends markup characters, quotes, a control character and a blank currency through the workbook.
// Raw bytes show how each is escaped where it stands, and the parsed cells show that the reader
// gets the intended text back.
TEST_F(ExportsTableauFinancierTest, LesTextesSontEpuresPuisEchappesSelonLeurPlace) {
    db().rawUpdate(QStringLiteral("UPDATE entreprises SET nomCommercial = ?"),
                   {QString::fromUtf8("Chez <Awa> & Fils\x01")});
    // In the first case the quote and the apostrophe become `&quot;` and `&apos;` inside the
    // `formatCode` attribute, but stay as they are in the cell text, where just `&` is escaped. In
    // the second, a currency of three spaces falls back to FCFA. The label is split into two
    // literals because `\x01fin` would take the `f` as one more hexadecimal digit.
    const struct {
        const char* devise;
        const char* libelle;
        const char* formatBrut;   // formatCode as written in styles.xml
        const char* deviseLue;    // sheet 1 B7 and sheet 4 B10, read back
        const char* celluleBrute; // sheet 1 B7 as written
        const char* periodeLue;   // sheet 1 B6, read back
    } cas[] = {
        {"F\"C&F'A", "Ce mois", R"(formatCode="#,##0 &quot;F&quot;C&amp;F&apos;A&quot;")", "F\"C&F'A",
         R"(<t xml:space="preserve">F"C&amp;F'A</t>)", "Ce mois"},
        {"   ",
         "Du <1> & \x01"
         "fin",
         R"(formatCode="#,##0 &quot;FCFA&quot;")", "FCFA", R"(<t xml:space="preserve">FCFA</t>)",
         "Du <1> & fin"},
    };
    for (const auto& k : cas) {
        SCOPED_TRACE(k.devise);
        const auto parties =
            classeur(mars1, mars31, QString::fromUtf8(k.devise), QString::fromUtf8(k.libelle));
        EXPECT_TRUE(parties.value("xl/styles.xml").contains(k.formatBrut));
        const QByteArray brute1 = parties.value("xl/worksheets/sheet1.xml");
        EXPECT_TRUE(brute1.contains(k.celluleBrute));
        const FeuilleLue synthese = lireFeuille(brute1);
        const FeuilleLue infos = lireFeuille(parties.value("xl/worksheets/sheet4.xml"));
        const FeuilleLue evolution = lireFeuille(parties.value("xl/worksheets/sheet3.xml"));
        ASSERT_TRUE(synthese.valide);
        EXPECT_EQ(synthese.texte("B7"), QString::fromUtf8(k.deviseLue));
        EXPECT_EQ(infos.texte("B10"), QString::fromUtf8(k.deviseLue));
        EXPECT_EQ(evolution.texte("J4"),
                  QStringLiteral("Décaissements (") + QString::fromUtf8(k.deviseLue) + ')');
        EXPECT_EQ(synthese.texte("B6"), QString::fromUtf8(k.periodeLue));
        // The closing tag right after `Fils` shows that the control character, which XML 1.0 does
        // not allow, was dropped and not written in some other form.
        EXPECT_TRUE(brute1.contains("Chez &lt;Awa&gt; &amp; Fils</t>"));
        EXPECT_EQ(synthese.texte("B4"), QStringLiteral("Chez <Awa> & Fils"));
        // The establishment's trimmed name, on both sheets.
        const QString etablissement =
            db().scalar(QStringLiteral("SELECT TRIM(nom) FROM etablissements WHERE id = ?"),
                        {etablissementId})
                ->toString();
        EXPECT_EQ(synthese.texte("B5"), etablissement);
        EXPECT_EQ(infos.texte("B6"), etablissement);
    }
}

// A serial counts days from 30 December 1899, with the time of day as a fraction: 06:00 on that
// very day is 0.25, and 1 March 1900 is 2 + 31 + 28 = 61. It must follow the clock time shown. In
// Paris, 03:30 on 29 March 2026 comes only 2.5 hours after midnight, so a serial based on elapsed
// time would give 2.5 / 24 where 3.5 / 24 is expected.
TEST_F(ExportsTableauFinancierTest, LeNumeroDeSerieSuitLaDateEtLHeureAfficheesDansToutFuseau) {
    const struct {
        QDate jour;
        QTime heure;
        double serie;
    } cas[] = {
        {QDate(2026, 3, 5), QTime(14, 30), 46086.0 + 14.5 / 24},
        {QDate(1900, 3, 1), QTime(0, 0), 61},
        {QDate(1899, 12, 30), QTime(6, 0), 0.25},
        // 02:30 of the spring-forward day where it exists (Douala), and the day's 03:30 in Paris.
        {QDate(2026, 3, 29), QTime(3, 30), 46110.0 + 3.5 / 24},
    };
    for (const char* zone : {"Africa/Douala", "Europe/Paris"}) {
        // Lives for one turn of the loop, so the first zone is undone before the next is set.
        FuseauExport fuseau(zone);
        for (const auto& k : cas) {
            SCOPED_TRACE(std::string(zone) + " " + k.jour.toString(Qt::ISODate).toStdString());
            const QDateTime local(k.jour, k.heure, Qt::LocalTime);
            ASSERT_TRUE(local.isValid());
            // The tolerance is in days: 1e-9 is less than a tenth of a millisecond.
            EXPECT_NEAR(Excel::dateExcel(local), k.serie, 1e-9);
        }
    }
    // 02:30 is tried in this zone alone, since Paris clocks jump from 02:00 to 03:00 that day.
    FuseauExport douala("Africa/Douala");
    EXPECT_NEAR(Excel::dateExcel(QDateTime(QDate(2026, 3, 29), QTime(2, 30), Qt::LocalTime)),
                46110.0 + 2.5 / 24, 1e-9);
}

// The workbook and the PDF agree on hours, days and weeks and differ on months: `03/2026` in the
// first, the month's name in the second. Dates stay day first in English too, and the 14:00 of the
// input shows in the hourly label only.
TEST_F(ExportsTableauFinancierTest, LibellesDIntervalleDesDeuxDocuments) {
    const QDateTime lundi(QDate(2026, 3, 2), QTime(14, 0), Qt::LocalTime);
    using G = GranulariteFinanciere;
    const struct {
        G granularite;
        bool francais;
        const char* classeur;
        const char* document;
    } cas[] = {
        {G::heure, true, "02/03/2026 14 h", "02/03/2026 14 h"},
        {G::jour, true, "02/03/2026", "02/03/2026"},
        {G::semaine, true, "Semaine du 02/03/2026", "Semaine du 02/03/2026"},
        {G::semaine, false, "Week of 02/03/2026", "Week of 02/03/2026"},
        {G::mois, true, "03/2026", "mars 2026"},
        {G::mois, false, "03/2026", "March 2026"},
    };
    for (const auto& k : cas) {
        EXPECT_EQ(Excel::libelleIntervalle(lundi, k.granularite, k.francais), QString::fromUtf8(k.classeur));
        EXPECT_EQ(Pdf::libelleIntervalle(lundi, k.granularite, k.francais), QString::fromUtf8(k.document));
    }
}

TEST_F(ExportsTableauFinancierTest, TextesDesNombresEtDesDatesDuDocument) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(Pdf::separateurs(1234567), QStringLiteral("1 234 567"));
    EXPECT_EQ(Pdf::separateurs(-1250), QStringLiteral("-1 250"));
    EXPECT_EQ(Pdf::separateurs(0), QStringLiteral("0"));
    // `montant` rounds to a whole number, halves away from zero: 1234567.5 gives 1 234 568 and
    // -0.5 gives -1. `nombre` groups the digits of whole values but writes others with one decimal
    // and no grouping, so 12.04 becomes `12,0`. NaN reads as 0 in both.
    const struct {
        double valeur;
        const char* montant;
        const char* nombre;
    } cas[] = {
        {1234567.5, "1 234 568 FCFA", "1234567,5"},
        {-1500, "-1 500 FCFA", "-1 500"},
        {1234.56, "1 235 FCFA", "1234,6"},
        {12.04, "12 FCFA", "12,0"},
        {-0.5, "-1 FCFA", "-0,5"},
        {nan, "0 FCFA", "0"},
    };
    for (const auto& k : cas) {
        // The blank currency is deliberate: the expected texts end in FCFA, so the fallback is
        // checked along with the rounding.
        EXPECT_EQ(Pdf::montant(k.valeur, QStringLiteral(" ")), QString::fromUtf8(k.montant)) << k.valeur;
        EXPECT_EQ(Pdf::nombre(k.valeur), QString::fromUtf8(k.nombre)) << k.valeur;
    }
    EXPECT_EQ(Pdf::pourcentage(25.3), QStringLiteral("25,3 %"));
    // Sets just the two fields these cases vary. The results carry a plus sign on increases, keep
    // the minus on decreases, and reduce a tiny change marked stable to `0 %`.
    const auto variation = [](double p, TendanceFinanciere t) {
        VariationFinanciere v;
        v.pourcentage = p;
        v.tendance = t;
        return Pdf::variation(v);
    };
    EXPECT_EQ(variation(12.5, TendanceFinanciere::augmentation), QStringLiteral("+12,5 %"));
    EXPECT_EQ(variation(-8, TendanceFinanciere::diminution), QStringLiteral("-8 %"));
    EXPECT_EQ(variation(100, TendanceFinanciere::augmentation), QStringLiteral("+100 %"));
    EXPECT_EQ(variation(0.0000001, TendanceFinanciere::stable), QStringLiteral("0 %"));
    // French writes the first of the month as `1er`, English as a plain 1; the 5 March below shows
    // that other days stay plain in French.
    EXPECT_EQ(Pdf::dateLongue(QDate(2026, 3, 1), true), QStringLiteral("1er mars 2026"));
    EXPECT_EQ(Pdf::dateLongue(QDate(2026, 3, 1), false), QStringLiteral("1 March 2026"));
    EXPECT_EQ(Pdf::dateHeure(QDateTime(QDate(2026, 3, 5), QTime(14, 30), Qt::LocalTime), true),
              QStringLiteral("5 mars 2026 à 14:30"));
}

// Runs the PDF over an idle day, a month of daily rows and three years of monthly rows, so that
// the page header and the counter are checked on documents of different lengths.
TEST_F(ExportsTableauFinancierTest, ChaquePageDuDocumentPorteLEnteteEtSonCompteur) {
    const struct {
        QDate debut;
        QDate fin;
    } cas[] = {
        {QDate(2025, 1, 10), QDate(2025, 1, 10)}, // nothing happened: the shortest body
        {mars1, mars31},                          // 31 daily rows
        {QDate(2023, 1, 1), QDate(2025, 12, 31)}, // 36 monthly rows
    };
    QList<int> comptes;
    for (const auto& k : cas) {
        SCOPED_TRACE(k.debut.toString(Qt::ISODate).toStdString());
        const auto [c, serie] = figures(k.debut, k.fin);
        const FichierTableauFinancier f =
            pdf().preparer(c, QStringLiteral("FCFA"), QStringLiteral("Période d’essai"), serie, true);
        // Unlike the workbook, whose name ends with the time as `120000`, the PDF's name ends with
        // the clock in milliseconds since the epoch.
        EXPECT_EQ(f.nomFichier, QStringLiteral("tableau_financier_%1_%2_%3.pdf")
                                    .arg(k.debut.toString(Qt::ISODate), k.fin.toString(Qt::ISODate))
                                    .arg(JeuFinance::maintenant().toMSecsSinceEpoch()));
        const LecturePdf lecture(f.octets);
        const int n = lecture.pages();
        comptes << n;
        // A form feed separates the pages in the extracted text. The size check that follows makes
        // `pages[i]` valid for each index up to `n`, and it stops the test if a page came out
        // without text.
        const QStringList pages = lecture.texteBrut().split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        ASSERT_EQ(pages.size(), n);
        for (int i = 0; i < n; ++i) {
            EXPECT_TRUE(pages[i].contains(QStringLiteral("TABLEAU FINANCIER"))) << i;
            EXPECT_TRUE(pages[i].contains(QStringLiteral("Période : Période d’essai"))) << i;
            EXPECT_TRUE(pages[i].contains(QStringLiteral("Généré le 20 mars 2025 à 12:00"))) << i;
            EXPECT_TRUE(pages[i].contains(QStringLiteral("Page %1/%2").arg(i + 1).arg(n))) << i;
        }
        const QString tout = pages.join(QString());
        // This is -1 when the note is missing. On the idle day it must come before the main
        // summary; on the other two ranges it must not appear at all.
        const qsizetype vide = tout.indexOf(QStringLiteral("Aucune activité enregistrée sur cette période."));
        if (k.debut == QDate(2025, 1, 10)) {
            EXPECT_GE(vide, 0);
            EXPECT_LT(vide, tout.indexOf(QStringLiteral("Résumé principal")));
            EXPECT_TRUE(
                tout.contains(QStringLiteral("Aucune donnée financière à représenter sur cette période.")));
        } else {
            EXPECT_EQ(vide, -1);
            EXPECT_FALSE(tout.contains(QStringLiteral("Aucune donnée financière à représenter")));
        }
        // The comparison's French summary, line by line.
        for (const QString& phrase : c.resume.split(QLatin1Char('\n'))) {
            EXPECT_TRUE(tout.contains(phrase)) << phrase.toStdString();
        }
    }
    // `comptes` follows the order of `cas`: index 0 is the idle day and index 1 is March.
    EXPECT_EQ(comptes[1], 3) << "31 evolution rows";
    EXPECT_LT(comptes[0], comptes[1]);
}

// March's table is too long for one page, which makes it a test of where the break falls. The null
// currency passed here must also come out as FCFA in the rows.
TEST_F(ExportsTableauFinancierTest, LeTableauDUnMoisSeCoupeEntreDeuxLignes) {
    const auto [c, serie] = figures(mars1, mars31);
    const FichierTableauFinancier f = pdf().preparer(c, QString(), QStringLiteral("Ce mois"), serie, true);
    const QStringList pages = LecturePdf(f.octets).texte().split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    // Every day's row appears once, whole, on one page; the page it continues on repeats the header.
    int pagesDuTableau = 0;
    for (const QString& page : pages) {
        if (page.contains(QStringLiteral("Intervalle"))) {
            ++pagesDuTableau;
        }
    }
    EXPECT_EQ(pagesDuTableau, 2);
    for (int jour = 1; jour <= 31; ++jour) {
        // The day is padded to two digits, as in `01/03/2025`, to match the row label.
        const QString libelle = QStringLiteral("%1/03/2025").arg(jour, 2, 10, QLatin1Char('0'));
        int vues = 0;
        for (const QString& page : pages) {
            for (const QString& ligne : page.split(QLatin1Char('\n'))) {
                // Counting only lines that begin with the date leaves out dates quoted in the
                // middle of other text. Finding the currency on that same line shows that the row
                // was not cut in two.
                if (ligne.trimmed().startsWith(libelle)) {
                    ++vues;
                    EXPECT_TRUE(ligne.contains(QStringLiteral("FCFA"))) << ligne.toStdString();
                }
            }
        }
        EXPECT_EQ(vues, 1) << libelle.toStdString();
    }
}

// Sharing and logging are separate steps: `partager` sends the file, then `journaliser` writes the
// audit line. A cancelled share returns no value and is still logged, whereas a failed one throws
// before the logging step is reached.
TEST_F(ExportsTableauFinancierTest, LePartageEstJournaliseMemeAnnuleJamaisEnEchec) {
    const auto [c, serie] = figures(mars1, mars31);
    const QString libelle = QStringLiteral("Ce mois — Du 1 mars 2025 au 20 mars 2025");
    const struct {
        bool annule;
        bool echoue;
        qint64 audits;
    } cas[] = {{false, false, 1}, {true, false, 2}, {false, true, 2}};
    for (const auto& k : cas) {
        partage().annule = k.annule;
        partage().echoue = k.echoue;
        const FichierTableauFinancier x = excel().preparer(c, QStringLiteral("FCFA"), libelle, serie, true);
        const FichierTableauFinancier p = pdf().preparer(c, QStringLiteral("FCFA"), libelle, serie, true);
        if (k.echoue) {
            EXPECT_THROW(excel().partager(x), ZelvanException);
            EXPECT_THROW(pdf().partager(p), ZelvanException);
        } else {
            EXPECT_EQ(excel().partager(x).has_value(), !k.annule);
            EXPECT_EQ(pdf().partager(p).has_value(), !k.annule);
            excel().journaliser(x);
            pdf().journaliser(p);
        }
        EXPECT_EQ(audits(QStringLiteral("export_tableau_financier_excel")), k.audits);
        EXPECT_EQ(audits(QStringLiteral("export_pdf")), k.audits);
    }
    // The recorder keeps documents in the order they were shared: the first turn's workbook at
    // index 0, then its PDF at index 1.
    const DocumentPartage& d = partage().documents.first();
    EXPECT_EQ(d.nomFichier, QStringLiteral("tableau_financier_2025-03-01_2025-03-31_120000.xlsx"));
    EXPECT_EQ(d.mime, Excel::mime());
    EXPECT_EQ(d.sujet, QStringLiteral("Tableau financier - ") + libelle);
    EXPECT_EQ(partage().documents.at(1).mime, QStringLiteral("application/pdf"));
    const auto ligne = db().firstRow(QStringLiteral("SELECT description, utilisateurNom FROM journal_audit "
                                                    "WHERE action = 'export_tableau_financier_excel'"));
    ASSERT_TRUE(ligne.has_value());
    EXPECT_EQ(ligne->value("description").toString(), QStringLiteral("Export Excel du tableau financier : ") +
                                                          libelle + QStringLiteral(" (") + d.nomFichier +
                                                          ')');
    EXPECT_EQ(ligne->value("utilisateurNom").toString(), QStringLiteral("Awa Test"));
}

// Checks two kinds of refusal on both exports, a series that does not match the comparison's
// period and a user short of a right, then verifies that neither left a shared document or an
// audit line behind.
TEST_F(ExportsTableauFinancierTest, SansUnDroitOuAvecUneSerieDUneAutrePeriodeRienNEstConstruit) {
    // The figures are computed before the test signs in with fewer rights, so the refusals below
    // come from the exports and not from this step.
    const auto [c, serie] = figures(mars1, mars31);
    const auto [fevrier, serieFevrier] = figures(QDate(2025, 2, 1), QDate(2025, 2, 28));
    // The series of the same first day but of another length, and of another month.
    const SerieFinanciereResultat serieCourte = figures(mars1, QDate(2025, 3, 20)).second;
    for (const SerieFinanciereResultat& autre : {serieFevrier, serieCourte, SerieFinanciereResultat{}}) {
        // `std::function` gives the two lambdas one common type, which the braced list needs in
        // order to be looped over.
        for (const auto& construire :
             {std::function<void()>([&] {
                  excel().preparer(c, QStringLiteral("FCFA"), QStringLiteral("Ce mois"), autre, true);
              }),
              std::function<void()>([&] {
                  pdf().preparer(c, QStringLiteral("FCFA"), QStringLiteral("Ce mois"), autre, true);
              })}) {
            // A try block is used because the message matters as well as the type. `ADD_FAILURE`
            // does not stop the test, so the other combinations still run.
            try {
                construire();
                ADD_FAILURE() << "a series of another range was accepted";
            } catch (const ZelvanException& e) {
                EXPECT_EQ(
                    e.message(),
                    QStringLiteral("Les figures exportées ne correspondent pas à la période affichée."));
            }
        }
    }
    // The first set lacks the third right and the second lacks the first, so the loss of either
    // one must be enough for a refusal.
    for (const QStringList& droits :
         {QStringList{droitsFinance[0], droitsFinance[1]}, QStringList{droitsFinance[1], droitsFinance[2]}}) {
        connecter(droits);
        EXPECT_THROW(excel().preparer(c, QStringLiteral("FCFA"), QStringLiteral("Ce mois"), serie, true),
                     PermissionRefuseeException);
        EXPECT_THROW(pdf().preparer(c, QStringLiteral("FCFA"), QStringLiteral("Ce mois"), serie, true),
                     PermissionRefuseeException);
        // A file made by hand skips `preparer`, which shows that `partager` checks the rights
        // itself.
        FichierTableauFinancier deja;
        deja.nomFichier = QStringLiteral("x.pdf");
        EXPECT_THROW(pdf().partager(deja), PermissionRefuseeException);
    }
    EXPECT_TRUE(partage().documents.isEmpty());
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT COUNT(*) FROM journal_audit WHERE module = 'tableau_financier'"))
            ->toLongLong(),
        0);
}

// The last argument of `preparer` picks the language; false must reach the sheet names, the
// headings and the document's title alike.
TEST_F(ExportsTableauFinancierTest, LeClasseurAnglaisNommeSesFeuillesEtSesTextesEnAnglais) {
    const auto [c, serie] = figures(mars1, mars31);
    const FichierTableauFinancier f =
        excel().preparer(c, QStringLiteral("XAF"), QStringLiteral("This month"), serie, false);
    const auto parties = parTitre(PaquetZip::lire(f.octets));
    const QByteArray classeur = parties.value("xl/workbook.xml");
    for (const char* nom : {"Summary", "Comparison", "Trend", "Information"}) {
        EXPECT_TRUE(classeur.contains(QByteArray("name=\"") + nom + '"')) << nom;
    }
    const FeuilleLue synthese = lireFeuille(parties.value("xl/worksheets/sheet1.xml"));
    EXPECT_EQ(synthese.texte("A2"), QStringLiteral("FINANCIAL DASHBOARD"));
    EXPECT_EQ(synthese.texte("A12"), QStringLiteral("MAIN SUMMARY"));
    EXPECT_TRUE(parties.value("docProps/core.xml").contains("<dc:title>Financial dashboard</dc:title>"));
    // The workbook's properties hold the fixture's clock converted to UTC, down to the
    // millisecond, whereas file names and cells use local time.
    EXPECT_TRUE(
        parties.value("docProps/core.xml")
            .contains(JeuFinance::maintenant().toUTC().toString("yyyy-MM-ddTHH:mm:ss.zzzZ").toUtf8()));
}

} // namespace
} // namespace zelvan::test
