/*
 * Builds two complete applications in one process and walks them through their LAN pages, from no
 * link at all to a paired state and then a revoked one. Each Installation owns its data folder,
 * its services and the windows it opened, while the module entries and the discovery registry are
 * shared. The test alternates between the server page and the join page, acting on widgets found
 * by object name and waiting for each page to report its new state. Database rows on both sides
 * are then compared with what the pages showed. Each step builds on the one before, so a missing
 * page, card or dialog ends the test with an ASSERT.
 */
#include "app/application_services.h"
#include "app/entrees_modules_application.h"
#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/services_core.h"
#include "core/settings_store.h"
#include "lan/lan_application_lifecycle.h"
#include "lan/lan_context_adoption_service.h"
#include "lan/services_lan.h"
#include "lan/ui/lan_join_client_page.h"
#include "lan/ui/lan_server_pairing_page.h"
#include "platform/in_process_lan_discovery_backend.h"
#include "platform/lan_interface_lister.h"
#include "platform/secret_store.h"
#include "security/auth_session_notifier.h"
#include "security/services_securite.h"
#include "support/attente.h"
#include "support/pages_de_test.h"
#include "support/session_de_test.h"
#include "support/test_database.h"
#include "sync_engine/synchronisation_mode.h"
#include "sync_engine/synchronisation_resilience_scheduler.h"
#include "sync_engine/synchronisation_statut.h"
#include "sync_server/services_serveur_sync.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/forms/champ_multiligne.h"
#include "ui/lists/list_tile_card.h"
#include "ui/module_entries.h"

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>

using namespace zelvan;
using namespace zelvan::test;

namespace {

// One installation as the program builds it, on a data folder of its own: the in-memory secure
// storage, 127.0.0.1 alone for its server on a free port, and the discovery registry the two
// installations share in place of the network.
struct Installation {
    // The database file must be in place before the services are built on its location, and the
    // context must be loaded before the session, which is made from its ids.
    Installation(const EntreesModules& modules, std::shared_ptr<InProcessLanDiscoveryRegistry> registre) {
        // When captures are asked for, the folder survives the run so its databases can be
        // inspected; the test then prints both paths.
        if (!qEnvironmentVariableIsEmpty("ZELVAN_CAPTURES"))
            dossier.setAutoRemove(false);
        const DatabaseLocation emplacement = TestDatabase::emplacement(dossier.path());
        TestDatabase::copierModele(emplacement);
        ApplicationServices::Options options;
        options.emplacement = emplacement;
        // Kept as a plain pointer, so the modules passed in have to outlive this object.
        options.modules = &modules;
        options.appareilPrincipal = true;
        options.secrets = std::make_shared<SecretStoreMemoire>();
        options.interfaces = FixedLanInterfaceLister::loopbackOnly();
        // Port 0 lets the system choose, so the two installations never compete for one port.
        options.portServeur = 0;
        // The shared pointer is captured by value, which keeps the registry alive as long as this
        // factory. Each call builds a new backend on that same registry.
        options.decouverte = [registre]() -> std::unique_ptr<LanDiscoveryBackend> {
            return std::make_unique<InProcessLanDiscoveryBackend>(registre);
        };
        racine = std::make_unique<ApplicationServices>(std::move(options));
        racine->lan().lierApplication();
        const EnterpriseContext contexte = racine->core().contexte().charger();
        entreprise = contexte.entrepriseId();
        etablissement = contexte.etablissementId();
        // Signs in with the two settings permissions and the single establishment of the loaded
        // context; the pairing walk has to work with no more than that.
        racine->securite().session().setValue(
            sessionDeTest(entreprise, {etablissement},
                          {QStringLiteral("parametres.voir"), QStringLiteral("parametres.modifier")}));
        // Lets work queued by the sign-in run before a caller opens a page.
        QCoreApplication::processEvents();
    }
    // Windows go first because they were opened on the services' pages, then the session ends. The
    // event loop turns after each step so that deferred work finishes while the services still
    // exist; they are destroyed after this body.
    ~Installation() {
        fenetres.clear();
        laisserTourner(50);
        racine->securite().session().setValue(std::nullopt);
        laisserTourner(50);
    }

