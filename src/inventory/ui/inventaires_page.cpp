/*
 * Lists the physical inventories and lets the user search, open, create and delete them. charger
 * fetches them in the background into m_charges; afficher then derives the totals from that full
 * list and gives the model a filtered, sorted copy. The row numbers sent by the list refer to that
 * copy, so ouvrir and supprimer look them up in the model and not in m_charges. Coming back from a
 * pushed page or deleting a draft calls charger again, while search, filter and language changes
 * work on what is already loaded.
 */
#include "inventory/ui/inventaires_page.h"

#include "core/message_erreur_application_service.h"
#include "inventory/inventaire_exception.h"
#include "inventory/inventaire_service.h"
#include "inventory/ui/ajouter_inventaire_page.h"
#include "inventory/ui/detail_inventaire_page.h"
#include "inventory/ui/dialogues_inventaire.h"
#include "security/ui/permission_builder.h"
#include "security/ui/permission_guard.h"
#include "ui/background_task.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/search_field.h"
#include "ui/layout/summary_tile.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/filter_chips.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvan {

namespace {

using G = Glyphes::Glyphe;
const QColor grisBleu = QColor(0x45, 0x5A, 0x64);

// A status other than the two known ones is shown as its raw text in blue-grey, so its card still
// has a badge.
std::pair<QString, QColor> badge(const QString& statut) {
    if (statut == Inventaire::statutBrouillon())
        return {Page::selon("Brouillon", "Draft"), QColor::fromRgb(ModuleTheme::warning)};
    if (statut == Inventaire::statutValide())
        return {Page::selon("Validés", "Validated"), QColor::fromRgb(ModuleTheme::success)};
    return {statut, grisBleu};
}

SegmentCarte segment(const QString& texte, const QColor& couleur, bool gras = false) {
    return SegmentCarte{texte, couleur, gras, false, {}};
}

} // namespace

// The search looks at the reference alone and ignores case and outer blanks. The result is a new
// list whose order, not that of the input, gives the rows their numbers.
QList<Inventaire> filtrerInventaires(const QList<Inventaire>& inventaires, const QString& recherche,
                                     FiltreStatutInventaire filtre) {
    const QString cle = recherche.trimmed().toLower();
    QList<Inventaire> gardes;
    for (const Inventaire& i : inventaires) {
        if (!cle.isEmpty() && !i.reference.toLower().contains(cle))
            continue;
        // The filter tous passes both status tests. An inventory with neither of the two statuses
        // is therefore visible under tous alone.
        if (filtre == FiltreStatutInventaire::brouillons && i.statut != Inventaire::statutBrouillon())
            continue;
        if (filtre == FiltreStatutInventaire::valides && i.statut != Inventaire::statutValide())
            continue;
        gardes << i;
    }
    // Newest first, and the larger id first on equal dates: ids 4 and 9 created at the same moment
    // come out as 9, 4. A missing id counts as 0 and so falls behind positive ids of that date.
    // Full ties keep their incoming order.
    std::stable_sort(gardes.begin(), gardes.end(), [](const Inventaire& a, const Inventaire& b) {
        if (a.dateCreation != b.dateCreation)
            return a.dateCreation > b.dateCreation;
        return a.id.value_or(0) > b.id.value_or(0);
    });
    return gardes;
}

// The swap has to happen between the two reset calls, so that views drop their old rows and read
// the new ones. Row numbers obtained earlier no longer count after this.
void InventairesModele::afficher(QList<Inventaire> inventaires) {
    beginResetModel();
    m_inventaires = std::move(inventaires);
    endResetModel();
}

// The model is flat: a valid parent is a row, and rows have no children.
int InventairesModele::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_inventaires.size());
}

