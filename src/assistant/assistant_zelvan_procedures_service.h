#pragma once

#include "assistant/assistant_zelvan_procedure.h"

#include <QString>
#include <optional>

namespace zelvan {

class PermissionAuthorizer;

// Finds a procedure of the catalogue by its key phrases, tells whether the signed-in user
// may be shown it, and writes it out in the interface language. Reads nothing but the
// catalogue and the rights.
class AssistantZelvanProceduresService {
public:
    explicit AssistantZelvanProceduresService(const PermissionAuthorizer& autorisations);

    // The procedure whose key phrases, found whole in the question, are the longest in
    // total; none when the question asks for no explanation ("comment", "où", "je veux"…)
    // or holds no key phrase. The first such procedure of the catalogue wins a tie.
    std::optional<AssistantZelvanProcedure> trouver(const QString& question) const;
    // The title, a blank line, then the steps numbered from 1, one a line.
    QString formater(const AssistantZelvanProcedure& procedure) const;
    // Whether the signed-in user holds the procedure's permission.
    bool estAutorisee(const AssistantZelvanProcedure& procedure) const;

    // Lower case, no accents, no punctuation, single blanks; no join of terms, no alias and
    // no correction.
    static QString normaliser(const QString& texte);

private:
    const PermissionAuthorizer& m_autorisations;
};

} // namespace zelvan
