/*
 * Draws one purchase order and sends the menu's choices to the receipt form, the edit form, the
 * deletion or the actions held in m_actions. charger sets the loading state and starts the read,
 * whose callback ends in afficher; afficher rebuilds the page from the fields and can run with no
 * order loaded. entreesMenu and executerEntree are tied by the string values of the entries.
 * m_occupe holds back executer and is passed to the title bar's controls.
 */
#include "purchase_documents/ui/detail_commande_fournisseur_page.h"

#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "purchase_documents/commande_fournisseur_service.h"
#include "purchase_documents/ui/actions_documents_achat_pages.h"
#include "purchase_documents/ui/ajouter_bon_reception_fournisseur_page.h"
#include "purchase_documents/ui/ajouter_commande_fournisseur_page.h"
#include "purchase_documents/ui/cadre_detail_document_achat.h"
#include "ui/background_task.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/action_menu_button.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/squelette_detail.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/navigator.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;
using P = PermissionsApplication;

} // namespace

// m_actions must be set before charger, which draws the page at once and so already reads it for
// the PDF button and the menu.
DetailCommandeFournisseurPage::DetailCommandeFournisseurPage(ServicesPagesDocumentsAchat services,
                                                             qint64 commandeId, QWidget* parent)
    : Page(parent), m_services(services), m_id(commandeId) {
    setObjectName(QStringLiteral("detail-commande-fournisseur-page"));
    // These callbacks read m_actions when they run, not now, so a later setActions needs no new
    // connection.
    m_detail = CadreDetailDocumentAchat::construire(
        this, {.prefixe = QStringLiteral("order"),
               .pdf = [this] { executer(m_actions.pdf); },
               .entrees = [this] { return entreesMenu(); },
               .choisir = [this](const QString& valeur) { executerEntree(valeur); },
               .recharger = [this] { charger(); }});
    m_detail.colonne->addStretch(1);
    connectRetranslation();
    m_actions = ActionsPagesDocumentsAchat::pourCommande(m_services);
    charger();
}

// The page is redrawn because the PDF button and the menu entries depend on which actions are set.
void DetailCommandeFournisseurPage::setActions(ActionsDetailDocumentAchat actions) {
    m_actions = std::move(actions);
    afficher();
}

// The frame translates its own texts; those of the body are made again by afficher from the order
// in memory, without a read.
void DetailCommandeFournisseurPage::retranslate() {
    m_detail.traduire();
    afficher();
}

// The state is reset and drawn before the read starts, so a retry clears the former error at once.
// m_commande is not emptied here: on a reload this first drawing still builds the body from the
// order read before.
void DetailCommandeFournisseurPage::charger() {
    m_chargement = true;
    m_erreur.reset();
    afficher();
    CommandeFournisseurService& service = m_services.commandes;
    const qint64 id = m_id;
    CadreDetailDocumentAchat::lire<CommandeFournisseurComplete>(
        this, m_services.autorisations, [&service, id] { return service.recupererParId(id); }, m_commande,
        m_prixVisibles, m_chargement, m_erreur, [this] { afficher(); });
}

// The purchase bill entry depends on its action and the user's right, not on the order's status.
// Edit and deletion need a loaded draft, so they are missing until the read is over.
QList<QPair<QString, QString>> DetailCommandeFournisseurPage::entreesMenu() const {
    QList<QPair<QString, QString>> entrees;
    PermissionAuthorizer& a = m_services.autorisations;
    if (m_actions.creerBonAchat && a.peut(P::bonsAchatFournisseursCreer))
        entrees << qMakePair(selon("Créer un bon d’achat", "Create purchase bill"),
                             QStringLiteral("bon-achat"));
    // The receipt entry is withheld only when the order is known to be fully received. While no
    // order is loaded its state is unknown, and the entry is offered.
    if (a.peut(P::receptionsFournisseursCreer) &&
        (!m_commande || m_commande->commande.etatReception != CommandeFournisseur::totalementRecue()))
        entrees << qMakePair(selon("Créer un bon de réception", "Create supplier receipt"),
                             QStringLiteral("reception"));
    CadreDetailDocumentAchat::entreesPartage(entrees, m_actions);
    const bool brouillon = m_commande && m_commande->commande.estBrouillon();
    if (brouillon && a.peut(P::commandesFournisseursModifier))
        entrees << qMakePair(selon("Modifier", "Edit"), QStringLiteral("modifier"));
    if (brouillon && a.peut(P::commandesFournisseursSupprimerBrouillon))
        entrees << qMakePair(selon("Supprimer le brouillon", "Delete draft"), QStringLiteral("supprimer"));
    return entrees;
}

