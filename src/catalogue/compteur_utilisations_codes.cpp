/*
 * Counts code uses in memory and has a background thread add them to codes_produits in batches.
 * noter fills m_enAttente and wakes the thread on the first entry; boucle waits for the pause or
 * the maximum delay, then calls ecrire, which swaps the map out and updates the rows in one
 * transaction. m_mutex guards the map, the two times and the stop flag, while m_ecriture spans a
 * whole write and is taken before it.
 */
#include "catalogue/compteur_utilisations_codes.h"

#include "core/database_helper.h"
#include "core/date_iso.h"

#include <QDebug>
#include <algorithm>

namespace zelvan {

// m_worker is declared last, so the thread starts once the mutexes, the map and the flag it uses
// exist.
CompteurUtilisationsCodes::CompteurUtilisationsCodes(DatabaseHelper& databaseHelper,
                                                     std::chrono::milliseconds calme,
                                                     std::chrono::milliseconds delaiMax)
    : m_db(databaseHelper), m_calme(calme), m_delaiMax(delaiMax), m_worker([this] { boucle(); }) {}

CompteurUtilisationsCodes::~CompteurUtilisationsCodes() {
    {
        std::lock_guard lock(m_mutex);
        m_arret = true;
    }
    m_reveil.notify_all();
    m_worker.join();
    // boucle returns on a stop without writing, so the remainder is written here, after the join.
    ecrire();
}

void CompteurUtilisationsCodes::noter(qint64 codeId, qint64 momentMs) {
    bool premier = false;
    {
        std::lock_guard lock(m_mutex);
        premier = m_enAttente.isEmpty();
        m_derniereNote = Monotone::now();
        if (premier) {
            m_premiereNote = m_derniereNote;
        }
        Utilisations& u = m_enAttente[codeId];
        ++u.nombre;
        u.derniereMs = std::max(u.derniereMs, momentMs);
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
                txn.rawUpdate(
                    QStringLiteral("UPDATE codes_produits SET nombreUtilisations = nombreUtilisations + ?, "
                                   "dateDerniereUtilisation = ? WHERE id = ?"),
                    {it->nombre, DateIso::local(QDateTime::fromMSecsSinceEpoch(it->derniereMs)), it.key()});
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
        // The uses of a burst of scans gather into one commit, written once the burst is over.
        while (!m_arret) {
            // With the default delays, a first use at 0 s and a last one at 29 s give min(31, 30):
            // the write starts at 30 s.
            const auto echeance = std::min(m_derniereNote + m_calme, m_premiereNote + m_delaiMax);
            if (Monotone::now() >= echeance) {
                break;
            }
            // Later uses do not wake this wait; the loop recomputes the deadline once the old one
            // has passed.
            m_reveil.wait_until(lock, echeance, [this] { return m_arret; });
        }
        if (m_arret) {
            return;
        }
        // ecrire locks m_mutex itself, and noter must not wait for the commit.
        lock.unlock();
        ecrire();
        lock.lock();
    }
}

} // namespace zelvan
