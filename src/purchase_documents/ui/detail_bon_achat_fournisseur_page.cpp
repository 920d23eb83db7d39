/*
 * Shows one purchase bill and runs what can be done with it: validate, settle, edit, delete or
 * preview as a PDF. charger() reads the bill into m_bon, and afficher() redraws the whole page
 * from m_bon and the loading, error and busy state, so an action changes that state and then
 * redraws. Validation goes through a dialog that collects the payment method and amount, then
 * through a task that returns the updated bill. Settling looks up the bill's debt and passes it to
 * the callback received with the services. Editing reloads the bill when its page closes.
 */
#include "purchase_documents/ui/detail_bon_achat_fournisseur_page.h"

#include "core/utilisateur_connecte.h"
#include "payments/modes_paiement.h"
#include "purchase_documents/bon_achat_fournisseur_service.h"
#include "purchase_documents/documents_achat_actions.h"
#include "purchase_documents/services_documents_achat.h"
#include "purchase_documents/ui/actions_documents_achat_pages.h"
#include "purchase_documents/ui/ajouter_bon_achat_fournisseur_page.h"
#include "purchase_documents/ui/cadre_detail_document_achat.h"
#include "supplier_accounts/dette_fournisseur_service.h"
#include "ui/background_task.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/action_menu_button.h"
#include "ui/forms/select_field.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/squelette_detail.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QGridLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;
using AffichageDocumentsAchat::montant;
using AffichageDocumentsAchat::nombre;

// Amounts are doubles, so a paid bill can keep a tiny remainder. A remainder of 0.0000004 counts
// as settled, while 0.01 still shows the settle button.
constexpr double kTolerance = 0.000001;

// Drops the time and writes day before month: 5 March 2024 at 14:30 gives 05/03/2024.
QString date(const QDateTime& moment) {
    return moment.date().toString(QStringLiteral("dd/MM/yyyy"));
}

// The look shared by the header, line, totals and notes cards. The card has no parent until it is
// added to a layout.
Card* carte() {
    auto* c = new Card;
    c->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    c->contenu()->setContentsMargins(14, 12, 14, 12);
    c->contenu()->setSpacing(4);
    return c;
}

// Wrapping is set here so that long supplier names, references and notes fold instead of widening
// the page.
StyledLabel* texte(const QString& t, StyledLabel::Role role = StyledLabel::Role::Normal) {
    auto* l = new StyledLabel(t, role);
    l->setWordWrap(true);
    return l;
}
} // namespace

// Text that can't be read as a number becomes -1, so valider() turns away unreadable and negative
// input with the same test.
double ValidationBonAchatDialog::lireMontant(const QString& t) {
    return AffichageDocumentsAchat::lire(t).value_or(-1);
}

// Asks for the initial payment and its method, with the bill's total shown above them. The amount
// starts at 0, which valider() accepts, so a bill can be validated with nothing paid yet.
ValidationBonAchatDialog::ValidationBonAchatDialog(double total, QWidget* parent)
    : FormDialog(QStringLiteral("bill-validation-dialog"),
                 Page::selon("Valider le bon d’achat", "Validate purchase bill"), 440, parent),
      m_champMontant(new TextField), m_mode(new SelectField) {
    auto* totalLabel = new QLabel(QStringLiteral("Total : ") + AffichageDocumentsAchat::montant(total));
    totalLabel->setObjectName(QStringLiteral("bill-validation-total"));
    // Plain text keeps Qt from interpreting the string as rich text.
    totalLabel->setTextFormat(Qt::PlainText);
    corps()->addWidget(totalLabel);
    m_champMontant->setObjectName(QStringLiteral("bill-validation-amount"));
    m_champMontant->setLibelle(Page::selon("Paiement initial", "Initial payment"));
    m_champMontant->setText(QStringLiteral("0"));
    corps()->addWidget(m_champMontant);
    m_mode->setObjectName(QStringLiteral("bill-validation-mode"));
    m_mode->setLibelle(Page::selon("Mode de paiement", "Payment method"));
    QList<QPair<QString, QVariant>> modes;
    for (const QString& code : ModesPaiement::tous())
        if (ModesPaiement::normaliser(code) != ModesPaiement::credit && code != ModesPaiement::mixte)
            modes << qMakePair(ModesPaiement::libelle(code), QVariant(code));
    m_mode->setOptions(modes);
    // Set once the options exist, so that the dialog opens with cash already chosen.
    m_mode->setValeur(ModesPaiement::especes);
    corps()->addWidget(m_mode);
    setBoutons(QStringLiteral("bill-validation-cancel"), Page::selon("Annuler", "Cancel"),
               QStringLiteral("bill-validation-confirm"), Page::selon("Valider", "Validate"));
    validerSurEntree(m_champMontant);
}

