#pragma once

#include "ui/forms/module_form_skeleton.h"
#include "ui/page.h"

#include <QList>

class QButtonGroup;
class QRadioButton;

namespace zelvan {

class AppSettingsService;
class Card;
class StyledLabel;

// The theme mode: system, light or dark. The selection moves only once the choice is
// saved; a refused save leaves it, and the theme, where they were.
class ApparenceSettingsPage : public Page {
    Q_OBJECT
public:
    explicit ApparenceSettingsPage(AppSettingsService& settings, QWidget* parent = nullptr);

    bool chargement() const { return m_chargement; }
    QString selection() const { return m_selection; }

protected:
    void retranslate() override;

private:
    void charger();
    void changer(const QString& valeur);
    void majSelection();

    AppSettingsService& m_settings;
    QString m_selection = QStringLiteral("systeme");
    bool m_chargement = true;
    ModuleFormSkeleton m_squelette;
    Card* m_liste;
    QButtonGroup* m_groupe;
    QList<QPair<QString, QRadioButton*>> m_options;
    StyledLabel* m_secondeLigne;
};

} // namespace zelvan
