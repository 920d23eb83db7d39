/*
 * Keeps what customers owe for sales: creates the receivable of a sale, takes payments on it,
 * cancels it, marks it late, lists it and changes its due date and note. Creation runs inside the
 * caller's transaction, while payment and cancellation run their own through CommitIncertain, with
 * a query that finds the result again when the outcome of the commit is unknown. Both of these
 * read the row through recupererDansTransaction, which ties it to the active enterprise and
 * establishment. The read methods check a right first, then the active enterprise, then query by
 * scope. Amounts are compared with one shared tolerance.
 */
#include "customers/creance_client_service.h"

#include "cash/caisse_service.h"
#include "cash/origines_mouvement_caisse.h"
#include "core/aggregate_writer.h"
#include "core/argument_invalide_error.h"
#include "core/audit_writer.h"
#include "core/commit_incertain.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/deja_enregistre_exception.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/montant_borne.h"
#include "core/outbox_writer.h"
#include "core/permission_authorizer.h"
#include "core/permission_refusee_exception.h"
#include "core/permissions_application.h"
#include "core/texte_saisi.h"
#include "core/uuid_local.h"
#include "payments/modes_paiement.h"
#include "sync/sync_financial_aggregate.h"

#include <cmath>

namespace zelvan {

namespace {

// Zero counts as invalid too: it is the value an id field holds before anything sets it. The
// parameter's name and value go into the error.
void verifierId(qint64 valeur, const QString& nom) {
    if (valeur <= 0)
        throw ArgumentInvalideError(CreanceClientService::messageIdInvalide(), nom, valeur);
}

// The finite test is needed beside the sign test: NaN <= 0.0 is false, so NaN would pass the
// second condition alone, and so would positive infinity.
void verifierMontant(const QString& nom, double valeur) {
    if (!std::isfinite(valeur) || valeur <= 0.0)
        throw ArgumentInvalideError(CreanceClientService::messageMontantInvalide(), nom, valeur);
}

// Amounts are decimals: a millionth is the smallest difference that counts.
constexpr double tolerance = 0.000001;

// The columns of a receivable in the order `lireCreance` reads them.
const QString colonnesCreance = QStringLiteral(
    "c.id, c.reference, c.venteGroupeId, c.clientId, c.montantInitial, c.montantPaye, c.resteDu, c.statut, "
    "c.dateCreation, c.dateEcheance, c.dateDernierPaiement, c.observation, c.utilisateurId, "
    "c.utilisateurNom, "
    "c.entrepriseId, c.etablissementId");

// NULL and empty text both mean that there is no date. Other text is left to DateIso::lire, whose
// result is empty when it cannot read it.
std::optional<QDateTime> dateOptionnelle(const SqlRowView& ligne, int colonne) {
    if (ligne.isNull(colonne))
        return std::nullopt;
    // Read once into a local, since the text is both tested and parsed.
    const QString texte = ligne.text(colonne);
    if (texte.isEmpty())
        return std::nullopt;
    return DateIso::lire(texte);
}

// Keeps NULL apart from a stored 0, which a plain integer field could not do.
std::optional<qint64> entierOptionnel(const SqlRowView& ligne, int colonne) {
    return ligne.isNull(colonne) ? std::nullopt : std::optional<qint64>(ligne.integer(colonne));
}

// The same record as `CreanceClient::fromMap`, read by position from the stepped row: the
// list reads every receivable of the shop, and a map per row would cost more than the query.
CreanceClient lireCreance(const SqlRowView& ligne) {
    // The numbers below are positions in colonnesCreance. A column added, removed or moved there
    // shifts them, and the fields would silently take each other's values.
    CreanceClient c;
    c.id = entierOptionnel(ligne, 0);
    c.reference = ligne.text(1);
    c.venteGroupeId = ligne.integer(2);
    c.clientId = ligne.integer(3);
    c.montantInitial = ligne.real(4);
    c.montantPaye = ligne.real(5);
    c.resteDu = ligne.real(6);
    // A NULL status leaves the field at its default, ouverte, as the fallback in fromMap does.
    if (!ligne.isNull(7))
        c.statut = ligne.text(7);
    // The creation date is the one date that must be there. The error leaves through the query
    // callback, so in listerCreances a single row without a readable date ends the whole list.
    const auto creation = dateOptionnelle(ligne, 8);
    if (!creation)
        throw ArgumentError(QStringLiteral("Date manquante ou illisible : dateCreation"));
    c.dateCreation = *creation;
    c.dateEcheance = dateOptionnelle(ligne, 9);
    c.dateDernierPaiement = dateOptionnelle(ligne, 10);
    c.observation = ligne.text(11);
    c.utilisateurId = entierOptionnel(ligne, 12);
    c.utilisateurNom = ligne.text(13);
    c.entrepriseId = ligne.integer(14);
    c.etablissementId = entierOptionnel(ligne, 15);
    return c;
}

// An absent text becomes JSON null and stays distinct from an empty string.
nlohmann::ordered_json texteOuNull(const std::optional<QString>& texte) {
    return texte ? nlohmann::ordered_json(texte->toStdString()) : nlohmann::ordered_json(nullptr);
}

} // namespace

CreanceClientService::CreanceClientService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                                           PermissionAuthorizer& autorisations,
                                           const UtilisateurConnecte& utilisateur, AuditWriter& journal,
                                           OutboxWriter& outbox, AggregateWriter& journalAgregats,
                                           CaisseService& caisse, Horloge& horloge)
    : m_databaseHelper(databaseHelper), m_contexte(contexte), m_autorisations(autorisations),
      m_utilisateur(utilisateur), m_journal(journal), m_outbox(outbox), m_journalAgregats(journalAgregats),
      m_caisse(caisse), m_horloge(horloge) {}

