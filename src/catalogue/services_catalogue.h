#pragma once

#include "catalogue/projection_produits.h"

#include <QList>
#include <memory>

namespace zelvan {

class CodeProduitService;
class FabriqueCameraCodeBarres;
class ImagesProduits;
class ParametresScannerService;
class ProduitService;
class RetourSensoriel;
class ScanProduitFeedbackService;
class SelecteurImage;
class ServicesCore;
class ServicesStock;
struct ServicesSocle;

// The catalogue subsystem's services: the products and their codes, the scanner settings
// and the feedback after a scan; and, handed on to the pages, what the root keeps of this
// machine for them (the cameras, the product pictures' folder and the picture picker).
class ServicesCatalogue {
public:
    // What the catalogue uses of the machine; the composition root owns it.
    struct Machine {
        RetourSensoriel& retourSensoriel;
        FabriqueCameraCodeBarres& cameras;
        const ImagesProduits& images;
        std::shared_ptr<SelecteurImage> selecteurImage;
    };

    ServicesCatalogue(ServicesSocle& socle, ServicesCore& core, ServicesStock& stock, Machine machine);
    ~ServicesCatalogue();
    ServicesCatalogue(const ServicesCatalogue&) = delete;
    ServicesCatalogue& operator=(const ServicesCatalogue&) = delete;

    ParametresScannerService& parametresScanner() { return *m_parametresScanner; }
    CodeProduitService& codesProduits() { return *m_codesProduits; }
    ProduitService& produits() { return *m_produits; }
    // How the products and their codes pulled from the principal device reach this device.
    QList<ProjectionEntrante*> projectionsEntrantes() { return {&m_projectionProduits, &m_projectionCodes}; }
    ScanProduitFeedbackService& feedbackScan() { return *m_feedbackScan; }

    RetourSensoriel& retourSensoriel() { return m_machine.retourSensoriel; }
    FabriqueCameraCodeBarres& cameras() { return m_machine.cameras; }
    const ImagesProduits& images() const { return m_machine.images; }
    const std::shared_ptr<SelecteurImage>& selecteurImage() const { return m_machine.selecteurImage; }

private:
    Machine m_machine;
    std::unique_ptr<ParametresScannerService> m_parametresScanner;
    ProjectionProduits m_projectionProduits;
    ProjectionCodesProduits m_projectionCodes;
    std::unique_ptr<CodeProduitService> m_codesProduits;
    std::unique_ptr<ProduitService> m_produits;
    std::unique_ptr<ScanProduitFeedbackService> m_feedbackScan;
};

} // namespace zelvan
