/*
 * Checks how a device keeps its pairings with LAN servers: first the text form of one pairing,
 * then the store that spreads pairings over a secret storage as separate entries for the pairing,
 * its credential, the index and the active server. The store tests share one memory storage and
 * one revision between two stores, so that what one writes is read back by the other from the
 * entries themselves. Several tests also erase or overwrite entries behind the stores' back, to
 * see which damage is repaired, which is reported and which is passed over.
 */
#include "core/format_error.h"
#include "lan/lan_client_pairing_store.h"
#include "lan/lan_configuration_revision.h"
#include "lan/lan_join_exception.h"
#include "lan/lan_security_exception.h"
#include "platform/secret_store.h"

#include <QSignalSpy>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// Only the server, the moment and the credential vary between two pairings. The credential id
// becomes a storage key, "c1" giving "zelvan.lan.client-credential.c1", and the catalogue is left
// unset.
LanClientPairing pairing(const QString& serverId, const QDateTime& moment, const QString& credentialId) {
    LanClientPairing p;
    p.serverId = serverId;
    p.endpoint = QStringLiteral("https://192.168.1.20:8787");
    p.certificateFingerprint = QString(64, QLatin1Char('A'));
    p.credentialReference = LanClientPairingStore::credentialReference(credentialId);
    p.deviceId = QStringLiteral("sha256:") + QString(64, QLatin1Char('b'));
    p.entrepriseId = 3;
    p.establishmentIds = {2, 5, 9};
    p.pairedAtUtc = moment;
    return p;
}

// The 125 milliseconds prove that the text keeps them: le(3) is written 2026-12-03T08:30:00.125Z.
// Only the day varies, so a greater day is a later pairing.
QDateTime le(int jour) {
    return QDateTime(QDate(2026, 12, jour), QTime(8, 30, 0, 125), Qt::UTC);
}

// Carries the server and enterprise of the "srv-a" pairing, but lists establishments 2 and 5 only,
// while that pairing also allows 9.
LanContextCatalog catalogue() {
    return LanContextCatalog(
        QStringLiteral("srv-a"), QStringLiteral("sha256:app"), 3, QStringLiteral("ent-uuid"),
        QStringLiteral("Boutique Awa"),
        {{2, QStringLiteral("etab-2"), QStringLiteral("E2"), QStringLiteral("Cotonou")},
         {5, QStringLiteral("etab-5"), QStringLiteral("E5"), QStringLiteral("Porto-Novo")}});
}

// A call that does not throw gives a text that no test expects, so a missing refusal fails the
// comparison. An exception of another family is not caught and fails the test by itself.
template <typename F> QString messageDe(F&& appel) {
    try {
        appel();
    } catch (const ZelvanException& e) {
        return e.message();
    }
    return QStringLiteral("(no failure)");
}

// The storage and the revision are declared before the two stores, which are built from them and
// must be destroyed first.
struct Stockage {
    SecretStoreMemoire secrets;
    LanConfigurationRevision revision;
    LanClientPairingStore store{secrets, revision};
    // Another instance over the same storage and revision, as the join page and a composition
    // each build theirs.
    LanClientPairingStore autre{secrets, revision};
};

} // namespace

