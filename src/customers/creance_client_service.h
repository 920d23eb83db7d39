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
class AuditWriter;
class CaisseService;
class DatabaseHelper;
class EnterpriseContextService;
class Horloge;
class OutboxWriter;
class PermissionAuthorizer;
class UtilisateurConnecte;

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

// The life of a receivable: its creation inside the sale's transaction, its payments, the
// late marking, the due-date and note change, its cancellation and the reads of the pages.
// Every operation is given the enterprise and the establishment it works on; without an
// establishment it works on the rows that have none.
class CreanceClientService {
public:
    CreanceClientService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                         PermissionAuthorizer& autorisations, const UtilisateurConnecte& utilisateur,
                         AuditWriter& journal, OutboxWriter& outbox, AggregateWriter& journalAgregats,
                         CaisseService& caisse, Horloge& horloge);

    // Inside the sale's transaction (whose own permission check covers it): checks the ids
    // and the amount, the sale (in scope, not cancelled, of this customer), the customer and
    // that the sale has no receivable yet, inserts an OUVERTE receivable without due date
    // whose reference is "CRE-" followed by the digits of the sale's reference, and queues
    // its "create" aggregate. Any failure fails the caller's transaction.
    CreanceClient creerCreanceDansTransaction(DatabaseExecutor& transaction, const CreationCreance& creation);

    // Records one payment of `montant` on a receivable of the active enterprise (and of the
    // active establishment when one is named), for the signed-in user, with "ventes.creer":
    // the payment row, the receivable's new paid amount, rest and status (PARTIELLE, or
    // SOLDEE with a rest of exactly 0), the cash inflow when the mode feeds the drawer, the
    // "payment" aggregate when the receivable has an establishment and the audit entry, in
    // one transaction. Its reference is fixed before the first attempt, so that a commit
    // whose outcome is unknown is answered by what the disk kept.
    // `reference` is the one the page fixed before its first attempt (`nouvelleReferencePaiement`;
    // none: a new one): a reference already stored records nothing and throws
    // PaiementDejaEnregistreException with the stored payment. The amount must also be within
    // the bounds of every money amount ("Montant invalide.") and the mode one of the codes
    // ("Mode de paiement inconnu."); the note is cleaned as every typed text.
    PaiementCreance enregistrerPaiement(qint64 creanceId, qint64 entrepriseId,
                                        std::optional<qint64> etablissementId, const QString& mode,
                                        const QString& observation, double montant,
                                        const std::optional<QString>& reference = std::nullopt);
    // A new payment reference from the clock, for the page to fix before the first attempt.
    QString nouvelleReferencePaiement() const;
    // Cancels a receivable that carries no payment, with "ventes.annuler", recording when and
    // by whom. No event describes a cancellation yet, so a context whose events travel
    // refuses it before writing anything.
    void annulerCreance(qint64 id, qint64 entrepriseId, std::optional<qint64> etablissementId);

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
    // The "payment" payload, keys in the contract's order; `datePaiement` is the stored text.
    static nlohmann::ordered_json payloadPaiement(const PaiementCreance& paiement,
                                                  const QString& referenceCreance,
                                                  const QString& datePaiement);
    // "PCR-", the clock's microseconds, "-" and the first 8 hex digits of a new random id:
    // two tills paying at the same instant still differ.
    static QString referencePaiement(qint64 micros, const QString& uuid);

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
    static QString messageModeObligatoire() { return QStringLiteral("Le mode de paiement est obligatoire."); }
    static QString messageIntrouvableContexte() {
        return QStringLiteral("Créance introuvable dans le contexte actif.");
    }
    static QString messageAnnuleeNonReglable() {
        return QStringLiteral("Une créance annulée ne peut pas être réglée.");
    }
    static QString messageDejaSoldee() { return QStringLiteral("Cette créance est déjà soldée."); }
    static QString messageDepassement() { return QStringLiteral("Le paiement dépasse le reste dû."); }
    static QString messageModifieeSimultanement() {
        return QStringLiteral("La créance a été modifiée simultanément.");
    }
    static QString messageIntrouvable() { return QStringLiteral("Créance introuvable."); }
    static QString messageDejaAnnulee() { return QStringLiteral("Cette créance est déjà annulée."); }
    static QString messageAvecPaiements() {
        return QStringLiteral(
            "Cette créance contient déjà des paiements. Ils devront être contrepassés avant son annulation.");
    }
    static QString messageAnnulationNonSynchronisee() {
        return QStringLiteral("L’annulation d’une créance n’est pas encore synchronisée : annulez la vente "
                              "ou réglez la créance.");
    }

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
    // The receivable of that id within the scope, read on the transaction, once the scope is
    // known to be the active one (whose establishment goes to `etablissementActif` when
    // given); otherwise nothing.
    std::optional<CreanceClient> recupererDansTransaction(DatabaseExecutor& transaction, qint64 id,
                                                          qint64 entrepriseId,
                                                          std::optional<qint64> etablissementId,
                                                          qint64* etablissementActif = nullptr);

    DatabaseHelper& m_databaseHelper;
    EnterpriseContextService& m_contexte;
    PermissionAuthorizer& m_autorisations;
    const UtilisateurConnecte& m_utilisateur;
    AuditWriter& m_journal;
    OutboxWriter& m_outbox;
    AggregateWriter& m_journalAgregats;
    CaisseService& m_caisse;
    Horloge& m_horloge;
};

} // namespace zelvan
