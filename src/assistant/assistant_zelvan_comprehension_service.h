#pragma once

#include "assistant/assistant_zelvan_comprehension.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvan {

class AssistantZelvanNormalizer;

// Reads one question typed into the assistant and decides what it asks: one procedure of the
// catalogue, several in a row, a clarification question first, or something else (a question
// about the data, a subject outside the application), which it hands back. It works on words
// only: the normaliser, fixed lexicons, the catalogue's titles and key phrases and a weighted
// score per procedure.
//
// It also keeps the short context of one conversation (the concepts of the last question,
// the clarification awaiting an answer, the last procedure), so that "et le modifier" reuses
// the subject of the question before; the context lives three turns. One instance per
// conversation, used from one thread at a time.
class AssistantZelvanComprehensionService {
public:
    AssistantZelvanComprehensionService();

    AssistantZelvanComprehension understand(const QString& question);
    // Forgets the conversation.
    void resetContext();

    // What `understand` reads, for the tools that show its reasoning; none of them touches
    // the context. The ordered set of concept words of a normalised text.
    QStringList concepts(const QString& text) const;
    // The parts of a request to be done one after the other.
    QStringList segments(const QString& text) const;
    // The procedures that share a business word with the text, best first (ties in
    // catalogue order).
    QList<AssistantZelvanProcedureCandidate> rank(const QString& text, const QStringList& concepts) const;

private:
    struct Phrase {
        QString text;
        QStringList tokens;
        qsizetype businessCount = 0;
        bool holdsActionToken = false;
    };
    struct Signature {
        const AssistantZelvanProcedure* procedure = nullptr;
        QList<Phrase> phrases; // the title first, then the key phrases
    };

    static QList<Signature> buildSignatures(const AssistantZelvanNormalizer& normalizer);
    // The catalogue's signatures and known phrases, made once per run.
    static const QList<Signature>& signaturesCatalogue();
    static const QStringList& phrasesConnues();

    bool procedureCue(const QString& text) const;
    bool containsKnownPhrase(const QString& text) const;
    QStringList significantTokens(const QString& text) const;
    double relationBonus(const QString& procedureId, const QStringList& concepts) const;
    bool looksLikeAnalysis(const QString& text) const;
    bool hasDominantUnknownRequest(const QString& text) const;
    bool hasDominantUnknownObject(const QString& text, const QStringList& textConcepts,
                                  const AssistantZelvanProcedureCandidate& first) const;

    // The conversation.
    void advanceContextLifetime();
    void remember(const QStringList& concepts, const std::optional<QString>& procedureId = std::nullopt);
    void invalidateOnExplicitTopicChange(const QStringList& concepts);
    bool isContextualFollowUp(const QString& normalizedQuestion) const;
    QStringList resolveClarificationAnswer(const QString& literalAnswer) const;
    std::optional<QString> paymentClarification(const QString& text, const QStringList& concepts) const;
    std::optional<QString> genericClarification(const QString& text, const QStringList& concepts) const;
    static QStringList clarificationContext(const QString& text);

    const AssistantZelvanNormalizer& m_normalizer;
    const QList<Signature> m_signatures;
    // Phrase texts of five characters or more, whose presence makes a question concrete.
    const QStringList m_knownPhrases;

    QStringList m_contextConcepts;
    QStringList m_pendingClarification;
    std::optional<QString> m_lastProcedureId;
    int m_contextTurnsLeft = 0;
};

} // namespace zelvan
