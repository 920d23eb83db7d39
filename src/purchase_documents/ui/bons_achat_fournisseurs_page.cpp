/*
 * Lists supplier purchase bills under two filters and turns chosen goods receipts into a new bill.
 * A filter change stores its value and calls charger(), which copies the criteria for a worker
 * read whose result replaces the model's rows. Creating from receipts first reads the billable
 * lines in the background, then opens a dialog with one switch per receipt; the accepted ids reach
 * the bill form through the same path as an empty new bill. In the dialog, m_selection holds the
 * state: basculer() changes it and majEtat() sets the switches from it.
 */
#include "purchase_documents/ui/bons_achat_fournisseurs_page.h"

#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "purchase_documents/bon_achat_fournisseur_service.h"
#include "purchase_documents/services_documents_achat.h"
#include "purchase_documents/ui/ajouter_bon_achat_fournisseur_page.h"
#include "purchase_documents/ui/detail_bon_achat_fournisseur_page.h"
#include "purchase_documents/ui/documents_achat_modeles.h"
#include "ui/background_task.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/search_field.h"
#include "ui/forms/select_field.h"
#include "ui/forms/switch_row.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/responsive_row.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"

#include <QResizeEvent>
#include <QSet>
#include <QVBoxLayout>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;
using P = PermissionsApplication;

// The rows and the right to see amounts travel together, so the model gets both from the same
// load.
struct ChargementListe {
    QList<BonAchatFournisseur> bons;
    bool montantsVisibles = false;
};
} // namespace

// Lines after the first of a receipt are skipped: receptionId 7, 7, 9 gives two switches, at
// indexes 0 and 1. m_receptions and m_interrupteurs grow in step, so an index means the same
// receipt in both; majEtat() and basculer() depend on that.
SelectionReceptionsDialog::SelectionReceptionsDialog(const QList<LigneReceptionFacturable>& lignes,
                                                     QWidget* parent)
    : FormDialog(QStringLiteral("receipts-selection-dialog"),
                 Page::selon("Sélectionner les réceptions", "Select receipts"), 440, parent) {
    QSet<qint64> vues;
    for (const auto& l : lignes) {
        if (vues.contains(l.receptionId))
            continue;
        vues.insert(l.receptionId);
        m_receptions << l;
        auto* interrupteur = new SwitchRow;
        interrupteur->setObjectName(QStringLiteral("receipts-selection-%1").arg(l.receptionId));
        interrupteur->setTitre(l.receptionReference);
        interrupteur->setSousTitre(l.fournisseurNomHistorique);
        interrupteur->setAccessibleName(l.receptionReference);
        // Taken before the switch is appended, so it is the position the switch is about to get.
        const int index = static_cast<int>(m_interrupteurs.size());
        connect(interrupteur, &SwitchRow::bascule, this,
                [this, index](bool choisi) { basculer(index, choisi); });
        corps()->addWidget(interrupteur);
        m_interrupteurs << interrupteur;
    }
    setBoutons(QStringLiteral("receipts-selection-cancel"), Page::selon("Annuler", "Cancel"),
               QStringLiteral("receipts-selection-continue"), Page::selon("Continuer", "Continue"));
    // With nothing chosen yet, this leaves the switches enabled and the confirm button disabled.
    majEtat();
}

// Removing the id before adding it keeps it unique even if the same state is reported twice.
// Choosing an id again moves it to the end: with [7, 9], choosing 7 gives [9, 7]. An index outside
// the list is ignored.
void SelectionReceptionsDialog::basculer(int index, bool choisi) {
    if (index < 0 || index >= m_receptions.size())
        return;
    const qint64 id = m_receptions.at(index).receptionId;
    m_selection.removeAll(id);
    if (choisi)
        m_selection << id;
    majEtat();
}