QString ValidationBonAchatDialog::mode() const {
    return m_mode->valeur().toString();
}

// A refused amount leaves the dialog open with the text as typed, so the user can correct it.
void ValidationBonAchatDialog::valider() {
    const double m = lireMontant(m_champMontant->text());
    if (m < 0)
        return;
    // Stored before accept(), because the handler connected to the accepted signal asks the dialog
    // for the amount.
    m_montant = m;
    accept();
}

// Builds the frame and both action buttons once; afterwards afficher() only shows, hides or
// disables the buttons and rebuilds the content. The first load comes last, since charger()
// redraws at once and needs these widgets.
DetailBonAchatFournisseurPage::DetailBonAchatFournisseurPage(ServicesPagesDocumentsAchat services,
                                                             qint64 bonId, QWidget* parent)
    : Page(parent), m_services(services), m_id(bonId), m_ouvertureReglement(services.reglement) {
    setObjectName(QStringLiteral("detail-bon-achat-page"));
    // The frame calls back into the page through these lambdas. The menu entries are given as a
    // function, so they can follow the state of the bill at the time they are asked for.
    m_detail = CadreDetailDocumentAchat::construire(
        this, {.prefixe = QStringLiteral("bill"),
               .libellePdf = QStringLiteral("PDF"),
               .pdf = [this] { ouvrirPdf(); },
               .entrees = [this] { return entreesMenu(); },
               .choisir = [this](const QString& valeur) { executerEntree(valeur); },
               .recharger = [this] { charger(); }});
    QVBoxLayout* f = m_detail.colonne;
    m_valider = new ZelvanButton(ZelvanButton::Genre::Plein);
    m_valider->setObjectName(QStringLiteral("bill-validate"));
    m_valider->setIcone(G::Valider);
    connect(m_valider, &QPushButton::clicked, this, &DetailBonAchatFournisseurPage::ouvrirValidation);
    f->addWidget(m_valider);
    m_regler = new ZelvanButton(ZelvanButton::Genre::Plein);
    m_regler->setObjectName(QStringLiteral("bill-settle"));
    m_regler->setIcone(G::Billets);
    connect(m_regler, &QPushButton::clicked, this, &DetailBonAchatFournisseurPage::regler);
    f->addWidget(m_regler);
    f->addStretch(1);
    connectRetranslation();
    charger();
}

// Fixed labels are set here, while texts that depend on the bill are rebuilt by afficher() in the
// new language.
void DetailBonAchatFournisseurPage::retranslate() {
    m_detail.traduire();
    m_valider->setText(selon("Valider le bon d’achat", "Validate purchase bill"));
    m_valider->setAccessibleName(m_valider->text());
    m_regler->setText(selon("Régler", "Settle"));
    m_regler->setAccessibleName(m_regler->text());
    afficher();
}

// Without the document services there is nothing to read and the page state stays as it is.
void DetailBonAchatFournisseurPage::charger() {
    if (!m_services.documents)
        return;
    // Raised before the afficher() at the end of this method, so the page is drawn as loading and
    // not as a bill that wasn't found.
    m_chargement = true;
    BonAchatFournisseurService& service = m_services.documents->bons();
    const qint64 id = m_id;
    // A failed read says why and offers to read again, rather than passing for a bill that
    // does not exist.
    CadreDetailDocumentAchat::lire<BonAchatFournisseurComplet>(
        this, m_services.autorisations, [&service, id] { return service.recuperer(id); }, m_bon,
        m_prixVisibles, m_chargement, m_erreur, [this] { afficher(); }, true);
    afficher();
}

