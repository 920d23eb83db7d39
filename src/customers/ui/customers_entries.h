#pragma once

namespace zelvan {

class EntreesModules;
struct PageServices;

// The name under which other subsystems register the sections of a customer's sheet.
inline constexpr const char* kFicheClient = "customer";

// The navigation entries of the customer pages: the customer directory, whose sheets show the
// "customer" sections the user may see, the customer documents and the receivables.
void enregistrerEntreesClients(EntreesModules& modules);

} // namespace zelvan
