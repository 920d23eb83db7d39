/*
 * Turns financial aggregates received from sync into rows of an account table and its payment
 * table, with one code path for customer claims and supplier debts, told apart by the table
 * description in m_tables. An incoming change is checked against the registry of applied
 * aggregates, validated, then either creates an account or adds or cancels a payment, and is
 * finally entered in that registry. The server's figures are copied over the account's, not
 * recomputed here. The reverse path undoes a local payment or cancellation when the server's
 * version is kept. All of it runs on the executor the caller passes in, so rows, figures and
 * registry entry belong to the same transaction.
 */
#include "payments/projection_financiere_entrante.h"

#include "core/horloge.h"
#include "core/zelvan_exception.h"
#include "sync/agregats_appliques.h"
#include "sync/sync_financial_aggregate.h"
#include "sync/sync_json_lecture.h"

#include <QDateTime>

namespace zelvan {

namespace {

using nlohmann::ordered_json;
using sync_json::texte;

// Since this cannot return, code after a failed check may dereference an optional without testing
// it again, as creer does with origine and tiers.
[[noreturn]] void refuser(const QString& message) {
    throw ZelvanException(message);
}

QVariant valeur(const ordered_json& objet, const char* cle) {
    return AgregatsAppliques::valeur(objet, cle);
}

// The server's figure when it sent one, else the writer's.
QVariant figure(const ordered_json& objet, const char* serveur, const char* ecrivain) {
    // The choice rests on null, not on zero, and is made for each figure separately. With
    // serverPaidAfter at 0 and paidAmount at 50 the result is 0; with serverPaidAfter absent it is
    // 50.
    const QVariant v = valeur(objet, serveur);
    return v.isNull() ? valeur(objet, ecrivain) : v;
}

// The stamps of these tables keep milliseconds.
QString texteUtc(const Horloge& horloge) {
    // The clock counts microseconds, and the integer division drops what is below a millisecond:
    // 1234567 becomes 1234, written as 1970-01-01T00:00:01.234Z.
    return QDateTime::fromMSecsSinceEpoch(horloge.maintenantMicros() / 1000, Qt::UTC)
        .toString(Qt::ISODateWithMs);
}

} // namespace

ProjectionFinanciereEntrante::ProjectionFinanciereEntrante(TablesCompteFinancier tables,
                                                           const Horloge& horloge)
    : m_tables(std::move(tables)), m_horloge(horloge) {}

QString ProjectionFinanciereEntrante::typeEntite() const {
    return m_tables.typeEntite;
}

// Applies one remote change. The order matters: the registry is consulted before the payload is
// parsed, the payload is validated before its fields are used, and the registry entry is written
// after the rows. An exception at any step leaves the method before that entry is made.
void ProjectionFinanciereEntrante::appliquerDansTransaction(DatabaseExecutor& transaction,
                                                            const SyncRemoteChange& changement,
                                                            qint64 entrepriseId, qint64 etablissementId,
                                                            bool appliquerStock) {
    // Financial history is not erased here: a payment is undone by another aggregate that names
    // it, which paiement handles by marking the row.
    if (changement.operation == SyncOperation::Delete)
        refuser(QStringLiteral("Un agrégat financier synchronisé ne peut pas être supprimé."));
    const auto enregistre = AgregatsAppliques::lire(transaction, m_tables.typeEntite, changement.entityId,
                                                    entrepriseId, etablissementId);
    // A registered aggregate without an event id stops here, so delivering it a second time
    // touches neither the rows nor the figures.
    if (enregistre && !enregistre->eventId)
        return;
    const ordered_json agregat = AgregatsAppliques::json(changement.data);
    SyncFinancialAggregate::validate(m_tables.typeEntite, agregat);
    // The registry is keyed by the change's id while the rows come from the payload, so both must
    // name the same aggregate or a later delivery would be matched against the wrong entry.
    if (texte(agregat, "aggregateSyncId") != changement.entityId)
        refuser(QStringLiteral("Identifiant d’agrégat financier incohérent."));
    if (enregistre) {
        // This device's own event coming back: its rows are here; the account takes the
        // server's figures once.
        if (enregistre->payload == AgregatsAppliques::texte(agregat))
            return;
        const auto compte = transaction.scalar(
            QStringLiteral(
                "SELECT id FROM %1 WHERE reference = ? AND entrepriseId = ? AND etablissementId = ?")
                .arg(m_tables.tableCompte),
            {texte(agregat, "accountSyncId"), entrepriseId, etablissementId});
        // A creation is left out because its account already holds its opening figures. For the
        // other actions the server's status must be present, since copierFigures has no writer's
        // figure to fall back on.
        if (compte && appliquerStock && !sync_json::egal(agregat, "action", "create") &&
            sync_json::contient(agregat, "serverStatusAfter"))
            copierFigures(transaction, compte->toLongLong(), agregat, valeur(agregat, "paymentDate"));
        // Runs even when no figures were copied. The stored text then equals the incoming one, so
        // the next identical delivery ends at the comparison above and cannot put old figures over
        // newer ones.
        AgregatsAppliques::remplacerPayload(transaction, m_tables.typeEntite, changement.entityId, agregat,
                                            entrepriseId, etablissementId);
        return;
    }
    if (sync_json::egal(agregat, "action", "create"))
        creer(transaction, agregat, entrepriseId, etablissementId);
    else
        paiement(transaction, agregat, entrepriseId, etablissementId, appliquerStock);
    // Reached only when creer or paiement returned normally, including when creer found the
    // account already there.
    AgregatsAppliques::enregistrer(transaction, m_tables.typeEntite, changement.entityId, agregat,
                                   entrepriseId, etablissementId);
}

// Inserts the account unless its reference already exists in this enterprise and establishment; an
// existing one keeps its figures untouched.
void ProjectionFinanciereEntrante::creer(DatabaseExecutor& transaction, const ordered_json& agregat,
                                         qint64 entrepriseId, qint64 etablissementId) {
    const QString compte = texte(agregat, "accountSyncId");
    if (transaction.scalar(
            QStringLiteral(
                "SELECT id FROM %1 WHERE reference = ? AND entrepriseId = ? AND etablissementId = ?")
                .arg(m_tables.tableCompte),
            {compte, entrepriseId, etablissementId}))
        return;
    const auto origine = transaction.scalar(
        QStringLiteral(
            "SELECT id FROM %1 WHERE reference = ? AND entrepriseId = ? AND etablissementId = ? LIMIT 1")
            .arg(m_tables.tableOrigine),
        {texte(agregat, "originReference"), entrepriseId, etablissementId});
    const auto tiers = transaction.scalar(
        QStringLiteral(
            "SELECT id FROM %1 WHERE syncId = ? AND entrepriseId = ? AND etablissementId = ? LIMIT 1")
            .arg(m_tables.tableTiers),
        {texte(agregat, "partySyncId"), entrepriseId, etablissementId});
    // The account row stores local ids, whereas the aggregate carries a reference for the origin
    // and a sync id for the party. Both must therefore have been stored before the account can be
    // inserted.
    if (!origine || !tiers)
        refuser(QStringLiteral("Dépendance de l’agrégat financier distant absente."));
    const QVariant cree = valeur(agregat, "createdAt");
    // The debt table also keeps the supplier's name, the purchase reference and two stamps, hence
    // two statements. Figures follow the same rule in both: with paidAmount 30 and balance 70 from
    // the writer but 40 and 60 from the server, the row gets 40 and 60.
    if (m_tables.dette) {
        transaction.rawInsert(
            QStringLiteral(
                "INSERT INTO dettes_fournisseurs (reference, achatGroupeId, fournisseurId, fournisseurNom, "
                "achatReference, montantInitial, montantPaye, resteDu, statut, dateCreation, observation, "
                "utilisateurNom, motifAnnulation, utilisateurAnnulation, entrepriseId, etablissementId, "
                "createdAt, updatedAt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '', '', '', '', ?, ?, ?, ?)"),
            {compte, *origine, *tiers, texte(agregat, "partyName"), texte(agregat, "originReference"),
             valeur(agregat, "initialAmount"), figure(agregat, "serverPaidAfter", "paidAmount"),
             figure(agregat, "serverBalanceAfter", "balance"), figure(agregat, "serverStatusAfter", "status"),
             cree, entrepriseId, etablissementId, cree, cree});
    } else {
        transaction.rawInsert(
            QStringLiteral(
                "INSERT INTO creances_clients (reference, venteGroupeId, clientId, montantInitial, "
                "montantPaye, resteDu, statut, dateCreation, observation, utilisateurNom, motifAnnulation, "
                "utilisateurAnnulation, entrepriseId, etablissementId) VALUES (?, ?, ?, ?, ?, ?, ?, ?, '', "
                "'', '', '', ?, ?)"),
            {compte, *origine, *tiers, valeur(agregat, "initialAmount"),
             figure(agregat, "serverPaidAfter", "paidAmount"),
             figure(agregat, "serverBalanceAfter", "balance"), figure(agregat, "serverStatusAfter", "status"),
             cree, entrepriseId, etablissementId});
    }
}

// Handles every action other than a creation: "payment" adds a row, and anything else is taken as
// the cancellation of an existing payment. The account must already be there, because payments
// point to its local id.
void ProjectionFinanciereEntrante::paiement(DatabaseExecutor& transaction, const ordered_json& agregat,
                                            qint64 entrepriseId, qint64 etablissementId,
                                            bool appliquerFigures) {
    const auto compte = transaction.scalar(
        QStringLiteral("SELECT id FROM %1 WHERE reference = ? AND entrepriseId = ? AND etablissementId = ?")
            .arg(m_tables.tableCompte),
        {texte(agregat, "accountSyncId"), entrepriseId, etablissementId});
    if (!compte)
        refuser(QStringLiteral("Compte financier distant introuvable."));
    const qint64 compteId = compte->toLongLong();
    const QVariant date = valeur(agregat, "paymentDate");
    if (sync_json::egal(agregat, "action", "payment")) {
        const QString reference = texte(agregat, "paymentSyncId");
        // A payment reference that is already stored is not inserted twice, yet the method goes on
        // to the figures below.
        if (!transaction.scalar(
                QStringLiteral("SELECT id FROM %1 WHERE reference = ?").arg(m_tables.tablePaiement),
                {reference})) {
            QString colonnes =
                QStringLiteral("reference, %1, montant, datePaiement, modePaiement, observation, "
                               "utilisateurNom, entrepriseId, etablissementId")
                    .arg(m_tables.colonneCompte);
            QString valeurs = QStringLiteral("?, ?, ?, ?, ?, ?, '', ?, ?");
            // Eight values for nine columns, because utilisateurNom is the literal '' in the value
            // list. The order must follow colonnes exactly.
            QVariantList arguments{reference,
                                   compteId,
                                   valeur(agregat, "paymentAmount"),
                                   date,
                                   valeur(agregat, "paymentMode"),
                                   texte(agregat, "observation"),
                                   entrepriseId,
                                   etablissementId};
            // Column, placeholder and value are appended together at the end, which keeps the
            // three lists aligned: a debt payment has ten columns and nine bound values.
            if (m_tables.dette) {
                colonnes += QStringLiteral(", createdAt");
                valeurs += QStringLiteral(", ?");
                arguments << date;
            }
            transaction.rawInsert(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(m_tables.tablePaiement, colonnes, valeurs),
                                  arguments);
        }
    } else {
        const QString compense = texte(agregat, "compensatesPaymentSyncId");
        std::optional<std::pair<qint64, double>> paye;
        // Matches the payment only on this account and only while it is not cancelled, with NULL
        // and '' both meaning active. A second cancellation of the same payment finds no row and
        // is refused.
        transaction.rawQueryEach(
            QStringLiteral("SELECT id, montant FROM %1 WHERE reference = ? AND %2 = ? AND "
                           "(dateAnnulation IS NULL OR dateAnnulation = '')")
                .arg(m_tables.tablePaiement, m_tables.colonneCompte),
            {compense, compteId},
            [&paye](const SqlRowView& l) { paye = std::make_pair(l.integer(0), l.real(1)); });
        if (compense.isEmpty() || !paye)
            refuser(QStringLiteral("Règlement distant déjà annulé ou introuvable."));
        transaction.rawUpdate(QStringLiteral("UPDATE %1 SET dateAnnulation = ?, motifAnnulation = ?, "
                                             "utilisateurAnnulation = '' WHERE id = ?")
                                  .arg(m_tables.tablePaiement),
                              {date, texte(agregat, "observation"), paye->first});
        // Called once the row is marked, with the id and amount read before the update.
        apresAnnulationPaiement(transaction, paye->first, paye->second, date.toString(), entrepriseId,
                                etablissementId);
    }
    if (appliquerFigures)
        copierFigures(transaction, compteId, agregat, date);
}

// Writes absolute figures rather than differences, so copying the same aggregate twice leaves the
// same amounts. The date becomes the last payment date and, for a debt, the update stamp as well.
void ProjectionFinanciereEntrante::copierFigures(DatabaseExecutor& transaction, qint64 compteId,
                                                 const ordered_json& agregat, const QVariant& date) {
    if (m_tables.dette) {
        transaction.rawUpdate(
            QStringLiteral("UPDATE dettes_fournisseurs SET montantPaye = ?, resteDu = ?, statut = ?, "
                           "dateDernierPaiement = ?, updatedAt = ? WHERE id = ?"),
            {valeur(agregat, "serverPaidAfter"), valeur(agregat, "serverBalanceAfter"),
             valeur(agregat, "serverStatusAfter"), date, date, compteId});
    } else {
        transaction.rawUpdate(
            QStringLiteral("UPDATE creances_clients SET montantPaye = ?, resteDu = ?, statut = ?, "
                           "dateDernierPaiement = ? WHERE id = ?"),
            {valeur(agregat, "serverPaidAfter"), valeur(agregat, "serverBalanceAfter"),
             valeur(agregat, "serverStatusAfter"), date, compteId});
    }
}

// The CASE and both sums read the values from before the UPDATE, so the status is worked out from
// the same new amounts that are stored. With 50 paid and 50 due, removing 20 gives 30 paid, 70 due
// and PARTIELLE; removing 50 gives 0 paid, 100 due and OUVERTE. The 0.000001 margin absorbs
// floating-point residue, and MAX keeps the paid amount from going below zero.
void ProjectionFinanciereEntrante::retirerDuCompte(DatabaseExecutor& transaction, qint64 compteId,
                                                   double montant, const QString& date) {
    // Without the server's figures the account loses what the refused payment had paid.
    const QString statut = QStringLiteral("CASE WHEN MAX(montantPaye - ?1, 0) <= 0.000001 THEN 'OUVERTE' "
                                          "WHEN resteDu + ?1 <= 0.000001 THEN 'SOLDEE' "
                                          "ELSE 'PARTIELLE' END");
    // ?1 the amount, ?2 the account, ?3 the stamp of a debt.
    transaction.rawUpdate(QStringLiteral("UPDATE %1 SET statut = %2, montantPaye = MAX(montantPaye - ?1, 0), "
                                         "resteDu = resteDu + ?1%3 WHERE id = ?2")
                              .arg(m_tables.tableCompte, statut,
                                   m_tables.dette ? QStringLiteral(", updatedAt = ?3") : QString()),
                          m_tables.dette ? QVariantList{montant, compteId, date}
                                         : QVariantList{montant, compteId});
}

// Undoes the effect of a local aggregate that gives way to the server: a local payment is
// cancelled, a local cancellation is lifted. The account is adjusted afterwards from the server's
// version when there is one.
void ProjectionFinanciereEntrante::garderServeurDansTransaction(
    DatabaseExecutor& transaction, const QString& entiteId, const QVariantMap& donneesLocales,
    const std::optional<SyncRemoteChange>& versionServeur, qint64 entrepriseId, qint64 etablissementId) {
    (void)entiteId;
    const ordered_json local = AgregatsAppliques::json(donneesLocales);
    const auto compte = transaction.scalar(
        QStringLiteral("SELECT id FROM %1 WHERE reference = ? AND entrepriseId = ? AND etablissementId = ?")
            .arg(m_tables.tableCompte),
        {texte(local, "accountSyncId"), entrepriseId, etablissementId});
    // Without the account there is no payment to look up and no figure to correct.
    if (!compte)
        return;
    const qint64 compteId = compte->toLongLong();
    const QString maintenant = texteUtc(m_horloge);
    if (sync_json::egal(local, "action", "payment")) {
        std::optional<std::pair<qint64, double>> paye;
        transaction.rawQueryEach(
            QStringLiteral("SELECT id, montant FROM %1 WHERE reference = ? AND %2 = ? AND "
                           "(dateAnnulation IS NULL OR dateAnnulation = '')")
                .arg(m_tables.tablePaiement, m_tables.colonneCompte),
            {texte(local, "paymentSyncId"), compteId},
            [&paye](const SqlRowView& l) { paye = std::make_pair(l.integer(0), l.real(1)); });
        // A payment that is already cancelled is not found, so its amount cannot be taken off the
        // account a second time.
        if (paye) {
            transaction.rawUpdate(
                QStringLiteral("UPDATE %1 SET dateAnnulation = ?, motifAnnulation = ?, "
                               "utilisateurAnnulation = '' WHERE id = ?")
                    .arg(m_tables.tablePaiement),
                {maintenant, QStringLiteral("Règlement provisoire refusé par le serveur"), paye->first});
            apresAnnulationPaiement(transaction, paye->first, paye->second, maintenant, entrepriseId,
                                    etablissementId);
            // The subtraction is for the case with no server version; otherwise the account is
            // left to the copy at the end of the method.
            if (!versionServeur)
                retirerDuCompte(transaction, compteId, paye->second, maintenant);
        }
    } else if (sync_json::egal(local, "action", "paymentCancellation")) {
        std::optional<std::pair<qint64, double>> annule;
        // No test on dateAnnulation here, since the row sought is the one the local action
        // cancelled.
        transaction.rawQueryEach(
            QStringLiteral("SELECT id, montant FROM %1 WHERE reference = ? AND %2 = ?")
                .arg(m_tables.tablePaiement, m_tables.colonneCompte),
            {texte(local, "compensatesPaymentSyncId"), compteId},
            [&annule](const SqlRowView& l) { annule = std::make_pair(l.integer(0), l.real(1)); });
        if (annule) {
            // Putting NULL back makes the payment active again for the lookups that test
            // dateAnnulation, so it can be cancelled later.
            transaction.rawUpdate(QStringLiteral("UPDATE %1 SET dateAnnulation = NULL, motifAnnulation = '', "
                                                 "utilisateurAnnulation = '' WHERE id = ?")
                                      .arg(m_tables.tablePaiement),
                                  {annule->first});
            apresRetablissementPaiement(transaction, annule->first, annule->second, entrepriseId,
                                        etablissementId);
        }
    }
    // Applies whatever the local action was, and after the payment rows have been put right. If
    // the server's version carries no status after the operation, the account is not overwritten.
    if (versionServeur) {
        const ordered_json serveur = AgregatsAppliques::json(versionServeur->data);
        if (sync_json::contient(serveur, "serverStatusAfter"))
            copierFigures(transaction, compteId, serveur, maintenant);
    }
}

} // namespace zelvan
