/*
 * Checks how EnterpriseContextService chooses, changes and publishes the active pair of enterprise
 * and establishment. OrganisationDeTest writes rows and the two persisted keys straight to the
 * database; the service then resolves the pair from them and from the user's rights, and the tests
 * look at the result, the keys and the notifier. One table of cases drives both the full
 * resolution and the one that gives ids alone. A fixture covers loading, activation, change,
 * adoption and sign-out, where keys and publication must move together or not at all, except that
 * an adoption publishes nothing. A last table changes the data or the session between or during
 * reads, to show that a remembered pair is never served once it is out of date.
 */
#include "core/database_exception.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/zelvan_exception.h"
#include "organisation_de_test.h"
#include "security/auth_session_notifier.h"
#include "support/session_de_test.h"
#include "support/test_database.h"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

using namespace zelvan;
using zelvan::test::OrganisationDeTest;
using zelvan::test::sessionDeTest;

namespace {

// The two ways a resolution can fail: the first when nobody's rights limit the choice, the second
// when a user's rights leave nothing active.
const QString kAucunActif = QStringLiteral("Aucun établissement actif disponible.");
const QString kAucunAutorise =
    QStringLiteral("Aucun établissement actif n’est autorisé pour l’utilisateur connecté.");

// The default base gives enterprise 1 with its principal establishment 1. Added here:
// establishment 2 of enterprise 1, enterprise 2 with its principal establishment 3 and
// establishment 4.
struct Monde {
    // The ids come from the order of insertion: B gets 2, C gets 3, D gets 4. The tables below use
    // these ids as plain numbers, so a row inserted earlier or in another order would shift their
    // meaning.
    explicit Monde(DatabaseConnection& db) : org(db) {
        org.etablissement(1, QStringLiteral("B"));
        org.entreprise(QStringLiteral("Deux"));
        org.etablissement(2, QStringLiteral("C"), true);
        org.etablissement(2, QStringLiteral("D"));
    }
    OrganisationDeTest org;
};

// One row of the resolution table. Rows are filled by position, so moving a field means moving
// that value in every row.
struct CasResolution {
    const char* nom;
    // No value means that the key is missing, which the table keeps apart from a key that is
    // present but empty.
    std::optional<QString> cleEntreprise;
    std::optional<QString> cleEtablissement;
    // Runs once the organisation exists and before the keys are written, so a case can persist a
    // pair that is already inactive.
    std::function<void(OrganisationDeTest&)> preparer;
    // Absent when nobody is signed in; the resolution may then choose among all the active
    // establishments.
    std::optional<std::pair<qint64, QList<qint64>>> utilisateur; // enterprise, allowed establishments
    // The expected ids are 0 in the failing cases, where both tests return before looking at them.
    qint64 entrepriseAttendue;
    qint64 etablissementAttendu;
    QString erreurAttendue; // empty: success
    // Whether the keys were written again, even with the same values. Failing cases do not look at
    // it.
    bool clesReecrites;
};

// GoogleTest finds this function through the namespace of its argument, so it must stay beside the
// type. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const CasResolution& c, std::ostream* os) {
    *os << c.nom;
}

// For cases that need no preparation. The tests call preparer without checking it, and an empty
// std::function would throw there.
const auto rien = [](OrganisationDeTest&) {};

// Both tests below run over the same table, which is what holds the full resolution and the
// ids-only one to the same answers.
class Resolution : public ::testing::TestWithParam<CasResolution> {};

