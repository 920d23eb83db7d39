/*
 * Drives SecretStoreKeychain in two settings: a session bus address that leads nowhere, where each
 * call must throw, and a working keyring, where values are written, listed, read and erased. Each
 * test skips itself when the machine does not offer its setting.
 */
#include "platform/secret_store_keychain.h"

#include <QUuid>
#include <gtest/gtest.h>

using namespace zelvan;

// Without a reachable session bus the storage is unavailable, and every call says so: nothing
// falls back to a file.
TEST(SecretStoreKeychain, UnreachableStorageThrowsOnEveryCall) {
    // The address set below stays in the process environment, so a repeated run has to recognise
    // it and go on rather than skip.
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") &&
        !qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").contains("zelvan-absent"))
        GTEST_SKIP() << "a session bus is configured here; the unreachable case needs none";
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zelvan-absent");
    SecretStoreKeychain store(QStringLiteral("ZelVan-tests"), 5000);
    EXPECT_THROW(store.lire("zelvan.test.cle"), SecretStoreIndisponible);
    EXPECT_THROW(store.ecrire("zelvan.test.cle", "valeur"), SecretStoreIndisponible);
    EXPECT_THROW(store.cles("zelvan."), SecretStoreIndisponible);
    EXPECT_THROW(store.effacer("zelvan.test.cle"), SecretStoreIndisponible);
    try {
        store.lire("zelvan.test.cle");
    } catch (const SecretStoreIndisponible& e) {
        EXPECT_EQ(e.message(),
                  "Le stockage sécurisé du système est indisponible : le réseau local reste désactivé.");
    }
}

TEST(SecretStoreKeychain, RoundTripThroughTheSystemStorage) {
    SecretStoreKeychain store(QStringLiteral("ZelVan-tests"), 5000);
    // A random prefix keeps this run's listing apart from entries that other runs left in the same
    // storage.
    const QString prefixe = "zelvan.test." + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".";
    try {
        store.cles(prefixe);
    } catch (const SecretStoreIndisponible&) {
        GTEST_SKIP() << "no keyring service answers on this machine's session bus";
    }
    // The length is explicit because the value starts with a zero byte, where a C string would
    // end.
    const QByteArray valeur("\x00\x01binaire", 9);
    store.ecrire(prefixe + "a", valeur);
    store.ecrire(prefixe + "b", "deux");
    EXPECT_EQ(store.lire(prefixe + "a"), valeur);
    QStringList cles = store.cles(prefixe);
    cles.sort();
    EXPECT_EQ(cles, QStringList({prefixe + "a", prefixe + "b"}));
    store.effacer(prefixe + "a");
    store.effacer(prefixe + "b");
    // Reading an erased key gives an empty result; an exception would fail the test.
    EXPECT_FALSE(store.lire(prefixe + "a"));
    EXPECT_TRUE(store.cles(prefixe).isEmpty());
}
