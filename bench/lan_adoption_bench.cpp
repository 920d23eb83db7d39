// The device fingerprint against a bare SHA-256 of the same bytes: the identity's
// normalisation and the canonical JSON must stay a small part of its cost. And a run's 20
// pushes through the context-mapping gateway (ids resolved from the local database, the
// catalogue read once for the run, local ids stripped) to a scripted HTTPS server on
// 127.0.0.1, against the same pushes through the bare pinned gateway with the principal
// device's ids written by hand.

#include "app/application_services.h"
#include "banc_donnees.h"
#include "core/database_connection.h"
#include "core/horloge.h"
#include "core/services_core.h"
#include "core/settings_store.h"
#include "lan/canonicalisation_json.h"
#include "lan/empreinte_appareil_service.h"
#include "lan/http_synchronisation_remote_gateway.h"
#include "lan/lan_client_pairing_store.h"
#include "lan/lan_configuration_revision.h"
#include "lan/lan_context_adoption_service.h"
#include "lan/lan_mapped_synchronisation_gateway.h"
#include "lan/serveur_lan_scripte.h"
#include "platform/device_identity_source.h"
#include "platform/secret_store.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"
#include "support/banc.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace zelvan;
using namespace zelvan::mesure;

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

constexpr int kEchanges = 20;
constexpr int kEvenements = 20;
constexpr qint64 kEntrepriseServeur = 3;
constexpr qint64 kEtablissementServeur = 7;
const QString kServerId = QStringLiteral("srv-banc-adoption");
const QString kAppareil = QStringLiteral("sha256:banc");
std::vector<double> g_mappee, g_nue;

// A joining device whose enterprise and establishment are adopted from the scripted principal
// device: the binding row, the pairing with its catalogue, the credential in memory.
struct BancPasserelle {
    test::ServeurLanScripte serveur;
    BancDonnees donnees{Volumes{}};
    SecretStoreMemoire secrets;
    LanConfigurationRevision revision;
    LanClientPairingStore store{secrets, revision};
    HorlogeSysteme horloge;
    LanClientPairing pairing;
    SyncPushBatch local;
    SyncPushBatch distant;
    int lecturesCatalogue = 0;
    std::unique_ptr<LanContextAdoptionService> adoption;

    BancPasserelle() {
        donnees.connecter(
            {QStringLiteral("parametres.modifier"), QStringLiteral("synchronisation.executer")});
        DatabaseConnection& db = donnees.db();
        const QString uuidE =
            db.scalar("SELECT uuid FROM entreprises WHERE id = ?", {donnees.entrepriseId()})->toString();
        const QString uuidT =
            db.scalar("SELECT uuid FROM etablissements WHERE id = ?", {donnees.etablissementId()})
                ->toString();
        const QString code =
            db.scalar("SELECT code FROM etablissements WHERE id = ?", {donnees.etablissementId()})
                ->toString();
        SettingsStore::ecrire(db, LanContextAdoptionService::bindingKey(uuidE), kServerId,
                              QStringLiteral("2026-12-17T09:00:00.000"));

        QByteArray accepte = "\"accepted\":[";
        local.context = {QString(), kAppareil, donnees.entrepriseId(), donnees.etablissementId(),
                         std::nullopt};
        for (int i = 0; i < kEvenements; ++i) {
            SyncOutboxEvent e;
            e.eventId = QStringLiteral("evt-%1").arg(i, 4, 10, QLatin1Char('0'));
            e.entityType = QStringLiteral("produit");
            e.entityId = QStringLiteral("p%1").arg(i);
            e.payload = QStringLiteral("{\"id\":%1,\"entrepriseId\":%2,\"etablissementId\":%3,"
                                       "\"nom\":\"Produit %1\",\"prixVente\":1500}")
                            .arg(i + 1)
                            .arg(donnees.entrepriseId())
                            .arg(donnees.etablissementId());
            e.createdAtUtc = e.updatedAtUtc = QStringLiteral("2026-12-17T09:00:00.000000Z");
            e.entrepriseId = donnees.entrepriseId();
            e.etablissementId = donnees.etablissementId();
            local.events.append(e);
            accepte += (i ? "," : "") + QByteArray("{\"eventId\":\"") + e.eventId.toUtf8() +
                       "\",\"serverVersion\":1}";
        }
        accepte += "],\"rejected\":[],\"conflicts\":[]";
        // What the mapping sends, written by hand: the principal device's ids, no local ids.
        distant = local;
        distant.context.entrepriseId = kEntrepriseServeur;
        distant.context.etablissementId = kEtablissementServeur;
        for (int i = 0; i < kEvenements; ++i) {
            SyncOutboxEvent& e = distant.events[i];
            e.payload = QStringLiteral("{\"nom\":\"Produit %1\",\"prixVente\":1500}").arg(i);
            e.entrepriseId = kEntrepriseServeur;
            e.etablissementId = kEtablissementServeur;
            e.scope = SyncScope::Establishment;
        }
        const QByteArray reponse = test::enveloppeSync(kServerId.toUtf8(), accepte);
        serveur.repondre([reponse](const test::RequeteRecue&) { return test::Scenario{200, reponse}; });

        const LanContextCatalog catalogue(kServerId, kAppareil, kEntrepriseServeur, uuidE,
                                          QStringLiteral("Boutique"),
                                          {{kEtablissementServeur, uuidT, code, QStringLiteral("Boutique")}});
        pairing.serverId = kServerId;
        pairing.endpoint = serveur.endpoint();
        pairing.certificateFingerprint = QString::fromLatin1(test::CertificatLan::principal().empreinte);
        pairing.credentialReference = LanClientPairingStore::credentialReference(QStringLiteral("banc"));
        pairing.deviceId = kAppareil;
        pairing.entrepriseId = kEntrepriseServeur;
        pairing.establishmentIds = {kEtablissementServeur};
        pairing.pairedAtUtc = QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
        pairing.contextCatalog = catalogue;
        store.save(pairing, QStringLiteral("banc.credential"));

        ApplicationServices& s = donnees.services();
        adoption = std::make_unique<LanContextAdoptionService>(
            store, s.database(), s.core().contexte(), s.securite().contexteSecurite(),
            [this, catalogue](const LanClientPairing&, const QString&) {
                ++lecturesCatalogue;
                return catalogue;
            },
            horloge, &s.database().worker());
    }

