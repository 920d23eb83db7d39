// A failed sign-in with a name that no account holds against one with a known name and a
// wrong password: both must cost one password derivation, so that the answer's speed does
// not tell which names exist. The known name is the baseline; the figure is the ratio of
// the two mean times, which should stay within a factor of two either way.
#include "banc.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/zelvan_exception.h"
#include "security/argon2id_password_hasher.h"
#include "security/auth_session_notifier.h"
#include "security/authentification_service.h"
#include "security/journal_audit_service.h"
#include "security/security_context_service.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace zelvan;

namespace {

const QString motDePasseSignInTiming = QStringLiteral("Bench2024");

struct BancSignInTiming {
    QTemporaryDir dossier;
    std::unique_ptr<DatabaseHelper> helper;
    AuthSessionNotifier session;
    SecurityContextService securite{session};
    std::unique_ptr<EnterpriseContextService> contexte;
    std::unique_ptr<JournalAuditService> journal;
    std::unique_ptr<AuthentificationService> auth;
    // Each attempt comes a minute after the last, so that the lock-out never answers first.
    struct HorlogeDuBanc : Horloge {
        qint64 micros = HorlogeSysteme().maintenantMicros();
        qint64 maintenantMicros() const override { return micros; }
    } horloge;

    BancSignInTiming() {
        DatabaseLocation location;
        location.applicationSupportFolder = dossier.filePath(QStringLiteral("app"));
        location.defaultFolder = dossier.filePath(QStringLiteral("default"));
        location.appData = std::optional<QString>{};
        helper = std::make_unique<DatabaseHelper>(location);
        const auto hash = Argon2idPasswordHasher().hacher(motDePasseSignInTiming);
        auto db = helper->database();
        const auto roleId =
            db->scalar(QStringLiteral("SELECT id FROM roles WHERE code = 'caissier' AND entrepriseId = 1"))
                ->toLongLong();
        db->rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
                "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
                "doitChangerMotDePasse, dateCreation) VALUES ('u-bench', 1, 1, 'BancSignInTiming', 'banc', "
                "'banc', ?, ?, "
                "?, 1, 0, ?)"),
            {hash.motDePasseHash, hash.motDePasseSalt, roleId, DateIso::maintenantLocal()});
        contexte = std::make_unique<EnterpriseContextService>(*helper, session, horloge);
        journal = std::make_unique<JournalAuditService>(*helper, securite, *contexte, horloge);
        auth = std::make_unique<AuthentificationService>(*helper, session, securite, *contexte, *journal,
                                                         horloge);
    }

    void echec(const QString& nom) {
        horloge.micros += 60'000'000;
        try {
            auth->connecter(1, QStringLiteral("Mauvais2024"), nom);
        } catch (const ZelvanException&) {
        }
    }
};

void BM_FailedSignInKnownName(benchmark::State& state) {
    BancSignInTiming banc;
    for (auto _ : state)
        banc.echec(QStringLiteral("banc"));
}

void BM_FailedSignInUnknownName(benchmark::State& state) {
    BancSignInTiming banc;
    banc.echec(QStringLiteral("personne")); // the decoy hash is made once, at the first unknown name
    for (auto _ : state)
        banc.echec(QStringLiteral("personne"));
}

// Keeps the mean real time of every run so that the ratio is printed after the table.
class RapportConnexion : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration)
                moyennes[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> moyennes;
};

} // namespace

BENCHMARK(BM_FailedSignInKnownName)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FailedSignInUnknownName)->Unit(benchmark::kMillisecond)->MinTime(2.0);

ZELVAN_BANC_PRINCIPAL(sign_in_timing_bench) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    RapportConnexion rapport;
    benchmark::RunSpecifiedBenchmarks(&rapport);
    benchmark::Shutdown();
    const auto moyenne = [&](const std::string& nom) {
        for (const auto& [cle, valeur] : rapport.moyennes)
            if (cle.rfind(nom, 0) == 0)
                return valeur;
        return 0.0;
    };
    const double connu = moyenne("BM_FailedSignInKnownName");
    const double inconnu = moyenne("BM_FailedSignInUnknownName");
    if (connu > 0)
        std::printf("ratio failed_sign_in_unknown_vs_known_name %.3f goal 0.5..2\n", inconnu / connu);
    return 0;
}
