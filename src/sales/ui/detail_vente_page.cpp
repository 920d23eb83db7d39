/*
 * Shows one sale with its lines, consumed batches and totals, hands it to a document opener, and
 * cancels it on request. A background task fetches the lines and batches into members, and
 * afficher rebuilds the list from those members, so a state change is a change of members followed
 * by a call to afficher. The loading flag and the optional error choose between progress, error
 * and content. The cancelled flag, taken from the sale at construction or set after a cancellation
 * here, drives the badge, the colours and the cancel area. The opener's initial action waits for
 * both a successful load and the document callback, whichever comes last.
 */
#include "sales/ui/detail_vente_page.h"

#include "payments/modes_paiement.h"
#include "sales/vente_exception.h"
#include "sales/vente_service.h"
#include "security/security_context_service.h"
#include "ui/background_task.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/counted_text_dialog.h"
#include "ui/forms/form_style.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/card_list_view.h"
#include "ui/navigator.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styles_pages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;
const QColor rouge() {
    return QColor::fromRgb(ModuleTheme::error);
}
const QColor vert() {
    return QColor::fromRgb(ModuleTheme::success);
}
const QColor orange() {
    return QColor::fromRgb(ModuleTheme::warning);
}

// An invalid colour, which is what the default argument gives, falls back to the normal text
// colour. Callers that want a single unbroken line turn word wrap off again afterwards.
QLabel* texte(const QString& contenu, qreal points = 10.5, QFont::Weight poids = QFont::Normal,
              const QColor& couleur = {}) {
    auto* label = new QLabel(contenu);
    // Product names, references and batch numbers are data: as plain text, a name such as "A <b>
    // C" shows its signs instead of being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    FormStyle::appliquerPolice(label, points, poids);
    FormStyle::appliquerCouleurTexte(label,
                                     couleur.isValid() ? couleur : QColor::fromRgb(ModuleTheme::onSurface));
    return label;
}

QLabel* glyphe(G g, const QColor& couleur, int cote) {
    auto* label = new QLabel;
    label->setPixmap(Glyphes::pixmap(g, couleur, cote));
    label->setFixedSize(cote, cote);
    return label;
}

Card* carte(const QString& nom, const QColor& fond = QColor::fromRgb(ModuleTheme::surface),
            const QColor& bord = QColor::fromRgb(ModuleTheme::divider)) {
    auto* c = new Card;
    c->setObjectName(nom);
    c->setCouleurs(fond, bord);
    c->contenu()->setContentsMargins(16, 14, 16, 14);
    c->contenu()->setSpacing(6);
    return c;
}

QString fcfa(double montant) {
    // Rounds to a whole amount before formatting, halves away from zero: 1250.5 becomes 1251 and
    // 1250.4 becomes 1250. Each amount is rounded by itself, so displayed lines may add up to
    // slightly more or less than the displayed total.
    return DisplayFormats::montant(std::round(montant));
}

QWidget* separateur() {
    auto* ligne = new QFrame;
    ligne->setFrameShape(QFrame::HLine);
    ligne->setFixedHeight(1);
    ligne->setStyleSheet(StylesPages::filet());
    return ligne;
}

// A sale line: its texts on the left and its amount at the right while the content is at
// least 430 px wide, under the texts, aligned right, when narrower.
class CarteLigneVente : public Card {
public:
    // Column 0 is left free for the avatar, which carteLigne adds through grille(). The first
    // placement is made here, so the amount is in the layout before any resize event arrives.
    CarteLigneVente(QWidget* textes, QLabel* montant) : m_textes(textes), m_montant(montant) {
        setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
        contenu()->setContentsMargins(16, 14, 16, 14);
        m_grille = new QGridLayout;
        m_grille->setHorizontalSpacing(12);
        m_grille->setVerticalSpacing(6);
        m_grille->addWidget(m_textes, 0, 1);
        contenu()->addLayout(m_grille);
        placer(true);
    }
    QGridLayout* grille() const { return m_grille; }
    bool montantADroite() const { return m_aDroite; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        Card::resizeEvent(event);
        const QMargins m = contenu()->contentsMargins();
        // The margins are taken off because the limit applies to the content, not to the card.
        // With 16 px on both sides, a limit of 430 is reached by a card 462 px wide; at 461 px the
        // amount goes under the texts.
        placer(event->size().width() - m.left() - m.right() >= DetailVentePage::largeurLigneLarge);
    }

private:
    // Moves the amount only when the side changes, so that a resize which stays on the same side
    // of the limit leaves the layout untouched.
    void placer(bool aDroite) {
        if (aDroite == m_aDroite && m_place) {
            return;
        }
        m_place = true;
        m_aDroite = aDroite;
        // Taking the label out of the layout does not delete it, so the same label can be added to
        // its new cell. On the first call it is not in the layout yet and this does nothing.
        m_grille->removeWidget(m_montant);
        if (aDroite) {
            m_grille->addWidget(m_montant, 0, 2, Qt::AlignRight | Qt::AlignTop);
        } else {
            // Row 1, column 1 puts the amount below the texts and not below the avatar.
            m_grille->addWidget(m_montant, 1, 1, Qt::AlignRight);
        }
    }

