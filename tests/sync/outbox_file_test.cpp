/*
 * Follows outbox events through their states: written as pending, claimed for sending, then
 * failed, acknowledged or in conflict, and put back by an administrator. The first fixture runs
 * the outbox service on a test database with a fixed clock and scripted random draws, so dates and
 * delays can be stated exactly. Tests either move an event along through the service or write a
 * state straight into its row, then check both the returned event and the stored one. The second
 * fixture adds another establishment and the administration layer, to check context limits,
 * paging, audit entries and rights.
 */
#include "core/audit_writer.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/format_error.h"
#include "core/permission_refusee_exception.h"
#include "core/zelvan_exception.h"
#include "security/auth_session_notifier.h"
#include "support/aleatoire_scripte.h"
#include "support/horloge_fixe.h"
#include "support/session_de_test.h"
#include "support/test_database.h"
#include "sync/synchronisation_outbox_service.h"
#include "sync_engine/administration_outbox.h"
#include "sync_engine/services_sync_engine.h"

#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// Microseconds in one second: the clock and the claim times count in microseconds, while the
// delays of the failure table are in milliseconds.
constexpr qint64 seconde = 1'000'000;

// Records the audit entries instead of writing them.
class AuditDeTest : public AuditWriter {
public:
    struct Entree {
        QString action;
        QString module;
        DetailsEntreeAudit details;
    };
    // Keeps the action, module and details in call order; the second argument is not recorded.
    void enregistrerSilencieusement(const QString& action, const QString&, const QString& module,
                                    const DetailsEntreeAudit& details) noexcept override {
        entrees.push_back({action, module, details});
    }
    // Leaves no trace, so entrees counts only what comes through the silent method.
    void enregistrerDansTransaction(DatabaseExecutor&, const QString&, const QString&, const QString&,
                                    const DetailsEntreeAudit&) override {}
    std::vector<Entree> entrees;
};

class FileOutboxTest : public zelvan::test::ModeleDatabaseTest {
protected:
    // The mode row must exist before the first enqueue, whose helper dereferences the returned id
    // without testing it.
    void SetUp() override {
        db().execute(QStringLiteral("INSERT OR REPLACE INTO parametres VALUES ('synchronisation.mode.1.1', "
                                    "'hybride', 'd')"));
        service.setJournalAudit(audit);
    }
    DatabaseConnection& db() { return base.db(); }

    // One pending event written by the outbox itself at the clock's time.
    QString enqueue(const QString& cle = QStringLiteral("boutique.nom")) {
        return *db().transaction([&](DatabaseExecutor& txn) {
            return service.enqueue(cle, QStringLiteral("businessSetting"), 1, 1, txn, SyncOperation::Update,
                                   QVariantMap{{"cle", cle}, {"valeur", "v"}, {"dateModification", "d"}});
        });
    }
    // A row set by hand, for the states the table below starts from.
    void regler(const QString& eventId, const QString& statut, qint64 tentatives,
                std::optional<qint64> dernierEssai, std::optional<qint64> prochainEssai) {
        // An empty optional becomes a null QVariant, stored as SQL NULL, which is how a row "never
        // stamped" or "without a retry time" is made.
        const auto texte = [](std::optional<qint64> micros) {
            return micros ? QVariant(Horloge::texteUtc(*micros)) : QVariant();
        };
        // Writes the row directly, past the service, so a test can start from any mix of status,
        // count and dates.
        db().execute(
            QStringLiteral("UPDATE sync_outbox SET status = ?, attemptCount = ?, lastAttemptAtUtc = ?, "
                           "nextRetryAtUtc = ? WHERE eventId = ?"),
            {statut, tentatives, texte(dernierEssai), texte(prochainEssai), eventId});
    }
    // Dereferences the result, so the event id must exist.
    SqlRow ligne(const QString& eventId) {
        return *db().firstRow(QStringLiteral("SELECT * FROM sync_outbox WHERE eventId = ?"), {eventId});
    }
    // The claim time is an argument, not read from the clock: a test can look ahead an hour
    // without moving horloge.
    QList<SyncOutboxEvent> reclamer(qint64 maintenant) {
        return db().transaction(
            [&](DatabaseExecutor& txn) { return service.claimEligible(txn, 1, 1, maintenant); });
    }
    SyncOutboxEvent echouer(const QString& eventId, SyncFailureCategory categorie,
                            const QString& message = QStringLiteral("échec")) {
        return service.markFailure(db(), eventId, categorie, message);
    }

