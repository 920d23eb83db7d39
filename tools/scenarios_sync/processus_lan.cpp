/*
 * Runs one device of the shop as a command loop: the data folder is locked, the services are
 * built, and a notifier on standard input cuts the bytes into lines that Processus executes on the
 * event loop. A line is offered to the process's own commands first, then to the shared ones, and
 * a failure becomes an "erreur" line instead of ending the process. "sync" and "quitter" finish
 * later, through queued calls. The session, the active context and the endpoint left by "serveur"
 * last from one command to the next, so "serveur" must come before "code" and "approuver".
 */
#include "scenarios_sync/processus_lan.h"

#include "app/application_services.h"
#include "core/app_settings_service.h"
#include "core/application_start.h"
#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/etablissement_service.h"
#include "core/services_core.h"
#include "core/zelvan_exception.h"
#include "lan/lan_application_lifecycle.h"
#include "lan/lan_application_scope_binding.h"
#include "lan/lan_join_qr_service.h"
#include "lan/lan_production_composition.h"
#include "lan/lan_security_service.h"
#include "lan/services_lan.h"
#include "platform/data_folder_lock.h"
#include "platform/lan_interface_lister.h"
#include "platform/secret_store.h"
#include "scenarios_sync/client_lan.h"
#include "security/auth_session_notifier.h"
#include "security/services_securite.h"
#include "security/utilisateur.h"
#include "security/utilisateur_service.h"
#include "sync_engine/synchronisation_echecs.h"
#include "sync_server/services_serveur_sync.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTextStream>
#include <QUrl>
#include <unistd.h>

