#pragma once

#include "assistant/assistant_zelvan_procedure.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace zelvan {

class AppLocalizations;

// The stem of a procedure's localisation keys: "assistantProcedure", then the id's words
// with capital initials, the point and the underscores dropped ("ventes.paiement_electronique"
// gives "assistantProcedureVentesPaiementElectronique"); "Title", "Step<n>" and "Label"
// follow it.
QString assistantProcedureKey(const QString& id);

// A procedure's title, steps and navigation label in the interface language. A text the
// language lacks is the French one; a procedure the files do not know keeps its own fields.
QString assistantProcedureTitle(const AssistantZelvanProcedure& procedure);
QStringList assistantProcedureSteps(const AssistantZelvanProcedure& procedure);
std::optional<QString> assistantProcedureNavigationLabel(const AssistantZelvanProcedure& procedure);

// The same in the language of the set given.
QString assistantProcedureTitle(const AssistantZelvanProcedure& procedure, const AppLocalizations& l10n);
QStringList assistantProcedureSteps(const AssistantZelvanProcedure& procedure, const AppLocalizations& l10n);
std::optional<QString> assistantProcedureNavigationLabel(const AssistantZelvanProcedure& procedure,
                                                         const AppLocalizations& l10n);

} // namespace zelvan
