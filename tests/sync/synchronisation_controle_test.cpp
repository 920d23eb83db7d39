/*
 * Tests LAN synchronisation from the raw failure to the words a user reads. A failure is classed
 * by its own category or its text, the category decides whether the scheduler backs off or pauses,
 * and the link state the scheduler emits is combined with the stored state into one displayed
 * status. The scheduler tests replace the run and the timer with hand-driven doubles and use a
 * settable clock, so nothing waits and results can be checked right after each call. Labels are
 * read in French unless a test installs another language, which must be removed again before the
 * next French check.
 */
#include "core/enterprise_context.h"
#include "core/format_error.h"
#include "core/language_notifier.h"
#include "core/langue_active.h"
#include "support/horloge_fixe.h"
#include "support/session_de_test.h"
#include "sync/sync_failure.h"
#include "sync_engine/synchronisation_echecs.h"
#include "sync_engine/synchronisation_mode.h"
#include "sync_engine/synchronisation_resilience_scheduler.h"
#include "sync_engine/synchronisation_statut.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

using namespace zelvan;
using C = SyncFailureCategory;
using A = SyncFailureAction;
using L = LanSyncConnectivityState;

namespace {

// The clock and the next-attempt times count in microseconds, so 30 * seconde is 30'000'000. The
// 64-bit type matters: the epoch of 1'800'000'000 seconds used further down would overflow 32 bits
// once multiplied.
constexpr qint64 seconde = 1'000'000;

// Every fragment of the table, with the texts the transports and the principal device write.
TEST(SyncFailureClassifierTest, FragmentsGiveTheirCategoryAndAction) {
    struct Cas {
        const char* message;
        C categorie;
        A action;
    };
    // Several rows would fit more than one category and so pin the order of the rules. "Référence
    // de stock inconnue sur le serveur." names the server yet is a business conflict, and "Invalid
    // credential" is an authentication failure although "Invalid schema version" is a contract
    // one. The row in capitals requires case to be ignored for accented letters too. Keep such
    // rows when the table changes, because simple ones would still pass with the rules reordered.
    const Cas cas[] = {
        {"Référence de stock inconnue sur le serveur.", C::BusinessConflict, A::Conflict},
        {"RÉFÉRENCE DE LOT absente", C::BusinessConflict, A::Conflict},
        {"Historique local incompatible avec le serveur.", C::BusinessConflict, A::Conflict},
        {"Bootstrap requis avant la première synchronisation.", C::BusinessConflict, A::Conflict},
        {"Les données locales divergent.", C::BusinessConflict, A::Conflict},
        {"SSL handshake failed: certificate verify failed", C::CertificateMismatch, A::UserIntervention},
        {"Empreinte du certificat inattendue.", C::CertificateMismatch, A::UserIntervention},
        {"Device revoked", C::DeviceRevoked, A::Pause},
        {"Appareil révoqué par l’administrateur.", C::DeviceRevoked, A::Pause},
        {"HTTP 401 Unauthorized", C::Authentication, A::Pause},
        {"Authentification refusée.", C::Authentication, A::Pause},
        {"Invalid credential", C::Authentication, A::Pause},
        {"HTTP 403 Forbidden", C::Authorization, A::Pause},
        {"Paramètre distant non autorisé.", C::Authorization, A::Pause},
        {"Version conflict on product", C::BusinessConflict, A::Conflict},
        {"Conflit de version.", C::BusinessConflict, A::Conflict},
        {"Operation timeout after 15000 ms", C::Timeout, A::Retry},
        {"Délai d’attente dépassé.", C::Timeout, A::Retry},
        {"HTTP 503", C::ServerUnavailable, A::Retry},
        {"Serveur indisponible.", C::ServerUnavailable, A::Retry},
        {"Unexpected format of reply", C::ContractPermanent, A::UserIntervention},
        {"Contrat de message rompu.", C::ContractPermanent, A::UserIntervention},
        {"Invalid schema version", C::ContractPermanent, A::UserIntervention},
        {"Connection refused", C::NetworkTransient, A::Retry},
        {"Host unreachable", C::NetworkTransient, A::Retry},
        // The earlier fragment wins.
        {"Conflit de certificat", C::CertificateMismatch, A::UserIntervention},
        // No accent folding: "delai" is not "délai".
        {"delai depasse", C::NetworkTransient, A::Retry},
    };
    // Each text goes through three entrances, as a plain string, as a standard exception and as a
    // StateError, and must reach the same category by all of them.
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.message);
        const QString texte = QString::fromUtf8(c.message);
        EXPECT_EQ(SyncFailureClassifier::classifyText(texte), c.categorie);
        // what() carries the UTF-8 bytes of the literal, so classify has to decode them as UTF-8.
        // With another decoding "Délai" would no longer match its accented fragment and the row
        // would come out as NetworkTransient.
        EXPECT_EQ(SyncFailureClassifier::classify(std::make_exception_ptr(std::runtime_error(c.message))),
                  c.categorie);
        EXPECT_EQ(SyncFailureClassifier::classify(std::make_exception_ptr(StateError(texte))), c.categorie);
        EXPECT_EQ(SyncFailurePolicy::action(c.categorie), c.action);
    }
}

