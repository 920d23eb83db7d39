#pragma once

#include "inventory/cloture_inventaire.h"
#include "inventory/strategie_produits_non_comptes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace zelvan {

struct Entreprise;
struct Etablissement;

// The closing report on A4: the shop, the title, the review's figures and its lines in a
// table whose header row comes back on every page, the anomalies, the final observations and
// two places to sign. It is laid out from the review taken just before the validation, so
// an uncounted line reads as not counted whatever the strategy did with it; the strategy has
// a line of its own. The texts follow the application's language at each call (the
// strategy's label stays French); names and observations are written as plain text.
class InventaireCloturePdfService {
public:
    static constexpr double marge = 56.69; // 2 cm

    QByteArray generer(const ClotureInventaire& cloture, const Entreprise& entreprise,
                       const Etablissement& etablissement, const QString& observations,
                       StrategieProduitsNonComptes strategie, const QString& validateur,
                       const QDateTime& maintenant) const;

    // Whole numbers without decimals, others with exactly two and a decimal comma; no
    // grouping of thousands.
    static QString nombre(double valeur);
    static QString montant(double valeur);
};

} // namespace zelvan