    const qint64 t0 = 1'800'000'000LL * seconde; // 2027-01-15T08:00:00Z
    // The order of these members matters: the clock starts from t0, and the service, built last,
    // receives the clock, the random source and the authorisations.
    zelvan::test::HorlogeFixe horloge{t0};
    zelvan::test::AleatoireScripte aleatoire;
    zelvan::test::AutorisationsDeTest autorisations{{QStringLiteral("parametres.modifier")}};
    AuditDeTest audit;
    SynchronisationOutboxService service{base.helper(), autorisations, horloge, aleatoire};
};

TEST_F(FileOutboxTest, ClaimTakesExactlyTheDueEvents) {
    struct Cas {
        const char* cas;
        const char* statut;
        std::optional<qint64> dernierEssai;  // seconds before now
        std::optional<qint64> prochainEssai; // seconds after now (negative: past)
        bool reclame;
    };
    // Both limits are inclusive. A retry time equal to now is due, and a claim made exactly 120 s
    // ago may be taken over, while one of 119 s may not. The dead letter's retry time is 600 s in
    // the past, so only its status keeps it out.
    const Cas cas[] = {
        {"pending", "pending", std::nullopt, std::nullopt, true},
        {"error whose retry time has come", "error", 30, -1, true},
        {"error whose retry time is now", "error", 30, 0, true},
        {"error whose retry time is ahead", "error", 30, 1, false},
        {"error without a retry time", "error", 30, std::nullopt, false},
        {"processing claimed 120 s ago", "processing", 120, std::nullopt, true},
        {"processing claimed 119 s ago", "processing", 119, std::nullopt, false},
        {"processing never stamped", "processing", std::nullopt, std::nullopt, true},
        {"synced", "synced", 600, std::nullopt, false},
        {"dead letter", "deadLetter", 600, -600, false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.cas);
        const QString id = enqueue(QString::fromUtf8(c.cas));
        // Turns seconds into absolute times around t0: avant(30) is 30 s before it, and apres(-1)
        // is 1 s before it, a retry time already past.
        const auto avant = [&](std::optional<qint64> s) {
            return s ? std::optional<qint64>(t0 - *s * seconde) : std::nullopt;
        };
        const auto apres = [&](std::optional<qint64> s) {
            return s ? std::optional<qint64>(t0 + *s * seconde) : std::nullopt;
        };
        // Starting from two attempts makes visible any change a claim would make to the count.
        regler(id, QString::fromUtf8(c.statut), 2, avant(c.dernierEssai), apres(c.prochainEssai));
        const QList<SyncOutboxEvent> pris = reclamer(t0);
        ASSERT_EQ(pris.size(), c.reclame ? 1 : 0);
        const SqlRow l = ligne(id);
        if (c.reclame) {
            EXPECT_EQ(pris.first().eventId, id);
            EXPECT_EQ(pris.first().status, SyncOutboxStatus::Processing);
            EXPECT_EQ(pris.first().lastAttemptAtUtc, Horloge::texteUtc(t0));
            EXPECT_EQ(l.value(QStringLiteral("status")), QStringLiteral("processing"));
            EXPECT_EQ(l.value(QStringLiteral("lastAttemptAtUtc")), Horloge::texteUtc(t0));
            EXPECT_EQ(l.value(QStringLiteral("attemptCount")).toInt(), 2); // a claim is no failure
        } else {
            EXPECT_EQ(l.value(QStringLiteral("status")), QString::fromUtf8(c.statut));
        }
        // Out of the way of the next case.
        db().execute(QStringLiteral("UPDATE sync_outbox SET status = 'synced' WHERE eventId = ?"), {id});
    }
}