// The whole text is compared, so a change in key order, date format or id order shows at once.
TEST(LanClientPairing, WritesItsKeysInOrderWithSortedIdsAndReadsThemBack) {
    LanClientPairing p = pairing(QStringLiteral("srv-a"), le(3), QStringLiteral("c1"));
    p.establishmentIds = {9, 2, 5};
    const QString texte = p.toJson();
    EXPECT_EQ(
        texte.toStdString(),
        "{\"serverId\":\"srv-a\",\"endpoint\":\"https://192.168.1.20:8787\",\"certificateFingerprint\":\"" +
            std::string(64, 'A') +
            "\",\"credentialReference\":\"zelvan.lan.client-credential.c1\",\"deviceId\":\"sha256:" +
            std::string(64, 'b') +
            "\",\"entrepriseId\":3,\"establishmentIds\":[2,5,9],\"pairedAtUtc\":\"2026-12-03T08:30:00."
            "125Z\"}");
    // The order 9, 2, 5 is not kept by the text, so the pairing expected back holds the sorted
    // ids.
    LanClientPairing attendu = p;
    attendu.establishmentIds = {2, 5, 9};
    EXPECT_EQ(LanClientPairing::fromJson(texte), attendu);

    // With no endpoint given, copyWith keeps the present one and sets only the catalogue.
    const LanClientPairing avecCatalogue = p.copyWith(std::nullopt, catalogue());
    EXPECT_EQ(avecCatalogue.endpoint, p.endpoint);
    const LanClientPairing relu = LanClientPairing::fromJson(avecCatalogue.toJson());
    ASSERT_TRUE(relu.contextCatalog.has_value());
    EXPECT_EQ(*relu.contextCatalog, catalogue());
    // No value given keeps the catalogue: copyWith cannot remove it.
    const LanClientPairing deplace = avecCatalogue.copyWith(QStringLiteral("https://192.168.1.30:8787"));
    EXPECT_EQ(deplace.endpoint, QStringLiteral("https://192.168.1.30:8787"));
    EXPECT_TRUE(deplace.contextCatalog.has_value());
}

// Each altered text differs from a valid one by a single key, so a refusal can only come from that
// key.
TEST(LanClientPairing, RefusesATextThatIsNotAPairing) {
    const QString juste = pairing(QStringLiteral("srv-a"), le(3), QStringLiteral("c1")).toJson();
    auto sans = [&](const char* cle) {
        auto json = nlohmann::ordered_json::parse(juste.toStdString());
        json.erase(cle);
        return QString::fromStdString(json.dump());
    };
    // A nullptr value writes a JSON null, which is another case than the missing key made by
    // `sans`.
    auto avec = [&](const char* cle, const nlohmann::ordered_json& valeur) {
        auto json = nlohmann::ordered_json::parse(juste.toStdString());
        json[cle] = valeur;
        return QString::fromStdString(json.dump());
    };
    // Broken JSON, a wrong root, a missing or null key, a wrong type and a bad date must all end
    // as FormatError, so callers have one exception to catch.
    for (const QString& texte :
         {QStringLiteral("pas du JSON"), QStringLiteral("[1]"), sans("serverId"), avec("deviceId", nullptr),
          sans("entrepriseId"), avec("entrepriseId", "3"), avec("establishmentIds", "2"),
          avec("pairedAtUtc", "hier"), avec("contextCatalog", "aucun")}) {
        SCOPED_TRACE(texte.toStdString());
        EXPECT_THROW(LanClientPairing::fromJson(texte), FormatError);
    }
    // A fractional number is cut to its whole part, 3.7 giving 3, whereas the text "3" is refused
    // above.
    EXPECT_EQ(LanClientPairing::fromJson(avec("entrepriseId", 3.7)).entrepriseId, 3);
    EXPECT_FALSE(LanClientPairing::fromJson(avec("contextCatalog", nullptr)).contextCatalog.has_value());
    // A catalogue that is an object but lacks keys is refused with a context message.
    EXPECT_EQ(messageDe([&] {
                  LanClientPairing::fromJson(avec("contextCatalog", {{"serverId", "srv-a"}}));
              }),
              QStringLiteral("Conflit de contexte : catalogue invalide."));
}

