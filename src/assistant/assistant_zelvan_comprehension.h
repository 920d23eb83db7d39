#pragma once

#include "assistant/assistant_zelvan_procedure.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvan {

// What the assistant made of one question, in the order its answers are tried.
enum class AssistantZelvanComprehensionType {
    aucune,        // nothing recognised: the question engine answers by its own means
    clarification, // a question must be put to the user first
    procedure,     // one procedure of the catalogue
    composition,   // several procedures, one per part of the request, in order
};

struct AssistantZelvanComprehension {
    AssistantZelvanComprehensionType type = AssistantZelvanComprehensionType::aucune;
    QString normalizedQuestion;
    // The text that was examined: the normalised question, followed by the words carried
    // from the conversation when it was read as a follow-up. Absent only for an empty
    // question.
    std::optional<QString> expandedQuestion;
    QList<AssistantZelvanProcedure> procedures;
    std::optional<QString> clarificationQuestion;
};

// A procedure as the ranking weighs it against one question.
struct AssistantZelvanProcedureCandidate {
    const AssistantZelvanProcedure* procedure = nullptr; // an entry of the catalogue
    double score = 0;                                    // from 0 to 1
    // The business words the question shares with the procedure's best phrase, in order.
    QStringList matchedTokens;
};

} // namespace zelvan
