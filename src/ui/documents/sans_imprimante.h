#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace zelvan {

// What "Imprimer" does on a computer with no printer: the print dialog would have nothing to
// offer, so the preview says so and offers to keep the PDF, to be printed elsewhere. The
// dialog and its buttons are named `<prefixe>-no-printer`, `<prefixe>-cancel-print` and
// `<prefixe>-save-pdf`; `enregistrer` runs on "Enregistrer le PDF" while `page` lives.
void proposerPdfSansImprimante(QWidget* page, const QString& prefixe, std::function<void()> enregistrer);

} // namespace zelvan
