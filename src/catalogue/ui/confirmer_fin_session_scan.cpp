/*
 * Asks whether to end a scanning session, in a dialog that offers finishing or going on. The
 * wording is chosen by language at the time of the call, and the answer arrives later through the
 * callback.
 */
#include "catalogue/ui/confirmer_fin_session_scan.h"

#include "ui/feedback/confirmation_dialog.h"
#include "ui/forms/largeur_bouton.h"
#include "ui/forms/zelvan_button.h"
#include "ui/page.h"

namespace zelvan {

// The callback is moved into the dialog, so it may run after this function has returned; whatever
// it captures must still be alive then.
ConfirmationDialog* confirmerFinSessionScan(QWidget* parent, std::function<void(bool)> reponse) {
    auto* dialogue = ConfirmationDialog::demander(
        parent,
        Page::selon(QStringLiteral("Terminer la session de scan ?"), QStringLiteral("End scanning session?")),
        Page::selon(
            QStringLiteral(
                "Les quantités comptées seront conservées dans le brouillon. L’inventaire ne sera pas "
                "validé."),
            QStringLiteral(
                "Counted quantities will be kept in the draft. The inventory will not be finalized.")),
        Page::selon(QStringLiteral("Terminer"), QStringLiteral("Finish")),
        Page::selon(QStringLiteral("Continuer le scan"), QStringLiteral("Continue scanning")),
        std::move(reponse));
    dialogue->setObjectName(QStringLiteral("scan-finish-confirmation"));
    elargirPourLibelle(dialogue->boutonConfirmer());
    elargirPourLibelle(dialogue->boutonAnnuler());
    return dialogue;
}

} // namespace zelvan
