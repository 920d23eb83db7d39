/*
 * Exports a periodic report as a one-sheet Excel workbook, shares it and records the export. The
 * workbook is written by hand as XML parts: textes holds the strings, feuille places them and the
 * figures in cells, styles gives the looks, and parties names each part for the zip package. These
 * pieces refer to one another by bare position or identifier, so a change in one must be carried
 * to the others. preparer checks the rights and builds the file, then partager and journaliser
 * work from that prepared file alone.
 */
#include "reports/rapport_excel_service.h"

#include "core/audit_writer.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "platform/document_share_service.h"
#include "platform/paquet_zip.h"
#include "printing/classeur_xlsx.h"

#include <cmath>

namespace zelvan {

namespace {

// Amounts this close to zero count as zero, both as the divisor of the margin and when the profit
// is judged, so the residue of floating-point sums does not pass for a gain or a loss.
constexpr double tolerance = 0.000001;

constexpr char declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr char espaceMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr char relationsDocument[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr char relationsPaquet[] = "http://schemas.openxmlformats.org/package/2006/relationships";

// The accented literals are read as UTF-8, so this source must stay saved in that encoding.
QString selon(bool francais, const char* fr, const char* en) {
    return QString::fromUtf8(francais ? fr : en);
}

// A varying text as it goes into a part: what XML forbids dropped, then the five entities.
QByteArray xml(const QString& texte) {
    return ClasseurXlsx::echapperXml(ClasseurXlsx::retirerHorsXml(texte)).toUtf8();
}

// Declares the content type of the parts in the package. Relationship parts are covered by their
// extension, the others by an override whose name is the path used in parties with a leading
// slash. A part added or renamed there needs the same change here, or it falls back to plain XML
// and a spreadsheet program no longer knows its role.
QByteArray typesContenu() {
    QByteArray x(declaration);
    x.append("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" "
             "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
             "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
             "<Override PartName=\"/xl/styles.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
             "<Override PartName=\"/xl/sharedStrings.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
             "<Override PartName=\"/docProps/core.xml\" "
             "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
             "<Override PartName=\"/docProps/app.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
             "</Types>");
    return x;
}

// The entry point of the package: a reader starts here to find the workbook and the two property
// parts. Targets are relative to the package root, unlike those of relationsClasseur, which are
// relative to the xl folder.
QByteArray relationsRacine() {
    QByteArray x(declaration);
    x.append("<Relationships xmlns=\"").append(relationsPaquet).append("\">");
    x.append("<Relationship Id=\"rId1\" Type=\"")
        .append(relationsDocument)
        .append("/officeDocument\" "
                "Target=\"xl/workbook.xml\"/>");
    x.append("<Relationship Id=\"rId2\" "
             "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
             "Target=\"docProps/core.xml\"/>");
    x.append("<Relationship Id=\"rId3\" Type=\"")
        .append(relationsDocument)
        .append("/extended-properties\" "
                "Target=\"docProps/app.xml\"/>");
    x.append("</Relationships>");
    return x;
}

// Besides the application's name, this lists the sheets: one worksheet and its title. The title is
// the same word, in the same language, that classeurXml gives the sheet, and the counts of 1 go
// with that single sheet.
QByteArray proprietesApplication(bool fr) {
    QByteArray x(declaration);
    x.append(
        "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
        "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
        "<Application>ZelVan Rozududu</Application><DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop>"
        "<HeadingPairs><vt:vector size=\"2\" baseType=\"variant\"><vt:variant><vt:lpstr>");
    x.append(xml(selon(fr, "Feuilles de calcul", "Worksheets")));
    x.append("</vt:lpstr></vt:variant><vt:variant><vt:i4>1</vt:i4></vt:variant></vt:vector></HeadingPairs>"
             "<TitlesOfParts><vt:vector size=\"1\" baseType=\"lpstr\"><vt:lpstr>");
    x.append(xml(selon(fr, "Rapport", "Report")));
    x.append("</vt:lpstr></vt:vector></TitlesOfParts><Company>ZelVan Rozududu</Company>"
             "<LinksUpToDate>false</LinksUpToDate><SharedDoc>false</SharedDoc>"
             "<HyperlinksChanged>false</HyperlinksChanged><AppVersion>1.0</AppVersion></Properties>");
    return x;
}

// The moment in UTC with its milliseconds: 2025-03-05T08:05:00.000Z.
QByteArray instantW3c(const QDateTime& moment) {
    // The conversion to UTC comes first because the Z is appended by hand: on a local time it
    // would state the wrong instant.
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toLatin1() + 'Z';
}

QByteArray proprietesCoeur(const QDateTime& moment, bool fr) {
    // The description and the two dates each stand on a line of their own.
    const auto seul = [](const QByteArray& t) { return QByteArray("\n    ") + t + QByteArray("\n  "); };
    // Computed once, so the creation and modification dates are identical.
    const QByteArray instant = instantW3c(moment);
    QByteArray x(declaration);
    x.append("<cp:coreProperties "
             "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
             "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
             "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
             "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n");
    x.append("  <dc:creator>ZelVan Rozududu</dc:creator>\n");
    x.append("  <cp:lastModifiedBy>ZelVan Rozududu</cp:lastModifiedBy>\n");
    x.append("  <dc:title>")
        .append(xml(selon(fr, "RAPPORT PREMIUM", "PREMIUM REPORT")))
        .append("</dc:title>\n");
    x.append("  <dc:subject>")
        .append(xml(selon(fr, "Rapport de gestion de stock", "Stock management report")))
        .append("</dc:subject>\n");
    x.append("  <dc:description>")
        .append(
            seul(xml(selon(fr, "Rapport généré par ZelVan Rozududu", "Report generated by ZelVan Rozududu"))))
        .append("</dc:description>\n");
    x.append("  <dcterms:created xsi:type=\"dcterms:W3CDTF\">")
        .append(seul(instant))
        .append("</dcterms:created>\n");
    x.append("  <dcterms:modified xsi:type=\"dcterms:W3CDTF\">")
        .append(seul(instant))
        .append("</dcterms:modified>\n");
    x.append("</cp:coreProperties>");
    return x;
}

// Declares the single sheet. Its r:id is looked up in relationsClasseur, where rId1 leads to
// sheet1.xml; the two identifiers must stay equal. The sheet name must also stay within Excel's
// limits, at most 31 characters and none of its forbidden signs such as a slash or a colon.
QByteArray classeurXml(bool fr) {
    QByteArray x(declaration);
    x.append("<workbook xmlns=\"")
        .append(espaceMain)
        .append("\" xmlns:r=\"")
        .append(relationsDocument)
        .append("\">");
    x.append(
        "<bookViews><workbookView xWindow=\"0\" yWindow=\"0\" windowWidth=\"16384\" windowHeight=\"8192\"/>"
        "</bookViews><sheets><sheet name=\"");
    x.append(xml(selon(fr, "Rapport", "Report")));
    x.append("\" sheetId=\"1\" r:id=\"rId1\"/></sheets><calcPr calcId=\"191029\"/></workbook>");
    return x;
}

// Links the workbook to its sheet, its styles and its shared strings. Only rId1 is cited
// elsewhere, by classeurXml; the other two are found by their type.
QByteArray relationsClasseur() {
    QByteArray x(declaration);
    x.append("<Relationships xmlns=\"").append(relationsPaquet).append("\">");
    x.append("<Relationship Id=\"rId1\" Type=\"")
        .append(relationsDocument)
        .append("/worksheet\" "
                "Target=\"worksheets/sheet1.xml\"/>");
    x.append("<Relationship Id=\"rId2\" Type=\"")
        .append(relationsDocument)
        .append("/styles\" Target=\"styles.xml\"/>");
    x.append("<Relationship Id=\"rId3\" Type=\"")
        .append(relationsDocument)
        .append("/sharedStrings\" "
                "Target=\"sharedStrings.xml\"/>");
    x.append("</Relationships>");
    return x;
}

// The formats the cells choose from. A cell's style number is the zero-based position of an entry
// in cellXfs: 0 plain, 1 main title, 2 subtitle, 3 section heading, 4 bordered label, 5 amount, 6
// percentage, 7 wrapped text. Fonts, fills and borders are cited by position in the same way, so
// new entries belong at the end of their list, with its count raised.
QByteArray styles() {
    QByteArray x(declaration);
    x.append("<styleSheet xmlns=\"").append(espaceMain).append("\">");
    // Identifiers below 164 are kept for built-in formats, so custom ones start there. The percent
    // format multiplies what it shows by 100: a stored 0.25 reads as 25.0%.
    x.append("<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"#,##0 &quot;FCFA&quot;\"/>"
             "<numFmt numFmtId=\"165\" formatCode=\"0.0%\"/></numFmts>");
    x.append(
        "<fonts count=\"3\">"
        "<font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
        "<font><b/><color rgb=\"FFFFFFFF\"/><sz val=\"14\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
        "<font><b/><color rgb=\"FFFFFFFF\"/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
        "</fonts>");
    // Excel reserves the first two fills for none and gray125, whatever is written there. The two
    // blues therefore start at position 2, the dark one, and 3, the lighter one.
    x.append("<fills count=\"4\">"
             "<fill><patternFill patternType=\"none\"/></fill>"
             "<fill><patternFill patternType=\"gray125\"/></fill>"
             "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF1F4E78\"/><bgColor indexed=\"64\"/>"
             "</patternFill></fill>"
             "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF2F75B5\"/><bgColor indexed=\"64\"/>"
             "</patternFill></fill>"
             "</fills>");
    x.append("<borders count=\"2\">"
             "<border><left/><right/><top/><bottom/><diagonal/></border>"
             "<border><left style=\"thin\"><color rgb=\"FFD9E2F3\"/></left>"
             "<right style=\"thin\"><color rgb=\"FFD9E2F3\"/></right>"
             "<top style=\"thin\"><color rgb=\"FFD9E2F3\"/></top>"
             "<bottom style=\"thin\"><color rgb=\"FFD9E2F3\"/></bottom><diagonal/></border>"
             "</borders>");
    x.append("<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
             "borderId=\"0\"/></cellStyleXfs>");
    x.append(
        "<cellXfs count=\"8\">"
        "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
        "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"2\" borderId=\"0\" xfId=\"0\" applyFont=\"1\" "
        "applyFill=\"1\" applyAlignment=\"1\"><alignment horizontal=\"center\" vertical=\"center\"/></xf>"
        "<xf numFmtId=\"0\" fontId=\"2\" fillId=\"3\" borderId=\"0\" xfId=\"0\" applyFont=\"1\" "
        "applyFill=\"1\" applyAlignment=\"1\"><alignment horizontal=\"center\" vertical=\"center\"/></xf>"
        "<xf numFmtId=\"0\" fontId=\"2\" fillId=\"2\" borderId=\"0\" xfId=\"0\" applyFont=\"1\" "
        "applyFill=\"1\"/>"
        "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"1\" xfId=\"0\" applyBorder=\"1\">"
        "<alignment vertical=\"center\"/></xf>"
        "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"1\" xfId=\"0\" applyNumberFormat=\"1\" "
        "applyBorder=\"1\" applyAlignment=\"1\"><alignment horizontal=\"right\" vertical=\"center\"/></xf>"
        "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"1\" xfId=\"0\" applyNumberFormat=\"1\" "
        "applyBorder=\"1\" applyAlignment=\"1\"><alignment horizontal=\"right\" vertical=\"center\"/></xf>"
        "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"1\" xfId=\"0\" applyBorder=\"1\" "
        "applyAlignment=\"1\"><alignment vertical=\"top\" wrapText=\"1\"/></xf>"
        "</cellXfs>");
    x.append("<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
             "<dxfs count=\"0\"/>"
             "<tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium2\" "
             "defaultPivotStyle=\"PivotStyleLight16\"/>");
    x.append("</styleSheet>");
    return x;
}

// Writes the strings in list order without merging equal ones, because the cells address them by
// position: dropping a duplicate would shift each later text. The total and the unique count are
// both the list size, since feuille uses each entry once. Spaces at the ends of a text are kept by
// the preserve attribute.
QByteArray chainesPartagees(const QStringList& textes) {
    QByteArray x(declaration);
    const QByteArray n = QByteArray::number(textes.size());
    x.append("<sst xmlns=\"").append(espaceMain).append("\" count=\"").append(n).append("\" uniqueCount=\"");
    x.append(n).append("\">");
    for (const QString& t : textes) {
        x.append("<si><t xml:space=\"preserve\">").append(xml(t)).append("</t></si>");
    }
    x.append("</sst>");
    return x;
}

// Builds a cell that holds the index of a shared string, not the text itself. Column A, row 4,
// text 2 and style 4 give cell A4 showing the third entry of textes.
QByteArray celluleTexte(const char* colonne, int ligne, int indexTexte, int style) {
    return QByteArray("<c r=\"") + colonne + QByteArray::number(ligne) + "\" s=\"" +
           QByteArray::number(style) + "\" t=\"s\"><v>" + QByteArray::number(indexTexte) + "</v></c>";
}

// Numeric cells go in column B only, so the column is fixed. The value arrives already written as
// text and goes in unescaped, so it must be a plain number with a point as its decimal sign.
QByteArray celluleNombre(int ligne, const QByteArray& valeur, int style) {
    return QByteArray("<c r=\"B") + QByteArray::number(ligne) + "\" s=\"" + QByteArray::number(style) +
           "\" t=\"n\"><v>" + valeur + "</v></c>";
}

QByteArray entier(qint64 v) {
    return QByteArray::number(v);
}

QByteArray decimal(double v) {
    return ClasseurXlsx::texteNombre(v).toLatin1();
}

// Wraps finished cells in a row, whose number must match the one in each cell's reference. A
// height is given in points and needs customHeight beside it to be kept; without one the row takes
// the sheet's default of 15.
QByteArray ligne(int numero, const QByteArray& cellules, const char* hauteur = nullptr) {
    QByteArray x("<row r=\"");
    x.append(QByteArray::number(numero)).append('"');
    if (hauteur) {
        x.append(" ht=\"").append(hauteur).append("\" customHeight=\"1\"");
    }
    return x.append('>').append(cellules).append("</row>");
}

// Lays out the sheet. Row numbers start at 1 and text indexes at 0, the latter being positions in
// the list from textes. Rows 3, 6, 12 and 18 are never written and show as blank lines between the
// blocks. Adding a row after 22 also means widening the dimension, and moving a heading means
// moving its merged range.
QByteArray feuille(const Rapport& r) {
    QByteArray x(declaration);
    x.append("<worksheet xmlns=\"").append(espaceMain).append("\">");
    x.append("<dimension ref=\"A1:B22\"/><sheetViews><sheetView workbookViewId=\"0\">"
             "<selection activeCell=\"A1\" sqref=\"A1\"/></sheetView></sheetViews>"
             "<sheetFormatPr defaultRowHeight=\"15\"/>"
             "<cols><col min=\"1\" max=\"1\" width=\"32\" customWidth=\"1\"/>"
             "<col min=\"2\" max=\"2\" width=\"38\" customWidth=\"1\"/></cols><sheetData>");
    // One label and value line: the label goes in column A with the bordered style. The value cell
    // is built by the caller, which must give it the same row number n.
    const auto libelleValeur = [](int n, int texte, const QByteArray& valeur) {
        return ligne(n, celluleTexte("A", n, texte, 4) + valeur);
    };
    // The title sits in A1 alone; merging A1 with B1 below is what centres it over both columns.
    x.append(ligne(1, celluleTexte("A", 1, 0, 1), "25.0"));
    x.append(ligne(2, celluleTexte("A", 2, 1, 2), "22.0"));
    x.append(libelleValeur(4, 2, celluleTexte("B", 4, 3, 0)));
    x.append(libelleValeur(5, 4, celluleTexte("B", 5, 5, 0)));
    x.append(ligne(7, celluleTexte("A", 7, 6, 3)));
    // The four counts use the plain style 0 and are written as whole numbers, with no currency.
    x.append(libelleValeur(8, 7, celluleNombre(8, entier(r.nombreProduits), 0)));
    x.append(libelleValeur(9, 8, celluleNombre(9, entier(r.nombreAchats), 0)));
    x.append(libelleValeur(10, 9, celluleNombre(10, entier(r.nombreVentes), 0)));
    x.append(libelleValeur(11, 10, celluleNombre(11, entier(r.nombreStockFaible), 0)));
    x.append(ligne(13, celluleTexte("A", 13, 11, 3)));
    // The four amounts take style 5, which adds the currency and aligns them right. They stay real
    // numbers, so the reader can still use them in formulas.
    x.append(libelleValeur(14, 12, celluleNombre(14, decimal(r.valeurStock), 5)));
    x.append(libelleValeur(15, 13, celluleNombre(15, decimal(r.montantAchats), 5)));
    x.append(libelleValeur(16, 14, celluleNombre(16, decimal(r.chiffreAffaires), 5)));
    x.append(libelleValeur(17, 15, celluleNombre(17, decimal(r.benefice), 5)));
    x.append(ligne(19, celluleTexte("A", 19, 16, 3)));
    // The margin is stored as a ratio, not as a percentage, because style 6 does the
    // multiplication by 100.
    x.append(libelleValeur(20, 17, celluleNombre(20, decimal(RapportExcelService::marge(r)), 6)));
    // The profitability status is a word chosen in textes, hence a shared string and not a number.
    x.append(libelleValeur(21, 18, celluleTexte("B", 21, 19, 0)));
    // The advice can be longer than its column, so style 7 wraps it and the row is made 35 points
    // high to leave room for a second line.
    x.append(ligne(22, celluleTexte("A", 22, 20, 4) + celluleTexte("B", 22, 21, 7), "35.0"));
    // Only the two title rows and the three section headings are merged; the label and value rows
    // need both columns. The count must equal the number of ranges, and the format wants the
    // merges after the sheet data and before the page margins.
    x.append("</sheetData><mergeCells count=\"5\"><mergeCell ref=\"A1:B1\"/><mergeCell ref=\"A2:B2\"/>"
             "<mergeCell ref=\"A7:B7\"/><mergeCell ref=\"A13:B13\"/><mergeCell ref=\"A19:B19\"/></mergeCells>"
             "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
             "footer=\"0.3\"/></worksheet>");
    return x;
}

} // namespace

RapportExcelService::RapportExcelService(PermissionAuthorizer& autorisations, DocumentShareService& partage,
                                         AuditWriter& audit)
    : m_autorisations(autorisations), m_partage(partage), m_audit(audit) {}

// Profit divided by revenue, as a ratio: a profit of 250 on a revenue of 1000 gives 0.25. A loss
// gives a negative ratio when revenue is positive.
double RapportExcelService::marge(const Rapport& r) {
    // Revenue that is zero, nearly zero, infinite or not a number gives a margin of 0 instead of a
    // meaningless quotient. The test is on the absolute value, so a clearly negative revenue still
    // goes through the division.
    if (!std::isfinite(r.chiffreAffaires) || std::fabs(r.chiffreAffaires) <= tolerance) {
        return 0;
    }
    const double m = r.benefice / r.chiffreAffaires;
    // Catches a profit that is itself not finite, or a quotient too large for a double, since
    // neither can be written as a number in the sheet.
    return std::isfinite(m) ? m : 0.0;
}

// The shared strings in the exact order feuille cites them, from 0 to 21. Inserting or removing
// one shifts the texts after it into the wrong cells unless the indexes there change too. Entries
// 3, 5, 19 and 21 vary with the report; the rest are fixed wording in the chosen language.
QStringList RapportExcelService::textes(const QDateTime& moment, const QString& libellePeriode,
                                        const Rapport& r, bool fr) {
    // The time is shown in the zone the moment carries, whereas the document properties hold it in
    // UTC. In French, five past eight on 5 March 2025 reads 05/03/2025 à 08:05.
    const QString quand = moment.toString(QStringLiteral("dd/MM/yyyy")) +
                          (fr ? QStringLiteral(" à ") : QStringLiteral(" at ")) +
                          moment.toString(QStringLiteral("HH:mm"));
    // Three bands around zero: a profit of 0.0000005 is within the tolerance and reads as
    // break-even, 1 as profitable, and -1 as needing attention. A profit that is not a number
    // fails both comparisons and lands in the last band.
    const QString etat = r.benefice > tolerance     ? selon(fr, "Rentable", "Profitable")
                         : r.benefice >= -tolerance ? selon(fr, "Équilibre", "Break-even")
                                                    : selon(fr, "À surveiller", "Needs attention");
    const QString conseil =
        r.nombreStockFaible != 0
            ? selon(fr, "Réapprovisionner les produits en stock faible.",
                    "Restock products that are low in stock.")
            : selon(fr, "Aucun produit en stock faible.", "No products are low in stock.");
    return {QStringLiteral("ZelVan Rozududu"),
            selon(fr, "RAPPORT PREMIUM", "PREMIUM REPORT"),
            selon(fr, "Période sélectionnée", "Selected period"),
            libellePeriode,
            selon(fr, "Généré le", "Generated on"),
            quand,
            selon(fr, "ACTIVITÉ GÉNÉRALE", "GENERAL ACTIVITY"),
            selon(fr, "Produits", "Products"),
            selon(fr, "Achats", "Purchases"),
            selon(fr, "Ventes", "Sales"),
            selon(fr, "Stock faible", "Low stock"),
            QStringLiteral("FINANCES"),
            selon(fr, "Valeur actuelle du stock", "Current stock value"),
            selon(fr, "Montant total des achats", "Total purchases"),
            selon(fr, "Chiffre d’affaires", "Revenue"),
            selon(fr, "Bénéfice total", "Total profit"),
            selon(fr, "ANALYSE", "ANALYSIS"),
            selon(fr, "Marge bénéficiaire", "Profit margin"),
            selon(fr, "État de rentabilité", "Profitability status"),
            etat,
            selon(fr, "Conseil stock", "Stock advice"),
            conseil};
}

// Pairs each path in the package with its bytes. The paths must agree with the overrides in
// typesContenu and with the targets in the two relationship parts. The same moment, label, figures
// and language feed the parts that need them, so the strings and the numbers describe one report.
QList<std::pair<QString, QByteArray>> RapportExcelService::parties(const QDateTime& moment,
                                                                   const QString& libellePeriode,
                                                                   const Rapport& rapport, bool fr) {
    return {{QStringLiteral("[Content_Types].xml"), typesContenu()},
            {QStringLiteral("_rels/.rels"), relationsRacine()},
            {QStringLiteral("docProps/app.xml"), proprietesApplication(fr)},
            {QStringLiteral("docProps/core.xml"), proprietesCoeur(moment, fr)},
            {QStringLiteral("xl/workbook.xml"), classeurXml(fr)},
            {QStringLiteral("xl/_rels/workbook.xml.rels"), relationsClasseur()},
            {QStringLiteral("xl/styles.xml"), styles()},
            {QStringLiteral("xl/sharedStrings.xml"),
             chainesPartagees(textes(moment, libellePeriode, rapport, fr))},
            {QStringLiteral("xl/worksheets/sheet1.xml"), feuille(rapport)}};
}

QByteArray RapportExcelService::classeur(const QDateTime& moment, const QString& libellePeriode,
                                         const Rapport& rapport, bool fr) {
    PaquetZip paquet;
    // The parts are added in the order parties lists them, with the content types first.
    for (const auto& [nom, octets] : parties(moment, libellePeriode, rapport, fr)) {
        paquet.ajouter(nom, octets);
    }
    return paquet.generer(moment);
}

// The time uses hyphens because Windows forbids colons in file names, and the year comes first so
// that names sort by date: Report_2025-03-05_08-05.xlsx. Two exports within the same minute get
// the same name.
QString RapportExcelService::nomFichier(const QDateTime& moment, bool fr) {
    return selon(fr, "Rapport_", "Report_") + moment.toString(QStringLiteral("yyyy-MM-dd_HH-mm")) +
           QStringLiteral(".xlsx");
}

FichierRapport RapportExcelService::preparer(const QDateTime& moment, const QString& libellePeriode,
                                             const Rapport& rapport, bool fr) {
    // Both rights are asked for before anything is built: one for exporting, one for the financial
    // figures, as the sheet holds amounts and profit beside the counts.
    m_autorisations.exiger(PermissionsApplication::rapportsExporter);
    m_autorisations.exiger(PermissionsApplication::financesStatistiques);
    FichierRapport f;
    f.octets = classeur(moment, libellePeriode, rapport, fr);
    f.nomFichier = nomFichier(moment, fr);
    f.mime = mime();
    // The label and language travel with the bytes, so the later steps can word their messages
    // without the report or the caller's settings.
    f.libellePeriode = libellePeriode;
    f.francais = fr;
    return f;
}

// Asks for the export right again because sharing is a separate call that may come well after the
// file was prepared. The share service's answer is handed back unchanged.
std::optional<QString> RapportExcelService::partager(const FichierRapport& fichier) {
    m_autorisations.exiger(PermissionsApplication::rapportsExporter);
    DocumentPartage d;
    d.octets = fichier.octets;
    d.nomFichier = fichier.nomFichier;
    d.mime = fichier.mime;
    // The subject follows the language the file was built in, and the message body repeats it.
    d.sujet = selon(fichier.francais, "Rapport Premium - ", "Premium report - ") + fichier.libellePeriode;
    d.texte = d.sujet;
    return m_partage.partager(d);
}

// Records the export under the period and file name. The wording is French whatever the language
// of the file, so the entries read alike.
void RapportExcelService::journaliser(const FichierRapport& fichier) {
    m_audit.enregistrerSilencieusement(QStringLiteral("export_excel"),
                                       QStringLiteral("Export Excel du rapport ") + fichier.libellePeriode +
                                           QStringLiteral(" (") + fichier.nomFichier + QLatin1Char(')'),
                                       QStringLiteral("rapports"));
}

// Runs the whole export in one call. The order matters: the rights are checked before the file
// exists, and the audit entry names the very file that was passed to the share.
void RapportExcelService::exporterRapport(const QDateTime& moment, const QString& libellePeriode,
                                          const Rapport& rapport, bool fr) {
    const FichierRapport f = preparer(moment, libellePeriode, rapport, fr);
    partager(f);
    journaliser(f);
}

} // namespace zelvan
