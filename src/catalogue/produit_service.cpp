/*
 * Reads, values, creates, changes and deletes the products of one establishment, and applies
 * product rows received from other devices. Operations on behalf of a user find the enterprise and
 * establishment on the connection or transaction they work in, and limit their queries to them.
 * Creation and change check the input first, then write the row, its primary code, the outbox
 * message and the journal entry in one transaction. Stock lives in two columns, decimal `stock`
 * and half-unit `stockX2`, and a product form cannot change the quantity. The methods ending in
 * `DansTransaction` rely on the caller's transaction and ask no permission themselves.
 */
#include "catalogue/produit_service.h"

#include "catalogue/code_produit_service.h"
#include "catalogue/produit_exception.h"
#include "core/audit_writer.h"
#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/outbox_writer.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "core/texte_saisi.h"
#include "stock/stock_adjustment_service.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace zelvan {

namespace {

const QString& kVoir = PermissionsApplication::produitsVoir;
const QString& kCreer = PermissionsApplication::produitsCreer;
const QString& kModifier = PermissionsApplication::produitsModifier;
const QString& kSupprimer = PermissionsApplication::produitsSupprimer;
const QString& kPrixAchat = PermissionsApplication::financesPrixAchat;
const QString& kValeurStock = PermissionsApplication::financesValeurStock;

// The stock in half units, as every reader takes it.
const QString kStockX2 = QStringLiteral("COALESCE(stockX2, ROUND(stock * 2))");

// The tables whose rows make a product's history: a product named there is never deleted.
const QStringList kHistorique{
    QStringLiteral("lots"),           QStringLiteral("mouvements_stock"),   QStringLiteral("details_achats"),
    QStringLiteral("details_ventes"), QStringLiteral("details_inventaire"), QStringLiteral("pertes_stock")};

// The prefix matches the "ZSP" given to the code generator in `ajouterProduit`, so the two must
// change together. The test is case-sensitive and looks at the text alone: a typed "ZSP-12" counts
// as internal, "zsp-12" as manual.
QString sourceDuCode(const QString& code) {
    return code.startsWith(QStringLiteral("ZSP-")) ? QStringLiteral("INTERNE") : QStringLiteral("MANUEL");
}

void exigerNom(const Produit& produit) {
    if (produit.nom.trimmed().isEmpty()) {
        throw ProduitException(QStringLiteral("Le nom du produit est obligatoire."));
    }
}

// Far above any real price, far below where a double stops counting whole francs.
constexpr double kMontantMaximal = 1e12;

// The finite test is what stops NaN, since both comparisons are false for it. Zero and exactly
// 1e12 are accepted.
void exigerMontant(double montant, const QString& message) {
    if (!std::isfinite(montant) || montant < 0 || montant > kMontantMaximal) {
        throw ProduitException(message);
    }
}

// What a form or an import hands over, checked before any write: a NaN price would fail
// only on a constraint, a negative or infinite one would be sold.
Produit produitVerifie(const Produit& saisi) {
    Produit produit = saisi;
    // Cleaning comes first so that the empty and length checks judge the text that will be stored.
    // Callers must go on with the returned copy, not with what they passed in.
    produit.nom = TexteSaisi::nettoyer(saisi.nom, TexteSaisi::Genre::Nom);
    exigerNom(produit);
    if (produit.nom.size() > TexteSaisi::longueurNom) {
        throw ProduitException(
            TexteSaisi::messageTropLong(QStringLiteral("Le nom du produit"), TexteSaisi::longueurNom));
    }
    exigerMontant(produit.prixVente, ProduitService::messagePrixVenteInvalide());
    exigerMontant(produit.prixAchat, ProduitService::messagePrixAchatInvalide());
    // A negative stock has its own sentence where a stock is given (the creation).
    if (!std::isfinite(produit.stock) || produit.stock > kMontantMaximal) {
        throw ProduitException(ProduitService::messageStockInvalide());
    }
    return produit;
}

// Has no establishment filter: the callers pass an id they have just inserted or already checked
// in the same transaction. An unknown id gives an empty row, on which `Produit::fromMap` would
// throw for want of a name.
SqlRow ligneProduit(DatabaseExecutor& txn, qint64 id) {
    return txn.firstRow(QStringLiteral("SELECT * FROM produits WHERE id = ?"), {id}).value_or(SqlRow());
}

} // namespace

