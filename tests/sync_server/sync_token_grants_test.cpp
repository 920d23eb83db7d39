/*
 * Checks which grant a token holds after one registration and after a second one, then which
 * contexts authorize accepts or refuses as a result.
 */
#include "core/zelvan_exception.h"
#include "sync_server/sync_token_grants.h"

#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// Turns the outcome into text so that acceptance and each refusal compare in one line. Any
// exception other than a StateError escapes and fails the test.
QString refus(const SyncTokenGrants& grants, const SyncAuthContext& contexte) {
    try {
        grants.authorize(contexte);
    } catch (const StateError& e) {
        return e.message();
    }
    return QStringLiteral("OK");
}

} // namespace

TEST(SyncTokenGrants, EachRegistrationReplacesTheTokensGrant) {
    SyncTokenGrants grants;
    const QMap<qint64, QString> uuids{{1, "etab-1"}, {2, "etab-2"}, {3, "etab-3"}};
    grants.registerToken("jeton-a", {2}, 7, uuids, 1);
    EXPECT_EQ(grants.grant("jeton-a"), (SyncTokenGrant{7, {1, 2}, uuids}));
    grants.registerToken("jeton-a", {2}, 7, uuids, 3);
    // The list was {2} and the current establishment is 3, giving {3, 2}; the 1 from the first
    // registration is gone.
    EXPECT_EQ(grants.grant("jeton-a")->etablissementIds, (QList<qint64>{3, 2}));
    EXPECT_EQ(grants.grant("jeton-b"), std::nullopt);

    const auto contexte = [](const char* jeton, qint64 entreprise, qint64 etablissement) {
        return SyncAuthContext{QString::fromLatin1(jeton), "poste-2", entreprise, etablissement,
                               std::nullopt};
    };
    EXPECT_EQ(refus(grants, contexte("jeton-a", 7, 3)), "OK");
    EXPECT_EQ(refus(grants, contexte("jeton-a", 7, 2)), "OK");
    // Establishment 1 is refused although the uuid map still names it.
    EXPECT_EQ(refus(grants, contexte("jeton-a", 7, 1)), SyncTokenGrants::messageContexte());
    EXPECT_EQ(refus(grants, contexte("jeton-a", 8, 3)), SyncTokenGrants::messageContexte());
    EXPECT_EQ(refus(grants, contexte("jeton-b", 7, 3)), SyncTokenGrants::messageToken());
    // A credential differing by one character has no grant.
    EXPECT_EQ(refus(grants, contexte("jeton-A", 7, 3)), SyncTokenGrants::messageToken());
}
