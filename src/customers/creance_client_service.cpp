#include "customers/creance_client_service.h"

#include "core/aggregate_writer.h"
#include "core/argument_invalide_error.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/permission_authorizer.h"
#include "core/permission_refusee_exception.h"
#include "sync/sync_financial_aggregate.h"

#include <cmath>

namespace zelvan {

namespace {

void verifierId(qint64 valeur, const QString& nom) {
    if (valeur <= 0)
        throw ArgumentInvalideError(CreanceClientService::messageIdInvalide(), nom, valeur);
}

void verifierMontant(const QString& nom, double valeur) {
    if (!std::isfinite(valeur) || valeur <= 0.0)
        throw ArgumentInvalideError(CreanceClientService::messageMontantInvalide(), nom, valeur);
}

nlohmann::ordered_json texteOuNull(const std::optional<QString>& texte) {
    return texte ? nlohmann::ordered_json(texte->toStdString()) : nlohmann::ordered_json(nullptr);
}

} // namespace

CreanceClientService::CreanceClientService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                                           PermissionAuthorizer& autorisations,
                                           AggregateWriter& journalAgregats, Horloge& horloge)
    : m_databaseHelper(databaseHelper), m_contexte(contexte), m_autorisations(autorisations),
      m_journalAgregats(journalAgregats), m_horloge(horloge) {}

CreanceClientService::ContexteSql CreanceClientService::contexteSql(qint64 entrepriseId,
                                                                    std::optional<qint64> etablissementId,
                                                                    const QString& prefixe) {
    if (etablissementId)
        return {QStringLiteral("%1entrepriseId = ? AND %1etablissementId = ?").arg(prefixe),
                {entrepriseId, *etablissementId}};
    return {QStringLiteral("%1entrepriseId = ? AND %1etablissementId IS NULL").arg(prefixe), {entrepriseId}};
}

void CreanceClientService::exigerLecture() {
    try {
        m_autorisations.exiger(QStringLiteral("clients.voir"));
    } catch (const PermissionRefuseeException&) {
        m_autorisations.exiger(QStringLiteral("finances.benefices"));
    }
}

void CreanceClientService::exigerEntrepriseActive(qint64 entrepriseId) {
    if (m_contexte.exigerAvecExecutor(*m_databaseHelper.database()).entrepriseId() != entrepriseId)
        throw PermissionRefuseeException();
}

QString CreanceClientService::referencePourVente(const QString& referenceVente, qint64 venteGroupeId) {
    const QString prefixeVente = QStringLiteral("VTE-");
    QString suite = referenceVente.trimmed();
    if (suite.startsWith(prefixeVente))
        suite = suite.mid(prefixeVente.size());
    if (suite.isEmpty())
        suite = QString::number(venteGroupeId);
    return QStringLiteral("CRE-") + suite;
}

nlohmann::ordered_json CreanceClientService::payloadCreation(const CreanceClient& creance,
                                                             const QString& dateCreation,
                                                             const QString& referenceVente,
                                                             const std::optional<QString>& clientSyncId) {
    nlohmann::ordered_json p;
    p["schema"] = SyncFinancialAggregate::receivableSchema.toStdString();
    p["version"] = 1;
    p["aggregateSyncId"] = creance.reference.toStdString();
    p["action"] = "create";
    p["accountSyncId"] = creance.reference.toStdString();
    p["originReference"] = referenceVente.toStdString();
    p["partySyncId"] = texteOuNull(clientSyncId);
    p["partyName"] = "";
    p["initialAmount"] = creance.montantInitial;
    p["paidAmount"] = 0.0;
    p["balance"] = creance.montantInitial;
    p["status"] = StatutsCreance::ouverte.toStdString();
    p["createdAt"] = dateCreation.toStdString();
    return p;
}