// Builds the ownership filter shared by the queries, with its values in the order of the
// placeholders. Without an establishment the clause must say IS NULL, because "= NULL" matches no
// row in SQL. With the prefix "c.", enterprise 1 and establishment 3 it gives "c.entrepriseId = ?
// AND c.etablissementId = ?" and the values 1 and 3. Callers splice the clause into their own
// text, so their arguments must keep the same order around it.
CreanceClientService::ContexteSql CreanceClientService::contexteSql(qint64 entrepriseId,
                                                                    std::optional<qint64> etablissementId,
                                                                    const QString& prefixe) {
    // Both occurrences of %1 are replaced by a single arg call, so the prefix reaches both
    // columns.
    if (etablissementId)
        return {QStringLiteral("%1entrepriseId = ? AND %1etablissementId = ?").arg(prefixe),
                {entrepriseId, *etablissementId}};
    return {QStringLiteral("%1entrepriseId = ? AND %1etablissementId IS NULL").arg(prefixe), {entrepriseId}};
}

// Either of two rights opens the receivables for reading: seeing customers, or seeing profits.
// Only a refusal leads to the second check; another kind of error from the first goes straight to
// the caller. When both are refused, the caller gets the exception of the second.
void CreanceClientService::exigerLecture() {
    try {
        m_autorisations.exiger(QStringLiteral("clients.voir"));
    } catch (const PermissionRefuseeException&) {
        m_autorisations.exiger(QStringLiteral("finances.benefices"));
    }
}

// An enterprise other than the active one is answered like a missing right, before the caller's
// query runs, so the answer does not tell whether the row exists.
void CreanceClientService::exigerEntrepriseActive(qint64 entrepriseId) {
    if (m_contexte.exigerAvecExecutor(*m_databaseHelper.database()).entrepriseId() != entrepriseId)
        throw PermissionRefuseeException();
}

// Joins the clock's microseconds and the first eight hexadecimal characters of the uuid, in lower
// case, with dashes skipped. For 1700000000000000 and "3F2A9C01-77b4" the result is
// "PCR-1700000000000000-3f2a9c01". The time part separates payments made at different moments, the
// uuid part those that share a microsecond. A uuid with fewer than eight such characters gives a
// shorter ending.
QString CreanceClientService::referencePaiement(qint64 micros, const QString& uuid) {
    QString hex;
    for (const QChar c : uuid) {
        if (c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))
            hex.append(c.toLower());
        if (hex.size() == 8)
            break;
    }
    return QStringLiteral("PCR-%1-%2").arg(micros).arg(hex);
}

