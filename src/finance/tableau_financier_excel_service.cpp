/*
 * Builds the financial dashboard as an .xlsx workbook in memory, writing its XML parts by hand,
 * then hands the finished file to sharing and to the audit log. preparer checks rights and the
 * range, takes one moment from the clock, builds the header texts and passes them with the figures
 * to classeur. There, parties composes the sheets, styles and package parts, and PaquetZip packs
 * them. Sheets collect their rows in an Ecriture, and documentFeuille wraps those rows with the
 * layout held in a CadreFeuille. Style indexes, relationship ids and sheet numbers are repeated
 * across several functions and must stay in step. partager and journaliser work on a file already
 * prepared and are called separately.
 */
#include "finance/tableau_financier_excel_service.h"

#include "core/audit_writer.h"
#include "core/horloge.h"
#include "platform/document_share_service.h"
#include "platform/paquet_zip.h"
#include "printing/classeur_xlsx.h"

#include <cmath>

namespace zelvan {

namespace {

// The XML declaration that opens the parts composed here. It has no line break of its own, so the
// builders add one before the root element.
constexpr char entetePartie[] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
constexpr char espaceMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr char espaceRelationsPaquet[] = "http://schemas.openxmlformats.org/package/2006/relationships";
// Serves twice: as the namespace of the r: prefix in the workbook, and as the stem of relationship
// types, to which "/worksheet" or "/styles" is appended.
constexpr char typeRelations[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Style indexes of the style sheet, by what they dress.
enum Style {
    // Each value is a position in the styles table of stylesXml, because a cell's s attribute is
    // an index into cellXfs. Inserting or moving an entry here without the same change there would
    // dress cells in a neighbouring style.
    sDefaut = 0,
    sTitre = 1,
    sSection = 2,
    sEnteteTableau = 3,
    sLibelle = 4,
    sMontant = 5,
    sEntier = 6,
    sPourcentage = 7,
    sDate = 8,
    // Also the default for the values that information() writes: its wrapping lets a long text
    // continue on further lines of the cell.
    sNote = 9,
    sAmelioration = 10,
    sDegradation = 11,
    sNeutre = 12,
    // Same currency format as sMontant, but in bold on the fill that sAmelioration uses, so the
    // net profit stands out whatever its sign.
    sBeneficeNet = 13,
};

QByteArray utf8(const QString& t) {
    return t.toUtf8();
}

// A cell text: what XML forbids dropped, then the element escaping.
QByteArray texteXml(const QString& t) {
    // Stripping comes first so that the escaping works on the final text. This is for element
    // content; attribute values go through xmlAttribut, which also escapes quotes.
    return utf8(TableauFinancierExcelService::xml(ClasseurXlsx::retirerHorsXml(t)));
}

// Collects the rows of one sheet. The static methods only return the bytes of a cell, and nothing
// reaches the sheet until ligne() appends them. Rows are stored in call order without sorting, so
// callers must go down the sheet in increasing row numbers and give the cells the same number as
// their row, with columns from left to right.
class Ecriture {
public:
    explicit Ecriture(bool francais) : m_fr(francais) {}

    QString t(const char* fr, const char* en) const { return DocumentTableauFinancier::selon(m_fr, fr, en); }

    // Writes the text inside the cell (inlineStr), which is why the package has no shared strings
    // part. xml:space="preserve" keeps leading and trailing spaces that a reader could otherwise
    // drop.
    static QByteArray texte(const char* colonne, int ligne, const QString& valeur, int style) {
        QByteArray c;
        c.reserve(96 + valeur.size());
        c.append("<c r=\"").append(colonne).append(QByteArray::number(ligne)).append("\" s=\"");
        c.append(QByteArray::number(style)).append("\" t=\"inlineStr\"><is><t xml:space=\"preserve\">");
        c.append(texteXml(valeur)).append("</t></is></c>");
        return c;
    }
    // An infinite or NaN value has no valid form in a numeric cell, so it is written as 0 rather
    // than putting the sheet at risk.
    static QByteArray nombre(const char* colonne, int ligne, double valeur, int style) {
        QByteArray c;
        c.append("<c r=\"").append(colonne).append(QByteArray::number(ligne)).append("\" s=\"");
        c.append(QByteArray::number(style)).append("\" t=\"n\"><v>");
        c.append(ClasseurXlsx::texteNombre(std::isfinite(valeur) ? valeur : 0.0).toLatin1())
            .append("</v></c>");
        return c;
    }
    // The cell holds a plain serial number; only the sDate style makes it appear as a date and
    // time. With another style the reader would see the bare number.
    static QByteArray date(const char* colonne, int ligne, const QDateTime& moment) {
        return nombre(colonne, ligne, TableauFinancierExcelService::dateExcel(moment), sDate);
    }

    // A row and its cells; a height of 0 leaves the row at the sheet's default.
    void ligne(int numero, const QByteArray& cellules, double hauteur = 0) {
        // The row element stays open here so that the height attributes can still be added before
        // the cells.
        m_donnees.append("<row r=\"").append(QByteArray::number(numero)).append('"');
        // customHeight tells the spreadsheet to keep the given height instead of fitting the row
        // to its content. A height of 26 is written as "26.0".
        if (hauteur > 0) {
            m_donnees.append(" ht=\"")
                .append(QByteArray::number(hauteur, 'f', 1))
                .append("\" customHeight=\"1\"");
        }
        m_donnees.append('>').append(cellules).append("</row>");
    }
    // Label in A, value in B.
    void information(int numero, const QString& libelle, const QString& valeur, int styleValeur = sNote) {
        // Both cells are text, even when the value looks like a number. Rows with a real date or
        // amount in B use ligne() or indicateur() instead.
        ligne(numero, texte("A", numero, libelle, sLibelle) + texte("B", numero, valeur, styleValeur));
    }
    void indicateur(int numero, const QString& libelle, double valeur, int style = sMontant) {
        ligne(numero, texte("A", numero, libelle, sLibelle) + nombre("B", numero, valeur, style));
    }
    // The conversion to double is exact up to 2^53, far above any count of sales or purchases.
    void indicateurEntier(int numero, const QString& libelle, qint64 valeur) {
        indicateur(numero, libelle, static_cast<double>(valeur), sEntier);
    }
    // A percentage of the records (25.3) stored as the fraction the format shows (0.253).
    void indicateurPourcentage(int numero, const QString& libelle, double pourcentage) {
        indicateur(numero, libelle, pourcentage / 100.0, sPourcentage);
    }
    // The title is put in capitals here, so callers pass it in ordinary case. Only column A is
    // written; the sheet's list of merged ranges is what stretches it over the other columns.
    void section(int numero, const QString& titre) {
        ligne(numero, texte("A", numero, titre.toUpper(), sSection));
    }

    QByteArray donnees() const { return m_donnees; }

private:
    bool m_fr;
    // Only the row elements, without the enclosing sheetData, which documentFeuille adds.
    QByteArray m_donnees;
};

// A run of neighbouring columns sharing one width. Numbers start at 1 and both ends are included:
// {3, 10, 21} gives columns C to J a width of 21 characters.
struct Colonnes {
    int min;
    int max;
    int largeur;
};

// What a sheet needs around its rows. The ranges are not computed from the rows written, so
// whoever adds a row or column must also adjust the dimension, the filter and the merges.
struct CadreFeuille {
    QString dimension;
    // Rows kept in view at the top while scrolling; 0 means no frozen pane.
    int lignesFigees = 0;
    QList<Colonnes> colonnes;
    // Range of the filter buttons, heading row included. When empty, no autoFilter element is
    // written.
    QString filtre;
    QStringList fusions;
    bool paysage = false;
};

// The order of the elements is set by the SpreadsheetML schema: views, column widths, data,
// filter, merges, margins, page setup. Spreadsheet programs may report the file as damaged if one
// is moved. The cols element is written without a test, and the schema wants at least one column
// in it, so the frame must carry one.
QByteArray documentFeuille(const CadreFeuille& c, const QByteArray& donnees) {
    QByteArray x;
    x.reserve(donnees.size() + 1024);
    x.append(entetePartie).append("\n<worksheet xmlns=\"").append(espaceMain).append("\">");
    // Needed for the fitToWidth and fitToHeight of the page setup below: without this flag the
    // sheet is printed at its normal scale.
    x.append("<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>");
    x.append("<dimension ref=\"").append(utf8(c.dimension)).append("\"/>");
    x.append("<sheetViews><sheetView workbookViewId=\"0\">");
    if (c.lignesFigees > 0) {
        // First cell under the frozen part. With 3 frozen rows it is A4, which becomes both the
        // top of the scrolling pane and the selected cell.
        const QByteArray premiere = "A" + QByteArray::number(c.lignesFigees + 1);
        x.append("<pane ySplit=\"").append(QByteArray::number(c.lignesFigees)).append("\" topLeftCell=\"");
        x.append(premiere).append("\" activePane=\"bottomLeft\" state=\"frozen\"/>");
        x.append("<selection pane=\"bottomLeft\" activeCell=\"").append(premiere).append("\" sqref=\"");
        x.append(premiere).append("\"/>");
    } else {
        x.append("<selection activeCell=\"A1\" sqref=\"A1\"/>");
    }
    x.append("</sheetView></sheetViews>");
    x.append("<sheetFormatPr defaultRowHeight=\"16\"/>");
    x.append("<cols>");
    for (const Colonnes& col : c.colonnes) {
        x.append("<col min=\"").append(QByteArray::number(col.min)).append("\" max=\"");
        x.append(QByteArray::number(col.max)).append("\" width=\"").append(QByteArray::number(col.largeur));
        x.append("\" customWidth=\"1\"/>");
    }
    x.append("</cols>");
    x.append("<sheetData>").append(donnees).append("</sheetData>");
    if (!c.filtre.isEmpty()) {
        x.append("<autoFilter ref=\"").append(utf8(c.filtre)).append("\"/>");
    }
    // An empty mergeCells element is not valid, so it is left out entirely when there is nothing
    // to merge.
    if (!c.fusions.isEmpty()) {
        x.append("<mergeCells count=\"").append(QByteArray::number(c.fusions.size())).append("\">");
        for (const QString& f : c.fusions) {
            x.append("<mergeCell ref=\"").append(utf8(f)).append("\"/>");
        }
        x.append("</mergeCells>");
    }
    x.append(R"(<pageMargins left="0.35" right="0.35" top="0.55" bottom="0.55" header="0.2" footer="0.2"/>)");
    x.append("<pageSetup orientation=\"").append(c.paysage ? "landscape" : "portrait");
    // One page wide and, with a height of 0, as many pages long as the rows require; paper size 9
    // is A4.
    x.append(R"(" fitToWidth="1" fitToHeight="0" paperSize="9"/>)");
    x.append("</worksheet>");
    return x;
}

// The empty period of both documents: no sale, no purchase, nothing spent or lost.
bool periodeVide(const SyntheseFinanciere& s) {
    // Collections, disbursements, receivables and stock are not looked at, so a period can count
    // as empty while those figures are not zero. The amounts are compared exactly: the smallest
    // expense or loss makes the period active.
    return s.nombreVentes == 0 && s.nombreAchats == 0 && s.totalDepenses == 0.0 && s.valeurPertes == 0.0;
}

// The switch has no default, so a compiler can warn when a value is added to the enum. "Stable"
// reads the same in both languages and needs no selection.
QString tendance(TendanceFinanciere t, bool fr) {
    switch (t) {
    case TendanceFinanciere::augmentation:
        return DocumentTableauFinancier::selon(fr, "Augmentation", "Increase");
    case TendanceFinanciere::diminution:
        return DocumentTableauFinancier::selon(fr, "Diminution", "Decrease");
    case TendanceFinanciere::stable:
        break;
    }
    return QStringLiteral("Stable");
}

// The judgement on a change, kept apart from its direction, which tendance() words. Both come
// ready-made from the comparison; nothing is judged here.
QString evaluation(EvaluationFinanciere e, bool fr) {
    switch (e) {
    case EvaluationFinanciere::amelioration:
        return DocumentTableauFinancier::selon(fr, "Amélioration", "Improvement");
    case EvaluationFinanciere::degradation:
        return DocumentTableauFinancier::selon(fr, "Dégradation", "Deterioration");
    case EvaluationFinanciere::neutre:
        return DocumentTableauFinancier::selon(fr, "Neutre", "Neutral");
    case EvaluationFinanciere::stable:
        break;
    }
    return QStringLiteral("Stable");
}

// Neutral and stable share one style, so only a clear improvement or deterioration gets its own
// colour.
int styleEvaluation(EvaluationFinanciere e) {
    switch (e) {
    case EvaluationFinanciere::amelioration:
        return sAmelioration;
    case EvaluationFinanciere::degradation:
        return sDegradation;
    case EvaluationFinanciere::neutre:
    case EvaluationFinanciere::stable:
        break;
    }
    return sNeutre;
}

// Month is the result after the switch, and so also covers a value none of the cases names.
QString granularite(GranulariteFinanciere g, bool fr) {
    switch (g) {
    case GranulariteFinanciere::heure:
        return DocumentTableauFinancier::selon(fr, "Heure", "Hour");
    case GranulariteFinanciere::jour:
        return DocumentTableauFinancier::selon(fr, "Jour", "Day");
    case GranulariteFinanciere::semaine:
        return DocumentTableauFinancier::selon(fr, "Semaine", "Week");
    case GranulariteFinanciere::mois:
        break;
    }
    return DocumentTableauFinancier::selon(fr, "Mois", "Month");
}

// Day first in both languages, with the time dropped. It is text, unlike Ecriture::date, so a
// spreadsheet will not sort it as a date.
QString jour(const QDateTime& d) {
    return d.date().toString(QStringLiteral("dd/MM/yyyy"));
}

// Row numbers are fixed. Optional rows (5, 10 and 24) leave a gap when absent instead of moving
// the following ones up, which keeps the merged ranges and the dimension below valid in each case.
QByteArray feuilleSynthese(const SyntheseFinanciere& s, const EnteteTableauFinancier& e) {
    Ecriture w(e.francais);
    w.ligne(1, Ecriture::texte("A", 1, QStringLiteral("ZelVan Rozududu"), sTitre), 26);
    w.ligne(2, Ecriture::texte("A", 2, w.t("TABLEAU FINANCIER", "FINANCIAL DASHBOARD"), sSection), 22);
    w.information(4, w.t("Entreprise", "Business"), e.entreprise, sLibelle);
    // Without an establishment name the row is simply skipped. The information sheet says instead
    // that the name is not provided.
    if (!e.etablissement.isEmpty()) {
        w.information(5, w.t("Établissement", "Establishment"), e.etablissement, sLibelle);
    }
    w.information(6, w.t("Période", "Period"), e.periode);
    w.information(7, w.t("Devise", "Currency"), e.devise, sLibelle);
    // Built by hand because information() writes only text, whereas this value must be a real date
    // cell.
    w.ligne(8, Ecriture::texte("A", 8, w.t("Généré le", "Generated on"), sLibelle) +
                   Ecriture::date("B", 8, e.genereLe));
    // The note is added to the figures and does not replace them: the sections below are still
    // written, mostly with zeros.
    if (periodeVide(s)) {
        w.ligne(10,
                Ecriture::texte("A", 10,
                                w.t("Aucune activité enregistrée sur cette période.",
                                    "No activity was recorded for this period."),
                                sNote),
                24);
    }
    w.section(12, w.t("Résumé principal", "Main summary"));
    w.indicateur(13, w.t("Chiffre d’affaires", "Revenue"), s.chiffreAffaires);
    w.indicateur(14, w.t("Coût des ventes", "Cost of sales"), s.coutDesVentes);
    w.indicateur(15, w.t("Bénéfice brut", "Gross profit"), s.beneficeBrut);
    w.indicateur(16, w.t("Total des achats", "Total purchases"), s.totalAchats);
    w.indicateur(17, w.t("Total des dépenses", "Total expenses"), s.totalDepenses);
    w.indicateur(18, w.t("Bénéfice net", "Net profit"), s.beneficeNet, sBeneficeNet);
    w.section(20, w.t("Flux de trésorerie", "Cash flow"));
    w.indicateur(21, w.t("Total encaissé", "Total collected"), s.totalEncaisse);
    w.indicateur(22, w.t("Total décaissé", "Total disbursed"), s.totalDecaisse);
    w.information(23, w.t("Situation de la caisse", "Cash register status"),
                  s.caisseOuverte ? w.t("Caisse ouverte", "Register open")
                                  : w.t("Aucune caisse ouverte", "No open register"),
                  sLibelle);
    // The balance only has a meaning while a register is open, so row 24 is left out otherwise and
    // row 23 alone gives the status.
    if (s.caisseOuverte) {
        w.indicateur(24, w.t("Solde de la caisse ouverte", "Open register balance"), s.soldeCaisseOuverte);
    }
    w.section(26, w.t("Positions financières actuelles", "Current financial positions"));
    // These positions do not follow the period of the other sections, so the sheet says so right
    // above them. The height of 32 leaves room for the sentence to wrap, since merged cells do not
    // adjust the row height by themselves.
    w.ligne(27,
            Ecriture::texte("A", 27,
                            w.t("Valeurs actuelles au moment de la génération, non limitées à la période "
                                "sélectionnée.",
                                "Current values at generation time, not limited to the selected period."),
                            sNote),
            32);
    w.indicateur(28, w.t("Créances clients actives", "Active customer receivables"),
                 s.creancesClientsActives);
    w.indicateur(29, w.t("Dettes fournisseurs actives", "Active supplier debts"),
                 s.dettesFournisseursActives);
    w.indicateur(30, w.t("Valeur actuelle du stock", "Current stock value"), s.valeurStock);
    w.section(32, w.t("Activité de la période", "Period activity"));
    w.indicateurEntier(33, w.t("Nombre de ventes", "Number of sales"), s.nombreVentes);
    w.indicateurEntier(34, w.t("Nombre d’achats", "Number of purchases"), s.nombreAchats);
    w.indicateur(35, w.t("Ticket moyen", "Average sale"), s.ticketMoyen);
    // The margin arrives as a percentage and becomes a fraction for the cell: 25.3 is stored as
    // 0.253 and displayed as 25.3%.
    w.indicateurPourcentage(36, w.t("Marge brute", "Gross margin"), s.margeBrute);
    w.indicateur(37, w.t("Valeur des pertes", "Loss value"), s.valeurPertes);
    w.indicateur(38, w.t("Dépenses", "Expenses"), s.totalDepenses);
    // Reads the same fields as the main summary, without the purchases row, so the two blocks
    // cannot show different figures.
    w.section(40, w.t("Détail du bénéfice", "Profit details"));
    w.indicateur(41, w.t("Chiffre d’affaires", "Revenue"), s.chiffreAffaires);
    w.indicateur(42, w.t("Coût des ventes", "Cost of sales"), s.coutDesVentes);
    w.indicateur(43, w.t("Bénéfice brut", "Gross profit"), s.beneficeBrut);
    w.indicateur(44, w.t("Dépenses", "Expenses"), s.totalDepenses);
    w.indicateur(45, w.t("Bénéfice net", "Net profit"), s.beneficeNet, sBeneficeNet);
    // The last row written is 45. A row added after it has to extend the dimension too.
    CadreFeuille cadre;
    cadre.dimension = QStringLiteral("A1:B45");
    cadre.colonnes = {{1, 1, 38}, {2, 2, 42}};
    // Row 10 may be absent: its range is listed all the same, as the layout always has it.
    cadre.fusions = {QStringLiteral("A1:B1"),   QStringLiteral("A2:B2"),   QStringLiteral("A10:B10"),
                     QStringLiteral("A12:B12"), QStringLiteral("A20:B20"), QStringLiteral("A26:B26"),
                     QStringLiteral("A27:B27"), QStringLiteral("A32:B32"), QStringLiteral("A40:B40")};
    return documentFeuille(cadre, w.donnees());
}

// Columns B and C hold the two periods, D the change, E its direction and F the judgement on it.
// The indicator rows start at 4 and grow with the list, while rows 15 to 19 are fixed. The nine
// indicators of the switch fill rows 4 to 12, as the filter range expects; a list of twelve would
// reach row 15 and clash with the period rows.
QByteArray feuilleComparaison(const ComparaisonFinanciere& c, const EnteteTableauFinancier& e) {
    Ecriture w(e.francais);
    w.ligne(1, Ecriture::texte("A", 1, w.t("COMPARAISON DES PÉRIODES", "PERIOD COMPARISON"), sTitre), 26);
    w.ligne(3, Ecriture::texte("A", 3, w.t("Indicateur", "Indicator"), sEnteteTableau) +
                   Ecriture::texte("B", 3, w.t("Période actuelle", "Current period"), sEnteteTableau) +
                   Ecriture::texte("C", 3, w.t("Période précédente", "Previous period"), sEnteteTableau) +
                   Ecriture::texte("D", 3, w.t("Variation", "Change"), sEnteteTableau) +
                   Ecriture::texte("E", 3, w.t("Tendance", "Trend"), sEnteteTableau) +
                   Ecriture::texte("F", 3, w.t("Évaluation", "Evaluation"), sEnteteTableau));
    int numero = 4;
    for (const IndicateurFinancierCompare i : indicateursFinanciersCompares) {
        QString libelle;
        // Defaults for an amount of money. Only the counts and the margin change the style, and
        // only the margin changes the divisor.
        int style = sMontant;
        double diviseur = 1.0;
        // Picks the label and number format only; the values come from variation(). An indicator
        // added to the list but not here would still get its row, with a blank label and a
        // currency format.
        switch (i) {
        case IndicateurFinancierCompare::chiffreAffaires:
            libelle = w.t("Chiffre d’affaires", "Revenue");
            break;
        case IndicateurFinancierCompare::beneficeBrut:
            libelle = w.t("Bénéfice brut", "Gross profit");
            break;
        case IndicateurFinancierCompare::beneficeNet:
            libelle = w.t("Bénéfice net", "Net profit");
            break;
        case IndicateurFinancierCompare::achats:
            libelle = w.t("Achats", "Purchases");
            break;
        case IndicateurFinancierCompare::depenses:
            libelle = w.t("Dépenses", "Expenses");
            break;
        case IndicateurFinancierCompare::nombreVentes:
            libelle = w.t("Nombre de ventes", "Number of sales");
            style = sEntier;
            break;
        case IndicateurFinancierCompare::nombreAchats:
            libelle = w.t("Nombre d’achats", "Number of purchases");
            style = sEntier;
            break;
        case IndicateurFinancierCompare::ticketMoyen:
            libelle = w.t("Ticket moyen", "Average sale");
            break;
        case IndicateurFinancierCompare::margeBrute:
            libelle = w.t("Marge brute", "Gross margin");
            style = sPourcentage;
            // The margin is held in percent while the percentage format multiplies by 100 on
            // display. Without this, 25.3 would appear as 2530.0%.
            diviseur = 100.0;
            break;
        }
        // Every indicator has its entry: variation() stops the export on a missing one.
        const VariationFinanciere& v = c.variation(i);
        // The change in D is a percentage for amounts and counts alike, so it is divided by 100
        // whatever the indicator: 12.5 becomes 0.125 and shows as 12.5%. F takes its colour from
        // the same evaluation as its wording.
        w.ligne(numero, Ecriture::texte("A", numero, libelle, sLibelle) +
                            Ecriture::nombre("B", numero, v.valeurActuelle / diviseur, style) +
                            Ecriture::nombre("C", numero, v.valeurPrecedente / diviseur, style) +
                            Ecriture::nombre("D", numero, v.pourcentage / 100.0, sPourcentage) +
                            Ecriture::texte("E", numero, tendance(v.tendance, e.francais), sLibelle) +
                            Ecriture::texte("F", numero, evaluation(v.evaluation, e.francais),
                                            styleEvaluation(v.evaluation)));
        ++numero;
    }
    // The days are written as text in a sentence; the same bounds of the current period appear as
    // real date cells on the information sheet. The spaces belong to the translated pieces and
    // must be kept in both languages.
    const auto intervalle = [&](const SyntheseFinanciere& s) {
        return w.t("Du ", "From ") + jour(s.dateDebut) + w.t(" au ", " to ") + jour(s.dateFin);
    };
    w.information(15, w.t("Période actuelle", "Current period"), intervalle(c.actuelle));
    w.information(16, w.t("Période précédente", "Previous period"), intervalle(c.precedente));
    w.ligne(18, Ecriture::texte("A", 18, w.t("RÉSUMÉ AUTOMATIQUE", "AUTOMATIC SUMMARY"), sSection));
    // The summary comes already written in the comparison, so the language chosen for this
    // document does not translate it. Merged cells do not fit their height to the text, hence the
    // explicit 52.
    w.ligne(19, Ecriture::texte("A", 19, c.resume, sNote), 52);
    CadreFeuille cadre;
    cadre.dimension = QStringLiteral("A1:F19");
    // Keeps the title and the column headings, which end at row 3, in view.
    cadre.lignesFigees = 3;
    cadre.colonnes = {{1, 1, 28}, {2, 4, 20}, {5, 6, 18}};
    // Heading row 3 plus nine indicators, 3 + 9 = 12. The period and summary rows stay outside, so
    // filtering the table does not treat them as data.
    cadre.filtre = QStringLiteral("A3:F12");
    cadre.fusions = {QStringLiteral("A1:F1"), QStringLiteral("B15:F15"), QStringLiteral("B16:F16"),
                     QStringLiteral("A18:F18"), QStringLiteral("A19:F19")};
    cadre.paysage = true;
    return documentFeuille(cadre, w.donnees());
}

// One row per point of the series, in the order received, below headings on row 4. Unlike the
// other sheets its length varies, so its dimension and filter ranges are computed from the number
// of points.
QByteArray feuilleEvolution(const SerieFinanciereResultat& serie, const EnteteTableauFinancier& e) {
    Ecriture w(e.francais);
    w.ligne(1, Ecriture::texte("A", 1, w.t("ÉVOLUTION FINANCIÈRE", "FINANCIAL TREND"), sTitre), 26);
    w.ligne(2, Ecriture::texte("A", 2, w.t("Granularité", "Granularity"), sLibelle) +
                   Ecriture::texte("B", 2, granularite(serie.granularite, e.francais), sLibelle));
    // The currency is put in the headings, for instance "Achats (FCFA)", in addition to the one
    // shown by the cells' format.
    const QString unite = QStringLiteral(" (") + e.devise + QLatin1Char(')');
    const struct {
        // Ties a column to its heading. The order of the entries matters as well: the values of
        // each point are matched to them by position.
        const char* colonne;
        const char* fr;
        const char* en;
    } montants[] = {{"C", "Chiffre d’affaires", "Revenue"}, {"D", "Coût des ventes", "Cost of sales"},
                    {"E", "Bénéfice brut", "Gross profit"}, {"F", "Bénéfice net", "Net profit"},
                    {"G", "Achats", "Purchases"},           {"H", "Dépenses", "Expenses"},
                    {"I", "Encaissements", "Collections"},  {"J", "Décaissements", "Disbursements"}};
    QByteArray entetes =
        Ecriture::texte("A", 4, w.t("Début de l’intervalle", "Interval start"), sEnteteTableau) +
        Ecriture::texte("B", 4, w.t("Étiquette", "Label"), sEnteteTableau);
    for (const auto& m : montants) {
        entetes += Ecriture::texte(m.colonne, 4, w.t(m.fr, m.en) + unite, sEnteteTableau);
    }
    w.ligne(4, entetes);
    int numero = 5;
    for (const PointSerieFinanciere& p : serie.points) {
        // Must keep the order of montants: the value at index 2, the gross profit, goes to the
        // column of the third entry, E. Swapping two values here would put them under the wrong
        // heading without any error.
        const double valeurs[] = {p.chiffreAffaires, p.coutDesVentes, p.beneficeBrut,  p.beneficeNet,
                                  p.achats,          p.depenses,      p.encaissements, p.decaissements};
        QByteArray cellules = Ecriture::date("A", numero, p.debut) +
                              Ecriture::texte("B", numero,
                                              TableauFinancierExcelService::libelleIntervalle(
                                                  p.debut, serie.granularite, e.francais),
                                              sLibelle);
        // 8 is the length of both arrays. A further amount needs an entry in each, this bound, and
        // the J that ends the ranges and column widths below.
        for (int i = 0; i < 8; ++i) {
            cellules += Ecriture::nombre(montants[i].colonne, numero, valeurs[i], sMontant);
        }
        w.ligne(numero, cellules);
        ++numero;
    }
    // Four rows precede the points, so 31 points occupy rows 5 to 35 and the last row is 31 + 4 =
    // 35. An empty series gives 4, and the ranges then stop at the headings.
    const QString derniere = QString::number(serie.points.size() + 4);
    CadreFeuille cadre;
    cadre.dimension = QStringLiteral("A1:J") + derniere;
    cadre.lignesFigees = 4;
    cadre.colonnes = {{1, 1, 21}, {2, 2, 22}, {3, 10, 21}};
    cadre.filtre = QStringLiteral("A4:J") + derniere;
    cadre.fusions = {QStringLiteral("A1:J1")};
    cadre.paysage = true;
    return documentFeuille(cadre, w.donnees());
}

// Identifies the document on a sheet of its own: who, which period, which currency, when. The
// period bounds come from the comparison and the granularity from the series; preparer has already
// checked that the two cover the same range.
QByteArray feuilleInformations(const ComparaisonFinanciere& c, const SerieFinanciereResultat& serie,
                               const EnteteTableauFinancier& e) {
    Ecriture w(e.francais);
    w.ligne(1, Ecriture::texte("A", 1, w.t("INFORMATIONS DU DOCUMENT", "DOCUMENT INFORMATION"), sTitre), 26);
    w.information(3, QStringLiteral("Application"), QStringLiteral("ZelVan Rozududu"));
    w.information(4, w.t("Type de document", "Document type"),
                  w.t("Tableau financier", "Financial dashboard"));
    w.information(5, w.t("Entreprise", "Business"), e.entreprise);
    // The row is kept even without a name, unlike on the summary sheet, with a wording that makes
    // the absence explicit.
    w.information(6, w.t("Établissement", "Establishment"),
                  e.etablissement.isEmpty() ? w.t("Non renseigné", "Not provided") : e.etablissement);
    // The bounds are real date cells, time included, so they can be used in calculations; the
    // period label below is free text.
    w.ligne(7, Ecriture::texte("A", 7, w.t("Début de période", "Period start"), sLibelle) +
                   Ecriture::date("B", 7, c.actuelle.dateDebut));
    w.ligne(8, Ecriture::texte("A", 8, w.t("Fin de période", "Period end"), sLibelle) +
                   Ecriture::date("B", 8, c.actuelle.dateFin));
    w.information(9, w.t("Libellé de période", "Period label"), e.periode);
    w.information(10, w.t("Devise", "Currency"), e.devise);
    w.information(11, w.t("Granularité", "Granularity"), granularite(serie.granularite, e.francais));
    w.ligne(12, Ecriture::texte("A", 12, w.t("Date et heure de génération", "Generation date and time"),
                                sLibelle) +
                    Ecriture::date("B", 12, e.genereLe));
    w.ligne(14,
            Ecriture::texte("A", 14,
                            w.t("Les créances, dettes, la valeur du stock et le solde de caisse sont des "
                                "positions actuelles au moment de l’export.",
                                "Receivables, debts, stock value and cash balance are current positions at "
                                "export time."),
                            sNote),
            42);
    CadreFeuille cadre;
    cadre.dimension = QStringLiteral("A1:B14");
    cadre.colonnes = {{1, 1, 34}, {2, 2, 55}};
    cadre.fusions = {QStringLiteral("A1:B1"), QStringLiteral("A14:B14")};
    return documentFeuille(cadre, w.donnees());
}

// Writes the style sheet whose lists are addressed by position: cells point into cellXfs, whose
// entries point into the fonts, fills and borders above them. Adding an item at the end of a list
// is harmless if its count follows; inserting one shifts the indexes used further down.
QByteArray stylesXml(const EnteteTableauFinancier& e) {
    QByteArray x(entetePartie);
    x.append("\n<styleSheet xmlns=\"").append(espaceMain).append("\">");
    // Custom number formats start at 164, the lower ids being reserved for built-in ones such as 0
    // (general) and 1 (whole number), which the table below also uses.
    x.append("<numFmts count=\"3\"><numFmt numFmtId=\"164\" formatCode=\"");
    // The currency goes between quotes in the format so its letters are taken as text, not as
    // format codes. With FCFA the code is #,##0 "FCFA", and xmlAttribut turns the quotes into
    // &quot; so they do not close the attribute. Decimals are hidden on display but remain in the
    // cell.
    x.append(utf8(
        TableauFinancierExcelService::xmlAttribut(QStringLiteral("#,##0 \"") + e.devise + QLatin1Char('"'))));
    x.append(
        R"("/><numFmt numFmtId="165" formatCode="0.0%"/><numFmt numFmtId="166" formatCode="dd/mm/yyyy hh:mm"/></numFmts>)");
    // By index: 0 ordinary text, 1 white title, 2 white heading, 3 bold text. Fonts 1 and 2 are
    // only readable on the dark fills they are paired with below.
    x.append(R"(<fonts count="4">)"
             R"(<font><sz val="11"/><name val="Calibri"/><family val="2"/></font>)"
             R"(<font><b/><sz val="15"/><color rgb="FFFFFFFF"/><name val="Calibri"/><family val="2"/></font>)"
             R"(<font><b/><sz val="11"/><color rgb="FFFFFFFF"/><name val="Calibri"/><family val="2"/></font>)"
             R"(<font><b/><sz val="11"/><name val="Calibri"/><family val="2"/></font>)"
             R"(</fonts>)");
    // Excel reserves the first two fills for "none" and "gray125", so the sheet's own colours can
    // only start at index 2.
    x.append(R"(<fills count="7"><fill><patternFill patternType="none"/></fill>)"
             R"(<fill><patternFill patternType="gray125"/></fill>)");
    // These take indexes 2 to 6 in this order: 2 title and table headings, 3 sections, 4
    // improvement and net profit, 5 deterioration, 6 notes and neutral. With the two reserved
    // fills they make the declared count of 7.
    for (const char* couleur : {"FF0E1B2E", "FF1565C0", "FFE8F5E9", "FFFFEBEE", "FFF3F4F6"}) {
        x.append(R"(<fill><patternFill patternType="solid"><fgColor rgb=")").append(couleur);
        x.append(R"("/><bgColor indexed="64"/></patternFill></fill>)");
    }
    x.append("</fills>");
    // Border 0 is empty and border 1 a thin line on the four sides; only the default, title and
    // section styles go without the line.
    x.append(R"(<borders count="2"><border><left/><right/><top/><bottom/><diagonal/></border>)"
             R"(<border><left style="thin"><color rgb="FFD7DEE8"/></left>)"
             R"(<right style="thin"><color rgb="FFD7DEE8"/></right>)"
             R"(<top style="thin"><color rgb="FFD7DEE8"/></top>)"
             R"(<bottom style="thin"><color rgb="FFD7DEE8"/></bottom><diagonal/></border></borders>)");
    x.append(
        R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)");
    // Number format, font, fill, border and the alignment's attributes (empty: none).
    const struct {
        int format;
        int police;
        int fond;
        int bordure;
        const char* alignement;
    } styles[] = {
        {0, 0, 0, 0, ""},
        {0, 1, 2, 0, R"(horizontal="center" vertical="center")"},
        {0, 2, 3, 0, ""},
        {0, 2, 2, 1, R"(horizontal="center" vertical="center" wrapText="1")"},
        {0, 0, 0, 1, R"(vertical="center" wrapText="1")"},
        {164, 0, 0, 1, R"(horizontal="right" vertical="center")"},
        {1, 0, 0, 1, R"(horizontal="right" vertical="center")"},
        {165, 0, 0, 1, R"(horizontal="right" vertical="center")"},
        {166, 0, 0, 1, ""},
        {0, 0, 6, 1, R"(vertical="top" wrapText="1")"},
        {0, 3, 4, 1, ""},
        {0, 3, 5, 1, ""},
        {0, 3, 6, 1, ""},
        {164, 3, 4, 1, R"(horizontal="right")"},
    };
    // The count must equal the number of rows in styles, and the rows must follow the Style enum:
    // sMontant is 5, so the sixth row carries format 164. The last one, sBeneficeNet, is 13, which
    // makes 14 entries.
    x.append("<cellXfs count=\"14\">");
    for (const auto& s : styles) {
        x.append("<xf numFmtId=\"").append(QByteArray::number(s.format)).append("\" fontId=\"");
        x.append(QByteArray::number(s.police)).append("\" fillId=\"").append(QByteArray::number(s.fond));
        x.append("\" borderId=\"").append(QByteArray::number(s.bordure)).append("\" xfId=\"0\"");
        // The apply flag of exactly what the style sets.
        if (s.format != 0) {
            x.append(" applyNumberFormat=\"1\"");
        }
        if (s.police != 0) {
            x.append(" applyFont=\"1\"");
        }
        if (s.fond != 0) {
            x.append(" applyFill=\"1\"");
        }
        if (s.bordure != 0) {
            x.append(" applyBorder=\"1\"");
        }
        // An alignment is a child element, so the xf tag stays open for it; a style without one
        // closes at once.
        if (*s.alignement) {
            x.append(" applyAlignment=\"1\"><alignment ").append(s.alignement).append("/></xf>");
        } else {
            x.append("/>");
        }
    }
    x.append("</cellXfs>");
    x.append(R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
             R"(<dxfs count="0"/><tableStyles count="0" defaultTableStyle="TableStyleMedium2" )"
             R"(defaultPivotStyle="PivotStyleLight16"/></styleSheet>)");
    return x;
}

// The names in sheet order, shared by the workbook and the application properties so that both
// agree. Excel limits a sheet name to 31 characters and forbids some, such as / and ?, which a new
// translation must respect. The number of sheets, four, is also written out in the content types,
// the relationships, the application properties and the list of parts.
QStringList nomsFeuilles(bool fr) {
    return {DocumentTableauFinancier::selon(fr, "Synthèse", "Summary"),
            DocumentTableauFinancier::selon(fr, "Comparaison", "Comparison"),
            DocumentTableauFinancier::selon(fr, "Évolution", "Trend"),
            DocumentTableauFinancier::selon(fr, "Informations", "Information")};
}

// Declares the sheets and their tab order. A name reaches its content through its id: the third
// name has rId3, which relationsClasseur points to sheet3.xml.
QByteArray classeurXml(bool fr) {
    QByteArray x(entetePartie);
    x.append("\n<workbook xmlns=\"")
        .append(espaceMain)
        .append("\" xmlns:r=\"")
        .append(typeRelations)
        .append("\">");
    x.append(
        R"(<bookViews><workbookView xWindow="0" yWindow="0" windowWidth="16384" windowHeight="8192"/></bookViews>)");
    x.append("<sheets>");
    const QStringList noms = nomsFeuilles(fr);
    // The relationship ids must be those of relationsClasseur, where rId1 to rId4 are the sheets.
    // rId5 is already taken there by the styles.
    for (int i = 0; i < noms.size(); ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        x.append("<sheet name=\"").append(utf8(TableauFinancierExcelService::xmlAttribut(noms[i])));
        x.append("\" sheetId=\"").append(n).append("\" r:id=\"rId").append(n).append("\"/>");
    }
    x.append(R"(</sheets><calcPr calcId="191029"/></workbook>)");
    return x;
}

QByteArray proprietesDocumentXml(const EnteteTableauFinancier& e) {
    // The properties carry the moment in UTC with a Z, whereas the sheets show it as the clock
    // reads: 14:30 at one hour ahead of UTC is written here as 13:30. Creation and last change are
    // the same instant, since the file is made in one go.
    const QDateTime utc = e.genereLe.toUTC();
    const QByteArray quand = utf8(utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z'));
    QByteArray x(entetePartie);
    x.append(
        "\n<cp:coreProperties "
        R"(xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
        R"(xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" )"
        R"(xmlns:dcmitype="http://purl.org/dc/dcmitype/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)");
    x.append(
        "<dc:creator>ZelVan Rozududu</dc:creator><cp:lastModifiedBy>ZelVan Rozududu</cp:lastModifiedBy>");
    x.append("<dc:title>")
        .append(texteXml(
            DocumentTableauFinancier::selon(e.francais, "Tableau financier", "Financial dashboard")));
    x.append("</dc:title><dc:subject>");
    x.append(texteXml(DocumentTableauFinancier::selon(e.francais, "Export financier", "Financial export")));
    x.append("</dc:subject>");
    x.append(R"(<dcterms:created xsi:type="dcterms:W3CDTF">)").append(quand).append("</dcterms:created>");
    x.append(R"(<dcterms:modified xsi:type="dcterms:W3CDTF">)").append(quand).append("</dcterms:modified>");
    x.append("</cp:coreProperties>");
    return x;
}

// The heading pair gives a label and the number of sheets, and TitlesOfParts then lists their
// names. Both written sizes of 4 must match the list from nomsFeuilles.
QByteArray proprietesApplicationXml(bool fr) {
    QByteArray x(entetePartie);
    x.append("\n<Properties "
             R"(xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties" )"
             R"(xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">)");
    x.append("<Application>ZelVan Rozududu</Application>");
    x.append(R"(<HeadingPairs><vt:vector size="2" baseType="variant"><vt:variant><vt:lpstr>)");
    x.append(texteXml(DocumentTableauFinancier::selon(fr, "Feuilles de calcul", "Worksheets")));
    x.append("</vt:lpstr></vt:variant><vt:variant><vt:i4>4</vt:i4></vt:variant></vt:vector></HeadingPairs>");
    x.append(R"(<TitlesOfParts><vt:vector size="4" baseType="lpstr">)");
    for (const QString& nom : nomsFeuilles(fr)) {
        x.append("<vt:lpstr>").append(texteXml(nom)).append("</vt:lpstr>");
    }
    x.append("</vt:vector></TitlesOfParts><Company>ZelVan Rozududu</Company><AppVersion>1.0</AppVersion>");
    x.append("</Properties>");
    return x;
}

// Tells the reader what each part of the package is. The default for "xml" is too general for a
// workbook, a sheet or a style sheet, so these have their own entry by absolute path; a part
// renamed in parties() must be renamed here too.
QByteArray typesContenu() {
    QByteArray x(entetePartie);
    x.append(
        R"(
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
        R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)");
    // Same sheet numbers as in parties() and relationsClasseur. A sheet without its entry would be
    // taken for ordinary XML.
    for (int i = 1; i <= 4; ++i) {
        x.append(R"(<Override PartName="/xl/worksheets/sheet)").append(QByteArray::number(i));
        x.append(
            R"(.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)");
    }
    x.append(
        R"(<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>)"
        R"(<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>)"
        R"(</Types>)");
    return x;
}

// The entry point of the package: a reader opens this part first to find the workbook and the two
// property parts. Targets are relative to the root of the package.
QByteArray relationsPaquet() {
    QByteArray x(entetePartie);
    x.append("\n<Relationships xmlns=\"").append(espaceRelationsPaquet).append("\">");
    x.append(
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
        R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>)"
        R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="docProps/app.xml"/>)"
        R"(</Relationships>)");
    return x;
}

// Links the ids used in the workbook to the files. Targets are relative to the xl folder, so
// "styles.xml" means xl/styles.xml.
QByteArray relationsClasseur() {
    QByteArray x(entetePartie);
    x.append("\n<Relationships xmlns=\"").append(espaceRelationsPaquet).append("\">");
    for (int i = 1; i <= 4; ++i) {
        const QByteArray n = QByteArray::number(i);
        x.append("<Relationship Id=\"rId").append(n).append("\" Type=\"").append(typeRelations);
        x.append("/worksheet\" Target=\"worksheets/sheet").append(n).append(".xml\"/>");
    }
    // The styles come after the four sheets. No cell or sheet names this id: the reader finds the
    // style sheet by the relationship's type.
    x.append("<Relationship Id=\"rId5\" Type=\"").append(typeRelations);
    x.append("/styles\" Target=\"styles.xml\"/></Relationships>");
    return x;
}

} // namespace

