#pragma once

namespace zelvan {

class EntreesModules;

// The navigation entries of the customer pages: the customer receivables.
void enregistrerEntreesClients(EntreesModules& modules);

} // namespace zelvan