// The event describes one payment, so the payment's reference serves both as aggregate id and as
// payment id, while accountSyncId points to the receivable by its reference. No row id goes into
// it. The date is passed as text so that the event carries exactly what the payment row stores.
nlohmann::ordered_json CreanceClientService::payloadPaiement(const PaiementCreance& paiement,
                                                             const QString& referenceCreance,
                                                             const QString& datePaiement) {
    // An ordered_json keeps its keys in the order they are set, so the order of these lines is the
    // order of the serialised event.
    nlohmann::ordered_json p;
    p["schema"] = SyncFinancialAggregate::receivableSchema.toStdString();
    p["version"] = 1;
    p["aggregateSyncId"] = paiement.reference.toStdString();
    p["action"] = "payment";
    p["accountSyncId"] = referenceCreance.toStdString();
    p["paymentSyncId"] = paiement.reference.toStdString();
    p["paymentAmount"] = paiement.montant;
    p["paymentMode"] = paiement.modePaiement.trimmed().toStdString();
    p["paymentDate"] = datePaiement.toStdString();
    p["observation"] = paiement.observation.trimmed().toStdString();
    return p;
}

// Derives the receivable's reference from that of its sale: "VTE-2024-15" gives "CRE-2024-15", and
// "A12" gives "CRE-A12". A blank reference, or "VTE-" with nothing after it, falls back to the
// sale's id, so sale 42 gives "CRE-42".
QString CreanceClientService::referencePourVente(const QString& referenceVente, qint64 venteGroupeId) {
    const QString prefixeVente = QStringLiteral("VTE-");
    QString suite = referenceVente.trimmed();
    if (suite.startsWith(prefixeVente))
        suite = suite.mid(prefixeVente.size());
    if (suite.isEmpty())
        suite = QString::number(venteGroupeId);
    return QStringLiteral("CRE-") + suite;
}

// A new receivable has no payment yet, so the paid amount is written as zero and the balance as
// the initial amount. The reference used as accountSyncId is the one payloadPaiement repeats
// later, which links a payment to this creation. The customer is named by its sync id, or null
// when it has none, and the name is left empty.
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

// Checks from the broadest condition to the narrowest, each with its own message: the sale exists
// in this scope, it is valid, it names a customer, that customer is the one given, and the
// customer belongs to the same scope. It only reads, on the caller's transaction, so the insert
// that follows relies on the same state.
void CreanceClientService::verifierVenteEtClient(DatabaseExecutor& transaction,
                                                 const CreationCreance& creation) {
    const ContexteSql scope = contexteSql(creation.entrepriseId, creation.etablissementId);
    const auto vente = transaction.firstRow(
        QStringLiteral("SELECT id, clientId, statut FROM ventes_groupes WHERE id = ? AND %1 LIMIT 1")
            .arg(scope.where),
        QVariantList{creation.venteGroupeId} + scope.arguments);
    if (!vente)
        throw StateError(messageVenteIntrouvable());
    // A sale stored without a status counts as valid; a status other than "VALIDE" is refused as a
    // cancelled sale.
    const QVariant statut = vente->value(QStringLiteral("statut"));
    if (!statut.isNull() && statut.toString() != QLatin1String("VALIDE"))
        throw StateError(messageVenteAnnulee());
    const QVariant client = vente->value(QStringLiteral("clientId"));
    // Tested before the comparison, because a null value converts to 0 and would be reported as
    // another customer instead of as none.
    if (client.isNull())
        throw StateError(messageVenteSansClient());
    if (client.toLongLong() != creation.clientId)
        throw StateError(messageAutreClient());
    if (!transaction.scalar(
            QStringLiteral("SELECT id FROM clients WHERE id = ? AND %1 LIMIT 1").arg(scope.where),
            QVariantList{creation.clientId} + scope.arguments))
        throw StateError(messageClientIntrouvable());
}

