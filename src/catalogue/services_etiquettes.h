#pragma once

#include "catalogue/impression_etiquette_depuis_flux_service.h"

#include <memory>

namespace zelvan {

class DocumentShareService;
class EtiquetteProduitActionsService;
class EtiquetteProduitEscPosService;
class EtiquetteProduitPdfService;
class IDocumentPrinter;
class ServicesCatalogue;
class ServicesCore;
class ServicesImpression;
struct ServicesSocle;

// Product labels as the program holds them: the PDF, the ESC/POS run and the actions over
// the print engine and the machine's printing and share-and-save, and the label lines
// proposed from what comes in.
class ServicesEtiquettes {
public:
    struct Machine {
        IDocumentPrinter& imprimante;
        DocumentShareService& partage;
    };

    // `lecteurReception` reads a goods receipt for its labels (the purchase documents build
    // later and hand it over).
    ServicesEtiquettes(ServicesSocle& socle, ServicesCore& core, ServicesImpression& impression,
                       ServicesCatalogue& catalogue, Machine machine,
                       ImpressionEtiquetteDepuisFluxService::LecteurReception lecteurReception = {});
    ~ServicesEtiquettes();
    ServicesEtiquettes(const ServicesEtiquettes&) = delete;
    ServicesEtiquettes& operator=(const ServicesEtiquettes&) = delete;

    EtiquetteProduitPdfService& pdf() { return *m_pdf; }
    EtiquetteProduitEscPosService& escPos() { return *m_escPos; }
    EtiquetteProduitActionsService& actions() { return *m_actions; }
    ImpressionEtiquetteDepuisFluxService& flux() { return *m_flux; }

private:
    std::unique_ptr<EtiquetteProduitPdfService> m_pdf;
    std::unique_ptr<EtiquetteProduitEscPosService> m_escPos;
    std::unique_ptr<EtiquetteProduitActionsService> m_actions;
    std::unique_ptr<ImpressionEtiquetteDepuisFluxService> m_flux;
};

} // namespace zelvan
