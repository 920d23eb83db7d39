/*
 * Loads the valuation of the stock in a background task and shows it as a summary, one card per
 * category and a list of products. charger() has the task fetch the analysis and fold its
 * searchable text, then stores both, raises m_generation and redraws. Each setter records its
 * choice and calls afficher(), which picks loading, error, empty or content; for the content it
 * runs recalculerSiBesoin() before remplirModele(), whose expanded rows come from m_filtres. The
 * keys m_cle and m_cleModele decide whether filtering and rows are redone, so a new input to
 * either must join its key.
 */
#include "reports/ui/valorisation_stock_page.h"

#include "catalogue/produit_service.h"
#include "core/app_settings_service.h"
#include "core/texte_recherche.h"
#include "reports/ui/colonne_defilante.h"
#include "reports/ui/modele_lignes_calculees.h"
#include "security/ui/permission_guard.h"
#include "ui/background_task.h"
#include "ui/feedback/linear_progress_bar.h"
#include "ui/forms/search_field.h"
#include "ui/forms/select_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace zelvan {

namespace {
// The integer part grouped by three from the right with spaces, its sign kept.
QString grouperEntier(double valeur) {
    // The sign is read after rounding: -0.4 rounds to minus zero, which is not below zero, so it
    // prints as 0 and not as -0.
    const double arrondi = std::round(valeur);
    const bool negatif = arrondi < 0;
    // The sign stays out of the digits while they are grouped; with it, -123456 would count seven
    // characters and come out as "- 123 456".
    QString chiffres = QString::number(std::fabs(arrondi), 'f', 0);
    // Going from right to left keeps the positions still to come valid, since an insertion shifts
    // only what follows it. For 1234567 the spaces go in at 4, then at 1, which gives 1 234 567;
    // three digits or fewer never enter the loop.
    for (qsizetype i = chiffres.size() - 3; i > 0; i -= 3) {
        chiffres.insert(i, QLatin1Char(' '));
    }
    return negatif ? QStringLiteral("-") + chiffres : chiffres;
}

// What the background task hands to the window in one piece: the folded text and its starts
// describe this very analysis, so the three must be stored together.
struct ValorisationChargee {
    AnalyseValorisationStock analyse;
    QString devise;
    // Each product's name and category folded, in the analysis's order, as one text; where
    // each product's part of it starts.
    QString textePlie;
    // One entry per product and strictly increasing, since a part holds at least its two
    // separators; the binary search in recalculerSiBesoin() depends on that order.
    QList<qsizetype> debutsPlies;
};

// Closes each folded field of the search text: a control character that no search typed in a
// line holds, so that a match never runs from one field into the next.
constexpr QChar separateurPlie(0x1F);

SegmentCarte segmentValo(const QString& texte, QRgb couleur = ModuleTheme::onSurfaceVariant,
                         bool gras = false) {
    SegmentCarte s;
    s.texte = texte;
    s.couleur = QColor::fromRgb(couleur);
    s.gras = gras;
    return s;
}

// Tells whether a comes strictly before b. Equal keys give false both ways, as the standard sorts
// require, and the stable sorts then leave such products in their incoming order.
bool avant(const ValorisationProduit& a, const ValorisationProduit& b, ValorisationStockPage::Tri tri) {
    using T = ValorisationStockPage::Tri;
    switch (tri) {
    case T::valeurDecroissante:
        return a.valeur > b.valeur;
    case T::valeurCroissante:
        return a.valeur < b.valeur;
    case T::nom:
        // By character code of the lower-cased names: accented letters come after z.
        return a.nom.toLower() < b.nom.toLower();
    case T::stockDecroissant:
        // Leaves the switch for the return below, so that the function ends with a value on every
        // path.
        break;
    }
    return a.stock > b.stock;
}

// Applies the filters of filtrer() to one product; plie must already be folded, because only the
// product's own texts are folded here. The category is compared first and exactly, which spares
// the folding for products of other categories.
bool retenu(const ValorisationProduit& p, const QString& plie, const std::optional<QString>& categorie) {
    if (categorie && p.categorie != *categorie) {
        return false;
    }
    return plie.isEmpty() || TexteRecherche::plier(p.nom).contains(plie) ||
           TexteRecherche::plier(p.categorie).contains(plie);
}
} // namespace