    // What the settings hub's card `identifiant` opens, shown at 1024x768.
    QWidget* ouvrir(const QString& identifiant) {
        // Stops at the first matching card. An unknown identifier and an entry that opens nothing
        // both give nullptr, so callers assert on the result.
        for (const EntreeModule& e : racine->pages().modules->reglages())
            if (e.identifiant == identifiant) {
                // The window belongs to fenetres; the pointer handed back is a borrowed one, good
                // until this installation is destroyed.
                fenetres.emplace_back(e.ouvrir(racine->pages(), nullptr));
                QWidget* w = fenetres.back().get();
                if (!w)
                    return nullptr;
                w->resize(1024, 768);
                w->show();
                return w;
            }
        return nullptr;
    }

    // The query runs through the database's worker, not directly on the calling thread. When there
    // is no value the result is an invalid QVariant, which reads as an empty string or 0 in the
    // comparisons.
    QVariant valeur(const QString& sql, const QVariantList& args = {}) {
        return racine->database().worker().executer(
            [&] { return racine->database().database()->scalar(sql, args).value_or(QVariant()); });
    }
    // Same reading on the server database, through that database's own worker. It needs an
    // installation whose server services exist, since the pointer is dereferenced at once.
    QVariant valeurServeur(const QString& sql, const QVariantList& args = {}) {
        ServicesServeurSync& serveur = *racine->lan().serveur();
        return serveur.worker().executer(
            [&] { return serveur.database().database()->scalar(sql, args).value_or(QVariant()); });
    }

