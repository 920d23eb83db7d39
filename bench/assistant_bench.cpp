// The assistant's answers on a large shop: 100 000 products, 200 000 sales of 5 lines spread
// over three years (2023 to 2025, one in fifty cancelled), 20 000 purchases, 5 000 customers
// with their receivables and 1 000 supplier debts. For each query answer, the restocking
// proposal and the text answers of "ce mois", the median of one question against the 50 ms an
// answer may take; the query answers and the proposal also against the very statements they
// were seen to run, replayed on a bare connection.
#include "banc.h"
#include "banc_donnees.h"
#include "compteur_instructions.h"
#include "releve_ratios.h"
#include "sql_brut.h"

#include "app/application_services.h"
#include "assistant/services_assistant.h"
#include "assistant/zelvan_ia_service.h"
#include "core/app_settings_service.h"
#include "core/database_connection.h"
#include "core/horloge.h"
#include "core/services_core.h"
#include "core/services_socle.h"
#include "platform/fuseau_horaire_processus.h"
#include "reports/statistiques_service.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace zelvan;

namespace {

// Mid-November 2025, the last year of the history.
class HorlogeBancAssistant : public Horloge {
public:
    qint64 maintenantMicros() const override {
        return QDateTime(QDate(2025, 11, 15), QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch() * 1000;
    }
};

struct Question {
    const char* nom; // the ratio's name: assistant_<nom>_vs_50ms
    const char* texte;
    bool brut; // also against its statements run bare
};

// Each question was checked to route to its answer (the intent is checked again below).
const Question kQuestions[] = {
    {"chiffre_affaires", "Combien ai-je vendu aujourd’hui ?", true},
    {"ventes", "Mes ventes ce mois", true},
    {"meilleure_journee", "Quelle est ma meilleure journée ce mois ?", true},
    {"produits_plus_stockes", "Quels produits sont les plus stockés ?", true},
    {"plus_grosse_creance", "Qui me doit le plus ?", true},
    {"creances_clients", "Qui me doit de l’argent ?", true},
    {"dettes_fournisseurs", "Combien dois-je aux fournisseurs ?", true},
    {"caisse", "Encaissements en espèces ce mois", true},
    {"inventaire", "Combien d’écarts d’inventaire ?", true},
    {"clients", "Combien ai-je de clients ?", true},
    {"clients_inactifs", "Quels clients n’ont pas acheté ?", true},
    {"reapprovisionnement", "Que dois-je commander ?", true},
    {"resume_mois", "Résumé de ce mois", false},
    {"benefice_mois", "Bénéfice du mois", false},
    {"meilleurs_produits_mois", "Meilleurs produits ce mois", false},
    {"conseils_mois", "Des conseils pour ce mois", false},
};

// The statements of an answer on the business tables, without the settings and context reads.
std::vector<std::string> lecturesMetier(const std::vector<std::string>& instructions) {
    std::vector<std::string> gardees;
    for (const auto& sql : instructions)
        if (sql.find("parametres") == std::string::npos &&
            sql.find("FROM entreprises") == std::string::npos &&
            sql.find("FROM etablissements") == std::string::npos)
            gardees.push_back(sql);
    return gardees;
}

struct BancAssistant {
    mesure::BancDonnees donnees{[] {
        mesure::Volumes v;
        v.produits = 100'000;
        v.ventes = 200'000;
        v.lignesParVente = 5;
        v.achats = 20'000;
        v.clients = 5'000;
        v.ventesClientes = true;
        v.creances = 5'000;
        v.dettesFournisseurs = 1'000;
        return v;
    }()};
    HorlogeBancAssistant horloge;
    std::unique_ptr<StatistiquesService> statistiques;
    std::unique_ptr<ZelvanIaService> moteur;
    std::map<std::string, std::unique_ptr<mesure::RejeuBrut>> rejeux;

