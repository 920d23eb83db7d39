// The device fingerprint against a bare SHA-256 of the same bytes: the identity's
// normalisation and the canonical JSON must stay a small part of its cost.

#include "lan/canonicalisation_json.h"
#include "lan/empreinte_appareil_service.h"
#include "platform/device_identity_source.h"
#include "support/banc.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace zelvan;

namespace {

constexpr int appels = 1000;
std::vector<double> g_empreinte, g_sha256;

template <typename Action> double chronometrer(Action&& action) {
    const auto debut = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - debut).count();
}

double mediane(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

const QString uuidBrut = QStringLiteral(" {12345678-9ABC-4DEF-8123-456789ABCDEF} ");

void BM_EmpreinteAppareil(benchmark::State& state) {
    DeviceIdentitySourceFixe source({{QStringLiteral("windows"), uuidBrut}});
    EmpreinteAppareilService service(source);
    for (auto _ : state) {
        g_empreinte.push_back(chronometrer([&] {
            for (int i = 0; i < appels; ++i)
                benchmark::DoNotOptimize(service.calculer());
        }));
    }
}

// The same canonical bytes, hashed and written as the fingerprint is, with nothing else.
void BM_Sha256Nu(benchmark::State& state) {
    const QByteArray octets =
        CanonicalisationJson::canonicaliserValeur(IdentiteAppareil::windows(uuidBrut).toMateriauEmpreinte());
    for (auto _ : state) {
        g_sha256.push_back(chronometrer([&] {
            for (int i = 0; i < appels; ++i)
                benchmark::DoNotOptimize(
                    QStringLiteral("sha256:") +
                    QString::fromLatin1(
                        QCryptographicHash::hash(octets, QCryptographicHash::Sha256).toHex()));
        }));
    }
}

} // namespace

BENCHMARK(BM_EmpreinteAppareil)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_Sha256Nu)->Unit(benchmark::kMillisecond)->Iterations(30);

ZELVAN_BANC_PRINCIPAL(lan_adoption_bench) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double s = mediane(g_empreinte);
    const double b = mediane(g_sha256);
    std::printf("fingerprint x%d: %.1f us; bare sha256 x%d: %.1f us (medians)\n", appels, s, appels, b);
    std::printf("ratio fingerprint_vs_bare_sha256 %.2f goal 3\n", b > 0 ? s / b : 0.0);
    return 0;
}
