#pragma once

#include "core/database_executor.h"
#include "inventory/inventaire_service.h"
#include "stock/lot_service.h"
#include "stock/mouvement_lot.h"
#include "stock/mouvement_stock_produit.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvan {

// One validation of one draft, run once inside one transaction: the steps below in their
// order, each short enough to be read alone. Every statement it repeats per line is one text,
// so that the connection prepares it once for the whole inventory.
class ValidationInventaire {
public:
    struct Demande {
        qint64 inventaireId = 0;
        QString observations;
        StrategieProduitsNonComptes strategie = StrategieProduitsNonComptes::bloquer;
        SuiviProgression* suivi = nullptr;
        // The validating user's full name, none when nobody is signed in.
        std::optional<QString> utilisateur;
    };

    ValidationInventaire(InventaireService::Collaborateurs& collaborateurs, Demande demande);

    // Commits everything or nothing. An InventaireException of a step reaches the caller as
    // it is; any other failure inside the transaction becomes one whose message starts with
    // "Échec de la transaction de validation : ".
    void executer();

private:
    struct Ligne {
        qint64 id = 0;
        qint64 produitId = 0;
        QString nom;
        double theorique = 0;
        qint64 figeX2 = 0;
        bool compteeAvant = false;
        std::optional<double> ecartLu;
        QString observation;
        double compte = 0;
        qint64 compteX2 = 0;
    };
    struct ProduitLu {
        StockProduitLu stock;
        qint64 actuelX2 = 0;
        bool suiviLots = false;
    };

    void verifierInventaire(DatabaseExecutor& txn);
    void lireLignes(DatabaseExecutor& txn);
    void traiterLigne(DatabaseExecutor& txn, Ligne& ligne);
    void appliquerStrategie(DatabaseExecutor& txn, Ligne& ligne);
    void controlerComptage(const Ligne& ligne) const;
    ProduitLu lireProduit(DatabaseExecutor& txn, const Ligne& ligne);
    void appliquerLignesLots(DatabaseExecutor& txn, const Ligne& ligne, const SqlRows& lignesLots);
    void repartirSurLots(DatabaseExecutor& txn, const Ligne& ligne);
    void ecrireLot(DatabaseExecutor& txn, const Ligne& ligne, qint64 lotId, const QVariant& quantiteLue,
                   const std::optional<QDateTime>& peremption, qint64 variationX2);
    void ecrireStock(DatabaseExecutor& txn, const Ligne& ligne, const ProduitLu& produit);
    QString observationMouvement(const Ligne& ligne) const;
    QString observationCloture() const;
    void changerStatut(DatabaseExecutor& txn);
    nlohmann::ordered_json construireAgregat(DatabaseExecutor& txn);
    void ecrireAgregat(DatabaseExecutor& txn);
    void journaliser(DatabaseExecutor& txn);

    InventaireService::Collaborateurs& m_c;
    Demande m_demande;
    MouvementStockProduit m_stock;
    MouvementLot m_lots;

    qint64 m_entrepriseId = 0;
    qint64 m_etablissementId = 0;
    QString m_reference;
    QString m_dateCreation;
    std::optional<QDateTime> m_dateInventaire;
    QVariant m_observationInventaire;
    QVariant m_aggregateSyncId;
    QVariant m_utilisateurInventaire;
    // The validation instant: the closing date, the lines' and lots' changes, the movements.
    QDateTime m_instant;
    QString m_horodatage;
    QString m_cloture;
    QList<Ligne> m_lignes;
    QHash<qint64, SqlRows> m_lignesLotsRecues;
    // By product, the lots read with the lines that a count may be spread over, until used.
    QHash<qint64, QList<LotService::LotLu>> m_lotsARepartir;
};

} // namespace zelvan