void SelectionReceptionsDialog::majEtat() {
    // The outer optional is empty while nothing is chosen; the inner one leaves room for a chosen
    // receipt that has no supplier id. Two empty ids compare equal, so such receipts stay
    // selectable together.
    std::optional<std::optional<qint64>> fournisseur;
    if (!m_selection.isEmpty())
        for (const auto& r : m_receptions)
            if (r.receptionId == m_selection.first())
                fournisseur = r.fournisseurId;
    for (int i = 0; i < m_interrupteurs.size(); ++i) {
        const auto& r = m_receptions.at(i);
        m_interrupteurs.at(i)->setChecked(m_selection.contains(r.receptionId));
        // If the first chosen receipt is from supplier 3, those of supplier 5 are locked and those
        // of 3 stay free, so a choice can still be undone. Emptying the selection unlocks them
        // all.
        const bool modifiable = !fournisseur || *fournisseur == r.fournisseurId;
        m_interrupteurs.at(i)->setModifiable(modifiable);
        m_interrupteurs.at(i)->setEnabled(modifiable);
    }
    boutonConfirmer()->setEnabled(!m_selection.isEmpty());
}

// Repeats the button's condition, so a call that does not come from the button cannot accept an
// empty selection either.
void SelectionReceptionsDialog::valider() {
    if (!m_selection.isEmpty())
        accept();
}

// retranslate() and resizeEvent() use the model, the filters and the receipts button without a
// null check, so these must be created before either can run.
BonsAchatFournisseursPage::BonsAchatFournisseursPage(ServicesPagesDocumentsAchat services, QWidget* parent)
    : ListeDocumentsAchatPage(services, QStringLiteral("bons-achat-fournisseurs-page"),
                              QStringLiteral("bills"), parent) {
    m_depuisReceptions = m_cadre->addAction(
        QStringLiteral("bills-from-receipts"), Glyphes::icone(G::Boite, Qt::white),
        QStringLiteral("Créer depuis des réceptions"), [this] { creerDepuisReceptions(); });
    m_modele = new BonsAchatModele(this);
    installerListe(m_modele);
    auto* filtres = new ResponsiveRow(430);
    m_statuts = new SelectField;
    m_statuts->setObjectName(QStringLiteral("bills-status"));
    // The "Tous" option carries an empty string, so an empty m_statut means no status filter. It
    // must be stored before charger() reads it.
    connect(m_statuts, &SelectField::valeurChoisie, this, [this](const QVariant& valeur) {
        m_statut = valeur.toString();
        charger();
    });
    m_reglements = new SelectField;
    m_reglements->setObjectName(QStringLiteral("bills-payment"));
    connect(m_reglements, &SelectField::valeurChoisie, this, [this](const QVariant& valeur) {
        m_reglement = valeur.toString();
        charger();
    });
    filtres->ajouter(m_statuts);
    filtres->ajouter(m_reglements);
    m_liste->ajouterEntete(filtres);
    installerBoutonNouveau();
    terminerConstruction();
}

void BonsAchatFournisseursPage::retranslate() {
    retraduireCadre(selon("Bons d’achat fournisseur", "Supplier purchase bills"));
    m_depuisReceptions->setToolTip(selon("Créer depuis des réceptions", "Create from receipts"));
    // Reads back the tip set just above, so the order of these two lines matters.
    m_depuisReceptions->setAccessibleName(m_depuisReceptions->toolTip());
    m_statuts->setLibelle(selon("Statut", "Status"));
    m_statuts->setOptions({{selon("Tous", "All"), QString()},
                           {selon("Brouillons", "Drafts"), BonAchatFournisseur::brouillon()},
                           {selon("Validés", "Validated"), BonAchatFournisseur::valide()}});
    // The options were just rebuilt with new labels, so the current filter is put back from
    // m_statut; a language change then keeps the user's choice.
    m_statuts->setValeur(m_statut);
    m_reglements->setLibelle(selon("Règlement", "Settlement"));
    m_reglements->setOptions({{selon("Tous", "All"), QString()},
                              {selon("Non payés", "Unpaid"), BonAchatFournisseur::nonPaye()},
                              {selon("Partiels", "Partial"), BonAchatFournisseur::partiellementPaye()},
                              {selon("Payés", "Paid"), BonAchatFournisseur::paye()}});
    m_reglements->setValeur(m_reglement);
    m_modele->rafraichir();
    afficher();
}