// Works on the transaction it is given and does not commit, so the receivable and its event stand
// or fall with whatever else the caller writes there. The arguments are checked before the first
// query, and the sale and the customer before the first write. The returned record carries the new
// id.
CreanceClient CreanceClientService::creerCreanceDansTransaction(DatabaseExecutor& transaction,
                                                                const CreationCreance& creation) {
    verifierId(creation.venteGroupeId, QStringLiteral("venteGroupeId"));
    verifierId(creation.clientId, QStringLiteral("clientId"));
    verifierId(creation.entrepriseId, QStringLiteral("entrepriseId"));
    verifierMontant(QStringLiteral("montantInitial"), creation.montantInitial);
    // Parsed to refuse an unreadable date and to fill the record; the row and the event keep the
    // text itself.
    const auto dateVente = DateIso::lire(creation.dateVente);
    if (!dateVente)
        throw ArgumentInvalideError(QStringLiteral("La date de la vente est invalide."),
                                    QStringLiteral("dateVente"), creation.dateVente);
    verifierVenteEtClient(transaction, creation);
    // One receivable per sale. The query does not look at the status, so a cancelled receivable
    // still blocks a second one for the same sale.
    if (transaction.scalar(QStringLiteral("SELECT id FROM creances_clients WHERE venteGroupeId = ? LIMIT 1"),
                           {creation.venteGroupeId}))
        throw StateError(messageCreanceExistante());

    // A missing or NULL reference ends as an empty text, which referencePourVente replaces with
    // the sale's id.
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
    // Replaces the date that toMap formatted with the sale's own text, so that the sale's date,
    // the receivable's row and the event agree character for character.
    colonnes.insert(QStringLiteral("dateCreation"), creation.dateVente);
    const qint64 id = transaction.insert(QStringLiteral("creances_clients"), colonnes);

    // Stays empty when the customer has no sync id, and the payload then holds null for the
    // customer.
    std::optional<QString> clientSyncId;
    if (const auto syncId = transaction.scalar(QStringLiteral("SELECT syncId FROM clients WHERE id = ?"),
                                               {creation.clientId});
        syncId && !syncId->isNull())
        clientSyncId = syncId->toString();

    // Recorded on the same transaction as the row, so a rollback leaves neither a receivable
    // without its event nor an event without its receivable.
    m_journalAgregats.enregistrer(transaction, SyncFinancialAggregate::receivableEntityType,
                                  payloadCreation(creance, creation.dateVente, referenceVente, clientSyncId),
                                  creation.entrepriseId, creation.etablissementId);
    return creance.copyWith(id);
}

// Gives the same empty result for a pair that is not the active one and for a row that is not
// found, so callers answer both with one message. When the pair is accepted, etablissementActif
// receives the active establishment even if the caller named none; the cash entry and the
// synchronisation check need a real one.
std::optional<CreanceClient>
CreanceClientService::recupererDansTransaction(DatabaseExecutor& transaction, qint64 id, qint64 entrepriseId,
                                               std::optional<qint64> etablissementId,
                                               qint64* etablissementActif) {
    // A page names the receivable's own pair; it must be the active one (an establishment
    // named must be the active establishment), so that no page acts on another shop's rows.
    const auto [entrepriseActive, etablissementDuContexte] = m_contexte.exigerIdsAvecExecutor(transaction);
    // With enterprise 1 and establishment 3 active, a request for (1, 3) or for (1, none) goes on,
    // while (2, 3) and (1, 4) stop here. A request without an establishment then finds only a row
    // whose own establishment is NULL, because of the scope below.
    if (entrepriseId != entrepriseActive || (etablissementId && *etablissementId != etablissementDuContexte))
        return std::nullopt;
    if (etablissementActif)
        *etablissementActif = etablissementDuContexte;
    const ContexteSql scope = contexteSql(entrepriseId, etablissementId, QStringLiteral("c."));
    std::optional<CreanceClient> creance;
    // At most one row comes back, so the callback runs once or leaves the optional empty.
    transaction.rawQueryEach(QStringLiteral("SELECT %1 FROM creances_clients c WHERE c.id = ? AND %2 LIMIT 1")
                                 .arg(colonnesCreance, scope.where),
                             QVariantList{id} + scope.arguments,
                             [&](const SqlRowView& ligne) { creance = lireCreance(ligne); });
    return creance;
}

