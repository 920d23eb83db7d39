/*
 * Offers one radio button per language and saves the chosen one in a background task. The check
 * marks follow the settings' language notifier rather than the click: majSelection sets them again
 * when the notifier changes, when texts are retranslated and when a save fails.
 */
#include "core/ui/language_settings_page.h"

#include "core/app_settings_service.h"
#include "ui/background_task.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/form_style.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zelvan {

LanguageSettingsPage::LanguageSettingsPage(AppSettingsService& settings, QWidget* parent)
    : Page(parent), m_settings(settings), m_groupe(new QButtonGroup(this)) {
    setObjectName(QStringLiteral("language-settings-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    layout->addWidget(m_cadre);

    auto* colonne = new CenteredScrollColumn(520);
    colonne->setMarges(20, 24);
    auto* liste = new Card;
    liste->setObjectName(QStringLiteral("language-options"));
    liste->contenu()->setContentsMargins(20, 16, 20, 16);
    liste->contenu()->setSpacing(4);
    // The language names read the same in both languages.
    const QList<QPair<QString, QString>> langues = {{QStringLiteral("fr"), QStringLiteral("Français")},
                                                    {QStringLiteral("en"), QStringLiteral("English")}};
    for (const auto& [code, nom] : langues) {
        auto* option = new QRadioButton(nom);
        option->setObjectName(QStringLiteral("language-setting-") + code);
        option->setMinimumHeight(40);
        FormStyle::appliquerPolice(option, 12.5, QFont::Medium);
        m_groupe->addButton(option);
        liste->contenu()->addWidget(option);
        m_options << qMakePair(code, option);
        // clicked fires for user action only, whereas toggled would also fire when majSelection
        // moves the mark and would start another save. The code = code form is needed because a
        // structured binding cannot be captured directly before C++20.
        connect(option, &QRadioButton::clicked, this, [this, code = code] { selectionner(code); });
    }
    colonne->colonne()->addWidget(liste);
    m_cadre->setBody(colonne);
    connect(&m_settings.languageNotifier(), &LanguageNotifier::changed, this, [this] { majSelection(); });
    connectRetranslation();
}

void LanguageSettingsPage::retranslate() {
    m_cadre->setTitle(selon(QStringLiteral("Langue"), QStringLiteral("Language")));
    majSelection();
}

void LanguageSettingsPage::selectionner(const QString& code) {
    // A click on the language already in force saves nothing and shows no message.
    if (code == m_settings.languageNotifier().value()) {
        return;
    }
    BackgroundTask::lancer(
        this, [&settings = m_settings, code] { settings.enregistrerLangue(code); },
        [this] {
            MessageBar::show(this,
                             selon(QStringLiteral("Langue enregistrée."), QStringLiteral("Language saved.")),
                             MessageBar::Kind::Success);
        },
        [this](std::exception_ptr erreur) {
            MessageBar::showFailure(this, {}, erreur);
            // The click has already moved the mark to the refused language, so it is put back on
            // the one in force.
            majSelection();
        });
}

void LanguageSettingsPage::majSelection() {
    for (const auto& [code, option] : m_options) {
        // An exclusive QButtonGroup ignores unchecking its checked button; checking another one
        // releases it. Going from "fr" to "en", the first call changes nothing and the second
        // moves the mark, so the order of m_options does not matter.
        option->setChecked(code == m_settings.languageNotifier().value());
    }
}

} // namespace zelvan
