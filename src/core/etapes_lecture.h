#pragma once

#include "core/operation_annulee_exception.h"
#include "core/suivi_progression.h"

namespace zelvan {

// The steps of one read of a service that reports its progress: before each statement the caller's
// progress hears "n of N", unless the caller cancelled, in which case the read stops there.
class EtapesLecture {
public:
    EtapesLecture(SuiviProgression* suivi, int total) : m_suivi(suivi), m_total(total) {}

    // Before the next statement that counts as a step.
    void suivante() {
        verifier();
        if (m_suivi) {
            m_suivi->etape(++m_numero, m_total);
        }
    }
    // Before a statement of a step already announced (the probes of one table).
    void verifier() const {
        if (m_suivi && m_suivi->annule()) {
            throw OperationAnnuleeException();
        }
    }

private:
    SuiviProgression* m_suivi;
    int m_total;
    int m_numero = 0;
};

} // namespace zelvan
