#pragma once

#include "catalogue/code_produit.h"
#include "catalogue/produit.h"
#include "catalogue/scan_code_produit_resultat.h"
#include "catalogue/ui/services_formulaire_produit.h"
#include "platform/images_produits.h"
#include "ui/forms/module_form_skeleton.h"
#include "ui/page.h"

#include <QList>
#include <QMetaType>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace zelvan {

class EnregistrementFormulaire;
class ResponsiveRow;
class SwitchRow;
class TextField;
class ZelvanButton;

// Creates a product (with `codeInitial` in its code field) or edits one: its fields, its
// codes, its picture and its three switches. It closes after a successful save, handing back
// the saved product (a QVariant holding a Produit). Once a creation
// has succeeded the page never creates again: a later Save only closes it with that product.
class AjouterProduitPage : public Page {
    Q_OBJECT
public:
    AjouterProduitPage(ServicesFormulaireProduit services, std::optional<Produit> produit = std::nullopt,
                       const QString& codeInitial = {}, QWidget* parent = nullptr);
    ~AjouterProduitPage() override;

    void enregistrer();
    void scanner();
    void genererCode();
    void verifierCode();
    void copierCode();
    void definirPrincipal(qint64 codeId);
    void desactiverCode(qint64 codeId);
    void ajouterCodeSecondaire();
    void choisirImage(bool camera);
    void ouvrirChoixImage();

    bool enregistrement() const { return m_enregistrement; }
    QString typeDetecte() const { return m_typeDetecte; }
    QString imagePath() const { return m_imagePath; }
    const QList<CodeProduit>& codes() const { return m_codes; }
    std::optional<Produit> produitRendu() const { return m_rendu; }
    // Whether the preview shows the stored picture (false: the placeholder).
    bool apercuAffiche() const { return m_apercuAffiche; }

    TextField* champ(const QString& nom) const;
    SwitchRow* suiviLots() const { return m_suiviLots; }
    SwitchRow* venteDemiUnite() const { return m_venteDemiUnite; }
    SwitchRow* actif() const { return m_actif; }
    ZelvanButton* boutonEnregistrer() const { return m_enregistrer; }
    QToolButton* bouton(const QString& objectName) const;
    QLabel* labelType() const { return m_labelType; }

    // Reads a price or a quantity as the form does: a decimal with a point (and a comma for
    // the quantity); nothing when empty or unreadable.
    static std::optional<double> lireDecimal(const QString& texte);
    static std::optional<qint64> lireEntier(const QString& texte);

protected:
    void retranslate() override;

private:
    void construire();
    void remplir();
    void chargerCodes();
    // What the form's fields hold, checked; a field it cannot read throws.
    Produit lireFormulaire(TextField& quantite);
    // "Voulez-vous préparer son étiquette maintenant ?", then the label selection; the page
    // closes with the created product once that is over.
    void proposerEtiquette(const Produit& produit);
    void montrerEchec(std::exception_ptr erreur);
    void afficherCodes();
    void majApercu();
    void majQuantite();
    void setEnregistrement(bool enCours);
    bool peut(const char* code) const;

    ServicesFormulaireProduit m_services;
    std::optional<Produit> m_produit;
    QString m_codeInitial;
    QString m_imagePath;
    QString m_typeDetecte = QStringLiteral("INTERNE");
    QList<CodeProduit> m_codes;
    std::optional<Produit> m_cree;
    std::optional<Produit> m_rendu;
    std::unique_ptr<EnregistrementFormulaire> m_sauvegarde;
    bool m_enregistrement = false;
    bool m_apercuAffiche = false;

    ModuleFormSkeleton m_squelette;
    QList<std::pair<QString, TextField*>> m_champs;
    QLabel* m_apercu = nullptr;
    ZelvanButton* m_boutonImage = nullptr;
    QLabel* m_labelType = nullptr;
    QWidget* m_carteCodes = nullptr;
    QVBoxLayout* m_lignesCodes = nullptr;
    QLabel* m_titreCodes = nullptr;
    ZelvanButton* m_ajouterCode = nullptr;
    QToolButton* m_unites = nullptr;
    ResponsiveRow* m_stocks = nullptr;
    SwitchRow* m_suiviLots = nullptr;
    SwitchRow* m_venteDemiUnite = nullptr;
    SwitchRow* m_actif = nullptr;
    ZelvanButton* m_enregistrer = nullptr;
    QList<QToolButton*> m_actionsCode;
};

} // namespace zelvan

Q_DECLARE_METATYPE(zelvan::Produit)
