#pragma once

#include "supplier_accounts/reglement_fournisseur_pdf_service.h"
#include "ui/page.h"

class QToolButton;

namespace zelvan {

class ReglementFournisseurActionsService;
class VisionneusePdf;
class ZelvanModuleScaffold;

// A settlement receipt's PDF on screen, titled with its file name, with a print action that
// hands the same bytes to the system printing.
class ApercuReglementFournisseurPage : public Page {
    Q_OBJECT
public:
    ApercuReglementFournisseurPage(ReglementFournisseurActionsService& actions,
                                   ReglementFournisseurPdf document, QWidget* parent = nullptr);

    void imprimer();
    VisionneusePdf* visionneuse() const { return m_visionneuse; }
    QToolButton* actionImprimer() const { return m_imprimer; }

protected:
    void retranslate() override;

private:
    ReglementFournisseurActionsService& m_actions;
    ReglementFournisseurPdf m_document;
    ZelvanModuleScaffold* m_cadre;
    VisionneusePdf* m_visionneuse;
    QToolButton* m_imprimer;
};

} // namespace zelvan
