/*
 * Exercises the synchronisation service against the model database by writing rows straight into
 * its tables and reading the state back through the service. The mode goes through a settings
 * service whose read and write functions point at the same database, so a stored text can be
 * compared with the mode it yields. Queue counts, connection state and next retry are derived from
 * the outbox, conflict and context tables at each call. The last test replaces the exchange with a
 * held callback, to see what a second request does while the first is unanswered.
 */
#include "core/audit_writer.h"
#include "core/enterprise_context_service.h"
#include "core/permission_refusee_exception.h"
#include "core/settings_store.h"
#include "security/auth_session_notifier.h"
#include "support/horloge_fixe.h"
#include "support/session_de_test.h"
#include "support/test_database.h"
#include "sync/sync_outbox_event.h"
#include "sync_engine/synchronisation_mode.h"
#include "sync_engine/synchronisation_resilience_scheduler.h"
#include "sync_engine/synchronisation_service.h"
#include "sync_engine/synchronisation_statut.h"

#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// Keeps the name of each silently recorded action but just the latest details, so a test can count
// the changes and look at the old values of the last one.
class AuditNote : public AuditWriter {
public:
    void enregistrerSilencieusement(const QString& action, const QString&, const QString&,
                                    const DetailsEntreeAudit& details) noexcept override {
        actions << action;
        derniers = details;
    }
    void enregistrerDansTransaction(DatabaseExecutor&, const QString&, const QString&, const QString&,
                                    const DetailsEntreeAudit&) override {}
    QStringList actions;
    DetailsEntreeAudit derniers;
};

// Members are built in declaration order and later ones take references or pointers to earlier
// ones, so the order must stay: `audit` and `autorisations` before `reglages`, and `reglages`
// before `service`.
class SynchronisationServiceTest : public test::ModeleDatabaseTest {
protected:
    DatabaseConnection& db() { return base.db(); }
    // Reads the raw stored text, going round the settings service, so that an assertion sees what
    // was really written.
    std::optional<QString> lireCle(const QString& cle) { return SettingsStore::lire(db(), cle); }

    // An empty `prochain` is bound as NULL, meaning no planned retry. The counter is static, so
    // event and entity identifiers keep rising from one test to the next within the process.
    void evenement(const QString& statut, const QVariant& prochain = {}, qint64 etablissement = 1) {
        static int n = 0;
        ++n;
        db().execute(
            QStringLiteral(
                "INSERT INTO sync_outbox (eventId, entityType, entityId, operation, payload, status, "
                "attemptCount, entrepriseId, etablissementId, localVersion, createdAtUtc, updatedAtUtc, "
                "nextRetryAtUtc, sourceDeviceId) VALUES (?, 'businessSetting', ?, 'update', '{}', ?, 0, 1, "
                "?, 1, "
                "'2027-01-01T00:00:00.000000Z', '2027-01-01T00:00:00.000000Z', ?, 'dev')"),
            {QStringLiteral("ev-%1").arg(n), QStringLiteral("k%1").arg(n), statut, etablissement, prochain});
    }

    AuthSessionNotifier session;
    test::HorlogeFixe horloge{QDateTime(QDate(2027, 1, 15), QTime(9, 0), Qt::LocalTime)};
    EnterpriseContextService contexte{base.helper(), session, horloge};
    test::AutorisationsDeTest autorisations{{QStringLiteral("parametres.modifier")}};
    AuditNote audit;
    // The two functions call `db()` at each use instead of keeping a connection, and the captured
    // `this` stays valid because the fixture owns the settings service.
    SynchronisationSettingsService reglages{[this](const QString& c) { return lireCle(c); },
                                            [this](const QString& c, const QString& v) {
                                                SettingsStore::ecrire(db(), c, v, QStringLiteral("d"));
                                            },
                                            autorisations, &audit};
    SynchronisationService service{base.helper(), contexte, reglages, [] { return QStringLiteral("app-1"); }};
};