TEST_F(FileOutboxTest, ClaimGoesByCreationThenIdFiftyAtATimeAndNeverTwice) {
    QStringList ids;
    for (int i = 0; i < 60; ++i)
        ids << enqueue(QStringLiteral("cle.%1").arg(i)); // the fixed clock: equal createdAtUtc
    // All sixty share one creation time, so the order checked below can come only from the second
    // sort key, the id.
    const QList<SyncOutboxEvent> premiers = reclamer(t0);
    ASSERT_EQ(premiers.size(), 50);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(premiers.at(i).eventId, ids.at(i)) << i;
    // The fifty just claimed are not due again before 120 s: the next claim takes the ten.
    const QList<SyncOutboxEvent> suivants = reclamer(t0 + seconde);
    ASSERT_EQ(suivants.size(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(suivants.at(i).eventId, ids.at(50 + i)) << i;
    // At t0 + 2 s the first fifty were claimed 2 s ago and the last ten 1 s ago, all within the
    // 120 s.
    EXPECT_TRUE(reclamer(t0 + 2 * seconde).isEmpty());
    // An event of another establishment is never claimed here.
    EXPECT_TRUE(db().transaction([&](DatabaseExecutor& txn) {
                        // By t0 + 500 s all sixty claims have passed 120 s, so an empty result can
                        // come only from asking for establishment 2.
                        return service.claimEligible(txn, 1, 2, t0 + 500 * seconde);
                    })
                    .isEmpty());
}

TEST_F(FileOutboxTest, ClaimReadsThroughTheContextOrRetryIndex) {
    QString plan;
    // SQLite explains the query written here without running it, so the 'z' dates need not be
    // real. The service is not called: a change in how claims select rows must be carried over to
    // this text by hand.
    db().rawQueryEach(
        QStringLiteral("EXPLAIN QUERY PLAN SELECT id FROM sync_outbox WHERE entrepriseId = 1 AND "
                       "etablissementId = 1 AND status IN ('pending', 'error', 'processing') AND "
                       "(status = 'pending' OR (status = 'error' AND nextRetryAtUtc IS NOT NULL AND "
                       "nextRetryAtUtc <= 'z') OR (status = 'processing' AND (lastAttemptAtUtc IS NULL OR "
                       "lastAttemptAtUtc <= 'z'))) ORDER BY createdAtUtc ASC, id ASC LIMIT 50"),
        {}, [&](const SqlRowView& r) { plan += r.text(3) + QLatin1Char('\n'); });
    // Either index will do, since the planner may choose one or the other.
    EXPECT_TRUE(plan.contains(QStringLiteral("idx_sync_outbox_context_status")) ||
                plan.contains(QStringLiteral("idx_sync_outbox_retry")))
        << plan.toStdString();
    EXPECT_FALSE(plan.contains(QStringLiteral("SCAN sync_outbox"))) << plan.toStdString();
}

TEST_F(FileOutboxTest, FailureFollowsItsCategory) {
    struct Cas {
        const char* cas;
        SyncFailureCategory categorie;
        qint64 tentativesAvant;
        double r;
        const char* statut;
        // The two bounds are equal in each case below, so the delay is checked to the millisecond.
        qint64 delaiMinMs; // -1: no retry time
        qint64 delaiMaxMs;
    };
    // The delays fit bases of 5, 15, 30 and 60 s multiplied by 0.8 + 0.4 r: 5 s gives 4000 ms at r
    // = 0 and 6000 ms near r = 1, and 30 s at r = 0 gives 24000. The fifth retryable failure makes
    // a dead letter. Authentication also reaches five attempts here, yet stays an error without a
    // retry time, because its category is not retried.
    const Cas cas[] = {
        {"first network failure, r = 0", SyncFailureCategory::NetworkTransient, 0, 0.0, "error", 4000, 4000},
        {"first network failure, r -> 1", SyncFailureCategory::NetworkTransient, 0, 0.9999999, "error", 6000,
         6000},
        {"second, unavailable server", SyncFailureCategory::ServerUnavailable, 1, 0.5, "error", 15000, 15000},
        {"third, time-out", SyncFailureCategory::Timeout, 2, 0.0, "error", 24000, 24000},
        {"fourth", SyncFailureCategory::Timeout, 3, 0.0, "error", 48000, 48000},
        {"fifth retryable failure", SyncFailureCategory::NetworkTransient, 4, 0.5, "deadLetter", -1, -1},
        {"after a retry, the next one", SyncFailureCategory::NetworkTransient, 7, 0.5, "deadLetter", -1, -1},
        {"refused contract", SyncFailureCategory::ContractPermanent, 0, 0.5, "error", -1, -1},
        {"authentication", SyncFailureCategory::Authentication, 4, 0.5, "error", -1, -1},
        {"conflict", SyncFailureCategory::BusinessConflict, 1, 0.5, "error", -1, -1},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.cas);
        const QString id = enqueue(QString::fromUtf8(c.cas));
        regler(id, QStringLiteral("processing"), c.tentativesAvant, t0, std::nullopt);
        // The draw must be scripted before the failure, which uses it to spread the delay.
        aleatoire.scripter({c.r});
        const SyncOutboxEvent e = echouer(id, c.categorie, QStringLiteral("refusé"));
        EXPECT_EQ(nomSyncOutboxStatus(e.status), QString::fromUtf8(c.statut));
        EXPECT_EQ(e.attemptCount, c.tentativesAvant + 1);
        EXPECT_EQ(e.lastAttemptAtUtc, Horloge::texteUtc(t0));
        EXPECT_EQ(e.lastError, nomSyncFailureCategory(c.categorie) + QStringLiteral(": refusé"));
        if (c.delaiMinMs < 0) {
            EXPECT_FALSE(e.nextRetryAtUtc);
        } else {
            ASSERT_TRUE(e.nextRetryAtUtc);
            // Microseconds divided by 1000 give milliseconds: a retry 4,000,000 µs after t0 reads
            // as 4000.
            const qint64 delai = (*DateIso::lireMicrosecondes(*e.nextRetryAtUtc) - t0) / 1000;
            EXPECT_GE(delai, c.delaiMinMs);
            EXPECT_LE(delai, c.delaiMaxMs);
        }
        // A dead letter or an error without a retry time is never claimed again by itself.
        const bool reclamable = c.delaiMinMs >= 0;
        // One hour is well past the longest delay of the table, 48 s, so an event left unclaimed
        // is held back by its state and not by its date.
        EXPECT_EQ(reclamer(t0 + 3600 * seconde).size(), reclamable ? 1 : 0);
        db().execute(QStringLiteral("UPDATE sync_outbox SET status = 'synced' WHERE eventId = ?"), {id});
    }
    EXPECT_THROW(echouer(QStringLiteral("inconnu"), SyncFailureCategory::Timeout), StateError);
}

TEST_F(FileOutboxTest, LastErrorIsOneCleanLineWithoutCredentials) {
    const QString id = enqueue();
    struct Cas {
        const char* cas;
        QString message;
        QString attendu; // after "timeout: "; empty: only checked below
    };
    // A run of line breaks becomes one space. A bearer token is masked up to the next space, so
    // "refusé" survives. A named secret ends at "&", which leaves "x=1" readable, and a quoted
    // value keeps its quotes.
    const Cas cas[] = {
        {"line breaks", QStringLiteral("Serveur\r\n\nabsent"), QStringLiteral("Serveur absent")},
        {"bearer token", QStringLiteral("Authorization: Bearer zX9-secret.value refusé"),
         QStringLiteral("Authorization: Bearer [masqué] refusé")},
        {"named secret", QStringLiteral("claimSecret=abc123&x=1 token: \"t0k\""),
         QStringLiteral("claimSecret=[masqué]&x=1 token: \"[masqué]\"")},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.cas);
        const SyncOutboxEvent e = echouer(id, SyncFailureCategory::Timeout, c.message);
        EXPECT_EQ(e.lastError, QStringLiteral("timeout: ") + c.attendu);
        EXPECT_FALSE(e.lastError->contains(QStringLiteral("zX9")));
        // The same event serves all the cases; resetting its count keeps each failure a first one,
        // away from the fifth that would make it a dead letter.
        db().execute(QStringLiteral("UPDATE sync_outbox SET attemptCount = 0 WHERE eventId = ?"), {id});
    }
    // The limit covers the category prefix too: 9 characters of "timeout: " and 700 of message are
    // cut to 500 in all.
    const SyncOutboxEvent longue = echouer(id, SyncFailureCategory::Timeout, QString(700, QLatin1Char('x')));
    EXPECT_EQ(longue.lastError->size(), 500);
}

