#pragma once

#include "ui/module_entries.h"

#include <functional>

class QWidget;

namespace zelvan {

class SecurityContextService;

// A registered entry (a card of the settings hub, a destination of the dashboard) under the
// permissions it requires: one guard per code of `permissions`, then, when the entry names
// alternatives, a guard that shows it while at least one of them is held. An entry the
// user may not reach disappears at zero size, as a guarded action does; each guard makes
// its content again whenever the published sign-in changes. `construire` makes the entry's
// own widget inside the innermost guard.
class EntreeGardee {
public:
    using Construction = std::function<QWidget*(QWidget* parent)>;

    static QWidget* construire(const EntreeModule& entree, SecurityContextService& securite,
                               Construction construction, QWidget* parent = nullptr);

private:
    static QWidget* garder(const EntreeModule& entree, qsizetype rang, SecurityContextService& securite,
                           const Construction& construction, QWidget* parent);
    static QWidget* garderUnParmi(const EntreeModule& entree, SecurityContextService& securite,
                                  const Construction& construction, QWidget* parent);
};

} // namespace zelvan