TEST_P(Resolution, PersistedPairOrFallback) {
    const auto& cas = GetParam();
    zelvan::test::TestDatabase base{zelvan::test::TestDatabase::Depart::Modele};
    Monde monde(base.db());
    cas.preparer(monde.org);
    monde.org.cles(cas.cleEntreprise, cas.cleEtablissement);
    // Taken after the keys are written, so that a failed resolution can be compared with exactly
    // what it found.
    const auto avant = monde.org.clesLues();

    AuthSessionNotifier session;
    // Without a user the notifier is left untouched, which is the signed-out state.
    if (cas.utilisateur) {
        session.setValue(sessionDeTest(cas.utilisateur->first, cas.utilisateur->second));
    }
    HorlogeSysteme horloge;
    EnterpriseContextService service(base.helper(), session, horloge);

    if (!cas.erreurAttendue.isEmpty()) {
        try {
            // The service works on the executor it is given, and its StateError must come out
            // through the transaction unchanged for the message to be compared.
            base.db().transaction([&](DatabaseExecutor& txn) { service.exigerAvecExecutor(txn); });
            ADD_FAILURE() << "resolution succeeded";
        } catch (const StateError& e) {
            EXPECT_EQ(e.message(), cas.erreurAttendue);
        }
        EXPECT_EQ(monde.org.clesLues(), avant) << "a failed resolution writes nothing";
        return;
    }

    const auto contexte =
        base.db().transaction([&](DatabaseExecutor& txn) { return service.exigerAvecExecutor(txn); });
    EXPECT_EQ(contexte.entrepriseId(), cas.entrepriseAttendue);
    EXPECT_EQ(contexte.etablissementId(), cas.etablissementAttendu);
    // The pair must be coherent: the establishment returned belongs to the enterprise returned,
    // whichever way it was found.
    EXPECT_EQ(contexte.etablissement.entrepriseId, contexte.entrepriseId());
    EXPECT_EQ(contexte.valeursSql(),
              (QVariantMap{{QStringLiteral("entrepriseId"), cas.entrepriseAttendue},
                           {QStringLiteral("etablissementId"), cas.etablissementAttendu}}));

    // Whatever the keys held before, they end as the plain decimal ids of the pair returned: " 1"
    // and "2 " become "1" and "2".
    const auto cles = monde.org.clesLues();
    EXPECT_EQ(cles.first, QString::number(cas.entrepriseAttendue));
    EXPECT_EQ(cles.second, QString::number(cas.etablissementAttendu));
    // The values cannot show a rewrite, since a kept pair would be written back identical. The
    // date of the key does: it differs from the old test date as soon as the service writes.
    const bool reecrites =
        monde.org.dateCle(QStringLiteral("contexte.entrepriseId")) != OrganisationDeTest::dateAncienne();
    EXPECT_EQ(reecrites, cas.clesReecrites);
    EXPECT_FALSE(service.contexte().value().has_value()) << "a resolution never publishes";
}

// The scan lookup's resolution of the ids alone follows the same rules, keys rewritten
// exactly when the full resolution rewrites them.
TEST_P(Resolution, IdsAloneAgreeWithTheFullResolution) {
    const auto& cas = GetParam();
    zelvan::test::TestDatabase base;
    Monde monde(base.db());
    cas.preparer(monde.org);
    monde.org.cles(cas.cleEntreprise, cas.cleEtablissement);
    AuthSessionNotifier session;
    if (cas.utilisateur) {
        session.setValue(sessionDeTest(cas.utilisateur->first, cas.utilisateur->second));
    }
    HorlogeSysteme horloge;
    EnterpriseContextService service(base.helper(), session, horloge);
    if (!cas.erreurAttendue.isEmpty()) {
        try {
            // Here the connection itself is the executor, with no transaction opened by the
            // caller, unlike the full resolution above.
            service.exigerIdsAvecExecutor(base.db());
            ADD_FAILURE() << "resolution succeeded";
        } catch (const StateError& e) {
            EXPECT_EQ(e.message(), cas.erreurAttendue);
        }
        return;
    }
    const auto ids = service.exigerIdsAvecExecutor(base.db());
    EXPECT_EQ(ids.first, cas.entrepriseAttendue);
    EXPECT_EQ(ids.second, cas.etablissementAttendu);
    const bool reecrites =
        monde.org.dateCle(QStringLiteral("contexte.entrepriseId")) != OrganisationDeTest::dateAncienne();
    EXPECT_EQ(reecrites, cas.clesReecrites);
}

const QString un = QStringLiteral("1");
const QString deux = QStringLiteral("2");
const QString trois = QStringLiteral("3");
const QString quatre = QStringLiteral("4");

