/*
 * Shows one lot and lets the user withdraw it, adjust its quantity or delete it when empty. The
 * charger method reads the lot by id in a background task, and afficher turns the outcome into one
 * of three stacked views: waiting, message or cards. The cards are not updated in place:
 * construireCartes throws them away and builds them again after each load or language change.
 * Actions work on m_lot as last loaded; withdrawal and adjustment then reload it, while deletion
 * ends the page. The m_occupe flag blocks a second adjustment or deletion while one is running.
 */
#include "stock/ui/detail_lot_page.h"

#include "core/horloge.h"
#include "security/security_context_service.h"
#include "security/ui/permission_guard.h"
#include "stock/lot_service.h"
#include "stock/perte_stock.h"
#include "stock/perte_stock_service.h"
#include "stock/ui/affichage_lots.h"
#include "stock/ui/ajuster_quantite_lot_dialog.h"
#include "stock/ui/retirer_lot_page.h"
#include "stock/ui/vue_icone_stock.h"
#include "ui/background_task.h"
#include "ui/feedback/circular_progress.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/largeur_bouton.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/list_tile_card.h"
#include "ui/lists/status_chip.h"
#include "ui/navigator.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"
#include "ui/theme/styles_pages.h"

#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zelvan {

namespace {
QFrame* separateur() {
    auto* trait = new QFrame;
    trait->setFrameShape(QFrame::HLine);
    trait->setFixedHeight(1);
    trait->setStyleSheet(StylesPages::filet());
    return trait;
}

// The margins and spacing are starting values; the cards of actions override them after the call.
Card* carteSurface() {
    auto* carte = new Card;
    carte->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    carte->contenu()->setContentsMargins(18, 16, 18, 16);
    carte->contenu()->setSpacing(10);
    return carte;
}

// A row of a card of actions: flat, so that the card around it draws the surface.
ListTileCard* ligneAction(const QString& objet, Glyphes::Glyphe glyphe, const QColor& couleur) {
    auto* ligne = new ListTileCard;
    ligne->setObjectName(objet);
    // Transparent background and border leave the drawing to the surrounding card, which would
    // otherwise show a card inside a card.
    ligne->setCouleurs(Qt::transparent, Qt::transparent);
    ligne->contenu()->setContentsMargins(4, 6, 4, 6);
    ligne->setGlyphe(glyphe);
    ligne->setCouleurAccent(couleur);
    ligne->setChevron(true);
    ligne->setActivable(true);
    return ligne;
}
} // namespace

