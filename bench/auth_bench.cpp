// One sign-in (the password check included) against the password check alone, and the
// sign-in with a check that costs nothing: the derivation should dominate, everything else
// a sign-in does (account lookup, roles seeding, establishments, context, stored session,
// audit entry) should stay a small fraction of it.
#include "banc.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "security/argon2id_password_hasher.h"
#include "security/auth_session_notifier.h"
#include "security/authentification_service.h"
#include "security/journal_audit_service.h"
#include "security/security_context_service.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace zelvan;

namespace {

// Used both to make the stored hash and to sign in. The two must stay the same, or the real
// password check would fail.
const QString motDePasseAuth = QStringLiteral("Bench2024");

// Answers like Argon2id but without deriving anything: what remains is the sign-in's own cost.
class HasherGratuit : public PasswordHasher {
public:
    // The empty result never reaches the account of the bench: BancAuth makes its hash with
    // Argon2idPasswordHasher whichever hasher is measured.
    PasswordHashResult hacher(const QString&) const override { return {}; }
    bool verifier(const QString&, const QString&, const QString&) const override { return true; }
};

// The folder is declared before the helper, so it is destroyed after it: the database helper is
// gone before the temporary directory is removed.
struct BancAuth {
    QTemporaryDir dossier;
    std::unique_ptr<DatabaseHelper> helper;
    PasswordHashResult hash;

    // Creates a database in the temporary folder and puts in it the one account the bench signs in
    // with. All of it, the costly hash included, happens before the measured loop.
    BancAuth() {
        DatabaseLocation location;
        location.applicationSupportFolder = dossier.filePath(QStringLiteral("app"));
        location.defaultFolder = dossier.filePath(QStringLiteral("default"));
        location.appData = std::optional<QString>{};
        helper = std::make_unique<DatabaseHelper>(location);
        hash = Argon2idPasswordHasher().hacher(motDePasseAuth);
        auto db = helper->database();
        // Counts on the newly opened database already holding the role 'caissier' of entreprise 1:
        // the value is read without a test for a missing row.
        const auto roleId =
            db->scalar(QStringLiteral("SELECT id FROM roles WHERE code = 'caissier' AND entrepriseId = 1"))
                ->toLongLong();
        // Written straight into the table, so every column a sign-in may look at is given here:
        // the account is active and has no password change pending. The four parameters are hash,
        // salt, role and date, in that order.
        const qint64 id = db->rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
                "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
                "doitChangerMotDePasse, dateCreation) VALUES ('u-bench', 1, 1, 'BancAuth', 'banc', 'banc', "
                "?, ?, "
                "?, 1, 0, ?)"),
            {hash.motDePasseHash, hash.motDePasseSalt, roleId, DateIso::maintenantLocal()});
        // Ties the account to establishment 1, the same one as in its own row. It needs the id
        // returned by the insert above, so the order is fixed.
        db->rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateur_etablissements (utilisateurId, etablissementId) VALUES (?, 1)"),
            {id});
    }
};

// Common body of both sign-in benchmarks, which differ only by the hasher they pass. Each call
// starts from a new database.
void connexions(benchmark::State& state, std::shared_ptr<const PasswordHasher> hasher) {
    // The services hold on to one another, so they are declared from the most basic to auth.
    // Destruction runs the other way and takes auth down first.
    BancAuth banc;
    AuthSessionNotifier session;
    SecurityContextService securite(session);
    HorlogeSysteme horloge;
    EnterpriseContextService contexte(*banc.helper, session, horloge);
    JournalAuditService journal(*banc.helper, securite, contexte, horloge);
    AuthentificationService auth(*banc.helper, session, securite, contexte, journal, horloge,
                                 std::move(hasher));
    // There is no sign-out between two iterations: from the second one on, a sign-in happens over
    // the session of the previous one.
    for (auto _ : state) {
        benchmark::DoNotOptimize(auth.connecter(1, motDePasseAuth, QStringLiteral("banc")));
    }
}

void BM_SignIn(benchmark::State& state) {
    connexions(state, nullptr);
}

void BM_SignInWithoutDerivation(benchmark::State& state) {
    connexions(state, std::make_shared<HasherGratuit>());
}

// The hash is made once before the loop, so only the verification is timed, with the same password
// as the sign-ins.
void BM_PasswordCheckAlone(benchmark::State& state) {
    Argon2idPasswordHasher hasher;
    const auto hash = hasher.hacher(motDePasseAuth);
    for (auto _ : state) {
        benchmark::DoNotOptimize(hasher.verifier(hash.motDePasseHash, motDePasseAuth, hash.motDePasseSalt));
    }
}

} // namespace

BENCHMARK(BM_PasswordCheckAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignIn)->Unit(benchmark::kMillisecond);
// Shown in microseconds, where the two others are in milliseconds: 500 here would be 0.5 there.
// Mind the unit when comparing the lines.
BENCHMARK(BM_SignInWithoutDerivation)->Unit(benchmark::kMicrosecond);

ZELVAN_BANC_PRINCIPAL(auth_bench) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
