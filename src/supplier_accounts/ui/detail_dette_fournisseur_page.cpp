/*
 * Loads one supplier debt with its payments on a background task and shows them as cards, with
 * actions to change the due date and to open the payment page. charger fills m_dette and
 * m_paiements, construireContenu turns them into widgets, and afficher picks between the circle,
 * the error text and the cards from m_chargement and m_erreur. A saved due date or a payment page
 * that returns true leads back to charger, so the amounts and dates on screen come from a fresh
 * read and are not adjusted locally.
 */
#include "supplier_accounts/ui/detail_dette_fournisseur_page.h"

#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "core/utilisateur_connecte.h"
#include "payments/modes_paiement.h"
#include "supplier_accounts/dette_fournisseur_service.h"
#include "supplier_accounts/ui/paiement_dette_fournisseur_page.h"
#include "ui/background_task.h"
#include "ui/feedback/circular_progress.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/dialogue_date.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;
using P = PermissionsApplication;
// Handed to every carteLignes call on this page, so the cards change together when it does.
constexpr int kLargeurLibelle = 130;

// Brings both reads back from the worker as one result, so the page replaces the debt and its
// payments in the same callback and never draws between the two.
struct Lecture {
    std::optional<DetteFournisseur> dette;
    QList<PaiementDetteFournisseur> paiements;
};
} // namespace

