/*
 * Drives the screen of the current register session: reads it, draws it and runs the cash
 * operations on it. charger() fetches the session with its movements in a background task, stores
 * them, and afficher() rebuilds the body from the state that etat() deduces. An operation goes
 * from demander() to a dialog, then apresDialogue(), then executer(), which calls the service and
 * reloads on success; a closing passes through confirmerCloture() first. m_occupe bars a second
 * operation while one runs, and since the buttons read it when they are built, a change to it must
 * be followed by a redraw.
 */
#include "cash/ui/caisse_page.h"

#include "cash/caisse_service.h"
#include "cash/ui/cartes_caisse.h"
#include "cash/ui/historique_caisses_page.h"
#include "cash/ui/recus_caisse_page.h"
#include "core/message_erreur_application_service.h"
#include "security/security_context_service.h"
#include "ui/background_task.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/summary_tile.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/card_list_view.h"
#include "ui/navigator.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;
using Op = DialogueMontantCaisse::Operation;

// The common frame of this page's cards; the caller adds to contenu() and may widen the margins,
// as vueSansSession() does.
Card* carte() {
    auto* c = new Card;
    c->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    c->contenu()->setContentsMargins(16, 14, 16, 14);
    c->contenu()->setSpacing(8);
    return c;
}
} // namespace