DetailLotPage::DetailLotPage(qint64 lotId, LotService& lots, PerteStockService& pertes,
                             SecurityContextService& securite, Horloge& horloge, QWidget* parent)
    : Page(parent), m_lotId(lotId), m_lots(lots), m_pertes(pertes), m_securite(securite), m_horloge(horloge) {
    setObjectName(QStringLiteral("detail-lot-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    // The order of the addWidget calls is a contract with afficher, which selects by number: 0 is
    // the waiting view, 1 the message, 2 the scrolling cards.
    m_etats = new QStackedWidget;
    auto* attente = new QWidget;
    auto* va = new QVBoxLayout(attente);
    va->addWidget(new CircularProgress(44), 0, Qt::AlignCenter);
    m_etats->addWidget(attente);
    m_etat = new StyledLabel({}, StyledLabel::Role::Secondaire);
    m_etat->setObjectName(QStringLiteral("detail-lot-state"));
    m_etat->setAlignment(Qt::AlignCenter);
    m_etat->setWordWrap(true);
    m_etats->addWidget(m_etat);
    auto* defilement = new CenteredScrollColumn(720);
    defilement->setCentrageVertical(false);
    defilement->setMarges(20, 20);
    m_contenu = defilement;
    // The column's layout is kept because construireCartes empties and refills it, while the
    // scroll area around it stays in place.
    m_colonne = defilement->colonne();
    m_colonne->setSpacing(14);
    m_etats->addWidget(defilement);
    m_cadre->setBody(m_etats);
    layout->addWidget(new PermissionGuard(QStringLiteral("lots.voir"), m_cadre, m_securite));
    // Placed after the stack and the column are built, since retranslate goes through afficher and
    // uses both.
    connectRetranslation();
    charger();
}

// The row labels and action titles are fixed when the cards are built, so a language change goes
// through afficher, which builds them again if a lot is loaded.
void DetailLotPage::retranslate() {
    m_cadre->setTitle(selon(QStringLiteral("Détail du lot"), QStringLiteral("Batch detail")));
    afficher();
}

// Does not raise m_chargement, so during a reload the cards already on screen stay there until the
// result arrives instead of giving way to the waiting view.
void DetailLotPage::charger() {
    BackgroundTask::lancer<std::optional<Lot>>(
        this, [&lots = m_lots, id = m_lotId] { return lots.recupererLotParId(id); },
        [this](const std::optional<Lot>& lu) {
            m_lot = lu;
            // A read that succeeds without finding the lot is kept apart from a failed read, so
            // that the message can differ. It also empties m_lot, so a lot that has disappeared
            // since the last load replaces its cards with the not found message.
            m_erreur = m_lot ? std::nullopt : std::optional<ErreurChargement>(ErreurChargement::introuvable);
            m_chargement = false;
            afficher();
        },
        [this](std::exception_ptr erreur) {
            // The lot already shown stays; the failure shows only while there is none.
            m_erreur = ErreurChargement::echec;
            m_raisonErreur = BackgroundTask::message(erreur);
            m_chargement = false;
            afficher();
        });
}

// The presence of m_lot decides before m_erreur does: after a failed reload the error is set, but
// the lot from the earlier load is still drawn.
void DetailLotPage::afficher() {
    if (m_chargement) {
        m_etats->setCurrentIndex(0);
        return;
    }
    if (!m_lot) {
        m_etat->setText(m_erreur == ErreurChargement::echec
                            ? avecRaison(selon(QStringLiteral("Impossible de charger le lot."),
                                               QStringLiteral("Unable to load the batch.")),
                                         m_raisonErreur)
                            : selon(QStringLiteral("Lot introuvable."), QStringLiteral("Batch not found.")));
        m_etats->setCurrentIndex(1);
        return;
    }
    // The cards are built before the view is switched, so the column is already filled when it
    // appears.
    construireCartes();
    m_etats->setCurrentIndex(2);
}

// Adds a label and value row to the given layout and records the pair in m_lignes, which
// valeurLigne and libellesLignes read. A row added without this method would be missing from both.
void DetailLotPage::ajouterLigne(QVBoxLayout* layout, const QString& libelle, const QString& valeur) {
    auto* ligne = new QWidget;
    auto* h = new QHBoxLayout(ligne);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    auto* icone = new VueIconeStock(Glyphes::Glyphe::Information, 20);
    icone->setCouleur(QColor::fromRgb(ModuleTheme::primary));
    h->addWidget(icone, 0, Qt::AlignTop);
    auto* textes = new QVBoxLayout;
    textes->setSpacing(1);
    auto* etiquette = new StyledLabel(libelle, StyledLabel::Role::Secondaire);
    etiquette->setTaille(9.5);
    auto* texte = new StyledLabel(valeur);
    texte->setObjectName(QStringLiteral("detail-lot-value"));
    texte->setTaille(11.5, QFont::Bold);
    texte->setWordWrap(true);
    // The value carries its label as accessible name, because the two are separate widgets and
    // nothing else links them for assistive tools.
    texte->setAccessibleName(libelle);
    texte->setTextInteractionFlags(Qt::TextSelectableByMouse);
    textes->addWidget(etiquette);
    textes->addWidget(texte);
    h->addLayout(textes, 1);
    layout->addWidget(ligne);
    m_lignes << qMakePair(libelle, valeur);
}

// Requires m_lot to hold a value, since it is dereferenced without a test; afficher ensures this.
// The row pointers, the badge and the product label are replaced at each call, so a pointer to one
// of them must not be kept across a reload.
void DetailLotPage::construireCartes() {
    // takeAt hands over ownership of the layout item, hence the delete. The final stretch is an
    // item without a widget, which is why the widget is tested.
    while (QLayoutItem* element = m_colonne->takeAt(0)) {
        if (QWidget* w = element->widget()) {
            // Deferred deletion lets a widget finish handling an event of its own if the rebuild
            // was started from it; an immediate delete would destroy it during that call.
            w->deleteLater();
        }
        delete element;
    }
    // Cleared with the widgets, otherwise each rebuild would add a second copy of the rows and
    // valeurLigne would return the old values.
    m_lignes.clear();
    const Lot& lot = *m_lot;
    const QString nonRenseignee = selon(QStringLiteral("Non renseignée"), QStringLiteral("Not provided"));

    auto* carteLot = carteSurface();
    carteLot->setObjectName(QStringLiteral("detail-lot-card"));
    auto* entete = new QHBoxLayout;
    entete->setSpacing(12);
    m_produit = new StyledLabel(lot.produitNom ? *lot.produitNom
                                               : selon(QStringLiteral("Produit indisponible"),
                                                       QStringLiteral("Unavailable product")));
    m_produit->setObjectName(QStringLiteral("detail-lot-product"));
    m_produit->setTaille(16, QFont::Bold);
    m_produit->setWordWrap(true);
    entete->addWidget(m_produit, 1);
    // The badge depends on the current day from m_horloge and is computed at build time, so it
    // changes with the next rebuild and not by itself at midnight.
    const auto badge = AffichageLots::badge(lot, m_horloge.aujourdhui());
    m_badge = new StatusChip(badge.texte, badge.couleur);
    m_badge->setObjectName(QStringLiteral("detail-lot-badge"));
    // Plain text keeps Qt from reading the badge text as rich text.
    m_badge->setTextFormat(Qt::PlainText);
    m_badge->setProperty("couleur", badge.couleur);
    entete->addWidget(m_badge, 0, Qt::AlignTop);
    carteLot->contenu()->addLayout(entete);
    auto* lignes = new QVBoxLayout;
    lignes->setSpacing(10);
    ajouterLigne(lignes, selon(QStringLiteral("Numéro de lot"), QStringLiteral("Batch number")),
                 lot.numeroLot);
    ajouterLigne(lignes, selon(QStringLiteral("Quantité disponible"), QStringLiteral("Available quantity")),
                 AffichageLots::quantite(lot.quantiteDisponible));
    // Without the permission the row is not created at all, so the price is absent from m_lignes
    // too and not merely hidden. The permission is read at build time.
    if (m_securite.peut(QStringLiteral("finances.prix_achat"))) {
        ajouterLigne(lignes, selon(QStringLiteral("Prix d’achat"), QStringLiteral("Purchase price")),
                     AffichageLots::quantite(lot.prixAchat));
    }
    lignes->addWidget(separateur());
    ajouterLigne(lignes, selon(QStringLiteral("Date d’entrée"), QStringLiteral("Entry date")),
                 AffichageLots::date(lot.dateEntree));
    ajouterLigne(lignes, selon(QStringLiteral("Date de fabrication"), QStringLiteral("Manufacturing date")),
                 lot.dateFabrication ? AffichageLots::date(*lot.dateFabrication) : nonRenseignee);
    ajouterLigne(lignes, selon(QStringLiteral("Date de péremption"), QStringLiteral("Expiration date")),
                 lot.datePeremption ? AffichageLots::date(*lot.datePeremption) : nonRenseignee);
    carteLot->contenu()->addLayout(lignes);
    m_colonne->addWidget(carteLot);

    auto* carteRetrait = carteSurface();
    carteRetrait->contenu()->setContentsMargins(10, 6, 10, 6);
    m_retrait = ligneAction(QStringLiteral("detail-lot-withdraw"), Glyphes::Glyphe::Effacer,
                            QColor::fromRgb(ModuleTheme::error));
    m_retrait->setTitre(selon(QStringLiteral("Retirer du stock"), QStringLiteral("Remove from stock")));
    m_retrait->setSousTitre(selon(QStringLiteral("Enregistrer une péremption ou une destruction."),
                                  QStringLiteral("Record an expiration or destruction.")));
    connect(m_retrait, &ListTileCard::active, this, &DetailLotPage::retirer);
    carteRetrait->contenu()->addWidget(m_retrait);
    m_colonne->addWidget(carteRetrait);

    auto* carteCorrections = carteSurface();
    carteCorrections->contenu()->setContentsMargins(10, 6, 10, 6);
    carteCorrections->contenu()->setSpacing(4);
    m_ajustement = ligneAction(QStringLiteral("detail-lot-adjust"), Glyphes::Glyphe::Modifier,
                               QColor::fromRgb(ModuleTheme::primary));
    m_ajustement->setTitre(selon(QStringLiteral("Ajuster la quantité"), QStringLiteral("Adjust quantity")));
    m_ajustement->setSousTitre(selon(QStringLiteral("Ajuste aussi le stock total et crée un mouvement."),
                                     QStringLiteral("Also adjusts total stock and creates a movement.")));
    connect(m_ajustement, &ListTileCard::active, this, &DetailLotPage::ajusterQuantite);
    carteCorrections->contenu()->addWidget(m_ajustement);
    // The previous row, if any, is already scheduled for deletion. Without this reset setOccupe
    // would reach a deleted widget when the new lot is not empty.
    m_suppression = nullptr;
    // A tolerance absorbs rounding left by decimal quantities: 0.0000005 counts as empty and shows
    // the delete row, while 0.01 does not. Written as a negation, the test also treats a quantity
    // that is not a number as empty.
    if (!(lot.quantiteDisponible > 0.000001)) {
        carteCorrections->contenu()->addWidget(separateur());
        m_suppression = ligneAction(QStringLiteral("detail-lot-delete"), Glyphes::Glyphe::Effacer,
                                    QColor::fromRgb(ModuleTheme::error));
        m_suppression->setTitre(
            selon(QStringLiteral("Supprimer le lot vide"), QStringLiteral("Delete empty batch")));
        m_suppression->setSousTitre(selon(QStringLiteral("Possible uniquement sans historique associé."),
                                          QStringLiteral("Only possible when no related history exists.")));
        connect(m_suppression, &ListTileCard::active, this, &DetailLotPage::supprimer);
        carteCorrections->contenu()->addWidget(m_suppression);
    }
    m_colonne->addWidget(carteCorrections);
    // Takes up the spare height, so the cards stay at the top at their natural size.
    m_colonne->addStretch(1);
    // New rows start out enabled, so the current state is applied again; a rebuild during a
    // running action, for example after a language change, would otherwise unlock them.
    setOccupe(m_occupe);
}

// The withdrawal row follows the quantity, and the adjust and delete rows follow the flag. The
// null tests are needed because the rows do not exist before the first build and the delete row
// exists only for an empty lot.
void DetailLotPage::setOccupe(bool occupe) {
    m_occupe = occupe;
    if (m_retrait && m_lot) {
        const bool possible = m_lot->quantiteDisponible > 0;
        m_retrait->setEnabled(possible);
        m_retrait->setActivable(possible);
    }
    for (ListTileCard* ligne : {m_ajustement, m_suppression}) {
        if (ligne) {
            ligne->setEnabled(!occupe);
            ligne->setActivable(!occupe);
        }
    }
}

// Compares with the label as displayed, so the caller must pass it in the current language. The
// first match wins, and an unknown label gives an empty string, as an empty value would.
QString DetailLotPage::valeurLigne(const QString& libelle) const {
    for (const auto& [l, v] : m_lignes) {
        if (l == libelle) {
            return v;
        }
    }
    return {};
}

QStringList DetailLotPage::libellesLignes() const {
    QStringList resultat;
    for (const auto& ligne : m_lignes) {
        resultat << ligne.first;
    }
    return resultat;
}

// Opens the withdrawal page with the lot as last loaded. Nothing is changed here; the result
// handed back on closing tells whether a loss was recorded.
void DetailLotPage::retirer() {
    if (!m_lot || !m_lot->id || !(m_lot->quantiteDisponible > 0)) {
        return;
    }
    Navigator* navigateur = Navigator::of(this);
    if (!navigateur) {
        return;
    }
    QPointer<DetailLotPage> pageVivante(this);
    navigateur->push(
        new RetirerLotPage(*m_lot, m_pertes, m_securite), [pageVivante](const QVariant& resultat) {
            // Closing without recording gives a result that does not convert to PerteStock, so
            // there is no message and no reload.
            if (!pageVivante || !resultat.canConvert<PerteStock>()) {
                return;
            }
            const PerteStock perte = resultat.value<PerteStock>();
            MessageBar::show(pageVivante,
                             AffichageLots::libelleTypePerte(perte.type) +
                                 selon(QStringLiteral(" enregistrée."), QStringLiteral(" recorded.")),
                             MessageBar::Kind::Success);
            // The withdrawal has changed the stored quantity, while m_lot still has the old one;
            // the reload refreshes the rows and decides whether the delete row appears.
            pageVivante->charger();
        });
}

// Does nothing while an action is running or the dialog is already open, so two adjustments cannot
// be entered at once.
void DetailLotPage::ajusterQuantite() {
    if (!m_lot || !m_lot->id || m_occupe || (m_dialogue && m_dialogue->isVisible())) {
        return;
    }
    m_dialogue = new AjusterQuantiteLotDialog(*m_lot, this);
    m_dialogue->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<DetailLotPage> pageVivante(this);
    AjusterQuantiteLotDialog* dialogue = m_dialogue;
    connect(dialogue, &QDialog::finished, this, [pageVivante, dialogue](int code) {
        // Read at the start of the handler, while the dialog still exists; WA_DeleteOnClose
        // removes it afterwards. The work below uses copies of the reason and the quantity, not
        // the dialog.
        const auto saisie = dialogue->resultat();
        // The lot is tested again because a reload may have finished while the dialog was open and
        // left m_lot empty.
        if (code != QDialog::Accepted || !saisie || !pageVivante || !pageVivante->m_lot ||
            !pageVivante->m_lot->id) {
            return;
        }
        pageVivante->setOccupe(true);
        DetailLotPage* page = pageVivante;
        // The work lambda takes the id, reason and quantity by value, so a later change of m_lot
        // cannot alter an adjustment under way.
        BackgroundTask::lancer(
            page,
            [&lots = page->m_lots, id = *page->m_lot->id, motif = saisie->motif,
             quantite = saisie->quantite] { lots.ajusterQuantiteLot(id, motif, quantite); },
            [page] {
                MessageBar::show(page,
                                 selon(QStringLiteral("Quantité du lot et stock total ajustés."),
                                       QStringLiteral("Batch quantity and total stock adjusted.")),
                                 MessageBar::Kind::Success);
                // The flag is cleared directly and not through setOccupe, so the rows stay
                // disabled with the old quantity until the reload rebuilds them. If that reload
                // fails, the old lot is drawn again with the rows enabled.
                page->m_occupe = false;
                page->charger();
            },
            [page](std::exception_ptr erreur) {
                MessageBar::showFailure(page, {}, erreur);
                // After a failure there is no reload and thus no rebuild, so the rows are enabled
                // again here.
                page->setOccupe(false);
            });
    });
    // open() returns at once and does not wait for the answer; the rest happens in the finished
    // handler, which must therefore be connected before.
    m_dialogue->open();
}

void DetailLotPage::supprimer() {
    if (!m_lot || !m_lot->id || m_occupe) {
        return;
    }
    QPointer<DetailLotPage> pageVivante(this);
    // The id is copied when the question is asked, so the confirmation applies to that lot even if
    // m_lot is reloaded in the meantime.
    const qint64 id = *m_lot->id;
    auto* dialogue = ConfirmationDialog::demander(
        this, selon(QStringLiteral("Supprimer ce lot ?"), QStringLiteral("Delete this batch?")),
        selon(QStringLiteral("Seul un lot vide et sans historique peut être supprimé."),
              QStringLiteral("Only an empty batch with no history can be deleted.")),
        selon(QStringLiteral("Supprimer"), QStringLiteral("Delete")),
        selon(QStringLiteral("Annuler"), QStringLiteral("Cancel")), [pageVivante, id](bool oui) {
            // The flag is tested a second time because another action may have started between the
            // question and the answer.
            if (!oui || !pageVivante || pageVivante->m_occupe) {
                return;
            }
            pageVivante->setOccupe(true);
            DetailLotPage* page = pageVivante;
            // On success the page ends with the result true and m_occupe stays set, so no further
            // adjustment or deletion can start on a lot that no longer exists. On failure, for
            // instance when the service refuses the deletion, the page stays and the rows are
            // unlocked.
            BackgroundTask::lancer(
                page, [&lots = page->m_lots, id] { lots.supprimerLot(id); }, [page] { page->terminer(true); },
                [page](std::exception_ptr erreur) {
                    MessageBar::showFailure(page, {}, erreur);
                    page->setOccupe(false);
                });
        });
    dialogue->setObjectName(QStringLiteral("detail-lot-delete-confirmation"));
    elargirPourLibelle(dialogue->boutonConfirmer());
    elargirPourLibelle(dialogue->boutonAnnuler());
}

} // namespace zelvan
