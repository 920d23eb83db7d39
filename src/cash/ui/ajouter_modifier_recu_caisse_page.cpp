/*
 * Builds the form that creates a cash receipt draft or edits an existing one, according to whether
 * a receipt was passed in. m_type holds the direction, inflow or outflow, and decides the motives
 * offered, the label of the person's name and whether the balance limits the amount. The register
 * balance is read in the background when the form opens; its value or the refusal is kept for the
 * balance card and the amount check. enregistrer validates the amount, gathers the fields and
 * saves through a background task.
 */
#include "cash/ui/ajouter_modifier_recu_caisse_page.h"

#include "cash/motifs_recu_caisse.h"
#include "cash/recu_caisse_service.h"
#include "cash/ui/affichage_recus.h"
#include "payments/modes_paiement.h"
#include "ui/background_task.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/amount_field.h"
#include "ui/forms/champ_multiligne.h"
#include "ui/forms/enregistrement_formulaire.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/select_field.h"
#include "ui/forms/text_field.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/icon_view.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;

} // namespace

// The receipt is copied into m_recu, so later changes to the caller's object do not reach the
// form. The service is kept by reference and must outlive the page. Stored values are put into the
// fields only after the type is settled and the translation is connected.
AjouterModifierRecuCaissePage::AjouterModifierRecuCaissePage(RecuCaisseService& recus,
                                                             const std::optional<RecuCaisse>& recu,
                                                             QWidget* parent)
    : Page(parent), m_recus(recus), m_recu(recu) {
    setObjectName(QStringLiteral("recu-caisse-form-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    auto* colonne = new CenteredScrollColumn(640);
    colonne->setCentrageVertical(false);
    colonne->setMarges(20, 20);
    auto* f = colonne->colonne();
    f->setSpacing(14);

    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    // The two buttons work as one switch: the filled one is the current type. These initial looks
    // are replaced by majEtat, which derives them from m_type.
    m_entree = new ZelvanButton(ZelvanButton::Genre::Plein);
    m_entree->setObjectName(QStringLiteral("receipt-form-type-in"));
    m_entree->setIcone(G::FlecheEntreeDiagonale);
    m_sortie = new ZelvanButton(ZelvanButton::Genre::Contour);
    m_sortie->setObjectName(QStringLiteral("receipt-form-type-out"));
    m_sortie->setIcone(G::FlecheSortieDiagonale);
    connect(m_entree, &QPushButton::clicked, this, [this] { choisirType(RecuCaisse::entree); });
    connect(m_sortie, &QPushButton::clicked, this, [this] { choisirType(RecuCaisse::sortie); });
    segments->addWidget(m_entree, 1);
    segments->addWidget(m_sortie, 1);
    f->addLayout(segments);

    m_carteSolde = new Card;
    m_carteSolde->setObjectName(QStringLiteral("receipt-form-balance"));
    m_carteSolde->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    m_carteSolde->contenu()->setContentsMargins(14, 12, 14, 12);
    auto* ligne = new QHBoxLayout;
    auto* icone = new IconView(G::Caisse, 28);
    icone->setCouleur(QColor::fromRgb(ModuleTheme::primary));
    ligne->addWidget(icone, 0, Qt::AlignVCenter);
    auto* textes = new QVBoxLayout;
    m_titreSolde = new StyledLabel;
    m_titreSolde->setTaille(12, QFont::DemiBold);
    m_texteSolde = new StyledLabel({}, StyledLabel::Role::Secondaire);
    m_texteSolde->setObjectName(QStringLiteral("receipt-form-balance-text"));
    textes->addWidget(m_titreSolde);
    textes->addWidget(m_texteSolde);
    ligne->addLayout(textes, 1);
    m_carteSolde->contenu()->addLayout(ligne);
    f->addWidget(m_carteSolde);

    m_montant = new AmountField;
    m_montant->setObjectName(QStringLiteral("receipt-form-amount"));
    m_montant->setIconeDebut(G::Billets);
    m_montant->setSuffixe(QStringLiteral("FCFA"));
    m_montant->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The whole text must match, so letters, spaces and a minus sign cannot be typed. The empty
    // text and oddities such as "1,,2" do match, which leaves the final word to erreurMontant. The
    // field is the validator's parent and deletes it.
    m_montant->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), m_montant));
    // The rule captures the page because the verdict depends on the type, the mode and the
    // balance, not on the text alone.
    m_montant->setRegle([this](const QString& texte) { return erreurMontant(texte); });
    f->addWidget(m_montant);
    m_motif = new SelectField;
    m_motif->setObjectName(QStringLiteral("receipt-form-reason"));
    f->addWidget(m_motif);
    m_mode = new SelectField;
    m_mode->setObjectName(QStringLiteral("receipt-form-mode"));
    // A change of mode can show or hide the balance card, so the state is refreshed at once.
    connect(m_mode, &SelectField::valeurChoisie, this, [this] { majEtat(); });
    f->addWidget(m_mode);
    m_description = new ChampMultiligne(2);
    m_description->setObjectName(QStringLiteral("receipt-form-description"));
    f->addWidget(m_description);
    m_nom = new TextField;
    m_nom->setObjectName(QStringLiteral("receipt-form-person"));
    m_nom->setIconeDebut(G::Personne);
    f->addWidget(m_nom);
    m_telephone = new TextField;
    m_telephone->setObjectName(QStringLiteral("receipt-form-phone"));
    m_telephone->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    f->addWidget(m_telephone);
    m_piece = new TextField;
    m_piece->setObjectName(QStringLiteral("receipt-form-document"));
    f->addWidget(m_piece);
    m_observations = new ChampMultiligne(3);
    m_observations->setObjectName(QStringLiteral("receipt-form-notes"));
    f->addWidget(m_observations);
    m_bouton = new PrimaryButton;
    m_bouton->setObjectName(QStringLiteral("receipt-form-save"));
    m_bouton->setMinimumHeight(52);
    m_bouton->setIcone(G::Enregistrer);
    connect(m_bouton, &QPushButton::clicked, this, &AjouterModifierRecuCaissePage::enregistrer);
    f->addWidget(m_bouton);
    f->addStretch(1);
    // Takes the button by reference, so it comes after it. It is given majEtat as its callback,
    // which locks the type buttons while a save is running.
    m_sauvegarde = std::make_unique<EnregistrementFormulaire>(*this, *m_bouton, [this] { majEtat(); });

    m_cadre->setBody(colonne);
    layout->addWidget(m_cadre);
    // Settled before the translation is connected, because retranslate picks the list of motives
    // from m_type. A stored type other than the outflow one is opened as an inflow.
    if (m_recu)
        m_type = m_recu->typeRecu == RecuCaisse::sortie ? RecuCaisse::sortie : RecuCaisse::entree;
    connectRetranslation();
    if (m_recu) {
        m_motif->setValeur(m_recu->motif);
        // A blank stored mode is cash, as the drawer counts it.
        m_mode->setValeur(m_recu->modeEffectif());
        // The amount is set as a number, leaving its written form to the field.
        m_montant->setValeur(m_recu->montant);
        m_description->setText(m_recu->description);
        m_nom->setText(m_recu->nomRemettantOuBeneficiaire);
        m_telephone->setText(m_recu->telephone);
        m_piece->setText(m_recu->numeroPiece);
        m_observations->setText(m_recu->observations);
    } else {
        // A new receipt starts with the first motive of its type. The list must not be empty,
        // since first() has no value to give then.
        m_motif->setValeur(MotifsRecuCaisse::pour(m_type).first());
        m_mode->setValeur(ModesPaiement::especes);
    }
    majEtat();
    // Comes last because its callbacks refresh widgets through majEtat, which needs them all
    // built.
    chargerSolde();
}