    QWidget* m_textes;
    QLabel* m_montant;
    QGridLayout* m_grille;
    bool m_aDroite = true;
    // False until the first placement. Without it the constructor's placer(true) would match the
    // initial value of m_aDroite, return early and leave the amount out of the grid.
    bool m_place = false;
};
} // namespace

// Keeps its own copy of the sale, which a cancellation then updates, but references to both
// services, which must outlive the page. Loading starts at the end, once the scaffold and the list
// that afficher and retranslate use exist.
DetailVentePage::DetailVentePage(const VenteGroupe& vente, VenteService& ventes,
                                 SecurityContextService& securite,
                                 std::optional<ActionDocumentVente> actionInitiale, QWidget* parent)
    : Page(parent), m_vente(vente), m_actionInitiale(actionInitiale), m_ventes(ventes), m_securite(securite),
      m_annulee(vente.estAnnulee()) {
    setObjectName(QStringLiteral("detail-vente-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_cadre->setBackHandler([this] { fermer(); });
    m_liste = new CardListView(820);
    m_liste->setObjectName(QStringLiteral("sale-detail-body"));
    connect(m_liste, &CardListView::reessayer, this, &DetailVentePage::charger);
    m_cadre->setBody(m_liste);
    if (m_securite.peut(QStringLiteral("impression.reimprimer"))) {
        m_documentEntete = m_cadre->addAction(
            QStringLiteral("sale-document-action"),
            Glyphes::icone(Glyphes::Glyphe::Recu, QColor::fromRgb(ModuleTheme::onTitleBar)),
            QStringLiteral("Document"), [this] { ouvrirDocument(true); });
        // Stays disabled until the lines are loaded, since a document needs them; the success
        // branch of charger enables it.
        m_documentEntete->setEnabled(false);
    }
    layout->addWidget(m_cadre);
    connectRetranslation();
    charger();
}

// Both document buttons pass reimpression as true and no action; the initial action passes false
// along with the action it was given. A sale without lines is refused with a message, and without
// a callback the call has no effect.
void DetailVentePage::ouvrirDocument(bool reimpression, std::optional<ActionDocumentVente> action) {
    if (m_lignes.isEmpty()) {
        MessageBar::show(this, selon("Informations de vente incomplètes", "Incomplete sale information"),
                         MessageBar::Kind::Error);
        return;
    }
    if (m_ouvertureDocument) {
        m_ouvertureDocument(this, m_vente, m_lignes, reimpression, action, [] {});
    }
}

QWidget* DetailVentePage::boutonDocument() {
    auto* bouton = new ZelvanButton(ZelvanButton::Genre::Contour, QStringLiteral("DOCUMENT"));
    bouton->setObjectName(QStringLiteral("sale-document"));
    bouton->setIcone(Glyphes::Glyphe::Recu);
    connect(bouton, &QPushButton::clicked, this, [this] { ouvrirDocument(true); });
    return bouton;
}

// Joins number, quantity and expiry with middle dots. A blank number and a missing date get a
// wording of their own, so the text keeps its three parts: a batch with neither reads "Batch
// unavailable · quantity · Without expiry". The language comes in as an argument instead of being
// read from the page.
QString DetailVentePage::texteLot(const DetailVenteLot& lot, bool francais) {
    const QString numero =
        lot.numeroLot.trimmed().isEmpty()
            ? (francais ? QStringLiteral("Lot indisponible") : QStringLiteral("Batch unavailable"))
            : lot.numeroLot;
    const QString peremption = lot.datePeremption ? DisplayFormats::date(*lot.datePeremption)
                                                  : (francais ? QStringLiteral("Sans date d’expiration")
                                                              : QStringLiteral("Without expiry"));
    return numero + QStringLiteral(" · ") + DisplayFormats::nombre(lot.quantite) + QStringLiteral(" · ") +
           peremption;
}

void DetailVentePage::retranslate() {
    m_cadre->setTitle(selon("Détail de la vente", "Sale details"));
    if (QToolButton* retour = m_cadre->backButton()) {
        retour->setToolTip(selon("Retour", "Back"));
        retour->setAccessibleName(retour->toolTip());
    }
    // The cards take their texts when they are built, so changing the language means building them
    // again from the loaded data, without a new query.
    afficher();
}

// Runs at construction and again on a retry. An earlier error is left in place while the new load
// runs, and is cleared only by a success.
void DetailVentePage::charger() {
    m_chargement = true;
    afficher();
    // A sale without an identifier cannot be queried: it ends in the error view without starting a
    // task, and the loading flag must drop first so that the state is settled.
    if (!m_vente.id) {
        m_erreur = selon("Vente introuvable", "Sale not found");
        m_chargement = false;
        afficher();
        return;
    }
    // Carries both results together, so the page does not show new lines with the batches of an
    // earlier load.
    struct Charge {
        QList<DetailVente> lignes;
        QList<DetailVenteLot> lots;
    };
    VenteService& ventes = m_ventes;
    const qint64 venteId = *m_vente.id;
    // The work captures the service and a copy of the identifier, not the page, so it touches no
    // widget or member. Page state changes only in the two callbacks that follow.
    BackgroundTask::lancer<Charge>(
        this,
        [&ventes, venteId] {
            Charge charge;
            charge.lignes = ventes.recupererDetailsVente(venteId);
            charge.lots = ventes.recupererLotsConsommesVente(venteId);
            return charge;
        },
        [this](const Charge& charge) {
            m_lignes = charge.lignes;
            m_lots = charge.lots;
            m_erreur.reset();
            m_chargement = false;
            afficher();
            if (m_documentEntete) {
                m_documentEntete->setEnabled(true);
            }
            // Comes after the flags are updated, because the initial action refuses to run while
            // the page is loading or in error.
            lancerActionInitiale();
        },
        [this](std::exception_ptr erreur) {
            m_erreur =
                selon("Impossible de charger les détails de la vente.", "Unable to load the sale details.") +
                QLatin1Char(' ') + BackgroundTask::message(erreur);
            m_chargement = false;
            afficher();
        });
}

// The queued call covers a load that finished before the callback was set. If the load is still
// running, that call returns early and the success branch of charger makes the later attempt.
void DetailVentePage::setOuvertureDocument(OuvertureDocument ouverture) {
    m_ouvertureDocument = std::move(ouverture);
    // Once the opener has placed the page: the sheet opens over it, never before it shows.
    QMetaObject::invokeMethod(this, &DetailVentePage::lancerActionInitiale, Qt::QueuedConnection);
}

// The opener's action runs once per visit, after the first successful load.
void DetailVentePage::lancerActionInitiale() {
    if (m_chargement || m_erreur || !m_actionInitiale || m_actionInitialeFaite || !m_ouvertureDocument) {
        return;
    }
    // Set before the document opens, so that a second call arriving meanwhile, from the load or
    // from the queued call, finds the action already done.
    m_actionInitialeFaite = true;
    ouvrirDocument(false, m_actionInitiale);
}

// Builds the content anew on each call that reaches it, so keep no pointer to a card or button
// from an earlier call. The permissions are read again here as well, for the document button, the
// profits and the cancel area.
void DetailVentePage::afficher() {
    if (m_chargement && !m_erreur) {
        m_liste->afficherChargement();
        return;
    }
    if (m_erreur) {
        // The error view stays while "Réessayer" runs, until the new result arrives.
        m_liste->afficherErreur(*m_erreur, selon("Réessayer", "Retry"));
        return;
    }
    QList<QWidget*> vues{carteInformations()};
    auto* titre =
        texte(selon("ARTICLES", "ITEMS"), 11, QFont::Bold, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    titre->setObjectName(QStringLiteral("sale-items-heading"));
    titre->setContentsMargins(4, 8, 4, 0);
    vues << titre;
    for (const DetailVente& l : m_lignes) {
        vues << carteLigne(l);
    }
    vues << carteTotaux();
    if (m_securite.peut(QStringLiteral("impression.reimprimer"))) {
        vues << boutonDocument();
    }
    vues << zoneAnnulation();
    m_liste->afficherElements(vues);
}

QWidget* DetailVentePage::carteInformations() {
    auto* c = carte(QStringLiteral("sale-information"));
    auto* entete = new QHBoxLayout;
    auto* reference = texte(m_vente.reference, 16, QFont::Bold);
    reference->setObjectName(QStringLiteral("sale-reference"));
    entete->addWidget(reference, 1);
    if (m_annulee) {
        auto* badge = texte(selon("ANNULÉ", "CANCELLED"), 9, QFont::Bold, Qt::white);
        badge->setObjectName(QStringLiteral("sale-cancelled-badge"));
        badge->setWordWrap(false);
        badge->setStyleSheet(StylesPages::pastilleTexte(rouge(), 10, QStringLiteral("3px 10px")));
        entete->addWidget(badge, 0, Qt::AlignTop);
    }
    c->contenu()->addLayout(entete);
    auto* date = texte(DisplayFormats::dateHeure(m_vente.dateVente), 10.5, QFont::Normal,
                       QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    date->setObjectName(QStringLiteral("sale-date"));
    c->contenu()->addWidget(date);
    // A missing or blank payment mode leaves the row out altogether. A present one is normalised
    // before its label is looked up.
    if (m_vente.modePaiement && !m_vente.modePaiement->trimmed().isEmpty()) {
        auto* mode = texte(
            selon("Paiement : ", "Payment: ") +
            ModesPaiement::libellePage(ModesPaiement::normaliser(*m_vente.modePaiement), Page::francais()));
        mode->setObjectName(QStringLiteral("sale-payment-mode"));
        c->contenu()->addWidget(mode);
    }
    if (m_annulee) {
        auto* note = new QFrame;
        note->setObjectName(QStringLiteral("sale-cancelled-note"));
        note->setStyleSheet(StylesPages::noteAnnulation(QStringLiteral("sale-cancelled-note"), rouge()));
        auto* l = new QHBoxLayout(note);
        l->setContentsMargins(12, 8, 12, 8);
        l->addWidget(glyphe(G::Information, rouge(), 20));
        l->addWidget(texte(selon("La vente annulée est exclue des calculs financiers.",
                                 "The cancelled sale is excluded from financial figures."),
                           10, QFont::Normal, rouge()),
                     1);
        c->contenu()->addWidget(note);
    }
    return c;
}

// Texts go on the left, the amount is handed separately to the card, which moves it by width.
// Below the prices comes one of three endings: the consumed batches, a notice for a batch-tracked
// product that has none, or nothing for a product without tracking.
QWidget* DetailVentePage::carteLigne(const DetailVente& l) {
    auto* textes = new QWidget;
    auto* v = new QVBoxLayout(textes);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(3);
    auto* nom = texte(l.nomProduit, 11, QFont::Black);
    nom->setObjectName(QStringLiteral("sale-line-name"));
    // At most two lines, cut with an ellipsis.
    const QFontMetrics fm(nom->font());
    nom->setMaximumHeight(fm.lineSpacing() * 2 + 2);
    v->addWidget(nom);
    const QColor secondaire = QColor::fromRgb(ModuleTheme::onSurfaceVariant);
    v->addWidget(
        texte(selon("Quantité : ", "Quantity: ") + l.quantiteFormatee(), 10, QFont::Normal, secondaire));
    v->addWidget(texte(selon("Prix unitaire : ", "Unit price: ") + fcfa(l.prixVenteUnitaire), 10,
                       QFont::Normal, secondaire));
    if (m_securite.peut(QStringLiteral("finances.benefices"))) {
        auto* benefice =
            texte(selon("Bénéfice : ", "Profit: ") + fcfa(l.beneficeLigne), 10, QFont::Normal, vert());
        benefice->setObjectName(QStringLiteral("sale-line-profit"));
        v->addWidget(benefice);
    }
    QList<DetailVenteLot> lots;
    if (l.id) {
        for (const DetailVenteLot& lot : m_lots) {
            if (lot.venteDetailId == *l.id) {
                lots << lot;
            }
        }
    }
    if (!lots.isEmpty()) {
        v->addWidget(separateur());
        v->addWidget(texte(selon("Lots consommés", "Consumed batches"), 9.5, QFont::DemiBold, secondaire));
        for (const DetailVenteLot& lot : lots) {
            auto* rangee = new QHBoxLayout;
            rangee->setSpacing(8);
            rangee->addWidget(glyphe(G::Couches, QColor::fromRgb(ModuleTheme::primary), 16));
            auto* ligneLot = texte(texteLot(lot, Page::francais()), 10);
            ligneLot->setObjectName(QStringLiteral("sale-line-lot"));
            rangee->addWidget(ligneLot, 1);
            v->addLayout(rangee);
        }
    } else if (l.suiviLots) {
        v->addWidget(separateur());
        auto* sans = texte(selon("Traçabilité des lots indisponible", "Batch traceability unavailable"), 9.5,
                           QFont::Normal, QColor::fromRgb(ModuleTheme::hint));
        QFont italique = sans->font();
        italique.setItalic(true);
        sans->setFont(italique);
        sans->setObjectName(QStringLiteral("sale-line-no-traceability"));
        v->addWidget(sans);
    }
    auto* montant = texte(fcfa(l.sousTotal), 11.5, QFont::Bold);
    montant->setObjectName(QStringLiteral("sale-line-amount"));
    montant->setWordWrap(false);
    auto* c = new CarteLigneVente(textes, montant);
    // The identifier makes the name distinct per line; a line without one is named "sale-line-0".
    c->setObjectName(QStringLiteral("sale-line-%1").arg(l.id.value_or(0)));
    auto* avatar = new QLabel;
    avatar->setPixmap(Glyphes::pastille(G::Recu, QColor::fromRgb(ModuleTheme::primary),
                                        QColor::fromRgb(ModuleTheme::divider), 40));
    avatar->setFixedSize(40, 40);
    c->grille()->addWidget(avatar, 0, 0, Qt::AlignTop);
    // The text column takes the spare width, which keeps the avatar at its size and pushes the
    // amount to the right edge.
    c->grille()->setColumnStretch(1, 1);
    c->setAccessibleName(l.nomProduit);
    return c;
}

// The figures come from the sale itself and are not summed from the lines. A cancellation changes
// the colour from green to red but leaves the amounts as they were.
QWidget* DetailVentePage::carteTotaux() {
    const QColor accent = m_annulee ? rouge() : vert();
    QColor fond = accent;
    // The transparency is set on a copy, so the background is an 8 % tint while the border and the
    // texts keep the full colour.
    fond.setAlphaF(0.08);
    auto* c = carte(QStringLiteral("sale-totals"), fond, accent);
    auto* grille = new QGridLayout;
    grille->addWidget(texte(selon("Total général", "Grand total"), 12, QFont::Bold, accent), 0, 0);
    auto* total = texte(fcfa(m_vente.montantTotal), 14, QFont::Bold, accent);
    total->setObjectName(QStringLiteral("sale-total"));
    total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grille->addWidget(total, 0, 1);
    if (m_securite.peut(QStringLiteral("finances.benefices"))) {
        grille->addWidget(separateur(), 1, 0, 1, 2);
        grille->addWidget(texte(selon("Bénéfice total", "Total profit"), 11, QFont::DemiBold, accent), 2, 0);
        auto* benefice = texte(fcfa(m_vente.benefice), 12, QFont::Bold, accent);
        benefice->setObjectName(QStringLiteral("sale-total-profit"));
        benefice->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grille->addWidget(benefice, 2, 1);
    }
    grille->setColumnStretch(0, 1);
    c->contenu()->addLayout(grille);
    return c;
}

// The order of the tests matters: a cancelled sale shows the disabled button to everyone, with or
// without the permission. Otherwise the permission decides between the active button and the
// refusal note.
QWidget* DetailVentePage::zoneAnnulation() {
    if (m_annulee) {
        auto* bouton = new ZelvanButton(ZelvanButton::Genre::Contour,
                                        selon("VENTE DÉJÀ ANNULÉE", "SALE ALREADY CANCELLED"));
        bouton->setObjectName(QStringLiteral("sale-already-cancelled"));
        bouton->setEnabled(false);
        return bouton;
    }
    if (m_securite.peut(QStringLiteral("ventes.annuler"))) {
        auto* bouton =
            new ZelvanButton(ZelvanButton::Genre::Plein,
                             m_annulationEnCours ? selon("ANNULATION EN COURS", "CANCELLATION IN PROGRESS")
                                                 : selon("ANNULER LA VENTE", "CANCEL SALE"));
        bouton->setObjectName(QStringLiteral("sale-cancel"));
        bouton->setCouleurs(rouge(), Qt::white);
        // While a cancellation runs, the rebuilt button is disabled and shown busy; a failure
        // rebuilds it enabled, so that the user can try again.
        bouton->setEnabled(!m_annulationEnCours);
        bouton->setOccupe(m_annulationEnCours);
        connect(bouton, &QPushButton::clicked, this, &DetailVentePage::demanderAnnulation);
        return bouton;
    }
    QColor fond = orange();
    fond.setAlphaF(0.10);
    auto* c = carte(QStringLiteral("sale-cancel-refused"), fond, orange());
    auto* l = new QHBoxLayout;
    l->addWidget(glyphe(G::CadenasFerme, orange(), 20));
    l->addWidget(texte(selon("Vous n’avez pas la permission d’annuler cette vente.",
                             "You do not have permission to cancel this sale."),
                       10.5, QFont::Normal, orange().darker(130)),
                 1);
    c->contenu()->addLayout(l);
    return c;
}

void DetailVentePage::demanderAnnulation() {
    // A dialog that is still there blocks a second one, so repeated clicks cannot queue several
    // confirmations for the same sale.
    if (m_annulee || m_annulationEnCours || m_dialogue) {
        return;
    }
    m_dialogue = new CountedTextDialog(this);
    m_dialogue->setObjectName(QStringLiteral("sale-cancel-dialog"));
    m_dialogue->setIcone(Glyphes::icone(G::Attention, rouge()));
    m_dialogue->setTitre(selon("Voulez-vous annuler cette vente ?", "Do you want to cancel this sale?"));
    m_dialogue->ajouterTexte(selon("L’annulation rétablira le stock et ajustera la caisse.",
                                   "Cancelling restores the stock and adjusts the register."));
    m_dialogue->ajouterTexte(selon("La vente annulée reste visible dans l’historique.",
                                   "The cancelled sale remains visible in the history."),
                             true);
    m_dialogue->setLibelleChamp(selon("Motif d’annulation", "Cancellation reason"));
    m_dialogue->setIndication(selon("Facultatif", "Optional"));
    m_dialogue->setLignes(3);
    m_dialogue->setLongueurMax(250);
    m_dialogue->setBoutons(selon("Retour", "Back"), selon("Confirmer l’annulation", "Confirm cancellation"));
    m_dialogue->setConfirmationDestructive(true);
    // The answer arrives through a callback, possibly after the page is gone. The guarded pointer
    // is then null and the answer is dropped instead of reaching a deleted page.
    QPointer<DetailVentePage> pageVivante(this);
    m_dialogue->demander([pageVivante](bool oui, const QString& motif) {
        if (pageVivante && oui) {
            pageVivante->annuler(motif);
        }
    });
}

void DetailVentePage::annuler(const QString& motif) {
    // Tested again although demanderAnnulation did so, because the state may have changed while
    // the dialog was open.
    if (m_annulee || m_annulationEnCours) {
        return;
    }
    if (!m_vente.id) {
        MessageBar::show(this,
                         selon("Impossible d’annuler la vente : identifiant manquant.",
                               "Unable to cancel the sale: missing identifier."),
                         MessageBar::Kind::Error);
        return;
    }
    m_annulationEnCours = true;
    // Redraws before the task starts, so the button is already disabled while the cancellation
    // runs.
    afficher();
    VenteService& ventes = m_ventes;
    const qint64 venteId = *m_vente.id;
    // The reason is trimmed as it is captured, so a reason made of blanks reaches the service as
    // an empty text. It is optional, and nothing here rejects an empty one.
    BackgroundTask::lancer(
        this, [&ventes, venteId, motif = motif.trimmed()] { ventes.annulerVente(venteId, motif); },
        [this] {
            m_annulationEnCours = false;
            m_annulee = true;
            m_annuleeIci = true;
            // Keeps the page's copy in step with its flag, since that copy is what a document
            // opened afterwards receives. Nothing is reloaded: the lines and batches on screen are
            // those fetched before the cancellation.
            m_vente.statut = VenteGroupe::statutAnnulee;
            afficher();
            MessageBar::show(this,
                             selon("Vente annulée : le stock et la caisse ont été ajustés.",
                                   "Sale cancelled: stock and register adjusted."),
                             MessageBar::Kind::Success);
        },
        [this](std::exception_ptr erreur) {
            // The service's own refusal (the sale, the register: none open, not enough cash to
            // pay back), as the checkout shows it; SQLite's wording never.
            m_annulationEnCours = false;
            afficher();
            MessageBar::show(this, BackgroundTask::message(erreur), MessageBar::Kind::Error);
        });
}

void DetailVentePage::fermer() {
    // Answers whether the sale was cancelled during this visit, not whether it is cancelled: a
    // sale that was already cancelled when the page opened gives false.
    terminer(QVariant(m_annuleeIci));
}

} // namespace zelvan
