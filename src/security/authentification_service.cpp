/*
 * Signs accounts in and out, restores a stored sign-in, creates the first administrator and
 * changes passwords. Each way in ends alike: the account row is loaded, its enterprise, role,
 * establishments and codes are gathered into one result, and that result is published to the
 * session notifier. A generation number moves at each publication or end of a sign-in, so that a
 * slower reload of rights can tell that its answer is out of date. Password failures feed one
 * lock-out per enterprise and name, whichever operation asked for the password.
 */
#include "security/authentification_service.h"

#include "core/forme_nom_utilisateur.h"

#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/permission_refusee_exception.h"
#include "core/settings_store.h"
#include "security/argon2id_password_hasher.h"
#include "security/auth_session_service.h"
#include "security/authentification_exception.h"
#include "security/journal_audit_service.h"
#include "security/password_policy.h"
#include "security/role_service.h"
#include "security/security_context_service.h"
#include "security/utilisateur_exception.h"
#include "security/utilisateur_service.h"
#include "security/verrouillage_connexion.h"

#include <QUuid>
#include <algorithm>

namespace zelvan {

namespace {

const QString codeAdministrateur = QStringLiteral("administrateur");
const QString codeSuperAdmin = QStringLiteral("super_admin");

// Stands in for the security context in the services this one builds for itself: nobody is
// signed in when they run here, and none of the operations called on them asks a code. Should
// one ever do so, the answer is a refusal.
class BootstrapPermissionAuthorizer : public PermissionAuthorizer {
public:
    bool peut(const QString&) const override { return false; }
    void exiger(const QString&) override { throw PermissionRefuseeException(); }
};

// A NULL column gives an empty text, which the hasher answers with a plain refusal.
QString texte(const SqlRow& ligne, const char* colonne) {
    const QVariant valeur = ligne.value(QString::fromLatin1(colonne));
    return valeur.isNull() ? QString() : valeur.toString();
}

} // namespace

// The user service receives *m_hasher, and both services receive *m_bootstrapAuthorizer, while the
// members are being initialised. Members are initialised in the order of their declaration, not of
// this list, so those two must stay declared before the services that use them.
AuthentificationService::AuthentificationService(DatabaseHelper& databaseHelper, AuthSessionNotifier& session,
                                                 SecurityContextService& securite,
                                                 EnterpriseContextService& contexte,
                                                 JournalAuditService& journal, Horloge& horloge,
                                                 std::shared_ptr<const PasswordHasher> hasher)
    : m_db(databaseHelper), m_session(session), m_contexte(contexte), m_horloge(horloge),
      m_hasher(hasher ? std::move(hasher) : std::make_shared<Argon2idPasswordHasher>()),
      m_bootstrapAuthorizer(std::make_unique<BootstrapPermissionAuthorizer>()),
      m_sessions(std::make_unique<AuthSessionService>(databaseHelper, horloge)),
      // The first administrator is written before anyone is signed in: these two refuse every
      // right, so only the unchecked in-transaction paths serve.
      m_utilisateurs(std::make_unique<UtilisateurService>(databaseHelper, *m_bootstrapAuthorizer, securite,
                                                          contexte, journal, *m_hasher, horloge)),
      m_roles(std::make_unique<RoleService>(databaseHelper, *m_bootstrapAuthorizer, securite, contexte,
                                            journal, horloge, std::function<void()>([] {}))),
      m_journal(journal), m_verrouillage(std::make_unique<VerrouillageConnexion>(databaseHelper, m_horloge)) {
    // The callback captures this object while the notifier keeps it, so the destructor has to take
    // it back.
    m_session.setRechargeur([this] { rechargerAutorisations(); });
    // The enterprise context owns the active establishment: the published sign-in follows
    // it, so that the audit journal stamps and lists under the same establishment and the
    // screens show its name.
    m_suiviContexte = QObject::connect(&m_contexte.contexte(), &EnterpriseContextNotifier::changed,
                                       &m_session, [this] { suivreContexte(); });
}

// Copies the establishment chosen in the enterprise context into the published sign-in. A context
// of another enterprise, or an establishment outside the authorised list, is ignored: the
// published sign-in then stays as it was.
void AuthentificationService::suivreContexte() {
    const std::optional<EnterpriseContext> publie = m_contexte.contexte().value();
    std::optional<AuthResult> courant = m_session.value();
    if (!publie || !courant || courant->entreprise.id != publie->entrepriseId()) {
        return;
    }
    const bool autorise =
        std::any_of(courant->etablissementsAutorises.cbegin(), courant->etablissementsAutorises.cend(),
                    [&](const Etablissement& e) { return e.id == publie->etablissementId(); });
    if (!autorise) {
        return;
    }
    // The modification date is compared as well as the id: a renamed establishment keeps its id
    // but must still be published again. When both are equal nothing is set, because setValue()
    // would notify its listeners even for an equal result.
    if (courant->etablissementActif.id == publie->etablissementId() &&
        courant->etablissementActif.dateModification == publie->etablissement.dateModification) {
        return;
    }
    // Only the active establishment changes, and the generation is not raised. A reload under way
    // still notices the switch, since sessionCorrespond() compares the establishment id too.
    courant->etablissementActif = publie->etablissement;
    m_session.setValue(*courant);
}

AuthentificationService::~AuthentificationService() {
    // The receiver of this connection is the notifier, not this service, so Qt would not cut it
    // when the service goes and the lambda would run on a destroyed object.
    QObject::disconnect(m_suiviContexte);
    m_session.setRechargeur({});
}

QDateTime AuthentificationService::maintenant() const {
    return m_horloge.maintenant();
}

int AuthentificationService::echecsConsecutifs(qint64 entrepriseId, const QString& nomUtilisateur) {
    // The failures are looked up under the same form of the name that connecter() counts them
    // under; the raw text could miss them.
    return m_verrouillage->etat(entrepriseId, Utilisateur::formeSaisie(nomUtilisateur)).echecs;
}

std::optional<QDateTime> AuthentificationService::verrouilleJusqua(qint64 entrepriseId,
                                                                   const QString& nomUtilisateur) {
    return m_verrouillage->etat(entrepriseId, Utilisateur::formeSaisie(nomUtilisateur)).verrouilleJusqua;
}

// The number returned serves as a ticket, good until the next call. If a reload holds ticket 8 and
// a sign-out raises the number to 9, the reload finds 8 different from 9 and drops its result.
quint64 AuthentificationService::leverGeneration() {
    std::lock_guard lock(m_etat);
    return ++m_generationSession;
}

// Does not return: callers rely on the exception and go on as if the password were right. The
// failure is counted before the throw, and the message is the same for an unknown name and a wrong
// password.
void AuthentificationService::echecIdentifiants(qint64 entrepriseId, const QString& nomNormalise) {
    m_verrouillage->enregistrerEchec(entrepriseId, nomNormalise);
    throw AuthentificationException(messageIdentifiantsIncorrects,
                                    AuthentificationException::Code::identifiantsIncorrects);
}

void AuthentificationService::verifierLeurre(const QString& motDePasse) {
    std::optional<PasswordHashResult> leurre;
    {
        // Copied so that the slow derivation runs without holding m_etat, which the other
        // operations need for the generation and the sign-in flag.
        std::lock_guard lock(m_etat);
        leurre = m_leurre;
    }
    if (leurre) {
        // The answer is ignored, as the caller refuses in either case; only the time spent counts.
        m_hasher->verifier(leurre->motDePasseHash, motDePasse, leurre->motDePasseSalt);
        return;
    }
    // The first unknown name makes the hash: one derivation, as a check would cost. An empty
    // password costs nothing with a known name either.
    if (motDePasse.isEmpty())
        return;
    // The hashed text is a fresh random UUID that is kept nowhere; later unknown names are checked
    // against this same hash.
    const PasswordHashResult fait = m_hasher->hacher(QUuid::createUuid().toString());
    std::lock_guard lock(m_etat);
    if (!m_leurre)
        m_leurre = fait;
}

// The entry has no account id when the caller has none, as for a sign-out with nobody signed in.
void AuthentificationService::auditer(const QString& action, const QString& description,
                                      std::optional<qint64> entiteId) {
    DetailsEntreeAudit details;
    details.entiteType = QStringLiteral("utilisateur");
    details.entiteId = entiteId;
    m_journal.enregistrerSilencieusement(action, description, QStringLiteral("authentification"), details);
}

std::optional<SqlRow> AuthentificationService::chercherCompte(qint64 entrepriseId,
                                                              const QString& nomUtilisateur,
                                                              const QString& normalise) {
    // Two look-alike accounts made before names were folded keep their former forms
    // apart (the opening folds all the others): the one whose name is typed exactly wins,
    // then the one holding the folded form.
    // An account stored before names were cleaned may still hold those characters: the form
    // of the name exactly as typed finds it too.
    const QString anterieure = FormeNomUtilisateur::formeAnterieure(nomUtilisateur);
    const QString brut = Utilisateur::normaliserNomUtilisateur(nomUtilisateur);
    // The comparison in ORDER BY is worth 1 or 0, so DESC puts the row holding the folded form
    // first; other rows follow by id. Three candidate forms are searched, hence the limit of
    // three.
    const SqlRows lignes = m_db.database()->rawQuery(
        QStringLiteral(
            "SELECT * FROM utilisateurs WHERE entrepriseId = ? AND nomUtilisateurNormalise IN (?, ?, ?) "
            "ORDER BY nomUtilisateurNormalise = ? DESC, id LIMIT 3"),
        {entrepriseId, normalise, anterieure, brut, normalise});
    if (lignes.isEmpty())
        return std::nullopt;
    // If rows 9 (folded form) and 4 (former form) come back in that order, typing the exact name
    // of 4 returns 4. Any other spelling that finds both falls through to the first row, 9.
    // Surrounding spaces do not count in this comparison.
    for (const auto& ligne : lignes)
        if (ligne.value(QStringLiteral("nomUtilisateur")).toString().trimmed() == nomUtilisateur.trimmed())
            return ligne;
    return lignes.first();
}

// Refusals come in a fixed order: a sign-in already running, a locked name, an unknown name or
// wrong password, an inactive account, then an unavailable enterprise, role or establishment. Only
// the unknown name and the wrong password add to the lock-out count.
AuthResult AuthentificationService::connecter(qint64 entrepriseId, const QString& motDePasse,
                                              const QString& nomUtilisateur) {
    {
        std::lock_guard lock(m_etat);
        if (m_connexionEnCours)
            throw AuthentificationException(messageConnexionEnCours,
                                            AuthentificationException::Code::connexionEnCours);
    }
    // The name as the account was stored: without the NUL and bidirectional controls that
    // the creation drops. The lock-out counts under that same form.
    const QString normalise = Utilisateur::formeSaisie(nomUtilisateur);
    // Asked before any password work, so a locked name is refused even with the right password and
    // without the cost of a derivation.
    if (const auto message = m_verrouillage->messageVerrou(entrepriseId, normalise))
        throw AuthentificationException(*message, AuthentificationException::Code::tropDeTentatives);
    {
        std::lock_guard lock(m_etat);
        // Checked again under the same lock that sets it: two threads may both have passed
        // the first look.
        if (m_connexionEnCours)
            throw AuthentificationException(messageConnexionEnCours,
                                            AuthentificationException::Code::connexionEnCours);
        m_connexionEnCours = true;
    }
    // Clears the flag on every way out, exceptions included; otherwise one refused sign-in would
    // block all the following ones. It is declared after the flag is set, so a second caller
    // turned away above does not clear the flag of the first.
    struct FinConnexion {
        AuthentificationService& service;
        ~FinConnexion() {
            std::lock_guard lock(service.m_etat);
            service.m_connexionEnCours = false;
        }
    } fin{*this};

    // A name no account can hold finds nothing, and costs the same check as any other.
    const auto ligne = normalise.size() > Utilisateur::longueurMaxNomUtilisateur
                           ? std::nullopt
                           : chercherCompte(entrepriseId, nomUtilisateur, normalise);
    if (!ligne) {
        // Answering at once would tell, by its speed, which names exist.
        verifierLeurre(motDePasse);
        echecIdentifiants(entrepriseId, normalise);
    }
    // From here the account's own hash and salt decide. The right password of an inactive account
    // is refused further down without adding a failure and without clearing the earlier ones.
    Utilisateur utilisateur = Utilisateur::fromMap(*ligne);
    if (!m_hasher->verifier(utilisateur.motDePasseHash, motDePasse, utilisateur.motDePasseSalt))
        echecIdentifiants(entrepriseId, normalise);
    // Told only to whoever knows the password: otherwise the answer would show which names
    // belong to a deactivated colleague.
    if (!utilisateur.actif)
        throw AuthentificationException(QStringLiteral("Ce compte est inactif. Contactez un administrateur."),
                                        AuthentificationException::Code::compteInactif);

    // Loaded before anything is written: if the enterprise, the role or the establishments are
    // missing, this throws and neither the sign-in date nor the stored record changes.
    AuthResult resultat = chargerResultat(utilisateur, true);
    const QDateTime instant = maintenant();
    // The sign-in date and the stored record share one commit: each commit is a disk flush,
    // and they are most of what a sign-in costs besides the password check.
    m_db.database()->transaction([&](DatabaseExecutor& txn) {
        txn.rawUpdate(
            QStringLiteral("UPDATE utilisateurs SET derniereConnexion = ?, dateModification = ? WHERE id = ? "
                           "AND entrepriseId = ?"),
            {DateIso::local(instant), DateIso::local(instant), utilisateur.id.value_or(0),
             utilisateur.entrepriseId});
        m_sessions->enregistrerSessionAvecExecutor(txn, utilisateur.id.value_or(0));
    });
    // The result was loaded before the update, so the two dates just written are put into the copy
    // by hand; the published account then agrees with its row without a second read.
    utilisateur = resultat.utilisateur;
    utilisateur.derniereConnexion = instant;
    utilisateur.dateModification = instant;
    resultat = resultat.copyWith(utilisateur);
    // Past failures are forgotten only once the sign-in is committed; a refusal or a failed
    // transaction leaves the count standing.
    m_verrouillage->effacer(entrepriseId, normalise);
    // Published before the audit entry is written, because the journal stamps its entries from the
    // published sign-in.
    publierSession(resultat);
    auditer(QStringLiteral("connexion"), QStringLiteral("Connexion réussie"), utilisateur.id);
    return resultat;
}

// Gathers what an account needs to work and throws when its enterprise, role or establishments are
// not usable. With `activer` false the enterprise context is left alone, which lets a reload of
// rights refresh the result without switching anything. Nothing is published here; that is up to
// the caller.
AuthResult AuthentificationService::chargerResultat(const Utilisateur& utilisateur, bool activer) {
    m_roles->initialiserRolesSystemeEntreprise(utilisateur.entrepriseId);
    auto db = m_db.database();
    const auto ligneEntreprise =
        db->firstRow(QStringLiteral("SELECT * FROM entreprises WHERE id = ? AND actif = 1 LIMIT 1"),
                     {utilisateur.entrepriseId});
    if (!ligneEntreprise)
        throw AuthentificationException(QStringLiteral("L’entreprise associée au compte est indisponible."),
                                        AuthentificationException::Code::entrepriseIndisponible);
    // A role without an enterprise is shared and accepted; one that belongs to another enterprise
    // is not found and counts as unavailable.
    const auto ligneRole = db->firstRow(
        QStringLiteral(
            "SELECT * FROM roles WHERE id = ? AND actif = 1 AND (entrepriseId = ? OR entrepriseId IS NULL) "
            "LIMIT 1"),
        {utilisateur.roleId, utilisateur.entrepriseId});
    if (!ligneRole)
        throw AuthentificationException(QStringLiteral("Le rôle associé au compte est indisponible."));
    // An establishment counts if it is linked to the account or is the account's own. With links
    // to 5 and 8 and an own establishment 3, the list holds 3, 5 and 8, less the inactive ones,
    // and starts with the principal one if it is among them. -1 stands for an account without an
    // own establishment.
    const auto lignesEtablissements = db->rawQuery(
        QStringLiteral(
            "SELECT DISTINCT e.* FROM etablissements e LEFT JOIN utilisateur_etablissements ue ON "
            "ue.etablissementId = e.id AND ue.utilisateurId = ? WHERE e.entrepriseId = ? AND e.actif = 1 "
            "AND (ue.utilisateurId IS NOT NULL OR e.id = ?) ORDER BY e.principal DESC, e.id ASC"),
        {utilisateur.id.value_or(0), utilisateur.entrepriseId, utilisateur.etablissementId.value_or(-1)});
    if (lignesEtablissements.isEmpty())
        throw AuthentificationException(QStringLiteral("Aucun établissement autorisé pour ce compte."));

    AuthResult resultat;
    resultat.utilisateur = utilisateur;
    resultat.role = Role::fromMap(*ligneRole);
    resultat.entreprise = Entreprise::fromMap(*ligneEntreprise);
    QList<qint64> ids;
    for (const auto& ligne : lignesEtablissements) {
        resultat.etablissementsAutorises.append(Etablissement::fromMap(ligne));
        ids.append(resultat.etablissementsAutorises.last().id.value_or(0));
    }
    // Needs a list that is not empty, which the check above guarantees. The choice comes from that
    // same list, so the loop below finds its record.
    const qint64 choisi = choisirEtablissement(resultat.etablissementsAutorises, utilisateur);
    for (const auto& e : resultat.etablissementsAutorises)
        if (e.id == choisi)
            resultat.etablissementActif = e;
    if (activer)
        m_contexte.activerPourUtilisateur(utilisateur.entrepriseId, choisi, ids);
    // A role without permissions gives an empty list, not a refusal: the account can sign in but
    // carries no codes.
    const auto codes = db->rawQuery(
        QStringLiteral("SELECT DISTINCT p.code AS code FROM role_permissions rp INNER JOIN permissions p ON "
                       "p.id = rp.permissionId WHERE rp.roleId = ?"),
        {utilisateur.roleId});
    for (const auto& ligne : codes)
        resultat.permissions.append(ligne.value(QStringLiteral("code")).toString());
    return resultat;
}

// Tries the establishment remembered in the settings, then the account's own, then the first of
// the list. With 3 and 5 authorised, a remembered "5" gives 5; a remembered "7" is skipped, and an
// account attached to 3 then gets 3.
qint64 AuthentificationService::choisirEtablissement(const QList<Etablissement>& autorises,
                                                     const Utilisateur& utilisateur) {
    const auto valeur = SettingsStore::lire(*m_db.database(), EnterpriseContextService::cleEtablissement());
    bool lu = false;
    // `lu` stays false for an absent or non-numeric setting, so the 0 put in its place is never
    // looked up.
    const qint64 memorise = valeur ? valeur->trimmed().toLongLong(&lu) : 0;
    if (lu)
        for (const auto& e : autorises)
            if (e.id == memorise)
                return memorise;
    if (utilisateur.etablissementId)
        for (const auto& e : autorises)
            if (e.id == utilisateur.etablissementId)
                return *utilisateur.etablissementId;
    return autorises.first().id.value_or(0);
}

// No password is asked: the stored record stands for it, but the account, its enterprise, role and
// establishments are read afresh. A record whose account is gone or inactive is deleted.
std::optional<AuthResult> AuthentificationService::restaurerSession() {
    const auto stockee = m_sessions->restaurerSession();
    if (!stockee)
        return std::nullopt;
    try {
        const auto ligne = m_db.database()->firstRow(
            QStringLiteral("SELECT * FROM utilisateurs WHERE id = ? LIMIT 1"), {stockee->utilisateurId});
        if (!ligne) {
            invaliderSession();
            return std::nullopt;
        }
        const Utilisateur utilisateur = Utilisateur::fromMap(*ligne);
        if (!utilisateur.actif) {
            invaliderSession();
            return std::nullopt;
        }
        AuthResult resultat = chargerResultat(utilisateur, true);
        publierSession(resultat);
        return resultat;
    } catch (...) {
        // Whatever was thrown while loading, the stored sign-in is dropped too. A failure of that
        // clean-up is swallowed so that the caller gets an absent result and no exception.
        try {
            invaliderSession();
        } catch (...) {
        }
        return std::nullopt;
    }
}

// The one rule behind both the question "is a first administrator needed" and the permission
// to create one without signing in: an administrator who could sign in exists somewhere.
bool AuthentificationService::administrateurActifExiste(DatabaseExecutor& executor) {
    // The account, its role and its enterprise must all be active, and every enterprise is
    // searched. An administrator whose enterprise is inactive does not count, since
    // chargerResultat() would refuse the sign-in.
    return executor
        .firstRow(
            QStringLiteral("SELECT 1 FROM utilisateurs u INNER JOIN roles r ON r.id = u.roleId INNER JOIN "
                           "entreprises e ON e.id = u.entrepriseId WHERE u.actif = 1 AND r.actif = 1 AND "
                           "e.actif = 1 AND r.code IN (?, ?) LIMIT 1"),
            {codeAdministrateur, codeSuperAdmin})
        .has_value();
}

// The argument is ignored: the answer holds for the whole database, not for one enterprise.
bool AuthentificationService::initialisationRequise(std::optional<qint64>) {
    return !administrateurActifExiste(*m_db.database());
}

// Works on the executor it is given, so that inside a transaction the check and the writes that
// rely on it see the same data.
void AuthentificationService::exigerEntreprise(DatabaseExecutor& executor, qint64 entrepriseId) {
    if (!executor.firstRow(QStringLiteral("SELECT id FROM entreprises WHERE id = ? AND actif = 1 LIMIT 1"),
                           {entrepriseId}))
        throw AuthentificationException(QStringLiteral("Entreprise invalide."));
}

// The enterprise is part of the condition: an active establishment of another enterprise is
// refused like an unknown one.
void AuthentificationService::exigerEtablissement(DatabaseExecutor& executor, qint64 etablissementId,
                                                  qint64 entrepriseId) {
    if (!executor.firstRow(
            QStringLiteral(
                "SELECT id FROM etablissements WHERE id = ? AND entrepriseId = ? AND actif = 1 LIMIT 1"),
            {etablissementId, entrepriseId}))
        throw AuthentificationException(QStringLiteral("Établissement invalide."));
}

// Creates the account without anyone signed in, which is allowed only while no usable
// administrator exists. The password rules and the roles come first, then one transaction checks
// and writes, and the new account is loaded and published as after a sign-in.
AuthResult AuthentificationService::creerPremierAdministrateur(const QString& confirmation,
                                                               qint64 entrepriseId, qint64 etablissementId,
                                                               const QString& motDePasse,
                                                               const QString& nomComplet,
                                                               const QString& nomUtilisateur) {
    PasswordPolicy::valider(motDePasse, confirmation);
    // Derived before the transaction opens, so that the slow work does not hold the database.
    const PasswordHashResult hash = m_hasher->hacher(motDePasse);
    // The transaction below looks up the administrator role of this enterprise and refuses without
    // it, so the system roles are set up first.
    m_roles->initialiserRolesSystemeEntreprise(entrepriseId);

    Utilisateur cree;
    try {
        cree = m_db.database()->transaction([&](DatabaseExecutor& txn) {
            // Asked again inside the transaction: an earlier answer of initialisationRequise() may
            // have aged, and an administrator could have been created since.
            if (administrateurActifExiste(txn))
                throw AuthentificationException(
                    QStringLiteral("Un administrateur existe déjà. Veuillez vous connecter."));
            exigerEntreprise(txn, entrepriseId);
            exigerEtablissement(txn, etablissementId, entrepriseId);
            const auto roleId = txn.scalar(
                QStringLiteral(
                    "SELECT id FROM roles WHERE entrepriseId = ? AND code = ? AND actif = 1 LIMIT 1"),
                {entrepriseId, codeAdministrateur});
            if (!roleId)
                throw AuthentificationException(
                    QStringLiteral("Le rôle administrateur de cette entreprise est introuvable."));
            // The person chooses this password themselves, hence no forced change at the first
            // sign-in.
            Utilisateur compte;
            compte.entrepriseId = entrepriseId;
            compte.etablissementId = etablissementId;
            compte.nomComplet = nomComplet;
            compte.nomUtilisateur = nomUtilisateur;
            compte.roleId = roleId->toLongLong();
            compte.actif = true;
            compte.doitChangerMotDePasse = false;
            compte.dateCreation = maintenant();
            // The account and its stored sign-in share one commit: a program killed in
            // between would leave an administrator whom nobody is signed in as.
            Utilisateur ajoute =
                m_utilisateurs->ajouterUtilisateurDansTransaction(txn, {etablissementId}, hash, compte);
            m_sessions->enregistrerSessionAvecExecutor(txn, ajoute.id.value_or(0));
            return ajoute;
        });
    } catch (const UtilisateurException& e) {
        // Only the message about a name already in use is turned into this service's exception;
        // other account errors go on with their own type.
        if (e.message() == UtilisateurService::messageNomUtilise)
            throw AuthentificationException(e.message());
        throw;
    }

    // Read back to get the row as the database holds it; the object returned by the creation
    // serves if the row is not found.
    const auto ligne = m_db.database()->firstRow(
        QStringLiteral("SELECT * FROM utilisateurs WHERE id = ? LIMIT 1"), {*cree.id});
    AuthResult resultat;
    try {
        resultat = chargerResultat(ligne ? Utilisateur::fromMap(*ligne) : cree, true);
    } catch (...) {
        // The stored sign-in was committed with the account, so it has to be removed by hand here;
        // otherwise the next start would try to restore it. The account itself remains.
        m_sessions->supprimerSession();
        throw;
    }
    publierSession(resultat);
    auditer(QStringLiteral("creation"), QStringLiteral("Création du premier administrateur"), cree.id);
    return resultat;
}

// The current password is checked before the new one is compared or judged, so a wrong current
// password is the first refusal and the only one here that counts as a failure.
AuthResult AuthentificationService::changerMotDePasse(const QString& confirmation,
                                                      const QString& motDePasseActuel,
                                                      const QString& nouveauMotDePasse) {
    const auto courant = m_session.value();
    if (!courant)
        throw AuthentificationException(QStringLiteral("Aucune session active."));
    // The current-password check is a password guess like a sign-in: it obeys and feeds the
    // same lock-out.
    const Utilisateur& actuel = courant->utilisateur;
    const QString normalise = Utilisateur::normaliserNomUtilisateur(actuel.nomUtilisateur);
    if (const auto message = m_verrouillage->messageVerrou(actuel.entrepriseId, normalise))
        throw AuthentificationException(*message, AuthentificationException::Code::tropDeTentatives);
    if (!m_hasher->verifier(actuel.motDePasseHash, motDePasseActuel, actuel.motDePasseSalt)) {
        m_verrouillage->enregistrerEchec(actuel.entrepriseId, normalise);
        throw AuthentificationException(QStringLiteral("Le mot de passe actuel est incorrect."));
    }
    if (nouveauMotDePasse == motDePasseActuel)
        throw AuthentificationException(
            QStringLiteral("Le nouveau mot de passe doit être différent de l’ancien."));
    PasswordPolicy::valider(nouveauMotDePasse, confirmation);
    const PasswordHashResult hash = m_hasher->hacher(nouveauMotDePasse);

    const QDateTime instant = maintenant();
    const int modifies = m_db.database()->rawUpdate(
        QStringLiteral(
            "UPDATE utilisateurs SET motDePasseHash = ?, motDePasseSalt = ?, doitChangerMotDePasse = 0, "
            "dateModification = ? WHERE id = ? AND entrepriseId = ? AND actif = 1"),
        {hash.motDePasseHash, hash.motDePasseSalt, DateIso::local(instant), actuel.id.value_or(0),
         actuel.entrepriseId});
    // The update matches only an active account. No row changed means that it was deactivated or
    // removed since it was published, so the sign-in ends as well.
    if (modifies != 1) {
        invaliderSession();
        throw AuthentificationException(QStringLiteral("Le compte est devenu indisponible."));
    }
    // The published copy must carry the new hash and salt: the next password change checks the
    // current password against this copy, not against the database.
    Utilisateur modifie = actuel;
    modifie.motDePasseHash = hash.motDePasseHash;
    modifie.motDePasseSalt = hash.motDePasseSalt;
    modifie.doitChangerMotDePasse = false;
    modifie.dateModification = instant;
    const AuthResult resultat = courant->copyWith(modifie);
    // Replaces the stored record with one that has a new identifier and date. The publication
    // below also raises the generation, so a reload that read the row with the former hash cannot
    // put it back.
    m_sessions->enregistrerSession(actuel.id.value_or(0));
    publierSession(resultat);
    return resultat;
}

// Confirms the identity of the signed-in person without changing the session. An empty password, a
// locked name and an account no longer active answer false like a wrong password, but only the
// wrong password is counted. A success leaves earlier failures in place.
bool AuthentificationService::reauthentifierUtilisateurCourant(const QString& motDePasse) {
    if (motDePasse.isEmpty())
        return false;
    const auto courant = m_session.value();
    if (!courant || !courant->utilisateur.id || *courant->utilisateur.id <= 0)
        return false;
    const Utilisateur& u = courant->utilisateur;
    const QString normalise = Utilisateur::normaliserNomUtilisateur(u.nomUtilisateur);
    if (m_verrouillage->messageVerrou(u.entrepriseId, normalise))
        return false;
    // The hash comes from the database, so a password changed since the publication is taken into
    // account. The uuid must match too: the same id alone could belong to another account.
    const auto ligne = m_db.database()->firstRow(
        QStringLiteral(
            "SELECT motDePasseHash, motDePasseSalt FROM utilisateurs WHERE id = ? AND entrepriseId = ? AND "
            "uuid = ? AND actif = 1 LIMIT 1"),
        {*u.id, u.entrepriseId, u.uuid});
    if (!ligne)
        return false;
    if (m_hasher->verifier(texte(*ligne, "motDePasseHash"), motDePasse, texte(*ligne, "motDePasseSalt")))
        return true;
    m_verrouillage->enregistrerEchec(u.entrepriseId, normalise);
    return false;
}

// Tells whether the sign-in a reload started from is still the published one. The ticket catches a
// new publication or a sign-out, the three ids a change of establishment, which does not move the
// generation.
bool AuthentificationService::sessionCorrespond(quint64 ticket, qint64 utilisateurId, qint64 entrepriseId,
                                                qint64 etablissementId) const {
    {
        std::lock_guard lock(m_etat);
        if (m_generationSession != ticket)
            return false;
    }
    // m_etat is released by now; the notifier has a lock of its own, and the two are not held
    // together here.
    const auto courant = m_session.value();
    return courant && courant->utilisateur.id.value_or(0) == utilisateurId &&
           courant->utilisateur.entrepriseId == entrepriseId &&
           courant->etablissementActif.id.value_or(0) == etablissementId;
}

// Reads the account and its rights again and publishes them only if the sign-in has not changed
// meanwhile. When it has, the result is dropped and whatever is published now is returned.
std::optional<AuthResult> AuthentificationService::rechargerAutorisations() {
    const auto courant = m_session.value();
    if (!courant)
        return std::nullopt;
    // Taking a ticket also outdates the reload before it: of two that overlap, only the later one
    // may publish or end the session.
    const quint64 ticket = leverGeneration();
    const qint64 utilisateurId = courant->utilisateur.id.value_or(0);
    const qint64 entrepriseId = courant->utilisateur.entrepriseId;
    const qint64 etablissementId = courant->etablissementActif.id.value_or(0);
    const auto correspond = [&] {
        return sessionCorrespond(ticket, utilisateurId, entrepriseId, etablissementId);
    };

    const auto ligne = m_db.database()->firstRow(
        QStringLiteral("SELECT * FROM utilisateurs WHERE id = ? AND entrepriseId = ? LIMIT 1"),
        {utilisateurId, entrepriseId});
    std::optional<Utilisateur> utilisateur;
    if (ligne)
        utilisateur = Utilisateur::fromMap(*ligne);
    if (!utilisateur || !utilisateur->actif) {
        if (correspond()) {
            invaliderSession();
            return std::nullopt;
        }
        return m_session.value();
    }
    try {
        // Loaded without activating, so the enterprise context does not change before the check
        // below has been made.
        const AuthResult resultat = chargerResultat(*utilisateur, false);
        if (correspond()) {
            m_session.setValue(resultat);
            return resultat;
        }
        // Only refusals are caught next: a role or enterprise that has become unavailable ends the
        // session. Other errors, such as a failing database, reach the caller and leave the
        // published sign-in in place.
        return m_session.value();
    } catch (const AuthentificationException&) {
        if (correspond()) {
            invaliderSession();
            return std::nullopt;
        }
        return m_session.value();
    }
}

// The generation moves first, so a reload that started earlier already fails its check when the
// new result appears.
void AuthentificationService::publierSession(const AuthResult& resultat) {
    leverGeneration();
    m_session.setValue(resultat);
}

// Ends the sign-in in all three places: the stored record, the publication and the enterprise
// context. Raising the generation first keeps a running reload from publishing the account again
// afterwards.
void AuthentificationService::invaliderSession() {
    leverGeneration();
    m_sessions->supprimerSession();
    m_session.setValue(std::nullopt);
    m_contexte.vider();
}

void AuthentificationService::deconnecter() {
    leverGeneration();
    const auto courant = m_session.value();
    // Written while the sign-in is still published, so that the entry can be attributed to the
    // account and its establishment.
    auditer(QStringLiteral("deconnexion"), QStringLiteral("Déconnexion"),
            courant ? courant->utilisateur.id : std::nullopt);
    m_sessions->supprimerSession();
    m_session.setValue(std::nullopt);
    m_contexte.vider();
}

// The callback runs after the stored record is deleted but before the listeners learn that the
// sign-in has ended, so they react to the state it leaves. It is tested first because calling an
// empty std::function throws.
void AuthentificationService::invaliderApresReinitialisation(const std::function<void()>& callback) {
    leverGeneration();
    m_sessions->supprimerSession();
    if (callback)
        callback();
    m_session.setValue(std::nullopt);
    m_contexte.vider();
}

} // namespace zelvan