// The type of the exception is looked at before its text. Both texts here would give another
// answer if read: "Référence de stock" alone is a BusinessConflict and "timeout" alone is a
// Timeout.
TEST(SyncFailureClassifierTest, OwnCategoryAndMalformedDataWinOverTheText) {
    EXPECT_EQ(SyncFailureClassifier::classify(std::make_exception_ptr(
                  SyncFailure(C::ServerIdentityMismatch, QStringLiteral("Référence de stock")))),
              C::ServerIdentityMismatch);
    EXPECT_EQ(
        SyncFailureClassifier::classify(std::make_exception_ptr(FormatError(QStringLiteral("timeout")))),
        C::ContractPermanent);
    EXPECT_EQ(SyncFailurePolicy::action(C::ServerIdentityMismatch), A::UserIntervention);
    // A cancelled run is not counted as a failure, whereas an ordinary exception with a
    // meaningless text is. The scheduler shows the same rule in ACancelledRunChangesNothing.
    EXPECT_FALSE(estEchecCompte(std::make_exception_ptr(SyncRunCancelled())));
    EXPECT_TRUE(estEchecCompte(std::make_exception_ptr(std::runtime_error("x"))));
}

TEST(SyncRetryBackoffPolicyTest, DoublesFromThirtyAndStopsAtFiveMinutes) {
    // The delay is 30 s doubled for each failure after the first, capped at 300 s: the fourth
    // gives 240, the fifth would give 480 and is cut to 300. Zero failures count like one. The
    // value 40 guards the arithmetic, since 30 doubled 39 times does not fit in 32 or even 40 bits
    // and must still end at the cap.
    const std::pair<int, int> cas[] = {{0, 30},  {1, 30},  {2, 60},  {3, 120},
                                       {4, 240}, {5, 300}, {6, 300}, {40, 300}};
    for (const auto& [n, attendu] : cas)
        EXPECT_EQ(SyncRetryBackoffPolicy::delayForFailure(n).count(), attendu) << n;
}

// A run the test answers by hand, one answer queued per call.
class RunScripte : public ExecutionSynchronisation {
public:
    // Keeps the completion callback instead of calling it, so the run stays in flight until the
    // test answers through reussir or echouer. A second launch before that answer would replace
    // the first callback, which is why the tests watch appels to prove that runs do not overlap.
    void lancer(std::function<void(IssueRunSynchronisation)> fin) override {
        ++appels;
        m_fin = std::move(fin);
    }
    bool enCours() const { return static_cast<bool>(m_fin); }
    // A non-zero conflits still counts as a successful run. It reaches the scheduler as a result
    // with a conflict count, not as an exception.
    void reussir(qint64 conflits = 0) {
        terminer({SynchronisationRunResult{
                      .acceptedCount = 1, .rejectedCount = 0, .conflictCount = conflits, .receivedCount = 0},
                  nullptr});
    }
    // A failure carries no result, only the exception, the reverse of what reussir sends.
    void echouer(std::exception_ptr e) { terminer({std::nullopt, std::move(e)}); }
    int appels = 0;

private:
    // Needs a run in flight: with no stored callback, calling the empty std::function throws
    // std::bad_function_call.
    void terminer(IssueRunSynchronisation issue) {
        // The callback is taken out and the member emptied before the call, so that a new run
        // launched from inside the callback can store its own. Clearing after the call would erase
        // that new one. The explicit reset is needed because a moved-from std::function is not
        // guaranteed to be empty.
        auto fin = std::move(m_fin);
        m_fin = {};
        fin(std::move(issue));
    }
    std::function<void(IssueRunSynchronisation)> m_fin;
};

// A timer that never fires by itself. It records the period and the callback, and the test calls
// tick when it wants time to pass. An empty tick means stopped, so actif needs no separate flag.
class MinuteurManuel : public MinuteurSynchronisation {
public:
    void demarrer(std::chrono::milliseconds p, std::function<void()> t) override {
        periode = p;
        tick = std::move(t);
    }
    void arreter() override { tick = {}; }
    bool actif() const override { return static_cast<bool>(tick); }
    std::chrono::milliseconds periode{0};
    std::function<void()> tick;
};

// Builds a scheduler around the scripted run, the fixed clock and the manual timer, without
// starting it, so each test chooses when the first run begins.
class SchedulerTest : public ::testing::Test {
protected:
    SchedulerTest() {
        auto m = std::make_unique<MinuteurManuel>();
        // The raw pointer is taken before ownership moves to the scheduler. It stays usable only
        // while the scheduler keeps its timer alive, and must not be deleted here.
        minuteur = m.get();
        planificateur = std::make_unique<SynchronisationResilienceScheduler>(run, horloge, std::move(m));
        // Connected before start, so that the state emitted by the immediate first run is recorded
        // too. A lambda connected without a context object is called directly during the emit,
        // which lets the tests read etats without an event loop.
        QObject::connect(planificateur.get(), &SynchronisationResilienceScheduler::etat,
                         [this](LanSyncConnectivityState e) { etats.push_back(e); });
    }
    // Moves the clock to `t` seconds and fires the timer when its period falls there.
    void aller(qint64 t) {
        // The time is absolute, not a step: aller(60) after aller(30) puts the clock at 60 s.
        horloge.regler(t * seconde);
        // The tick fires whenever the timer is armed, whatever t is, and periode is not consulted.
        // Tests pass multiples of 30 to imitate the real rhythm, or another value such as 10 to
        // try a moment inside a back-off. After suspend the callback is empty and only the clock
        // moves.
        if (minuteur->tick)
            minuteur->tick();
    }
    static std::exception_ptr echec(C c) {
        return std::make_exception_ptr(SyncFailure(c, QStringLiteral("x")));
    }

    // The clock and the run are declared before planificateur because members are destroyed in
    // reverse order, so the scheduler built on them goes first.
    test::HorlogeFixe horloge{0};
    RunScripte run;
    MinuteurManuel* minuteur = nullptr;
    std::unique_ptr<SynchronisationResilienceScheduler> planificateur;
    std::vector<LanSyncConnectivityState> etats;
};

