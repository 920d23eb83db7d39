#pragma once

#include "assistant/ui/zelvan_ia_page.h"

#include <functional>

namespace zelvan {

class EntreesModules;
struct PageServices;

// The pages the assistant opens from an answer or an alert, as the application makes them.
using FabriqueOuverturesAssistant = std::function<ZelvanIaPage::Ouvertures(PageServices& services)>;

// The drawer's entry of the assistant's chat.
void enregistrerEntreesAssistant(EntreesModules& modules, FabriqueOuverturesAssistant ouvertures = {});

} // namespace zelvan
