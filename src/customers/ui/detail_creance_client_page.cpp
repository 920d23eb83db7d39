/*
 * Drives the page of one receivable from a background read to a card view. The constructor builds
 * a three-page stack (loading, error, content) and starts charger(), whose answer fills the
 * members, rebuilds the content through construireContenu() and ends in afficher(), which picks
 * the stack page and decides whether the pay button shows. The state behind this is m_chargement,
 * m_erreur and m_creance, so a change to one of them has to be followed by afficher(). payer()
 * pushes the payment page and calls charger() again when that page reports a payment. A change of
 * language rebuilds the content from the members, without a new read.
 */
#include "customers/ui/detail_creance_client_page.h"

#include "core/permissions_application.h"
#include "customers/client_service.h"
#include "customers/creance_client_service.h"
#include "customers/ui/affichage_creances.h"
#include "customers/ui/paiement_creance_page.h"
#include "payments/modes_paiement.h"
#include "security/security_context_service.h"
#include "ui/background_task.h"
#include "ui/feedback/circular_progress.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/status_chip.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;

// What one background read brings back. The three parts travel together so that the page replaces
// them in one step, and an exception in any of the reads leaves the members as they were.
struct Lecture {
    // Empty when the receivable is not found, which charger() turns into an error message.
    std::optional<CreanceClient> creance;
    QList<PaiementCreance> paiements;
    // Empty when the customer is not found; the page still opens and shows a replacement text for
    // the name.
    std::optional<Client> client;
};

// Stored texts show as plain text.
StyledLabel* texte(const QString& valeur, qreal taille, QFont::Weight poids,
                   StyledLabel::Role role = StyledLabel::Role::Normal) {
    auto* l = new StyledLabel(valeur, role);
    // QLabel guesses the format by default, so a customer name or a note holding something like
    // "<b>" would be rendered as markup instead of being shown as typed.
    l->setTextFormat(Qt::PlainText);
    l->setTaille(taille, poids);
    return l;
}
} // namespace