    std::shared_ptr<HttpSynchronisationRemoteGateway> passerelle() {
        return std::make_shared<HttpSynchronisationRemoteGateway>(
            serveur.endpoint(), QString::fromLatin1(test::CertificatLan::principal().empreinte), kServerId,
            store);
    }
};

// Dropped before the application object, which its root's sync thread needs to stop.
std::unique_ptr<BancPasserelle> g_passerelle;

BancPasserelle& bancPasserelle() {
    if (!g_passerelle)
        g_passerelle = std::make_unique<BancPasserelle>();
    return *g_passerelle;
}

// One run of 20 pushes through the mapping gateway, in microseconds; empty after a failure
// (its text in `erreur`).
std::optional<double> runMappe(BancPasserelle& b, std::string& erreur) {
    auto distante = b.passerelle();
    LanMappedSynchronisationGateway mappee(distante, *b.adoption, b.pairing);
    qsizetype acceptes = 0;
    const int avant = b.lecturesCatalogue;
    double us = 0;
    try {
        us = chronometrer([&] {
            mappee.beginRun({});
            for (int i = 0; i < kEchanges; ++i)
                acceptes += mappee.push(b.local).result().accepted.size();
            mappee.endRun();
        });
    } catch (const ZelvanException& e) {
        erreur = e.message().toStdString();
        return std::nullopt;
    }
    distante->close();
    if (acceptes != kEchanges * kEvenements || b.lecturesCatalogue - avant != 1) {
        erreur = "missing acknowledgements or more than one catalogue read";
        return std::nullopt;
    }
    return us;
}

// The same run through the bare pinned gateway, the principal device's ids written by hand.
std::optional<double> runNu(BancPasserelle& b, std::string& erreur) {
    auto distante = b.passerelle();
    qsizetype acceptes = 0;
    double us = 0;
    try {
        us = chronometrer([&] {
            for (int i = 0; i < kEchanges; ++i)
                acceptes += distante->push(b.distant).result().accepted.size();
        });
    } catch (const ZelvanException& e) {
        erreur = e.message().toStdString();
        return std::nullopt;
    }
    distante->close();
    if (acceptes != kEchanges * kEvenements) {
        erreur = "missing acknowledgements";
        return std::nullopt;
    }
    return us;
}

// Both runs in each iteration, in turns (mapped first, then bare first): each opens its own
// TLS connection, and a handshake or a busy moment of the machine then weighs on both sides
// alike instead of on whichever benchmark happened to run at the time.
void BM_RunsMappesEtNus(benchmark::State& state) {
    BancPasserelle& b = bancPasserelle();
    bool mappeDabord = true;
    for (auto _ : state) {
        std::string erreur;
        std::optional<double> m;
        std::optional<double> n;
        if (mappeDabord) {
            m = runMappe(b, erreur);
            n = m ? runNu(b, erreur) : std::nullopt;
        } else {
            n = runNu(b, erreur);
            m = n ? runMappe(b, erreur) : std::nullopt;
        }
        if (!m || !n) {
            state.SkipWithError(erreur.c_str());
            return;
        }
        g_mappee.push_back(*m);
        g_nue.push_back(*n);
        mappeDabord = !mappeDabord;
    }
}

} // namespace

BENCHMARK(BM_RunsMappesEtNus)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_EmpreinteAppareil)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_Sha256Nu)->Unit(benchmark::kMillisecond)->Iterations(30);

ZELVAN_BANC_PRINCIPAL(lan_adoption_bench) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_passerelle.reset();
    const double s = mediane(g_empreinte);
    const double b = mediane(g_sha256);
    std::printf("fingerprint x%d: %.1f us; bare sha256 x%d: %.1f us (medians)\n", appels, s, appels, b);
    const double m = mediane(g_mappee);
    const double n = mediane(g_nue);
    std::printf("mapped run of %d pushes: %.1f us; bare: %.1f us (medians)\n", kEchanges, m, n);
    std::printf("ratio fingerprint_vs_bare_sha256 %.2f goal 3\n", b > 0 ? s / b : 0.0);
    std::printf("ratio mapped_gateway_run_vs_bare %.2f goal 1.2\n", n > 0 ? m / n : 0.0);
    return 0;
}