ProduitService::ProduitService(DatabaseHelper& databaseHelper, PermissionAuthorizer& permissionAuthorizer,
                               EnterpriseContextService& contexte, OutboxWriter& outbox,
                               CodeProduitService& codes, StockAdjustmentService& ajustements,
                               AuditWriter& journal)
    : m_db(databaseHelper), m_authorizer(permissionAuthorizer), m_contexte(contexte), m_outbox(outbox),
      m_codes(codes), m_ajustements(ajustements), m_journal(journal) {}

QList<Produit> ProduitService::recupererProduits() {
    m_authorizer.exiger(kVoir);
    const auto connexion = m_db.database();
    const EnterpriseContext contexte = m_contexte.exigerAvecExecutor(*connexion);
    QList<Produit> produits;
    // Rows read by position: a map per row costs more than the query on a long list.
    connexion->rawQueryEach(
        QStringLiteral(
            "SELECT %1 FROM produits WHERE entrepriseId = ? AND etablissementId = ? ORDER BY nom ASC")
            .arg(Produit::colonnesLigne()),
        {contexte.entrepriseId(), contexte.etablissementId()},
        [&produits](const SqlRowView& ligne) { produits << Produit::depuisLigne(ligne); });
    return produits;
}

// Counts disabled products too, unlike `compterStockFaible`, so the two figures do not share the
// same base.
qint64 ProduitService::compterProduits() {
    const auto connexion = m_db.database();
    const EnterpriseContext contexte = m_contexte.exigerAvecExecutor(*connexion);
    return connexion
        ->scalar(
            QStringLiteral("SELECT COUNT(*) FROM produits WHERE entrepriseId = ? AND etablissementId = ?"),
            {contexte.entrepriseId(), contexte.etablissementId()})
        .value_or(0)
        .toLongLong();
}

// The limit is 10 half units, that is 5 units, whatever the product's own `stockMinimum`. A
// `stockX2` of 10 counts and 11 (5.5 units) does not; without a twin, 5.2 becomes 10.4 and does
// not count either.
qint64 ProduitService::compterStockFaible() {
    const auto connexion = m_db.database();
    const EnterpriseContext contexte = m_contexte.exigerAvecExecutor(*connexion);
    // A disabled product is no longer restocked: it is no low-stock alert. Where no twin
    // is kept the decimal is compared as it stands: rounding would make 5.2 "at most 5".
    return connexion
        ->scalar(
            QStringLiteral("SELECT COUNT(*) FROM produits WHERE entrepriseId = ? AND etablissementId = ? "
                           "AND actif = 1 AND COALESCE(stockX2, stock * 2) <= 10"),
            {contexte.entrepriseId(), contexte.etablissementId()})
        .value_or(0)
        .toLongLong();
}

double ProduitService::calculerValeurStock() {
    m_authorizer.exiger(kValeurStock);
    const auto connexion = m_db.database();
    const EnterpriseContext contexte = m_contexte.exigerAvecExecutor(*connexion);
    // Dividing by 2.0 keeps the half: 5 half units at 300 give 750, where an integer division
    // would give 600. TOTAL answers 0.0 when no row matches, where SUM would answer NULL. A
    // negative stock is left out rather than subtracted from the value of the others.
    const auto total = connexion->scalar(
        QStringLiteral("SELECT TOTAL(%1 / 2.0 * prixAchat) FROM produits WHERE entrepriseId = ? "
                       "AND etablissementId = ? AND actif = 1 AND %1 > 0 AND prixAchat > 0")
            .arg(kStockX2),
        {contexte.entrepriseId(), contexte.etablissementId()});
    return total.value_or(0.0).toDouble();
}

