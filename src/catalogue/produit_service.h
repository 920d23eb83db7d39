#pragma once

#include "catalogue/analyse_valorisation_stock.h"
#include "catalogue/produit.h"
#include "core/database_executor.h"

#include <QList>
#include <QString>

namespace zelvan {

class AuditWriter;
class CodeProduitService;
class DatabaseHelper;
class EnterpriseContextService;
class OutboxWriter;
class PermissionAuthorizer;
class StockAdjustmentService;

// Lists, counts, values, creates, edits and deletes the products of the active enterprise
// and establishment. Each write is one transaction with its "product" outbox event (and the
// code and stock events it causes); its audit entry is written after the commit.
class ProduitService {
public:
    ProduitService(DatabaseHelper& databaseHelper, PermissionAuthorizer& permissionAuthorizer,
                   EnterpriseContextService& contexte, OutboxWriter& outbox, CodeProduitService& codes,
                   StockAdjustmentService& ajustements, AuditWriter& journal);

    // "produits.voir". Every product, active or not, by name in byte order.
    QList<Produit> recupererProduits();
    qint64 compterProduits();
    // Active products with at most 5 units.
    qint64 compterStockFaible();
    // "finances.valeur_stock". Sum of stock × purchase price of the active products whose
    // stock and price are above 0; halves count as halves.
    double calculerValeurStock();
    // "finances.valeur_stock".
    AnalyseValorisationStock recupererAnalyseValorisationStock();

    // "produits.creer" (and "finances.prix_achat" for a purchase price other than 0). The
    // product with its primary code (an internal code when none is given) and, for a
    // stock above 0, its initial stock as a "stock_initial" adjustment.
    Produit ajouterProduit(const Produit& produit);
    // "produits.modifier" (and "finances.prix_achat" when the price changes). The record
    // carries the id and the stock loaded with it; the stock itself never changes here.
    void modifierProduit(const Produit& produit);
    // "produits.supprimer". Only a product without stock and without history; its code
    // rows go with it, each announced for synchronisation.
    void supprimerProduit(qint64 produitId);
    // Inside the caller's transaction and pair, checking no permission (the caller holds its
    // own): the sale price a purchase line typed. Queues no event, as the purchase's own
    // aggregate carries it. False when the pair holds no such product: nothing was written.
    // It needs none of the service's collaborators, so a writer reaches it without one.
    [[nodiscard]] static bool fixerPrixVenteDansTransaction(DatabaseExecutor& transaction, qint64 produitId,
                                                            qint64 entrepriseId, qint64 etablissementId,
                                                            double prixVente);
    // Inside the caller's transaction, checking no permission and queuing no event: the row
    // of a product another device sent, its values already checked against the synchronised
    // fields (column names from that constant set only). Found by `filtre`, it is updated in
    // place, or inserted with its stock at 0; `stock` and `stockX2` are never taken from it,
    // and its picture stays on the device that chose it.
    static void ecrireProduitDistantDansTransaction(DatabaseExecutor& transaction, QVariantMap valeurs,
                                                    const QString& filtre, const QVariantList& arguments);
    // The product another device deleted; one that sales or codes still name is refused by
    // the database, and nothing is deleted.
    static void supprimerProduitDistantDansTransaction(DatabaseExecutor& transaction, const QString& filtre,
                                                       const QVariantList& arguments);
    // True when a product of the context bears this name, once both are trimmed, with
    // case and accents folded ("Café" and " CAFE ").
    bool produitExisteParNom(const QString& nom);

    // The comparison form of a name.
    static QString cleNom(const QString& nom);

    // Adding and modifying refuse these before any write; the name is cleaned (TexteSaisi)
    // and at most 120 characters.
    static QString messagePrixVenteInvalide() {
        return QStringLiteral("Le prix de vente doit être un montant fini, positif ou nul.");
    }
    static QString messagePrixAchatInvalide() {
        return QStringLiteral("Le prix d’achat doit être un montant fini, positif ou nul.");
    }
    static QString messageStockInvalide() { return QStringLiteral("Le stock doit être une quantité finie."); }

private:
    DatabaseHelper& m_db;
    PermissionAuthorizer& m_authorizer;
    EnterpriseContextService& m_contexte;
    OutboxWriter& m_outbox;
    CodeProduitService& m_codes;
    StockAdjustmentService& m_ajustements;
    AuditWriter& m_journal;
};

} // namespace zelvan
