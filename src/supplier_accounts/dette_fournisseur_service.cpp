/*
 * Reads supplier debts, opens them for purchases, applies settlements and keeps their due dates
 * and overdue status current. Reads and due-date changes take their own database handle, while
 * creation and settlement run on the caller's transaction and count on it to roll back when they
 * throw. Those two follow one path: validate the input, check the rows it refers to, write the
 * debt and payment rows, then record an aggregate in the journal. Rows are matched on enterprise
 * and establishment through a shared WHERE fragment. What a service can do depends on its
 * constructor, since operations lacking a collaborator throw before touching the database.
 */
#include "supplier_accounts/dette_fournisseur_service.h"

#include "core/aggregate_writer.h"
#include "core/argument_invalide_error.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/horloge.h"
#include "core/montant_borne.h"
#include "core/permission_authorizer.h"
#include "core/texte_saisi.h"
#include "core/utilisateur_connecte.h"
#include "core/uuid_local.h"
#include "core/zelvan_exception.h"
#include "payments/modes_paiement.h"
#include "sync/sync_financial_aggregate.h"

#include <cmath>
#include <stdexcept>

namespace zelvan {

namespace {
constexpr double kTolerance = 0.000001;

// A WHERE fragment with its bound values. It holds two placeholders, so a statement that splices
// it in has to bind `arguments` at the same place among its own values; a shift of one would
// filter on the wrong column without an SQL error.
struct Portee {
    QString where;
    QVariantList arguments;
};

// "etablissementId IS ?" as the debts compare it: a missing establishment matches NULL.
Portee portee(qint64 entrepriseId, std::optional<qint64> etablissementId) {
    return {QStringLiteral("entrepriseId = ? AND etablissementId IS ?"),
            {entrepriseId, etablissementId ? QVariant(*etablissementId) : QVariant()}};
}
} // namespace

// Leaves the user, journal and clock pointers null; the later guards test exactly that. The
// service stores references and pointers without owning them, so the objects passed in must
// outlive it.
DetteFournisseurService::DetteFournisseurService(DatabaseHelper& databaseHelper,
                                                 PermissionAuthorizer& autorisations)
    : m_databaseHelper(databaseHelper), m_autorisations(autorisations) {}

// Enough to create debts, refresh overdue ones and change due dates. `m_utilisateur` stays null,
// so a settlement is still refused.
DetteFournisseurService::DetteFournisseurService(DatabaseHelper& databaseHelper,
                                                 PermissionAuthorizer& autorisations,
                                                 AggregateWriter& journalAgregats, Horloge& horloge)
    : m_databaseHelper(databaseHelper), m_autorisations(autorisations), m_journalAgregats(&journalAgregats),
      m_horloge(&horloge) {}

DetteFournisseurService::DetteFournisseurService(DatabaseHelper& databaseHelper,
                                                 PermissionAuthorizer& autorisations,
                                                 const UtilisateurConnecte& utilisateur,
                                                 AggregateWriter& journalAgregats, Horloge& horloge)
    : m_databaseHelper(databaseHelper), m_autorisations(autorisations), m_utilisateur(&utilisateur),
      m_journalAgregats(&journalAgregats), m_horloge(&horloge) {}

QList<DetteFournisseur> DetteFournisseurService::listerDettes(qint64 entrepriseId,
                                                              std::optional<qint64> etablissementId) {
    m_autorisations.exiger(QStringLiteral("dettes_fournisseurs.voir"));
    // The select list has to be `colonnes()`, because the rows are read by position below.
    QString sql = QStringLiteral("SELECT %1 FROM dettes_fournisseurs WHERE entrepriseId = ? AND ")
                      .arg(DetteFournisseur::colonnes());
    QVariantList arguments{entrepriseId};
    // The two forms bind a different number of values: one with `IS NULL`, two with an
    // establishment. No establishment means the debts that have none, not those of the whole
    // enterprise.
    if (etablissementId) {
        sql += QStringLiteral("etablissementId = ?");
        arguments << *etablissementId;
    } else {
        sql += QStringLiteral("etablissementId IS NULL");
    }
    // `id` breaks ties, so debts created at the same moment keep a stable order between calls.
    sql += QStringLiteral(" ORDER BY dateCreation DESC, id DESC");
    auto db = m_databaseHelper.database();
    QList<DetteFournisseur> dettes;
    // Each row is turned into a full record inside the callback, so no row view is kept after it.
    db->rawQueryEach(sql, arguments,
                     [&dettes](const SqlRowView& ligne) { dettes << DetteFournisseur::fromRow(ligne); });
    return dettes;
}

std::optional<DetteFournisseur>
DetteFournisseurService::recupererParId(qint64 id, qint64 entrepriseId,
                                        std::optional<qint64> etablissementId) {
    m_autorisations.exiger(QStringLiteral("dettes_fournisseurs.voir"));
    const Portee p = portee(entrepriseId, etablissementId);
    auto db = m_databaseHelper.database();
    // `SELECT *` is fine here because `fromMap` reads by name. An id that exists in another
    // enterprise or establishment gives the same empty result as an unknown one.
    const auto ligne = db->firstRow(
        QStringLiteral("SELECT * FROM dettes_fournisseurs WHERE id = ? AND %1 LIMIT 1").arg(p.where),
        QVariantList{id} + p.arguments);
    if (!ligne)
        return std::nullopt;
    return DetteFournisseur::fromMap(*ligne);
}

QList<PaiementDetteFournisseur>
DetteFournisseurService::listerPaiements(qint64 detteFournisseurId, qint64 entrepriseId,
                                         std::optional<qint64> etablissementId) {
    m_autorisations.exiger(QStringLiteral("dettes_fournisseurs.voir"));
    const Portee p = portee(entrepriseId, etablissementId);
    auto db = m_databaseHelper.database();
    QList<PaiementDetteFournisseur> paiements;
    // The context is checked on the payment rows themselves and the debt is not looked up, so an
    // unknown debt gives an empty list rather than an error.
    for (const auto& ligne : db->rawQuery(
             QStringLiteral("SELECT * FROM paiements_dettes_fournisseurs WHERE detteFournisseurId = ? "
                            "AND %1 ORDER BY datePaiement DESC, id DESC")
                 .arg(p.where),
             QVariantList{detteFournisseurId} + p.arguments))
        paiements << PaiementDetteFournisseur::fromMap(ligne);
    return paiements;
}

namespace {
// Today at 00:00 as the due dates are written: a due date before it is past.
QString debutDuJour(const Horloge& horloge) {
    // SQL and `modifierEcheance` compare due dates as text, so this bound must be written by the
    // same `DateIso::local` as the stored dates.
    return DateIso::local(QDateTime(horloge.aujourdhui(), QTime(0, 0), Qt::LocalTime));
}
} // namespace

// Moves late debts to "EN_RETARD" in one statement. Debts already in that status are not matched,
// so a second run on the same day changes nothing and leaves their `updatedAt` alone.
int DetteFournisseurService::actualiserRetards(qint64 entrepriseId, std::optional<qint64> etablissementId) {
    m_autorisations.exiger(QStringLiteral("dettes_fournisseurs.voir"));
    if (!m_horloge)
        throw std::logic_error("DetteFournisseurService built for reads cannot refresh debts");
    const Portee p = portee(entrepriseId, etablissementId);
    auto db = m_databaseHelper.database();
    // The bound values follow the placeholders: new status and time, the context pair, the start
    // of today, then the two statuses that may change. On 10 March a due date of 9 March at 23:59
    // is late, and one of 10 March at 00:00 is not.
    return db->rawUpdate(
        QStringLiteral(
            "UPDATE dettes_fournisseurs SET statut = ?, updatedAt = ? WHERE %1 AND dateEcheance IS "
            "NOT NULL AND dateEcheance < ? AND resteDu > 0 AND statut IN (?, ?)")
            .arg(p.where),
        QVariantList{DetteFournisseur::statutEnRetard, m_horloge->texteLocal()} + p.arguments +
            QVariantList{debutDuJour(*m_horloge), DetteFournisseur::statutOuverte,
                         DetteFournisseur::statutPartielle});
}

// Validates the date and note first, then does the whole change in one UPDATE, so no separate read
// of the debt can go stale.
void DetteFournisseurService::modifierEcheance(const QDateTime& dateEcheance, qint64 id, qint64 entrepriseId,
                                               std::optional<qint64> etablissementId,
                                               const QString& observation) {
    m_autorisations.exiger(QStringLiteral("dettes_fournisseurs.modifier"));
    if (!m_horloge)
        throw std::logic_error("DetteFournisseurService built for reads cannot change a due date");
    if (!dateEcheance.isValid())
        throw ArgumentInvalideError(messageEcheance(), QStringLiteral("dateEcheance"), dateEcheance);
    const QString note =
        TexteSaisi::exiger(observation, TexteSaisi::Genre::Note, QStringLiteral("L’observation"));
    const QString echeance = DateIso::local(dateEcheance);
    // A due date that is not past takes an overdue debt back out of "EN_RETARD", else the
    // list would show it late until the next settlement.
    const bool pasEchue = echeance >= debutDuJour(*m_horloge);
    const Portee p = portee(entrepriseId, etablissementId);
    auto db = m_databaseHelper.database();
    // The CASE works on the row as it was before the update. With a due date that is not past, an
    // overdue debt with 40 paid becomes "PARTIELLE" and one with 0 paid becomes "OUVERTE". Any
    // other status, or a past date, goes through `ELSE statut` unchanged, so a settled debt stays
    // settled.
    const int n = db->rawUpdate(
        QStringLiteral("UPDATE dettes_fournisseurs SET dateEcheance = ?, observation = ?, updatedAt = ?, "
                       "statut = CASE WHEN ? = 1 AND statut = ? THEN (CASE WHEN montantPaye > ? THEN ? "
                       "ELSE ? END) ELSE statut END WHERE id = ? AND %1 AND statut != ?")
            .arg(p.where),
        QVariantList{echeance, note, m_horloge->texteLocal(), pasEchue ? 1 : 0,
                     DetteFournisseur::statutEnRetard, kTolerance, DetteFournisseur::statutPartielle,
                     DetteFournisseur::statutOuverte, id} +
            p.arguments + QVariantList{DetteFournisseur::statutAnnulee});
    // No row changed means an unknown id, a debt of another context or a cancelled one; the caller
    // gets one message for all three.
    if (n != 1)
        throw StateError(messageEcheance());
}

// Checks the request, reads the debt, inserts the payment, updates the debt under a guard, then
// journals the payment. The payment row is written before the guard is known to hold, so the
// caller must roll back on an exception and not commit what was done so far.
ResultatReglementDetteFournisseur
DetteFournisseurService::appliquerReglementFournisseurDansTransaction(DatabaseExecutor& txn,
                                                                      const ReglementDetteFournisseur& r) {
    m_autorisations.exiger(QStringLiteral("reglements_fournisseurs.valider"));
    if (!m_journalAgregats || !m_horloge || !m_utilisateur)
        throw std::logic_error("DetteFournisseurService built without the signed-in user cannot settle");
    // The finiteness test is needed on its own: NaN makes every comparison false and would slip
    // past `<=`.
    if (!std::isfinite(r.montant) || r.montant <= kTolerance)
        throw ArgumentInvalideError(messageMontantReglement(), QStringLiteral("montant"), r.montant);
    MontantBorne::exiger(r.montant);
    // A text outside the known codes is no mode: it would be stored as a payment nobody
    // can account for.
    const QString mode = ModesPaiement::normaliser(r.modePaiement);
    if (!mode.isEmpty() && !ModesPaiement::connu(mode))
        throw ArgumentInvalideError(ModesPaiement::messageInconnu(), QStringLiteral("modePaiement"),
                                    r.modePaiement);
    const QString observation =
        TexteSaisi::exiger(r.observation, TexteSaisi::Genre::Note, QStringLiteral("L’observation"));
    // A known code may still be no way to settle: credit, an empty mode or one outside `tous()` is
    // refused here, with another message than an unknown code gets above.
    if (mode.isEmpty() || mode == ModesPaiement::credit || !ModesPaiement::tous().contains(mode))
        throw ArgumentInvalideError(messageModeReglement(), QStringLiteral("modePaiement"), r.modePaiement);
    const Portee p = portee(r.entrepriseId, r.etablissementId);
    const auto ligne = txn.firstRow(
        QStringLiteral("SELECT * FROM dettes_fournisseurs WHERE id = ? AND %1 LIMIT 1").arg(p.where),
        QVariantList{r.detteFournisseurId} + p.arguments);
    if (!ligne)
        throw StateError(messageDetteIntrouvable());
    const DetteFournisseur avant = DetteFournisseur::fromMap(*ligne);
    // Status and balance are both tested: an overdue debt can be settled, while one whose status
    // is still active but has nothing left to pay cannot.
    if (!avant.estActive() || avant.resteDu <= kTolerance)
        throw StateError(messageDetteInactive());
    // Allows for rounding only. With 100 due, 100.0000005 is accepted and 100.00001 is refused.
    if (r.montant - avant.resteDu > kTolerance)
        throw ArgumentInvalideError(messageDepassement(), QStringLiteral("montant"), r.montant);
    // Searched without the enterprise or establishment, since a reference is unique over all
    // payments. Applying the same voucher twice stops here, before anything is written.
    if (txn.scalar(QStringLiteral("SELECT 1 FROM paiements_dettes_fournisseurs WHERE reference = ? LIMIT 1"),
                   {r.reference}))
        throw StateError(messageDejaPaye());

    std::optional<qint64> utilisateurId;
    QString utilisateurNom;
    // An id below 1 is not recorded, but the name still is. With nobody signed in, the payment
    // keeps no user id and an empty name.
    if (const auto courant = m_utilisateur->utilisateurConnecte()) {
        if (courant->id && *courant->id >= 1)
            utilisateurId = courant->id;
        utilisateurNom = courant->nomComplet.trimmed();
    }
    // The clock is read once, so the payment's `createdAt`, the debt's `updatedAt` and the
    // returned values carry the same moment. The payment date is separate and comes from the
    // voucher.
    const QString maintenant = m_horloge->texteLocal();
    const QString datePaiement = DateIso::local(r.datePaiement);
    PaiementDetteFournisseur paiement;
    paiement.reference = r.reference;
    paiement.detteFournisseurId = r.detteFournisseurId;
    paiement.montant = r.montant;
    paiement.datePaiement = r.datePaiement;
    paiement.modePaiement = mode;
    paiement.observation = observation;
    paiement.utilisateurId = utilisateurId;
    paiement.utilisateurNom = utilisateurNom;
    paiement.entrepriseId = r.entrepriseId;
    paiement.etablissementId = r.etablissementId;
    paiement.createdAt = *DateIso::lire(maintenant);
    QVariantMap colonnes = paiement.toMap();
    // Replaces the value from `toMap`, so the stored text is exactly the one also bound as the
    // debt's `updatedAt`.
    colonnes.insert(QStringLiteral("createdAt"), maintenant);
    paiement.id = txn.insert(QStringLiteral("paiements_dettes_fournisseurs"), colonnes);

    // The balance is recomputed from the initial amount instead of subtracting from `resteDu`.
    // With 100 initially and 30 paid, a settlement of 20 gives 50 paid and 50 due; one of 70 gives
    // 100 paid and 0 due.
    const double paye = avant.montantPaye + r.montant;
    double reste = avant.montantInitial - paye;
    // Rounding can leave a tiny remainder of either sign; storing an exact 0 keeps `resteDu > 0`
    // in `actualiserRetards` false for a settled debt.
    if (std::abs(reste) <= kTolerance)
        reste = 0;
    // An overdue debt paid in part becomes "PARTIELLE" even if its due date is past; the next
    // `actualiserRetards` marks it late again.
    const QString statut =
        reste > kTolerance ? DetteFournisseur::statutPartielle : DetteFournisseur::statutSoldee;
    // The amounts as read: a settlement computed on amounts another one has changed since
    // changes no row, and everything it wrote rolls back with the caller.
    if (txn.rawUpdate(
            QStringLiteral("UPDATE dettes_fournisseurs SET montantPaye = ?, resteDu = ?, statut = ?, "
                           "dateDernierPaiement = ?, updatedAt = ? WHERE id = ? AND montantPaye = ? "
                           "AND resteDu = ? AND %1")
                .arg(p.where),
            QVariantList{paye, reste, statut, datePaiement, maintenant, r.detteFournisseurId,
                         avant.montantPaye, avant.resteDu} +
                p.arguments) != 1)
        throw StateError(messageConcurrence());

    // `ordered_json` keeps keys in the order they are assigned, so moving these lines changes the
    // serialized text.
    nlohmann::ordered_json charge;
    charge["schema"] = SyncFinancialAggregate::payableSchema.toStdString();
    charge["version"] = 1;
    // The aggregate is the payment, identified by its own reference; the debt it belongs to is
    // named by `accountSyncId`.
    charge["aggregateSyncId"] = r.reference.toStdString();
    charge["action"] = "payment";
    charge["accountSyncId"] = avant.reference.toStdString();
    charge["paymentSyncId"] = r.reference.toStdString();
    charge["paymentAmount"] = r.montant;
    charge["paymentMode"] = mode.toStdString();
    charge["paymentDate"] = datePaiement.toStdString();
    charge["observation"] = paiement.observation.toStdString();
    // Journaled on the same `txn`, after the guarded update has passed, so a refused settlement
    // never reaches this call. A missing establishment is passed as 0 here, whereas the tables
    // hold NULL.
    m_journalAgregats->enregistrer(txn, SyncFinancialAggregate::payableEntityType, charge, r.entrepriseId,
                                   r.etablissementId.value_or(0));

    // Both states are returned so that the caller can compare them. `detteApres` is built from the
    // values just written, without reading the row again.
    ResultatReglementDetteFournisseur resultat;
    resultat.paiement = paiement;
    resultat.detteAvant = avant;
    DetteFournisseur::Changements apres;
    apres.montantPaye = paye;
    apres.resteDu = reste;
    apres.statut = statut;
    apres.dateDernierPaiement = std::optional<QDateTime>(r.datePaiement);
    apres.updatedAt = *DateIso::lire(maintenant);
    resultat.detteApres = avant.copyWith(apres);
    return resultat;
}

// Keeps the first eight hex digits of the UUID in lower case and skips dashes or braces. Prefix
// "DET", 1500 and "3F25-04E0-4F89" give "DET-1500-3f2504e0". A text with fewer hex digits gives a
// shorter ending, not an error.
QString DetteFournisseurService::reference(const QString& prefixe, qint64 micros, const QString& uuid) {
    QString hex;
    for (const QChar c : uuid) {
        if (c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))
            hex.append(c.toLower());
        if (hex.size() == 8)
            break;
    }
    return QStringLiteral("%1-%2-%3").arg(prefixe).arg(micros).arg(hex);
}