// Works in two passes: the products are valued and sorted, then grouped by category. Unlike
// `calculerValeurStock`, it keeps products without a purchase price; they add nothing to the value
// but do count in the quantities and the number of products.
AnalyseValorisationStock ProduitService::recupererAnalyseValorisationStock() {
    m_authorizer.exiger(kValeurStock);
    const auto connexion = m_db.database();
    const EnterpriseContext contexte = m_contexte.exigerAvecExecutor(*connexion);
    const SqlRows lignes = connexion->rawQuery(
        QStringLiteral("SELECT id, nom, categorie, %1 AS stockDemiUnites, prixAchat FROM produits "
                       "WHERE entrepriseId = ? AND etablissementId = ? AND actif = 1 AND %1 > 0")
            .arg(kStockX2),
        {contexte.entrepriseId(), contexte.etablissementId()});

    AnalyseValorisationStock analyse;
    for (const auto& ligne : lignes) {
        ValorisationProduit v;
        v.nom = ligne.value(QStringLiteral("nom")).toString().trimmed();
        v.categorie = ligne.value(QStringLiteral("categorie")).toString().trimmed();
        // Null, empty and blank categories all end up in this one group. Other names are grouped
        // by exact text after trimming, so a difference in case makes two categories.
        if (v.categorie.isEmpty()) {
            v.categorie = QStringLiteral("Sans catégorie");
        }
        v.stock = ligne.value(QStringLiteral("stockDemiUnites")).toDouble() / 2.0;
        const QVariant prix = ligne.value(QStringLiteral("prixAchat"));
        const double prixLu = prix.isNull() ? 0.0 : prix.toDouble();
        // A negative or non-finite price counts as 0; a single NaN would otherwise spread to the
        // totals and break the ordering of the sort.
        v.prixAchat = std::isfinite(prixLu) && prixLu > 0 ? prixLu : 0.0;
        v.valeur = v.stock * v.prixAchat;
        analyse.produits << v;
    }
    // Sorted before grouping on purpose: categories are then created in the order of their most
    // valuable product, and the stable sort at the end keeps that order between categories of
    // equal value.
    std::stable_sort(
        analyse.produits.begin(), analyse.produits.end(),
        [](const ValorisationProduit& a, const ValorisationProduit& b) { return a.valeur > b.valeur; });

    // Holds positions in `analyse.categories` rather than references, because appending a category
    // can move the list's memory.
    QHash<QString, qsizetype> rang;
    for (const auto& v : analyse.produits) {
        analyse.valeurTotale += v.valeur;
        analyse.quantiteTotale += v.stock;
        auto it = rang.constFind(v.categorie);
        if (it == rang.constEnd()) {
            it = rang.insert(v.categorie, analyse.categories.size());
            analyse.categories << ValorisationCategorie{v.categorie, 0, 0, 0, 0};
        }
        // Taken after the possible append above, and valid only until the next one.
        ValorisationCategorie& c = analyse.categories[*it];
        ++c.nombreProduits;
        c.quantite += v.stock;
        c.valeur += v.valeur;
    }
    analyse.nombreProduits = static_cast<int>(analyse.produits.size());
    // A separate pass, since a share needs the final total: 250 out of 1000 gives 25. When nothing
    // has a value the shares are 0 instead of a division by zero.
    for (auto& c : analyse.categories) {
        c.pourcentage = analyse.valeurTotale > 0 ? c.valeur / analyse.valeurTotale * 100.0 : 0.0;
    }
    std::stable_sort(
        analyse.categories.begin(), analyse.categories.end(),
        [](const ValorisationCategorie& a, const ValorisationCategorie& b) { return a.valeur > b.valeur; });
    return analyse;
}