void CreanceClientService::verifierVenteEtClient(DatabaseExecutor& transaction,
                                                 const CreationCreance& creation) {
    const ContexteSql scope = contexteSql(creation.entrepriseId, creation.etablissementId);
    const auto vente = transaction.firstRow(
        QStringLiteral("SELECT id, clientId, statut FROM ventes_groupes WHERE id = ? AND %1 LIMIT 1")
            .arg(scope.where),
        QVariantList{creation.venteGroupeId} + scope.arguments);
    if (!vente)
        throw StateError(messageVenteIntrouvable());
    const QVariant statut = vente->value(QStringLiteral("statut"));
    if (!statut.isNull() && statut.toString() != QLatin1String("VALIDE"))
        throw StateError(messageVenteAnnulee());
    const QVariant client = vente->value(QStringLiteral("clientId"));
    if (client.isNull())
        throw StateError(messageVenteSansClient());
    if (client.toLongLong() != creation.clientId)
        throw StateError(messageAutreClient());
    if (!transaction.scalar(
            QStringLiteral("SELECT id FROM clients WHERE id = ? AND %1 LIMIT 1").arg(scope.where),
            QVariantList{creation.clientId} + scope.arguments))
        throw StateError(messageClientIntrouvable());
}

CreanceClient CreanceClientService::creerCreanceDansTransaction(DatabaseExecutor& transaction,
                                                                const CreationCreance& creation) {
    verifierId(creation.venteGroupeId, QStringLiteral("venteGroupeId"));
    verifierId(creation.clientId, QStringLiteral("clientId"));
    verifierId(creation.entrepriseId, QStringLiteral("entrepriseId"));
    verifierMontant(QStringLiteral("montantInitial"), creation.montantInitial);
    const auto dateVente = DateIso::lire(creation.dateVente);
    if (!dateVente)
        throw ArgumentInvalideError(QStringLiteral("La date de la vente est invalide."),
                                    QStringLiteral("dateVente"), creation.dateVente);
    verifierVenteEtClient(transaction, creation);
    if (transaction.scalar(QStringLiteral("SELECT id FROM creances_clients WHERE venteGroupeId = ? LIMIT 1"),
                           {creation.venteGroupeId}))
        throw StateError(messageCreanceExistante());

    const QString referenceVente =
        transaction
            .scalar(QStringLiteral("SELECT reference FROM ventes_groupes WHERE id = ?"),
                    {creation.venteGroupeId})
            .value_or(QVariant())
            .toString();

    CreanceClient creance;
    creance.reference = referencePourVente(referenceVente, creation.venteGroupeId);
    creance.venteGroupeId = creation.venteGroupeId;
    creance.clientId = creation.clientId;
    creance.montantInitial = creation.montantInitial;
    creance.montantPaye = 0.0;
    creance.resteDu = creation.montantInitial;
    creance.statut = StatutsCreance::ouverte;
    creance.dateCreation = *dateVente;
    creance.observation = creation.observation.trimmed();
    creance.utilisateurId = creation.utilisateurId;
    creance.utilisateurNom = creation.utilisateurNom.trimmed();
    creance.entrepriseId = creation.entrepriseId;
    creance.etablissementId = creation.etablissementId;
    QVariantMap colonnes = creance.toMap();
    colonnes.insert(QStringLiteral("dateCreation"), creation.dateVente);
    const qint64 id = transaction.insert(QStringLiteral("creances_clients"), colonnes);

    std::optional<QString> clientSyncId;
    if (const auto syncId = transaction.scalar(QStringLiteral("SELECT syncId FROM clients WHERE id = ?"),
                                               {creation.clientId});
        syncId && !syncId->isNull())
        clientSyncId = syncId->toString();

    m_journalAgregats.enregistrer(transaction, SyncFinancialAggregate::receivableEntityType,
                                  payloadCreation(creance, creation.dateVente, referenceVente, clientSyncId),
                                  creation.entrepriseId, creation.etablissementId);
    return creance.copyWith(id);
}

int CreanceClientService::actualiserRetards(qint64 entrepriseId, std::optional<qint64> etablissementId) {
    exigerLecture();
    exigerEntrepriseActive(entrepriseId);
    const ContexteSql scope = contexteSql(entrepriseId, etablissementId);
    // A due date is a day: the receivable is late from the day after it. Every stored form
    // ("yyyy-MM-dd", with a time, with a fraction) begins with the day, so comparing with
    // today's bare day keeps a receivable due today out, and an empty text (no due date) too.
    const QString aujourdhui = DateIso::date(m_horloge.aujourdhui());
    return m_databaseHelper.database()->rawUpdate(
        QStringLiteral("UPDATE creances_clients SET statut = ? WHERE %1 AND dateEcheance IS NOT NULL AND "
                       "dateEcheance <> '' AND dateEcheance < ? AND resteDu > 0 AND statut IN (?, ?)")
            .arg(scope.where),
        QVariantList{StatutsCreance::enRetard} + scope.arguments +
            QVariantList{aujourdhui, StatutsCreance::ouverte, StatutsCreance::partielle});
}

