/*
 * Shows the receivables of the current establishment with three totals, a search and status
 * filters, and starts the payment, due date and cancellation of each. One background load brings
 * the whole set into m_donnees; the search and the filters then work on that copy in memory and
 * hand the result to the model. Rows received from the list are therefore rows of the filtered
 * result. Successful changes go through the service and end in a new load, so the cards and totals
 * are not corrected by hand. Whatever alters the loading flag, the error or the model must call
 * afficher afterwards.
 */
#include "customers/ui/creances_clients_page.h"

#include "core/enterprise_context_service.h"
#include "core/permissions_application.h"
#include "customers/client_service.h"
#include "customers/creance_client_service.h"
#include "customers/ui/affichage_creances.h"
#include "customers/ui/detail_creance_client_page.h"
#include "customers/ui/dialogue_echeance_creance.h"
#include "customers/ui/paiement_creance_page.h"
#include "security/security_context_service.h"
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

#include <QGridLayout>
#include <QHash>
#include <QPointer>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;
// Below this width the amount card takes a row of its own under the two counts.
constexpr int kLargeurCartes = 650;

// Made whole on the worker, the search keys included: a load of many receivables leaves the
// window free.
struct Chargement {
    // The full set, unfiltered, from which each later search starts again.
    RechercheCreances donnees;
    // Computed from the full set, so the three totals do not move with the search or the filter.
    ResumeCreances resume;
};
} // namespace