TableauFinancierExcelService::TableauFinancierExcelService(PermissionAuthorizer& autorisations,
                                                           EnterpriseContextService& contexte,
                                                           DatabaseHelper& database, Horloge& horloge,
                                                           DocumentShareService& partage, AuditWriter& audit)
    : m_autorisations(autorisations), m_contexte(contexte), m_database(database), m_horloge(horloge),
      m_partage(partage), m_audit(audit) {}

// The rights and then the range are checked before anything is composed, so a refusal leaves no
// partial file. The result holds its own bytes and texts, and can be shared or logged later
// without the figures it was built from.
FichierTableauFinancier TableauFinancierExcelService::preparer(const ComparaisonFinanciere& comparaison,
                                                               const QString& devise,
                                                               const QString& libellePeriode,
                                                               const SerieFinanciereResultat& serie,
                                                               bool francais) {
    DocumentTableauFinancier::exigerDroits(m_autorisations);
    DocumentTableauFinancier::verifierPlage(comparaison, serie);
    // Read once and reused for the header and the file name, so the time in the name agrees with
    // the generation time shown in the sheets.
    const QDateTime maintenant = m_horloge.maintenant();
    const EnteteTableauFinancier entete = DocumentTableauFinancier::entete(
        m_contexte, m_database, devise, libellePeriode, maintenant, francais);
    FichierTableauFinancier f;
    f.octets = classeur(comparaison, serie, entete);
    f.nomFichier = nomFichier(comparaison.actuelle, maintenant);
    f.mime = mime();
    // The label as cleaned for the header, not the parameter as received: this is the one reused
    // in the share subject and the audit entry.
    f.libellePeriode = entete.periode;
    f.francais = francais;
    return f;
}

