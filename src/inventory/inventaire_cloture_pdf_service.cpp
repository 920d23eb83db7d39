/*
 * Lays out the inventory closing report by adding blocks to a page flow from top to bottom, so the
 * order of the calls is the order on paper. Small helpers choose the language, style the text and
 * format the figures; nothing is computed again from the lines, and counters and totals are
 * printed as the review holds them. The blocks for values, anomalies and observations appear only
 * when there is something to show. No state is kept between two reports.
 */
#include "inventory/inventaire_cloture_pdf_service.h"

#include "core/entreprise.h"
#include "core/etablissement.h"
#include "core/langue_active.h"
#include "printing/pdf_flow.h"

#include <cmath>

namespace zelvan {

namespace {

QString selon(const char* francais, const char* anglais) {
    return LangueActive::selon(francais, anglais);
}

TextePdf texte(const QString& t, double taille = 10, bool gras = false) {
    TextePdf p;
    p.texte = t;
    p.taille = taille;
    p.gras = gras;
    return p;
}

// A fixed day-first pattern, the same in both languages.
QString date(const QDateTime& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

// There is no default branch, so a compiler can warn when a status is added and not handled here.
// The empty text after the switch serves a value outside the enumeration.
QString statut(StatutLigneClotureInventaire s) {
    switch (s) {
    case StatutLigneClotureInventaire::nonComptee:
        return selon("Non compté", "Not counted");
    case StatutLigneClotureInventaire::conforme:
        return selon("Conforme", "Matching");
    case StatutLigneClotureInventaire::excedent:
        return selon("Excédent", "Surplus");
    case StatutLigneClotureInventaire::manquant:
        return selon("Manquant", "Shortage");
    case StatutLigneClotureInventaire::anomalie:
        return selon("Anomalie", "Anomaly");
    }
    return {};
}

// Table text is set at 8, against 10 for running text. The alignment belongs to the text, so it is
// set before the cell is made from it.
CellulePdf cellule(const QString& t, bool gras = false, Qt::Alignment alignement = Qt::AlignLeft) {
    TextePdf p = texte(t, 8, gras);
    p.alignement = alignement;
    return CellulePdf(p, 4);
}

} // namespace

// 12.0 gives "12", 2.5 gives "2,50" and 2.999 gives "3,00": only an exactly whole value loses its
// decimals. NaN and infinity leave first, because rounding them to an integer has no defined
// result.
QString InventaireCloturePdfService::nombre(double valeur) {
    if (!std::isfinite(valeur))
        return QString::number(valeur);
    if (valeur == std::round(valeur))
        return QString::number(static_cast<qint64>(std::llround(valeur)));
    // `QString::number` writes a point whatever the locale, so the replacement touches nothing but
    // the decimal mark.
    return QString::number(valeur, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString InventaireCloturePdfService::montant(double valeur) {
    return nombre(valeur) + QStringLiteral(" FCFA");
}

QByteArray InventaireCloturePdfService::generer(const ClotureInventaire& c, const Entreprise& entreprise,
                                                const Etablissement& etablissement,
                                                const QString& observations,
                                                StrategieProduitsNonComptes strategie,
                                                const QString& validateur,
                                                const QDateTime& maintenant) const {
    const FormatPagePdf format = FormatPagePdf::a4(marge);
    PdfFlow flux(format);
    const QString titre = selon("RAPPORT DE CLÔTURE D’INVENTAIRE", "INVENTORY CLOSING REPORT");
    flux.setTitre(titre + QStringLiteral(" ") + c.reference);

    flux.ajouter(texte(entreprise.nomAffiche(), 18, true));
    flux.ajouter(texte(etablissement.nom));
    flux.ajouter(EspacePdf{10});
    flux.ajouter(texte(titre, 16, true));
    flux.ajouter(EspacePdf{6});
    flux.ajouter(texte(selon("Référence : ", "Reference: ") + c.reference));
    flux.ajouter(texte(selon("Date inventaire : ", "Inventory date: ") + date(c.dateInventaire)));
    // The date printed is the one handed in by the caller, not one read from the review.
    flux.ajouter(texte(selon("Date validation : ", "Approval date: ") + date(maintenant) +
                       QStringLiteral(" ") + maintenant.toString(QStringLiteral("HH:mm"))));
    // A name made only of spaces counts as no name.
    const QString nom = validateur.trimmed();
    flux.ajouter(texte(selon("Validateur : ", "Approved by: ") +
                       (nom.isEmpty() ? selon("Non renseigné", "Not provided") : nom)));
    flux.ajouter(texte(selon("Produits non comptés : ", "Uncounted products: ") + libelle(strategie)));
    flux.ajouter(EspacePdf{8});

    // The six counters, three to a row so that they fit the width in either language.
    const QList<std::pair<QString, qint64>> compteurs{
        {QStringLiteral("Total"), c.totalLignes},
        {selon("Comptés", "Counted"), c.lignesComptees},
        {selon("Non comptés", "Uncounted"), c.lignesNonComptees},
        {selon("Conformes", "Matching"), c.conformes},
        {selon("Excédents", "Surpluses"), c.excedents},
        {selon("Manquants", "Shortages"), c.manquants}};
    TableauPdf cases;
    cases.largeurs = {1, 1, 1};
    // The inner loop reads three counters without testing the end of the list, so their number
    // must stay a multiple of three: six give the rows 0 to 2 and 3 to 5, while a seventh would
    // read past the end.
    for (int i = 0; i < compteurs.size(); i += 3) {
        QList<CellulePdf> rangee;
        for (int j = i; j < i + 3; ++j)
            rangee << cellule(
                compteurs[j].first + QStringLiteral(": ") + QString::number(compteurs[j].second), true);
        cases.lignes << rangee;
    }
    cases.remplissage = 2;
    flux.ajouter(cases);

    // When values are hidden the whole block goes, yet the table below keeps its value column with
    // empty cells, so its layout is the same in both cases.
    if (c.valeursVisibles) {
        flux.ajouter(EspacePdf{6});
        flux.ajouter(texte(selon("Excédent  ", "Surplus  ") + montant(c.valeurExcedents)));
        flux.ajouter(texte(selon("Manquant  ", "Shortage  ") + montant(c.valeurManquants)));
        flux.ajouter(texte(selon("Valeur nette : ", "Net value: ") + montant(c.valeurNette), 10, true));
    }
    flux.ajouter(EspacePdf{10});

    TableauPdf tableau;
    // Widths, header cells and the cells of each line go together by position: a column added or
    // moved must change in all three places.
    tableau.largeurs = {3.2, 1.2, 1.2, 1.1, 1.3, 1.6};
    tableau.fondEntete = QColor(225, 232, 240);
    tableau.repeterEntete = true;
    tableau.remplissage = 3;
    tableau.entete = {cellule(selon("Produit", "Product"), true),
                      cellule(selon("Théorique", "Expected"), true, Qt::AlignRight),
                      cellule(selon("Compté", "Counted"), true, Qt::AlignRight),
                      cellule(selon("Écart", "Difference"), true, Qt::AlignRight),
                      cellule(selon("Statut", "Status"), true),
                      cellule(selon("Valeur", "Value"), true, Qt::AlignRight)};
    tableau.lignes.reserve(c.lignes.size());
    for (const LigneClotureInventaire& l : c.lignes) {
        // An uncounted line says so in words, and a missing difference leaves its cell blank; a 0
        // in either place would read as a real count or an exact match.
        tableau.lignes.append(
            {cellule(l.produitNom), cellule(nombre(l.stockTheorique), false, Qt::AlignRight),
             cellule(l.stockPhysique ? nombre(*l.stockPhysique) : selon("Non compté", "Not counted"), false,
                     Qt::AlignRight),
             cellule(l.ecart ? nombre(*l.ecart) : QString(), false, Qt::AlignRight),
             cellule(statut(l.statut)),
             cellule(c.valeursVisibles ? montant(l.valeurEcart) : QString(), false, Qt::AlignRight)});
    }
    flux.ajouter(tableau);

    if (!c.anomalies.isEmpty()) {
        flux.ajouter(EspacePdf{10});
        flux.ajouter(texte(selon("Anomalies et avertissements", "Anomalies and warnings"), 11, true));
        // Only the severity is translated here; the message is printed as the review wrote it.
        for (const AnomalieClotureInventaire& a : c.anomalies) {
            flux.ajouter(texte(
                QStringLiteral("• ") +
                (a.estBloquante() ? selon("Bloquante", "Blocking") : selon("Avertissement", "Warning")) +
                QStringLiteral(" : ") + a.message));
        }
    }
    // Observations made only of spaces leave out the heading as well.
    const QString notes = observations.trimmed();
    if (!notes.isEmpty()) {
        flux.ajouter(EspacePdf{10});
        flux.ajouter(texte(selon("Observations : ", "Notes: ") + notes));
    }

    flux.ajouter(EspacePdf{36});
    TableauPdf signatures;
    signatures.largeurs = {1, 1};
    // Built apart from its neighbour because its alignment must be set before it goes into a cell.
    TextePdf droite = texte(selon("Validation\n\nSignature :", "Approval\n\nSignature:"), 10, true);
    droite.alignement = Qt::AlignRight;
    signatures.lignes.append(
        {CellulePdf(texte(selon("Responsable inventaire\n\nSignature :", "Inventory manager\n\nSignature:"),
                          10, true)),
         CellulePdf(droite)});
    flux.ajouter(signatures);
    return flux.generer();
}

} // namespace zelvan