TEST_F(SchedulerTest, RunsAtOnceThenEveryThirtySecondsOneAtATime) {
    planificateur->start();
    EXPECT_EQ(minuteur->periode, std::chrono::seconds(30));
    EXPECT_EQ(run.appels, 1);
    // The tick at 30 s comes while the first run is still going: it starts nothing.
    aller(30);
    // The count must stay at 1, because a second launch would overwrite the callback of the run
    // still in flight.
    EXPECT_EQ(run.appels, 1);
    std::optional<SynchronisationRunResult> entendu;
    // Even a forced request joins the current run rather than starting another. Its callback is
    // held until that run ends and then receives the same result, here one accepted item.
    EXPECT_EQ(planificateur->runNow(true, [&](auto r) { entendu = r; }), DemandeSynchronisation::Rejointe);
    EXPECT_EQ(run.appels, 1);
    run.reussir();
    ASSERT_TRUE(entendu);
    EXPECT_EQ(entendu->acceptedCount, 1);
    aller(60);
    EXPECT_EQ(run.appels, 2);
    run.reussir(2);
    // Exactly two states per run: the joined request adds no second Synchronizing, and a success
    // with two conflicts ends as Conflict instead of Synchronized. Unlike a BusinessConflict
    // failure, such a success does not pause the scheduler.
    EXPECT_EQ(etats, (std::vector<L>{L::Synchronizing, L::Synchronized, L::Synchronizing, L::Conflict}));
    EXPECT_FALSE(planificateur->estEnPause());
}

TEST_F(SchedulerTest, RetryableFailuresBackOffThenASuccessResets) {
    planificateur->start();
    // t follows the clock from one failure to the next. The six failures fall at 0, 30, 90, 210,
    // 450 and 750 s, and the last delay ends at 1050 s.
    qint64 t = 0;
    // Each failure waits its delay: ticks before it are skipped, the first one at or after it runs.
    for (const int attendu : {30, 60, 120, 240, 300, 300}) {
        run.echouer(echec(C::NetworkTransient));
        // The delay runs from the moment the run fails, which is also when it started here, as the
        // clock does not move in between.
        const qint64 echecA = t;
        ASSERT_EQ(*planificateur->prochaineTentativeMicros(), (echecA + attendu) * seconde);
        const int avant = run.appels;
        // Walks the ticks that fall inside the delay. For the failure at 90 s, due at 210, those
        // are 120, 150 and 180. For the first failure, due at 30, there are none and the loop body
        // is skipped.
        for (t = echecA + 30; t < echecA + attendu; t += 30) {
            aller(t);
            EXPECT_EQ(run.appels, avant) << "tick at " << t;
        }
        // The loop leaves t exactly on the due time, since all the delays are multiples of 30. The
        // attempt must therefore be allowed at the due time itself, not only after it.
        aller(t);
        EXPECT_EQ(run.appels, avant + 1) << "after the failure at " << echecA;
    }
    EXPECT_EQ(planificateur->echecsConsecutifs(), 6);
    // Answers the run started by the last tick at 1050 s. Success clears the count, the planned
    // attempt and the remembered failure together.
    run.reussir();
    EXPECT_EQ(planificateur->echecsConsecutifs(), 0);
    EXPECT_FALSE(planificateur->prochaineTentativeMicros());
    EXPECT_FALSE(planificateur->lastFailure());
    aller(t + 30);
    run.echouer(echec(C::Timeout));
    // The failure at 1080 s waits 30 s again, until 1110, instead of the 300 s reached before the
    // success. A timeout is reported on the link as ServerAbsent.
    EXPECT_EQ(*planificateur->prochaineTentativeMicros(), (t + 30 + 30) * seconde);
    EXPECT_EQ(etats.back(), L::ServerAbsent);
}

TEST_F(SchedulerTest, AForcedRunIgnoresTheBackOffAndCountsItsFailure) {
    planificateur->start();
    run.echouer(echec(C::ServerUnavailable));
    // The first failure set the next attempt at 30 s, so this moment lies inside the back-off. The
    // tick fired here is skipped, which the Demarree below confirms: with a run in flight the
    // answer would be Rejointe.
    aller(10);
    EXPECT_EQ(planificateur->runNow(false), DemandeSynchronisation::Refusee);
    EXPECT_EQ(planificateur->runNow(true), DemandeSynchronisation::Demarree);
    run.echouer(echec(C::ServerUnavailable));
    EXPECT_EQ(planificateur->echecsConsecutifs(), 2);
    // The second failure in a row waits 60 s, counted from the forced run at 10 s and not from the
    // earlier planned time, which gives 70 s.
    EXPECT_EQ(*planificateur->prochaineTentativeMicros(), (10 + 60) * seconde);
}

