/*
 * Builds the expiry alerts page: summary cards, search, filter chips and sort sit as headers above
 * a list of lots fed by one model. The charger method fetches the steering data in a background
 * task and stores it in m_pilotage; filtering, searching and sorting then work on that stored copy
 * without a new fetch. Changes of data, criteria, language or session all end in afficher, which
 * reads the permissions again and picks the loading, error, empty or filled state. The cards,
 * their text lines and the summary categories are matched by index, so their order must stay the
 * same everywhere.
 */
#include "stock/ui/alertes_peremption_page.h"

#include "core/horloge.h"
#include "security/auth_session_notifier.h"
#include "security/security_context_service.h"
#include "security/ui/permission_guard.h"
#include "stock/lot_service.h"
#include "stock/ui/affichage_lots.h"
#include "stock/ui/alertes_peremption_modele.h"
#include "stock/ui/detail_lot_page.h"
#include "stock/ui/pertes_stock_page.h"
#include "stock/ui/vue_icone_stock.h"
#include "ui/background_task.h"
#include "ui/forms/search_field.h"
#include "ui/forms/select_field.h"
#include "ui/layout/card.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/filter_chips.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/navigator.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {
// A category without its own case gets the crossed-out calendar through the default branch, so a
// newly added category compiles silently and shows that icon until a case is written for it.
Glyphes::Glyphe iconeSynthese(CategoriePeremption categorie) {
    switch (categorie) {
    case CategoriePeremption::expire:
        return Glyphes::Glyphe::ErreurContour;
    case CategoriePeremption::critique:
        return Glyphes::Glyphe::Minuteur;
    case CategoriePeremption::surveiller:
        return Glyphes::Glyphe::Alerte;
    case CategoriePeremption::moyenne:
        return Glyphes::Glyphe::CalendrierJours;
    default:
        return Glyphes::Glyphe::CalendrierBarre;
    }
}
} // namespace