// Texts are chosen at each call, so a language change needs no new data, just a reset that makes
// the view ask again. A row out of range yields an empty card.
ContenuCarte InventairesModele::contenu(int ligne) const {
    ContenuCarte c;
    if (ligne < 0 || ligne >= m_inventaires.size())
        return c;
    const Inventaire& i = m_inventaires.at(ligne);
    const QColor gris = QColor::fromRgb(ModuleTheme::onSurfaceVariant);
    c.titre = i.reference;
    const auto [texte, couleur] = badge(i.statut);
    c.badge = BadgeCarte{texte, couleur};
    c.lignes << LigneCarte{{segment(Page::selon("Créé le ", "Created on ") +
                                        i.dateCreation.toString(QStringLiteral("dd/MM/yyyy")),
                                    gris)}};
    // Reads as counted over expected, for instance "3/12 product(s) counted".
    c.lignes << LigneCarte{{segment(QString::number(i.nombreProduitsComptes) + QLatin1Char('/') +
                                        QString::number(i.nombreProduits) +
                                        Page::selon(" produit(s) compté(s)", " product(s) counted"),
                                    QColor::fromRgb(ModuleTheme::onSurface))}};
    // An absent observation and one made of blanks are treated alike and add no line to the card.
    const QString observation = i.observation.value_or(QString()).trimmed();
    if (!observation.isEmpty())
        c.lignes << LigneCarte{{segment(observation, gris)}, 2};
    // The button of a draft deletes it, so a draft is opened by activating its card; other
    // inventories have an open button that does the same as the card.
    if (i.estBrouillon())
        c.actions << ActionCarte{actionSupprimer(),
                                 Glyphes::icone(G::Corbeille, QColor::fromRgb(ModuleTheme::error)),
                                 Page::selon("Supprimer le brouillon", "Delete draft")};
    else
        c.actions << ActionCarte{actionOuvrir(), Glyphes::icone(G::Chevron, gris),
                                 Page::selon("Ouvrir", "Open")};
    c.bordure = QColor::fromRgb(ModuleTheme::divider);
    c.activable = true;
    return c;
}