// The unique_ptr member needs the complete type of the save helper, which is included here.
AjouterModifierRecuCaissePage::~AjouterModifierRecuCaissePage() = default;

// Reads the balance without blocking the form, which stays usable meanwhile. The work captures the
// service alone; the page's members are touched in the two callbacks.
void AjouterModifierRecuCaissePage::chargerSolde() {
    RecuCaisseService& service = m_recus;
    BackgroundTask::lancer<double>(
        this, [&service] { return service.verifierSoldeDisponible(); },
        [this](const double& solde) {
            m_solde = solde;
            // A balance and a refusal exclude each other on the card, so a successful read clears
            // the older message.
            m_refusSolde.clear();
            majEtat();
        },
        [this](std::exception_ptr erreur) {
            // The message is stored as well as shown, because the bar is passing while the card
            // must go on explaining why no balance appears.
            m_refusSolde = BackgroundTask::message(erreur);
            majEtat();
            MessageBar::show(this, m_refusSolde, MessageBar::Kind::Error);
        });
}

// The balance card and the amount limit both ask this one question, so the limit applies to the
// same modes for which the card is visible.
bool AjouterModifierRecuCaissePage::modeDeCaisse() const {
    return ModesPaiement::alimenteCaissePhysique(m_mode->valeur().toString());
}

