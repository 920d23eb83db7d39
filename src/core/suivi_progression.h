#pragma once

namespace zelvan {

// What a long read reports to whoever waits for it, and how that caller says it no longer
// wants the result. A service that takes one announces each statement before it runs it
// (step n of N, from 1) and, when `annule` answers true, stops before its next statement
// with `OperationAnnuleeException`. It is called on the thread the service runs on.
class SuiviProgression {
public:
    virtual ~SuiviProgression() = default;
    virtual void etape(int numero, int total) = 0;
    virtual bool annule() const = 0;
};

} // namespace zelvan