// The entry's value picks the branch, and an unknown value does nothing. The shared values are
// tried through actionPartage, which gives null for those it does not handle.
void DetailCommandeFournisseurPage::executerEntree(const QString& valeur) {
    if (valeur == QLatin1String("reception"))
        ouvrirReception();
    else if (valeur == QLatin1String("modifier"))
        ouvrirModification();
    else if (valeur == QLatin1String("supprimer"))
        supprimer();
    else if (const auto* action = CadreDetailDocumentAchat::actionPartage(valeur, m_actions))
        executer(*action);
    else if (valeur == QLatin1String("bon-achat") && m_actions.creerBonAchat) {
        m_actions.creerBonAchat(this, m_id);
    }
}

// Stops on an empty action, since calling an empty std::function throws, and on a busy page, so
// that two actions do not overlap.
void DetailCommandeFournisseurPage::executer(const ActionsDetailDocumentAchat::Action& action) {
    if (m_occupe || !action)
        return;
    action(this, m_id);
}

// The order's id with no receipt id opens a new receipt made from this order. The order is read
// again after any return, because its reception state decides whether the menu still offers a
// receipt.
void DetailCommandeFournisseurPage::ouvrirReception() {
    Navigator::ouvrirDepuis(
        this, [&] { return new AjouterBonReceptionFournisseurPage(m_services, m_id, std::nullopt); },
        [this](const QVariant&) { charger(); });
}

void DetailCommandeFournisseurPage::ouvrirModification() {
    if (!m_commande)
        return;
    Navigator::ouvrirDepuis(
        this, [&] { return new AjouterCommandeFournisseurPage(m_services, m_id); },
        [this](const QVariant& resultat) {
            // The edit form tells through its result whether to read again. An invalid QVariant
            // converts to false, so leaving the form without a result keeps the order as
            // displayed.
            if (resultat.toBool())
                charger();
        });
}

// Offered by the menu for a draft only. m_occupe and the redraw are handed to the shared helper,
// so the page shows as busy in the same way as for its other work.
void DetailCommandeFournisseurPage::supprimer() {
    CommandeFournisseurService& service = m_services.commandes;
    const qint64 id = m_id;
    CadreDetailDocumentAchat::supprimerBrouillon(
        this, m_occupe, [this] { afficher(); }, [&service, id] { service.supprimerBrouillon(id); });
}

