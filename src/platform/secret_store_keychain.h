#pragma once

#include "platform/secret_store.h"

#include <QMutex>
#include <QString>

namespace zelvan {

// The system's secure storage through QtKeychain (the Secret Service or KWallet on Linux, the
// Credential Manager on Windows). Nothing is ever written elsewhere: a storage that is missing,
// locked or refuses throws SecretStoreIndisponible. The storage cannot list what it holds, so
// the names of the keys written here are kept in one entry of their own, the index, which
// `cles` reads. Each call waits for the storage's answer (at most `delaiMs`), so none runs on
// the UI thread.
class SecretStoreKeychain : public SecretStore {
public:
    explicit SecretStoreKeychain(QString service = QStringLiteral("ZelVan"), int delaiMs = 15000);

    std::optional<QByteArray> lire(const QString& cle) override;
    void ecrire(const QString& cle, const QByteArray& valeur) override;
    void effacer(const QString& cle) override;
    QStringList cles(const QString& prefixe) override;

    // The entry that holds the index; never one of the keys `cles` gives.
    static QString cleIndex() { return QStringLiteral("zelvan.secret-store.index"); }
    static QString messageIndisponible();

private:
    std::optional<QByteArray> lireBrut(const QString& cle);
    void ecrireBrut(const QString& cle, const QByteArray& valeur);
    void effacerBrut(const QString& cle);
    QStringList lireIndex();
    void ecrireIndex(const QStringList& index);

    QString m_service;
    int m_delaiMs;
    QMutex m_mutex;
};

} // namespace zelvan
