/*
 * Lets a user view, edit, test, save and restore the scanner and label settings. Switches and
 * lists write into a working copy, m_parametres, as they change, while the text fields are read
 * only on saving. Loading, saving and restoring run as background tasks, and their results come
 * back through appliquer(), which refills the form and the feedback service. Saving and restoring
 * need the right to modify, a first successful load and no other write in progress. The two last
 * conditions are held in m_chargementReussi and m_enregistrement.
 */
#include "catalogue/ui/codes_produits_settings_page.h"

#include "catalogue/parametres_scanner_service.h"
#include "catalogue/scan_produit_feedback_service.h"
#include "security/security_context_service.h"
#include "security/ui/permission_guard.h"
#include "ui/background_task.h"
#include "ui/feedback/circular_progress.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/enregistrement_formulaire.h"
#include "ui/forms/largeur_bouton.h"
#include "ui/forms/outlined_button.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/select_field.h"
#include "ui/forms/switch_row.h"
#include "ui/forms/text_field.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/theme/styled_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace zelvan {

namespace {
const QString kPermissionModifier = QStringLiteral("parametres.modifier");

// A whole number written in decimal digits, with an optional sign.
std::optional<int> entier(const QString& texte) {
    // Surrounding spaces are dropped, so " 1200 " gives 1200. An empty text, "12.5" or a number
    // too large for an int gives nullopt, so a bad entry cannot pass for zero.
    bool ok = false;
    const int valeur = texte.trimmed().toInt(&ok);
    return ok ? std::optional(valeur) : std::nullopt;
}
} // namespace

