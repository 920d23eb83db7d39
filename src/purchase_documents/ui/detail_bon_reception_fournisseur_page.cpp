/*
 * Shows one goods receipt and runs what can be done with it. charger reads the receipt, and
 * afficher rebuilds the title, buttons and body from the page's fields, so code that changes a
 * field has to call afficher for the change to show. Menu choices travel as plain strings from
 * entreesMenu to executerEntree, and the two must agree on them. m_occupe is shared by validation,
 * deletion and outside actions: it greys the controls in afficher and makes executer refuse a new
 * action.
 */
#include "purchase_documents/ui/detail_bon_reception_fournisseur_page.h"

#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "purchase_documents/bon_reception_fournisseur_service.h"
#include "purchase_documents/ui/actions_documents_achat_pages.h"
#include "purchase_documents/ui/ajouter_bon_reception_fournisseur_page.h"
#include "purchase_documents/ui/cadre_detail_document_achat.h"
#include "ui/background_task.h"
#include "ui/feedback/choice_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/action_menu_button.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/squelette_detail.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/navigator.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QPointer>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;
using P = PermissionsApplication;
using AffichageDocumentsAchat::nombre;

// A line's card: three lines of figures from 520 pixels of width, one figure a line below.
class CarteLigneReception : public Card {
public:
    // Both sets of figures are kept for the card's whole life, since the width can cross the limit
    // at any time. The card starts in its wide form; the first resize event then picks the form
    // that suits the real width.
    CarteLigneReception(const QString& nom, QStringList larges, QStringList etroites)
        : m_larges(std::move(larges)), m_etroites(std::move(etroites)) {
        setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
        contenu()->setContentsMargins(14, 10, 14, 10);
        contenu()->setSpacing(2);
        m_nom = new StyledLabel(nom);
        m_nom->setWordWrap(true);
        contenu()->addWidget(m_nom);
        m_figures = new StyledLabel({}, StyledLabel::Role::Secondaire);
        m_figures->setWordWrap(true);
        contenu()->addWidget(m_figures);
        disposer(true);
    }
    // Gives the figures of the form now displayed, so the same line reads differently in a narrow
    // card and in a wide one.
    QString texte() const { return m_nom->text() + QLatin1Char('\n') + m_figures->text(); }

protected:
    // The form follows from the new width alone, with no state to keep: 520 shows the wide
    // figures, 519 the narrow ones. The base class handles the event first so that its own layout
    // work is done.
    void resizeEvent(QResizeEvent* event) override {
        Card::resizeEvent(event);
        disposer(event->size().width() >= 520);
    }

private:
    void disposer(bool large) {
        m_nom->setTaille(large ? 12 : 11, large ? QFont::DemiBold : QFont::Medium);
        m_figures->setText((large ? m_larges : m_etroites).join(QLatin1Char('\n')));
    }
    QStringList m_larges;
    QStringList m_etroites;
    StyledLabel* m_nom;
    StyledLabel* m_figures;
};
} // namespace

// The frame is built first because the validation button is placed in it. The button gets its text
// only in retranslate. The default actions are set before charger, since the drawing it causes
// reads m_actions to decide on the PDF button and the menu.
DetailBonReceptionFournisseurPage::DetailBonReceptionFournisseurPage(ServicesPagesDocumentsAchat services,
                                                                     qint64 bonId, QWidget* parent)
    : Page(parent), m_services(services), m_id(bonId) {
    setObjectName(QStringLiteral("detail-bon-reception-page"));
    // m_actions is still empty here. The callbacks look it up when they are called, so they use
    // the actions set below, or those given later to setActions, without being connected again.
    m_detail = CadreDetailDocumentAchat::construire(
        this, {.prefixe = QStringLiteral("receipt"),
               .pdf = [this] { executer(m_actions.pdf); },
               .entrees = [this] { return entreesMenu(); },
               .choisir = [this](const QString& valeur) { executerEntree(valeur); },
               .recharger = [this] { charger(); }});
    m_valider = new ZelvanButton(ZelvanButton::Genre::Plein);
    m_valider->setObjectName(QStringLiteral("receipt-validate"));
    m_valider->setIcone(G::Valider);
    connect(m_valider, &QPushButton::clicked, this, &DetailBonReceptionFournisseurPage::valider);
    m_detail.cadre->setFloatingActionButton(m_valider);
    m_detail.colonne->addStretch(1);
    connectRetranslation();
    m_actions = ActionsPagesDocumentsAchat::pourReception(m_services);
    charger();
}

