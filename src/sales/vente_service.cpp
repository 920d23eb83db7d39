#include "sales/vente_service.h"

#include "cash/caisse.h"
#include "cash/caisse_exception.h"
#include "cash/caisse_service.h"
#include "cash/origines_mouvement_caisse.h"
#include "cash/types_mouvement_caisse.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/permissions_application.h"
#include "customers/creance_client_service.h"
#include "customers/statuts_creance.h"
#include "payments/modes_paiement.h"
#include "sales/agregat_vente.h"
#include "sales/erreur_prix_ligne_panier.h"
#include "sales/vente_exception.h"
#include "security/journal_audit_service.h"
#include "security/security_context_service.h"
#include "stock/fefo_lot_selection_strategy.h"
#include "stock/lot_exception.h"
#include "stock/lot_service.h"
#include "stock/manual_lot_selection_strategy.h"
#include "stock/mouvement_stock_service.h"

#include <cmath>

namespace zelvan {

namespace {

const QString selectProduit =
    QStringLiteral("SELECT id, nom, stock, stockX2, venteDemiUnite, suiviLots, syncId, actif FROM produits "
                   "WHERE id = ? AND entrepriseId = ? AND etablissementId = ? LIMIT 1");

qint64 stockX2De(const SqlRow& produit) {
    const QVariant x2 = produit.value(QStringLiteral("stockX2"));
    if (!x2.isNull())
        return x2.toLongLong();
    return std::llround(produit.value(QStringLiteral("stock")).toDouble() * 2.0);
}

// A refusal of the lot service reaches the cashier as a refusal of the sale, same text.
template <typename Action> auto commeVente(Action&& action) {
    try {
        return action();
    } catch (const LotException& e) {
        throw VenteException(e.message());
    }
}

struct UtilisateurCourant {
    std::optional<qint64> id;
    QString nom;
};

UtilisateurCourant utilisateur(const SecurityContextService& securite) {
    const auto [id, nom] = CaisseService::utilisateurCourant(securite);
    return {id, nom};
}

// The columns of a sale header the lists show, read by position: a page of the history
// never builds a map per row, which cost more than the indexed read itself.
const QString colonnesEntete = QStringLiteral("SELECT id, dateVente, montantTotal, benefice, nombreArticles, "
                                              "clientId, clientNom, modePaiement, reference, "
                                              "statut, dateAnnulation FROM ventes_groupes ");

// With the defaults of VenteGroupe::fromMap.
VenteGroupe enteteDepuisLigne(const SqlRowView& ligne) {
    const auto entier = [&](int c) {
        return ligne.isNull(c) ? std::nullopt : std::optional<qint64>(ligne.integer(c));
    };
    const auto texte = [&](int c) {
        return ligne.isNull(c) ? std::nullopt : std::optional<QString>(ligne.text(c));
    };
    VenteGroupe v;
    v.id = entier(0);
    v.dateVente = texte(1).value_or(QString());
    v.montantTotal = ligne.isNull(2) ? 0.0 : ligne.real(2);
    v.benefice = ligne.isNull(3) ? 0.0 : ligne.real(3);
    v.nombreArticles = entier(4).value_or(0);
    v.clientId = entier(5);
    v.clientNom = texte(6);
    v.modePaiement = texte(7);
    v.reference = texte(8).value_or(QString());
    v.statut = texte(9).value_or(VenteGroupe::statutValide);
    v.dateAnnulation = texte(10);
    return v;
}

// Thrown to roll back the dry run of `verifierVente` once every check has passed.
struct VerificationReussie {};

} // namespace

VenteService::VenteService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                           SecurityContextService& securite, LotService& lotService,
                           MouvementStockService& mouvementStockService, CaisseService& caisseService,
                           CreanceClientService& creanceService, SyncAggregateJournal& journalAgregats,
                           JournalAuditService& journalAudit, Horloge& horloge)
    : m_databaseHelper(databaseHelper), m_contexte(contexte), m_securite(securite), m_lotService(lotService),
      m_mouvementStockService(mouvementStockService), m_caisseService(caisseService),
      m_creanceService(creanceService), m_journalAgregats(journalAgregats), m_journalAudit(journalAudit),
      m_horloge(horloge) {}

QString VenteService::messageStockInsuffisant(const QString& nom, qint64 disponibleX2) {
    // Half units / 2 with a point and at least one decimal: "5.0", "2.5".
    const QString disponible =
        QString::number(disponibleX2 / 2) + (disponibleX2 % 2 ? QStringLiteral(".5") : QStringLiteral(".0"));
    const QString signe = disponibleX2 < 0 && disponibleX2 / 2 == 0 ? QStringLiteral("-") : QString();
    return QStringLiteral("Stock insuffisant pour %1 (disponible : %2%3).").arg(nom, signe, disponible);
}

