/*
 * Shows the products a purchase can pick from, filtered by the search text, and signals the page
 * when one is added, a scan is wanted or a load should be retried. The page calls
 * afficherChargement before reading and setProduits with the result; this view reads nothing
 * itself. m_chargement and m_echec record where the load stands, and afficherListe chooses between
 * error, rows and the two empty messages from them and from the model. While a load runs, the
 * other methods avoid afficherListe so that the loading display stays.
 */
#include "purchasing/ui/produits_achat_vue.h"

#include "purchasing/ui/produits_achat_modele.h"
#include "ui/forms/form_style.h"
#include "ui/forms/search_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/page.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace zelvan {

// The list starts in its loading display, which matches the initial value of m_chargement; the
// view stays so until the first setProduits. Texts come with retranslate.
ProduitsAchatVue::ProduitsAchatVue(QWidget* parent) : QWidget(parent) {
    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(8);
    auto* ligneRecherche = new QHBoxLayout;
    m_recherche = new SearchField;
    m_recherche->setObjectName(QStringLiteral("achat-recherche"));
    connect(m_recherche, &SearchField::texteModifie, this, &ProduitsAchatVue::filtrer);
    ligneRecherche->addWidget(m_recherche, 1);
    m_camera = new QToolButton;
    m_camera->setObjectName(QStringLiteral("achat-scanner"));
    m_camera->setIcon(Glyphes::icone(Glyphes::Glyphe::Scanner, QColor::fromRgb(ModuleTheme::primary)));
    m_camera->setIconSize(QSize(22, 22));
    m_camera->setAutoRaise(true);
    m_camera->setFocusPolicy(Qt::StrongFocus);
    connect(m_camera, &QToolButton::clicked, this, &ProduitsAchatVue::scanDemande);
    ligneRecherche->addWidget(m_camera);
    colonne->addLayout(ligneRecherche);
    m_nouveauProduit = new ZelvanButton(ZelvanButton::Genre::Contour);
    m_nouveauProduit->setObjectName(QStringLiteral("achat-nouveau-produit"));
    m_nouveauProduit->setIcone(Glyphes::Glyphe::AjoutBoite);
    connect(m_nouveauProduit, &QPushButton::clicked, this, &ProduitsAchatVue::nouveauProduitDemande);
    colonne->addWidget(m_nouveauProduit, 0, Qt::AlignLeft);
    m_titre = new QLabel;
    m_titre->setObjectName(QStringLiteral("achat-titre-produits"));
    m_titre->setTextFormat(Qt::PlainText);
    FormStyle::appliquerPolice(m_titre, 10, QFont::Bold);
    FormStyle::appliquerCouleurTexte(m_titre, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    colonne->addWidget(m_titre);
    m_liste = new ModelCardListView(900);
    m_liste->setObjectName(QStringLiteral("achat-produits"));
    m_modele = new ProduitsAchatModele(this);
    m_liste->setModele(m_modele);
    m_liste->afficherChargement();
    // The row is checked against the current count because produit(ligne) needs a valid row, and
    // filtering can shorten the list. Other action ids are ignored.
    connect(m_liste, &ModelCardListView::actionDeclenchee, this, [this](int ligne, const QString& id) {
        if (id == ProduitsAchatModele::idAjouter() && ligne >= 0 && ligne < m_modele->rowCount()) {
            emit produitChoisi(m_modele->produit(ligne));
        }
    });
    connect(m_liste, &ModelCardListView::reessayer, this, &ProduitsAchatVue::reessayer);
    colonne->addWidget(m_liste, 1);
}

void ProduitsAchatVue::retranslate() {
    m_recherche->setIndication(QStringLiteral("Nom, code-barres ou QR Code"));
    m_camera->setToolTip(Page::selon("Scanner un code", "Scan a code"));
    m_camera->setAccessibleName(m_camera->toolTip());
    m_nouveauProduit->setText(Page::selon("Nouveau produit", "New product"));
    m_nouveauProduit->setAccessibleName(m_nouveauProduit->text());
    m_titre->setText(QStringLiteral("PRODUITS"));
    // The label of the add button is chosen when the model describes a row, so a repaint is asked
    // for to bring in the new language.
    m_liste->update();
    // During a load the model may still be empty, and redrawing would replace the loading display
    // with "no product yet".
    if (!m_chargement)
        afficherListe();
}

void ProduitsAchatVue::afficherChargement() {
    m_chargement = true;
    m_liste->afficherChargement();
}

// A failure is recognised by a non-empty sentence, and an empty one clears the previous error. The
// flag and the sentence are set before afficherListe, which depends on the sentence.
void ProduitsAchatVue::setProduits(const QList<Produit>& produits, const QString& echec) {
    m_chargement = false;
    m_echec = echec;
    m_modele->setProduits(produits);
    // The search text outlives a reload, including what was typed while waiting, so it is applied
    // to the new products. After a failure the filter is emptied.
    m_modele->appliquerFiltres(echec.isEmpty() ? m_recherche->text() : QString(), FiltreProduit::tous);
    afficherListe();
}

// The filter reaches the model even during a load, but the display waits for setProduits.
void ProduitsAchatVue::filtrer(const QString& texte) {
    m_modele->appliquerFiltres(texte, FiltreProduit::tous);
    if (!m_chargement) {
        afficherListe();
    }
}

void ProduitsAchatVue::setModifiable(bool modifiable) {
    m_nouveauProduit->setEnabled(modifiable);
}

// The order of the tests matters. An error comes first, since a failed load also leaves no rows
// and would otherwise pass for an empty catalogue. With no row left, the unfiltered list settles
// the message: 40 products and no match give "No product found", while 0 products invite the user
// to create one.
void ProduitsAchatVue::afficherListe() {
    if (!m_echec.isEmpty()) {
        m_liste->afficherErreur(
            Page::selon("Impossible de charger les produits.", "Unable to load the products.") +
                QLatin1Char(' ') + m_echec,
            Page::selon("Réessayer", "Retry"));
    } else if (m_modele->rowCount() > 0) {
        m_liste->afficherElements();
    } else if (m_modele->produits().isEmpty()) {
        m_liste->afficherVide(
            Page::selon("Aucun produit pour l’instant : créez-en un avec « Nouveau produit ».",
                        "No product yet: create one with “New product”."));
    } else {
        m_liste->afficherVide(Page::selon("Aucun produit trouvé.", "No product found."));
    }
}

} // namespace zelvan