// Each entry pairs a translated label with a fixed key. executerEntree() compares the key, so
// changing the language doesn't affect the action; a new entry needs its key handled there. The
// list is empty unless the loaded bill is a draft.
QList<QPair<QString, QString>> DetailBonAchatFournisseurPage::entreesMenu() const {
    QList<QPair<QString, QString>> entrees;
    if (m_bon && m_bon->bon.estBrouillon()) {
        entrees << qMakePair(selon("Modifier", "Edit"), QStringLiteral("modifier"));
        entrees << qMakePair(selon("Supprimer", "Delete"), QStringLiteral("supprimer"));
    }
    return entrees;
}

void DetailBonAchatFournisseurPage::executerEntree(const QString& valeur) {
    if (valeur == QLatin1String("modifier"))
        ouvrirModification();
    else if (valeur == QLatin1String("supprimer"))
        supprimer();
}

void DetailBonAchatFournisseurPage::ouvrirValidation() {
    // Only a loaded draft can be validated, with no other action running. The test on m_dialogue
    // keeps a second click from opening another dialog over the first.
    if (m_occupe || !m_bon || !m_bon->bon.estBrouillon() || m_dialogue)
        return;
    m_dialogue = new ValidationBonAchatDialog(m_bon->bon.total, this);
    m_dialogue->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the result arrives through this signal, and the method and amount
    // are read while the dialog still exists.
    connect(m_dialogue, &QDialog::accepted, this, [this] {
        if (m_dialogue)
            valider(m_dialogue->mode(), m_dialogue->montant());
    });
    m_dialogue->open();
}

// Validates the bill, then reads it again in the same task, so the page shows the stored result
// without a separate load. Once the bill is no longer a draft, afficher() hides the validate
// button, and shows the settle button if an amount remains.
void DetailBonAchatFournisseurPage::valider(const QString& mode, double montantPaye) {
    if (!m_services.documents)
        return;
    BonAchatFournisseurService& service = m_services.documents->bons();
    const qint64 id = m_id;
    CadreDetailDocumentAchat::executerOccupe<std::optional<BonAchatFournisseurComplet>>(
        this, m_occupe, [this] { afficher(); },
        [&service, id, mode, montantPaye] {
            // Must come before the read below, which would otherwise return the bill as a draft.
            service.validerBonAchatDansTransaction(id, mode, montantPaye);
            return service.recuperer(id);
        },
        [this](const std::optional<BonAchatFournisseurComplet>& bon) {
            m_bon = bon;
            afficher();
        });
}

// Settling needs a debt linked to the bill, the debt service and a connected user who belongs to a
// company. If one of them is absent, the click does nothing.
void DetailBonAchatFournisseurPage::regler() {
    if (m_occupe || !m_bon || !m_bon->bon.detteFournisseurId || !m_services.dettes || !m_services.utilisateur)
        return;
    const auto utilisateur = m_services.utilisateur->utilisateurConnecte();
    if (!utilisateur || !utilisateur->entrepriseId)
        return;
    DetteFournisseurService& dettes = *m_services.dettes;
    const qint64 detteId = *m_bon->bon.detteFournisseurId;
    const qint64 entrepriseId = *utilisateur->entrepriseId;
    // Unlike the company, the establishment isn't required here; it goes to the lookup as the user
    // has it.
    const auto etablissementId = utilisateur->etablissementId;
    BackgroundTask::lancer<std::optional<DetteFournisseur>>(
        this,
        [&dettes, detteId, entrepriseId, etablissementId] {
            // The debt is looked up by its id together with the user's company and establishment,
            // not by id alone.
            return dettes.recupererParId(detteId, entrepriseId, etablissementId);
        },
        [this](const std::optional<DetteFournisseur>& dette) {
            // A lookup that succeeds without finding a debt ends here with its own message; one
            // that throws goes to the error handler below.
            if (!dette) {
                MessageBar::show(this, QStringLiteral("Dette active introuvable pour ce bon d’achat."),
                                 MessageBar::Kind::Error);
                return;
            }
            // The debt payment page is where a settlement is recorded; the bill is read
            // again when it closes.
            if (m_ouvertureReglement)
                m_ouvertureReglement(this, *dette);
        },
        [this](std::exception_ptr erreur) {
            MessageBar::show(this, BackgroundTask::message(erreur), MessageBar::Kind::Error);
        });
}