// The rights are checked again because sharing is a separate call and may come well after the file
// was prepared. The share service's answer is returned unchanged, and no audit entry is written
// here.
std::optional<QString> TableauFinancierExcelService::partager(const FichierTableauFinancier& fichier) {
    DocumentTableauFinancier::exigerDroits(m_autorisations);
    const QString titre =
        DocumentTableauFinancier::selon(fichier.francais, "Tableau financier", "Financial dashboard");
    DocumentPartage d;
    d.octets = fichier.octets;
    d.nomFichier = fichier.nomFichier;
    d.mime = fichier.mime;
    // Uses the language the file was built in, kept with it, so that the message matches the
    // document even if the display language has changed since.
    d.sujet = titre + QStringLiteral(" - ") + fichier.libellePeriode;
    d.texte = d.sujet;
    return m_partage.partager(d);
}

// Neither preparer nor partager calls this, so the caller decides when the export is logged. The
// description is in French whatever the language of the file.
void TableauFinancierExcelService::journaliser(const FichierTableauFinancier& fichier) {
    m_audit.enregistrerSilencieusement(QStringLiteral("export_tableau_financier_excel"),
                                       QStringLiteral("Export Excel du tableau financier : ") +
                                           fichier.libellePeriode + QStringLiteral(" (") +
                                           fichier.nomFichier + QLatin1Char(')'),
                                       QStringLiteral("tableau_financier"));
}

