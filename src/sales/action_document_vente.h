#pragma once

namespace zelvan {

// What the sales-document sheet does with a sale's document, in the order it offers them:
// open the preview, print (PDF or, with a default thermal printer, the ticket), send the
// ticket to the default thermal printer, share the PDF, save the PDF.
enum class ActionDocumentVente { apercu, imprimer, imprimerThermique, partager, enregistrer };

} // namespace zelvan