namespace zelvan::scenarios {

namespace {

// One stream for the whole process, built at first use. Answers end with Qt::endl, which flushes,
// so a driver reading through a pipe sees each line at once.
QTextStream& sortie() {
    static QTextStream flux(stdout);
    return flux;
}

// Rethrows the stored exception to recover its type, then takes the text each type offers. The
// pointer must not be null, and an exception of neither type passes through to the caller.
QString messageDe(const std::exception_ptr& erreur) {
    try {
        std::rethrow_exception(erreur);
    } catch (const ZelvanException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

// Keeps references to the description and the services, so both must outlive it;
// executerProcessusLan declares the services before it for that reason.
class Processus {
public:
    Processus(const ProcessusLan& p, ApplicationServices& services) : m_p(p), m_services(services) {}

    // Runs one line. Blanks are folded, so "  vendre   P1 2" gives the name "vendre" with the
    // arguments "P1" and "2", and no argument can contain a space. A blank line gets no answer.
    void executer(const QString& ligne) {
        QStringList mots = ligne.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (mots.isEmpty())
            return;
        const QString nom = mots.takeFirst();
        try {
            // The order decides who serves a name: the shared commands are tried only when propre
            // answers false. A joining device's "serveur" therefore reaches them too, and becomes
            // an error if they don't know it.
            if (!propre(nom, mots) && !m_p.communes(m_services, nom, mots))
                throw ArgumentError(QStringLiteral("commande inconnue"));
            // "sync" prints its own "ok" with the result, which may come after this point, and
            // "quitter" ends in the exit of the event loop.
            if (nom != QLatin1String("sync") && nom != QLatin1String("quitter"))
                sortie() << "ok " << nom << Qt::endl;
        } catch (const ZelvanException& e) {
            sortie() << "erreur " << nom << " : " << e.message() << Qt::endl;
        } catch (const std::exception& e) {
            sortie() << "erreur " << nom << " : " << e.what() << Qt::endl;
        }
    }

    // Reached from the command and from the end of input; m_fin makes the second call return, so
    // the lifecycle is disposed once. The loop keeps running until the callback arrives, and the
    // quit is queued so that it runs on the application's thread wherever the callback was called.
    void quitter() {
        if (m_fin)
            return;
        m_fin = true;
        m_services.lan().lifecycle().dispose([] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        });
    }

private:
    // Answers true once the command is handled and false when the name is not its own. Failures
    // leave as exceptions, which executer turns into the "erreur" line.
    bool propre(const QString& nom, const QStringList& a) {
        if (nom == QLatin1String("sync")) {
            // A joining device's runs, asked or scheduled, need someone signed in; the
            // principal device's administrator signs in with "serveur".
            if (!m_p.principal && !m_services.securite().session().value())
                connecter();
            // The scope of the session signed in by the last command, before the run is asked.
            m_services.core().contexte().charger();
            if (LanApplicationScopeBinding* liaison = m_services.lan().liaison())
                liaison->refresh();
            // The answer is printed from the callback, so the lines of a later command may come
            // before it.
            m_services.lan().lifecycle().runNow([](IssueRunSynchronisation issue) {
                QString ligne;
                // With 3 accepted, 0 rejected, 1 conflict and 5 received, this gives "resultat 3 0
                // 1 5", then "ok sync" on the next line. Both are in one string so that no other
                // answer falls between them.
                if (issue.resultat)
                    ligne = QStringLiteral("resultat %1 %2 %3 %4\nok sync")
                                .arg(issue.resultat->acceptedCount)
                                .arg(issue.resultat->rejectedCount)
                                .arg(issue.resultat->conflictCount)
                                .arg(issue.resultat->receivedCount);
                else
                    ligne = QStringLiteral("erreur sync : ") + messageDe(issue.erreur);
                // The text is copied into a queued call so that the shared stream is written from
                // the application's thread, whichever thread delivers the result.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [ligne] { sortie() << ligne << Qt::endl; },
                    Qt::QueuedConnection);
            });
            return true;
        }
        if (nom == QLatin1String("quitter")) {
            quitter();
            return true;
        }
        if (!m_p.principal)
            return false;
        if (nom == QLatin1String("serveur")) {
            connecter();
            // The sign-in has just switched the scope: until that scope's first run, its start is
            // cancelled as stale. It is asked again once the switch is done.
            std::optional<LanHostState> demarre;
            // Tries at most 51 times, with 50 waits of 100 ms between them, so about five seconds
            // of waiting before the cancellation is let through. Any other exception leaves at the
            // first try.
            for (int essai = 0; !demarre; ++essai) {
                try {
                    demarre = m_services.lan().composition().prepareServerForAdministration();
                } catch (const SyncRunCancelled&) {
                    if (essai == 50)
                        throw;
                    // Waits by running events in slices of up to 20 ms: a plain sleep would hold
                    // back the scope's switch that this loop is waiting for.
                    QDeadlineTimer attente(100);
                    while (!attente.hasExpired())
                        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                }
            }
            const LanHostState hote = *demarre;
            m_endpoint = hote.endpoint;
            sortie() << "endpoint " << hote.endpoint << Qt::endl;
            return true;
        }
        if (nom == QLatin1String("code")) {
            LanSecurityService* securite = m_services.lan().composition().securityService();
            if (m_endpoint.isEmpty() || !securite)
                throw StateError(QStringLiteral("Lancer d’abord « serveur »."));
            const qint64 entreprise = m_services.core().contexte().charger().entrepriseId();
            // The request and the code that carries it are made in one call on the server's
            // worker. The call hands back the code, so the locals captured by reference are still
            // alive while it runs.
            const QString code = m_services.serveurSync()->worker().executer([&] {
                const LanPairingRequest demande = securite->createPairingRequest(
                    QStringLiteral("en-attente"), QUrl(m_endpoint), entreprise);
                return LanJoinQrService(*securite).createPayload(demande);
            });
            sortie() << "code " << code << Qt::endl;
            return true;
        }
        if (nom == QLatin1String("approuver")) {
            LanSecurityService* securite = m_services.lan().composition().securityService();
            if (!securite)
                throw StateError(QStringLiteral("Lancer d’abord « serveur »."));
            QSet<qint64> etablissements;
            const qint64 entreprise = m_services.core().contexte().charger().entrepriseId();
            for (const Etablissement& e :
                 m_services.core().etablissements().recupererEtablissements(entreprise))
                if (e.id)
                    etablissements.insert(*e.id);
            // Each pending request receives the whole set of establishments. With none pending the
            // answer is "approuves 0", not an error.
            const int approuves = m_services.serveurSync()->worker().executer([&] {
                int n = 0;
                for (const LanPendingPairing& attente : securite->listPendingPairings()) {
                    securite->approvePairing(etablissements, attente.pairingId);
                    ++n;
                }
                return n;
            });
            sortie() << "approuves " << approuves << Qt::endl;
            return true;
        }
        if (nom == QLatin1String("compte")) {
            // An account of the shop's establishment with that role, its password to change.
            if (a.size() != 2)
                throw ArgumentError(QStringLiteral("compte <login> <code>"));
            connecter();
            const EnterpriseContext contexte = m_services.core().contexte().charger();
            Utilisateur u;
            u.entrepriseId = contexte.entrepriseId();
            u.etablissementId = contexte.etablissementId();
            u.nomComplet = a.at(0);
            u.nomUtilisateur = a.at(0);
            // An unknown role code throws here, before the account is added.
            u.roleId = idRole(a.at(1), contexte.entrepriseId());
            u.dateCreation = QDateTime::currentDateTimeUtc();
            const Utilisateur cree = m_services.securite().utilisateurs().ajouterUtilisateur(
                {contexte.etablissementId()}, QStringLiteral("Passe-2027-scenario"), u);
            sortie() << "compte " << cree.nomUtilisateur << " " << cree.id.value_or(0) << Qt::endl;
            return true;
        }
        if (nom == QLatin1String("role")) {
            if (a.size() != 2)
                throw ArgumentError(QStringLiteral("role <login> <code>"));
            connecter();
            auto db = m_services.database().database();
            const qint64 entreprise = m_services.core().contexte().charger().entrepriseId();
            // The typed login is normalised first because it is compared with the normalised
            // column, and the search stays within the active enterprise.
            const auto ligne = db->firstRow(
                QStringLiteral(
                    "SELECT * FROM utilisateurs WHERE nomUtilisateurNormalise = ? AND entrepriseId = ?"),
                {Utilisateur::normaliserNomUtilisateur(a.at(0)), entreprise});
            if (!ligne)
                throw StateError(QStringLiteral("Compte inconnu : ") + a.at(0));
            // The full row is read back so that only the role differs in what modifierUtilisateur
            // receives.
            Utilisateur u = Utilisateur::fromMap(*ligne);
            u.roleId = idRole(a.at(1), entreprise);
            m_services.securite().utilisateurs().modifierUtilisateur(u);
            return true;
        }
        return false;
    }

    // Finds a role of the enterprise or one shared by all, which has no entrepriseId. The sort key
    // is 0 for the enterprise's own and 1 for a shared one: with id 7 shared and id 12 owned under
    // the same code, 12 wins; with 7 alone, 7 is returned.
    qint64 idRole(const QString& code, qint64 entreprise) {
        const auto role = m_services.database().database()->scalar(
            QStringLiteral(
                "SELECT id FROM roles WHERE code = ? AND (entrepriseId = ? OR entrepriseId IS NULL) "
                "ORDER BY entrepriseId IS NULL LIMIT 1"),
            {code, entreprise});
        if (!role)
            throw StateError(QStringLiteral("Rôle inconnu : ") + code);
        return role->toLongLong();
    }

    // The administrator signs in and the active context is published, as the sign-in does:
    // the scope follows both.
    void connecter() {
        m_p.connecterAdministrateur(m_services);
        m_services.core().contexte().charger();
    }

    const ProcessusLan& m_p;
    ApplicationServices& m_services;
    // Empty until "serveur" has succeeded; "code" puts it in the pairing request.
    QString m_endpoint;
    bool m_fin = false;
};

} // namespace

// Needs a QCoreApplication already built. Returns 1 when the folder can't be locked, otherwise the
// event loop's exit code. The lock is declared first so that it is released last, after the
// services are destroyed.
int executerProcessusLan(const ProcessusLan& p) {
    std::unique_ptr<DataFolderLock> verrou;
    try {
        verrou = ApplicationStart::verrouillerDossierDonnees(p.dossier);
    } catch (const ZelvanException& e) {
        QTextStream(stderr) << e.message() << Qt::endl;
        return 1;
    }
    ApplicationServices::Options options;
    options.emplacement.applicationSupportFolder = p.dossier;
    options.emplacement.defaultFolder = p.dossier;
    options.emplacement.appData = std::optional<QString>{};
    options.appareilPrincipal = p.principal;
    options.secrets = std::shared_ptr<SecretStore>(secretsDeTest(p.dossier).release());
    // 127.0.0.1 only: the processes of a check never reach the machine's network.
    options.interfaces = FixedLanInterfaceLister::loopbackOnly();
    // Gives 0 when the variable is unset or is not a number.
    options.portServeur = static_cast<quint16>(qEnvironmentVariableIntValue("ZELVAN_SCENARIO_PORT"));
    ApplicationServices services(std::move(options));
    services.lan().lierApplication();
    Processus processus(p, services);

    // Commands arrive on standard input, read as the event loop runs, so that the scope's
    // switches and the runs' answers go on between two commands.
    QByteArray tampon;
    QSocketNotifier lecteur(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&lecteur, &QSocketNotifier::activated, [&] {
        char bloc[4096];
        const ssize_t lus = ::read(STDIN_FILENO, bloc, sizeof bloc);
        // Zero is the end of input and a negative value a failed read. The notifier is switched
        // off because a closed input stays readable and would fire without end.
        if (lus <= 0) {
            lecteur.setEnabled(false);
            processus.quitter();
            return;
        }
        tampon.append(bloc, lus);
        qsizetype fin = 0;
        // A read may hold several lines or part of one: "etat\nsy" runs "etat" and keeps "sy"
        // until "nc\n" arrives. Decoding whole lines keeps a character split between two reads
        // intact. The line is removed before it runs, because a command that processes events can
        // enter this handler again.
        while ((fin = tampon.indexOf('\n')) >= 0) {
            const QString ligne = QString::fromUtf8(tampon.left(fin));
            tampon.remove(0, fin + 1);
            processus.executer(ligne);
        }
    });
    sortie() << "pret " << (p.principal ? "principal" : "poste") << Qt::endl;
    return QCoreApplication::exec();
}

} // namespace zelvan::scenarios