// Failures whose action is not Retry stop the scheduler altogether. Neither a tick, a forced
// request nor a suspend and resume starts a run afterwards.
TEST_F(SchedulerTest, NonRetryableFailuresPauseForGood) {
    struct Cas {
        C categorie;
        L emis;
    };
    for (const Cas c :
         {Cas{C::BusinessConflict, L::Conflict}, Cas{C::DeviceRevoked, L::AuthenticationRequired},
          Cas{C::CertificateMismatch, L::CertificateChanged},
          Cas{C::Authentication, L::AuthenticationRequired}, Cas{C::ContractPermanent, L::ServerAbsent}}) {
        SCOPED_TRACE(nomSyncFailureCategory(c.categorie).toStdString());
        // Every category gets its own run, timer and scheduler, because a pause is lasting and
        // would make the next case refuse to run.
        RunScripte r;
        auto m = std::make_unique<MinuteurManuel>();
        MinuteurManuel* mm = m.get();
        SynchronisationResilienceScheduler s(r, horloge, std::move(m));
        std::vector<L> vus;
        QObject::connect(&s, &SynchronisationResilienceScheduler::etat, [&](L e) { vus.push_back(e); });
        s.start();
        r.echouer(echec(c.categorie));
        EXPECT_TRUE(s.estEnPause());
        EXPECT_EQ(vus.back(), c.emis);
        // Only retryable failures feed the back-off count. A pausing one leaves it at zero.
        EXPECT_EQ(s.echecsConsecutifs(), 0);
        // Calls the callback without a check, so it also relies on the timer staying armed during
        // a pause. If the pause stopped the timer, tick would be empty and this would throw.
        mm->tick();
        bool entendu = false;
        // A refused request still answers its caller, at once and with an empty result, so a
        // caller waiting on the callback is not left hanging.
        EXPECT_EQ(s.runNow(true, [&](auto res) { entendu = !res; }), DemandeSynchronisation::Refusee);
        EXPECT_TRUE(entendu);
        s.suspend();
        s.resume();
        // Still the single run made by start: the tick, the forced request and the resume added
        // none. Resume lifts the suspension but not the pause, and the failure that caused it
        // stays readable.
        EXPECT_EQ(r.appels, 1);
        EXPECT_FALSE(s.estSuspendu());
        EXPECT_TRUE(s.lastFailure());
    }
}

TEST_F(SchedulerTest, ACancelledRunChangesNothing) {
    planificateur->start();
    run.echouer(echec(C::NetworkTransient));
    // Taken after a real failure, so there is a count of 1 and a planned attempt for the
    // cancellation to leave alone. With a fresh scheduler the comparison would prove little.
    const auto prochaine = planificateur->prochaineTentativeMicros();
    const auto echecAvant = planificateur->lastFailure();
    aller(30);
    ASSERT_TRUE(run.enCours());
    // Drops the Synchronizing emitted when the run began, so that the empty list checked at the
    // end speaks only of the cancellation.
    etats.clear();
    run.echouer(std::make_exception_ptr(SyncRunCancelled()));
    EXPECT_EQ(planificateur->echecsConsecutifs(), 1);
    EXPECT_EQ(planificateur->prochaineTentativeMicros(), prochaine);
    EXPECT_EQ(planificateur->lastFailure(), echecAvant);
    EXPECT_FALSE(planificateur->estEnPause());
    EXPECT_EQ(etats, std::vector<L>{});
}

TEST_F(SchedulerTest, SuspendResumeAndDispose) {
    planificateur->start();
    run.reussir();
    planificateur->suspend();
    EXPECT_FALSE(minuteur->actif());
    // Suspension refuses even a forced run, which a back-off does not.
    EXPECT_EQ(planificateur->runNow(true), DemandeSynchronisation::Refusee);
    // Resuming restarts the timer and runs at once; the forced run joins that one.
    planificateur->resume();
    EXPECT_TRUE(minuteur->actif());
    EXPECT_EQ(run.appels, 2);
    // Disposed with the second run still in flight. Its late answer must then be swallowed without
    // emitting a state, and resume must not bring the scheduler back.
    planificateur->dispose();
    etats.clear();
    run.reussir();
    EXPECT_EQ(planificateur->runNow(true), DemandeSynchronisation::Refusee);
    planificateur->resume();
    EXPECT_EQ(run.appels, 2);
    EXPECT_EQ(etats, std::vector<L>{});
}

// The chip after a row of runs, forced one after the other: the link the scheduler reports last
// and the state the runs stored (a failed push stores the server as unreachable, a success as
// reached, with its time). Whatever failed before, a success shows "Synchronisé" again.
TEST_F(SchedulerTest, TheStatusAfterARowOfRunOutcomes) {
    using S = StatutSynchronisationUx;
    // Only outcomes that let the scheduler go on are listed. A pausing failure would make the next
    // forced run come back as Refusee and stop the row at the ASSERT_EQ below.
    enum class Issue { Succes, Reseau, ServeurAbsent, Conflits };
    struct Cas {
        const char* nom;
        std::vector<Issue> issues;
        S attendu;
    };
    const Cas cas[] = {
        {"one success", {Issue::Succes}, S::Synchronise},
        {"network failure", {Issue::Reseau}, S::Indisponible},
        {"server failure then success", {Issue::ServeurAbsent, Issue::Succes}, S::Synchronise},
        {"three network failures then success",
         {Issue::Reseau, Issue::Reseau, Issue::Reseau, Issue::Succes},
         S::Synchronise},
        {"success then network failure", {Issue::Succes, Issue::Reseau}, S::Indisponible},
        {"failure, success, failure, success",
         {Issue::Reseau, Issue::Succes, Issue::ServeurAbsent, Issue::Succes},
         S::Synchronise},
        {"success with conflicts", {Issue::Succes, Issue::Conflits}, S::AttentionRequise},
    };
    const QDateTime maintenant = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    for (const Cas& c : cas) {
        auto m = std::make_unique<MinuteurManuel>();
        RunScripte execution;
        // This scheduler is never started: runNow(true) works without the timer, and being forced
        // it ignores the back-off left by earlier failures while the clock stands still.
        SynchronisationResilienceScheduler p(execution, horloge, std::move(m));
        std::optional<L> lien;
        QObject::connect(&p, &SynchronisationResilienceScheduler::etat, [&](L e) { lien = e; });
        EtatSynchronisation stocke;
        stocke.mode = ModeSynchronisation::Hybride;
        for (const Issue issue : c.issues) {
            ASSERT_EQ(p.runNow(true), DemandeSynchronisation::Demarree) << c.nom;
            // The attempt time is stored whatever the outcome, but dernierSucces only on success.
            // A failure after a success therefore keeps the old success time and still has to show
            // Indisponible.
            stocke.derniereSynchronisation = maintenant;
            switch (issue) {
            case Issue::Succes:
                stocke.etatConnexion = EtatConnexionSynchronisation::Disponible;
                stocke.dernierSucces = maintenant;
                stocke.conflitsOuverts = 0;
                execution.reussir();
                break;
            case Issue::Conflits:
                stocke.etatConnexion = EtatConnexionSynchronisation::Disponible;
                stocke.dernierSucces = maintenant;
                // The stored conflict and the Conflict link state agree, as they would after a run
                // that reported one.
                stocke.conflitsOuverts = 1;
                execution.reussir(1);
                break;
            case Issue::Reseau:
                stocke.etatConnexion = EtatConnexionSynchronisation::Indisponible;
                execution.echouer(echec(C::NetworkTransient));
                break;
            case Issue::ServeurAbsent:
                stocke.etatConnexion = EtatConnexionSynchronisation::Indisponible;
                execution.echouer(echec(C::ServerUnavailable));
                break;
            }
        }
        ASSERT_TRUE(lien.has_value()) << c.nom;
        // Uses the last link state only. The intermediate Synchronizing has been overwritten by
        // the outcome of each run.
        EXPECT_EQ(SynchronisationUxProjection::statut(*lien, maintenant, stocke), c.attendu) << c.nom;
    }
}

