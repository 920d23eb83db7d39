#pragma once

#include "supplier_accounts/reglement_fournisseur_pdf_service.h"
#include "ui/page.h"

#include <functional>

class QToolButton;

namespace zelvan {

class ReglementFournisseurActionsService;
class VisionneusePdf;
class ZelvanModuleScaffold;

// A supplier document's PDF on screen (a settlement receipt, an account statement), titled
// with its file name, with a print action that hands the same bytes to the system printing.
class ApercuReglementFournisseurPage : public Page {
    Q_OBJECT
public:
    // What the print action does with the document shown; it throws what the page shows.
    using Imprimer = std::function<void(const ReglementFournisseurPdf& document)>;

    ApercuReglementFournisseurPage(ReglementFournisseurActionsService& actions,
                                   ReglementFournisseurPdf document, QWidget* parent = nullptr);
    ApercuReglementFournisseurPage(ReglementFournisseurPdf document, Imprimer impression,
                                   QWidget* parent = nullptr);

    void imprimer();
    VisionneusePdf* visionneuse() const { return m_visionneuse; }
    QToolButton* actionImprimer() const { return m_imprimer; }

protected:
    void retranslate() override;

private:
    Imprimer m_impression;
    ReglementFournisseurPdf m_document;
    ZelvanModuleScaffold* m_cadre;
    VisionneusePdf* m_visionneuse;
    QToolButton* m_imprimer;
};

} // namespace zelvan
