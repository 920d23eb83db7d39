#pragma once

#include "core/secure_random.h"
#include "lan/lan_security_exception.h"
#include "lan/lan_security_service.h"
#include "platform/secret_store.h"
#include "support/horloge_fixe.h"
#include "sync_server/lan_server_database_helper.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace zelvan::test {

// A principal device in a temporary folder: its server database, an in-memory secure storage,
// a clock that moves only when told, and its identity for enterprise 7.
class LanSecurityFixture : public ::testing::Test {
protected:
    static constexpr qint64 entreprise = 7;
    static constexpr qint64 secondeUs = 1'000'000;

    LanSecurityFixture()
        : helper(LanServerDatabaseHelper::pathIn(dossier.path())),
          horloge(QDateTime(QDate(2026, 12, 17), QTime(9, 0), QTimeZone::utc()).toMSecsSinceEpoch() * 1000),
          service(helper, stockage, horloge, SecureRandom::systeme()) {}

    DatabaseConnection& db() { return *helper.database(); }

    LanServerIdentity identite() {
        return service.initializeIdentity(entreprise, QStringLiteral("ZelVan Boutique Soleil"),
                                          {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")});
    }

    static QString secret() {
        return QString::fromLatin1(SecureRandom::octets(32).toBase64(QByteArray::Base64UrlEncoding |
                                                                     QByteArray::OmitTrailingEquals));
    }

    LanPairingRequest demande() {
        return service.createPairingRequest(QStringLiteral("pending-1"),
                                            QUrl(QStringLiteral("https://127.0.0.1:8787")), entreprise);
    }

    // The message of the security failure `action` raises, or "" when it succeeds.
    template <typename Action> static QString echec(Action&& action) {
        try {
            action();
        } catch (const LanSecurityException& e) {
            return e.message();
        }
        return {};
    }

    QTemporaryDir dossier;
    LanServerDatabaseHelper helper;
    SecretStoreMemoire stockage;
    HorlogeFixe horloge;
    LanSecurityService service;
};

} // namespace zelvan::test