// Replaces the whole set. The redraw is needed because the PDF button and several menu entries
// exist only when their action is set.
void DetailBonReceptionFournisseurPage::setActions(ActionsDetailDocumentAchat actions) {
    m_actions = std::move(actions);
    afficher();
}

// The body holds texts already made in the former language; afficher builds them again from m_bon,
// so no new read is needed.
void DetailBonReceptionFournisseurPage::retranslate() {
    m_detail.traduire();
    m_valider->setText(selon("Valider", "Validate"));
    m_valider->setAccessibleName(m_valider->text());
    afficher();
}

// The read captures the service and the id rather than the page, so it touches no widget. The page
// is also drawn at the end, without waiting for the callback given to lire.
void DetailBonReceptionFournisseurPage::charger() {
    BonReceptionFournisseurService& service = m_services.receptions;
    const qint64 id = m_id;
    CadreDetailDocumentAchat::lire<BonReceptionFournisseurComplet>(
        this, m_services.autorisations, [&service, id] { return service.recupererParId(id); }, m_bon,
        m_prixVisibles, m_chargement, m_erreur, [this] { afficher(); });
    afficher();
}

// The entries appear in the order they are added. Until a receipt is loaded, valide and brouillon
// are both false, which leaves only the shared entries. An entry needs its right, and where it
// relies on an outside action, that action must be set too. afficher also calls this to know
// whether the menu has anything to offer.
QList<QPair<QString, QString>> DetailBonReceptionFournisseurPage::entreesMenu() const {
    QList<QPair<QString, QString>> entrees;
    PermissionAuthorizer& a = m_services.autorisations;
    const bool valide = m_bon && m_bon->bon.estValide();
    const bool brouillon = m_bon && m_bon->bon.estBrouillon();
    if (valide && m_actions.etiquettes && a.peut(P::codesProduitsImprimer))
        entrees << qMakePair(selon("Imprimer les étiquettes", "Print labels"), QStringLiteral("etiquettes"));
    if (valide && m_actions.creerBonAchat && a.peut(P::bonsAchatFournisseursCreer))
        entrees << qMakePair(selon("Créer un bon d’achat", "Create purchase bill"),
                             QStringLiteral("bon-achat"));
    CadreDetailDocumentAchat::entreesPartage(entrees, m_actions);
    if (brouillon && a.peut(P::receptionsFournisseursModifier))
        entrees << qMakePair(selon("Modifier le brouillon", "Edit draft"), QStringLiteral("modifier"));
    if (brouillon && a.peut(P::receptionsFournisseursSupprimerBrouillon))
        entrees << qMakePair(selon("Supprimer le brouillon", "Delete draft"), QStringLiteral("supprimer"));
    return entrees;
}

// A value that matches no branch does nothing. The shared values are resolved by actionPartage,
// whose null result lets the tests go on to the labels and the purchase bill.
void DetailBonReceptionFournisseurPage::executerEntree(const QString& valeur) {
    if (valeur == QLatin1String("modifier"))
        ouvrirModification();
    else if (valeur == QLatin1String("supprimer"))
        supprimer();
    else if (const auto* action = CadreDetailDocumentAchat::actionPartage(valeur, m_actions))
        executer(*action);
    else if (valeur == QLatin1String("etiquettes"))
        executer(m_actions.etiquettes);
    else if (valeur == QLatin1String("bon-achat") && m_actions.creerBonAchat)
        m_actions.creerBonAchat(this, m_id);
}

// Calling an empty std::function throws, so an action that is not set is dropped here, as is one
// asked for while the page is busy.
void DetailBonReceptionFournisseurPage::executer(const ActionsDetailDocumentAchat::Action& action) {
    if (m_occupe || !action)
        return;
    action(this, m_id);
}

void DetailBonReceptionFournisseurPage::ouvrirModification() {
    if (!m_bon)
        return;
    // The form takes an order id, then a receipt id; giving only the second opens this receipt.
    // The value it returns is ignored, and the receipt is read again after any return.
    Navigator::ouvrirDepuis(
        this, [&] { return new AjouterBonReceptionFournisseurPage(m_services, std::nullopt, m_id); },
        [this](const QVariant&) { charger(); });
}

