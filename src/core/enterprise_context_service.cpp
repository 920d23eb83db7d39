/*
 * Decides which enterprise and establishment the program works under, and keeps that choice as two
 * ids stored as text in the settings. Resolution reads the two keys, checks that the rows are
 * active and linked, applies the signed-in user's limits, and falls back to another establishment
 * when the stored pair does not pass. The keys are rewritten when their text differs from the pair
 * retained. The resolvers that take an executor work inside the caller's transaction and publish
 * nothing; loading, activating and switching tell the listeners once the keys are settled. The
 * mutex guards the user's limits and the memorised pair, and is not held while the database is
 * queried.
 */
#include "core/enterprise_context_service.h"

#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/horloge.h"
#include "core/settings_store.h"
#include "core/sql_liste.h"
#include "core/zelvan_exception.h"

namespace zelvan {

namespace {
// The establishment's id is bound first, then the enterprise's. Both are tested along with the
// join, so an establishment paired with an enterprise it does not belong to gives no row, just as
// an inactive one does.
const QString kSelectionPaire = QStringLiteral(
    "SELECT en.*, e.id AS etablissement_id, e.uuid AS etablissement_uuid, e.entrepriseId AS entrepriseId, "
    "e.code AS code, e.nom AS nom, e.adresse AS etablissement_adresse, e.telephone AS "
    "etablissement_telephone, "
    "e.email AS etablissement_email, e.responsable AS responsable, e.principal AS principal, "
    "e.actif AS etablissement_actif, e.dateCreation AS etablissement_creation, "
    "e.dateModification AS etablissement_modification "
    "FROM etablissements e JOIN entreprises en ON en.id = e.entrepriseId "
    "WHERE e.id = ? AND en.id = ? AND e.actif = 1 AND en.actif = 1 LIMIT 1");
// Reads both keys and the state of the pair in one query. No row comes back when either key is
// missing. The CAST may accept text that is not a plain number, so "active" alone does not prove
// the keys well formed: exigerIdsAvecExecutor checks the text again.
const QString kPairePersistee = QStringLiteral(
    "SELECT ke.valeur AS entreprise, kt.valeur AS etablissement, EXISTS (SELECT 1 FROM etablissements e "
    "JOIN entreprises en ON en.id = e.entrepriseId WHERE e.id = CAST(kt.valeur AS INTEGER) "
    "AND en.id = CAST(ke.valeur AS INTEGER) AND e.actif = 1 AND en.actif = 1) AS active "
    "FROM parametres ke, parametres kt WHERE ke.cle = ? AND kt.cle = ?");
} // namespace

EnterpriseContextService::EnterpriseContextService(DatabaseHelper& databaseHelper,
                                                   const SourceRestrictionSession& session, Horloge& horloge)
    : m_db(databaseHelper), m_session(session), m_horloge(horloge) {}

std::optional<EnterpriseContextService::Restriction> EnterpriseContextService::restrictionEffective() const {
    // The published sign-in is the freshest view of the user's rights (a reload replaces
    // it); the restriction remembered at activation covers the moment between activation
    // and publication.
    if (auto publiee = m_session.restrictionPubliee()) {
        return Restriction{publiee->entrepriseId, std::move(publiee->etablissements)};
    }
    std::lock_guard lock(m_mutex);
    // Both halves count together: activerPourUtilisateur sets them under one lock and vider clears
    // them the same way.
    if (m_entrepriseUtilisateur && m_etablissementsAutorises) {
        return Restriction{*m_entrepriseUtilisateur, *m_etablissementsAutorises};
    }
    // Nothing means no limit at all, and callers then accept whichever active pair they find. That
    // differs from a restriction with an empty set, which admits no establishment.
    return std::nullopt;
}

// Gives back the memorised pair while it still holds, without a query here. Nothing means that the
// caller has to resolve the pair again.
std::optional<std::pair<qint64, qint64>>
EnterpriseContextService::paireMemorisee(const DataVersion& version) const {
    std::optional<PaireMemorisee> memo;
    {
        // Copied in its own scope because restrictionEffective, called below, takes the same
        // mutex: the lock must be released by then.
        std::lock_guard lock(m_mutex);
        memo = m_paireMemorisee;
    }
    if (!memo || !(memo->version == version)) {
        return std::nullopt;
    }
    // A sign-in changes what is allowed without changing a row.
    const auto restriction = restrictionEffective();
    // With (1, 4) memorised, a user of enterprise 1 limited to establishments 5 and 6 gets
    // nothing, even at an unchanged version.
    if (restriction && (restriction->entrepriseId != memo->ids.first ||
                        !restriction->etablissements.contains(memo->ids.second))) {
        return std::nullopt;
    }
    return memo->ids;
}

// The version must be the one under which the ids were read. A version taken after a later change
// would make an outdated pair look current, since paireMemorisee compares versions for equality.
void EnterpriseContextService::memoriser(const std::pair<qint64, qint64>& ids, const DataVersion& version) {
    std::lock_guard lock(m_mutex);
    m_paireMemorisee = PaireMemorisee{ids, version};
}

// Gives the number and, through `texteLu`, the raw text. The text is handed over even when it is
// not a number, so that the caller can tell whether the key needs rewriting.
std::optional<qint64> EnterpriseContextService::lireEntier(DatabaseExecutor& executor, const QString& cle,
                                                           std::optional<QString>* texteLu) {
    const auto valeur = SettingsStore::lire(executor, cle);
    if (!valeur) {
        return std::nullopt;
    }
    const QString texte = *valeur;
    if (texteLu) {
        *texteLu = texte;
    }
    bool ok = false;
    // Surrounding spaces are tolerated here but stay in `texteLu`: " 12 " gives 12, yet differs
    // from "12", so exigerAvecExecutor rewrites the key. Empty text or a number too large for 64
    // bits counts as no id.
    const qint64 entier = texte.trimmed().toLongLong(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return entier;
}

// The other resolvers go through here to build a context, so the pair they return has been read
// from active, linked rows. Nothing, rather than an exception, is the answer for a missing id or
// an unsuitable pair; each caller chooses its own fallback or message.
std::optional<EnterpriseContext> EnterpriseContextService::chercher(DatabaseExecutor& executor,
                                                                    std::optional<qint64> entrepriseId,
                                                                    std::optional<qint64> etablissementId) {
    if (!entrepriseId || !etablissementId) {
        return std::nullopt;
    }
    const auto ligne = executor.firstRow(kSelectionPaire, {*etablissementId, *entrepriseId});
    if (!ligne) {
        return std::nullopt;
    }
    EnterpriseContext contexte;
    contexte.entreprise = Entreprise::fromMap(*ligne);
    // The enterprise's own id comes from "en.*"; the establishment's columns were renamed
    // so that they could not overwrite it.
    const QVariantMap etablissement{
        {QStringLiteral("id"), ligne->value(QStringLiteral("etablissement_id"))},
        {QStringLiteral("uuid"), ligne->value(QStringLiteral("etablissement_uuid"))},
        {QStringLiteral("entrepriseId"), ligne->value(QStringLiteral("entrepriseId"))},
        {QStringLiteral("code"), ligne->value(QStringLiteral("code"))},
        {QStringLiteral("nom"), ligne->value(QStringLiteral("nom"))},
        {QStringLiteral("adresse"), ligne->value(QStringLiteral("etablissement_adresse"))},
        {QStringLiteral("telephone"), ligne->value(QStringLiteral("etablissement_telephone"))},
        {QStringLiteral("email"), ligne->value(QStringLiteral("etablissement_email"))},
        {QStringLiteral("responsable"), ligne->value(QStringLiteral("responsable"))},
        {QStringLiteral("principal"), ligne->value(QStringLiteral("principal"))},
        {QStringLiteral("actif"), ligne->value(QStringLiteral("etablissement_actif"))},
        {QStringLiteral("dateCreation"), ligne->value(QStringLiteral("etablissement_creation"))},
        {QStringLiteral("dateModification"), ligne->value(QStringLiteral("etablissement_modification"))},
    };
    contexte.etablissement = Etablissement::fromMap(etablissement);
    return contexte;
}

// For use when no user restriction applies, as none is checked here. The principal establishment
// comes first and the lowest id settles ties: among ids 3 and 7, 7 wins if it alone is principal,
// and 3 if neither is.
EnterpriseContext EnterpriseContextService::contexteParDefaut(DatabaseExecutor& executor) {
    const auto ligne = executor.firstRow(
        QStringLiteral("SELECT e.id AS etablissementId, e.entrepriseId AS entrepriseId FROM etablissements e "
                       "JOIN entreprises en ON en.id = e.entrepriseId WHERE e.actif = 1 AND en.actif = 1 "
                       "ORDER BY e.principal DESC, e.id ASC LIMIT 1"));
    if (!ligne) {
        throw StateError(QStringLiteral("Aucun établissement actif disponible."));
    }
    const auto contexte = chercher(executor, ligne->value(QStringLiteral("entrepriseId")).toLongLong(),
                                   ligne->value(QStringLiteral("etablissementId")).toLongLong());
    if (!contexte) {
        throw StateError(QStringLiteral("Contexte par défaut invalide."));
    }
    return *contexte;
}

EnterpriseContext EnterpriseContextService::contexteAutorise(DatabaseExecutor& executor,
                                                             const Restriction& restriction) {
    // A signed-in user's work never lands outside their enterprise and allowed
    // establishments: the fallback picks among those only.
    const QString aucun =
        QStringLiteral("Aucun établissement actif n’est autorisé pour l’utilisateur connecté.");
    // An empty set allows nothing, so it ends here, before an IN list without markers is built.
    if (restriction.etablissements.isEmpty()) {
        throw StateError(aucun);
    }
    // The order follows the markers: the enterprise for `en.id = ?`, then the establishments for
    // the IN list. Three allowed establishments therefore bind four values.
    const QVariantList arguments =
        QVariantList{restriction.entrepriseId} + valeursIn(restriction.etablissements);
    const auto ligne =
        executor.firstRow(QStringLiteral("SELECT e.id AS etablissementId FROM etablissements e "
                                         "JOIN entreprises en ON en.id = e.entrepriseId "
                                         "WHERE e.actif = 1 AND en.actif = 1 AND en.id = ? AND e.id IN (%1) "
                                         "ORDER BY e.principal DESC, e.id ASC LIMIT 1")
                              .arg(marqueursIn(restriction.etablissements.size())),
                          arguments);
    if (!ligne) {
        throw StateError(aucun);
    }
    const auto contexte = chercher(executor, restriction.entrepriseId,
                                   ligne->value(QStringLiteral("etablissementId")).toLongLong());
    if (!contexte) {
        throw StateError(aucun);
    }
    return *contexte;
}

// Two separate writes: they stand or fall together only if the executor is a transaction. The ids
// are written in the plain form of QString::number, which the short path of exigerIdsAvecExecutor
// expects to the character.
void EnterpriseContextService::persister(DatabaseExecutor& executor,
                                         const EnterpriseContext& contexte) const {
    const QString maintenant = DateIso::local(m_horloge.maintenant());
    SettingsStore::ecrire(executor, cleEntreprise(), QString::number(contexte.entrepriseId()), maintenant);
    SettingsStore::ecrire(executor, cleEtablissement(), QString::number(contexte.etablissementId()),
                          maintenant);
}

// Full resolution, which may write the keys and throws StateError when no active establishment is
// available. Nothing is published here, because the executor may belong to a transaction that has
// not yet committed.
EnterpriseContext EnterpriseContextService::exigerAvecExecutor(DatabaseExecutor& executor) {
    std::optional<QString> texteEntreprise;
    std::optional<QString> texteEtablissement;
    const auto entrepriseId = lireEntier(executor, cleEntreprise(), &texteEntreprise);
    const auto etablissementId = lireEntier(executor, cleEtablissement(), &texteEtablissement);
    const auto restriction = restrictionEffective();

    const auto persiste = chercher(executor, entrepriseId, etablissementId);
    const bool admis =
        persiste && (!restriction || (persiste->entrepriseId() == restriction->entrepriseId &&
                                      restriction->etablissements.contains(persiste->etablissementId())));
    // The stored pair wins if it is active and allowed. Otherwise the user's limits decide the
    // fallback: with (1, 4) stored and only 5 and 6 allowed in enterprise 1, the choice is made
    // between 5 and 6. The general default is used only when there is no restriction.
    const EnterpriseContext contexte =
        admis ? *persiste
              : (restriction ? contexteAutorise(executor, *restriction) : contexteParDefaut(executor));
    // A sale resolves the pair in its own transaction: when the keys already hold it, the
    // resolution stays a read.
    const bool dejaPersiste = texteEntreprise == QString::number(contexte.entrepriseId()) &&
                              texteEtablissement == QString::number(contexte.etablissementId());
    // The comparison is on the raw text, so a missing key, or one holding " 12" for 12, is written
    // again.
    if (!dejaPersiste) {
        persister(executor, contexte);
    }
    return contexte;
}

// Short path for callers that need the ids alone: one query instead of two key reads and a full
// row. It must accept nothing that exigerAvecExecutor would refuse, so a change to the rules there
// has to be made here too.
std::pair<qint64, qint64> EnterpriseContextService::exigerIdsAvecExecutor(DatabaseExecutor& executor) {
    if (const auto ligne = executor.firstRow(kPairePersistee, {cleEntreprise(), cleEtablissement()});
        ligne && ligne->value(QStringLiteral("active")).toLongLong() == 1) {
        const QString texteEntreprise = ligne->value(QStringLiteral("entreprise")).toString();
        const QString texteEtablissement = ligne->value(QStringLiteral("etablissement")).toString();
        bool okEntreprise = false;
        bool okEtablissement = false;
        const qint64 entrepriseId = texteEntreprise.toLongLong(&okEntreprise);
        const qint64 etablissementId = texteEtablissement.toLongLong(&okEtablissement);
        // Only keys exactly as `persister` writes them: anything else takes the full
        // resolution, which rewrites them.
        if (okEntreprise && okEtablissement && QString::number(entrepriseId) == texteEntreprise &&
            QString::number(etablissementId) == texteEtablissement) {
            // The query knows nothing of the user, so an active pair must still pass the limits in
            // force.
            const auto restriction = restrictionEffective();
            if (!restriction || (restriction->entrepriseId == entrepriseId &&
                                 restriction->etablissements.contains(etablissementId))) {
                return {entrepriseId, etablissementId};
            }
        }
    }
    // Reached when a key is missing, the pair is inactive, the text is not in its plain form
    // ("007" reads as 7 but is written "7"), or the user may not use the pair. From here on the
    // call may write and may throw.
    const EnterpriseContext contexte = exigerAvecExecutor(executor);
    return {contexte.entrepriseId(), contexte.etablissementId()};
}

// Spares listeners a reload when nothing they show has changed. For the same pair, an edited row
// is announced only if its dateModification has moved, so a write that leaves that date alone goes
// unnoticed here.
void EnterpriseContextService::notifierSiModifie(const EnterpriseContext& contexte) {
    const auto publie = m_contexte.value();
    if (publie && publie->entrepriseId() == contexte.entrepriseId() &&
        publie->etablissementId() == contexte.etablissementId() &&
        publie->entreprise.dateModification == contexte.entreprise.dateModification &&
        publie->etablissement.dateModification == contexte.etablissement.dateModification) {
        return;
    }
    m_contexte.setValue(contexte);
}

EnterpriseContext EnterpriseContextService::charger() {
    const auto connexion = m_db.database();
    const auto contexte = exigerAvecExecutor(*connexion);
    notifierSiModifie(contexte);
    return contexte;
}

EnterpriseContext
EnterpriseContextService::activerPourUtilisateur(qint64 entrepriseId, qint64 etablissementId,
                                                 const QList<qint64>& etablissementsAutorises) {
    const QSet<qint64> autorises(etablissementsAutorises.cbegin(), etablissementsAutorises.cend());
    // Both refusals come before any change, so a rejected activation leaves the previous limits,
    // keys and published pair as they were.
    if (!autorises.contains(etablissementId)) {
        throw StateError(QStringLiteral("Établissement non autorisé pour cet utilisateur."));
    }
    const auto connexion = m_db.database();
    const auto contexte = chercher(*connexion, entrepriseId, etablissementId);
    if (!contexte) {
        throw StateError(QStringLiteral("Entreprise ou établissement actif introuvable."));
    }
    {
        // The limits are in place before the pair is published: a listener that resolves the pair
        // on the signal, before the session publishes its own restriction, already meets the new
        // ones.
        std::lock_guard lock(m_mutex);
        m_entrepriseUtilisateur = entrepriseId;
        m_etablissementsAutorises = autorises;
    }
    // Both keys in one commit: this runs at every sign-in, and each commit is a disk flush.
    connexion->transaction([&](DatabaseExecutor& txn) { persister(txn, *contexte); });
    notifierSiModifie(*contexte);
    return *contexte;
}

void EnterpriseContextService::changerEtablissement(qint64 etablissementId) {
    std::optional<qint64> entrepriseUtilisateur;
    {
        std::lock_guard lock(m_mutex);
        if (m_etablissementsAutorises && !m_etablissementsAutorises->contains(etablissementId)) {
            throw StateError(QStringLiteral("Établissement non autorisé pour cet utilisateur."));
        }
        // Copied out so that the transaction below runs without the mutex held. It stays empty
        // when no user has been activated, and the enterprise is then not checked.
        entrepriseUtilisateur = m_entrepriseUtilisateur;
    }
    const auto connexion = m_db.database();
    const EnterpriseContext contexte = connexion->transaction([&](DatabaseExecutor& txn) {
        // The caller names only the establishment; its enterprise is taken from the row, then
        // chercher reads the complete pair.
        const auto ligne =
            txn.firstRow(QStringLiteral("SELECT e.*, en.id AS entrepriseExiste FROM etablissements e "
                                        "JOIN entreprises en ON en.id = e.entrepriseId "
                                        "WHERE e.id = ? AND e.actif = 1 AND en.actif = 1 LIMIT 1"),
                         {etablissementId});
        if (!ligne) {
            throw StateError(QStringLiteral("Établissement actif introuvable."));
        }
        const Etablissement etablissement = Etablissement::fromMap(*ligne);
        const auto trouve = chercher(txn, etablissement.entrepriseId, etablissement.id);
        if (!trouve) {
            throw StateError(QStringLiteral("Contexte invalide."));
        }
        if (entrepriseUtilisateur && *entrepriseUtilisateur != trouve->entrepriseId()) {
            throw StateError(QStringLiteral("Entreprise non autorisée pour cet utilisateur."));
        }
        // Last step of the transaction: each refusal above throws before the keys are touched.
        persister(txn, *trouve);
        return *trouve;
    });
    // Listeners read the keys: they are told once the new pair is committed.
    notifierSiModifie(contexte);
}

// Stores a chosen pair within the caller's transaction. Unlike exigerAvecExecutor it has no
// fallback: a pair that is refused or not found throws. Listeners are not told, since the commit
// belongs to the caller; charger can publish the pair afterwards.
EnterpriseContext EnterpriseContextService::adopterSelectionAvecExecutor(DatabaseExecutor& transaction,
                                                                         qint64 entrepriseId,
                                                                         qint64 etablissementId) {
    {
        std::lock_guard lock(m_mutex);
        // Each limit is tested on its own, and one that is not set lets any id through.
        const bool entrepriseAdmise = !m_entrepriseUtilisateur || *m_entrepriseUtilisateur == entrepriseId;
        const bool etablissementAdmis =
            !m_etablissementsAutorises || m_etablissementsAutorises->contains(etablissementId);
        if (!entrepriseAdmise || !etablissementAdmis) {
            throw StateError(QStringLiteral("Contexte non autorisé pour cet utilisateur local."));
        }
    }
    const auto contexte = chercher(transaction, entrepriseId, etablissementId);
    if (!contexte) {
        throw StateError(QStringLiteral("Contexte adopté introuvable."));
    }
    persister(transaction, *contexte);
    return *contexte;
}

void EnterpriseContextService::vider() {
    {
        std::lock_guard lock(m_mutex);
        m_entrepriseUtilisateur.reset();
        m_etablissementsAutorises.reset();
    }
    // The keys go before the absence is published, so a listener reading them on the signal does
    // not find the old pair. The next full resolution starts from the fallback and writes them
    // anew.
    SettingsStore::supprimer(*m_db.database(), {cleEntreprise(), cleEtablissement()});
    m_contexte.setValue(std::nullopt);
}

} // namespace zelvan