    BancAssistant() {
        // Three years of history: one sale every 473 seconds and one purchase every 4 730 from
        // 1 January 2023, then one in fifty of each cancelled.
        sqlite3* brut = donnees.brut();
        mesure::executerBrut(brut, "BEGIN IMMEDIATE");
        mesure::executerBrut(
            brut,
            "UPDATE ventes_groupes SET dateVente = strftime('%Y-%m-%dT%H:%M:%S', '2023-01-01 08:00:00', '+' "
            "|| ((id - 1) * 473) || ' seconds') || '.000000', statut = CASE WHEN id % 50 = 0 THEN "
            "'ANNULEE' ELSE 'VALIDE' END");
        mesure::executerBrut(
            brut,
            "UPDATE achats_groupes SET dateAchat = strftime('%Y-%m-%dT%H:%M:%S', '2023-01-01 07:00:00', '+' "
            "|| ((id - 1) * 4730) || ' seconds') || '.000000', statut = CASE WHEN id % 50 = 0 THEN "
            "'ANNULE' ELSE 'VALIDE' END");
        // One product in ten has an empty shelf, so that the restocking proposal has lines to give
        // and suppliers to find.
        mesure::executerBrut(brut, "UPDATE produits SET stock = 0, stockX2 = 0 WHERE id % 10 = 0");
        mesure::executerBrut(brut, "COMMIT");
        mesure::executerBrut(brut, "ANALYZE");
        donnees.connecter({QStringLiteral("ventes.voir"), QStringLiteral("produits.voir"),
                           QStringLiteral("clients.voir"), QStringLiteral("fournisseurs.voir"),
                           QStringLiteral("achats.voir"), QStringLiteral("dettes_fournisseurs.voir"),
                           QStringLiteral("inventaires.voir"), QStringLiteral("recus_caisse.voir_montants"),
                           QStringLiteral("finances.benefices"), QStringLiteral("finances.statistiques"),
                           QStringLiteral("finances.valeur_stock"), QStringLiteral("ia.financiere"),
                           QStringLiteral("commandes_fournisseurs.creer")});

        // The engine the page builds, on the bench's clock.
        ApplicationServices& s = donnees.services();
        statistiques = std::make_unique<StatistiquesService>(
            s.database(), s.core().contexte(), s.socle().autorisations, s.core().reglages(), horloge);
        AppSettingsService* reglages = &s.core().reglages();
        moteur = std::make_unique<ZelvanIaService>(ZelvanIaService::Collaborateurs{
            .database = s.database(),
            .contexte = s.core().contexte(),
            .autorisations = s.socle().autorisations,
            .statistiques = *statistiques,
            .procedures = s.assistant().procedures(),
            .horloge = horloge,
            .devise = [reglages] { return reglages->chargerDevise(); },
            .synchronisation = {[] { return QStringLiteral("Local"); }, [] { return qint64{0}; },
                                [] { return qint64{0}; }}});

        for (const Question& q : kQuestions) {
            const QString texte = QString::fromUtf8(q.texte);
            moteur->reinitialiserContexteConversationnel();
            const AssistantZelvanResponse r = moteur->analyserQuestion(texte);
            std::printf("%s: %s\n", q.nom,
                        r.texte.left(160).replace(QLatin1Char('\n'), QLatin1Char('|')).toUtf8().constData());
            if (!q.brut)
                continue;
            const auto instructions = lecturesMetier(mesure::CompteurInstructions::relever([&] {
                moteur->reinitialiserContexteConversationnel();
                moteur->analyserQuestion(texte);
            }));
            std::printf("  %zu statements (%s)\n", instructions.size(),
                        mesure::CompteurInstructions::resume(instructions).c_str());
            rejeux[q.nom] = std::make_unique<mesure::RejeuBrut>(brut, instructions);
        }
    }
};

// Dropped before the application ends: its services stop threads that need the event loop.
std::unique_ptr<BancAssistant> g_banc;

BancAssistant& bancAssistant() {
    if (!g_banc)
        g_banc = std::make_unique<BancAssistant>();
    return *g_banc;
}

constexpr int kNombreQuestions = static_cast<int>(std::size(kQuestions));

// One question a run: the argument is its place in the list.
void BM_Systeme(benchmark::State& state) {
    auto& b = bancAssistant();
    const QString texte = QString::fromUtf8(kQuestions[state.range(0)].texte);
    for (auto _ : state) {
        b.moteur->reinitialiserContexteConversationnel();
        const AssistantZelvanResponse r = b.moteur->analyserQuestion(texte);
        if (r.texte == ZelvanIaService::texteEchec())
            state.SkipWithError("échec de la réponse");
        benchmark::DoNotOptimize(r);
    }
}

void BM_Brut(benchmark::State& state) {
    auto& b = bancAssistant();
    const Question& q = kQuestions[state.range(0)];
    if (!q.brut) {
        state.SkipWithError("sans référence brute");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(b.rejeux.at(q.nom)->executer());
}

std::string nomBanc(const char* fonction, int i) {
    return std::string(fonction) + "/" + std::to_string(i);
}

} // namespace

BENCHMARK(BM_Systeme)->DenseRange(0, kNombreQuestions - 1)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Brut)->DenseRange(0, kNombreQuestions - 1)->Unit(benchmark::kMillisecond)->Repetitions(5);

ZELVAN_BANC_PRINCIPAL(assistant_bench) {
    // As the program does at its start.
    FuseauHoraireProcessus::fixer();
    QCoreApplication app(argc, argv);
    mesure::CompteurInstructions::installer();
    benchmark::Initialize(&argc, argv);
    bancAssistant();
    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    for (int i = 0; i < kNombreQuestions; ++i) {
        releve.ratioSecondes((std::string("assistant_") + kQuestions[i].nom + "_vs_50ms").c_str(),
                             nomBanc("BM_Systeme", i).c_str(), 0.05, "1");
    }
    for (int i = 0; i < kNombreQuestions; ++i) {
        if (kQuestions[i].brut)
            releve.ratio((std::string("assistant_") + kQuestions[i].nom + "_vs_bare_sql").c_str(),
                         nomBanc("BM_Systeme", i).c_str(), nomBanc("BM_Brut", i).c_str(), "1.3");
    }
    std::fflush(stdout);
    g_banc.reset();
    benchmark::Shutdown();
    return 0;
}
