/*
 * Loads the register sessions through the service and shows them as cards built from widgets, a
 * few at a time. charger starts a read and its callbacks store either the sessions or an error
 * message; afficher then turns that state into one of four views: loading, error, empty or cards.
 * Scrolling near the end calls afficherSuite, which appends cards from the sessions already in
 * memory without a new read. Activating a card pushes the detail page, and its return starts
 * charger again.
 */
#include "cash/ui/historique_caisses_page.h"

#include "cash/caisse_service.h"
#include "cash/ui/cartes_caisse.h"
#include "cash/ui/detail_caisse_page.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/card_list_view.h"
#include "ui/lists/list_tile_card.h"
#include "ui/navigator.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;
} // namespace

// The order matters: the scaffold, the refresh action and the list must exist before
// connectRetranslation and charger, because retranslate and afficher use all three without a null
// check. The first read starts here, so the page needs no further call to fill itself.
HistoriqueCaissesPage::HistoriqueCaissesPage(CaisseService& caisse, QWidget* parent)
    : Page(parent), m_caisse(caisse) {
    setObjectName(QStringLiteral("historique-caisses-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_rafraichir = m_cadre->addAction(QStringLiteral("register-history-refresh"),
                                      Glyphes::icone(Glyphes::Glyphe::Actualiser, Qt::white),
                                      QStringLiteral("Actualiser"), [this] { charger(); });
    m_liste = new CardListView(760);
    m_liste->setObjectName(QStringLiteral("register-history-list"));
    m_liste->setIconeErreur(G::ErreurContour, QColor::fromRgb(ModuleTheme::error), 48);
    m_liste->setIconeVide(G::Historique, QColor::fromRgb(ModuleTheme::onSurfaceVariant), 64);
    connect(m_liste, &CardListView::reessayer, this, &HistoriqueCaissesPage::charger);
    connect(m_liste, &CardListView::finApprochee, this, &HistoriqueCaissesPage::afficherSuite);
    m_cadre->setBody(m_liste);
    layout->addWidget(m_cadre);
    connectRetranslation();
    charger();
}

// The list's texts are set when it is displayed, so a language change goes through afficher, which
// rebuilds the cards from the first session. A read in progress stays displayed as loading.
void HistoriqueCaissesPage::retranslate() {
    m_cadre->setTitle(selon("Historique des caisses", "Register history"));
    m_rafraichir->setToolTip(selon("Actualiser", "Refresh"));
    m_rafraichir->setAccessibleName(m_rafraichir->toolTip());
    afficher();
}

// Clearing the former error and raising the flag before afficher shows the loading view at once
// and disables the refresh button. The former sessions stay in m_sessions until the new ones
// arrive. The flag is lowered in both callbacks, as otherwise the page would stay in its loading
// view.
void HistoriqueCaissesPage::charger() {
    m_chargement = true;
    m_erreur.reset();
    afficher();
    // The read captures this reference to the service instead of the page, so the work itself
    // touches no widget or member. The service has to outlive the read.
    CaisseService& caisse = m_caisse;
    m_lecture.lancer<QList<Caisse>>(
        this, [&caisse] { return caisse.recupererHistoriqueCaisses(); },
        [this](const QList<Caisse>& sessions) {
            m_sessions = sessions;
            m_chargement = false;
            afficher();
        },
        [this](std::exception_ptr erreur) {
            // The message is kept as text, so a language change can redisplay the error without
            // the exception.
            m_erreur = BackgroundTask::message(std::move(erreur));
            m_chargement = false;
            afficher();
        });
}

// The order of the tests is the rule: loading hides an earlier error, and an error hides sessions
// kept from an earlier read. The empty view is thus reached only after a read that succeeded with
// no session.
void HistoriqueCaissesPage::afficher() {
    m_rafraichir->setEnabled(!m_chargement);
    if (m_chargement) {
        m_liste->afficherChargement();
    } else if (m_erreur) {
        m_liste->afficherErreur(selon("Impossible de charger l’historique.", "Unable to load the history.") +
                                    QStringLiteral("\n") + *m_erreur,
                                selon("Réessayer", "Retry"));
    } else if (m_sessions.isEmpty()) {
        m_liste->afficherVide(selon("Aucun historique de caisse", "No register history") +
                              QStringLiteral("\n") +
                              selon("Les sessions de caisse ouvertes et clôturées apparaîtront ici.",
                                    "Open and closed register sessions will appear here."));
    } else {
        // The cards start over from the first session. Without this reset, cartesSuivantes would
        // go on from the old position and leave out the sessions before it.
        m_affichees = 0;
        m_liste->afficherElements(cartesSuivantes());
    }
}

QList<QWidget*> HistoriqueCaissesPage::cartesSuivantes() {
    // A card is a score of widgets: years of sessions built at once would hold the window
    // for seconds, so the cards come a screenful at a time as the list is scrolled.
    constexpr qsizetype parPage = 20;
    QList<QWidget*> cartes;
    // With 45 sessions, successive calls build 20, 20 and 5 cards, and m_affichees ends at 45. A
    // further call would return an empty list.
    const qsizetype fin = std::min(m_sessions.size(), m_affichees + parPage);
    for (; m_affichees < fin; ++m_affichees) {
        cartes << carte(m_sessions.at(m_affichees));
    }
    return cartes;
}

// The end signal may come while a reload is running or after it failed, when m_sessions still
// holds the former list. The first two tests keep its cards from being added under the loading or
// error view; the last one stops once every session has its card.
void HistoriqueCaissesPage::afficherSuite() {
    if (!m_chargement && !m_erreur && m_affichees < m_sessions.size()) {
        m_liste->ajouterElements(cartesSuivantes());
    }
}

// Builds one card without a parent, for the list that receives it. The grid holds an icon, a label
// and a value per row, and the optional parts are added only when the session has them.
QWidget* HistoriqueCaissesPage::carte(const Caisse& s) {
    const bool ouverte = s.statut == Caisse::statutOuverte;
    auto* c = new ListTileCard;
    c->setObjectName(QStringLiteral("register-session-%1").arg(s.id.value_or(0)));
    c->setGlyphe(std::nullopt);
    c->setTitre(ouverte ? selon("Caisse ouverte", "Register open")
                        : selon("Caisse clôturée", "Register closed"));
    c->setSousTitre(selon("Ouverture : ", "Opening: ") + DisplayFormats::dateHeure(s.dateOuverture));
    c->setFin(CartesCaisse::badgeStatut(ouverte, Page::francais()));
    auto* details = new QWidget;
    auto* grille = new QGridLayout(details);
    grille->setContentsMargins(0, 4, 0, 0);
    grille->setHorizontalSpacing(10);
    grille->setVerticalSpacing(6);
    int rang = 0;
    const QColor secondaire = QColor::fromRgb(ModuleTheme::onSurfaceVariant);
    // rang is captured by reference, so each call fills the next free row and skipped lines leave
    // no gap. nom becomes the object name of the value label, which makes a figure findable
    // whatever its row.
    auto ligne = [&](G glyphe, const QString& libelle, const QString& valeur, bool gras, const QString& nom) {
        grille->addWidget(CartesCaisse::icone(glyphe, secondaire, 18), rang, 0);
        grille->addWidget(CartesCaisse::texte(libelle, 10, QFont::Normal, secondaire), rang, 1);
        auto* v = CartesCaisse::texte(valeur, 10.5, gras ? QFont::Bold : QFont::DemiBold);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        v->setObjectName(nom);
        grille->addWidget(v, rang, 2);
        ++rang;
    };
    ligne(G::Billets, selon("Fond initial", "Initial fund"), CartesCaisse::montant(s.fondInitial, s.devise),
          false, QStringLiteral("session-initial-fund"));
    ligne(G::Portefeuille, selon("Fond théorique", "Theoretical fund"),
          CartesCaisse::montant(s.fondTheorique, s.devise), false,
          QStringLiteral("session-theoretical-fund"));
    if (!ouverte) {
        ligne(G::Caisse, selon("Fond compté", "Counted fund"),
              s.fondCompte ? CartesCaisse::montant(*s.fondCompte, s.devise)
                           : selon("Non renseignée", "Not provided"),
              false, QStringLiteral("session-counted-fund"));
        ligne(G::Attention, selon("Écart", "Variance"), CartesCaisse::montant(s.ecart, s.devise), true,
              QStringLiteral("session-variance"));
        // A closed session may still lack a usable closing time: null and blank are treated alike
        // and get a wording instead of a formatted date.
        const bool sansCloture = !s.dateFermeture || s.dateFermeture->trimmed().isEmpty();
        ligne(G::CadenasFerme, selon("Clôture", "Closing"),
              sansCloture ? selon("Non clôturée", "Not closed") : DisplayFormats::dateHeure(*s.dateFermeture),
              false, QStringLiteral("session-closing"));
    }
    if (!s.utilisateurNom.trimmed().isEmpty()) {
        ligne(G::Personne, selon("Utilisateur", "User"), s.utilisateurNom, false,
              QStringLiteral("session-user"));
    }
    // The label column takes the spare width, which pushes the values to the right edge.
    grille->setColumnStretch(1, 1);
    c->contenu()->addWidget(CartesCaisse::separateur());
    c->contenu()->addWidget(details);
    if (!s.observation.trimmed().isEmpty()) {
        c->contenu()->addWidget(CartesCaisse::separateur());
        c->contenu()->addWidget(
            CartesCaisse::texte(selon("Observation", "Note"), 9, QFont::DemiBold, secondaire));
        auto* note = CartesCaisse::texte(s.observation);
        note->setObjectName(QStringLiteral("session-note"));
        c->contenu()->addWidget(note);
    }
    if (s.id) {
        c->setActivable(true);
        // The id is copied into the handler because s refers to an element of m_sessions, which
        // the next read replaces.
        const qint64 id = *s.id;
        connect(c, &ListTileCard::active, this, [this, id] { ouvrirDetail(id); });
    }
    return c;
}

void HistoriqueCaissesPage::ouvrirDetail(qint64 caisseId) {
    Navigator* navigateur = Navigator::of(this);
    if (!navigateur) {
        return;
    }
    // The page may be gone by the time the detail closes, hence the guarded pointer. The result is
    // ignored: the list reloads on any return, since the detail may have changed the session.
    QPointer<HistoriqueCaissesPage> pageVivante(this);
    navigateur->push(new DetailCaissePage(m_caisse, caisseId), [pageVivante](const QVariant&) {
        if (pageVivante) {
            pageVivante->charger();
        }
    });
}

} // namespace zelvan