void VenteService::verifierPanier(const QList<LignePanier>& lignes) {
    if (lignes.isEmpty())
        throw VenteException(messagePanierVide());
    for (const auto& ligne : lignes) {
        const qint64 x2 = ligne.quantiteX2.valeurX2;
        if (x2 < 1 || (x2 % 2 != 0 && !ligne.produit.venteDemiUnite))
            throw VenteException(messageQuantiteInvalide());
    }
    for (const auto& ligne : lignes)
        if (!ligne.produit.id)
            throw VenteException(messageProduitInvalide());
    for (const auto& ligne : lignes)
        if (const auto erreur = verifierPrixLignePanier(ligne.produit))
            throw VenteException(messageErreurPrixLignePanier(ligne.produit, *erreur));
}

std::optional<QString> VenteService::verifierDansTransaction(DatabaseExecutor& txn, const Contexte& contexte,
                                                             std::optional<qint64> clientId,
                                                             const QList<LignePanier>& lignes,
                                                             LotsParProduit& lots, ProduitsLus& produits) {
    std::optional<QString> clientSyncId;
    if (clientId) {
        if (!txn.scalar(QStringLiteral("SELECT id FROM clients WHERE id = ? AND entrepriseId = ? AND "
                                       "etablissementId = ? LIMIT 1"),
                        {*clientId, contexte.entrepriseId, contexte.etablissementId}))
            throw VenteException(messageClientIntrouvable());
        const auto syncId =
            txn.scalar(QStringLiteral("SELECT syncId FROM clients WHERE id = ?"), {*clientId});
        if (syncId && !syncId->isNull())
            clientSyncId = syncId->toString();
    }

    // Products in order of first appearance, with their total in half units.
    QList<qint64> ordre;
    QHash<qint64, qint64> totaux;
    QHash<qint64, QString> noms;
    for (const auto& ligne : lignes) {
        const qint64 id = *ligne.produit.id;
        if (!totaux.contains(id)) {
            ordre << id;
            noms.insert(id, ligne.produit.nom);
        }
        totaux[id] += ligne.quantiteX2.valeurX2;
    }
    for (const qint64 id : ordre) {
        const QString nom = noms.value(id);
        // Read by position (id, nom, stock, stockX2, venteDemiUnite, suiviLots, syncId, actif).
        bool trouve = false;
        bool actif = true;
        ProduitLu lu;
        txn.rawQueryEach(selectProduit, {id, contexte.entrepriseId, contexte.etablissementId},
                         [&](const SqlRowView& ligne) {
                             trouve = true;
                             const QVariant x2 = ligne.value(3);
                             lu.stockX2 = x2.isNull() ? std::llround(ligne.value(2).toDouble() * 2.0)
                                                      : x2.toLongLong();
                             lu.suiviLots = ligne.value(5).toLongLong() == 1;
                             lu.syncId = ligne.value(6);
                             const QVariant a = ligne.value(7);
                             actif = a.isNull() || a.toLongLong() == 1;
                         });
        if (!trouve)
            throw VenteException(nom + QStringLiteral(" n’existe plus."));
        if (!actif)
            throw VenteException(messageProduitInactif(nom));
        const qint64 disponible = lu.stockX2;
        produits.insert(id, lu);
        if (disponible < totaux.value(id))
            throw VenteException(messageStockInsuffisant(nom, disponible));
        if (lu.suiviLots) {
            const QString nomLot = nom.isEmpty() ? QStringLiteral("Produit") : nom;
            const auto lus = lots.insert(id, m_lotService.chargerLotsFefoDansTransaction(
                                                 txn, id, contexte.entrepriseId, contexte.etablissementId));
            commeVente([&] { return LotService::allouerFefo(*lus, nomLot, totaux.value(id) / 2.0); });
        }
    }
    return clientSyncId;
}

QList<LotConsomme> VenteService::choisirLots(DatabaseExecutor& executor, const LignePanier& ligne,
                                             const QString& nom) {
    return commeVente([&] {
        if (ligne.modeSelectionLots == ModeSelectionLots::manuel) {
            ManualLotSelectionStrategy strategie(m_contexte, [this] { return m_horloge.maintenant(); });
            return strategie.selectionnerLots(executor, *ligne.produit.id, nom, ligne.lotsSelectionnes,
                                              ligne.quantiteX2.enUnites());
        }
        FefoLotSelectionStrategy strategie(m_lotService);
        return strategie.selectionnerLots(executor, *ligne.produit.id, nom, ligne.lotsSelectionnes,
                                          ligne.quantiteX2.enUnites());
    });
}

QList<LotConsomme> VenteService::choisirLots(DatabaseExecutor& txn, const Contexte& contexte,
                                             const LignePanier& ligne, const QString& nom,
                                             const QList<LotService::LotLu>& lots) {
    return commeVente([&] {
        if (ligne.modeSelectionLots == ModeSelectionLots::manuel) {
            ManualLotSelectionStrategy strategie(m_contexte,
                                                 {contexte.entrepriseId, contexte.etablissementId},
                                                 [this] { return m_horloge.maintenant(); });
            return strategie.selectionnerLots(txn, *ligne.produit.id, nom, ligne.lotsSelectionnes,
                                              ligne.quantiteX2.enUnites());
        }
        QList<LotConsomme> choisis;
        for (const AllocationLotFefo& allocation :
             LotService::allouerFefo(lots, nom, ligne.quantiteX2.enUnites()))
            choisis << LotConsomme{allocation.lot.id.value_or(0), allocation.quantite,
                                   allocation.lot.numeroLot, allocation.lot.datePeremption};
        return choisis;
    });
}