TEST_F(FileOutboxTest, AcknowledgementAndConflictEndTheRetries) {
    const QString accepte = enqueue(QStringLiteral("a"));
    const QString conflit = enqueue(QStringLiteral("b"));
    // Both events first get an error text and a retry time, so the checks below show that the
    // acknowledgement clears both and the conflict replaces the text and drops the date.
    for (const auto& id : {accepte, conflit})
        echouer(id, SyncFailureCategory::NetworkTransient);
    // Moving the clock sets the acknowledgement time apart from the creation time.
    horloge.avancer(seconde);
    service.markSynced(db(), accepte, 12);
    service.markConflict(db(), conflit, QStringLiteral("Conflit de version serveur."), 9);

    const SqlRow a = ligne(accepte);
    EXPECT_EQ(a.value(QStringLiteral("status")), QStringLiteral("synced"));
    EXPECT_EQ(a.value(QStringLiteral("serverVersion")).toInt(), 12);
    EXPECT_EQ(a.value(QStringLiteral("syncedAtUtc")), Horloge::texteUtc(t0 + seconde));
    EXPECT_TRUE(a.value(QStringLiteral("lastError")).isNull());
    EXPECT_TRUE(a.value(QStringLiteral("nextRetryAtUtc")).isNull());

    const SqlRow c = ligne(conflit);
    // A conflict has no status of its own: it is an error without a retry time, which is what
    // keeps claims away from it.
    EXPECT_EQ(c.value(QStringLiteral("status")), QStringLiteral("error"));
    EXPECT_EQ(c.value(QStringLiteral("serverVersion")).toInt(), 9);
    EXPECT_EQ(c.value(QStringLiteral("lastError")), QStringLiteral("Conflit de version serveur."));
    EXPECT_TRUE(c.value(QStringLiteral("nextRetryAtUtc")).isNull());
    // The one attempt is the network failure above; the conflict adds none.
    EXPECT_EQ(c.value(QStringLiteral("attemptCount")).toInt(), 1);
    EXPECT_TRUE(reclamer(t0 + 3600 * seconde).isEmpty());
    // Rows stay as history.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM sync_outbox"))->toInt(), 2);
    EXPECT_THROW(service.markSynced(db(), QStringLiteral("inconnu"), 1), StateError);
    EXPECT_THROW(service.markConflict(db(), QStringLiteral("inconnu"), QStringLiteral("x")), StateError);
}

