/*
 * Shows one register session with its balance, financial summary, session information and
 * movements. charger() reads everything in the background into a single record, copies it to the
 * members and calls afficher(), which shows the loading state, the error or a freshly built column
 * of cards. The cards are not updated in place: a reload or a change of language builds them again
 * from the members. The card builders for the header, the summary and the information read
 * m_session without a test, so they may run only after a load that found the session.
 */
#include "cash/ui/detail_caisse_page.h"

#include "cash/caisse_service.h"
#include "cash/origines_mouvement_caisse.h"
#include "cash/ui/cartes_caisse.h"
#include "core/message_erreur_application_service.h"
#include "ui/background_task.h"
#include "ui/layout/card.h"
#include "ui/layout/summary_tile.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/card_list_view.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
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
    c->contenu()->setSpacing(8);
    return c;
}

// A row of label and value, the value aligned right.
void ligne(QGridLayout* grille, int& rang, const QString& libelle, const QString& valeur, const QString& nom,
           QFont::Weight poids = QFont::DemiBold) {
    grille->addWidget(
        CartesCaisse::texte(libelle, 10, QFont::Normal, QColor::fromRgb(ModuleTheme::onSurfaceVariant)), rang,
        0);
    auto* v = CartesCaisse::texte(valeur, 10.5, poids);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    v->setObjectName(nom);
    grille->addWidget(v, rang, 1);
    // rang is taken by reference and moved on here, so callers can skip an optional row without
    // leaving a gap or counting rows themselves.
    ++rang;
}
} // namespace