QString VenteService::syncIdProduit(DatabaseExecutor& txn, const Contexte& contexte, qint64 produitId,
                                    const QVariant& syncId) {
    const QString lu = syncId.isNull() ? QString() : syncId.toString().trimmed();
    if (!lu.isEmpty())
        return lu;
    // Products made before identifiers existed get a stable one when they first travel.
    const QString legacy = QStringLiteral("product-legacy-%1-%2-%3")
                               .arg(contexte.entrepriseId)
                               .arg(contexte.etablissementId)
                               .arg(produitId);
    txn.rawUpdate(QStringLiteral("UPDATE produits SET syncId = ? WHERE id = ? AND entrepriseId = ? AND "
                                 "etablissementId = ?"),
                  {legacy, produitId, contexte.entrepriseId, contexte.etablissementId});
    return legacy;
}

QString VenteService::syncIdLot(DatabaseExecutor& txn, const Contexte& contexte, qint64 lotId,
                                const QVariant& syncId) {
    const QString lu = syncId.isNull() ? QString() : syncId.toString().trimmed();
    if (!lu.isEmpty())
        return lu;
    const QString legacy = QStringLiteral("batch-legacy-%1-%2-%3")
                               .arg(contexte.entrepriseId)
                               .arg(contexte.etablissementId)
                               .arg(lotId);
    txn.rawUpdate(QStringLiteral("UPDATE lots SET syncId = ? WHERE id = ?"), {legacy, lotId});
    return legacy;
}

