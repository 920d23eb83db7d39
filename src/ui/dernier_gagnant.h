#pragma once

#include "ui/background_task.h"

#include <atomic>
#include <memory>

namespace zelvan {

// The last request wins: for a page whose filter queries the database, each `lancer`
// overtakes the ones before it and cancels the one it supersedes. An overtaken request that
// has not started on the worker is not run, one that is running stops at the next step of its
// statement, and one that has run delivers nothing; only the newest result reaches the page,
// and no failure is shown for an overtaken one.
class DernierGagnant {
public:
    DernierGagnant() = default;
    // A page that is left stops its read under way.
    ~DernierGagnant() { annulerPrecedente(); }
    DernierGagnant(const DernierGagnant&) = delete;
    DernierGagnant& operator=(const DernierGagnant&) = delete;

    template <typename T>
    void lancer(QObject* contexte, std::function<T()> travail, std::function<void(const T&)> succes,
                std::function<void(std::exception_ptr)> echec) {
        const quint64 generation = ++*m_courante;
        auto courante = m_courante;
        annulerPrecedente();
        m_annulation = std::make_shared<std::atomic<bool>>(false);
        BackgroundTask::lancerAnnulable<T>(
            contexte, m_annulation, [courante, generation] { return courante->load() == generation; },
            std::move(travail), std::move(succes), std::move(echec));
    }

    // Nothing launched so far will be delivered; what runs stops.
    void annuler() {
        ++*m_courante;
        annulerPrecedente();
    }
    // How many requests were made (or cancelled): the generation of the newest.
    quint64 generation() const { return m_courante->load(); }

private:
    void annulerPrecedente() {
        if (m_annulation) {
            m_annulation->store(true);
            m_annulation.reset();
        }
    }

    std::shared_ptr<std::atomic<quint64>> m_courante = std::make_shared<std::atomic<quint64>>(0);
    AnnulationTache m_annulation;
};

} // namespace zelvan