Produit ProduitService::ajouterProduit(const Produit& saisi) {
    m_authorizer.exiger(kCreer);
    const Produit produit = produitVerifie(saisi);
    // Creating a product at a purchase price of 0 needs only the creation permission; any other
    // price also needs the one for purchase prices.
    if (produit.prixAchat != 0) {
        m_authorizer.exiger(kPrixAchat);
    }
    if (produit.stock < 0) {
        throw ProduitException(QStringLiteral("Le stock initial ne peut pas être négatif."));
    }
    // With lot tracking the quantity must come from lots; a stock entered here would belong to
    // none of them.
    if (produit.suiviLots && produit.stock > 0) {
        throw ProduitException(QStringLiteral(
            "Créez le produit avec un stock nul, puis ajoutez un lot pour enregistrer son stock initial."));
    }

    const Produit cree = m_db.database()->transaction([&](DatabaseExecutor& txn) {
        const EnterpriseContext contexte = m_contexte.exigerAvecExecutor(txn);
        QString code = produit.codeBarres.trimmed();
        // An empty code is generated inside the transaction, with the same executor that inserts
        // the product. A typed code goes through the same detection and validation as a generated
        // one.
        if (code.isEmpty()) {
            code = m_codes.genererCodeInterneDansTransaction(txn, QStringLiteral("ZSP"));
        }
        const QString type = CodeProduitService::detecterTypeCode(code);
        CodeProduitService::validerCode(code, type);

        QVariantMap ligne = produit.toMap();
        ligne.remove(QStringLiteral("id"));
        // The row starts empty: the initial stock arrives through the adjustment below,
        // which adds to the half-unit column, so both columns start at 0 together.
        ligne.insert(QStringLiteral("stock"), 0.0);
        ligne.insert(QStringLiteral("stockX2"), 0);
        ligne.insert(QStringLiteral("codeBarres"), code);
        ligne.insert(QStringLiteral("syncId"), m_outbox.nouveauSyncId(QStringLiteral("product")));
        // Merged last, so the columns of the context replace any of the same name already in the
        // row.
        ligne.insert(contexte.valeursSql());
        const qint64 id = txn.insert(QStringLiteral("produits"), ligne);

        // Read again so that the message carries the row as the database holds it. The stock is
        // still 0 at this point: the creation message never contains the initial stock, which is
        // applied afterwards as an adjustment.
        const SqlRow insere = ligneProduit(txn, id);
        m_outbox.enqueue(insere.value(QStringLiteral("syncId")), QStringLiteral("product"),
                         contexte.entrepriseId(), contexte.etablissementId(), txn, SyncOperation::Create,
                         insere);

        // Needs the id given by the insert, so it cannot move above it.
        m_codes.associerCodeProduitDansTransaction(txn, code, id, type, sourceDuCode(code), true);

        // A product created with no stock gets no adjustment at all.
        if (produit.stock > 0) {
            m_ajustements.ajusterDansTransaction(txn, QStringLiteral("Stock initial du produit"), id, id,
                                                 QStringLiteral("ajustement_manuel"), produit.stock,
                                                 std::nullopt, QStringLiteral("stock_initial"));
        }
        // The earlier `insere` is out of date once the adjustment has run. This second reading
        // gives the caller and the journal the real stock, along with the id and the final code.
        const Produit relu = Produit::fromMap(ligneProduit(txn, id));
        // The entry commits with the product and its initial stock, or neither does.
        m_journal.enregistrerDansTransaction(
            txn, QStringLiteral("creation"), QStringLiteral("Création du produit ") + relu.nom,
            QStringLiteral("produits"),
            {QStringLiteral("produit"), relu.id, std::nullopt,
             QVariantMap{{QStringLiteral("nom"), relu.nom}, {QStringLiteral("stock"), relu.stock}}});
        return relu;
    });
    return cree;
}

