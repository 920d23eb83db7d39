/*
 * Shows the purchase cart as a scrolling column of cards and passes what the user does back to the
 * page by product id: a typed quantity through the callback, the rest through signals.
 * reconstruire discards the cards and builds new ones from the cart, while majLigne rewrites the
 * figures of a card that already exists. construireCarte creates and wires the widgets but leaves
 * the margin, subtotal and dates blank, so majLigne must follow it. m_lignes holds the cards on
 * show, and m_prixEmpiles and m_modifiable are remembered so that cards built later take the same
 * state. Card texts choose their language when written, so retranslate changes just the title and
 * the empty message.
 */
#include "purchasing/ui/panier_achat_vue.h"

#include "purchasing/ui/affichage_achats.h"
#include "sales/ui/panier_quantity_field.h"
#include "ui/forms/champ_date.h"
#include "ui/forms/form_style.h"
#include "ui/forms/text_field.h"
#include "ui/layout/card.h"
#include "ui/page.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styles_pages.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>

namespace zelvan {

namespace {

// Deep orange, as the warning of a zero or negative margin asks.
const QColor kOrangeProfond(0xE6, 0x4A, 0x19);

// The French text comes first and the English second; swapping them compiles and shows the wrong
// language.
QString selon(const char* francais, const char* anglais) {
    return Page::selon(francais, anglais);
}

// Plain text keeps a product name containing markup characters from being read as rich text, and
// wrapping lets a long name grow downwards instead of widening the card.
QLabel* libelle(const QString& nom) {
    auto* l = new QLabel;
    l->setObjectName(nom);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

// A tool button normally takes focus by Tab alone; StrongFocus adds the click, so pressing the
// button also moves focus out of a field being edited.
QToolButton* boutonTexte(const QString& nom, const QString& texte) {
    auto* b = new QToolButton;
    b->setObjectName(nom);
    b->setText(texte);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setFixedSize(36, 36);
    FormStyle::appliquerPolice(b, 14, QFont::Bold);
    return b;
}

// Turns off the wrapping that libelle sets, so a heading stays on one line.
QLabel* titreSection(const QString& nom) {
    auto* l = libelle(nom);
    l->setWordWrap(false);
    FormStyle::appliquerPolice(l, 10, QFont::Bold);
    FormStyle::appliquerCouleurTexte(l, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    return l;
}

} // namespace

// The widgets of one cart card, kept so that a typed price redraws its figures without
// rebuilding the field being typed in.
struct PanierAchatVue::Carte {
    // The key by which majLigne finds its card.
    qint64 produitId = 0;
    Card* carte = nullptr;
    PanierQuantityField* quantite = nullptr;
    // The layout itself is kept, not the two price fields, because setPrixEmpiles changes its
    // direction and nothing here rewrites the prices after construction.
    QBoxLayout* prix = nullptr;
    QLabel* marge = nullptr;
    QLabel* avertissement = nullptr;
    QLabel* sousTotal = nullptr;
    // Both dates are set together for a lot-tracked product and both stay null for any other, so
    // testing one is enough to know about the other.
    ChampDate* fabrication = nullptr;
    ChampDate* peremption = nullptr;
};

// The title and the empty message have no text until retranslate is called. The callback must hold
// a function, because the quantity fields call it without testing it.
PanierAchatVue::PanierAchatVue(DefinirQuantite definirQuantite, QWidget* parent)
    : QWidget(parent), m_definirQuantite(std::move(definirQuantite)) {
    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(8);
    m_titre = titreSection(QStringLiteral("achat-titre-panier"));
    colonne->addWidget(m_titre);
    m_defilement = new QScrollArea;
    m_defilement->setObjectName(QStringLiteral("achat-panier"));
    // The content follows the width of the scroll area, so labels wrap to it and the cards use the
    // full column.
    m_defilement->setWidgetResizable(true);
    m_defilement->setFrameShape(QFrame::NoFrame);
    m_defilement->setStyleSheet(StylesPages::defilementTransparent());
    auto* contenu = new QWidget;
    m_cartes = new QVBoxLayout(contenu);
    m_cartes->setContentsMargins(0, 0, 4, 0);
    m_cartes->setSpacing(10);
    m_vide = libelle(QStringLiteral("achat-panier-vide"));
    m_vide->setAlignment(Qt::AlignCenter);
    FormStyle::appliquerCouleurTexte(m_vide, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    m_cartes->addWidget(m_vide);
    // The stretch stays last and takes the spare height, so a few cards sit at the top instead of
    // spreading out. reconstruire inserts the cards ahead of m_vide and of this stretch.
    m_cartes->addStretch(1);
    m_defilement->setWidget(contenu);
    // The cards stand on the page's own background.
    m_defilement->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget turns this property on for its widget, so it has to be cleared after
    // that call and not before.
    contenu->setAutoFillBackground(false);
    colonne->addWidget(m_defilement, 1);
}

// A Carte holds plain pointers, so releasing m_lignes deletes no widget; the cards on show go with
// their Qt parent.
PanierAchatVue::~PanierAchatVue() = default;

void PanierAchatVue::retranslate() {
    m_titre->setText(QStringLiteral("PANIER"));
    m_vide->setText(selon("Ajoutez des produits au panier.", "Add products to the cart."));
}

// The amount is the sale price less the unit purchase price: 2500 and 2000 give 500, while 1800
// and 2000 give -200. The brackets are left out when the line has no percentage to give.
QString PanierAchatVue::texteMarge(const LignePanierAchat& ligne) {
    QString texte = selon("Marge unitaire : ", "Unit margin: ") +
                    AffichageAchats::fcfa(ligne.prixVente - ligne.prixAchatUnitaire);
    if (const std::optional<double> pourcentage = ligne.pourcentageMarge()) {
        texte += QStringLiteral(" (") + DisplayFormats::pourcentage(*pourcentage) + QStringLiteral(")");
    }
    return texte;
}

void PanierAchatVue::montrerVide(bool vide) {
    m_vide->setVisible(vide);
}

// Turns the existing cards in place, so a resize loses neither the typed text nor the focus. The
// choice is stored for construireCarte, which reads it for new cards.
void PanierAchatVue::setPrixEmpiles(bool empiles) {
    m_prixEmpiles = empiles;
    for (const auto& c : std::as_const(m_lignes)) {
        c->prix->setDirection(empiles ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    }
}

// The state is stored as well as applied, because reconstruire calls this again for the cards it
// has just made.
void PanierAchatVue::setModifiable(bool modifiable) {
    m_modifiable = modifiable;
    for (const auto& c : std::as_const(m_lignes)) {
        c->quantite->setModifiable(modifiable);
        for (ChampDate* date : {c->fabrication, c->peremption}) {
            // Null when the product is not tracked by lot.
            if (date) {
                date->setEnabled(modifiable);
                date->boutonEffacer()->setEnabled(modifiable);
            }
        }
    }
}

// Use this when lines come or go. It replaces the input fields, so text being typed would lose its
// field and its focus; a change of figures goes through majLigne instead.
void PanierAchatVue::reconstruire(const PanierAchat& panier) {
    // Taken out of the page at once (a button of the card may be the one that asked), deleted
    // once the event loop comes back.
    for (const auto& c : std::as_const(m_lignes)) {
        c->carte->hide();
        // A card without a parent also leaves the m_cartes layout, and from here until deleteLater
        // takes effect nothing else owns it.
        c->carte->setParent(nullptr);
        c->carte->deleteLater();
    }
    // This frees the Carte records while their widgets still await deletion. The signal lambdas
    // captured the view and the id, never the Carte, so a late signal does not reach freed memory.
    m_lignes.clear();
    int position = 0;
    for (const LignePanierAchat& ligne : panier.lignes()) {
        auto c = construireCarte(ligne);
        // Counting from 0 keeps the order of the cart and leaves m_vide and the stretch at the
        // end: three lines take places 0, 1 and 2.
        m_cartes->insertWidget(position++, c->carte);
        m_lignes.append(c);
        // The card must be in m_lignes first, since majLigne looks for it there; this call writes
        // its margin, warning, subtotal and dates.
        majLigne(panier, c->produitId);
    }
    // majLigne does this too, but with an empty cart the loop never runs, and the message would
    // stay hidden.
    m_vide->setVisible(panier.estVide());
    // New widgets start enabled, so the remembered state is applied again in case the cart was
    // rebuilt while changes are blocked.
    setModifiable(m_modifiable);
}

// Fills the input fields (quantity, prices, lot number) from the line. The prices and the lot
// number are written here and nowhere else, which is why a later majLigne cannot disturb them
// while they are typed. The card has no parent until the caller inserts it in the layout.
std::shared_ptr<PanierAchatVue::Carte> PanierAchatVue::construireCarte(const LignePanierAchat& ligne) {
    // A product without an id is keyed as 0, both in the object names and in the signals.
    const qint64 id = ligne.produit.id.value_or(0);
    auto c = std::make_shared<Carte>();
    c->produitId = id;
    c->carte = new Card;
    c->carte->setObjectName(QStringLiteral("achat-ligne-%1").arg(id));
    c->carte->setRayon(12);
    c->carte->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    auto* v = c->carte->contenu();
    v->setContentsMargins(12, 10, 12, 10);
    v->setSpacing(6);
    auto* nom = libelle(QStringLiteral("achat-ligne-nom"));
    nom->setText(ligne.produit.nom);
    FormStyle::appliquerPolice(nom, 11, QFont::Bold);
    v->addWidget(nom);

    auto* quantites = new QHBoxLayout;
    quantites->setSpacing(6);
    auto* moins = boutonTexte(QStringLiteral("achat-diminuer-%1").arg(id), QStringLiteral("−"));
    moins->setToolTip(selon("Diminuer", "Decrease"));
    moins->setAccessibleName(moins->toolTip());
    // The field works in units, hence the conversion. The callback's answer goes back to the
    // field, which is how it learns whether the cart took the typed quantity.
    c->quantite = new PanierQuantityField(ligne.quantiteX2.enUnites(),
                                          [this, id](double q) { return m_definirQuantite(id, q); });
    c->quantite->setObjectName(QStringLiteral("achat-quantite-%1").arg(id));
    c->quantite->lineEdit()->setAccessibleName(selon("Quantité", "Quantity"));
    auto* plus = boutonTexte(QStringLiteral("achat-augmenter-%1").arg(id), QStringLiteral("+"));
    plus->setToolTip(selon("Augmenter", "Increase"));
    plus->setAccessibleName(plus->toolTip());
    auto* supprimer = new QToolButton;
    supprimer->setObjectName(QStringLiteral("achat-supprimer-%1").arg(id));
    supprimer->setIcon(Glyphes::icone(Glyphes::Glyphe::Corbeille, QColor::fromRgb(ModuleTheme::error)));
    supprimer->setIconSize(QSize(22, 22));
    supprimer->setAutoRaise(true);
    supprimer->setFocusPolicy(Qt::StrongFocus);
    supprimer->setToolTip(selon("Supprimer", "Delete"));
    supprimer->setAccessibleName(supprimer->toolTip());
    quantites->addWidget(moins);
    quantites->addWidget(c->quantite);
    quantites->addWidget(plus);
    quantites->addStretch(1);
    quantites->addWidget(supprimer);
    v->addLayout(quantites);
    // The lambdas copy the id rather than refer to the line, because that reference belongs to the
    // cart and may not outlive this call. The buttons change nothing here: the page acts on the
    // signal, then has the card refreshed.
    connect(moins, &QToolButton::clicked, this, [this, id] { emit diminuer(id); });
    connect(plus, &QToolButton::clicked, this, [this, id] { emit augmenter(id); });
    connect(supprimer, &QToolButton::clicked, this, [this, id] { emit retirer(id); });

    // A plain QBoxLayout, because setPrixEmpiles needs to change its direction later.
    c->prix = new QBoxLayout(m_prixEmpiles ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    c->prix->setSpacing(10);
    // Adds each field to the price layout with an equal share of the space, so the two stay the
    // same width side by side.
    const auto champPrix = [&](const QString& nom, const QString& texteLibelle, double valeur) {
        auto* champ = new TextField;
        champ->setObjectName(nom);
        champ->setLibelle(texteLibelle);
        champ->setText(DisplayFormats::saisie(valeur));
        champ->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        champ->setAide(QStringLiteral("FCFA"));
        c->prix->addWidget(champ, 1);
        return champ;
    };
    auto* prixAchat =
        champPrix(QStringLiteral("achat-prix-achat-%1").arg(id),
                  selon("Prix d’achat unitaire", "Unit purchase price"), ligne.prixAchatUnitaire);
    auto* prixVente = champPrix(QStringLiteral("achat-prix-vente-%1").arg(id),
                                selon("Prix de vente", "Sale price"), ligne.prixVente);
    v->addLayout(c->prix);
    // Connected after the field received its starting text, so building a card does not report a
    // price as typed. The text goes out as it stands; turning it into a number is left to the
    // receiver.
    connect(prixAchat, &TextField::texteModifie, this,
            [this, id](const QString& t) { emit prixAchatSaisi(id, t); });
    connect(prixVente, &TextField::texteModifie, this,
            [this, id](const QString& t) { emit prixVenteSaisi(id, t); });

    // These three labels stay empty until majLigne writes them.
    c->marge = libelle(QStringLiteral("achat-marge-%1").arg(id));
    v->addWidget(c->marge);
    c->avertissement = libelle(QStringLiteral("achat-avertissement-marge-%1").arg(id));
    FormStyle::appliquerPolice(c->avertissement, 10, QFont::Bold);
    FormStyle::appliquerCouleurTexte(c->avertissement, kOrangeProfond);
    v->addWidget(c->avertissement);
    c->sousTotal = libelle(QStringLiteral("achat-sous-total-%1").arg(id));
    FormStyle::appliquerPolice(c->sousTotal, 10.5, QFont::DemiBold);
    v->addWidget(c->sousTotal);

    // Without lot tracking none of these widgets exist, and the two date pointers remain null for
    // setModifiable and majLigne to test.
    if (ligne.produit.suiviLots) {
        auto* filet = new QFrame;
        filet->setFrameShape(QFrame::HLine);
        filet->setStyleSheet(StylesPages::filet());
        v->addWidget(filet);
        auto* titreLot = titreSection(QStringLiteral("achat-titre-lot-%1").arg(id));
        titreLot->setText(selon("Suivi du lot", "Batch tracking"));
        v->addWidget(titreLot);
        auto* lot = new TextField;
        lot->setObjectName(QStringLiteral("lot-%1").arg(id));
        lot->setLibelle(selon("Numéro de lot *", "Batch number *"));
        lot->setText(ligne.numeroLot);
        lot->lineEdit()->setInputMethodHints(Qt::ImhPreferUppercase);
        v->addWidget(lot);
        connect(lot, &TextField::texteModifie, this, [this, id](const QString& t) { emit lotSaisi(id, t); });
        auto* dates = new QHBoxLayout;
        dates->setSpacing(10);
        c->fabrication = new ChampDate(true);
        c->peremption = new ChampDate(true);
        c->fabrication->setObjectName(QStringLiteral("achat-fabrication-%1").arg(id));
        c->peremption->setObjectName(QStringLiteral("achat-peremption-%1").arg(id));
        c->fabrication->setLibelle(QStringLiteral("Fabrication"));
        c->peremption->setLibelle(QStringLiteral("Péremption"));
        dates->addWidget(c->fabrication, 1);
        dates->addWidget(c->peremption, 1);
        v->addLayout(dates);
        // One loop wires both dates, with the DateLot value telling the page which one is meant.
        // The fields are not changed here: a chosen or cleared date shows once majLigne copies it
        // from the cart.
        for (const auto& [champ, quelle] : {std::pair{c->fabrication, DateLot::fabrication},
                                            std::pair{c->peremption, DateLot::peremption}}) {
            connect(champ, &ChampDate::choixDemande, this,
                    [this, id, q = quelle] { emit dateDemandee(id, q); });
            connect(champ, &ChampDate::effacementDemande, this,
                    [this, id, q = quelle] { emit dateEffacee(id, q); });
        }
    }
    return c;
}

// Does nothing, not even to the empty message, when the cart has no such product. The price and
// lot fields are left alone, so this can run at each keystroke in them.
void PanierAchatVue::majLigne(const PanierAchat& panier, qint64 produitId) {
    const int index = panier.indexDe(produitId);
    if (index < 0) {
        return;
    }
    const LignePanierAchat& ligne = panier.at(index);
    for (const auto& c : std::as_const(m_lignes)) {
        if (c->produitId != produitId) {
            continue;
        }
        // Brings the field to the cart's quantity, which is how a press on plus or minus becomes
        // visible.
        c->quantite->setValeur(ligne.quantiteX2.enUnites());
        c->marge->setText(texteMarge(ligne));
        // The text is written even when the warning is hidden, so showing it later needs no other
        // step. A hidden label takes no room in the card's layout.
        c->avertissement->setText(selon("Attention : ce prix de vente génère une marge nulle ou négative.",
                                        "Warning: this sale price results in a zero or negative margin."));
        c->avertissement->setVisible(ligne.margeNonPositive());
        c->sousTotal->setText(QStringLiteral("Sous-total : ") + AffichageAchats::fcfa(ligne.sousTotal()));
        // Stands for both dates, which are created together.
        if (c->fabrication) {
            c->fabrication->setDate(ligne.dateFabricationLot);
            c->peremption->setDate(ligne.datePeremptionLot);
        }
    }
    m_vide->setVisible(panier.estVide());
}

} // namespace zelvan