    // One synchronisation of the signed-in scope, as the scheduler runs it.
    IssueRunSynchronisation synchroniser() {
        // The promise lives on this stack frame and the callback writes to it by reference, so the
        // method must not return before the run has ended.
        std::promise<IssueRunSynchronisation> fini;
        std::future<IssueRunSynchronisation> issue = fini.get_future();
        LanApplicationLifecycle* cycle = &racine->lan().lifecycle();
        // Using the lifecycle as context object makes the call run on the thread that object lives
        // in.
        QMetaObject::invokeMethod(cycle, [cycle, &fini] {
            cycle->runNow([&fini](IssueRunSynchronisation i) { fini.set_value(std::move(i)); });
        });
        // Polling with a zero timeout never blocks, so the waiting loop keeps control between two
        // looks. After a timeout the failure is recorded and get() below still waits for the
        // callback, which keeps the promise alive for it.
        EXPECT_TRUE(attendre(
            [&] { return issue.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
        return issue.get();
    }

    // Declared first and therefore destroyed last, after the services that have their database
    // files in it.
    QTemporaryDir dossier;
    std::unique_ptr<ApplicationServices> racine;
    qint64 entreprise = 0;
    qint64 etablissement = 0;
    std::vector<std::unique_ptr<QWidget>> fenetres;
};

} // namespace

// The whole pairing of two installations through their two pages: the principal device's
// administrator opens "Configurer le serveur LAN" and adds a device, the joining device finds
// it, takes the pasted code, both screens show the same confirmation code, the approval for
// the first establishment leads to "Ce poste est prêt"; after "Révoquer", the joining
// device's next run fails with the revocation.
TEST(LanPagesBoutEnBout, TwoInstallationsPairThroughTheirPagesAndARevocationStopsTheJoiningOne) {
    // Declared before both installations because they keep a pointer to it.
    EntreesModules modules;
    enregistrerEntreesModules(modules);
    auto registre = std::make_shared<InProcessLanDiscoveryRegistry>();
    // h plays the principal device and a the joining one. Both are built with the same options;
    // the page opened on each decides its part.
    Installation h(modules, registre);
    Installation a(modules, registre);
    if (h.dossier.autoRemove() == false)
        std::printf("dossiers : h=%s a=%s\n", qPrintable(h.dossier.path()), qPrintable(a.dossier.path()));

    QWidget* ouverture = h.ouvrir(QStringLiteral("settings-entry-lan-server"));
    ASSERT_NE(ouverture, nullptr);
    // The opened window is not the pairing page itself. The page appears inside it at some later
    // moment, so the search is repeated until it succeeds.
    LanServerPairingPage* serveur = nullptr;
    ASSERT_TRUE(attendre([&] { return (serveur = ouverture->findChild<LanServerPairingPage*>()) != nullptr; },
                         30000));
    ASSERT_TRUE(attendre([&] { return !serveur->refreshing(); }));
    verifierNomsAccessibles(serveur);
    capturer(ouverture, QStringLiteral("walk-h-pairing-empty"));
    cliquer(serveur, QStringLiteral("lan-pairing-add"));
    ASSERT_TRUE(attendre([&] { return !serveur->joinCode().isEmpty(); }));
    // The endpoint is readable in the code, and loopback is the one interface this installation
    // was given.
    EXPECT_TRUE(serveur->joinCode().contains(QStringLiteral("127.0.0.1")));
    capturer(ouverture, QStringLiteral("walk-h-code-shown"));

    // Unlike the server entry, this one returns the page itself, hence the cast instead of a
    // search among children.
    auto* rejoindre = qobject_cast<LanJoinClientPage*>(a.ouvrir(QStringLiteral("settings-entry-lan-join")));
    ASSERT_NE(rejoindre, nullptr);
    // Gives the page time to start its search; otherwise the wait below could be satisfied by a
    // page that is not busy yet.
    laisserTourner(20);
    ASSERT_TRUE(attendre([&] { return !rejoindre->busy(); }, 15000));
    ASSERT_EQ(rejoindre->servers().size(), 1) << rejoindre->message().toStdString();
    EXPECT_EQ(rejoindre->message(),
              "Poste principal trouvé. Scannez ou collez son code d’association sécurisé.");
    capturer(rejoindre, QStringLiteral("walk-a-found"));

    // Setting the text stands for pasting: the code goes from one page to the other with no other
    // channel.
    rejoindre->findChild<ChampMultiligne*>(QStringLiteral("lan-join-code"))->setText(serveur->joinCode());
    cliquer(rejoindre, QStringLiteral("lan-join-claim"));
    // The claim reaches the server page through its change listener, without a refresh.
    ASSERT_TRUE(
        attendre([&] { return serveur->pending().size() == 1 && serveur->pendingCardsShown(); }, 15000));
    ASSERT_TRUE(attendre([&] { return !rejoindre->confirmationCode().isEmpty(); }));
    EXPECT_EQ(serveur->pending().first().confirmationCode, rejoindre->confirmationCode());
    capturerEnAttente(rejoindre, QStringLiteral("walk-a-waiting"));
    capturer(ouverture, QStringLiteral("walk-h-pending"));

    // Only the first establishment is granted.
    for (QCheckBox* coche : serveur->findChildren<QCheckBox*>())
        if (coche->objectName() != QStringLiteral("lan-pairing-establishment-%1").arg(h.etablissement))
            coche->setChecked(false);
    // Confirms that the loop left exactly one box ticked, since the approval grants what is
    // selected here.
    EXPECT_EQ(serveur->selectedEstablishments(), QSet<qint64>{h.etablissement});
    ListTileCard* carte = serveur->findChild<ListTileCard*>(QStringLiteral("lan-pairing-request"));
    ASSERT_NE(carte, nullptr);
    cliquer(carte, QStringLiteral("lan-pairing-approve"));
    // Nothing more is clicked on the joining page: it learns of the approval, completes the
    // pairing and prepares itself on its own, hence the long limit.
    ASSERT_TRUE(attendre([&] { return !rejoindre->busy(); }, 90000)) << rejoindre->message().toStdString();
    EXPECT_TRUE(rejoindre->ready()) << rejoindre->message().toStdString();
    EXPECT_EQ(rejoindre->message(), "Ce poste est prêt");
    verifierNomsAccessibles(rejoindre);
    capturer(rejoindre, QStringLiteral("walk-a-ready"));

    // The principal device's rows: the request completed under its claim secret's hash, the
    // device active for the first establishment.
    const QString appareil =
        h.valeurServeur("SELECT deviceId FROM lan_devices WHERE deviceId LIKE 'sha256:%'").toString();
    // The LIKE above tests the prefix alone; this demands 64 lowercase hexadecimal digits after
    // it.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^sha256:[0-9a-f]{64}$")).match(appareil).hasMatch())
        << appareil.toStdString();
    EXPECT_EQ(
        h.valeurServeur("SELECT COUNT(*) FROM lan_pairing_requests WHERE deviceId = ? AND consumedAtUtc IS "
                        "NOT NULL AND approvedAtUtc IS NOT NULL AND claimSecretHash IS NOT NULL",
                        {appareil})
            .toInt(),
        1);
    EXPECT_EQ(h.valeurServeur("SELECT status FROM lan_devices WHERE deviceId = ?", {appareil}).toString(),
              "active");
    // The concatenation turns the whole set into one string: with a single grant for id 4 it reads
    // "4", while a second grant would add a comma and another id and fail.
    EXPECT_EQ(h.valeurServeur("SELECT GROUP_CONCAT(etablissementId) FROM lan_device_establishments WHERE "
                              "deviceId = ?",
                              {appareil})
                  .toString(),
              QString::number(h.etablissement));
    // The joining device's: bound to the principal device's server id, in hybride mode.
    const QString uuid = a.valeur("SELECT uuid FROM entreprises WHERE id = ?", {a.entreprise}).toString();
    const QString serverId = h.valeurServeur("SELECT serverId FROM lan_server_identity").toString();
    // The binding is stored under the enterprise's uuid, not its local row id, and its value must
    // be the server id read from the other installation.
    EXPECT_EQ(
        a.valeur("SELECT valeur FROM parametres WHERE cle = ?", {LanContextAdoptionService::bindingKey(uuid)})
            .toString(),
        serverId);
    // The mode is kept per enterprise and establishment, so the key is built from both ids.
    EXPECT_EQ(a.valeur("SELECT valeur FROM parametres WHERE cle = ?",
                       {SynchronisationSettingsService::cle(a.entreprise, a.etablissement)})
                  .toString(),
              "hybride");
    // Its accounts are the principal device's to manage from now on.
    EXPECT_TRUE(a.racine->securite().comptesGeresAilleurs());
    EXPECT_FALSE(h.racine->securite().comptesGeresAilleurs());

    // "Révoquer", confirmed: the joining device's next run is refused and says so.
    ASSERT_TRUE(attendre([&] {
        // isVisibleTo asks whether the card would show within the page, whatever the state of the
        // windows above it.
        for (auto* c : serveur->findChildren<ListTileCard*>(QStringLiteral("lan-pairing-device")))
            if (c->isVisibleTo(serveur))
                return true;
        return false;
    }));
    ListTileCard* appareilCarte = serveur->findChild<ListTileCard*>(QStringLiteral("lan-pairing-device"));
    capturer(ouverture, QStringLiteral("walk-h-paired"));
    cliquer(appareilCarte, QStringLiteral("lan-pairing-revoke"));
    ConfirmationDialog* question = nullptr;
    // The dialog is a window of its own, so it is looked for among the top-level widgets. The
    // click has already returned while the question is open, which is what lets the test press its
    // button.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<ConfirmationDialog*>(w);
            d && d->isVisible() && d->objectName() == QStringLiteral("lan-pairing-revoke-dialog"))
            question = d;
    ASSERT_NE(question, nullptr);
    capturer(ouverture, QStringLiteral("walk-h-revoke"), question);
    question->boutonConfirmer()->click();
    // The revocation is not finished when the click returns, so the row is polled until it
    // changes.
    ASSERT_TRUE(attendre([&] {
        return h.valeurServeur("SELECT status FROM lan_devices WHERE deviceId = ?", {appareil}).toString() ==
               QLatin1String("revoked");
    }));
    EXPECT_FALSE(
        h.valeurServeur("SELECT revokedAtUtc FROM lan_devices WHERE deviceId = ?", {appareil}).isNull());

    // The server is still running at this point, so the run fails on the refusal and not on an
    // absent server.
    const IssueRunSynchronisation suivante = a.synchroniser();
    ASSERT_TRUE(suivante.erreur);
    // Compares the text a user would read, which ties the error raised by the run to its
    // presentation.
    EXPECT_EQ(
        SynchronisationMessagePresenter::presenterErreur(suivante.erreur).texte,
        "Ce poste n’est plus autorisé à synchroniser. Contactez un administrateur de votre entreprise.");
}