// A readable, positive amount is required first. The balance then limits an outflow paid in a mode
// that touches the drawer: with 10000 available, 10000 passes and 10001 is refused. Inflows and
// other modes have no upper limit here.
QString AjouterModifierRecuCaissePage::erreurMontant(const QString& texte) const {
    const auto montant = AmountField::lire(texte);
    if (!montant || *montant <= 0.0)
        return selon("Saisissez un montant supérieur à zéro.", "Enter an amount greater than zero.");
    // m_solde is empty until the balance has been read, and no limit can be applied before then.
    // The test on it must precede the dereference. It holds the balance as last read, not one
    // fetched for this check.
    if (m_type == RecuCaisse::sortie && modeDeCaisse() && m_solde && *montant > *m_solde)
        return selon("Le solde disponible est insuffisant.", "The available balance is insufficient.");
    return {};
}

// Each type has its own motives, so a real change replaces the options and selects the first of
// the new list; a motive of the former type would not belong there.
void AjouterModifierRecuCaissePage::choisirType(const QString& type) {
    // Clicking the current type again must not reset the motive the user has already chosen.
    if (type == m_type)
        return;
    m_type = type;
    QList<QPair<QString, QVariant>> motifs;
    for (const QString& motif : MotifsRecuCaisse::pour(m_type))
        motifs << qMakePair(MotifsRecuCaisse::libelle(motif, Page::francais()), QVariant(motif));
    m_motif->setOptions(motifs);
    m_motif->setValeur(MotifsRecuCaisse::pour(m_type).first());
    majEtat();
}

// The options are rebuilt with labels in the current language over unchanged codes. The type
// decides which motives are listed, so m_type must be up to date when this runs.
void AjouterModifierRecuCaissePage::retranslate() {
    m_cadre->setTitle(m_recu ? selon("Modifier le reçu", "Edit receipt")
                             : selon("Nouveau reçu", "New receipt"));
    m_entree->setText(selon("Entrée", "Inflow"));
    m_sortie->setText(selon("Sortie", "Outflow"));
    m_montant->setLibelle(selon("Montant *", "Amount *"));
    QList<QPair<QString, QVariant>> motifs;
    for (const QString& motif : MotifsRecuCaisse::pour(m_type))
        motifs << qMakePair(MotifsRecuCaisse::libelle(motif, Page::francais()), QVariant(motif));
    // A stored motive outside the lists stays choosable as it is.
    if (m_recu && !MotifsRecuCaisse::pour(m_type).contains(m_recu->motif))
        motifs << qMakePair(m_recu->motif, QVariant(m_recu->motif));
    m_motif->setOptions(motifs);
    m_motif->setLibelle(selon("Motif obligatoire", "Required reason"));
    QList<QPair<QString, QVariant>> modes;
    // Credit is skipped, so it is not offered as a mode for a receipt; the others keep the order
    // of tous().
    for (const QString& mode : ModesPaiement::tous())
        if (mode != ModesPaiement::credit)
            modes << qMakePair(ModesPaiement::libellePage(mode, Page::francais()), QVariant(mode));
    m_mode->setOptions(modes);
    m_mode->setLibelle(selon("Mode de paiement", "Payment method"));
    m_description->setLibelle(QStringLiteral("Description"));
    m_telephone->setLibelle(selon("Téléphone", "Phone"));
    m_piece->setLibelle(selon("Numéro de pièce", "Document number"));
    m_observations->setLibelle(QStringLiteral("Observations"));
    m_bouton->setText(selon("Enregistrer le brouillon", "Save draft"));
    m_bouton->setAccessibleName(m_bouton->text());
    // The name label and the balance card depend on the type or the balance as well as on the
    // language. Without this call they would stay in the former language.
    majEtat();
}