// The widgets are created first, then the signals are connected, and the first load comes last,
// because afficher dereferences the cards, the search field and the list without null checks.
AlertesPeremptionPage::AlertesPeremptionPage(LotService& lots, PerteStockService& pertes,
                                             SecurityContextService& securite, Horloge& horloge,
                                             QWidget* parent)
    : Page(parent), m_lots(lots), m_pertes(pertes), m_securite(securite), m_horloge(horloge) {
    setObjectName(QStringLiteral("alertes-peremption-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_liste = new ModelCardListView;
    m_liste->setObjectName(QStringLiteral("expiry-list"));
    m_modele = new AlertesPeremptionModele(this);
    m_liste->setModele(m_modele);

    m_synthese = new QWidget;
    m_synthese->setObjectName(QStringLiteral("expiry-summary"));
    m_grille = new QGridLayout(m_synthese);
    m_grille->setContentsMargins(0, 0, 0, 0);
    m_grille->setSpacing(12);
    // One card is built per category, in the order of categoriesSynthese. carteSynthese,
    // textesSynthese and afficher use a position in that list as an index into m_cartes and
    // m_textes, so no category may be skipped here.
    for (const CategoriePeremption categorie : VuePeremption::categoriesSynthese()) {
        const QColor couleur = VuePeremption::couleur(categorie);
        auto* carte = new Card;
        carte->setObjectName(QStringLiteral("expiry-summary-%1").arg(static_cast<int>(categorie)));
        carte->setCouleurs(AffichageLots::attenuee(couleur, 0.08), Qt::transparent);
        carte->contenu()->setContentsMargins(14, 14, 14, 14);
        carte->contenu()->setSpacing(4);
        auto* entete = new QHBoxLayout;
        entete->setSpacing(7);
        auto* icone = new VueIconeStock(iconeSynthese(categorie), 20);
        icone->setCouleur(couleur);
        entete->addWidget(icone);
        auto* libelle = new StyledLabel(VuePeremption::libelleSynthese(categorie));
        libelle->setTaille(11, QFont::ExtraBold);
        entete->addWidget(libelle, 1);
        carte->contenu()->addLayout(entete);
        carte->contenu()->addSpacing(6);
        QList<StyledLabel*> textes;
        for (int i = 0; i < 3; ++i) {
            auto* texte = new StyledLabel;
            if (i == 0) {
                texte->setTaille(12, QFont::DemiBold);
            } else if (i == 2) {
                texte->setTaille(10.5, QFont::Bold);
            }
            carte->contenu()->addWidget(texte);
            textes << texte;
        }
        // The card is not in the grid yet; disposerSynthese puts it there once the number of
        // columns is known.
        m_cartes << carte;
        m_textes << textes;
    }
    m_liste->ajouterEntete(m_synthese);

    m_recherche = new SearchField;
    m_recherche->setObjectName(QStringLiteral("expiry-search"));
    m_liste->ajouterEntete(m_recherche);
    m_chips = new FilterChips(QStringLiteral("expiry-filter-"));
    m_chips->setObjectName(QStringLiteral("expiry-filter"));
    QList<QPair<QString, QVariant>> options;
    // The enum travels through the chips as an int inside a QVariant, and the valeurChoisie
    // handler casts it back. The sort field below uses the same round trip.
    for (const FiltrePeremption f : VuePeremption::filtres()) {
        options << qMakePair(VuePeremption::libelleFiltre(f), QVariant(static_cast<int>(f)));
    }
    m_chips->setOptions(options);
    m_chips->setValeur(static_cast<int>(m_filtre));
    m_liste->ajouterEntete(m_chips);
    m_champTri = new SelectField;
    m_champTri->setObjectName(QStringLiteral("expiry-sort"));
    m_champTri->setLibelle(QStringLiteral("Trier par"));
    QList<QPair<QString, QVariant>> tris;
    for (const TriPeremption t : VuePeremption::tris()) {
        tris << qMakePair(VuePeremption::libelleTri(t), QVariant(static_cast<int>(t)));
    }
    m_champTri->setOptions(tris);
    m_champTri->setValeur(static_cast<int>(m_tri));
    m_liste->ajouterEntete(m_champTri);
    m_cadre->setBody(m_liste);

    m_actionPertes =
        m_cadre->addAction(QStringLiteral("expiry-losses"), Glyphes::icone(Glyphes::Glyphe::Balai, Qt::white),
                           QStringLiteral("Pertes et destructions"), [this] { ouvrirPertes(); });
    // A session change can alter the finance permissions as well as access to losses, so the list
    // and the value lines are redrawn along with the button.
    const auto majAction = [this] {
        m_actionPertes->setVisible(m_securite.peut(QStringLiteral("pertes.voir")));
        afficher();
    };
    connect(&m_securite.session(), &AuthSessionNotifier::changed, this, majAction);
    m_actionPertes->setVisible(m_securite.peut(QStringLiteral("pertes.voir")));

    connect(m_recherche, &SearchField::texteModifie, this, [this] { afficher(); });
    connect(m_chips, &FilterChips::valeurChoisie, this,
            [this](const QVariant& v) { setFiltre(static_cast<FiltrePeremption>(v.toInt())); });
    connect(m_champTri, &SelectField::valeurChoisie, this, [this](const QVariant& v) {
        // An invalid QVariant would convert to 0 and be taken for a real sort value, so it is
        // ignored and the current sort stays.
        if (v.isValid()) {
            setTri(static_cast<TriPeremption>(v.toInt()));
        }
    });
    connect(m_liste, &ModelCardListView::reessayer, this, &AlertesPeremptionPage::charger);
    connect(m_liste, &ModelCardListView::carteActivee, this, &AlertesPeremptionPage::ouvrirDetail);
    // The key of the triggered action is dropped: an action on a card opens the detail, just as
    // activating the card does.
    connect(m_liste, &ModelCardListView::actionDeclenchee, this,
            [this](int ligne, const QString&) { ouvrirDetail(ligne); });

    layout->addWidget(new PermissionGuard(QStringLiteral("peremptions.voir"), m_cadre, m_securite));
    connectRetranslation();
    // This first call fills the grid: m_colonnes starts at 0, which matches no computed column
    // count, so the early return cannot apply.
    disposerSynthese();
    charger();
}

void AlertesPeremptionPage::retranslate() {
    m_cadre->setTitle(selon(QStringLiteral("Alertes de péremption"), QStringLiteral("Expiration alerts")));
    m_recherche->setIndication(selon(QStringLiteral("Rechercher un produit ou un lot"),
                                     QStringLiteral("Search for a product or batch")));
    afficher();
}

// Public because the page is also reloaded from outside the constructor: by the retry signal and
// on return from a lot's detail. Search text, filter and sort are left alone, so they apply again
// to the new data.
void AlertesPeremptionPage::charger() {
    m_chargement = true;
    m_erreur = false;
    afficher();
    // The work lambda binds the service itself and not the page, so fetching reads no page member.
    // Page state changes only in the two result callbacks, which lower m_chargement before calling
    // afficher; otherwise the loading state would stay on screen.
    BackgroundTask::lancer<PilotagePeremption>(
        this, [&lots = m_lots] { return lots.recupererPilotagePeremptions(); },
        [this](const PilotagePeremption& pilotage) {
            m_pilotage = pilotage;
            m_chargement = false;
            afficher();
        },
        [this](std::exception_ptr erreur) {
            m_erreur = true;
            m_raisonErreur = BackgroundTask::message(erreur);
            m_chargement = false;
            afficher();
        });
}

// Also sets the chips, so that a filter chosen by code and one chosen by a click leave the page in
// the same state.
void AlertesPeremptionPage::setFiltre(FiltrePeremption filtre) {
    m_filtre = filtre;
    m_chips->setValeur(static_cast<int>(filtre));
    afficher();
}

void AlertesPeremptionPage::setTri(TriPeremption tri) {
    m_tri = tri;
    m_champTri->setValeur(static_cast<int>(tri));
    afficher();
}

// Computed afresh at each call from the stored steering and the current criteria. Before the first
// successful load there is no steering, and the result is an empty list.
QList<LotPilotage> AlertesPeremptionPage::lotsAffiches() const {
    return m_pilotage ? VuePeremption::lotsAffiches(m_pilotage->lots, m_recherche->text(), m_filtre, m_tri)
                      : QList<LotPilotage>{};
}

// Returns null for a category that has no summary card, because indexOf then gives -1.
Card* AlertesPeremptionPage::carteSynthese(CategoriePeremption categorie) const {
    const int i = static_cast<int>(VuePeremption::categoriesSynthese().indexOf(categorie));
    return i < 0 ? nullptr : m_cartes.at(i);
}

QStringList AlertesPeremptionPage::textesSynthese(CategoriePeremption categorie) const {
    QStringList resultat;
    const int i = static_cast<int>(VuePeremption::categoriesSynthese().indexOf(categorie));
    if (i >= 0) {
        for (StyledLabel* texte : m_textes.at(i)) {
            // isVisibleTo asks whether the line would show if its card did. A value line hidden
            // for lack of permission is left out, while a page not yet on screen still returns its
            // texts.
            if (texte->isVisibleTo(m_cartes.at(i))) {
                resultat << texte->text();
            }
        }
    }
    return resultat;
}

QToolButton* AlertesPeremptionPage::actionPertes() const {
    return m_actionPertes && m_actionPertes->isVisibleTo(m_cadre) ? m_actionPertes : nullptr;
}

// Draws the whole page from the members and can be called at any time after construction. Loading
// is tested before error, and both return early, so the lots reach the model only after a
// successful load.
void AlertesPeremptionPage::afficher() {
    const bool voitValeur = m_securite.peut(QStringLiteral("finances.valeur_stock"));
    const bool voitPrix = m_securite.peut(QStringLiteral("finances.prix_achat"));
    const QList<CategoriePeremption> categories = VuePeremption::categoriesSynthese();
    for (int i = 0; i < categories.size(); ++i) {
        // Without usable data the cards get a default synthesis; they are hidden in that case by
        // the setVisible call after the loop.
        const SynthesePeremption s =
            m_pilotage && !m_erreur ? m_pilotage->synthese(categories[i]) : SynthesePeremption{};
        m_textes[i][0]->setText(VuePeremption::nombreLots(s.nombreLots));
        m_textes[i][1]->setText(selon(QStringLiteral("Quantité : "), QStringLiteral("Quantity: ")) +
                                AffichageLots::quantite(s.quantite));
        m_textes[i][2]->setText(QStringLiteral("Valeur : ") + AffichageLots::montant(s.valeur));
        m_textes[i][2]->setVisible(voitValeur);
    }
    m_synthese->setVisible(!m_chargement && !m_erreur);
    if (m_chargement) {
        m_liste->afficherChargement();
        return;
    }
    if (m_erreur) {
        // The last steering is not shown while the error is.
        m_modele->remplacer({}, voitPrix, voitValeur);
        m_liste->afficherErreur(
            avecRaison(QStringLiteral("Impossible de charger les alertes de péremption."), m_raisonErreur),
            selon(QStringLiteral("Réessayer"), QStringLiteral("Retry")));
        return;
    }
    m_modele->remplacer(lotsAffiches(), voitPrix, voitValeur);
    // Zero rows covers both an establishment without lots and criteria that exclude them all; the
    // same message serves for both.
    if (m_modele->rowCount() == 0) {
        m_liste->afficherVide(selon(QStringLiteral("Aucun lot ne correspond aux critères."),
                                    QStringLiteral("No batch matches the criteria.")));
    } else {
        m_liste->afficherElements();
    }
}

void AlertesPeremptionPage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    disposerSynthese();
}

// Spreads the cards over three columns from 720 pixels, two from 430, otherwise one. Going from
// 800 to 900 pixels keeps three columns and returns early, so most resize steps leave the grid
// untouched.
void AlertesPeremptionPage::disposerSynthese() {
    const int largeur = width();
    const int colonnes = largeur >= 720 ? 3 : largeur >= 430 ? 2 : 1;
    if (colonnes == m_colonnes) {
        return;
    }
    m_colonnes = colonnes;
    // The cards leave their old cells before being placed again. On the first pass they are in no
    // cell and this does nothing.
    for (Card* carte : m_cartes) {
        m_grille->removeWidget(carte);
    }
    for (int i = 0; i < m_cartes.size(); ++i) {
        // Row by row: with 3 columns, card 4 goes to row 1, column 1; with 2 columns it goes to
        // row 2, column 0.
        m_grille->addWidget(m_cartes[i], i / colonnes, i % colonnes);
    }
    // Goes over all three possible columns, so that after shrinking from 3 to 2 the third one
    // loses its stretch and takes no share of the width.
    for (int c = 0; c < 3; ++c) {
        m_grille->setColumnStretch(c, c < colonnes ? 1 : 0);
    }
}

void AlertesPeremptionPage::ouvrirDetail(int ligne) {
    // The bounds are tested first because at() requires a valid index. A lot without an id cannot
    // be looked up by the detail page, so it opens nothing.
    if (ligne < 0 || ligne >= m_modele->rowCount() || !m_modele->lots().at(ligne).lot.id) {
        return;
    }
    Navigator* navigateur = Navigator::of(this);
    if (!navigateur) {
        return;
    }
    // The detail may close after this page has been destroyed; the QPointer is then null and the
    // reload is skipped. Otherwise the reload happens whatever the result, since the lot may have
    // been changed there.
    QPointer<AlertesPeremptionPage> pageVivante(this);
    navigateur->push(
        new DetailLotPage(*m_modele->lots().at(ligne).lot.id, m_lots, m_pertes, m_securite, m_horloge),
        [pageVivante](const QVariant&) {
            if (pageVivante) {
                pageVivante->charger();
            }
        });
}

void AlertesPeremptionPage::ouvrirPertes() {
    // Checked again here because the method is public and can be called without the button, whose
    // visibility is the other check.
    if (!m_securite.peut(QStringLiteral("pertes.voir"))) {
        return;
    }
    if (Navigator* navigateur = Navigator::of(this)) {
        navigateur->push(new PertesStockPage(m_pertes, m_securite));
    }
}

} // namespace zelvan