TEST_F(SynchronisationServiceTest, ModeIsReadByItsExactNameAndChangedBehindTheRight) {
    // With no key stored, the mode falls back to Local.
    EXPECT_EQ(service.etatActuel().mode, ModeSynchronisation::Local);
    // Stored names are matched exactly. "Hybride" differs from the stored form "hybride" by its
    // capital alone, and it reads as Local just like an empty or unknown name.
    for (const char* texte : {"Hybride", "", "cloud"}) {
        SettingsStore::ecrire(db(), QStringLiteral("synchronisation.mode.1.1"), QString::fromUtf8(texte),
                              "d");
        EXPECT_EQ(reglages.lireMode(1, 1), ModeSynchronisation::Local) << texte;
    }
    // Connected without a context object, the lambda runs directly inside the emission, so
    // `entendus` is already filled when `changerMode` returns.
    std::vector<ModeSynchronisation> entendus;
    QObject::connect(&reglages, &SynchronisationSettingsService::modeChange,
                     [&](ModeSynchronisation m) { entendus.push_back(m); });
    const EtatSynchronisation etat = service.changerMode(ModeSynchronisation::Hybride);
    EXPECT_EQ(etat.mode, ModeSynchronisation::Hybride);
    EXPECT_EQ(lireCle(QStringLiteral("synchronisation.mode.1.1")), QStringLiteral("hybride"));
    EXPECT_EQ(reglages.mode(), ModeSynchronisation::Hybride);
    EXPECT_EQ(audit.actions, QStringList{QStringLiteral("SYNC_MODE_CHANGE")});
    // The store held "cloud" just before the change. The audit gives the old mode as it was read,
    // "local", and not that raw text.
    EXPECT_EQ(audit.derniers.anciennesValeurs->value("mode"), QStringLiteral("local"));
    service.changerMode(ModeSynchronisation::Online);
    EXPECT_EQ(lireCle(QStringLiteral("synchronisation.mode.1.1")), QStringLiteral("online"));
    EXPECT_EQ(entendus, (std::vector{ModeSynchronisation::Hybride, ModeSynchronisation::Online}));

    // The refusal has to come before any effect: the stored key and the mode in use both stay
    // online, and the audit still holds the two entries of the accepted changes.
    autorisations.retirer(QStringLiteral("parametres.modifier"));
    EXPECT_THROW(service.changerMode(ModeSynchronisation::Local), PermissionRefuseeException);
    EXPECT_EQ(lireCle(QStringLiteral("synchronisation.mode.1.1")), QStringLiteral("online"));
    EXPECT_EQ(reglages.mode(), ModeSynchronisation::Online);
    EXPECT_EQ(audit.actions.size(), 2);
}

TEST_F(SynchronisationServiceTest, StateCountsTheQueueAndTheContextState) {
    EtatSynchronisation e = service.etatActuel();
    // No row exists yet in sync_context_state, which gives an unknown connection and two empty
    // dates, not an error.
    EXPECT_EQ(e.etatConnexion, EtatConnexionSynchronisation::Inconnue);
    EXPECT_FALSE(e.derniereSynchronisation);
    EXPECT_FALSE(e.dernierSucces);
    EXPECT_EQ(e.appareilId, QStringLiteral("app-1"));
    EXPECT_EQ(e.entrepriseId, 1);
    EXPECT_EQ(e.etablissementId, 1);

    evenement(QStringLiteral("pending"));
    evenement(QStringLiteral("pending"));
    evenement(nomSyncOutboxStatus(SyncOutboxStatus::DeadLetter));
    evenement(QStringLiteral("synced"));
    // The second establishment belongs to the same entreprise 1, so a count filtered on the
    // entreprise alone would give 3 pending events instead of 2.
    const qint64 autre = db().rawInsert(QStringLiteral(
        "INSERT INTO etablissements (uuid, entrepriseId, code, nom, principal, actif, dateCreation, "
        "dateModification) VALUES ('et-b', 1, 'B', 'Boutique B', 0, 1, 'd', 'd')"));
    evenement(QStringLiteral("pending"), {}, autre); // another establishment's queue is not counted
    e = service.etatActuel();
    EXPECT_EQ(e.evenementsEnAttente, 2);
    // A dead letter counts twice, once among the errors and once among the blocked events; the
    // synced row counts in neither.
    EXPECT_EQ(e.evenementsEnErreur, 1);
    EXPECT_EQ(e.evenementsBloques, 1);
    EXPECT_FALSE(e.synchronisationEnCours);
    // Dead letters plan no retry.
    EXPECT_FALSE(e.prochaineTentative);

    // The later retry is inserted first, so taking the first row would give 08:10. The expected
    // answer is the earliest time, 08:05.
    evenement(QStringLiteral("error"), QStringLiteral("2027-01-15T08:10:00.000000Z"));
    evenement(QStringLiteral("error"), QStringLiteral("2027-01-15T08:05:00.000000Z"));
    evenement(QStringLiteral("processing"));
    db().execute(
        QStringLiteral("INSERT INTO sync_conflicts (conflictKey, entrepriseId, etablissementId, entityType, "
                       "entityId, localVersion, serverVersion, localData, serverData, detectedAtUtc, "
                       "status) VALUES ('k1', 1, 1, 'product', 'p', 1, 2, '{}', '{}', 'd', 'open')"));
    // One date is unreadable and the other valid: the first must come back empty without spoiling
    // the second. serverAvailable 0 reads as Indisponible, and the update to 1 further down as
    // Disponible.
    db().execute(
        QStringLiteral("INSERT INTO sync_context_state (entrepriseId, etablissementId, lastSyncAtUtc, "
                       "lastSuccessAtUtc, serverAvailable) VALUES (1, 1, 'pas une date', "
                       "'2027-01-15T07:59:00.000000Z', 0)"));
    e = service.etatActuel();
    // One dead letter plus the two error rows make 3. The processing row is not an error; it turns
    // `synchronisationEnCours` on.
    EXPECT_EQ(e.evenementsEnErreur, 3);
    EXPECT_TRUE(e.synchronisationEnCours);
    EXPECT_EQ(e.conflitsOuverts, 1);
    EXPECT_EQ(e.etatConnexion, EtatConnexionSynchronisation::Indisponible);
    EXPECT_FALSE(e.derniereSynchronisation);
    ASSERT_TRUE(e.dernierSucces);
    EXPECT_EQ(*e.dernierSucces, QDateTime(QDate(2027, 1, 15), QTime(7, 59), Qt::UTC));
    ASSERT_TRUE(e.prochaineTentative);
    EXPECT_EQ(*e.prochaineTentative, QDateTime(QDate(2027, 1, 15), QTime(8, 5), Qt::UTC));
    db().execute(QStringLiteral("UPDATE sync_context_state SET serverAvailable = 1"));
    EXPECT_EQ(service.etatActuel().etatConnexion, EtatConnexionSynchronisation::Disponible);
}

