#pragma once

#include "ui/background_task.h"

#include <atomic>
#include <memory>

namespace zelvan {

// The last request wins: for a page whose filter queries the database, each `lancer`
// overtakes the ones before it. An overtaken request that has not started on the worker is
// not run, and one that has run delivers nothing; only the newest result reaches the page.
class DernierGagnant {
public:
    template <typename T>
    void lancer(QObject* contexte, std::function<T()> travail, std::function<void(const T&)> succes,
                std::function<void(std::exception_ptr)> echec) {
        const quint64 generation = ++*m_courante;
        auto courante = m_courante;
        BackgroundTask::lancerSi<T>(
            contexte, [courante, generation] { return courante->load() == generation; }, std::move(travail),
            std::move(succes), std::move(echec));
    }

    // Nothing launched so far will be delivered.
    void annuler() { ++*m_courante; }
    // How many requests were made (or cancelled): the generation of the newest.
    quint64 generation() const { return m_courante->load(); }

private:
    std::shared_ptr<std::atomic<quint64>> m_courante = std::make_shared<std::atomic<quint64>>(0);
};

} // namespace zelvan
