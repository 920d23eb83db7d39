#pragma once

#include "core/database_executor.h"
#include "customers/creance_client.h"
#include "customers/paiement_creance.h"

#include <QDate>
#include <QList>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvan {

class AggregateWriter;
class DatabaseHelper;
class EnterpriseContextService;
class Horloge;
class PermissionAuthorizer;

// What the sale recording passes to create the receivable of its unpaid rest. One named
// struct, so that the three ids and two amounts cannot be passed in the wrong order.
struct CreationCreance {
    qint64 venteGroupeId = 0;
    qint64 clientId = 0;
    // The sale's date as the sale stored it: the receivable keeps this text, microseconds
    // included.
    QString dateVente;
    qint64 entrepriseId = 0;
    qint64 etablissementId = 0;
    double montantInitial = 0.0;
    QString observation;
    std::optional<qint64> utilisateurId;
    QString utilisateurNom;
};

// The life of a receivable apart from its payments: its creation inside the sale's
// transaction, the late marking, the due-date and note change, and the reads of the pages.
// Every operation is given the enterprise and the establishment it works on; without an
// establishment it works on the rows that have none.
class CreanceClientService {
public:
    CreanceClientService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                         PermissionAuthorizer& autorisations, AggregateWriter& journalAgregats,
                         Horloge& horloge);

    // Inside the sale's transaction (whose own permission check covers it): checks the ids
    // and the amount, the sale (in scope, not cancelled, of this customer), the customer and
    // that the sale has no receivable yet, inserts an OUVERTE receivable without due date
    // whose reference is "CRE-" followed by the digits of the sale's reference, and queues
    // its "create" aggregate. Any failure fails the caller's transaction.
    CreanceClient creerCreanceDansTransaction(DatabaseExecutor& transaction, const CreationCreance& creation);

    // Marks EN_RETARD the OUVERTE and PARTIELLE receivables still owed whose due day is
    // before today; returns how many changed.
    int actualiserRetards(qint64 entrepriseId, std::optional<qint64> etablissementId);
    // Newest first; receivables whose customer row is missing are left out.
    QList<CreanceClient> listerCreances(qint64 entrepriseId, std::optional<qint64> etablissementId);
    std::optional<CreanceClient> recupererParId(qint64 id, qint64 entrepriseId,
                                                std::optional<qint64> etablissementId);
    std::optional<CreanceClient> recupererParVente(qint64 entrepriseId, std::optional<qint64> etablissementId,
                                                   qint64 venteGroupeId);
    // Newest payment first.
    QList<PaiementCreance> listerPaiements(qint64 creanceId, qint64 entrepriseId,
                                           std::optional<qint64> etablissementId);
    // Sets the due day (none removes it) and the trimmed note; the status stays as it is.
    void modifierEcheanceEtObservation(qint64 id, std::optional<QDate> dateEcheance, qint64 entrepriseId,
                                       std::optional<qint64> etablissementId, const QString& observation);

    // The "create" payload of a receivable, keys in the contract's order; `dateCreation` is
    // the stored text.
    static nlohmann::ordered_json payloadCreation(const CreanceClient& creance, const QString& dateCreation,
                                                  const QString& referenceVente,
                                                  const std::optional<QString>& clientSyncId);
    // "CRE-" and the digits of a "VTE-" sale reference: one receivable per sale, as unique
    // on every device as the sale aggregate's own id.
    static QString referencePourVente(const QString& referenceVente, qint64 venteGroupeId);

    static QString messageIdInvalide() { return QStringLiteral("Doit être supérieur à zéro."); }
    static QString messageMontantInvalide() {
        return QStringLiteral("Le montant doit être fini et supérieur à zéro.");
    }
    static QString messageVenteIntrouvable() { return QStringLiteral("Ticket de vente introuvable."); }
    static QString messageVenteAnnulee() {
        return QStringLiteral("Une vente annulée ne peut pas créer de créance.");
    }
    static QString messageVenteSansClient() {
        return QStringLiteral("La vente doit être rattachée à un client.");
    }
    static QString messageAutreClient() {
        return QStringLiteral("Le client ne correspond pas au ticket de vente.");
    }
    static QString messageClientIntrouvable() { return QStringLiteral("Client introuvable."); }
    static QString messageCreanceExistante() {
        return QStringLiteral("Une créance existe déjà pour ce ticket.");
    }
    static QString messageIntrouvableOuAnnulee() { return QStringLiteral("Créance introuvable ou annulée."); }

private:
    struct ContexteSql {
        QString where;
        QVariantList arguments;
    };
    static ContexteSql contexteSql(qint64 entrepriseId, std::optional<qint64> etablissementId,
                                   const QString& prefixe = QString());
    // Reads need "clients.voir" or "finances.benefices" (the home page's receivables card).
    void exigerLecture();
    // The enterprise a caller names must be the active one.
    void exigerEntrepriseActive(qint64 entrepriseId);
    void verifierVenteEtClient(DatabaseExecutor& transaction, const CreationCreance& creation);

    DatabaseHelper& m_databaseHelper;
    EnterpriseContextService& m_contexte;
    PermissionAuthorizer& m_autorisations;
    AggregateWriter& m_journalAgregats;
    Horloge& m_horloge;
};

} // namespace zelvan