// The status rules, first match wins; base state: hybride, connection available, one
// success a minute ago, nothing pending.
TEST(SynchronisationUxProjectionTest, RulesInOrder) {
    const QDateTime maintenant = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    // Gives every case a fresh state that would show Synchronise, so the status found comes from
    // the link and the change made by regler.
    const auto base = [&] {
        EtatSynchronisation e;
        e.mode = ModeSynchronisation::Hybride;
        e.etatConnexion = EtatConnexionSynchronisation::Disponible;
        e.dernierSucces = maintenant.addSecs(-60);
        e.derniereSynchronisation = e.dernierSucces;
        return e;
    };
    using S = StatutSynchronisationUx;
    struct Cas {
        const char* nom;
        L connexion;
        std::function<void(EtatSynchronisation&)> regler;
        S attendu;
    };
    // Several cases satisfy two rules at once to fix which comes first. Reconnecting wins over an
    // event in error, a changed certificate over an open conflict, and a dead letter over a
    // missing network. Moving a rule in the projection should break one of these rows.
    const Cas cas[] = {
        {"local whatever the link", L::Synchronizing, [](auto& e) { e.mode = ModeSynchronisation::Local; },
         S::Local},
        {"link synchronizing", L::Synchronizing, [](auto&) {}, S::Synchronisation},
        {"events processing despite server absent", L::ServerAbsent,
         [](auto& e) { e.synchronisationEnCours = true; }, S::Synchronisation},
        {"reconnecting", L::Reconnecting, [](auto& e) { e.evenementsEnErreur = 1; }, S::Connexion},
        {"authentication required", L::AuthenticationRequired, [](auto&) {}, S::Bloque},
        {"certificate changed", L::CertificateChanged, [](auto& e) { e.conflitsOuverts = 1; }, S::Bloque},
        {"event in error", L::Synchronized, [](auto& e) { e.evenementsEnErreur = 1; }, S::AttentionRequise},
        {"dead letter with no network", L::NoNetwork,
         [](auto& e) {
             e.evenementsEnErreur = 1;
             e.evenementsBloques = 1;
         },
         S::AttentionRequise},
        {"open conflict", L::Synchronized, [](auto& e) { e.conflitsOuverts = 1; }, S::AttentionRequise},
        {"link conflict", L::Conflict, [](auto&) {}, S::AttentionRequise},
        {"pending, success 601 s ago", L::Synchronized,
         [&](auto& e) {
             // Pending data becomes late only beyond 600 s since the last success: 601 gives
             // EnRetard, and exactly 600 in the next case is still DonneesEnAttente.
             e.evenementsEnAttente = 3;
             e.dernierSucces = maintenant.addSecs(-601);
         },
         S::EnRetard},
        {"pending, success exactly 600 s ago", L::Synchronized,
         [&](auto& e) {
             e.evenementsEnAttente = 3;
             e.dernierSucces = maintenant.addSecs(-600);
         },
         S::DonneesEnAttente},
        {"pending, no success, last attempt 700 s ago", L::Synchronized,
         [&](auto& e) {
             e.evenementsEnAttente = 1;
             // Without any success the age is measured from the last attempt, 700 s here, so data
             // that has never gone through can still be shown as late.
             e.dernierSucces.reset();
             e.derniereSynchronisation = maintenant.addSecs(-700);
         },
         S::EnRetard},
        {"no network", L::NoNetwork, [](auto&) {}, S::Indisponible},
        {"server absent", L::ServerAbsent, [](auto&) {}, S::Indisponible},
        {"last run could not reach the server", L::Synchronized,
         [](auto& e) { e.etatConnexion = EtatConnexionSynchronisation::Indisponible; }, S::Indisponible},
        {"pending data", L::Synchronized, [](auto& e) { e.evenementsEnAttente = 2; }, S::DonneesEnAttente},
        {"server seen by the link, connection never recorded", L::ServerAvailable,
         [](auto& e) { e.etatConnexion = EtatConnexionSynchronisation::Inconnue; }, S::Synchronise},
        {"never succeeded", L::Synchronized, [](auto& e) { e.dernierSucces.reset(); }, S::Connexion},
        {"synchronised", L::Synchronized, [](auto&) {}, S::Synchronise},
    };
    for (const Cas& c : cas) {
        EtatSynchronisation e = base();
        c.regler(e);
        EXPECT_EQ(SynchronisationUxProjection::statut(c.connexion, maintenant, e), c.attendu) << c.nom;
    }
}