CreancesClientsPage::CreancesClientsPage(CreanceClientService& creances, ClientService& clients,
                                         EnterpriseContextService& contexte, SecurityContextService& securite,
                                         QWidget* parent)
    : Page(parent), m_creances(creances), m_clients(clients), m_contexte(contexte), m_securite(securite) {
    setObjectName(QStringLiteral("creances-clients-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_actualiser = m_cadre->addAction(QStringLiteral("receivables-refresh"),
                                      Glyphes::icone(G::Actualiser, QColor(Qt::white)),
                                      selon("Actualiser", "Refresh"), [this] { charger(); });

    // These rights are read once, when the page is built, and given to the model for its cards;
    // declencher asks for them again at the moment of the tap.
    CreancesModele::Droits droits;
    droits.payer = m_securite.peut(PermissionsApplication::ventesCreer);
    droits.modifierEcheance = m_securite.peut(QStringLiteral("clients.modifier"));
    droits.annuler = m_securite.peut(PermissionsApplication::ventesAnnuler);
    m_liste = new ModelCardListView(960);
    m_liste->setObjectName(QStringLiteral("receivables-list"));
    m_modele = new CreancesModele(m_donnees, droits, this);
    m_liste->setModele(m_modele);
    connect(m_liste, &ModelCardListView::carteActivee, this, &CreancesClientsPage::ouvrirDetail);
    connect(m_liste, &ModelCardListView::actionDeclenchee, this, &CreancesClientsPage::declencher);
    connect(m_liste, &ModelCardListView::reessayer, this, &CreancesClientsPage::charger);

    m_cartes = new QWidget;
    m_cartes->setObjectName(QStringLiteral("receivables-summary"));
    m_grilleCartes = new QGridLayout(m_cartes);
    m_grilleCartes->setContentsMargins(0, 0, 0, 0);
    m_grilleCartes->setSpacing(10);
    // The tiles start without label or value, since afficher writes both in the current language
    // each time it runs.
    const auto carte = [&](const char* nom, G glyphe, const QColor& couleur) {
        auto* t = new SummaryTile(Glyphes::icone(glyphe, couleur), {}, {});
        t->setObjectName(QString::fromLatin1(nom));
        t->setCouleur(couleur);
        t->setValeurGrasse(true);
        return t;
    };
    m_ouvertes = carte("receivables-card-open", G::Document,
                       AffichageCreances::couleurStatut(StatutsCreance::ouverte));
    m_reste = carte("receivables-card-due", G::Portefeuille,
                    AffichageCreances::couleurStatut(StatutsCreance::partielle));
    m_echu = carte("receivables-card-overdue", G::Alerte,
                   AffichageCreances::couleurStatut(StatutsCreance::enRetard));
    m_liste->ajouterEntete(m_cartes);
    // The width of this container decides the arrangement, so its own resizes are watched instead
    // of those of the page.
    m_cartes->installEventFilter(this);

    m_recherche = new SearchField;
    m_recherche->setObjectName(QStringLiteral("receivables-search"));
    // Typing filters the receivables already loaded and starts no new read.
    connect(m_recherche, &SearchField::texteModifie, this, [this] { appliquerFiltre(); });
    m_liste->ajouterEntete(m_recherche);

    m_filtres = new FilterChips(QStringLiteral("receivables-filter-"));
    m_filtres->setObjectName(QStringLiteral("receivables-filters"));
    connect(m_filtres, &FilterChips::valeurChoisie, this,
            [this](const QVariant& v) { choisirFiltre(static_cast<FiltreCreance>(v.toInt())); });
    m_liste->ajouterEntete(m_filtres);

    m_cadre->setBody(m_liste);
    layout->addWidget(m_cadre);
    // Puts the tiles into the grid for the first time, without waiting for a resize.
    disposerCartes();
    connectRetranslation();
    charger();
}

void CreancesClientsPage::retranslate() {
    m_cadre->setTitle(selon("Créances clients", "Customer receivables"));
    m_actualiser->setToolTip(selon("Actualiser", "Refresh"));
    m_actualiser->setAccessibleName(m_actualiser->toolTip());
    m_recherche->setIndication(
        selon("Rechercher un client ou une référence", "Search for a customer or reference"));
    m_filtres->setOptions(
        {{selon("Tous", "All"), static_cast<int>(FiltreCreance::toutes)},
         {selon("Créances ouvertes", "Open receivables"), static_cast<int>(FiltreCreance::ouvertes)},
         {selon("PARTIELLE", "PARTIAL"), static_cast<int>(FiltreCreance::partielles)},
         {selon("SOLDÉE", "SETTLED"), static_cast<int>(FiltreCreance::soldees)},
         {selon("Échu", "Overdue"), static_cast<int>(FiltreCreance::enRetard)}});
    m_filtres->setLibelles({selon("Tous", "All"), selon("Créances ouvertes", "Open receivables"),
                            selon("PARTIELLE", "PARTIAL"), selon("SOLDÉE", "SETTLED"),
                            selon("Échu", "Overdue")});
    // The options have just been set again, so the chip of the filter in force is selected once
    // more.
    m_filtres->setValeur(static_cast<int>(m_filtre));
    // The texts of the cards depend on the language as well, so the model is refreshed before the
    // state is shown.
    m_modele->rafraichir();
    afficher();
}

// The event is only observed: the base class still decides its result, and the container handles
// its resize as usual.
bool CreancesClientsPage::eventFilter(QObject* objet, QEvent* event) {
    if (objet == m_cartes && event->type() == QEvent::Resize)
        disposerCartes();
    return Page::eventFilter(objet, event);
}

// Places the three tiles for the current width and returns early when the arrangement is already
// the right one, which spares the layout work on most resizes. At 649 pixels the amount goes on a
// second row; at 650 the three share one row.
void CreancesClientsPage::disposerCartes() {
    const bool etroit = m_cartes->width() < kLargeurCartes;
    if (m_cartesEtroites == etroit)
        return;
    m_cartesEtroites = etroit;
    // Taking a tile out of the grid does not delete it; it remains a child of the container and is
    // added again below. Skipping this would leave it in its old cell too.
    for (QWidget* w :
         {static_cast<QWidget*>(m_ouvertes), static_cast<QWidget*>(m_reste), static_cast<QWidget*>(m_echu)})
        m_grilleCartes->removeWidget(w);
    // Stretch belongs to the column, not to the tile. Coming from the wide arrangement, the third
    // column would otherwise keep its share and leave an empty band at the right of the narrow
    // one.
    for (int c = 0; c < 3; ++c)
        m_grilleCartes->setColumnStretch(c, 0);
    if (etroit) {
        m_grilleCartes->addWidget(m_ouvertes, 0, 0);
        m_grilleCartes->addWidget(m_echu, 0, 1);
        // The amount spans both columns, under the two counts.
        m_grilleCartes->addWidget(m_reste, 1, 0, 1, 2);
        m_grilleCartes->setColumnStretch(0, 1);
        m_grilleCartes->setColumnStretch(1, 1);
    } else {
        m_grilleCartes->addWidget(m_ouvertes, 0, 0);
        m_grilleCartes->addWidget(m_reste, 0, 1);
        m_grilleCartes->addWidget(m_echu, 0, 2);
        for (int c = 0; c < 3; ++c)
            m_grilleCartes->setColumnStretch(c, 1);
    }
}

void CreancesClientsPage::charger() {
    // Without a user there is nothing to read for; the message takes the place of the list and no
    // task is started.
    if (!m_securite.utilisateurConnecte()) {
        m_chargement = false;
        m_erreur = selon("Aucune session active.", "No active session.");
        afficher();
        return;
    }
    m_chargement = true;
    m_erreur.reset();
    afficher();
    CreanceClientService& creances = m_creances;
    ClientService& clients = m_clients;
    EnterpriseContextService& contexte = m_contexte;
    // The language is read here, on the UI thread, and carried by value, because the worker needs
    // it to word the name of a missing customer.
    const bool francais = Page::francais();
    BackgroundTask::lancer<Chargement>(
        this,
        [&creances, &clients, &contexte, francais] {
            // The context is loaded inside the task, so each load follows the enterprise and
            // establishment current at that time.
            const EnterpriseContext actif = contexte.charger();
            const qint64 entrepriseId = actif.entrepriseId();
            const qint64 etablissementId = actif.etablissementId();
            // This must come before the list is read, so that the statuses it updates are those
            // the cards and the totals show.
            creances.actualiserRetards(entrepriseId, etablissementId);
            const QList<CreanceClient> liste = creances.listerCreances(entrepriseId, etablissementId);
            Chargement c;
            // The last argument supplies a label for a customer id that has no entry among the
            // names, so such a receivable still has something to display.
            c.donnees.charger(liste, clients.nomsClients(), [francais](qint64 id) {
                return AffichageCreances::clientManquant(id, francais);
            });
            c.resume = c.donnees.resume();
            return c;
        },
        [this](const Chargement& c) {
            // Both results are replaced together on the UI thread, which keeps the totals and the
            // cards from the same load.
            m_donnees = c.donnees;
            m_resume = c.resume;
            m_chargement = false;
            // Counts the loads that came to an end, failed ones included; a call stopped for want
            // of a session is not counted.
            ++m_chargementsTermines;
            // The filter and the text are read now, not when the load began, so what was typed in
            // the meantime applies. The display is updated by the same call.
            appliquerFiltre();
        },
        [this](std::exception_ptr erreur) {
            m_chargement = false;
            m_erreur = selon("Impossible de charger les créances : ", "Unable to load receivables: ") +
                       BackgroundTask::message(erreur);
            ++m_chargementsTermines;
            // The receivables and totals of the last successful load are kept; only the list area
            // gives way to the error.
            afficher();
        });
}

// The chip is set here as well as the filter, so a call from code leaves the two in agreement.
void CreancesClientsPage::choisirFiltre(FiltreCreance filtre) {
    m_filtre = filtre;
    m_filtres->setValeur(static_cast<int>(filtre));
    appliquerFiltre();
}

void CreancesClientsPage::appliquerFiltre() {
    // Filtering starts from the full set each time, never from the previous result, so deleting a
    // letter brings back the receivables it had excluded.
    m_modele->afficher(m_donnees.filtrer(m_filtre, m_recherche->text()));
    afficher();
}

void CreancesClientsPage::afficher() {
    // The refresh button is disabled during a load and comes back with success or failure.
    m_actualiser->setEnabled(!m_chargement);
    m_ouvertes->setLibelle(selon("Créances ouvertes", "Open receivables"));
    m_ouvertes->setValeur(QString::number(m_resume.ouvertes));
    m_reste->setLibelle(selon("Reste dû", "Amount due"));
    m_reste->setValeur(AffichageCreances::montant(m_resume.resteDu));
    m_echu->setLibelle(selon("Échu", "Overdue"));
    m_echu->setValeur(QString::number(m_resume.enRetard));
    // Loading comes before an error, and an error before an empty result. The empty message covers
    // both an establishment without receivables and a search without a match.
    if (m_chargement)
        m_liste->afficherChargement();
    else if (m_erreur)
        m_liste->afficherErreur(*m_erreur, selon("Réessayer", "Retry"));
    else if (m_modele->rowCount() == 0)
        m_liste->afficherVide(
            selon("Aucune créance ne correspond aux critères.", "No receivable matches the criteria."));
    else
        m_liste->afficherElements();
}

void CreancesClientsPage::declencher(int ligne, const QString& action) {
    if (ligne < 0 || ligne >= m_modele->rowCount())
        return;
    // A copy is kept because the dialogs and pages opened from here outlive this row: a reload may
    // put another receivable in its place.
    const CreanceClient creance = m_modele->creance(ligne);
    // The entries a card offers are the only ones acted on: a right lost since is refused by
    // the service as well.
    if (!CreancesModele::actions(creance, {m_securite.peut(PermissionsApplication::ventesCreer),
                                           m_securite.peut(QStringLiteral("clients.modifier")),
                                           m_securite.peut(PermissionsApplication::ventesAnnuler)})
             .contains(action))
        return;
    // The action is a fixed key, not the translated label, so the test holds in both languages.
    if (action == QLatin1String("paiement"))
        payer(creance);
    else if (action == QLatin1String("echeance"))
        modifierEcheance(creance);
    else if (action == QLatin1String("annuler"))
        annuler(creance);
}

// Opens the receivable at that row of the filtered list. The list is read again on return whatever
// the result, because the detail page receives the same service and may have changed the
// receivable.
void CreancesClientsPage::ouvrirDetail(int ligne) {
    Navigator* navigateur = Navigator::of(this);
    if (!navigateur || ligne < 0 || ligne >= m_modele->rowCount())
        return;
    QPointer<CreancesClientsPage> page(this);
    navigateur->push(new DetailCreanceClientPage(m_creances, m_clients, m_securite, m_modele->creance(ligne)),
                     [page](const QVariant&) {
                         if (page)
                             page->charger();
                     });
}

void CreancesClientsPage::payer(const CreanceClient& creance) {
    Navigator* navigateur = Navigator::of(this);
    if (!navigateur)
        return;
    QPointer<CreancesClientsPage> page(this);
    navigateur->push(new PaiementCreancePage(m_creances, m_securite, creance),
                     [page](const QVariant& resultat) {
                         // Only a true result means there is something new to read; going back
                         // without paying keeps the list and its position.
                         if (page && resultat.toBool())
                             page->charger();
                     });
}

// Opens the dialog and returns at once; the update happens later, if the user accepts. The
// returned pointer is good only until the dialog closes, since it then deletes itself.
DialogueEcheanceCreance* CreancesClientsPage::modifierEcheance(const CreanceClient& creance) {
    // Only the day is edited: a due date stored as 14:30 on 21 March enters the dialog as 21
    // March. A receivable without a due date starts with none.
    const std::optional<QDate> echeance =
        creance.dateEcheance ? std::optional<QDate>(creance.dateEcheance->date()) : std::nullopt;
    auto* dialogue = new DialogueEcheanceCreance(echeance, creance.observation, this);
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialogue, &QDialog::accepted, this, [this, dialogue, creance] {
        // A receivable that was never stored has no id to update, so accepting does nothing.
        if (!creance.id)
            return;
        CreanceClientService& service = m_creances;
        const qint64 id = *creance.id;
        // The entries are copied out here because the dialog deletes itself after closing,
        // possibly before the worker runs.
        const std::optional<QDate> jour = dialogue->echeance();
        const QString observation = dialogue->observation();
        BackgroundTask::lancer(
            this,
            [&service, id, jour, creance, observation] {
                // The enterprise and the establishment are those of the receivable itself, not
                // those current when the dialog is accepted.
                service.modifierEcheanceEtObservation(id, jour, creance.entrepriseId, creance.etablissementId,
                                                      observation);
            },
            [this] {
                MessageBar::show(this, selon("Échéance mise à jour.", "Due date updated."),
                                 MessageBar::Kind::Success);
                // The new date can change the status and the overdue count, so everything is read
                // again instead of patching one card.
                charger();
            },
            [this](std::exception_ptr erreur) {
                MessageBar::showFailure(this, selon("Modification impossible : ", "Unable to update: "),
                                        erreur);
            });
    });
    dialogue->open();
    return dialogue;
}

