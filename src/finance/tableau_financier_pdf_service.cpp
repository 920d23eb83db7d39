/*
 * Lays out the financial dashboard of one period as an A4 PDF, then shares it and records the
 * export. The request is checked for rights and for matching ranges, a page header is built from
 * the context and the clock, and the figures are turned into a list of blocks that PdfFlow renders
 * to bytes. Those bytes travel with their name, type and period label in one file object, which
 * the sharing and the audit steps read back without recomputing anything. The number, date and
 * interval formatters at the end keep no state and supply the text of the cells.
 */
#include "finance/tableau_financier_pdf_service.h"

#include "core/audit_writer.h"
#include "core/horloge.h"
#include "platform/document_share_service.h"
#include "printing/classeur_xlsx.h"
#include "printing/pdf_flow.h"

#include <cmath>

namespace zelvan {

namespace {

// The palette. This dark blue colours the page band, the section titles, the comparison summary
// and the heads of the last two tables; the grey blue below it heads the others.
const QColor bleuFonce(0x0D, 0x47, 0xA1);
const QColor grisBleu(0x37, 0x47, 0x4F);
const QColor texteInformation(0x45, 0x5A, 0x64);
const QColor fondInformation(0xEC, 0xEF, 0xF1);
const QColor bordInformation(0xB0, 0xBE, 0xC5);
const QColor grille(0xE0, 0xE0, 0xE0);
const QColor fondImpair(0xF5, 0xF5, 0xF5);
const QColor separateurEntete(0x90, 0xA4, 0xAE);
const QColor filetPied(0xBD, 0xBD, 0xBD);
const QColor textePied(0x61, 0x61, 0x61);

// NaN and the infinities become 0, because std::llround has no defined result for them. The
// formatters pass their doubles through here before rounding or casting.
double fini(double v) {
    return std::isfinite(v) ? v : 0.0;
}

// The document's blocks, in the language of the export.
class Corps {
public:
    // Collects the blocks in call order, so the sequence of calls in document() is the reading
    // order of the pages.
    Corps(const EnteteTableauFinancier& e) : m_e(e) {}

    // Both wordings are given at each call and the header's language flag picks one, so a label
    // cannot exist in one language only.
    QString t(const char* fr, const char* en) const {
        return DocumentTableauFinancier::selon(m_e.francais, fr, en);
    }
    QString montant(double v) const { return TableauFinancierPdfService::montant(v, m_e.devise); }

