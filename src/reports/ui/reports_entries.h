#pragma once

#include <QWidget>
#include <functional>

namespace zelvan {

class EntreesModules;
struct PageServices;

// The navigation entries of the statistics page and of the reports page; `rapports` builds
// the reports page with what it opens of other subsystems.
void enregistrerEntreesRapports(EntreesModules& modules, std::function<QWidget*(PageServices&)> rapports);

} // namespace zelvan