// Makes no permission check of its own. All refusals come before the first insert; after that come
// the debt, its initial payment if any, and one journal entry.
DetteFournisseur DetteFournisseurService::creerDansTransaction(DatabaseExecutor& txn,
                                                               const CreationDetteFournisseur& c) {
    if (!m_journalAgregats || !m_horloge)
        throw std::logic_error("DetteFournisseurService built for reads cannot create a debt");
    // The ids default to 0 in the structure, so one the caller forgot to fill is refused here.
    if (c.achatGroupeId < 1 || c.fournisseurId < 1 || c.entrepriseId < 1)
        throw ArgumentInvalideError(messageIdentifiant(), QStringLiteral("achatGroupeId"), c.achatGroupeId);
    if (!std::isfinite(c.montantInitial) || c.montantInitial <= kTolerance)
        throw ArgumentInvalideError(messageMontant(), QStringLiteral("montantInitial"), c.montantInitial);
    // The upper bound is strict because a purchase paid in full leaves no debt: 100 paid of 100 is
    // refused, 99 of 100 opens a debt with 1 due.
    if (!std::isfinite(c.montantPaye) || c.montantPaye < 0 || c.montantPaye >= c.montantInitial)
        throw ArgumentInvalideError(messagePaiementInitial(), QStringLiteral("montantPaye"), c.montantPaye);
    MontantBorne::exiger(c.montantInitial);
    // An initial payment within the tolerance is none: the debt owes its whole amount.
    const bool paiementInitial = c.montantPaye > kTolerance;
    // This value, not `c.montantPaye`, is used from here on. A payment of 0.0000005 becomes 0: the
    // debt opens as "OUVERTE", owes its full amount and gets no payment row.
    const double montantPaye = paiementInitial ? c.montantPaye : 0.0;
    const Portee p = portee(c.entrepriseId, c.etablissementId);
    const auto achat = txn.firstRow(
        QStringLiteral("SELECT id, fournisseurId FROM achats_groupes WHERE id = ? AND %1 LIMIT 1")
            .arg(p.where),
        QVariantList{c.achatGroupeId} + p.arguments);
    // A purchase that names no supplier is refused just like one made from another supplier.
    if (!achat || achat->value(QStringLiteral("fournisseurId")).isNull() ||
        achat->value(QStringLiteral("fournisseurId")).toLongLong() != c.fournisseurId)
        throw StateError(messageAchatIntrouvable());
    // The name serves as a fallback for the debt, and `syncId` goes into the journal entry.
    const auto fournisseur = txn.firstRow(
        QStringLiteral("SELECT id, nom, syncId FROM fournisseurs WHERE id = ? AND %1 LIMIT 1").arg(p.where),
        QVariantList{c.fournisseurId} + p.arguments);
    if (!fournisseur)
        throw StateError(messageFournisseurIntrouvable());
    // Does not look at the status, so a cancelled debt also prevents a second one for the same
    // purchase.
    if (txn.scalar(QStringLiteral("SELECT 1 FROM dettes_fournisseurs WHERE achatGroupeId = ? LIMIT 1"),
                   {c.achatGroupeId}))
        throw StateError(messageDetteExistante());

    // The mode is examined only when something was paid; otherwise whatever the caller gave is
    // ignored.
    QString mode;
    if (paiementInitial) {
        mode = ModesPaiement::normaliser(c.modePaiement);
        if (!mode.isEmpty() && !ModesPaiement::connu(mode))
            throw ArgumentInvalideError(ModesPaiement::messageInconnu(), QStringLiteral("modePaiement"),
                                        c.modePaiement);
        // Paid at once in one mode: a split payment would move no cash.
        if (mode.isEmpty() || mode == ModesPaiement::credit || mode == ModesPaiement::mixte)
            throw ArgumentInvalideError(messageMode(), QStringLiteral("modePaiement"), c.modePaiement);
    }

    // One clock reading feeds the references and the record timestamps. The debt and its initial
    // payment thus share the microseconds, and their references differ by prefix and by a fresh
    // UUID.
    const qint64 micros = m_horloge->maintenantMicros();
    const QString maintenant = Horloge::texteLocal(micros);
    const QString dateCreation = DateIso::local(c.dateCreation);
    DetteFournisseur dette;
    dette.reference = reference(QStringLiteral("DET"), micros, genererUuidLocal());
    dette.achatGroupeId = c.achatGroupeId;
    dette.fournisseurId = c.fournisseurId;
    // A blank name from the bill is replaced by the one on the supplier's row.
    dette.fournisseurNom = c.fournisseurNom.trimmed().isEmpty()
                               ? fournisseur->value(QStringLiteral("nom")).toString()
                               : c.fournisseurNom.trimmed();
    dette.achatReference = c.achatReference.trimmed();
    dette.montantInitial = c.montantInitial;
    dette.montantPaye = montantPaye;
    dette.resteDu = c.montantInitial - montantPaye;
    dette.statut = paiementInitial ? QStringLiteral("PARTIELLE") : DetteFournisseur::statutOuverte;
    dette.dateCreation = c.dateCreation;
    dette.utilisateurId = c.utilisateurId;
    dette.utilisateurNom = c.utilisateurNom.trimmed();
    dette.entrepriseId = c.entrepriseId;
    dette.etablissementId = c.etablissementId;
    dette.createdAt = *DateIso::lire(maintenant);
    dette.updatedAt = dette.createdAt;
    QVariantMap colonnes = dette.toMap();
    // These three replace the texts from `toMap`, so the debt row, its payment row and the journal
    // entry share the same strings.
    colonnes.insert(QStringLiteral("dateCreation"), dateCreation);
    colonnes.insert(QStringLiteral("createdAt"), maintenant);
    colonnes.insert(QStringLiteral("updatedAt"), maintenant);
    // The debt goes in first because the payment row below needs its id as `detteFournisseurId`.
    dette.id = txn.insert(QStringLiteral("dettes_fournisseurs"), colonnes);

    // The initial payment is dated like the debt itself, while its `createdAt` holds the time of
    // writing. It gets no journal entry of its own: the amount travels as `paidAmount` in the
    // "create" entry.
    if (paiementInitial) {
        txn.insert(
            QStringLiteral("paiements_dettes_fournisseurs"),
            QVariantMap{
                {QStringLiteral("reference"), reference(QStringLiteral("PDF"), micros, genererUuidLocal())},
                {QStringLiteral("detteFournisseurId"), *dette.id},
                {QStringLiteral("montant"), montantPaye},
                {QStringLiteral("datePaiement"), dateCreation},
                {QStringLiteral("modePaiement"), mode},
                {QStringLiteral("observation"), QStringLiteral("Paiement initial du bon d’achat")},
                {QStringLiteral("utilisateurId"), c.utilisateurId ? QVariant(*c.utilisateurId) : QVariant()},
                {QStringLiteral("utilisateurNom"), c.utilisateurNom.trimmed()},
                {QStringLiteral("entrepriseId"), c.entrepriseId},
                {QStringLiteral("etablissementId"),
                 c.etablissementId ? QVariant(*c.etablissementId) : QVariant()},
                {QStringLiteral("createdAt"), maintenant}});
    }

    nlohmann::ordered_json charge;
    charge["schema"] = SyncFinancialAggregate::payableSchema.toStdString();
    charge["version"] = 1;
    // For a creation the aggregate and the account are the same thing, so both keys carry the
    // debt's reference. Later "payment" entries point back to it through `accountSyncId`.
    charge["aggregateSyncId"] = dette.reference.toStdString();
    charge["action"] = "create";
    charge["accountSyncId"] = dette.reference.toStdString();
    charge["originReference"] = c.achatReference.toStdString();
    const QVariant syncId = fournisseur->value(QStringLiteral("syncId"));
    // A supplier without a `syncId` is written as an explicit JSON null, so the key is present
    // either way.
    charge["partySyncId"] = syncId.isNull() ? nlohmann::ordered_json(nullptr)
                                            : nlohmann::ordered_json(syncId.toString().toStdString());
    charge["partyName"] = c.fournisseurNom.toStdString();
    charge["initialAmount"] = c.montantInitial;
    charge["paidAmount"] = montantPaye;
    charge["balance"] = c.montantInitial - montantPaye;
    charge["status"] = dette.statut.toStdString();
    charge["createdAt"] = dateCreation.toStdString();
    m_journalAgregats->enregistrer(txn, SyncFinancialAggregate::payableEntityType, charge, c.entrepriseId,
                                   c.etablissementId.value_or(0));
    // The record built in memory plus the id from the insert; the row is not read back.
    return dette;
}

} // namespace zelvan