    // The gap above (14) is larger than the one below (6), which ties a title to the content that
    // follows it rather than to the preceding table.
    void titreSection(const QString& titre) {
        m_blocs << EspacePdf{14};
        TextePdf texte{titre, 13, true};
        texte.couleur = bleuFonce;
        m_blocs << texte << EspacePdf{6};
    }
    // A framed note, made as a table of one column and one row without a header. The background is
    // therefore given as the colour of odd rows, and the padding is wider than in the data tables.
    void information(const QString& texte, const QColor& couleur = texteInformation) {
        TableauPdf boite;
        boite.largeurs = {1};
        TextePdf p{ClasseurXlsx::retirerHorsXml(texte), 9.5};
        p.couleur = couleur;
        boite.lignes = {{CellulePdf(p)}};
        boite.fondLignesImpaires = fondInformation;
        boite.bordures = true;
        boite.couleurBordures = bordInformation;
        boite.remplissage = 8;
        m_blocs << boite << EspacePdf{7};
    }
    // Rows of [label, value…]: the first column on the left, the others on the right.
    void tableau(const QList<double>& largeurs, const QStringList& entetes, const QColor& fondEntete,
                 double tailleEntete, double tailleCorps, const QList<QStringList>& lignes) {
        // Widths, headers and the cells of each row are matched by position, so a column added to
        // a table has to be added in all three places. The cells arrive as finished text: no
        // number is formatted here.
        TableauPdf table;
        table.largeurs = largeurs;
        table.fondEntete = fondEntete;
        table.bordures = true;
        table.couleurBordures = grille;
        table.fondLignesImpaires = fondImpair;
        table.remplissage = 3.5;
        for (int i = 0; i < entetes.size(); ++i) {
            // Header cells take the same alignment as the body cells under them, and white text
            // because both header fills in use are dark.
            TextePdf p{entetes[i], tailleEntete, true, i == 0 ? Qt::AlignLeft : Qt::AlignRight};
            p.couleur = Qt::white;
            table.entete << CellulePdf(p);
        }
        for (const QStringList& ligne : lignes) {
            QList<CellulePdf> cellules;
            for (int i = 0; i < ligne.size(); ++i) {
                cellules << CellulePdf(
                    TextePdf{ligne[i], tailleCorps, false, i == 0 ? Qt::AlignLeft : Qt::AlignRight});
            }
            table.lignes << cellules;
        }
        m_blocs << table;
    }
    // The two-column layout shared by the summary sections. Rows come already formatted, which
    // lets one table mix amounts, counts, percentages and plain sentences.
    void tableauTexte(const QList<QStringList>& lignes) {
        tableau({1.6, 1}, {t("Indicateur", "Indicator"), t("Valeur", "Value")}, grisBleu, 9, 9, lignes);
    }
    // For tables made of amounts only: each value gets the currency through montant() and the rows
    // then go to tableauTexte().
    void tableauMontants(const QList<std::pair<QString, double>>& lignes) {
        QList<QStringList> textes;
        for (const auto& [libelle, valeur] : lignes) {
            textes << QStringList{libelle, montant(valeur)};
        }
        tableauTexte(textes);
    }