void BonsAchatFournisseursPage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    // A list 429 pixels wide is narrow, one of 430 is not; the filter row is built with the same
    // 430.
    m_modele->setEtroit(m_liste->width() < 430);
}

// Without the documents service nothing is loaded and the loading flag is left as it was. The
// criteria are copied into locals because the worker must not read widgets or members that the
// interface thread can change meanwhile. The service and the authorizer are captured by reference,
// so they must outlive the task.
void BonsAchatFournisseursPage::charger() {
    if (!m_services.documents)
        return;
    BonAchatFournisseurService& service = m_services.documents->bons();
    PermissionAuthorizer& autorisations = m_services.autorisations;
    const QString recherche = m_recherche->text();
    const QString statut = m_statut;
    const QString reglement = m_reglement;
    m_chargement = true;
    lancerChargement<ChargementListe>(
        [&service, &autorisations, recherche, statut, reglement] {
            // The payment state comes first, then the search text, then the status. All three are
            // QString here, so swapping them would still compile and filter on the wrong field.
            return ChargementListe{service.lister(reglement, recherche, statut),
                                   AffichageDocumentsAchat::prixVisibles(autorisations)};
        },
        [this](const ChargementListe& c) { m_modele->remplacer(c.bons, c.montantsVisibles); });
}

void BonsAchatFournisseursPage::afficher() {
    // The first argument is true only while loading with no rows, so a reload over existing rows
    // does not count as a first load.
    suivreListe(m_chargement && m_modele->rowCount() == 0,
                selon("Aucun bon d’achat fournisseur.", "No supplier purchase bill."));
}

// An empty list means a bill that starts from no receipt. The factory captures the local origine
// by reference, so it has to run before this method returns.
void BonsAchatFournisseursPage::ouvrirFormulaire(QList<qint64> receptionIds) {
    OrigineBonAchat origine;
    origine.receptionIds = std::move(receptionIds);
    ouvrirPuisRecharger([&] { return new AjouterBonAchatFournisseurPage(m_services, origine); });
}

void BonsAchatFournisseursPage::ouvrirNouveau() {
    ouvrirFormulaire({});
}

void BonsAchatFournisseursPage::ouvrirDetail(int ligne) {
    // The bounds are tested before at(), and the id before it is dereferenced below; a bill
    // without an id opens nothing.
    if (ligne < 0 || ligne >= m_modele->rowCount() || !m_modele->bons().at(ligne).id)
        return;
    ouvrirPuisRecharger(
        [&] { return new DetailBonAchatFournisseurPage(m_services, *m_modele->bons().at(ligne).id); });
}

void BonsAchatFournisseursPage::creerDepuisReceptions() {
    // m_dialogue is a QPointer: non-null while the receipt choice exists, which stops a second one
    // from opening over it.
    if (!m_services.documents || m_dialogue)
        return;
    BonAchatFournisseurService& service = m_services.documents->bons();
    BackgroundTask::lancer<QList<LigneReceptionFacturable>>(
        this, [&service] { return service.listerLignesReceptionFacturables(); },
        [this](const QList<LigneReceptionFacturable>& lignes) {
            if (lignes.isEmpty()) {
                MessageBar::show(this,
                                 selon("Aucune réception à facturer.", "No receipt available for billing."));
                return;
            }
            m_dialogue = new SelectionReceptionsDialog(lignes, this);
            // Closing deletes the dialog, which resets the QPointer to null and lets the next
            // request through.
            m_dialogue->setAttribute(Qt::WA_DeleteOnClose);
            // The selection is passed by value, so the form's ids no longer depend on the dialog,
            // which is deleted after closing.
            connect(m_dialogue, &QDialog::accepted, this, [this] {
                if (m_dialogue)
                    ouvrirFormulaire(m_dialogue->selection());
            });
            // open() returns at once, so the outcome arrives through the accepted signal rather
            // than a return value.
            m_dialogue->open();
        },
        [this](std::exception_ptr erreur) {
            MessageBar::show(this, BackgroundTask::message(erreur), MessageBar::Kind::Error);
        });
}

} // namespace zelvan
