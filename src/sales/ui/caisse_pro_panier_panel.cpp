/*
 * Shows the cart as a list of cards, one per product id, with the article count above and the
 * total below, or an empty view when there are no lines. setLignes() is the single entry for data:
 * it stores the lines, creates, updates, reorders or removes cards to match, then refreshes the
 * figures. A card's action goes the other way, finding its line by product id and passing the
 * current index to the owner's callback. Both directions share m_lignes and m_enregistrement, so
 * setLignes() must be called after each cart change and whenever recording starts or ends.
 */
#include "sales/ui/caisse_pro_panier_panel.h"

#include "sales/panier.h"

#include "sales/ui/ligne_caisse_pro_panier.h"
#include "ui/forms/form_style.h"
#include "ui/layout/card.h"
#include "ui/page.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styles_pages.h"
#include <QSet>

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <cmath>

namespace zelvan {

namespace {

QLabel* libelle(const QString& nom, qreal points = 10.5, QFont::Weight poids = QFont::Normal) {
    auto* l = new QLabel;
    l->setObjectName(nom);
    l->setTextFormat(Qt::PlainText);
    FormStyle::appliquerPolice(l, points, poids);
    return l;
}

QLabel* glyphe(Glyphes::Glyphe g, int cote, const QColor& couleur) {
    auto* l = new QLabel;
    l->setPixmap(Glyphes::pixmap(g, couleur, cote));
    l->setFixedSize(cote, cote);
    return l;
}

} // namespace

// Builds the frame from top to bottom, with the body taking the spare height, and ends in the
// empty state so that the panel is consistent before the owner first calls setLignes().
CaisseProPanierPanel::CaisseProPanierPanel(ImagesProduits images, Actions actions, QWidget* parent)
    : QWidget(parent), m_images(std::move(images)), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("caisse-pro-panier"));
    auto* cadre = new Card;
    cadre->setObjectName(QStringLiteral("caisse-pro-panier-carte"));
    cadre->setCouleurs(Qt::white, QColor::fromRgb(ModuleTheme::divider));
    cadre->setRayon(16);
    auto* exterieur = new QVBoxLayout(this);
    exterieur->setContentsMargins(0, 0, 0, 0);
    exterieur->addWidget(cadre);
    QVBoxLayout* layout = cadre->contenu();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header.
    auto* entete = new QWidget;
    auto* ligneEntete = new QHBoxLayout(entete);
    ligneEntete->setContentsMargins(14, 10, 14, 10);
    ligneEntete->addWidget(glyphe(Glyphes::Glyphe::Boite, 22, QColor::fromRgb(ModuleTheme::primary)));
    m_titre = libelle(QStringLiteral("panier-titre"), 12, QFont::Bold);
    ligneEntete->addWidget(m_titre, 1);
    m_nombre = libelle(QStringLiteral("panier-nombre-articles"), 10.5, QFont::DemiBold);
    ligneEntete->addWidget(m_nombre);
    layout->addWidget(entete);
    auto* separateur = new QFrame;
    separateur->setFixedHeight(1);
    separateur->setStyleSheet(StylesPages::fond(QColor::fromRgb(ModuleTheme::divider)));
    layout->addWidget(separateur);

    // Body: the cards, or the empty view. Each part that carries a style sheet takes its place
    // before it is filled: moved later, it would polish everything under it again.
    auto* corps = new QWidget;
    // The order in which the two pages are added is a contract: index 0 is the list and index 1
    // the empty view, and setLignes() and videAffiche() use those numbers directly.
    m_corps = new QStackedLayout(corps);
    layout->addWidget(corps, 1);
    m_defilement = new QScrollArea;
    m_defilement->setObjectName(QStringLiteral("panier-lignes"));
    m_defilement->setWidgetResizable(true);
    m_defilement->setFrameShape(QFrame::NoFrame);
    m_defilement->setStyleSheet(StylesPages::defilementTransparent());
    m_corps->addWidget(m_defilement);
    auto* interieur = new QWidget;
    interieur->setObjectName(QStringLiteral("panier-lignes-contenu"));
    m_liste = new QVBoxLayout(interieur);
    m_liste->setContentsMargins(10, 10, 10, 10);
    m_liste->setSpacing(10);
    // The stretch pushes the cards to the top when they do not fill the height. Cards are inserted
    // by index in front of it.
    m_liste->addStretch(1);
    m_defilement->setWidget(interieur);
    // The card's own white shows through both bodies.
    m_defilement->viewport()->setAutoFillBackground(false);
    interieur->setAutoFillBackground(false);

    // The empty view has its own scroll area so that its content stays reachable when the body is
    // too low for it.
    auto* videDefilement = new QScrollArea;
    videDefilement->setWidgetResizable(true);
    videDefilement->setFrameShape(QFrame::NoFrame);
    videDefilement->setStyleSheet(StylesPages::defilementTransparent());
    m_corps->addWidget(videDefilement);
    m_vide = new QWidget;
    m_vide->setObjectName(QStringLiteral("panier-vide"));
    auto* vide = new QVBoxLayout(m_vide);
    vide->addStretch(1);
    // The empty view has two forms, icon with title and subtitle or a single short label;
    // majVide() shows one of them according to the height.
    m_videComplet = new QWidget;
    auto* complet = new QVBoxLayout(m_videComplet);
    complet->setContentsMargins(0, 0, 0, 0);
    complet->addWidget(glyphe(Glyphes::Glyphe::Boite, 56, QColor::fromRgb(ModuleTheme::hint)), 0,
                       Qt::AlignHCenter);
    m_videTitre = libelle(QStringLiteral("panier-vide-titre"), 12, QFont::Bold);
    m_videTitre->setAlignment(Qt::AlignCenter);
    m_videSousTitre = libelle(QStringLiteral("panier-vide-sous-titre"));
    m_videSousTitre->setAlignment(Qt::AlignCenter);
    m_videSousTitre->setWordWrap(true);
    FormStyle::appliquerCouleurTexte(m_videSousTitre, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    complet->addWidget(m_videTitre);
    complet->addWidget(m_videSousTitre);
    vide->addWidget(m_videComplet);
    m_videCourt = libelle(QStringLiteral("panier-vide-court"), 11, QFont::Bold);
    m_videCourt->setAlignment(Qt::AlignCenter);
    vide->addWidget(m_videCourt);
    vide->addStretch(1);
    videDefilement->setWidget(m_vide);
    videDefilement->viewport()->setAutoFillBackground(false);
    m_vide->setAutoFillBackground(false);

    // Total bar.
    auto* barre = new QFrame;
    barre->setObjectName(QStringLiteral("panier-total-barre"));
    barre->setStyleSheet(StylesPages::caisseBarreTotal(QStringLiteral("panier-total-barre")));
    layout->addWidget(barre);
    auto* ligneTotal = new QHBoxLayout(barre);
    ligneTotal->setContentsMargins(14, 10, 14, 10);
    m_totalLibelle = libelle(QStringLiteral("panier-total-libelle"), 11, QFont::Bold);
    m_total = libelle(QStringLiteral("panier-total"), 17, QFont::Black);
    FormStyle::appliquerCouleurTexte(m_total, QColor::fromRgb(ModuleTheme::primary));
    ligneTotal->addWidget(m_totalLibelle);
    ligneTotal->addStretch(1);
    ligneTotal->addWidget(m_total);

    retraduire();
    // Selects the empty page and sets the count and total to zero; it needs the labels and both
    // pages to exist already.
    setLignes({}, false);
}