TEST_F(FileOutboxTest, EventReadsBackFromItsRow) {
    const QString id = enqueue();
    const SyncOutboxEvent e = SyncOutboxEvent::fromMap(ligne(id));
    EXPECT_EQ(e.eventId, id);
    EXPECT_EQ(e.status, SyncOutboxStatus::Pending);
    EXPECT_EQ(e.scope, SyncScope::Establishment);
    EXPECT_EQ(e.operation, SyncOperation::Update);
    EXPECT_EQ(e.createdAtUtc, Horloge::texteUtc(t0));
    EXPECT_EQ(SyncOutboxEvent::fromMap(e.toMap()), e);

    // Fields that may be missing or unreadable fall back instead of failing: no scope reads as
    // Establishment, a bad retry date as none, and a missing expectedServerVersion takes the
    // serverVersion, here 3.
    QVariantMap row = e.toMap();
    row.insert(QStringLiteral("scope"), QVariant());
    row.insert(QStringLiteral("nextRetryAtUtc"), QStringLiteral("pas une date"));
    row.insert(QStringLiteral("serverVersion"), 3);
    row.insert(QStringLiteral("expectedServerVersion"), QVariant());
    const SyncOutboxEvent lu = SyncOutboxEvent::fromMap(row);
    EXPECT_EQ(lu.scope, SyncScope::Establishment);
    EXPECT_FALSE(lu.nextRetryAtUtc);
    EXPECT_EQ(lu.expectedServerVersion, 3);
    // These fields have no fallback. The stored status is spelled "deadLetter", so "dead_letter"
    // is refused like any unknown name.
    for (const auto& [champ, valeur] :
         {std::pair{"status", QVariant(QStringLiteral("dead_letter"))},
          std::pair{"operation", QVariant(QStringLiteral("upsert"))},
          std::pair{"createdAtUtc", QVariant(QStringLiteral("hier"))}, std::pair{"eventId", QVariant()}}) {
        SCOPED_TRACE(champ);
        // Each case starts again from a good row with one field spoiled, so the exception can be
        // put down to that field.
        QVariantMap faux = e.toMap();
        faux.insert(QString::fromUtf8(champ), valeur);
        EXPECT_THROW(SyncOutboxEvent::fromMap(faux), FormatError);
    }
}

