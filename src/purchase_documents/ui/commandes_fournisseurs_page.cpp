/*
 * Lists supplier purchase orders and opens the pages that create or show one. A load reads the
 * orders matching the search text along with the right to see amounts, then puts both in the model
 * in one step. The base class supplies the search field, the list and the loading helpers, while
 * this class supplies the model, the refresh action and the pages to open.
 */
#include "purchase_documents/ui/commandes_fournisseurs_page.h"

#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "purchase_documents/commande_fournisseur_service.h"
#include "purchase_documents/ui/ajouter_commande_fournisseur_page.h"
#include "purchase_documents/ui/detail_commande_fournisseur_page.h"
#include "purchase_documents/ui/documents_achat_modeles.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/theme/glyphes.h"

#include <QResizeEvent>
#include <QToolButton>

namespace zelvan {

namespace {
using P = PermissionsApplication;

// Carries the orders and the price right together, so the model isn't filled with one before the
// other is known.
struct Chargement {
    QList<CommandeFournisseur> commandes;
    bool montants = false;
};
} // namespace

// retranslate() and resizeEvent() use the refresh button and the model without a null test, so
// both are set before construction is finished. The button for a new order is installed only when
// the user may create one.
CommandesFournisseursPage::CommandesFournisseursPage(ServicesPagesDocumentsAchat services, QWidget* parent)
    : ListeDocumentsAchatPage(services, QStringLiteral("commandes-fournisseurs-page"),
                              QStringLiteral("orders"), parent) {
    m_actualiser = m_cadre->addAction(QStringLiteral("orders-refresh"),
                                      Glyphes::icone(Glyphes::Glyphe::Actualiser, Qt::white),
                                      QStringLiteral("Actualiser"), [this] { charger(); });
    m_modele = new CommandesModele(this);
    installerListe(m_modele);
    if (m_services.autorisations.peut(P::commandesFournisseursCreer))
        installerBoutonNouveau();
    terminerConstruction();
}

void CommandesFournisseursPage::retranslate() {
    retraduireCadre(selon("Bons de commande fournisseur", "Supplier purchase orders"));
    m_actualiser->setToolTip(selon("Actualiser", "Refresh"));
    m_actualiser->setAccessibleName(m_actualiser->toolTip());
    m_modele->rafraichir();
    afficher();
}

void CommandesFournisseursPage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    // The narrow form applies below 430 pixels of list width: 429 is narrow, 430 is not.
    m_modele->setEtroit(m_liste->width() < 430);
}

void CommandesFournisseursPage::charger() {
    CommandeFournisseurService& service = m_services.commandes;
    PermissionAuthorizer& autorisations = m_services.autorisations;
    const QString recherche = m_recherche->text();
    // The reading lambda holds the services and a copy of the search text, not the page, so it
    // touches no widget while it runs.
    lancerChargement<Chargement>(
        [&service, &autorisations, recherche] {
            return Chargement{service.lister(recherche),
                              AffichageDocumentsAchat::prixVisibles(autorisations)};
        },
        [this](const Chargement& c) { m_modele->remplacer(c.commandes, c.montants); });
}

void CommandesFournisseursPage::afficher() {
    suivreListe(m_chargement, selon("Aucun bon de commande.", "No purchase order."));
}

void CommandesFournisseursPage::ouvrirNouveau() {
    ouvrirPuisRecharger([&] { return new AjouterCommandeFournisseurPage(m_services); }, true);
}

void CommandesFournisseursPage::ouvrirDetail(int ligne) {
    // The row is checked before `at()`, which needs a valid index, and an order without an id has
    // no detail to open.
    if (ligne < 0 || ligne >= m_modele->rowCount() || !m_modele->commandes().at(ligne).id)
        return;
    ouvrirPuisRecharger(
        [&] { return new DetailCommandeFournisseurPage(m_services, *m_modele->commandes().at(ligne).id); });
}

} // namespace zelvan
