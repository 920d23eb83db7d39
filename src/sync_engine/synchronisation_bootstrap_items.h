#pragma once

#include "core/database_executor.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <deque>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace zelvan {

// The items a device gives an empty principal device, type by type, rebuilt from its business
// rows: registry entities as the payload builder shapes them, sales, purchases, receivables
// and payables as the aggregates their owners publish, and the inventories, adjustments and
// transfers whose aggregates are kept whole. Only reads. Each type is read forward by row id
// (keyset), so that a shop of a hundred thousand products costs a hundred times ten thousand,
// never its square.
class SynchronisationBootstrapItems {
public:
    static constexpr int taillePage = 50;

    // The types in the order they go up: the registry's dependency order, then the seven
    // aggregates.
    static const QStringList& types();

    // What the reader treats as already on its way to the principal device.
    struct Options {
        // Events of the outbox up to this id (included) travel inside the upload itself: their
        // sales are read from the rows and their quantities are not "pending". Events after it
        // (or every not-yet-synced event when none is given) will carry their own sales: those
        // sales are left out and their quantities are added back to the products' stock.
        std::optional<qint64> evenementsInclusJusqua;
    };

    // One type's pages, read one after the other on the given executor (the business
    // database's connection, outside any transaction).
    class Lecteur {
    public:
        Lecteur(DatabaseExecutor& executor, QString type, qint64 entrepriseId, qint64 etablissementId,
                Options options = {});

        // The next page: at most 50 items; fewer means this was the type's last page (a type
        // whose item count is a multiple of 50 ends with an empty page). FormatError for a
        // stored aggregate that is not a JSON object, a product without sync id or an account
        // without reference; StateError for a type this program does not upload.
        std::vector<nlohmann::ordered_json> pageSuivante();
        // The number of the page `pageSuivante` gives next (from 0).
        qint64 page() const { return m_page; }

    private:
        // Reads the rows after the last one read and turns them into items, until 50 items
        // wait or the type has no more rows.
        void remplir();
        bool lireLot();
        void lireEntites();
        void lireUnique();
        void lireVentes();
        void lireAchats();
        void lireComptes(bool creances);
        void lireStockes(const QString& sql, const QVariantList& arguments);

        DatabaseExecutor& m_executor;
        QString m_type;
        qint64 m_entreprise;
        qint64 m_etablissement;
        Options m_options;
        qint64 m_page = 0;
        qint64 m_dernierId = 0;
        bool m_fin = false;
        std::deque<nlohmann::ordered_json> m_enAttente;
    };

    // The items of one page, read from the type's first row on (the pages before it are read
    // and dropped): the one-call form for a single page.
    static std::vector<nlohmann::ordered_json> items(DatabaseExecutor& executor, const QString& type,
                                                     qint64 entrepriseId, qint64 etablissementId, qint64 page,
                                                     Options options = {});

    // The net quantity of the sales and cancellations of one product that the outbox still
    // holds for the principal device (a sale adds, a cancellation takes off).
    static double pendingSaleQuantity(DatabaseExecutor& executor, const QString& productSyncId,
                                      qint64 entrepriseId, qint64 etablissementId, Options options = {});
    // The same for every product at once: one read of the outbox, for one page of products.
    static QHash<QString, double> pendingSaleQuantities(DatabaseExecutor& executor, qint64 entrepriseId,
                                                        qint64 etablissementId, Options options = {});

    static QString messageTypeInconnu() { return QStringLiteral("Type d’entité de bootstrap non supporté."); }
    static QString messageProduitSansSyncId() {
        return QStringLiteral("Produit sans identifiant de synchronisation.");
    }
    static QString messageCompteSansReference() { return QStringLiteral("Compte sans référence."); }
    static QString messageAgregatIllisible() { return QStringLiteral("Agrégat stocké illisible."); }
};

} // namespace zelvan
