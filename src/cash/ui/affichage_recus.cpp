/*
 * Turns stored receipt codes and amounts into the text the receipt pages show. The language is
 * looked up at each call and nothing is cached, so a page must ask again after a language change.
 */
#include "cash/ui/affichage_recus.h"

#include "payments/modes_paiement.h"
#include "ui/page.h"
#include "ui/theme/display_formats.h"

namespace zelvan {

// Any code other than the inflow one reads as an outflow, an empty one included.
QString AffichageRecus::libelleType(const QString& typeRecu) {
    return typeRecu == RecuCaisse::entree ? Page::selon("Entrée", "Inflow")
                                          : Page::selon("Sortie", "Outflow");
}

QString AffichageRecus::libelleStatut(const QString& statut) {
    if (statut == RecuCaisse::brouillon)
        return Page::selon("Brouillon", "Draft");
    if (statut == RecuCaisse::valide)
        return Page::selon("Validés", "Validated");
    if (statut == RecuCaisse::annule)
        return Page::selon("Annulé", "Cancelled");
    return statut;
}

QString AffichageRecus::montant(double valeur) {
    return DisplayFormats::montant(valeur, QString());
}

// The lookup and the label use the normalised code, but the fallback returns the argument itself,
// so an unrecognised value is not shown in its normalised form.
QString AffichageRecus::libelleMode(const QString& mode) {
    const QString code = ModesPaiement::normaliser(mode);
    if (!ModesPaiement::tous().contains(code))
        return mode;
    return ModesPaiement::libellePage(code, Page::francais());
}

} // namespace zelvan
