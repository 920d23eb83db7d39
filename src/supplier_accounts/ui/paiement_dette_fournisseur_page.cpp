/*
 * Collects the amount, reference, mode and note of a payment on one supplier debt, and saves them
 * as a new draft or over an existing one. The amount rule is a static check shared by the field
 * and by tests of a text outside the form, and saving goes no further until the field accepts its
 * text. The values are then copied out of the widgets and handed to a task run by the save helper,
 * whose state also drives the button text and the mode field. Success yields true as the result of
 * the page.
 */
#include "supplier_accounts/ui/paiement_dette_fournisseur_page.h"

#include "payments/modes_paiement.h"
#include "supplier_accounts/reglement_fournisseur_service.h"
#include "supplier_accounts/ui/affichage_fournisseurs.h"
#include "ui/forms/amount_field.h"
#include "ui/forms/champ_multiligne.h"
#include "ui/forms/enregistrement_formulaire.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/select_field.h"
#include "ui/forms/text_field.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;
// Slack for binary rounding when an amount is compared with the rest due: 0.1 + 0.2 comes out
// slightly above 0.3 and would otherwise be refused against it.
constexpr double kTolerance = 0.000001;
} // namespace

PaiementDetteFournisseurPage::PaiementDetteFournisseurPage(ReglementFournisseurService& reglements,
                                                           const DetteFournisseur& dette,
                                                           std::optional<ReglementFournisseur> reglement,
                                                           QWidget* parent)
    : Page(parent), m_reglements(reglements), m_dette(dette), m_reglement(std::move(reglement)) {
    setObjectName(QStringLiteral("paiement-dette-fournisseur-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    auto* colonne = new CenteredScrollColumn(640);
    colonne->setCentrageVertical(false);
    colonne->setMarges(16, 16);
    auto* f = colonne->colonne();
    f->setSpacing(14);

    auto* carte = new Card;
    carte->setObjectName(QStringLiteral("supplier-payment-summary"));
    carte->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    carte->contenu()->setContentsMargins(16, 14, 16, 14);
    carte->contenu()->setSpacing(6);
    // Stored names and references show as plain text.
    m_fournisseur = new StyledLabel(dette.fournisseurNom);
    m_fournisseur->setObjectName(QStringLiteral("supplier-payment-supplier"));
    m_fournisseur->setTextFormat(Qt::PlainText);
    m_fournisseur->setTaille(14, QFont::Black);
    m_fournisseur->setWordWrap(true);
    carte->contenu()->addWidget(m_fournisseur);
    m_details = new StyledLabel({}, StyledLabel::Role::Secondaire);
    m_details->setObjectName(QStringLiteral("supplier-payment-details"));
    m_details->setTextFormat(Qt::PlainText);
    m_details->setWordWrap(true);
    carte->contenu()->addWidget(m_details);
    f->addWidget(carte);

    m_montant = new AmountField;
    m_montant->setObjectName(QStringLiteral("supplier-payment-amount"));
    m_montant->setIconeDebut(G::Billets);
    m_montant->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Taken by value for the rule below, which outlives the constructor's `dette` parameter.
    const double reste = dette.resteDu;
    m_montant->setRegle([reste](const QString& texte) { return erreurMontant(texte, reste); });
    // An edited draft starts from its own amount, a new one from the whole rest due. The rule
    // checks both against the rest held by the debt passed in.
    m_montant->setText(
        AffichageFournisseurs::montantSaisi(m_reglement ? m_reglement->montant : dette.resteDu));
    f->addWidget(m_montant);

    m_reference = new TextField;
    m_reference->setObjectName(QStringLiteral("supplier-payment-transaction"));
    m_reference->setText(m_reglement ? m_reglement->referencePaiement : QString());
    f->addWidget(m_reference);

    m_mode = new SelectField;
    m_mode->setObjectName(QStringLiteral("supplier-payment-mode"));
    f->addWidget(m_mode);

    m_observation = new ChampMultiligne(3);
    m_observation->setObjectName(QStringLiteral("supplier-payment-note"));
    m_observation->setText(m_reglement ? m_reglement->observations : QString());
    f->addWidget(m_observation);

    m_bouton = new PrimaryButton;
    m_bouton->setObjectName(QStringLiteral("supplier-payment-save"));
    m_bouton->setMinimumHeight(52);
    m_bouton->setIcone(G::Valider);
    connect(m_bouton, &QPushButton::clicked, this, &PaiementDetteFournisseurPage::enregistrer);
    f->addWidget(m_bouton);
    f->addStretch(1);
    // The helper takes the button by reference, so it is created after it; its callback goes back
    // to majEtat() to refresh the controls.
    m_sauvegarde = std::make_unique<EnregistrementFormulaire>(*this, *m_bouton, [this] { majEtat(); });

    m_cadre->setBody(colonne);
    layout->addWidget(m_cadre);
    connectRetranslation();
    // Set after connectRetranslation() because the options come from retranslate(). A new
    // settlement starts on cash.
    m_mode->setValeur(m_reglement ? m_reglement->modePaiement : ModesPaiement::especes);
    majEtat();
    // The zero delay puts the focus request off until control returns to the event loop. With the
    // line edit as context object, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, m_montant->lineEdit(), [edit = m_montant->lineEdit()] { edit->setFocus(); });
}

// Defined here and not in the header, where EnregistrementFormulaire is only declared: the
// unique_ptr needs the full type to delete it.
PaiementDetteFournisseurPage::~PaiementDetteFournisseurPage() = default;

bool PaiementDetteFournisseurPage::enCours() const {
    // The null test lets majEtat() run before the constructor has created the helper.
    return m_sauvegarde && m_sauvegarde->enCours();
}

QStringList PaiementDetteFournisseurPage::modesProposes() {
    QStringList modes;
    // Credit and mixed payment are skipped; the other modes keep the order in which tous() gives
    // them.
    for (const QString& code : ModesPaiement::tous())
        if (code != ModesPaiement::credit && code != ModesPaiement::mixte)
            modes << code;
    return modes;
}

std::optional<double> PaiementDetteFournisseurPage::lireMontant(const QString& texte) {
    bool ok = false;
    // " 12,5 " reads as 12.5. Commas are taken as decimal marks, not as thousands separators, so
    // "1,234.5" becomes "1.234.5" and is refused.
    const double valeur = texte.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok || !std::isfinite(valeur))
        return std::nullopt;
    return valeur;
}

QString PaiementDetteFournisseurPage::erreurMontant(const QString& texte, double resteDu) {
    const std::optional<double> montant = lireMontant(texte);
    // An unreadable text, zero and a negative amount share the same message.
    if (!montant || !(*montant > 0.0))
        return selon("Saisissez un montant positif.", "Enter a positive amount.");
    // With 100 due, 100.0000005 passes and 100.01 is refused.
    if (*montant > resteDu + kTolerance)
        return selon("Le paiement dépasse le reste dû.", "The payment exceeds the amount due.");
    return {};
}

void PaiementDetteFournisseurPage::retranslate() {
    m_cadre->setTitle(m_reglement ? selon("Modifier le règlement", "Edit settlement")
                                  : selon("Nouveau règlement", "New settlement"));
    m_details->setText(selon("Achat ", "Purchase ") + m_dette.achatReference + QLatin1Char('\n') +
                       selon("Reste dû : ", "Amount due: ") +
                       AffichageFournisseurs::montant(m_dette.resteDu));
    m_montant->setLibelle(selon("Montant du paiement", "Payment amount"));
    m_reference->setLibelle(
        selon("Référence de transaction (facultative)", "Transaction reference (optional)"));
    QList<QPair<QString, QVariant>> modes;
    for (const QString& code : modesProposes())
        modes << qMakePair(ModesPaiement::libellePage(code, Page::francais()), QVariant(code));
    // The choice is read before the options are replaced and put back afterwards, so that a change
    // of language does not lose it. It is not valid as long as no mode has been set.
    const QVariant choisi = m_mode->valeur();
    m_mode->setOptions(modes);
    if (choisi.isValid())
        m_mode->setValeur(choisi);
    m_mode->setLibelle(selon("Mode de paiement", "Payment method"));
    m_observation->setLibelle(selon("Observation (facultative)", "Note (optional)"));
    // Checks again only when a message is already on show, to put it in the new language; an
    // untouched field does not gain an error from a change of language.
    if (!m_montant->erreur().isEmpty())
        m_montant->valider();
    majEtat();
}

void PaiementDetteFournisseurPage::majEtat() {
    // Runs at construction, on a change of language and when the save helper calls back, so the
    // texts and the enabled state are derived afresh from enCours() each time.
    const bool occupe = enCours();
    m_mode->setEnabled(!occupe);
    m_bouton->setText(occupe ? selon("Enregistrement…", "Saving…")
                             : selon("Enregistrer le brouillon", "Save draft"));
    m_bouton->setAccessibleName(m_bouton->text());
}

void PaiementDetteFournisseurPage::enregistrer() {
    // A second click during a save does nothing. valider() comes before the values are read, and a
    // debt without an id has nothing to attach a draft to.
    if (enCours() || !m_montant->valider() || !m_dette.id)
        return;
    // The values are copied out of the widgets here, so that the task below works without touching
    // the form.
    ReglementFournisseurService& service = m_reglements;
    const qint64 detteId = *m_dette.id;
    const std::optional<qint64> brouillon = m_reglement ? m_reglement->id : std::nullopt;
    // The presence of a settlement, not of its id, decides between editing and creating, so an
    // edit cannot end up creating a second draft.
    const bool edition = m_reglement.has_value();
    const QString mode = m_mode->valeur().toString();
    const QString observation = m_observation->text();
    const QString reference = m_reference->text();
    // The field's rule reads the text with the same lireMontant(), so an accepted text has a value
    // here.
    const double montant = lireMontant(m_montant->text()).value_or(0.0);
    // The task's own result carries no detail, since a failure comes out as an exception. The
    // second function turns success into the true that the debt list tests before it reloads.
    m_sauvegarde->lancerEnTache<bool>(
        [&service, detteId, brouillon, edition, mode, observation, reference, montant] {
            if (edition)
                service.modifierBrouillon(brouillon.value_or(0), mode, observation, reference, montant);
            else
                service.creerBrouillonDepuisDette(detteId, mode, observation, reference, montant);
            return true;
        },
        [](const bool&) -> EnregistrementFormulaire::Issue { return QVariant(true); });
}

} // namespace zelvan
