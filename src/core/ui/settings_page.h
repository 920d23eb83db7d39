#pragma once

#include "ui/page.h"
#include "ui/page_services.h"

#include <QPointer>

class QStackedLayout;
class QVBoxLayout;

namespace zelvan {

class CircularProgress;
class ListTileCard;
class ZelvanModuleScaffold;

// The settings hub: the settings and administration pages, each under its permission,
// the sign-out, and the reset of the device's commercial data after the signed-in user
// has typed their password again. Without "parametres.voir" the refusal page shows.
class SettingsPage : public Page {
    Q_OBJECT
public:
    // `services` gives the pages it opens theirs.
    explicit SettingsPage(PageServices& services, QWidget* parent = nullptr);

    bool occupe() const { return m_occupe; }
    // The entry cards on screen, by objectName ("settings-entry-users"...).
    ListTileCard* entree(const QString& nom) const;

    void confirmerDeconnexion();
    void confirmerReinitialisation();

protected:
    void retranslate() override;

private:
    QWidget* construireListe();
    void setOccupe(bool occupe);
    void demanderMotDePasse();
    void reinitialiser();

    PageServices& m_services;
    bool m_occupe = false;
    QStackedLayout* m_pile = nullptr;
    ZelvanModuleScaffold* m_cadre = nullptr;
    CircularProgress* m_progression = nullptr;
};

} // namespace zelvan
