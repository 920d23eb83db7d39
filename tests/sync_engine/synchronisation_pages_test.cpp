/*
 * Drives the synchronisation pages, the status chip, the joining device's users page and the
 * dashboard's title bar on top of the application's real service root. A test usually publishes
 * the rights, writes the mode and the rows into the database, then pushes a page on the navigator
 * and lets the pending tasks finish before reading widgets by object name. Runs are replaced by
 * one that the test answers by hand, on the scheduler's thread, so the busy states can be
 * observed. What a page shows is then compared with what the tables hold, and captures are taken
 * along the way.
 */
#include "app/application_services.h"
#include "core/permission_refusee_exception.h"
#include "core/settings_store.h"
#include "dashboard/ui/dashboard_page.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"
#include "security/ui/acces_refuse_page.h"
#include "security/ui/utilisateurs_page.h"
#include "support/horloge_fixe.h"
#include "support/pages_de_test.h"
#include "sync/sync_failure.h"
#include "sync_engine/conflits_synchronisation.h"
#include "sync_engine/file_synchronisation.h"
#include "sync_engine/services_sync_engine.h"
#include "sync_engine/synchronisation_mode.h"
#include "sync_engine/synchronisation_resilience_scheduler.h"
#include "sync_engine/synchronisation_service.h"
#include "sync_engine/synchronisation_statut.h"
#include "sync_engine/ui/synchronisation_conflicts_page.h"
#include "sync_engine/ui/synchronisation_outbox_page.h"
#include "sync_engine/ui/synchronisation_page.h"
#include "sync_engine/ui/synchronisation_status_indicator.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/action_menu_button.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/filter_chips.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/module_entries.h"
#include "ui/navigator.h"
#include "ui/page_services.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMutex>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

using test::capturer;

const QString droitParametres = QStringLiteral("parametres.modifier");

// Changes the language of the shared root and not of one widget, so a test that switches to
// English puts French back before going on.
void langue(const char* code) {
    test::servicesCourants().core().reglages().languageNotifier().setValue(QString::fromLatin1(code));
}

// Just the status is chosen; the other fields keep their defaults, which is enough to draw a chip.
EtatSynchronisationUx etatUx(StatutSynchronisationUx statut) {
    EtatSynchronisationUx e;
    e.statut = statut;
    return e;
}

// Written by hand: a status added to the enumeration appears in the captures only once it is added
// here.
const QList<StatutSynchronisationUx> tousLesStatuts{StatutSynchronisationUx::Local,
                                                    StatutSynchronisationUx::Connexion,
                                                    StatutSynchronisationUx::Synchronisation,
                                                    StatutSynchronisationUx::Synchronise,
                                                    StatutSynchronisationUx::DonneesEnAttente,
                                                    StatutSynchronisationUx::Indisponible,
                                                    StatutSynchronisationUx::EnRetard,
                                                    StatutSynchronisationUx::AttentionRequise,
                                                    StatutSynchronisationUx::Bloque};

// A run the test ends by hand: each start is held until `terminer` answers it on the sync
// thread, as a real exchange would answer later.
class RunRetenu : public ExecutionSynchronisation {
public:
    // Called on the scheduler's thread while the test polls from its own, so the callback and the
    // counter share one mutex. A start made before the previous one is answered would replace the
    // held callback.
    void lancer(std::function<void(IssueRunSynchronisation)> fin) override {
        QMutexLocker verrou(&m_mutex);
        m_fin = std::move(fin);
        ++m_lancements;
    }
    int lancements() {
        QMutexLocker verrou(&m_mutex);
        return m_lancements;
    }
    bool enAttente() {
        QMutexLocker verrou(&m_mutex);
        // A held callback is the sign that a run is under way; `terminer` clears it.
        return static_cast<bool>(m_fin);
    }
    // Answers the held start on the thread of `planificateur`, where the run lives.
    void terminer(QObject* planificateur, IssueRunSynchronisation issue) {
        // The callback is taken out under the lock but called after its release. If the answer led
        // straight to a new `lancer`, a lock still held would block it for good, as the mutex is
        // not recursive.
        std::function<void(IssueRunSynchronisation)> fin;
        {
            QMutexLocker verrou(&m_mutex);
            fin = std::move(m_fin);
            // A moved-from std::function is left in an unspecified state, so it is emptied
            // explicitly for `enAttente` to answer false.
            m_fin = nullptr;
        }
        // A failed assertion leaves this function and not the calling test, which goes on with the
        // failure recorded.
        ASSERT_TRUE(fin);
        // Blocks until the answer has been handled on the other thread, so the caller can go on at
        // once. It would deadlock if `planificateur` lived on the calling thread.
        QMetaObject::invokeMethod(
            planificateur, [fin, issue] { fin(issue); }, Qt::BlockingQueuedConnection);
    }

private:
    QMutex m_mutex;
    std::function<void(IssueRunSynchronisation)> m_fin;
    int m_lancements = 0;
};

class SynchronisationPagesTest : public ::testing::Test {
protected:
    SynchronisationPagesTest() {
        langue("fr");
        // One minute on screen, so that a message is still there when an assertion or a capture
        // comes to read it.
        MessageBar::setDisplayDurationMs(60000);
        pile.resize(1024, 768);
        // A blank page at the bottom of the stack, so the page under test can be popped and leave
        // something beneath it.
        navigateur.push(new QWidget);
        pile.show();
    }
    // Pages are deleted here, while the navigator, the projection and the services they use still
    // exist. Taking a widget out of the stack does not delete it, hence the explicit delete. The
    // session is emptied last, when no page of the stack is left to react to it.
    ~SynchronisationPagesTest() override {
        while (pile.count() > 0) {
            QWidget* w = pile.widget(0);
            pile.removeWidget(w);
            delete w;
        }
        test::servicesCourants().securite().session().setValue(std::nullopt);
    }

    ApplicationServices& racine() { return test::servicesCourants(); }
    DatabaseConnection& db() { return *racine().database().database(); }
    ServicesSyncEngine& moteur() { return racine().syncEngine(); }
    SynchronisationService& facade() { return *moteur().synchronisation(); }
    SecurityContextService& securite() { return racine().securite().contexteSecurite(); }

    // Writes the key of entreprise 1, establishment 1 straight into the store, without the
    // service's check of the right, so a cashier's test can start in any mode. Call it before the
    // page is opened, since the page reads the mode when it loads.
    void mode(ModeSynchronisation m) {
        SettingsStore::ecrire(db(), SynchronisationSettingsService::cle(1, 1),
                              ModeSynchronisationLibelle::nom(m), QStringLiteral("d"));
    }