void DetailBonAchatFournisseurPage::ouvrirModification() {
    if (!m_bon || !m_bon->bon.estBrouillon())
        return;
    OrigineBonAchat origine;
    // Giving the form the bill's id ties it to this bill.
    origine.bonId = m_id;
    Navigator::ouvrirDepuis(
        this, [&] { return new AjouterBonAchatFournisseurPage(m_services, origine); },
        [this](const QVariant&) { charger(); });
}

// The menu offers this entry only for a draft. The busy flag and the redraw are handed to the
// shared helper along with the deletion itself.
void DetailBonAchatFournisseurPage::supprimer() {
    if (!m_services.documents)
        return;
    BonAchatFournisseurService& service = m_services.documents->bons();
    const qint64 id = m_id;
    CadreDetailDocumentAchat::supprimerBrouillon(
        this, m_occupe, [this] { afficher(); }, [&service, id] { service.supprimerBrouillon(id); });
}

void DetailBonAchatFournisseurPage::ouvrirPdf() {
    if (!m_services.documents)
        return;
    BonAchatFournisseurActionsService& actions = m_services.documents->actionsBons();
    const qint64 id = m_id;
    // The id is captured by value, so the preparation of the PDF doesn't depend on the page's
    // fields.
    ActionsPagesDocumentsAchat::ouvrirApercu(this, actions,
                                             [&actions, id] { return actions.preparerPdf(id); });
}

// Collects the non-empty texts of the styled labels in the content area. The total on each line
// card is a plain QLabel, so it isn't part of the result, whereas the amounts in the totals card
// are.
QStringList DetailBonAchatFournisseurPage::textes() const {
    QStringList t;
    const auto parcourir = [&t](const QWidget* racine) {
        for (const StyledLabel* l : racine->findChildren<StyledLabel*>())
            if (!l->text().isEmpty())
                t << l->text();
    };
    parcourir(m_detail.contenuWidget);
    return t;
}

