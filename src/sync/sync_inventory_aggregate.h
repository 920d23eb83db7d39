#pragma once

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

namespace zelvan {

// The contract of the inventory aggregate ("ZELVAN_INVENTORY_AGGREGATE", version 1, action
// "close"): one validated inventory, its counted lines and their lots. The writer, the
// outbox and every device that receives it read the same rules.
class SyncInventoryAggregate {
public:
    static inline const QString schema = QStringLiteral("ZELVAN_INVENTORY_AGGREGATE");
    static inline const QString entityType = QStringLiteral("inventoryAggregate");
    static constexpr int version = 1;
    // The most lines one event carries: the wire refuses arrays of more than 500 elements.
    static constexpr int lignesParPage = 500;

    static QString messageContrat() { return QStringLiteral("Contrat d’inventaire synchronise invalide."); }
    static QString messageSansLigne() { return QStringLiteral("Inventaire synchronise sans ligne."); }
    static QString messageLigne() { return QStringLiteral("Ligne d’inventaire invalide."); }
    static QString messageLigneIncoherente() { return QStringLiteral("Ligne d’inventaire incoherente."); }
    static QString messageLot() { return QStringLiteral("Ligne de lot invalide."); }
    static QString messageLotIncoherent() { return QStringLiteral("Ligne de lot incoherente."); }

    // Returns the aggregate unchanged, or throws FormatError with the message of the first
    // rule it breaks. A number field holding another kind of value, or `lotLines` that is
    // neither a list nor null, throws ArgumentError. A page of a large inventory carries
    // `page` = {"index": k, "count": n}, both integers with 1 <= k <= n; its lines are unique
    // within the page.
    static const nlohmann::ordered_json& validate(const nlohmann::ordered_json& aggregat);

    // Whether the inventory travels as pages: a list of more than `lignesParPage` lines.
    static bool enPages(const nlohmann::ordered_json& aggregat);
    // The events an inventory travels as: itself when it has at most `lignesParPage` lines;
    // otherwise one page per slice of that many lines, in order, each with the whole header,
    // its lines and its `page` key. The aggregate is not validated here.
    static QList<nlohmann::ordered_json> pages(const nlohmann::ordered_json& aggregat);
    // The texts an inventory is stored and sent as: the whole aggregate, and the text of each
    // of its `pages` when there are more than one (none otherwise), each equal to that
    // value's `dump()`. Every line is written once, for the whole text and its page alike.
    struct Textes {
        QString entier;
        QList<QString> pages;
    };
    static Textes textes(const nlohmann::ordered_json& aggregat);
    // The entity id of page `index` (from 1): the aggregate's id, then "id#k" from the second.
    static QString entityIdDePage(const QString& aggregateSyncId, int index);
};

} // namespace zelvan
