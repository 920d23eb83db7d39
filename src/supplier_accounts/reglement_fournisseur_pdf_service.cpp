/*
 * Lays out a supplier settlement voucher as PDF blocks and returns the bytes. The page flow gets
 * its title and, for a draft, its watermark first; the blocks are then added in reading order, and
 * the final call renders them. Small helpers turn label and value pairs into paragraphs or table
 * rows. The title, the draft notice and the language choice come from the ESC/POS service, so both
 * receipts share their wording, but amounts use this class's own format. Nothing is read from the
 * database: each figure is the one stored on the voucher.
 */
#include "supplier_accounts/reglement_fournisseur_pdf_service.h"

#include "core/entreprise.h"
#include "core/etablissement.h"
#include "core/l10n/app_localizations.h"
#include "printing/pdf_flow.h"
#include "supplier_accounts/reglement_fournisseur_esc_pos_service.h"

namespace zelvan {

namespace {

using T = ReglementFournisseurEscPosService;

// The paragraphs' default size, also passed explicitly for the amounts and the signature captions,
// so changing it resizes both.
constexpr double tailleTexte = 11;

// Sets only these four properties; the others keep TextePdf's defaults, and callers that need a
// colour or `sansRetour` set it on the returned value.
TextePdf texte(const QString& t, double taille = tailleTexte, bool gras = false,
               Qt::Alignment alignement = Qt::AlignLeft) {
    TextePdf p;
    p.texte = t;
    p.taille = taille;
    p.gras = gras;
    p.alignement = alignement;
    return p;
}

} // namespace

// The 'f' format keeps large amounts out of exponent notation, and QString::number ignores the
// system locale: 1250000.5 gives "1250000.50 FCFA".
QString ReglementFournisseurPdfService::montant(double montant) {
    return QString::number(montant, 'f', 2) + QStringLiteral(" FCFA");
}

QByteArray ReglementFournisseurPdfService::generer(const ReglementFournisseurComplet& complet,
                                                   const Entreprise& entreprise,
                                                   const Etablissement& etablissement) const {
    const ReglementFournisseur& r = complet.reglement;
    const bool francais = documentL10n().isFrench();
    // French typography puts a space before the colon: "Date : 05/03/2025" against "Date:
    // 05/03/2025".
    const QString sep = francais ? QStringLiteral(" : ") : QStringLiteral(": ");
    const auto ligne = [&](const char* fr, const char* en, const QString& valeur) {
        return texte(T::selon(fr, en) + sep + valeur);
    };
    PdfFlow flux(FormatPagePdf::a4(marge));
    flux.setTitre(T::titre() + QStringLiteral(" ") + r.reference);
    if (r.estBrouillon()) {
        TextePdf filigrane = texte(QStringLiteral("BROUILLON"), 96, true, Qt::AlignHCenter);
        // An alpha of 40 out of 255 leaves the page's text readable through the watermark.
        filigrane.couleur = QColor(0, 0, 0, 40);
        filigrane.sansRetour = true;
        flux.setFiligrane(filigrane);
    }

    flux.ajouter(texte(entreprise.nomAffiche(), 18, true));
    flux.ajouter(texte(etablissement.nom));
    // The blank test trims, but the value is printed as stored; a blank address or telephone
    // leaves no empty line.
    if (!etablissement.adresse.trimmed().isEmpty()) {
        flux.ajouter(texte(etablissement.adresse));
    }
    if (!etablissement.telephone.trimmed().isEmpty()) {
        flux.ajouter(texte(etablissement.telephone));
    }
    flux.ajouter(EspacePdf{18});
    flux.ajouter(texte(T::titre(), 16, true));
    if (r.estBrouillon()) {
        TextePdf mention = texte(T::mentionBrouillon(), 12, true);
        mention.couleur = QColor(198, 40, 40);
        flux.ajouter(mention);
    }
    flux.ajouter(EspacePdf{6});
    flux.ajouter(ligne("Référence", "Reference", r.reference));
    flux.ajouter(ligne("Date", "Date", r.dateReglement.toString(QStringLiteral("dd/MM/yyyy"))));
    flux.ajouter(ligne("Fournisseur", "Supplier", r.fournisseurNomHistorique));
    flux.ajouter(ligne("Bon d’achat", "Purchase bill", r.bonAchatReference));
    flux.ajouter(ligne("Dette", "Debt", complet.detteReference));

    flux.ajouter(EspacePdf{14});
    TableauPdf montants;
    montants.largeurs = {3, 2};
    montants.remplissage = 2;
    const auto rangee = [&](const char* fr, const char* en, double valeur, bool gras) {
        montants.lignes.append({CellulePdf(texte(T::selon(fr, en), tailleTexte, gras)),
                                CellulePdf(texte(montant(valeur), tailleTexte, gras, Qt::AlignRight))});
    };
    // On a draft, the paid totals before and after are equal, since drafting stores the debt's
    // current figures in both; they differ only once validation has rewritten them.
    rangee("Total initial", "Initial total", r.montantInitialDette, false);
    rangee("Payé avant", "Paid before", r.montantPayeAvant, false);
    rangee("Montant versé", "Amount paid", r.montant, true);
    rangee("Total payé après", "Total paid after", r.montantPayeApres, false);
    rangee("Nouveau reste dû", "New balance due", r.resteApres, true);
    flux.ajouter(montants);

    flux.ajouter(EspacePdf{10});
    flux.ajouter(ligne("Mode de paiement", "Payment method", r.modePaiement));
    // Validation leaves this name empty when the payment is not in cash, so the line then
    // disappears.
    if (!r.caisseNom.trimmed().isEmpty()) {
        flux.ajouter(texte(T::selon("Caisse", "Cash register") + QStringLiteral(": ") + r.caisseNom));
    }
    if (!r.referencePaiement.trimmed().isEmpty()) {
        flux.ajouter(ligne("Référence transaction", "Transaction reference", r.referencePaiement));
    }
    flux.ajouter(ligne("Statut", "Status", r.statut));
    if (!r.observations.trimmed().isEmpty()) {
        flux.ajouter(ligne("Observations", "Notes", r.observations));
    }

    // This gap separates the signature captions from the voucher's details.
    flux.ajouter(EspacePdf{45});
    TableauPdf signatures;
    signatures.largeurs = {1, 1, 1};
    signatures.lignes.append(
        {CellulePdf(texte(T::selon("Remettant", "Payer"), tailleTexte, true, Qt::AlignHCenter)),
         CellulePdf(texte(T::selon("Fournisseur / bénéficiaire", "Supplier / beneficiary"), tailleTexte, true,
                          Qt::AlignHCenter)),
         CellulePdf(texte(T::selon("Caissier / validation", "Cashier / approval"), tailleTexte, true,
                          Qt::AlignHCenter))});
    flux.ajouter(signatures);
    return flux.generer();
}

} // namespace zelvan