// Answers false when the id is unknown or belongs to another establishment, without throwing. It
// does not check the amount and queues no outbox message itself.
bool ProduitService::fixerPrixVenteDansTransaction(DatabaseExecutor& transaction, qint64 produitId,
                                                   qint64 entrepriseId, qint64 etablissementId,
                                                   double prixVente) {
    static const QString ecriture = QStringLiteral(
        "UPDATE produits SET prixVente = ? WHERE id = ? AND entrepriseId = ? AND etablissementId = ?");
    return transaction.rawUpdate(ecriture, {prixVente, produitId, entrepriseId, etablissementId}) == 1;
}

// Everything is compared with the stored row, read inside the transaction: the purchase price
// decides whether a second permission is needed, the stock must be unchanged, and a switch of lot
// tracking has its own conditions. Only then are the code and the row written, so a refusal comes
// before any write of the product itself.
void ProduitService::modifierProduit(const Produit& saisi) {
    m_authorizer.exiger(kModifier);
    const Produit produit = produitVerifie(saisi);
    if (!produit.id) {
        throw ProduitException(QStringLiteral("Produit invalide."));
    }
    const qint64 id = *produit.id;

    m_db.database()->transaction([&](DatabaseExecutor& txn) {
        const EnterpriseContext contexte = m_contexte.exigerAvecExecutor(txn);
        const auto stocke = txn.firstRow(
            QStringLiteral(
                "SELECT stock, stockX2, venteDemiUnite, suiviLots, prixAchat, syncId FROM produits "
                "WHERE id = ? AND entrepriseId = ? AND etablissementId = ?"),
            {id, contexte.entrepriseId(), contexte.etablissementId()});
        if (!stocke) {
            throw ProduitException(QStringLiteral("Produit introuvable."));
        }
        const double stockStocke = stocke->value(QStringLiteral("stock")).toDouble();
        // The tolerance keeps a price that merely went through a form and back from asking for the
        // purchase price permission.
        if (std::abs(produit.prixAchat - stocke->value(QStringLiteral("prixAchat")).toDouble()) > 0.000001) {
            m_authorizer.exiger(kPrixAchat);
        }
        // An exact comparison: the form must hand back the stock it loaded. It also refuses a form
        // that was opened before a sale or an adjustment changed the stock.
        if (produit.stock != stockStocke) {
            throw ProduitException(QStringLiteral("Le stock ne peut pas être modifié depuis la fiche "
                                                  "produit. Utilisez un ajustement de stock."));
        }
        const bool suiviLotsStocke = stocke->value(QStringLiteral("suiviLots")).toLongLong() == 1;
        if (produit.suiviLots != suiviLotsStocke) {
            // Read only when the flag changes. Both columns are aggregates without GROUP BY, so
            // the query returns one row even when the product has no lot, and `lots` can be used
            // without a test.
            const auto lots = txn.firstRow(
                QStringLiteral("SELECT COUNT(*) AS nombre, TOTAL(quantiteDisponible) AS quantite FROM lots "
                               "WHERE produitId = ?"),
                {id});
            if (produit.suiviLots && stockStocke != 0) {
                throw ProduitException(QStringLiteral("Le suivi par lots ne peut être activé que lorsque le "
                                                      "stock est nul. Ajoutez ensuite les lots."));
            }
            // One lot row is enough to refuse, even an exhausted one: a lot with quantity 0 still
            // gives a count of 1.
            if (!produit.suiviLots &&
                (lots->value(QStringLiteral("nombre")).toLongLong() > 0 ||
                 std::abs(lots->value(QStringLiteral("quantite")).toDouble()) > 0.000001)) {
                throw ProduitException(QStringLiteral("Le suivi par lots ne peut pas être désactivé tant que "
                                                      "des lots ou leur historique existent."));
            }
        }

        QVariantMap ligne = produit.toMap();
        ligne.remove(QStringLiteral("id"));
        // Leaves `stock` out of the SET list; the column appears only in the WHERE clause, as a
        // check that it has not moved.
        ligne.remove(QStringLiteral("stock"));
        const bool demiStocke = stocke->value(QStringLiteral("venteDemiUnite")).toLongLong() == 1;
        // Turning half-unit sale on derives the half units from the decimal stock, rounded to the
        // nearest: 3.5 gives floor(7.5) = 7, and 2.3 gives floor(5.1) = 5.
        if (!demiStocke && produit.venteDemiUnite) {
            ligne.insert(QStringLiteral("stockX2"), static_cast<qint64>(std::floor(stockStocke * 2 + 0.5)));
        } else if (demiStocke) {
            // While the stored product already sells by halves, the stored count replaces whatever
            // the form carries, which may be out of date. This also holds for the change that
            // turns the option off.
            ligne.insert(QStringLiteral("stockX2"), stocke->value(QStringLiteral("stockX2")));
        }

        const QString code = produit.codeBarres.trimmed();
        // Unlike creation, a change never generates a code: emptying the field is refused.
        if (code.isEmpty()) {
            throw ProduitException(QStringLiteral("Le code principal est obligatoire."));
        }
        const QString type = CodeProduitService::detecterTypeCode(code);
        CodeProduitService::validerCode(code, type);
        m_codes.associerCodeProduitDansTransaction(txn, code, id, type, sourceDuCode(code), true);
        // The row carries the primary code as the association stored it.
        ligne.insert(QStringLiteral("codeBarres"), code);

        // Runs before the row is read again below, because the outbox message takes its `syncId`
        // from that reading.
        m_outbox.syncIdAuPremierEnvoi(txn, RangeeSyncId::Produit, id, stocke->value(QStringLiteral("syncId")),
                                      contexte.entrepriseId(), contexte.etablissementId());
        QStringList affectations;
        QVariantList valeurs;
        // Names and values are added in the same pass, which keeps each placeholder facing its
        // value whatever order the map gives.
        for (auto it = ligne.cbegin(); it != ligne.cend(); ++it) {
            // The names are the record's own fields (Produit::champs), never input.
            affectations << it.key() + QStringLiteral(" = ?");
            valeurs << it.value();
        }
        // These follow the order of the WHERE clause. The last one is the stock as read at the
        // start of the transaction.
        valeurs << id << contexte.entrepriseId() << contexte.etablissementId()
                << stocke->value(QStringLiteral("stock"));
        const int modifies = txn.rawUpdate(
            QStringLiteral("UPDATE produits SET %1 WHERE id = ? AND entrepriseId = ? AND etablissementId = ? "
                           "AND stock = ?")
                .arg(affectations.join(QStringLiteral(", "))),
            valeurs);
        // No row matches if the stock has moved since it was read: 12 at the start and 11 now
        // gives 0 rows. Throwing then leaves the transaction instead of announcing a change that
        // was not written.
        if (modifies != 1) {
            throw ProduitException(
                QStringLiteral("Le stock a changé pendant la modification. Rechargez le produit."));
        }
        // The message carries the whole row, including columns that the form does not know.
        const SqlRow relue = ligneProduit(txn, id);
        m_outbox.enqueue(relue.value(QStringLiteral("syncId")), QStringLiteral("product"),
                         contexte.entrepriseId(), contexte.etablissementId(), txn, SyncOperation::Update,
                         relue);
        m_journal.enregistrerDansTransaction(txn, QStringLiteral("modification"),
                                             QStringLiteral("Modification du produit ") + produit.nom,
                                             QStringLiteral("produits"),
                                             {QStringLiteral("produit"), id, std::nullopt,
                                              QVariantMap{{QStringLiteral("nom"), produit.nom},
                                                          {QStringLiteral("actif"), produit.actif},
                                                          {QStringLiteral("suiviLots"), produit.suiviLots}}});
    });
}