CaissePage::CaissePage(CaisseService& caisse, RecuCaisseService& recus,
                       RecuCaisseActionsService& documentsRecus, SecurityContextService& securite,
                       QWidget* parent)
    : Page(parent), m_caisse(caisse), m_recus(recus), m_documentsRecus(documentsRecus), m_securite(securite) {
    setObjectName(QStringLiteral("caisse-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_recusAction =
        m_cadre->addAction(QStringLiteral("register-receipts"), Glyphes::icone(G::Recu, Qt::white),
                           QStringLiteral("Reçus de caisse"), [this] { ouvrirRecus(); });
    m_historique =
        m_cadre->addAction(QStringLiteral("register-history"), Glyphes::icone(G::Historique, Qt::white),
                           QStringLiteral("Historique"), [this] { ouvrirHistorique(); });
    m_rafraichir = m_cadre->addAction(QStringLiteral("register-refresh"),
                                      Glyphes::icone(Glyphes::Glyphe::Actualiser, Qt::white),
                                      QStringLiteral("Actualiser"), [this] { charger(); });
    m_liste = new CardListView(760);
    m_liste->setObjectName(QStringLiteral("register-body"));
    m_liste->setIconeErreur(G::ErreurContour, QColor::fromRgb(ModuleTheme::error), 48);
    connect(m_liste, &CardListView::reessayer, this, &CaissePage::charger);
    m_cadre->setBody(m_liste);
    layout->addWidget(m_cadre);
    // The title bar actions and the list must exist by now, since retranslate() sets their texts
    // and then calls afficher().
    connectRetranslation();
    charger();
}

// The order of the tests matters. After a failed reload m_session still holds the previous
// session, so the error has to be tested before it; and loading comes first, so a reload hides
// whatever was there. Example: a session is open, the refresh fails, m_chargement is false and
// m_erreur is set, hence Erreur and not Ouverte.
CaissePage::Etat CaissePage::etat() const {
    if (m_chargement) {
        return Etat::Chargement;
    }
    if (m_erreur) {
        return Etat::Erreur;
    }
    return m_session ? Etat::Ouverte : Etat::SansSession;
}

// The fallback serves the opening dialog, which needs a currency before any session exists to
// supply one.
QString CaissePage::devise() const {
    return m_session ? m_session->devise : QStringLiteral("FCFA");
}

void CaissePage::retranslate() {
    m_cadre->setTitle(selon("Caisse", "Cash register"));
    m_recusAction->setToolTip(selon("Reçus de caisse", "Cash receipts"));
    m_recusAction->setAccessibleName(m_recusAction->toolTip());
    m_historique->setToolTip(selon("Historique", "History"));
    m_historique->setAccessibleName(m_historique->toolTip());
    m_rafraichir->setToolTip(selon("Actualiser", "Refresh"));
    m_rafraichir->setAccessibleName(m_rafraichir->toolTip());
    // The cards carry their texts from the moment they are built, so a change of language needs
    // the body built again.
    afficher();
}

// The loading state is drawn at once, then replaced when the task answers. The old session and
// movements stay in place meanwhile, so session() can still return the previous one during a
// reload.
void CaissePage::charger() {
    m_chargement = true;
    m_erreur.reset();
    afficher();
    // Session and movements travel together, so that one answer replaces both and the list on
    // screen belongs to the session above it.
    struct Lecture {
        std::optional<Caisse> session;
        QList<MouvementCaisse> mouvements;
    };
    // The reading lambda captures the service alone and fills a local Lecture; the page's members
    // are written in the two answer callbacks.
    BackgroundTask::lancer<Lecture>(
        this,
        [&caisse = m_caisse] {
            Lecture lecture;
            lecture.session = caisse.recupererCaisseOuverte();
            // Movements are looked up by session id. With no open session, or one without an id,
            // the list stays empty and the previous session's movements are cleared with it.
            if (lecture.session && lecture.session->id) {
                lecture.mouvements = caisse.recupererMouvementsCaisse(*lecture.session->id);
            }
            return lecture;
        },
        [this](const Lecture& lecture) {
            m_session = lecture.session;
            m_mouvements = lecture.mouvements;
            // Must precede afficher(): with the flag still up, etat() would answer Chargement and
            // the result would not be drawn.
            m_chargement = false;
            afficher();
        },
        [this](std::exception_ptr erreur) {
            // What was shown stays behind the error view until the next good load.
            m_erreur = BackgroundTask::message(erreur);
            m_chargement = false;
            afficher();
        });
}

// Redraws from the members alone and starts no reading, so it can be called after any change of
// state or language. The session views are built anew at each call; pointers to their widgets
// should not be kept from one drawing to the next.
void CaissePage::afficher() {
    m_rafraichir->setEnabled(!m_occupe);
    m_recusAction->setVisible(m_securite.peut(QStringLiteral("recus_caisse.voir")));
    switch (etat()) {
    case Etat::Chargement:
        m_liste->afficherChargement();
        break;
    case Etat::Erreur:
        // Reading *m_erreur is valid here because etat() returns Erreur only when it holds a
        // message.
        m_liste->afficherErreur(selon("Impossible de charger la caisse.", "Unable to load the register.") +
                                    QStringLiteral("\n") + *m_erreur,
                                selon("Réessayer", "Retry"));
        break;
    case Etat::SansSession:
        m_liste->afficherElements({vueSansSession()});
        break;
    case Etat::Ouverte:
        m_liste->afficherElements(vueOuverte());
        break;
    }
}

// Takes its enabled state from m_occupe at creation and does not follow it afterwards; executer()
// calls afficher() so that replacements are built with the new value.
ZelvanButton* CaissePage::bouton(const QString& objectName, const QString& texte, bool plein) {
    auto* b = new ZelvanButton(plein ? ZelvanButton::Genre::Plein : ZelvanButton::Genre::Contour, texte);
    b->setObjectName(objectName);
    b->setEnabled(!m_occupe);
    return b;
}

QWidget* CaissePage::vueSansSession() {
    auto* c = carte();
    c->setObjectName(QStringLiteral("register-closed"));
    c->contenu()->setContentsMargins(24, 32, 24, 32);
    c->contenu()->setSpacing(12);
    c->contenu()->addWidget(CartesCaisse::icone(G::Caisse, QColor::fromRgb(ModuleTheme::primary), 64), 0,
                            Qt::AlignHCenter);
    auto* titre = CartesCaisse::texte(selon("Aucune caisse ouverte", "No open register"), 15, QFont::Bold);
    titre->setAlignment(Qt::AlignHCenter);
    c->contenu()->addWidget(titre);
    auto* aide =
        CartesCaisse::texte(selon("Ouvrez une caisse avant d’enregistrer les entrées et les sorties.",
                                  "Open a register before recording inflows and outflows."),
                            10.5, QFont::Normal, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    aide->setAlignment(Qt::AlignHCenter);
    c->contenu()->addWidget(aide);
    // Opening and closing hang on the same right, "ventes.creer"; without it the card still
    // explains that no register is open, but offers no button.
    if (m_securite.peut(QStringLiteral("ventes.creer"))) {
        auto* ouvrir =
            bouton(QStringLiteral("register-open"), selon("Ouvrir la caisse", "Open register"), true);
        connect(ouvrir, &QPushButton::clicked, this, [this] { demander(Op::Ouverture); });
        c->contenu()->addSpacing(8);
        c->contenu()->addWidget(ouvrir, 0, Qt::AlignHCenter);
    }
    return c;
}

// Call it only in the Ouverte state: m_session is dereferenced without a test. The views come back
// in display order: status, manual operations, movement heading, movements, closing.
QList<QWidget*> CaissePage::vueOuverte() {
    QList<QWidget*> vues;
    const Caisse& s = *m_session;
    auto* statut = carte();
    statut->setObjectName(QStringLiteral("register-status"));
    auto* entete = new QHBoxLayout;
    entete->setSpacing(12);
    entete->addWidget(CartesCaisse::icone(G::CadenasOuvert, QColor::fromRgb(ModuleTheme::success), 28));
    auto* textes = new QVBoxLayout;
    textes->setSpacing(2);
    textes->addWidget(CartesCaisse::texte(selon("Caisse ouverte", "Register open"), 13, QFont::Bold));
    textes->addWidget(CartesCaisse::texte(selon("Session actuellement active", "Session currently active"),
                                          10, QFont::Normal, QColor::fromRgb(ModuleTheme::onSurfaceVariant)));
    entete->addLayout(textes, 1);
    entete->addWidget(CartesCaisse::badgeStatut(true, Page::francais()), 0, Qt::AlignTop);
    statut->contenu()->addLayout(entete);
    statut->contenu()->addWidget(CartesCaisse::separateur());
    statut->contenu()->addWidget(CartesCaisse::texte(selon("Solde théorique", "Theoretical balance"), 10,
                                                     QFont::Normal,
                                                     QColor::fromRgb(ModuleTheme::onSurfaceVariant)));
    // The balance is the figure stored on the session, not a sum of the movements listed below.
    auto* solde = CartesCaisse::texte(CartesCaisse::montant(s.fondTheorique, s.devise), 24, QFont::Bold,
                                      QColor::fromRgb(ModuleTheme::primary));
    solde->setObjectName(QStringLiteral("register-balance"));
    statut->contenu()->addWidget(solde);
    auto* tuiles = new QHBoxLayout;
    tuiles->setSpacing(12);
    auto* fond = new SummaryTile(Glyphes::icone(G::Billets, QColor::fromRgb(ModuleTheme::primary)),
                                 selon("Fond initial", "Initial fund"),
                                 CartesCaisse::montant(s.fondInitial, s.devise));
    fond->setObjectName(QStringLiteral("register-initial-fund"));
    auto* ouverture =
        new SummaryTile(Glyphes::icone(G::Calendrier, QColor::fromRgb(ModuleTheme::primary)),
                        selon("Ouverture", "Opening"), DisplayFormats::dateHeure(s.dateOuverture));
    ouverture->setObjectName(QStringLiteral("register-opening-time"));
    tuiles->addWidget(fond, 1);
    tuiles->addWidget(ouverture, 1);
    statut->contenu()->addLayout(tuiles);
    vues << statut;

    auto* actions = new QWidget;
    auto* rangee = new QHBoxLayout(actions);
    rangee->setContentsMargins(0, 0, 0, 0);
    rangee->setSpacing(12);
    // Inflow and outflow have separate rights, so a user may see one button, both or neither. A
    // lone button takes the full width, because each has the same stretch.
    if (m_securite.peut(QStringLiteral("recus_caisse.valider_entree"))) {
        auto* entree = bouton(QStringLiteral("register-inflow"), selon("Entrée", "Inflow"), true);
        connect(entree, &QPushButton::clicked, this, [this] { demander(Op::Entree); });
        rangee->addWidget(entree, 1);
    }
    if (m_securite.peut(QStringLiteral("recus_caisse.valider_sortie"))) {
        auto* sortie = bouton(QStringLiteral("register-outflow"), selon("Sortie", "Outflow"), false);
        connect(sortie, &QPushButton::clicked, this, [this] { demander(Op::Sortie); });
        rangee->addWidget(sortie, 1);
    }
    // Without either right the row would be an empty gap in the list. It has no parent and is not
    // handed over, so it has to be deleted here.
    if (rangee->count() > 0) {
        vues << actions;
    } else {
        delete actions;
    }

    auto* titre = new QWidget;
    auto* ligneTitre = new QHBoxLayout(titre);
    ligneTitre->setContentsMargins(4, 8, 4, 0);
    ligneTitre->addWidget(
        CartesCaisse::texte(selon("Mouvements récents", "Recent movements"), 12, QFont::Bold), 1);
    auto* compte =
        CartesCaisse::texte(Page::francais() ? QStringLiteral("%1 mouvement(s)").arg(m_mouvements.size())
                                             : QStringLiteral("movement count %1").arg(m_mouvements.size()),
                            10, QFont::Normal, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    compte->setObjectName(QStringLiteral("register-movement-count"));
    compte->setWordWrap(false);
    ligneTitre->addWidget(compte);
    vues << titre;
    // The empty notice and the loop below exclude each other: with no movement, the loop adds
    // nothing.
    if (m_mouvements.isEmpty()) {
        auto* vide = carte();
        vide->setObjectName(QStringLiteral("register-no-movement"));
        vide->contenu()->addWidget(
            CartesCaisse::texte(selon("Aucun mouvement enregistré", "No movement recorded")));
        vues << vide;
    }
    // Cards follow the order in which the service returned the movements; the page neither sorts
    // nor shortens the list.
    for (const MouvementCaisse& m : m_mouvements) {
        vues << carteMouvement(m);
    }
    if (m_securite.peut(QStringLiteral("ventes.creer"))) {
        auto* cloturer =
            bouton(QStringLiteral("register-close"), selon("Clôturer la caisse", "Close register"), true);
        cloturer->setCouleurs(QColor::fromRgb(ModuleTheme::error), Qt::white);
        connect(cloturer, &QPushButton::clicked, this, [this] { demander(Op::Cloture); });
        vues << cloturer;
    }
    return vues;
}

QWidget* CaissePage::carteMouvement(const MouvementCaisse& m) {
    auto* c = carte();
    // A movement without an id gets the suffix 0, so names are distinct only among movements that
    // have one.
    c->setObjectName(QStringLiteral("register-movement-%1").arg(m.id.value_or(0)));
    auto* ligne = new QHBoxLayout;
    ligne->setSpacing(12);
    // The colour is deduced from the sign, which keeps the two in agreement. An opening counts as
    // incoming here: signe() gives it "+", so it takes the success colour although its icon is a
    // padlock and not an arrow.
    const bool entrant = CartesCaisse::signe(m.type) == QLatin1String("+");
    const QColor accent =
        entrant ? QColor::fromRgb(ModuleTheme::success) : QColor::fromRgb(ModuleTheme::error);
    ligne->addWidget(CartesCaisse::icone(CartesCaisse::glyphe(m.type), accent, 24), 0, Qt::AlignTop);
    auto* textes = new QVBoxLayout;
    textes->setSpacing(2);
    auto* titre = CartesCaisse::texte(CartesCaisse::titreMouvement(m, Page::francais()), 11, QFont::DemiBold);
    titre->setObjectName(QStringLiteral("register-movement-title"));
    textes->addWidget(titre);
    const QColor secondaire = QColor::fromRgb(ModuleTheme::onSurfaceVariant);
    textes->addWidget(
        CartesCaisse::texte(DisplayFormats::dateHeure(m.dateMouvement), 9.5, QFont::Normal, secondaire));
    // A reference made of spaces is treated as absent; otherwise the line would show a label with
    // nothing after it. The trimming is for the test only, and the text appears as stored.
    if (m.reference && !m.reference->trimmed().isEmpty()) {
        textes->addWidget(CartesCaisse::texte(selon("Référence : ", "Reference: ") + *m.reference, 9.5,
                                              QFont::Normal, secondaire));
    }
    textes->addWidget(CartesCaisse::texte(selon("Solde après : ", "Balance after: ") +
                                              CartesCaisse::montant(m.soldeApres, devise()),
                                          9.5, QFont::Normal, secondaire));
    ligne->addLayout(textes, 1);
    // The sign comes from the type of movement, not from the number: an outflow whose amount is
    // 1500 shows "-" followed by the formatted 1500. The currency is not passed here, whereas the
    // balance line passes it.
    auto* montant = CartesCaisse::texte(CartesCaisse::signe(m.type) + CartesCaisse::montant(m.montant), 12,
                                        QFont::Bold, accent);
    montant->setObjectName(QStringLiteral("register-movement-amount"));
    montant->setWordWrap(false);
    ligne->addWidget(montant, 0, Qt::AlignTop);
    c->contenu()->addLayout(ligne);
    // Assistive tools get the movement's title as the name of the card, the same text as the one
    // displayed.
    c->setAccessibleName(titre->text());
    return c;
}

// Entry point of the four operations. It returns as soon as the dialog is open; the rest happens
// in the accepted handler, and a dialog that is cancelled changes nothing.
void CaissePage::demander(Op operation) {
    // A dialog that has answered is only waiting for its deletion.
    if (m_occupe || (m_dialogue && m_dialogue->isVisible()) ||
        (m_confirmation && m_confirmation->isVisible())) {
        return;
    }
    // The closing message reads the session's balance, so a closing without a session stops here.
    // The other operations pass an empty message.
    if (operation == Op::Cloture && !m_session) {
        return;
    }
    const QString message = operation == Op::Cloture
                                ? selon("Solde théorique : ", "Theoretical balance: ") +
                                      CartesCaisse::montant(m_session->fondTheorique, devise())
                                : QString();
    // The pointer kept in m_dialogue is a QPointer: it becomes null when WA_DeleteOnClose destroys
    // the dialog, so the guard above never tests a dead object.
    m_dialogue = new DialogueMontantCaisse(operation, devise(), message, this);
    m_dialogue->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_dialogue, &QDialog::accepted, this, [this, operation] {
        // The answer is copied while the dialog still exists; what follows works on the copy, as
        // the dialog is destroyed once closed.
        const ResultatDialogueMontant resultat = m_dialogue->resultat();
        apresDialogue(operation, resultat);
    });
    // open() does not block, unlike exec(), so the page can still be redrawn or reloaded while the
    // dialog is up.
    m_dialogue->open();
}

// Opening, inflow and outflow run straight away, while a closing asks for confirmation. The calls
// capture the answer by value because they run after this method has returned. Opening and closing
// send the observation; inflow and outflow send the reason.
void CaissePage::apresDialogue(Op operation, const ResultatDialogueMontant& r) {
    switch (operation) {
    case Op::Ouverture:
        executer([&caisse = m_caisse, r] { caisse.ouvrirCaisse(r.observation, r.montant); },
                 selon("La caisse a été ouverte avec succès.", "Register opened successfully."));
        break;
    case Op::Entree:
        executer([&caisse = m_caisse, r] { caisse.enregistrerEntree(r.motif, r.montant); },
                 selon("L’entrée de caisse a été enregistrée.", "Cash inflow recorded."));
        break;
    case Op::Sortie:
        executer([&caisse = m_caisse, r] { caisse.enregistrerSortie(r.motif, r.montant); },
                 selon("La sortie de caisse a été enregistrée.", "Cash outflow recorded."));
        break;
    case Op::Cloture:
        confirmerCloture(r);
        break;
    }
}

void CaissePage::confirmerCloture(const ResultatDialogueMontant& r) {
    // Tested again because a reload that ended while the amount dialog was open may have found no
    // session.
    if (!m_session) {
        return;
    }
    // The balance is read afresh from m_session, so after a reload it can differ from the one the
    // amount dialog displayed. The message and the variance below share this single value.
    const double solde = m_session->fondTheorique;
    const QString message = selon("Solde théorique", "Theoretical balance") + QStringLiteral(" : ") +
                            CartesCaisse::montant(solde, devise()) + QLatin1Char('\n') +
                            selon("Montant compté", "Counted amount") + QStringLiteral(" : ") +
                            CartesCaisse::montant(r.montant, devise());
    // The confirmation may answer after the page is destroyed; the callback then does nothing, as
    // it does when the user declines.
    QPointer<CaissePage> pageVivante(this);
    m_confirmation = ConfirmationDialog::demander(
        this, selon("Confirmer la clôture", "Confirm register closing"), message,
        selon("Confirmer", "Confirm"), selon("Annuler", "Cancel"), [pageVivante, r](bool oui) {
            if (!pageVivante || !oui) {
                return;
            }
            pageVivante->executer(
                [&caisse = pageVivante->m_caisse, r] { caisse.fermerCaisse(r.observation, r.montant); },
                selon("La caisse a été clôturée avec succès.", "Register closed successfully."));
        });
    m_confirmation->setObjectName(QStringLiteral("register-close-confirmation"));
    m_confirmation->ajouterSeparateur(QStringLiteral("register-close-divider"));
    // Variance is counted minus theoretical: 48000 counted against 50000 expected gives -2000, a
    // shortage, and 50500 gives 500, a surplus. It is for display only; fermerCaisse() receives
    // the counted amount.
    m_confirmation->ajouterLigne(QStringLiteral("register-close-variance"),
                                 selon("Écart", "Variance") + QStringLiteral(" : ") +
                                     CartesCaisse::montant(r.montant - solde, devise()),
                                 true);
}

// Runs one service call at a time; a request made while another runs is dropped, not queued. The
// flag goes up before the redraw so that the buttons are rebuilt disabled, and both outcomes lower
// it, failing which the page would stay locked.
void CaissePage::executer(const std::function<void()>& appel, const QString& succes) {
    if (m_occupe) {
        return;
    }
    m_occupe = true;
    afficher();
    BackgroundTask::lancer(
        this, appel,
        [this, succes] {
            // Lowered before charger(), whose immediate redraw reads it to enable the refresh
            // action again. The reload brings the new balance and movements, or the closed view
            // after a closing.
            m_occupe = false;
            charger();
            MessageBar::show(this, succes, MessageBar::Kind::Success);
        },
        [this](std::exception_ptr erreur) {
            m_occupe = false;
            // A failure does not reload: the same session is drawn again with its buttons enabled,
            // ready for another try.
            afficher();
            MessageBar::showFailure(this, QString(), erreur);
        });
}

// Outside a Navigator there is nowhere to push the page, so the request is ignored.
void CaissePage::ouvrirHistorique() {
    Navigator* navigateur = Navigator::of(this);
    if (!navigateur) {
        return;
    }
    QPointer<CaissePage> pageVivante(this);
    // The callback runs when the history closes, possibly after this page has gone, hence the
    // guarded pointer.
    navigateur->push(new HistoriqueCaissesPage(m_caisse), [pageVivante](const QVariant&) {
        if (pageVivante) {
            pageVivante->charger();
        }
    });
}

void CaissePage::ouvrirRecus() {
    Navigator* navigateur = Navigator::of(this);
    if (!navigateur) {
        return;
    }
    QPointer<CaissePage> pageVivante(this);
    // Validating a receipt can move the drawer, so the balance held here may be out of date on
    // return; the reload corrects it.
    navigateur->push(new RecusCaissePage(m_recus, m_documentsRecus, m_securite),
                     [pageVivante](const QVariant&) {
                         if (pageVivante) {
                             pageVivante->charger();
                         }
                     });
}

} // namespace zelvan