// Keeps its own copy of the receivable. Until the first answer it serves for its identifiers,
// because the loading page hides the content until then; the answer replaces it with the stored
// state.
DetailCreanceClientPage::DetailCreanceClientPage(CreanceClientService& creances, ClientService& clients,
                                                 SecurityContextService& securite,
                                                 const CreanceClient& creance, QWidget* parent)
    : Page(parent), m_creances(creances), m_clients(clients), m_securite(securite), m_creance(creance) {
    setObjectName(QStringLiteral("detail-creance-client-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_actualiser = m_cadre->addAction(QStringLiteral("receivable-refresh"),
                                      Glyphes::icone(G::Actualiser, QColor(Qt::white)),
                                      selon("Actualiser", "Refresh"), [this] { charger(); });

    // The order in which pages are added matters: loading is 0, error is 1, content is 2, and
    // afficher() selects the error page by its index.
    m_pile = new QStackedWidget;
    m_pageChargement = new QWidget;
    auto* vc = new QVBoxLayout(m_pageChargement);
    vc->addStretch(1);
    vc->addWidget(new CircularProgress(40), 0, Qt::AlignHCenter);
    vc->addStretch(1);
    m_pile->addWidget(m_pageChargement);

    auto* pageErreur = new QWidget;
    auto* ve = new QVBoxLayout(pageErreur);
    // Starts empty; afficher() copies m_erreur into it just before showing the error page.
    m_labelErreur = texte({}, 11, QFont::Normal, StyledLabel::Role::Erreur);
    m_labelErreur->setObjectName(QStringLiteral("receivable-error"));
    m_labelErreur->setAlignment(Qt::AlignCenter);
    m_labelErreur->setWordWrap(true);
    ve->addStretch(1);
    ve->addWidget(m_labelErreur);
    ve->addStretch(1);
    m_pile->addWidget(pageErreur);

    auto* colonne = new CenteredScrollColumn(760);
    colonne->setCentrageVertical(false);
    colonne->setMarges(16, 16);
    m_pageContenu = colonne;
    // The layout that construireContenu() empties and refills; the column around it stays for the
    // life of the page.
    m_contenu = colonne->colonne();
    m_contenu->setSpacing(12);
    m_pile->addWidget(m_pageContenu);

    // Has no text yet: retranslate() sets it. Its visibility is recomputed by each afficher().
    m_payer = new ZelvanButton(ZelvanButton::Genre::Plein);
    m_payer->setObjectName(QStringLiteral("receivable-pay"));
    m_payer->setIcone(G::Billets);
    connect(m_payer, &QPushButton::clicked, this, &DetailCreanceClientPage::payer);
    m_cadre->setFloatingActionButton(m_payer);

    m_cadre->setBody(m_pile);
    layout->addWidget(m_cadre);
    // Both calls come last because retranslate() and afficher() use the widgets made above, and
    // charger() reaches afficher() before returning when the receivable has no id.
    connectRetranslation();
    charger();
}

void DetailCreanceClientPage::retranslate() {
    m_cadre->setTitle(selon("Détail de la créance", "Receivable details"));
    m_actualiser->setToolTip(selon("Actualiser", "Refresh"));
    m_actualiser->setAccessibleName(m_actualiser->toolTip());
    m_payer->setText(selon("Enregistrer un paiement", "Record a payment"));
    m_payer->setAccessibleName(m_payer->text());
    // The content widgets hold text already translated, so they are built again in the new
    // language. During the first load or on an error there is no content in view, and the next
    // successful answer builds it anyway.
    if (!m_chargement && !m_erreur)
        construireContenu();
    afficher();
}

void DetailCreanceClientPage::charger() {
    // Without an id there is nothing to read, and the worker below dereferences it. The page goes
    // straight to the error state, and chargementsTermines() does not count this case.
    if (!m_creance.id) {
        m_chargement = false;
        m_erreur = selon("Créance invalide.", "Invalid receivable.");
        afficher();
        return;
    }
    // The worker captures the services and a copy of the receivable, not the page: m_creance can
    // be replaced on the UI thread while the read is running. The services have to outlive the
    // task.
    CreanceClientService& creances = m_creances;
    ClientService& clients = m_clients;
    const CreanceClient cible = m_creance;
    BackgroundTask::lancer<Lecture>(
        this,
        [&creances, &clients, cible] {
            Lecture l;
            l.creance = creances.recupererParId(*cible.id, cible.entrepriseId, cible.etablissementId);
            l.paiements = creances.listerPaiements(*cible.id, cible.entrepriseId, cible.etablissementId);
            l.client = clients.recupererClientParId(cible.clientId);
            return l;
        },
        [this](const Lecture& l) {
            // Nothing in this class sets this back to true, which is why a reload leaves the
            // current content visible.
            m_chargement = false;
            // Counts answers, whether they brought the receivable, found none or failed.
            ++m_chargementsTermines;
            if (!l.creance) {
                // The members keep their earlier values here, so a later refresh asks again for
                // the same id.
                m_erreur = selon("Créance introuvable.", "Receivable not found.");
            } else {
                // Clears the error of an earlier attempt; otherwise afficher() would keep showing
                // the error page over the fresh content.
                m_erreur.reset();
                m_creance = *l.creance;
                m_paiements = l.paiements;
                m_client = l.client;
                construireContenu();
            }
            afficher();
        },
        [this](std::exception_ptr erreur) {
            // A failed reload replaces the content by the error page, even if the previous read
            // succeeded. The data of that read stays in the members, and a successful refresh
            // brings the content back.
            m_chargement = false;
            ++m_chargementsTermines;
            m_erreur = selon("Impossible de charger la créance : ", "Unable to load receivable: ") +
                       BackgroundTask::message(erreur);
            afficher();
        });
}

void DetailCreanceClientPage::afficher() {
    // The refresh stays off only while the first answer is awaited; afterwards a press
    // reloads behind what is shown.
    m_actualiser->setEnabled(!m_chargement);
    if (m_chargement) {
        m_pile->setCurrentWidget(m_pageChargement);
    } else if (m_erreur) {
        m_labelErreur->setText(*m_erreur);
        // The error page has no member of its own, so it is reached by its position in the stack:
        // second added, index 1.
        m_pile->setCurrentIndex(1);
    } else {
        m_pile->setCurrentWidget(m_pageContenu);
    }
    // All four conditions are checked again at each display, so a reload that finds the receivable
    // no longer active also removes the button.
    m_payer->setVisible(!m_chargement && !m_erreur && m_creance.estActive() &&
                        m_securite.peut(PermissionsApplication::ventesCreer));
}

void DetailCreanceClientPage::construireContenu() {
    // Nothing of the old content is on the call stack here (a load's answer or a change of
    // language rebuilds it), so it goes at once and never lingers beside the new one.
    while (QLayoutItem* item = m_contenu->takeAt(0)) {
        // takeAt() hands over the layout item but not the widget it refers to, so both are
        // deleted. The final stretch has no widget, and deleting a null pointer does nothing.
        delete item->widget();
        delete item;
    }
    // The qualified call is needed: the local variable hides the function of the same name from
    // its own declaration onward.
    const bool francais = Page::francais();
    // One colour per status, shared by the icon, the chip and the amount due.
    const QColor couleur = AffichageCreances::couleurStatut(m_creance.statut);

    auto* resume = new Card;
    resume->setObjectName(QStringLiteral("receivable-summary"));
    resume->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    resume->contenu()->setContentsMargins(16, 14, 16, 14);
    resume->contenu()->setSpacing(10);
    auto* tete = new QHBoxLayout;
    tete->setSpacing(12);
    auto* avatar = new QLabel;
    avatar->setPixmap(Glyphes::pastilleTeintee(G::Recu, couleur, 48));
    tete->addWidget(avatar, 0, Qt::AlignTop);
    auto* noms = new QVBoxLayout;
    noms->setSpacing(2);
    // The name comes from the customer read with the receivable; when that read found nobody, a
    // text built from the customer id takes its place.
    auto* nom =
        texte(m_client ? m_client->nom : AffichageCreances::clientManquant(m_creance.clientId, francais), 15,
              QFont::Black);
    nom->setObjectName(QStringLiteral("receivable-customer"));
    nom->setWordWrap(true);
    noms->addWidget(nom);
    auto* reference = texte(m_creance.reference, 10, QFont::Normal, StyledLabel::Role::Secondaire);
    reference->setObjectName(QStringLiteral("receivable-reference"));
    noms->addWidget(reference);
    tete->addLayout(noms, 1);
    auto* badge = new StatusChip(AffichageCreances::libelleStatut(m_creance.statut, francais), couleur);
    badge->setObjectName(QStringLiteral("receivable-status"));
    tete->addWidget(badge, 0, Qt::AlignTop);
    resume->contenu()->addLayout(tete);
    auto* trait = new QFrame;
    trait->setFrameShape(QFrame::HLine);
    trait->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgb(ModuleTheme::divider).name()));
    resume->contenu()->addWidget(trait);

    auto* grille = new QGridLayout;
    grille->setHorizontalSpacing(12);
    grille->setVerticalSpacing(8);
    int rang = 0;
    // Adds one row and moves rang on, so a row that is left out leaves no gap. The five fixed rows
    // take 0 to 4 and the note, when there is one, takes row 5. With fort the value is larger and
    // takes the status colour.
    const auto ligne = [&](const QString& libelle, const QString& valeur, const char* id, bool fort = false) {
        grille->addWidget(texte(libelle, 10.5, QFont::Normal, StyledLabel::Role::Secondaire), rang, 0);
        auto* v = texte(valeur, fort ? 13 : 11, fort ? QFont::Black : QFont::Bold);
        v->setObjectName(QString::fromLatin1(id));
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        v->setWordWrap(true);
        if (fort)
            v->setCouleurFixe(couleur);
        grille->addWidget(v, rang, 1);
        ++rang;
    };
    ligne(selon("Montant initial", "Initial amount"), AffichageCreances::montant(m_creance.montantInitial),
          "receivable-initial");
    ligne(selon("Montant payé", "Amount paid"), AffichageCreances::montant(m_creance.montantPaye),
          "receivable-paid");
    ligne(selon("Reste dû", "Amount due"), AffichageCreances::montant(m_creance.resteDu), "receivable-due",
          true);
    ligne(selon("Créée le ", "Created on ") + AffichageCreances::date(m_creance.dateCreation),
          AffichageCreances::dateHeure(m_creance.dateCreation, francais), "receivable-created");
    ligne(selon("Échéance", "Due date"),
          m_creance.dateEcheance ? AffichageCreances::date(*m_creance.dateEcheance)
                                 : selon("Non définie", "Not set"),
          "receivable-due-date");
    // A note made of spaces counts as empty and gets no row.
    if (!m_creance.observation.trimmed().isEmpty())
        ligne(selon("Observation", "Note"), m_creance.observation, "receivable-note");
    grille->setColumnStretch(0, 1);
    resume->contenu()->addLayout(grille);
    m_contenu->addWidget(resume);

    auto* titre = texte(selon("Historique des paiements", "Payment history"), 13, QFont::Bold);
    titre->setObjectName(QStringLiteral("receivable-payments-title"));
    m_contenu->addWidget(titre);
    if (m_paiements.isEmpty()) {
        auto* vide = new Card;
        vide->setObjectName(QStringLiteral("receivable-no-payment"));
        vide->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
        vide->contenu()->setContentsMargins(16, 18, 16, 18);
        auto* l = texte(selon("Aucun paiement enregistré.", "No payment recorded."), 11, QFont::Normal,
                        StyledLabel::Role::Secondaire);
        l->setAlignment(Qt::AlignCenter);
        vide->contenu()->addWidget(l);
        m_contenu->addWidget(vide);
    }
    // Cards follow the order of the list as it was read. They all share the same object names, so
    // a lookup by name has to ask for every match and choose by position.
    for (const PaiementCreance& p : m_paiements) {
        auto* carte = new Card;
        carte->setObjectName(QStringLiteral("receivable-payment"));
        carte->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
        carte->contenu()->setContentsMargins(14, 10, 14, 10);
        auto* rangee = new QHBoxLayout;
        rangee->setSpacing(12);
        auto* icone = new QLabel;
        icone->setPixmap(Glyphes::pastilleTeintee(G::Billets, QColor::fromRgb(ModuleTheme::primary), 40));
        rangee->addWidget(icone, 0, Qt::AlignTop);
        auto* textes = new QVBoxLayout;
        textes->setSpacing(2);
        auto* montant = texte(AffichageCreances::montant(p.montant), 12.5, QFont::Black);
        montant->setObjectName(QStringLiteral("receivable-payment-amount"));
        textes->addWidget(montant);
        auto* detail = texte(ModesPaiement::libellePage(p.modePaiement, francais) + QStringLiteral(" · ") +
                                 AffichageCreances::dateHeure(p.datePaiement, francais),
                             10, QFont::Normal, StyledLabel::Role::Secondaire);
        detail->setObjectName(QStringLiteral("receivable-payment-detail"));
        textes->addWidget(detail);
        auto* ref = texte(p.reference, 9.5, QFont::Normal, StyledLabel::Role::Secondaire);
        ref->setObjectName(QStringLiteral("receivable-payment-reference"));
        textes->addWidget(ref);
        rangee->addLayout(textes, 1);
        carte->contenu()->addLayout(rangee);
        m_contenu->addWidget(carte);
    }
    // Takes the spare height so that the cards stay at the top instead of spreading out.
    m_contenu->addStretch(1);
}

void DetailCreanceClientPage::payer() {
    Navigator* navigateur = Navigator::of(this);
    // Checked here as well as in afficher(), since payer() is public and can be called while the
    // button is hidden.
    if (!navigateur || !m_creance.estActive())
        return;
    // The page may be destroyed while the payment page is on top, so the callback holds a guarded
    // pointer and tests it before use.
    QPointer<DetailCreanceClientPage> page(this);
    navigateur->push(new PaiementCreancePage(m_creances, m_securite, m_creance),
                     [page](const QVariant& resultat) {
                         // Leaving without a payment gives no true result, so nothing is read
                         // again.
                         if (page && resultat.toBool())
                             page->charger();
                     });
}

} // namespace zelvan
