#pragma once

#include <QDialog>

namespace zelvan {

class AuthentificationService;
class TextField;
class ZelvanButton;

// Asks the signed-in user for their password again before the commercial data is wiped.
// The check runs on a worker (the derivation is slow); a wrong password counts toward the
// sign-in lock-out. A tap outside does not close it; it closes with "accepted" only once
// the password is confirmed.
class ReauthentificationReinitialisationDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReauthentificationReinitialisationDialog(AuthentificationService& authentification,
                                                      QWidget* parent = nullptr);

    bool verification() const { return m_verification; }
    TextField* champ() const { return m_champ; }
    ZelvanButton* boutonReinitialiser() const { return m_reinitialiser; }
    ZelvanButton* boutonAnnuler() const { return m_annuler; }
    void verifier();

private:
    void setVerification(bool verification);
    void majBascule();

    AuthentificationService& m_auth;
    TextField* m_champ;
    ZelvanButton* m_reinitialiser;
    ZelvanButton* m_annuler;
    bool m_verification = false;
};

} // namespace zelvan
