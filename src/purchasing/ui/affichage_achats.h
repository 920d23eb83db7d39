#pragma once

#include "purchasing/achat_groupe.h"

#include <QString>
#include <exception>
#include <optional>

namespace zelvan {

// How the purchase and supplier pages write their figures and dates.
namespace AffichageAchats {

// Rounded to a whole number (halves away from zero), no grouping, then " FCFA" whatever the
// configured currency.
QString fcfa(double montant);
// "2.0", "2.5": a stock or quantity of a purchase line.
QString quantite(double valeur);
// The trimmed supplier name, or "Sans fournisseur" / "No supplier".
QString fournisseur(const AchatGroupe& achat);
// Day/month/year and "à" hours:minutes; "Aucun" when absent or empty; a text that is not a
// date as stored.
QString dateAvecHeure(const std::optional<QString>& iso);
// Day/month/year only, with the same fallbacks.
QString dateCourte(const std::optional<QString>& iso);
// "2,5" in French, "2.5" in English: the article count of a history card.
QString nombreArticles(double nombre);
// The cancelled mark of a record.
QString marqueAnnule();

// A stored payment-mode code as a person reads it in the active language ("Espèces" for
// "ESPECES"); a code the payment modes do not know is shown as stored.
QString modePaiement(const QString& code);

// Why a purchase was not recorded: a purchase refusal in its own words; a full disk or a commit
// whose outcome is unknown in theirs (the fixed sentence would claim nothing was stored);
// "Échec : aucun changement n’a été enregistré." otherwise, followed by the sentence of another
// service's refusal (no open register, less cash than the purchase) that says what to do.
QString echecEnregistrement(std::exception_ptr erreur);

} // namespace AffichageAchats

} // namespace zelvan