// The title, the actions and the skeleton are brought up to date before the test on m_commande,
// since they must also be right while loading, after an error or for an order that was not found.
void DetailCommandeFournisseurPage::afficher() {
    m_detail.cadre->setTitle(m_commande ? m_commande->commande.reference
                                        : selon("Bon de commande", "Purchase order"));
    // A menu with nothing to offer is not shown.
    m_detail.montrerActions(static_cast<bool>(m_actions.pdf), !entreesMenu().isEmpty(), m_occupe);
    m_detail.squelette->suivre(m_chargement, m_erreur, m_commande.has_value(),
                               selon("Commande introuvable.", "Purchase order not found."));
    // The body is always built anew: without emptying it first, a redraw would repeat the lines
    // and the total.
    m_detail.viderContenu();
    if (!m_commande)
        return;
    const CommandeFournisseur& c = m_commande->commande;
    m_detail.contenu->addWidget(CadreDetailDocumentAchat::titreFournisseur(c.fournisseurNomHistorique,
                                                                           QStringLiteral("order-supplier")));
    auto* statut = new StyledLabel(selon("Statut : ", "Status: ") + c.statut);
    statut->setObjectName(QStringLiteral("order-status"));
    m_detail.contenu->addWidget(statut);
    auto* livraison = new StyledLabel(selon("Livraison prévue : ", "Expected delivery: ") +
                                      (c.dateLivraisonPrevue ? DisplayFormats::date(*c.dateLivraisonPrevue)
                                                             : selon("Non renseignée", "Not provided")));
    livraison->setObjectName(QStringLiteral("order-delivery"));
    m_detail.contenu->addWidget(livraison);
    m_detail.contenu->addWidget(CadreDetailDocumentAchat::filet());
    for (int i = 0; i < m_commande->lignes.size(); ++i) {
        const CommandeFournisseurLigne& l = m_commande->lignes.at(i);
        // The left side of the row: the name, a notice if needed, then the quantity. The amount is
        // a separate label, so that LigneAvecMontant can place the two parts.
        auto* textes = new QWidget;
        auto* tv = new QVBoxLayout(textes);
        tv->setContentsMargins(0, 0, 0, 0);
        tv->setSpacing(2);
        auto* nom = new StyledLabel(l.produitNomHistorique);
        nom->setTaille(11, QFont::DemiBold);
        nom->setWordWrap(true);
        tv->addWidget(nom);
        // The name comes from the line itself, so it can still be shown when the line has no
        // product any more; the notice explains why.
        if (!l.produitId)
            tv->addWidget(
                new StyledLabel(selon("Produit supprimé", "Deleted product"), StyledLabel::Role::Erreur));
        // Built in steps, as the unit may be empty and the price hidden. Formatting aside, 3, "kg"
        // and 250 give "3 kg × 250"; without a unit "3 × 250"; with prices hidden "3 kg".
        QString detail = DisplayFormats::decimal(l.quantite);
        if (!l.uniteHistorique.isEmpty())
            detail += QLatin1Char(' ') + l.uniteHistorique;
        if (m_prixVisibles)
            detail += QStringLiteral(" × ") + DisplayFormats::montantEntier(l.prixAchatPrevu);
        tv->addWidget(new StyledLabel(detail, StyledLabel::Role::Secondaire));
        // With prices hidden the label stays but is empty, because the row is built from two
        // widgets in both cases.
        auto* montant = new StyledLabel(
            m_prixVisibles ? AffichageDocumentsAchat::montant(l.totalLigne, c.devise) : QString());
        montant->setTaille(11, QFont::Bold);
        auto* rangee = new LigneAvecMontant(textes, montant);
        rangee->setObjectName(QStringLiteral("order-line-%1").arg(i));
        m_detail.contenu->addWidget(rangee);
    }
    m_detail.contenu->addWidget(CadreDetailDocumentAchat::filet());
    // The total follows the same right as the line prices; showing it alone would reveal the price
    // of a one-line order.
    if (m_prixVisibles) {
        auto* total =
            new StyledLabel(QStringLiteral("TOTAL : ") + AffichageDocumentsAchat::montant(c.total, c.devise));
        total->setObjectName(QStringLiteral("order-total"));
        total->setTaille(12, QFont::Bold);
        total->setAlignment(Qt::AlignRight);
        m_detail.contenu->addWidget(total);
    }
    if (!c.observations.isEmpty()) {
        auto* observations = new StyledLabel(QStringLiteral("Observations : ") + c.observations);
        observations->setWordWrap(true);
        m_detail.contenu->addWidget(observations);
    }
}

} // namespace zelvan