ValorisationStockPage::ValorisationStockPage(ProduitService& produits, AppSettingsService& reglages,
                                             SecurityContextService& securite, QWidget* parent)
    : Page(parent), m_produits(produits), m_reglages(reglages), m_securite(securite) {
    setObjectName(QStringLiteral("valorisation-stock-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    // The frame under its guard and the column in the frame before anything fills them: each
    // part then joins the styled tree once, instead of the whole tree being restyled when it
    // moves under a new parent.
    layout->addWidget(new PermissionGuard(QStringLiteral("finances.valeur_stock"), m_cadre, m_securite));
    // The column and the list take the same width argument, 920, so change both together.
    m_colonne = new ColonneDefilante(920);
    m_cadre->setBody(m_colonne);
    m_liste = new ModelCardListView(920);
    m_liste->setObjectName(QStringLiteral("valuation-list"));
    m_modele = new ModeleLignesCalculees(this);
    m_liste->setModele(m_modele);

    m_barre = new LinearProgressBar;
    m_barre->setObjectName(QStringLiteral("valuation-progress"));
    m_barre->hide();
    m_colonne->ajouter(m_barre);

    m_contenu = new QWidget;
    m_contenu->setObjectName(QStringLiteral("valuation-content"));
    auto* colonne = new QVBoxLayout(m_contenu);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(12);
    m_synthese = new Card;
    m_synthese->setObjectName(QStringLiteral("valuation-summary"));
    m_synthese->setCouleurs(QColor::fromRgb(ModuleTheme::primary), Qt::transparent);
    m_synthese->contenu()->setContentsMargins(20, 18, 20, 18);
    // The order in which labels join m_textesSynthese is a contract with afficher(), which fills
    // them by index: this loop adds 0, the caption, and 1, the total.
    for (int i = 0; i < 2; ++i) {
        auto* l = new StyledLabel;
        l->setCouleurFixe(Qt::white);
        l->setTaille(i == 0 ? 11 : 22, i == 0 ? QFont::DemiBold : QFont::Bold);
        m_synthese->contenu()->addWidget(l);
        m_textesSynthese << l;
    }
    auto* indicateurs = new QHBoxLayout;
    indicateurs->setSpacing(16);
    // Adds three pairs, the figure before its caption: 2 and 3, 4 and 5, 6 and 7. A label inserted
    // earlier would shift the texts that afficher() writes.
    for (int i = 0; i < 3; ++i) {
        auto* bloc = new QVBoxLayout;
        bloc->setSpacing(2);
        auto* valeur = new StyledLabel;
        valeur->setCouleurFixe(Qt::white);
        valeur->setTaille(14, QFont::Bold);
        auto* libelle = new StyledLabel;
        libelle->setCouleurFixe(QColor(255, 255, 255, 210));
        libelle->setTaille(9.5);
        bloc->addWidget(valeur);
        bloc->addWidget(libelle);
        indicateurs->addLayout(bloc, 1);
        m_textesSynthese << valeur << libelle;
    }
    m_synthese->contenu()->addLayout(indicateurs);
    colonne->addWidget(m_synthese);

    m_titreCategories = new StyledLabel;
    m_titreCategories->setTaille(14, QFont::Bold);
    colonne->addWidget(m_titreCategories);
    m_categories = new QWidget;
    m_categories->setObjectName(QStringLiteral("valuation-categories"));
    m_colonneCategories = new QVBoxLayout(m_categories);
    m_colonneCategories->setContentsMargins(0, 0, 0, 0);
    m_colonneCategories->setSpacing(8);
    colonne->addWidget(m_categories);

    auto* enteteProduits = new QHBoxLayout;
    m_titreProduits = new StyledLabel;
    m_titreProduits->setObjectName(QStringLiteral("valuation-products-title"));
    m_titreProduits->setTaille(14, QFont::Bold);
    enteteProduits->addWidget(m_titreProduits, 1);
    m_boutonProduits = new ZelvanButton(ZelvanButton::Genre::Texte);
    m_boutonProduits->setObjectName(QStringLiteral("valuation-toggle-products"));
    enteteProduits->addWidget(m_boutonProduits);
    colonne->addLayout(enteteProduits);

    m_filtresWidget = new QWidget;
    m_filtresWidget->setObjectName(QStringLiteral("valuation-filters"));
    auto* filtres = new QVBoxLayout(m_filtresWidget);
    filtres->setContentsMargins(0, 0, 0, 0);
    filtres->setSpacing(8);
    m_recherche = new SearchField;
    m_recherche->setObjectName(QStringLiteral("valuation-search"));
    filtres->addWidget(m_recherche);
    auto* selecteurs = new QHBoxLayout;
    selecteurs->setSpacing(12);
    m_champCategorie = new SelectField;
    m_champCategorie->setObjectName(QStringLiteral("valuation-category"));
    m_champTri = new SelectField;
    m_champTri->setObjectName(QStringLiteral("valuation-sort"));
    selecteurs->addWidget(m_champCategorie, 1);
    selecteurs->addWidget(m_champTri, 1);
    filtres->addLayout(selecteurs);
    m_filtresWidget->hide();
    colonne->addWidget(m_filtresWidget);
    m_aucunFiltre = new StyledLabel(QString(), StyledLabel::Role::Secondaire);
    m_aucunFiltre->setObjectName(QStringLiteral("valuation-no-match"));
    m_aucunFiltre->setAlignment(Qt::AlignCenter);
    m_aucunFiltre->hide();
    colonne->addWidget(m_aucunFiltre);
    // Hidden until a load succeeds with at least one product; afficher() is what shows it again.
    m_contenu->hide();
    m_colonne->ajouter(m_contenu);
    m_colonne->ajouterListe(m_liste);

    m_actualiser = m_cadre->addAction(QStringLiteral("valuation-refresh"),
                                      Glyphes::icone(Glyphes::Glyphe::Actualiser, Qt::white),
                                      QStringLiteral("Actualiser"), [this] { charger(); });
    connect(m_boutonProduits, &QAbstractButton::clicked, this, [this] { basculerProduits(); });
    connect(m_recherche, &SearchField::texteModifie, this, [this](const QString& t) { setRecherche(t); });
    connect(m_champCategorie, &SelectField::valeurChoisie, this, [this](const QVariant& v) {
        // The "all categories" option carries a null string, which becomes no filter here; a
        // category's option carries its own name.
        setCategorie(v.isValid() && !v.toString().isNull() ? std::optional<QString>(v.toString())
                                                           : std::nullopt);
    });
    connect(m_champTri, &SelectField::valeurChoisie, this, [this](const QVariant& v) {
        if (v.isValid()) {
            // The options carry the enum's integer value, set in retranslate(), so the cast back
            // yields one of the four sorts.
            setTri(static_cast<Tri>(v.toInt()));
        }
    });
    connect(m_liste, &ModelCardListView::reessayer, this, &ValorisationStockPage::charger);

    connectRetranslation();
    // Comes last because charger() calls afficher() at once, which already uses the content, the
    // list and the refresh button.
    charger();
}

QString ValorisationStockPage::libelleTri(Tri tri) {
    switch (tri) {
    case Tri::valeurDecroissante:
        return selon("Valeur décroissante", "Value descending");
    case Tri::valeurCroissante:
        return selon("Valeur croissante", "Value ascending");
    case Tri::nom:
        return selon("Nom A-Z", "Name A-Z");
    case Tri::stockDecroissant:
        break;
    }
    return selon("Stock décroissant", "Stock descending");
}

// Formats an amount for display only, without decimals: 1234.5 with FCFA gives "1 235 FCFA".
QString ValorisationStockPage::montant(double valeur, const QString& devise) {
    return grouperEntier(valeur) + QLatin1Char(' ') + devise;
}

QString ValorisationStockPage::unites(double quantite) {
    return grouperEntier(quantite);
}

// Works on its arguments alone and leaves the page's state untouched. Unlike recalculerSiBesoin(),
// it folds the names at each call and sorts for all four orders, as it assumes nothing about the
// order of the list it receives.
QList<ValorisationProduit> ValorisationStockPage::filtrer(const QList<ValorisationProduit>& produits,
                                                          const QString& recherche,
                                                          const std::optional<QString>& categorie, Tri tri) {
    const QString plie = TexteRecherche::plier(recherche.trimmed());
    QList<ValorisationProduit> r;
    for (const ValorisationProduit& p : produits) {
        if (retenu(p, plie, categorie)) {
            r << p;
        }
    }
    // Stable, so that products with equal keys keep the order of the input list.
    std::stable_sort(r.begin(), r.end(), [tri](const ValorisationProduit& a, const ValorisationProduit& b) {
        return avant(a, b, tri);
    });
    return r;
}

void ValorisationStockPage::retranslate() {
    m_cadre->setTitle(selon("Valorisation du stock", "Inventory valuation"));
    if (m_actualiser) {
        m_actualiser->setToolTip(selon("Actualiser", "Refresh"));
        m_actualiser->setAccessibleName(m_actualiser->toolTip());
    }
    m_recherche->setIndication(
        selon("Rechercher un produit ou une catégorie", "Search for a product or category"));
    m_recherche->lineEdit()->setAccessibleName(m_recherche->lineEdit()->placeholderText());
    m_champCategorie->setLibelle(selon("Catégorie", "Category"));
    m_champTri->setLibelle(selon("Trier par", "Sort by"));
    QList<QPair<QString, QVariant>> tris;
    for (const Tri t : {Tri::valeurDecroissante, Tri::valeurCroissante, Tri::nom, Tri::stockDecroissant}) {
        tris << qMakePair(libelleTri(t), QVariant(static_cast<int>(t)));
    }
    m_champTri->setOptions(tris);
    // The selection is stated again from m_tri after the options are replaced, so that the field
    // and the list agree after a change of language.
    m_champTri->setValeur(static_cast<int>(m_tri));
    m_titreCategories->setText(selon("Valorisation par catégorie", "Valuation by category"));
    m_aucunFiltre->setText(
        selon("Aucun produit ne correspond aux filtres.", "No product matches the filters."));
    // The cards and the category options hold translated words fixed when they are built, so a
    // change of language rebuilds them; afficher() then redoes the summary, and the language held
    // in m_cleModele makes the rows follow.
    remplirCategories();
    afficher();
}

// Shows the loading state, then runs the task. The analysis of the previous load stays in
// m_analyse until a new one succeeds; afficher() hides it meanwhile by testing m_chargement and
// m_erreur first.
void ValorisationStockPage::charger() {
    m_chargement = true;
    m_erreur.reset();
    afficher();
    // The work captures the two services by reference and not the page, so it touches no member or
    // widget; the services must stay alive until it ends. Only the two handlers below change the
    // page.
    BackgroundTask::lancer<ValorisationChargee>(
        this,
        [&produits = m_produits, &reglages = m_reglages] {
            ValorisationChargee r;
            r.analyse = produits.recupererAnalyseValorisationStock();
            r.devise = reglages.chargerDevise();
            // Folded here, off the window's thread: on a large catalogue folding every name
            // would hold the window for several frames.
            r.debutsPlies.reserve(r.analyse.produits.size());
            for (const ValorisationProduit& p : r.analyse.produits) {
                // The start is noted before the product's text is appended. With "riz" in
                // "cereales", then "sel" in "epices", the first part takes 3 + 1 + 8 + 1 = 13
                // characters, so the starts are 0 and 13 and the text ends at 24.
                r.debutsPlies << r.textePlie.size();
                r.textePlie += TexteRecherche::plier(p.nom);
                r.textePlie += separateurPlie;
                r.textePlie += TexteRecherche::plier(p.categorie);
                r.textePlie += separateurPlie;
            }
            r.textePlie.squeeze();
            return r;
        },
        [this](const ValorisationChargee& r) {
            m_analyse = r.analyse;
            // A blank currency setting falls back to FCFA, so that an amount never ends with a
            // bare space.
            m_devise = r.devise.trimmed().isEmpty() ? QStringLiteral("FCFA") : r.devise.trimmed();
            m_chargement = false;
            // Makes both keys stale, so the filtered list and the rows are rebuilt even when the
            // search, category and sort have not moved.
            ++m_generation;
            // The names are folded once per load; a keystroke compares the folded texts only.
            m_textePlie = r.textePlie;
            m_debutsPlies = r.debutsPlies;
            // A category absent from the new analysis is dropped before the options are rebuilt;
            // kept, it would filter out every product while no longer being offered in the field.
            if (m_categorie) {
                const bool existe =
                    std::any_of(r.analyse.categories.begin(), r.analyse.categories.end(),
                                [this](const ValorisationCategorie& c) { return c.nom == *m_categorie; });
                if (!existe) {
                    m_categorie.reset();
                }
            }
            remplirCategories();
            afficher();
        },
        [this](std::exception_ptr e) {
            // The flag must fall before afficher() runs, since loading is tested before the error
            // and would hide the message.
            m_chargement = false;
            m_erreur = selon("Impossible de charger la valorisation : ", "Unable to load valuation: ") +
                       BackgroundTask::message(e);
            afficher();
        });
}

// Serves both typing and calls from code. The field is written only when its text differs, so a
// keystroke coming back through texteModifie does not rewrite the field being typed in.
void ValorisationStockPage::setRecherche(const QString& texte) {
    m_texteRecherche = texte;
    if (m_recherche->text() != texte) {
        m_recherche->setText(texte);
    }
    afficher();
}

void ValorisationStockPage::setCategorie(const std::optional<QString>& categorie) {
    m_categorie = categorie;
    // No category is shown through the null string, the same value as the first option built in
    // remplirCategories().
    m_champCategorie->setValeur(categorie ? QVariant(*categorie) : QVariant(QString()));
    afficher();
}

void ValorisationStockPage::setTri(Tri tri) {
    m_tri = tri;
    m_champTri->setValeur(static_cast<int>(tri));
    afficher();
}

// Collapsing keeps the search, category and sort: they stop applying to the ten rows shown and
// take effect again on expanding, without a new computation if nothing changed.
void ValorisationStockPage::basculerProduits() {
    m_tous = !m_tous;
    afficher();
}

// Same order as m_textesSynthese: the caption and the total, then each figure followed by its
// caption.
QStringList ValorisationStockPage::textesSynthese() const {
    QStringList r;
    for (const StyledLabel* l : m_textesSynthese) {
        r << l->text();
    }
    return r;
}

// Rebuilds the category cards and the filter's options from the analysis. It runs after a load and
// after a change of language, so m_analyse may still be empty here.
void ValorisationStockPage::remplirCategories() {
    // Deleting a widget also takes it out of its layout, so the column needs no clean-up; the list
    // is cleared right after because its pointers are no longer valid.
    qDeleteAll(m_cartesCategories);
    m_cartesCategories.clear();
    QList<QPair<QString, QVariant>> options;
    options << qMakePair(selon("Toutes les catégories", "All categories"), QVariant(QString()));
    // Before the first successful load the field offers only the "all categories" option.
    if (!m_analyse) {
        m_champCategorie->setOptions(options);
        return;
    }
    const bool fr = francais();
    for (const ValorisationCategorie& c : m_analyse->categories) {
        options << qMakePair(c.nom, QVariant(c.nom));
        auto* carte = new Card;
        carte->setObjectName(QStringLiteral("valuation-category-card"));
        carte->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
        carte->contenu()->setContentsMargins(16, 12, 16, 12);
        carte->contenu()->setSpacing(2);
        auto* ligne = new QHBoxLayout;
        auto* textes = new QVBoxLayout;
        textes->setSpacing(2);
        auto* nom = new StyledLabel(c.nom);
        nom->setTaille(11.5, QFont::Bold);
        // Forces plain text, so that a category name containing markup is shown as typed instead
        // of being interpreted.
        nom->setTextFormat(Qt::PlainText);
        textes->addWidget(nom);
        const QString nombre = c.nombreProduits == 0 ? selon("Aucun produit", "No products")
                               : c.nombreProduits == 1
                                   ? selon("1 produit", "1 product")
                                   : QString::number(c.nombreProduits) +
                                         (fr ? QStringLiteral(" produits") : QStringLiteral(" products"));
        auto* detail = new StyledLabel(nombre + QStringLiteral(" • ") + unites(c.quantite) +
                                           (fr ? QStringLiteral(" unité(s)") : QStringLiteral(" unit(s)")),
                                       StyledLabel::Role::Secondaire);
        textes->addWidget(detail);
        // Rounded to one decimal through tenths: 12.34 becomes 123.4, then 123, then 12.3. The
        // format keeps the decimal of a round share, as in 25.0.
        const QString part = QString::number(std::round(c.pourcentage * 10.0) / 10.0, 'f', 1);
        auto* partLabel = new StyledLabel(
            part + (fr ? QStringLiteral(" % de la valeur totale") : QStringLiteral("% of total value")),
            StyledLabel::Role::Secondaire);
        textes->addWidget(partLabel);
        ligne->addLayout(textes, 1);
        auto* valeur = new StyledLabel(montant(c.valeur, m_devise), StyledLabel::Role::Primaire);
        valeur->setTaille(12, QFont::Bold);
        ligne->addWidget(valeur, 0, Qt::AlignRight | Qt::AlignVCenter);
        carte->contenu()->addLayout(ligne);
        carte->setAccessibleName(c.nom);
        m_colonneCategories->addWidget(carte);
        m_cartesCategories << carte;
    }
    m_champCategorie->setOptions(options);
    // Comes after setOptions(), so that the chosen category is already among the options when it
    // is selected.
    m_champCategorie->setValeur(m_categorie ? QVariant(*m_categorie) : QVariant(QString()));
}

// Brings m_filtres up to date with the load, search, category and sort, or returns at once when
// none has changed. afficher() calls it only for the expanded list, so changes made while
// collapsed are computed together at the next expansion.
void ValorisationStockPage::recalculerSiBesoin() {
    // The search enters the key trimmed and folded: typing a trailing space or changing a letter's
    // case yields the same key and costs no new filtering.
    const Cle cle{m_generation, TexteRecherche::plier(m_texteRecherche.trimmed()), m_categorie, m_tri};
    if (cle == m_cle) {
        return;
    }
    m_cle = cle;
    // This count is also part of m_cleModele, which is how a new filtering forces the rows to be
    // rebuilt.
    ++m_calculs;
    m_filtres.clear();
    if (!m_analyse) {
        return;
    }
    const QList<ValorisationProduit>& produits = m_analyse->produits;
    // Shared by both branches below, so the category filter is the same with or without a search.
    const auto retenir = [this](const ValorisationProduit& p) {
        if (!m_categorie || p.categorie == *m_categorie) {
            m_filtres << p;
        }
    };
    if (cle.recherche.isEmpty()) {
        m_filtres.reserve(produits.size());
        for (const ValorisationProduit& p : produits) {
            retenir(p);
        }
    } else if (!cle.recherche.contains(separateurPlie)) {
        // Each match names the product whose part holds it; the scan then goes on from the next
        // product's part, so that a product found in its name and its category counts once.
        const qsizetype n = std::min(produits.size(), m_debutsPlies.size());
        qsizetype depuis = 0;
        while (depuis < m_textePlie.size()) {
            const qsizetype trouve = m_textePlie.indexOf(cle.recherche, depuis);
            if (trouve < 0) {
                break;
            }
            // The product is the last one starting at or before the match. With starts 0 and 13, a
            // search for "ce" first matches at 4: the first start above it has index 1, so i is 0.
            // The scan resumes at 13, matches at 20, and i is 1.
            const qsizetype i = std::upper_bound(m_debutsPlies.begin(), m_debutsPlies.begin() + n, trouve) -
                                m_debutsPlies.begin() - 1;
            // With no product at all, i comes out as -1; the test leaves before the list is
            // indexed.
            if (i < 0 || i >= n) {
                break;
            }
            retenir(produits[i]);
            // After the last product the scan jumps to the end of the text, which stops the loop.
            depuis = i + 1 < n ? m_debutsPlies[i + 1] : m_textePlie.size();
        }
    }
    if (m_tri == Tri::nom) {
        // Lower-cased once per product rather than at every comparison.
        QList<QPair<QString, qsizetype>> noms;
        noms.reserve(m_filtres.size());
        for (qsizetype i = 0; i < m_filtres.size(); ++i) {
            noms << qMakePair(m_filtres[i].nom.toLower(), i);
        }
        std::stable_sort(noms.begin(), noms.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        QList<ValorisationProduit> tries;
        tries.reserve(m_filtres.size());
        for (const auto& n : noms) {
            tries << m_filtres[n.second];
        }
        m_filtres = std::move(tries);
    } else if (m_tri != Tri::valeurDecroissante) {
        const Tri tri = m_tri;
        std::stable_sort(
            m_filtres.begin(), m_filtres.end(),
            [tri](const ValorisationProduit& a, const ValorisationProduit& b) { return avant(a, b, tri); });
    }
    // The analysis comes highest value first: that order needs no sort.
}

// The collapsed list takes the first ten products of the analysis, or fewer if it has fewer, and
// ignores the search and filters. The expanded list is as fresh as the last recalculerSiBesoin().
QList<ValorisationProduit> ValorisationStockPage::produitsAffiches() const {
    if (!m_analyse) {
        return {};
    }
    return m_tous ? m_filtres : m_analyse->produits.mid(0, 10);
}

// Gives the list its row count and a function that builds row i. It must run after
// recalculerSiBesoin(), because the count and the expanded rows come from m_filtres.
void ValorisationStockPage::remplirModele() {
    if (!m_analyse) {
        m_modele->remplacer(0, {});
        // Back to a generation of -1, which no load ever has, so the next analysis cannot be taken
        // for rows already built.
        m_cleModele = CleModele{};
        return;
    }
    const bool fr = francais();
    const QString devise = m_devise;
    const bool tous = m_tous;
    // Nothing changed since the rows were handed to the list: a redraw keeps them as they are.
    const CleModele cle{m_generation, m_calculs, tous, fr};
    if (cle == m_cleModele) {
        return;
    }
    m_cleModele = cle;
    const int lignes = tous ? static_cast<int>(m_filtres.size())
                            : static_cast<int>(std::min<qsizetype>(10, m_analyse->produits.size()));
    // Language, currency and expansion are captured by value, while the products are read from the
    // page at each call; the source chosen here must therefore match the one that gave the row
    // count.
    m_modele->remplacer(lignes, [this, fr, devise, tous](int i) {
        const ValorisationProduit& p = tous ? m_filtres.at(i) : m_analyse->produits.at(i);
        ContenuCarte c;
        c.titre = p.nom;
        LigneCarte categorie;
        categorie.segments << segmentValo(p.categorie);
        LigneCarte stock;
        stock.segments << segmentValo((fr ? QStringLiteral("Stock : ") : QStringLiteral("Stock: ")) +
                                      unites(p.stock) +
                                      (fr ? QStringLiteral("  •  CMP : ") : QStringLiteral("  •  WAC: ")) +
                                      montant(p.prixAchat, devise));
        LigneCarte valeur;
        valeur.segments << segmentValo((fr ? QStringLiteral("Valeur : ") : QStringLiteral("Value: ")) +
                                           montant(p.valeur, devise),
                                       ModuleTheme::primary, true);
        c.lignes << categorie << stock << valeur;
        return c;
    });
}

// The single place that turns state into what is seen; methods that change state end by calling
// it. The order of the tests matters: loading hides an error, and an error hides the earlier
// analysis.
void ValorisationStockPage::afficher() {
    if (m_actualiser) {
        // Disabled during a load, so the button cannot start a second one over it.
        m_actualiser->setEnabled(!m_chargement);
    }
    if (m_chargement) {
        m_contenu->hide();
        m_liste->afficherChargement();
        return;
    }
    if (m_erreur) {
        // The analysis kept from before is not shown under a failure.
        m_contenu->hide();
        m_liste->afficherErreur(*m_erreur, selon("Réessayer", "Retry"));
        return;
    }
    if (!m_analyse || m_analyse->produits.isEmpty()) {
        m_contenu->hide();
        m_liste->afficherVide(selon("Aucun produit en stock à valoriser.", "No in-stock products to value."));
        return;
    }
    const AnalyseValorisationStock& a = *m_analyse;
    m_textesSynthese[0]->setText(selon("Valeur totale du stock", "Total stock value"));
    m_textesSynthese[1]->setText(montant(a.valeurTotale, m_devise));
    m_textesSynthese[2]->setText(QString::number(a.nombreProduits));
    m_textesSynthese[3]->setText(selon("Produits en stock", "Products in stock"));
    m_textesSynthese[4]->setText(QString::number(a.categories.size()));
    m_textesSynthese[5]->setText(selon("Catégories", "Categories"));
    m_textesSynthese[6]->setText(unites(a.quantiteTotale));
    m_textesSynthese[7]->setText(selon("Quantité disponible", "Available quantity"));
    m_titreProduits->setText(m_tous ? selon("Valorisation par produit", "Valuation by product")
                                    : selon("Produits les plus valorisés", "Top valued products"));
    m_boutonProduits->setText(m_tous ? selon("Réduire", "Collapse")
                                     : selon("Voir tous les produits", "View all products"));
    m_boutonProduits->setAccessibleName(m_boutonProduits->text());
    m_filtresWidget->setVisible(m_tous);
    if (m_tous) {
        // Must precede the two uses of m_filtres below, the "no match" text and the rows, which
        // would otherwise reflect the previous search.
        recalculerSiBesoin();
    }
    // The message belongs to the expanded list only: while collapsed, m_filtres may be empty
    // simply because it was never computed.
    m_aucunFiltre->setVisible(m_tous && m_filtres.isEmpty());
    remplirModele();
    m_contenu->show();
    m_liste->afficherElements();
}

} // namespace zelvan
