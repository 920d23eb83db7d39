/*
 * Sends bootstrap pages straight to the server logic and checks what they seed. Ordinary entities
 * are stored page by page, and an entity the server already has is kept. User accounts follow
 * stricter rules: they are accepted only from the host, and they take effect when the last page
 * completes a valid run. The helpers build a page, send it and turn a refusal into its message so
 * that cases can compare text.
 */
#include "support_serveur.h"

#include "core/zelvan_exception.h"

#include <gtest/gtest.h>

using namespace zelvan;
using namespace zelvan::test_serveur;

namespace {

// Pages are numbered from 0. The revision is left out by default, which suits ordinary entities,
// but a run of user accounts is refused without one.
SyncBootstrapPage page(const QString& session, const QString& type, qint64 numero, bool derniere,
                       std::vector<Json> items, std::optional<qint64> revision = std::nullopt) {
    return SyncBootstrapPage{session, type, numero, derniere, std::move(items), revision};
}

SyncBootstrapResult envoyer(Serveur& s, const SyncBootstrapPage& p, const SyncAuthContext& ctx = ctxDe()) {
    return s.logique->bootstrap(ctx, p).result();
}

// An empty result means the page was accepted. Only ZelvanException is caught; another exception
// type escapes and fails the test.
QString echec(Serveur& s, const SyncBootstrapPage& p, const SyncAuthContext& ctx = ctxDe()) {
    try {
        envoyer(s, p, ctx);
    } catch (const ZelvanException& e) {
        return e.message();
    }
    return QString();
}

} // namespace

TEST(ServerBootstrap, PagesSeedTheServerOnceAndItsOwnCopyWins) {
    auto s = serveurMemoire();
    // The third item has no syncId. The page is accepted all the same, and the cursor at 2 shows
    // that the item was skipped.
    const SyncBootstrapPage produits = page(
        "session-1", "product", 0, true, {jProduit("p-1", 10), jProduit("p-2", 3), Json{{"nom", "sans id"}}});
    const SyncBootstrapResult r = envoyer(*s, produits);
    EXPECT_TRUE(r.accepted);
    EXPECT_FALSE(r.serverHasData);
    EXPECT_EQ(s->version("product", "p-1"), 1);
    EXPECT_EQ(s->store->lastCursor(), 2);
    // The same page again changes nothing.
    EXPECT_TRUE(envoyer(*s, produits).accepted);
    EXPECT_EQ(s->store->lastCursor(), 2);
    // Its own later pages do not make the server look as if it already had data.
    EXPECT_FALSE(envoyer(*s, page("session-1", "client", 0, true, {Json{{"syncId", "c-1"}, {"nom", "Awa"}}}))
                     .serverHasData);

    // Another device's session meets data it did not upload; the server's copy is kept.
    const SyncBootstrapResult autre =
        envoyer(*s, page("session-2", "product", 0, true, {jProduit("p-1", 999)}), ctxDe(jetonAppareil));
    EXPECT_TRUE(autre.serverHasData);
    // The second session sent 999 for p-1, so 10 proves that its copy did not overwrite the first.
    EXPECT_EQ(s->donnees("product", "p-1")["stock"], 10);
    // Two products and one client make 3; the refused copy of p-1 added no change.
    EXPECT_EQ(s->store->lastCursor(), 3);
}

TEST(ServerBootstrap, UserSnapshotsComeOnlyFromThePrincipalDevicesWholeRun) {
    auto s = serveurMemoire();
    const Json admin = jUtilisateur("u-admin", "administrateur", true, 0);
    const Json caissier = jUtilisateur("u-2", "caissier", true, 0);
    // A joining device's run is refused and keeps nothing.
    EXPECT_EQ(echec(*s, page("run-x", "enterpriseSecurity", 0, true, {admin}, 0), ctxDe(jetonAppareil)),
              "Les comptes se gèrent sur l’appareil principal.");
    EXPECT_FALSE(s->store->entity(1, -1, "enterpriseSecurity", "u-admin").has_value());

    struct Cas {
        const char* nom;
        QList<SyncBootstrapPage> pages;
        QString erreur;
    };
    // Pages are listed in the order they are sent, and the error belongs to the last one. In the
    // second case page 2 arrives before page 1, which then claims to be the last, so the run is
    // refused. The stale revision is 4 where a fresh server stands at 0.
    const QList<Cas> cas{
        {"gap",
         {page("r", "enterpriseSecurity", 1, true, {admin}, 0)},
         "ENTERPRISE_SECURITY_BOOTSTRAP_PAGE_GAP"},
        {"page beyond the last",
         {page("r", "enterpriseSecurity", 0, false, {caissier}, 0),
          page("r", "enterpriseSecurity", 2, false, {}, 0),
          page("r", "enterpriseSecurity", 1, true, {admin}, 0)},
         "ENTERPRISE_SECURITY_BOOTSTRAP_LAST_PAGE_INVALID"},
        {"no administrator",
         {page("r", "enterpriseSecurity", 0, true, {caissier}, 0)},
         "ENTERPRISE_SECURITY_ADMIN_REQUIRED"},
        {"stale revision",
         {page("r", "enterpriseSecurity", 0, true, {admin}, 4)},
         "SECURITY_REVISION_CONFLICT"},
        {"revision changed",
         {page("r", "enterpriseSecurity", 0, false, {admin}, 0),
          page("r", "enterpriseSecurity", 1, true, {}, 1)},
         "SECURITY_REVISION_CHANGED_DURING_BOOTSTRAP"},
        {"no revision", {page("r", "enterpriseSecurity", 0, true, {admin})}, "SECURITY_REVISION_REQUIRED"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // A separate server keeps s free of users for the successful run below and lets each case
        // reuse the run id r.
        auto t = serveurMemoire();
        QString derniere;
        // Each send overwrites the result of the one before, so an error on an earlier page is not
        // reported here.
        for (const auto& p : c.pages)
            derniere = echec(*t, p);
        EXPECT_EQ(derniere, c.erreur);
        // Even pages that were received before the refusal must leave no user behind.
        EXPECT_FALSE(t->store->entity(1, -1, "enterpriseSecurity", "u-admin").has_value());
    }

    // A whole run from the host replaces the users at once, without a change of revision.
    EXPECT_TRUE(envoyer(*s, page("run-1", "enterpriseSecurity", 0, false, {caissier}, 0)).accepted);
    // The first page held only a cashier and was still accepted: the need for an administrator is
    // judged on the whole run, once this last page arrives.
    EXPECT_TRUE(envoyer(*s, page("run-1", "enterpriseSecurity", 1, true, {admin}, 0)).accepted);
    for (const char* uuid : {"u-admin", "u-2"}) {
        const auto e = s->store->entity(1, -1, "enterpriseSecurity", uuid);
        ASSERT_TRUE(e.has_value()) << uuid;
        EXPECT_EQ(e->serverVersion, 1);
    }
    // A revision that was never stored counts as 0, the value the run was sent with.
    EXPECT_EQ(s->store->securityRevision(1).value_or(0), 0);
}
