/*
 * Matches a question to a catalogue procedure by plain substring search, with the question and the
 * key phrases passed through the same `normaliser` so that the two sides compare. `trouver` first
 * requires a word that asks for an explanation, then scores the procedures on the phrases found.
 * It does not consult the rights: `estAutorisee` is a separate question for the caller, and
 * `formater` writes out whatever procedure it is handed.
 */
#include "assistant/assistant_zelvan_procedures_service.h"

#include "assistant/assistant_procedure_l10n.h"
#include "assistant/assistant_zelvan_normalizer.h"
#include "core/l10n/app_localizations.h"
#include "core/permission_authorizer.h"

#include <algorithm>

namespace zelvan {

namespace {

// Each procedure's key phrases in the service's own fold, with the length each weighs: the
// phrase's length as the catalogue writes it, an accented letter counting one.
struct ProceduresPhrasesPliees {
    struct Phrase {
        QString texte;
        qsizetype poids = 0;
    };
    QList<QList<Phrase>> parProcedure;
};

const ProceduresPhrasesPliees& proceduresPhrasesPliees() {
    // Built once, on the first call, and then shared by every instance. Entry i belongs to
    // procedure i of the catalogue, and `trouver` relies on that shared order.
    static const ProceduresPhrasesPliees phrases = [] {
        ProceduresPhrasesPliees p;
        for (const AssistantZelvanProcedure& procedure : assistantZelvanProcedures()) {
            QList<ProceduresPhrasesPliees::Phrase> liste;
            for (const QString& phrase : procedure.keywords) {
                liste.append({AssistantZelvanProceduresService::normaliser(phrase), phrase.size()});
            }
            p.parProcedure << liste;
        }
        return p;
    }();
    return phrases;
}

} // namespace

// Only a reference is kept, so the authorizer must outlive the service.
AssistantZelvanProceduresService::AssistantZelvanProceduresService(const PermissionAuthorizer& autorisations)
    : m_autorisations(autorisations) {}

QString AssistantZelvanProceduresService::normaliser(const QString& texte) {
    return AssistantZelvanNormalizer::instance().normalizeLiteralWithoutJoins(texte);
}

std::optional<AssistantZelvanProcedure>
AssistantZelvanProceduresService::trouver(const QString& question) const {
    const QString n = normaliser(AssistantZelvanNormalizer::bornerQuestion(question));
    // "ou " keeps its blank so that "où" counts and "nouveau" does not.
    static const QStringList declencheurs = {QStringLiteral("comment"),   QStringLiteral("ou "),
                                             QStringLiteral("procedure"), QStringLiteral("explique"),
                                             QStringLiteral("je veux"),   QStringLiteral("aide moi")};
    const bool demande = std::any_of(declencheurs.cbegin(), declencheurs.cend(),
                                     [&](const QString& d) { return n.contains(d); });
    if (!demande) {
        return std::nullopt;
    }
    const QList<AssistantZelvanProcedure>& procedures = assistantZelvanProcedures();
    const ProceduresPhrasesPliees& phrases = proceduresPhrasesPliees();
    qsizetype meilleurScore = 0;
    qsizetype meilleure = -1;
    for (qsizetype i = 0; i < procedures.size(); ++i) {
        // A phrase adds its weight once, however often it occurs, and overlapping phrases each
        // count. Found phrases of 6 and 9 characters give 15 and beat a single one of 12.
        qsizetype score = 0;
        for (const auto& phrase : phrases.parProcedure.at(i)) {
            if (n.contains(phrase.texte)) {
                score += phrase.poids;
            }
        }
        // The strict comparison keeps the earlier procedure on a tie, and leaves `meilleure` at -1
        // when every score is 0.
        if (score > meilleurScore) {
            meilleurScore = score;
            meilleure = i;
        }
    }
    if (meilleure < 0) {
        return std::nullopt;
    }
    return procedures.at(meilleure);
}

QString AssistantZelvanProceduresService::formater(const AssistantZelvanProcedure& procedure) const {
    // One reading of the language for the whole text.
    const AppLocalizations l10n = documentL10n();
    const QStringList etapes = assistantProcedureSteps(procedure, l10n);
    QStringList lignes;
    lignes.reserve(etapes.size());
    for (qsizetype i = 0; i < etapes.size(); ++i) {
        lignes << QString::number(i + 1) + QLatin1String(". ") + etapes.at(i);
    }
    // The join puts line breaks only between steps, so the text has no trailing one unless there
    // are no steps, when it ends with the blank line.
    return assistantProcedureTitle(procedure, l10n) + QLatin1String("\n\n") + lignes.join(QLatin1Char('\n'));
}

bool AssistantZelvanProceduresService::estAutorisee(const AssistantZelvanProcedure& procedure) const {
    return m_autorisations.peut(procedure.permission);
}

} // namespace zelvan
