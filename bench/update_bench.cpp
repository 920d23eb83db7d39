// The Windows installer's download: 64 MiB from a local HTTPS server, written to disk with its
// SHA-256 taken chunk by chunk and its size checked, against the same bytes read by a bare
// QNetworkReply loop that neither hashes nor writes. And the manifest's rules on 10 000
// manifests against decoding the same texts with QJsonDocument alone.
#include "banc.h"
#include "core/permission_authorizer.h"
#include "maintenance/configuration_mise_a_jour.h"
#include "maintenance/mise_a_jour_service.h"
#include "maintenance/mise_a_jour_windows_service.h"
#include "platform/installateur_windows.h"
#include "releve_ratios.h"
#include "support/serveur_https_local.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zelvan;

namespace {

// Two timed pairs share one fixture, built on first use, which holds the server, the settings and
// the prepared manifests. In each pair one benchmark goes through the update service and the other
// does the bare minimum on matching input, so the gap between them is the cost of the service's
// own work. The entry point runs all four through one reporter, then asks it for a ratio per pair
// by benchmark name, so renaming a benchmark function means changing those strings too.
constexpr qint64 kTaille = 64LL * 1024 * 1024;
constexpr int kManifestes = 10000;

// Neither override refuses or throws, so permissions never stop a download and add next to nothing
// to its time.
class ToutAccorde : public PermissionAuthorizer {
public:
    bool peut(const QString&) const override { return true; }
    void exiger(const QString&) override {}
};

// Each arg() call fills the lowest-numbered marker left, so the order of the calls matters. %1
// occurs twice: code 15 gives versionName 1.0.15 and versionCode 15. The sha256 is just 64 letters
// b and not the digest of the served body, which is enough because these texts are parsed but
// never downloaded from.
QString manifeste(int code, quint16 port) {
    return QStringLiteral(
               "{\"schema\":\"ZELVAN_COMMERCE_UPDATE\",\"schemaVersion\":1,\"platform\":\"windows\","
               "\"channel\":\"production\",\"versionName\":\"1.0.%1\",\"versionCode\":%1,"
               "\"mandatory\":false,\"downloadUrl\":\"https://127.0.0.1:%2/setup.exe\","
               "\"signerSubject\":\"CN=Editeur\",\"signerThumbprint\":\"%3\",\"sizeBytes\":%4,"
               "\"sha256\":\"%5\"}")
        .arg(code)
        .arg(port)
        .arg(QString(40, QLatin1Char('A')))
        .arg(kTaille)
        .arg(QString(64, QLatin1Char('b')));
}

struct BancMiseAJour {
    QTemporaryDir dossier;
    test::ServeurHttpsLocal serveur;
    ToutAccorde autorisations;
    InstallateurWindowsEnregistreur installateur;
    ConfigurationMiseAJour configuration;
    InformationMiseAJour information;
    QList<QString> manifestes;
    QList<QByteArray> manifestesOctets;

