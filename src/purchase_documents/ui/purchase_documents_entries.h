#pragma once

namespace zelvan {

class EntreesModules;

// The drawer's entries of the purchase orders and the goods receipts.
void enregistrerEntreesDocumentsAchat(EntreesModules& modules);

} // namespace zelvan