VenteGroupe VenteService::enregistrerVenteAvecDetails(std::optional<qint64> clientId,
                                                      const std::optional<QString>& clientNom,
                                                      const QList<LignePanier>& lignes,
                                                      const std::optional<QString>& modePaiement) {
    m_securite.exiger(PermissionsApplication::ventesCreer);
    verifierPanier(lignes);

    auto db = m_databaseHelper.database();
    const QString dateVente = m_horloge.texteLocal();
    const QString reference = QStringLiteral("VTE-") + QString::number(m_horloge.maintenantMicros());
    double montantTotal = 0.0;
    double coutTotal = 0.0;
    qint64 nombreArticlesX2 = 0;
    for (const auto& ligne : lignes) {
        montantTotal += ligne.sousTotal();
        coutTotal += ligne.coutTotal();
        nombreArticlesX2 += ligne.quantiteX2.valeurX2;
    }
    const double benefice = montantTotal - coutTotal;
    const qint64 nombreArticles = (nombreArticlesX2 + 1) / 2;
    const QString mode = ModesPaiement::normaliser(modePaiement);
    const bool credit = mode == ModesPaiement::credit;
    const double montantEncaisse = credit ? 0.0 : montantTotal;
    const double resteDu = montantTotal - montantEncaisse;
    if (credit && !clientId)
        throw VenteException(messageCreditSansClient());
    const UtilisateurCourant auteur = utilisateur(m_securite);
    const QString observation = clientNom ? clientNom->trimmed() : QString();

    const qint64 venteId = db->transaction([&](DatabaseExecutor& txn) {
        const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
        const Contexte contexte{entrepriseId, etablissementId};
        LotsParProduit lotsLus;
        ProduitsLus produitsLus;
        const std::optional<QString> clientSyncId =
            verifierDansTransaction(txn, contexte, clientId, lignes, lotsLus, produitsLus);

        const qint64 id = txn.rawInsert(
            QStringLiteral(
                "INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, nombreArticles, "
                "nombreArticlesX2, clientId, clientNom, modePaiement, reference, entrepriseId, "
                "etablissementId) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {dateVente, montantTotal, coutTotal, benefice, nombreArticles, nombreArticlesX2,
             clientId ? QVariant(*clientId) : QVariant(), clientNom ? QVariant(*clientNom) : QVariant(),
             mode.isEmpty() ? QVariant() : QVariant(mode), reference, entrepriseId, etablissementId});

        QList<LigneAgregatVente> lignesAgregat;
        for (const auto& ligne : lignes) {
            const qint64 produitId = *ligne.produit.id;
            const QString& nom = ligne.produit.nom;
            const qint64 x2 = ligne.quantiteX2.valeurX2;
            // The product as the cover check read it, updated by the earlier lines of this
            // product: nothing else writes it inside the transaction.
            ProduitLu& produit = produitsLus[produitId];
            const qint64 avantX2 = produit.stockX2;
            if (avantX2 < x2)
                throw VenteException(messageStockInsuffisant(nom, avantX2));
            const bool suiviLots = produit.suiviLots;
            // The lots the cover check read, which every earlier line of the product has
            // consumed from: what reading them again here would give.
            QList<LotService::LotLu>* lots = nullptr;
            if (suiviLots) {
                auto it = lotsLus.find(produitId);
                if (it == lotsLus.end())
                    it = lotsLus.insert(produitId, m_lotService.chargerLotsFefoDansTransaction(
                                                       txn, produitId, entrepriseId, etablissementId));
                lots = &it.value();
            }
            const QList<LotConsomme> allocations =
                suiviLots ? choisirLots(txn, contexte, ligne, nom, *lots) : QList<LotConsomme>{};

            const double sousTotal = ligne.sousTotal();
            const double beneficeLigne = sousTotal - ligne.coutTotal();
            const qint64 quantite = (x2 + 1) / 2;
            const qint64 detailId = txn.rawInsert(
                QStringLiteral(
                    "INSERT INTO details_ventes (venteId, produitId, nomProduit, quantite, quantiteX2, "
                    "prixAchatUnitaire, prixVenteUnitaire, sousTotal, beneficeLigne, codeBarres) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {id, produitId, nom, quantite, x2, ligne.produit.prixAchat, ligne.produit.prixVente,
                 sousTotal, beneficeLigne, ligne.produit.codeBarres});
            txn.rawInsert(
                QStringLiteral(
                    "INSERT INTO ventes (produitId, produitNom, quantite, quantiteX2, prixAchat, prixVente, "
                    "total, benefice, date, venteGroupeId, reference, entrepriseId, etablissementId) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {produitId, nom, quantite, x2, ligne.produit.prixAchat, ligne.produit.prixVente, sousTotal,
                 beneficeLigne, dateVente, id, reference, entrepriseId, etablissementId});
            const int modifiees = txn.rawUpdate(
                QStringLiteral(
                    "UPDATE produits SET stockX2 = COALESCE(stockX2, ROUND(stock * 2)) - ?, "
                    "stock = (COALESCE(stockX2, ROUND(stock * 2)) - ?) / 2.0 WHERE id = ? AND "
                    "COALESCE(stockX2, ROUND(stock * 2)) >= ? AND entrepriseId = ? AND etablissementId = ?"),
                {x2, x2, produitId, x2, entrepriseId, etablissementId});
            if (modifiees != 1)
                throw VenteException(QStringLiteral("Le stock de %1 a changé.").arg(nom));
            produit.stockX2 = avantX2 - x2;
            if (suiviLots)
                commeVente([&] {
                    m_lotService.consommerAllocationsDansTransaction(txn, allocations, detailId,
                                                                     ligne.quantiteX2.enUnites(),
                                                                     entrepriseId, etablissementId, lots);
                    return 0;
                });

            MouvementStock mouvement;
            mouvement.produitId = produitId;
            mouvement.produitNom = nom;
            mouvement.typeMouvement = QStringLiteral("vente");
            mouvement.sens = QStringLiteral("sortie");
            mouvement.quantite = x2 / 2.0;
            mouvement.stockAvant = avantX2 / 2.0;
            mouvement.stockApres = (avantX2 - x2) / 2.0;
            mouvement.quantiteX2 = x2;
            mouvement.stockAvantX2 = avantX2;
            mouvement.stockApresX2 = avantX2 - x2;
            mouvement.dateMouvement = dateVente;
            mouvement.reference = reference;
            mouvement.sourceType = QStringLiteral("vente");
            mouvement.sourceId = id;
            mouvement.motif = QStringLiteral("Vente");
            mouvement.observation = observation;
            mouvement.utilisateur = auteur.nom;
            mouvement.annule = false;
            mouvement.dateCreation = m_horloge.texteLocal();
            m_mouvementStockService.insererMouvementDansTransactionPourContexte(txn, mouvement, entrepriseId,
                                                                                etablissementId);

            const QString produitSyncId = syncIdProduit(txn, contexte, produitId, produit.syncId);
            produit.syncId = produitSyncId;
            QList<AllocationAgregatVente> allocationsAgregat;
            for (const auto& allocation : allocations) {
                // The lot's stored texts, from the row read by the cover check when it is there.
                SqlRow* lu = nullptr;
                if (lots)
                    for (auto& l : *lots)
                        if (l.lot.id == allocation.lotId) {
                            lu = &l.ligne;
                            break;
                        }
                std::optional<SqlRow> relu;
                if (!lu) {
                    relu = txn.firstRow(
                        QStringLiteral(
                            "SELECT id, syncId, numeroLot, dateEntree, dateFabrication, datePeremption, "
                            "prixAchat FROM lots WHERE id = ? AND entrepriseId = ? AND etablissementId = ?"),
                        {allocation.lotId, entrepriseId, etablissementId});
                    if (!relu)
                        throw VenteException(QStringLiteral("Lot alloué introuvable."));
                    lu = &*relu;
                }
                const SqlRow* lot = lu;
                AllocationAgregatVente a;
                a.lotSyncId =
                    syncIdLot(txn, contexte, allocation.lotId, lot->value(QStringLiteral("syncId")));
                // A later line of the product sees the id just given.
                lu->insert(QStringLiteral("syncId"), a.lotSyncId);
                a.numeroLot = allocation.numeroLot.trimmed();
                a.quantite = allocation.quantite;
                const auto texte = [&](const char* cle) -> std::optional<QString> {
                    const QVariant v = lot->value(QString::fromLatin1(cle));
                    return v.isNull() ? std::nullopt : std::optional<QString>(v.toString());
                };
                a.dateEntree = texte("dateEntree");
                a.dateFabrication = texte("dateFabrication");
                a.datePeremption = texte("datePeremption");
                const QVariant prix = lot->value(QStringLiteral("prixAchat"));
                if (!prix.isNull())
                    a.prixAchat = prix.toDouble();
                allocationsAgregat << a;
            }
            lignesAgregat << LigneAgregatVente::depuisLignePanier(ligne, produitSyncId, allocationsAgregat);
        }

        if (ModesPaiement::alimenteCaissePhysique(mode) && montantEncaisse > 0.0)
            m_caisseService.insererMouvementDansTransactionPourContexte(
                txn, entrepriseId, etablissementId, QStringLiteral("Vente comptant"),
                OriginesMouvementCaisse::vente, reference, TypesMouvementCaisse::entree, montantEncaisse,
                auteur.id, auteur.nom);
        if (resteDu > 0.0) {
            CreationCreance creation;
            creation.venteGroupeId = id;
            creation.clientId = clientId.value_or(0);
            creation.dateVente = DateIso::lire(dateVente).value_or(QDateTime());
            creation.entrepriseId = entrepriseId;
            creation.etablissementId = etablissementId;
            creation.montantInitial = resteDu;
            creation.observation =
                QStringLiteral("Créance créée automatiquement lors de la vente ") + reference;
            creation.utilisateurId = auteur.id;
            creation.utilisateurNom = auteur.nom;
            m_creanceService.creerCreanceDansTransaction(txn, creation);
        }

        EnTeteAgregatVente entete;
        entete.reference = reference;
        entete.dateVente = dateVente;
        entete.clientSyncId = clientSyncId;
        entete.clientNom = clientNom;
        entete.modePaiement = mode;
        entete.montantTotal = montantTotal;
        entete.montantEncaisse = montantEncaisse;
        entete.coutTotal = coutTotal;
        entete.benefice = benefice;
        entete.nombreArticles = nombreArticles;
        AgregatVente::publier(txn, m_journalAgregats, AgregatVente::payloadVente(entete, lignesAgregat),
                              entrepriseId, etablissementId);
        return id;
    });

    VenteGroupe vente;
    vente.id = venteId;
    vente.dateVente = dateVente;
    vente.montantTotal = montantTotal;
    vente.benefice = benefice;
    vente.nombreArticles = nombreArticles;
    vente.clientId = clientId;
    vente.clientNom = clientNom;
    if (!mode.isEmpty())
        vente.modePaiement = mode;
    vente.reference = reference;
    m_journalAudit.enregistrerSilencieusement(
        QStringLiteral("validation"), QStringLiteral("Validation de la vente ") + reference,
        QStringLiteral("ventes"),
        DetailsEntreeAudit{QStringLiteral("vente"), venteId, std::nullopt,
                           QVariantMap{{QStringLiteral("reference"), reference},
                                       {QStringLiteral("nombreArticles"), nombreArticles}}});
    return vente;
}