// Refuses while stock or history remains, then removes the codes before the product. The sync ids
// are collected before the rows that hold them disappear, and every deletion is queued in the same
// transaction as the delete itself.
void ProduitService::supprimerProduit(qint64 produitId) {
    m_authorizer.exiger(kSupprimer);
    m_db.database()->transaction([&](DatabaseExecutor& txn) {
        const EnterpriseContext contexte = m_contexte.exigerAvecExecutor(txn);
        const qint64 entrepriseId = contexte.entrepriseId();
        const qint64 etablissementId = contexte.etablissementId();
        const auto stocke =
            txn.firstRow(QStringLiteral("SELECT stock, %1 AS stockDemiUnites, syncId FROM produits "
                                        "WHERE id = ? AND entrepriseId = ? AND etablissementId = ?")
                             .arg(kStockX2),
                         {produitId, entrepriseId, etablissementId});
        if (!stocke) {
            throw ProduitException(QStringLiteral("Produit introuvable."));
        }
        // Both columns must be zero: a decimal stock of 0 with one half unit left still blocks the
        // deletion.
        if (stocke->value(QStringLiteral("stock")).toDouble() != 0 ||
            stocke->value(QStringLiteral("stockDemiUnites")).toDouble() != 0) {
            throw ProduitException(
                QStringLiteral("Ce produit contient encore du stock et ne peut pas être supprimé."));
        }
        // A table name cannot be a bound parameter, so it is inserted into the text, from the
        // constant list only. A new table that records product activity must be added to
        // `kHistorique`, or its products could be deleted.
        for (const QString& table : kHistorique) {
            if (txn.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE produitId = ? LIMIT 1").arg(table),
                           {produitId})) {
                throw ProduitException(
                    QStringLiteral("Ce produit possède un historique et ne peut pas être supprimé."));
            }
        }
        const QString syncId = m_outbox.syncIdAuPremierEnvoi(txn, RangeeSyncId::Produit, produitId,
                                                             stocke->value(QStringLiteral("syncId")),
                                                             entrepriseId, etablissementId);

        // The code rows reference the product: they go first, each announced, so that the
        // other devices drop them too.
        for (const auto& code : txn.rawQuery(
                 QStringLiteral("SELECT id, syncId, entrepriseId, etablissementId FROM codes_produits "
                                "WHERE produitId = ? ORDER BY id"),
                 {produitId})) {
            QString codeSyncId = code.value(QStringLiteral("syncId")).toString();
            const qint64 codeId = code.value(QStringLiteral("id")).toLongLong();
            // A code that has no sync id yet gets one, so that its deletion message is not queued
            // with a blank identifier.
            if (codeSyncId.trimmed().isEmpty()) {
                codeSyncId = m_outbox.nouveauSyncId(QStringLiteral("product-code"));
            }
            txn.rawDelete(QStringLiteral("DELETE FROM codes_produits WHERE id = ?"), {codeId});
            // The message uses the ids stored on the code row itself, not those of the current
            // context.
            m_outbox.enqueue(codeSyncId, QStringLiteral("productCode"),
                             code.value(QStringLiteral("entrepriseId")).toLongLong(),
                             code.value(QStringLiteral("etablissementId")).toLongLong(), txn,
                             SyncOperation::Delete, QVariantMap());
        }

        const int supprimes = txn.rawDelete(
            QStringLiteral("DELETE FROM produits WHERE id = ? AND entrepriseId = ? AND etablissementId = ?"),
            {produitId, entrepriseId, etablissementId});
        // Thrown inside the transaction, after the codes were deleted and their messages queued,
        // so it must not be caught before the transaction ends.
        if (supprimes != 1) {
            throw ProduitException(QStringLiteral("Produit introuvable dans cet établissement."));
        }
        m_outbox.enqueue(syncId, QStringLiteral("product"), entrepriseId, etablissementId, txn,
                         SyncOperation::Delete, QVariantMap());
    });

    // Placed after the transaction: any refusal above leaves the method first, so no deletion is
    // logged that did not take place.
    m_journal.enregistrerSilencieusement(
        QStringLiteral("suppression"), QStringLiteral("Suppression d’un produit"), QStringLiteral("produits"),
        {QStringLiteral("produit"), produitId, std::nullopt, std::nullopt});
}