// Can be called in any state: the title, buttons and skeleton are updated first, with or without a
// bill, and the content is then rebuilt from nothing. Pointers to earlier content widgets must not
// be kept across a call.
void DetailBonAchatFournisseurPage::afficher() {
    const bool brouillon = m_bon && m_bon->bon.estBrouillon();
    const bool valide = m_bon && m_bon->bon.estValide();
    m_detail.cadre->setTitle(m_bon ? m_bon->bon.reference : QString());
    m_detail.montrerActions(m_bon.has_value(), brouillon, m_occupe);
    m_valider->setVisible(brouillon);
    m_valider->setEnabled(!m_occupe);
    m_valider->setOccupe(m_occupe);
    // `valide` is false when there is no bill, so the amount is read only when m_bon holds one.
    m_regler->setVisible(valide && m_bon->bon.montantRestant > kTolerance);
    m_detail.squelette->suivre(m_chargement, m_erreur, m_bon.has_value(),
                               selon("Bon d’achat introuvable.", "Purchase bill not found."));
    // Emptied before the test on m_bon, so that cards from an earlier bill don't remain when a
    // later read finds none.
    m_detail.viderContenu();
    if (!m_bon)
        return;
    const BonAchatFournisseur& b = m_bon->bon;
    Card* entete = carte();
    entete->setObjectName(QStringLiteral("bill-header"));
    auto* fournisseur = texte(b.fournisseurNomHistorique);
    fournisseur->setTaille(16, QFont::DemiBold);
    entete->contenu()->addWidget(fournisseur);
    entete->contenu()->addWidget(texte(QStringLiteral("Origine : ") + b.typeOrigine));
    // The order, receipts and due date are optional; their rows are left out when empty instead of
    // showing a label with no value.
    if (!b.commandeFournisseurReference.isEmpty())
        entete->contenu()->addWidget(texte(selon("Commande : ", "Order: ") + b.commandeFournisseurReference));
    if (!m_bon->referencesReceptions.isEmpty())
        entete->contenu()->addWidget(texte(selon("Réceptions : ", "Receipts: ") +
                                           m_bon->referencesReceptions.join(QStringLiteral(", "))));
    entete->contenu()->addWidget(texte(QStringLiteral("Date : ") + date(b.dateAchat)));
    if (b.dateEcheance)
        entete->contenu()->addWidget(texte(selon("Échéance : ", "Due date: ") + date(*b.dateEcheance)));
    entete->contenu()->addWidget(texte(selon("Statut : ", "Status: ") + b.statutDocumentaire));
    entete->contenu()->addWidget(texte(selon("Règlement : ", "Settlement: ") + b.etatReglement));
    m_detail.contenu->addWidget(entete);

    for (int i = 0; i < m_bon->lignes.size(); ++i) {
        const BonAchatFournisseurLigne& l = m_bon->lignes.at(i);
        Card* c = carte();
        // The name follows the position in the bill, starting at bill-line-0.
        c->setObjectName(QStringLiteral("bill-line-%1").arg(i));
        auto* nom = texte(l.nomAffiche());
        nom->setTaille(12, QFont::DemiBold);
        // The detail grows piece by piece: quantity, then unit if there is one, then unit price
        // and discount if prices are visible. Without that right, a quantity of 3 in kg shows no
        // amount at all.
        QString detail = nombre(l.quantite);
        if (!l.uniteHistorique.isEmpty())
            detail += QLatin1Char(' ') + l.uniteHistorique;
        if (m_prixVisibles)
            detail += QStringLiteral(" × ") + montant(l.prixAchatUnitaire) + QStringLiteral("\nRemise : ") +
                      montant(l.remiseLigne);
        auto* textes = new QWidget;
        auto* tl = new QVBoxLayout(textes);
        tl->setContentsMargins(0, 0, 0, 0);
        tl->setSpacing(2);
        tl->addWidget(nom);
        tl->addWidget(texte(detail, StyledLabel::Role::Secondaire));
        if (m_prixVisibles) {
            auto* total = new QLabel(montant(l.totalLigne));
            total->setTextFormat(Qt::PlainText);
            QFont police = total->font();
            police.setBold(true);
            total->setFont(police);
            // Places the text block and the line total in one row; without the price right the
            // text block goes into the card alone.
            c->contenu()->addWidget(new LigneAvecMontant(textes, total));
        } else {
            c->contenu()->addWidget(textes);
        }
        m_detail.contenu->addWidget(c);
    }

    // The whole card depends on the price right, so the initial payment method and the debt number
    // are hidden along with the amounts.
    if (m_prixVisibles) {
        Card* totaux = carte();
        totaux->setObjectName(QStringLiteral("bill-totals"));
        auto* grille = new QGridLayout;
        // Each entry holds a label, an amount and whether the row is bold. The order here is the
        // order on screen, with `r` counting the grid rows from 0.
        const QList<std::tuple<QString, double, bool>> rangees{
            {QStringLiteral("Sous-total"), b.sousTotal, false},
            {QStringLiteral("Remise"), b.remiseGlobale, false},
            {QStringLiteral("Total"), b.total, true},
            {QStringLiteral("Payé"), b.montantPaye, false},
            {QStringLiteral("Restant"), b.montantRestant, true}};
        int r = 0;
        for (const auto& [libelle, valeur, gras] : rangees) {
            auto* gauche = texte(libelle);
            auto* droite = texte(montant(valeur));
            droite->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (gras) {
                gauche->setTaille(11, QFont::Bold);
                droite->setTaille(11, QFont::Bold);
            }
            grille->addWidget(gauche, r, 0);
            grille->addWidget(droite, r, 1);
            ++r;
        }
        totaux->contenu()->addLayout(grille);
        if (!b.modePaiement.isEmpty())
            totaux->contenu()->addWidget(texte(selon("Paiement initial : ", "Initial payment: ") +
                                               ModesPaiement::libelle(b.modePaiement)));
        if (b.detteFournisseurId)
            totaux->contenu()->addWidget(
                texte(selon("Dette créée : #", "Debt created: #") + QString::number(*b.detteFournisseurId)));
        m_detail.contenu->addWidget(totaux);
    }
    // Notes stay outside the price block, so a user who can't see amounts still reads them.
    if (!b.observations.isEmpty()) {
        Card* obs = carte();
        obs->contenu()->addWidget(texte(QStringLiteral("Observations : ") + b.observations));
        m_detail.contenu->addWidget(obs);
    }
}

} // namespace zelvan
