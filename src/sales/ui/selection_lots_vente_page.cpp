/*
 * Lets the cashier split a requested quantity between a product's lots and closes with that split.
 * The constructor builds the loading, error and content views, then defers charger(), which reads
 * the lots through a BackgroundTask; on success construireListe() makes the cards and
 * retranslate() fills their texts. The entry fields hold the only copy of the quantities: each
 * edit runs majSynthese(), which recomputes the total and the button's state from them. valider()
 * checks the selection again, may ask about urgency, and ends the page with terminer(). Statuses,
 * delays and the urgency check share m_instant, so they agree with each other however long the
 * page stays open.
 */
#include "sales/ui/selection_lots_vente_page.h"

#include "catalogue/quantite_x2.h"
#include "core/horloge.h"
#include "core/texte_decimal.h"
#include "security/security_context_service.h"
#include "stock/lot_service.h"
#include "stock/pilotage_peremption.h"
#include "stock/statuts_lot.h"
#include "ui/background_task.h"
#include "ui/feedback/choice_dialog.h"
#include "ui/feedback/circular_progress.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/form_style.h"
#include "ui/forms/largeur_bouton.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/text_field.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/navigator.h"
#include "ui/theme/couleurs_pages.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace zelvan {

namespace {

// Quantities closer than this count as equal, which keeps floating-point residue out of the
// comparisons. Totals of entries on the half-unit grid differ by at least 0.5, so the tolerance
// cannot hide a real difference between two of them.
constexpr double kTolerance = 0.000001;
// The answer of the urgency question that keeps the selection.
constexpr int kConfirmer = 1;

const QColor kVert = CouleursPages::couleur(CouleursPages::vert);
const QColor kOrange = CouleursPages::couleur(CouleursPages::orange);
const QColor kRouge = CouleursPages::couleur(CouleursPages::rouge);

QString libelleStatut(const QString& statut) {
    if (statut == StatutsLot::expire()) {
        return Page::selon(QStringLiteral("Expirés"), QStringLiteral("Expired"));
    }
    if (statut == StatutsLot::epuise()) {
        return Page::selon(QStringLiteral("Épuisés"), QStringLiteral("Depleted"));
    }
    if (statut == StatutsLot::actif()) {
        return Page::selon(QStringLiteral("Actif"), QStringLiteral("Active"));
    }
    // A status other than the three above is shown as stored, untranslated.
    return statut;
}

// The sign of the day count picks the wording: 0 is today, 4 gives "Expire dans 4 jour(s)", and -3
// is negated to give "Expiré depuis 3 jour(s)". No count at all means there is no expiry date to
// measure from.
QString texteDelai(const std::optional<QDateTime>& peremption, const QDateTime& maintenant) {
    const std::optional<int> jours = PilotagePeremption::joursAvantPeremption(peremption, maintenant);
    if (!jours) {
        return Page::selon(QStringLiteral("Sans date d’expiration"), QStringLiteral("no expiry date"));
    }
    if (*jours == 0) {
        return Page::selon(QStringLiteral("Expire aujourd’hui"), QStringLiteral("expires today"));
    }
    if (*jours > 0) {
        return Page::selon(QStringLiteral("Expire dans %1 jour(s)").arg(*jours),
                           QStringLiteral("expires in days %1").arg(*jours));
    }
    return Page::selon(QStringLiteral("Expiré depuis %1 jour(s)").arg(-*jours),
                       QStringLiteral("expired days ago %1").arg(-*jours));
}

} // namespace

