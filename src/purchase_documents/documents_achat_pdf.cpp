/*
 * Lays out the A4 PDFs of purchase orders, goods receipts and supplier bills. Each generation
 * picks the language, opens a page flow and adds blocks in reading order: the shared header, the
 * identity lines, a table, then the closing blocks, before asking the flow for the bytes. Tables
 * are built from parallel lists of titles, alignments and width shares, which must grow together
 * with the cells of each row. Without the price right, the price columns and the money totals are
 * left out while quantities stay.
 */
#include "purchase_documents/documents_achat_pdf.h"

#include "core/entreprise.h"
#include "core/etablissement.h"
#include "core/language_notifier.h"
#include "printing/barcode_renderer.h"
#include "printing/pdf_flow.h"
#include "printing/polices_documents.h"
#include "purchase_documents/documents_achat_esc_pos.h"

#include <QFontMetricsF>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace zelvan {

namespace {
namespace F = DocumentsAchatTexte;

// Twenty millimetres in points, about 56.7, used as the margin of receipts and bills; orders give
// theirs directly in points.
constexpr double kDeuxCentimetres = 20 * FormatPagePdf::pointsParMillimetre;
const QColor kFondEntete(207, 216, 220);
const QColor kGrisNote(97, 97, 97);

// Called like a function with the French text first and the English second, so each label carries
// both languages where it is used.
struct Langue {
    bool fr;
    QString operator()(const char* francais, const char* anglais) const {
        return QString::fromUtf8(fr ? francais : anglais);
    }
    // French puts a space before the colon, English does not.
    QString deuxPoints() const { return fr ? QStringLiteral(" : ") : QStringLiteral(": "); }
};

// Defaults to 10 points, regular and left-aligned. The arguments are positional, so a caller that
// sets the alignment must also give the size and the weight.
TextePdf t(const QString& texte, double taille = 10, bool gras = false,
           Qt::Alignment alignement = Qt::AlignLeft) {
    TextePdf p;
    p.texte = texte;
    p.taille = taille;
    p.gras = gras;
    p.alignement = alignement;
    return p;
}

// The enterprise's display name and the establishment's name, every document's first lines.
void entete(PdfFlow& flux, const Entreprise& entreprise, const Etablissement& etablissement) {
    flux.ajouter(t(entreprise.nomAffiche(), 18, true));
    flux.ajouter(t(etablissement.nom, 10));
    flux.ajouter(EspacePdf{8});
}

// The width, in points, of the widest word of `texte` in the bold face of `taille` points,
// measured at the documents' resolution.
double largeurPlusLongMotAchat(const QString& texte, double taille) {
    // Built once, at the first call, and shared by later ones. A single pixel is enough, since the
    // image is there for its resolution and nothing is drawn on it.
    static const QImage mesure = [] {
        QImage image(1, 1, QImage::Format_Mono);
        // At 720 dots per inch a point is ten dots; an inch is 0.0254 m, so this gives 28346 dots
        // per metre.
        const int pointsParMetre = qRound(720 / 0.0254);
        image.setDotsPerMeterX(pointsParMetre);
        image.setDotsPerMeterY(pointsParMetre);
        return image;
    }();
    // Measured in bold because the header cells are written in bold; the regular face would
    // usually give narrower widths.
    const QFontMetricsF mesures(PolicesDocuments::police(taille, true), &mesure);
    double plusLarge = 0;
    // The division turns dots back into points: an advance of 450 dots is 45 points. Only plain
    // spaces separate words, so "P.A." counts as one. An empty title measures 0 and is never
    // reduced.
    for (const QString& mot : texte.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        plusLarge = std::max(plusLarge, mesures.horizontalAdvance(mot) / 10.0);
    return plusLarge;
}

// A table whose column widths share `largeurContenu` points. A header is never broken inside
// a word: a header whose longest word is wider than its column is written smaller, down to
// 5 points, until it fits.
TableauPdf tableau(const QList<double>& largeurs, const QStringList& titres, const QList<bool>& aDroite,
                   double taille, double largeurContenu) {
    TableauPdf tab;
    tab.largeurs = largeurs;
    tab.fondEntete = kFondEntete;
    tab.remplissage = 3;
    // The widths are shares and need not add up to any set total.
    const double somme = std::accumulate(largeurs.begin(), largeurs.end(), 0.0);
    // Must precede the loop, which measures with the documents' fonts.
    PolicesDocuments::enregistrer();
    for (int i = 0; i < titres.size(); ++i) {
        // The usable width is the column's share less the padding on both sides. With a content
        // width of 531 points and shares adding up to 11, a share of 1.2 gets 531 * 1.2 / 11 =
        // 57.9, less 6, so 51.9 points. Shares that add up to 0 give 0 here instead of a division
        // by zero.
        const double colonne =
            somme > 0 ? largeurContenu * largeurs.value(i) / somme - 2 * tab.remplissage : 0;
        double tailleTitre = taille;
        // From 9 points this takes at most eight half-point steps, and from 8 at most six. It
        // stops at 5 even if the word is still too wide. Each title is sized on its own, so one
        // header row may mix sizes.
        while (tailleTitre > 5 && largeurPlusLongMotAchat(titres.at(i), tailleTitre) > colonne)
            tailleTitre -= 0.5;
        tab.entete << CellulePdf(
            t(titres.at(i), tailleTitre, true, aDroite.value(i) ? Qt::AlignRight : Qt::AlignLeft));
    }
    return tab;
}

// Cells are matched to alignments by position, so the texts must follow the column order of the
// header. A position beyond the alignment list falls back to left.
QList<CellulePdf> rangee(const QStringList& textes, const QList<bool>& aDroite, double taille) {
    QList<CellulePdf> cellules;
    for (int i = 0; i < textes.size(); ++i)
        cellules << CellulePdf(
            t(textes.at(i), taille, false, aDroite.value(i) ? Qt::AlignRight : Qt::AlignLeft));
    return cellules;
}

// Three captions spread across the width, over room left for the signatures.
TableauPdf signatures(const QStringList& legendes) {
    TableauPdf tab;
    // Three equal shares, so callers give exactly three captions.
    tab.largeurs = {1, 1, 1};
    QList<CellulePdf> cellules;
    for (const auto& l : legendes)
        cellules << CellulePdf(t(l, 10, true, Qt::AlignHCenter));
    tab.lignes = {cellules};
    return tab;
}
} // namespace

// Rounds to the nearest whole amount with halves going up: 1250.4 gives "1250" and 1250.5 gives
// "1251". Unlike the figure helper, it never writes decimals.
QString BonAchatFournisseurPdfService::montant(double valeur) {
    return QString::number(static_cast<qint64>(std::floor(valeur + 0.5)));
}

QByteArray CommandeFournisseurPdfService::generer(const CommandeFournisseurComplete& c,
                                                  const Entreprise& entreprise,
                                                  const Etablissement& etablissement,
                                                  bool prixVisibles) const {
    const Langue L{m_langue.value() == QLatin1String("fr")};
    const CommandeFournisseur& cmd = c.commande;
    // The margin is in points here, about 11 mm, narrower than on the other two documents.
    const FormatPagePdf format = FormatPagePdf::a4(32);
    PdfFlow flux(format);
    flux.setTitre(cmd.reference);
    entete(flux, entreprise, etablissement);
    flux.ajouter(t(L("BON DE COMMANDE FOURNISSEUR", "SUPPLIER PURCHASE ORDER"), 16, true));
    flux.ajouter(SeparateurPdf{});
    flux.ajouter(EspacePdf{4});
    flux.ajouter(t(L("Référence : ", "Reference: ") + cmd.reference));
    flux.ajouter(t(L("Date : ", "Date: ") + F::date(cmd.dateCommande)));
    // An order without a planned delivery date simply has no such line.
    if (cmd.dateLivraisonPrevue)
        flux.ajouter(t(L("Livraison prévue : ", "Expected delivery: ") + F::date(*cmd.dateLivraisonPrevue)));
    flux.ajouter(EspacePdf{6});
    flux.ajouter(t(L("Fournisseur : ", "Supplier: ") + cmd.fournisseurNomHistorique, 10, true));
    // A blank phone or address is skipped so that it leaves no empty line under the supplier.
    if (!cmd.fournisseurTelephoneHistorique.trimmed().isEmpty())
        flux.ajouter(t(cmd.fournisseurTelephoneHistorique));
    if (!cmd.fournisseurAdresseHistorique.trimmed().isEmpty())
        flux.ajouter(t(cmd.fournisseurAdresseHistorique));
    flux.ajouter(EspacePdf{8});

    // These three lists describe the same columns, position by position; a column added to one
    // must be added to the others and to the row cells below.
    QStringList titres{L("Produit", "Product"), L("Qté", "Qty"), L("Unité", "Unit")};
    QList<bool> droite{false, true, false};
    QList<double> largeurs{4, 1.2, 1.2};
    // The price columns go at the end, so the first three keep their positions with or without
    // them.
    if (prixVisibles) {
        titres << L("Prix prévu", "Expected price") << L("Remise", "Discount") << QStringLiteral("Total");
        droite << true << true << true;
        largeurs << 1.6 << 1.4 << 1.6;
    }
    TableauPdf tab = tableau(largeurs, titres, droite, 9, format.largeurContenu());
    for (const auto& l : c.lignes) {
        QStringList cellules{l.produitNomHistorique, F::figure(l.quantite), l.uniteHistorique};
        // Must add as many cells as the price block above adds titles, and in the same order.
        if (prixVisibles)
            cellules << F::figure(l.prixAchatPrevu) << F::figure(l.remise) << F::figure(l.totalLigne);
        tab.lignes << rangee(cellules, droite, 9);
    }
    flux.ajouter(tab);
    flux.ajouter(EspacePdf{8});
    if (prixVisibles) {
        // The order's own currency, as its pages and its ticket write it.
        const QString devise = cmd.devise.trimmed().isEmpty() ? QStringLiteral("FCFA") : cmd.devise.trimmed();
        // Builds one right-aligned line such as "Sous-total : 1500 FCFA". Decimals are kept when
        // the amount has them.
        const auto total = [&](const QString& libelle, double valeur, double taille, bool gras) {
            flux.ajouter(t(libelle + L.deuxPoints() + F::figure(valeur) + QLatin1Char(' ') + devise, taille,
                           gras, Qt::AlignRight));
        };
        total(L("Sous-total", "Subtotal"), cmd.sousTotal, 10, false);
        // A zero discount has no line of its own here, though the table still shows each line's
        // discount.
        if (cmd.remise > 0)
            total(L("Remise", "Discount"), cmd.remise, 10, false);
        total(QStringLiteral("TOTAL"), cmd.total, 14, true);
        flux.ajouter(EspacePdf{8});
    }
    if (!cmd.observations.trimmed().isEmpty())
        flux.ajouter(t(L("Observations : ", "Notes: ") + cmd.observations));
    flux.ajouter(EspacePdf{12});
    // Set apart in grey: a reminder, not a term of the order.
    TextePdf note = t(L("Ce bon de commande ne constitue ni un achat, ni une réception.",
                        "This purchase order does not constitute a purchase or a receipt."),
                      9);
    // The text helper has no colour argument, so the colour is set on the block before it is
    // added; the flow is given the finished note.
    note.couleur = kGrisNote;
    flux.ajouter(note);
    return flux.generer();
}

QByteArray BonReceptionFournisseurPdfService::generer(const BonReceptionFournisseurComplet& c,
                                                      const Entreprise& entreprise,
                                                      const Etablissement& etablissement,
                                                      bool prixVisibles) const {
    const Langue L{m_langue.value() == QLatin1String("fr")};
    const BonReceptionFournisseur& bon = c.bon;
    // The content width that the table shares out depends on this margin, so changing it also
    // changes how far the headers shrink.
    const FormatPagePdf format = FormatPagePdf::a4(kDeuxCentimetres);
    PdfFlow flux(format);
    flux.setTitre(bon.reference);
    entete(flux, entreprise, etablissement);
    flux.ajouter(t(L("BON DE RÉCEPTION FOURNISSEUR", "SUPPLIER RECEIPT"), 16, true));
    flux.ajouter(EspacePdf{6});
    flux.ajouter(t(L("Référence : ", "Reference: ") + bon.reference));
    flux.ajouter(t(L("Date : ", "Date: ") + F::date(bon.dateReception)));
    flux.ajouter(t(L("Fournisseur : ", "Supplier: ") + bon.fournisseurNomHistorique));
    if (!bon.commandeFournisseurReference.trimmed().isEmpty())
        flux.ajouter(t(L("Commande : ", "Order: ") + bon.commandeFournisseurReference));
    // Printed as stored, without translation, as on the ticket.
    flux.ajouter(t(L("Statut : ", "Status: ") + bon.statut));
    flux.ajouter(EspacePdf{8});

    QStringList titres{L("Produit", "Product"), L("Commandée", "Ordered"),
                       L("Déjà reçue", "Already received"), L("Reçue", "Received"),
                       L("Restant", "Remaining")};
    QList<bool> droite{false, true, true, true, true};
    QList<double> largeurs{3, 1.2, 1.2, 1.2, 1.2};
    // The cost has to be added before the batch and expiry columns, since it sits between them and
    // the quantities. The rows below repeat this order.
    if (prixVisibles) {
        titres << L("P.A.", "Cost");
        droite << true;
        largeurs << 1.2;
    }
    // The table ends up with eight columns with the cost and seven without.
    titres << L("Lot", "Batch") << L("Expiration", "Expiry");
    droite << false << false;
    largeurs << 1.4 << 1.4;
    TableauPdf tab = tableau(largeurs, titres, droite, 8, format.largeurContenu());
    for (const auto& l : c.lignes) {
        // With 10 ordered, 4 already received and 3 received now, the remaining cell shows 3. A
        // line with no ordered quantity leaves that cell blank, not 0. A missing earlier quantity
        // also shows blank but counts as 0 in the subtraction. Receiving more than was ordered
        // gives a negative figure: 10 - 8 - 5 shows "-3".
        QStringList cellules{
            l.produitNomHistorique, l.quantiteCommandee ? F::figure(*l.quantiteCommandee) : QString(),
            l.quantiteDejaRecue ? F::figure(*l.quantiteDejaRecue) : QString(), F::figure(l.quantiteRecue),
            l.quantiteCommandee
                ? F::figure(*l.quantiteCommandee - l.quantiteDejaRecue.value_or(0) - l.quantiteRecue)
                : QString()};
        if (prixVisibles)
            cellules << F::figure(l.prixAchatUnitaire);
        // An absent expiry date still adds an empty cell, which keeps the row as long as the
        // header.
        cellules << l.numeroLot << (l.dateExpiration ? F::date(*l.dateExpiration) : QString());
        tab.lignes << rangee(cellules, droite, 8);
    }
    flux.ajouter(tab);
    flux.ajouter(EspacePdf{8});
    if (!bon.observations.trimmed().isEmpty())
        flux.ajouter(t(L("Observations : ", "Notes: ") + bon.observations));
    flux.ajouter(EspacePdf{16});
    flux.ajouter(signatures({L("Fournisseur / livreur", "Supplier / delivery agent"),
                             L("Réceptionnaire", "Received by"), L("Validation", "Approval")}));
    // Leaves height under the captions for the signatures, so that they do not run into the QR
    // code.
    flux.ajouter(EspacePdf{40});
    // The symbol is 64 points wide, about 22.6 mm, and holds the same content as the ticket's
    // code.
    flux.ajouter(
        SymbolePdf{BarcodeRenderer::preparer(TypeSymbole::qr, F::contenuQrReception(bon.reference).toUtf8()),
                   QSizeF(64, 64), Qt::AlignHCenter});
    return flux.generer();
}

QByteArray BonAchatFournisseurPdfService::generer(const BonAchatFournisseurComplet& c,
                                                  const Entreprise& entreprise,
                                                  const Etablissement& etablissement,
                                                  bool prixVisibles) const {
    const Langue L{m_langue.value() == QLatin1String("fr")};
    const BonAchatFournisseur& bon = c.bon;
    const FormatPagePdf format = FormatPagePdf::a4(kDeuxCentimetres);
    PdfFlow flux(format);
    flux.setTitre(bon.reference);
    entete(flux, entreprise, etablissement);
    flux.ajouter(t(L("BON D’ACHAT FOURNISSEUR", "SUPPLIER PURCHASE BILL"), 16, true));
    flux.ajouter(EspacePdf{6});
    flux.ajouter(t(L("Référence : ", "Reference: ") + bon.reference));
    flux.ajouter(t(L("Date : ", "Date: ") + F::date(bon.dateAchat)));
    flux.ajouter(t(L("Fournisseur : ", "Supplier: ") + bon.fournisseurNomHistorique));
    // The origin is the stored value; only the label is translated.
    flux.ajouter(t(L("Origine : ", "Source: ") + bon.typeOrigine));
    if (!bon.commandeFournisseurReference.trimmed().isEmpty())
        flux.ajouter(t(L("Commande : ", "Order: ") + bon.commandeFournisseurReference));
    // A bill may cover several receipts, which share one line: "BR-1, BR-2".
    if (!c.referencesReceptions.isEmpty())
        flux.ajouter(t(L("Réceptions : ", "Receipts: ") + c.referencesReceptions.join(QStringLiteral(", "))));
    flux.ajouter(EspacePdf{8});

    QStringList titres{L("Produit", "Product"), L("Quantité", "Quantity")};
    QList<bool> droite{false, true};
    QList<double> largeurs{4, 1.4};
    // The table has two columns without prices and five with them.
    if (prixVisibles) {
        titres << L("P.U.", "Unit") << L("Remise", "Discount") << QStringLiteral("Total");
        droite << true << true << true;
        largeurs << 1.4 << 1.4 << 1.6;
    }
    TableauPdf tab = tableau(largeurs, titres, droite, 9, format.largeurContenu());
    for (const auto& l : c.lignes) {
        QStringList cellules{l.nomAffiche(), F::figure(l.quantite)};
        // Money is rounded to whole amounts while the quantity keeps its decimals. Each amount is
        // rounded on its own: two lines of 10.5 both show 11, while a stored total of 21 shows 21.
        if (prixVisibles)
            cellules << montant(l.prixAchatUnitaire) << montant(l.remiseLigne) << montant(l.totalLigne);
        tab.lignes << rangee(cellules, droite, 9);
    }
    flux.ajouter(tab);
    flux.ajouter(EspacePdf{8});
    if (prixVisibles) {
        // The currency is fixed for bills, whereas an order prints its own.
        const auto total = [&](const QString& libelle, double valeur, bool gras) {
            flux.ajouter(t(libelle + L.deuxPoints() + montant(valeur) + QStringLiteral(" FCFA"), 10, gras,
                           Qt::AlignRight));
        };
        // All five amounts are printed even when they are 0, so a bill with no discount or payment
        // says so.
        total(L("Sous-total", "Subtotal"), bon.sousTotal, false);
        total(L("Remise", "Discount"), bon.remiseGlobale, false);
        total(QStringLiteral("TOTAL"), bon.total, true);
        total(L("PAYÉ", "PAID"), bon.montantPaye, false);
        total(L("Restant", "Remaining"), bon.montantRestant, false);
        flux.ajouter(EspacePdf{8});
    }
    // From here on the lines do not depend on the price right: the due date and payment method
    // appear even when the amounts are hidden.
    if (bon.dateEcheance)
        flux.ajouter(t(L("Échéance : ", "Due date: ") + F::date(*bon.dateEcheance)));
    if (!bon.modePaiement.trimmed().isEmpty())
        flux.ajouter(t(L("Mode de paiement : ", "Payment method: ") + bon.modePaiement));
    if (!bon.observations.trimmed().isEmpty())
        flux.ajouter(t(L("Observations : ", "Notes: ") + bon.observations));
    // The signatures close the bill, which carries no QR code.
    flux.ajouter(EspacePdf{16});
    flux.ajouter(
        signatures({L("Fournisseur", "Supplier"), L("Responsable", "Manager"), L("Validation", "Approval")}));
    return flux.generer();
}

} // namespace zelvan
