#pragma once

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace zelvan {

// The operating system's per-user secure storage is missing, locked or refused the call. The
// local-network features say so and stay off: a secret is never written anywhere else.
class SecretStoreIndisponible : public std::runtime_error {
public:
    explicit SecretStoreIndisponible(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Per-user secure storage of the local network's secrets (the server's private key, pairings,
// device credentials). Values are opaque bytes under text keys. Every call may block on the
// system's storage, so none is made on the UI thread. A failure of the storage throws
// SecretStoreIndisponible; a missing key is not a failure.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    virtual std::optional<QByteArray> lire(const QString& cle) = 0;
    virtual void ecrire(const QString& cle, const QByteArray& valeur) = 0;
    // Removing a key that is not there does nothing.
    virtual void effacer(const QString& cle) = 0;
    // The keys stored that begin with `prefixe`, in no promised order.
    virtual QStringList cles(const QString& prefixe) = 0;
};

// The storage of tests and of tools: held in memory for the life of the object. `indisponible`
// makes every call fail, as a locked system storage does.
class SecretStoreMemoire : public SecretStore {
public:
    std::optional<QByteArray> lire(const QString& cle) override {
        QMutexLocker verrou(&m_mutex);
        verifier();
        const auto it = m_valeurs.constFind(cle);
        if (it == m_valeurs.constEnd())
            return std::nullopt;
        return *it;
    }
    void ecrire(const QString& cle, const QByteArray& valeur) override {
        QMutexLocker verrou(&m_mutex);
        verifier();
        m_valeurs.insert(cle, valeur);
    }
    void effacer(const QString& cle) override {
        QMutexLocker verrou(&m_mutex);
        verifier();
        m_valeurs.remove(cle);
    }
    QStringList cles(const QString& prefixe) override {
        QMutexLocker verrou(&m_mutex);
        verifier();
        QStringList resultat;
        for (auto it = m_valeurs.constBegin(); it != m_valeurs.constEnd(); ++it)
            if (it.key().startsWith(prefixe))
                resultat.append(it.key());
        return resultat;
    }

    void rendreIndisponible(bool indisponible) {
        QMutexLocker verrou(&m_mutex);
        m_indisponible = indisponible;
    }

private:
    void verifier() const {
        if (m_indisponible)
            throw SecretStoreIndisponible(QStringLiteral("Stockage sécurisé indisponible."));
    }

    QMutex m_mutex;
    QMap<QString, QByteArray> m_valeurs;
    bool m_indisponible = false;
};

} // namespace zelvan