DetailCaissePage::DetailCaissePage(CaisseService& caisse, qint64 caisseId, QWidget* parent)
    : Page(parent), m_caisse(caisse), m_caisseId(caisseId) {
    setObjectName(QStringLiteral("detail-caisse-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_rafraichir = m_cadre->addAction(QStringLiteral("register-detail-refresh"),
                                      Glyphes::icone(Glyphes::Glyphe::Actualiser, Qt::white),
                                      QStringLiteral("Actualiser"), [this] { charger(); });
    m_liste = new CardListView(760);
    m_liste->setObjectName(QStringLiteral("register-detail-body"));
    connect(m_liste, &CardListView::reessayer, this, &DetailCaissePage::charger);
    m_cadre->setBody(m_liste);
    layout->addWidget(m_cadre);
    // The frame, the refresh button and the list must exist by now, because retranslate() and
    // afficher() use them.
    connectRetranslation();
    charger();
}

void DetailCaissePage::retranslate() {
    m_cadre->setTitle(selon("Détail de la caisse", "Register details"));
    m_rafraichir->setToolTip(selon("Actualiser", "Refresh"));
    m_rafraichir->setAccessibleName(m_rafraichir->toolTip());
    // The card texts are chosen while the cards are built, so a change of language rebuilds them
    // from the members without reading the register again.
    afficher();
}

// Reads the session again, on opening, on refresh and on retry. The old error is cleared before
// afficher() so that the loading state shows in its place.
void DetailCaissePage::charger() {
    m_chargement = true;
    m_erreur.reset();
    afficher();
    // Carries the results from the background work to the callback in one piece, so the page takes
    // over the session, its movements and its totals together.
    struct Lecture {
        std::optional<Caisse> session;
        QList<MouvementCaisse> mouvements;
        double entrees = 0.0;
        double sorties = 0.0;
    };
    BackgroundTask::lancer<Lecture>(
        this,
        [&caisse = m_caisse, id = m_caisseId] {
            // The lambda holds the service by reference and the id by value, and not the page
            // itself, so the work fills a local record and leaves the members to the callback.
            Lecture lecture;
            lecture.session = caisse.recupererCaisseParId(id);
            // The movements and totals are read only for a session that exists. Otherwise the
            // record goes back with an empty session, which the callback turns into an error.
            if (lecture.session) {
                lecture.mouvements = caisse.recupererMouvementsCaisse(id);
                lecture.entrees = caisse.calculerTotalEntrees(id);
                lecture.sorties = caisse.calculerTotalSorties(id);
            }
            return lecture;
        },
        [this](const Lecture& lecture) {
            // An unknown id is not an exception: the read succeeds with no session. Setting
            // m_erreur sends it down the same display path as a failed read, with the retry
            // button, and leaves the other members as they were.
            if (!lecture.session) {
                m_erreur = selon("Caisse introuvable", "Register not found");
            } else {
                m_session = lecture.session;
                m_mouvements = lecture.mouvements;
                m_totalEntrees = lecture.entrees;
                m_totalSorties = lecture.sorties;
            }
            m_chargement = false;
            afficher();
        },
        [this](std::exception_ptr erreur) {
            m_erreur = BackgroundTask::message(erreur);
            m_chargement = false;
            afficher();
        });
}

// Picks one of three displays. The two early returns protect the code below them, which needs a
// loaded session: the first three card builders dereference m_session.
void DetailCaissePage::afficher() {
    m_rafraichir->setEnabled(!m_chargement);
    if (m_chargement) {
        m_liste->afficherChargement();
        return;
    }
    if (m_erreur) {
        m_liste->afficherErreur(
            selon("Impossible de charger cette caisse.", "Unable to load this register.") +
                QStringLiteral("\n") + *m_erreur,
            selon("Réessayer", "Retry"));
        return;
    }
    // The order of this list is the order handed to the view: header, summary, information, then
    // the movement title and one card for each movement.
    QList<QWidget*> vues{carteEntete(), carteResume(), carteInformations()};
    auto* titre = new QWidget;
    auto* rangee = new QHBoxLayout(titre);
    rangee->setContentsMargins(4, 8, 4, 0);
    rangee->addWidget(
        CartesCaisse::texte(selon("Mouvements de la caisse", "Register movements"), 12, QFont::Bold), 1);
    // The count is the size of the list that the loop below turns into cards. The two languages
    // place the number differently, so each has its own pattern: 3 gives "3 mouvement(s)" or
    // "movement count 3".
    auto* compte =
        CartesCaisse::texte(Page::francais() ? QStringLiteral("%1 mouvement(s)").arg(m_mouvements.size())
                                             : QStringLiteral("movement count %1").arg(m_mouvements.size()),
                            10, QFont::Normal, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    compte->setObjectName(QStringLiteral("register-detail-movement-count"));
    compte->setWordWrap(false);
    rangee->addWidget(compte);
    vues << titre;
    // An empty session still shows its title with a count of 0, followed by this notice; the loop
    // below then adds nothing.
    if (m_mouvements.isEmpty()) {
        auto* vide = carte(QStringLiteral("register-detail-no-movement"));
        auto* l = new QHBoxLayout;
        l->addWidget(CartesCaisse::icone(G::Information, QColor::fromRgb(ModuleTheme::hint), 20));
        l->addWidget(CartesCaisse::texte(selon("Aucun mouvement enregistré pour cette caisse.",
                                               "No movement recorded for this register.")),
                     1);
        vide->contenu()->addLayout(l);
        vues << vide;
    }
    for (const MouvementCaisse& m : m_mouvements) {
        vues << carteMouvement(m);
    }
    m_liste->afficherElements(vues);
}

QWidget* DetailCaissePage::carteEntete() {
    const Caisse& s = *m_session;
    // Any status other than statutOuverte is shown as closed. carteResume() makes the same test,
    // so the closed label here goes with the two extra tiles there.
    const bool ouverte = s.statut == Caisse::statutOuverte;
    auto* c = carte(QStringLiteral("register-detail-header"));
    auto* entete = new QHBoxLayout;
    entete->setSpacing(12);
    entete->addWidget(CartesCaisse::icone(
        ouverte ? G::CadenasOuvert : G::CadenasFerme,
        ouverte ? QColor::fromRgb(ModuleTheme::success) : QColor::fromRgb(ModuleTheme::hint), 28));
    auto* textes = new QVBoxLayout;
    textes->setSpacing(2);
    textes->addWidget(CartesCaisse::texte(ouverte ? selon("Caisse ouverte", "Register open")
                                                  : selon("Caisse clôturée", "Register closed"),
                                          13, QFont::Bold));
    // A session without an id is shown with the number 0.
    textes->addWidget(
        CartesCaisse::texte(selon("Session n° ", "Session number ") + QString::number(s.id.value_or(0)), 10,
                            QFont::Normal, QColor::fromRgb(ModuleTheme::onSurfaceVariant)));
    entete->addLayout(textes, 1);
    entete->addWidget(CartesCaisse::badgeStatut(ouverte, Page::francais()), 0, Qt::AlignTop);
    c->contenu()->addLayout(entete);
    c->contenu()->addWidget(CartesCaisse::separateur());
    auto* libelle = CartesCaisse::texte(selon("Solde théorique", "Theoretical balance"), 10, QFont::Normal,
                                        QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    libelle->setAlignment(Qt::AlignHCenter);
    c->contenu()->addWidget(libelle);
    // The balance is the one stored in the session, not a sum made here. The last tile of the
    // first four in carteResume() reads the same field, so the two agree.
    auto* solde = CartesCaisse::texte(CartesCaisse::montant(s.fondTheorique, s.devise), 22, QFont::Bold,
                                      QColor::fromRgb(ModuleTheme::primary));
    solde->setAlignment(Qt::AlignHCenter);
    solde->setObjectName(QStringLiteral("register-detail-balance"));
    c->contenu()->addWidget(solde);
    return c;
}

QWidget* DetailCaissePage::carteResume() {
    const Caisse& s = *m_session;
    auto* c = carte(QStringLiteral("register-detail-summary"));
    c->contenu()->addWidget(
        CartesCaisse::texte(selon("Résumé financier", "Financial summary"), 12, QFont::Bold));
    auto* grille = new QGridLayout;
    grille->setSpacing(10);
    const QColor bleu = QColor::fromRgb(ModuleTheme::primary);
    // Adds one tile at a given row and column. It captures by reference, which is fine because it
    // is called only inside this method, while grille is alive.
    auto tuile = [&](G glyphe, const QString& libelle, const QString& valeur, const QString& nom, int rang,
                     int col, const QColor& couleur) {
        auto* st = new SummaryTile(Glyphes::icone(glyphe, couleur), libelle, valeur);
        st->setCouleur(couleur);
        st->setObjectName(nom);
        grille->addWidget(st, rang, col);
    };
    tuile(G::Billets, selon("Fond initial", "Initial fund"), CartesCaisse::montant(s.fondInitial, s.devise),
          QStringLiteral("tile-initial-fund"), 0, 0, bleu);
    // The inflow and outflow totals come from the service's own calculations in charger(), not
    // from adding up the movement cards.
    tuile(G::FlecheEntree, selon("Entrées", "Inflows"), CartesCaisse::montant(m_totalEntrees, s.devise),
          QStringLiteral("tile-inflows"), 0, 1, QColor::fromRgb(ModuleTheme::success));
    tuile(G::FlecheSortie, selon("Sorties", "Outflows"), CartesCaisse::montant(m_totalSorties, s.devise),
          QStringLiteral("tile-outflows"), 1, 0, QColor::fromRgb(ModuleTheme::error));
    tuile(G::Portefeuille, selon("Solde théorique", "Theoretical balance"),
          CartesCaisse::montant(s.fondTheorique, s.devise), QStringLiteral("tile-theoretical-balance"), 1, 1,
          bleu);
    // The counted fund and the variance belong to a closed session, so an open one has four tiles
    // in two rows and a closed one six in three.
    if (s.statut != Caisse::statutOuverte) {
        // A missing count and a count of zero are different: the first shows "Non renseignée", the
        // second an amount of 0, because the test is on the optional and not on its value.
        tuile(G::Caisse, selon("Fond compté", "Counted fund"),
              s.fondCompte ? CartesCaisse::montant(*s.fondCompte, s.devise)
                           : selon("Non renseignée", "Not provided"),
              QStringLiteral("tile-counted-fund"), 2, 0, bleu);
        // The variance is shown as stored and keeps the warning colour whatever its value, zero
        // included.
        tuile(G::Attention, selon("Écart", "Variance"), CartesCaisse::montant(s.ecart, s.devise),
              QStringLiteral("tile-variance"), 2, 1, QColor::fromRgb(ModuleTheme::warning));
    }
    c->contenu()->addLayout(grille);
    return c;
}

QWidget* DetailCaissePage::carteInformations() {
    const Caisse& s = *m_session;
    auto* c = carte(QStringLiteral("register-detail-information"));
    c->contenu()->addWidget(
        CartesCaisse::texte(selon("Informations de la session", "Session information"), 12, QFont::Bold));
    auto* grille = new QGridLayout;
    grille->setVerticalSpacing(6);
    // ligne() advances this counter: opening, closing and currency take rows 0 to 2, and the user,
    // when known, row 3.
    int rang = 0;
    ligne(grille, rang, selon("Ouverture", "Opening"), DisplayFormats::dateHeure(s.dateOuverture),
          QStringLiteral("info-opening"));
    // A closing date that is absent and one that holds only blanks both count as not closed. This
    // test also guards the dereference of dateFermeture in the next call.
    const bool sansCloture = !s.dateFermeture || s.dateFermeture->trimmed().isEmpty();
    ligne(grille, rang, selon("Clôture", "Closing"),
          sansCloture ? selon("Non clôturée", "Not closed") : DisplayFormats::dateHeure(*s.dateFermeture),
          QStringLiteral("info-closing"));
    ligne(grille, rang, selon("Devise", "Currency"), s.devise, QStringLiteral("info-currency"));
    if (!s.utilisateurNom.trimmed().isEmpty()) {
        ligne(grille, rang, selon("Utilisateur", "User"), s.utilisateurNom, QStringLiteral("info-user"));
    }
    // The label column takes the spare width, which pushes the values to the right edge.
    grille->setColumnStretch(0, 1);
    c->contenu()->addLayout(grille);
    // The note stays out of the grid because it can be long; with a blank one, neither the
    // separator nor the heading is added.
    if (!s.observation.trimmed().isEmpty()) {
        c->contenu()->addWidget(CartesCaisse::separateur());
        c->contenu()->addWidget(CartesCaisse::texte(selon("Observation", "Note"), 9, QFont::DemiBold,
                                                    QColor::fromRgb(ModuleTheme::onSurfaceVariant)));
        auto* note = CartesCaisse::texte(s.observation);
        note->setObjectName(QStringLiteral("info-note"));
        c->contenu()->addWidget(note);
    }
    return c;
}

QWidget* DetailCaissePage::carteMouvement(const MouvementCaisse& m) {
    // The id keeps the object names apart; a movement without one gets the suffix 0.
    auto* c = carte(QStringLiteral("register-detail-movement-%1").arg(m.id.value_or(0)));
    // The colour is derived from the same sign that is written before the amount, so the two
    // cannot disagree. A type that signe() does not know as an opening or an inflow gets "-" and
    // the error colour.
    const bool entrant = CartesCaisse::signe(m.type) == QLatin1String("+");
    const QColor accent =
        entrant ? QColor::fromRgb(ModuleTheme::success) : QColor::fromRgb(ModuleTheme::error);
    auto* haut = new QHBoxLayout;
    haut->setSpacing(12);
    haut->addWidget(CartesCaisse::icone(CartesCaisse::glyphe(m.type), accent, 24), 0, Qt::AlignTop);
    auto* textes = new QVBoxLayout;
    textes->setSpacing(2);
    auto* titre = CartesCaisse::texte(CartesCaisse::titreMouvement(m, Page::francais()), 11, QFont::DemiBold);
    titre->setObjectName(QStringLiteral("movement-title"));
    textes->addWidget(titre);
    textes->addWidget(CartesCaisse::texte(DisplayFormats::dateHeure(m.dateMouvement), 9.5, QFont::Normal,
                                          QColor::fromRgb(ModuleTheme::onSurfaceVariant)));
    haut->addLayout(textes, 1);
    // The sign is put in front of the formatted text, so an outflow of 5000 reads as "-" followed
    // by the amount 5000. No currency is passed here, unlike for the balance after the movement.
    auto* montant = CartesCaisse::texte(CartesCaisse::signe(m.type) + CartesCaisse::montant(m.montant), 12,
                                        QFont::Bold, accent);
    montant->setObjectName(QStringLiteral("movement-amount"));
    montant->setWordWrap(false);
    haut->addWidget(montant, 0, Qt::AlignTop);
    c->contenu()->addLayout(haut);
    c->contenu()->addWidget(CartesCaisse::separateur());
    auto* grille = new QGridLayout;
    grille->setVerticalSpacing(4);
    int rang = 0;
    ligne(grille, rang, QStringLiteral("Type"), CartesCaisse::libelleTypeCourt(m.type, Page::francais()),
          QStringLiteral("movement-type"));
    // The origin row is kept even when the origin is blank, with "Non renseignée" as its value,
    // whereas a blank reference or user drops its row.
    ligne(grille, rang, selon("Origine", "Origin"),
          m.origine.trimmed().isEmpty() ? selon("Non renseignée", "Not provided")
                                        : OriginesMouvementCaisse::libelle(m.origine, Page::francais()),
          QStringLiteral("movement-origin"));
    // The reference is optional: the pointer-like test must come first, since trimming an empty
    // optional would be invalid.
    if (m.reference && !m.reference->trimmed().isEmpty()) {
        ligne(grille, rang, selon("Référence", "Reference"), m.reference->trimmed(),
              QStringLiteral("movement-reference"));
    }
    // A movement does not bring its own currency here; it takes the session's. The fixed text
    // serves only when no session is held, which afficher() rules out for the cards it builds.
    const QString devise = m_session ? m_session->devise : QStringLiteral("FCFA");
    ligne(grille, rang, selon("Solde après", "Balance after"), CartesCaisse::montant(m.soldeApres, devise),
          QStringLiteral("movement-balance-after"), QFont::Bold);
    if (!m.utilisateurNom.trimmed().isEmpty()) {
        ligne(grille, rang, selon("Utilisateur", "User"), m.utilisateurNom, QStringLiteral("movement-user"));
    }
    grille->setColumnStretch(0, 1);
    c->contenu()->addLayout(grille);
    // The description may appear twice on purpose of the layout: titreMouvement() uses it as the
    // title when it is not blank, and it is given again here under its own heading.
    if (!m.description.trimmed().isEmpty()) {
        c->contenu()->addWidget(CartesCaisse::separateur());
        c->contenu()->addWidget(CartesCaisse::texte(QStringLiteral("Description"), 9, QFont::DemiBold,
                                                    QColor::fromRgb(ModuleTheme::onSurfaceVariant)));
        c->contenu()->addWidget(CartesCaisse::texte(m.description.trimmed()));
    }
    // The card as a whole takes the title as its accessible name, so it is announced by its
    // description or, without one, by the label of its type.
    c->setAccessibleName(titre->text());
    return c;
}

// Searches the list's widget tree at every depth, since the tiles sit inside the summary card.
// afficher() makes new tiles each time it builds the cards, so ask again after a reload or a
// change of language instead of keeping the pointers.
QList<SummaryTile*> DetailCaissePage::tuiles() const {
    return m_liste->findChildren<SummaryTile*>();
}

} // namespace zelvan
