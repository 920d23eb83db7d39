// Test-only driver: shows what the assistant makes of typed questions, how it writes a
// procedure out, and checks the table of typing errors the tests read.
//
//   scenarios_assistant comprendre "<question>" ["<question>"…]
//   scenarios_assistant procedure <id> fr|en
//   scenarios_assistant fautes <fichier.tsv>
//
// "comprendre" puts the questions to one conversation, in order, and prints for each one JSON
// object: the normalised text, its tokens, the decision, the procedures or the clarification
// question, and the first candidates of the ranking with their scores. "procedure" prints the
// formatted text in that language. "fautes" prints one line per row of the table and ends
// with the number of rows the normaliser does not bring to the expected text.

#include "assistant/assistant_zelvan_comprehension_service.h"
#include "assistant/assistant_zelvan_normalizer.h"
#include "assistant/assistant_zelvan_procedures_service.h"
#include "assistant/fautes_de_frappe.h"
#include "core/language_notifier.h"
#include "core/langue_active.h"
#include "core/permission_authorizer.h"
#include "core/permission_refusee_exception.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cmath>
#include <nlohmann/json.hpp>

using namespace zelvan;

namespace {

// Formatting needs no right; nobody is signed in here.
class ScenariosAssistantSansDroit : public PermissionAuthorizer {
public:
    bool peut(const QString&) const override { return false; }
    void exiger(const QString&) override { throw PermissionRefuseeException(); }
};

std::string utf8(const QString& texte) {
    return texte.toStdString();
}

nlohmann::ordered_json listeJson(const QStringList& liste) {
    auto json = nlohmann::ordered_json::array();
    for (const QString& s : liste) {
        json.push_back(utf8(s));
    }
    return json;
}

const char* nomDecision(AssistantZelvanComprehensionType type) {
    switch (type) {
    case AssistantZelvanComprehensionType::aucune:
        return "aucune";
    case AssistantZelvanComprehensionType::clarification:
        return "clarification";
    case AssistantZelvanComprehensionType::procedure:
        return "procedure";
    case AssistantZelvanComprehensionType::composition:
        return "composition";
    }
    return "";
}

int comprendre(const QStringList& questions, QTextStream& sortie) {
    const AssistantZelvanNormalizer& normaliseur = AssistantZelvanNormalizer::instance();
    AssistantZelvanComprehensionService service;
    for (const QString& question : questions) {
        const AssistantZelvanComprehension c = service.understand(question);
        nlohmann::ordered_json json;
        json["question"] = utf8(question);
        json["normalizedQuestion"] = utf8(c.normalizedQuestion);
        json["tokens"] = listeJson(normaliseur.tokens(c.normalizedQuestion));
        json["expandedQuestion"] =
            c.expandedQuestion ? nlohmann::ordered_json(utf8(*c.expandedQuestion)) : nullptr;
        json["decision"] = nomDecision(c.type);
        auto procedures = nlohmann::ordered_json::array();
        for (const AssistantZelvanProcedure& p : c.procedures) {
            procedures.push_back({{"id", utf8(p.id)}, {"title", utf8(p.title)}});
        }
        json["procedures"] = procedures;
        json["clarificationQuestion"] =
            c.clarificationQuestion ? nlohmann::ordered_json(utf8(*c.clarificationQuestion)) : nullptr;
        // The ranking of the text that was examined, as the single-procedure step reads it.
        auto candidats = nlohmann::ordered_json::array();
        if (c.expandedQuestion) {
            const auto classement = service.rank(*c.expandedQuestion, service.concepts(*c.expandedQuestion));
            for (qsizetype i = 0; i < std::min<qsizetype>(classement.size(), 5); ++i) {
                const auto& candidat = classement.at(i);
                candidats.push_back({{"id", utf8(candidat.procedure->id)},
                                     {"title", utf8(candidat.procedure->title)},
                                     {"score", std::round(candidat.score * 1e6) / 1e6},
                                     {"matchedTokens", listeJson(candidat.matchedTokens)}});
            }
        }
        json["candidates"] = candidats;
        sortie << QString::fromStdString(json.dump(2)) << '\n';
    }
    return 0;
}

int procedure(const QString& id, const QString& langue, QTextStream& sortie, QTextStream& erreurs) {
    if (langue != QLatin1String("fr") && langue != QLatin1String("en")) {
        erreurs << "langue inconnue : " << langue << " (fr ou en)\n";
        return 2;
    }
    for (const AssistantZelvanProcedure& p : assistantZelvanProcedures()) {
        if (p.id == id) {
            LanguageNotifier notifier;
            notifier.setValue(langue);
            LangueActive::installer(&notifier);
            const ScenariosAssistantSansDroit autorisations;
            sortie << AssistantZelvanProceduresService(autorisations).formater(p) << '\n';
            LangueActive::installer(nullptr);
            return 0;
        }
    }
    erreurs << "procédure inconnue : " << id << '\n';
    return 2;
}

int fautes(const QString& chemin, QTextStream& sortie, QTextStream& erreurs) {
    const auto rangs = test::lireFautesDeFrappe(chemin);
    if (!rangs) {
        erreurs << "fichier illisible : " << chemin << '\n';
        return 2;
    }
    int ecarts = 0;
    for (const test::FauteDeFrappe& rang : *rangs) {
        const QString obtenu = AssistantZelvanNormalizer::instance().normalize(rang.saisie);
        const bool juste = rang.champs == 3 && obtenu == rang.attendu;
        if (!juste) {
            ++ecarts;
        }
        sortie << (juste ? "ok     " : "ÉCART  ") << "ligne " << rang.ligne << " « " << rang.saisie
               << " » → « " << obtenu << " »";
        if (!juste) {
            sortie << " attendu « " << rang.attendu << " »";
        }
        sortie << '\n';
    }
    sortie << ecarts << (ecarts > 1 ? " écarts" : " écart") << '\n';
    return ecarts == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QTextStream sortie(stdout);
    QTextStream erreurs(stderr);
    const QStringList arguments = application.arguments().mid(1);
    const QString commande = arguments.value(0);
    if (commande == QLatin1String("comprendre") && arguments.size() >= 2) {
        return comprendre(arguments.mid(1), sortie);
    }
    if (commande == QLatin1String("procedure") && arguments.size() == 3) {
        return procedure(arguments.at(1), arguments.at(2), sortie, erreurs);
    }
    if (commande == QLatin1String("fautes") && arguments.size() == 2) {
        return fautes(arguments.at(1), sortie, erreurs);
    }
    erreurs << "usage : scenarios_assistant comprendre \"<question>\"…\n"
               "        scenarios_assistant procedure <id> fr|en\n"
               "        scenarios_assistant fautes <fichier.tsv>\n";
    return 2;
}