// Adds the quantities as integers counted in half units and halves once at the end, so no rounding
// builds up: 1.5 and 2 are stored as 3 and 4, which sum to 7 and give 3.5. The sum is 64-bit.
QString CaisseProPanierPanel::texteNombreArticles(const QList<LignePanier>& lignes) {
    qint64 h = 0;
    for (const LignePanier& l : lignes) {
        h += l.quantiteX2.valeurX2;
    }
    return DisplayFormats::quantite(static_cast<double>(h) / 2.0);
}

// Rounds to a whole amount for display, halves away from zero, so 999.5 is formatted as 1000.
QString CaisseProPanierPanel::texteTotal(double total) {
    return DisplayFormats::montant(std::round(total));
}

QString CaisseProPanierPanel::texteStock(double stock) {
    // The cart's refusals quote the stock in the same words as the card.
    return Panier::texteStock(stock);
}

// Searches the lines last given to setLignes() and returns -1 when the product is no longer among
// them; callers must test for that before using the index.
int CaisseProPanierPanel::indexDe(qint64 produitId) const {
    for (int i = 0; i < m_lignes.size(); ++i) {
        if (m_lignes[i].produit.id.value_or(0) == produitId) {
            return i;
        }
    }
    return -1;
}

// Lists the controls that Tab can reach, card by card in layout order, which is cart order after
// setLignes(). Hidden and disabled controls are not filtered out.
QList<QWidget*> CaisseProPanierPanel::controlesDesLignes() const {
    QList<QWidget*> controles;
    for (int i = 0; i < m_liste->count(); ++i) {
        QWidget* carte = m_liste->itemAt(i)->widget();
        // The closing stretch is a layout item without a widget and gives null here.
        if (!carte) {
            continue;
        }
        // Each card makes its controls in the order it lays them out.
        for (QWidget* w : carte->findChildren<QWidget*>()) {
            // The bit test accepts StrongFocus and WheelFocus, which include TabFocus, and rejects
            // click-only focus. A widget with a focus proxy is left out because it hands its focus
            // to another widget.
            if ((w->focusPolicy() & Qt::TabFocus) != 0 && !w->focusProxy()) {
                controles << w;
            }
        }
    }
    return controles;
}

