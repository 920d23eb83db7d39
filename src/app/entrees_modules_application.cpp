#include "app/entrees_modules_application.h"

#include "core/ui/core_entries.h"
#include "security/ui/security_entries.h"
#include "ui/module_entries.h"

namespace zelvan {

void enregistrerEntreesModules(EntreesModules& modules) {
    enregistrerEntreesCore(modules);
    enregistrerEntreesSecurite(modules);
}

} // namespace zelvan
