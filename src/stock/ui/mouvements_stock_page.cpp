/*
 * Shows the stock journal as a list of cards under a counter, a search and three filters, and
 * opens a dialog for a chosen card. A change of search text or filter ends in charger(), which
 * takes a snapshot of the filters, reads the first page and the counts on a worker, then fills the
 * model. chargerSuite() follows the cursor kept in m_suivant to append later pages to the same
 * model. afficher() derives the list's state from m_chargement, m_erreur, m_total, m_journalVide
 * and the model's rows, so these must be up to date before it runs.
 */
#include "stock/ui/mouvements_stock_page.h"

#include "core/horloge.h"
#include "security/security_context_service.h"
#include "security/ui/permission_guard.h"
#include "stock/mouvement_stock_service.h"
#include "stock/ui/mouvements_stock_modele.h"
#include "ui/feedback/detail_dialog.h"
#include "ui/forms/search_field.h"
#include "ui/forms/select_field.h"
#include "ui/layout/card.h"
#include "ui/layout/responsive_row.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/theme/couleurs_pages.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"
#include "ui/theme/styles_pages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {

// The detail of one movement: the product's name in large type and the direction badge
// above the rows of the kit's detail dialog.
void ajouterEntete(DetailDialog* dialogue, const MouvementStock& m) {
    const VisuelMouvement v = MouvementsStockModele::visuel(m.sens);
    auto* entete = new QWidget;
    auto* ligne = new QHBoxLayout(entete);
    ligne->setContentsMargins(0, 0, 0, 0);
    auto* nom = new StyledLabel(
        m.produitNom.trimmed().isEmpty() ? Page::selon("Non renseigné", "Not provided") : m.produitNom);
    nom->setObjectName(QStringLiteral("movement-detail-product"));
    // The name is stored data and QLabel guesses the format by default. Plain text makes a name
    // such as "<b>X</b>" appear as typed instead of being read as markup.
    nom->setTextFormat(Qt::PlainText);
    nom->setWordWrap(true);
    nom->setTaille(16, QFont::Bold);
    auto* badge = new QLabel(MouvementsStockModele::libelleSens(m.sens));
    badge->setObjectName(QStringLiteral("movement-detail-direction"));
    badge->setTextFormat(Qt::PlainText);
    badge->setStyleSheet(StylesPages::badgeColore(v.couleur, 30));
    ligne->addWidget(nom, 1);
    ligne->addWidget(badge, 0, Qt::AlignTop);
    // Index 1 puts the header just after the first item of the dialog's layout. The insertion also
    // gives the dialog ownership of the header, which was created without a parent.
    if (auto* layout = qobject_cast<QVBoxLayout*>(dialogue->layout())) {
        layout->insertWidget(1, entete);
    }
}

} // namespace

