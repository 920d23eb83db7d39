/*
 * Shows one settlement voucher, found by its id, as three cards, and runs the actions its state
 * and the user's rights permit. charger fills m_reglement on a background task, then
 * construireContenu rebuilds the cards and afficher sets the title and what is visible. The menu's
 * choices pass through executer, which checks them against entreesMenu before calling the matching
 * method. Preview, sharing, thermal printing, deletion and validation share the m_occupe flag
 * through executerSeul, so each must call fin on every way out. A validation ends in a reload, a
 * deletion in closing the page.
 */
#include "supplier_accounts/ui/detail_reglement_fournisseur_page.h"

#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "core/utilisateur_connecte.h"
#include "payments/modes_paiement.h"
#include "supplier_accounts/dette_fournisseur_service.h"
#include "supplier_accounts/reglement_fournisseur_actions_service.h"
#include "supplier_accounts/reglement_fournisseur_service.h"
#include "supplier_accounts/ui/apercu_reglement_fournisseur_page.h"
#include "supplier_accounts/ui/paiement_dette_fournisseur_page.h"
#include "ui/background_task.h"
#include "ui/feedback/circular_progress.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/action_menu_button.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;
using P = PermissionsApplication;
// Applies to the three cards alike, as they are built in one loop.
constexpr int kLargeurLibelle = 140;
} // namespace