    // Returns the row's id. The creation minute is the counter modulo 60 on two digits: the 7th
    // event gets 08:07 and the 60th gets 08:00 again. Over a long queue the id, not the time,
    // gives the order of insertion. An empty error is stored as NULL.
    qint64 evenement(const QString& statut, const QString& erreur = {}, int tentatives = 0) {
        ++m_n;
        return db().rawInsert(
            QStringLiteral(
                "INSERT INTO sync_outbox (eventId, entityType, entityId, operation, payload, status, "
                "attemptCount, entrepriseId, etablissementId, localVersion, createdAtUtc, updatedAtUtc, "
                "lastError, sourceDeviceId) VALUES (?, 'customer', ?, 'update', '{}', ?, ?, 1, 1, 1, ?, ?, "
                "?, "
                "'dev')"),
            {QStringLiteral("ev-%1").arg(m_n), QStringLiteral("c%1").arg(m_n), statut, tentatives,
             QStringLiteral("2027-01-15T08:%1:00.000000Z").arg(m_n % 60, 2, 10, QLatin1Char('0')),
             QStringLiteral("2027-01-15T08:00:00.000000Z"),
             erreur.isEmpty() ? QVariant() : QVariant(erreur)});
    }

    // The least a page needs: the empty functions stand for features the device does not have, and
    // a test fills those it wants before opening. `projection` is passed as a raw pointer, so it
    // must be made before this call or the page gets null.
    SynchronisationPage::Dependances dependances() {
        return SynchronisationPage::Dependances{.service = facade(),
                                                .autorisations = securite(),
                                                .horloge = racine().horloge(),
                                                .projection = projection.get(),
                                                .file = moteur().fileSynchronisation(),
                                                .pageReseauLocal = {},
                                                .appareilPrincipal = false,
                                                .pageConflits = {},
                                                .initialiserServeur = {},
                                                .rapprocher = {}};
    }

    // The stack takes the page and the fixture's destructor deletes it. The page loads its state
    // in the background, so the pending tasks are finished before it is handed back.
    SynchronisationPage* ouvrir(SynchronisationPage::Dependances d) {
        auto* page = new SynchronisationPage(std::move(d));
        navigateur.push(page);
        test::finirTaches();
        return page;
    }

    // The page rebuilds its content on each change; the content it replaced goes at the next
    // turn of the event loop, and must not be found meanwhile.
    template <typename T = QWidget> T* trouver(const QString& nom) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QWidget* courante = navigateur.current();
        return courante ? courante->findChild<T*>(nom) : nullptr;
    }
    // Runs the deferred deletions first, as `trouver` does, or the click could land on a button
    // that has already been replaced.
    void cliquer(const QString& nom) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        test::cliquer(navigateur.current(), nom);
    }
    // False for a hidden widget and for one that does not exist, so a negative check accepts both.
    // Visibility is taken relative to the current page.
    bool visible(const QString& nom) {
        QWidget* w = trouver(nom);
        return w && w->isVisibleTo(navigateur.current());
    }
    // No bar on the stack reads as an empty message.
    QString barre() {
        MessageBar* bar = MessageBar::of(&pile, false);
        return bar ? bar->message() : QString();
    }

    // Declared first, gone last: the scheduler's run must outlive the root.
    RunRetenu run;
    test::ServicesDeTest services;
    // Null unless a test builds it. Declared before the stack, so it outlives the pages that hold
    // its address.
    std::unique_ptr<SynchronisationUxProjectionLive> projection;
    QStackedWidget pile;
    Navigator navigateur{&pile};
    // Belongs to the fixture, so the numbering starts again at 1 for each test.
    int m_n = 0;
};

} // namespace

