#pragma once

#include "ui/page.h"
#include "ui/page_services.h"

namespace zelvan {

class StyledLabel;
class ZelvanModuleScaffold;

// The home page of a signed-in user. It reloads the user's rights before showing
// anything of its own, and its sign-out asks first and then only clears the sign-in:
// the gate takes the user back to the login page.
class DashboardPage : public Page {
    Q_OBJECT
public:
    explicit DashboardPage(PageServices& services, QWidget* parent = nullptr);

    bool droitsRecharges() const { return m_droitsRecharges; }
    // Asks for confirmation, then signs out.
    void demanderDeconnexion();
    // The settings hub, and the establishment selector.
    void ouvrirParametres();
    void changerEtablissement();

protected:
    void retranslate() override;

private:
    void deconnecter();
    void majIdentite();

    PageServices& m_services;
    bool m_droitsRecharges = false;
    ZelvanModuleScaffold* m_cadre;
    StyledLabel* m_bienvenue;
    StyledLabel* m_identite;
    StyledLabel* m_contexte;
};

} // namespace zelvan
