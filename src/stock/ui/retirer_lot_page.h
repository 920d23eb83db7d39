#pragma once

#include "stock/lot.h"
#include "stock/perte_stock.h"
#include "ui/page.h"

#include <QVariant>
#include <memory>

class QLabel;

namespace zelvan {

class Card;
class ChampMultiligne;
class EnregistrementFormulaire;
class PerteStockService;
class SecurityContextService;
class SelectField;
class StyledLabel;
class TextField;
class ZelvanButton;
class ZelvanModuleScaffold;

// Writes off whole units of one lot as an expiry loss or a destruction. It closes with the
// recorded PerteStock as its result, or with nothing when the user leaves it. The loss is
// recorded under the signed-in user; the optional name typed here is only a note.
class RetirerLotPage : public Page {
    Q_OBJECT
public:
    RetirerLotPage(const Lot& lot, PerteStockService& pertes, SecurityContextService& securite,
                   QWidget* parent = nullptr);
    ~RetirerLotPage() override;

    // The button's action: checks the fields, asks for confirmation, then records.
    void valider();
    bool enregistrement() const { return m_enregistrement; }
    TypePerteStock typeChoisi() const { return m_type; }
    // The quantity typed, 0 when unreadable, and its value at the lot's purchase price.
    double quantite() const;
    double valeurPerte() const;

    SelectField* champType() const { return m_champType; }
    TextField* champQuantite() const { return m_quantite; }
    ChampMultiligne* champMotif() const { return m_motif; }
    ChampMultiligne* champObservation() const { return m_observation; }
    TextField* champDeclarant() const { return m_declarant; }
    // Null for a user who may see neither the unit cost nor the value.
    Card* carteCout() const { return m_carteCout; }
    StyledLabel* ligneCout() const { return m_cout; }
    StyledLabel* ligneValeur() const { return m_valeur; }
    ZelvanButton* bouton() const { return m_bouton; }

protected:
    void retranslate() override;

private:
    void enregistrer();
    void setEnregistrement(bool enregistrement);
    void majApercu();

    Lot m_lot;
    PerteStockService& m_pertes;
    SecurityContextService& m_securite;
    TypePerteStock m_type = TypePerteStock::peremption;
    bool m_enregistrement = false;
    std::unique_ptr<EnregistrementFormulaire> m_sauvegarde;
    bool m_voitCout = false;
    bool m_voitValeur = false;

    ZelvanModuleScaffold* m_cadre;
    StyledLabel* m_produit;
    StyledLabel* m_detailLot;
    SelectField* m_champType;
    TextField* m_quantite;
    ChampMultiligne* m_motif;
    ChampMultiligne* m_observation;
    TextField* m_declarant;
    Card* m_carteCout = nullptr;
    StyledLabel* m_cout = nullptr;
    StyledLabel* m_valeur = nullptr;
    ZelvanButton* m_bouton;
};

} // namespace zelvan