// A persisted pair is kept when both ids are readable, match each other, are active and lie within
// the user's rights. Otherwise the fallback takes, among the active establishments the user may
// use, a principal one first and then the lowest id. With establishment 1 inactive, 2, 3 and 4
// remain: 3 wins as principal although 2 is lower and 3 is in another enterprise. For a user of
// enterprise 2 limited to {4}, 4 is taken although it is not principal.
INSTANTIATE_TEST_SUITE_P(
    Cas, Resolution,
    ::testing::Values(
        CasResolution{"valid pair is kept without rewriting the keys", un, deux, rien, {}, 1, 2, {}, false},
        CasResolution{"missing keys give the default pair", {}, {}, rien, {}, 1, 1, {}, true},
        CasResolution{"one key missing", un, {}, rien, {}, 1, 1, {}, true},
        CasResolution{"keys not numeric", QStringLiteral("x"), QStringLiteral("y"), rien, {}, 1, 1, {}, true},
        CasResolution{"keys empty", QString(), QString(), rien, {}, 1, 1, {}, true},
        CasResolution{"keys with spaces are read and rewritten",
                      QStringLiteral(" 1"),
                      QStringLiteral("2 "),
                      rien,
                      {},
                      1,
                      2,
                      {},
                      true},
        CasResolution{"establishment inactive",
                      un,
                      deux,
                      [](OrganisationDeTest& o) { o.activerEtablissement(2, false); },
                      {},
                      1,
                      1,
                      {},
                      true},
        CasResolution{"enterprise inactive",
                      deux,
                      trois,
                      [](OrganisationDeTest& o) { o.activerEntreprise(2, false); },
                      {},
                      1,
                      1,
                      {},
                      true},
        CasResolution{"establishment of another enterprise", un, trois, rien, {}, 1, 1, {}, true},
        CasResolution{
            "pair no longer stored", QStringLiteral("7"), QStringLiteral("9"), rien, {}, 1, 1, {}, true},
        CasResolution{"default prefers a principal establishment, lowest id, any enterprise",
                      {},
                      {},
                      [](OrganisationDeTest& o) { o.activerEtablissement(1, false); },
                      {},
                      2,
                      3,
                      {},
                      true},
        CasResolution{"without a principal one, the lowest active id",
                      {},
                      {},
                      [](OrganisationDeTest& o) {
                          // 1 and 3 are the only principal establishments. With both inactive, 2
                          // and 4 remain and the lower id wins, which brings the pair back to
                          // enterprise 1.
                          o.activerEtablissement(1, false);
                          o.activerEtablissement(3, false);
                      },
                      {},
                      1,
                      2,
                      {},
                      true},
        CasResolution{"every establishment inactive",
                      un,
                      un,
                      [](OrganisationDeTest& o) {
                          // Covers every establishment Monde knows. The enterprises stay active,
                          // so the failure comes from the establishments alone.
                          for (int id = 1; id <= 4; ++id) {
                              o.activerEtablissement(id, false);
                          }
                      },
                      {},
                      0,
                      0,
                      kAucunActif,
                      false},
        CasResolution{"signed in: a valid pair outside the user's rights is replaced",
                      un,
                      un,
                      rien,
                      std::pair<qint64, QList<qint64>>{2, {4}},
                      2,
                      4,
                      {},
                      true},
        CasResolution{"signed in: fallback takes the user's principal establishment",
                      {},
                      {},
                      rien,
                      std::pair<qint64, QList<qint64>>{2, {3, 4}},
                      2,
                      3,
                      {},
                      true},
        CasResolution{"signed in: the user's valid pair is kept",
                      deux,
                      quatre,
                      rien,
                      std::pair<qint64, QList<qint64>>{2, {3, 4}},
                      2,
                      4,
                      {},
                      false},
        CasResolution{"signed in: persisted establishment deactivated, another allowed one",
                      deux,
                      trois,
                      [](OrganisationDeTest& o) { o.activerEtablissement(3, false); },
                      std::pair<qint64, QList<qint64>>{2, {3, 4}},
                      2,
                      4,
                      {},
                      true},
        CasResolution{"signed in: no allowed establishment left active", deux, trois,
                      [](OrganisationDeTest& o) { o.activerEtablissement(3, false); },
                      std::pair<qint64, QList<qint64>>{2, {3}}, 0, 0, kAucunAutorise, false},
        CasResolution{"signed in: the user's enterprise deactivated", deux, trois,
                      [](OrganisationDeTest& o) { o.activerEntreprise(2, false); },
                      std::pair<qint64, QList<qint64>>{2, {3, 4}}, 0, 0, kAucunAutorise, false},
        CasResolution{"signed in: allowed ids of another enterprise never count", un, deux, rien,
                      std::pair<qint64, QList<qint64>>{2, {1, 2}}, 0, 0, kAucunAutorise, false}));

