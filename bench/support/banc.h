#pragma once

#include <benchmark/benchmark.h>

// Every benchmark file is one program of its own (its fixture, its application object, its
// ratio lines) that can also be linked beside all the others into one executable, so that the
// test build compiles and links every benchmark in a few batches. A file names its program with
// ZELVAN_BANC_PRINCIPAL and its benchmarks with BENCHMARK as usual; the benchmarks are kept per
// file and registered only when their file's program runs, so that one program never runs
// another's benchmarks without their fixture.
namespace zelvan::mesure {

using PrincipalBanc = int (*)(int, char**);

bool enregistrerPrincipal(const char* nom, const char* fichier, PrincipalBanc principal);
benchmark::internal::Benchmark* garderBanc(const char* fichier, benchmark::internal::Benchmark* banc);

} // namespace zelvan::mesure

#undef BENCHMARK
#define BENCHMARK(...)                                                                                       \
    BENCHMARK_PRIVATE_DECLARE(_benchmark_) = ::zelvan::mesure::garderBanc(                                   \
        __FILE__, new ::benchmark::internal::FunctionBenchmark(#__VA_ARGS__, &__VA_ARGS__))

#define ZELVAN_BANC_PRINCIPAL(nom)                                                                           \
    int zelvanBancPrincipal_##nom(int argc, char** argv);                                                    \
    [[maybe_unused]] static const bool zelvanBancEnregistre_##nom =                                          \
        ::zelvan::mesure::enregistrerPrincipal(#nom, __FILE__, &zelvanBancPrincipal_##nom);                  \
    int zelvanBancPrincipal_##nom(int argc, char** argv)