TEST_F(SynchronisationPagesTest, ChipNamesItsStatusFollowsTheLanguageAndOpensOnlyWhenTappable) {
    int ouvertures = 0;
    // The flag makes the chip compact, and the callback is what a press triggers.
    SynchronisationStatusIndicator chip(etatUx(StatutSynchronisationUx::Bloque), true, [&] { ++ouvertures; });
    chip.show();
    EXPECT_EQ(chip.text(), QStringLiteral("Synchronisation bloquée"));
    EXPECT_EQ(chip.accessibleName(), QStringLiteral("État de synchronisation : Synchronisation bloquée"));
    EXPECT_EQ(chip.presentation().color, QStringLiteral("#F44336"));
    EXPECT_LE(chip.width(), SynchronisationStatusIndicator::largeurCompacteMax);
    EXPECT_EQ(chip.focusPolicy(), Qt::StrongFocus);
    // Mouse and keyboard must each open once, which makes 2.
    QTest::mouseClick(&chip, Qt::LeftButton);
    chip.setFocus();
    QTest::keyClick(&chip, Qt::Key_Space);
    EXPECT_EQ(ouvertures, 2);

    chip.setEtat(etatUx(StatutSynchronisationUx::Synchronise));
    EXPECT_EQ(chip.text(), QStringLiteral("Synchronisé"));
    // The state is not set again: the chip itself has to rebuild its texts when the language
    // changes. Its accessible name is a translated prefix followed by the status label.
    langue("en");
    EXPECT_EQ(chip.accessibleName(), QStringLiteral("Synchronization status: Synchronized"));
    langue("fr");

    // Full size on the page: a label, no focus and no click.
    SynchronisationStatusIndicator plein(etatUx(StatutSynchronisationUx::Local), false);
    plein.show();
    EXPECT_EQ(plein.focusPolicy(), Qt::NoFocus);
    // Being transparent to the mouse lets clicks through to whatever lies beneath, where the
    // compact chip takes them.
    EXPECT_TRUE(plein.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(plein.maximumWidth(), QWIDGETSIZE_MAX);
}

TEST_F(SynchronisationPagesTest, ChipFollowsTheLiveProjection) {
    // A projection private to this test. Its reader refers to `etat`, which is declared before it
    // and so outlives it.
    test::HorlogeFixe horloge{QDateTime(QDate(2027, 1, 15), QTime(9, 0), Qt::UTC)};
    EtatSynchronisation etat;
    etat.mode = ModeSynchronisation::Hybride;
    SynchronisationUxProjectionLive live([&] { return etat; }, horloge);
    live.demarrer();
    int ouvertures = 0;
    // `suivre` hands back a bare pointer, owned here by the unique_ptr. As it is declared after
    // `live`, the chip goes before the projection it follows.
    std::unique_ptr<SynchronisationStatusIndicator> chip(
        SynchronisationStatusIndicator::suivre(live, [&] { ++ouvertures; }));
    const QString avant = chip->text();
    live.connexionChangee(LanSyncConnectivityState::Synchronizing);
    EXPECT_EQ(chip->etat().statut, live.valeur().statut);
    EXPECT_EQ(chip->text(), SynchronisationStatusPresentation::from(live.valeur().statut).label);
    // Proves that the status really moved. Without it, the two equalities above would also hold if
    // the connectivity change had no effect on either side.
    EXPECT_NE(chip->text(), avant);
    QTest::mouseClick(chip.get(), Qt::LeftButton);
    EXPECT_EQ(ouvertures, 1);
}

// Every status's chip, compact (on the title bar's colours) and full size, to look at.
TEST_F(SynchronisationPagesTest, CapturesOfTheNineStatuses) {
    for (const char* code : {"fr", "en"}) {
        langue(code);
        // The layouts and chips created below end up as children of this widget and go with it at
        // the end of the turn.
        QWidget planche;
        auto* grille = new QGridLayout(&planche);
        int ligne = 0;
        // One row per status, compact on the left and full size on the right. The stretch takes
        // the spare width, so the chips are not pulled wider than they ask.
        for (const StatutSynchronisationUx s : tousLesStatuts) {
            auto* l = new QHBoxLayout;
            l->addWidget(new SynchronisationStatusIndicator(etatUx(s), true, [] {}));
            l->addWidget(new SynchronisationStatusIndicator(etatUx(s), false));
            l->addStretch();
            grille->addLayout(l, ligne++, 0);
        }
        planche.show();
        test::verifierNomsAccessibles(&planche);
        capturer(&planche, QStringLiteral("sync-chips-%1").arg(QString::fromLatin1(code)));
    }
    langue("fr");
}

// Which sections and buttons show, by role, mode and whether the device has an engine.
TEST_F(SynchronisationPagesTest, SectionsFollowTheRoleTheModeAndTheEngine) {
    // The two lists need not cover the whole page: a section named in neither is not checked, such
    // as "synchronisation-ux-card" for the administrator in local mode.
    struct Cas {
        const char* nom;
        bool administrateur;
        ModeSynchronisation mode;
        bool moteur;
        QStringList visibles;
        QStringList absents;
    };
    // Cases are meant to be read in pairs. The first and third differ by the engine alone, which
    // costs the first upload and the conflicts; the first and fourth differ by the role alone,
    // which costs the mode sections, the local network and the first upload.
    const QList<Cas> cas{
        {"admin-hybride",
         true,
         ModeSynchronisation::Hybride,
         true,
         {"synchronisation-resume-mode", "synchronisation-reseau-local", "synchronisation-modes",
          "synchronisation-ux-card", "synchronisation-etat-card", "synchronisation-file",
          "synchronisation-synchroniser", "synchronisation-bootstrap", "synchronisation-conflits"},
         {}},
        {"admin-local",
         true,
         ModeSynchronisation::Local,
         true,
         {"synchronisation-resume-mode", "synchronisation-modes", "synchronisation-file",
          "synchronisation-conflits"},
         {"synchronisation-synchroniser", "synchronisation-bootstrap"}},
        {"admin-hybride-sans-moteur",
         true,
         ModeSynchronisation::Hybride,
         false,
         {"synchronisation-synchroniser", "synchronisation-modes"},
         {"synchronisation-bootstrap", "synchronisation-conflits"}},
        {"caissier-hybride",
         false,
         ModeSynchronisation::Hybride,
         true,
         {"synchronisation-ux-card", "synchronisation-etat-card", "synchronisation-file",
          "synchronisation-synchroniser", "synchronisation-conflits"},
         {"synchronisation-resume-mode", "synchronisation-reseau-local", "synchronisation-modes",
          "synchronisation-bootstrap"}},
        {"caissier-local",
         false,
         ModeSynchronisation::Local,
         true,
         {"synchronisation-etat-card", "synchronisation-conflits"},
         {"synchronisation-synchroniser", "synchronisation-modes"}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // Rights and mode are both set before the page opens. A cashier is simply a session
        // published with no named right.
        test::publierDroits(c.administrateur ? QStringList{droitParametres} : QStringList{});
        mode(c.mode);
        SynchronisationPage::Dependances d = dependances();
        // Given in all cases, so when the cashier does not see the local network section, the role
        // is the reason and not an empty function.
        d.pageReseauLocal = [] { return new QWidget; };
        // A device without an engine is shown to the page by leaving these two functions empty;
        // nothing else in its dependencies differs.
        if (c.moteur) {
            d.pageConflits = [] { return new QWidget; };
            d.initialiserServeur = [](auto fin) { fin({}); };
        }
        auto* page = ouvrir(std::move(d));
        EXPECT_FALSE(page->chargement());
        for (const QString& nom : c.visibles)
            EXPECT_TRUE(visible(nom)) << nom.toStdString();
        for (const QString& nom : c.absents)
            EXPECT_FALSE(visible(nom)) << nom.toStdString();
        test::verifierNomsAccessibles(page);
        capturer(&pile, QStringLiteral("sync-page-%1").arg(QString::fromLatin1(c.nom)));
        // The page is popped and any deletion that this postponed is run now, so the next case
        // starts without leftovers of this one.
        navigateur.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(SynchronisationPagesTest, StateCardCountsErrorsWithDeadLettersAndTheRunButtonOffersARetry) {
    test::publierDroits({droitParametres});
    mode(ModeSynchronisation::Hybride);
    // One row of each kind: the pending one gives 1 waiting, while the error and the dead letter
    // add up to 2 errors.
    evenement(QStringLiteral("pending"));
    evenement(QStringLiteral("error"), QStringLiteral("serverUnavailable: hors ligne"), 1);
    evenement(QStringLiteral("deadLetter"), QStringLiteral("serverUnavailable: hors ligne"), 5);
    auto* page = ouvrir(dependances());
    // Labels then values, in the card's order: "En attente" is the fourth, "Erreurs" the fifth.
    EXPECT_EQ(trouver<QLabel>(QStringLiteral("synchronisation-info-libelle-4"))->text(),
              QStringLiteral("Erreurs"));
    EXPECT_EQ(trouver<QLabel>(QStringLiteral("synchronisation-info-3"))->text(), QStringLiteral("1"));
    EXPECT_EQ(trouver<QLabel>(QStringLiteral("synchronisation-info-4"))->text(), QStringLiteral("2"));
    EXPECT_EQ(trouver<QLabel>(QStringLiteral("synchronisation-info-10"))->text(), QStringLiteral("Aucune"));
    EXPECT_EQ(trouver<QPushButton>(QStringLiteral("synchronisation-synchroniser"))->text(),
              QStringLiteral("Réessayer maintenant"));
    capturer(&pile, QStringLiteral("sync-page-dead-letters"));

    // A mode earlier in the order needs no confirmation and is stored.
    page->selectionner(ModeSynchronisation::Local);
    // The change is only under way at this point. The new state can be read once the pending tasks
    // have finished.
    EXPECT_TRUE(page->chargement());
    test::finirTaches();
    EXPECT_EQ(page->etat()->mode, ModeSynchronisation::Local);
    // Local mode exchanges nothing, so the run button goes away with the change.
    EXPECT_FALSE(visible(QStringLiteral("synchronisation-synchroniser")));
    EXPECT_EQ(trouver<QLabel>(QStringLiteral("synchronisation-resume-texte"))->text(),
              QStringLiteral("Mode local : aucun échange réseau."));
}

TEST_F(SynchronisationPagesTest, ALaterModeIsConfirmedFirstAndARefusedChangeShowsThePresenterMessage) {
    test::publierDroits({droitParametres});
    // No mode has been stored, so the page starts in Local and both Hybride and Online come later
    // in the order.
    auto* page = ouvrir(dependances());
    page->selectionner(ModeSynchronisation::Hybride);
    // `selectionner` returns while the dialog is still open, which lets the test find it and
    // answer it. Nothing is being saved yet, so the page is not loading.
    auto* dialogue = pile.findChild<QDialog*>();
    ASSERT_NE(dialogue, nullptr);
    EXPECT_FALSE(page->chargement());
    dialogue->reject();
    test::finirTaches();
    EXPECT_EQ(page->etat()->mode, ModeSynchronisation::Local);

    // Goes from Local straight to Online, two steps later, with a single confirmation. The dialog
    // is looked up again because the first one has been answered.
    page->selectionner(ModeSynchronisation::Online);
    dialogue = pile.findChild<QDialog*>();
    ASSERT_NE(dialogue, nullptr);
    dialogue->accept();
    test::finirTaches();
    EXPECT_EQ(page->etat()->mode, ModeSynchronisation::Online);
    EXPECT_EQ(trouver<QLabel>(QStringLiteral("synchronisation-resume-texte"))->text(),
              QStringLiteral("Le mode En ligne sera finalisé dans SYNC4."));

    // The right taken away while the page is open: the service refuses, the page says so.
    test::publierDroits({});
    // Local comes earlier in the order, so no dialog stands in the way and the request goes
    // straight to the service. The error takes the place of the state card and the stored mode
    // stays online.
    page->selectionner(ModeSynchronisation::Local);
    test::finirTaches();
    EXPECT_TRUE(visible(QStringLiteral("synchronisation-erreur-titre")));
    EXPECT_FALSE(visible(QStringLiteral("synchronisation-etat-card")));
    EXPECT_EQ(SettingsStore::lire(db(), SynchronisationSettingsService::cle(1, 1)), QStringLiteral("online"));
    capturer(&pile, QStringLiteral("sync-page-failed"));
}

TEST_F(SynchronisationPagesTest, RunFromThePageIsBusyFollowsTheProjectionAndTellsItsCounts) {
    test::publierDroits({});
    mode(ModeSynchronisation::Hybride);
    // Built before `dependances()` is called, since that call copies its address into the page's
    // dependencies.
    projection = std::make_unique<SynchronisationUxProjectionLive>(
        [this] {
            // The projection's own reads are the composition's business; here, the last state.
            EtatSynchronisation e;
            e.mode = ModeSynchronisation::Hybride;
            // No event is inserted in this test, so the count is 0 here.
            e.evenementsEnAttente = m_n;
            return e;
        },
        racine().horloge());
    projection->demarrer();
    // Connecting the run is enough for the scheduler to start one, and the test holds it
    // unanswered.
    moteur().brancherRun(run);
    // The scheduler's own first run is under way: a press says so and starts nothing.
    ASSERT_TRUE(test::attendre([this] { return run.enAttente(); }));
    auto* page = ouvrir(dependances());
    cliquer(QStringLiteral("synchronisation-synchroniser"));
    ASSERT_TRUE(test::attendre([this] { return barre() == SynchronisationService::messageDejaEnCours(); }));
    // A refused press must not leave the page busy, as no end of run would come to free it.
    EXPECT_FALSE(page->synchronisationEnCours());
    EXPECT_EQ(run.lancements(), 1);
    // Ends the scheduler's own run. The call comes back once the answer has been handled on the
    // other thread, so the next press can start a run of its own.
    run.terminer(moteur().planificateur(), {SynchronisationRunResult{}, nullptr});

    cliquer(QStringLiteral("synchronisation-synchroniser"));
    ASSERT_TRUE(test::attendre([this] { return run.enAttente(); }));
    EXPECT_TRUE(page->synchronisationEnCours());
    auto* bouton = trouver<ZelvanButton>(QStringLiteral("synchronisation-synchroniser"));
    // While the run is held, the button is both disabled and marked busy.
    EXPECT_FALSE(bouton->isEnabled());
    EXPECT_TRUE(bouton->occupe());
    // The test feeds the connectivity to the projection by hand. The page's indicator has to
    // follow it without the page being opened again.
    projection->connexionChangee(LanSyncConnectivityState::Synchronizing);
    test::finirTaches();
    EXPECT_EQ(
        trouver<SynchronisationStatusIndicator>(QStringLiteral("synchronisation-status-indicator"))->text(),
        QStringLiteral("Synchronisation…"));
    capturer(&pile, QStringLiteral("sync-page-running"));

    // The accepted count becomes the number sent and the received count the number received: 3 and
    // 5 in the message below.
    run.terminer(moteur().planificateur(),
                 {SynchronisationRunResult{
                      .acceptedCount = 3, .rejectedCount = 0, .conflictCount = 0, .receivedCount = 5},
                  nullptr});
    // The end of the run travels back from the synchronisation thread to the page's, so the event
    // loop has to turn before the page is free again.
    ASSERT_TRUE(test::attendre([page] { return !page->synchronisationEnCours(); }));
    test::finirTaches();
    EXPECT_EQ(barre(), QStringLiteral("Synchronisation terminée : 3 envoyé(s), 5 reçu(s), 0 conflit(s)."));
    EXPECT_TRUE(trouver<QPushButton>(QStringLiteral("synchronisation-synchroniser"))->isEnabled());

    // A failed run leaves the page as it was and tells the presenter's words.
    cliquer(QStringLiteral("synchronisation-synchroniser"));
    ASSERT_TRUE(test::attendre([this] { return run.enAttente(); }));
    run.terminer(moteur().planificateur(),
                 {std::nullopt, std::make_exception_ptr(SyncFailure(SyncFailureCategory::ServerUnavailable,
                                                                    QStringLiteral("503")))});
    ASSERT_TRUE(test::attendre([page] { return !page->synchronisationEnCours(); }));
    // The start of the message comes from the failure's category. The technical detail "503" stays
    // out of the bar.
    EXPECT_TRUE(barre().startsWith(QStringLiteral("Poste principal indisponible : ")))
        << barre().toStdString();
    EXPECT_FALSE(barre().contains(QStringLiteral("503")));
    capturer(&pile, QStringLiteral("sync-page-run-failed"));
    // An unavailable server is no ground for reconciling; the next run shows the failure that is.
    EXPECT_FALSE(page->rapprochementPropose());

    // A run stopped by a principal device that already holds data offers to reconcile.
    cliquer(QStringLiteral("synchronisation-synchroniser"));
    ASSERT_TRUE(test::attendre([this] { return run.enAttente(); }));
    run.terminer(
        moteur().planificateur(),
        {std::nullopt, std::make_exception_ptr(SyncFailure(
                           SyncFailureCategory::BusinessConflict,
                           QStringLiteral("BOOTSTRAP_CONFLICT : le serveur contient déjà des données.")))});
    ASSERT_TRUE(test::attendre([page] { return !page->synchronisationEnCours(); }));
    EXPECT_TRUE(page->rapprochementPropose());
}

TEST_F(SynchronisationPagesTest, FirstUploadRefusedByAServerWithDataOffersToReconcile) {
    test::publierDroits({droitParametres});
    mode(ModeSynchronisation::Hybride);
    int rapprochements = 0;
    // The end of the reconciliation is kept by the test, so the page can be looked at while it is
    // still running.
    std::function<void(std::exception_ptr)> finRapprochement;
    SynchronisationPage::Dependances d = dependances();
    // Answers at once and without an error: the flag alone says that the server already holds
    // data, and that is enough for the offer to appear.
    d.initialiserServeur = [](auto fin) { fin({.erreur = nullptr, .serveurContientDonnees = true}); };
    // Called again at each press; `finRapprochement` then holds the latest callback, to be
    // answered once with a failure and once with success.
    d.rapprocher = [&](auto fin) {
        ++rapprochements;
        finRapprochement = fin;
    };
    d.pageConflits = [] { return new QWidget; };
    auto* page = ouvrir(std::move(d));
    EXPECT_FALSE(visible(QStringLiteral("synchronisation-rapprocher")));
    // The first upload also asks for a confirmation, and the function given above is reached only
    // after the dialog is accepted.
    page->initialiserServeur();
    auto* dialogue = pile.findChild<QDialog*>();
    ASSERT_NE(dialogue, nullptr);
    dialogue->accept();
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->rapprochementPropose());
    ASSERT_TRUE(visible(QStringLiteral("synchronisation-rapprocher")));
    capturer(&pile, QStringLiteral("sync-page-reconcile"));
    cliquer(QStringLiteral("synchronisation-rapprocher"));
    EXPECT_EQ(rapprochements, 1);
    // While a reconciliation is running, neither an exchange nor a first upload can be started
    // beside it.
    EXPECT_FALSE(trouver<QPushButton>(QStringLiteral("synchronisation-synchroniser"))->isEnabled());
    EXPECT_FALSE(trouver<QPushButton>(QStringLiteral("synchronisation-bootstrap"))->isEnabled());
    // A failed reconciliation leaves the offer in place, so the user can press again, and its
    // technical text does not show.
    finRapprochement(std::make_exception_ptr(
        SyncFailure(SyncFailureCategory::NetworkTransient, QStringLiteral("Bearer abc"))));
    EXPECT_TRUE(page->rapprochementPropose());
    EXPECT_FALSE(barre().contains(QStringLiteral("Bearer")));
    cliquer(QStringLiteral("synchronisation-rapprocher"));
    // A null pointer means success, and this time the offer is withdrawn.
    finRapprochement(nullptr);
    test::finirTaches();
    EXPECT_FALSE(page->rapprochementPropose());
    EXPECT_EQ(barre(), QStringLiteral("Rapprochement terminé."));
}

TEST_F(SynchronisationPagesTest, OutboxFiltersPagesAndPutsADeadLetterBackInTheQueue) {
    test::publierDroits({}); // a cashier: the runtime right only
    // 205 makes two full pages of 100 and a last one of 5, so both the full and the short page are
    // met.
    for (int i = 0; i < 205; ++i)
        evenement(QStringLiteral("synced"));
    const qint64 bloque =
        evenement(QStringLiteral("deadLetter"), QStringLiteral("serverUnavailable: délai"), 5);
    evenement(QStringLiteral("error"), QStringLiteral("businessConflict: version"), 1);
    auto* page = new SynchronisationOutboxPage(*moteur().fileSynchronisation());
    navigateur.push(page);
    test::finirTaches();
    // The page opens on the pending events. None of the rows above is pending, so the list is
    // empty although the queue holds 207 rows.
    EXPECT_EQ(page->filtre(), SyncOutboxStatus::Pending);
    EXPECT_TRUE(page->evenements().isEmpty());
    EXPECT_EQ(page->liste()->etat(), ModelCardListView::Etat::Vide);
    EXPECT_EQ(page->liste()->labelVide()->text(), QStringLiteral("Aucune opération dans la file."));
    test::verifierNomsAccessibles(page);
    capturer(&pile, QStringLiteral("sync-outbox-empty"));

    // Newest first, a hundred at a time.
    test::cliquer(page,
                  QStringLiteral("synchronisation-outbox-filtre-%1").arg(int(SyncOutboxStatus::Synced)));
    test::finirTaches();
    ASSERT_EQ(page->evenements().size(), 100);
    // Ids grow with insertion, so a larger first id shows the newest row on top.
    EXPECT_GT(page->evenements().first().id, page->evenements().last().id);
    EXPECT_TRUE(page->boutonPlus()->isVisibleTo(page));
    capturer(&pile, QStringLiteral("sync-outbox-synced"));
    test::cliquer(page, QStringLiteral("synchronisation-outbox-plus"));
    test::finirTaches();
    EXPECT_EQ(page->evenements().size(), 200);
    test::cliquer(page, QStringLiteral("synchronisation-outbox-plus"));
    test::finirTaches();
    EXPECT_EQ(page->evenements().size(), 205);
    // The third page brings 5 rows where 100 could fit, so nothing is left to load and the button
    // goes.
    EXPECT_FALSE(page->boutonPlus()->isVisibleTo(page));
    // Comparing the sizes is not enough: a row loaded twice would make up for a skipped one. With
    // 205 distinct ids, neither has happened.
    QSet<qint64> ids;
    for (const SyncOutboxEvent& e : page->evenements())
        ids.insert(e.id);
    EXPECT_EQ(ids.size(), 205);

    // A conflict waits for the conflicts page: no retry from the queue.
    page->choisirFiltre(SyncOutboxStatus::Error);
    test::finirTaches();
    ASSERT_EQ(page->evenements().size(), 1);
    EXPECT_TRUE(page->liste()->modele()->contenu(0).actions.isEmpty());
    capturer(&pile, QStringLiteral("sync-outbox-errors"));

    page->choisirFiltre(SyncOutboxStatus::DeadLetter);
    test::finirTaches();
    ASSERT_EQ(page->evenements().size(), 1);
    const ContenuCarte carte = page->liste()->modele()->contenu(0);
    ASSERT_EQ(carte.actions.size(), 1);
    EXPECT_EQ(carte.actions.first().libelle, QStringLiteral("Réessayer"));
    EXPECT_EQ(carte.lignes.at(1).segments.first().texte,
              QStringLiteral("Statut : Échec définitif · tentatives : 5"));
    // The error is worded for the user; the detail stored after the code does not reach the card.
    EXPECT_FALSE(carte.lignes.at(3).segments.first().texte.contains(QStringLiteral("délai")));
    // The cards, made once per row, are made again in the other language.
    langue("en");
    // The card is asked for again without reloading the queue, so the translation has to come from
    // the rows already held.
    const ContenuCarte anglaise = page->liste()->modele()->contenu(0);
    ASSERT_EQ(anglaise.actions.size(), 1);
    EXPECT_EQ(anglaise.actions.first().libelle, QStringLiteral("Retry"));
    EXPECT_EQ(anglaise.lignes.at(1).segments.first().texte,
              QStringLiteral("Status: Permanent failure · attempts: 5"));
    langue("fr");
    EXPECT_EQ(page->liste()->modele()->contenu(0).actions.first().libelle, QStringLiteral("Réessayer"));
    capturer(&pile, QStringLiteral("sync-outbox-blocked"));
    // Takes the row's position in the list, whereas the service's own `reessayer` takes the
    // event's id.
    page->reessayer(0);
    test::finirTaches();
    // The event is no longer a dead letter, so it leaves the filtered list by itself.
    EXPECT_TRUE(page->evenements().isEmpty());
    const SqlRow ligne =
        db().rawQuery(QStringLiteral("SELECT status, attemptCount, lastError FROM sync_outbox WHERE id = ?"),
                      {bloque})
            .first();
    // Back in the queue with its error erased but its 5 attempts kept: the retry changes the
    // status without rewriting the history.
    EXPECT_EQ(ligne.value(QStringLiteral("status")).toString(), QStringLiteral("pending"));
    EXPECT_EQ(ligne.value(QStringLiteral("attemptCount")).toInt(), 5);
    EXPECT_TRUE(ligne.value(QStringLiteral("lastError")).isNull());
    page->choisirFiltre(SyncOutboxStatus::Pending);
    test::finirTaches();
    // Nothing else was pending, so the event put back is the one row found.
    ASSERT_EQ(page->evenements().size(), 1);
    EXPECT_EQ(page->evenements().first().id, bloque);
    capturer(&pile, QStringLiteral("sync-outbox-pending"));
}

TEST_F(SynchronisationPagesTest, OutboxOfAUserWithoutTheRuntimeRightShowsTheRefusalAndChangesNothing) {
    const qint64 bloque = evenement(QStringLiteral("deadLetter"), QStringLiteral("timeout: lent"), 5);
    // A disabled account keeps no right to synchronise, the settings right notwithstanding.
    AuthResult desactive = test::sessionDeTest(1, {1}, {droitParametres});
    // The session is changed before it is published, so no page or service sees the account as
    // active.
    desactive.utilisateur.actif = false;
    test::servicesCourants().securite().session().setValue(desactive);
    // Lets any queued reaction to the new session run before the service is asked.
    QCoreApplication::processEvents();
    // The refusal belongs to the service: it is asked directly here, before any page exists.
    EXPECT_THROW(moteur().fileSynchronisation()->reessayer(bloque), SyncFailure);
    auto* page = new SynchronisationOutboxPage(*moteur().fileSynchronisation());
    navigateur.push(page);
    test::finirTaches();
    // A refusal must look different from an empty queue, which shows the `Vide` state instead.
    EXPECT_EQ(page->liste()->etat(), ModelCardListView::Etat::Erreur);
    EXPECT_FALSE(page->liste()->labelErreur()->text().contains(QStringLiteral("révoquée")));
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT status FROM sync_outbox WHERE id = ?"), {bloque})->toString(),
        QStringLiteral("deadLetter"));
    capturer(&pile, QStringLiteral("sync-outbox-refused"));
}

// A joining device receives its accounts from the principal device: the users page opened
// from the settings says so and offers no creation and no account menu.
TEST_F(SynchronisationPagesTest, JoiningDeviceUsersPageSaysWhereAccountsAreManagedAndOffersNoEdit) {
    // Every right over accounts that the page could ask for is not assumed, but seeing, creating,
    // changing and disabling are all given, so what disappears below is due to the joining device
    // and not to the role.
    test::publierDroits({QStringLiteral("utilisateurs.voir"), QStringLiteral("utilisateurs.creer"),
                         QStringLiteral("utilisateurs.modifier"), QStringLiteral("utilisateurs.desactiver")});
    // The account needs a role, and the first one already in the database will do.
    const QVariant roleId = db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1")).value();
    // Puts an account in the list, so that the principal device's turn has a card whose menu can
    // be counted.
    db().rawInsert(
        QStringLiteral("INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, "
                       "nomUtilisateur, nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, "
                       "actif, doitChangerMotDePasse, dateCreation) VALUES ('u-caisse', 1, 1, 'Awa "
                       "Caisse', 'awa', 'awa', 'h', 's', ?, 1, 0, '2026-03-05T10:00:00.000')"),
        {roleId});
    // The page is opened through its settings entry, looked up by identifier, to go through the
    // same construction as a user's click.
    const PageServices& pages = racine().pages();
    ASSERT_NE(pages.modules, nullptr);
    std::optional<EntreeModule> entree;
    for (const EntreeModule& e : pages.modules->reglages())
        if (e.identifiant == QStringLiteral("settings-entry-users"))
            entree = e;
    ASSERT_TRUE(entree);
    // Same session and same rows on both turns; the one thing that changes is where the accounts
    // are managed.
    for (const bool rejoignant : {false, true}) {
        SCOPED_TRACE(rejoignant);
        // Set before the page is created. The flag is captured by value because the function is
        // kept beyond this statement.
        racine().securite().setComptesGeresAilleurs([rejoignant] { return rejoignant; });
        auto* page = qobject_cast<UtilisateursPage*>(entree->ouvrir(racine().pages(), nullptr));
        ASSERT_NE(page, nullptr);
        navigateur.push(page);
        test::finirTaches();
        EXPECT_EQ(page->comptesGeresAilleurs(), rejoignant);
        auto* phrase = page->findChild<QLabel*>(QStringLiteral("users-managed-elsewhere"));
        ASSERT_NE(phrase, nullptr);
        EXPECT_EQ(phrase->isVisibleTo(page), rejoignant);
        EXPECT_EQ(phrase->text(), QStringLiteral("Les comptes se gèrent sur l’appareil principal."));
        QAbstractButton* ajouter = page->findChild<ZelvanModuleScaffold*>()->floatingActionButton();
        ASSERT_NE(ajouter, nullptr);
        EXPECT_EQ(ajouter->isVisibleTo(page), !rejoignant);
        // Hidden menu buttons are left out of the count: the rule is about what the user can
        // reach, not about which widgets exist.
        int menusVisibles = 0;
        for (auto* b : page->findChildren<ActionMenuButton*>())
            if (b->isVisibleTo(page))
                ++menusVisibles;
        if (rejoignant)
            EXPECT_EQ(menusVisibles, 0);
        else
            EXPECT_GT(menusVisibles, 0);
        // A call from elsewhere opens no form either.
        page->ouvrirFormulaire(std::nullopt);
        // On the principal device the form is pushed on top, so the page is no longer the current
        // one. On the joining device nothing is pushed and the page stays current.
        EXPECT_EQ(navigateur.current() == page, rejoignant);
        test::verifierNomsAccessibles(page);
        capturer(&pile,
                 rejoignant ? QStringLiteral("users-joining-device") : QStringLiteral("users-principal"));
        // Closes the form first, if there is one, and then the page itself, so both turns leave
        // the stack as they found it.
        while (navigateur.current() != page)
            navigateur.pop();
        navigateur.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Replaces the last function, which answered true, with an empty one.
    racine().securite().setComptesGeresAilleurs({});
}

// The compact chip sits in the home page's title bar and opens what the root gives it.
TEST_F(SynchronisationPagesTest, DashboardTitleBarCarriesTheChipThatOpensTheSynchronisationPage) {
    test::publierDroits({QStringLiteral("dashboard.voir")});
    int ouvertures = 0;
    // The chip's factory is the single opening filled in; the others keep their defaults.
    DashboardPage::Ouvertures o;
    // The page asks for the widget and receives a bare pointer. The chip becomes a descendant of
    // the title bar, which then owns it.
    o.indicateurSynchronisation = [&ouvertures] {
        return new SynchronisationStatusIndicator(etatUx(StatutSynchronisationUx::DonneesEnAttente), true,
                                                  [&ouvertures] { ++ouvertures; });
    };
    auto* page = new DashboardPage(racine().pages(), o);
    navigateur.push(page);
    test::finirTaches();
    auto* barre = page->findChild<QWidget*>(QStringLiteral("dashboard-title-bar"));
    ASSERT_NE(barre, nullptr);
    // Searched from the title bar and not from the page, so a chip placed anywhere else would not
    // be found.
    auto* chip = barre->findChild<SynchronisationStatusIndicator*>();
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(chip->isVisibleTo(page));
    EXPECT_EQ(chip->accessibleName(), QStringLiteral("État de synchronisation : Données en attente"));
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_EQ(ouvertures, 1);
    capturer(&pile, QStringLiteral("dashboard-sync-chip"));
}

namespace {

// A conflict row as the run stores it: a push conflict with both sides, or a pulled change
// this device refused (its local side carries the refusal).
qint64 conflit(DatabaseConnection& db, const QString& id, qint64 local, qint64 serveur,
               const QString& donneesLocales, const QString& donneesServeur, const QString& detecte) {
    // Returns the row's id. The key carries the local version for a push conflict and the word
    // "inbound" for a refused pulled change: C1 with versions 1 and 2 gives "1|1|client|C1|1|2",
    // while C5 refused at version 4 gives "1|1|client|C5|inbound|4". The choice rests on finding
    // the quoted word in the local data.
    return db.rawInsert(
        QStringLiteral("INSERT INTO sync_conflicts (conflictKey, entityType, entityId, localVersion, "
                       "serverVersion, localData, serverData, detectedAtUtc, status, entrepriseId, "
                       "etablissementId) VALUES (?, 'client', ?, ?, ?, ?, ?, ?, 'open', 1, 1)"),
        {QStringLiteral("1|1|client|%1|%2|%3")
             .arg(id, donneesLocales.contains(QStringLiteral("\"inbound\"")) ? QStringLiteral("inbound")
                                                                             : QString::number(local))
             .arg(serveur),
         id, local, serveur, donneesLocales, donneesServeur, detecte});
}

// The id is used twice, as the entity's id and as the client's syncId, so the two agree. Both
// texts are inserted as they are and must hold no quote or backslash, or the result is no longer
// JSON.
QString changementClient(const QString& id, const QString& nom, qint64 version) {
    return QStringLiteral("{\"entityType\":\"client\",\"entityId\":\"%1\",\"operation\":\"update\","
                          "\"serverVersion\":%3,\"scope\":\"establishment\",\"data\":{\"syncId\":\"%1\","
                          "\"nom\":\"%2\"}}")
        .arg(id, nom)
        .arg(version);
}

} // namespace

TEST_F(SynchronisationPagesTest, ConflictsPageKeepsTheServersOrTheDevicesVersionOverTheRealService) {
    test::publierDroits({droitParametres});
    mode(ModeSynchronisation::Hybride);
    // Both clients exist on the device beforehand, so keeping one side or the other can be seen in
    // the client's row.
    for (const auto& [id, nom] : {std::pair{"C1", "Awa"}, std::pair{"C2", "Binta"}})
        db().execute(QStringLiteral("INSERT INTO clients (nom, syncId, entrepriseId, etablissementId) "
                                    "VALUES (?, ?, 1, 1)"),
                     {QString::fromLatin1(nom), QString::fromLatin1(id)});
    conflit(db(), QStringLiteral("C1"), 1, 2, QStringLiteral("{\"syncId\":\"C1\",\"nom\":\"Awa\"}"),
            QStringLiteral("{\"syncId\":\"C1\",\"nom\":\"Awa <b>Serveur</b>\"}"),
            QStringLiteral("2027-01-15T08:00:00.000Z"));
    // Detected an hour after C1, so it comes first: index 0 in the widget names is C2 and index 1
    // is C1.
    const qint64 c2 =
        conflit(db(), QStringLiteral("C2"), 1, 3, QStringLiteral("{\"syncId\":\"C2\",\"nom\":\"Binta\"}"),
                QStringLiteral("{\"syncId\":\"C2\",\"nom\":\"Binta S\"}"),
                QStringLiteral("2027-01-15T09:00:00.000Z"));

    auto* page = new SynchronisationConflictsPage(*moteur().conflits(), securite());
    navigateur.push(page);
    test::finirTaches();
    ASSERT_TRUE(page->conflits());
    ASSERT_EQ(page->conflits()->size(), 2);
    EXPECT_EQ(page->conflits()->at(0).entityId, QStringLiteral("C2")) << "newest first";
    // Both sides next to each other, as plain text: a server's markup is shown, never read.
    auto* serveur = trouver<QLabel>(QStringLiteral("synchronisation-conflit-serveur-1"));
    ASSERT_NE(serveur, nullptr);
    EXPECT_EQ(serveur->textFormat(), Qt::PlainText);
    EXPECT_TRUE(serveur->text().contains(QStringLiteral("nom : Awa <b>Serveur</b>")));
    auto* local = trouver<QLabel>(QStringLiteral("synchronisation-conflit-local-1"));
    ASSERT_NE(local, nullptr);
    EXPECT_TRUE(local->text().contains(QStringLiteral("nom : Awa")));
    EXPECT_TRUE(trouver<QLabel>(QStringLiteral("synchronisation-conflit-version-1"))
                    ->text()
                    .endsWith(QStringLiteral("Version locale 1 · serveur 2")));
    EXPECT_EQ(trouver<QLabel>(QStringLiteral("synchronisation-conflit-titre-1"))->text(),
              QStringLiteral("client · C1"));
    // Retrying is meant for a refused pulled change; a conflict with two sides offers a choice
    // between them instead.
    EXPECT_FALSE(visible(QStringLiteral("synchronisation-conflit-reessayer-0")));
    test::verifierNomsAccessibles(page);
    capturer(&pile, QStringLiteral("sync-conflicts-version"));

    // Keeping the server's version writes its data over the local client and closes the conflict
    // as resolved.
    cliquer(QStringLiteral("synchronisation-conflit-serveur-bouton-1"));
    test::finirTaches();
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT nom FROM clients WHERE syncId = 'C1'"))->toString(),
              QStringLiteral("Awa <b>Serveur</b>"));
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT status FROM sync_conflicts WHERE entityId = 'C1'"))->toString(),
        QStringLiteral("resolved"));
    // Once C1 is settled the list is numbered again, and C2 is still at index 0.
    ASSERT_EQ(page->conflits()->size(), 1);

    // Keeping the device's version leaves the client's row alone and sends it again. The conflict
    // ends as superseded, not resolved, since the server has yet to accept the new event.
    cliquer(QStringLiteral("synchronisation-conflit-local-bouton-0"));
    test::finirTaches();
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT status FROM sync_conflicts WHERE id = ?"), {c2})->toString(),
              QStringLiteral("superseded"));
    const auto renvoi = db().firstRow(
        QStringLiteral("SELECT status, expectedServerVersion FROM sync_outbox WHERE entityId = 'C2'"));
    ASSERT_TRUE(renvoi) << "the device's version is queued again";
    EXPECT_EQ(renvoi->value(QStringLiteral("status")).toString(), QStringLiteral("pending"));
    // The event names the server version seen in the conflict, 3, as the one it expects to
    // replace, and not the local version 1.
    EXPECT_EQ(renvoi->value(QStringLiteral("expectedServerVersion")).toLongLong(), 3);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT nom FROM clients WHERE syncId = 'C2'"))->toString(),
              QStringLiteral("Binta"));
    EXPECT_TRUE(page->conflits()->isEmpty());
    EXPECT_TRUE(visible(QStringLiteral("synchronisation-conflits-vide")));
    capturer(&pile, QStringLiteral("sync-conflicts-empty"));
}