// Members are built in the order of their declaration, and the service is given the session and
// the clock, so both must stay declared before it. The session is never filled in these tests: a
// user's rights reach the service through activerPourUtilisateur only.
class ContexteEntreprise : public zelvan::test::ModeleDatabaseTest {
protected:
    ContexteEntreprise() : monde(base.db()), service(base.helper(), session, horloge) {}
    Monde monde;
    AuthSessionNotifier session;
    HorlogeSysteme horloge;
    EnterpriseContextService service;
};

} // namespace

TEST_F(ContexteEntreprise, ChargerPublishesOnlyWhatChanged) {
    QSignalSpy spy(&service.contexte(), &EnterpriseContextNotifier::changed);
    service.charger();
    service.charger();
    // The second load finds the same context as the first and must stay silent.
    EXPECT_EQ(spy.count(), 1);
    // The ids stay the same and only the modification date moves, so the service has to compare
    // more than the pair to notice the edit.
    base.db().execute(QStringLiteral("UPDATE etablissements SET dateModification = ? WHERE id = 1"),
                      {QStringLiteral("2026-06-01T09:00:00.000")});
    service.charger();
    EXPECT_EQ(spy.count(), 2) << "an edited active establishment is published again";
    ASSERT_TRUE(service.contexte().value().has_value());
    EXPECT_EQ(service.contexte().value()->etablissementId(), 1);
}

TEST_F(ContexteEntreprise, ActivationChecksTheUsersRightsFirst) {
    // A pair different from everything tried below, so that a write by a refused activation would
    // show.
    monde.org.cles(un, deux);
    QSignalSpy spy(&service.contexte(), &EnterpriseContextNotifier::changed);
    try {
        // The pair 2/3 exists and is active; only the list {4} rules it out, and the message must
        // say so.
        service.activerPourUtilisateur(2, 3, {4});
        ADD_FAILURE();
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Établissement non autorisé pour cet utilisateur."));
    }
    // Now 3 is allowed but inactive, so the rights check passes and the second check refuses with
    // its own message.
    monde.org.activerEtablissement(3, false);
    try {
        service.activerPourUtilisateur(2, 3, {3});
        ADD_FAILURE();
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Entreprise ou établissement actif introuvable."));
    }
    // Neither refusal may leave a trace: no signal, and the keys still hold 1/2.
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(monde.org.clesLues(), std::make_pair(std::optional(un), std::optional(deux)));

    monde.org.activerEtablissement(3, true);
    const auto contexte = service.activerPourUtilisateur(2, 3, {3, 4});
    EXPECT_EQ(contexte.etablissementId(), 3);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(monde.org.clesLues(), std::make_pair(std::optional(deux), std::optional(trois)));

    // From now on the restriction holds for every change of establishment.
    try {
        // Establishment 1 is active, but the activation left the service limited to {3, 4} of
        // enterprise 2. The session notifier is still empty, so the service itself remembers the
        // limit.
        service.changerEtablissement(1);
        ADD_FAILURE();
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Établissement non autorisé pour cet utilisateur."));
    }
    service.changerEtablissement(4);
    EXPECT_EQ(service.contexte().value()->etablissementId(), 4);
}

