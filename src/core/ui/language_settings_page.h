#pragma once

#include "ui/page.h"

#include <QList>

class QButtonGroup;
class QRadioButton;

namespace zelvan {

class AppSettingsService;
class ZelvanModuleScaffold;

// The interface language, French or English; it shows the language in force and redraws
// itself whenever it changes.
class LanguageSettingsPage : public Page {
    Q_OBJECT
public:
    explicit LanguageSettingsPage(AppSettingsService& settings, QWidget* parent = nullptr);

protected:
    void retranslate() override;

private:
    void selectionner(const QString& code);
    void majSelection();

    AppSettingsService& m_settings;
    ZelvanModuleScaffold* m_cadre;
    QButtonGroup* m_groupe;
    QList<QPair<QString, QRadioButton*>> m_options;
};

} // namespace zelvan