// The days come from the period shown and the time from the moment of the export. At 14:30:05 the
// name ends in "_143005.xlsx", so two exports of the same period get different names unless made
// at the same time of day to the second.
QString TableauFinancierExcelService::nomFichier(const SyntheseFinanciere& actuelle,
                                                 const QDateTime& maintenant) {
    return QStringLiteral("tableau_financier_") + DocumentTableauFinancier::joursFichier(actuelle) +
           QLatin1Char('_') + maintenant.time().toString(QStringLiteral("HHmmss")) + QStringLiteral(".xlsx");
}

// Pairs each path inside the package with its bytes. The paths must match the targets of the
// relationships and the entries of the content types, and sheet1 to sheet4 must follow the order
// of nomsFeuilles, or a tab would open on another sheet's content. The summary sheet receives only
// the current period.
QList<std::pair<QString, QByteArray>>
TableauFinancierExcelService::parties(const ComparaisonFinanciere& c, const SerieFinanciereResultat& serie,
                                      const EnteteTableauFinancier& e) {
    return {
        {QStringLiteral("[Content_Types].xml"), typesContenu()},
        {QStringLiteral("_rels/.rels"), relationsPaquet()},
        {QStringLiteral("docProps/app.xml"), proprietesApplicationXml(e.francais)},
        {QStringLiteral("docProps/core.xml"), proprietesDocumentXml(e)},
        {QStringLiteral("xl/workbook.xml"), classeurXml(e.francais)},
        {QStringLiteral("xl/_rels/workbook.xml.rels"), relationsClasseur()},
        {QStringLiteral("xl/styles.xml"), stylesXml(e)},
        {QStringLiteral("xl/worksheets/sheet1.xml"), feuilleSynthese(c.actuelle, e)},
        {QStringLiteral("xl/worksheets/sheet2.xml"), feuilleComparaison(c, e)},
        {QStringLiteral("xl/worksheets/sheet3.xml"), feuilleEvolution(serie, e)},
        {QStringLiteral("xl/worksheets/sheet4.xml"), feuilleInformations(c, serie, e)},
    };
}