SelectionLotsVentePage::SelectionLotsVentePage(const Produit& produit, double quantiteDemandee,
                                               const QList<LotConsomme>& lotsInitiaux, LotService& lots,
                                               SecurityContextService& securite, Horloge& horloge,
                                               QWidget* parent)
    : Page(parent), m_produit(produit), m_quantiteDemandee(quantiteDemandee), m_lotsInitiaux(lotsInitiaux),
      m_lotService(lots), m_securite(securite), m_horloge(horloge) {
    setObjectName(QStringLiteral("selection-lots-vente-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;

    m_etats = new QStackedWidget;
    auto* pageChargement = new QWidget;
    auto* vc = new QVBoxLayout(pageChargement);
    auto* progression = new CircularProgress(40);
    progression->setObjectName(QStringLiteral("lots-loading"));
    vc->addStretch(1);
    vc->addWidget(progression, 0, Qt::AlignCenter);
    vc->addStretch(1);

    auto* pageErreur = new QWidget;
    auto* ve = new QVBoxLayout(pageErreur);
    ve->setContentsMargins(24, 24, 24, 24);
    m_erreur = new QLabel;
    m_erreur->setObjectName(QStringLiteral("lots-error"));
    // The text includes the message of a failed read, so it is shown literally; automatic
    // detection could take part of it for markup.
    m_erreur->setTextFormat(Qt::PlainText);
    m_erreur->setAlignment(Qt::AlignCenter);
    m_erreur->setWordWrap(true);
    FormStyle::appliquerCouleurTexte(m_erreur, QColor::fromRgb(ModuleTheme::error));
    ve->addStretch(1);
    ve->addWidget(m_erreur);
    ve->addStretch(1);

    auto* colonne = new CenteredScrollColumn(720);
    colonne->setCentrageVertical(false);
    colonne->setMarges(20, 20);
    m_contenu = colonne;
    auto* f = colonne->colonne();
    f->setSpacing(12);

    auto* synthese = new Card;
    synthese->setObjectName(QStringLiteral("lots-summary"));
    synthese->setCouleurs(CouleursPages::couleur(CouleursPages::bleuPale),
                          QColor::fromRgb(ModuleTheme::divider));
    synthese->contenu()->setContentsMargins(18, 14, 18, 14);
    synthese->contenu()->setSpacing(6);
    m_produitNom = new StyledLabel;
    m_produitNom->setObjectName(QStringLiteral("lots-product"));
    m_produitNom->setTaille(15, QFont::Bold);
    m_produitNom->setWordWrap(true);
    m_demandee = new StyledLabel;
    m_demandee->setObjectName(QStringLiteral("lots-requested"));
    m_selectionnee = new StyledLabel;
    m_selectionnee->setObjectName(QStringLiteral("lots-selected"));
    m_reste = new StyledLabel({}, StyledLabel::Role::Fixe);
    m_reste->setObjectName(QStringLiteral("lots-remainder"));
    m_reste->setTaille(11, QFont::Bold);
    m_reste->setWordWrap(true);
    for (QWidget* w : {static_cast<QWidget*>(m_produitNom), static_cast<QWidget*>(m_demandee),
                       static_cast<QWidget*>(m_selectionnee), static_cast<QWidget*>(m_reste)}) {
        synthese->contenu()->addWidget(w);
    }
    f->addWidget(synthese);

    m_vide = new QLabel;
    m_vide->setObjectName(QStringLiteral("lots-empty"));
    m_vide->setTextFormat(Qt::PlainText);
    m_vide->setAlignment(Qt::AlignCenter);
    FormStyle::appliquerCouleurTexte(m_vide, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    m_vide->setContentsMargins(0, 32, 0, 32);
    m_vide->hide();
    f->addWidget(m_vide);
    // The cards go into this nested layout, which sits before the stretch, so they stay packed at
    // the top whenever they are added.
    m_listeLayout = new QVBoxLayout;
    m_listeLayout->setSpacing(10);
    f->addLayout(m_listeLayout);
    f->addStretch(1);

    // The order of these three calls fixes the indexes retranslate() uses: 0 for loading, 1 for
    // the error, 2 for the lots. Adding a view in between means changing them there too.
    m_etats->addWidget(pageChargement);
    m_etats->addWidget(pageErreur);
    m_etats->addWidget(colonne);
    m_cadre->setBody(m_etats);

    auto* barre = new QWidget;
    barre->setObjectName(QStringLiteral("lots-bottom-bar"));
    auto* lb = new QHBoxLayout(barre);
    lb->setContentsMargins(16, 10, 16, 12);
    m_bouton = new PrimaryButton;
    m_bouton->setObjectName(QStringLiteral("lots-validate"));
    m_bouton->setIcone(Glyphes::Glyphe::Valider);
    m_bouton->setMinimumHeight(48);
    // Nothing can be validated before the lots are read; majSynthese() is what enables the button,
    // and only in the Lots state.
    m_bouton->setEnabled(false);
    connect(m_bouton, &QPushButton::clicked, this, &SelectionLotsVentePage::valider);
    lb->addStretch(1);
    lb->addWidget(m_bouton, 2);
    lb->addStretch(1);
    m_cadre->setBottomBar(barre);

    layout->addWidget(m_cadre);
    connectRetranslation();

    // The loading indicator is on screen before the lots are read.
    QPointer<SelectionLotsVentePage> page(this);
    // A zero delay runs the call once control is back in the event loop. With the page as context
    // object, the timer drops the call if the page is destroyed first.
    QTimer::singleShot(0, this, [page] {
        if (page) {
            page->charger();
        }
    });
}

void SelectionLotsVentePage::charger() {
    // Taken once, before the read, and then reused by the cards, the texts and valider(). Reading
    // the clock again in each of them could let a lot expire between its display and its
    // validation.
    m_instant = m_horloge.maintenant();
    // A product without an id has no lots to look up, so the page goes straight to its error view
    // and no task is started.
    if (!m_produit.id) {
        m_texteErreur = selon(QStringLiteral("Produit invalide"), QStringLiteral("Invalid product"));
        m_etat = Etat::Erreur;
        retranslate();
        return;
    }
    // The read step captures the service and a copy of the id instead of the page, so it touches
    // no page member. The two callbacks are what change the page's state.
    BackgroundTask::lancer<QList<Lot>>(
        this, [&lots = m_lotService, id = *m_produit.id] { return lots.recupererLotsProduit(id); },
        [this](const QList<Lot>& lots) {
            m_lots = lots;
            // The order matters: construireListe() creates labels without text from m_lots, and
            // retranslate() then fills them. That last call also needs the Lots state already set,
            // to show the content view and let majSynthese() enable the button.
            m_etat = Etat::Lots;
            construireListe();
            retranslate();
        },
        [this](std::exception_ptr erreur) {
            m_texteErreur = selon(QStringLiteral("Impossible de charger les lots disponibles."),
                                  QStringLiteral("Unable to load the available batches.")) +
                            QLatin1Char(' ') + BackgroundTask::message(erreur);
            m_etat = Etat::Erreur;
            retranslate();
        });
}

// Adds one card per lot, in the order of m_lots. It appends without clearing the layout, so it
// relies on running once per page. A lot without an id gets a card but no entry field and no place
// in the hashes, so it adds nothing to the total.
void SelectionLotsVentePage::construireListe() {
    // The right is checked here only. Without it the price label is never created, and
    // retranslate() recognises that by the null pointer in TextesLot.
    const bool voitPrix = m_securite.peut(QStringLiteral("finances.prix_achat"));
    for (const Lot& lot : std::as_const(m_lots)) {
        const bool selectionnable = estSelectionnable(lot, m_instant);
        auto* carte = new Card;
        carte->setObjectName(lot.id ? QStringLiteral("lot-card-%1").arg(*lot.id)
                                    : QStringLiteral("lot-card"));
        if (selectionnable) {
            carte->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
        } else {
            carte->setCouleurs(CouleursPages::couleur(CouleursPages::grisIndisponible),
                               CouleursPages::couleur(CouleursPages::grisIndisponibleBordure));
        }
        carte->contenu()->setContentsMargins(16, 12, 16, 14);
        carte->contenu()->setSpacing(4);

        TextesLot textes;
        auto* entete = new QHBoxLayout;
        auto* numero = new StyledLabel(lot.numeroLot);
        numero->setObjectName(QStringLiteral("lot-number"));
        numero->setTaille(12, QFont::Bold);
        entete->addWidget(numero, 1);
        // Only a lot that cannot be picked gets a status label; for the others `statut` stays
        // null, which retranslate() tests.
        if (!selectionnable) {
            textes.statut = new StyledLabel({}, StyledLabel::Role::Fixe);
            textes.statut->setObjectName(QStringLiteral("lot-status"));
            textes.statut->setCouleurFixe(kRouge);
            textes.statut->setTaille(10.5, QFont::Bold);
            entete->addWidget(textes.statut, 0, Qt::AlignRight);
        }
        carte->contenu()->addLayout(entete);
        textes.disponible = new StyledLabel({}, StyledLabel::Role::Secondaire);
        textes.disponible->setObjectName(QStringLiteral("lot-available"));
        textes.peremption = new StyledLabel({}, StyledLabel::Role::Secondaire);
        textes.peremption->setObjectName(QStringLiteral("lot-expiry"));
        textes.delai = new StyledLabel({}, StyledLabel::Role::Secondaire);
        textes.delai->setObjectName(QStringLiteral("lot-delay"));
        carte->contenu()->addWidget(textes.disponible);
        carte->contenu()->addWidget(textes.peremption);
        carte->contenu()->addWidget(textes.delai);
        if (voitPrix) {
            textes.prix = new StyledLabel({}, StyledLabel::Role::Secondaire);
            textes.prix->setObjectName(QStringLiteral("lot-purchase-price"));
            carte->contenu()->addWidget(textes.prix);
        }
        if (lot.id) {
            auto* champ = new TextField;
            champ->setObjectName(QStringLiteral("lot-quantity-%1").arg(*lot.id));
            champ->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            // Restores the quantity of the line's earlier choice; the first entry for this lot
            // wins. The text is set before texteModifie is connected, so the summary is not
            // recomputed while the cards are still being built.
            for (const LotConsomme& initial : std::as_const(m_lotsInitiaux)) {
                if (initial.lotId == *lot.id) {
                    if (initial.quantite > 0) {
                        champ->setText(texteNombre(initial.quantite));
                    }
                    break;
                }
            }
            champ->setEnabled(selectionnable);
            // Copied so that the rule, which outlives this loop, holds its own value and no
            // reference to the lot.
            const double disponible = lot.quantiteDisponible;
            // The grid is checked first, then the stock, and an empty result means the entry is
            // accepted. With 2.5 available, "2,5" passes, "3" gives the maximum message and "1,3"
            // gives the half-unit message, although it is below the maximum.
            champ->setRegle([disponible](const QString& texte) {
                const double saisie = lireEntree(texte);
                if (!QuantiteX2::estSurGrilleDemiUnite(saisie)) {
                    return selon(QStringLiteral("Saisissez un multiple de 0,5."),
                                 QStringLiteral("Enter a multiple of 0.5."));
                }
                return saisie > disponible + kTolerance
                           ? selon(QStringLiteral("Maximum : "), QStringLiteral("maximum value ")) +
                                 texteNombre(disponible)
                           : QString();
            });
            // Each edit refreshes the field's own error first, then the summary, because one field
            // changes the total, the remainder and the button for the whole page.
            connect(champ, &TextField::texteModifie, this, [this, champ] {
                champ->valider();
                majSynthese();
            });
            carte->contenu()->addSpacing(6);
            carte->contenu()->addWidget(champ);
            m_champs.insert(*lot.id, champ);
            m_cartes.insert(*lot.id, carte);
            // TextesLot is stored by value, so this comes after every label pointer has been set;
            // a label created later would not reach the hash.
            m_textes.insert(*lot.id, textes);
            // An entry carried over from the line's earlier choice shows its error at once.
            champ->valider();
        }
        m_listeLayout->addWidget(carte);
    }
}

// Sets the texts in the active language and is also the one place that turns m_etat into the
// visible view. Code that changes m_etat must therefore call it afterwards, as charger() does on
// each of its outcomes.
void SelectionLotsVentePage::retranslate() {
    m_cadre->setTitle(selon(QStringLiteral("Choisir les lots"), QStringLiteral("Choose batches")));
    const QString valider =
        selon(QStringLiteral("Valider la répartition"), QStringLiteral("validate allocation"));
    m_bouton->setText(valider);
    m_bouton->setAccessibleName(valider);
    elargirPourLibelle(m_bouton);
    switch (m_etat) {
    case Etat::Chargement:
        m_etats->setCurrentIndex(0);
        break;
    case Etat::Erreur:
        m_erreur->setText(m_texteErreur);
        m_etats->setCurrentIndex(1);
        break;
    case Etat::Lots:
        m_etats->setCurrentIndex(2);
        break;
    }
    m_produitNom->setText(m_produit.nom);
    m_demandee->setText(selon(QStringLiteral("Quantité demandée : "), QStringLiteral("requested quantity ")) +
                        DisplayFormats::decimal(m_quantiteDemandee));
    m_vide->setText(selon(QStringLiteral("Aucun lot enregistré"), QStringLiteral("no batch recorded")));
    // m_lots is also empty during loading and after a failed read, so the state is tested as well
    // before saying that no lot exists.
    m_vide->setVisible(m_etat == Etat::Lots && m_lots.isEmpty());
    for (const Lot& lot : std::as_const(m_lots)) {
        // Lots without an id have no stored texts. Testing contains() first also matters because
        // operator[] on this hash would insert a set of null labels for an unknown id.
        if (!lot.id || !m_textes.contains(*lot.id)) {
            continue;
        }
        const TextesLot& t = m_textes[*lot.id];
        if (t.statut) {
            t.statut->setText(
                libelleStatut(StatutsLot::calculer(lot.datePeremption, lot.quantiteDisponible, m_instant)));
        }
        t.disponible->setText(selon(QStringLiteral("Disponible : "), QStringLiteral("available value ")) +
                              texteNombre(lot.quantiteDisponible));
        t.peremption->setText(
            selon(QStringLiteral("Péremption : "), QStringLiteral("Expiry: ")) +
            (lot.datePeremption && lot.datePeremption->isValid()
                 ? lot.datePeremption->toLocalTime().date().toString(QStringLiteral("dd/MM/yyyy"))
                 : selon(QStringLiteral("Non renseignée"), QStringLiteral("Not provided"))));
        t.delai->setText(texteDelai(lot.datePeremption, m_instant));
        if (t.prix) {
            t.prix->setText(selon(QStringLiteral("Prix achat : "), QStringLiteral("Purchase price: ")) +
                            QString::number(lot.prixAchat, 'f', 0) + QStringLiteral(" FCFA"));
        }
        if (TextField* champ = m_champs.value(*lot.id)) {
            champ->setLibelle(
                selon(QStringLiteral("Quantité à prélever"), QStringLiteral("quantity to take")));
            // Running the rule again rewrites an error already on screen in the current language.
            // Fields without an error are left alone.
            if (!champ->erreur().isEmpty()) {
                champ->valider();
            }
        }
    }
    // Comes last because the remainder's wording depends on the language and the button on the
    // state, and both may just have changed.
    majSynthese();
}

// Adds up the fields as they stand, with no stored total to keep in step. Unreadable or empty text
// counts as 0: "1,5", "2" and an empty field give 3.5.
double SelectionLotsVentePage::totalSelectionne() const {
    double total = 0;
    for (const Lot& lot : m_lots) {
        if (lot.id) {
            if (const TextField* champ = m_champs.value(*lot.id)) {
                total += lireEntree(champ->text());
            }
        }
    }
    return total;
}

double SelectionLotsVentePage::reste() const {
    const double r = m_quantiteDemandee - totalSelectionne();
    // Positive while something is left to allocate, negative when too much is: 3 requested and 3.5
    // entered give -0.5. Snapping tiny values to 0 keeps a residue just below zero from being
    // announced as an excess by majSynthese().
    return std::abs(r) <= kTolerance ? 0.0 : r;
}

bool SelectionLotsVentePage::selectionComplete() const {
    // A matching total is not enough: 1.3 and 1.7 add up to 3, but neither is a multiple of 0.5.
    // The stock of each lot is not compared here; the field's rule and valider() do that.
    return std::abs(m_quantiteDemandee - totalSelectionne()) <= kTolerance && entreesSurGrille();
}

bool SelectionLotsVentePage::entreesSurGrille() const {
    for (const TextField* champ : m_champs) {
        if (!QuantiteX2::estSurGrilleDemiUnite(lireEntree(champ->text()))) {
            return false;
        }
    }
    return true;
}

void SelectionLotsVentePage::majSynthese() {
    m_selectionnee->setText(
        selon(QStringLiteral("Quantité sélectionnée : "), QStringLiteral("selected quantity ")) +
        texteNombre(totalSelectionne()));
    // The sign chooses the sentence. With 3 requested and 3.5 entered, r is -0.5 and is shown
    // negated, as an excess of 0.50.
    const double r = reste();
    if (r >= 0) {
        m_reste->setText(
            selon(QStringLiteral("Reste à attribuer : "), QStringLiteral("remaining to allocate ")) +
            texteNombre(r));
    } else {
        m_reste->setText(selon(QStringLiteral("La quantité attribuée dépasse la quantité demandée : ") +
                                   texteNombre(-r) + QStringLiteral("."),
                               QStringLiteral("allocation exceeded ") + texteNombre(-r)));
    }
    // The colour and the button follow the same answer, so green and an enabled button go together
    // once the lots are loaded.
    const bool complete = selectionComplete();
    m_reste->setCouleurFixe(complete ? kVert : kOrange);
    m_bouton->setEnabled(m_etat == Etat::Lots && complete);
}

// Public, so it repeats the button's conditions instead of relying on the button being disabled.
// The estTerminee() test keeps a page that has already ended from ending a second time.
void SelectionLotsVentePage::valider() {
    if (m_etat != Etat::Lots || !selectionComplete() || estTerminee()) {
        return;
    }
    QList<LotConsomme> choix;
    QHash<qint64, double> quantites;
    // Walks m_lots and not m_champs, because a QHash has no dependable order and the result must
    // follow the list's order.
    for (const Lot& lot : std::as_const(m_lots)) {
        if (!lot.id) {
            continue;
        }
        const TextField* champ = m_champs.value(*lot.id);
        const double quantite = champ ? lireEntree(champ->text()) : 0.0;
        // Lots with nothing taken stay out of the result instead of appearing with a quantity of
        // 0.
        if (quantite <= 0) {
            continue;
        }
        // The field's rule only displays a message, so the entry is checked again before it enters
        // the result. The first lot that fails stops the validation: its number is shown, the page
        // stays open and no partial choice is returned.
        if (!estSelectionnable(lot, m_instant) || quantite > lot.quantiteDisponible ||
            !QuantiteX2::estSurGrilleDemiUnite(quantite)) {
            MessageBar::show(
                this,
                selon(QStringLiteral("Sélection de lots invalide : ") + lot.numeroLot + QStringLiteral("."),
                      QStringLiteral("invalid batch selection ") + lot.numeroLot),
                MessageBar::Kind::Error);
            return;
        }
        choix << LotConsomme{*lot.id, quantite, lot.numeroLot, lot.datePeremption};
        quantites[*lot.id] += quantite;
    }
    // Built before the question is asked, so a confirmation returns exactly the selection that was
    // checked, without reading the fields again.
    const QVariant resultat = QVariant::fromValue(choix);
    // An empty choice, possible when the requested quantity is 0, skips the question and closes
    // the page with an empty list.
    if (!choix.isEmpty() && lotPlusUrgentIgnore(m_lots, quantites, m_instant)) {
        auto* dialogue =
            new ChoiceDialog(selon(QStringLiteral("Confirmer cette sélection ?"),
                                   QStringLiteral("confirm selection question")),
                             selon(QStringLiteral("Un lot plus ancien expire avant le lot sélectionné."),
                                   QStringLiteral("earlier batch expires warning")),
                             this);
        dialogue->setObjectName(QStringLiteral("lots-urgency-dialog"));
        dialogue->ajouterChoix(QStringLiteral("lots-urgency-review"),
                               selon(QStringLiteral("Vérifier"), QStringLiteral("Review")),
                               ZelvanButton::Genre::Texte, std::nullopt, 0);
        dialogue->ajouterChoix(QStringLiteral("lots-urgency-confirm"),
                               selon(QStringLiteral("Confirmer"), QStringLiteral("Confirm")),
                               ZelvanButton::Genre::Plein, std::nullopt, kConfirmer);
        // The answer arrives through a callback, and the page may be gone by then; the QPointer
        // turns null in that case.
        QPointer<SelectionLotsVentePage> page(this);
        dialogue->ouvrir([page, resultat](std::optional<int> reponse) {
            // Only the confirming answer ends the page. The other choice, or a reply holding no
            // value, compares unequal to kConfirmer and leaves the selection open for changes.
            if (page && reponse == kConfirmer) {
                page->terminer(resultat);
            }
        });
        return;
    }
    terminer(resultat);
}

QString SelectionLotsVentePage::texteNombre(double valeur) {
    // The qualification is needed: without `zelvan::` the name would resolve to this member, which
    // would call itself without end.
    return zelvan::texteNombre(valeur);
}

// Reads "1,5" and " 1.5 " as 1.5. Text with two separators, such as "1,234.5", becomes "1.234.5",
// fails to convert and gives 0.
double SelectionLotsVentePage::lireEntree(const QString& texte) {
    QString t = texte.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double valeur = t.toDouble(&ok);
    return ok && std::isfinite(valeur) ? valeur : 0.0;
}

bool SelectionLotsVentePage::estSelectionnable(const Lot& lot, const QDateTime& maintenant) {
    return StatutsLot::calculer(lot.datePeremption, lot.quantiteDisponible, maintenant) ==
               StatutsLot::actif() &&
           lot.quantiteDisponible > 0;
}

// Sorts the selectable lots from most to least urgent, then looks for one that keeps stock while a
// later one is used. With 5 in a lot expiring in May and 5 in one expiring in June, taking 3 and 2
// returns true, because May keeps 2. Taking 5 and 2 returns false, because May is used up and no
// lot follows June.
bool SelectionLotsVentePage::lotPlusUrgentIgnore(const QList<Lot>& lots,
                                                 const QHash<qint64, double>& allocations,
                                                 const QDateTime& maintenant) {
    QList<Lot> urgence;
    for (const Lot& lot : lots) {
        if (estSelectionnable(lot, maintenant)) {
            urgence << lot;
        }
    }
    // Dated lots first by expiry, then undated ones by entry date, ties by id (none as 0).
    std::stable_sort(urgence.begin(), urgence.end(), [](const Lot& a, const Lot& b) {
        // A date that is present but invalid counts as no date, so such a lot is ranked by its
        // entry date, after the dated ones.
        const bool dateeA = a.datePeremption && a.datePeremption->isValid();
        const bool dateeB = b.datePeremption && b.datePeremption->isValid();
        if (dateeA != dateeB) {
            return dateeA;
        }
        if (dateeA && *a.datePeremption != *b.datePeremption) {
            return *a.datePeremption < *b.datePeremption;
        }
        if (!dateeA && a.dateEntree != b.dateEntree) {
            return a.dateEntree < b.dateEntree;
        }
        return a.id.value_or(0) < b.id.value_or(0);
    });
    // A lot without an id counts as having nothing taken: it can be the one passed over, but not
    // the later one used.
    const auto alloue = [&](const Lot& lot) { return lot.id ? allocations.value(*lot.id, 0.0) : 0.0; };
    for (qsizetype i = 0; i < urgence.size(); ++i) {
        // A lot used up within the tolerance has nothing left to prefer, so it cannot be the
        // neglected one.
        if (urgence.at(i).quantiteDisponible <= alloue(urgence.at(i)) + kTolerance) {
            continue;
        }
        // Starts after i because only less urgent lots matter here; taking from a more urgent one
        // is the expected order.
        for (qsizetype j = i + 1; j < urgence.size(); ++j) {
            if (alloue(urgence.at(j)) > kTolerance) {
                return true;
            }
        }
    }
    return false;
}

// Keeps two outcomes apart: no value when the page closed without a result, and a list, possibly
// empty, when a selection was validated.
std::optional<QList<LotConsomme>> SelectionLotsVentePage::allocations(const QVariant& resultat) {
    if (!resultat.isValid() || !resultat.canConvert<QList<LotConsomme>>()) {
        return std::nullopt;
    }
    return resultat.value<QList<LotConsomme>>();
}

} // namespace zelvan