void VenteService::verifierVente(std::optional<qint64> clientId, const QList<LignePanier>& lignes,
                                 const std::optional<QString>& modePaiement) {
    m_securite.exiger(PermissionsApplication::ventesCreer);
    verifierPanier(lignes);
    const QString mode = ModesPaiement::normaliser(modePaiement);
    if (mode == ModesPaiement::credit && !clientId)
        throw VenteException(messageCreditSansClient());
    auto db = m_databaseHelper.database();
    // The checks run in a transaction that is always rolled back: the lot reading refreshes
    // statuses and the context resolution may write its settings, and a dry run keeps none.
    try {
        db->transaction([&](DatabaseExecutor& txn) {
            const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
            const Contexte contexte{entrepriseId, etablissementId};
            LotsParProduit lots;
            ProduitsLus produits;
            verifierDansTransaction(txn, contexte, clientId, lignes, lots, produits);
            for (const auto& ligne : lignes)
                if (ligne.produit.suiviLots && ligne.modeSelectionLots == ModeSelectionLots::manuel)
                    choisirLots(txn, contexte, ligne, ligne.produit.nom, lots.value(*ligne.produit.id));
            if (ModesPaiement::alimenteCaissePhysique(mode) &&
                !txn.scalar(
                    QStringLiteral("SELECT id FROM caisses WHERE entrepriseId = ? AND etablissementId = ? "
                                   "AND statut = ? LIMIT 1"),
                    {entrepriseId, etablissementId, Caisse::statutOuverte}))
                throw CaisseException(CaisseService::messageAucuneCaisseOuverte());
            throw VerificationReussie{};
        });
    } catch (const VerificationReussie&) {
    }
}

