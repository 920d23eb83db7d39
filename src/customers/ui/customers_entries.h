#pragma once

#include "customers/ui/detail_client_page.h"

#include <functional>

namespace zelvan {

class EntreesModules;
struct PageServices;

// How a customer's detail opens a sale's detail, made by the application.
using FabriqueOuvertureVente = std::function<DetailClientPage::OuvrirVente(PageServices& services)>;

// The navigation entries of the customer pages: the customer directory and the customer
// receivables.
void enregistrerEntreesClients(EntreesModules& modules, FabriqueOuvertureVente ouvertureVente = {});

} // namespace zelvan