TEST_F(SynchronisationPagesTest, ConflictsPageRetriesOrIgnoresARefusedPulledChange) {
    test::publierDroits({droitParametres});
    // This local side makes the conflict a refused pulled change: it holds the refusal's message
    // and no client data, so the page has no device version to offer.
    const QString refus = QStringLiteral("{\"kind\":\"inbound\",\"message\":\"Dépendance absente.\"}");
    // Refused before, applicable now: a retry applies it.
    conflit(db(), QStringLiteral("C5"), 0, 4, refus,
            changementClient(QStringLiteral("C5"), QStringLiteral("Fanta"), 4),
            QStringLiteral("2027-01-15T08:00:00.000Z"));
    // Still refused by the projection (a blank name): a retry leaves it open, ignoring drops it.
    conflit(db(), QStringLiteral("C6"), 0, 2, refus,
            changementClient(QStringLiteral("C6"), QStringLiteral("   "), 2),
            QStringLiteral("2027-01-15T09:00:00.000Z"));

    auto* page = new SynchronisationConflictsPage(*moteur().conflits(), securite());
    navigateur.push(page);
    test::finirTaches();
    // C6 was detected last and takes index 0, which leaves index 1 to C5.
    ASSERT_EQ(page->conflits()->size(), 2);
    EXPECT_TRUE(visible(QStringLiteral("synchronisation-conflit-reessayer-0")));
    EXPECT_TRUE(visible(QStringLiteral("synchronisation-conflit-ignorer-0")));
    EXPECT_FALSE(visible(QStringLiteral("synchronisation-conflit-local-bouton-0")));
    EXPECT_EQ(trouver<QLabel>(QStringLiteral("synchronisation-conflit-refus-1"))->text(),
              QStringLiteral("Refusé sur cet appareil : Dépendance absente."));
    EXPECT_TRUE(trouver<QLabel>(QStringLiteral("synchronisation-conflit-serveur-1"))
                    ->text()
                    .contains(QStringLiteral("nom : Fanta")));
    test::verifierNomsAccessibles(page);
    capturer(&pile, QStringLiteral("sync-conflicts-inbound"));

    // The retry creates the client, which did not exist on the device, and records 4 as the server
    // version known for it.
    cliquer(QStringLiteral("synchronisation-conflit-reessayer-1"));
    test::finirTaches();
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT nom FROM clients WHERE syncId = 'C5'"))->toString(),
              QStringLiteral("Fanta"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT serverVersion FROM sync_entity_state WHERE entityId = 'C5'"))
                  ->toLongLong(),
              4);
    ASSERT_EQ(page->conflits()->size(), 1);

    // C5 has left the list, so index 0 is still C6 and its retry is refused again.
    cliquer(QStringLiteral("synchronisation-conflit-reessayer-0"));
    test::finirTaches();
    ASSERT_EQ(page->conflits()->size(), 1) << "refused again: still open, with the new refusal";
    // The second refusal replaces the first message, so the user reads the present reason and not
    // the old one.
    EXPECT_NE(page->conflits()->at(0).message(), QStringLiteral("Dépendance absente."));
    // A count of 0 reads as false: the refused retry left no client behind.
    EXPECT_FALSE(
        db().scalar(QStringLiteral("SELECT COUNT(*) FROM clients WHERE syncId = 'C6'"))->toLongLong());

    // Ignoring closes the conflict without applying the change, so the client is still absent
    // afterwards.
    cliquer(QStringLiteral("synchronisation-conflit-ignorer-0"));
    test::finirTaches();
    EXPECT_TRUE(page->conflits()->isEmpty());
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT status FROM sync_conflicts WHERE entityId = 'C6'"))->toString(),
        QStringLiteral("resolved"));
    EXPECT_FALSE(
        db().scalar(QStringLiteral("SELECT COUNT(*) FROM clients WHERE syncId = 'C6'"))->toLongLong());
}

