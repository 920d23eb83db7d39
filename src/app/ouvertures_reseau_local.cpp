/*
 * Builds the two local-network pages: one for the device that runs the LAN server, one for a
 * device that joins it. Both entry functions return null when the services they need are absent,
 * so callers must test the result. The server page opens on a waiting text, has the server
 * prepared on the synchronisation thread, then returns to the application's thread to show either
 * the pairing page or the error. The join page needs no such wait: it is wired at once from a
 * shared stack of LAN services, which its setup keeps alive.
 */
#include "app/ouvertures_reseau_local.h"

#include "core/app_settings_service.h"
#include "core/horloge.h"
#include "lan/empreinte_appareil_service.h"
#include "lan/lan_application_lifecycle.h"
#include "lan/lan_paired_devices.h"
#include "lan/lan_production_composition.h"
#include "lan/services_lan.h"
#include "lan/ui/lan_join_client_page.h"
#include "lan/ui/lan_server_pairing_page.h"
#include "platform/lan_interface_lister.h"
#include "security/services_securite.h"
#include "sync_engine/services_sync_engine.h"
#include "sync_engine/synchronisation_echecs.h"
#include "sync_server/services_serveur_sync.h"
#include "ui/background_task.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/page.h"
#include "ui/page_services.h"
#include "ui/theme/styled_label.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSysInfo>
#include <QThread>
#include <QVBoxLayout>

namespace zelvan {

namespace {

// Turns Qt's kernel name into a platform name: "winnt" gives "windows" and "darwin" gives "macos".
// Other kernels keep their own name, so a Linux device is "linux" and its join page gets the
// device name "ZelVan linux".
QString nomPlateforme() {
    const QString noyau = QSysInfo::kernelType();
    if (noyau == QLatin1String("winnt"))
        return QStringLiteral("windows");
    if (noyau == QLatin1String("darwin"))
        return QStringLiteral("macos");
    return noyau;
}

// The pairing page once the principal device's server runs: the start may take a while (the
// identity, the listener), so it runs on the sync thread while this page says so; then the
// pairing page takes its place, or the start's failure does.
class OuvertureServeurLan : public Page {
public:
    explicit OuvertureServeurLan(PageServices& s) : m_s(s) {
        setObjectName(QStringLiteral("lan-server-opening"));
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_attente = new ZelvanModuleScaffold;
        auto* corps = new QWidget;
        auto* colonne = new QVBoxLayout(corps);
        colonne->setContentsMargins(24, 24, 24, 24);
        m_texte = new StyledLabel({}, StyledLabel::Role::Secondaire);
        m_texte->setObjectName(QStringLiteral("lan-server-opening-message"));
        m_texte->setWordWrap(true);
        colonne->addWidget(m_texte);
        colonne->addStretch(1);
        m_attente->setBody(corps);
        m_layout->addWidget(m_attente);
        connectRetranslation();
        demarrer();
    }

protected:
    void retranslate() override {
        m_attente->setTitle(selon("Réseau local • Serveur", "Local network • Server"));
        // An empty m_erreur means the start has not failed. A stored error is shown again as it
        // was worded, so it does not follow a change of language.
        if (m_erreur.isEmpty())
            m_texte->setText(selon("Démarrage du serveur LAN…", "Starting the LAN server…"));
        else
            m_texte->setText(m_erreur);
    }

private:
    // What the sync thread hands back in one piece: the prepared server's state and this device's
    // identifier, both read there so that montrer only has to use them.
    struct Demarre {
        LanHostState etat;
        QString appareil;
    };

