#pragma once

#include "catalogue/produit.h"
#include "purchase_documents/bon_reception_fournisseur.h"
#include "purchase_documents/lignes_documents_achat.h"
#include "purchase_documents/ui/affichage_documents_achat.h"
#include "purchasing/fournisseur.h"
#include "ui/page.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace zelvan {

class Card;
class ChampDate;
class ChampMultiligne;
class EnregistrementFormulaire;
class PrimaryButton;
class SelectField;
class SqueletteDetail;
class StyledLabel;
class TextField;
class ZelvanButton;
class ZelvanModuleScaffold;

// The goods-receipt form: a draft for what remains of an order, a direct receipt for a
// supplier, or the edit of a draft. A line of the order is received by the quantity typed
// on it (0 leaves it out); a line of a product that follows lots takes its lot there too.
class AjouterBonReceptionFournisseurPage : public Page {
    Q_OBJECT
public:
    AjouterBonReceptionFournisseurPage(ServicesPagesDocumentsAchat services, std::optional<qint64> commandeId,
                                       std::optional<qint64> bonId, QWidget* parent = nullptr);
    ~AjouterBonReceptionFournisseurPage() override;

    void charger();
    void ajouter();
    void enregistrer();
    void choisirProduit(qint64 produitId);
    void ouvrirChoixProduit();
    void retirer(int index);
    // The lines to save, or the message that refuses the form (thrown as a state error).
    QList<BonReceptionFournisseurLigne> lignesAEnregistrer() const;

    bool chargement() const { return m_chargement; }
    QList<BonReceptionFournisseurLigne> lignes() const { return m_lignes.lignesReception(); }
    std::optional<qint64> fournisseurChoisi() const;
    SelectField* fournisseur() const { return m_fournisseur; }
    QWidget* sectionLibre() const { return m_sectionLibre; }
    ZelvanButton* boutonProduit() const { return m_produit; }
    TextField* champQuantite() const { return m_quantite; }
    TextField* champPrix() const { return m_prix; }
    TextField* champLot() const { return m_lot; }
    ChampDate* champExpiration() const { return m_expiration; }
    ZelvanButton* boutonAjouter() const { return m_ajouter; }
    Card* carteInformation() const { return m_information; }
    QWidget* zoneLignes() const { return m_zoneLignes; }
    // The fields of the line of order line `commandeLigneId`; null when it has none.
    TextField* champQuantiteLigne(qint64 commandeLigneId) const;
    TextField* champLotLigne(qint64 commandeLigneId) const;
    ChampDate* champExpirationLigne(qint64 commandeLigneId) const;
    ChampMultiligne* champObservations() const { return m_observations; }
    PrimaryButton* boutonEnregistrer() const { return m_enregistrer; }

    static QString messageQuantiteInvalide(const QString& nom) {
        return QStringLiteral("La quantité à recevoir pour %1 est invalide.").arg(nom);
    }
    static QString messageDepasse(const QString& nom, double restant) {
        return LignesBonReception::messageDepasse(nom, restant);
    }
    static QString messageAucuneQuantite() {
        return QStringLiteral("Au moins une ligne doit avoir une quantité à recevoir strictement positive.");
    }

protected:
    void retranslate() override;

private:
    struct Chargement;
    // What the user typed on a line of the order, kept by the order line's id so that a
    // redraw of the lines loses nothing.
    struct SaisieLigne {
        QString quantite;
        QString lot;
        std::optional<QDate> expiration;
    };
    void appliquer(const Chargement& chargement);
    void afficherLignes();
    void majEtat();
    bool suitLesLots(qint64 produitId) const;

    ServicesPagesDocumentsAchat m_services;
    std::optional<qint64> m_commandeId;
    std::optional<qint64> m_bonId;
    bool m_prixVisibles = false;
    QList<Fournisseur> m_fournisseurs;
    QList<Produit> m_produits;
    LignesBonReception m_lignes;
    QHash<qint64, SaisieLigne> m_saisies;
    std::optional<qint64> m_produitId;
    bool m_chargement = true;
    std::optional<QString> m_erreur;

    ZelvanModuleScaffold* m_cadre;
    SqueletteDetail* m_squelette;
    QWidget* m_formulaire;
    SelectField* m_fournisseur;
    QWidget* m_sectionLibre;
    ZelvanButton* m_produit;
    TextField* m_quantite;
    TextField* m_prix;
    TextField* m_lot;
    ChampDate* m_expiration;
    ZelvanButton* m_ajouter;
    Card* m_information;
    StyledLabel* m_texteInformation;
    QWidget* m_zoneLignes;
    QVBoxLayout* m_layoutLignes;
    QHash<qint64, TextField*> m_champsQuantite;
    QHash<qint64, TextField*> m_champsLot;
    QHash<qint64, ChampDate*> m_champsExpiration;
    ChampMultiligne* m_observations;
    PrimaryButton* m_enregistrer;
    std::unique_ptr<EnregistrementFormulaire> m_sauvegarde;
};

} // namespace zelvan