// Only a loaded draft goes further, so a second call after a successful validation stops here.
void DetailBonReceptionFournisseurPage::valider() {
    if (!m_bon || !m_bon->bon.estBrouillon())
        return;
    BonReceptionFournisseurService& service = m_services.receptions;
    const qint64 id = m_id;
    CadreDetailDocumentAchat::executerOccupe<std::optional<BonReceptionFournisseurComplet>>(
        this, m_occupe, [this] { afficher(); },
        [&service, id] {
            // The receipt is read again in the same task, right after the validation, so the page
            // gets the status, date and user as stored rather than its own guess of them.
            service.valider(id);
            return service.recupererParId(id);
        },
        [this](const std::optional<BonReceptionFournisseurComplet>& bon) {
            // The new state is drawn before the question is asked: the validation button is hidden
            // once the receipt is no longer a draft, and the dialog opens over an up-to-date page.
            m_bon = bon;
            afficher();
            if (m_actions.etiquettes && m_services.autorisations.peut(P::codesProduitsImprimer))
                proposerEtiquettes();
        });
}

// The redraw passes the flag on to the PDF button, the menu and the validation button, which read
// it only in afficher.
void DetailBonReceptionFournisseurPage::setOccupe(bool occupe) {
    m_occupe = occupe;
    afficher();
}

// The three constants are private to this question: ajouterChoix attaches one to each button, and
// the answer brings it back.
void DetailBonReceptionFournisseurPage::proposerEtiquettes() {
    constexpr int plusTard = 0;
    constexpr int selectionner = 1;
    constexpr int toutImprimer = 2;
    auto* dialogue = new ChoiceDialog(selon("Réception validée", "Receipt validated"),
                                      selon("Imprimer les étiquettes des produits reçus maintenant ?",
                                            "Print labels for received products now?"),
                                      this);
    dialogue->setObjectName(QStringLiteral("reception-etiquettes-question"));
    dialogue->ajouterChoix(QStringLiteral("reception-etiquettes-plus-tard"), selon("Plus tard", "Later"),
                           ZelvanButton::Genre::Texte, std::nullopt, plusTard);
    dialogue->ajouterChoix(QStringLiteral("reception-etiquettes-selectionner"),
                           selon("Sélectionner", "Select"), ZelvanButton::Genre::Contour, std::nullopt,
                           selectionner);
    dialogue->ajouterChoix(QStringLiteral("reception-etiquettes-tout"), selon("Tout imprimer", "Print all"),
                           ZelvanButton::Genre::Plein, Glyphes::Glyphe::Imprimante, toutImprimer);
    // The answer comes later through a callback, and the page may have been destroyed by then. The
    // guarded pointer turns null in that case, where a captured this would dangle.
    QPointer<DetailBonReceptionFournisseurPage> page(this);
    dialogue->ouvrir([page](std::optional<int> choix) {
        // A dialog left without a choice gives an empty optional, which counts as "later".
        if (!page || !choix || *choix == plusTard)
            return;
        // Passing through executer keeps its two checks, so an unset action or a busy page makes
        // the choice do nothing.
        page->executer(*choix == toutImprimer ? page->m_actions.toutesEtiquettes
                                              : page->m_actions.etiquettes);
    });
}

// The menu offers this for a draft only. The deletion captures the service and the id, not the
// page.
void DetailBonReceptionFournisseurPage::supprimer() {
    BonReceptionFournisseurService& service = m_services.receptions;
    const qint64 id = m_id;
    CadreDetailDocumentAchat::supprimerBrouillon(
        this, m_occupe, [this] { afficher(); }, [&service, id] { service.supprimerBrouillon(id); });
}

// Items without a widget give a null pointer, which both casts pass on as null, so they are
// skipped. The card needs dynamic_cast because it declares no Q_OBJECT, which qobject_cast
// requires. A card counts as one entry, its lines separated by line breaks.
QStringList DetailBonReceptionFournisseurPage::textes() const {
    QStringList t;
    for (int i = 0; i < m_detail.contenu->count(); ++i) {
        QWidget* w = m_detail.contenu->itemAt(i)->widget();
        if (auto* label = qobject_cast<StyledLabel*>(w))
            t << label->text();
        else if (auto* carte = dynamic_cast<CarteLigneReception*>(w))
            t << carte->texte();
    }
    return t;
}

