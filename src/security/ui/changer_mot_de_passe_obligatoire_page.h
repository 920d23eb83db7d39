#pragma once

#include "security/auth_result.h"
#include "ui/page.h"

#include <functional>
#include <optional>

namespace zelvan {

class AuthentificationService;
class PrimaryButton;
class StyledLabel;
class TextField;
class ZelvanModuleScaffold;

// Shown instead of the dashboard while the signed-in account must change its password.
// There is no way back and no sign-out: the only way on is a successful change.
class ChangerMotDePasseObligatoirePage : public Page {
    Q_OBJECT
public:
    using SuccesChangement = std::function<void(const AuthResult&)>;

    ChangerMotDePasseObligatoirePage(AuthentificationService& auth, SuccesChangement surSucces,
                                     QWidget* parent = nullptr);

    bool enregistrementEnCours() const { return m_enregistrementEnCours; }
    std::optional<QString> messageErreur() const { return m_messageErreur; }

protected:
    void retranslate() override;

private:
    void changer();
    void setMessageErreur(const std::optional<QString>& message);
    void majEtat();

    AuthentificationService& m_auth;
    SuccesChangement m_surSucces;
    bool m_enregistrementEnCours = false;
    std::optional<QString> m_messageErreur;
    ZelvanModuleScaffold* m_cadre;
    StyledLabel* m_titre;
    StyledLabel* m_explication;
    TextField* m_actuel;
    TextField* m_nouveau;
    TextField* m_confirmation;
    StyledLabel* m_erreur;
    PrimaryButton* m_enregistrer;
};

} // namespace zelvan
