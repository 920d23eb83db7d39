#pragma once

#include "customers/client.h"
#include "ui/page.h"

#include <QVariant>
#include <memory>
#include <optional>

namespace zelvan {

class ClientService;
class EnregistrementFormulaire;
class TextField;
class ZelvanButton;
class ZelvanModuleScaffold;

// Creates a customer, or edits the one it is given: six fields checked on save (a name is
// required, an e-mail holds an "@"), a new customer refused when one of the same name, in
// any letter case, exists already. It closes with true once the customer is saved; on a
// failure it stays open with what was typed.
class AjouterClientPage : public Page {
    Q_OBJECT
public:
    explicit AjouterClientPage(ClientService& clients, std::optional<Client> client = std::nullopt,
                               QWidget* parent = nullptr);
    ~AjouterClientPage() override;

    // The "Enregistrer" button.
    void enregistrer();
    bool enregistrement() const;

    TextField* champNom() const { return m_nom; }
    TextField* champTelephone() const { return m_telephone; }
    TextField* champWhatsapp() const { return m_whatsapp; }
    TextField* champEmail() const { return m_email; }
    TextField* champAdresse() const { return m_adresse; }
    TextField* champObservations() const { return m_observations; }
    ZelvanButton* bouton() const { return m_bouton; }
    ZelvanModuleScaffold* cadre() const { return m_cadre; }

    static QString messageNomObligatoire();
    static QString messageEmailInvalide();
    static QString messageDoublon();

protected:
    void retranslate() override;

private:
    void sauvegarder(const QString& langue);
    void setEnregistrement(bool enregistrement);

    ClientService& m_clients;
    std::optional<Client> m_client;
    std::unique_ptr<EnregistrementFormulaire> m_sauvegarde;

    ZelvanModuleScaffold* m_cadre;
    TextField* m_nom;
    TextField* m_telephone;
    TextField* m_whatsapp;
    TextField* m_email;
    TextField* m_adresse;
    TextField* m_observations;
    ZelvanButton* m_bouton;
};

} // namespace zelvan