    void demarrer() {
        ServicesLan* lan = m_s.lan;
        QThread* fil = m_s.syncEngine ? m_s.syncEngine->threadSynchronisation() : nullptr;
        if (!lan || !lan->serveur() || !fil) {
            m_erreur = selon("Le serveur LAN n’est pas disponible sur cet appareil.",
                             "The LAN server is not available on this device.");
            return;
        }
        // A parentless object, as moveToThread requires, whose only role is to give the queued
        // call a receiver living on the sync thread.
        auto* executant = new QObject;
        executant->moveToThread(fil);
        // The user may close the page while the server starts. The guarded pointer then becomes
        // null, where a captured "this" would dangle.
        QPointer<OuvertureServeurLan> page(this);
        QMetaObject::invokeMethod(
            executant,
            [executant, lan, page] {
                // Exactly one of these two is set when the try block ends, which is why the reply
                // may dereference demarre once erreur is found null. The exception is carried as a
                // pointer because it must not escape into the sync thread's event loop.
                std::optional<Demarre> demarre;
                std::exception_ptr erreur;
                try {
                    demarre = Demarre{lan->composition().prepareServerForAdministration(),
                                      lan->reglages().identifiantAppareil()};
                } catch (...) {
                    erreur = std::current_exception();
                }
                executant->deleteLater();
                // Widgets may only be touched on the GUI thread, so the reply is queued to the
                // application object, which lives there. The page is tested inside that call, on
                // the thread that destroys it.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [page, demarre, erreur] {
                        if (!page)
                            return;
                        if (erreur)
                            page->echouer(erreur);
                        else
                            page->montrer(*demarre);
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }

    void echouer(std::exception_ptr erreur) {
        m_erreur = BackgroundTask::message(erreur);
        m_texte->setRole(StyledLabel::Role::Erreur);
        m_texte->setText(m_erreur);
    }

    // Runs only after a successful start, so the LAN services and the server that demarrer checked
    // are dereferenced without another test.
    void montrer(const Demarre& demarre) {
        ServicesLan& lan = *m_s.lan;
        ServicesServeurSync& serveur = *lan.serveur();
        m_lecteur = std::make_unique<LanPairedDeviceReader>(serveur.database());
        LanServerPairingPageSetup d;
        d.securityService = demarre.etat.securityService;
        d.deviceReader = m_lecteur.get();
        d.serverWorker = &serveur.worker();
        d.serverEndpoint = QUrl(demarre.etat.endpoint);
        LanInterfaceLister* interfaces = &lan.interfaces();
        // The addresses are listed at each call, not captured now, so a network change can show
        // while the page is open.
        d.listAddresses = [interfaces] { return interfaces->serverCandidates(); };
        for (auto it = demarre.etat.establishmentNames.cbegin(); it != demarre.etat.establishmentNames.cend();
             ++it)
            d.establishmentNames << qMakePair(it.key(), it.value());
        d.statusLabel = selon("Serveur LAN actif", "LAN server active");
        d.hostDeviceId = demarre.appareil;
        d.clock = &m_s.horloge;
        m_layout->removeWidget(m_attente);
        m_attente->deleteLater();
        m_layout->addWidget(buildServerPage(std::move(d), m_s.securite.contexteSecurite()));
    }

    PageServices& m_s;
    QVBoxLayout* m_layout = nullptr;
    ZelvanModuleScaffold* m_attente = nullptr;
    StyledLabel* m_texte = nullptr;
    QString m_erreur;
    // Null until montrer creates it. The page owns the reader because the pairing setup receives
    // only a raw pointer.
    std::unique_ptr<LanPairedDeviceReader> m_lecteur;
};

} // namespace

QWidget* pageRejoindreServeur(PageServices& s) {
    if (!s.lan || !s.syncEngine || !s.syncEngine->threadSynchronisation())
        return nullptr;
    ServicesLan& lan = *s.lan;
    std::shared_ptr<LanJoinStack> pile = lan.pileRejoindre();
    LanJoinClientPageSetup d;
    d.join = pile->join.get();
    d.discovery = pile->discovery.get();
    d.adoption = pile->adoption.get();
    d.pairings = &lan.pairings();
    d.settings = s.syncEngine->reglagesSynchronisation();
    // A raw pointer is enough in the closure below, since the fingerprint service belongs to the
    // stack that d.owner holds.
    EmpreinteAppareilService* empreinte = pile->fingerprint.get();
    d.deviceId = [empreinte] { return empreinte->calculer(); };
    d.deviceName = QStringLiteral("ZelVan ") + nomPlateforme();
    // The first synchronisation goes through the scope's scheduler, as every later one; it
    // fails when the principal device refused events or reported conflicts.
    LanApplicationLifecycle* cycle = &lan.lifecycle();
    d.onContextAdopted = [cycle](std::function<void(std::exception_ptr)> fin) {
        cycle->runNow([fin](IssueRunSynchronisation issue) {
            if (issue.erreur) {
                fin(issue.erreur);
                return;
            }
            // A run can end without an exception and still leave events behind. With 0 rejected
            // and 2 conflicts, for instance, fin receives an exception reading "0 rejet(s), 2
            // conflit(s)" and the adoption is not reported as a success.
            if (issue.resultat && (issue.resultat->rejectedCount > 0 || issue.resultat->conflictCount > 0)) {
                fin(std::make_exception_ptr(
                    ZelvanException(QStringLiteral("Première synchronisation : %1 rejet(s), %2 conflit(s).")
                                        .arg(issue.resultat->rejectedCount)
                                        .arg(issue.resultat->conflictCount))));
                return;
            }
            fin(nullptr);
        });
    };
    d.thread = s.syncEngine->threadSynchronisation();
    d.clock = &s.horloge;
    // Shares ownership of the stack, since join, discovery, adoption and the fingerprint closure
    // above all point into it without owning it.
    d.owner = pile;
    return new LanJoinClientPage(std::move(d), s.securite.contexteSecurite());
}

// Needs only the LAN services and their server part. The sync thread is not tested here but in
// demarrer, which starts nothing without it.
QWidget* pageServeurLan(PageServices& s) {
    if (!s.lan || !s.lan->serveur())
        return nullptr;
    return new OuvertureServeurLan(s);
}

} // namespace zelvan