TEST(LanClientPairingStore, SavesThePairingAndCredentialInTheSecureStorageAndLoadsThemBack) {
    Stockage s;
    EXPECT_FALSE(s.store.loadActive().has_value());
    EXPECT_EQ(messageDe([&] { s.store.token(); }), QStringLiteral("Aucun serveur LAN associé."));

    // The revision is shared by both stores, so listening to it once covers a save made by either.
    QSignalSpy changements(&s.revision, &LanConfigurationRevision::changed);
    const LanClientPairing p = pairing(QStringLiteral("srv-a"), le(3), QStringLiteral("c1"));
    s.store.save(p, QStringLiteral("c1.secret"));
    EXPECT_EQ(s.store.configurationRevision(), 1);
    EXPECT_EQ(changements.size(), 1);
    // The keys are written out here rather than built by the store's helpers: changing their form
    // would lose the pairings already stored, and must fail this test.
    EXPECT_EQ(s.secrets.lire(QStringLiteral("zelvan.lan.client-credential.c1")), QByteArray("c1.secret"));
    EXPECT_EQ(s.secrets.lire(QStringLiteral("zelvan.lan.pairing.srv-a")), p.toJson().toUtf8());
    EXPECT_EQ(s.secrets.lire(QStringLiteral("zelvan.lan.active-server")), QByteArray("srv-a"));
    // The pairing text never holds the credential itself.
    EXPECT_FALSE(s.secrets.lire(QStringLiteral("zelvan.lan.pairing.srv-a"))->contains("c1.secret"));

    EXPECT_EQ(s.autre.loadActive(), p);
    EXPECT_EQ(s.autre.token(), QStringLiteral("c1.secret"));
    EXPECT_EQ(s.autre.configurationRevision(), 1);

    // Saved without notice: written all the same, the revision stays.
    s.store.save(pairing(QStringLiteral("srv-b"), le(4), QStringLiteral("c2")), QStringLiteral("c2.secret"),
                 false);
    EXPECT_EQ(s.store.configurationRevision(), 1);
    // A save without notice still makes its server the active one.
    EXPECT_EQ(s.autre.loadActive()->serverId, QStringLiteral("srv-b"));

    // Forgotten: entry, credential, index line and active server go; the other stays.
    s.store.remove(QStringLiteral("srv-b"));
    EXPECT_FALSE(s.secrets.lire(QStringLiteral("zelvan.lan.pairing.srv-b")).has_value());
    EXPECT_FALSE(s.secrets.lire(QStringLiteral("zelvan.lan.client-credential.c2")).has_value());
    // The silent save had left the revision at 1, so the removal brings it to 2.
    EXPECT_EQ(s.store.configurationRevision(), 2);
    EXPECT_EQ(s.autre.loadActive()->serverId, QStringLiteral("srv-a"));
}

// Saved in the order of days 1, 9 and 5, so the latest pairing is neither the first nor the last
// one saved.
TEST(LanClientPairingStore, ElectsTheLatestPairingOnlyWhenNoActiveServerIsRecorded) {
    Stockage s;
    s.store.save(pairing(QStringLiteral("srv-ancien"), le(1), QStringLiteral("c1")), QStringLiteral("x1"));
    s.store.save(pairing(QStringLiteral("srv-recent"), le(9), QStringLiteral("c2")), QStringLiteral("x2"));
    s.store.save(pairing(QStringLiteral("srv-moyen"), le(5), QStringLiteral("c3")), QStringLiteral("x3"));

    // The last save made "srv-moyen" active; without this erasure no election would take place.
    s.secrets.effacer(LanClientPairingStore::activeServerKey());
    EXPECT_EQ(s.autre.loadActive()->serverId, QStringLiteral("srv-recent"));
    // The elected server is written down as active.
    EXPECT_EQ(s.secrets.lire(LanClientPairingStore::activeServerKey()), QByteArray("srv-recent"));

    // A blank entry counts as none; an unreadable pairing is passed over by the election.
    s.secrets.ecrire(LanClientPairingStore::activeServerKey(), "   ");
    s.secrets.ecrire(LanClientPairingStore::pairingKey(QStringLiteral("srv-recent")), "{abimé");
    // With day 9 unreadable, day 5 wins over day 1.
    EXPECT_EQ(s.autre.loadActive()->serverId, QStringLiteral("srv-moyen"));
    // Asked for by its id, a damaged pairing is reported instead of being passed over.
    EXPECT_THROW(s.autre.load(QStringLiteral("srv-recent")), FormatError);
    EXPECT_FALSE(s.autre.current().has_value());

    // An active server whose pairing is gone gives none, the other pairings notwithstanding.
    s.secrets.ecrire(LanClientPairingStore::activeServerKey(), "srv-disparu");
    EXPECT_FALSE(s.autre.loadActive().has_value());
    EXPECT_EQ(messageDe([&] { s.autre.token(); }), QStringLiteral("Aucun serveur LAN associé."));
}

