/*
 * Turns the stored code of a stock movement into the label shown in French or English, testing the
 * known codes in turn and ending on a general label.
 */
#include "stock/filtres_mouvements_stock.h"

namespace zelvan {

QString libelleTypeMouvement(const QString& t, bool fr) {
    // The labels are UTF-8 literals, so accents such as the one in "Péremption" need `fromUtf8`.
    const auto paire = [fr](const char* francais, const char* anglais) {
        return QString::fromUtf8(fr ? francais : anglais);
    };
    // Codes are compared exactly, case included: "Achat" is not "achat" and would fall through to
    // the last label.
    if (t == QLatin1String("achat"))
        return paire("Achat", "Purchase");
    if (t == QLatin1String("vente"))
        return paire("Vente", "Sale");
    if (t == QLatin1String("ajustement_entree"))
        return paire("Ajustement positif", "Positive adjustment");
    if (t == QLatin1String("ajustement_sortie"))
        return paire("Ajustement négatif", "Negative adjustment");
    if (t == QLatin1String("inventaire"))
        return paire("Inventaire", "Inventory");
    if (t == QLatin1String("retour_client"))
        return paire("Retour client", "Customer return");
    if (t == QLatin1String("retour_fournisseur"))
        return paire("Retour fournisseur", "Supplier return");
    if (t == QLatin1String("transfert_entree"))
        return paire("Transfert entrant", "Inbound transfer");
    if (t == QLatin1String("transfert_sortie"))
        return paire("Transfert sortant", "Outbound transfer");
    // Both directions share one label, spelt alike in the two languages, so the label alone does
    // not tell an entry from an exit.
    if (t == QLatin1String("production_entree") || t == QLatin1String("production_sortie"))
        return QStringLiteral("Production");
    if (t == QLatin1String("stock_initial"))
        return paire("Stock initial", "Initial stock");
    if (t == QLatin1String("annulation"))
        return paire("Annulation", "Cancellation");
    if (t == QLatin1String("peremption"))
        return paire("Péremption", "Expiration");
    if (t == QLatin1String("destruction"))
        return QStringLiteral("Destruction");
    return paire("Autre", "Other");
}

} // namespace zelvan
