/*
 * Builds the form for one payment against a receivable and sends the entry to the service. The
 * constructor lays out the figures and inputs, retranslate fills in their texts, and majEtat shows
 * whether a save is running. A click on the button leads to enregistrer, which checks the entry,
 * copies it into locals, fixes a payment reference and starts the task through m_sauvegarde. The
 * reference is kept in m_tentative between attempts, so a retry of the same entry reaches the
 * service under the same reference.
 */
#include "customers/ui/paiement_creance_page.h"

#include "core/deja_enregistre_exception.h"
#include "core/utilisateur_connecte.h"
#include "customers/creance_client_service.h"
#include "customers/ui/affichage_creances.h"
#include "payments/modes_paiement.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/amount_field.h"
#include "ui/forms/champ_multiligne.h"
#include "ui/forms/enregistrement_formulaire.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/select_field.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;
// Slack for floating-point error when an amount is compared with the rest: with 100 due,
// 100.0000005 passes and 100.00001 is refused.
constexpr double kTolerance = 0.000001;

} // namespace

// The page keeps its own copy of the receivable, so the figures shown and the limit on the amount
// stay those of the moment it was opened. The captions are created empty here and get their text
// in retranslate.
PaiementCreancePage::PaiementCreancePage(CreanceClientService& creances,
                                         const UtilisateurConnecte& utilisateur, const CreanceClient& creance,
                                         QWidget* parent)
    : Page(parent), m_creances(creances), m_utilisateur(utilisateur), m_creance(creance) {
    setObjectName(QStringLiteral("paiement-creance-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    auto* colonne = new CenteredScrollColumn(640);
    colonne->setCentrageVertical(false);
    colonne->setMarges(16, 16);
    auto* f = colonne->colonne();
    f->setSpacing(14);

    auto* carte = new Card;
    carte->setObjectName(QStringLiteral("receivable-payment-summary"));
    carte->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    carte->contenu()->setContentsMargins(16, 14, 16, 14);
    auto* grille = new QGridLayout;
    grille->setHorizontalSpacing(12);
    grille->setVerticalSpacing(10);
    // Adds one caption and value row. The caption pointer is taken by reference so that the
    // matching member is set for retranslate; the value label is not kept, and is reachable only
    // by its object name.
    const auto ligne = [&](int rang, StyledLabel*& libelle, const char* nom, const QString& valeur,
                           bool fort) {
        libelle = new StyledLabel({}, StyledLabel::Role::Secondaire);
        grille->addWidget(libelle, rang, 0);
        // Stored texts show as plain text.
        auto* v = new StyledLabel(valeur, fort ? StyledLabel::Role::Primaire : StyledLabel::Role::Normal);
        v->setTextFormat(Qt::PlainText);
        v->setObjectName(QString::fromLatin1(nom));
        v->setTaille(fort ? 13 : 11, fort ? QFont::Black : QFont::Bold);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grille->addWidget(v, rang, 1);
    };
    ligne(0, m_libelleReference, "receivable-payment-reference", creance.reference, false);
    ligne(1, m_libelleInitial, "receivable-payment-initial",
          AffichageCreances::montant(creance.montantInitial), false);
    ligne(2, m_libellePaye, "receivable-payment-paid", AffichageCreances::montant(creance.montantPaye),
          false);
    ligne(3, m_libelleReste, "receivable-payment-due", AffichageCreances::montant(creance.resteDu), true);
    grille->setColumnStretch(0, 1);
    carte->contenu()->addLayout(grille);
    f->addWidget(carte);

    m_montant = new AmountField;
    m_montant->setObjectName(QStringLiteral("receivable-payment-amount"));
    m_montant->setIconeDebut(G::Billets);
    m_montant->setSuffixe(QStringLiteral("FCFA"));
    m_montant->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The rule outlives the constructor, so it captures a plain copy of the number and not the
    // reference parameter.
    const double reste = creance.resteDu;
    m_montant->setRegle([reste](const QString& texte) { return erreurMontant(texte, reste); });
    // The exact rest: a rounded one could exceed it and be refused by its own check.
    m_montant->setText(AffichageCreances::montantSaisi(creance.resteDu));
    f->addWidget(m_montant);

    m_mode = new SelectField;
    m_mode->setObjectName(QStringLiteral("receivable-payment-mode"));
    f->addWidget(m_mode);

    m_observation = new ChampMultiligne(3);
    m_observation->setObjectName(QStringLiteral("receivable-payment-note"));
    f->addWidget(m_observation);

    m_bouton = new PrimaryButton;
    m_bouton->setObjectName(QStringLiteral("receivable-payment-save"));
    m_bouton->setMinimumHeight(52);
    m_bouton->setIcone(G::Valider);
    connect(m_bouton, &QPushButton::clicked, this, &PaiementCreancePage::enregistrer);
    f->addWidget(m_bouton);
    f->addStretch(1);
    // Created once the button exists, as it takes the button by reference. Until this line
    // m_sauvegarde is null, which enCours allows for.
    m_sauvegarde = std::make_unique<EnregistrementFormulaire>(*this, *m_bouton, [this] { majEtat(); });

    m_cadre->setBody(colonne);
    layout->addWidget(m_cadre);
    connectRetranslation();
    m_mode->setValeur(ModesPaiement::especes);
    majEtat();
    // The zero timer puts the focus off until control is back in the event loop, after
    // construction. The line edit is the timer's context, so nothing is called if it has been
    // destroyed by then.
    QTimer::singleShot(0, m_montant->lineEdit(), [edit = m_montant->lineEdit()] { edit->setFocus(); });
}

// Defined here because the unique_ptr needs the complete EnregistrementFormulaire to delete it,
// and the header only declares that class.
PaiementCreancePage::~PaiementCreancePage() = default;

// Reads as false while m_sauvegarde is still null, so majEtat can be called during construction.
bool PaiementCreancePage::enCours() const {
    return m_sauvegarde && m_sauvegarde->enCours();
}

// Filters the full list and keeps its order, so a mode added to ModesPaiement::tous is offered
// here too unless it is excluded in this test.
QStringList PaiementCreancePage::modesProposes() {
    QStringList modes;
    for (const QString& code : ModesPaiement::tous())
        if (code != ModesPaiement::credit && code != ModesPaiement::mixte)
            modes << code;
    return modes;
}

QString PaiementCreancePage::erreurMontant(const QString& texte, double resteDu) {
    const auto montant = AmountField::lire(texte);
    // Written as a negated comparison so that NaN is refused along with zero and negative amounts.
    if (!montant || !(*montant > 0.0))
        return selon("Saisissez un montant strictement positif.", "Enter a strictly positive amount.");
    // With 1500 due, an amount of 1500 falls through to the empty result, while 1501 gets this
    // message.
    if (*montant > resteDu + kTolerance)
        return selon("Le paiement dépasse le reste dû.", "The payment exceeds the balance due.");
    return {};
}

void PaiementCreancePage::retranslate() {
    m_cadre->setTitle(selon("Enregistrer un paiement", "Record a payment"));
    m_libelleReference->setText(selon("Référence", "Reference"));
    m_libelleInitial->setText(selon("Montant initial", "Initial amount"));
    m_libellePaye->setText(selon("Montant payé", "Amount paid"));
    m_libelleReste->setText(selon("Reste dû", "Amount due"));
    m_montant->setLibelle(selon("Montant du paiement *", "Payment amount *"));
    // Each option pairs a translated label with its untranslated code. enregistrer reads the code
    // back, so what reaches the service does not depend on the language.
    QList<QPair<QString, QVariant>> modes;
    for (const QString& code : modesProposes())
        modes << qMakePair(ModesPaiement::libellePage(code, Page::francais()), QVariant(code));
    m_mode->setOptions(modes);
    m_mode->setLibelle(selon("Mode de paiement", "Payment method") + QStringLiteral(" *"));
    m_observation->setLibelle(selon("Observation", "Note"));
    // An error already on display is checked again so that its message is built in the new
    // language. A field without an error is left alone, so that a language change does not raise
    // one by itself.
    if (!m_montant->erreur().isEmpty())
        m_montant->valider();
    majEtat();
}

// Runs at construction, on a language change and as the callback given to m_sauvegarde, so it
// derives everything from enCours and keeps no state of its own.
void PaiementCreancePage::majEtat() {
    const bool occupe = enCours();
    m_mode->setEnabled(!occupe);
    m_observation->setEnabled(!occupe);
    m_bouton->setText(occupe ? selon("Enregistrement…", "Saving…")
                             : selon("Valider le paiement", "Validate payment"));
    m_bouton->setAccessibleName(m_bouton->text());
}

void PaiementCreancePage::enregistrer() {
    // The method is public and can be called without the button, so a call during a running save
    // is dropped here.
    if (enCours())
        return;
    if (!m_montant->valider())
        return;
    // The id is optional and is dereferenced just below, so a receivable without one must stop
    // here, as must a missing user.
    if (!m_utilisateur.utilisateurConnecte() || !m_creance.id) {
        MessageBar::show(this, selon("Aucune session active.", "No active session."),
                         MessageBar::Kind::Error);
        return;
    }
    // The task works on these copies and on the service reference, never on the page or its
    // widgets. The service must therefore outlive the task.
    CreanceClientService& service = m_creances;
    const qint64 id = *m_creance.id;
    const qint64 entrepriseId = m_creance.entrepriseId;
    const std::optional<qint64> etablissementId = m_creance.etablissementId;
    const QString mode = m_mode->valeur().toString();
    const QString observation = m_observation->text();
    const double montant = AmountField::lire(m_montant->text()).value_or(0.0);
    // A new reference is drawn when there is no earlier attempt or when the mode, note or amount
    // differs from it. If 500 in cash fails and is sent again unchanged, the reference stays;
    // changing it to 600 draws another. Only the last entry is remembered, so going back to 500
    // afterwards draws a third.
    if (!m_tentative || m_tentative->mode != mode || m_tentative->observation != observation ||
        m_tentative->montant != montant)
        m_tentative = TentativePaiement{mode, observation, montant, service.nouvelleReferencePaiement()};
    const QString reference = m_tentative->reference;
    // Whether the answer is a payment an earlier attempt had stored.
    m_sauvegarde->lancerEnTache<bool>(
        [&service, id, entrepriseId, etablissementId, mode, observation, montant, reference] {
            // Only the exception for a payment already stored is turned into an answer, as it
            // means that the money is recorded. Any other exception leaves the lambda and is not
            // treated as success.
            try {
                service.enregistrerPaiement(id, entrepriseId, etablissementId, mode, observation, montant,
                                            reference);
                return false;
            } catch (const PaiementDejaEnregistreException<PaiementCreance>&) {
                return true;
            }
        },
        [this](const bool& deja) -> EnregistrementFormulaire::Issue {
            // Both answers end with the same true result; a payment stored by an earlier attempt
            // only adds a message saying so.
            if (deja)
                MessageBar::show(this,
                                 selon(PaiementDejaEnregistreException<PaiementCreance>::message(),
                                       PaiementDejaEnregistreException<PaiementCreance>::messageAnglais()),
                                 MessageBar::Kind::Success);
            return QVariant(true);
        },
        selon("Paiement impossible : ", "Payment failed: "));
}

} // namespace zelvan