// Only the id is known at this point, so the page opens with an empty title and the circle until
// charger brings the voucher.
DetailReglementFournisseurPage::DetailReglementFournisseurPage(ServicesPagesFournisseurs services, qint64 id,
                                                               QWidget* parent)
    : Page(parent), m_services(services), m_id(id) {
    setObjectName(QStringLiteral("detail-reglement-fournisseur-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_apercu = m_cadre->addAction(QStringLiteral("supplier-payment-preview"),
                                  Glyphes::icone(G::Document, QColor(Qt::white)),
                                  selon("Aperçu PDF", "PDF preview"), [this] { apercu(); });
    m_menu = new ActionMenuButton(QStringLiteral("Actions"));
    m_menu->setObjectName(QStringLiteral("supplier-payment-menu"));
    m_menu->setIcon(Glyphes::icone(G::MenuPoints, Qt::white));
    // Gives the menu a function instead of a fixed list, so the entries can follow the voucher's
    // state, the rights and the language without being set again after each load.
    m_menu->setEntrees([this] {
        QList<ActionMenuButton::Entree> entrees;
        for (const auto& [texte, valeur] : entreesMenu())
            entrees << ActionMenuButton::Entree{texte, valeur};
        return entrees;
    });
    connect(m_menu, &ActionMenuButton::entreeChoisie, this, &DetailReglementFournisseurPage::executer);
    m_cadre->addActionWidget(m_menu);

    auto* colonne = new CenteredScrollColumn(760);
    colonne->setCentrageVertical(false);
    colonne->setMarges(16, 16);
    auto* f = colonne->colonne();
    f->setSpacing(12);
    m_progression = new CircularProgress(44);
    f->addWidget(m_progression, 0, Qt::AlignHCenter);
    // The circle and the cards sit side by side in the column, and only m_corps is emptied on a
    // rebuild. Adding the circle to m_contenu would have construireContenu delete it while
    // m_progression still pointed to it.
    m_corps = new QWidget;
    m_contenu = new QVBoxLayout(m_corps);
    m_contenu->setContentsMargins(0, 0, 0, 0);
    m_contenu->setSpacing(12);
    f->addWidget(m_corps);
    f->addStretch(1);
    m_cadre->setBody(colonne);
    layout->addWidget(m_cadre);
    connectRetranslation();
    charger();
}

void DetailReglementFournisseurPage::retranslate() {
    m_apercu->setToolTip(selon("Aperçu PDF", "PDF preview"));
    m_apercu->setAccessibleName(m_apercu->toolTip());
    m_menu->setInfobulle(selon("Actions du règlement", "Payment actions"));
    // Safe to call before the first load: with no voucher it clears the rows and builds nothing.
    construireContenu();
    afficher();
}

// Used for the first load, after an edit and after a validation. The worker receives the service
// and the id, not the page, and the screen stays as it is until the answer comes.
void DetailReglementFournisseurPage::charger() {
    ReglementFournisseurService& service = m_services.reglements;
    const qint64 id = m_id;
    BackgroundTask::lancer<std::optional<ReglementFournisseurComplet>>(
        this, [&service, id] { return service.recupererComplet(id); },
        [this](const std::optional<ReglementFournisseurComplet>& complet) {
            m_chargement = false;
            ++m_chargementsTermines;
            // A voucher missing from the context leaves the progress circle; one shown
            // before stays on screen.
            if (complet)
                m_reglement = complet;
            // Runs even when nothing came back, and then redraws the voucher already held.
            construireContenu();
            afficher();
        },
        [this](std::exception_ptr) {
            // A refused or failed load keeps the page as it was.
            m_chargement = false;
            ++m_chargementsTermines;
            afficher();
        });
}

// Visibility hangs on whether a voucher is held, not on m_chargement: a first load that fails
// therefore leaves the circle, and a later one that fails leaves the cards.
void DetailReglementFournisseurPage::afficher() {
    const bool charge = m_reglement.has_value();
    m_cadre->setTitle(charge ? m_reglement->reglement.reference : QString());
    m_progression->setVisible(!charge);
    m_corps->setVisible(charge);
    m_apercu->setVisible(charge && m_services.autorisations.peut(P::reglementsFournisseursImprimer));
    // With no entry to offer, for instance a voucher that is no longer a draft seen by a user
    // without the print right, the button is hidden rather than opening an empty menu.
    m_menu->setVisible(charge && !entreesMenu().isEmpty());
}

// Searches by the French label whatever the language on screen, while the value returned is the
// one displayed. With an English interface and a blank cash register, asking for "Caisse" gives
// "Not applicable".
QString DetailReglementFournisseurPage::valeur(const QString& libelleFrancais) const {
    for (const auto& [libelle, texte] : m_lignes)
        if (libelle == libelleFrancais)
            return texte;
    return {};
}

// Rebuilds the cards and m_lignes together from m_reglement, so valeur answers with what the cards
// show. The old widgets are deleted along with their layout items, since an item does not own its
// widget.
void DetailReglementFournisseurPage::construireContenu() {
    while (QLayoutItem* item = m_contenu->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Cleared before the early return, so that rows never outlast the cards they describe.
    m_lignes.clear();
    if (!m_reglement)
        return;
    const ReglementFournisseur& r = m_reglement->reglement;
    using A = AffichageFournisseurs::Ligne;
    // Each row holds its French label, its English label and its value. The values are already
    // translated here while the labels are not, because the loop below needs the French one as a
    // key as well as the translated one.
    const QList<QList<A>> cartes{
        {{"Statut", "Status", r.statut},
         {"Date", "Date", AffichageFournisseurs::date(r.dateReglement)},
         {"Fournisseur", "Supplier", r.fournisseurNomHistorique},
         {"Dette", "Debt", m_reglement->detteReference},
         {"Bon d’achat", "Purchase bill", r.bonAchatReference}},
        {{"Total initial", "Initial total", AffichageFournisseurs::montantDecimal(r.montantInitialDette)},
         {"Payé avant", "Paid before", AffichageFournisseurs::montantDecimal(r.montantPayeAvant)},
         {"Ce règlement", "This payment", AffichageFournisseurs::montantDecimal(r.montant)},
         {"Payé après", "Paid after", AffichageFournisseurs::montantDecimal(r.montantPayeApres)},
         {"Reste dû après", "Due after", AffichageFournisseurs::montantDecimal(r.resteApres)}},
        {{"Mode", "Method", ModesPaiement::libellePage(r.modePaiement, Page::francais())},
         {"Caisse", "Cash register",
          r.caisseNom.trimmed().isEmpty() ? selon("Non concernée", "Not applicable") : r.caisseNom},
         {"Transaction", "Transaction",
          r.referencePaiement.trimmed().isEmpty() ? selon("Non renseignée", "Not provided")
                                                  : r.referencePaiement},
         {"Observations", "Notes",
          r.observations.trimmed().isEmpty() ? selon("Aucune observation", "No notes") : r.observations},
         {"Créé par", "Created by", r.utilisateurCreationNom},
         {"Validé par", "Validated by", r.utilisateurValidationNom},
         {"Date validation", "Validation date",
          r.dateValidation ? AffichageFournisseurs::date(*r.dateValidation)
                           : selon("Non validé", "Not validated")}}};
    // Matched to the cards by position: a card added or moved above needs the same change here, or
    // at(i) gives the wrong name or runs past the end.
    const QStringList noms{QStringLiteral("supplier-payment-identity"),
                           QStringLiteral("supplier-payment-amounts"),
                           QStringLiteral("supplier-payment-method")};
    for (int i = 0; i < cartes.size(); ++i) {
        QList<QPair<QString, QString>> lignes;
        for (const A& l : cartes.at(i)) {
            lignes << qMakePair(selon(l.francais, l.anglais), l.valeur);
            // The labels are UTF-8 literals with accents, such as "Payé avant", so they are
            // decoded explicitly to compare equal to the text passed to valeur.
            m_lignes << qMakePair(QString::fromUtf8(l.francais), l.valeur);
        }
        m_contenu->addWidget(AffichageFournisseurs::carteLignes(noms.at(i), {}, lignes, kLargeurLibelle));
    }
}

// Works out the entries from the current voucher and rights at each call. The first half of a pair
// is the translated text and the second a fixed value, so executer does not depend on the
// language. A draft with every right gives share, thermal, edit, delete, validate in that order;
// once it is no longer a draft, only share and thermal remain.
QList<QPair<QString, QString>> DetailReglementFournisseurPage::entreesMenu() const {
    QList<QPair<QString, QString>> entrees;
    if (!m_reglement)
        return entrees;
    const PermissionAuthorizer& a = m_services.autorisations;
    if (a.peut(P::reglementsFournisseursImprimer)) {
        entrees << qMakePair(selon("Partager", "Share"), QStringLiteral("share"));
        entrees << qMakePair(selon("Imprimer en thermique", "Print on thermal printer"),
                             QStringLiteral("thermal"));
    }
    if (m_reglement->reglement.estBrouillon()) {
        if (a.peut(P::reglementsFournisseursModifier))
            entrees << qMakePair(selon("Modifier", "Edit"), QStringLiteral("edit"));
        if (a.peut(P::reglementsFournisseursSupprimerBrouillon))
            entrees << qMakePair(selon("Supprimer", "Delete"), QStringLiteral("delete"));
        if (a.peut(P::reglementsFournisseursValider))
            entrees << qMakePair(selon("Valider", "Validate"), QStringLiteral("validate"));
    }
    return entrees;
}

// Rebuilds the list and drops a value that is not in it. If the voucher stopped being a draft
// after the menu was opened, "validate" is no longer offered and nothing runs. partager,
// imprimerThermique and the others rely on this check and do not repeat the test of their right.
void DetailReglementFournisseurPage::executer(const QString& valeur) {
    bool offerte = false;
    for (const auto& entree : entreesMenu())
        offerte = offerte || entree.second == valeur;
    if (!offerte)
        return;
    if (valeur == QLatin1String("share"))
        partager();
    else if (valeur == QLatin1String("thermal"))
        imprimerThermique();
    else if (valeur == QLatin1String("edit"))
        modifier();
    else if (valeur == QLatin1String("delete"))
        supprimer();
    else if (valeur == QLatin1String("validate"))
        valider();
}

// The flag is raised before the action starts and lowered by fin, which may come much later from a
// task's callback. An action that returned without ever calling fin would leave the page refusing
// the next ones for good.
void DetailReglementFournisseurPage::executerSeul(std::function<void(std::function<void()> fin)> action) {
    if (m_occupe)
        return;
    m_occupe = true;
    // fin can be kept by callbacks that outlive the page, so it holds a guarded pointer and does
    // nothing once the page is gone.
    QPointer<DetailReglementFournisseurPage> page(this);
    action([page] {
        if (page)
            page->m_occupe = false;
    });
}

void DetailReglementFournisseurPage::apercu() {
    // The toolbar button calls this directly, without going through executer, so the voucher and
    // the print right are tested here.
    if (!m_reglement || !m_services.autorisations.peut(P::reglementsFournisseursImprimer))
        return;
    executerSeul([this](std::function<void()> fin) {
        ReglementFournisseurActionsService& documents = m_services.documents;
        const qint64 id = m_id;
        BackgroundTask::lancer<ReglementFournisseurPdf>(
            this, [&documents, id] { return documents.preparerPdf(id); },
            [this, fin](const ReglementFournisseurPdf& pdf) {
                // The flag covers the making of the PDF only; it is released before the preview
                // opens, so the page is usable again when the user comes back.
                fin();
                // A page outside any navigator has nowhere to push the preview, and the PDF is
                // then dropped without a message.
                if (Navigator* navigateur = Navigator::of(this))
                    navigateur->push(new ApercuReglementFournisseurPage(m_services.documents, pdf));
            },
            [this, fin](std::exception_ptr erreur) {
                fin();
                MessageBar::showFailure(this, {}, erreur);
            });
    });
}

void DetailReglementFournisseurPage::partager() {
    executerSeul([this](std::function<void()> fin) {
        ReglementFournisseurActionsService& documents = m_services.documents;
        const qint64 id = m_id;
        BackgroundTask::lancer<ReglementFournisseurPdf>(
            this, [&documents, id] { return documents.preparerPdf(id); },
            [this, fin](const ReglementFournisseurPdf& pdf) {
                // The share sheet (a save dialog on the desktop) belongs to the UI thread.
                try {
                    m_services.documents.partager(pdf);
                } catch (...) {
                    MessageBar::showFailure(this, {}, std::current_exception());
                }
                fin();
            },
            [this, fin](std::exception_ptr erreur) {
                fin();
                MessageBar::showFailure(this, {}, erreur);
            });
    });
}

// Two asynchronous stages under one busy flag: find the default printer, then print. There are
// four ways out, namely no printer, a print result, a print error and a failed lookup, and each
// calls fin exactly once.
void DetailReglementFournisseurPage::imprimerThermique() {
    executerSeul([this](std::function<void()> fin) {
        ReglementFournisseurActionsService& documents = m_services.documents;
        BackgroundTask::lancer<std::optional<ImprimanteConfiguree>>(
            this, [&documents] { return documents.imprimanteParDefaut(); },
            [this, fin](const std::optional<ImprimanteConfiguree>& imprimante) {
                // An empty result is not an exception: the lookup worked but found no default
                // printer, so it has its own message and stops before the print stage.
                if (!imprimante) {
                    fin();
                    MessageBar::show(this, ReglementFournisseurActionsService::messageAucuneImprimante(),
                                     MessageBar::Kind::Error);
                    return;
                }
                m_services.documents.imprimerThermique(
                    this, m_id, *imprimante,
                    [this, fin](const ResultatImpression& resultat) {
                        fin();
                        // A print can fail without throwing, through its result. Success is
                        // silent.
                        if (!resultat.reussi())
                            MessageBar::show(this, resultat.message, MessageBar::Kind::Error);
                    },
                    [this, fin](std::exception_ptr erreur) {
                        fin();
                        MessageBar::showFailure(this, {}, erreur);
                    });
            },
            [this, fin](std::exception_ptr erreur) {
                fin();
                MessageBar::showFailure(this, {}, erreur);
            });
    });
}

// The payment page needs the debt as well as the draft, and the voucher only carries the debt's
// id, so the debt is read first within the session's company and establishment.
void DetailReglementFournisseurPage::modifier() {
    const std::optional<IdentiteUtilisateur> session = m_services.utilisateur.utilisateurConnecte();
    if (!session || !session->entrepriseId || !m_reglement)
        return;
    DetteFournisseurService& dettes = m_services.dettes;
    const qint64 detteId = m_reglement->reglement.detteFournisseurId;
    const qint64 entrepriseId = *session->entrepriseId;
    const std::optional<qint64> etablissementId = session->etablissementId;
    BackgroundTask::lancer<std::optional<DetteFournisseur>>(
        this,
        [&dettes, detteId, entrepriseId, etablissementId] {
            return dettes.recupererParId(detteId, entrepriseId, etablissementId);
        },
        [this](const std::optional<DetteFournisseur>& dette) {
            Navigator* navigateur = Navigator::of(this);
            // A debt that is not found opens nothing, as the form could not be filled.
            if (!dette || !navigateur || !m_reglement)
                return;
            QPointer<DetailReglementFournisseurPage> page(this);
            navigateur->push(
                new PaiementDetteFournisseurPage(m_services.reglements, *dette, m_reglement->reglement),
                [page](const QVariant&) {
                    if (page)
                        page->charger();
                });
        },
        [this](std::exception_ptr erreur) { MessageBar::showFailure(this, {}, erreur); });
}

void DetailReglementFournisseurPage::supprimer() {
    // m_confirmation is a guarded pointer, so it reads as null once the dialog is destroyed. The
    // visibility test covers a dialog that was answered but still exists: it must not block the
    // next question.
    if (m_occupe || (m_confirmation && m_confirmation->isVisible()))
        return;
    m_confirmation = ConfirmationDialog::demander(
        this, selon("Supprimer ce brouillon de règlement ?", "Delete this draft payment?"),
        selon("Le brouillon sera supprimé définitivement.", "The draft will be deleted for good."),
        selon("Supprimer", "Delete"), selon("Annuler", "Cancel"), [this](bool oui) {
            if (!oui)
                return;
            // The busy flag is raised only after a yes, so an open question does not hold it.
            // executerSeul tests it again at that moment, and the deletion is dropped if another
            // action began in the meantime.
            executerSeul([this](std::function<void()> fin) {
                ReglementFournisseurService& service = m_services.reglements;
                const qint64 id = m_id;
                BackgroundTask::lancer(
                    this, [&service, id] { service.supprimerBrouillon(id); },
                    [this, fin] {
                        fin();
                        // fin comes first because terminer ends the page. The true tells whoever
                        // opened it that the draft is gone; after a failure the page stays open
                        // with the draft still shown.
                        terminer(true);
                    },
                    [this, fin](std::exception_ptr erreur) {
                        fin();
                        MessageBar::showFailure(this, {}, erreur);
                    });
            });
        });
}

// Static and given the language as an argument, so the wording can be obtained without a page. It
// repeats the amount and the mode to let the user check them, and adds the sentence on the cash
// outflow only when the mode is cash: a payment by another mode gets the question and the debt
// sentence alone.
QString DetailReglementFournisseurPage::questionValidation(const ReglementFournisseur& r, bool francais) {
    const QString mode = ModesPaiement::libellePage(r.modePaiement, francais);
    const QString montant = AffichageFournisseurs::montant(r.montant);
    const bool especes = r.modePaiement == ModesPaiement::especes;
    if (francais)
        return QStringLiteral("Valider ce règlement de ") + montant + QStringLiteral(" en ") + mode +
               QStringLiteral(" ? Le paiement sera enregistré sur la dette.") +
               (especes ? QStringLiteral(" La sortie de caisse sera enregistrée.") : QString());
    return QStringLiteral("Validate this payment of ") + montant + QStringLiteral(" by ") + mode +
           QStringLiteral("? The payment will be recorded on the debt.") +
           (especes ? QStringLiteral(" The cash outflow will be recorded.") : QString());
}

// Asks first, then validates by id. The question is worded from the voucher held when it is asked.
void DetailReglementFournisseurPage::valider() {
    if (m_occupe || !m_reglement || (m_confirmation && m_confirmation->isVisible()))
        return;
    m_confirmation = ConfirmationDialog::demander(
        this, selon("Valider le règlement", "Validate payment"),
        questionValidation(m_reglement->reglement, Page::francais()), selon("Valider", "Validate"),
        selon("Annuler", "Cancel"), [this](bool oui) {
            if (!oui)
                return;
            executerSeul([this](std::function<void()> fin) {
                ReglementFournisseurService& service = m_services.reglements;
                const qint64 id = m_id;
                BackgroundTask::lancer(
                    this, [&service, id] { service.validerReglementDansTransaction(id); },
                    [this, fin] {
                        fin();
                        // The page does not change the status itself. The reload brings the stored
                        // voucher back, and once that is no longer a draft, edit, delete and
                        // validate leave the menu.
                        charger();
                    },
                    [this, fin](std::exception_ptr erreur) {
                        fin();
                        MessageBar::showFailure(this, {}, erreur);
                    });
            });
        });
}

} // namespace zelvan
