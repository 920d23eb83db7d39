#include "purchase_documents/ui/bons_reception_fournisseurs_page.h"

#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "purchase_documents/bon_reception_fournisseur_service.h"
#include "purchase_documents/ui/ajouter_bon_reception_fournisseur_page.h"
#include "purchase_documents/ui/detail_bon_reception_fournisseur_page.h"
#include "purchase_documents/ui/documents_achat_modeles.h"
#include "ui/background_task.h"
#include "ui/forms/search_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/filter_chips.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"

#include <QPointer>
#include <QVBoxLayout>

namespace zelvan {

namespace {
using P = PermissionsApplication;
} // namespace

BonsReceptionFournisseursPage::BonsReceptionFournisseursPage(ServicesPagesDocumentsAchat services,
                                                             QWidget* parent)
    : Page(parent), m_services(services) {
    setObjectName(QStringLiteral("bons-reception-fournisseurs-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_liste = new ModelCardListView(900);
    m_liste->setObjectName(QStringLiteral("receipts-list"));
    m_modele = new BonsReceptionModele(this);
    m_liste->setModele(m_modele);
    connect(m_liste, &ModelCardListView::carteActivee, this, &BonsReceptionFournisseursPage::ouvrirDetail);
    connect(m_liste, &ModelCardListView::reessayer, this, &BonsReceptionFournisseursPage::charger);
    m_recherche = new SearchField;
    m_recherche->setObjectName(QStringLiteral("receipts-search"));
    connect(m_recherche, &SearchField::texteModifie, this, [this] { charger(); });
    m_liste->ajouterEntete(m_recherche);
    m_statuts = new FilterChips(QStringLiteral("receipts-status-"));
    m_statuts->setObjectName(QStringLiteral("receipts-status"));
    connect(m_statuts, &FilterChips::valeurChoisie, this, [this](const QVariant& valeur) {
        m_statut = valeur.toString().isEmpty() ? std::nullopt : std::optional<QString>(valeur.toString());
        charger();
    });
    m_liste->ajouterEntete(m_statuts);
    if (m_services.autorisations.peut(P::receptionsFournisseursCreer)) {
        m_nouveau = new ZelvanButton(ZelvanButton::Genre::Plein);
        m_nouveau->setObjectName(QStringLiteral("receipts-new"));
        m_nouveau->setIcone(Glyphes::Glyphe::Plus);
        connect(m_nouveau, &QPushButton::clicked, this, &BonsReceptionFournisseursPage::ouvrirNouveau);
        m_cadre->setFloatingActionButton(m_nouveau);
    }
    m_cadre->setBody(m_liste);
    layout->addWidget(m_cadre);
    connectRetranslation();
    charger();
}

void BonsReceptionFournisseursPage::retranslate() {
    m_cadre->setTitle(selon("Bons de réception fournisseur", "Supplier goods receipts"));
    m_recherche->setIndication(selon("Référence ou fournisseur", "Reference or supplier"));
    m_statuts->setOptions({{selon("Tous", "All"), QString()},
                           {selon("Brouillon", "Draft"), BonReceptionFournisseur::brouillon()},
                           {selon("Validés", "Validated"), BonReceptionFournisseur::valide()},
                           {selon("Annulé", "Cancelled"), BonReceptionFournisseur::annule()}});
    m_statuts->setValeur(m_statut.value_or(QString()));
    if (m_nouveau) {
        m_nouveau->setText(selon("Nouveau", "New"));
        m_nouveau->setAccessibleName(m_nouveau->text());
    }
    m_modele->rafraichir();
    afficher();
}

void BonsReceptionFournisseursPage::charger() {
    BonReceptionFournisseurService& service = m_services.receptions;
    const QString recherche = m_recherche->text();
    const std::optional<QString> statut = m_statut;
    m_chargements.lancer<QList<BonReceptionFournisseur>>(
        this, [&service, recherche, statut] { return service.lister(recherche, statut); },
        [this](const QList<BonReceptionFournisseur>& bons) {
            m_modele->remplacer(bons);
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

void BonsReceptionFournisseursPage::afficher() {
    m_liste->suivre(m_erreur, m_chargement, selon("Aucun bon de réception.", "No supplier receipt."),
                    selon("Réessayer", "Retry"));
}

void BonsReceptionFournisseursPage::ouvrirNouveau() {
    Navigator::ouvrirDepuis(
        this, [&] { return new AjouterBonReceptionFournisseurPage(m_services, std::nullopt, std::nullopt); },
        [this](const QVariant&) { charger(); });
}

void BonsReceptionFournisseursPage::ouvrirDetail(int ligne) {
    if (ligne < 0 || ligne >= m_modele->rowCount() || !m_modele->bons().at(ligne).id)
        return;
    Navigator::ouvrirDepuis(
        this,
        [&] { return new DetailBonReceptionFournisseurPage(m_services, *m_modele->bons().at(ligne).id); },
        [this](const QVariant&) { charger(); });
}

} // namespace zelvan
