/*
 * Keeps the current sign-in as one immutable snapshot behind a mutex and replaces it whole. A
 * writer builds the new snapshot first, swaps the pointer and moves the revision under the lock,
 * then signals. Readers take a shared pointer under the same lock and use it after letting go, so
 * a replaced snapshot lives until its last reader is done.
 */
#include "security/auth_session_notifier.h"

namespace zelvan {

AuthSessionNotifier::AuthSessionNotifier(QObject* parent) : QObject(parent) {}

std::optional<AuthResult> AuthSessionNotifier::value() const {
    const auto courante = publication();
    if (!courante) {
        return std::nullopt;
    }
    return courante->resultat;
}

quint64 AuthSessionNotifier::revision() const {
    std::lock_guard lock(m_mutex);
    return m_revision;
}

std::shared_ptr<const AuthSessionNotifier::Publication> AuthSessionNotifier::publication() const {
    std::lock_guard lock(m_mutex);
    return m_publication;
}

std::optional<RestrictionSession> AuthSessionNotifier::restrictionPubliee() const {
    const auto courante = publication();
    if (!courante) {
        return std::nullopt;
    }
    return RestrictionSession{courante->resultat.entreprise.id.value_or(0),
                              courante->resultat.idsEtablissementsAutorises()};
}

void AuthSessionNotifier::setValue(const std::optional<AuthResult>& resultat) {
    std::shared_ptr<const Publication> nouvelle;
    if (resultat) {
        auto p = std::make_shared<Publication>();
        p->resultat = *resultat;
        p->permissions = QSet<QString>(resultat->permissions.cbegin(), resultat->permissions.cend());
        nouvelle = std::move(p);
    }
    {
        std::lock_guard lock(m_mutex);
        if (!nouvelle && !m_publication) {
            return;
        }
        m_publication = std::move(nouvelle);
        ++m_revision;
    }
    // Emitted once the lock is released: a directly connected listener that calls value() would
    // otherwise lock the same non-recursive mutex again.
    emit changed();
}

void AuthSessionNotifier::setRechargeur(std::function<void()> rechargeur) {
    std::lock_guard lock(m_mutex);
    m_rechargeur = std::move(rechargeur);
}

void AuthSessionNotifier::recharger() {
    std::function<void()> rechargeur;
    {
        std::lock_guard lock(m_mutex);
        if (!m_publication) {
            return;
        }
        // Copied so that it runs outside the lock: a reloader ends in setValue(), which takes this
        // mutex itself.
        rechargeur = m_rechargeur;
    }
    if (rechargeur) {
        rechargeur();
    }
}

} // namespace zelvan
