/*
 * Lists the recorded expenses and lets the user search them, reload them and open the page that
 * records a new one. charger() reads the list in the background into m_toutes,
 * appliquerRecherche() filters it into m_listees and the model, and afficher() brings the widgets
 * in line with the state. That state is not stored: etat() derives it from the loading flag, the
 * error and the two lists, so code that changes one of them must end with a call to afficher().
 * The search works on what was loaded and does not query the service again.
 */
#include "cash/ui/depenses_page.h"

#include "cash/depense_service.h"
#include "cash/recherche_depenses.h"
#include "cash/ui/ajouter_depense_page.h"
#include "cash/ui/depenses_modele.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "ui/background_task.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/search_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/navigator.h"
#include "ui/theme/icon_view.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;

Card* carte(const QString& nom) {
    auto* c = new Card;
    c->setObjectName(nom);
    c->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    c->contenu()->setContentsMargins(16, 14, 16, 14);
    c->contenu()->setSpacing(6);
    return c;
}
} // namespace

// The service, the authorizer and the clock are kept as references and must outlive the page. The
// clock is not read here; it is passed on to the entry page.
DepensesPage::DepensesPage(DepenseService& depenses, PermissionAuthorizer& autorisations, Horloge& horloge,
                           QWidget* parent)
    : Page(parent), m_depenses(depenses), m_autorisations(autorisations), m_horloge(horloge) {
    setObjectName(QStringLiteral("depenses-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_rafraichir =
        m_cadre->addAction(QStringLiteral("expenses-refresh"), Glyphes::icone(G::Actualiser, Qt::white),
                           QStringLiteral("Actualiser"), [this] { charger(); });

    m_liste = new ModelCardListView(860);
    m_liste->setObjectName(QStringLiteral("expenses-list"));
    m_modele = new DepensesModele(this);
    m_liste->setModele(m_modele);
    connect(m_liste, &ModelCardListView::reessayer, this, &DepensesPage::charger);
    connect(m_liste, &ModelCardListView::carteActivee, this, [this](int) {
        MessageBar::show(this, selon("Le détail de la dépense sera ajouté à la prochaine étape.",
                                     "Expense details will be added in a future update."));
    });

    auto* resume = carte(QStringLiteral("expenses-summary"));
    auto* ligne = new QHBoxLayout;
    ligne->setSpacing(14);
    auto* icone = new IconView(G::Portefeuille, 34);
    icone->setCouleur(QColor::fromRgb(ModuleTheme::primary));
    ligne->addWidget(icone, 0, Qt::AlignVCenter);
    auto* textes = new QVBoxLayout;
    textes->setSpacing(2);
    m_libelleTotal = new StyledLabel({}, StyledLabel::Role::Secondaire);
    m_libelleTotal->setObjectName(QStringLiteral("expenses-total-label"));
    m_total = new StyledLabel;
    m_total->setObjectName(QStringLiteral("expenses-total"));
    m_total->setTaille(22, QFont::Bold);
    m_total->setCouleurFixe(QColor::fromRgb(ModuleTheme::primary));
    m_compte = new StyledLabel({}, StyledLabel::Role::Secondaire);
    m_compte->setObjectName(QStringLiteral("expenses-count"));
    textes->addWidget(m_libelleTotal);
    textes->addWidget(m_total);
    textes->addWidget(m_compte);
    ligne->addLayout(textes, 1);
    resume->contenu()->addLayout(ligne);
    m_liste->ajouterEntete(resume);

    auto* barre = new QWidget;
    auto* hb = new QHBoxLayout(barre);
    hb->setContentsMargins(0, 0, 0, 0);
    m_recherche = new SearchField;
    m_recherche->setObjectName(QStringLiteral("expenses-search"));
    connect(m_recherche, &SearchField::texteModifie, this, [this] { appliquerRecherche(); });
    hb->addWidget(m_recherche, 1);
    m_effacer = new QToolButton;
    m_effacer->setObjectName(QStringLiteral("expenses-search-clear"));
    m_effacer->setAutoRaise(true);
    m_effacer->setIcon(Glyphes::icone(G::Fermer, QColor::fromRgb(ModuleTheme::onSurfaceVariant)));
    connect(m_effacer, &QToolButton::clicked, this, &DepensesPage::effacerRecherche);
    hb->addWidget(m_effacer);
    m_liste->ajouterEntete(barre);

    m_vide = carte(QStringLiteral("expenses-empty"));
    m_vide->contenu()->setContentsMargins(24, 28, 24, 28);
    auto* iconeVide = new IconView(G::Recu, 48);
    iconeVide->setCouleur(QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    m_vide->contenu()->addWidget(iconeVide, 0, Qt::AlignHCenter);
    m_videTitre = new StyledLabel;
    m_videTitre->setObjectName(QStringLiteral("expenses-empty-title"));
    m_videTitre->setTaille(13, QFont::DemiBold);
    m_videTitre->setAlignment(Qt::AlignHCenter);
    m_videTexte = new StyledLabel({}, StyledLabel::Role::Secondaire);
    m_videTexte->setAlignment(Qt::AlignHCenter);
    m_videTexte->setWordWrap(true);
    m_videBouton = new ZelvanButton(ZelvanButton::Genre::Plein);
    m_videBouton->setObjectName(QStringLiteral("expenses-empty-action"));
    // One button serves both empty states. It tests m_toutes as etat() does, so its action agrees
    // with the text afficher() gave it: nothing loaded means add an expense, while something
    // loaded but nothing listed means clear the search.
    connect(m_videBouton, &QPushButton::clicked, this, [this] {
        if (m_toutes.isEmpty())
            ouvrirAjouterDepense();
        else
            effacerRecherche();
    });
    m_vide->contenu()->addWidget(m_videTitre);
    m_vide->contenu()->addWidget(m_videTexte);
    m_vide->contenu()->addSpacing(6);
    m_vide->contenu()->addWidget(m_videBouton, 0, Qt::AlignHCenter);
    // The empty card is a header of the list, not a replacement for it, so the summary and the
    // search field stay in place while it shows.
    m_liste->ajouterEntete(m_vide);

    // The right is tested once, while the page is built. Without it m_nouvelle stays null, which
    // is why retranslate() checks the pointer before using it.
    if (peutCreer()) {
        m_nouvelle = new ZelvanButton(ZelvanButton::Genre::Plein);
        m_nouvelle->setObjectName(QStringLiteral("expenses-new"));
        m_nouvelle->setIcone(G::Plus);
        connect(m_nouvelle, &QPushButton::clicked, this, &DepensesPage::ouvrirAjouterDepense);
        m_nouvelle->setText(selon("Nouvelle dépense", "New expense"));
        m_cadre->setFloatingActionButton(m_nouvelle);
    }
    m_cadre->setBody(m_liste);
    layout->addWidget(m_cadre);
    // These two calls come last because retranslate() and afficher() use nearly every widget made
    // above, and most of those pointers have no default value in the class.
    connectRetranslation();
    charger();
}

// Either right is enough. Recording an expense has no right of its own here; it follows those of
// the cash receipts.
bool DepensesPage::peutCreer() const {
    return m_autorisations.peut(PermissionsApplication::recusCaisseCreer) ||
           m_autorisations.peut(PermissionsApplication::recusCaisseValiderSortie);
}

// The order of the tests matters. Loading hides an earlier result, and an empty m_toutes is tested
// before m_listees, because with nothing loaded the filtered list is empty too. With 12 expenses
// loaded and none matching, the state is AucunResultat; with none loaded it is Vide, whatever the
// search text.
DepensesPage::Etat DepensesPage::etat() const {
    if (m_chargement)
        return Etat::Chargement;
    if (m_erreur)
        return Etat::Erreur;
    if (m_toutes.isEmpty())
        return Etat::Vide;
    return m_listees.isEmpty() ? Etat::AucunResultat : Etat::Elements;
}

void DepensesPage::retranslate() {
    m_cadre->setTitle(selon("Dépenses", "Expenses"));
    m_rafraichir->setToolTip(selon("Actualiser", "Refresh"));
    // The accessible name copies the tooltip, so it has to be set after it; the other buttons
    // below follow the same order.
    m_rafraichir->setAccessibleName(m_rafraichir->toolTip());
    m_recherche->setIndication(selon("Rechercher une dépense — Référence, description, bénéficiaire…",
                                     "Search expenses — Reference, description, beneficiary…"));
    m_effacer->setToolTip(selon("Effacer la recherche", "Clear search"));
    m_effacer->setAccessibleName(m_effacer->toolTip());
    if (m_nouvelle) {
        m_nouvelle->setText(selon("Nouvelle dépense", "New expense"));
        m_nouvelle->setAccessibleName(m_nouvelle->text());
    }
    m_modele->rafraichir();
    afficher();
}

// Starts a new load and shows it at once. The error is cleared first, so a retry does not fall
// back on the old message, while m_toutes and m_listees keep their previous content until an
// answer replaces them.
void DepensesPage::charger() {
    const int generation = ++m_generation;
    m_chargement = true;
    m_erreur.reset();
    afficher();
    DepenseService& service = m_depenses;
    // The background work captures the service alone and not the page; the members are changed in
    // the two callbacks.
    BackgroundTask::lancer<QList<Depense>>(
        this, [&service] { return service.recupererDepenses(); },
        [this, generation](const QList<Depense>& depenses) {
            // If a second load starts before the first answers, m_generation is 2 and the first
            // answer carries 1, so it is dropped. It must also leave m_chargement alone, since the
            // second load is still running.
            if (generation != m_generation)
                return;
            m_toutes = depenses;
            m_chargement = false;
            // Goes through the filter rather than straight to afficher(), so a search typed before
            // or during the load applies to the new list.
            appliquerRecherche();
        },
        [this, generation](std::exception_ptr erreur) {
            if (generation != m_generation)
                return;
            m_erreur = BackgroundTask::message(erreur);
            m_chargement = false;
            afficher();
        });
}

// m_listees feeds both the model and the totals in afficher(), so the cards, the amount and the
// count describe the same expenses.
void DepensesPage::appliquerRecherche() {
    m_listees = RechercheDepenses::filtrer(m_toutes, m_recherche->text());
    m_modele->remplacer(m_listees);
    afficher();
}

void DepensesPage::effacerRecherche() {
    m_recherche->setText(QString());
    // Filters explicitly instead of counting on setText() to signal a change. If the field does
    // signal it, the filter runs twice with the same result.
    appliquerRecherche();
}

void DepensesPage::afficher() {
    m_rafraichir->setEnabled(!m_chargement);
    // The label follows the trimmed text and the clear button the raw one: a search of two spaces
    // keeps the label of the full total, yet the button shows so that the spaces can be removed.
    const bool recherche = !m_recherche->text().trimmed().isEmpty();
    m_effacer->setVisible(!m_recherche->text().isEmpty());
    m_libelleTotal->setText(recherche ? selon("Total des résultats", "Total results")
                                      : selon("Total des dépenses", "Total expenses"));
    m_total->setText(DepensesModele::montant(RechercheDepenses::total(m_listees)));
    m_compte->setText(QString::number(m_listees.size()) + selon(" dépense(s)", " expense(s)"));
    const Etat e = etat();
    m_vide->setVisible(e == Etat::Vide || e == Etat::AucunResultat);
    if (e == Etat::Vide) {
        m_videTitre->setText(selon("Aucune dépense enregistrée", "No expenses recorded"));
        m_videTexte->setText(
            selon("Appuyez sur « Nouvelle dépense » pour commencer.", "Tap “New expense” to get started."));
        m_videBouton->setText(selon("Ajouter une dépense", "Add expense"));
        m_videBouton->setIcone(G::Plus);
        // The state can be Vide for a user who may not record an expense, so the button is hidden
        // here and must be shown again in the other branch, which any user can act on.
        m_videBouton->setVisible(peutCreer());
    } else if (e == Etat::AucunResultat) {
        m_videTitre->setText(selon("Aucune dépense trouvée", "No expense found"));
        m_videTexte->setText(
            selon("Essayez une autre référence, description, catégorie ou un autre bénéficiaire.",
                  "Try another reference, description, category, or beneficiary."));
        m_videBouton->setText(selon("Effacer la recherche", "Clear search"));
        m_videBouton->setIcone(G::Fermer);
        m_videBouton->setVisible(true);
    }
    m_videBouton->setAccessibleName(m_videBouton->text());
    switch (e) {
    case Etat::Chargement:
        m_liste->afficherChargement();
        break;
    case Etat::Erreur:
        // Reading *m_erreur is valid here because etat() returns Erreur only when it holds a
        // message.
        m_liste->afficherErreur(selon("Impossible de charger les dépenses", "Unable to load expenses") +
                                    QStringLiteral("\n") + *m_erreur,
                                selon("Réessayer", "Retry"));
        break;
    // Covers the two empty states as well as Elements: the list must leave its loading or error
    // display for the empty card among its headers to be seen.
    default:
        m_liste->afficherElements();
        break;
    }
}

void DepensesPage::ouvrirAjouterDepense() {
    Navigator* navigateur = Navigator::of(this);
    if (!navigateur)
        return;
    // The entry page reports back later, when this page may already be gone. The QPointer then
    // reads as null and the reload is skipped.
    QPointer<DepensesPage> page(this);
    navigateur->push(new AjouterDepensePage(m_depenses, m_horloge), [page](const QVariant& resultat) {
        if (page && resultat.toBool())
            page->charger();
    });
}

} // namespace zelvan