class AdministrationOutboxTest : public FileOutboxTest {
protected:
    // The second establishment belongs to the same enterprise and has its own mode row; modes are
    // kept per establishment, and enqueueAilleurs relies on this one for its event id.
    void SetUp() override {
        FileOutboxTest::SetUp();
        db().execute(QStringLiteral(
            "INSERT INTO etablissements (id, uuid, entrepriseId, code, nom, principal, actif, dateCreation, "
            "dateModification) VALUES (2, 'et-2', 1, 'E2', 'Second', 0, 1, 'd', 'd')"));
        db().execute(QStringLiteral("INSERT OR REPLACE INTO parametres VALUES ('synchronisation.mode.1.2', "
                                    "'hybride', 'd')"));
    }
    QString enqueueAilleurs() {
        return *db().transaction([&](DatabaseExecutor& txn) {
            return service.enqueue(QStringLiteral("x"), QStringLiteral("businessSetting"), 1, 2, txn,
                                   SyncOperation::Update, QVariantMap{{"cle", "x"}});
        });
    }
    // The administration layer addresses rows by their numeric id, while the service's marking
    // methods take the eventId.
    qint64 idDe(const QString& eventId) { return ligne(eventId).value(QStringLiteral("id")).toLongLong(); }

    AuthSessionNotifier session;
    EnterpriseContextService contexte{base.helper(), session, horloge};
    // Shares the service of the parent fixture, so its actions and the direct service calls in the
    // tests work on the same rows and the same audit recorder.
    AdministrationOutbox file{base.helper(), contexte, autorisations, service};
};

TEST_F(AdministrationOutboxTest, RetryBringsADeadLetterBackInItsOwnContextOnly) {
    const QString id = enqueue();
    // Failures are marked one after another without a claim in between; the fifth turns the event
    // into a dead letter.
    for (int i = 0; i < 5; ++i)
        echouer(id, SyncFailureCategory::NetworkTransient);
    ASSERT_EQ(ligne(id).value(QStringLiteral("status")), QStringLiteral("deadLetter"));

    const SyncOutboxEvent remis = file.retry(idDe(id));
    EXPECT_EQ(remis.status, SyncOutboxStatus::Pending);
    // A retry clears the error and the date but keeps the count at five, so it grants one more
    // attempt and not a new series.
    EXPECT_EQ(remis.attemptCount, 5);
    EXPECT_FALSE(remis.lastError);
    EXPECT_FALSE(remis.nextRetryAtUtc);
    // Exactly one entry: the five failures before the retry recorded none here.
    ASSERT_EQ(audit.entrees.size(), 1u);
    EXPECT_EQ(audit.entrees.front().action, QStringLiteral("SYNC_OUTBOX_RETRY"));
    EXPECT_EQ(audit.entrees.front().details.entiteType, QStringLiteral("sync_outbox"));
    EXPECT_EQ(audit.entrees.front().details.entiteId, idDe(id));
    EXPECT_FALSE(audit.entrees.front().details.nouvellesValeurs);
    EXPECT_EQ(reclamer(t0).size(), 1);
    // Its next retryable failure dead-letters it again.
    EXPECT_EQ(echouer(id, SyncFailureCategory::Timeout).status, SyncOutboxStatus::DeadLetter);

    // The active context is establishment 1: a row of establishment 2 reads as not found.
    const QString ailleurs = enqueueAilleurs();
    echouer(ailleurs, SyncFailureCategory::ContractPermanent);
    // The refusal must change nothing: the row keeps its error status and no second audit entry
    // appears.
    EXPECT_THROW(file.retry(idDe(ailleurs)), StateError);
    EXPECT_EQ(ligne(ailleurs).value(QStringLiteral("status")), QStringLiteral("error"));
    EXPECT_EQ(audit.entrees.size(), 1u);
}