TEST(SynchronisationUxProjectionTest, DeadLettersSayWhereToLook) {
    EtatSynchronisation e;
    e.mode = ModeSynchronisation::Hybride;
    e.evenementsEnErreur = 2;
    e.evenementsBloques = 2;
    e.evenementsEnAttente = 4;
    // The real clock is harmless here, because events in error decide the status before any age is
    // looked at. The detail gives the number of blocked events, 2, while the 4 pending ones travel
    // separately in enAttente.
    const auto ux =
        SynchronisationUxProjection::projeter(L::Synchronized, QDateTime::currentDateTimeUtc(), e);
    EXPECT_EQ(ux.statut, StatutSynchronisationUx::AttentionRequise);
    EXPECT_EQ(ux.detail, QStringLiteral("2 événement(s) bloqué(s) : ouvrez la file d’attente."));
    EXPECT_EQ(ux.enAttente, 4);
    e.evenementsBloques = 0;
    e.evenementsEnErreur = 0;
    // With no dead letter the detail is empty, even though four events are still pending.
    EXPECT_TRUE(SynchronisationUxProjection::projeter(L::Synchronized, QDateTime::currentDateTimeUtc(), e)
                    .detail.isEmpty());
}

// Switches the active language for one test.
class LangueDeTest {
public:
    explicit LangueDeTest(const QString& code) {
        // The code is set before the notifier is installed, so the language is right from the
        // first text read.
        m_notifier.setValue(code);
        LangueActive::installer(&m_notifier);
    }
    // Uninstalls before m_notifier is destroyed, as members outlive the destructor body, so no
    // dangling pointer is left. It goes back to no language at all, not to a previous one, so two
    // of these must not be nested.
    ~LangueDeTest() { LangueActive::installer(nullptr); }

private:
    LanguageNotifier m_notifier;
};

TEST(SynchronisationStatusPresentationTest, EachStatusHasItsLabelIconAndColour) {
    using S = StatutSynchronisationUx;
    struct Cas {
        S statut;
        const char* fr;
        const char* en;
        const char* icone;
        const char* couleur;
    };
    const Cas cas[] = {
        {S::Local, "Local", "Local", "laptop_outlined", "#607D8B"},
        {S::Connexion, "Connexion…", "Connecting…", "wifi_find", "#2196F3"},
        {S::Synchronisation, "Synchronisation…", "Synchronizing…", "sync", "#2196F3"},
        {S::Synchronise, "Synchronisé", "Synchronized", "cloud_done_outlined", "#4CAF50"},
        {S::DonneesEnAttente, "Données en attente", "Pending data", "cloud_upload_outlined", "#FF9800"},
        {S::Indisponible, "Hors réseau", "Offline", "cloud_off_outlined", "#607D8B"},
        {S::EnRetard, "En retard", "Delayed", "schedule_outlined", "#FF9800"},
        {S::AttentionRequise, "Attention requise", "Attention required", "warning_amber_rounded", "#FF5722"},
        {S::Bloque, "Synchronisation bloquée", "Synchronization blocked", "lock_outline", "#F44336"},
    };
    QSet<QString> descriptions;
    for (const Cas& c : cas) {
        // The French texts must be read before anglais is created below. It lives until the end of
        // the loop body, so the next status starts in French again.
        const auto fr = SynchronisationStatusPresentation::from(c.statut);
        EXPECT_EQ(fr.label, QString::fromUtf8(c.fr));
        EXPECT_EQ(fr.icon, QString::fromUtf8(c.icone));
        EXPECT_EQ(fr.color, QString::fromUtf8(c.couleur));
        descriptions.insert(fr.description);
        LangueDeTest anglais(QStringLiteral("en"));
        EXPECT_EQ(SynchronisationStatusPresentation::from(c.statut).label, QString::fromUtf8(c.en));
    }
    // As many distinct descriptions as statuses, so no two statuses share a sentence.
    EXPECT_EQ(descriptions.size(), 9);
    EXPECT_EQ(SynchronisationStatusPresentation::from(S::Synchronise).description,
              QStringLiteral("Toutes les données sont synchronisées."));
}

