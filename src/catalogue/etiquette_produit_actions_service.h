#pragma once

#include "catalogue/configuration_etiquette_produit.h"
#include "catalogue/ligne_etiquette_produit.h"
#include "printing/imprimante_configuree.h"
#include "printing/resultat_impression.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

namespace zelvan {

class DocumentShareService;
class EnterpriseContextService;
class EtiquetteProduitEscPosService;
class EtiquetteProduitPdfService;
class IDocumentPrinter;
class ImprimanteService;
class PermissionAuthorizer;

// The labels' PDF, made for one action and dropped after it.
struct DocumentEtiquettesProduits {
    QByteArray octets;
    QString nomFichier = QStringLiteral("etiquettes-produits.pdf");
};

// What the label pages do with a configuration and its lines: the PDF for preview and
// sharing, and the run on the default thermal printer. Making labels requires
// "codes_produits.imprimer", and "codes_produits.imprimer_prix" as well when prices are
// shown, checked before any work. Holds no state.
//
// Threads: `preparerPdf`, `preparerThermique` and `imprimanteParDefaut` read the database and
// run on the worker; `apercu` and `partager` open system dialogs on the UI thread;
// `imprimerThermique` starts on the UI thread and hops between both.
class EtiquetteProduitActionsService {
public:
    using FinImpression = std::function<void(const ResultatImpression&)>;
    using Echec = std::function<void(std::exception_ptr)>;

    static const QString& nomFichier();

    EtiquetteProduitActionsService(PermissionAuthorizer& autorisations, EnterpriseContextService& contexte,
                                   EtiquetteProduitPdfService& pdf, EtiquetteProduitEscPosService& escPos,
                                   ImprimanteService& imprimantes, IDocumentPrinter& imprimanteDocuments,
                                   DocumentShareService& partage);

    DocumentEtiquettesProduits preparerPdf(const ConfigurationEtiquetteProduit& configuration,
                                           const QList<LigneEtiquetteProduit>& lignes);
    // The system print dialog on the document, job "etiquettes-produits.pdf"; false when
    // the user cancelled. Throws CodeProduitException when the machine has no printer.
    bool apercu(const DocumentEtiquettesProduits& document);
    // The share-and-save with the bytes under the fixed file name, "application/pdf" and the
    // file name as subject; the saved path, or nothing when cancelled.
    std::optional<QString> partager(const DocumentEtiquettesProduits& document);
    std::optional<ImprimanteConfiguree> imprimanteParDefaut();

    // The run's bytes for `imprimante` (its paper width and cut), after the same checks as
    // the PDF.
    QByteArray preparerThermique(const ConfigurationEtiquetteProduit& configuration,
                                 const ImprimanteConfiguree& imprimante,
                                 const QList<LigneEtiquetteProduit>& lignes);
    // The bytes prepared on the worker, then sent by the print engine under
    // "codes_produits.imprimer": `fin` receives the engine's result as it comes (a failed
    // delivery is a result), `echec` a failure to prepare (refused right, invalid code).
    // Nothing reaches either once `contexte` is destroyed.
    void imprimerThermique(QObject* contexte, const ConfigurationEtiquetteProduit& configuration,
                           const ImprimanteConfiguree& imprimante, const QList<LigneEtiquetteProduit>& lignes,
                           FinImpression fin, Echec echec);

private:
    void exigerDroits(const ConfigurationEtiquetteProduit& configuration);

    PermissionAuthorizer& m_autorisations;
    EnterpriseContextService& m_contexte;
    EtiquetteProduitPdfService& m_pdf;
    EtiquetteProduitEscPosService& m_escPos;
    ImprimanteService& m_imprimantes;
    IDocumentPrinter& m_imprimanteDocuments;
    DocumentShareService& m_partage;
};

} // namespace zelvan