// Builds all the widgets first, then connects their signals, and starts the first read last.
// charger() already needs the refresh button, the list, the search field and the model, so it
// can't move up.
MouvementsStockPage::MouvementsStockPage(MouvementStockService& mouvements, SecurityContextService& securite,
                                         Horloge& horloge, QWidget* parent)
    : Page(parent), m_service(mouvements), m_securite(securite), m_horloge(horloge) {
    setObjectName(QStringLiteral("mouvements-stock-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    // The scaffold's style sheet is applied again to everything under it each time it moves
    // to another parent: it takes its place under the guard and the page while still empty.
    layout->addWidget(new PermissionGuard(MouvementStockService::permissionLecture(), m_cadre, m_securite));
    m_actualiser = m_cadre->addAction(QStringLiteral("movements-refresh"),
                                      Glyphes::icone(Glyphes::Glyphe::Actualiser, Qt::white), QString(),
                                      [this] { charger(); });

    m_liste = new ModelCardListView;
    m_liste->setObjectName(QStringLiteral("movements-list"));
    m_modele = new MouvementsStockModele(this);
    m_liste->setModele(m_modele);
    m_cadre->setBody(m_liste);

    // Counter banner.
    auto* banniere = new Card;
    banniere->setObjectName(QStringLiteral("movements-counter"));
    banniere->setCouleurs(QColor::fromRgb(ModuleTheme::primary), QColor::fromRgb(ModuleTheme::primary));
    banniere->contenu()->setContentsMargins(20, 14, 20, 14);
    banniere->contenu()->setSpacing(2);
    m_compteur = new StyledLabel({}, StyledLabel::Role::Fixe);
    m_compteur->setObjectName(QStringLiteral("movements-count"));
    m_compteur->setCouleurFixe(Qt::white);
    m_compteur->setTaille(17, QFont::Bold);
    m_sousCompteur = new StyledLabel({}, StyledLabel::Role::Fixe);
    m_sousCompteur->setCouleurFixe(CouleursPages::couleur(CouleursPages::blancVoile));
    m_sousCompteur->setTaille(10);
    banniere->contenu()->addWidget(m_compteur);
    banniere->contenu()->addWidget(m_sousCompteur);
    m_liste->ajouterEntete(banniere);

    // Search card.
    auto* carte = new Card;
    carte->setObjectName(QStringLiteral("movements-search-card"));
    carte->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    carte->contenu()->setContentsMargins(16, 14, 16, 14);
    carte->contenu()->setSpacing(10);
    auto* ligneRecherche = new QHBoxLayout;
    m_recherche = new SearchField;
    m_recherche->setObjectName(QStringLiteral("movements-search"));
    m_effacer = new QToolButton;
    m_effacer->setObjectName(QStringLiteral("movements-search-clear"));
    m_effacer->setIcon(Glyphes::icone(Glyphes::Glyphe::Fermer, QColor::fromRgb(ModuleTheme::hint)));
    m_effacer->setAutoRaise(true);
    // Hidden at the start because the search is empty; the texteModifie handler below shows it as
    // soon as there is text.
    m_effacer->hide();
    ligneRecherche->addWidget(m_recherche, 1);
    ligneRecherche->addWidget(m_effacer);
    carte->contenu()->addLayout(ligneRecherche);
    auto* filtres = new ResponsiveRow(380);
    m_sens = new SelectField;
    m_sens->setObjectName(QStringLiteral("movements-direction"));
    m_type = new SelectField;
    m_type->setObjectName(QStringLiteral("movements-type"));
    filtres->ajouter(m_sens);
    filtres->ajouter(m_type);
    carte->contenu()->addWidget(filtres);
    m_periode = new SelectField;
    m_periode->setObjectName(QStringLiteral("movements-period"));
    carte->contenu()->addWidget(m_periode);
    m_liste->ajouterEntete(carte);

    // Each change of text starts a new read without waiting for the one before. m_lecture drops
    // the overtaken results, so after quick typing the rows shown are those of the last text.
    connect(m_recherche, &SearchField::texteModifie, this, [this](const QString& texte) {
        m_effacer->setVisible(!texte.isEmpty());
        charger();
    });
    // The click just empties the field. Hiding the button and reloading are the work of the
    // texteModifie handler, so they are not repeated here.
    connect(m_effacer, &QToolButton::clicked, this, [this] { m_recherche->setText(QString()); });
    // The option's value is the enum as an int, put there by majOptions(). The member must be set
    // before charger(), since filtres() reads the members and not the select fields; the type and
    // period handlers follow the same rule.
    connect(m_sens, &SelectField::valeurChoisie, this, [this](const QVariant& v) {
        m_filtreSens = static_cast<FiltreSensMouvement>(v.toInt());
        charger();
    });
    connect(m_type, &SelectField::valeurChoisie, this, [this](const QVariant& v) {
        m_filtreType = static_cast<FiltreTypeMouvement>(v.toInt());
        charger();
    });
    connect(m_periode, &SelectField::valeurChoisie, this, [this](const QVariant& v) {
        m_filtrePeriode = static_cast<PeriodeMouvement>(v.toInt());
        charger();
    });
    connect(m_liste, &ModelCardListView::reessayer, this, &MouvementsStockPage::charger);
    connect(m_liste, &ModelCardListView::finApprochee, this, &MouvementsStockPage::chargerSuite);
    connect(m_liste, &ModelCardListView::carteActivee, this, [this](int ligne) { ouvrirDetail(ligne); });

    // retranslate() writes to the scaffold, both buttons, the search field and the three selects
    // without a null check, so it may be connected only once they all exist.
    connectRetranslation();
    charger();
}

MouvementsStockPage::~MouvementsStockPage() = default;

void MouvementsStockPage::retranslate() {
    m_cadre->setTitle(selon("Mouvements de stock", "Stock movements"));
    const QString actualiser = selon("Actualiser", "Refresh");
    m_actualiser->setToolTip(actualiser);
    m_actualiser->setAccessibleName(actualiser);
    const QString effacer = selon("Effacer", "Clear");
    m_effacer->setToolTip(effacer);
    m_effacer->setAccessibleName(effacer);
    m_recherche->setIndication(
        selon("Produit, référence, type, motif…", "Product, reference, type, reason…"));
    m_sousCompteur->setText(selon("Historique actuellement affiché", "Currently displayed history"));
    m_sens->setLibelle(selon("Sens", "Direction"));
    m_type->setLibelle(QStringLiteral("Type"));
    m_periode->setLibelle(selon("Période", "Period"));
    majOptions();
    // m_chargement starts as true, so a call made before the first charger() sets the texts
    // without starting a read. Once a load has ended, a change of language reads again from the
    // first page, because filtres() sends the language along with the search text.
    const bool charge = !m_chargement;
    if (charge) {
        // The type labels searched follow the language.
        charger();
    }
}

// Rebuilds the options of the three selects in the current language. The labels change but the
// values are the enums as ints, so the filters in force survive a change of language; the handlers
// in the constructor cast the same ints back.
void MouvementsStockPage::majOptions() {
    using S = FiltreSensMouvement;
    using T = FiltreTypeMouvement;
    using P = PeriodeMouvement;
    const auto v = [](auto e) { return QVariant(static_cast<int>(e)); };
    m_sens->setOptions({{selon("Tous", "All"), v(S::Tous)},
                        {selon("Entrées", "Entries"), v(S::Entrees)},
                        {selon("Sorties", "Exits"), v(S::Sorties)}});
    // The chosen value is set again after the options are replaced, from the member that filtres()
    // uses, so the field and the filter really applied stay in step. The same is done for type and
    // period.
    m_sens->setValeur(v(m_filtreSens));
    m_type->setOptions({{selon("Tous", "All"), v(T::Tous)},
                        {selon("Achats", "Purchases"), v(T::Achats)},
                        {selon("Ventes", "Sales"), v(T::Ventes)},
                        {selon("Inventaires", "Inventories"), v(T::Inventaires)},
                        {selon("Retours", "Returns"), v(T::Retours)},
                        {selon("Transferts", "Transfers"), v(T::Transferts)},
                        {selon("Ajustements", "Adjustments"), v(T::Ajustements)},
                        {QStringLiteral("Production"), v(T::Production)}});
    m_type->setValeur(v(m_filtreType));
    m_periode->setOptions({{selon("Aujourd’hui", "Today"), v(P::AujourdHui)},
                           {selon("Cette semaine", "This week"), v(P::Semaine)},
                           {selon("Ce mois", "This month"), v(P::Mois)},
                           {selon("Tout l’historique", "Full history"), v(P::Tout)}});
    m_periode->setValeur(v(m_filtrePeriode));
}

// Gathers the filters into a value that can be copied to the worker. It reads a widget and the
// clock, so it is called on the window's thread before a task is launched, not inside the task.
FiltresMouvementsStock MouvementsStockPage::filtres() const {
    FiltresMouvementsStock f;
    f.recherche = m_recherche->text();
    // Any language other than "en" counts as French, the same test as in ouvrirDetail().
    f.francais = Page::langue() != QLatin1String("en");
    f.sens = m_filtreSens;
    f.type = m_filtreType;
    f.periode = m_filtrePeriode;
    // The present time is taken anew on each call, so the periods of a page left open past
    // midnight are worked out from the new day at the next read.
    f.maintenant = m_horloge.maintenant();
    return f;
}

// Reloads from the first page. The loading state is shown before anything else, and m_chargement
// also keeps chargerSuite() from asking for a page of the old list in the meantime. The old rows
// stay in the model until the new ones arrive.
void MouvementsStockPage::charger() {
    m_chargement = true;
    m_erreur = false;
    m_actualiser->setEnabled(false);
    afficher();
    if (!m_securite.peut(MouvementStockService::permissionLecture())) {
        // The guard shows the refusal; nothing is read.
        m_lecture.annuler();
        // No callback will run on this path, so terminerChargement() is not reached. The flag and
        // the button are put back here, else the page would count as loading and its refresh
        // button would stay disabled.
        m_chargement = false;
        m_actualiser->setEnabled(true);
        return;
    }
    // The count over the whole journal runs beside the first page, on the worker: the window
    // keeps drawing while a long journal is read.
    struct Lecture {
        PageMouvementsStock page;
        qint64 total = 0;
        bool journalVide = false;
    };
    // The worker gets its own copy of the filters, so a later change in the page cannot alter a
    // read under way. The service is captured by reference and has to outlive the task.
    const FiltresMouvementsStock f = filtres();
    MouvementStockService& service = m_service;
    m_lecture.lancer<Lecture>(
        this,
        [&service, f] {
            Lecture l;
            l.page = service.recupererPageMouvements(f, taillePage);
            l.total = service.compterMouvements(f);
            // The second count runs only when the filtered one is 0. With 12 matches the flag is
            // false at once; with 0 matches, a count with default filters tells an empty journal
            // from filters that match nothing, and afficher() words the empty state accordingly.
            l.journalVide = l.total == 0 && service.compterMouvements({}) == 0;
            return l;
        },
        [this](const Lecture& l) {
            // The totals, the cursor and the rows are all stored before terminerChargement(),
            // because it calls afficher(), which reads the total, the empty flag and the row
            // count.
            m_total = l.total;
            m_journalVide = l.journalVide;
            m_suivant = l.page.suivant;
            m_modele->remplacer(l.page.mouvements);
            terminerChargement(false);
        },
        // The fixed text of the error state; the failure's own text is not shown here.
        [this](std::exception_ptr) { terminerChargement(true); });
}

// Common end of a successful and a failed read. The flags change before afficher() is called,
// since it would still draw the loading state while m_chargement is true.
void MouvementsStockPage::terminerChargement(bool erreur) {
    m_erreur = erreur;
    m_chargement = false;
    m_actualiser->setEnabled(true);
    afficher();
}

// Appends the page after the last one loaded. With 120 matches and pages of 50, the first read
// gives 50 rows and two calls here bring 100, then 120. An empty m_suivant means there is nothing
// more to read, and m_suiteEnCours stops a second request for the same cursor while the list keeps
// signalling its end.
void MouvementsStockPage::chargerSuite() {
    if (m_chargement || m_erreur || !m_suivant || m_suiteEnCours) {
        return;
    }
    // Noted before the launch so that the result can be compared with the generation in force when
    // it comes back.
    const quint64 generation = m_lecture.generation();
    m_suiteEnCours = true;
    m_liste->setChargementSuite(true);
    const FiltresMouvementsStock f = filtres();
    // A copy of the cursor goes to the worker. m_suivant moves on only when a page is accepted, so
    // after a failure the next request starts from the same place, with no gap and no repeated
    // page.
    const CurseurMouvementStock curseur = *m_suivant;
    MouvementStockService& service = m_service;
    BackgroundTask::lancer<PageMouvementsStock>(
        this, [&service, f, curseur] { return service.recupererPageMouvements(f, taillePage, curseur); },
        [this, generation](const PageMouvementsStock& page) {
            // A reload started meanwhile replaces the list: this page belongs to the old one.
            if (generation == m_lecture.generation()) {
                m_suivant = page.suivant;
                m_modele->ajouter(page.mouvements);
            }
            // Cleared for a dropped page too. charger() does not reset this flag, so leaving it
            // set would block the following pages of the new list.
            m_suiteEnCours = false;
            m_liste->setChargementSuite(false);
        },
        // The next page stays unloaded; the list keeps what it shows and a later scroll asks again.
        [this](std::exception_ptr) {
            m_suiteEnCours = false;
            m_liste->setChargementSuite(false);
        });
}

// Picks one list state, in order: loading, error, empty, cards. Loading comes first and leaves the
// counter as it was, so its text does not flicker during a reload.
void MouvementsStockPage::afficher() {
    if (m_chargement) {
        m_liste->afficherChargement();
        return;
    }
    if (m_erreur) {
        m_compteur->setText(selon("Aucun mouvement", "No movements"));
        m_liste->afficherErreur(
            selon("Impossible de charger les mouvements de stock.", "Unable to load stock movements."),
            selon("Réessayer", "Retry"));
        return;
    }
    // The count covers every movement that passes the filters, not just the loaded rows: with 120
    // matches and one page read, the banner says 120 while the list holds 50.
    m_compteur->setText(m_total == 0   ? selon("Aucun mouvement", "No movements")
                        : m_total == 1 ? selon("1 mouvement", "1 movement")
                                       : QString::number(m_total) + selon(" mouvements", " movements"));
    if (m_modele->rowCount() == 0) {
        m_liste->afficherVide(m_journalVide ? selon("Aucun mouvement de stock enregistré pour le moment.",
                                                    "No stock movements recorded yet.")
                                            : selon("Aucun mouvement ne correspond aux filtres.",
                                                    "No movement matches the filters."));
        return;
    }
    m_liste->afficherElements();
}

// Opens the detail of a loaded row, and returns null for a row outside the model. The dialog
// deletes itself when closed, so a caller must not keep the returned pointer beyond that.
DetailDialog* MouvementsStockPage::ouvrirDetail(int ligne) {
    if (ligne < 0 || ligne >= m_modele->rowCount()) {
        return nullptr;
    }
    // A copy, so that the rows below do not depend on the model's list, which a reload replaces.
    const MouvementStock m = m_modele->mouvement(ligne);
    const bool fr = Page::langue() != QLatin1String("en");
    const QString nonRenseigne = selon("Non renseigné", "Not provided");
    auto* dialogue = new DetailDialog(selon("Détail du mouvement", "Movement detail"), this);
    dialogue->setObjectName(QStringLiteral("movement-detail"));
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    ajouterEntete(dialogue, m);
    // Text made of spaces counts as missing, and other text is shown trimmed: " F-12 " gives
    // "F-12".
    const auto ouNon = [&](const QString& texte, const QString& sinon) {
        return texte.trimmed().isEmpty() ? sinon : texte.trimmed();
    };
    // The source is the type followed by the id when there is one: type "vente" with id 7 gives
    // "vente #7", and without an id just "vente". A blank type gives the fallback text even if an
    // id is present.
    QString source = nonRenseigne;
    if (!m.sourceType.trimmed().isEmpty()) {
        source =
            m.sourceType + (m.sourceId ? QStringLiteral(" #") + QString::number(*m.sourceId) : QString());
    }
    dialogue->ajouterLigne(QStringLiteral("Type"), libelleTypeMouvement(m.typeMouvement, fr));
    dialogue->ajouterLigne(selon("Quantité", "Quantity"), MouvementsStockModele::quantiteUnites(m));
    dialogue->ajouterLigne(selon("Stock avant", "Stock before"), MouvementsStockModele::nombre(m.stockAvant));
    dialogue->ajouterLigne(selon("Stock après", "Stock after"), MouvementsStockModele::nombre(m.stockApres));
    dialogue->ajouterLigne(MouvementsStockModele::libelleReference(m), ouNon(m.reference, nonRenseigne));
    dialogue->ajouterLigne(selon("Motif", "Reason"), ouNon(m.motif, nonRenseigne));
    dialogue->ajouterLigne(selon("Observation", "Note"), m.observation.trimmed().isEmpty()
                                                             ? selon("Aucune observation", "No notes")
                                                             : m.observation);
    dialogue->ajouterLigne(selon("Utilisateur", "User"),
                           m.utilisateur.trimmed().isEmpty()
                               ? selon("Aucun utilisateur enregistré", "No registered user")
                               : m.utilisateur);
    dialogue->ajouterLigne(QStringLiteral("Date"), MouvementsStockModele::dateHeure(m.dateMouvement));
    dialogue->ajouterLigne(QStringLiteral("Source"), source);
    dialogue->ajouterLigne(selon("Statut", "Status"),
                           m.annule ? selon("Annulé", "Cancelled") : selon("Actif", "Active"));
    dialogue->setLibelleFermer(selon("Fermer", "Close"));
    // open() returns at once, unlike exec(), so the caller gets the dialog while it is still on
    // screen.
    dialogue->open();
    return dialogue;
}

} // namespace zelvan