TEST(SynchronisationMessagePresenterTest, CategoriesAndKeywords) {
    using M = CategorieMessageSynchronisation;
    struct Cas {
        C echec;
        const char* message;
        const char* titre;
        bool retry;
    };
    // The text "x" holds no keyword, so those rows show the title of the category alone. In the
    // later rows a keyword takes over both title and retry: "Credential expiré." on a
    // NetworkTransient failure loses the retry that category would give.
    const Cas cas[] = {
        {C::NetworkTransient, "x", "Hors réseau", true},
        {C::ServerUnavailable, "x", "Poste principal indisponible", true},
        {C::Timeout, "x", "Synchronisation momentanément impossible", true},
        {C::Authentication, "x", "Accès à vérifier", false},
        {C::Authorization, "x", "Établissement non autorisé", false},
        {C::ContractPermanent, "x", "Synchronisation à vérifier", false},
        {C::BusinessConflict, "x", "Remise à niveau nécessaire", false},
        {C::CertificateMismatch, "x", "Connexion sécurisée interrompue", false},
        {C::DeviceRevoked, "x", "Autorisation du poste expirée", false},
        {C::ServerIdentityMismatch, "x", "Connexion sécurisée interrompue", false},
        {C::DeviceRevoked, "Utilisateur révoqué.", "Compte désactivé", false},
        {C::DeviceRevoked, "Rôle révoqué.", "Rôle à vérifier", false},
        {C::Authentication, "Accès refusé pour cet établissement.", "Établissement non autorisé", false},
        {C::Authentication, "Association inconnue.", "Association à vérifier", false},
        {C::NetworkTransient, "Credential expiré.", "Autorisation du poste expirée", false},
    };
    for (const Cas& c : cas) {
        const auto m = SynchronisationMessagePresenter::presenterErreur(
            std::make_exception_ptr(SyncFailure(c.echec, QString::fromUtf8(c.message))));
        EXPECT_EQ(m.titre, QString::fromUtf8(c.titre)) << c.message;
        EXPECT_EQ(m.retry, c.retry) << c.message;
    }
    // A plain error is classified by its text alone; its keywords are not read.
    EXPECT_EQ(SynchronisationMessagePresenter::presenterErreur(
                  std::make_exception_ptr(std::runtime_error("établissement indisponible")))
                  .titre,
              QStringLiteral("Poste principal indisponible"));
    // A null exception is accepted and presented like a network failure.
    EXPECT_EQ(SynchronisationMessagePresenter::presenterErreur(nullptr).titre, QStringLiteral("Hors réseau"));

    // All sixteen categories have their own title and text, in both languages.
    QSet<QString> titres;
    QSet<QString> textes;
    // Walks the enumeration by number, so the values must be contiguous from zero with Inconnue
    // last. A category added after Inconnue would not be visited.
    for (int i = 0; i <= static_cast<int>(M::Inconnue); ++i) {
        const auto m = SynchronisationMessagePresenter::presenterCategorie(static_cast<M>(i));
        EXPECT_FALSE(m.titre.isEmpty());
        titres.insert(m.titre);
        textes.insert(m.texte);
        // Created after the French title is read and destroyed with each turn, so both languages
        // are compared for the same category.
        LangueDeTest anglais(QStringLiteral("en"));
        EXPECT_NE(SynchronisationMessagePresenter::presenterCategorie(static_cast<M>(i)).titre, m.titre);
    }
    // The certificate and server identity messages are one and the same.
    EXPECT_EQ(titres.size(), 15);
    // Sixteen categories give fifteen texts because one pair is shared. A sixteenth title or text
    // would mean that pair had drifted apart.
    EXPECT_EQ(textes.size(), 15);
    EXPECT_TRUE(SynchronisationMessagePresenter::presenterCategorie(M::DonneesEnAttente).retry);
    EXPECT_FALSE(SynchronisationMessagePresenter::presenterCategorie(M::Reconnexion).retry);
}

TEST(SynchronisationMessagePresenterTest, AFailureSentenceIsCutAndLosesAnyToken) {
    // The line break becomes a space, and the word Bearer goes together with the token after it,
    // leaving no trailing space.
    EXPECT_EQ(SynchronisationMessagePresenter::messageSur(QStringLiteral("Refus\nduserveur Bearer abc.def")),
              QStringLiteral("Refus duserveur"));
    // A sentence of 600 characters is cut to exactly 500, with no ellipsis added on top.
    EXPECT_EQ(SynchronisationMessagePresenter::messageSur(QString(600, QLatin1Char('a'))).size(), 500);
}

TEST(SynchronisationRelativeTimeTest, InstantMinutesThenClock) {
    // Built in local time because the clock form prints local hours. The expected "09:00" then
    // holds whatever the time zone of the machine.
    const QDateTime maintenant(QDate(2026, 12, 17), QTime(10, 0, 0), Qt::LocalTime);
    // Takes the age in seconds, so a negative value is a moment in the future.
    const auto rel = [&](qint64 secondes) {
        return synchronisationRelativeTime(maintenant.addSecs(-secondes), maintenant);
    };
    EXPECT_EQ(synchronisationRelativeTime(std::nullopt, maintenant), QStringLiteral("Jamais"));
    EXPECT_EQ(rel(59), QStringLiteral("À l’instant"));
    EXPECT_EQ(rel(60), QStringLiteral("Il y a 1 min"));
    // Minutes are rounded down: 3599 s is 59 min, and one second more switches to the clock form.
    EXPECT_EQ(rel(59 * 60 + 59), QStringLiteral("Il y a 59 min"));
    EXPECT_EQ(rel(3600), QStringLiteral("09:00"));
    // A future moment, five minutes ahead, is shown as a clock time and not as an instant or a
    // negative age.
    EXPECT_EQ(rel(-300), QStringLiteral("10:05"));
    // A UTC moment is shown in local time.
    EXPECT_EQ(synchronisationRelativeTime(maintenant.addSecs(-7200).toUTC(), maintenant),
              QStringLiteral("08:00"));
    // Kept last, since it holds English until the end of the test.
    LangueDeTest anglais(QStringLiteral("en"));
    EXPECT_EQ(rel(120), QStringLiteral("2 min ago"));
    EXPECT_EQ(rel(1), QStringLiteral("Just now"));
}

