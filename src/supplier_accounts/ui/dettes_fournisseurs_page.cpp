/*
 * Loads the supplier debts in a background task and shows them as filtered cards under three
 * totals. A finished load replaces the data, recomputes the totals and filters again; a change of
 * search text or chip only repeats the filtering. These paths end in one display method, which
 * picks between progress, error, empty message and cards from the loading flag, the error and the
 * row count. Opening a debt or paying one pushes another page, whose closing can start a new load.
 */
#include "supplier_accounts/ui/dettes_fournisseurs_page.h"

#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "core/utilisateur_connecte.h"
#include "supplier_accounts/dette_fournisseur_service.h"
#include "supplier_accounts/ui/detail_dette_fournisseur_page.h"
#include "supplier_accounts/ui/paiement_dette_fournisseur_page.h"
#include "ui/background_task.h"
#include "ui/forms/search_field.h"
#include "ui/layout/summary_tile.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/filter_chips.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"

#include <QGridLayout>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;
} // namespace

DettesFournisseursPage::DettesFournisseursPage(ServicesPagesFournisseurs services, QWidget* parent)
    : Page(parent), m_services(services) {
    setObjectName(QStringLiteral("dettes-fournisseurs-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_actualiser = m_cadre->addAction(QStringLiteral("supplier-debts-refresh"),
                                      Glyphes::icone(G::Actualiser, QColor(Qt::white)),
                                      selon("Actualiser", "Refresh"), [this] { charger(); });

    m_liste = new ModelCardListView(960);
    m_liste->setObjectName(QStringLiteral("supplier-debts-list"));
    // The model keeps a reference to m_donnees, still empty here. Later loads assign into that
    // same member, which is how the model comes to see them.
    m_modele = new DettesFournisseursModele(
        m_donnees, m_services.autorisations.peut(PermissionsApplication::dettesFournisseursPayer), this);
    m_liste->setModele(m_modele);
    m_liste->setIconeVide(G::Portefeuille, QColor(0x90, 0xA4, 0xAE), 56);
    connect(m_liste, &ModelCardListView::carteActivee, this, &DettesFournisseursPage::ouvrirDetail);
    connect(m_liste, &ModelCardListView::actionDeclenchee, this, [this](int ligne, const QString& action) {
        if (ligne < 0 || ligne >= m_modele->rowCount())
            return;
        // A copy, so that the debt stays valid whatever happens to the loaded list afterwards.
        const DetteFournisseur dette = m_modele->dette(ligne);
        // The right is asked for again at the click, since the model's own flag dates from
        // construction. Going through actions() also turns away a debt that is no longer active
        // and an action name it does not offer.
        if (DettesFournisseursModele::actions(
                dette, m_services.autorisations.peut(PermissionsApplication::dettesFournisseursPayer))
                .contains(action))
            payer(dette);
    });
    connect(m_liste, &ModelCardListView::reessayer, this, &DettesFournisseursPage::charger);

    auto* cartes = new QWidget;
    cartes->setObjectName(QStringLiteral("supplier-debts-totals"));
    auto* grille = new QGridLayout(cartes);
    grille->setContentsMargins(0, 0, 0, 0);
    grille->setSpacing(10);
    // The tiles start without label or value; afficher() fills both, because they depend on the
    // language and on the last load.
    const auto carte = [&](const char* nom, G glyphe, const QColor& couleur) {
        auto* t = new SummaryTile(Glyphes::icone(glyphe, couleur), {}, {});
        t->setObjectName(QString::fromLatin1(nom));
        t->setCouleur(couleur);
        t->setValeurGrasse(true);
        return t;
    };
    m_initial = carte("supplier-debts-initial", G::Document, QColor(0x19, 0x76, 0xD2));
    m_paye = carte("supplier-debts-paid", G::Billets, QColor(0x2E, 0x7D, 0x32));
    m_reste = carte("supplier-debts-due", G::Portefeuille, QColor(0xC6, 0x28, 0x28));
    grille->addWidget(m_initial, 0, 0);
    grille->addWidget(m_paye, 0, 1);
    grille->addWidget(m_reste, 0, 2);
    for (int c = 0; c < 3; ++c)
        grille->setColumnStretch(c, 1);
    m_liste->ajouterEntete(cartes);

    m_recherche = new SearchField;
    m_recherche->setObjectName(QStringLiteral("supplier-debts-search"));
    connect(m_recherche, &SearchField::texteModifie, this, [this] { appliquerFiltre(); });
    m_liste->ajouterEntete(m_recherche);

    m_filtres = new FilterChips(QStringLiteral("supplier-debts-filter-"));
    m_filtres->setObjectName(QStringLiteral("supplier-debts-filters"));
    connect(m_filtres, &FilterChips::valeurChoisie, this,
            [this](const QVariant& v) { choisirFiltre(static_cast<FiltreDette>(v.toInt())); });
    m_liste->ajouterEntete(m_filtres);

    m_cadre->setBody(m_liste);
    layout->addWidget(m_cadre);
    // Comes once the widgets and the model exist, because retranslate() and charger() use them
    // without testing for null.
    connectRetranslation();
    charger();
}

void DettesFournisseursPage::retranslate() {
    m_cadre->setTitle(selon("Dettes fournisseurs", "Supplier debts"));
    m_actualiser->setToolTip(selon("Actualiser", "Refresh"));
    m_actualiser->setAccessibleName(m_actualiser->toolTip());
    m_recherche->setIndication(selon("Fournisseur ou référence d’achat", "Supplier or purchase reference"));
    const QStringList libelles{selon("Toutes", "All"), selon("Ouvertes", "Open"),
                               selon("Partielles", "Partial"), selon("Soldées", "Settled"),
                               selon("Échu", "Overdue")};
    QList<QPair<QString, QVariant>> options;
    // The position doubles as the filter value, which the chip handler casts back to FiltreDette.
    // The labels must therefore follow the order of the enumeration: position 4, "Overdue", is
    // enRetard.
    for (int i = 0; i < libelles.size(); ++i)
        options << qMakePair(libelles.at(i), QVariant(i));
    m_filtres->setOptions(options);
    m_filtres->setLibelles(libelles);
    // Marks the current filter again on the options just set, so that the chip shown as chosen
    // agrees with m_filtre.
    m_filtres->setValeur(static_cast<int>(m_filtre));
    m_modele->rafraichir();
    afficher();
}

void DettesFournisseursPage::charger() {
    const std::optional<IdentiteUtilisateur> session = m_services.utilisateur.utilisateurConnecte();
    // Without a session or an enterprise there is nothing to query: no task starts, the
    // finished-load counter stays put, and the error takes the place of the list.
    if (!session || !session->entrepriseId) {
        m_chargement = false;
        m_erreur = selon("Aucune session active.", "No active session.");
        afficher();
        return;
    }
    m_chargement = true;
    m_erreur.reset();
    afficher();
    // The task captures the service by reference and the ids by value, and does not touch the
    // page. The service must outlive the task.
    DetteFournisseurService& dettes = m_services.dettes;
    const qint64 entrepriseId = *session->entrepriseId;
    const std::optional<qint64> etablissementId = session->etablissementId;
    BackgroundTask::lancer<RechercheDettes>(
        this,
        [&dettes, entrepriseId, etablissementId] {
            // The overdue rule first, so that a debt due yesterday reads as overdue at once.
            dettes.actualiserRetards(entrepriseId, etablissementId);
            RechercheDettes r;
            r.charger(dettes.listerDettes(entrepriseId, etablissementId));
            return r;
        },
        [this](const RechercheDettes& r) {
            // The order matters here. The model still holds positions in the previous list, and
            // position 9 of ten debts would be out of range in a new list of three, so
            // appliquerFiltre() has to replace them before cards are read again.
            m_donnees = r;
            m_totaux = m_donnees.totaux();
            m_chargement = false;
            ++m_chargementsTermines;
            appliquerFiltre();
        },
        [this](std::exception_ptr erreur) {
            // A failed load leaves m_donnees and m_totaux alone: the tiles keep the last totals
            // while the error replaces the cards. The counter counts failures as well as
            // successes.
            m_chargement = false;
            m_erreur = selon("Impossible de charger les dettes : ", "Unable to load debts: ") +
                       BackgroundTask::message(erreur);
            ++m_chargementsTermines;
            afficher();
        });
}

void DettesFournisseursPage::choisirFiltre(FiltreDette filtre) {
    m_filtre = filtre;
    // The method is public and can be called without a chip being clicked, so the chips are
    // brought into line here.
    m_filtres->setValeur(static_cast<int>(filtre));
    appliquerFiltre();
}

void DettesFournisseursPage::appliquerFiltre() {
    // Works on the data already in memory, and can run during a load or after a failed one;
    // afficher() then still shows the progress or the error instead of the rows.
    m_modele->afficher(m_donnees.filtrer(m_filtre, m_recherche->text()));
    afficher();
}

void DettesFournisseursPage::afficher() {
    // Keeps the button from starting a second load while one is running.
    m_actualiser->setEnabled(!m_chargement);
    m_initial->setLibelle(QStringLiteral("Initial"));
    m_initial->setValeur(AffichageFournisseurs::montant(m_totaux.initial));
    m_paye->setLibelle(selon("Payé", "Paid"));
    m_paye->setValeur(AffichageFournisseurs::montant(m_totaux.paye));
    m_reste->setLibelle(selon("Reste dû", "Amount due"));
    m_reste->setValeur(AffichageFournisseurs::montant(m_totaux.resteDu));
    // Loading comes before an error, and an error before the empty message. Without this order, a
    // first load still running, or one that failed, would read as "no debt matches".
    if (m_chargement)
        m_liste->afficherChargement();
    else if (m_erreur)
        m_liste->afficherErreur(*m_erreur, selon("Réessayer", "Retry"));
    else if (m_modele->rowCount() == 0)
        m_liste->afficherVide(
            selon("Aucune dette ne correspond aux critères.", "No debt matches the criteria."));
    else
        m_liste->afficherElements();
}

void DettesFournisseursPage::ouvrirDetail(int ligne) {
    Navigator* navigateur = Navigator::of(this);
    if (!navigateur || ligne < 0 || ligne >= m_modele->rowCount())
        return;
    // The callback may run after this page is gone; the guarded pointer is then null and nothing
    // is reloaded.
    QPointer<DettesFournisseursPage> page(this);
    // The result is ignored and the list reloaded on each return, so that changes made from the
    // detail page show up.
    navigateur->push(new DetailDetteFournisseurPage(m_services, m_modele->dette(ligne)),
                     [page](const QVariant&) {
                         if (page)
                             page->charger();
                     });
}

// Tests neither the right to pay nor the state of the debt; the card action handler does so before
// calling, and other callers have to do the same.
void DettesFournisseursPage::payer(const DetteFournisseur& dette) {
    Navigator* navigateur = Navigator::of(this);
    if (!navigateur)
        return;
    QPointer<DettesFournisseursPage> page(this);
    navigateur->push(new PaiementDetteFournisseurPage(m_services.reglements, dette, std::nullopt),
                     [page](const QVariant& resultat) {
                         // The payment form returns true once a draft is saved. Another result
                         // leaves the list as it is and saves a load.
                         if (page && resultat.toBool())
                             page->charger();
                     });
}

} // namespace zelvan
