#pragma once

#include "cash/document_recu_caisse.h"
#include "ui/page.h"

class QToolButton;

namespace zelvan {

class RecuCaisseActionsService;
class VisionneusePdf;
class ZelvanModuleScaffold;

// The preview of a cash receipt's PDF, titled with its file name, with the system printing
// of the document in its title bar.
class ApercuRecuCaissePage : public Page {
    Q_OBJECT
public:
    ApercuRecuCaissePage(RecuCaisseActionsService& actions, DocumentRecuCaisse document,
                         QWidget* parent = nullptr);

    // The system print dialog on the document; a failure is shown in the message bar.
    void imprimer();
    // "Enregistrer le PDF": the save dialog on the receipt.
    void enregistrer();

    const DocumentRecuCaisse& document() const { return m_document; }
    VisionneusePdf* visionneuse() const { return m_visionneuse; }
    QToolButton* actionImprimer() const { return m_imprimer; }

protected:
    void retranslate() override;

private:
    RecuCaisseActionsService& m_actions;
    DocumentRecuCaisse m_document;
    ZelvanModuleScaffold* m_cadre;
    QToolButton* m_imprimer;
    VisionneusePdf* m_visionneuse;
};

} // namespace zelvan