void VenteService::annulerVente(qint64 venteId, const QString& motif) {
    m_securite.exiger(PermissionsApplication::ventesAnnuler);
    if (venteId < 1)
        throw VenteException(QStringLiteral("La vente à annuler est invalide."));
    auto db = m_databaseHelper.database();
    const qint64 micros = m_horloge.maintenantMicros();
    const QString dateAnnulation = Horloge::texteLocal(micros);
    const QString raison = motif.trimmed();
    const UtilisateurCourant auteur = utilisateur(m_securite);

    struct Resultat {
        QString reference;
        double montantRembourse = 0.0;
    };
    const Resultat resultat = db->transaction([&](DatabaseExecutor& txn) {
        const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
        const Contexte contexte{entrepriseId, etablissementId};
        const auto entete =
            txn.firstRow(QStringLiteral("SELECT * FROM ventes_groupes WHERE id = ? AND entrepriseId = ? "
                                        "AND etablissementId = ? LIMIT 1"),
                         {venteId, entrepriseId, etablissementId});
        if (!entete)
            throw VenteException(QStringLiteral("Cette vente est introuvable."));
        const QString reference = entete->value(QStringLiteral("reference")).toString().trimmed();
        const QString mode = entete->value(QStringLiteral("modePaiement")).toString().trimmed();
        const QVariant statut = entete->value(QStringLiteral("statut"));
        if (!statut.isNull() && statut.toString().trimmed().toUpper() == VenteGroupe::statutAnnulee)
            throw VenteException(QStringLiteral("Cette vente est déjà annulée."));

        // A receivable with payments would lose money already received: the payments are
        // reversed first, by hand. Checked before anything is written.
        const auto creance = txn.firstRow(
            QStringLiteral("SELECT id, statut, montantPaye FROM creances_clients WHERE venteGroupeId = ? AND "
                           "entrepriseId = ? AND etablissementId = ? LIMIT 1"),
            {venteId, entrepriseId, etablissementId});
        if (creance) {
            const bool paiements =
                creance->value(QStringLiteral("montantPaye")).toDouble() > 0.000001 ||
                txn.scalar(QStringLiteral("SELECT id FROM paiements_creances WHERE creanceId = ? LIMIT 1"),
                           {creance->value(QStringLiteral("id"))});
            if (paiements)
                throw VenteException(messageCreanceAvecPaiements());
        }

        const SqlRows lignes = txn.rawQuery(
            QStringLiteral("SELECT * FROM details_ventes WHERE venteId = ? ORDER BY id ASC"), {venteId});
        if (lignes.isEmpty())
            throw VenteException(QStringLiteral("Cette vente ne contient aucun détail."));

        for (const auto& ligne : lignes) {
            const QVariant produitVariant = ligne.value(QStringLiteral("produitId"));
            const qint64 produitId = produitVariant.isNull() ? 0 : produitVariant.toLongLong();
            const QVariant x2Stocke = ligne.value(QStringLiteral("quantiteX2"));
            const qint64 x2 = !x2Stocke.isNull()
                                  ? x2Stocke.toLongLong()
                                  : std::llround(ligne.value(QStringLiteral("quantite")).toDouble() * 2);
            const QVariant nomStocke = ligne.value(QStringLiteral("nomProduit"));
            const QString nom =
                nomStocke.isNull() ? QStringLiteral("Produit") : nomStocke.toString().trimmed();
            if (produitId < 1 || x2 < 1)
                throw VenteException(QStringLiteral("Un détail de la vente %1 est invalide.").arg(reference));

            const auto produit =
                txn.firstRow(QStringLiteral("SELECT id, stock, stockX2, syncId FROM produits WHERE "
                                            "id = ? AND entrepriseId = ? AND etablissementId = ? LIMIT 1"),
                             {produitId, entrepriseId, etablissementId});
            if (!produit)
                throw VenteException(
                    QStringLiteral(
                        "Le produit %1 est introuvable. La vente ne peut pas être annulée automatiquement.")
                        .arg(nom));
            const qint64 avantX2 = stockX2De(*produit);
            const int modifiees = txn.rawUpdate(
                QStringLiteral("UPDATE produits SET stockX2 = COALESCE(stockX2, ROUND(stock * 2)) + ?, "
                               "stock = (COALESCE(stockX2, ROUND(stock * 2)) + ?) / 2.0 WHERE id = ? AND "
                               "entrepriseId = ? AND etablissementId = ?"),
                {x2, x2, produitId, entrepriseId, etablissementId});
            if (modifiees != 1)
                throw VenteException(QStringLiteral("Impossible de restaurer le stock de %1.").arg(nom));

            MouvementStock mouvement;
            mouvement.produitId = produitId;
            mouvement.produitNom = nom;
            mouvement.typeMouvement = QStringLiteral("vente");
            mouvement.sens = QStringLiteral("entree");
            mouvement.quantite = x2 / 2.0;
            mouvement.stockAvant = avantX2 / 2.0;
            mouvement.stockApres = (avantX2 + x2) / 2.0;
            mouvement.quantiteX2 = x2;
            mouvement.stockAvantX2 = avantX2;
            mouvement.stockApresX2 = avantX2 + x2;
            mouvement.dateMouvement = dateAnnulation;
            mouvement.dateCreation = dateAnnulation;
            mouvement.reference = reference;
            mouvement.sourceType = QStringLiteral("vente");
            mouvement.sourceId = venteId;
            mouvement.motif = QStringLiteral("Annulation de vente");
            mouvement.observation = raison;
            mouvement.utilisateur = auteur.nom;
            mouvement.annule = false;
            m_mouvementStockService.insererMouvementDansTransactionPourContexte(txn, mouvement, entrepriseId,
                                                                                etablissementId);

            // Migrated sales ("HIST-") name products and lots that never had an identifier:
            // they get the same stable one a sale gives them, so that the event can travel.
            syncIdProduit(txn, contexte, produitId, produit->value(QStringLiteral("syncId")));
            for (const auto& lot :
                 txn.rawQuery(QStringLiteral("SELECT l.id, l.syncId FROM details_vente_lots d INNER JOIN "
                                             "lots l ON l.id = d.lotId "
                                             "WHERE d.venteDetailId = ? ORDER BY d.id ASC"),
                              {ligne.value(QStringLiteral("id"))}))
                syncIdLot(txn, contexte, lot.value(QStringLiteral("id")).toLongLong(),
                          lot.value(QStringLiteral("syncId")));
        }

        commeVente([&] {
            m_lotService.restaurerLotsDansTransaction(txn, venteId);
            return 0;
        });

        double montantRembourse = 0.0;
        if (ModesPaiement::alimenteCaissePhysique(mode) && !reference.isEmpty()) {
            const auto montant = txn.scalar(
                QStringLiteral(
                    "SELECT montant FROM mouvements_caisse WHERE reference = ? AND origine = ? AND type = ? "
                    "AND entrepriseId = ? AND etablissementId = ? ORDER BY id DESC LIMIT 1"),
                {reference, OriginesMouvementCaisse::vente, TypesMouvementCaisse::entree, entrepriseId,
                 etablissementId});
            if (montant)
                montantRembourse = montant->isNull() ? 0.0 : montant->toDouble();
            if (montantRembourse > 0.0)
                m_caisseService.insererMouvementDansTransactionPourContexte(
                    txn, entrepriseId, etablissementId, QStringLiteral("Annulation de la vente ") + reference,
                    OriginesMouvementCaisse::vente, reference, TypesMouvementCaisse::sortie, montantRembourse,
                    auteur.id, auteur.nom);
        }

        if (txn.rawUpdate(
                QStringLiteral("UPDATE ventes_groupes SET statut = ?, dateAnnulation = ? WHERE id = ? AND "
                               "entrepriseId = ? AND etablissementId = ? AND "
                               "COALESCE(statut, 'VALIDE') <> 'ANNULEE'"),
                {VenteGroupe::statutAnnulee, dateAnnulation, venteId, entrepriseId, etablissementId}) != 1)
            throw VenteException(QStringLiteral("La vente a déjà été annulée ou son état a changé."));

        // The unpaid receivable of a credit sale goes with it, so that nobody is asked to
        // pay for goods that came back.
        if (creance &&
            txn.rawUpdate(
                QStringLiteral("UPDATE creances_clients SET statut = ?, dateAnnulation = ?, "
                               "motifAnnulation = ?, utilisateurAnnulation = ? WHERE id = ? AND statut = ? "
                               "AND montantPaye = ?"),
                {StatutsCreance::annulee, dateAnnulation, raison, auteur.nom,
                 creance->value(QStringLiteral("id")), creance->value(QStringLiteral("statut")),
                 creance->value(QStringLiteral("montantPaye"))}) != 1)
            throw VenteException(messageCreanceAvecPaiements());

        const QString idAnnulation = AgregatVente::idAnnulation(reference, micros);
        AgregatVente::publier(
            txn, m_journalAgregats,
            AgregatVente::payloadAnnulation(txn, venteId, idAnnulation, dateAnnulation, montantRembourse),
            entrepriseId, etablissementId);
        return Resultat{reference, montantRembourse};
    });

    m_journalAudit.enregistrerSilencieusement(
        QStringLiteral("annulation"), QStringLiteral("Annulation de la vente ") + resultat.reference,
        QStringLiteral("ventes"),
        DetailsEntreeAudit{QStringLiteral("vente"), venteId,
                           QVariantMap{{QStringLiteral("statut"), VenteGroupe::statutValide},
                                       {QStringLiteral("reference"), resultat.reference}},
                           QVariantMap{{QStringLiteral("statut"), VenteGroupe::statutAnnulee},
                                       {QStringLiteral("dateAnnulation"), dateAnnulation},
                                       {QStringLiteral("motif"), raison},
                                       {QStringLiteral("montantRembourse"), resultat.montantRembourse}}});
}

