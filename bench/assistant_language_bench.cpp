// The assistant's understanding of a question against its bare baseline, in one run:
// - `understand` on 200 questions (short, long, misspelt, chained), each in a fresh
//   conversation, against the same questions only normalised and split into tokens;
// - the 99th percentile of one `understand` against the assistant page's answer budget, 5 ms;
// - the catalogue's normalisation when a comprehension service is built, against the 200
//   questions.
#include "assistant/assistant_zelvan_comprehension_service.h"
#include "assistant/assistant_zelvan_normalizer.h"
#include "banc.h"
#include "releve_ratios.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace zelvan;

namespace {

// Fifty questions as people type them; each also comes misspelt (two neighbouring letters
// swapped in its longest word), long (a polite preamble and a closing) and chained to the next.
const QStringList& questionsDeBase() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // The length matters: questionsDuBanc makes four questions out of each entry, and the main
    // function stops with code 1 unless 50 x 4 = 200 come out.
    static const QStringList questions = {
        "Comment créer un produit ?",
        "comment ajouter un client",
        "comment modifier un fournisseur",
        "comment faire une vente",
        "comment imprimer un ticket",
        "comment payer une créance client",
        "comment payer une dette fournisseur",
        "comment faire un inventaire",
        "comment gérer les lots",
        "où voir les péremptions",
        "comment enregistrer une perte de stock",
        "comment consulter la valorisation du stock",
        "comment utiliser la caisse",
        "comment ajouter un reçu de caisse",
        "comment utiliser orange money",
        "comment enregistrer un achat",
        "comment faire une réception rapide",
        "comment imprimer les codes après achat",
        "comment créer une facture pro forma",
        "comment créer un devis client",
        "comment créer une commande fournisseur",
        "comment faire un bon de réception fournisseur",
        "comment consulter un relevé fournisseur",
        "comment voir les statistiques",
        "comment exporter un rapport",
        "comment ajouter un utilisateur",
        "comment changer le mot de passe",
        "comment changer d’établissement",
        "comment configurer la boutique",
        "comment configurer une imprimante",
        "comment configurer les tickets",
        "comment configurer le scanner",
        "comment faire une sauvegarde",
        "comment restaurer une sauvegarde",
        "comment imprimer des étiquettes produits",
        "comment configurer la synchronisation",
        "comment configurer le serveur lan",
        "comment connecter un autre appareil",
        "comment lancer la synchronisation",
        "comment résoudre un conflit de synchronisation",
        "comment travailler hors ligne",
        "comment initialiser le serveur",
        "comment payer",
        "comment imprimer",
        "comment cloturer",
        "Combien de ventes aujourd’hui ?",
        "quel est mon chiffre d’affaires ce mois",
        "comment gérer mon hôtel et mes repas",
        "comment faire un gateau au chocolat pour le produit",
        "comment ajouter un produit et un client",
    };
    return questions;
}

// Splits on spaces, swaps the second and third characters of the longest word and joins the words
// again. "comment modifier un fournisseur" becomes "comment modifier un fuornisseur". The swap
// works on characters, not only letters: "d’affaires" becomes "da’ffaires".
QString melanger(const QString& question) {
    const QStringList mots = question.split(QLatin1Char(' '));
    qsizetype plusLong = 0;
    // Word 0 is the first candidate, and split gives at least one word even for an empty text. The
    // comparison is strict, so the first of two equally long words wins: "comment ajouter un
    // client" gives "cmoment ajouter un client".
    for (qsizetype i = 1; i < mots.size(); ++i) {
        if (mots.at(i).size() > mots.at(plusLong).size()) {
            plusLong = i;
        }
    }
    QStringList melanges = mots;
    QString& mot = melanges[plusLong];
    // A word shorter than four characters stays as typed, which also guarantees that positions 1
    // and 2 exist.
    if (mot.size() >= 4) {
        std::swap(mot[1], mot[2]);
    }
    return melanges.join(QLatin1Char(' '));
}

// The list is made once, on the first call, and then shared by the benchmarks and the percentile,
// so they all work on the same questions in the same order.
const QStringList& questionsDuBanc() {
    static const QStringList questions = [] {
        const QStringList& base = questionsDeBase();
        QStringList liste;
        for (qsizetype i = 0; i < base.size(); ++i) {
            const QString& q = base.at(i);
            // Four entries for each base question, in this order: as typed, misspelt, long,
            // chained. The modulo closes the circle: question 49 is chained to question (49 + 1) %
            // 50 = 0, so the last one needs no special case.
            liste << q << melanger(q)
                  << QStringLiteral("Bonjour, je travaille seul à la boutique depuis ce matin et je voudrais "
                                    "savoir, s’il vous plaît, ") +
                         q + QStringLiteral(" sans rien casser, merci beaucoup pour votre aide !")
                  << q + QStringLiteral(" puis ") + base.at((i + 1) % base.size());
        }
        return liste;
    }();
    return questions;
}

