#include "purchase_documents/ui/commandes_fournisseurs_page.h"

#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "purchase_documents/commande_fournisseur_service.h"
#include "purchase_documents/ui/ajouter_commande_fournisseur_page.h"
#include "purchase_documents/ui/detail_commande_fournisseur_page.h"
#include "purchase_documents/ui/documents_achat_modeles.h"
#include "ui/background_task.h"
#include "ui/forms/search_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"

#include <QPointer>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {
using P = PermissionsApplication;

struct Chargement {
    QList<CommandeFournisseur> commandes;
    bool montants = false;
};
} // namespace

CommandesFournisseursPage::CommandesFournisseursPage(ServicesPagesDocumentsAchat services, QWidget* parent)
    : Page(parent), m_services(services) {
    setObjectName(QStringLiteral("commandes-fournisseurs-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_actualiser = m_cadre->addAction(QStringLiteral("orders-refresh"),
                                      Glyphes::icone(Glyphes::Glyphe::Actualiser, Qt::white),
                                      QStringLiteral("Actualiser"), [this] { charger(); });
    m_liste = new ModelCardListView(900);
    m_liste->setObjectName(QStringLiteral("orders-list"));
    m_modele = new CommandesModele(this);
    m_liste->setModele(m_modele);
    connect(m_liste, &ModelCardListView::carteActivee, this, &CommandesFournisseursPage::ouvrirDetail);
    connect(m_liste, &ModelCardListView::reessayer, this, &CommandesFournisseursPage::charger);
    m_recherche = new SearchField;
    m_recherche->setObjectName(QStringLiteral("orders-search"));
    connect(m_recherche, &SearchField::texteModifie, this, [this] { charger(); });
    m_liste->ajouterEntete(m_recherche);
    if (m_services.autorisations.peut(P::commandesFournisseursCreer)) {
        m_nouveau = new ZelvanButton(ZelvanButton::Genre::Plein);
        m_nouveau->setObjectName(QStringLiteral("orders-new"));
        m_nouveau->setIcone(Glyphes::Glyphe::Plus);
        connect(m_nouveau, &QPushButton::clicked, this, &CommandesFournisseursPage::ouvrirNouveau);
        m_cadre->setFloatingActionButton(m_nouveau);
    }
    m_cadre->setBody(m_liste);
    layout->addWidget(m_cadre);
    connectRetranslation();
    charger();
}

void CommandesFournisseursPage::retranslate() {
    m_cadre->setTitle(selon("Bons de commande fournisseur", "Supplier purchase orders"));
    m_actualiser->setToolTip(selon("Actualiser", "Refresh"));
    m_actualiser->setAccessibleName(m_actualiser->toolTip());
    m_recherche->setIndication(selon("Référence ou fournisseur", "Reference or supplier"));
    if (m_nouveau) {
        m_nouveau->setText(selon("Nouveau", "New"));
        m_nouveau->setAccessibleName(m_nouveau->text());
    }
    m_modele->rafraichir();
    afficher();
}

void CommandesFournisseursPage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    m_modele->setEtroit(m_liste->width() < 430);
}

void CommandesFournisseursPage::charger() {
    CommandeFournisseurService& service = m_services.commandes;
    PermissionAuthorizer& autorisations = m_services.autorisations;
    const QString recherche = m_recherche->text();
    m_chargements.lancer<Chargement>(
        this,
        [&service, &autorisations, recherche] {
            return Chargement{service.lister(recherche),
                              AffichageDocumentsAchat::prixVisibles(autorisations)};
        },
        [this](const Chargement& c) {
            m_modele->remplacer(c.commandes, c.montants);
            m_chargement = false;
            m_erreur.reset();
            afficher();
        },
        [this](std::exception_ptr erreur) {
            m_chargement = false;
            m_erreur = BackgroundTask::message(erreur);
            afficher();
        });
    afficher();
}

void CommandesFournisseursPage::afficher() {
    m_liste->suivre(m_erreur, m_chargement, selon("Aucun bon de commande.", "No purchase order."),
                    selon("Réessayer", "Retry"));
}

void CommandesFournisseursPage::ouvrirNouveau() {
    Navigator::ouvrirDepuis(
        this, [&] { return new AjouterCommandeFournisseurPage(m_services); },
        [this](const QVariant& resultat) {
            if (resultat.toBool())
                charger();
        });
}

void CommandesFournisseursPage::ouvrirDetail(int ligne) {
    if (ligne < 0 || ligne >= m_modele->rowCount() || !m_modele->commandes().at(ligne).id)
        return;
    Navigator::ouvrirDepuis(
        this,
        [&] { return new DetailCommandeFournisseurPage(m_services, *m_modele->commandes().at(ligne).id); },
        [this](const QVariant&) { charger(); });
}

} // namespace zelvan