InventairesPage::InventairesPage(ServicesPagesInventaire services, QWidget* parent)
    : Page(parent), m_services(services) {
    setObjectName(QStringLiteral("inventaires-page"));
    // ouvrirComptage makes its page through this function. It captures a copy of the services and
    // not the page itself.
    m_ouvertureComptage = [services](qint64 id) -> Page* { return new AjouterInventairePage(id, services); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_cadre = new ZelvanModuleScaffold;
    m_cadre->addAction(QStringLiteral("inventories-reload"), Glyphes::icone(G::Actualiser, Qt::white),
                       selon("Actualiser", "Refresh"), [this] { charger(); });
    m_liste = new ModelCardListView(920);
    m_liste->setObjectName(QStringLiteral("inventories-list"));
    m_liste->setIconeVide(G::ListeCochee, QColor(0x90, 0xA4, 0xAE), 56);
    m_modele = new InventairesModele(this);
    m_liste->setModele(m_modele);

    auto* resume = new QWidget;
    resume->setObjectName(QStringLiteral("inventories-summary"));
    auto* hr = new QHBoxLayout(resume);
    hr->setContentsMargins(0, 0, 0, 0);
    hr->setSpacing(10);
    // The order is a contract: afficher writes values to m_resume by the indexes 0, 1 and 2, and
    // retranslate matches its labels to the same positions. Move a tile here and both must follow.
    const QList<std::pair<const char*, std::pair<G, QRgb>>> tuiles{
        {"inventories-summary-total", {G::ListeCochee, ModuleTheme::primary}},
        {"inventories-summary-drafts", {G::Crayon, ModuleTheme::warning}},
        {"inventories-summary-counted", {G::Valider, ModuleTheme::success}}};
    for (const auto& [objet, style] : tuiles) {
        auto* t = new SummaryTile(Glyphes::icone(style.first, QColor::fromRgb(style.second)), {},
                                  QStringLiteral("0"));
        t->setObjectName(QString::fromLatin1(objet));
        t->setCouleur(QColor::fromRgb(style.second));
        t->setValeurGrasse(true);
        hr->addWidget(t, 1);
        m_resume << t;
    }
    m_liste->ajouterEntete(resume);
    m_recherche = new SearchField;
    m_recherche->setObjectName(QStringLiteral("inventories-search"));
    m_liste->ajouterEntete(m_recherche);
    m_chips = new FilterChips(QStringLiteral("inventories-filter-"));
    m_chips->setObjectName(QStringLiteral("inventories-filters"));
    // The chips start with empty labels and get them from retranslate, in this order. Their values
    // are the enumeration's integers, cast back in the connection below.
    m_chips->setOptions({{QString(), static_cast<int>(FiltreStatutInventaire::tous)},
                         {QString(), static_cast<int>(FiltreStatutInventaire::brouillons)},
                         {QString(), static_cast<int>(FiltreStatutInventaire::valides)}});
    m_chips->setValeur(static_cast<int>(FiltreStatutInventaire::tous));
    m_liste->ajouterEntete(m_chips);

    // Typing filters what is already in memory, without a new request to the service.
    connect(m_recherche, &SearchField::texteModifie, this, [this] { afficher(); });
    connect(m_chips, &FilterChips::valeurChoisie, this,
            [this](const QVariant& v) { setFiltre(static_cast<FiltreStatutInventaire>(v.toInt())); });
    connect(m_liste, &ModelCardListView::reessayer, this, &InventairesPage::charger);
    connect(m_liste, &ModelCardListView::carteActivee, this, &InventairesPage::ouvrir);
    // The id tells the two card buttons apart. Whatever is not a deletion opens the row, the same
    // route as activating the card.
    connect(m_liste, &ModelCardListView::actionDeclenchee, this, [this](int ligne, const QString& id) {
        if (id == InventairesModele::actionSupprimer())
            supprimer(ligne);
        else
            ouvrir(ligne);
    });
    m_cadre->setBody(m_liste);

    // The floating button lives in the frame; the builder says whether it exists and takes
    // it away with the anchor it makes when the right goes.
    QPointer<ZelvanModuleScaffold> cadre(m_cadre);
    // The button belongs in the frame, but PermissionBuilder manages the widget this function
    // returns. A zero-sized anchor is returned in its place, and its life decides how long the
    // button stays.
    m_gardeNouveau = new PermissionBuilder(
        InventaireService::permissionExecuter(),
        [this, cadre](QWidget* parent) -> QWidget* {
            auto* ancre = new QWidget(parent);
            ancre->setFixedSize(0, 0);
            auto* bouton = new QPushButton;
            bouton->setObjectName(QStringLiteral("inventories-new"));
            bouton->setIconSize(QSize(24, 24));
            connect(bouton, &QPushButton::clicked, this, &InventairesPage::creerInventaire);
            // Stored before majBoutonNouveau runs, because that method works on m_nouveau and
            // returns at once when it is null.
            m_nouveau = bouton;
            // The label first: the frame sizes an extended button after it.
            majBoutonNouveau();
            m_cadre->setFloatingActionButton(bouton);
            // The button is the connection's context, so nothing runs if it dies first. The frame
            // may already be gone when the page is torn down, hence the guarded pointer, and the
            // comparison avoids removing a newer button that has taken this one's place.
            connect(ancre, &QObject::destroyed, bouton, [cadre, bouton] {
                if (cadre && cadre->floatingActionButton() == bouton)
                    cadre->setFloatingActionButton(nullptr);
            });
            // The second call is for the width, which is measured only when the button has a
            // parent; the first one, before the frame took it, could set just the text, state and
            // icon.
            majBoutonNouveau();
            return ancre;
        },
        m_services.securite);
    // The builder sits in the page's layout below the frame although it shows nothing there. A
    // fixed size policy and the anchor's zero size keep it from taking room from the list.
    m_gardeNouveau->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(new PermissionGuard(InventaireService::permissionVoir(), m_cadre, m_services.securite),
                      1);
    layout->addWidget(m_gardeNouveau);
    connectRetranslation();
    // Comes last because charger calls afficher straight away, which uses the tiles, the list and,
    // once data is there, the model and the search field.
    charger();
}

QPushButton* InventairesPage::boutonNouveau() const {
    return m_nouveau;
}
NouvelInventaireDialog* InventairesPage::dialogueNouveau() const {
    return m_dialogue;
}
ConfirmationDialog* InventairesPage::confirmationSuppression() const {
    return m_confirmation;
}

// Ends with afficher because the cards and the list's empty and error texts are also in the user's
// language and are renewed by going through it.
void InventairesPage::retranslate() {
    m_cadre->setTitle(selon("Inventaires physiques", "Physical inventories"));
    m_recherche->setIndication(selon("Rechercher par référence", "Search by reference"));
    m_chips->setLibelles(
        {selon("Tous", "All"), selon("Brouillons", "Drafts"), selon("Validés", "Validated")});
    const QStringList libelles{QStringLiteral("Total"), selon("Brouillons", "Drafts"),
                               selon("Lignes comptées", "Counted lines")};
    // The labels are taken by position, so libelles must hold at least as many entries as there
    // are tiles, in the order the constructor made them.
    for (int i = 0; i < m_resume.size(); ++i)
        m_resume[i]->setLibelle(libelles[i]);
    majBoutonNouveau();
    afficher();
}

// Brings the button in line with the language and with m_creation. It is called from places where
// the button may not exist, since the right to create decides that.
void InventairesPage::majBoutonNouveau() {
    if (!m_nouveau)
        return;
    m_nouveau->setText(selon("Nouvel inventaire", "New inventory"));
    m_nouveau->setAccessibleName(m_nouveau->text());
    if (m_nouveau->parentWidget()) {
        // The minimum width is worked out again from the new text, as the French and English
        // labels differ in length.
        m_nouveau->setMinimumWidth(m_nouveau->sizeHint().width() + 8);
        m_nouveau->adjustSize();
    }
    m_nouveau->setEnabled(!m_creation);
    // While a draft is being created the icon gives way to the hourglass.
    m_nouveau->setIcon(Glyphes::icone(m_creation ? G::Sablier : G::Plus, Qt::white));
}

// Also selects the chip, so a call from code and a click on a chip leave the page in the same
// state.
void InventairesPage::setFiltre(FiltreStatutInventaire filtre) {
    m_filtre = filtre;
    m_chips->setValeur(static_cast<int>(filtre));
    afficher();
}

// Clears an earlier error and shows the loading state before the request starts. m_charges is left
// alone meanwhile, so the tiles keep the previous totals during a reload, and after a failed one
// too.
void InventairesPage::charger() {
    m_chargement = true;
    m_erreurChargement = false;
    afficher();
    // The worker captures the service by reference and touches no member of the page, so the
    // service has to outlive the task.
    InventaireService& service = m_services.inventaires;
    BackgroundTask::lancer<QList<Inventaire>>(
        this, [&service] { return service.recupererInventaires(); },
        [this](const QList<Inventaire>& inventaires) {
            m_charges = inventaires;
            m_chargement = false;
            afficher();
        },
        [this](std::exception_ptr) {
            // The list says it could not load; the failure's own text is not for the user.
            m_chargement = false;
            m_erreurChargement = true;
            afficher();
        });
}

// The totals cover the full list whatever the search or filter: two inventories with 3 and 5
// counted lines, one of them a draft, give 2, 1 and 8. Loading takes precedence over an error, and
// an error over the cards, so the model is left untouched in both of those states.
void InventairesPage::afficher() {
    qint64 brouillons = 0, lignes = 0;
    for (const Inventaire& i : m_charges) {
        brouillons += i.estBrouillon() ? 1 : 0;
        lignes += i.nombreProduitsComptes;
    }
    m_resume[0]->setValeur(QString::number(m_charges.size()));
    m_resume[1]->setValeur(QString::number(brouillons));
    m_resume[2]->setValeur(QString::number(lignes));
    if (m_chargement) {
        m_liste->afficherChargement();
        return;
    }
    if (m_erreurChargement) {
        m_liste->afficherErreur(
            selon("Impossible de charger les inventaires physiques.", "Unable to load physical inventories."),
            selon("Réessayer", "Retry"));
        return;
    }
    // The filter runs again from m_charges each time, so widening a search brings back inventories
    // hidden before. An empty result then has two messages, depending on whether nothing exists or
    // nothing matches.
    m_modele->afficher(filtrerInventaires(m_charges, m_recherche->text(), m_filtre));
    if (m_modele->rowCount() > 0)
        m_liste->afficherElements();
    else if (m_charges.isEmpty())
        m_liste->afficherVide(
            selon("Aucun inventaire physique pour le moment.", "No physical inventory yet."));
    else
        m_liste->afficherVide(
            selon("Aucun inventaire ne correspond à la recherche.", "No inventory matches the search."));
}

// A draft goes to the counting page, anything else to its detail page. The bounds test covers a
// row number that dates from before the model was reset, and an inventory without an id cannot be
// opened.
void InventairesPage::ouvrir(int ligne) {
    if (ligne < 0 || ligne >= m_modele->rowCount())
        return;
    const Inventaire& i = m_modele->inventaires().at(ligne);
    if (!i.id)
        return;
    if (i.estBrouillon()) {
        ouvrirComptage(*i.id);
        return;
    }
    Navigator* navigateur = Navigator::of(this);
    if (!navigateur)
        return;
    // The callback runs when the pushed page returns, by which time this one may have been
    // destroyed; the guarded pointer then turns the reload into nothing.
    QPointer<InventairesPage> page(this);
    navigateur->push(new DetailInventairePage(*i.id, m_services.inventaires), [page](const QVariant&) {
        if (page)
            page->charger();
    });
}

void InventairesPage::ouvrirComptage(qint64 inventaireId) {
    Navigator* navigateur = Navigator::of(this);
    if (!navigateur)
        return;
    QPointer<InventairesPage> page(this);
    // Reloads on return whatever the result, since counting can change the figures on the card and
    // in the tiles.
    navigateur->push(m_ouvertureComptage(inventaireId), [page](const QVariant&) {
        if (page)
            page->charger();
    });
}

void InventairesPage::creerInventaire() {
    // One creation at a time: neither a dialog still open nor a request still running may be
    // joined by a second.
    if (m_creation || m_dialogue)
        return;
    m_dialogue = new NouvelInventaireDialog(this);
    m_dialogue->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_dialogue, &QDialog::accepted, this, [this, d = m_dialogue] {
        if (d)
            creer(d->observation());
    });
    // open returns at once, so the answer arrives through the accepted connection above; rejecting
    // the dialog creates nothing.
    m_dialogue->open();
}