TEST_F(ContexteEntreprise, ChangeIsPublishedAfterItsCommit) {
    // The outer optional tells whether the listener ran at all, the inner ones whether each key
    // was present when it read them.
    std::optional<std::pair<std::optional<QString>, std::optional<QString>>> luParLecouteur;
    QObject::connect(&service.contexte(), &EnterpriseContextNotifier::changed, [&] {
        // A listener reading the database from inside the change's transaction would be
        // refused by the access layer; after the commit it sees the new keys.
        luParLecouteur = monde.org.clesLues();
    });
    // Establishment 3 belongs to enterprise 2, so a change given only an establishment id has to
    // move both keys.
    ASSERT_NO_THROW(service.changerEtablissement(3));
    ASSERT_TRUE(luParLecouteur.has_value());
    EXPECT_EQ(luParLecouteur->first, deux);
    EXPECT_EQ(luParLecouteur->second, trois);
}

TEST_F(ContexteEntreprise, RefusedChangeLeavesKeysAndPublicationAlone) {
    service.charger();
    const auto cles = monde.org.clesLues();
    QSignalSpy spy(&service.contexte(), &EnterpriseContextNotifier::changed);

    // Establishment 3 itself stays active; an inactive enterprise is enough to make it
    // unavailable.
    monde.org.activerEntreprise(2, false);
    try {
        service.changerEtablissement(3);
        ADD_FAILURE();
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Établissement actif introuvable."));
    }
    monde.org.activerEntreprise(2, true);
    // The allowed list names 3 on purpose, although 3 belongs to enterprise 2 and the user to
    // enterprise 1. The next change therefore passes the list and must be stopped by the
    // enterprise, with a message of its own.
    service.activerPourUtilisateur(1, 1, {1, 3});
    // Drops anything the activation may have signalled, so that the count below concerns the
    // refused change alone.
    spy.clear();
    try {
        service.changerEtablissement(3);
        ADD_FAILURE();
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Entreprise non autorisée pour cet utilisateur."));
    }
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(monde.org.clesLues(), cles);
    EXPECT_EQ(service.contexte().value()->etablissementId(), 1);

    // The establishment already active: checked and rewritten, nobody told.
    service.changerEtablissement(1);
    // Choosing the active establishment again gives an equal context, so no signal is sent.
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(ContexteEntreprise, ViderForgetsEverything) {
    service.activerPourUtilisateur(2, 3, {3});
    QSignalSpy spy(&service.contexte(), &EnterpriseContextNotifier::changed);
    service.vider();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(service.contexte().value().has_value());
    // The keys are removed, not emptied: both read back as absent.
    EXPECT_EQ(monde.org.clesLues(), std::make_pair(std::optional<QString>(), std::optional<QString>()));
    service.vider();
    EXPECT_EQ(spy.count(), 1) << "absent over absent tells nobody";
    // Without the restriction any active establishment may be chosen again.
    EXPECT_NO_THROW(service.changerEtablissement(2));
}

TEST_F(ContexteEntreprise, AdoptionJoinsTheCallersTransactionWithinTheRestriction) {
    // An adoption writes the keys through the caller's executor but publishes nothing, since the
    // caller may still roll back. The notifier therefore stays empty below while the keys already
    // hold 2/4.
    const auto adopte = base.db().transaction(
        [&](DatabaseExecutor& txn) { return service.adopterSelectionAvecExecutor(txn, 2, 4); });
    EXPECT_EQ(adopte.etablissementId(), 4);
    EXPECT_FALSE(service.contexte().value().has_value());
    EXPECT_EQ(monde.org.clesLues(), std::make_pair(std::optional(deux), std::optional(quatre)));

    // Rolled back with the caller.
    EXPECT_THROW(base.db().transaction([&](DatabaseExecutor& txn) {
        // This adoption succeeds and writes 1/2; the caller's exception then undoes it, and the
        // keys must read 2/4 again.
        service.adopterSelectionAvecExecutor(txn, 1, 2);
        throw StateError(QStringLiteral("échec de l’appelant"));
    }),
                 StateError);
    EXPECT_EQ(monde.org.clesLues(), std::make_pair(std::optional(deux), std::optional(quatre)));

    service.activerPourUtilisateur(2, 3, {3});
    // Each pair breaks one half of the limit: 4 is not in the list {3}, and enterprise 1 is not
    // the user's although 3 is in the list. Both give the same message.
    for (const auto& [entreprise, etablissement] : {std::pair<qint64, qint64>{2, 4}, {1, 3}}) {
        try {
            base.db().transaction([&](DatabaseExecutor& txn) {
                service.adopterSelectionAvecExecutor(txn, entreprise, etablissement);
            });
            ADD_FAILURE();
        } catch (const StateError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Contexte non autorisé pour cet utilisateur local."));
        }
    }
    // Signing out lifts the limit. The refusal that follows can then only come from the inactive
    // establishment, hence the other message.
    service.vider();
    monde.org.activerEtablissement(4, false);
    try {
        base.db().transaction(
            [&](DatabaseExecutor& txn) { service.adopterSelectionAvecExecutor(txn, 2, 4); });
        ADD_FAILURE();
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Contexte adopté introuvable."));
    }
}

TEST_F(ContexteEntreprise, ActivationRestrictsTheFallbackBeforeTheSignInIsPublished) {
    service.activerPourUtilisateur(2, 4, {3, 4});
    // Without keys there is no pair to keep, so the resolution has to use its fallback.
    monde.org.cles({}, {});
    const auto contexte =
        base.db().transaction([&](DatabaseExecutor& txn) { return service.exigerAvecExecutor(txn); });
    EXPECT_EQ(contexte.entrepriseId(), 2);
    // The fallback does not return to 4, which was activated, but takes 3, the principal one
    // within {3, 4}. Without the limit it would have given 1.
    EXPECT_EQ(contexte.etablissementId(), 3);
    service.vider();
    const auto libre =
        base.db().transaction([&](DatabaseExecutor& txn) { return service.exigerAvecExecutor(txn); });
    EXPECT_EQ(libre.etablissementId(), 1) << "after sign-out the default pair applies again";
}

namespace {

// What happens to the data or the session between two reads of the home page, or while
// the second one runs.
struct CasRelecture {
    const char* nom;
    // Given the test's connection and a second connection to the same file.
    std::function<void(DatabaseConnection& meme, DatabaseConnection& autre, AuthSessionNotifier& session)>
        changer;
    // Chooses when the change happens: between two reads, or inside the callback of the second
    // one.
    bool pendantLaLecture; // inside the second read, before its own query
    // The pair the read after the change must end with.
    std::pair<qint64, qint64> attendus;
};

void PrintTo(const CasRelecture& c, std::ostream* os) {
    *os << c.nom;
}

class Relecture : public ::testing::TestWithParam<CasRelecture> {};

// The ids a read ran with, and whether their establishment was active in what it read.
struct Lu {
    // The ids the callback received, so the comparison shows which pair was really used and not
    // only whether the read worked.
    std::pair<qint64, qint64> ids;
    bool actif = false;
    // Both fields count: the right pair seen as inactive is still a failure.
    bool operator==(const Lu&) const = default;
};

void PrintTo(const Lu& lu, std::ostream* os) {
    *os << lu.ids.first << "/" << lu.ids.second << (lu.actif ? " active" : " inactive");
}

// A reused pair is never one that a fresh resolution would no longer give: whatever
// changed, the second read runs in the pair the keys and the session now give, and every
// read happens in an active establishment.
TEST_P(Relecture, TheRememberedPairFollowsEveryChange) {
    const auto& cas = GetParam();
    zelvan::test::TestDatabase base{zelvan::test::TestDatabase::Depart::Modele};
    Monde monde(base.db());
    monde.org.cles(un, deux);
    AuthSessionNotifier session;
    HorlogeSysteme horloge;
    EnterpriseContextService service(base.helper(), session, horloge);
    // A second connection to the same file, so that its commits do not pass through the connection
    // the service reads with.
    DatabaseConnection autre(base.cheminFichier());

    bool changerALaProchaineLecture = false;
    // Stands for a page's read: the service calls it with the ids it chose and hands back its
    // result.
    const auto lecture = [&](qint64 entrepriseId, qint64 etablissementId) {
        if (changerALaProchaineLecture) {
            // Lowered before the change is made, so that it happens once even if the service calls
            // the callback again for the same read.
            changerALaProchaineLecture = false;
            cas.changer(base.db(), autre, session);
        }
        // The query asks for the id and the enterprise together. A pair that does not match finds
        // no row, and value_or(0) then counts it as inactive.
        const auto actif = base.db().scalar(
            QStringLiteral("SELECT e.actif FROM etablissements e WHERE e.id = ? AND e.entrepriseId = ?"),
            {etablissementId, entrepriseId});
        return Lu{{entrepriseId, etablissementId}, actif.value_or(0).toInt() == 1};
    };
    const Lu avant{{1, 2}, true};

    // Two reads before any change: the first has to resolve the pair, the second may reuse it, so
    // the change meets a pair that is already remembered.
    ASSERT_EQ(service.lireAvecIds(base.db(), lecture), avant);
    ASSERT_EQ(service.lireAvecIds(base.db(), lecture), avant);
    if (cas.pendantLaLecture) {
        changerALaProchaineLecture = true;
    } else {
        cas.changer(base.db(), autre, session);
    }
    // When the change comes during the read, the callback has already started with 1/2 and would
    // find it inactive. To return 1/1 as active, the service must notice and run it again with the
    // new pair.
    EXPECT_EQ(service.lireAvecIds(base.db(), lecture), (Lu{cas.attendus, true}))
        << "the result read with the pair a resolution now gives, in an active establishment";
    // And what a resolution of its own gives.
    EXPECT_EQ(service.exigerIdsAvecExecutor(base.db()), cas.attendus);
}

// Plain SQL on the connection given, so the service is not told. The keys still say 1/2, which is
// no longer valid, and the fallback gives 1/1.
void desactiver2(DatabaseConnection& db) {
    db.execute(QStringLiteral("UPDATE etablissements SET actif = 0 WHERE id = 2"));
}
// Writes another valid pair, so the next resolution keeps 2/4 as it stands and needs no fallback.
// Taking the connection as an argument lets the same change come from either side.
void cles24(DatabaseConnection& db) {
    zelvan::test::OrganisationDeTest(db).cles(deux, quatre);
}

// The same two changes, new keys and a deactivated establishment, are made through the reading
// connection and then through the other one. The unchanged case shows that the remembered pair is
// also kept when nothing happens.
INSTANTIATE_TEST_SUITE_P(
    Cas, Relecture,
    ::testing::Values(CasRelecture{"nothing changed",
                                   [](DatabaseConnection&, DatabaseConnection&, AuthSessionNotifier&) {},
                                   false,
                                   {1, 2}},
                      CasRelecture{"keys rewritten on the same connection",
                                   [](DatabaseConnection& meme, DatabaseConnection&, AuthSessionNotifier&) {
                                       cles24(meme);
                                   },
                                   false,
                                   {2, 4}},
                      CasRelecture{"establishment deactivated on the same connection",
                                   [](DatabaseConnection& meme, DatabaseConnection&, AuthSessionNotifier&) {
                                       desactiver2(meme);
                                   },
                                   false,
                                   {1, 1}},
                      CasRelecture{"keys rewritten by another connection",
                                   [](DatabaseConnection&, DatabaseConnection& autre, AuthSessionNotifier&) {
                                       cles24(autre);
                                   },
                                   false,
                                   {2, 4}},
                      CasRelecture{"establishment deactivated by another connection",
                                   [](DatabaseConnection&, DatabaseConnection& autre, AuthSessionNotifier&) {
                                       desactiver2(autre);
                                   },
                                   false,
                                   {1, 1}},
                      CasRelecture{"another connection's commit lands while the read runs",
                                   [](DatabaseConnection&, DatabaseConnection& autre, AuthSessionNotifier&) {
                                       // The commit lands after the service has chosen 1/2 and
                                       // before the callback's own query, so a check made only
                                       // before the read would miss it.
                                       desactiver2(autre);
                                   },
                                   true,
                                   {1, 1}},
                      CasRelecture{
                          "a sign-in without rights on the pair, no row changed",
                          [](DatabaseConnection&, DatabaseConnection&, AuthSessionNotifier& session) {
                              // No table is written here, so nothing in the database can reveal
                              // the change: the service must also follow the session. The user's
                              // only establishment is 3, hence 2/3.
                              session.setValue(sessionDeTest(2, {3}));
                          },
                          false,
                          {2, 3}}));

} // namespace
