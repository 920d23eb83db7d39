#pragma once

#include "core/suivi_progression.h"
#include "core/tache_base.h"

#include <atomic>
#include <memory>

namespace zelvan {

// The progress of one statistics load as its page sees it: the service writes the step on
// the database worker, the page reads it on the UI thread (a timer while the load runs);
// the page sets the cancellation once a newer load or its closing makes the result
// unwanted, and the service stops before its next statement.
class SuiviChargement : public SuiviProgression {
public:
    SuiviChargement() = default;

    void etape(int numero, int total) override {
        m_total->store(total);
        m_numero->store(numero);
    }
    bool annule() const override { return m_annulation->load(); }

    // Copies share the same counters and flag: the page keeps one, the work another.
    int numero() const { return m_numero->load(); }
    int total() const { return m_total->load(); }
    void annuler() { m_annulation->store(true); }
    const AnnulationTache& annulation() const { return m_annulation; }

private:
    std::shared_ptr<std::atomic<int>> m_numero = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> m_total = std::make_shared<std::atomic<int>>(0);
    AnnulationTache m_annulation = std::make_shared<std::atomic<bool>>(false);
};

} // namespace zelvan
