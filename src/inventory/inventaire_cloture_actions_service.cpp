/*
 * Builds the closing report once, in memory, then prints or shares those same bytes. Both outputs
 * take the finished report and not the review, so what is printed and what is shared cannot
 * differ, and neither asks for the export right again.
 */
#include "inventory/inventaire_cloture_actions_service.h"

#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "core/utilisateur_connecte.h"
#include "core/zelvan_exception.h"
#include "inventory/inventaire_cloture_pdf_service.h"
#include "platform/document_share_service.h"
#include "platform/i_document_printer.h"

namespace zelvan {

// Copying the collaborators copies references: the services behind them must outlive this object.
InventaireClotureActionsService::InventaireClotureActionsService(Collaborateurs collaborateurs)
    : m_(collaborateurs) {}

RapportClotureInventaire InventaireClotureActionsService::preparer(const ClotureInventaire& cloture,
                                                                   const QString& observations,
                                                                   StrategieProduitsNonComptes strategie) {
    // Checked first, so that a refusal comes before the context is loaded or a page laid out.
    m_.autorisations.exiger(PermissionsApplication::rapportsExporter);
    const EnterpriseContext contexte = m_.contexte.charger();
    // With nobody signed in the name is empty, and the report prints "Non renseigné" in its place.
    const auto identite = m_.utilisateur.utilisateurConnecte();
    const QString validateur = identite ? identite->nomComplet : QString();
    return RapportClotureInventaire{m_.pdf.generer(cloture, contexte.entreprise, contexte.etablissement,
                                                   observations, strategie, validateur,
                                                   m_.horloge.maintenant()),
                                    RapportClotureInventaire::nomFichierPour(cloture.reference)};
}

bool InventaireClotureActionsService::imprimer(const RapportClotureInventaire& rapport) {
    // Tested apart, so that `false` keeps a single meaning for the caller.
    if (!m_.imprimante.estDisponible())
        throw StateError(QStringLiteral("Aucune application d’impression disponible."));
    return m_.imprimante.imprimerPdf(rapport.bytes, rapport.nomFichier);
}

std::optional<QString> InventaireClotureActionsService::partager(const RapportClotureInventaire& rapport) {
    DocumentPartage document;
    document.octets = rapport.bytes;
    document.nomFichier = rapport.nomFichier;
    document.mime = QStringLiteral("application/pdf");
    document.sujet = rapport.nomFichier;
    return m_.partage.partager(document);
}

} // namespace zelvan