TEST_F(SynchronisationPagesTest, ConflictsPageWithoutTheSettingsRightIsRefusedAndAsksNothing) {
    // The session holds a right, just not the one for settings, so the refusal is about that right
    // and not about a missing session.
    test::publierDroits({QStringLiteral("ventes.creer")});
    // An open conflict is there to be shown, so its absence from the page comes from the refusal
    // and not from an empty table.
    conflit(db(), QStringLiteral("C1"), 1, 2, QStringLiteral("{}"), QStringLiteral("{}"),
            QStringLiteral("2027-01-15T08:00:00.000Z"));
    auto* page = new SynchronisationConflictsPage(*moteur().conflits(), securite());
    navigateur.push(page);
    test::finirTaches();
    // An empty optional means the list was not loaded, where an empty list would mean that there
    // are no conflicts.
    EXPECT_FALSE(page->conflits().has_value()) << "the service is not asked";
    EXPECT_NE(page->findChild<AccesRefusePage*>(), nullptr);
    EXPECT_TRUE(page->findChild<AccesRefusePage*>()->isVisibleTo(page));
    EXPECT_FALSE(visible(QStringLiteral("synchronisation-conflit-serveur-bouton-0")));
    // The service refuses a settlement without the right as well.
    EXPECT_THROW(moteur().conflits()->conflicts(), PermissionRefuseeException);
}