void InventairesPage::creer(const QString& observation) {
    if (m_creation)
        return;
    m_creation = true;
    majBoutonNouveau();
    InventaireService& service = m_services.inventaires;
    // A blank observation is sent as no value. Any other is passed on untrimmed: "  " becomes
    // nullopt, while " zone A " keeps its spaces.
    const std::optional<QString> texte =
        observation.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(observation);
    BackgroundTask::lancer<Inventaire>(
        this, [&service, texte] { return service.creerInventaire(texte); },
        [this, &service](const Inventaire& cree) {
            // The draft is already created at this point. A failure to open its counting page must
            // be caught here to be able to delete it again.
            try {
                if (!cree.id)
                    throw InventaireException(selon("L’inventaire est introuvable.", "Inventory not found."));
                ouvrirComptage(*cree.id);
            } catch (...) {
                // Kept in a variable because the callbacks below report it after this catch block
                // may have ended, when current_exception would no longer give it.
                const std::exception_ptr echec = std::current_exception();
                // The draft nobody will count goes again; a failure of that is not the
                // one to tell.
                if (cree.id) {
                    // Both outcomes report the first failure and reload, so the list shows whether
                    // the draft is still there.
                    BackgroundTask::lancer(
                        this, [&service, id = *cree.id] { service.supprimerInventaire(id); },
                        [this, echec] {
                            erreur(echec);
                            charger();
                        },
                        [this, echec](std::exception_ptr) {
                            erreur(echec);
                            charger();
                        });
                } else {
                    // Without an id there is nothing to delete, so the failure is just reported.
                    erreur(echec);
                }
            }
            // Reached after a success and after a caught failure alike; if it were skipped, the
            // button would stay disabled with its hourglass.
            m_creation = false;
            majBoutonNouveau();
        },
        [this](std::exception_ptr e) {
            erreur(e);
            m_creation = false;
            majBoutonNouveau();
        });
}

