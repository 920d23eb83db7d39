/*
 * Turns QtKeychain's asynchronous jobs into blocking calls, with a local event loop and a time
 * limit. The public methods take the mutex and then go through the private helpers, which do not
 * lock; QMutex is not recursive, so a helper that called a public method would deadlock. A timeout
 * or a storage error becomes SecretStoreIndisponible, while reading an absent entry gives nothing.
 * Writing and removing a key also update the index, in an order chosen so that a failure halfway
 * leaves no stored key unnamed.
 */
#include "platform/secret_store_keychain.h"

#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <qt6keychain/keychain.h>

namespace zelvan {

namespace {

// Runs one job to its end in a loop of the calling thread; false when the storage did not
// answer in time.
bool executer(QKeychain::Job& job, int delaiMs) {
    QEventLoop boucle;
    bool fini = false;
    QObject::connect(&job, &QKeychain::Job::finished, &boucle, [&] {
        fini = true;
        boucle.quit();
    });
    // The loop is also the timer's context object, so a timer still pending on return is dropped
    // with it.
    QTimer::singleShot(delaiMs, &boucle, &QEventLoop::quit);
    job.start();
    // The job may finish inside start(). quit() has no effect on a loop not yet running, so exec()
    // would then wait out the whole delay.
    if (!fini)
        boucle.exec();
    return fini;
}

} // namespace

SecretStoreKeychain::SecretStoreKeychain(QString service, int delaiMs)
    : m_service(std::move(service)), m_delaiMs(delaiMs) {}

QString SecretStoreKeychain::messageIndisponible() {
    return QStringLiteral(
        "Le stockage sécurisé du système est indisponible : le réseau local reste désactivé.");
}

std::optional<QByteArray> SecretStoreKeychain::lireBrut(const QString& cle) {
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    // The unique_ptr owns the job and its result is read after the loop; auto-delete would give it
    // a second owner.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(cle);
    if (!executer(*job, m_delaiMs))
        throw SecretStoreIndisponible(messageIndisponible());
    if (job->error() == QKeychain::EntryNotFound)
        return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw SecretStoreIndisponible(messageIndisponible());
    return job->binaryData();
}

void SecretStoreKeychain::ecrireBrut(const QString& cle, const QByteArray& valeur) {
    auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(cle);
    job->setBinaryData(valeur);
    if (!executer(*job, m_delaiMs) || job->error() != QKeychain::NoError)
        throw SecretStoreIndisponible(messageIndisponible());
}

void SecretStoreKeychain::effacerBrut(const QString& cle) {
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(cle);
    if (!executer(*job, m_delaiMs))
        throw SecretStoreIndisponible(messageIndisponible());
    // An absent entry counts as removed, so effacer can be repeated.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw SecretStoreIndisponible(messageIndisponible());
}

QStringList SecretStoreKeychain::lireIndex() {
    const auto brut = lireBrut(cleIndex());
    if (!brut || brut->isEmpty())
        return {};
    // The names are joined by newlines, so "a\nb" gives two keys; a key must not contain a newline
    // itself.
    return QString::fromUtf8(*brut).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void SecretStoreKeychain::ecrireIndex(const QStringList& index) {
    if (index.isEmpty())
        effacerBrut(cleIndex());
    else
        ecrireBrut(cleIndex(), index.join(QLatin1Char('\n')).toUtf8());
}

std::optional<QByteArray> SecretStoreKeychain::lire(const QString& cle) {
    QMutexLocker verrou(&m_mutex);
    return lireBrut(cle);
}

void SecretStoreKeychain::ecrire(const QString& cle, const QByteArray& valeur) {
    QMutexLocker verrou(&m_mutex);
    // The index first: a key it names that the storage lacks reads as absent, whereas a stored
    // key the index forgot could never be listed, nor found to be removed.
    QStringList index = lireIndex();
    if (!index.contains(cle)) {
        index << cle;
        ecrireIndex(index);
    }
    ecrireBrut(cle, valeur);
}

void SecretStoreKeychain::effacer(const QString& cle) {
    QMutexLocker verrou(&m_mutex);
    // The secret goes before its name: if this throws, the index still lists the key and the
    // removal can be tried again.
    effacerBrut(cle);
    QStringList index = lireIndex();
    if (index.removeAll(cle) > 0)
        ecrireIndex(index);
}

QStringList SecretStoreKeychain::cles(const QString& prefixe) {
    QMutexLocker verrou(&m_mutex);
    QStringList resultat;
    for (const QString& cle : lireIndex())
        if (cle.startsWith(prefixe) && cle != cleIndex())
            resultat << cle;
    return resultat;
}

} // namespace zelvan
