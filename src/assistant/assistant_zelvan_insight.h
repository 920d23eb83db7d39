#pragma once

#include <QString>

namespace zelvan {

// The area of the shop an insight is about; it chooses the icon and the colour it is shown with.
enum class AssistantZelvanInsightType {
    stock,
    produits,
    ventes,
    performance,
    creances,
    fournisseurs,
    caisse,
    achats,
    clients,
    inventaire
};

// One thing the assistant noticed in the local data and thinks worth telling.
struct AssistantZelvanInsight {
    QString id;
    AssistantZelvanInsightType type = AssistantZelvanInsightType::stock;
    QString titre;
    QString message;
};

} // namespace zelvan
