/*
 * Lets the user pick products and a number of labels for each, then turns the choice into label
 * lines for the configuration page. charger reads the products through a background task and hands
 * them to the model; search text and card actions change that model, and the list view shows it.
 * Three flags drive the screen: m_chargement and m_echec decide what the list shows, and together
 * with m_enCours they decide whether continuer goes ahead. continuer takes the model's selection,
 * looks up one code per product in a second task, and pushes ConfigurerEtiquetteProduitPage.
 */
#include "catalogue/ui/etiquettes_produits_page.h"

#include "catalogue/code_produit.h"
#include "catalogue/code_produit_service.h"
#include "catalogue/produit_service.h"
#include "catalogue/ui/configurer_etiquette_produit_page.h"
#include "catalogue/ui/etiquettes_produits_modele.h"
#include "core/zelvan_exception.h"
#include "ui/background_task.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/form_style.h"
#include "ui/forms/search_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/navigator.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace zelvan {

EtiquettesProduitsPage::EtiquettesProduitsPage(ServicesPagesEtiquettes services, QWidget* parent)
    : Page(parent), m_services(std::move(services)), m_cadre(new ZelvanModuleScaffold),
      m_recherche(new SearchField), m_liste(new ModelCardListView(820)),
      m_modele(new EtiquettesProduitsModele(this)),
      m_continuer(new ZelvanButton(ZelvanButton::Genre::Plein)) {
    setObjectName(QStringLiteral("label-products-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_cadre);
    m_recherche->setObjectName(QStringLiteral("label-products-search"));
    m_liste->setObjectName(QStringLiteral("label-products-list"));
    m_liste->setModele(m_modele);
    m_liste->ajouterEntete(m_recherche);
    m_cadre->setBody(m_liste);
    auto* barre = new QWidget;
    auto* b = new QHBoxLayout(barre);
    b->setContentsMargins(16, 10, 16, 12);
    m_continuer->setObjectName(QStringLiteral("label-products-continue"));
    m_continuer->setIcone(Glyphes::Glyphe::Parametres);
    m_continuer->setMinimumHeight(FormStyle::hauteurControle);
    b->addWidget(m_continuer);
    m_cadre->setBottomBar(barre);

    // The rows may have just dropped to zero or come back, so the view has to choose again between
    // the cards and the empty text.
    connect(m_recherche, &SearchField::texteModifie, this, [this](const QString& texte) {
        m_modele->filtrer(texte);
        afficherListe();
    });
    connect(m_liste, &ModelCardListView::actionDeclenchee, this, [this](int ligne, const QString& id) {
        // The tick box toggles on the quantity, not on a flag of its own: a row at 0 goes to 1,
        // and a row at 3 goes straight back to 0. The product's id is dereferenced here, so a
        // listed product must have one.
        if (id == EtiquettesProduitsModele::idCocher())
            m_modele->cocher(ligne, m_modele->quantite(*m_modele->produit(ligne).id) < 1);
        else if (id == EtiquettesProduitsModele::idMoins())
            m_modele->moins(ligne);
        else if (id == EtiquettesProduitsModele::idPlus())
            m_modele->plus(ligne);
    });
    connect(m_liste, &ModelCardListView::reessayer, this, &EtiquettesProduitsPage::charger);
    connect(m_continuer, &QPushButton::clicked, this, &EtiquettesProduitsPage::continuer);
    connectRetranslation();
    charger();
}

ConfigurationEtiquetteProduit EtiquettesProduitsPage::configurationDepart() {
    ConfigurationEtiquetteProduit::Champs c;
    c.format = QStringLiteral("A4_3");
    c.taille = QStringLiteral("50x30");
    c.afficherCommerce = true;
    c.afficherNomProduit = true;
    c.afficherPrix = true;
    c.afficherCategorie = false;
    c.afficherUnite = false;
    c.afficherDate = false;
    c.positionDepart = 1;
    return ConfigurationEtiquetteProduit(c);
}

void EtiquettesProduitsPage::retranslate() {
    m_cadre->setTitle(selon("Étiquettes produits", "Product labels"));
    m_recherche->setIndication(selon("Produit, catégorie ou code", "Product, category, or code"));
    m_continuer->setText(selon("Configurer les étiquettes", "Configure labels"));
    m_continuer->setAccessibleName(m_continuer->text());
    afficherListe();
}

void EtiquettesProduitsPage::majBouton() {
    m_continuer->setEnabled(!m_chargement && !m_echec);
    m_continuer->setOccupe(m_enCours);
}

// The order of the tests matters: a reload with an empty model shows loading, not "Aucun
// produit.", and a failed read shows its error with the retry text.
void EtiquettesProduitsPage::afficherListe() {
    if (m_chargement)
        m_liste->afficherChargement();
    else if (m_echec)
        m_liste->afficherErreur(m_erreur, selon("Réessayer", "Retry"));
    else if (m_modele->rowCount() == 0)
        m_liste->afficherVide(selon("Aucun produit.", "No product."));
    else
        m_liste->afficherElements();
    majBouton();
}

void EtiquettesProduitsPage::charger() {
    m_chargement = true;
    m_echec = false;
    afficherListe();
    ProduitService& produits = m_services.produits;
    BackgroundTask::lancer<QList<Produit>>(
        this, [&produits] { return produits.recupererProduits(); },
        [this](const QList<Produit>& liste) {
            m_modele->setProduits(liste);
            // A reload keeps what is typed in the search field: the text is applied to the new
            // products before the list is shown again.
            m_modele->filtrer(m_recherche->text());
            m_chargement = false;
            afficherListe();
        },
        [this](std::exception_ptr erreur) {
            m_chargement = false;
            m_echec = true;
            m_erreur = BackgroundTask::message(erreur);
            afficherListe();
        });
}

void EtiquettesProduitsPage::continuer() {
    if (m_chargement || m_echec || m_enCours)
        return;
    // Ticked products that the search hides are part of the selection, so narrowing the search
    // does not drop them from the run.
    const QList<QPair<Produit, int>> choisis = m_modele->selection();
    if (choisis.isEmpty()) {
        MessageBar::show(this, QStringLiteral("Sélectionnez au moins un produit."), MessageBar::Kind::Error);
        return;
    }
    m_enCours = true;
    majBouton();
    CodeProduitService& codes = m_services.codes;
    const auto fin = [this] {
        m_enCours = false;
        majBouton();
    };
    BackgroundTask::lancer<QList<LigneEtiquetteProduit>>(
        this,
        [&codes, choisis] {
            QList<LigneEtiquetteProduit> lignes;
            for (const auto& [produit, quantite] : choisis) {
                const QList<CodeProduit> liste = codes.recupererCodesProduit(*produit.id, false);
                const CodeProduit* choisi = nullptr;
                // The main code wins wherever it stands in the list; otherwise the first code is
                // used. With codes A, B, C and B main, A is held first, then B replaces it and the
                // loop stops. choisi points into liste, so it is usable only within this pass of
                // the outer loop.
                for (const CodeProduit& c : liste) {
                    if (c.estPrincipal) {
                        choisi = &c;
                        break;
                    }
                    if (!choisi)
                        choisi = &c;
                }
                // One product without a code stops the whole run: the exception ends in the error
                // callback, which shows the message and pushes no page.
                if (!choisi)
                    throw StateError(produit.nom + QStringLiteral(" ne possède aucun code actif."));
                lignes << LigneEtiquetteProduit{produit, choisi->code, choisi->typeCode, quantite};
            }
            return lignes;
        },
        [this, fin](const QList<LigneEtiquetteProduit>& lignes) {
            // The busy state ends before the push, so the button is usable when the user comes
            // back to this page.
            fin();
            if (Navigator* navigateur = Navigator::of(this))
                navigateur->push(
                    new ConfigurerEtiquetteProduitPage(m_services, lignes, configurationDepart()));
        },
        [this, fin](std::exception_ptr erreur) {
            fin();
            MessageBar::show(this, BackgroundTask::message(erreur), MessageBar::Kind::Error);
        });
}

} // namespace zelvan