// Runs at any moment, with or without a receipt. All that precedes the test on m_bon must
// therefore cope with an empty one: the title falls back to a general name, and the skeleton
// receives the loading and error states.
void DetailBonReceptionFournisseurPage::afficher() {
    m_detail.cadre->setTitle(m_bon ? m_bon->bon.reference : selon("Bon de réception", "Supplier receipt"));
    // A menu with nothing to offer is not shown.
    m_detail.montrerActions(static_cast<bool>(m_actions.pdf), !entreesMenu().isEmpty(), m_occupe);
    m_valider->setVisible(m_bon && m_bon->bon.estBrouillon() &&
                          m_services.autorisations.peut(P::receptionsFournisseursValider));
    m_valider->setEnabled(!m_occupe);
    m_valider->setOccupe(m_occupe);
    m_detail.squelette->suivre(m_chargement, m_erreur, m_bon.has_value(), QStringLiteral("Bon introuvable."));
    // Without this, each redraw would add a second copy of the body below the first. Pointers to
    // body widgets must not be kept from one call to the next.
    m_detail.viderContenu();
    if (!m_bon)
        return;
    const BonReceptionFournisseur& b = m_bon->bon;
    m_detail.contenu->addWidget(CadreDetailDocumentAchat::titreFournisseur(
        b.fournisseurNomHistorique, QStringLiteral("receipt-supplier")));
    m_detail.contenu->addWidget(new StyledLabel(selon("Statut : ", "Status: ") + b.statut));
    if (!b.commandeFournisseurReference.isEmpty())
        m_detail.contenu->addWidget(
            new StyledLabel(selon("Commande : ", "Order: ") + b.commandeFournisseurReference));
    if (b.dateValidation) {
        auto* validation = new StyledLabel(selon("Validé le : ", "Validated on ") +
                                           DisplayFormats::dateHeure(*b.dateValidation) +
                                           selon(" par ", " by ") + b.utilisateurValidationNom);
        validation->setObjectName(QStringLiteral("receipt-validated"));
        validation->setWordWrap(true);
        m_detail.contenu->addWidget(validation);
    }
    m_detail.contenu->addWidget(CadreDetailDocumentAchat::filet());
    for (int i = 0; i < m_bon->lignes.size(); ++i) {
        const BonReceptionFournisseurLigne& l = m_bon->lignes.at(i);
        // A dash marks a quantity that is not known, as distinct from a known zero.
        const QString a = l.quantiteCommandee ? nombre(*l.quantiteCommandee) : QStringLiteral("—");
        const QString bq = l.quantiteDejaRecue ? nombre(*l.quantiteDejaRecue) : QStringLiteral("—");
        const QString c = nombre(l.quantiteRecue);
        // Ordered, less already received, less received now: 10, 4 and 3 leave 3. When the earlier
        // quantity is unknown it counts as 0 here, although its own figure shows a dash: 10 and 3
        // then leave 7. With no ordered quantity there is nothing to subtract from, hence the
        // dash.
        const QString d =
            l.quantiteCommandee
                ? nombre(*l.quantiteCommandee - l.quantiteDejaRecue.value_or(0.0) - l.quantiteRecue)
                : QStringLiteral("—");
        // Trimmed so that a batch number made of spaces counts as none.
        const QString lot = l.numeroLot.trimmed();
        QStringList larges{selon("Commandée : ", "Ordered: ") + a +
                               selon(" · Déjà reçue : ", " · Already received: ") + bq,
                           selon("Reçue maintenant : ", "Received now: ") + c +
                               selon(" · Restante : ", " · Remaining: ") + d};
        QStringList etroites{
            selon("Commandée : ", "Ordered: ") + a, selon("Déjà reçue : ", "Already received: ") + bq,
            selon("Reçue maintenant : ", "Received now: ") + c, selon("Restante : ", "Remaining: ") + d};
        // The wide form puts price and batch on one line, with the separator only when both are
        // there: "Prix : 5 · Lot : A1", or "Lot : A1" when prices are hidden. With neither, no
        // line is added and the card keeps its two lines of quantities.
        QString prixLot;
        if (m_prixVisibles)
            prixLot = selon("Prix : ", "Price: ") + nombre(l.prixAchatUnitaire);
        if (!lot.isEmpty())
            prixLot +=
                (prixLot.isEmpty() ? QString() : QStringLiteral(" · ")) + selon("Lot : ", "Batch: ") + lot;
        if (!prixLot.isEmpty())
            larges << prixLot;
        if (m_prixVisibles)
            etroites << selon("Prix : ", "Price: ") + nombre(l.prixAchatUnitaire);
        if (!lot.isEmpty())
            etroites << selon("Lot : ", "Batch: ") + lot;
        auto* carte = new CarteLigneReception(l.produitNomHistorique, larges, etroites);
        // The number is the line's position from 0, not an identifier of the line, so it shifts if
        // the lines change.
        carte->setObjectName(QStringLiteral("receipt-line-%1").arg(i));
        m_detail.contenu->addWidget(carte);
    }
    if (!b.observations.isEmpty()) {
        auto* observations = new StyledLabel(QStringLiteral("Observations : ") + b.observations);
        observations->setWordWrap(true);
        m_detail.contenu->addWidget(observations);
    }
}

} // namespace zelvan
