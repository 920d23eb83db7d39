#pragma once

#include "ui/forms/module_form_skeleton.h"
#include "ui/page.h"

#include <QList>
#include <QPair>

namespace zelvan {

class AppSettingsService;
class ListTileCard;
class SelectField;

// The currency in which amounts are shown. Each choice is saved at once; stored amounts
// are never converted.
class DeviseSettingsPage : public Page {
    Q_OBJECT
public:
    // The currencies offered: code and label.
    static QList<QPair<QString, QString>> devises();

    explicit DeviseSettingsPage(AppSettingsService& settings, QWidget* parent = nullptr);

    bool chargement() const { return m_chargement; }
    QString selection() const { return m_selection; }
    SelectField* liste() const { return m_liste; }
    void changer(const QString& code);

protected:
    void retranslate() override;

private:
    void charger();
    void majOptions();

    AppSettingsService& m_settings;
    QString m_selection = QStringLiteral("FCFA");
    bool m_chargement = true;
    ModuleFormSkeleton m_squelette;
    SelectField* m_liste;
    ListTileCard* m_information;
};

} // namespace zelvan