QList<CreanceClient> CreanceClientService::listerCreances(qint64 entrepriseId,
                                                          std::optional<qint64> etablissementId) {
    exigerLecture();
    exigerEntrepriseActive(entrepriseId);
    const ContexteSql scope = contexteSql(entrepriseId, etablissementId, QStringLiteral("c."));
    const SqlRows lignes = m_databaseHelper.database()->rawQuery(
        QStringLiteral("SELECT c.* FROM creances_clients c INNER JOIN clients cl ON cl.id = c.clientId "
                       "WHERE %1 ORDER BY c.dateCreation DESC, c.id DESC")
            .arg(scope.where),
        scope.arguments);
    QList<CreanceClient> creances;
    creances.reserve(lignes.size());
    for (const auto& ligne : lignes)
        creances << CreanceClient::fromMap(ligne);
    return creances;
}

std::optional<CreanceClient> CreanceClientService::recupererParId(qint64 id, qint64 entrepriseId,
                                                                  std::optional<qint64> etablissementId) {
    exigerLecture();
    exigerEntrepriseActive(entrepriseId);
    const ContexteSql scope = contexteSql(entrepriseId, etablissementId);
    const auto ligne = m_databaseHelper.database()->firstRow(
        QStringLiteral("SELECT * FROM creances_clients WHERE id = ? AND %1 LIMIT 1").arg(scope.where),
        QVariantList{id} + scope.arguments);
    if (!ligne)
        return std::nullopt;
    return CreanceClient::fromMap(*ligne);
}

std::optional<CreanceClient> CreanceClientService::recupererParVente(qint64 entrepriseId,
                                                                     std::optional<qint64> etablissementId,
                                                                     qint64 venteGroupeId) {
    exigerLecture();
    exigerEntrepriseActive(entrepriseId);
    const ContexteSql scope = contexteSql(entrepriseId, etablissementId);
    const auto ligne = m_databaseHelper.database()->firstRow(
        QStringLiteral("SELECT * FROM creances_clients WHERE venteGroupeId = ? AND %1 LIMIT 1")
            .arg(scope.where),
        QVariantList{venteGroupeId} + scope.arguments);
    if (!ligne)
        return std::nullopt;
    return CreanceClient::fromMap(*ligne);
}

QList<PaiementCreance> CreanceClientService::listerPaiements(qint64 creanceId, qint64 entrepriseId,
                                                             std::optional<qint64> etablissementId) {
    exigerLecture();
    exigerEntrepriseActive(entrepriseId);
    const ContexteSql scope = contexteSql(entrepriseId, etablissementId);
    const SqlRows lignes = m_databaseHelper.database()->rawQuery(
        QStringLiteral("SELECT * FROM paiements_creances WHERE creanceId = ? AND %1 "
                       "ORDER BY datePaiement DESC, id DESC")
            .arg(scope.where),
        QVariantList{creanceId} + scope.arguments);
    QList<PaiementCreance> paiements;
    paiements.reserve(lignes.size());
    for (const auto& ligne : lignes)
        paiements << PaiementCreance::fromMap(ligne);
    return paiements;
}

void CreanceClientService::modifierEcheanceEtObservation(qint64 id, std::optional<QDate> dateEcheance,
                                                         qint64 entrepriseId,
                                                         std::optional<qint64> etablissementId,
                                                         const QString& observation) {
    m_autorisations.exiger(QStringLiteral("clients.modifier"));
    exigerEntrepriseActive(entrepriseId);
    const ContexteSql scope = contexteSql(entrepriseId, etablissementId);
    // The chosen day at midnight, as the receivables page has always stored it.
    const QVariant echeance =
        dateEcheance ? QVariant(DateIso::local(QDateTime(*dateEcheance, QTime(0, 0)))) : QVariant();
    const int modifiees = m_databaseHelper.database()->rawUpdate(
        QStringLiteral(
            "UPDATE creances_clients SET dateEcheance = ?, observation = ? WHERE id = ? AND %1 AND "
            "statut != ?")
            .arg(scope.where),
        QVariantList{echeance, observation.trimmed(), id} + scope.arguments +
            QVariantList{StatutsCreance::annulee});
    if (modifiees != 1)
        throw StateError(messageIntrouvableOuAnnulee());
}

} // namespace zelvan