// Takes a payment on a receivable. Arguments and the right are checked first, then the whole
// payment is prepared outside the transaction, so its reference and date are fixed before anything
// is written. Inside, the order is: look for an earlier success, read and check the receivable,
// enter the money in the cash register, store the payment, update the balance, queue the event and
// write the audit entry. An exception in any of these steps leaves the transaction uncommitted.
PaiementCreance CreanceClientService::enregistrerPaiement(qint64 creanceId, qint64 entrepriseId,
                                                          std::optional<qint64> etablissementId,
                                                          const QString& mode, const QString& observation,
                                                          double montant,
                                                          const std::optional<QString>& reference) {
    verifierId(creanceId, QStringLiteral("creanceId"));
    verifierId(entrepriseId, QStringLiteral("entrepriseId"));
    verifierMontant(QStringLiteral("montant"), montant);
    MontantBorne::exiger(montant);
    if (mode.trimmed().isEmpty())
        throw ArgumentInvalideError(messageModeObligatoire(), QStringLiteral("modePaiement"), mode);
    ModesPaiement::exigerComptant(mode);
    const QString note = TexteSaisi::exiger(observation, TexteSaisi::Genre::Note, QStringLiteral("La note"));
    m_autorisations.exiger(PermissionsApplication::ventesCreer);

    // The reference names the payment on every device and finds it again after a commit
    // whose outcome is unknown: the page fixes it before its first attempt and keeps it for
    // every retry of the same entry.
    const qint64 micros = m_horloge.maintenantMicros();
    // Reference and date come from the same clock reading, so a generated reference matches the
    // date stored beside it.
    const QString datePaiement = Horloge::texteLocal(micros);
    const auto [utilisateurId, utilisateurNom] = CaisseService::utilisateurCourant(m_utilisateur);
    PaiementCreance paiement;
    // A blank reference counts as none and a new one is generated. Such a call cannot be
    // recognised as a repeat of an earlier one; only a caller that passes the same reference again
    // gets that.
    const QString fixee = reference ? reference->trimmed() : QString();
    paiement.reference = fixee.isEmpty() ? referencePaiement(micros, genererUuidLocal()) : fixee;
    paiement.creanceId = creanceId;
    paiement.montant = montant;
    paiement.modePaiement = mode.trimmed();
    paiement.observation = note;
    // Read back from the stored text, so the returned record has the same precision as one loaded
    // later.
    paiement.datePaiement = *DateIso::lire(datePaiement);
    paiement.utilisateurId = utilisateurId;
    paiement.utilisateurNom = utilisateurNom;
    paiement.entrepriseId = entrepriseId;
    paiement.etablissementId = etablissementId;

    // Used twice: at the start of the transaction to detect a payment already stored, and by
    // CommitIncertain to learn whether the payment exists when the commit gave no clear answer.
    // The reference alone identifies it.
    const auto relirePaiement = [&](DatabaseExecutor& lecture) -> std::optional<PaiementCreance> {
        const auto ligne =
            lecture.firstRow(QStringLiteral("SELECT * FROM paiements_creances WHERE reference = ? LIMIT 1"),
                             {paiement.reference});
        if (!ligne)
            return std::nullopt;
        return PaiementCreance::fromMap(*ligne);
    };
    return CommitIncertain::executer(
        m_databaseHelper, TentativeEnVol{TentativeEnVol::paiementCreance, paiement.reference, montant, 0},
        [&](DatabaseExecutor& txn) {
            // An attempt that went through: recording it again would take the money twice.
            if (auto deja = relirePaiement(txn))
                throw PaiementDejaEnregistreException<PaiementCreance>(std::move(*deja));
            // The active establishment, kept apart from etablissementId: the cash entry goes to
            // the active one, while the payment row keeps the establishment named by the caller,
            // possibly none.
            qint64 etablissementActif = 0;
            const auto creance =
                recupererDansTransaction(txn, creanceId, entrepriseId, etablissementId, &etablissementActif);
            if (!creance)
                throw StateError(messageIntrouvableContexte());
            if (creance->estAnnulee())
                throw StateError(messageAnnuleeNonReglable());
            // The rest is tested beside the status, so a residue such as 0.0000005 counts as
            // settled whatever the status says.
            if (creance->estSoldee() || creance->resteDu <= tolerance)
                throw StateError(messageDejaSoldee());
            // The margin absorbs rounding only: with 100 left to pay, 100.0000005 passes and
            // 100.01 is refused.
            if (montant > creance->resteDu + tolerance)
                throw ArgumentInvalideError(messageDepassement(), QStringLiteral("montant"), montant);

            // The cash entry carries the payment's reference, which links the two. It is made
            // before the balance is updated, but on the same transaction, so the failure further
            // down for a changed receivable undoes it as well.
            m_caisse.encaisserDansTransactionPourContexte(
                txn, entrepriseId, etablissementActif, paiement.modePaiement, montant,
                OriginesMouvementCaisse::recette,
                QStringLiteral("Règlement de la créance ") + creance->reference, paiement.reference,
                utilisateurId, utilisateurNom);

            const qint64 id = txn.rawInsert(
                QStringLiteral("INSERT INTO paiements_creances (reference, creanceId, montant, modePaiement, "
                               "observation, datePaiement, utilisateurId, utilisateurNom, entrepriseId, "
                               "etablissementId) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {paiement.reference, creanceId, montant, paiement.modePaiement, paiement.observation,
                 datePaiement, utilisateurId ? QVariant(*utilisateurId) : QVariant(), utilisateurNom,
                 entrepriseId, etablissementId ? QVariant(*etablissementId) : QVariant()});

            // The rest follows from the initial amount, not from the stored rest, so that
            // rounding residues never pile up across payments.
            const double paye = creance->montantPaye + montant;
            // For an initial 100 with 60 already paid, a payment of 30 leaves 10 and one of 40
            // leaves 0. Binary decimals rarely land exactly: 0.3 paid as 0.1 then 0.2 leaves about
            // -0.00000000000000006, which the next test turns into a clean zero.
            double reste = creance->montantInitial - paye;
            if (std::abs(reste) <= tolerance)
                reste = 0.0;
            // The status follows from the rest alone. A late receivable paid in part therefore
            // becomes partielle, and actualiserRetards marks it late again if its due date has
            // passed.
            const QString statut = reste > tolerance ? StatutsCreance::partielle : StatutsCreance::soldee;
            // The WHERE clause repeats the two amounts read above. If they changed in between, no
            // row matches, the count is 0 and the exception cancels the payment instead of
            // overwriting the other change. The amounts are bound exactly as they were read,
            // without rounding, because the comparison is exact.
            const int modifiees = txn.rawUpdate(
                QStringLiteral("UPDATE creances_clients SET montantPaye = ?, resteDu = ?, statut = ?, "
                               "dateDernierPaiement = ? WHERE id = ? AND montantPaye = ? AND resteDu = ?"),
                {paye, reste, statut, datePaiement, creanceId, creance->montantPaye, creance->resteDu});
            if (modifiees != 1)
                throw StateError(messageModifieeSimultanement());

            // The event needs an establishment, so a receivable that belongs to none is paid
            // without one.
            if (etablissementId)
                m_journalAgregats.enregistrer(txn, SyncFinancialAggregate::receivableEntityType,
                                              payloadPaiement(paiement, creance->reference, datePaiement),
                                              entrepriseId, *etablissementId);
            // Holds the receivable's amounts and status before the payment, then the payment
            // itself and the values after it, so the entry can be understood without the rows.
            m_journal.enregistrerDansTransaction(
                txn, QStringLiteral("paiement"),
                QStringLiteral("Paiement ") + paiement.reference + QStringLiteral(" de la créance ") +
                    creance->reference,
                QStringLiteral("clients"),
                DetailsEntreeAudit{QStringLiteral("creance_client"), creanceId,
                                   QVariantMap{{QStringLiteral("montantPaye"), creance->montantPaye},
                                               {QStringLiteral("resteDu"), creance->resteDu},
                                               {QStringLiteral("statut"), creance->statut}},
                                   QVariantMap{{QStringLiteral("reference"), paiement.reference},
                                               {QStringLiteral("montant"), montant},
                                               {QStringLiteral("modePaiement"), paiement.modePaiement},
                                               {QStringLiteral("montantPaye"), paye},
                                               {QStringLiteral("resteDu"), reste},
                                               {QStringLiteral("statut"), statut}}});
            // The id goes on a copy; the captured record stays as it was prepared.
            PaiementCreance enregistre = paiement;
            enregistre.id = id;
            return enregistre;
        },
        relirePaiement);
}