// One iteration is the whole list, so the time shown is for 200 questions, not for one. The
// service and the list are made before the loop: the cost of building the catalogue is left to
// BM_CatalogueBuild.
void BM_Understand200(benchmark::State& state) {
    AssistantZelvanComprehensionService service;
    const QStringList& questions = questionsDuBanc();
    for (auto _ : state) {
        for (const QString& q : questions) {
            // Without it a question could be understood in the light of the one before, and the
            // result would depend on the order of the list. The reset is part of the measured time
            // here.
            service.resetContext();
            benchmark::DoNotOptimize(service.understand(q));
        }
    }
}

// The baseline runs three steps on each question, from the inside out: bornerQuestion, normalize,
// tokens. It uses the shared normaliser and no comprehension service, so there is no conversation
// to reset.
void BM_NormalizeSplit200(benchmark::State& state) {
    const AssistantZelvanNormalizer& normaliseur = AssistantZelvanNormalizer::instance();
    const QStringList& questions = questionsDuBanc();
    for (auto _ : state) {
        for (const QString& q : questions) {
            benchmark::DoNotOptimize(
                normaliseur.tokens(normaliseur.normalize(AssistantZelvanNormalizer::bornerQuestion(q))));
        }
    }
}

// Each iteration builds a service and destroys it again, and both are timed. Handing its address
// to DoNotOptimize keeps the compiler from dropping an object nobody reads.
void BM_CatalogueBuild(benchmark::State& state) {
    for (auto _ : state) {
        AssistantZelvanComprehensionService service;
        benchmark::DoNotOptimize(&service);
    }
}

// The main function asks for these results by function name, written as a string: renaming a
// benchmark means changing the calls to releve.ratio too.
BENCHMARK(BM_Understand200)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_NormalizeSplit200)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_CatalogueBuild)->Unit(benchmark::kMillisecond)->Repetitions(5);

// Every question timed alone, twenty times over, each in a fresh conversation.
double percentile99Secondes() {
    // A single service serves all rounds, so its construction is in none of the durations. The
    // benchmarks above only time the list as a whole, which would hide a few slow questions; here
    // each question gives its own duration, 20 x 200 = 4000 of them.
    AssistantZelvanComprehensionService service;
    std::vector<double> durees;
    for (int tour = 0; tour < 20; ++tour) {
        for (const QString& q : questionsDuBanc()) {
            service.resetContext();
            // The clock starts after the reset, so this figure covers understand alone, unlike
            // BM_Understand200. A steady clock is not moved by a change of the system time.
            const auto debut = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(service.understand(q));
            durees.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count());
        }
    }
    std::sort(durees.begin(), durees.end());
    // The index counts from the sorted start: 0.99 x 3999 = 3959.01, cut to 3959, which leaves 40
    // longer durations above the one returned. The list must be sorted and not empty.
    return durees.at(static_cast<size_t>(0.99 * static_cast<double>(durees.size() - 1)));
}

} // namespace

ZELVAN_BANC_PRINCIPAL(assistant_language_bench) {
    QCoreApplication application(argc, argv);
    // Checked before anything is measured, because the benchmark names and the ratios speak of 200
    // questions. The call also builds the list, so that no benchmark pays for it.
    if (questionsDuBanc().size() != 200) {
        std::fprintf(stderr, "the bench needs 200 questions, it has %lld\n",
                     static_cast<long long>(questionsDuBanc().size()));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    benchmark::Shutdown();
    // Timed by hand after the benchmarks are over, so it does not run among them. The result is in
    // seconds, hence the factor 1e6 to print microseconds.
    const double p99 = percentile99Secondes();
    std::printf("understand p99 %.1f us over %lld questions\n", p99 * 1e6,
                static_cast<long long>(questionsDuBanc().size()));
    releve.ratio("assistant_understand_vs_normalize", "BM_Understand200", "BM_NormalizeSplit200", "8");
    // Printed directly, since the percentile was not measured by a benchmark that releve could
    // have seen. 0.005 is the 5 ms budget in seconds: a percentile of 2.5 ms would print 0.5000.
    std::printf("ratio assistant_understand_p99_vs_5ms %.4f goal 1\n", p99 / 0.005);
    releve.ratio("assistant_catalogue_build_vs_200_questions", "BM_CatalogueBuild", "BM_Understand200", "1");
    return 0;
}
