#pragma once

namespace zelvan {

class EntreesModules;

// Calls each subsystem's registration of its settings-hub and navigation entries. The list
// is explicit so that the static libraries keep every entry file: a subsystem whose pages
// offer entries adds its one call here.
void enregistrerEntreesModules(EntreesModules& modules);

} // namespace zelvan
