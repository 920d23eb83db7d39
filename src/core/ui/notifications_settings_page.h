/*
 * Declares the notification settings form, whose accessors expose the live widgets and whose
 * enregistrer is public, so that a save can be started without the button.
 */
#pragma once

#include "ui/forms/module_form_skeleton.h"
#include "ui/page.h"

namespace zelvan {

class AppSettingsService;
class ListTileCard;
class SwitchRow;
class TextField;
class ZelvanButton;

// Low-stock alerts with their threshold, and in-app notifications.
class NotificationsSettingsPage : public Page {
    Q_OBJECT
public:
    explicit NotificationsSettingsPage(AppSettingsService& settings, QWidget* parent = nullptr);

    bool chargement() const { return m_chargement; }
    SwitchRow* stockFaible() const { return m_stockFaible; }
    SwitchRow* internes() const { return m_internes; }
    TextField* seuil() const { return m_seuil; }
    void enregistrer();

protected:
    void retranslate() override;

private:
    void charger();

    AppSettingsService& m_settings;
    // Starts true and turns false only when a load succeeds, so it stays true after a failed one.
    bool m_chargement = true;
    ModuleFormSkeleton m_squelette;
    SwitchRow* m_stockFaible;
    TextField* m_seuil;
    SwitchRow* m_internes;
    ZelvanButton* m_enregistrer;
    ListTileCard* m_futures;
};

} // namespace zelvan
