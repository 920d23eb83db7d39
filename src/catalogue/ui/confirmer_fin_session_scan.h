#pragma once

#include <functional>

class QWidget;

namespace zelvan {

class ConfirmationDialog;

// Asks "Terminer la session de scan ?" over `parent` without blocking; `reponse` receives
// true only when the user chose "Terminer" (false for "Continuer le scan" or a close).
ConfirmationDialog* confirmerFinSessionScan(QWidget* parent, std::function<void(bool)> reponse);

} // namespace zelvan