// Applies the same limit as the card's button: a row that is not a draft, or has no id, ends here
// without a question.
void InventairesPage::supprimer(int ligne) {
    if (ligne < 0 || ligne >= m_modele->rowCount())
        return;
    const Inventaire i = m_modele->inventaires().at(ligne);
    if (!i.id || !i.estBrouillon())
        return;
    // The question stays open while the list may reload and its rows move, so the callback works
    // with the id taken now and not with the row. The guarded pointer covers a page closed before
    // the answer.
    QPointer<InventairesPage> page(this);
    m_confirmation = ConfirmationDialog::demander(
        this, selon("Supprimer le brouillon ?", "Delete draft?"),
        selon("L’inventaire ", "Inventory ") + i.reference +
            selon(" et toutes ses lignes seront supprimés. Cette action ne modifie aucun stock.",
                  " and all its lines will be deleted. This action does not change any stock."),
        selon("Supprimer", "Delete"), selon("Annuler", "Cancel"), [page, id = *i.id](bool oui) {
            if (!oui || !page)
                return;
            InventaireService& service = page->m_services.inventaires;
            BackgroundTask::lancer(
                page, [&service, id] { service.supprimerInventaire(id); },
                [page] {
                    MessageBar::show(page, selon("Brouillon supprimé.", "Draft deleted."),
                                     MessageBar::Kind::Success);
                    // The row is not removed by hand: a fresh load updates the cards and the
                    // totals together.
                    page->charger();
                },
                [page](std::exception_ptr e) { page->erreur(e); });
        });
    m_confirmation->setObjectName(QStringLiteral("inventory-delete-confirmation"));
}

void InventairesPage::erreur(std::exception_ptr erreur) {
    // A refusal reads as one, and an inventory's own refusal as its text.
    MessageBar::show(this, MessageErreurApplicationService::pourUtilisateur(erreur), MessageBar::Kind::Error);
}

} // namespace zelvan