CodesProduitsSettingsPage::CodesProduitsSettingsPage(ParametresScannerService& service,
                                                     ScanProduitFeedbackService& feedback,
                                                     SecurityContextService& securite, QWidget* parent)
    : Page(parent), m_service(service), m_feedback(feedback), m_securite(securite) {
    setObjectName(QStringLiteral("codes-produits-settings-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    auto* corps = new QWidget;
    // The order in which the views are added matters, since charger() selects them by index: 0 is
    // the progress ring, 1 the failure view and 2 the form.
    m_pile = new QStackedLayout(corps);

    auto* attente = new QWidget;
    auto* va = new QVBoxLayout(attente);
    auto* progression = new CircularProgress(48);
    progression->setObjectName(QStringLiteral("codes-settings-loading"));
    va->addWidget(progression, 0, Qt::AlignCenter);
    m_pile->addWidget(attente);

    auto* echec = new QWidget;
    echec->setObjectName(QStringLiteral("codes-settings-error"));
    auto* ve = new QVBoxLayout(echec);
    ve->addStretch(1);
    m_messageErreur = new StyledLabel({}, StyledLabel::Role::Erreur);
    m_messageErreur->setObjectName(QStringLiteral("codes-settings-error-message"));
    m_messageErreur->setAlignment(Qt::AlignCenter);
    m_messageErreur->setWordWrap(true);
    ve->addWidget(m_messageErreur);
    m_reessayer = new PrimaryButton;
    m_reessayer->setObjectName(QStringLiteral("codes-settings-retry"));
    m_reessayer->setIcone(Glyphes::Glyphe::Actualiser);
    // Retry runs the same load as the constructor, so it goes back through the progress ring.
    connect(m_reessayer, &QPushButton::clicked, this, &CodesProduitsSettingsPage::charger);
    ve->addWidget(m_reessayer, 0, Qt::AlignCenter);
    ve->addStretch(2);
    m_pile->addWidget(echec);

    // The form has to be built before the calls at the end of this constructor: retranslate(),
    // majActivation() and charger() use its widgets without testing for null.
    m_pile->addWidget(construireFormulaire());
    m_cadre->setBody(corps);
    // Viewing and editing are separate rights. The guard covers the whole frame with
    // "parametres.voir", while the fields inside follow "parametres.modifier" through
    // modifiable().
    layout->addWidget(new PermissionGuard(QStringLiteral("parametres.voir"), m_cadre, securite));
    connectRetranslation();
    charger();
}

// Defaulted here, where the type owned by m_sauvegarde is complete, as destroying a unique_ptr
// requires.
CodesProduitsSettingsPage::~CodesProduitsSettingsPage() = default;

// Creates the widgets and their connections without any visible text. Titles, labels and list
// options are set by retranslate(), and values by appliquer(), so a new field needs a line in each
// of them, in majActivation() and, for a text field, in enregistrer().
QWidget* CodesProduitsSettingsPage::construireFormulaire() {
    auto* colonne = new CenteredScrollColumn(720);
    colonne->setObjectName(QStringLiteral("codes-settings-form"));
    colonne->setCentrageVertical(false);
    colonne->setMarges(16, 20);
    QVBoxLayout* v = colonne->colonne();
    v->setSpacing(12);
    // Titles are kept in creation order and retranslate() gives them their texts by index. A
    // section added or moved here must be added or moved at the same place in that list.
    auto section = [&](const QString& nom) {
        auto* titre = new StyledLabel({}, StyledLabel::Role::Primaire);
        titre->setObjectName(nom);
        titre->setTaille(13, QFont::Bold);
        m_sections << titre;
        v->addSpacing(6);
        v->addWidget(titre);
    };
    // One function serves all the switches: the pointer to member tells which boolean of the
    // working copy the switch changes. Nothing is stored until Save.
    auto interrupteur = [&](const QString& nom, bool ParametresScanner::*champ) {
        auto* ligne = new SwitchRow;
        ligne->setObjectName(nom);
        connect(ligne, &SwitchRow::bascule, this, [this, champ](bool actif) {
            // The right is asked again at the moment of the change, since it may differ from what
            // it was when the switch was enabled.
            if (modifiable()) {
                m_parametres.*champ = actif;
            }
        });
        v->addWidget(ligne);
        return ligne;
    };
    section(QStringLiteral("codes-settings-section-feedback"));
    m_bipSucces =
        interrupteur(QStringLiteral("codes-settings-beep-success"), &ParametresScanner::bipSuccesActif);
    m_bipErreur =
        interrupteur(QStringLiteral("codes-settings-beep-error"), &ParametresScanner::bipErreurActif);
    m_vibrationSucces = interrupteur(QStringLiteral("codes-settings-vibration-success"),
                                     &ParametresScanner::vibrationSuccesActive);
    m_vibrationErreur = interrupteur(QStringLiteral("codes-settings-vibration-error"),
                                     &ParametresScanner::vibrationErreurActive);
    m_feedbackVisuel = interrupteur(QStringLiteral("codes-settings-visual-feedback"),
                                    &ParametresScanner::afficherFeedbackVisuel);
    auto* tests = new QHBoxLayout;
    m_testerSucces = new OutlinedButton;
    m_testerSucces->setObjectName(QStringLiteral("codes-settings-test-success"));
    m_testerErreur = new OutlinedButton;
    m_testerErreur->setObjectName(QStringLiteral("codes-settings-test-error"));
    connect(m_testerSucces, &QPushButton::clicked, this, [this] { tester(true); });
    connect(m_testerErreur, &QPushButton::clicked, this, [this] { tester(false); });
    tests->addWidget(m_testerSucces, 1);
    tests->addWidget(m_testerErreur, 1);
    v->addLayout(tests);

    section(QStringLiteral("codes-settings-section-scanner"));
    m_scanner = new SelectField;
    m_scanner->setObjectName(QStringLiteral("codes-settings-default-scanner"));
    connect(m_scanner, &SelectField::valeurChoisie, this, [this](const QVariant& valeur) {
        // The list carries the enum value as an int, put there by retranslate(), so the cast back
        // is its exact counterpart.
        m_parametres.scannerParDefaut = static_cast<ScannerParDefaut>(valeur.toInt());
    });
    v->addWidget(m_scanner);
    m_continu = interrupteur(QStringLiteral("codes-settings-continuous"),
                             &ParametresScanner::modeScanContinuParDefaut);
    m_delai = new TextField;
    m_delai->setObjectName(QStringLiteral("codes-settings-debounce"));
    // The hint only guides on-screen keyboards. Letters can still be typed or pasted, which is why
    // enregistrer() parses the text and can refuse it.
    m_delai->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    v->addWidget(m_delai);

    section(QStringLiteral("codes-settings-section-internal"));
    m_prefixe = new TextField;
    m_prefixe->setObjectName(QStringLiteral("codes-settings-prefix"));
    m_prefixe->lineEdit()->setInputMethodHints(Qt::ImhUppercaseOnly);
    connect(m_prefixe, &TextField::texteModifie, this, [this] { majApercu(); });
    v->addWidget(m_prefixe);
    m_prefixeDefaut = new OutlinedButton;
    m_prefixeDefaut->setObjectName(QStringLiteral("codes-settings-prefix-reset"));
    m_prefixeDefaut->setIcone(Glyphes::Glyphe::Restaurer);
    // This changes the field alone: the stored prefix stays as it was until Save. The preview is
    // refreshed directly, whether or not setText() signals a change.
    connect(m_prefixeDefaut, &QPushButton::clicked, this, [this] {
        if (modifiable()) {
            m_prefixe->setText(QStringLiteral("ZSP-"));
            majApercu();
        }
    });
    v->addWidget(m_prefixeDefaut, 0, Qt::AlignLeft);

    section(QStringLiteral("codes-settings-section-labels"));
    m_quantite = new TextField;
    m_quantite->setObjectName(QStringLiteral("codes-settings-label-quantity"));
    m_quantite->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    v->addWidget(m_quantite);
    m_taille = new SelectField;
    m_taille->setObjectName(QStringLiteral("codes-settings-label-size"));
    // The size is held as its text key, such as "40x25", and not as a number like the other two
    // lists.
    connect(m_taille, &SelectField::valeurChoisie, this,
            [this](const QVariant& valeur) { m_parametres.tailleEtiquetteParDefaut = valeur.toString(); });
    v->addWidget(m_taille);
    m_support = new SelectField;
    m_support->setObjectName(QStringLiteral("codes-settings-print-medium"));
    connect(m_support, &SelectField::valeurChoisie, this, [this](const QVariant& valeur) {
        m_parametres.supportImpressionParDefaut = static_cast<SupportImpressionParDefaut>(valeur.toInt());
    });
    v->addWidget(m_support);

    v->addSpacing(8);
    m_enregistrer = new PrimaryButton;
    m_enregistrer->setObjectName(QStringLiteral("codes-settings-save"));
    m_enregistrer->setIcone(Glyphes::Glyphe::Enregistrer);
    connect(m_enregistrer, &QPushButton::clicked, this, &CodesProduitsSettingsPage::enregistrer);
    v->addWidget(m_enregistrer);
    // The callback copies the helper's state into m_enregistrement, the flag that a restore sets
    // by hand, so one flag blocks both kinds of write. It reads m_sauvegarde, so it can run only
    // after this assignment.
    m_sauvegarde = std::make_unique<EnregistrementFormulaire>(*this, *m_enregistrer, [this] {
        m_enregistrement = m_sauvegarde->enCours();
        majActivation();
    });
    // An exception from the save task is turned into a text for the user. The fields keep what was
    // typed, since only a successful save reaches appliquer().
    m_sauvegarde->setTraitementEchec([this](const std::exception& erreur) {
        message(MessageErreurApplicationService::pourUtilisateur(erreur), true);
    });
    m_restaurer = new OutlinedButton;
    m_restaurer->setObjectName(QStringLiteral("codes-settings-restore"));
    m_restaurer->setIcone(Glyphes::Glyphe::Restaurer);
    connect(m_restaurer, &QPushButton::clicked, this, &CodesProduitsSettingsPage::reinitialiser);
    v->addWidget(m_restaurer);
    v->addStretch(1);
    return colonne;
}

void CodesProduitsSettingsPage::retranslate() {
    m_cadre->setTitle(
        selon(QStringLiteral("Codes-barres et scanners"), QStringLiteral("Barcodes and scanners")));
    m_messageErreur->setText(selon(QStringLiteral("Impossible de charger les paramètres."),
                                   QStringLiteral("Unable to load the settings.")));
    m_reessayer->setText(selon(QStringLiteral("Réessayer"), QStringLiteral("Retry")));
    // The order of these titles must match the order of the section() calls in
    // construireFormulaire().
    const QStringList titres = {
        selon(QStringLiteral("Retours après scan"), QStringLiteral("Feedback after a scan")),
        selon(QStringLiteral("Comportement du scanner"), QStringLiteral("Scanner behaviour")),
        selon(QStringLiteral("Codes internes"), QStringLiteral("Internal codes")),
        selon(QStringLiteral("Étiquettes"), QStringLiteral("Labels"))};
    // Both sizes bound the loop, so a section added on one side only is left without a text
    // instead of reading past the end.
    for (int i = 0; i < m_sections.size() && i < titres.size(); ++i) {
        m_sections[i]->setText(titres[i]);
    }
    m_bipSucces->setTitre(
        selon(QStringLiteral("Bip après un scan réussi"), QStringLiteral("Beep after a successful scan")));
    m_bipSucces->setSousTitre(selon(QStringLiteral("Signal sonore court quand le produit est trouvé."),
                                    QStringLiteral("A short beep when the product is found.")));
    m_bipErreur->setTitre(
        selon(QStringLiteral("Bip après une erreur"), QStringLiteral("Beep after an error")));
    m_bipErreur->setSousTitre(selon(QStringLiteral("Signal distinct pour un code inconnu ou refusé."),
                                    QStringLiteral("A distinct signal for an unknown or refused code.")));
    m_vibrationSucces->setTitre(selon(QStringLiteral("Vibration après un scan réussi"),
                                      QStringLiteral("Vibrate after a successful scan")));
    m_vibrationSucces->setSousTitre(
        selon(QStringLiteral("Retour haptique léger sur les appareils compatibles."),
              QStringLiteral("Light haptic feedback on devices that support it.")));
    m_vibrationErreur->setTitre(
        selon(QStringLiteral("Vibration après une erreur"), QStringLiteral("Vibrate after an error")));
    m_vibrationErreur->setSousTitre(selon(QStringLiteral("Retour haptique plus marqué en cas d’échec."),
                                          QStringLiteral("Stronger haptic feedback on failure.")));
    m_feedbackVisuel->setTitre(
        selon(QStringLiteral("Afficher le feedback visuel"), QStringLiteral("Show visual feedback")));
    m_feedbackVisuel->setSousTitre(
        selon(QStringLiteral("Conserver les confirmations colorées après le scan."),
              QStringLiteral("Keep the coloured confirmations after the scan.")));
    m_testerSucces->setText(
        selon(QStringLiteral("Tester le retour succès"), QStringLiteral("Test success feedback")));
    m_testerErreur->setText(
        selon(QStringLiteral("Tester le retour erreur"), QStringLiteral("Test error feedback")));
    m_scanner->setLibelle(selon(QStringLiteral("Scanner par défaut"), QStringLiteral("Default scanner")));
    // Options are set here because their labels change with the language. The value beside each
    // label is the enum number, which does not, so the working copy needs no conversion when the
    // language changes.
    m_scanner->setOptions(
        {{selon(QStringLiteral("Caméra"), QStringLiteral("Camera")),
          static_cast<int>(ScannerParDefaut::camera)},
         {selon(QStringLiteral("Lecteur HID USB/Bluetooth"), QStringLiteral("USB/Bluetooth HID reader")),
          static_cast<int>(ScannerParDefaut::hid)},
         {selon(QStringLiteral("Saisie manuelle"), QStringLiteral("Manual entry")),
          static_cast<int>(ScannerParDefaut::manuel)}});
    m_continu->setTitre(
        selon(QStringLiteral("Mode scan continu par défaut"), QStringLiteral("Continuous scan by default")));
    m_continu->setSousTitre(selon(QStringLiteral("Oriente le bouton principal vers le scan continu."),
                                  QStringLiteral("Makes the main button start the continuous scan.")));
    m_delai->setLibelle(selon(QStringLiteral("Délai anti-rebond (300 à 5000 ms)"),
                              QStringLiteral("Debounce delay (300 to 5000 ms)")));
    m_delai->setAide(QStringLiteral("1200 ms : usage normal"));
    m_prefixe->setLibelle(selon(QStringLiteral("Préfixe interne"), QStringLiteral("Internal prefix")));
    m_prefixeDefaut->setText(
        selon(QStringLiteral("Réinitialiser le préfixe à ZSP-"), QStringLiteral("Reset prefix to ZSP-")));
    m_quantite->setLibelle(selon(QStringLiteral("Quantité par défaut"), QStringLiteral("Default quantity")));
    m_taille->setLibelle(selon(QStringLiteral("Taille par défaut"), QStringLiteral("Default size")));
    // Each size is offered under its readable label with the key itself as the value, the form in
    // which m_parametres keeps it.
    QList<QPair<QString, QVariant>> tailles;
    for (const QString& cle : {QStringLiteral("30x20"), QStringLiteral("40x25"), QStringLiteral("50x30")}) {
        tailles.append({TaillesEtiquetteProduit::libelle(cle), cle});
    }
    m_taille->setOptions(tailles);
    m_support->setLibelle(
        selon(QStringLiteral("Support d’impression par défaut"), QStringLiteral("Default print medium")));
    m_support->setOptions({{QStringLiteral("A4"), static_cast<int>(SupportImpressionParDefaut::a4)},
                           {selon(QStringLiteral("Thermique 58 mm"), QStringLiteral("Thermal 58 mm")),
                            static_cast<int>(SupportImpressionParDefaut::thermique58)},
                           {selon(QStringLiteral("Thermique 80 mm"), QStringLiteral("Thermal 80 mm")),
                            static_cast<int>(SupportImpressionParDefaut::thermique80)}});
    m_enregistrer->setText(selon(QStringLiteral("Enregistrer"), QStringLiteral("Save")));
    m_restaurer->setText(
        selon(QStringLiteral("Restaurer les valeurs par défaut"), QStringLiteral("Restore defaults")));
    // The list's type is written out because it mixes primary and outlined buttons, whose pointer
    // types differ and would prevent deduction. Widths are adjusted after the texts are set, since
    // they depend on the labels.
    for (ZelvanButton* b : std::initializer_list<ZelvanButton*>{
             m_reessayer, m_testerSucces, m_testerErreur, m_prefixeDefaut, m_enregistrer, m_restaurer}) {
        elargirPourLibelle(b);
    }
    // The preview's own label is translated too, so it has to be rebuilt with the rest.
    majApercu();
}

bool CodesProduitsSettingsPage::modifiable() const {
    // The right is asked of the security context at each call and not kept, so a change counts
    // from the next check.
    return m_securite.peut(kPermissionModifier);
}

// Shows the ring, reads the settings in a task, then chooses a view from the outcome. It serves
// the first load, Retry and the reading that follows a restore.
void CodesProduitsSettingsPage::charger() {
    m_etat = Etat::chargement;
    m_pile->setCurrentIndex(0);
    majActivation();
    // The task captures only the service pointer, so the code that runs in the background does not
    // touch the page.
    ParametresScannerService* service = &m_service;
    BackgroundTask::lancer<ParametresScanner>(
        this, [service] { return service->charger(); },
        [this](const ParametresScanner& lus) {
            // The form is filled before it is shown, and the success flag is set before
            // majActivation(), which needs it to enable Save and Restore.
            appliquer(lus);
            m_chargementReussi = true;
            m_etat = Etat::pret;
            m_pile->setCurrentIndex(2);
            majActivation();
        },
        [this](std::exception_ptr) {
            // Defaults shown here would be written over the stored settings by Save: the page
            // shows the failure and offers to read them again instead.
            if (!m_chargementReussi) {
                m_etat = Etat::erreur;
                m_pile->setCurrentIndex(1);
            } else {
                m_etat = Etat::pret;
                m_pile->setCurrentIndex(2);
            }
            message(selon(QStringLiteral("Impossible de charger les paramètres."),
                          QStringLiteral("Unable to load the settings.")),
                    true);
            majActivation();
        });
}

void CodesProduitsSettingsPage::appliquer(const ParametresScanner& p) {
    // The working copy is replaced before the widgets are set, so a switch that signals its new
    // state writes back the value already there.
    m_parametres = p;
    // The scanning pages' sounds follow what is stored now.
    m_feedback.retenirReglages(p);
    m_bipSucces->setChecked(p.bipSuccesActif);
    m_bipErreur->setChecked(p.bipErreurActif);
    m_vibrationSucces->setChecked(p.vibrationSuccesActive);
    m_vibrationErreur->setChecked(p.vibrationErreurActive);
    m_feedbackVisuel->setChecked(p.afficherFeedbackVisuel);
    m_continu->setChecked(p.modeScanContinuParDefaut);
    m_scanner->setValeur(static_cast<int>(p.scannerParDefaut));
    m_taille->setValeur(p.tailleEtiquetteParDefaut);
    m_support->setValeur(static_cast<int>(p.supportImpressionParDefaut));
    // Numbers are shown as plain digits, the form that entier() reads back on saving.
    m_delai->setText(QString::number(p.delaiAntiRebondMs));
    m_prefixe->setText(p.prefixeCodeInterne);
    m_quantite->setText(QString::number(p.quantiteEtiquettesParDefaut));
    majApercu();
}

void CodesProduitsSettingsPage::majApercu() {
    // The sample joins the prefix to an eight-digit first number: " zsp- " is shown as
    // "ZSP-00000001". Trimming and capitals apply to this preview only; enregistrer() passes the
    // text to the service as typed.
    m_prefixe->setAide(selon(QStringLiteral("Aperçu : "), QStringLiteral("Preview: ")) +
                       m_prefixe->text().trimmed().toUpper() + QStringLiteral("00000001"));
}

// Puts every control in line with the current right and state. It must be called after each change
// to m_chargementReussi or m_enregistrement, as the buttons do not follow these flags by
// themselves.
void CodesProduitsSettingsPage::majActivation() {
    const bool droit = modifiable();
    for (SwitchRow* ligne :
         {m_bipSucces, m_bipErreur, m_vibrationSucces, m_vibrationErreur, m_feedbackVisuel, m_continu}) {
        ligne->setModifiable(droit);
        ligne->setEnabled(droit);
    }
    // The fields depend on the right alone, while Save and Restore also wait for a load and for
    // the write in progress. During a save, a user with the right sees active fields beside a
    // disabled, busy Save button.
    for (QWidget* w : std::initializer_list<QWidget*>{m_scanner, m_delai, m_prefixe, m_prefixeDefaut,
                                                      m_quantite, m_taille, m_support}) {
        w->setEnabled(droit);
    }
    m_enregistrer->setEnabled(droit && m_chargementReussi && !m_enregistrement);
    m_enregistrer->setOccupe(m_enregistrement);
    m_restaurer->setEnabled(droit && m_chargementReussi && !m_enregistrement);
    // Testing changes no setting, so it stays available without the right to modify.
    m_testerSucces->setEnabled(true);
    m_testerErreur->setEnabled(true);
}

void CodesProduitsSettingsPage::tester(bool succes) {
    // The test uses the working copy, so it follows switches that have been moved but not saved.
    // The status passed selects the kind of feedback: trouve for success, erreur for failure.
    if (succes) {
        m_feedback.jouerFeedback(m_parametres.bipSuccesActif, StatutScanProduit::trouve,
                                 m_parametres.vibrationSuccesActive);
    } else {
        m_feedback.jouerFeedback(m_parametres.bipErreurActif, StatutScanProduit::erreur,
                                 m_parametres.vibrationErreurActive);
    }
}

void CodesProduitsSettingsPage::enregistrer() {
    // The button's state already reflects these conditions, but they are tested again because the
    // right may have changed since the last majActivation(). The load condition keeps values that
    // were never read from replacing the stored ones.
    if (m_enregistrement || !m_chargementReussi || !modifiable()) {
        return;
    }
    const auto delai = entier(m_delai->text());
    const auto quantite = entier(m_quantite->text());
    // Only the whole-number form is tested on this page, for both fields together. The 300 to 5000
    // range named in the label is not tested here. A refused entry starts no task and leaves the
    // working copy as it was.
    if (!delai || !quantite) {
        message(selon(QStringLiteral("Le délai et la quantité doivent être des nombres entiers."),
                      QStringLiteral("The delay and the quantity must be whole numbers.")),
                true);
        return;
    }
    // The text fields are merged into a copy that starts from the working copy, which brings in
    // the switches and lists. If the save fails, m_parametres has not taken the typed values, and
    // the task has its own data to work on.
    ParametresScanner aEnregistrer = m_parametres;
    aEnregistrer.delaiAntiRebondMs = *delai;
    aEnregistrer.prefixeCodeInterne = m_prefixe->text();
    aEnregistrer.quantiteEtiquettesParDefaut = *quantite;
    ParametresScannerService* service = &m_service;
    // The page stays open on the values read back.
    m_sauvegarde->lancerEnTache<ParametresScanner>(
        [service, aEnregistrer] {
            // Writing and reading back form one task, so the form ends up showing what the service
            // returns and not what was typed. If the write throws, the reading is skipped and the
            // failure handler answers.
            service->enregistrer(aEnregistrer);
            return service->charger();
        },
        [this](const ParametresScanner& relus) -> EnregistrementFormulaire::Issue {
            // This also passes the new settings to the feedback service, so the next scan follows
            // them without a restart.
            appliquer(relus);
            message(QStringLiteral("Paramètres enregistrés."), false);
            return std::nullopt;
        });
}

// Asks for confirmation, then has the service reset the settings and loads them again. The
// defaults are not known here: the form learns them from that reading.
void CodesProduitsSettingsPage::reinitialiser() {
    if (!modifiable() || !m_chargementReussi || m_enregistrement) {
        return;
    }
    // The answer comes later, through a callback, and the page may have been closed by then.
    // QPointer becomes null when the page is destroyed, which the callback tests before using it.
    QPointer<CodesProduitsSettingsPage> pageVivante(this);
    auto* dialogue = ConfirmationDialog::demander(
        this,
        selon(QStringLiteral("Restaurer les valeurs par défaut ?"),
              QStringLiteral("Restore default values?")),
        selon(QStringLiteral("Les réglages personnalisés du scanner seront remplacés."),
              QStringLiteral("Your custom scanner settings will be replaced.")),
        selon(QStringLiteral("Réinitialiser"), QStringLiteral("Reset")),
        selon(QStringLiteral("Annuler"), QStringLiteral("Cancel")), [pageVivante](bool confirme) {
            // The write flag is tested a second time because a save may have started between the
            // opening of the dialog and the answer.
            if (!confirme || !pageVivante || pageVivante->m_enregistrement) {
                return;
            }
            // Held like a save, so that Save cannot write over the defaults being restored.
            pageVivante->m_enregistrement = true;
            pageVivante->majActivation();
            ParametresScannerService* service = &pageVivante->m_service;
            CodesProduitsSettingsPage* page = pageVivante;
            BackgroundTask::lancer(
                page, [service] { service->reinitialiser(); },
                [page] {
                    // The flag is cleared before charger(), whose calls to majActivation() would
                    // otherwise leave Save and Restore disabled after the reading.
                    page->m_enregistrement = false;
                    page->charger();
                },
                [page](std::exception_ptr) {
                    // After a failed reset nothing is read again: the form keeps its values and
                    // the buttons become usable once more.
                    page->m_enregistrement = false;
                    page->majActivation();
                });
        });
    dialogue->setObjectName(QStringLiteral("codes-settings-restore-dialog"));
    // The two answers have translated labels of different lengths, so their widths are adjusted as
    // on the page's own buttons.
    elargirPourLibelle(dialogue->boutonConfirmer());
    elargirPourLibelle(dialogue->boutonAnnuler());
}

void CodesProduitsSettingsPage::message(const QString& texte, bool erreur) {
    // A message is dropped while the page is not visible, for instance when the load started by
    // the constructor fails before the page is shown. The failure view still tells the user in
    // that case.
    if (isVisible()) {
        MessageBar::show(this, texte, erreur ? MessageBar::Kind::Error : MessageBar::Kind::Success);
    }
}

} // namespace zelvan