// Builds a comparison key, not a text to display. Decomposition splits "é" into "e" and a
// combining accent, the accent is dropped, then case is folded: " Éclair " and "ECLAIR" both give
// "eclair". Inner spaces are kept, so "riz long" and "rizlong" stay different.
QString ProduitService::cleNom(const QString& nom) {
    const QString decompose = nom.trimmed().normalized(QString::NormalizationForm_D);
    QString cle;
    cle.reserve(decompose.size());
    for (const QChar c : decompose) {
        if (c.category() != QChar::Mark_NonSpacing) {
            cle.append(c);
        }
    }
    return cle.toCaseFolded();
}

// Compares against the names of the whole establishment, disabled products included, and stops at
// the first match. The cost grows with the catalogue, which matters to a caller that tests many
// names in a loop.
bool ProduitService::produitExisteParNom(const QString& nom) {
    const QString cherche = cleNom(nom);
    const auto connexion = m_db.database();
    const EnterpriseContext contexte = m_contexte.exigerAvecExecutor(*connexion);
    // Folded in C++ on both sides: SQLite's LOWER knows ASCII letters only.
    for (const auto& ligne : connexion->rawQuery(
             QStringLiteral("SELECT nom FROM produits WHERE entrepriseId = ? AND etablissementId = ?"),
             {contexte.entrepriseId(), contexte.etablissementId()})) {
        if (cleNom(ligne.value(QStringLiteral("nom")).toString()) == cherche) {
            return true;
        }
    }
    return false;
}

