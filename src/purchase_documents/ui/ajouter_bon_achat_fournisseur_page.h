#pragma once

#include "catalogue/produit.h"
#include "purchase_documents/bon_achat_fournisseur.h"
#include "purchase_documents/lignes_documents_achat.h"
#include "purchase_documents/ui/affichage_documents_achat.h"
#include "purchasing/fournisseur.h"
#include "ui/page.h"

#include <QDate>
#include <QList>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace zelvan {

class Card;
class ChampDate;
class ChampMultiligne;
class EnregistrementFormulaire;
class SelectField;
class SqueletteDetail;
class StyledLabel;
class TextField;
class ZelvanButton;
class ZelvanModuleScaffold;

// How a bill form is opened: an edit of a draft, a bill from receipts (which win over an
// order), from an order, or a direct bill when nothing is given.
struct OrigineBonAchat {
    std::optional<qint64> bonId;
    QList<qint64> receptionIds;
    std::optional<qint64> commandeId;
};

// The draft of a purchase bill, written directly, from an order's lines or from the
// billable lines of goods receipts, or edited. It saves drafts only and closes with true.
class AjouterBonAchatFournisseurPage : public Page {
    Q_OBJECT
public:
    AjouterBonAchatFournisseurPage(ServicesPagesDocumentsAchat services, OrigineBonAchat origine,
                                   QWidget* parent = nullptr);
    ~AjouterBonAchatFournisseurPage() override;

    void charger();
    void choisirFournisseur(qint64 fournisseurId);
    void choisirProduit(qint64 produitId);
    void ajouterLigne();
    void retirerLigne(int index);
    void enregistrer();
    // The lines the save would send; a state error for a quantity that cannot be billed.
    QList<BonAchatFournisseurLigne> lignesAEnregistrer() const;

    bool chargement() const { return m_chargement; }
    const QString& origine() const { return m_origine; }
    std::optional<qint64> fournisseurId() const { return m_fournisseurId; }
    QList<BonAchatFournisseurLigne> lignes() const { return m_lignes.lignesBon(); }
    const QList<LigneReceptionFacturable>& lignesFacturables() const { return m_facturables; }
    // The quantity fields of the shown receipt lines, in list order.
    QList<TextField*> champsFacturables() const;
    SelectField* choixFournisseur() const { return m_fournisseur; }
    ZelvanButton* boutonProduit() const { return m_produit; }
    TextField* champQuantite() const { return m_quantite; }
    TextField* champPrix() const { return m_prix; }
    TextField* champRemiseLigne() const { return m_remiseLigne; }
    ZelvanButton* boutonAjouter() const { return m_ajouter; }
    TextField* champRemiseGlobale() const { return m_remiseGlobale; }
    ChampDate* champEcheance() const { return m_echeance; }
    ChampMultiligne* champObservations() const { return m_observations; }
    ZelvanButton* boutonEnregistrer() const { return m_enregistrer; }
    Card* information() const { return m_information; }
    QWidget* sectionDirecte() const { return m_sectionDirecte; }

    static QString messageLigneInvalide() {
        return QStringLiteral("Produit, quantité, prix ou remise invalide.");
    }
    static QString messageAucuneQuantite() {
        return QStringLiteral("Au moins une ligne doit avoir une quantité positive.");
    }
    static QString messageQuantiteInvalide(const QString& nom) {
        return QStringLiteral("Quantité invalide pour %1.").arg(nom);
    }
    static QString messageDepasse(const QString& nom) { return LignesBonAchat::messageDepasse(nom); }

protected:
    void retranslate() override;

private:
    struct Chargement;
    void appliquer(const Chargement& c);
    void afficherLignes();
    void majEtat();
    void ouvrirChoixProduit();
    std::optional<Fournisseur> fournisseurChoisi() const;

    ServicesPagesDocumentsAchat m_services;
    OrigineBonAchat m_entree;
    QString m_origine = BonAchatFournisseur::origineDirecte();
    std::optional<qint64> m_commandeId;
    std::optional<qint64> m_fournisseurId;
    std::optional<qint64> m_produitId;
    QList<Fournisseur> m_fournisseurs;
    QList<Produit> m_produits;
    LignesBonAchat m_lignes;
    QList<LigneReceptionFacturable> m_facturables;
    QList<TextField*> m_champsFacturables;
    std::optional<BonAchatFournisseur> m_bonEdite;
    std::optional<QString> m_erreur;
    bool m_chargement = true;
    bool m_prixVisibles = false;

    ZelvanModuleScaffold* m_cadre;
    SqueletteDetail* m_squelette;
    QWidget* m_formulaire;
    SelectField* m_fournisseur;
    Card* m_information;
    StyledLabel* m_texteInformation;
    QWidget* m_sectionDirecte;
    ZelvanButton* m_produit;
    TextField* m_quantite;
    TextField* m_prix;
    TextField* m_remiseLigne;
    ZelvanButton* m_ajouter;
    QWidget* m_lignesWidget;
    QVBoxLayout* m_lignesLayout;
    TextField* m_remiseGlobale;
    ChampDate* m_echeance;
    ChampMultiligne* m_observations;
    ZelvanButton* m_enregistrer;
    std::unique_ptr<EnregistrementFormulaire> m_sauvegarde;
};

} // namespace zelvan
