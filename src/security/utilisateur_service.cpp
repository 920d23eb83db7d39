/*
 * Lists the accounts of the active enterprise and writes changes to them. A public change first
 * asks m_authorizer for its permission and checks its input, then opens one transaction in which
 * it reads the active enterprise, checks the target and the roles, writes the row and tells the
 * security hook. Once the transaction has returned, it leaves an audit entry; changes to an
 * existing account reload the signed-in user's rights just before that. Passwords are hashed ahead
 * of the transaction, and ajouterUtilisateurDansTransaction is the entry for callers that already
 * hold a transaction and a hash. Refusals raised here are thrown as UtilisateurException.
 */
#include "security/utilisateur_service.h"

#include "core/audit_writer.h"
#include "core/crochet_securite_entreprise.h"
#include "core/database_exception.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/uuid_local.h"
#include "security/password_hasher.h"
#include "security/password_policy.h"
#include "security/security_context_service.h"
#include "security/utilisateur_exception.h"

namespace zelvan {

namespace {

// Compared exactly with the code column of roles, in C++ and as bound SQL values, so the spelling
// must match the stored rows.
const QString codeAdministrateur = QStringLiteral("administrateur");
const QString codeSuperAdmin = QStringLiteral("super_admin");

// Runs a write and reports a collision of user names in the user's words.
template <typename Action> auto avecNomUnique(Action&& action) {
    try {
        return action();
    } catch (const DatabaseException& e) {
        // Only a unique violation is translated; the other database errors travel on unchanged, so
        // that a technical failure is not shown as a name already taken.
        if (e.isUniqueViolation())
            throw UtilisateurException(UtilisateurService::messageNomUtilise);
        throw;
    }
}

} // namespace

// Only references are kept, so the collaborators must outlive the service. The initialisers follow
// the order in which the class declares its members, not the order of the parameters.
UtilisateurService::UtilisateurService(DatabaseHelper& databaseHelper,
                                       PermissionAuthorizer& permissionAuthorizer,
                                       SecurityContextService& securityContext,
                                       EnterpriseContextService& contexte, AuditWriter& journal,
                                       const PasswordHasher& hasher, Horloge& horloge)
    : m_db(databaseHelper), m_security(securityContext), m_authorizer(permissionAuthorizer), m_hasher(hasher),
      m_contextService(contexte), m_journal(journal), m_horloge(horloge) {}

UtilisateurService::~UtilisateurService() = default;

// Empty when nobody is signed in. An empty optional equals no id, so the "own account" checks then
// simply do not match.
std::optional<qint64> UtilisateurService::idUtilisateurConnecte() const {
    const auto courant = m_security.courant();
    if (!courant)
        return std::nullopt;
    return courant->utilisateur.id;
}

// Empty when nobody is signed in. An empty optional differs from codeSuperAdmin, so the checks
// that compare it treat that case like an ordinary user and refuse.
std::optional<QString> UtilisateurService::codeRoleConnecte() const {
    const auto courant = m_security.courant();
    if (!courant)
        return std::nullopt;
    return courant->role.code;
}

// Called after the transaction has returned, because the account just changed may be the signed-in
// one, whose loaded role and status would otherwise be out of date.
void UtilisateurService::rechargerSecurite() {
    m_security.recharger();
}

// Checks the form of the fields without touching the database; the first failure wins. With
// entrepriseId 0 and an invalid name, the message is about the enterprise. Whether the role exists
// and fits the enterprise is left to exigerRoleValide.
void UtilisateurService::validerUtilisateur(const Utilisateur& u) {
    if (u.entrepriseId <= 0)
        throw UtilisateurException(QStringLiteral("Entreprise obligatoire."));
    if (const auto erreur = Utilisateur::erreurNomComplet(u.nomComplet))
        throw UtilisateurException(*erreur);
    if (const auto erreur = Utilisateur::erreurNomUtilisateur(u.nomUtilisateur))
        throw UtilisateurException(*erreur);
    if (u.roleId <= 0)
        throw UtilisateurException(QStringLiteral("Rôle invalide."));
}

// Accepts an active role of the given enterprise, or the super administrator role when it belongs
// to no enterprise. For enterprise 5, a role of enterprise 7 gives no row, and neither does a role
// without enterprise whose code is "administrateur".
void UtilisateurService::exigerRoleValide(DatabaseExecutor& executor, qint64 roleId, qint64 entrepriseId) {
    const auto ligne = executor.firstRow(
        QStringLiteral("SELECT id, code, entrepriseId, actif FROM roles WHERE id = ? AND actif = 1 AND "
                       "(entrepriseId = ? OR (entrepriseId IS NULL AND code = ?)) LIMIT 1"),
        {roleId, entrepriseId, codeSuperAdmin});
    if (!ligne)
        throw UtilisateurException(QStringLiteral("Rôle invalide ou provenant d’une autre entreprise."));
    // Finding the role is not enough: only a signed-in super administrator may hand out the super
    // administrator role, otherwise an account could be raised above the person who edits it.
    if (ligne->value(QStringLiteral("code")).toString() == codeSuperAdmin &&
        codeRoleConnecte() != codeSuperAdmin)
        throw UtilisateurException(
            QStringLiteral("Le rôle super administrateur ne peut pas être attribué ici."));
}

// One query per id, stopping at the first establishment that is unknown, inactive or of another
// enterprise. An empty list passes.
void UtilisateurService::verifierEtablissements(DatabaseExecutor& executor, const QList<qint64>& ids,
                                                qint64 entrepriseId) {
    for (const qint64 id : ids) {
        if (!executor.firstRow(
                QStringLiteral(
                    "SELECT id FROM etablissements WHERE id = ? AND entrepriseId = ? AND actif = 1 LIMIT 1"),
                {id, entrepriseId}))
            throw UtilisateurException(
                QStringLiteral("Établissement non autorisé ou entreprise incompatible."));
    }
}

// Deliberately broader than exigerRoleValide: it filters on neither status nor enterprise, so the
// role an account already holds can be read even after that role was deactivated. It must not be
// used alone to accept a new role.
Role UtilisateurService::roleParId(DatabaseExecutor& executor, qint64 roleId) {
    const auto ligne =
        executor.firstRow(QStringLiteral("SELECT * FROM roles WHERE id = ? LIMIT 1"), {roleId});
    if (!ligne)
        throw UtilisateurException(QStringLiteral("Rôle invalide."));
    return Role::fromMap(*ligne);
}

bool UtilisateurService::estAdministrateur(const Role& role) {
    return role.code == codeAdministrateur || role.code == codeSuperAdmin;
}

// Counts the administrators that would remain without utilisateurId. Both the account and its role
// must be active. With active administrators 4 and 9, asking for 9 gives 1; if the role of 4 is
// inactive, it gives 0.
int UtilisateurService::compterAdministrateursActifs(DatabaseExecutor& executor, qint64 entrepriseId,
                                                     qint64 utilisateurId) {
    const auto ligne = executor.firstRow(
        QStringLiteral(
            "SELECT COUNT(*) AS total FROM utilisateurs u INNER JOIN roles r ON r.id = u.roleId "
            "WHERE u.entrepriseId = ? AND u.actif = 1 AND r.actif = 1 AND r.code IN (?, ?) AND u.id <> ?"),
        {entrepriseId, codeAdministrateur, codeSuperAdmin, utilisateurId});
    return ligne ? ligne->value(QStringLiteral("total")).toInt() : 0;
}

// Must run before the write, in the same transaction. Callers first make sure that the account is
// itself an active administrator: for any other account, losing it changes nothing in the count
// and a refusal would be wrong.
void UtilisateurService::exigerAutreAdministrateurActif(DatabaseExecutor& executor, qint64 entrepriseId,
                                                        qint64 utilisateurId) {
    if (compterAdministrateursActifs(executor, entrepriseId, utilisateurId) == 0)
        throw UtilisateurException(messageDernierAdministrateur);
}

// A super administrator's account holds the installation's widest rights: an enterprise
// administrator must not be able to take it over, lock it or reset its password.
void UtilisateurService::exigerDroitSurCompte(const Role& roleDuCompte) const {
    if (roleDuCompte.code == codeSuperAdmin && codeRoleConnecte() != codeSuperAdmin)
        throw UtilisateurException(messageCompteSuperAdministrateur);
}

// The entry carries the new values only, not the previous ones. What goes into valeurs ends up in
// the journal, so callers must keep passwords, hashes and salts out of it.
void UtilisateurService::auditer(const QString& action, const QString& description, qint64 entiteId,
                                 const QVariantMap& valeurs) {
    DetailsEntreeAudit details;
    details.entiteType = QStringLiteral("utilisateur");
    details.entiteId = entiteId;
    details.nouvellesValeurs = valeurs;
    m_journal.enregistrerSilencieusement(action, description, QStringLiteral("utilisateurs"), details);
}

// Inactive accounts are listed too, after the active ones. NOCASE folds only ASCII letters in
// SQLite, so "É" and "é" are not sorted as the same letter.
QList<Utilisateur> UtilisateurService::listerUtilisateursDuContexte() {
    m_authorizer.exiger(QStringLiteral("utilisateurs.voir"));
    auto db = m_db.database();
    const auto contexte = m_contextService.exigerAvecExecutor(*db);
    QList<Utilisateur> utilisateurs;
    const auto lignes = db->rawQuery(QStringLiteral("SELECT * FROM utilisateurs WHERE entrepriseId = ? "
                                                    "ORDER BY actif DESC, nomComplet COLLATE NOCASE"),
                                     {contexte.entrepriseId()});
    for (const auto& ligne : lignes)
        utilisateurs.append(Utilisateur::fromMap(ligne));
    return utilisateurs;
}

// Cleans, checks and inserts the account, then its establishment links, and returns the copy with
// its new id. The caller remains in charge of the password policy, of comparing the enterprise
// with the active one and of telling the security hook.
Utilisateur UtilisateurService::ajouterUtilisateurDansTransaction(DatabaseExecutor& txn,
                                                                  const QList<qint64>& etablissementIds,
                                                                  const PasswordHashResult& hash,
                                                                  const Utilisateur& saisi) {
    // Names lose NUL and bidirectional controls rather than being refused for them: a
    // pasted name keeps working, and no name reads backwards on a receipt or in the journal.
    const Utilisateur utilisateur = saisi.avecNomsNettoyes();
    // Checked on the cleaned names, even if the caller validated the raw ones: removing characters
    // can leave a name too short or empty.
    validerUtilisateur(utilisateur);
    exigerRoleValide(txn, utilisateur.roleId, utilisateur.entrepriseId);
    // Builds the establishments without duplicates, in the order given, so that each gets a single
    // link row. Ids 3, 5, 3 with main establishment 8 become 3, 5, 8.
    QList<qint64> ensemble;
    for (const qint64 id : etablissementIds)
        if (!ensemble.contains(id))
            ensemble.append(id);
    if (utilisateur.etablissementId && !ensemble.contains(*utilisateur.etablissementId))
        ensemble.append(*utilisateur.etablissementId);
    // Runs on the completed list, so the main establishment is checked like the others.
    verifierEtablissements(txn, ensemble, utilisateur.entrepriseId);

    // Read once, so that the creation and modification dates of a new account are equal.
    const QDateTime maintenant = m_horloge.maintenant();
    Utilisateur copie = utilisateur;
    // An id brought by the input is dropped; the account takes the one returned by the insert.
    copie.id.reset();
    // A uuid already given is kept, trimmed; a blank one is replaced by a new one.
    copie.uuid = utilisateur.uuid.trimmed().isEmpty() ? genererUuidLocal() : utilisateur.uuid.trimmed();
    // Recomputed from the cleaned name, so that the two columns cannot disagree whatever the input
    // held.
    copie.nomUtilisateurNormalise = Utilisateur::normaliserNomUtilisateur(utilisateur.nomUtilisateur);
    copie.motDePasseHash = hash.motDePasseHash;
    copie.motDePasseSalt = hash.motDePasseSalt;
    copie.dateCreation = maintenant;
    copie.dateModification = maintenant;

    return avecNomUnique([&] {
        // The account goes in first because the link rows need its id.
        const qint64 id = txn.insert(QStringLiteral("utilisateurs"), copie.toMap());
        for (const qint64 etablissementId : ensemble)
            txn.rawInsert(
                QStringLiteral("INSERT INTO utilisateur_etablissements (utilisateurId, etablissementId) "
                               "VALUES (?, ?)"),
                {id, etablissementId});
        copie.id = id;
        return copie;
    });
}

// Cheap refusals come first: permission, fields and password policy are settled before the slow
// derivation and before any transaction is opened.
Utilisateur UtilisateurService::ajouterUtilisateur(const QList<qint64>& etablissementIds,
                                                   const QString& motDePasse,
                                                   const Utilisateur& utilisateur) {
    m_authorizer.exiger(QStringLiteral("utilisateurs.creer"));
    validerUtilisateur(utilisateur);
    PasswordPolicy::valider(motDePasse);
    // The derivation is slow: it runs before the transaction so that the lock stays short.
    const PasswordHashResult hash = m_hasher.hacher(motDePasse);
    const Utilisateur cree = m_db.database()->transaction([&](DatabaseExecutor& txn) {
        const auto contexte = m_contextService.exigerAvecExecutor(txn);
        // The enterprise in the input is only compared with the active one, never followed:
        // otherwise a caller could create accounts in another enterprise.
        if (utilisateur.entrepriseId != contexte.entrepriseId())
            throw UtilisateurException(QStringLiteral("Entreprise incompatible."));
        Utilisateur ajoute = ajouterUtilisateurDansTransaction(txn, etablissementIds, hash, utilisateur);
        // Inside the transaction, so that the hook works on the same executor as the insert. An
        // absent id becomes 0, which notifierSecurite ignores.
        notifierSecurite(txn, contexte.entrepriseId(), contexte.etablissementId(), ajoute.id.value_or(0));
        return ajoute;
    });
    // Written after the transaction has returned, so that a refused creation leaves no "creation"
    // entry.
    auditer(QStringLiteral("creation"), QStringLiteral("Création de l’utilisateur ") + cree.nomComplet,
            cree.id.value_or(0),
            {{QStringLiteral("nomComplet"), cree.nomComplet},
             {QStringLiteral("nomUtilisateur"), cree.nomUtilisateur},
             {QStringLiteral("roleId"), utilisateur.roleId},
             {QStringLiteral("actif"), utilisateur.actif}});
    return cree;
}

// Takes a complete account, not a list of changes: apart from the protected columns, the whole of
// toMap is written. The decisions rest on the row and role read again inside the transaction, not
// on what the caller believed was stored.
void UtilisateurService::modifierUtilisateur(const Utilisateur& saisi) {
    m_authorizer.exiger(QStringLiteral("utilisateurs.modifier"));
    const Utilisateur utilisateur = saisi.avecNomsNettoyes();
    if (!utilisateur.id)
        throw UtilisateurException(QStringLiteral("Utilisateur invalide."));
    validerUtilisateur(utilisateur);
    const qint64 id = *utilisateur.id;
    m_db.database()->transaction([&](DatabaseExecutor& txn) {
        const auto contexte = m_contextService.exigerAvecExecutor(txn);
        if (utilisateur.entrepriseId != contexte.entrepriseId())
            throw UtilisateurException(QStringLiteral("Entreprise incompatible."));
        const auto ligne = txn.firstRow(
            QStringLiteral("SELECT * FROM utilisateurs WHERE id = ? AND entrepriseId = ? LIMIT 1"),
            {id, utilisateur.entrepriseId});
        if (!ligne)
            throw UtilisateurException(QStringLiteral("Utilisateur introuvable."));
        const Utilisateur stocke = Utilisateur::fromMap(*ligne);
        // A change of status asks for the same permission as changerActif, in both directions;
        // without this, the right to edit would be enough to activate or deactivate an account.
        if (stocke.actif != utilisateur.actif)
            m_authorizer.exiger(QStringLiteral("utilisateurs.desactiver"));
        const Role roleStocke = roleParId(txn, stocke.roleId);
        const Role nouveauRole = roleParId(txn, utilisateur.roleId);
        // Judged on the stored role, before the new one counts: a request that also lowers the
        // role would otherwise slip past the protection of a super administrator.
        exigerDroitSurCompte(roleStocke);
        // Only an active administrator who is deactivated or leaves the administrative roles needs
        // a replacement. Going from "administrateur" to "super_admin" asks for none, and an
        // account already inactive was not in the count.
        if (estAdministrateur(roleStocke) && stocke.actif &&
            (!utilisateur.actif || !estAdministrateur(nouveauRole)))
            exigerAutreAdministrateurActif(txn, utilisateur.entrepriseId, id);
        // Comes after the check on the last administrator, so a sole administrator deactivating
        // their own account here gets that message, whereas changerActif tests the own account
        // first.
        if (idUtilisateurConnecte() == id && !utilisateur.actif)
            throw UtilisateurException(QStringLiteral("Vous ne pouvez pas désactiver votre propre compte."));
        // Applies even when the role is unchanged: an account whose role has been deactivated
        // cannot be saved without choosing an active one.
        exigerRoleValide(txn, utilisateur.roleId, utilisateur.entrepriseId);
        if (utilisateur.etablissementId)
            verifierEtablissements(txn, {*utilisateur.etablissementId}, utilisateur.entrepriseId);

        Utilisateur copie = utilisateur;
        copie.nomUtilisateurNormalise = Utilisateur::normaliserNomUtilisateur(utilisateur.nomUtilisateur);
        copie.dateModification = m_horloge.maintenant();
        QVariantMap valeurs = copie.toMap();
        // Identity, enterprise, password, creation date and last sign-in keep their stored values,
        // whatever the caller's object holds. A new column that this form must not change has to
        // be added to this list.
        for (const char* cle : {"id", "uuid", "entrepriseId", "motDePasseHash", "motDePasseSalt",
                                "dateCreation", "derniereConnexion"})
            valeurs.remove(QString::fromLatin1(cle));
        const int modifies = avecNomUnique([&] {
            return txn.update(QStringLiteral("utilisateurs"), valeurs,
                              QStringLiteral("id = ? AND entrepriseId = ?"), {id, utilisateur.entrepriseId});
        });
        // The update repeats the enterprise in its condition; any count other than one row is
        // refused rather than reported as a success.
        if (modifies != 1)
            throw UtilisateurException(QStringLiteral("Utilisateur introuvable."));
        notifierSecurite(txn, utilisateur.entrepriseId, contexte.etablissementId(), id);
    });
    rechargerSecurite();
    auditer(QStringLiteral("modification"),
            QStringLiteral("Modification de l’utilisateur ") + utilisateur.nomComplet, id,
            {{QStringLiteral("nomComplet"), utilisateur.nomComplet},
             {QStringLiteral("nomUtilisateur"), utilisateur.nomUtilisateur},
             {QStringLiteral("roleId"), utilisateur.roleId},
             {QStringLiteral("actif"), utilisateur.actif}});
}

// The hook is not owned: it must outlive the service or be replaced by null before it goes away.
void UtilisateurService::brancherCrochetSecurite(const CrochetSecuriteEntreprise* crochet) {
    m_crochetSecurite = crochet;
}

// Does nothing without a hook or with an id of 0 or less, so callers need not test either.
void UtilisateurService::notifierSecurite(DatabaseExecutor& txn, qint64 entrepriseId, qint64 etablissementId,
                                          qint64 utilisateurId) const {
    if (m_crochetSecurite && utilisateurId > 0)
        m_crochetSecurite->notifier(txn, entrepriseId, etablissementId, {utilisateurId});
}

void UtilisateurService::activerUtilisateur(qint64 utilisateurId) {
    changerActif(utilisateurId, true);
}

void UtilisateurService::desactiverUtilisateur(qint64 utilisateurId) {
    changerActif(utilisateurId, false);
}

// Shared by activation and deactivation, which therefore ask for the same permission. An account
// already in the requested state is still rewritten, notified and audited.
void UtilisateurService::changerActif(qint64 utilisateurId, bool actif) {
    m_authorizer.exiger(QStringLiteral("utilisateurs.desactiver"));
    m_db.database()->transaction([&](DatabaseExecutor& txn) {
        const auto contexte = m_contextService.exigerAvecExecutor(txn);
        const qint64 entrepriseId = contexte.entrepriseId();
        const auto ligne = txn.firstRow(
            QStringLiteral("SELECT * FROM utilisateurs WHERE id = ? AND entrepriseId = ? LIMIT 1"),
            {utilisateurId, entrepriseId});
        if (!ligne)
            throw UtilisateurException(QStringLiteral("Utilisateur introuvable."));
        const Utilisateur stocke = Utilisateur::fromMap(*ligne);
        if (!actif && idUtilisateurConnecte() == utilisateurId)
            throw UtilisateurException(QStringLiteral("Vous ne pouvez pas désactiver votre propre compte."));
        const Role role = roleParId(txn, stocke.roleId);
        exigerDroitSurCompte(role);
        // Only the step from active to inactive can lower the number of active administrators;
        // repeating a deactivation needs no other administrator.
        if (!actif && stocke.actif && estAdministrateur(role))
            exigerAutreAdministrateurActif(txn, entrepriseId, utilisateurId);
        // Names its two columns instead of writing the loaded account back, so that nothing else
        // in the row moves.
        const int modifies = txn.rawUpdate(
            QStringLiteral(
                "UPDATE utilisateurs SET actif = ?, dateModification = ? WHERE id = ? AND entrepriseId = ?"),
            {actif ? 1 : 0, DateIso::local(m_horloge.maintenant()), utilisateurId, entrepriseId});
        if (modifies != 1)
            throw UtilisateurException(QStringLiteral("Utilisateur introuvable."));
        notifierSecurite(txn, entrepriseId, contexte.etablissementId(), utilisateurId);
    });
    rechargerSecurite();
    auditer(actif ? QStringLiteral("activation") : QStringLiteral("desactivation"),
            actif ? QStringLiteral("Activation d’un utilisateur")
                  : QStringLiteral("Désactivation d’un utilisateur"),
            utilisateurId, {{QStringLiteral("actif"), actif}});
}

// Replaces hash and salt together, since a hash can only be checked with the salt it was derived
// with. The policy also receives the confirmation, and the hash is derived before the transaction
// to keep the lock short.
void UtilisateurService::reinitialiserMotDePasse(qint64 utilisateurId, const QString& motDePasseTemporaire,
                                                 const QString& confirmation, bool doitChangerMotDePasse) {
    m_authorizer.exiger(QStringLiteral("utilisateurs.modifier"));
    PasswordPolicy::valider(motDePasseTemporaire, confirmation);
    const PasswordHashResult hash = m_hasher.hacher(motDePasseTemporaire);
    // The target's role is read in the same transaction as the update, so that the check on
    // super administrator accounts cannot be overtaken by a change of role.
    m_db.database()->transaction([&](DatabaseExecutor& txn) {
        const auto contexte = m_contextService.exigerAvecExecutor(txn);
        // No value means that the account does not exist in the active enterprise; both cases give
        // the same message.
        const auto roleId = txn.scalar(
            QStringLiteral("SELECT roleId FROM utilisateurs WHERE id = ? AND entrepriseId = ? LIMIT 1"),
            {utilisateurId, contexte.entrepriseId()});
        if (!roleId)
            throw UtilisateurException(QStringLiteral("Utilisateur introuvable."));
        // Must precede the update: a refused reset then leaves the old password in place.
        exigerDroitSurCompte(roleParId(txn, roleId->toLongLong()));
        const int modifies = txn.rawUpdate(
            QStringLiteral(
                "UPDATE utilisateurs SET motDePasseHash = ?, motDePasseSalt = ?, doitChangerMotDePasse = ?, "
                "dateModification = ? WHERE id = ? AND entrepriseId = ?"),
            {hash.motDePasseHash, hash.motDePasseSalt, doitChangerMotDePasse ? 1 : 0,
             DateIso::local(m_horloge.maintenant()), utilisateurId, contexte.entrepriseId()});
        if (modifies != 1)
            throw UtilisateurException(QStringLiteral("Utilisateur introuvable."));
        notifierSecurite(txn, contexte.entrepriseId(), contexte.etablissementId(), utilisateurId);
    });
    rechargerSecurite();
    // Who reset whose password is traced; the temporary password itself never is.
    auditer(QStringLiteral("reinitialisation_mot_de_passe"),
            QStringLiteral("Réinitialisation du mot de passe d’un utilisateur"), utilisateurId,
            {{QStringLiteral("changementObligatoire"), doitChangerMotDePasse}});
}

} // namespace zelvan