// Adds the parts in the order parties() lists them. The archive is given the header's moment, not
// a new reading of the clock.
QByteArray TableauFinancierExcelService::classeur(const ComparaisonFinanciere& c,
                                                  const SerieFinanciereResultat& serie,
                                                  const EnteteTableauFinancier& e) {
    PaquetZip paquet;
    for (const auto& [nom, octets] : parties(c, serie, e)) {
        paquet.ajouter(nom, octets);
    }
    return paquet.generer(e.genereLe);
}

// Days go in the whole part and the time of day in the fraction. Counting from 30 December 1899
// matches Excel's serials from 1 March 1900 on: that day is 61, and at 18:00 the result is 61.75,
// since 64,800,000 of 86,400,000 milliseconds is 0.75.
double TableauFinancierExcelService::dateExcel(const QDateTime& moment) {
    // The fields as shown, whatever zone the value carries: the series walks its intervals on
    // the wall clock, and the serial is the date and time a person reads.
    const qint64 jours = QDate(1899, 12, 30).daysTo(moment.date());
    return static_cast<double>(jours) +
           static_cast<double>(moment.time().msecsSinceStartOfDay()) / 86400000.0;
}

// Names an interval by its start alone. An hour starting at 09:00 gives the day followed by "09
// h", and a month only its number and year. A week shows the start it was given, without moving it
// to a particular weekday.
QString TableauFinancierExcelService::libelleIntervalle(const QDateTime& debut, GranulariteFinanciere g,
                                                        bool francais) {
    switch (g) {
    case GranulariteFinanciere::heure:
        return jour(debut) + QLatin1Char(' ') + debut.time().toString(QStringLiteral("HH")) +
               QStringLiteral(" h");
    case GranulariteFinanciere::jour:
        return jour(debut);
    case GranulariteFinanciere::semaine:
        return DocumentTableauFinancier::selon(francais, "Semaine du ", "Week of ") + jour(debut);
    case GranulariteFinanciere::mois:
        break;
    }
    return debut.date().toString(QStringLiteral("MM/yyyy"));
}

// The ampersand has to be replaced first: done last, it would also hit the entities just produced
// and turn &lt; into &amp;lt;.
QString TableauFinancierExcelService::xml(const QString& texte) {
    QString r = texte;
    r.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    r.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    r.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return r;
}

// Quotes are replaced after the call to xml(), for the same reason: the other way round, the & of
// &quot; would be escaped again. Unlike texteXml this does not drop characters that XML forbids,
// so it relies on texts already rid of them, as those of the header are.
QString TableauFinancierExcelService::xmlAttribut(const QString& texte) {
    QString r = xml(texte);
    r.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    r.replace(QLatin1Char('\''), QStringLiteral("&apos;"));
    return r;
}

} // namespace zelvan
