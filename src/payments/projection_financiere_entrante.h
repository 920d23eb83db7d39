#pragma once

#include "sync/projection_entrante.h"

#include <nlohmann/json.hpp>

namespace zelvan {

class Horloge;

// What one kind of account names: a customer's receivable or a supplier's debt.
struct TablesCompteFinancier {
    QString typeEntite;
    QString tableCompte;
    QString tablePaiement;
    // The payment's column that holds its account.
    QString colonneCompte;
    QString tableOrigine;
    QString tableTiers;
    // A debt keeps its supplier's name, its purchase's reference and its stamps.
    bool dette = false;
};

// The receivable and payable events made on another device (an account's creation, a
// payment, a payment's cancellation): the account row, the payment row and the server's
// figures for the amount paid, the balance and the status; one algorithm over the two sets
// of tables, each owner building it with its own and adding what its account also holds.
class ProjectionFinanciereEntrante : public ProjectionEntrante {
public:
    // `horloge` dates what a refused event undoes here.
    ProjectionFinanciereEntrante(TablesCompteFinancier tables, const Horloge& horloge);

    QString typeEntite() const override;
    void appliquerDansTransaction(DatabaseExecutor& transaction, const SyncRemoteChange& changement,
                                  qint64 entrepriseId, qint64 etablissementId, bool appliquerStock) override;
    // A refused payment is cancelled, a refused cancellation revives its payment, and the
    // account takes the server's figures when the server sent them.
    void garderServeurDansTransaction(DatabaseExecutor& transaction, const QString& entiteId,
                                      const QVariantMap& donneesLocales,
                                      const std::optional<SyncRemoteChange>& versionServeur,
                                      qint64 entrepriseId, qint64 etablissementId) override;

protected:
    // Called once a payment of the account is cancelled (pulled, or refused under "Garder
    // serveur"), in the same transaction: what else the payment had changed here.
    virtual void apresAnnulationPaiement(DatabaseExecutor& transaction, qint64 paiementId, double montant,
                                         const QString& date, qint64 entrepriseId, qint64 etablissementId) {
        (void)transaction;
        (void)paiementId;
        (void)montant;
        (void)date;
        (void)entrepriseId;
        (void)etablissementId;
    }
    // Called after a refused cancellation brought its payment back.
    virtual void apresRetablissementPaiement(DatabaseExecutor& transaction, qint64 paiementId, double montant,
                                             qint64 entrepriseId, qint64 etablissementId) {
        (void)transaction;
        (void)paiementId;
        (void)montant;
        (void)entrepriseId;
        (void)etablissementId;
    }

    const TablesCompteFinancier& tables() const { return m_tables; }

private:
    void creer(DatabaseExecutor& transaction, const nlohmann::ordered_json& agregat, qint64 entrepriseId,
               qint64 etablissementId);
    void paiement(DatabaseExecutor& transaction, const nlohmann::ordered_json& agregat, qint64 entrepriseId,
                  qint64 etablissementId, bool appliquerFigures);
    void copierFigures(DatabaseExecutor& transaction, qint64 compteId, const nlohmann::ordered_json& agregat,
                       const QVariant& date);
    void retirerDuCompte(DatabaseExecutor& transaction, qint64 compteId, double montant, const QString& date);

    TablesCompteFinancier m_tables;
    const Horloge& m_horloge;
};

} // namespace zelvan