// Recomputes the display from m_type, the mode, the balance and the save state. It changes none of
// them, so calling it again is harmless.
void AjouterModifierRecuCaissePage::majEtat() {
    const bool entree = m_type == RecuCaisse::entree;
    m_entree->setGenre(entree ? ZelvanButton::Genre::Plein : ZelvanButton::Genre::Contour);
    m_sortie->setGenre(entree ? ZelvanButton::Genre::Contour : ZelvanButton::Genre::Plein);
    m_entree->setAccessibleName(m_entree->text());
    m_sortie->setAccessibleName(m_sortie->text());
    // The same field names who hands over the money on an inflow and who receives it on an
    // outflow.
    m_nom->setLibelle(entree ? selon("Nom du remettant", "Payer name")
                             : selon("Nom du bénéficiaire", "Beneficiary name"));
    m_carteSolde->setVisible(modeDeCaisse());
    // The card says what is known: the register is open only once its balance has been read.
    m_titreSolde->setText(m_solde                   ? selon("Caisse ouverte", "Register open")
                          : !m_refusSolde.isEmpty() ? selon("Caisse indisponible", "Register unavailable")
                                                    : selon("Caisse", "Register"));
    // Follows the same three cases as the title, in the same order: a known balance comes first,
    // then a refusal with its reason, and otherwise the check is still running. Keep the two
    // expressions in step, or the title and the text could contradict each other.
    m_texteSolde->setText(m_solde ? selon("Solde disponible : ", "Available balance: ") +
                                        DisplayFormats::montant(*m_solde)
                          : !m_refusSolde.isEmpty() ? m_refusSolde
                                                    : selon("Vérification en cours", "Checking in progress"));
    // The helper may not exist yet: the mode field is connected to this method before the
    // constructor creates it.
    const bool occupe = m_sauvegarde && m_sauvegarde->enCours();
    m_entree->setEnabled(!occupe);
    m_sortie->setEnabled(!occupe);
}

// The same path serves a new draft and an edited one; the identifier alone tells them apart at the
// end. An invalid amount stops it before anything is sent, the field having been given its message
// by valider().
void AjouterModifierRecuCaissePage::enregistrer() {
    if (m_sauvegarde->enCours() || !m_montant->valider())
        return;
    SaisieRecuCaisse s;
    s.typeRecu = m_type;
    // Validation has already refused text that gives no number, so the 0.0 is not expected to be
    // used.
    s.montant = AmountField::lire(m_montant->text()).value_or(0.0);
    s.motif = m_motif->valeur().toString();
    s.modePaiement = m_mode->valeur().toString();
    s.description = m_description->text();
    s.nomRemettantOuBeneficiaire = m_nom->text();
    s.telephone = m_telephone->text();
    s.numeroPiece = m_piece->text();
    s.observations = m_observations->text();
    RecuCaisseService& service = m_recus;
    // Empty for a new form, and also for a receipt that was passed in without an identifier.
    const std::optional<qint64> id = m_recu ? m_recu->id : std::nullopt;
    // The entry and the identifier are copied into the task, so it needs nothing from the page
    // while it runs.
    m_sauvegarde->lancerEnTache<bool>(
        [&service, s, id] {
            // With an identifier the existing draft is modified; without one a draft is created.
            // For example, a receipt with id 12 goes to modifierBrouillon(12, s).
            if (id)
                service.modifierBrouillon(*id, s);
            else
                service.creerBrouillon(s);
            // The task has to yield a value of its declared type; a failure leaves it as an
            // exception and not as false.
            return true;
        },
        [](const bool&) -> EnregistrementFormulaire::Issue { return QVariant(true); });
}

} // namespace zelvan