// The index still names both servers while the entry of "srv-b" is erased directly.
TEST(LanClientPairingStore, RepairsAnIndexThatNamesAMissingPairing) {
    Stockage s;
    s.store.save(pairing(QStringLiteral("srv-a"), le(2), QStringLiteral("c1")), QStringLiteral("x1"));
    s.store.save(pairing(QStringLiteral("srv-b"), le(8), QStringLiteral("c2")), QStringLiteral("x2"));
    s.secrets.effacer(LanClientPairingStore::pairingKey(QStringLiteral("srv-b")));
    s.secrets.effacer(LanClientPairingStore::activeServerKey());

    // "srv-b", of day 8, would win over day 2 if its entry were still there.
    EXPECT_EQ(s.autre.loadActive()->serverId, QStringLiteral("srv-a"));
    EXPECT_EQ(s.secrets.lire(LanClientPairingStore::indexKey()), QByteArray("[\"srv-a\"]"));
}

TEST(LanClientPairingStore, UpdatesAConfigurationOnlyWhenItsCredentialIsStored) {
    Stockage s;
    const LanClientPairing p = pairing(QStringLiteral("srv-a"), le(3), QStringLiteral("c1"));
    s.store.save(p, QStringLiteral("x1"));
    const LanClientPairing adopte = p.copyWith(std::nullopt, catalogue());

    int appels = 0;
    s.store.updateConfiguration(adopte, [&] { ++appels; });
    EXPECT_EQ(appels, 1);
    // The save counted for one and the update for another.
    EXPECT_EQ(s.store.configurationRevision(), 2);
    EXPECT_EQ(s.autre.load(QStringLiteral("srv-a")), adopte);

    // ensureActive refusing stops the update before anything is written.
    const LanClientPairing deplace = adopte.copyWith(QStringLiteral("https://192.168.1.99:8787"));
    EXPECT_THROW(s.store.updateConfiguration(deplace, [] { throw LanJoinException(QStringLiteral("non")); }),
                 LanJoinException);
    EXPECT_EQ(s.autre.load(QStringLiteral("srv-a"))->endpoint, adopte.endpoint);

    // The pairing entry stays; only its credential goes, which is enough to refuse the update and
    // leave endpoint and revision alone.
    s.secrets.effacer(QStringLiteral("zelvan.lan.client-credential.c1"));
    EXPECT_EQ(messageDe([&] { s.store.updateConfiguration(deplace); }),
              QStringLiteral("Credential appareil indisponible."));
    EXPECT_EQ(s.autre.load(QStringLiteral("srv-a"))->endpoint, adopte.endpoint);
    EXPECT_EQ(s.store.configurationRevision(), 2);

    // An empty credential lets the update through, but not the token.
    s.secrets.ecrire(QStringLiteral("zelvan.lan.client-credential.c1"), QByteArray());
    // An empty function means no check before writing, and false keeps the revision where it was.
    s.store.updateConfiguration(deplace, {}, false);
    EXPECT_EQ(s.autre.load(QStringLiteral("srv-a"))->endpoint, QStringLiteral("https://192.168.1.99:8787"));
    EXPECT_EQ(s.store.configurationRevision(), 2);
    EXPECT_EQ(messageDe([&] { s.store.token(); }), QStringLiteral("Credential appareil indisponible."));
}

// A storage that cannot be read must not pass for a device without a pairing, which would give an
// empty result or the "no server" message instead.
TEST(LanClientPairingStore, LetsAFailingSecureStoragePassUnchanged) {
    Stockage s;
    s.store.save(pairing(QStringLiteral("srv-a"), le(3), QStringLiteral("c1")), QStringLiteral("x1"));
    s.secrets.rendreIndisponible(true);
    EXPECT_THROW(s.autre.loadActive(), SecretStoreIndisponible);
    EXPECT_THROW(s.store.token(), SecretStoreIndisponible);
}
