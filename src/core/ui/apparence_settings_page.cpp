/*
 * Shows the three theme choices as radio buttons and saves the one clicked. The constructor builds
 * the options without text, retranslate() labels them, and charger() reads the stored value in a
 * background task. `m_selection` holds the last value loaded or saved, and majSelection() makes
 * the buttons agree with it after a load and after a save, whether it succeeded or failed.
 */
#include "core/ui/apparence_settings_page.h"

#include "core/app_settings_service.h"
#include "ui/background_task.h"
#include "ui/feedback/circular_progress.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/form_style.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/theme/styled_label.h"

#include <QButtonGroup>
#include <QDebug>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zelvan {

ApparenceSettingsPage::ApparenceSettingsPage(AppSettingsService& settings, QWidget* parent)
    : Page(parent), m_settings(settings), m_squelette(24), m_groupe(new QButtonGroup(this)) {
    setObjectName(QStringLiteral("apparence-settings-page"));
    m_squelette.remplir(this);
    m_squelette.progression()->setObjectName(QStringLiteral("apparence-loading"));
    auto* colonne = m_squelette.colonne();
    m_liste = new Card;
    m_liste->setObjectName(QStringLiteral("apparence-options"));
    m_liste->contenu()->setContentsMargins(20, 16, 20, 16);
    m_liste->contenu()->setSpacing(4);
    // These strings are the stored values as well as the keys that retranslate() and
    // majSelection() compare, so renaming one would orphan settings already saved.
    const QStringList valeurs = {QStringLiteral("systeme"), QStringLiteral("clair"),
                                 QStringLiteral("sombre")};
    for (const QString& valeur : valeurs) {
        auto* option = new QRadioButton;
        option->setObjectName(QStringLiteral("theme-option-") + valeur);
        option->setMinimumHeight(40);
        FormStyle::appliquerPolice(option, 12.5, QFont::Medium);
        m_groupe->addButton(option);
        m_liste->contenu()->addWidget(option);
        m_options << qMakePair(valeur, option);
        // retranslate() uses `m_secondeLigne` without a null test, so the list must keep its
        // "systeme" entry, the only one that creates the label.
        if (valeur == QLatin1String("systeme")) {
            m_secondeLigne = new StyledLabel({}, StyledLabel::Role::Secondaire);
            m_secondeLigne->setContentsMargins(28, 0, 0, 8);
            m_secondeLigne->setTaille(10.5);
            m_liste->contenu()->addWidget(m_secondeLigne);
        }
        // `clicked` comes from the user only. `toggled` would also fire from setChecked() in
        // majSelection() and start a save for every refresh.
        connect(option, &QRadioButton::clicked, this, [this, valeur] { changer(valeur); });
    }
    colonne->colonne()->addWidget(m_liste);
    colonne->colonne()->addStretch(1);
    // Comes after the loop because retranslate() needs the options and the second line to exist.
    connectRetranslation();
    charger();
}

void ApparenceSettingsPage::retranslate() {
    m_squelette.cadre()->setTitle(selon(QStringLiteral("Apparence"), QStringLiteral("Appearance")));
    for (const auto& [valeur, option] : m_options) {
        if (valeur == QLatin1String("systeme")) {
            option->setText(selon(QStringLiteral("Thème système"), QStringLiteral("System theme")));
            // The visible hint is a separate label, so the option carries the same words for
            // screen readers.
            option->setAccessibleDescription(selon(QStringLiteral("Suivre le réglage du téléphone"),
                                                   QStringLiteral("Use the device setting")));
        } else if (valeur == QLatin1String("clair")) {
            option->setText(selon(QStringLiteral("Thème clair"), QStringLiteral("Light theme")));
        } else {
            // Takes whatever is neither "systeme" nor "clair"; a fourth value would be labelled
            // dark until it gets its own branch.
            option->setText(selon(QStringLiteral("Thème sombre"), QStringLiteral("Dark theme")));
        }
    }
    m_secondeLigne->setText(
        selon(QStringLiteral("Suivre le réglage du téléphone"), QStringLiteral("Use the device setting")));
}

void ApparenceSettingsPage::charger() {
    // Shared by both outcomes, so a failed read also ends the loading state. `m_selection` then
    // still has its initial "systeme", and that option is shown checked.
    const auto fin = [this] {
        m_chargement = false;
        m_squelette.progression()->hide();
        m_liste->show();
        majSelection();
    };
    // The work captures the settings service by reference and not the page, so the service must
    // outlive the task.
    BackgroundTask::lancer<QString>(
        this,
        [&settings = m_settings] {
            // A setting never stored counts as "systeme"; a stored but unknown value passes
            // through as it is.
            return settings.lire(QStringLiteral("apparence.theme")).value_or(QStringLiteral("systeme"));
        },
        [this, fin](const QString& theme) {
            m_selection = theme;
            fin();
        },
        [fin](std::exception_ptr erreur) {
            qWarning().noquote() << "[apparence] Lecture impossible :" << BackgroundTask::message(erreur);
            fin();
        });
}

// Qt has already checked the clicked button when this runs. After a failed save `m_selection`
// still holds the previous value, so majSelection() moves the mark back: with "clair" saved, a
// refused "sombre" returns to "clair".
void ApparenceSettingsPage::changer(const QString& valeur) {
    BackgroundTask::lancer(
        this, [&settings = m_settings, valeur] { settings.enregistrerTheme(valeur); },
        [this, valeur] {
            m_selection = valeur;
            majSelection();
        },
        [this](std::exception_ptr erreur) {
            MessageBar::showFailure(this, {}, erreur);
            majSelection();
        });
}

void ApparenceSettingsPage::majSelection() {
    // An unrecognised stored value selects none.
    m_groupe->setExclusive(false);
    // An exclusive group refuses to uncheck its checked button, so exclusivity is off during the
    // loop; otherwise the old choice would stay marked when no value matches.
    for (const auto& [valeur, option] : m_options) {
        option->setChecked(valeur == m_selection);
    }
    // Turned on again so that the user's next click unchecks the other options.
    m_groupe->setExclusive(true);
}

} // namespace zelvan
