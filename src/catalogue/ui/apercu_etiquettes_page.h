#pragma once

#include "catalogue/configuration_etiquette_produit.h"
#include "catalogue/etiquette_produit_actions_service.h"
#include "catalogue/ligne_etiquette_produit.h"
#include "catalogue/ui/services_pages_etiquettes.h"
#include "ui/page.h"

#include <QList>
#include <optional>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace zelvan {

class VisionneusePdf;
class ZelvanModuleScaffold;

// The labels' real PDF, prepared once off the UI thread behind a progress ring (a run of any
// size keeps the window alive), with its sharing and the run on the default thermal printer,
// whatever the medium.
class ApercuEtiquettesPage : public Page {
    Q_OBJECT
public:
    ApercuEtiquettesPage(ServicesPagesEtiquettes services, QList<LigneEtiquetteProduit> lignes,
                         ConfigurationEtiquetteProduit configuration, QWidget* parent = nullptr);

    void partager();
    void imprimerThermique();

    // None while the PDF is prepared or when it failed.
    const std::optional<DocumentEtiquettesProduits>& document() const { return m_document; }
    bool enPreparation() const { return m_enPreparation; }
    QString erreur() const;
    VisionneusePdf* visionneuse() const { return m_visionneuse; }
    QToolButton* boutonPartager() const { return m_partager; }
    QToolButton* boutonThermique() const { return m_thermique; }

protected:
    void retranslate() override;

private:
    void preparer();

    ServicesPagesEtiquettes m_services;
    QList<LigneEtiquetteProduit> m_lignes;
    ConfigurationEtiquetteProduit m_configuration;
    std::optional<DocumentEtiquettesProduits> m_document;
    bool m_enPreparation = true;
    bool m_partageDemande = false;
    ZelvanModuleScaffold* m_cadre;
    QStackedWidget* m_pile;
    QLabel* m_erreur;
    VisionneusePdf* m_visionneuse;
    QToolButton* m_partager;
    QToolButton* m_thermique;
};

} // namespace zelvan