// Never answers by itself: the run stays in flight until the test calls `fin`. A second `lancer`
// would replace the held callback, which is why the calls are counted.
class RunEnAttente : public ExecutionSynchronisation {
public:
    void lancer(std::function<void(IssueRunSynchronisation)> f) override {
        ++appels;
        fin = std::move(f);
    }
    int appels = 0;
    std::function<void(IssueRunSynchronisation)> fin;
};

TEST_F(SynchronisationServiceTest, ImmediateRunIsSingleFlightAndNeedsAServer) {
    // With no scheduler connected there is nothing to start, and the request throws instead of
    // emitting `runTermine`.
    EXPECT_THROW(service.synchroniserMaintenant(), SynchronisationHybrideException);
    RunEnAttente run;
    SynchronisationResilienceScheduler planificateur(run, horloge, std::make_unique<MinuteurQt>());
    service.brancherPlanificateur(&planificateur);
    std::vector<IssueSynchronisationMaintenant> issues;
    QObject::connect(&service, &SynchronisationService::runTermine,
                     [&](const IssueSynchronisationMaintenant& i) { issues.push_back(i); });
    // The first call starts the run and stays silent until its answer; the second is turned away
    // through `runTermine` with `demarree` false. The single issue seen so far is therefore that
    // refusal.
    service.synchroniserMaintenant();
    service.synchroniserMaintenant();
    EXPECT_EQ(run.appels, 1);
    ASSERT_EQ(issues.size(), 1U);
    EXPECT_FALSE(issues[0].demarree);
    EXPECT_EQ(issues[0].message, QStringLiteral("Une synchronisation est déjà en cours."));
    // The failure travels as an exception pointer beside an empty result. The message is worded
    // from the category, and the failure's own text must not reach it.
    run.fin({std::nullopt, std::make_exception_ptr(SyncFailure(SyncFailureCategory::NetworkTransient,
                                                               QStringLiteral("Bearer secret")))});
    ASSERT_EQ(issues.size(), 2U);
    EXPECT_FALSE(issues[1].resultat);
    EXPECT_TRUE(issues[1].message.startsWith(QStringLiteral("Hors réseau : ")));
    EXPECT_FALSE(issues[1].message.contains(QStringLiteral("secret")));
}

} // namespace