void CaisseProPanierPanel::setLignes(const QList<LignePanier>& lignes, bool enregistrementEnCours) {
    // Stored before any card is touched, because the card actions read these two members when they
    // fire.
    m_lignes = lignes;
    m_enregistrement = enregistrementEnCours;
    QSet<qint64> presents;
    double total = 0;
    for (int i = 0; i < lignes.size(); ++i) {
        const LignePanier& ligne = lignes[i];
        const qint64 id = ligne.produit.id.value_or(0);
        presents.insert(id);
        // A line whose subtotal throws adds nothing to the total shown here, yet still gets its
        // card: with subtotals of 500, a failure and 250, the panel shows 750.
        try {
            total += ligne.sousTotal();
        } catch (const std::exception&) {
        }
        LigneCaisseProPanier* carte = m_cartes.value(id);
        if (!carte) {
            // Every action finds the line of its product again when it happens.
            auto action = [this, id](const std::function<void(int)>& f) {
                // The index is looked up at click time because removing or moving a line shifts
                // the others: a card created at index 2 may stand at 1 later. `f` is copied into
                // the closure, and an empty callback is ignored.
                return [this, id, f] {
                    const int index = indexDe(id);
                    if (index >= 0 && !m_enregistrement && f) {
                        f(index);
                    }
                };
            };
            LigneCaisseProPanier::Actions a;
            a.diminuer = action(m_actions.onDiminuer);
            a.augmenter = action(m_actions.onAugmenter);
            a.retirer = action(m_actions.onRetirer);
            a.choisirLots = action(m_actions.onChoisirLots);
            a.utiliserFefo = action(m_actions.onUtiliserFefo);
            // Unlike the other actions, this one answers the card: false when the line is gone, a
            // sale is being recorded, no callback was given or the owner refused the quantity.
            a.quantiteChangee = [this, id](double quantite) {
                const int index = indexDe(id);
                return index >= 0 && !m_enregistrement && m_actions.onQuantiteChangee &&
                       m_actions.onQuantiteChangee(index, quantite);
            };
            carte = new LigneCaisseProPanier(ligne, m_images, std::move(a));
            m_cartes.insert(id, carte);
        }
        // Runs for new cards as well as reused ones, since the constructor does not receive the
        // recording flag.
        carte->setLigne(ligne, enregistrementEnCours);
        // Cart order; the stretch stays last.
        const int position = m_liste->indexOf(carte);
        // Cards already in place are not moved. If B leaves A, B, C, then C is found at 2 instead
        // of 1, is taken out and put back at 1, and B slides to 2, where the loop below removes
        // it.
        if (position != i) {
            if (position >= 0) {
                m_liste->removeWidget(carte);
            }
            m_liste->insertWidget(i, carte);
            // At once, not when the layout gets round to it: the line is there now.
            carte->show();
        }
    }
    // Drops the cards whose product left the cart. erase() returns the next iterator, so the loop
    // advances by hand only when a card is kept.
    for (auto it = m_cartes.begin(); it != m_cartes.end();) {
        if (!presents.contains(it.key())) {
            // Deletion is deferred because this call may come from the card's own button, whose
            // click handler is then still running. Until the event loop deletes it, the card is
            // out of the layout and hidden.
            it.value()->deleteLater();
            m_liste->removeWidget(it.value());
            it.value()->hide();
            it = m_cartes.erase(it);
        } else {
            ++it;
        }
    }
    m_nombre->setText(texteNombreArticles(lignes) + Page::selon(" article(s)", " item(s)"));
    m_total->setText(texteTotal(total));
    m_corps->setCurrentIndex(lignes.isEmpty() ? 1 : 0);
    majVide();
}

QWidget* CaisseProPanierPanel::carte(qint64 produitId) const {
    return m_cartes.value(produitId);
}

bool CaisseProPanierPanel::videAffiche() const {
    return m_corps->currentIndex() == 1;
}

// The full form needs at least hauteurVideComplete of height. A height of zero or less means the
// body has not been laid out yet, and the full form is taken until a real height is known.
void CaisseProPanierPanel::majVide() {
    // Measures the body rather than the whole panel, since the header and the total bar take their
    // share of the height.
    const int hauteur = m_corps->parentWidget()->height();
    const bool complet = hauteur >= hauteurVideComplete || hauteur <= 0;
    m_videComplet->setVisible(complet);
    m_videCourt->setVisible(!complet);
}

void CaisseProPanierPanel::retraduire() {
    m_titre->setText(Page::selon("Panier", "Cart"));
    m_totalLibelle->setText(QStringLiteral("TOTAL"));
    m_videTitre->setText(Page::selon("Le panier est vide", "The cart is empty"));
    m_videSousTitre->setText(
        Page::selon("Ajoutez un produit ou scannez un code", "Add a product or scan a code"));
    m_videCourt->setText(Page::selon("Vider le panier", "Empty cart"));
    // The cards outlive a language change, so each is told to reword itself; as_const keeps the
    // loop from detaching the container.
    for (LigneCaisseProPanier* carte : std::as_const(m_cartes)) {
        carte->retraduire();
    }
}

void CaisseProPanierPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new height can call for the other form of the empty view, even though the lines have not
    // changed.
    majVide();
}

} // namespace zelvan