qint64 VenteService::compterVentes() {
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    return db
        ->scalar(QStringLiteral("SELECT COUNT(*) AS total FROM ventes_groupes WHERE entrepriseId = ? AND "
                                "etablissementId = ? AND COALESCE(statut, 'VALIDE') != 'ANNULEE'"),
                 {entrepriseId, etablissementId})
        .value_or(0)
        .toLongLong();
}

QList<VenteGroupe> VenteService::recupererHistoriqueVentes(std::optional<int> limite) {
    static const QString historique =
        colonnesEntete +
        QStringLiteral("WHERE entrepriseId = ? AND etablissementId = ? ORDER BY dateVente DESC, id DESC");
    static const QString plusRecentes = historique + QStringLiteral(" LIMIT ?");
    auto db = m_databaseHelper.database();
    // The home page reads the newest sales at every visit: the pair is resolved once per
    // state of the data, not once per read.
    return m_contexte.lireAvecIds(*db, [&](qint64 entrepriseId, qint64 etablissementId) {
        QVariantList arguments{entrepriseId, etablissementId};
        QList<VenteGroupe> ventes;
        if (limite) {
            arguments << qMax(0, *limite);
            ventes.reserve(qBound(0, *limite, 100));
        }
        db->rawQueryEach(limite ? plusRecentes : historique, arguments,
                         [&](const SqlRowView& ligne) { ventes << enteteDepuisLigne(ligne); });
        return ventes;
    });
}

