#pragma once

#include "catalogue/ui/services_formulaire_produit.h"
#include "purchasing/ui/nouveau_produit_achat_resultat.h"
#include "ui/forms/module_form_skeleton.h"
#include "ui/page.h"

#include <QString>
#include <memory>
#include <optional>

class QLabel;

namespace zelvan {

class EnregistrementFormulaire;
class TextField;
class ZelvanButton;

// The few fields a purchase needs to create a missing product (name, category, purchase
// price, optional sale price, the quantity bought, an optional code and picture), built on
// the product form's services. The product is stored at once, through the product service;
// the page closes with a NouveauProduitAchatResultat, from which the purchase builds its
// line, and with nothing when left.
class AjouterProduitAchatPage : public Page {
    Q_OBJECT
public:
    AjouterProduitAchatPage(ServicesFormulaireProduit services, const QString& codeInitial = {},
                            QWidget* parent = nullptr);
    ~AjouterProduitAchatPage() override;

    void enregistrer();
    void choisirImage();

    bool enregistrement() const;
    QString imagePath() const { return m_imagePath; }
    TextField* champNom() const { return m_nom; }
    TextField* champCategorie() const { return m_categorie; }
    TextField* champPrixAchat() const { return m_prixAchat; }
    TextField* champPrixVente() const { return m_prixVente; }
    TextField* champQuantite() const { return m_quantite; }
    TextField* champCode() const { return m_code; }
    ZelvanButton* boutonImage() const { return m_boutonImage; }
    ZelvanButton* boutonEnregistrer() const { return m_enregistrer; }
    QLabel* apercu() const { return m_apercu; }

    // The price check: the message under the field, empty when the text passes.
    static QString validerPrix(const QString& texte, bool facultatif = false);
    // Trimmed, commas read as points.
    static std::optional<double> nombre(const QString& texte);
    // The quantity bought: digits only, at least 1.
    static std::optional<qint64> quantite(const QString& texte);

protected:
    void retranslate() override;

private:
    void construire();
    void majApercu();
    void setEnregistrement(bool enCours);

    ServicesFormulaireProduit m_services;
    QString m_codeInitial;
    QString m_imagePath;
    std::unique_ptr<EnregistrementFormulaire> m_sauvegarde;

    ModuleFormSkeleton m_squelette;
    QLabel* m_apercu = nullptr;
    ZelvanButton* m_boutonImage = nullptr;
    TextField* m_nom = nullptr;
    TextField* m_categorie = nullptr;
    TextField* m_prixAchat = nullptr;
    TextField* m_prixVente = nullptr;
    TextField* m_quantite = nullptr;
    TextField* m_code = nullptr;
    ZelvanButton* m_enregistrer = nullptr;
};

} // namespace zelvan
