#include "catalogue/compteur_utilisations_codes.h"

#include "core/database_helper.h"
#include "core/date_iso.h"

#include <QDebug>

namespace zelvan {

CompteurUtilisationsCodes::CompteurUtilisationsCodes(DatabaseHelper& databaseHelper,
                                                     std::chrono::milliseconds delai)
    : m_db(databaseHelper), m_delai(delai), m_worker([this] { boucle(); }) {}

CompteurUtilisationsCodes::~CompteurUtilisationsCodes() {
    {
        std::lock_guard lock(m_mutex);
        m_arret = true;
    }
    m_reveil.notify_all();
    m_worker.join();
    ecrire();
}

void CompteurUtilisationsCodes::noter(qint64 codeId, const QDateTime& moment) {
    bool premier = false;
    {
        std::lock_guard lock(m_mutex);
        premier = m_enAttente.isEmpty();
        Utilisations& u = m_enAttente[codeId];
        ++u.nombre;
        if (!u.derniere.isValid() || moment > u.derniere) {
            u.derniere = moment;
        }
    }
    if (premier) {
        m_reveil.notify_all();
    }
}

int CompteurUtilisationsCodes::enAttente() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_enAttente.size());
}

void CompteurUtilisationsCodes::ecrire() {
    // One writer at a time, so that two batches never race for the same rows.
    std::lock_guard ecriture(m_ecriture);
    QHash<qint64, Utilisations> lot;
    {
        std::lock_guard lock(m_mutex);
        lot.swap(m_enAttente);
    }
    if (lot.isEmpty()) {
        return;
    }
    try {
        m_db.database()->transaction([&](DatabaseExecutor& txn) {
            for (auto it = lot.cbegin(); it != lot.cend(); ++it) {
                // `dateModification` stays: a use is no change of the code.
                txn.rawUpdate(QStringLiteral("UPDATE codes_produits SET nombreUtilisations = nombreUtilisations + ?, "
                                             "dateDerniereUtilisation = ? WHERE id = ?"),
                              {it->nombre, DateIso::local(it->derniere), it.key()});
            }
        });
    } catch (const std::exception& e) {
        qWarning() << "Compteurs d’utilisation des codes non enregistrés :" << e.what();
    }
}

void CompteurUtilisationsCodes::boucle() {
    std::unique_lock lock(m_mutex);
    while (!m_arret) {
        m_reveil.wait(lock, [this] { return m_arret || !m_enAttente.isEmpty(); });
        if (m_arret) {
            return;
        }
        // Let the uses of a burst of scans gather into one commit.
        m_reveil.wait_for(lock, m_delai, [this] { return m_arret; });
        if (m_arret) {
            return;
        }
        lock.unlock();
        ecrire();
        lock.lock();
    }
}

} // namespace zelvan