    BancMiseAJour() {
        QByteArray corps(kTaille, '\0');
        // The index must be 64-bit: i * 131 reaches about 8.8 billion at the end of the body. The
        // bytes repeat every 251 positions; for example i = 2 gives 262 % 251 = 11.
        for (qint64 i = 0; i < kTaille; ++i) {
            corps[i] = static_cast<char>((i * 131) % 251);
        }
        serveur.repondre("/setup.exe", {.corps = corps, .tailleMorceau = 1024 * 1024});
        configuration.versionInstallee = QStringLiteral("1.0.14+14");
        configuration.hoteTelechargement = QStringLiteral("127.0.0.1");
        configuration.domaineTelechargement = QStringLiteral("exemple.test");
        configuration.sujetSignataire = QStringLiteral("CN=Editeur");
        configuration.empreinteSignataire = QString(40, QLatin1Char('A'));
        configuration.dossierTelechargements = dossier.filePath(QStringLiteral("updates"));
        configuration.ssl = test::CertificatsDeTest::partages().configurationClient();
        information.versionName = QStringLiteral("1.0.15");
        information.versionCode = 15;
        information.downloadUrl = QUrl(QStringLiteral("https://127.0.0.1:%1/setup.exe").arg(serveur.port()));
        information.sizeBytes = kTaille;
        // Hashed from the very bytes the server sends, so the expected digest follows any change
        // to the pattern or the size.
        information.sha256 = QString::fromLatin1(
            QCryptographicHash::hash(corps, QCryptographicHash::Sha256).toHex().toUpper());
        information.signerSubject = configuration.sujetSignataire;
        information.signerThumbprint = configuration.empreinteSignataire;
        // The canned signature result repeats the subject, thumbprint and version announced in
        // information; change them together.
        installateur.repondre(ResultatAuthenticode{true, configuration.sujetSignataire,
                                                   configuration.empreinteSignataire, "1.0.15"});
        // Codes run from 15 to 10014, all above the installed 14. The UTF-8 copies are made here
        // so that the bare JSON benchmark doesn't time the conversion.
        for (int i = 0; i < kManifestes; ++i) {
            manifestes.append(manifeste(15 + i, serveur.port()));
            manifestesOctets.append(manifestes.last().toUtf8());
        }
    }
};

// Callers fetch the fixture before their timing loop, which keeps the 64 MiB fill and the hashing
// out of the measurements.
BancMiseAJour& banc() {
    static BancMiseAJour instance;
    return instance;
}

void BM_TelechargementVerifie(benchmark::State& state) {
    BancMiseAJour& b = banc();
    for (auto _ : state) {
        MiseAJourWindowsService service(b.configuration, b.autorisations, b.installateur, b.installateur);
        AnnulationMiseAJourWindows annulation;
        try {
            const PaquetWindowsVerifie paquet = service.telechargerEtVerifier(b.information, annulation);
            // Cleanup runs inside the timed loop, so its cost counts towards the download.
            MiseAJourWindowsService::nettoyer(paquet);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
}

void BM_LectureNue(benchmark::State& state) {
    BancMiseAJour& b = banc();
    for (auto _ : state) {
        // A new client per iteration means no connection is reused from the previous one.
        QNetworkAccessManager client;
        QNetworkRequest requete(b.information.downloadUrl);
        requete.setSslConfiguration(b.configuration.ssl);
        std::unique_ptr<QNetworkReply> reponse(client.get(requete));
        // Caps what the reply holds in memory, so the body has to be drained as it arrives.
        reponse->setReadBufferSize(256 * 1024);
        qint64 total = 0;
        QEventLoop boucle;
        const auto lire = [&] {
            while (reponse->bytesAvailable() > 0) {
                total += reponse->read(256 * 1024).size();
            }
        };
        QObject::connect(reponse.get(), &QNetworkReply::readyRead, &boucle, lire);
        QObject::connect(reponse.get(), &QNetworkReply::finished, &boucle, [&] {
            // Picks up bytes still buffered when the reply finishes, before the loop quits and the
            // total is checked.
            lire();
            boucle.quit();
        });
        boucle.exec();
        // A failed request also ends here, since its total falls short of 67108864.
        if (total != kTaille) {
            state.SkipWithError("short read");
            return;
        }
    }
}

void BM_AnalyseManifestes(benchmark::State& state) {
    BancMiseAJour& b = banc();
    for (auto _ : state) {
        qint64 somme = 0;
        for (const QString& texte : b.manifestes) {
            somme += MiseAJourService::analyserManifeste(texte, PlateformeMiseAJour::windows, b.configuration)
                         .versionCode;
        }
        benchmark::DoNotOptimize(somme);
    }
}

void BM_JsonNu(benchmark::State& state) {
    BancMiseAJour& b = banc();
    for (auto _ : state) {
        qsizetype somme = 0;
        for (const QByteArray& octets : b.manifestesOctets) {
            // Each manifest has 12 keys, so a full pass sums to 120000; a text that failed to
            // parse would add 0.
            somme += QJsonDocument::fromJson(octets).object().size();
        }
        benchmark::DoNotOptimize(somme);
    }
}

} // namespace

BENCHMARK(BM_TelechargementVerifie)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_LectureNue)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_AnalyseManifestes)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_JsonNu)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

ZELVAN_BANC_PRINCIPAL(update_bench) {
    // Must exist before the benchmarks run, because the network code and QEventLoop depend on it.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    benchmark::Shutdown();
    releve.ratio("update_download_64mib_vs_bare", "BM_TelechargementVerifie", "BM_LectureNue", "1.3");
    releve.ratio("manifest_parse_vs_bare_json", "BM_AnalyseManifestes", "BM_JsonNu", "3");
    return 0;
}
