#pragma once

#include "purchasing/fournisseur.h"
#include "ui/page.h"

#include <memory>
#include <optional>

namespace zelvan {

class ChampMultiligne;
class EnregistrementFormulaire;
class FournisseurService;
class TextField;
class ZelvanButton;
class ZelvanModuleScaffold;

// Creates a supplier, or edits the one it is given: a name is required, an e-mail must look
// like one, and a supplier of the same name and phone is refused. The save runs on the
// worker; the page closes with true once it has succeeded and stays open with what was
// typed on a failure.
class AjouterFournisseurPage : public Page {
    Q_OBJECT
public:
    explicit AjouterFournisseurPage(FournisseurService& fournisseurs,
                                    std::optional<Fournisseur> fournisseur = std::nullopt,
                                    QWidget* parent = nullptr);
    ~AjouterFournisseurPage() override;

    void enregistrer();
    bool enregistrement() const;

    TextField* champNom() const { return m_nom; }
    TextField* champContact() const { return m_contact; }
    TextField* champTelephone() const { return m_telephone; }
    TextField* champWhatsapp() const { return m_whatsapp; }
    TextField* champEmail() const { return m_email; }
    ChampMultiligne* champAdresse() const { return m_adresse; }
    ChampMultiligne* champObservations() const { return m_observations; }
    ZelvanButton* bouton() const { return m_bouton; }

    // Blank passes; otherwise no "@" or blank around one, and a dot in the part after it.
    static bool emailValide(const QString& texte);

protected:
    void retranslate() override;

private:
    void setEnregistrement(bool enregistrement);

    FournisseurService& m_fournisseurs;
    std::optional<Fournisseur> m_fournisseur;
    std::unique_ptr<EnregistrementFormulaire> m_sauvegarde;

    ZelvanModuleScaffold* m_cadre;
    TextField* m_nom;
    TextField* m_contact;
    TextField* m_telephone;
    TextField* m_whatsapp;
    TextField* m_email;
    ChampMultiligne* m_adresse;
    ChampMultiligne* m_observations;
    ZelvanButton* m_bouton;
};

} // namespace zelvan