// Asks for confirmation and cancels only on a yes. The question warns that a payment already made
// prevents it; the test itself is not made here, and a refusal by the service comes back as the
// failure message.
void CreancesClientsPage::annuler(const CreanceClient& creance) {
    // The answer comes after this method has returned, when the page may already be closed; the
    // guarded pointer is then null and nothing is started.
    QPointer<CreancesClientsPage> page(this);
    ConfirmationDialog::demander(
        this, selon("Annuler cette créance ?", "Cancel this receivable?"),
        Page::francais()
            ? QStringLiteral("La créance ") + creance.reference +
                  QStringLiteral(" sera marquée comme annulée. Cette action n’est possible que si aucun "
                                 "paiement n’existe.")
            : QStringLiteral("Receivable ") + creance.reference +
                  QStringLiteral(" will be marked as cancelled. This action is only possible if no payment "
                                 "exists."),
        selon("Annuler la créance", "Cancel receivable"), selon("Retour", "Back"), [page, creance](bool oui) {
            if (!page || !oui || !creance.id)
                return;
            // The service is taken from the page before the task starts, so the worker never reads
            // the page.
            CreanceClientService& service = page->m_creances;
            const qint64 id = *creance.id;
            BackgroundTask::lancer(
                page,
                [&service, id, creance] {
                    service.annulerCreance(id, creance.entrepriseId, creance.etablissementId);
                },
                [page] {
                    MessageBar::show(page, selon("ANNULÉE", "CANCELLED"), MessageBar::Kind::Success);
                    // The cancelled receivable may no longer belong under the current filter, and
                    // the totals change with it.
                    page->charger();
                },
                [page](std::exception_ptr erreur) {
                    MessageBar::showFailure(page, selon("Annulation impossible : ", "Unable to cancel: "),
                                            erreur);
                });
        });
}

} // namespace zelvan
