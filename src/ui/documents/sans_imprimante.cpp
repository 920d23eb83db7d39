/*
 * Asks through a ChoiceDialog whether to keep the PDF; the call returns at once and the answer
 * arrives later in the callback given to ouvrir.
 */
#include "ui/documents/sans_imprimante.h"

#include "ui/feedback/choice_dialog.h"
#include "ui/forms/zelvan_button.h"
#include "ui/page.h"
#include "ui/theme/glyphes.h"

#include <QPointer>

namespace zelvan {

void proposerPdfSansImprimante(QWidget* page, const QString& prefixe, std::function<void()> enregistrer) {
    enum { annuler, garder };
    auto* q = new ChoiceDialog(Page::selon("Imprimer", "Print"),
                               Page::selon("Aucune imprimante n’est installée sur cet ordinateur.",
                                           "No printer is installed on this computer."),
                               page);
    q->setObjectName(prefixe + QStringLiteral("-no-printer"));
    q->ajouterChoix(prefixe + QStringLiteral("-cancel-print"), Page::selon("Annuler", "Cancel"),
                    ZelvanButton::Genre::Contour, std::nullopt, annuler);
    q->ajouterChoix(prefixe + QStringLiteral("-save-pdf"), Page::selon("Enregistrer le PDF", "Save PDF"),
                    ZelvanButton::Genre::Plein, Glyphes::Glyphe::Document, garder);
    // The answer can come long after this function has returned: the QPointer turns null if the
    // page is destroyed meanwhile, and enregistrer is then skipped.
    QPointer<QWidget> garde(page);
    q->ouvrir([garde, enregistrer = std::move(enregistrer)](std::optional<int> choix) {
        // Closing without a button gives an empty optional, which never equals garder.
        if (garde && choix == garder)
            enregistrer();
    });
}

} // namespace zelvan