// The debt passed in supplies the id to load and serves as a fallback; it is not drawn at once,
// because m_chargement starts true and the circle stays up until the first load answers.
DetailDetteFournisseurPage::DetailDetteFournisseurPage(ServicesPagesFournisseurs services,
                                                       const DetteFournisseur& dette, QWidget* parent)
    : Page(parent), m_services(services), m_dette(dette) {
    setObjectName(QStringLiteral("detail-dette-fournisseur-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_echeance = m_cadre->addAction(
        QStringLiteral("supplier-debt-due-date"), Glyphes::icone(G::Calendrier, QColor(Qt::white)),
        selon("Modifier l’échéance", "Edit due date"), [this] { modifierEcheance(); });
    m_actualiser = m_cadre->addAction(QStringLiteral("supplier-debt-refresh"),
                                      Glyphes::icone(G::Actualiser, QColor(Qt::white)),
                                      selon("Actualiser", "Refresh"), [this] { charger(); });
    // This right is read once, here, while the right to pay is read again at each afficher.
    m_echeance->setVisible(m_services.autorisations.peut(P::dettesFournisseursModifier));

    // Order matters in this stack: the circle is page 0, the error page 1 and the cards page 2.
    // The error page has no member of its own and afficher selects it by index, so a page inserted
    // before it would show in its place.
    m_pile = new QStackedWidget;
    m_pageChargement = new QWidget;
    auto* vc = new QVBoxLayout(m_pageChargement);
    vc->addStretch(1);
    vc->addWidget(new CircularProgress(40), 0, Qt::AlignHCenter);
    vc->addStretch(1);
    m_pile->addWidget(m_pageChargement);

    auto* pageErreur = new QWidget;
    auto* ve = new QVBoxLayout(pageErreur);
    m_labelErreur = new StyledLabel({}, StyledLabel::Role::Erreur);
    m_labelErreur->setObjectName(QStringLiteral("supplier-debt-error"));
    // The text comes from an exception, and a label left on automatic format would render anything
    // in it that looks like HTML.
    m_labelErreur->setTextFormat(Qt::PlainText);
    m_labelErreur->setAlignment(Qt::AlignCenter);
    m_labelErreur->setWordWrap(true);
    ve->addStretch(1);
    ve->addWidget(m_labelErreur);
    ve->addStretch(1);
    m_pile->addWidget(pageErreur);

    auto* colonne = new CenteredScrollColumn(760);
    colonne->setCentrageVertical(false);
    colonne->setMarges(16, 16);
    m_pageContenu = colonne;
    // construireContenu empties and refills this inner layout, so the scroll column around it is
    // built once and lives as long as the page.
    m_contenu = colonne->colonne();
    m_contenu->setSpacing(12);
    m_pile->addWidget(m_pageContenu);

    m_payer = new ZelvanButton(ZelvanButton::Genre::Plein);
    m_payer->setObjectName(QStringLiteral("supplier-debt-pay"));
    m_payer->setIcone(G::Billets);
    connect(m_payer, &QPushButton::clicked, this, &DetailDetteFournisseurPage::payer);
    m_cadre->setFloatingActionButton(m_payer);

    m_cadre->setBody(m_pile);
    layout->addWidget(m_cadre);
    connectRetranslation();
    // Comes last because charger can fail at once, without a session, and then calls afficher,
    // which uses the stack, the error label and both buttons.
    charger();
}

// Sets every text that depends on the language. The card texts are translated while the cards are
// built, so they have to be rebuilt rather than relabelled.
void DetailDetteFournisseurPage::retranslate() {
    m_cadre->setTitle(selon("Détail de la dette", "Debt details"));
    m_echeance->setToolTip(selon("Modifier l’échéance", "Edit due date"));
    m_echeance->setAccessibleName(m_echeance->toolTip());
    m_actualiser->setToolTip(selon("Actualiser", "Refresh"));
    m_actualiser->setAccessibleName(m_actualiser->toolTip());
    m_payer->setText(selon("Enregistrer un paiement", "Record a payment"));
    m_payer->setAccessibleName(m_payer->text());
    // Before the first answer there is nothing loaded to draw, and in the error state the cards
    // are hidden; the next successful load rebuilds them in the current language.
    if (!m_chargement && !m_erreur)
        construireContenu();
    afficher();
}

// Reads the debt again within the session's company and establishment. m_chargement is never set
// back to true here, so the circle belongs to the first load and later ones replace the cards in
// place.
void DetailDetteFournisseurPage::charger() {
    const std::optional<IdentiteUtilisateur> session = m_services.utilisateur.utilisateurConnecte();
    // Without a company or a debt id there is no query to make. This exit starts no task and
    // leaves m_chargementsTermines alone, so that counter tells only of loads that were launched
    // and answered.
    if (!session || !session->entrepriseId || !m_dette.id) {
        m_chargement = false;
        m_erreur = selon("Aucune session active.", "No active session.");
        afficher();
        return;
    }
    // The worker gets the service by reference and the ids by value, so it reads no member of the
    // page while the UI may be changing them.
    DetteFournisseurService& dettes = m_services.dettes;
    const qint64 id = *m_dette.id;
    const qint64 entrepriseId = *session->entrepriseId;
    const std::optional<qint64> etablissementId = session->etablissementId;
    BackgroundTask::lancer<Lecture>(
        this,
        [&dettes, id, entrepriseId, etablissementId] {
            Lecture l;
            l.dette = dettes.recupererParId(id, entrepriseId, etablissementId);
            l.paiements = dettes.listerPaiements(id, entrepriseId, etablissementId);
            return l;
        },
        [this](const Lecture& l) {
            m_chargement = false;
            ++m_chargementsTermines;
            m_erreur.reset();
            // A debt gone from the context keeps the one shown.
            if (l.dette)
                m_dette = *l.dette;
            // Replaced even when the debt itself was not found: the old debt can then stand above
            // an empty history.
            m_paiements = l.paiements;
            construireContenu();
            afficher();
        },
        [this](std::exception_ptr erreur) {
            m_chargement = false;
            ++m_chargementsTermines;
            // m_dette and m_paiements keep their last values, but the error page covers them until
            // a load succeeds and resets m_erreur.
            m_erreur = BackgroundTask::message(erreur);
            afficher();
        });
}

// Derives the visible state from the members and changes none of them, so it can be called after
// any change. Loading wins over an error, and an error over the cards.
void DetailDetteFournisseurPage::afficher() {
    m_actualiser->setEnabled(!m_chargement);
    if (m_chargement) {
        m_pile->setCurrentWidget(m_pageChargement);
    } else if (m_erreur) {
        m_labelErreur->setText(*m_erreur);
        m_pile->setCurrentIndex(1);
    } else {
        m_pile->setCurrentWidget(m_pageContenu);
    }
    // After a failed reload the button goes away even if the debt is still active, since the
    // amounts it would act on are hidden too.
    m_payer->setVisible(!m_chargement && !m_erreur && m_dette.estActive() &&
                        m_services.autorisations.peut(P::dettesFournisseursPayer));
}

// Throws away all the cards and builds them again from m_dette and m_paiements. Pointers to
// widgets inside m_contenu do not survive a call, which is why none is kept as a member.
void DetailDetteFournisseurPage::construireContenu() {
    // takeAt gives up ownership of the item, and deleting an item does not delete its widget, so
    // both are deleted. The final stretch has no widget; deleting null does nothing. The loop ends
    // when takeAt(0) returns null on an empty layout.
    while (QLayoutItem* item = m_contenu->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const DetteFournisseur& d = m_dette;
    m_contenu->addWidget(AffichageFournisseurs::carteLignes(
        QStringLiteral("supplier-debt-identity"), d.fournisseurNom,
        {{selon("Référence achat", "Purchase reference"), d.achatReference},
         {selon("Référence dette", "Debt reference"), d.reference},
         {QStringLiteral("Date"), AffichageFournisseurs::date(d.dateCreation)},
         {selon("Échéance", "Due date"), d.dateEcheance ? AffichageFournisseurs::date(*d.dateEcheance)
                                                        : selon("Non renseignée", "Not provided")},
         {selon("Statut", "Status"), d.statut},
         {selon("Observation", "Note"),
          d.observation.trimmed().isEmpty() ? selon("Aucune observation", "No notes") : d.observation}},
        kLargeurLibelle));
    m_contenu->addWidget(AffichageFournisseurs::carteLignes(
        QStringLiteral("supplier-debt-amounts"), {},
        {{selon("Montant initial", "Initial amount"), AffichageFournisseurs::montant(d.montantInitial)},
         {selon("Montant payé", "Amount paid"), AffichageFournisseurs::montant(d.montantPaye)},
         {selon("Reste dû", "Amount due"), AffichageFournisseurs::montant(d.resteDu)}},
        kLargeurLibelle));
    auto* titre = new StyledLabel(selon("Historique des paiements", "Payment history"));
    titre->setObjectName(QStringLiteral("supplier-debt-history"));
    titre->setTaille(13, QFont::Bold);
    m_contenu->addWidget(titre);
    if (m_paiements.isEmpty()) {
        auto* vide = AffichageFournisseurs::carteLignes(
            QStringLiteral("supplier-debt-no-payment"),
            selon("Aucun paiement enregistré.", "No payment recorded."), {}, kLargeurLibelle);
        m_contenu->addWidget(vide);
    }
    // Keeps the order of the list as the service returned it. The index goes into the object name,
    // so the first card is supplier-debt-payment-0 and a name follows the position, not a given
    // payment.
    for (int i = 0; i < m_paiements.size(); ++i) {
        const PaiementDetteFournisseur& p = m_paiements.at(i);
        auto* carte = new Card;
        carte->setObjectName(QStringLiteral("supplier-debt-payment-") + QString::number(i));
        carte->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
        carte->contenu()->setContentsMargins(16, 12, 16, 12);
        auto* montant = new StyledLabel(AffichageFournisseurs::montant(p.montant));
        montant->setTaille(13, QFont::Black);
        carte->contenu()->addWidget(montant);
        // Two lines in one label: the payment mode and the date joined by a dot, then the
        // reference after the line break.
        auto* lignes = new StyledLabel(
            ModesPaiement::libellePage(p.modePaiement, Page::francais()) + QStringLiteral(" · ") +
                AffichageFournisseurs::date(p.datePaiement) + QLatin1Char('\n') + p.reference,
            StyledLabel::Role::Secondaire);
        // The reference is data, so it is kept from being read as markup; the line break above
        // also relies on plain text, as rich text would fold it into a space.
        lignes->setTextFormat(Qt::PlainText);
        lignes->setWordWrap(true);
        carte->contenu()->addWidget(lignes);
        m_contenu->addWidget(carte);
    }
    // Takes up the spare height, so that a short history leaves the cards packed at the top.
    m_contenu->addStretch(1);
}

void DetailDetteFournisseurPage::modifierEcheance() {
    const std::optional<IdentiteUtilisateur> session = m_services.utilisateur.utilisateurConnecte();
    if (!session || !session->entrepriseId || !m_dette.id)
        return;
    // A debt without a due date opens the picker on today.
    const QDate initiale = m_dette.dateEcheance ? m_dette.dateEcheance->date() : QDate::currentDate();
    QPointer<DetailDetteFournisseurPage> page(this);
    const std::optional<QDate> jour = DialogueDate::choisir(
        this, initiale, QDate(2000, 1, 1), QDate(2200, 1, 1), selon("Échéance de la dette", "Debt due date"));
    // The page may have been destroyed or left while the picker was open. The pointer is tested
    // before isVisible(), which would otherwise run on a dead object; a cancelled picker gives no
    // date and saves nothing.
    if (!jour || !page || !isVisible())
        return;
    DetteFournisseurService& dettes = m_services.dettes;
    const qint64 id = *m_dette.id;
    const qint64 entrepriseId = *session->entrepriseId;
    const std::optional<qint64> etablissementId = session->etablissementId;
    // The service takes the note along with the date, so the current one is sent back with it.
    const QString observation = m_dette.observation;
    // The picker gives a day but the debt stores a date and time: 5 March becomes the first moment
    // of 5 March in local time.
    const QDateTime echeance = jour->startOfDay();
    BackgroundTask::lancer(
        this,
        [&dettes, echeance, id, entrepriseId, etablissementId, observation] {
            dettes.modifierEcheance(echeance, id, entrepriseId, etablissementId, observation);
        },
        [this] { charger(); },
        [this](std::exception_ptr erreur) { MessageBar::showFailure(this, {}, erreur); });
}

void DetailDetteFournisseurPage::payer() {
    Navigator* navigateur = Navigator::of(this);
    // Checked again at the press, because a debt that is no longer active takes no payment
    // whatever the button showed.
    if (!navigateur || !m_dette.estActive())
        return;
    QPointer<DetailDetteFournisseurPage> page(this);
    // The empty third argument means there is no existing settlement to edit; the settlement page
    // passes its draft there.
    navigateur->push(new PaiementDetteFournisseurPage(m_services.reglements, m_dette, std::nullopt),
                     [page](const QVariant& resultat) {
                         // The guarded pointer covers a page destroyed before the pushed one
                         // closes. A page closed without a result gives a QVariant that reads as
                         // false, so backing out costs no reload.
                         if (page && resultat.toBool())
                             page->charger();
                     });
}

} // namespace zelvan
