/*
 * Shows the cash receipts with their filters and their summary, all fed by a single load. A
 * search, a filter choice or a return from another page calls charger, which copies the criteria,
 * reads rows and summary together and passes them to the callbacks. The rows go to the model, the
 * summary to m_resume, and afficher updates the tiles and chooses between loading, empty and list.
 * m_filtreType and m_filtreStatut hold the chosen filters outside the widgets, so that retranslate
 * can rebuild the choices without losing them.
 */
#include "cash/ui/recus_caisse_page.h"

#include "cash/recu_caisse_service.h"
#include "cash/ui/affichage_recus.h"
#include "cash/ui/ajouter_modifier_recu_caisse_page.h"
#include "cash/ui/detail_recu_caisse_page.h"
#include "cash/ui/recus_modele.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "ui/background_task.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/search_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/summary_tile.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/filter_dropdown.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/navigator.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;

// Rows and summary travel as one result, so the page never shows the rows of one load beside the
// summary of another.
struct Chargement {
    QList<RecuCaisse> recus;
    ResumeRecusCaisse resume;
};
} // namespace

// Every widget is created before connectRetranslation and charger, since retranslate, charger and
// afficher use them unchecked; only m_nouveau may be null. The headers appear in the order they
// are added: search, filters, summary, caption.
RecusCaissePage::RecusCaissePage(RecuCaisseService& recus, RecuCaisseActionsService& documents,
                                 PermissionAuthorizer& autorisations, QWidget* parent)
    : Page(parent), m_recus(recus), m_documents(documents), m_autorisations(autorisations) {
    setObjectName(QStringLiteral("recus-caisse-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_liste = new ModelCardListView(900);
    m_liste->setObjectName(QStringLiteral("receipts-list"));
    m_modele = new RecusModele(this);
    m_liste->setModele(m_modele);
    connect(m_liste, &ModelCardListView::carteActivee, this, &RecusCaissePage::ouvrirDetail);

    m_recherche = new SearchField;
    m_recherche->setObjectName(QStringLiteral("receipts-search"));
    connect(m_recherche, &SearchField::texteModifie, this, [this] { charger(); });
    m_liste->ajouterEntete(m_recherche);

    auto* filtres = new QWidget;
    auto* hf = new QHBoxLayout(filtres);
    hf->setContentsMargins(0, 0, 0, 0);
    hf->setSpacing(12);
    m_type = new FilterDropdown;
    m_type->setObjectName(QStringLiteral("receipts-type"));
    connect(m_type, &FilterDropdown::valeurChoisie, this, [this](const QVariant& v) {
        // An invalid variant becomes an empty string, which is how this page represents the
        // absence of a filter.
        m_filtreType = v.toString();
        charger();
    });
    m_statut = new FilterDropdown;
    m_statut->setObjectName(QStringLiteral("receipts-status"));
    connect(m_statut, &FilterDropdown::valeurChoisie, this, [this](const QVariant& v) {
        m_filtreStatut = v.toString();
        charger();
    });
    hf->addWidget(m_type, 1);
    hf->addWidget(m_statut, 1);
    m_liste->ajouterEntete(filtres);

    auto* resume = new Card;
    resume->setObjectName(QStringLiteral("receipts-summary"));
    resume->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    resume->contenu()->setContentsMargins(12, 12, 12, 12);
    auto* tuiles = new QHBoxLayout;
    tuiles->setSpacing(8);
    // Tiles are created without texts: afficher sets both label and value once a summary has
    // arrived.
    const auto tuile = [&](const char* nom, G glyphe, QRgb couleur) {
        auto* t = new SummaryTile(Glyphes::icone(glyphe, QColor::fromRgb(couleur)), {}, {});
        t->setObjectName(QString::fromLatin1(nom));
        tuiles->addWidget(t, 1);
        return t;
    };
    m_entrees = tuile("receipts-summary-in", G::FlecheEntreeDiagonale, ModuleTheme::success);
    m_sorties = tuile("receipts-summary-out", G::FlecheSortieDiagonale, 0xFFC62828);
    m_net = tuile("receipts-summary-net", G::Devise, ModuleTheme::primary);
    m_nombre = tuile("receipts-summary-count", G::Recu, ModuleTheme::onSurfaceVariant);
    m_brouillons = tuile("receipts-summary-drafts", G::Crayon, ModuleTheme::warning);
    resume->contenu()->addLayout(tuiles);
    m_carteResume = resume;
    m_liste->ajouterEntete(resume);
    m_legende = new StyledLabel({}, StyledLabel::Role::Secondaire);
    m_legende->setObjectName(QStringLiteral("receipts-summary-caption"));
    QFont italique = m_legende->font();
    italique.setItalic(true);
    m_legende->setFont(italique);
    m_liste->ajouterEntete(m_legende);

    // The permission is read once, when the page is built. Without it the button is not created
    // and m_nouveau stays null, so later uses have to test it.
    if (m_autorisations.peut(PermissionsApplication::recusCaisseCreer)) {
        m_nouveau = new ZelvanButton(ZelvanButton::Genre::Plein);
        m_nouveau->setObjectName(QStringLiteral("receipts-new"));
        m_nouveau->setIcone(G::Plus);
        connect(m_nouveau, &QPushButton::clicked, this, &RecusCaissePage::ouvrirNouveau);
        m_nouveau->setText(selon("Nouveau", "New"));
        m_cadre->setFloatingActionButton(m_nouveau);
    }
    m_cadre->setBody(m_liste);
    layout->addWidget(m_cadre);
    connectRetranslation();
    charger();
}

void RecusCaissePage::retranslate() {
    m_cadre->setTitle(selon("Reçus de caisse", "Cash receipts"));
    m_recherche->setIndication(selon("Référence, motif ou personne", "Reference, reason or person"));
    m_type->setLibelle(QStringLiteral("Type"));
    m_type->setLibelleTous(selon("Tous les types", "All types"));
    m_type->setChoix({{selon("Entrées", "Inflows"), RecuCaisse::entree},
                      {selon("Sorties", "Outflows"), RecuCaisse::sortie}});
    // The selection is set again after the choices have been replaced. An empty filter is passed
    // as an invalid variant, the counterpart of toString in the handlers above.
    m_type->setValeur(m_filtreType.isEmpty() ? QVariant() : QVariant(m_filtreType));
    m_statut->setLibelle(selon("Statut", "Status"));
    m_statut->setLibelleTous(selon("Tous les statuts", "All statuses"));
    m_statut->setChoix({{selon("Brouillons", "Drafts"), RecuCaisse::brouillon},
                        {selon("Validés", "Validated"), RecuCaisse::valide},
                        {selon("Annulés", "Cancelled"), RecuCaisse::annule}});
    m_statut->setValeur(m_filtreStatut.isEmpty() ? QVariant() : QVariant(m_filtreStatut));
    m_legende->setText(selon("Résumé des reçus manuels uniquement", "Manual receipts summary only"));
    if (m_nouveau) {
        m_nouveau->setText(selon("Nouveau", "New"));
        m_nouveau->setAccessibleName(m_nouveau->text());
    }
    // The cards carry translated labels too, so the model is reset for the view to read them
    // again.
    m_modele->rafraichir();
    afficher();
}

// Can be called at any time, including while a load is under way. m_chargement is not raised here:
// it starts true and falls with the first answer, so later loads leave the current rows on screen
// instead of flashing the loading view at each keystroke.
void RecusCaissePage::charger() {
    RecuCaisseService& service = m_recus;
    // The criteria are copied before the launch, so the work reads neither the search field nor
    // members that the user may change meanwhile.
    const QString statut = m_filtreStatut;
    const QString type = m_filtreType;
    const QString recherche = m_recherche->text();
    m_chargements.lancer<Chargement>(
        this,
        [&service, statut, type, recherche] {
            Chargement c;
            c.recus = service.recupererRecus(statut, type, recherche);
            // The summary ignores the search text: typing a reference narrows the rows, while the
            // tiles keep the totals for the chosen type and status.
            c.resume = service.recupererResume(statut, type);
            return c;
        },
        [this](const Chargement& c) {
            // The model is filled before afficher, which relies on its row count to choose between
            // the empty view and the list.
            m_modele->remplacer(c.recus);
            m_resume = c.resume;
            m_chargement = false;
            afficher();
        },
        [this](std::exception_ptr erreur) {
            // A failure leaves the model and m_resume untouched, so what the last successful load
            // brought stays visible under the error message.
            m_chargement = false;
            afficher();
            MessageBar::show(this, BackgroundTask::message(erreur), MessageBar::Kind::Error);
        });
    afficher();
}

// The summary card stays hidden until a first summary exists. Labels are set along with the
// values, so calling this from retranslate is enough to translate the tiles.
void RecusCaissePage::afficher() {
    m_carteResume->setVisible(m_resume.has_value());
    if (m_resume) {
        m_entrees->setLibelle(selon("Entrées", "Inflows"));
        m_entrees->setValeur(DisplayFormats::montant(m_resume->totalEntrees));
        m_sorties->setLibelle(selon("Sorties", "Outflows"));
        m_sorties->setValeur(DisplayFormats::montant(m_resume->totalSorties));
        m_net->setLibelle(selon("Valeur nette", "Net value"));
        m_net->setValeur(DisplayFormats::montant(m_resume->soldeNet));
        m_nombre->setLibelle(selon("Reçus", "Receipts"));
        m_nombre->setValeur(QString::number(m_resume->nombreRecus));
        m_brouillons->setLibelle(selon("Brouillons", "Drafts"));
        m_brouillons->setValeur(QString::number(m_resume->nombreBrouillons));
    }
    if (m_chargement)
        m_liste->afficherChargement();
    else if (m_modele->rowCount() == 0)
        m_liste->afficherVide(selon("Aucun reçu de caisse.", "No cash receipt."));
    else
        m_liste->afficherElements();
}

// The form gets no receipt id, which makes it a creation. The list reloads only if the form closes
// with a true result; leaving it otherwise costs no read.
void RecusCaissePage::ouvrirNouveau() {
    Navigator* navigateur = Navigator::of(this);
    if (!navigateur)
        return;
    QPointer<RecusCaissePage> page(this);
    navigateur->push(new AjouterModifierRecuCaissePage(m_recus, std::nullopt),
                     [page](const QVariant& resultat) {
                         if (page && resultat.toBool())
                             page->charger();
                     });
}

void RecusCaissePage::ouvrirDetail(int ligne) {
    Navigator* navigateur = Navigator::of(this);
    // The row comes from the view and is checked against the current model before it is used as an
    // index. A receipt without an id has no detail to open.
    if (!navigateur || ligne < 0 || ligne >= m_modele->rowCount() || !m_modele->recus().at(ligne).id)
        return;
    // Guards the callback in case the page is destroyed while the detail is open. Unlike the form,
    // the detail causes a reload whatever it returns, as a receipt can change there.
    QPointer<RecusCaissePage> page(this);
    navigateur->push(
        new DetailRecuCaissePage(m_recus, m_documents, m_autorisations, *m_modele->recus().at(ligne).id),
        [page](const QVariant&) {
            if (page)
                page->charger();
        });
}

} // namespace zelvan