QList<VenteGroupe> VenteService::recupererHistoriqueVentesClient(qint64 clientId) {
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    QList<VenteGroupe> ventes;
    for (const auto& ligne : db->rawQuery(
             QStringLiteral("SELECT * FROM ventes_groupes WHERE clientId = ? AND entrepriseId = ? AND "
                            "etablissementId = ? ORDER BY dateVente DESC, id DESC"),
             {clientId, entrepriseId, etablissementId}))
        ventes << VenteGroupe::fromMap(ligne);
    return ventes;
}

PageVentes VenteService::recupererPageVentes(int taille, const std::optional<CurseurVente>& apres) {
    const int limite = qMax(1, taille);
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    // The row-value comparison walks the (context, dateVente, id) index backwards from the
    // cursor, whatever the page's depth.
    QString sql = colonnesEntete + QStringLiteral("WHERE entrepriseId = ? AND etablissementId = ?");
    QVariantList arguments{entrepriseId, etablissementId};
    if (apres) {
        sql += QStringLiteral(" AND (dateVente, id) < (?, ?)");
        arguments << apres->dateVente << apres->id;
    }
    sql += QStringLiteral(" ORDER BY dateVente DESC, id DESC LIMIT ?");
    arguments << limite + 1;
    PageVentes page;
    db->rawQueryEach(sql, arguments,
                     [&](const SqlRowView& ligne) { page.ventes << enteteDepuisLigne(ligne); });
    if (page.ventes.size() > limite) {
        page.ventes.removeLast();
        page.suivant = CurseurVente{page.ventes.last().dateVente, page.ventes.last().id.value_or(0)};
    }
    return page;
}

QList<DetailVente> VenteService::recupererDetailsVente(qint64 venteId) {
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    QList<DetailVente> details;
    for (const auto& ligne : db->rawQuery(
             QStringLiteral(
                 "SELECT d.*, COALESCE(p.suiviLots, 0) AS suiviLots FROM details_ventes d "
                 "INNER JOIN ventes_groupes v ON v.id = d.venteId "
                 "LEFT JOIN produits p ON p.id = d.produitId "
                 "WHERE d.venteId = ? AND v.entrepriseId = ? AND v.etablissementId = ? ORDER BY d.id ASC"),
             {venteId, entrepriseId, etablissementId}))
        details << DetailVente::fromMap(ligne);
    return details;
}

QList<DetailVenteLot> VenteService::recupererLotsConsommesVente(qint64 venteId) {
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    QList<DetailVenteLot> lots;
    for (const auto& ligne : db->rawQuery(
             QStringLiteral(
                 "SELECT dvl.* FROM details_vente_lots dvl INNER JOIN details_ventes d ON d.id = "
                 "dvl.venteDetailId INNER JOIN ventes_groupes v ON v.id = d.venteId WHERE d.venteId = ? "
                 "AND v.entrepriseId = ? AND v.etablissementId = ? ORDER BY dvl.venteDetailId ASC, "
                 "dvl.id ASC"),
             {venteId, entrepriseId, etablissementId}))
        lots << DetailVenteLot::fromMap(ligne);
    return lots;
}

QStringList VenteService::recupererAvertissementsPeremptionProche(const QList<LignePanier>& lignes) {
    QStringList avertissements;
    if (lignes.isEmpty())
        return avertissements;
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    const QDate aujourdhui = m_horloge.aujourdhui();
    for (const auto& ligne : lignes) {
        if (!ligne.produit.id)
            continue;
        const auto produit =
            db->firstRow(QStringLiteral("SELECT nom, suiviLots FROM produits WHERE id = ? AND "
                                        "entrepriseId = ? AND etablissementId = ? LIMIT 1"),
                         {*ligne.produit.id, entrepriseId, etablissementId});
        if (!produit)
            throw VenteException(ligne.produit.nom + QStringLiteral(" n’existe plus."));
        if (produit->value(QStringLiteral("suiviLots")).toLongLong() != 1)
            continue;
        const QVariant nomLu = produit->value(QStringLiteral("nom"));
        const QString nom = nomLu.isNull() ? ligne.produit.nom : nomLu.toString();
        for (const auto& allocation : choisirLots(*db, ligne, nom)) {
            if (!allocation.datePeremption)
                continue;
            const qint64 jours = aujourdhui.daysTo(allocation.datePeremption->date());
            if (jours < 0 || jours > 29)
                continue;
            avertissements << QStringLiteral("Le lot %1 du produit %2 expire %3.")
                                  .arg(allocation.numeroLot.trimmed(), nom,
                                       jours == 0 ? QStringLiteral("aujourd’hui")
                                                  : QStringLiteral("dans %1 jour(s)").arg(jours));
        }
    }
    return avertissements;
}

} // namespace zelvan
