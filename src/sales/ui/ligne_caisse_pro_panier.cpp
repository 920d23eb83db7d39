/*
 * Builds the card of one cart line and keeps it in step with the cart. Clicks and typed quantities
 * go out through the callbacks in m_actions and do not touch m_ligne themselves; the card shows a
 * new state once setLigne brings one in. After construction, setLigne alone stores the line and
 * the recording flag, and it refreshes the texts, the enabled controls and the lot box from them.
 * retraduire sets the fixed texts, then runs setLigne again for the texts that mix words and
 * values.
 */
#include "sales/ui/ligne_caisse_pro_panier.h"

#include "sales/ui/caisse_pro_panier_panel.h"
#include "sales/ui/image_produit.h"
#include "sales/ui/panier_quantity_field.h"
#include "ui/forms/form_style.h"
#include "ui/forms/zelvan_button.h"
#include "ui/page.h"
#include "ui/theme/couleurs_pages.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styles_pages.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace zelvan {

namespace {

// `texte` on at most two lines of `largeur`, the second cut with an ellipsis.
QString surDeuxLignes(const QString& texte, const QFont& police, int largeur) {
    const QFontMetrics fm(police);
    if (fm.horizontalAdvance(texte) <= largeur) {
        return texte;
    }
    // The layout is used just to find where the first line breaks; the label draws the result as
    // plain text with a newline in it.
    QTextLayout layout(texte, police);
    layout.beginLayout();
    QTextLine premiere = layout.createLine();
    // No line can be made from the text, so it goes back as it came. endLayout is still called to
    // close beginLayout.
    if (!premiere.isValid()) {
        layout.endLayout();
        return texte;
    }
    premiere.setLineWidth(largeur);
    layout.endLayout();
    // The length is known only after setLineWidth has filled the line. It counts characters of
    // `texte`, the space at the break included, which is why both halves are trimmed.
    const int coupe = premiere.textLength();
    const QString debut = texte.left(coupe).trimmed();
    const QString reste = texte.mid(coupe).trimmed();
    // The first line took in everything but blanks, so no newline is added and the label stays one
    // line high.
    if (reste.isEmpty()) {
        return debut;
    }
    return debut + QLatin1Char('\n') + fm.elidedText(reste, Qt::ElideRight, largeur);
}

QToolButton* boutonIcone(const QString& nom, const QString& texte) {
    auto* b = new QToolButton;
    b->setObjectName(nom);
    b->setText(texte);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setFixedSize(36, 36);
    FormStyle::appliquerPolice(b, 14, QFont::Bold);
    return b;
}

// Plain text is forced because a QLabel otherwise guesses the format, and a product name holding
// tags would be rendered as rich text.
QLabel* libelle(const QString& nom) {
    auto* l = new QLabel;
    l->setObjectName(nom);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

LigneCaisseProPanier::LigneCaisseProPanier(const LignePanier& ligne, const ImagesProduits& images,
                                           Actions actions, QWidget* parent)
    : Card(parent), m_ligne(ligne), m_actions(std::move(actions)) {
    setRayon(12);
    auto* contenu = this->contenu();
    contenu->setContentsMargins(12, 10, 12, 10);
    contenu->setSpacing(8);

    // Picture, name, price and amount, remove.
    auto* premiere = new QHBoxLayout;
    premiere->setSpacing(10);
    // The widgets are made without a parent; they get one when the layouts holding them are
    // attached to the card.
    m_image = new ImageProduit(ligne.produit, images);
    premiere->addWidget(m_image, 0, Qt::AlignTop);
    auto* textes = new QVBoxLayout;
    textes->setSpacing(2);
    m_nom = libelle(QStringLiteral("panier-ligne-nom"));
    FormStyle::appliquerPolice(m_nom, 11, QFont::Bold);
    // The name's own width is ignored, so the column decides it. Otherwise a long name would widen
    // the card, and each new cut of the text could change the width it was cut for.
    m_nom->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_prix = libelle(QStringLiteral("panier-ligne-prix"));
    FormStyle::appliquerCouleurTexte(m_prix, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    m_montant = libelle(QStringLiteral("panier-ligne-montant"));
    FormStyle::appliquerPolice(m_montant, 11, QFont::Bold);
    FormStyle::appliquerCouleurTexte(m_montant, QColor::fromRgb(ModuleTheme::primary));
    textes->addWidget(m_nom);
    textes->addWidget(m_prix);
    textes->addWidget(m_montant);
    premiere->addLayout(textes, 1);
    m_retirer = new QToolButton;
    m_retirer->setObjectName(QStringLiteral("panier-retirer"));
    m_retirer->setIcon(Glyphes::icone(Glyphes::Glyphe::Corbeille, QColor::fromRgb(ModuleTheme::error)));
    m_retirer->setIconSize(QSize(22, 22));
    m_retirer->setAutoRaise(true);
    m_retirer->setFocusPolicy(Qt::StrongFocus);
    premiere->addWidget(m_retirer, 0, Qt::AlignTop);
    contenu->addLayout(premiere);

    // Minus, quantity, plus, stock.
    auto* seconde = new QHBoxLayout;
    seconde->setSpacing(6);
    m_moins = boutonIcone(QStringLiteral("panier-diminuer"), QStringLiteral("−"));
    // Starts without a callback, so it accepts no quantity until setOnValider is called further
    // down.
    m_quantite = new PanierQuantityField(ligne.quantiteX2.enUnites(), {});
    // Named after the product's id; a product without one gives "vente-quantite-0".
    m_quantite->setObjectName(QStringLiteral("vente-quantite-%1").arg(ligne.produit.id.value_or(0)));
    m_plus = boutonIcone(QStringLiteral("panier-augmenter"), QStringLiteral("+"));
    m_stock = libelle(QStringLiteral("panier-ligne-stock"));
    FormStyle::appliquerCouleurTexte(m_stock, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    seconde->addWidget(m_moins);
    seconde->addWidget(m_quantite);
    seconde->addWidget(m_plus);
    seconde->addStretch(1);
    seconde->addWidget(m_stock);
    contenu->addLayout(seconde);

    // Lot box of a lot-tracked product.
    m_boiteLots = new QFrame;
    // The same string names the frame and goes to the style call below, so change both together.
    m_boiteLots->setObjectName(QStringLiteral("panier-lots"));
    m_boiteLots->setStyleSheet(StylesPages::carte(QStringLiteral("panier-lots"),
                                                  CouleursPages::couleur(CouleursPages::bleuPale), 10));
    auto* lots = new QVBoxLayout(m_boiteLots);
    lots->setContentsMargins(10, 8, 10, 8);
    lots->setSpacing(4);
    m_titreLots = libelle(QStringLiteral("panier-lots-titre"));
    FormStyle::appliquerPolice(m_titreLots, 10, QFont::DemiBold);
    lots->addWidget(m_titreLots);
    auto* radios = new QHBoxLayout;
    m_fefo = new QRadioButton;
    m_fefo->setObjectName(QStringLiteral("panier-lots-fefo"));
    m_manuel = new QRadioButton;
    m_manuel->setObjectName(QStringLiteral("panier-lots-manuel"));
    // Makes the two radios exclusive; majRadios relies on it to uncheck the other one.
    auto* groupe = new QButtonGroup(this);
    groupe->addButton(m_fefo);
    groupe->addButton(m_manuel);
    radios->addWidget(m_fefo);
    radios->addWidget(m_manuel);
    radios->addStretch(1);
    lots->addLayout(radios);
    // A widget of its own, so that the count and the edit button can be shown or hidden together.
    m_ligneManuelle = new QWidget;
    auto* manuelle = new QHBoxLayout(m_ligneManuelle);
    manuelle->setContentsMargins(0, 0, 0, 0);
    m_nombreLots = libelle(QStringLiteral("panier-lots-nombre"));
    m_modifier = new ZelvanButton(ZelvanButton::Genre::Texte);
    m_modifier->setObjectName(QStringLiteral("panier-lots-modifier"));
    m_modifier->setIcone(Glyphes::Glyphe::Modifier);
    manuelle->addWidget(m_nombreLots, 1);
    manuelle->addWidget(m_modifier);
    lots->addWidget(m_ligneManuelle);
    contenu->addWidget(m_boiteLots);

    connect(m_retirer, &QToolButton::clicked, this, [this] {
        if (!m_enregistrement && m_actions.retirer) {
            m_actions.retirer();
        }
    });
    connect(m_moins, &QToolButton::clicked, this, [this] {
        if (!m_enregistrement && m_actions.diminuer) {
            m_actions.diminuer();
        }
    });
    connect(m_plus, &QToolButton::clicked, this, [this] {
        if (!m_enregistrement && m_actions.augmenter) {
            m_actions.augmenter();
        }
    });
    // False means refused, and the field then puts the line's quantity back. That covers a sale
    // being recorded, an absent callback and a refusal by the callback itself.
    m_quantite->setOnValider([this](double quantite) {
        return !m_enregistrement && m_actions.quantiteChangee && m_actions.quantiteChangee(quantite);
    });
    // A click on a radio is a request: the line's mode decides what stays checked.
    connect(m_fefo, &QRadioButton::clicked, this, [this] { choisirMode(false); });
    connect(m_manuel, &QRadioButton::clicked, this, [this] { choisirMode(true); });
    connect(m_modifier, &QPushButton::clicked, this, [this] {
        if (!m_enregistrement && m_actions.choisirLots) {
            m_actions.choisirLots();
        }
    });
    // Comes after every widget has been made, since retraduire and setLigne write to nearly all of
    // them without testing the pointers.
    retraduire();
    setLigne(ligne, false);
}

// Turns a radio click into a request. Asking for the mode the line already has calls nothing, so a
// second click on the manual choice does not open the lots again; the edit button does that.
void LigneCaisseProPanier::choisirMode(bool manuel) {
    const bool estManuel = m_ligne.modeSelectionLots == ModeSelectionLots::manuel;
    if (!m_enregistrement && manuel != estManuel) {
        if (manuel && m_actions.choisirLots) {
            m_actions.choisirLots();
        } else if (!manuel && m_actions.utiliserFefo) {
            m_actions.utiliserFefo();
        }
    }
    // The line turns manual only once the lot page hands a selection back.
    majRadios();
}

// Qt has already checked the clicked radio by the time its handler runs, so this puts back what
// m_ligne says. m_ligne is read afresh here: if the callback has called setLigne meanwhile, the
// new mode is shown. setChecked does not emit clicked, so choisirMode is not entered again.
void LigneCaisseProPanier::majRadios() {
    const bool manuel = m_ligne.modeSelectionLots == ModeSelectionLots::manuel;
    // In an exclusive group, unchecking the checked button does nothing; it is the call that
    // passes true which switches the pair. Both calls are needed to cover both modes.
    m_fefo->setChecked(!manuel);
    m_manuel->setChecked(manuel);
    m_ligneManuelle->setVisible(manuel);
}

// Safe to call again with the same values. `ligne` may be m_ligne itself, as when retraduire
// calls, and the copy is then a self-assignment.
void LigneCaisseProPanier::setLigne(const LignePanier& ligne, bool enregistrementEnCours) {
    m_ligne = ligne;
    // Set before any control is disabled. A field disabled while it has the focus loses it and can
    // emit editingFinished, which reaches the quantity callback; with the flag already up, that
    // callback refuses.
    m_enregistrement = enregistrementEnCours;
    const Produit& p = ligne.produit;
    m_image->setProduit(p);
    majNom();
    // Rounded for display only: 1249.5 is shown as 1250. The amount below comes from the line's
    // own subtotal, not from this rounded price.
    m_prix->setText(DisplayFormats::montant(std::round(p.prixVente)) + QStringLiteral(" × ") +
                    ligne.quantiteFormatee());
    // Keeps the value zero if sousTotal throws, and the label then shows a formatted zero.
    double montant = 0;
    try {
        montant = ligne.sousTotal();
    } catch (const std::exception&) {
        // A price the cart refuses never reaches a line; nothing to show then.
    }
    m_montant->setText(DisplayFormats::montant(std::round(montant)));
    m_stock->setText(Page::selon("Stock : ", "Stock: ") + DisplayFormats::quantite(p.stock));
    // Given before the field is disabled, so that a refusal caused by the loss of focus shows the
    // new quantity. A field being typed in keeps its text.
    m_quantite->setValeur(ligne.quantiteX2.enUnites());
    m_quantite->setModifiable(!enregistrementEnCours);
    m_retirer->setEnabled(!enregistrementEnCours);
    m_moins->setEnabled(!enregistrementEnCours);
    m_plus->setEnabled(!enregistrementEnCours);
    m_modifier->setEnabled(!enregistrementEnCours);
    m_boiteLots->setVisible(p.suiviLots);
    m_nombreLots->setText(QString::number(ligne.lotsSelectionnes.size()) +
                          Page::selon(" lot(s) sélectionné(s)", " batch(es) selected"));
    // The radios stay enabled during recording; choisirMode ignores the click and this method's
    // counterpart there restores the choice.
    majRadios();
}

void LigneCaisseProPanier::retraduire() {
    m_retirer->setToolTip(Page::selon("Retirer du panier", "Remove from cart"));
    m_retirer->setAccessibleName(m_retirer->toolTip());
    m_moins->setToolTip(Page::selon("Diminution", "Decrease"));
    m_moins->setAccessibleName(m_moins->toolTip());
    m_plus->setToolTip(Page::selon("Augmentation", "Increase"));
    m_plus->setAccessibleName(m_plus->toolTip());
    m_quantite->lineEdit()->setAccessibleName(Page::selon("Quantité", "Quantity"));
    m_titreLots->setText(Page::selon("Répartition par lots", "Batch allocation"));
    m_fefo->setText(Page::selon("FEFO automatique", "Automatic FEFO"));
    m_manuel->setText(Page::selon("Choisir les lots", "Choose batches"));
    m_modifier->setText(Page::selon("Modifier", "Edit"));
    m_modifier->setAccessibleName(m_modifier->text());
    // The stock and lot count texts contain translated words as well as values, so they are
    // rebuilt from the stored line, with the recording flag unchanged.
    setLigne(m_ligne, m_enregistrement);
}

// Screen readers get the full name, since the visible one may end in an ellipsis.
void LigneCaisseProPanier::majNom() {
    m_nom->setAccessibleName(m_ligne.produit.nom);
    // The cut is made for at least 80 pixels, so a very narrow label still gets a readable piece
    // of the name.
    m_nom->setText(surDeuxLignes(m_ligne.produit.nom, m_nom->font(), qMax(80, m_nom->width())));
}

// The line break and the ellipsis depend on the label's width, so the name is cut again from the
// full text, never from the text already shortened.
void LigneCaisseProPanier::resizeEvent(QResizeEvent* event) {
    Card::resizeEvent(event);
    majNom();
}

} // namespace zelvan
