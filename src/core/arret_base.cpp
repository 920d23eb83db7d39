/*
 * Runs work on a database file while its registered users are stopped, then puts everything back
 * even when a step throws. `executer` closes the file and holds the worker itself, while
 * `executerSousPorte` leaves both to the helper's gate. They share `m_uneALaFois`, held for a
 * whole maintenance, whereas `m_mutex` protects only the list of registrations. Failures are kept
 * as exception pointers until the restarts are done.
 */
#include "core/arret_base.h"

#include "core/database_helper.h"
#include "core/database_worker.h"

#include <QDebug>
#include <exception>

namespace zelvan {

ArretBase::ArretBase(DatabaseHelper& helper) : m_helper(helper) {}

int ArretBase::enregistrer(Arret arret) {
    std::lock_guard lock(m_mutex);
    const int numero = m_prochain++;
    m_arrets.emplace_back(numero, std::move(arret));
    return numero;
}

void ArretBase::retirer(int numero) {
    // An unknown number removes nothing. A maintenance that has already copied the list still uses
    // the removed entry.
    std::lock_guard lock(m_mutex);
    std::erase_if(m_arrets, [numero](const auto& entree) { return entree.first == numero; });
}

QString ArretBase::phraseMaintenance() {
    return TacheAbandonneeException::phrase(TacheAbandonneeException::Raison::Maintenance);
}

void ArretBase::executer(const std::function<void(const QString& chemin)>& travail) {
    DatabaseWorker::verifierHorsThreadUi(QStringLiteral("ArretBase::executer"));
    // Not recursive: `travail` must not start another maintenance on this object, or it would wait
    // for itself.
    std::lock_guard uneALaFois(m_uneALaFois);
    std::vector<Arret> arrets;
    {
        // The list is copied so that the callbacks run without `m_mutex` and may themselves
        // register or remove a stop.
        std::lock_guard lock(m_mutex);
        for (const auto& [numero, arret] : m_arrets) {
            arrets.push_back(arret);
        }
    }
    std::vector<const Arret*> arretes;
    DatabaseWorker& worker = m_helper.worker();
    // These two flags record how far the stop went, so that only completed steps are undone: if
    // reading the path fails, both are false and only the components are restarted.
    bool suspendu = false;
    bool ferme = false;
    // Whatever happened, the file is open again and what was stopped runs again.
    const auto retablir = [&]() -> std::exception_ptr {
        std::exception_ptr echec;
        if (ferme) {
            try {
                m_helper.rouvrirApresMaintenance();
            } catch (...) {
                // Kept rather than thrown, so that the worker and the components resume even when
                // the file cannot be reopened.
                echec = std::current_exception();
            }
        }
        if (suspendu) {
            worker.reprendre();
        }
        for (auto it = arretes.rbegin(); it != arretes.rend(); ++it) {
            try {
                if ((*it)->redemarrer) {
                    (*it)->redemarrer();
                }
            } catch (const std::exception& erreur) {
                qWarning().noquote() << "[maintenance] Redémarrage de" << (*it)->nom
                                     << "impossible :" << erreur.what();
            }
        }
        return echec;
    };
    std::exception_ptr echecTravail;
    try {
        for (const Arret& arret : arrets) {
            if (arret.arreter) {
                arret.arreter();
            }
            // Added only once its stop has returned: if the third of three stops throws, the
            // second then the first are restarted, and the third is not.
            arretes.push_back(&arret);
        }
        // The path first: resolving it may open the file, which must not happen once closed.
        const QString chemin = m_helper.database()->path();
        worker.suspendre();
        suspendu = true;
        worker.attendreTacheEnCours();
        m_helper.fermerPourMaintenance();
        ferme = true;
        travail(chemin);
    } catch (...) {
        echecTravail = std::current_exception();
    }
    const std::exception_ptr echecRetablissement = retablir();
    // When both the work and the reopening fail, the caller receives the work's failure.
    if (echecTravail) {
        std::rethrow_exception(echecTravail);
    }
    if (echecRetablissement) {
        std::rethrow_exception(echecRetablissement);
    }
}

void ArretBase::executerSousPorte(const std::function<void(const QString& chemin)>& travail) {
    DatabaseWorker::verifierHorsThreadUi(QStringLiteral("ArretBase::executerSousPorte"));
    std::lock_guard uneALaFois(m_uneALaFois);
    std::vector<Arret> arrets;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [numero, arret] : m_arrets) {
            arrets.push_back(arret);
        }
    }
    std::vector<const Arret*> arretes;
    std::exception_ptr echec;
    try {
        for (const Arret& arret : arrets) {
            if (arret.arreter) {
                arret.arreter();
            }
            arretes.push_back(&arret);
        }
        // Not reached when a stop throws: the work is skipped and the components already stopped
        // are restarted below.
        m_helper.sousMaintenance(travail);
    } catch (...) {
        echec = std::current_exception();
    }
    for (auto it = arretes.rbegin(); it != arretes.rend(); ++it) {
        try {
            if ((*it)->redemarrer) {
                (*it)->redemarrer();
            }
        } catch (const std::exception& erreur) {
            qWarning().noquote() << "[maintenance] Redémarrage de" << (*it)->nom
                                 << "impossible :" << erreur.what();
        }
    }
    if (echec) {
        std::rethrow_exception(echec);
    }
}

} // namespace zelvan