// Two calls give two different references. A page calls this once per entry and passes the result
// to enregistrerPaiement on every attempt; asking again for a retry would make it a new payment.
QString CreanceClientService::nouvelleReferencePaiement() const {
    return referencePaiement(m_horloge.maintenantMicros(), genererUuidLocal());
}

// Cancels a receivable on which nothing was paid. It is refused when it is unknown here, already
// cancelled, partly paid or in a synchronised context, in that order. Only the status and the
// cancellation columns change: the rest owed keeps its amount, and estActive turns false through
// the status.
void CreanceClientService::annulerCreance(qint64 id, qint64 entrepriseId,
                                          std::optional<qint64> etablissementId) {
    m_autorisations.exiger(PermissionsApplication::ventesAnnuler);
    // Fixed before the transaction because it is also the proof of success: the check at the end
    // looks for this exact text.
    const QString moment = m_horloge.texteLocal();
    const QString utilisateurNom = CaisseService::utilisateurCourant(m_utilisateur).second;
    CommitIncertain::executer(
        m_databaseHelper,
        [&](DatabaseExecutor& txn) {
            qint64 etablissement = 0;
            const auto creance =
                recupererDansTransaction(txn, id, entrepriseId, etablissementId, &etablissement);
            if (!creance)
                throw StateError(messageIntrouvable());
            if (creance->estAnnulee())
                throw StateError(messageDejaAnnulee());
            // Money already received stays attached to its receivable: with 25 paid the
            // cancellation is refused, with 0 it goes on.
            if (creance->montantPaye > tolerance)
                throw StateError(messageAvecPaiements());
            // The other devices would keep this receivable owed: where events travel, the
            // sale's cancellation or a payment is the way.
            if (m_outbox.contexteSynchronise(txn, entrepriseId, etablissement))
                throw StateError(messageAnnulationNonSynchronisee());
            // The id is enough here, since the row was read with its scope in this same
            // transaction.
            txn.rawUpdate(QStringLiteral("UPDATE creances_clients SET statut = ?, dateAnnulation = ?, "
                                         "utilisateurAnnulation = ? WHERE id = ?"),
                          {StatutsCreance::annulee, moment, utilisateurNom, id});
            m_journal.enregistrerDansTransaction(
                txn, QStringLiteral("annulation"),
                QStringLiteral("Annulation de la créance ") + creance->reference, QStringLiteral("clients"),
                DetailsEntreeAudit{QStringLiteral("creance_client"), id,
                                   QVariantMap{{QStringLiteral("statut"), creance->statut}},
                                   QVariantMap{{QStringLiteral("statut"), StatutsCreance::annulee}}});
        },
        [&](DatabaseExecutor& lecture) {
            // The status alone could come from another cancellation; together with this attempt's
            // own moment it shows that this one was committed.
            return lecture
                .scalar(QStringLiteral("SELECT 1 FROM creances_clients WHERE id = ? AND statut = ? AND "
                                       "dateAnnulation = ?"),
                        {id, StatutsCreance::annulee, moment})
                .has_value();
        });
}