TEST_F(AdministrationOutboxTest, ListAndCountsShowTheActiveContextPageByPage) {
    // Without events the map is empty; it does not list the statuses with zeros.
    EXPECT_TRUE(file.counts().parStatut.isEmpty());
    QStringList ids;
    for (int i = 0; i < 5; ++i) {
        ids << enqueue(QStringLiteral("c%1").arg(i));
        horloge.avancer(seconde);
    }
    // This sixth event is pending in the other establishment and must stay out of the counts,
    // hence a total of 5.
    enqueueAilleurs();
    // Event 1 becomes an error and event 2 synced, leaving 0, 3 and 4 pending for the checks
    // below.
    echouer(ids.at(1), SyncFailureCategory::ContractPermanent);
    service.markSynced(db(), ids.at(2), 1);

    const SyncOutboxCounts n = file.counts();
    EXPECT_EQ(n.nombre(SyncOutboxStatus::Pending), 3);
    EXPECT_EQ(n.nombre(SyncOutboxStatus::Error), 1);
    EXPECT_EQ(n.nombre(SyncOutboxStatus::Synced), 1);
    EXPECT_FALSE(n.parStatut.contains(SyncOutboxStatus::DeadLetter));
    EXPECT_EQ(n.total(), 5);

    const auto evenements = [](const QList<SyncOutboxEvent>& l) {
        QStringList r;
        for (const auto& e : l)
            r << e.eventId;
        return r;
    };
    // Paging goes by the last id seen and not by an offset: the second call passes the id of event
    // 1 and gets events 2 and 3.
    const QList<SyncOutboxEvent> page1 = file.listForContext(std::nullopt, 2);
    EXPECT_EQ(evenements(page1), (QStringList{ids.at(0), ids.at(1)}));
    EXPECT_EQ(evenements(file.listForContext(std::nullopt, 2, page1.last().id)),
              (QStringList{ids.at(2), ids.at(3)}));
    EXPECT_EQ(evenements(file.listForContext(SyncOutboxStatus::Pending, 10)),
              (QStringList{ids.at(0), ids.at(3), ids.at(4)}));
    // A limit of zero is refused with an exception rather than answered with an empty list.
    EXPECT_THROW(file.listForContext(std::nullopt, 0), ArgumentError);
}

TEST_F(AdministrationOutboxTest, EveryAdministratorOperationNeedsItsRightFirst) {
    // The event is written before the right is withdrawn, so both retries aim at a row that exists
    // and are refused for the missing right alone.
    const qint64 id = idDe(enqueue());
    autorisations.retirer(QStringLiteral("parametres.modifier"));
    EXPECT_THROW(file.counts(), PermissionRefuseeException);
    EXPECT_THROW(file.listForContext(std::nullopt, 10), PermissionRefuseeException);
    EXPECT_THROW(file.retry(id), PermissionRefuseeException);
    // The service checks the right itself, so calling it without the administration layer gives
    // the same refusal.
    EXPECT_THROW(service.retry(1, 1, id), PermissionRefuseeException);
    // A refused operation leaves no audit entry.
    EXPECT_TRUE(audit.entrees.empty());
}

} // namespace
