/*
 * Records, lists, refunds and cancels electronic payments within the current company and
 * establishment. Each query takes its scope from a Portee, a WHERE fragment with its arguments,
 * and the arguments must be joined in the order of the placeholders. Reads check a permission,
 * then turn rows into records by column position. Writes validate their input, fix the scope and
 * the values to store, then give CommitIncertain::executer a transaction body and a function that
 * reads the result back. Refunds and cancellations repeat the expected status in their UPDATE and
 * write the audit entry through the same transaction.
 */
#include "payments/paiement_electronique_service.h"

#include "core/argument_invalide_error.h"
#include "core/audit_writer.h"
#include "core/commit_incertain.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/deja_enregistre_exception.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/montant_borne.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "core/texte_saisi.h"
#include "core/utilisateur_connecte.h"
#include "payments/modes_paiement.h"
#include "payments/statuts_paiement.h"

#include <cmath>

namespace zelvan {

namespace {

// Amounts are decimals: a millionth is the smallest difference that counts.
constexpr double tolerance = 0.000001;

// The order is a contract with lirePaiement, which reads by index from 0 (id) to 14 (observation).
// A column inserted in the middle shifts all those after it, and the compiler cannot notice.
const QString colonnesPaiement = QStringLiteral(
    "id, reference, venteReference, modePaiement, montant, statut, dateCreation, referenceOperateur, "
    "utilisateurNom, entrepriseId, etablissementId, dateAnnulation, motifAnnulation, utilisateurAnnulation, "
    "observation");

// Same contract with lireRemboursement, indexes 0 to 12.
const QString colonnesRemboursement =
    QStringLiteral("id, reference, paiementElectroniqueId, paiementReference, montant, type, motif, statut, "
                   "dateCreation, utilisateurNom, referenceOperateur, entrepriseId, etablissementId");

// Keeps a null column apart from the number 0, which matters for an establishment that may be
// absent.
std::optional<qint64> entierOptionnel(const SqlRowView& l, int c) {
    return l.isNull(c) ? std::nullopt : std::optional<qint64>(l.integer(c));
}

std::optional<QString> texteOptionnel(const SqlRowView& l, int c) {
    return l.isNull(c) ? std::nullopt : std::optional<QString>(l.text(c));
}

// The same record as `fromMap`, read by position from the stepped row: the history reads
// every payment of the shop, and a map per row would cost more than the query.
PaiementElectronique lirePaiement(const SqlRowView& l) {
    PaiementElectronique p;
    p.id = entierOptionnel(l, 0);
    p.reference = l.text(1);
    p.venteReference = l.text(2);
    p.modePaiement = l.text(3);
    p.montant = l.real(4);
    // A null status leaves the default of the struct, "en_attente".
    if (!l.isNull(5))
        p.statut = l.text(5);
    const auto micros = l.isNull(6) ? std::nullopt : DateIso::lireMicrosecondes(l.text(6));
    // A null or unreadable date becomes the current time, as in fromMap, so such a row shows a
    // different date at each reading.
    p.definirDateCreation(micros ? *micros : DateIso::microsecondesMaintenant());
    p.referenceOperateur = texteOptionnel(l, 7);
    p.utilisateurNom = l.text(8);
    p.entrepriseId = entierOptionnel(l, 9);
    p.etablissementId = entierOptionnel(l, 10);
    if (!l.isNull(11))
        p.dateAnnulation = DateIso::lire(l.text(11));
    p.motifAnnulation = l.text(12);
    p.utilisateurAnnulation = l.text(13);
    p.observation = l.text(14);
    return p;
}

// Reads the columns in the order of colonnesRemboursement. A null type or status leaves the value
// the struct starts with.
RemboursementPaiement lireRemboursement(const SqlRowView& l) {
    RemboursementPaiement r;
    r.id = entierOptionnel(l, 0);
    r.reference = l.text(1);
    r.paiementElectroniqueId = l.integer(2);
    r.paiementReference = l.text(3);
    r.montant = l.real(4);
    if (!l.isNull(5))
        r.type = l.text(5);
    r.motif = l.text(6);
    if (!l.isNull(7))
        r.statut = l.text(7);
    const auto date = l.isNull(8) ? std::nullopt : DateIso::lire(l.text(8));
    // The fallback is the system clock, since a free function has no access to the clock given to
    // the service.
    r.dateCreation = date ? *date : HorlogeSysteme().maintenant();
    r.utilisateurNom = l.text(9);
    r.referenceOperateur = texteOptionnel(l, 10);
    r.entrepriseId = l.integer(11);
    r.etablissementId = entierOptionnel(l, 12);
    return r;
}

} // namespace

PaiementElectroniqueService::PaiementElectroniqueService(DatabaseHelper& databaseHelper,
                                                         EnterpriseContextService& contexte,
                                                         PermissionAuthorizer& autorisations,
                                                         const UtilisateurConnecte& utilisateur,
                                                         AuditWriter& journal, Horloge& horloge)
    : m_databaseHelper(databaseHelper), m_contexte(contexte), m_autorisations(autorisations),
      m_utilisateur(utilisateur), m_journal(journal), m_horloge(horloge) {}

QString PaiementElectroniqueService::messageDepassement(double reste) {
    // The 'f' format keeps large amounts readable: 1234567 is written in full, where the default
    // format would give 1.23457e+06.
    return QStringLiteral("Le montant dépasse le solde remboursable (%1 FCFA).")
        .arg(QString::number(std::round(reste), 'f', 0));
}

// Chooses the message once the status is known not to be refundable; it does not decide that
// itself. The last sentence serves the statuses without a message of their own.
QString PaiementElectroniqueService::refusRemboursement(const QString& statut) {
    if (statut == StatutsPaiement::annule)
        return QStringLiteral("Un paiement annulé ne peut pas être remboursé.");
    if (statut == StatutsPaiement::rembourse)
        return messageDejaRembourse();
    if (statut == StatutsPaiement::enAttente)
        return QStringLiteral("Un paiement en attente doit être annulé, pas remboursé.");
    return QStringLiteral("Ce paiement ne peut pas être remboursé.");
}

// Counterpart of refusRemboursement for a payment that is not pending. A partially refunded
// payment, like any status not named here, gets the last sentence.
QString PaiementElectroniqueService::refusAnnulation(const QString& statut) {
    if (statut == StatutsPaiement::reussi)
        return QStringLiteral("Ce paiement est déjà réussi. Utilisez la fonction de remboursement.");
    if (statut == StatutsPaiement::annule)
        return QStringLiteral("Ce paiement est déjà annulé.");
    if (statut == StatutsPaiement::rembourse)
        return QStringLiteral("Ce paiement a déjà été remboursé.");
    return QStringLiteral("Seul un paiement en attente peut être annulé.");
}

QString PaiementElectroniqueService::echapperLike(const QString& texte) {
    QString resultat;
    resultat.reserve(texte.size());
    for (const QChar c : texte) {
        // Makes the LIKE wildcards match themselves, so "5%_" becomes "5\%\_". The backslash needs
        // the same treatment, or one typed by the user would act on the character after it. This
        // works only with the ESCAPE clause that lister puts in its query.
        if (c == u'\\' || c == u'%' || c == u'_')
            resultat.append(u'\\');
        resultat.append(c);
    }
    return resultat;
}

QString PaiementElectroniqueService::nomUtilisateur() const {
    const auto connecte = m_utilisateur.utilisateurConnecte();
    const QString nom = connecte ? connecte->nomComplet.trimmed() : QString();
    // Nobody signed in and a blank name both give the generic word, so refunds and cancellations
    // carry a name in either case.
    return nom.isEmpty() ? QStringLiteral("Utilisateur") : nom;
}

PaiementElectroniqueService::Portee PaiementElectroniqueService::portee(DatabaseExecutor& db) {
    const EnterpriseContext contexte = m_contexte.exigerAvecExecutor(db);
    // Without a company id no scope can be written, so the operation stops here instead of running
    // a query with a wider reach.
    if (!contexte.entreprise.id)
        throw StateError(messageEntrepriseInvalide());
    Portee p;
    p.entrepriseId = *contexte.entreprise.id;
    p.etablissementId = contexte.etablissement.id;
    if (p.etablissementId) {
        p.where = QStringLiteral("entrepriseId = ? AND etablissementId = ?");
        p.arguments = {p.entrepriseId, *p.etablissementId};
    } else {
        // In SQL "= NULL" is never true, so an absent establishment needs IS NULL and one argument
        // fewer. It selects the rows that have no establishment, not those of all the company's
        // establishments.
        p.where = QStringLiteral("entrepriseId = ? AND etablissementId IS NULL");
        p.arguments = {p.entrepriseId};
    }
    return p;
}

// For the writes, which fix their scope before the transaction starts and use it unchanged inside.
PaiementElectroniqueService::Portee PaiementElectroniqueService::portee() {
    auto db = m_databaseHelper.database();
    return portee(*db);
}

std::optional<PaiementElectronique> PaiementElectroniqueService::lireParReference(DatabaseExecutor& db,
                                                                                  const Portee& p,
                                                                                  const QString& reference) {
    std::optional<PaiementElectronique> trouve;
    // The scope is part of the search, so a reference that exists only in another company or
    // establishment reads as not found. Its arguments come before the reference, as their
    // placeholders do.
    db.rawQueryEach(
        QStringLiteral("SELECT %1 FROM paiements_electroniques WHERE %2 AND reference = ? LIMIT 1")
            .arg(colonnesPaiement, p.where),
        p.arguments + QVariantList{reference}, [&](const SqlRowView& l) { trouve = lirePaiement(l); });
    return trouve;
}

QList<PaiementElectronique> PaiementElectroniqueService::lister(const std::optional<QString>& modePaiement,
                                                                const QString& recherche,
                                                                const std::optional<QString>& statut) {
    // Checked before the database is opened or any row read.
    m_autorisations.exiger(PermissionsApplication::ventesVoir);
    auto db = m_databaseHelper.database();
    const Portee p = portee(*db);
    // The filters below are appended after arg() has run, so only the column list and the scope go
    // through its markers; the values typed by the user are bound as arguments.
    QString sql =
        QStringLiteral("SELECT %1 FROM paiements_electroniques WHERE %2").arg(colonnesPaiement, p.where);
    QVariantList arguments = p.arguments;
    // A blank filter counts as none. A given one is trimmed and then compared as it is, without
    // passing through ModesPaiement::normaliser.
    if (modePaiement && !modePaiement->trimmed().isEmpty()) {
        sql += QStringLiteral(" AND modePaiement = ?");
        arguments << modePaiement->trimmed();
    }
    if (statut && !statut->trimmed().isEmpty()) {
        sql += QStringLiteral(" AND statut = ?");
        arguments << statut->trimmed();
    }
    const QString texte = recherche.trimmed();
    if (!texte.isEmpty()) {
        // The parentheses are essential: AND binds tighter than OR, so without them a match on one
        // of the last three columns would return rows outside the scope and the other filters.
        sql += QStringLiteral(" AND (reference LIKE ? ESCAPE '\\' OR venteReference LIKE ? ESCAPE '\\' OR "
                              "COALESCE(referenceOperateur, '') LIKE ? ESCAPE '\\' OR "
                              "COALESCE(utilisateurNom, '') LIKE ? ESCAPE '\\')");
        // Matches the text anywhere in a column: "12" gives "%12%". The outer signs are added
        // after escaping, so they stay wildcards.
        const QString motif = QLatin1Char('%') + echapperLike(texte) + QLatin1Char('%');
        // One copy for each of the four placeholders.
        arguments << motif << motif << motif << motif;
    }
    // The id settles the order of payments created at the same instant, so the list does not
    // change between two readings of the same rows.
    sql += QStringLiteral(" ORDER BY dateCreation DESC, id DESC");
    QList<PaiementElectronique> paiements;
    db->rawQueryEach(sql, arguments, [&](const SqlRowView& l) { paiements << lirePaiement(l); });
    return paiements;
}

QList<RemboursementPaiement>
PaiementElectroniqueService::listerRemboursements(const std::optional<QString>& paiementReference) {
    m_autorisations.exiger(PermissionsApplication::ventesVoir);
    auto db = m_databaseHelper.database();
    const Portee p = portee(*db);
    QString sql = QStringLiteral("SELECT %1 FROM remboursements_paiements WHERE %2")
                      .arg(colonnesRemboursement, p.where);
    QVariantList arguments = p.arguments;
    // Without a reference the whole scope is read, which is the kind of list
    // HistoriquePaiements::regrouper splits by payment.
    if (paiementReference && !paiementReference->trimmed().isEmpty()) {
        sql += QStringLiteral(" AND paiementReference = ?");
        arguments << paiementReference->trimmed();
    }
    // Newest first; regrouper keeps this order inside each group.
    sql += QStringLiteral(" ORDER BY dateCreation DESC, id DESC");
    QList<RemboursementPaiement> remboursements;
    db->rawQueryEach(sql, arguments, [&](const SqlRowView& l) { remboursements << lireRemboursement(l); });
    return remboursements;
}

std::optional<PaiementElectronique>
PaiementElectroniqueService::recupererParReference(const QString& reference) {
    m_autorisations.exiger(PermissionsApplication::ventesVoir);
    auto db = m_databaseHelper.database();
    const Portee p = portee(*db);
    // Empty when the scope holds no such payment; that is not treated as an error here.
    return lireParReference(*db, p, reference.trimmed());
}

PaiementElectronique PaiementElectroniqueService::enregistrer(const PaiementElectronique& paiement) {
    m_autorisations.exiger(PermissionsApplication::ventesCreer);
    // The amount and the mode are checked before the scope is read, so a refused payment never
    // reaches a transaction. Credit and split modes are refused here.
    MontantBorne::exigerPositif(paiement.montant);
    ModesPaiement::exigerComptant(paiement.modePaiement);
    const Portee p = portee();
    PaiementElectronique aEcrire = paiement;
    aEcrire.observation =
        TexteSaisi::exiger(paiement.observation, TexteSaisi::Genre::Note, QStringLiteral("L’observation"));
    // The id, company, establishment and user name given by the caller are all replaced, so a
    // payment is recorded where the current context is and under the signed-in user.
    aEcrire.id.reset();
    aEcrire.entrepriseId = p.entrepriseId;
    aEcrire.etablissementId = p.etablissementId;
    const auto connecte = m_utilisateur.utilisateurConnecte();
    // No generic name here, unlike nomUtilisateur: without a signed-in user the name stays empty.
    aEcrire.utilisateurNom = connecte ? connecte->nomComplet.trimmed() : QString();
    // The duplicate check and the final reading both search for the reference the caller chose,
    // which is therefore the identity of the attempt. A caller that repeats an attempt must send
    // the same reference again.
    return CommitIncertain::executer(
        m_databaseHelper,
        [&](DatabaseExecutor& txn) {
            // The reference is the attempt's: stored already, an earlier attempt went through.
            if (auto deja = lireParReference(txn, p, aEcrire.reference))
                throw PaiementDejaEnregistreException<PaiementElectronique>(std::move(*deja));
            // The id goes on a copy, so `aEcrire` keeps the same values if the body runs again.
            PaiementElectronique ecrit = aEcrire;
            ecrit.id = txn.insert(QStringLiteral("paiements_electroniques"), aEcrire.toMap());
            return ecrit;
        },
        [&](DatabaseExecutor& lecture) { return lireParReference(lecture, p, aEcrire.reference); });
}

QString PaiementElectroniqueService::nouvelleReferenceRemboursement(const QString& paiementReference) const {
    // Gives a caller the name of a refund before asking for it, to be passed as
    // `referenceRemboursement`. The microseconds tell apart several refunds of one payment: "P7"
    // at 1500 gives "RMB-P7-1500".
    return QStringLiteral("RMB-%1-%2").arg(paiementReference.trimmed()).arg(m_horloge.maintenantMicros());
}

RemboursementPaiement
PaiementElectroniqueService::rembourserPaiement(const QString& reference, double montant,
                                                const QString& motif,
                                                const std::optional<QString>& referenceRemboursement) {
    const QString ref = reference.trimmed();
    if (ref.isEmpty())
        throw ArgumentInvalideError(messageReferenceObligatoire(), QStringLiteral("reference"), reference);
    // The finite test is needed because NaN makes every comparison false and would pass `montant
    // <= 0.0`.
    if (!std::isfinite(montant) || montant <= 0.0)
        throw ArgumentInvalideError(messageMontantInvalide(), QStringLiteral("montant"), montant);
    MontantBorne::exiger(montant);
    const QString raison = TexteSaisi::exiger(motif, TexteSaisi::Genre::Note, QStringLiteral("Le motif"));
    // Tested on the text that TexteSaisi returned, which is also the one stored and audited.
    if (raison.isEmpty())
        throw ArgumentInvalideError(messageMotifRemboursement(), QStringLiteral("motif"), motif);
    m_autorisations.exiger(PermissionsApplication::ventesAnnuler);
    const Portee p = portee();
    const QString utilisateur = nomUtilisateur();
    // One instant, fixed before the first attempt: it dates the refund and names it.
    const qint64 micros = m_horloge.maintenantMicros();
    const QString dateTexte = Horloge::texteLocal(micros);
    RemboursementPaiement r;
    // A reference given by the caller lets a repeated request be recognised as the same refund.
    // Without one, or with a blank one, each call makes a new name and so counts as a new refund.
    const QString fixee = referenceRemboursement ? referenceRemboursement->trimmed() : QString();
    r.reference = fixee.isEmpty() ? QStringLiteral("RMB-%1-%2").arg(ref).arg(micros) : fixee;
    r.paiementReference = ref;
    r.montant = montant;
    r.motif = raison;
    // Written as succeeded at once, which is what makes it count in the refunded sum of the next
    // request.
    r.statut = StatutsPaiement::reussi;
    // Dereferenced without a test: this relies on DateIso::lire accepting what Horloge::texteLocal
    // writes.
    r.dateCreation = *DateIso::lire(dateTexte);
    r.utilisateurNom = utilisateur;
    r.entrepriseId = p.entrepriseId;
    r.etablissementId = p.etablissementId;

    // Used twice, as the duplicate check at the start of the transaction and as the reading of the
    // result afterwards. It searches by the refund's reference alone, without the scope.
    const auto relireRemboursement = [&](DatabaseExecutor& lecture) -> std::optional<RemboursementPaiement> {
        std::optional<RemboursementPaiement> trouve;
        lecture.rawQueryEach(
            QStringLiteral("SELECT %1 FROM remboursements_paiements WHERE reference = ? LIMIT 1")
                .arg(colonnesRemboursement),
            {r.reference}, [&](const SqlRowView& l) { trouve = lireRemboursement(l); });
        return trouve;
    };
    return CommitIncertain::executer(
        m_databaseHelper, TentativeEnVol{TentativeEnVol::remboursement, r.reference, montant, 0},
        [&](DatabaseExecutor& txn) {
            // An attempt that went through: refunding it again would give the money back twice.
            if (auto deja = relireRemboursement(txn))
                throw PaiementDejaEnregistreException<RemboursementPaiement>(std::move(*deja));
            // Read inside the transaction, so that the status and amount tested here belong to the
            // same unit of work as the update below.
            const auto paiement = lireParReference(txn, p, ref);
            if (!paiement)
                throw StateError(messageIntrouvable());
            if (!StatutsPaiement::remboursable(paiement->statut))
                throw StateError(refusRemboursement(paiement->statut));
            // Sums only the succeeded refunds of this payment in the scope; with none, COALESCE
            // gives 0. The arguments follow the placeholders: reference, scope, status.
            const double dejaRembourse =
                txn.scalar(QStringLiteral("SELECT COALESCE(SUM(montant), 0) FROM remboursements_paiements "
                                          "WHERE paiementReference = ? AND %1 AND statut = ?")
                               .arg(p.where),
                           QVariantList{ref} + p.arguments + QVariantList{StatutsPaiement::reussi})
                    .value_or(QVariant(0.0))
                    .toDouble();
            // For a payment of 10000 with 4000 already refunded, 6000 remains. Asking for 7000 is
            // refused, 2500 is a partial refund, and 6000 completes it.
            const double reste = paiement->montant - dejaRembourse;
            // Decimals leave traces when added: 0.7 + 0.2 + 0.1 gives 0.9999999999999999 in
            // doubles, so a payment of 1 refunded that way would seem to have something left if
            // compared with 0.
            if (reste <= tolerance)
                throw StateError(messageDejaRembourse());
            if (montant - reste > tolerance)
                throw StateError(messageDepassement(reste));
            // Measured against what remains, not against the original amount: after a first refund
            // of 4000 out of 10000, a second one of 6000 is of the total type.
            const bool total = std::abs(reste - montant) <= tolerance;
            // The body fills in its own copy, so `r`, and the reference relireRemboursement
            // searches for, stay as they were fixed before the transaction.
            RemboursementPaiement ecrit = r;
            ecrit.paiementElectroniqueId = *paiement->id;
            ecrit.paiementReference = paiement->reference;
            ecrit.type = total ? StatutsPaiement::typeTotal : StatutsPaiement::typePartiel;
            QVariantMap colonnes = ecrit.toMap();
            // Replaces the date made by toMap with the text computed before the transaction, so
            // that the row holds exactly that text.
            colonnes.insert(QStringLiteral("dateCreation"), dateTexte);
            ecrit.id = txn.insert(QStringLiteral("remboursements_paiements"), colonnes);
            const QString nouveau =
                total ? StatutsPaiement::rembourse : StatutsPaiement::partiellementRembourse;
            // The status condition repeats the earlier test at the moment of writing, and the
            // scope keeps a same reference elsewhere untouched.
            const int changes = txn.rawUpdate(
                QStringLiteral("UPDATE paiements_electroniques SET statut = ? WHERE reference = ? AND %1 AND "
                               "statut IN (?, ?)")
                    .arg(p.where),
                QVariantList{nouveau, ref} + p.arguments +
                    QVariantList{StatutsPaiement::reussi, StatutsPaiement::partiellementRembourse});
            // Zero rows means the status is no longer refundable, several that the reference is
            // not unique in the scope. Neither may stand, as a refund row must go with exactly one
            // payment whose status was updated.
            if (changes != 1)
                throw StateError(messageStatutChange());
            // Written through `txn`, so the entry belongs to the same transaction as the refund.
            // It sets the status read before the update beside the new one.
            m_journal.enregistrerDansTransaction(
                txn, QStringLiteral("remboursement"),
                QStringLiteral("Remboursement de %1 FCFA du paiement %2 : %3")
                    .arg(QString::number(montant, 'f', 2), ref, raison),
                QStringLiteral("paiements"),
                DetailsEntreeAudit{QStringLiteral("paiement_electronique"), *paiement->id,
                                   QVariantMap{{QStringLiteral("statut"), paiement->statut}},
                                   QVariantMap{{QStringLiteral("reference"), ref},
                                               {QStringLiteral("remboursement"), ecrit.reference},
                                               {QStringLiteral("montant"), montant},
                                               {QStringLiteral("motif"), raison},
                                               {QStringLiteral("statut"), nouveau}}});
            // This copy is returned because it has the row id, the payment id and the type, which
            // `r` lacks.
            return ecrit;
        },
        relireRemboursement);
}

PaiementElectronique PaiementElectroniqueService::annulerPaiement(const QString& reference,
                                                                  const QString& motif) {
    // Same order of checks as a refund: reference, reason, permission, then scope. Nothing is read
    // from the payments before they pass.
    const QString ref = reference.trimmed();
    if (ref.isEmpty())
        throw ArgumentInvalideError(messageReferenceObligatoire(), QStringLiteral("reference"), reference);
    const QString raison = TexteSaisi::exiger(motif, TexteSaisi::Genre::Note, QStringLiteral("Le motif"));
    if (raison.isEmpty())
        throw ArgumentInvalideError(messageMotifAnnulation(), QStringLiteral("motif"), motif);
    m_autorisations.exiger(PermissionsApplication::ventesAnnuler);
    const Portee p = portee();
    const QString utilisateur = nomUtilisateur();
    // Fixed before the transaction, so that the body writes the same moment however often it runs.
    const QString moment = m_horloge.texteLocal();

    return CommitIncertain::executer(
        m_databaseHelper,
        [&](DatabaseExecutor& txn) {
            const auto paiement = lireParReference(txn, p, ref);
            if (!paiement)
                throw StateError(messageIntrouvable());
            // Only a pending payment can be cancelled. Testing the status on the row just read
            // allows a message that suits it, where the UPDATE alone would only report that
            // nothing changed.
            if (paiement->statut != StatutsPaiement::enAttente)
                throw StateError(refusAnnulation(paiement->statut));
            // The arguments follow the placeholders: the four new values, the reference, the
            // scope, then the status the row must still have.
            const int changes = txn.rawUpdate(
                QStringLiteral("UPDATE paiements_electroniques SET statut = ?, dateAnnulation = ?, "
                               "motifAnnulation = ?, utilisateurAnnulation = ? WHERE reference = ? AND %1 "
                               "AND statut = ?")
                    .arg(p.where),
                QVariantList{StatutsPaiement::annule, moment, raison, utilisateur, ref} + p.arguments +
                    QVariantList{StatutsPaiement::enAttente});
            if (changes != 1)
                throw StateError(messageStatutChange());
            m_journal.enregistrerDansTransaction(
                txn, QStringLiteral("annulation"),
                QStringLiteral("Annulation du paiement %1 de %2 FCFA : %3")
                    .arg(ref, QString::number(paiement->montant, 'f', 2), raison),
                QStringLiteral("paiements"),
                DetailsEntreeAudit{QStringLiteral("paiement_electronique"), *paiement->id,
                                   QVariantMap{{QStringLiteral("statut"), paiement->statut}},
                                   QVariantMap{{QStringLiteral("reference"), ref},
                                               {QStringLiteral("montant"), paiement->montant},
                                               {QStringLiteral("motif"), raison},
                                               {QStringLiteral("statut"), StatutsPaiement::annule}}});
            // Read again so that the caller gets the row as stored, cancellation fields included.
            // The dereference holds because the UPDATE has just matched one row with this
            // reference and scope.
            return *lireParReference(txn, p, ref);
        },
        [&](DatabaseExecutor& lecture) -> std::optional<PaiementElectronique> {
            auto relu = lireParReference(lecture, p, ref);
            // Finding the row proves nothing here, since the payment existed before the
            // cancellation; only the cancelled status shows that it went through. For a refund, by
            // contrast, the presence of the row is enough.
            if (!relu || relu->statut != StatutsPaiement::annule)
                return std::nullopt;
            return relu;
        });
}

} // namespace zelvan