TEST(SynchronisationRuntimeAccessTest, WhoMaySynchroniseTheContext) {
    const auto contexte = [](qint64 entreprise, qint64 etablissement) {
        EnterpriseContext c;
        c.entreprise.id = entreprise;
        c.etablissement.id = etablissement;
        return c;
    };
    // A cashier: no settings right at all, the establishment granted.
    const AuthResult caissier = test::sessionDeTest(1, {1}, {QStringLiteral("ventes.creer")});
    struct Cas {
        const char* nom;
        std::function<void(AuthResult&)> regler;
        bool attendu;
    };
    const Cas cas[] = {
        {"cashier of the establishment", [](auto&) {}, true},
        {"user inactive", [](auto& s) { s.utilisateur.actif = false; }, false},
        {"role inactive", [](auto& s) { s.role.actif = false; }, false},
        {"user of another enterprise", [](auto& s) { s.utilisateur.entrepriseId = 2; }, false},
        {"session of another enterprise", [](auto& s) { s.entreprise.id = 2; }, false},
        {"establishment not granted", [](auto& s) { s.etablissementsAutorises.clear(); }, false},
    };
    for (const Cas& c : cas) {
        // Starts again from the accepted cashier each time, so that each refusal is due to a
        // single change.
        AuthResult s = caissier;
        c.regler(s);
        EXPECT_EQ(SynchronisationRuntimeAccessService::autorise(s, contexte(1, 1)), c.attendu) << c.nom;
    }
    // The establishment exists in the context but is not among those granted to the session. A
    // missing session or a missing context is refused as well.
    EXPECT_FALSE(SynchronisationRuntimeAccessService::autorise(caissier, contexte(1, 2)));
    EXPECT_FALSE(SynchronisationRuntimeAccessService::autorise(std::nullopt, contexte(1, 1)));
    EXPECT_FALSE(SynchronisationRuntimeAccessService::autorise(caissier, std::nullopt));
    // Only a hybride context is ever run, whoever is signed in.
    EXPECT_TRUE(SynchronisationRuntimeAccessService::doitSynchroniser(caissier, contexte(1, 1),
                                                                      ModeSynchronisation::Hybride));
    EXPECT_FALSE(SynchronisationRuntimeAccessService::doitSynchroniser(caissier, contexte(1, 1),
                                                                       ModeSynchronisation::Local));
    EXPECT_FALSE(SynchronisationRuntimeAccessService::doitSynchroniser(caissier, contexte(1, 1),
                                                                       ModeSynchronisation::Online));

    // `exiger` names each refusal with its category and sentence.
    std::optional<AuthResult> session;
    // The provider reads session by reference, so each assignment below is seen by the next call
    // to exiger without building the service again.
    SynchronisationRuntimeAccessService acces([&] { return session; });
    // Turns the exception into a value that can be compared, nullopt meaning that access was
    // given. Only SyncFailure is caught; another exception type would escape and fail the test.
    const auto refus = [&](const EnterpriseContext& c) -> std::optional<std::pair<C, QString>> {
        try {
            acces.exiger(c);
        } catch (const SyncFailure& f) {
            return std::pair{f.category(), f.message()};
        }
        return std::nullopt;
    };
    EXPECT_EQ(refus(contexte(1, 1)),
              (std::pair{C::Authentication,
                         QStringLiteral("Authentification requise pour la synchronisation LAN.")}));
    session = caissier;
    // A session that is present but inactive is reported as revoked, not as missing, so the user
    // gets a different message from the one for no session.
    session->role.actif = false;
    EXPECT_EQ(refus(contexte(1, 1)),
              (std::pair{C::DeviceRevoked, QStringLiteral("Session de synchronisation révoquée.")}));
    session = caissier;
    EXPECT_EQ(
        refus(contexte(1, 2)),
        (std::pair{C::Authorization, QStringLiteral("Contexte non autorisé pour la synchronisation LAN.")}));
    EXPECT_EQ(refus(contexte(1, 1)), std::nullopt);
}

} // namespace

namespace {

TEST(SynchronisationUxProjectionLiveTest, PublishesAtOnceThenReloadsAndKeepsTheLastValueOnFailure) {
    test::HorlogeFixe horloge{1'800'000'000LL * seconde};
    EtatSynchronisation stocke;
    stocke.mode = ModeSynchronisation::Hybride;
    stocke.etatConnexion = EtatConnexionSynchronisation::Disponible;
    // A success dated now keeps the lateness rule out of the way.
    stocke.dernierSucces = horloge.maintenant().toUTC();
    bool echouer = false;
    int chargements = 0;
    // The loader returns a copy of stocke as it stands at that moment. Changes made to stocke by
    // the test stay invisible to the projection until its next load.
    SynchronisationUxProjectionLive projection(
        [&] {
            ++chargements;
            if (echouer)
                throw StateError(QStringLiteral("base indisponible"));
            return stocke;
        },
        horloge);
    std::vector<StatutSynchronisationUx> publies;
    QObject::connect(&projection, &SynchronisationUxProjectionLive::change,
                     [&](const EtatSynchronisationUx& e) { publies.push_back(e.statut); });
    // Before any load a link state publishes nothing by itself; the reload it starts publishes once.
    projection.connexionChangee(L::Synchronized);
    EXPECT_EQ(publies.size(), 1U); // the reload that followed published once
    projection.demarrer();
    EXPECT_EQ(projection.valeur().statut, StatutSynchronisationUx::Synchronise);

    // A new link state shows from the state already loaded, then again after the reload,
    // which now sees a dead letter.
    stocke.evenementsEnErreur = 1;
    stocke.evenementsBloques = 1;
    publies.clear();
    // Two statuses from one call: Indisponible is computed from the old state, which had no error,
    // then AttentionRequise once the reload brings the dead letter.
    projection.connexionChangee(L::NoNetwork);
    EXPECT_EQ(publies, (std::vector{StatutSynchronisationUx::Indisponible,
                                    StatutSynchronisationUx::AttentionRequise}));

    echouer = true;
    publies.clear();
    // The new link state is published from the last good state, then the reload fails without an
    // exception leaving this call and without a second publication.
    projection.connexionChangee(L::Synchronizing);
    EXPECT_EQ(publies, std::vector{StatutSynchronisationUx::Synchronisation});
    EXPECT_EQ(projection.valeur().statut, StatutSynchronisationUx::Synchronisation);
    // An explicit refresh passes the load error to its caller, unlike the reload behind a link
    // change.
    EXPECT_THROW(projection.actualiser(), StateError);
    // One load for each of the three link changes, one for demarrer and one for actualiser. Failed
    // loads count, as the counter moves before the throw.
    EXPECT_EQ(chargements, 5);
}

} // namespace
