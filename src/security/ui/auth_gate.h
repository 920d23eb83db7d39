#pragma once

#include "security/auth_result.h"
#include "ui/page.h"
#include "ui/page_services.h"

#include <QPointer>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace zelvan {

class AuthentificationService;

// The root of the application once the first-run questions are settled. It shows the
// one screen that fits the published sign-in: loading, first administrator set-up,
// login, forced password change, dashboard or a start-up error, and follows every change
// of the sign-in, so that no page navigates to the dashboard or back to the login page
// by itself.
class AuthGate : public Page {
    Q_OBJECT
public:
    enum class EtatDemarrage {
        chargement,
        initialisation,
        connexion,
        changementMotDePasse,
        authentifie,
        erreur
    };
    Q_ENUM(EtatDemarrage)

    // The home page shown once signed in; the application hands it, so that the sign-in
    // pages include no page of another subsystem.
    using FabriqueAccueil = std::function<QWidget*(PageServices& services)>;

    AuthGate(PageServices& services, FabriqueAccueil accueil, QWidget* parent = nullptr);
    ~AuthGate() override;

    EtatDemarrage etat() const { return m_etat; }
    std::optional<QString> messageErreur() const { return m_messageErreur; }
    std::optional<qint64> entrepriseAInitialiser() const { return m_entrepriseAInitialiser; }
    // The screen shown for the current state.
    QWidget* ecran() const { return m_ecran; }

signals:
    void etatChange(zelvan::AuthGate::EtatDemarrage etat);

protected:
    void retranslate() override;

private:
    void resoudreDemarrage();
    void appliquerResultat(const AuthResult& resultat);
    void initialiserEntreprise(qint64 entrepriseId);
    void authentificationModifiee();
    void afficher(EtatDemarrage etat, bool reconstruire = false);
    QWidget* construireEcran(EtatDemarrage etat);

    PageServices& m_services;
    FabriqueAccueil m_accueil;
    AuthentificationService& m_auth;
    EtatDemarrage m_etat = EtatDemarrage::chargement;
    std::optional<QString> m_messageErreur;
    std::optional<qint64> m_entrepriseAInitialiser;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_ecran;
    bool m_present = true;
    quint64 m_resolution = 0;
};

} // namespace zelvan
