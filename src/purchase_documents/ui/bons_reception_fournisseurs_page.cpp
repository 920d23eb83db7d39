/*
 * Shows supplier goods receipts in a list narrowed by a search text and a status chip. Choosing a
 * chip stores the status and calls charger(), which reads in the background with copies of both
 * criteria and hands the rows to the model. Creating a receipt and opening a row both go through
 * ouvrirPuisRecharger().
 */
#include "purchase_documents/ui/bons_reception_fournisseurs_page.h"

#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "purchase_documents/bon_reception_fournisseur_service.h"
#include "purchase_documents/ui/ajouter_bon_reception_fournisseur_page.h"
#include "purchase_documents/ui/detail_bon_reception_fournisseur_page.h"
#include "purchase_documents/ui/documents_achat_modeles.h"
#include "ui/lists/filter_chips.h"
#include "ui/lists/model_card_list_view.h"

namespace zelvan {

namespace {
using P = PermissionsApplication;
} // namespace

BonsReceptionFournisseursPage::BonsReceptionFournisseursPage(ServicesPagesDocumentsAchat services,
                                                             QWidget* parent)
    : ListeDocumentsAchatPage(services, QStringLiteral("bons-reception-fournisseurs-page"),
                              QStringLiteral("receipts"), parent) {
    m_modele = new BonsReceptionModele(this);
    installerListe(m_modele);
    m_statuts = new FilterChips(QStringLiteral("receipts-status-"));
    m_statuts->setObjectName(QStringLiteral("receipts-status"));
    connect(m_statuts, &FilterChips::valeurChoisie, this, [this](const QVariant& valeur) {
        // The "Tous" chip carries an empty string, turned here into nullopt so the service
        // receives no status at all instead of an empty one.
        m_statut = valeur.toString().isEmpty() ? std::nullopt : std::optional<QString>(valeur.toString());
        charger();
    });
    m_liste->ajouterEntete(m_statuts);
    // The permission is checked once, at construction; a page already open does not follow a later
    // change of rights.
    if (m_services.autorisations.peut(P::receptionsFournisseursCreer))
        installerBoutonNouveau();
    terminerConstruction();
}

void BonsReceptionFournisseursPage::retranslate() {
    retraduireCadre(selon("Bons de réception fournisseur", "Supplier goods receipts"));
    m_statuts->setOptions({{selon("Tous", "All"), QString()},
                           {selon("Brouillon", "Draft"), BonReceptionFournisseur::brouillon()},
                           {selon("Validés", "Validated"), BonReceptionFournisseur::valide()},
                           {selon("Annulé", "Cancelled"), BonReceptionFournisseur::annule()}});
    // The reverse of the conversion made when a chip is chosen: no status becomes the empty
    // string, which selects "Tous" again after the options are rebuilt.
    m_statuts->setValeur(m_statut.value_or(QString()));
    m_modele->rafraichir();
    afficher();
}

void BonsReceptionFournisseursPage::charger() {
    BonReceptionFournisseurService& service = m_services.receptions;
    // Copied on the interface thread, since the worker must not touch the search field or
    // m_statut. The service is held by reference and must outlive the task.
    const QString recherche = m_recherche->text();
    const std::optional<QString> statut = m_statut;
    lancerChargement<QList<BonReceptionFournisseur>>(
        [&service, recherche, statut] { return service.lister(recherche, statut); },
        [this](const QList<BonReceptionFournisseur>& bons) { m_modele->remplacer(bons); });
}

void BonsReceptionFournisseursPage::afficher() {
    suivreListe(m_chargement, selon("Aucun bon de réception.", "No supplier receipt."));
}

void BonsReceptionFournisseursPage::ouvrirNouveau() {
    ouvrirPuisRecharger(
        [&] { return new AjouterBonReceptionFournisseurPage(m_services, std::nullopt, std::nullopt); });
}

void BonsReceptionFournisseursPage::ouvrirDetail(int ligne) {
    // The row must exist and its receipt have an id, because the factory below dereferences that
    // id.
    if (ligne < 0 || ligne >= m_modele->rowCount() || !m_modele->bons().at(ligne).id)
        return;
    ouvrirPuisRecharger(
        [&] { return new DetailBonReceptionFournisseurPage(m_services, *m_modele->bons().at(ligne).id); });
}

} // namespace zelvan
