#pragma once

#include <QString>
#include <optional>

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

// How pressing an insight is, least first.
enum class AssistantZelvanInsightSeverity { info, attention, urgent };

// One thing the assistant noticed in the local data and thinks worth telling.
struct AssistantZelvanInsight {
    QString id;
    AssistantZelvanInsightType type = AssistantZelvanInsightType::stock;
    QString titre;
    QString message;
    AssistantZelvanInsightSeverity severite = AssistantZelvanInsightSeverity::info;
    // The reason or the rule behind it, shown on demand.
    QString detail{};
    int priorite = 0; // higher first
    // The page that shows the data ("produits", "ventes"…) and its button's label.
    std::optional<QString> cible{};
    std::optional<QString> action{};
};

} // namespace zelvan