// Marks as late the open or partly paid receivables whose due date has passed and returns how many
// changed. Those already late are not in the status list, so a second call on the same day does
// not count them again.
int CreanceClientService::actualiserRetards(qint64 entrepriseId, std::optional<qint64> etablissementId) {
    exigerLecture();
    exigerEntrepriseActive(entrepriseId);
    const ContexteSql scope = contexteSql(entrepriseId, etablissementId);
    // A due date is a day: the receivable is late from the day after it. Every stored form
    // ("yyyy-MM-dd", with a time, with a fraction) begins with the day, so comparing with
    // today's bare day keeps a receivable due today out, and an empty text (no due date) too.
    const QString aujourdhui = DateIso::date(m_horloge.aujourdhui());
    // If today is "2024-05-10", a stored "2024-05-09T00:00:00" sorts before it and becomes late,
    // while "2024-05-10T00:00:00" is longer than the bare day, sorts after it and stays as it is.
    // The values follow the placeholders: new status, scope, day, then the two statuses that may
    // change.
    return m_databaseHelper.database()->rawUpdate(
        QStringLiteral("UPDATE creances_clients SET statut = ? WHERE %1 AND dateEcheance IS NOT NULL AND "
                       "dateEcheance <> '' AND dateEcheance < ? AND resteDu > 0 AND statut IN (?, ?)")
            .arg(scope.where),
        QVariantList{StatutsCreance::enRetard} + scope.arguments +
            QVariantList{aujourdhui, StatutsCreance::ouverte, StatutsCreance::partielle});
}

