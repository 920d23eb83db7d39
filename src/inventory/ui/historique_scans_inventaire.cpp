/*
 * Shows a scan session's events as a column of cards and turns choices in their menus into calls
 * to the callbacks the page supplied. New events, a filter, a search, a longer page and a language
 * change lead to reconstruire, which filters the list, cuts it to the shown count and reuses the
 * cards whose signature has not changed. A card holds its own copy of its event, while its menu
 * goes through entrees and declencher, which read the current m_actions. Callbacks can therefore
 * be replaced under cards that stay on screen.
 */
#include "inventory/ui/historique_scans_inventaire.h"

#include "inventory/tableau_bord_inventaire.h"
#include "ui/forms/action_menu_button.h"
#include "ui/forms/form_style.h"
#include "ui/forms/outlined_button.h"
#include "ui/forms/search_field.h"
#include "ui/lists/filter_chips.h"
#include "ui/page.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>

namespace zelvan {

namespace {

using G = Glyphes::Glyphe;
using T = TypeEvenementInventaire;
using F = FiltreHistoriqueInventaire;

// The widget is a Card and not a Page, so the code here reaches the French or English choice
// through this wrapper.
QString selon(const char* fr, const char* en) {
    return Page::selon(fr, en);
}

// A fixed search key, the same in both languages and already lower-case, because evenementsFiltres
// compares it with lower-cased text. The wording the user reads comes from libelleSource, so a
// reader's events are found with "hid" and not through their label.
QString nomSource(SourceScanProduit source) {
    switch (source) {
    case SourceScanProduit::camera:
        return QStringLiteral("camera");
    case SourceScanProduit::hid:
        return QStringLiteral("hid");
    default:
        return QStringLiteral("manuel");
    }
}

QString libelleSource(SourceScanProduit source) {
    switch (source) {
    case SourceScanProduit::camera:
        return selon("Caméra", "Camera");
    case SourceScanProduit::hid:
        return selon("Lecteur", "Reader");
    default:
        return selon("Manuel", "Manual");
    }
}

// The look an event's type gives its card. carte keeps the label and the glyph for a cancelled
// event but replaces the colour with grey.
struct Apparence {
    QString libelle;
    QColor couleur;
    G glyphe;
};

Apparence apparence(T type) {
    switch (type) {
    case T::ajoutProduit:
        return {selon("Produit ajouté", "Product added"), QColor::fromRgb(ModuleTheme::success),
                G::ValiderCercle};
    case T::incrementScan:
        return {selon("Scanner", "Scan"), QColor::fromRgb(ModuleTheme::success), G::ValiderCercle};
    case T::modificationManuelle:
        return {QStringLiteral("Correction"), QColor::fromRgb(ModuleTheme::information), G::Crayon};
    case T::annulation:
        return {selon("Annulation", "Cancellation"), QColor(0x75, 0x75, 0x75), G::Restaurer};
    case T::codeInconnu:
        return {selon("Code inconnu", "Unknown code"), QColor::fromRgb(ModuleTheme::warning), G::AideCercle};
    case T::produitInactif:
        return {selon("Produit inactif", "Inactive product"), QColor::fromRgb(ModuleTheme::error),
                G::ErreurCercle};
    case T::doublonIgnore:
        return {selon("Doublon ignoré", "Duplicate ignored"), QColor(0x60, 0x7D, 0x8B), G::Couches};
    // Leaves the switch for the return below, which also serves a value outside the enumeration,
    // so a card gets a label, a colour and a glyph in any case.
    case T::erreur:
        break;
    }
    return {selon("Erreur", "Error"), QColor::fromRgb(ModuleTheme::error), G::ErreurCercle};
}

// Filters overlap: a successful camera scan that carries an anomaly passes succes, erreurs and
// camera. The types produitInactif and doublonIgnore have no filter of their own, so without an
// anomaly they appear under tous or under their source.
bool garde(const EvenementInventaireScan& e, F filtre) {
    switch (filtre) {
    case F::tous:
        return true;
    case F::succes:
        return e.type == T::ajoutProduit || e.type == T::incrementScan;
    case F::corrections:
        return e.type == T::modificationManuelle;
    case F::annulations:
        return e.type == T::annulation;
    case F::inconnus:
        return e.type == T::codeInconnu;
    case F::erreurs:
        // An anomaly counts whatever the type, so an added product with one is listed here as well
        // as among the successes.
        return e.type == T::erreur || e.anomalie.has_value();
    case F::camera:
        return e.source == SourceScanProduit::camera;
    case F::hid:
        return e.source == SourceScanProduit::hid;
    case F::manuel:
        return e.source == SourceScanProduit::manuel;
    }
    return true;
}

// Each chip's value is its filter's integer, which the constructor's connection casts back. The
// order matters too: retraduire hands over the labels alone, and they must line up with the chips
// made from this same list.
QList<QPair<QString, QVariant>> optionsFiltres() {
    return {{selon("Tous", "All"), static_cast<int>(F::tous)},
            {selon("Scans réussis", "Successful scans"), static_cast<int>(F::succes)},
            {QStringLiteral("Corrections"), static_cast<int>(F::corrections)},
            {selon("Annulations", "Cancellations"), static_cast<int>(F::annulations)},
            {selon("Codes inconnus", "Unknown codes"), static_cast<int>(F::inconnus)},
            {selon("Erreurs", "Errors"), static_cast<int>(F::erreurs)},
            {selon("Caméra", "Camera"), static_cast<int>(F::camera)},
            {selon("Lecteur", "Reader"), static_cast<int>(F::hid)},
            {selon("Manuel", "Manual"), static_cast<int>(F::manuel)}};
}

// The menu carries strings, so an action travels as its enumeration number, "0" for annuler up to
// "3" for scannerNouveau, and is read back with toInt in carte.
QString valeurAction(ActionHistoriqueInventaire a) {
    return QString::number(static_cast<int>(a));
}

} // namespace

QList<EvenementInventaireScan> evenementsFiltres(const QList<EvenementInventaireScan>& evenements,
                                                 FiltreHistoriqueInventaire filtre,
                                                 const QString& recherche) {
    // Lower-cased once here, then compared with lower-cased fields, so case does not matter: "
    // CaFé " searches for "café". A search of blanks becomes empty and rejects nothing.
    const QString texte = recherche.trimmed().toLower();
    QList<EvenementInventaireScan> gardes;
    for (const EvenementInventaireScan& e : evenements) {
        if (!garde(e, filtre))
            continue;
        // One matching field is enough. The message is searched although the card does not draw
        // it, so an event can match with no visible trace of the text.
        if (!texte.isEmpty() && !e.produitNom.toLower().contains(texte) &&
            !e.code.toLower().contains(texte) && !e.message.toLower().contains(texte) &&
            !nomSource(e.source).contains(texte))
            continue;
        gardes << e;
    }
    return gardes;
}

HistoriqueScansInventaire::HistoriqueScansInventaire(QWidget* parent) : Card(parent) {
    setObjectName(QStringLiteral("inventory-scan-history"));
    setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    contenu()->setContentsMargins(16, 14, 16, 14);
    contenu()->setSpacing(10);
    // Title, search and chips share one container so that reconstruire can hide them together when
    // the journal has no events.
    m_entete = new QWidget;
    auto* ve = new QVBoxLayout(m_entete);
    ve->setContentsMargins(0, 0, 0, 0);
    ve->setSpacing(6);
    m_titre = new QLabel;
    m_titre->setObjectName(QStringLiteral("inventory-scan-history-title"));
    FormStyle::appliquerPolice(m_titre, 14, QFont::Bold);
    m_sousTitre = new QLabel;
    // The mask drops the alpha byte, and the width of six padded with zeros keeps leading zeros:
    // 0xFF0A0B0C would give "#0a0b0c".
    m_sousTitre->setStyleSheet(
        QStringLiteral("color: #%1;").arg(ModuleTheme::hint & 0xFFFFFF, 6, 16, QLatin1Char('0')));
    m_recherche = new SearchField;
    m_recherche->setObjectName(QStringLiteral("inventory-scan-history-search"));
    m_filtres = new FilterChips(QStringLiteral("inventory-scan-history-filter-"));
    m_filtres->setOptions(optionsFiltres());
    // Set before the connections below, so choosing the initial chip cannot call setFiltre on a
    // widget that is still being built.
    m_filtres->setValeur(static_cast<int>(F::tous));
    ve->addWidget(m_titre);
    ve->addWidget(m_sousTitre);
    ve->addWidget(m_recherche);
    ve->addWidget(m_filtres);
    contenu()->addWidget(m_entete);
    m_cartes = new QVBoxLayout;
    m_cartes->setSpacing(8);
    contenu()->addLayout(m_cartes);
    m_vide = new QLabel;
    m_vide->setObjectName(QStringLiteral("inventory-scan-history-empty"));
    m_vide->setWordWrap(true);
    contenu()->addWidget(m_vide);
    m_plus = new OutlinedButton;
    m_plus->setObjectName(QStringLiteral("inventory-scan-history-more"));
    contenu()->addWidget(m_plus, 0, Qt::AlignLeft);

    connect(m_recherche, &SearchField::texteModifie, this, [this](const QString& t) { setRecherche(t); });
    connect(m_filtres, &FilterChips::valeurChoisie, this,
            [this](const QVariant& v) { setFiltre(static_cast<F>(v.toInt())); });
    connect(m_plus, &QPushButton::clicked, this, &HistoriqueScansInventaire::afficherPlus);
    // Must stay last: it writes to the labels, chips and button made above and ends in
    // reconstruire, which also needs m_cartes and m_vide.
    retraduire();
}

// Renews the fixed texts in place, then rebuilds the cards. Their signature contains the language,
// so after a change of language none of the old cards match and they are made again with new
// labels.
void HistoriqueScansInventaire::retraduire() {
    m_titre->setText(selon("Historique des scans", "Scan history"));
    m_sousTitre->setText(selon("Événements et corrections de la session", "Session events and corrections"));
    m_recherche->setIndication(
        selon("Rechercher un produit, code ou message", "Search by product, code, or message"));
    QStringList libelles;
    for (const auto& [libelle, valeur] : optionsFiltres())
        libelles << libelle;
    m_filtres->setLibelles(libelles);
    m_plus->setText(selon("Afficher plus", "Show more"));
    m_plus->setAccessibleName(m_plus->text());
    reconstruire();
}

void HistoriqueScansInventaire::afficher(QList<EvenementInventaireScan> evenements, Actions actions) {
    // Two std::function values cannot be compared with each other, so this compares which
    // callbacks are present. That is what decides the menu entries; the callback itself is looked
    // up in m_actions at the moment of the click.
    const auto offertes = [](const Actions& a) {
        return std::array<bool, 4>{bool(a.annuler), bool(a.corriger), bool(a.voirLigne),
                                   bool(a.scannerNouveau)};
    };
    // The session changes its journal in place, so a list still shared with the one shown
    // holds the same events: the cards stay (the page hands the journal again on every change
    // of the panel, a busy mark included), and only the actions they call are taken.
    const bool memes = evenements.isSharedWith(m_evenements) && offertes(actions) == offertes(m_actions);
    // The moves come after the comparison, which needs the old events and actions still in place.
    m_evenements = std::move(evenements);
    m_actions = std::move(actions);
    if (!memes)
        reconstruire();
}

// Returns to the first page, since a count enlarged under the previous filter has no meaning for
// the new list.
void HistoriqueScansInventaire::setFiltre(FiltreHistoriqueInventaire filtre) {
    m_filtre = filtre;
    m_filtres->setValeur(static_cast<int>(filtre));
    m_nombreAffiches = parPage;
    reconstruire();
}

// Serves both typing and calls from code. The field is written only when its text differs, so
// typing does not rewrite it under the cursor, and a change signalled by setText comes back with
// equal text and stops there.
void HistoriqueScansInventaire::setRecherche(const QString& texte) {
    m_texteRecherche = texte;
    if (m_recherche->text() != texte)
        m_recherche->setText(texte);
    m_nombreAffiches = parPage;
    reconstruire();
}

// The count may pass the number of matches, and reconstruire cuts it back. With 45 matches it goes
// 20, 40, 60; the last step shows 45 cards and hides the button.
void HistoriqueScansInventaire::afficherPlus() {
    m_nombreAffiches += parPage;
    reconstruire();
}

// An entry needs both an event that allows it and a callback from the page. Undoing depends on
// annulable alone, while the other three need a product: with produitId 0 and annulable false the
// list is empty and carte adds no menu.
QList<ActionHistoriqueInventaire> HistoriqueScansInventaire::entrees(const EvenementInventaireScan& e) const {
    QList<ActionHistoriqueInventaire> liste;
    const bool produit = e.produitId > 0;
    if (e.annulable && m_actions.annuler)
        liste << ActionHistoriqueInventaire::annuler;
    if (produit && m_actions.corriger)
        liste << ActionHistoriqueInventaire::corriger;
    if (produit && m_actions.voirLigne)
        liste << ActionHistoriqueInventaire::voirLigne;
    if (produit && m_actions.scannerNouveau)
        liste << ActionHistoriqueInventaire::scannerNouveau;
    return liste;
}

void HistoriqueScansInventaire::declencher(const EvenementInventaireScan& e,
                                           ActionHistoriqueInventaire action) {
    // Checked again at the click because m_actions may have changed since the menu was filled.
    // Without this test an absent callback would be called, and an empty std::function throws.
    if (!entrees(e).contains(action))
        return;
    switch (action) {
    case ActionHistoriqueInventaire::annuler:
        m_actions.annuler(e);
        break;
    case ActionHistoriqueInventaire::corriger:
        m_actions.corriger(e);
        break;
    case ActionHistoriqueInventaire::voirLigne:
        m_actions.voirLigne(e);
        break;
    case ActionHistoriqueInventaire::scannerNouveau:
        m_actions.scannerNouveau(e);
        break;
    }
}

// Covers the event's copy held by the card's menu as well as what is drawn, so a callback does not
// receive outdated data from a reused card. A field added to the card or used by an action belongs
// here too; otherwise the old card would stay. The presence of an anomaly is recorded apart from
// its text because carte draws a line even for an empty one.
QString HistoriqueScansInventaire::signature(const EvenementInventaireScan& e) const {
    QStringList parties{e.id,
                        QString::number(e.inventaireId),
                        QString::number(e.produitId),
                        e.ligneId ? QString::number(*e.ligneId) : QString(),
                        e.produitNom,
                        e.code,
                        QString::number(static_cast<int>(e.source)),
                        QString::number(static_cast<int>(e.type)),
                        e.date.toString(Qt::ISODateWithMs),
                        QString::number(e.quantiteAvant, 'g', 17),
                        QString::number(e.variation, 'g', 17),
                        QString::number(e.quantiteApres, 'g', 17),
                        QString::number(e.annulable),
                        QString::number(e.annule),
                        e.message,
                        QString::number(e.numero),
                        e.anomalie.value_or(QString()),
                        QString::number(e.anomalie.has_value()),
                        selon("fr", "en")};
    // The actions offered are part of the key, since carte decides once whether to add the menu
    // button. A callback that appears or disappears thus gives the affected events new cards.
    for (ActionHistoriqueInventaire a : entrees(e))
        parties << QString::number(static_cast<int>(a));
    // The separator keeps neighbouring fields apart: without it "ab" then "c" would give the same
    // key as "a" then "bc".
    return parties.join(QChar(0x1f));
}

void HistoriqueScansInventaire::reconstruire() {
    // A scan adds one event and moves the undo mark: the cards of the other events shown stay
    // as they are, rather than building, styling and laying out the whole page of them again.
    while (QLayoutItem* item = m_cartes->takeAt(0))
        delete item;
    // Taking items out of the layout left the card widgets alive. They wait in this map, and
    // m_cartesParEvenement starts empty for the new page.
    QHash<QString, std::pair<QString, QWidget*>> anciennes;
    anciennes.swap(m_cartesParEvenement);
    // Tells an empty journal from a filter without matches: the first hides the search and chips,
    // the second must leave them so the user can widen the choice.
    const bool aucun = m_evenements.isEmpty();
    m_entete->setVisible(!aucun);
    const QList<EvenementInventaireScan> filtres =
        evenementsFiltres(m_evenements, m_filtre, m_texteRecherche);
    m_affiches = filtres.mid(0, m_nombreAffiches);
    for (const EvenementInventaireScan& e : std::as_const(m_affiches)) {
        const QString cle = signature(e);
        QWidget* w = nullptr;
        // A reused card is removed from anciennes, otherwise the loop further down would hide and
        // delete it while it is on screen.
        if (const auto it = anciennes.find(e.id); it != anciennes.end() && it->first == cle) {
            w = it->second;
            anciennes.erase(it);
        } else {
            w = carte(e);
        }
        // Ids are unique in a journal; one seen twice still gets a card of its own.
        QString id = e.id;
        // The map would replace an entry under an existing key and lose track of its card. Two
        // events with the id "7" are kept as "7" and "7#".
        while (m_cartesParEvenement.contains(id))
            id += QLatin1Char('#');
        m_cartesParEvenement.insert(id, {cle, w});
        m_cartes->addWidget(w);
    }
    // What remains belongs to events that left the page or whose signature changed.
    for (const auto& [cle, w] : std::as_const(anciennes)) {
        // Hidden at once: until the event loop deletes it, it would still be painted.
        w->hide();
        // Deferred because a rebuild may start inside a card's own menu signal, when the callback
        // hands the page's new events to afficher. Deleting at once would destroy the sender
        // during its signal.
        w->deleteLater();
    }
    m_vide->setVisible(aucun || filtres.isEmpty());
    m_vide->setText(aucun ? selon("Aucun événement enregistré.", "No events recorded.")
                          : selon("Aucun événement correspondant.", "No matching events."));
    m_plus->setVisible(filtres.size() > m_affiches.size());
}

// Builds a card from the event alone and leaves its placing and its entry in the map to
// reconstruire. One without a product name takes its code as title.
QWidget* HistoriqueScansInventaire::carte(const EvenementInventaireScan& e) {
    const Apparence a = apparence(e.type);
    const QColor couleur = e.annule ? QColor(0x75, 0x75, 0x75) : a.couleur;
    auto* c = new Card;
    c->setObjectName(QStringLiteral("inventory-scan-event-%1").arg(e.id));
    QColor fond = couleur;
    fond.setAlpha(18);
    QColor bordure = couleur;
    bordure.setAlpha(70);
    c->setCouleurs(fond, bordure);
    c->contenu()->setContentsMargins(12, 8, 8, 8);
    auto* h = new QHBoxLayout;
    h->setSpacing(10);
    auto* icone = new QLabel;
    icone->setPixmap(Glyphes::pixmap(a.glyphe, couleur, 22));
    h->addWidget(icone, 0, Qt::AlignTop);
    auto* v = new QVBoxLayout;
    v->setSpacing(2);
    auto* nom = new QLabel(e.produitNom.isEmpty() ? e.code : e.produitNom);
    // Names and codes are data: as plain text, a "<b>" in them is shown as typed and not taken for
    // formatting.
    nom->setTextFormat(Qt::PlainText);
    FormStyle::appliquerPolice(nom, 11, QFont::Bold);
    v->addWidget(nom);
    // Adds one line under the name. The default colour is invalid, which means no style sheet and
    // the label's normal colour.
    const auto ligne = [&](const QString& texte, const QColor& teinte = QColor()) {
        auto* l = new QLabel(texte);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        if (teinte.isValid())
            l->setStyleSheet(QStringLiteral("color: %1;").arg(teinte.name()));
        v->addWidget(l);
    };
    ligne(e.date.toString(QStringLiteral("HH:mm")) + QStringLiteral(" · ") + libelleSource(e.source) +
          QStringLiteral(" · ") + a.libelle);
    if (!e.code.isEmpty())
        ligne(selon("Code : ", "Code: ") + e.code);
    // Scans that moved no quantity skip this line, but a manual correction shows it even from 4 to
    // 4. The plus sign is added here for zero and above, as in "3 → 5 (+2)".
    if (e.variation != 0 || e.type == T::modificationManuelle) {
        ligne(formaterQuantiteInventaire(e.quantiteAvant) + QStringLiteral(" → ") +
              formaterQuantiteInventaire(e.quantiteApres) + QStringLiteral(" (") +
              (e.variation >= 0 ? QStringLiteral("+") : QString()) + formaterQuantiteInventaire(e.variation) +
              QStringLiteral(")"));
    }
    if (e.annule)
        ligne(selon("Annulé", "Cancelled"), QColor(0x75, 0x75, 0x75));
    if (e.anomalie)
        ligne(*e.anomalie, QColor::fromRgb(ModuleTheme::warning));
    h->addLayout(v, 1);
    const QList<ActionHistoriqueInventaire> actions = entrees(e);
    if (!actions.isEmpty()) {
        auto* menu = new ActionMenuButton(QStringLiteral("Actions"));
        menu->setObjectName(QStringLiteral("inventory-scan-event-actions"));
        // The entries are computed from entrees when the menu asks for them, so they follow the
        // current m_actions. The event is captured by value because m_affiches is replaced at each
        // rebuild while this card may stay.
        menu->setEntrees([this, e] {
            QList<ActionMenuButton::Entree> liste;
            for (ActionHistoriqueInventaire a : entrees(e)) {
                switch (a) {
                case ActionHistoriqueInventaire::annuler:
                    liste << ActionMenuButton::Entree{selon("Annuler ce scan", "Cancel this scan"),
                                                      valeurAction(a)};
                    break;
                case ActionHistoriqueInventaire::corriger:
                    liste << ActionMenuButton::Entree{selon("Corriger la quantité", "Correct quantity"),
                                                      valeurAction(a)};
                    break;
                case ActionHistoriqueInventaire::voirLigne:
                    liste << ActionMenuButton::Entree{selon("Voir la ligne", "View line"), valeurAction(a)};
                    break;
                case ActionHistoriqueInventaire::scannerNouveau:
                    liste << ActionMenuButton::Entree{selon("Scanner à nouveau", "Scan again"),
                                                      valeurAction(a)};
                    break;
                }
            }
            return liste;
        });
        connect(menu, &ActionMenuButton::entreeChoisie, this, [this, e](const QString& valeur) {
            declencher(e, static_cast<ActionHistoriqueInventaire>(valeur.toInt()));
        });
        h->addWidget(menu, 0, Qt::AlignTop);
    }
    c->contenu()->addLayout(h);
    return c;
}

} // namespace zelvan
