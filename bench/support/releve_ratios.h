#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zelvan::mesure {

// Keeps each benchmark's time per iteration (the median when repeated) so that the ratios
// are printed last, one line per figure: "ratio <name> <value> goal <bound>".
class ReleveRatios : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal: into a pipe or a file, the colour reset the table ends with
    // would open the first ratio line, and a reader of "ratio " lines would miss that figure.
    ReleveRatios();
    void ReportRuns(const std::vector<Run>& runs) override;

    // Nanoseconds per iteration; nothing when the benchmark did not run or failed.
    std::optional<double> temps(const std::string& nom) const;
    // system ÷ baseline, when both ran.
    void ratio(const char* nom, const char* systeme, const char* base, const char* but) const;
    // (first + second) ÷ baseline, when all three ran: a floor made of two parts measured apart,
    // as the baseline's own work plus what a page costs with nothing to read.
    void ratioSomme(const char* nom, const char* premier, const char* second, const char* base,
                    const char* but) const;
    // A time against a fixed bound in seconds (a commit "well under a second").
    void ratioSecondes(const char* nom, const char* systeme, double secondes, const char* but) const;

private:
    std::map<std::string, double> m_temps;
};

} // namespace zelvan::mesure
