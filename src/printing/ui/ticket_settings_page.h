#pragma once

#include "core/app_settings.h"
#include "ui/page.h"

#include <QList>

class QLabel;
class QStackedWidget;

namespace zelvan {

class AppSettingsService;
class ChampMultiligne;
class CircularProgress;
class PermissionAuthorizer;
class SwitchRow;
class TextField;
class ZelvanButton;
class ZelvanModuleScaffold;

// The "ticket." group: a thank-you text, four display switches and a bottom text, kept for
// a later receipt and read by no document today (the page says so). Saving requires
// "parametres.modifier" and stays disabled until the group was read.
class TicketSettingsPage : public Page {
    Q_OBJECT
public:
    TicketSettingsPage(AppSettingsService& reglages, PermissionAuthorizer& autorisations,
                       QWidget* parent = nullptr);

    bool chargement() const { return m_chargement; }
    bool enregistrement() const { return m_enregistrement; }
    bool echecChargement() const { return m_echecChargement; }
    TextField* remerciement() const { return m_remerciement; }
    // Logo, telephone, address, seller.
    const QList<SwitchRow*>& interrupteurs() const { return m_interrupteurs; }
    ChampMultiligne* texteBas() const { return m_texteBas; }
    ZelvanButton* boutonEnregistrer() const { return m_enregistrer; }
    ZelvanButton* boutonReessayer() const { return m_reessayer; }

    void charger();
    void enregistrer();

protected:
    void retranslate() override;

private:
    void majBouton();

    AppSettingsService& m_reglages;
    PermissionAuthorizer& m_autorisations;
    bool m_chargement = true;
    bool m_echecChargement = false;
    bool m_enregistrement = false;

    ZelvanModuleScaffold* m_cadre;
    QStackedWidget* m_pile;
    QLabel* m_erreur;
    ZelvanButton* m_reessayer;
    TextField* m_remerciement;
    QList<SwitchRow*> m_interrupteurs;
    ChampMultiligne* m_texteBas;
    ZelvanButton* m_enregistrer;
    QLabel* m_note;
};

} // namespace zelvan
