/*
 * Lays out the thermal receipt of a settlement voucher as ESC/POS bytes, in French or English
 * according to the document language. `generer` writes from top to bottom: header, voucher
 * references, amounts, payment details, signature, then the drawer and cut commands. The amounts
 * are printed as the voucher holds them; nothing is recalculated here.
 */
#include "supplier_accounts/reglement_fournisseur_esc_pos_service.h"

#include "core/entreprise.h"
#include "core/etablissement.h"
#include "core/l10n/app_localizations.h"
#include "payments/modes_paiement.h"
#include "printing/esc_pos_builder.h"

namespace zelvan {

// The literals hold accented letters in UTF-8, hence fromUtf8. The language is asked for at each
// call, so no text is cached.
QString ReglementFournisseurEscPosService::selon(const char* francais, const char* anglais) {
    return QString::fromUtf8(documentL10n().isFrench() ? francais : anglais);
}

QString ReglementFournisseurEscPosService::titre() {
    return selon("REÇU DE RÈGLEMENT FOURNISSEUR", "SUPPLIER PAYMENT RECEIPT");
}

QString ReglementFournisseurEscPosService::mentionBrouillon() {
    return selon("BROUILLON — AUCUN PAIEMENT ENREGISTRÉ", "DRAFT — NO PAYMENT RECORDED");
}

// QString::number ignores the locale and writes a point without grouping, which is then turned
// into a comma: 1234.5 gives "1234,50 FCFA" in both languages.
QString ReglementFournisseurEscPosService::montant(double montant) {
    return QString::number(montant, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')) +
           QStringLiteral(" FCFA");
}

// A draft has moved no money, and a payment by another mode puts no cash in the drawer.
bool ReglementFournisseurEscPosService::ouvreTiroir(const ReglementFournisseur& reglement) {
    return reglement.statut == ReglementFournisseur::statutValide &&
           reglement.modePaiement == ModesPaiement::especes;
}

QByteArray ReglementFournisseurEscPosService::generer(bool couperPapier,
                                                      const ReglementFournisseurComplet& complet,
                                                      const Entreprise& entreprise,
                                                      const Etablissement& etablissement, int largeurPapierMm,
                                                      bool ouvrirTiroir) const {
    // Only a width of exactly 80 selects the 80 mm layout; any other value, 76 for instance, is
    // laid out for 58 mm.
    const ReglementFournisseur& r = complet.reglement;
    const bool francais = documentL10n().isFrench();
    const QString sep = francais ? QStringLiteral(" : ") : QStringLiteral(": ");
    // The builder encodes every text through the codec, which normalises it first and sends
    // "?" for a control character: only the builder's own calls below emit commands.
    EscPosBuilder b(largeurPapierMm == 80 ? 80 : 58, EscPosSingleByteCodec::cp850());
    // Initialising resets the printer's settings, so the character table must be chosen after it
    // and before the first text.
    b.initialiser().tableCaracteres();
    b.texte(entreprise.nomAffiche(), StyleEscPos::titre());
    b.texte(etablissement.nom);
    b.regle(QLatin1Char('-'));
    b.texte(titre(), StyleEscPos::titre());
    if (r.estBrouillon()) {
        b.texte(mentionBrouillon(), StyleEscPos::titre());
    }
    b.texte(selon("Référence : ", "Reference: ") + r.reference);
    b.texte(selon("Fournisseur : ", "Supplier: ") + r.fournisseurNomHistorique);
    b.texte(selon("Bon d’achat : ", "Purchase bill: ") + r.bonAchatReference);
    b.regle(QLatin1Char('-'));
    b.texte(selon("Montant versé", "Amount paid") + sep + montant(r.montant));
    b.texte(selon("Payé avant", "Paid before") + sep + montant(r.montantPayeAvant));
    b.texte(selon("Total payé après", "Total paid after") + sep + montant(r.montantPayeApres));
    b.texte(selon("Nouveau reste dû", "New balance due") + sep + montant(r.resteApres));
    b.texte(selon("Mode", "Method") + QStringLiteral(": ") + r.modePaiement);
    // A reference made only of spaces counts as absent, which avoids a label with nothing after
    // it.
    if (!r.referencePaiement.trimmed().isEmpty()) {
        b.texte(selon("Référence transaction : ", "Transaction reference: ") + r.referencePaiement);
    }
    b.texte(selon("Statut : ", "Status: ") + r.statut);
    b.sautsDeLigne(2);
    b.texte(selon("Signature bénéficiaire : ______________", "Beneficiary signature: ______________"));
    // Both must agree: the printer's setting allows the drawer, and the voucher gives a reason to
    // open it.
    if (ouvrirTiroir && ouvreTiroir(r)) {
        b.ouvrirTiroir();
    }
    // Feeds the paper so that the signature line is past the blade before the cut.
    b.sautsDeLigne(3);
    if (couperPapier) {
        b.couper();
    }
    return b.octets();
}

} // namespace zelvan
