#include "releve_ratios.h"

#include <cstdio>
#include <unistd.h>

namespace zelvan::mesure {

ReleveRatios::ReleveRatios() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

void ReleveRatios::ReportRuns(const std::vector<Run>& runs) {
    for (const auto& r : runs) {
        if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median")
            continue;
        if (r.error_occurred)
            continue;
        // Seconds, whatever unit the benchmark prints in.
        // A benchmark with arguments is named "BM_Nom/4", as the console shows it.
        const std::string nom = r.run_name.args.empty() ? r.run_name.function_name
                                                        : r.run_name.function_name + "/" + r.run_name.args;
        m_temps[nom] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
    }
    ConsoleReporter::ReportRuns(runs);
}

std::optional<double> ReleveRatios::temps(const std::string& nom) const {
    const auto it = m_temps.find(nom);
    if (it == m_temps.end())
        return std::nullopt;
    return it->second * 1e9;
}

void ReleveRatios::ratio(const char* nom, const char* systeme, const char* base, const char* but) const {
    const auto s = temps(systeme);
    const auto b = temps(base);
    if (s && b && *b > 0)
        std::printf("ratio %s %.3f goal %s\n", nom, *s / *b, but);
    // Out at once: a figure must not wait in a pipe's buffer for an exit that may never come.
    std::fflush(stdout);
}

void ReleveRatios::ratioSomme(const char* nom, const char* premier, const char* second, const char* base,
                              const char* but) const {
    const auto a = temps(premier);
    const auto b = temps(second);
    const auto c = temps(base);
    if (a && b && c && *c > 0)
        std::printf("ratio %s %.3f goal %s\n", nom, (*a + *b) / *c, but);
    std::fflush(stdout);
}

void ReleveRatios::ratioSecondes(const char* nom, const char* systeme, double secondes,
                                 const char* but) const {
    if (const auto s = temps(systeme))
        std::printf("ratio %s %.4f goal %s\n", nom, *s / (secondes * 1e9), but);
    std::fflush(stdout);
}

} // namespace zelvan::mesure
