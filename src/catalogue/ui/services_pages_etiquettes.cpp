/*
 * Prepares label lines or a label configuration on a worker, then opens the matching page on the
 * navigator of the page that asked. The function returned by `ouvertureEtiquettes` prepares the
 * lines and picks between the selection page, the configuration page and an error message. Each
 * branch of its callbacks leads to `fin`, either at once when nothing opens or when the pushed
 * page closes, so a caller can hold a busy state until then.
 */
#include "catalogue/ui/services_pages_etiquettes.h"

#include "catalogue/impression_etiquette_depuis_flux_service.h"
#include "catalogue/services_catalogue.h"
#include "catalogue/services_etiquettes.h"
#include "catalogue/ui/configurer_etiquette_produit_page.h"
#include "catalogue/ui/selection_etiquettes_depuis_document_page.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"
#include "ui/background_task.h"
#include "ui/feedback/message_bar.h"
#include "ui/navigator.h"
#include "ui/page.h"
#include "ui/page_services.h"

#include <QPointer>

namespace zelvan {

ServicesPagesEtiquettes servicesPagesEtiquettes(PageServices& s, ScannerEtiquette scanner) {
    // The initialisers follow the field order of `ServicesPagesEtiquettes`. All but the scanner
    // are references, so the services behind `s` must outlive every page and task given this
    // bundle.
    return ServicesPagesEtiquettes{s.etiquettes.flux(),           s.etiquettes.actions(),
                                   s.catalogue.produits(),        s.catalogue.codesProduits(),
                                   s.securite.contexteSecurite(), std::move(scanner)};
}

void ouvrirConfigurationEtiquettes(ServicesPagesEtiquettes services, QWidget* depuis,
                                   QList<LigneEtiquetteProduit> lignes, std::function<void()> fin,
                                   std::function<void(const QString&)> echec) {
    QPointer<QWidget> garde(depuis);
    // Bound to the service itself rather than to the by-value `services`, so the worker can still
    // use it after this function has returned.
    ImpressionEtiquetteDepuisFluxService& flux = services.flux;
    BackgroundTask::lancer<ConfigurationEtiquetteProduit>(
        depuis, [&flux, lignes] { return flux.preparerConfiguration(lignes); },
        [garde, services, lignes, fin](const ConfigurationEtiquetteProduit& configuration) {
            // A page left meanwhile opens nothing.
            Navigator* navigateur = garde && garde->isVisible() ? Navigator::of(garde) : nullptr;
            // A page that is destroyed, hidden or outside a navigator gives null here, and `fin`
            // then runs without anything being pushed.
            if (!navigateur) {
                if (fin)
                    fin();
                return;
            }
            navigateur->push(new ConfigurerEtiquetteProduitPage(services, lignes, configuration),
                             [fin](const QVariant&) {
                                 if (fin)
                                     fin();
                             });
        },
        [echec](std::exception_ptr erreur) {
            // Only `echec` runs on a failure, not `fin`: a caller that waits for `fin` has to call
            // it from its own `echec`.
            if (echec)
                echec(BackgroundTask::message(erreur));
        });
}

namespace {
void ouvrirSelection(const ServicesPagesEtiquettes& services, QWidget* depuis,
                     const DemandeEtiquettes& demande, const QList<LigneEtiquetteDepuisDocument>& lignes,
                     const std::function<void()>& fin) {
    Navigator* navigateur = Navigator::of(depuis);
    if (!navigateur) {
        if (fin)
            fin();
        return;
    }
    navigateur->push(
        new SelectionEtiquettesDepuisDocumentPage(services, demande.titre, demande.reference, lignes),
        [fin](const QVariant&) {
            if (fin)
                fin();
        });
}
} // namespace

OuvrirEtiquettes ouvertureEtiquettes(ServicesPagesEtiquettes services) {
    return [services](QWidget* depuis, DemandeEtiquettes demande, std::function<void()> fin) {
        QPointer<QWidget> garde(depuis);
        ImpressionEtiquetteDepuisFluxService& flux = services.flux;
        auto preparer = demande.preparer;
        BackgroundTask::lancer<QList<LigneEtiquetteDepuisDocument>>(
            depuis, [&flux, preparer] { return preparer(flux); },
            [garde, services, demande, fin](const QList<LigneEtiquetteDepuisDocument>& lignes) {
                if (!garde || !garde->isVisible()) {
                    if (fin)
                        fin();
                    return;
                }
                // A request for the selection page is served before the codes are looked at, so
                // lines without a code don't matter here.
                if (demande.suite == DemandeEtiquettes::Suite::selection) {
                    ouvrirSelection(services, garde, demande, lignes, fin);
                    return;
                }
                // With three lines of which two have a code, `aImprimer` holds two and
                // `codeManquant` is true: the selection page then receives all three lines, so the
                // missing code can be added there.
                QList<LigneEtiquetteProduit> aImprimer;
                bool codeManquant = false;
                for (const LigneEtiquetteDepuisDocument& l : lignes) {
                    if (l.codeDisponible())
                        aImprimer << l.versLigne();
                    else
                        codeManquant = true;
                }
                // Tested before `codeManquant`, because lines that all lack a code would otherwise
                // open the selection page instead of stopping with the message. An empty `lignes`
                // stops here too when the flag is set.
                if (demande.arretSansAucunCode && aImprimer.isEmpty()) {
                    MessageBar::show(garde, Page::selon("Aucun code actif", "No active code"),
                                     MessageBar::Kind::Error);
                    if (fin)
                        fin();
                    return;
                }
                if (codeManquant) {
                    ouvrirSelection(services, garde, demande, lignes, fin);
                    return;
                }
                // Reached when no line lacks a code. `fin` is passed twice, for the closing of the
                // page and inside the failure handler, but only one of the two paths runs.
                ouvrirConfigurationEtiquettes(services, garde, aImprimer, fin,
                                              [garde, fin](const QString& m) {
                                                  if (garde)
                                                      MessageBar::show(garde, m, MessageBar::Kind::Error);
                                                  if (fin)
                                                      fin();
                                              });
            },
            [garde, fin](std::exception_ptr erreur) {
                if (garde)
                    MessageBar::show(garde, BackgroundTask::message(erreur), MessageBar::Kind::Error);
                if (fin)
                    fin();
            });
    };
}

} // namespace zelvan