// Updates the row that `filtre` designates, or inserts it when there is none. `filtre` is placed
// in the SQL as it stands, so it must be written by code, with its values in `arguments`.
// `valeurs` is a copy, so the removals below do not affect the caller's map. The `id` is dropped
// because a number given by another device may belong to a different product here.
void ProduitService::ecrireProduitDistantDansTransaction(DatabaseExecutor& transaction, QVariantMap valeurs,
                                                         const QString& filtre,
                                                         const QVariantList& arguments) {
    // The stock is the sum of the operations this device applied; a product row never
    // overwrites it.
    for (const auto& local : {QStringLiteral("stock"), QStringLiteral("stockX2"), QStringLiteral("image"),
                              QStringLiteral("imagePath"), QStringLiteral("id")})
        valeurs.remove(local);
    const QString table = QStringLiteral("produits");
    const bool present =
        transaction.scalar(QStringLiteral("SELECT 1 FROM produits WHERE %1 LIMIT 1").arg(filtre), arguments)
            .has_value();
    if (present) {
        // Changes every row that matches, so the filter has to identify a single product. The
        // local stock and image columns keep their values.
        transaction.update(table, valeurs, filtre, arguments);
        return;
    }
    // A new product starts with both stock columns at 0, whatever quantity the received row
    // carried, so that stock operations add up from zero.
    valeurs.insert(QStringLiteral("stock"), 0.0);
    valeurs.insert(QStringLiteral("stockX2"), 0);
    transaction.insert(table, valeurs);
}

// Applies a deletion decided elsewhere: unlike `supprimerProduit`, it looks at neither stock nor
// history and queues no message, so the deletion is not announced again from here. It touches
// `produits` alone; the code rows that refer to the product are not removed by this call.
void ProduitService::supprimerProduitDistantDansTransaction(DatabaseExecutor& transaction,
                                                            const QString& filtre,
                                                            const QVariantList& arguments) {
    transaction.remove(QStringLiteral("produits"), filtre, arguments);
}

} // namespace zelvan