// Newest first, with the id deciding between equal dates. The join adds no column but leaves out a
// receivable whose customer row does not exist. Cancelled and settled ones are included.
QList<CreanceClient> CreanceClientService::listerCreances(qint64 entrepriseId,
                                                          std::optional<qint64> etablissementId) {
    exigerLecture();
    exigerEntrepriseActive(entrepriseId);
    const ContexteSql scope = contexteSql(entrepriseId, etablissementId, QStringLiteral("c."));
    QList<CreanceClient> creances;
    m_databaseHelper.database()->rawQueryEach(
        QStringLiteral("SELECT %1 FROM creances_clients c INNER JOIN clients cl ON cl.id = c.clientId "
                       "WHERE %2 ORDER BY c.dateCreation DESC, c.id DESC")
            .arg(colonnesCreance, scope.where),
        scope.arguments, [&](const SqlRowView& ligne) { creances << lireCreance(ligne); });
    return creances;
}

// An unknown id and a row of another scope both give an empty result, not an error.
std::optional<CreanceClient> CreanceClientService::recupererParId(qint64 id, qint64 entrepriseId,
                                                                  std::optional<qint64> etablissementId) {
    exigerLecture();
    exigerEntrepriseActive(entrepriseId);
    const ContexteSql scope = contexteSql(entrepriseId, etablissementId);
    const auto ligne = m_databaseHelper.database()->firstRow(
        QStringLiteral("SELECT * FROM creances_clients WHERE id = ? AND %1 LIMIT 1").arg(scope.where),
        QVariantList{id} + scope.arguments);
    // Tested before fromMap, which needs an actual row.
    if (!ligne)
        return std::nullopt;
    return CreanceClient::fromMap(*ligne);
}

// At most one row can be expected, since creerCreanceDansTransaction refuses a second receivable
// for a sale. A cancelled one is returned too, so callers must look at its status.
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

// The scope is tested on the payment's own columns, which enregistrerPaiement fills from the pair
// it receives, so the same pair must be given here. A receivable without payments gives an empty
// list.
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

// Both values replace what is stored: no date clears the due date, and an empty note erases the
// former one. Amounts and status are left alone.
void CreanceClientService::modifierEcheanceEtObservation(qint64 id, std::optional<QDate> dateEcheance,
                                                         qint64 entrepriseId,
                                                         std::optional<qint64> etablissementId,
                                                         const QString& observation) {
    m_autorisations.exiger(QStringLiteral("clients.modifier"));
    exigerEntrepriseActive(entrepriseId);
    const QString note = TexteSaisi::exiger(observation, TexteSaisi::Genre::Note, QStringLiteral("La note"));
    const ContexteSql scope = contexteSql(entrepriseId, etablissementId);
    // The chosen day at midnight, as the receivables page has always stored it.
    const QVariant echeance =
        dateEcheance ? QVariant(DateIso::local(QDateTime(*dateEcheance, QTime(0, 0)))) : QVariant();
    // No row matches when the id is unknown, belongs to another scope or is cancelled; the count
    // cannot tell these apart, hence one message for the three.
    const int modifiees = m_databaseHelper.database()->rawUpdate(
        QStringLiteral(
            "UPDATE creances_clients SET dateEcheance = ?, observation = ? WHERE id = ? AND %1 AND "
            "statut != ?")
            .arg(scope.where),
        QVariantList{echeance, note, id} + scope.arguments + QVariantList{StatutsCreance::annulee});
    if (modifiees != 1)
        throw StateError(messageIntrouvableOuAnnulee());
}

} // namespace zelvan