    QList<BlocPdf> blocs() const { return m_blocs; }

private:
    // Held by reference, so the header must outlive this object. In document() it is a parameter
    // and does.
    const EnteteTableauFinancier& m_e;
    QList<BlocPdf> m_blocs;
};

// The band is a table with a header row and no body, its three paragraphs stacked in one cell. The
// establishment line is left out when its name is empty, instead of showing a label with nothing
// after it.
QList<BlocPdf> enteteDePage(const EnteteTableauFinancier& e) {
    const auto t = [&](const char* fr, const char* en) {
        return DocumentTableauFinancier::selon(e.francais, fr, en);
    };
    TableauPdf bande;
    bande.largeurs = {1};
    bande.fondEntete = bleuFonce;
    bande.remplissage = 14;
    TextePdf nom{QStringLiteral("ZelVan Rozududu"), 17, true};
    nom.couleur = Qt::white;
    // A 3-point gap between the two lines, as an empty paragraph of that height.
    TextePdf ecart{QString(), 2.6};
    TextePdf titre{t("TABLEAU FINANCIER", "FINANCIAL DASHBOARD"), 11};
    titre.couleur = Qt::white;
    CellulePdf cellule;
    cellule.paragraphes = {nom, ecart, titre};
    bande.entete = {cellule};
    QList<BlocPdf> blocs{bande, EspacePdf{10}, TextePdf{e.entreprise, 13, true}};
    if (!e.etablissement.isEmpty()) {
        blocs << TextePdf{t("Établissement : ", "Establishment: ") + e.etablissement};
    }
    blocs << TextePdf{t("Période : ", "Period: ") + e.periode}
          << TextePdf{t("Devise : ", "Currency: ") + e.devise}
          << TextePdf{t("Généré le ", "Generated on ") +
                      TableauFinancierPdfService::dateHeure(e.genereLe, e.francais)}
          << SeparateurPdf{0.8, separateurEntete} << EspacePdf{4};
    return blocs;
}

// Handed to PdfFlow as a function and not as blocks, since its text changes with the page: 2 and 5
// give "Page 2/5".
QList<BlocPdf> piedDePage(int numero, int total) {
    TextePdf compteur{QStringLiteral("Page %1/%2").arg(numero).arg(total), 8, false, Qt::AlignRight};
    compteur.couleur = textePied;
    return {SeparateurPdf{1, filetPied}, EspacePdf{8}, compteur};
}

} // namespace

TableauFinancierPdfService::TableauFinancierPdfService(PermissionAuthorizer& autorisations,
                                                       EnterpriseContextService& contexte,
                                                       DatabaseHelper& database, Horloge& horloge,
                                                       DocumentShareService& partage, AuditWriter& audit)
    : m_autorisations(autorisations), m_contexte(contexte), m_database(database), m_horloge(horloge),
      m_partage(partage), m_audit(audit) {}

// Rights come first, then the check that comparison and series agree; both precede any reading of
// the context or the database.
FichierTableauFinancier TableauFinancierPdfService::preparer(const ComparaisonFinanciere& comparaison,
                                                             const QString& devise,
                                                             const QString& libellePeriode,
                                                             const SerieFinanciereResultat& serie,
                                                             bool francais) {
    DocumentTableauFinancier::exigerDroits(m_autorisations);
    DocumentTableauFinancier::verifierPlage(comparaison, serie);
    // The clock is read once, so that the generation time printed in the header and the one in the
    // file name are the same moment.
    const QDateTime maintenant = m_horloge.maintenant();
    const EnteteTableauFinancier entete = DocumentTableauFinancier::entete(
        m_contexte, m_database, devise, libellePeriode, maintenant, francais);
    FichierTableauFinancier f;
    f.octets = document(comparaison, serie, entete);
    f.nomFichier = nomFichier(comparaison.actuelle, maintenant);
    f.mime = QStringLiteral("application/pdf");
    // Taken from the header and not from the argument, so the share subject and the audit entry
    // quote the period as the pages print it.
    f.libellePeriode = entete.periode;
    f.francais = francais;
    return f;
}

// The rights are checked again because sharing is a separate call from preparing, and the file may
// have been built earlier. The subject also serves as the message text, in the language the file
// was built in.
std::optional<QString> TableauFinancierPdfService::partager(const FichierTableauFinancier& fichier) {
    DocumentTableauFinancier::exigerDroits(m_autorisations);
    DocumentPartage d;
    d.octets = fichier.octets;
    d.nomFichier = fichier.nomFichier;
    d.mime = fichier.mime;
    d.sujet = DocumentTableauFinancier::selon(fichier.francais, "Tableau financier", "Financial dashboard") +
              QStringLiteral(" - ") + fichier.libellePeriode;
    d.texte = d.sujet;
    return m_partage.partager(d);
}

// The description joins the period label and the file name, the latter in parentheses, so an entry
// can be matched to a given file. Its wording is French whatever the language of the export.
void TableauFinancierPdfService::journaliser(const FichierTableauFinancier& fichier) {
    m_audit.enregistrerSilencieusement(QStringLiteral("export_pdf"),
                                       QStringLiteral("Export PDF du tableau financier : ") +
                                           fichier.libellePeriode + QStringLiteral(" (") +
                                           fichier.nomFichier + QLatin1Char(')'),
                                       QStringLiteral("tableau_financier"));
}

// Header and footer are set on the flow first, the sections are gathered in one Corps, and the
// whole list is added at the end. `pages` is optional: a null pointer means the caller does not
// want the page count.
QByteArray TableauFinancierPdfService::document(const ComparaisonFinanciere& c,
                                                const SerieFinanciereResultat& serie,
                                                const EnteteTableauFinancier& e, int* pages) {
    const SyntheseFinanciere& s = c.actuelle;
    FormatPagePdf format;
    // A4 in points: 210 mm / 25.4 × 72 = 595.28 and 297 mm / 25.4 × 72 = 841.89. With margins of
    // 32 on each side, 531.28 points remain for the width of the content.
    format.taille = QSizeF(595.28, 841.89);
    format.marges = QMarginsF(32, 30, 32, 34);
    PdfFlow flux(format);
    Corps b(e);
    flux.setTitre(b.t("Tableau financier", "Financial dashboard"));
    flux.setCreateur(QStringLiteral("ZelVan Rozududu"));
    flux.setAuteur(QStringLiteral("ZelVan Rozududu"));
    flux.setEntete(enteteDePage(e));
    flux.setPied(piedDePage);

    // All four figures must be zero for the notice to appear; one purchase or one loss is enough
    // to drop it. The sections below are printed in either case, with their zeros.
    if (s.nombreVentes == 0 && s.nombreAchats == 0 && s.totalDepenses == 0.0 && s.valeurPertes == 0.0) {
        b.information(b.t("Aucune activité enregistrée sur cette période.",
                          "No activity was recorded for this period."));
    }
    b.titreSection(b.t("Résumé principal", "Main summary"));
    b.tableauMontants({{b.t("Chiffre d’affaires", "Revenue"), s.chiffreAffaires},
                       {b.t("Coût des ventes", "Cost of sales"), s.coutDesVentes},
                       {b.t("Bénéfice brut", "Gross profit"), s.beneficeBrut},
                       {b.t("Total des achats", "Total purchases"), s.totalAchats},
                       {b.t("Total des dépenses", "Total expenses"), s.totalDepenses},
                       {b.t("Bénéfice net", "Net profit"), s.beneficeNet}});

    b.titreSection(b.t("Flux de trésorerie", "Cash flow"));
    // Without an open register the cell says so in words, since an amount of 0 would read as a
    // register that is open and empty.
    b.tableauTexte({{b.t("Total encaissé", "Total collected"), b.montant(s.totalEncaisse)},
                    {b.t("Total décaissé", "Total disbursed"), b.montant(s.totalDecaisse)},
                    {b.t("Solde de la caisse ouverte", "Open register balance"),
                     s.caisseOuverte ? b.montant(s.soldeCaisseOuverte)
                                     : b.t("Aucune caisse ouverte", "No open register")}});

    b.titreSection(b.t("Positions financières actuelles", "Current financial positions"));
    b.information(b.t("Valeurs actuelles au moment de la génération, non limitées à la période sélectionnée.",
                      "Current values at generation time, not limited to the selected period."));
    b.tableauMontants(
        {{b.t("Créances clients actives", "Active customer receivables"), s.creancesClientsActives},
         {b.t("Dettes fournisseurs actives", "Active supplier debts"), s.dettesFournisseursActives},
         {b.t("Valeur actuelle du stock", "Current stock value"), s.valeurStock}});

    b.titreSection(b.t("Activité de la période", "Period activity"));
    b.tableauTexte({{b.t("Nombre de ventes", "Number of sales"), separateurs(s.nombreVentes)},
                    {b.t("Nombre d’achats", "Number of purchases"), separateurs(s.nombreAchats)},
                    {b.t("Ticket moyen", "Average sale"), b.montant(s.ticketMoyen)},
                    {b.t("Marge brute", "Gross margin"), pourcentage(s.margeBrute)},
                    {b.t("Valeur des pertes", "Loss value"), b.montant(s.valeurPertes)},
                    {b.t("Dépenses", "Expenses"), b.montant(s.totalDepenses)}});

    b.titreSection(b.t("Détail du bénéfice", "Profit details"));
    // The signs belong to the labels only and the amounts are printed as the synthesis holds them.
    // With revenue 1000 and cost 600, the rows read "1 000", then "- " before the cost label with
    // "600", then "= " before the gross profit. Nothing is subtracted here: the results are the
    // same fields as in the main summary.
    b.tableauMontants({{b.t("Chiffre d’affaires", "Revenue"), s.chiffreAffaires},
                       {QStringLiteral("- ") + b.t("Coût des ventes", "Cost of sales"), s.coutDesVentes},
                       {QStringLiteral("= ") + b.t("Bénéfice brut", "Gross profit"), s.beneficeBrut},
                       {QStringLiteral("- ") + b.t("Dépenses", "Expenses"), s.totalDepenses},
                       {QStringLiteral("= ") + b.t("Bénéfice net", "Net profit"), s.beneficeNet}});

    b.titreSection(b.t("Comparaison avec la période précédente", "Comparison with previous period"));
    b.information(c.resume, bleuFonce);
    {
        using I = IndicateurFinancierCompare;
        // The variations carry their values as doubles whatever the indicator, so each row states
        // how its two values are to be written.
        enum class Forme { montant, entier, pourcentage };
        const struct {
            I indicateur;
            const char* fr;
            const char* en;
            Forme forme;
        } lignes[] = {{I::chiffreAffaires, "Chiffre d’affaires", "Revenue", Forme::montant},
                      {I::beneficeBrut, "Bénéfice brut", "Gross profit", Forme::montant},
                      {I::beneficeNet, "Bénéfice net", "Net profit", Forme::montant},
                      {I::achats, "Achats", "Purchases", Forme::montant},
                      {I::depenses, "Dépenses", "Expenses", Forme::montant},
                      {I::nombreVentes, "Nombre de ventes", "Number of sales", Forme::entier},
                      {I::ticketMoyen, "Ticket moyen", "Average sale", Forme::montant},
                      {I::margeBrute, "Marge brute", "Gross margin", Forme::pourcentage}};
        // A count is rounded to a whole number and gets no currency. The amount case leaves the
        // switch, so the last return serves it and every path yields a text.
        const auto texte = [&](double v, Forme f) {
            switch (f) {
            case Forme::entier:
                return separateurs(std::llround(fini(v)));
            case Forme::pourcentage:
                return pourcentage(v);
            case Forme::montant:
                break;
            }
            return b.montant(v);
        };
        QList<QStringList> textes;
        for (const auto& l : lignes) {
            const VariationFinanciere& v = c.variation(l.indicateur);
            // The trend word follows the stored tendency, not the sign of the difference. Anything
            // other than a rise or a fall reads "Stable", and variation() prints "0 %" for the
            // stable tendency, so the last two columns agree.
            textes << QStringList{
                b.t(l.fr, l.en), texte(v.valeurActuelle, l.forme), texte(v.valeurPrecedente, l.forme),
                variation(v),
                v.tendance == TendanceFinanciere::augmentation ? b.t("Augmentation", "Increase")
                : v.tendance == TendanceFinanciere::diminution ? b.t("Diminution", "Decrease")
                                                               : QStringLiteral("Stable")};
        }
        b.tableau({1.5, 1.3, 1.3, 0.9, 1},
                  {b.t("Indicateur", "Indicator"), b.t("Période actuelle", "Current period"),
                   b.t("Période précédente", "Previous period"), b.t("Variation", "Change"),
                   b.t("Tendance", "Trend")},
                  grisBleu, 8, 7.7, textes);
    }

    b.titreSection(b.t("Évolution financière", "Financial trend"));
    // A series without activity is replaced by a sentence. Otherwise there is one row per point,
    // in the order of the series, labelled by the start of its interval.
    if (serie.contientActivite()) {
        QList<QStringList> textes;
        textes.reserve(serie.points.size());
        for (const PointSerieFinanciere& p : serie.points) {
            textes << QStringList{libelleIntervalle(p.debut, serie.granularite, e.francais),
                                  b.montant(p.chiffreAffaires), b.montant(p.beneficeNet),
                                  b.montant(p.depenses)};
        }
        b.tableau({1.4, 1, 1, 1},
                  {b.t("Intervalle", "Interval"), b.t("Chiffre d’affaires", "Revenue"),
                   b.t("Bénéfice net", "Net profit"), b.t("Dépenses", "Expenses")},
                  bleuFonce, 8, 7.5, textes);
    } else {
        b.information(b.t("Aucune donnée financière à représenter sur cette période.",
                          "No financial data is available for this period."));
    }

    b.titreSection(b.t("Comparaison visuelle des périodes", "Visual period comparison"));
    b.information(
        b.t("Présentation tabulaire fiable pour l’impression : les montants réels remplacent les barres "
            "graphiques de l’écran.",
            "Reliable tabular presentation for printing: actual amounts replace the on-screen charts."));
    {
        using I = IndicateurFinancierCompare;
        // Amounts only, which is why these rows need no format field, unlike those of the
        // comparison above. The values come from the same variations, so both tables show
        // identical figures.
        const struct {
            I indicateur;
            const char* fr;
            const char* en;
        } lignes[] = {{I::chiffreAffaires, "Chiffre d’affaires", "Revenue"},
                      {I::beneficeBrut, "Bénéfice brut", "Gross profit"},
                      {I::beneficeNet, "Bénéfice net", "Net profit"},
                      {I::achats, "Achats", "Purchases"},
                      {I::depenses, "Dépenses", "Expenses"}};
        QList<QStringList> textes;
        for (const auto& l : lignes) {
            const VariationFinanciere& v = c.variation(l.indicateur);
            textes << QStringList{b.t(l.fr, l.en), b.montant(v.valeurActuelle),
                                  b.montant(v.valeurPrecedente)};
        }
        b.tableau({1.5, 1, 1},
                  {b.t("Indicateur", "Indicator"), b.t("Période actuelle", "Current period"),
                   b.t("Période précédente", "Previous period")},
                  bleuFonce, 8.5, 8.5, textes);
    }

    // The sections are handed over together once complete; blocks added to Corps after this line
    // would not reach the document, as blocs() returns a copy.
    flux.ajouter(b.blocs());
    QByteArray octets = flux.generer();
    // Read after generer(), when the layout that decides the number of pages has been done.
    if (pages) {
        *pages = flux.nombrePages();
    }
    return octets;
}

// The milliseconds since the epoch separate two exports of the same period made at different
// moments, and the number does not depend on the time zone.
QString TableauFinancierPdfService::nomFichier(const SyntheseFinanciere& actuelle,
                                               const QDateTime& maintenant) {
    return QStringLiteral("tableau_financier_") + DocumentTableauFinancier::joursFichier(actuelle) +
           QLatin1Char('_') + QString::number(maintenant.toMSecsSinceEpoch()) + QStringLiteral(".pdf");
}

// Groups digits by three from the right. -1234567 has the magnitude 1234567, seven digits, so a
// space goes before indexes 1 and 4, where 6 and 3 digits remain, and the sign is put back last:
// "-1 234 567".
QString TableauFinancierPdfService::separateurs(qint64 valeur) {
    // The magnitude as unsigned, so that the smallest value keeps its digits.
    const quint64 absolu = valeur < 0 ? 0 - static_cast<quint64>(valeur) : static_cast<quint64>(valeur);
    const QString chiffres = QString::number(absolu);
    QString r;
    // Enough room for the digits and their spaces: seven digits reserve 7 + 2 + 1 = 10 and use 9.
    r.reserve(chiffres.size() + chiffres.size() / 3 + 1);
    for (qsizetype i = 0; i < chiffres.size(); ++i) {
        // The test on i keeps a space from leading the text when the digit count is a multiple of
        // three, as in 123456.
        if (i > 0 && (chiffres.size() - i) % 3 == 0) {
            r.append(QLatin1Char(' '));
        }
        r.append(chiffres.at(i));
    }
    return valeur < 0 ? QLatin1Char('-') + r : r;
}

// Amounts are shown without decimals: 1234.5 becomes "1 235" and -0.5 becomes "-1", each followed
// by a space and the currency.
QString TableauFinancierPdfService::montant(double valeur, const QString& devise) {
    // std::llround rounds halves away from zero.
    return separateurs(std::llround(fini(valeur))) + QLatin1Char(' ') +
           DocumentTableauFinancier::devise(devise);
}

QString TableauFinancierPdfService::nombre(double valeur) {
    const double v = fini(valeur);
    // Whole values are grouped and lose their decimal: 1250 gives "1 250". The bound stays under
    // the largest qint64, about 9.22e18, so the cast cannot overflow.
    if (v == std::trunc(v) && std::fabs(v) < 9.0e18) {
        return separateurs(static_cast<qint64>(v));
    }
    // Other values keep one decimal, with a comma and no grouping: 1234.56 gives "1234,6" and
    // 11.96 gives "12,0". The comma is used in both languages.
    return QString::number(v, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
}

// The value is already in percent and is not multiplied: 25 gives "25 %", not 0.25.
QString TableauFinancierPdfService::pourcentage(double valeur) {
    return nombre(valeur) + QStringLiteral(" %");
}

// The stable tendency wins over the stored percentage. Otherwise a rise gets an explicit plus,
// while a fall brings its own minus from nombre(): 8 gives "+8 %" and -12.5 gives "-12,5 %". A
// percentage that is not finite counts as 0 and takes no sign.
QString TableauFinancierPdfService::variation(const VariationFinanciere& v) {
    if (v.tendance == TendanceFinanciere::stable) {
        return QStringLiteral("0 %");
    }
    const double p = fini(v.pourcentage);
    return (p > 0 ? QStringLiteral("+") : QString()) + nombre(p) + QStringLiteral(" %");
}

QString TableauFinancierPdfService::nomMois(int mois, bool francais) {
    static const char* const fr[] = {"janvier", "février", "mars",      "avril",   "mai",      "juin",
                                     "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};
    static const char* const en[] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
    // Months run from 1 to 12. The guard protects the array index, notably from the 0 that
    // QDate::month() returns for an invalid date, and yields an empty text.
    if (mois < 1 || mois > 12) {
        return {};
    }
    return QString::fromUtf8(francais ? fr[mois - 1] : en[mois - 1]);
}

// French writes the first of the month as an ordinal, "1er mars 2026"; its other days and all
// English dates use the plain number, day first: "1 March 2026".
QString TableauFinancierPdfService::dateLongue(const QDate& jour, bool francais) {
    const QString numero = francais && jour.day() == 1 ? QStringLiteral("1er") : QString::number(jour.day());
    return numero + QLatin1Char(' ') + nomMois(jour.month(), francais) + QLatin1Char(' ') +
           QString::number(jour.year());
}

// Uses the date and time fields of the moment as it stands, with no zone conversion: "5 mars 2026
// à 14:07".
QString TableauFinancierPdfService::dateHeure(const QDateTime& moment, bool francais) {
    return dateLongue(moment.date(), francais) + (francais ? QStringLiteral(" à ") : QStringLiteral(" at ")) +
           moment.time().toString(QStringLiteral("HH:mm"));
}

// Only the start of the interval is named. For 2 March 2026 at 14:00, the hour gives "02/03/2026
// 14 h", the day "02/03/2026", the week "Semaine du 02/03/2026" and the month "mars 2026". The
// week label prints the given date as it is, so `debut` must already be the start of the week.
QString TableauFinancierPdfService::libelleIntervalle(const QDateTime& debut, GranulariteFinanciere g,
                                                      bool francais) {
    const QString jour = debut.date().toString(QStringLiteral("dd/MM/yyyy"));
    switch (g) {
    case GranulariteFinanciere::heure:
        return jour + QLatin1Char(' ') + debut.time().toString(QStringLiteral("HH")) + QStringLiteral(" h");
    case GranulariteFinanciere::jour:
        return jour;
    case GranulariteFinanciere::semaine:
        return DocumentTableauFinancier::selon(francais, "Semaine du ", "Week of ") + jour;
    case GranulariteFinanciere::mois:
        // The month leaves the switch for the last return, which spells its name and drops the
        // day.
        break;
    }
    return nomMois(debut.date().month(), francais) + QLatin1Char(' ') + QString::number(debut.date().year());
}

} // namespace zelvan
