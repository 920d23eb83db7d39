/*
 * Shows one receipt as label and text rows, with an edit action, a document menu and a bottom bar
 * for deleting and validating. charger() reads the receipt through a background task and stores it
 * in m_recu; afficher() then rebuilds the rows and sets what is visible and enabled from m_recu,
 * m_occupe and the user's rights. Editing and validating lead back to charger(), so the new status
 * comes from the service and not from a local change. The document actions work from the receipt's
 * id, and their failures go to the message bar.
 */
#include "cash/ui/detail_recu_caisse_page.h"

#include "cash/recu_caisse_actions_service.h"
#include "cash/recu_caisse_service.h"
#include "cash/ui/affichage_recus.h"
#include "cash/ui/ajouter_modifier_recu_caisse_page.h"
#include "cash/ui/apercu_recu_caisse_page.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "ui/background_task.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/action_menu_button.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/squelette_detail.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/navigator.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;
using P = PermissionsApplication;
} // namespace

// Builds the fixed widgets once; the grid stays empty here because afficher() fills it on each
// refresh. The services and the authorizer are held by reference, so they must outlive the page.
DetailRecuCaissePage::DetailRecuCaissePage(RecuCaisseService& recus, RecuCaisseActionsService& documents,
                                           PermissionAuthorizer& autorisations, qint64 id, QWidget* parent)
    : Page(parent), m_recus(recus), m_documents(documents), m_autorisations(autorisations), m_id(id) {
    setObjectName(QStringLiteral("detail-recu-caisse-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_modifier = m_cadre->addAction(QStringLiteral("receipt-edit"), Glyphes::icone(G::Modifier, Qt::white),
                                    QStringLiteral("Modifier"), [this] { modifier(); });
    m_documentsMenu = new ActionMenuButton(QStringLiteral("Documents"));
    m_documentsMenu->setObjectName(QStringLiteral("receipt-documents"));
    m_documentsMenu->setIcon(Glyphes::icone(G::MenuPoints, Qt::white));
    // The entries come from a function rather than a fixed list, so their texts and the rights
    // behind them are worked out when the button asks, not frozen at construction.
    m_documentsMenu->setEntrees([this] {
        QList<ActionMenuButton::Entree> entrees;
        for (const auto& [texte, valeur] : entreesDocuments())
            entrees << ActionMenuButton::Entree{texte, valeur};
        return entrees;
    });
    connect(m_documentsMenu, &ActionMenuButton::entreeChoisie, this, &DetailRecuCaissePage::executerDocument);
    m_cadre->addActionWidget(m_documentsMenu);
    auto* colonne = new CenteredScrollColumn(720);
    colonne->setCentrageVertical(false);
    colonne->setMarges(20, 20);
    auto* f = colonne->colonne();
    m_carte = new Card;
    m_carte->setObjectName(QStringLiteral("receipt-detail"));
    m_carte->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    m_carte->contenu()->setContentsMargins(18, 16, 18, 16);
    auto* grilleHote = new QWidget;
    m_grille = new QGridLayout(grilleHote);
    m_grille->setContentsMargins(0, 0, 0, 0);
    m_grille->setHorizontalSpacing(14);
    m_grille->setVerticalSpacing(10);
    m_grille->setColumnMinimumWidth(0, 110);
    m_grille->setColumnStretch(1, 1);
    m_carte->contenu()->addWidget(grilleHote);
    // The card goes into the skeleton and only the skeleton is added to the column, so suivre() in
    // afficher() governs what is seen there. Its retry signal runs the same charger() as the first
    // read.
    m_squelette = new SqueletteDetail(QStringLiteral("receipt"), m_carte);
    connect(m_squelette, &SqueletteDetail::reessayer, this, &DetailRecuCaissePage::charger);
    f->addWidget(m_squelette);
    f->addStretch(1);

    m_barre = new QWidget;
    m_barre->setObjectName(QStringLiteral("receipt-actions"));
    auto* hb = new QHBoxLayout(m_barre);
    hb->setContentsMargins(16, 10, 16, 10);
    m_supprimer = new ZelvanButton(ZelvanButton::Genre::Contour);
    m_supprimer->setObjectName(QStringLiteral("receipt-delete"));
    m_supprimer->setIcone(G::Corbeille);
    connect(m_supprimer, &QPushButton::clicked, this, &DetailRecuCaissePage::supprimer);
    m_valider = new ZelvanButton(ZelvanButton::Genre::Plein);
    m_valider->setObjectName(QStringLiteral("receipt-validate"));
    m_valider->setIcone(G::Valider);
    connect(m_valider, &QPushButton::clicked, this, &DetailRecuCaissePage::valider);
    hb->addWidget(m_supprimer, 1);
    hb->addWidget(m_valider, 1);
    m_cadre->setBottomBar(m_barre);

    m_cadre->setBody(colonne);
    layout->addWidget(m_cadre);
    connectRetranslation();
    // Must stay last: charger() calls afficher() at once, before any result arrives, and that uses
    // the buttons, the menu, the bar, the grid and the skeleton created above.
    charger();
}

void DetailRecuCaissePage::retranslate() {
    m_cadre->setTitle(selon("Détail du reçu", "Receipt details"));
    m_modifier->setToolTip(selon("Modifier", "Edit"));
    m_modifier->setAccessibleName(m_modifier->toolTip());
    m_documentsMenu->setInfobulle(selon("Documents du reçu", "Receipt documents"));
    m_supprimer->setText(selon("Supprimer", "Delete"));
    m_supprimer->setAccessibleName(m_supprimer->text());
    m_valider->setText(selon("Valider", "Validate"));
    m_valider->setAccessibleName(m_valider->text());
    // The row labels and fallback texts are chosen by selon() while the rows are built, so a
    // language change needs the rows rebuilt.
    afficher();
}

// Reads the receipt again without dropping the one in m_recu, which keeps its rows during the
// read. The work captures the service and the id rather than the page, so it reads no member while
// it runs; only the two result handlers touch the page.
void DetailRecuCaissePage::charger() {
    RecuCaisseService& service = m_recus;
    const qint64 id = m_id;
    m_chargement = true;
    // An earlier failure is cleared before the refresh, otherwise afficher() would pass the old
    // message to the skeleton along with the loading state.
    m_erreur.reset();
    afficher();
    BackgroundTask::lancer<std::optional<RecuCaisseComplet>>(
        this, [&service, id] { return service.recupererRecuComplet(id); },
        [this](const std::optional<RecuCaisseComplet>& recu) {
            m_chargement = false;
            if (!recu) {
                // A receipt already shown stays on screen; the bar says it is gone.
                MessageBar::show(this, selon("Reçu introuvable.", "Receipt not found."),
                                 MessageBar::Kind::Error);
            } else {
                m_recu = recu;
            }
            afficher();
        },
        [this](std::exception_ptr erreur) {
            m_chargement = false;
            // A receipt already shown stays on screen with the failure in the bar; with none,
            // the page says why and offers to read again.
            if (m_recu)
                MessageBar::show(this, BackgroundTask::message(erreur), MessageBar::Kind::Error);
            else
                m_erreur = BackgroundTask::message(erreur);
            afficher();
        });
}

// Looks the row up by its French label whatever language is displayed, because afficher() stores
// that label as the key. The text returned is the one on screen: "Montant" gives the formatted
// amount followed by " FCFA". The label of the person's row depends on the receipt, "Remettant"
// for an entry and "Bénéficiaire" otherwise.
QString DetailRecuCaissePage::valeur(const QString& libelleFrancais) const {
    for (const auto& [libelle, texte] : m_lignes)
        if (libelle == libelleFrancais)
            return texte;
    return {};
}

// Brings the whole page in line with the current state, and can be called at any time, even before
// a receipt is read. Whoever changes m_recu, m_chargement, m_erreur or m_occupe has to call it
// afterwards for the change to show.
void DetailRecuCaissePage::afficher() {
    m_squelette->suivre(m_chargement, m_erreur, m_recu.has_value(),
                        selon("Reçu introuvable.", "Receipt not found."));
    const bool brouillon = m_recu && m_recu->recu.estBrouillon();
    m_modifier->setVisible(brouillon && m_autorisations.peut(P::recusCaisseModifierBrouillon));
    m_documentsMenu->setVisible(documentsOfferts());
    const bool peutSupprimer = m_autorisations.peut(P::recusCaisseSupprimerBrouillon);
    // The right needed to validate depends on the direction: an entry and an outflow have separate
    // permissions, so a user may validate one and not the other. Without a receipt the direction
    // is unknown and the answer is false.
    const bool peutValider =
        m_recu && m_autorisations.peut(m_recu->recu.estEntree() ? P::recusCaisseValiderEntree
                                                                : P::recusCaisseValiderSortie);
    // The draft condition is applied to the bar alone. The two buttons below follow only their
    // rights, which is enough since a hidden bar hides them too. With the right to delete but not
    // to validate, a draft shows the bar with a single button.
    m_barre->setVisible(brouillon && (peutSupprimer || peutValider));
    m_supprimer->setVisible(peutSupprimer);
    m_valider->setVisible(peutValider);
    m_supprimer->setEnabled(!m_occupe);
    m_valider->setEnabled(!m_occupe);
    m_valider->setOccupe(m_occupe);

    // takeAt() only detaches an item, so both the label and its layout item are deleted here.
    // Always taking index 0 works because the remaining items move down, and the loop ends on the
    // null returned by an empty grid.
    while (QLayoutItem* item = m_grille->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Cleared together with the grid, so that valeur() never answers from rows that are gone,
    // including when the function returns just below for lack of a receipt.
    m_lignes.clear();
    if (!m_recu)
        return;
    const RecuCaisse& r = m_recu->recu;
    const QString nonRenseigne = selon("Non renseignée", "Not provided");
    // Text made only of spaces counts as missing: "   " shows "Non renseignée". Other text is
    // shown as stored, with its outer spaces.
    const auto ouVide = [&](const QString& texte) {
        return texte.trimmed().isEmpty() ? nonRenseigne : texte;
    };
    // A movement reference wins whatever the status. Without one, a validated receipt that does
    // not touch the drawer reads "Hors caisse", while a draft reads "Non créé" because its
    // movement may still come.
    QString mouvement;
    if (!m_recu->mouvementReference.isEmpty())
        mouvement = m_recu->mouvementReference;
    else if (r.estValide() && !r.mouvementeLaCaisse())
        mouvement = selon("Hors caisse", "Not in the drawer");
    else
        mouvement = selon("Non créé", "Not created");
    const QList<std::tuple<QString, QString, QString>> lignes{
        {QStringLiteral("Type"), QStringLiteral("Type"), AffichageRecus::libelleType(r.typeRecu)},
        {QStringLiteral("Statut"), QStringLiteral("Status"), AffichageRecus::libelleStatut(r.statut)},
        {QStringLiteral("Référence"), QStringLiteral("Reference"), r.reference},
        {QStringLiteral("Caisse"), QStringLiteral("Cash register"),
         QStringLiteral("#") + QString::number(r.caisseId)},
        {QStringLiteral("Session"), QStringLiteral("Session"),
         r.sessionCaisseId ? QString::number(*r.sessionCaisseId) : selon("Brouillon", "Draft")},
        {QStringLiteral("Montant"), QStringLiteral("Amount"),
         AffichageRecus::montant(r.montant) + QStringLiteral(" FCFA")},
        {QStringLiteral("Motif"), QStringLiteral("Reason"), r.motif},
        {QStringLiteral("Description"), QStringLiteral("Description"), ouVide(r.description)},
        {QStringLiteral("Mode"), QStringLiteral("Method"),
         ouVide(AffichageRecus::libelleMode(r.modePaiement))},
        {r.estEntree() ? QStringLiteral("Remettant") : QStringLiteral("Bénéficiaire"),
         r.estEntree() ? QStringLiteral("Payer") : QStringLiteral("Beneficiary"),
         ouVide(r.nomRemettantOuBeneficiaire)},
        {QStringLiteral("Téléphone"), QStringLiteral("Phone"), ouVide(r.telephone)},
        {QStringLiteral("Document"), QStringLiteral("Document"), ouVide(r.numeroPiece)},
        {QStringLiteral("Observations"), QStringLiteral("Observations"), ouVide(r.observations)},
        {QStringLiteral("Créé par"), QStringLiteral("Created by"), ouVide(r.utilisateurCreationNom)},
        {QStringLiteral("Validé par"), QStringLiteral("Validated by"), ouVide(r.utilisateurValidationNom)},
        {QStringLiteral("Mouvement"), QStringLiteral("Movement"), mouvement},
    };
    int rang = 0;
    // The position in the list gives both the grid row and the object name, so the type is
    // "receipt-row-0" and the amount "receipt-row-5". Inserting a row in the list renames all
    // those after it.
    for (const auto& [francais, anglais, texte] : lignes) {
        auto* libelle = new StyledLabel(selon(francais, anglais));
        libelle->setTaille(10.5, QFont::Bold);
        auto* valeur = new StyledLabel(texte);
        valeur->setObjectName(QStringLiteral("receipt-row-") + QString::number(rang));
        valeur->setWordWrap(true);
        valeur->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_grille->addWidget(libelle, rang, 0, Qt::AlignTop);
        m_grille->addWidget(valeur, rang, 1);
        m_lignes << qMakePair(francais, texte);
        ++rang;
    }
}

// Does nothing unless a draft is loaded and a navigator is found. The draft passed to the editor
// is the one last read by charger().
void DetailRecuCaissePage::modifier() {
    Navigator* navigateur = Navigator::of(this);
    if (!navigateur || !m_recu || !m_recu->recu.estBrouillon())
        return;
    // The editor's answer arrives later, when this page may already be destroyed; the QPointer is
    // then null and the answer is dropped. Only a result that converts to true causes a new read,
    // so an empty one leaves the page as it is.
    QPointer<DetailRecuCaissePage> page(this);
    navigateur->push(new AjouterModifierRecuCaissePage(m_recus, m_recu->recu),
                     [page](const QVariant& resultat) {
                         if (page && resultat.toBool())
                             page->charger();
                     });
}

// Once the draft is deleted there is nothing left to show, so success goes to terminer() with true
// instead of charger(). A failure leaves the page and its receipt in place.
void DetailRecuCaissePage::supprimer() {
    if (m_occupe)
        return;
    RecuCaisseService& service = m_recus;
    const qint64 id = m_id;
    BackgroundTask::lancer<bool>(
        this,
        [&service, id] {
            // The call's own outcome is not used; true only gives the task the bool it is declared
            // to return. A failure travels as an exception to the second handler.
            service.supprimerBrouillon(id);
            return true;
        },
        [this](const bool&) { terminer(true); },
        [this](std::exception_ptr erreur) {
            MessageBar::show(this, BackgroundTask::message(erreur), MessageBar::Kind::Error);
        });
}

void DetailRecuCaissePage::valider() {
    // A second request is ignored while a validation runs or its question is still on screen.
    // m_confirmation is a QPointer, so it reads as null once the dialog is destroyed, and a new
    // question can be asked.
    if (m_occupe || (m_confirmation && m_confirmation->isVisible()))
        return;
    m_confirmation = ConfirmationDialog::demander(
        this, selon("Valider ce reçu ?", "Validate this receipt?"),
        selon("La validation créera immédiatement un mouvement de caisse unique.",
              "Validating creates a single cash movement at once."),
        selon("Valider", "Validate"), selon("Annuler", "Cancel"), [this](bool oui) {
            // m_occupe is tested again because time has passed between the question and the
            // answer.
            if (!oui || m_occupe)
                return;
            // Set before afficher() so that the refresh disables both buttons and marks the
            // validate button as busy until one of the handlers resets the flag.
            m_occupe = true;
            afficher();
            RecuCaisseService& service = m_recus;
            const qint64 id = m_id;
            BackgroundTask::lancer<RecuCaisse>(
                this, [&service, id] { return service.validerRecu(id); },
                [this](const RecuCaisse&) {
                    // Reset before charger(), whose immediate afficher() would otherwise still
                    // draw the busy state. The receipt returned by the validation is ignored: the
                    // new read also brings the movement reference, which is held beside the
                    // receipt.
                    m_occupe = false;
                    charger();
                },
                [this](std::exception_ptr erreur) {
                    m_occupe = false;
                    afficher();
                    MessageBar::show(this, BackgroundTask::message(erreur), MessageBar::Kind::Error);
                });
        });
}

bool DetailRecuCaissePage::documentsOfferts() const {
    return m_recu && m_recu->recu.estValide() && m_autorisations.peut(P::recusCaisseImprimer);
}

// Each pair holds the translated text first and a fixed value second. executerDocument() compares
// the second, so the values must match there and do not change with the language.
QList<QPair<QString, QString>> DetailRecuCaissePage::entreesDocuments() const {
    if (!documentsOfferts())
        return {};
    return {qMakePair(selon("Aperçu PDF", "PDF preview"), QStringLiteral("apercu")),
            qMakePair(selon("Partager PDF", "Share PDF"), QStringLiteral("partager")),
            qMakePair(selon("Imprimer en 58/80 mm", "Print on 58/80 mm"), QStringLiteral("thermique"))};
}

// The condition is tested again since the receipt or the rights may have changed after the menu
// was filled. A value that matches no entry does nothing.
void DetailRecuCaissePage::executerDocument(const QString& valeur) {
    if (!documentsOfferts())
        return;
    if (valeur == QLatin1String("apercu"))
        ouvrirApercu();
    else if (valeur == QLatin1String("partager"))
        partager();
    else if (valeur == QLatin1String("thermique"))
        imprimerThermique();
}

void DetailRecuCaissePage::montrerEchec(std::exception_ptr erreur) {
    MessageBar::show(this, BackgroundTask::message(erreur), MessageBar::Kind::Error);
}

// The PDF is prepared in the task, and the preview is opened from its result handler. If the page
// has no navigator by then, the document is simply not shown.
void DetailRecuCaissePage::ouvrirApercu() {
    RecuCaisseActionsService& documents = m_documents;
    const qint64 id = m_id;
    BackgroundTask::lancer<DocumentRecuCaisse>(
        this, [&documents, id] { return documents.preparerPdf(id); },
        [this](const DocumentRecuCaisse& document) {
            if (Navigator* navigateur = Navigator::of(this))
                navigateur->push(new ApercuRecuCaissePage(m_documents, document));
        },
        [this](std::exception_ptr erreur) { montrerEchec(erreur); });
}

void DetailRecuCaissePage::partager() {
    RecuCaisseActionsService& documents = m_documents;
    const qint64 id = m_id;
    BackgroundTask::lancer<DocumentRecuCaisse>(
        this, [&documents, id] { return documents.preparerPdf(id); },
        [this](const DocumentRecuCaisse& document) {
            // The share sheet (a save dialog on the desktop) belongs to the UI thread.
            try {
                // This runs in the result handler, outside the task's own work, so an exception
                // here would not reach the failure handler below. It is caught on the spot and
                // shown the same way.
                m_documents.partager(document);
            } catch (...) {
                montrerEchec(std::current_exception());
            }
        },
        [this](std::exception_ptr erreur) { montrerEchec(erreur); });
}

// Works in two steps: the default printer is looked up first, and printing starts only from that
// result. Having no printer is an ordinary answer with its own message, distinct from a lookup
// that throws.
void DetailRecuCaissePage::imprimerThermique() {
    RecuCaisseActionsService& documents = m_documents;
    BackgroundTask::lancer<std::optional<ImprimanteConfiguree>>(
        this, [&documents] { return documents.imprimanteParDefaut(); },
        [this](const std::optional<ImprimanteConfiguree>& imprimante) {
            if (!imprimante) {
                MessageBar::show(this,
                                 selon("Aucune imprimante n’est configurée.", "No printer is configured."),
                                 MessageBar::Kind::Error);
                return;
            }
            m_documents.imprimerThermique(
                this, m_id, *imprimante,
                [this](const ResultatImpression& resultat) {
                    // A print can finish without an exception and still have failed, so the result
                    // is tested as well. Success shows no message.
                    if (!resultat.reussi())
                        MessageBar::show(this, resultat.message, MessageBar::Kind::Error);
                },
                [this](std::exception_ptr erreur) { montrerEchec(erreur); });
        },
        [this](std::exception_ptr erreur) { montrerEchec(erreur); });
}

} // namespace zelvan
