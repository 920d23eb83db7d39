#pragma once

#include "inventory/rapport_cloture_inventaire.h"
#include "ui/page.h"

class QToolButton;

namespace zelvan {

class InventaireClotureActionsService;
class VisionneusePdf;
class ZelvanModuleScaffold;

// The preview of an inventory's closing report, titled with its file name, with the system
// printing and the share of the document in its title bar.
class ApercuClotureInventairePage : public Page {
    Q_OBJECT
public:
    ApercuClotureInventairePage(InventaireClotureActionsService& actions, RapportClotureInventaire rapport,
                                QWidget* parent = nullptr);

    void imprimer();
    void partager();

    const RapportClotureInventaire& rapport() const { return m_rapport; }
    VisionneusePdf* visionneuse() const { return m_visionneuse; }

protected:
    void retranslate() override;

private:
    InventaireClotureActionsService& m_actions;
    RapportClotureInventaire m_rapport;
    ZelvanModuleScaffold* m_cadre;
    QToolButton* m_imprimer;
    QToolButton* m_partager;
    VisionneusePdf* m_visionneuse;
};

} // namespace zelvan
