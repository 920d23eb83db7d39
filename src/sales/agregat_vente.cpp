#include "sales/agregat_vente.h"

#include "core/aggregate_writer.h"
#include "core/zelvan_exception.h"
#include "sales/ligne_panier.h"
#include "sync/sync_sale_aggregate.h"

#include <cmath>

namespace zelvan {

namespace {

using nlohmann::ordered_json;

ordered_json texte(const QString& valeur) {
    return valeur.toStdString();
}

ordered_json texteOuNull(const std::optional<QString>& valeur) {
    return valeur ? texte(*valeur) : ordered_json(nullptr);
}

ordered_json texteOuNull(const QVariant& valeur) {
    return valeur.isNull() ? ordered_json(nullptr) : texte(valeur.toString());
}

ordered_json decimalOuNull(const QVariant& valeur) {
    return valeur.isNull() ? ordered_json(nullptr) : ordered_json(valeur.toDouble());
}

double decimal(const QVariant& valeur) {
    return valeur.isNull() ? 0.0 : valeur.toDouble();
}

} // namespace

LigneAgregatVente LigneAgregatVente::depuisLignePanier(const LignePanier& ligne, const QString& productSyncId,
                                                       QList<AllocationAgregatVente> allocations) {
    LigneAgregatVente l;
    l.productSyncId = productSyncId;
    l.nomProduit = ligne.produit.nom;
    l.quantiteX2 = ligne.quantiteX2;
    l.prixAchatUnitaire = ligne.produit.prixAchat;
    l.prixVenteUnitaire = ligne.produit.prixVente;
    l.sousTotal = ligne.sousTotal();
    l.beneficeLigne = l.sousTotal - ligne.coutTotal();
    if (!ligne.produit.codeBarres.isEmpty())
        l.codeBarres = ligne.produit.codeBarres;
    l.allocations = std::move(allocations);
    return l;
}

ordered_json AgregatVente::payloadVente(const EnTeteAgregatVente& entete,
                                        const QList<LigneAgregatVente>& lignes) {
    ordered_json p;
    p["schema"] = texte(SyncSaleAggregate::schema);
    p["version"] = 1;
    p["aggregateSyncId"] = texte(entete.reference);
    p["action"] = "sale";
    p["dateVente"] = texte(entete.dateVente);
    p["reference"] = texte(entete.reference);
    p["clientSyncId"] = texteOuNull(entete.clientSyncId);
    p["clientNom"] = texteOuNull(entete.clientNom);
    p["modePaiement"] = entete.modePaiement.isEmpty() ? ordered_json(nullptr) : texte(entete.modePaiement);
    p["montantTotal"] = entete.montantTotal;
    p["montantEncaisse"] = entete.montantEncaisse;
    p["coutTotal"] = entete.coutTotal;
    p["benefice"] = entete.benefice;
    p["nombreArticles"] = entete.nombreArticles;
    ordered_json lines = ordered_json::array();
    for (qsizetype n = 0; n < lignes.size(); ++n) {
        const LigneAgregatVente& ligne = lignes[n];
        const QString idLigne = entete.reference + QLatin1Char('-') + QString::number(n + 1);
        ordered_json l;
        l["lineSyncId"] = texte(idLigne);
        l["productSyncId"] = texte(ligne.productSyncId.trimmed());
        l["nomProduit"] = texte(ligne.nomProduit);
        l["quantite"] = ligne.quantiteX2.enUnites();
        l["quantiteX2"] = ligne.quantiteX2.valeurX2;
        l["prixAchatUnitaire"] = ligne.prixAchatUnitaire;
        l["prixVenteUnitaire"] = ligne.prixVenteUnitaire;
        l["sousTotal"] = ligne.sousTotal;
        l["beneficeLigne"] = ligne.beneficeLigne;
        l["codeBarres"] = texteOuNull(ligne.codeBarres);
        if (!ligne.allocations.isEmpty()) {
            ordered_json allocations = ordered_json::array();
            for (qsizetype k = 0; k < ligne.allocations.size(); ++k) {
                const AllocationAgregatVente& a = ligne.allocations[k];
                ordered_json j;
                j["allocationSyncId"] = texte(idLigne + QLatin1Char('-') + QString::number(k + 1));
                j["lotSyncId"] = texte(a.lotSyncId.trimmed());
                j["numeroLot"] = texte(a.numeroLot);
                j["quantite"] = a.quantite;
                j["quantiteX2"] = static_cast<qint64>(std::llround(a.quantite * 2.0));
                j["dateEntree"] = texteOuNull(a.dateEntree);
                j["dateFabrication"] = texteOuNull(a.dateFabrication);
                j["datePeremption"] = texteOuNull(a.datePeremption);
                j["prixAchat"] = a.prixAchat ? ordered_json(*a.prixAchat) : ordered_json(nullptr);
                allocations.push_back(std::move(j));
            }
            l["lotAllocations"] = std::move(allocations);
        }
        lines.push_back(std::move(l));
    }
    p["lines"] = std::move(lines);
    return p;
}

QString AgregatVente::idAnnulation(const QString& referenceVente, qint64 micros) {
    return QStringLiteral("ANN-") + referenceVente + QLatin1Char('-') + QString::number(micros);
}

ordered_json AgregatVente::payloadAnnulation(DatabaseExecutor& transaction, qint64 venteId,
                                             const QString& aggregateSyncId, const QString& dateAnnulation,
                                             double montantRembourse) {
    const auto vente =
        transaction.firstRow(QStringLiteral("SELECT * FROM ventes_groupes WHERE id = ?"), {venteId});
    if (!vente)
        throw StateError(QStringLiteral("Vente introuvable."));
    const QString reference = vente->value(QStringLiteral("reference")).toString();
    const QString prefixe = QStringLiteral("ANN-") + reference + QLatin1Char('-');

    ordered_json p;
    p["schema"] = texte(SyncSaleAggregate::schema);
    p["version"] = 1;
    p["aggregateSyncId"] = texte(aggregateSyncId);
    p["action"] = "cancellation";
    p["originalAggregateSyncId"] = texte(reference);
    p["dateVente"] = texte(dateAnnulation);
    p["reference"] = texte(reference);
    p["clientNom"] = texteOuNull(vente->value(QStringLiteral("clientNom")));
    p["modePaiement"] = texte(vente->value(QStringLiteral("modePaiement")).toString().trimmed());
    p["montantTotal"] = decimal(vente->value(QStringLiteral("montantTotal")));
    p["montantEncaisse"] = montantRembourse;
    p["coutTotal"] = decimal(vente->value(QStringLiteral("coutTotal")));
    p["benefice"] = decimal(vente->value(QStringLiteral("benefice")));
    p["nombreArticles"] = vente->value(QStringLiteral("nombreArticles")).toLongLong();

    const SqlRows lignes = transaction.rawQuery(
        QStringLiteral("SELECT d.*, p.syncId AS produitSyncId FROM details_ventes d "
                       "LEFT JOIN produits p ON p.id = d.produitId WHERE d.venteId = ? ORDER BY d.id ASC"),
        {venteId});
    ordered_json lines = ordered_json::array();
    for (const auto& ligne : lignes) {
        const QString idLigne = ligne.value(QStringLiteral("id")).toString();
        const QVariant x2Stocke = ligne.value(QStringLiteral("quantiteX2"));
        const qint64 x2 = x2Stocke.isNull()
                              ? std::llround(ligne.value(QStringLiteral("quantite")).toDouble() * 2.0)
                              : x2Stocke.toLongLong();
        const QVariant nom = ligne.value(QStringLiteral("nomProduit"));
        ordered_json l;
        l["lineSyncId"] = texte(prefixe + idLigne);
        l["productSyncId"] = texteOuNull(ligne.value(QStringLiteral("produitSyncId")));
        l["nomProduit"] = nom.isNull() ? texte(QStringLiteral("Produit")) : texte(nom.toString().trimmed());
        l["quantite"] = static_cast<qint64>((x2 + 1) / 2);
        l["quantiteX2"] = x2;
        l["prixAchatUnitaire"] = decimal(ligne.value(QStringLiteral("prixAchatUnitaire")));
        l["prixVenteUnitaire"] = decimal(ligne.value(QStringLiteral("prixVenteUnitaire")));
        l["sousTotal"] = decimal(ligne.value(QStringLiteral("sousTotal")));
        l["beneficeLigne"] = decimal(ligne.value(QStringLiteral("beneficeLigne")));
        l["codeBarres"] = texteOuNull(ligne.value(QStringLiteral("codeBarres")));

        const SqlRows lots = transaction.rawQuery(
            QStringLiteral(
                "SELECT dvl.id, dvl.numeroLot, dvl.quantite, dvl.datePeremption, l.syncId AS lotSyncId, "
                "l.dateEntree, l.dateFabrication, l.prixAchat FROM details_vente_lots dvl "
                "LEFT JOIN lots l ON l.id = dvl.lotId WHERE dvl.venteDetailId = ? ORDER BY dvl.id ASC"),
            {ligne.value(QStringLiteral("id"))});
        if (!lots.isEmpty()) {
            ordered_json allocations = ordered_json::array();
            for (const auto& lot : lots) {
                ordered_json j;
                j["allocationSyncId"] =
                    texte(prefixe + idLigne + QLatin1Char('-') + lot.value(QStringLiteral("id")).toString());
                j["lotSyncId"] = texteOuNull(lot.value(QStringLiteral("lotSyncId")));
                j["numeroLot"] = texte(lot.value(QStringLiteral("numeroLot")).toString());
                j["quantite"] = decimal(lot.value(QStringLiteral("quantite")));
                j["dateEntree"] = texteOuNull(lot.value(QStringLiteral("dateEntree")));
                j["dateFabrication"] = texteOuNull(lot.value(QStringLiteral("dateFabrication")));
                j["datePeremption"] = texteOuNull(lot.value(QStringLiteral("datePeremption")));
                j["prixAchat"] = decimalOuNull(lot.value(QStringLiteral("prixAchat")));
                allocations.push_back(std::move(j));
            }
            l["lotAllocations"] = std::move(allocations);
        }
        lines.push_back(std::move(l));
    }
    p["lines"] = std::move(lines);
    return p;
}

std::optional<QString> AgregatVente::publier(DatabaseExecutor& transaction, AggregateWriter& journal,
                                             const nlohmann::ordered_json& payload, qint64 entrepriseId,
                                             qint64 etablissementId) {
    SyncSaleAggregate::validate(payload);
    return journal.enregistrer(transaction, SyncSaleAggregate::entityType, payload, entrepriseId,
                               etablissementId, true);
}

} // namespace zelvan
