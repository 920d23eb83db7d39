#pragma once

#include "catalogue/produit.h"
#include "stock/lot.h"
#include "ui/page.h"

#include <QDateTime>
#include <QPointer>
#include <QVariant>
#include <memory>
#include <optional>

#include <QCalendarWidget>
#include <QDialog>
class QStackedWidget;

namespace zelvan {

class Horloge;
class Card;
class ChampDate;
class EnregistrementFormulaire;
class LotService;
class ProduitService;
class SelectField;
class StyledLabel;
class TextField;
class ZelvanButton;
class ZelvanModuleScaffold;

// Which date a date field of the lot form edits.
enum class TypeDate { entree, fabrication, peremption };

// Records a lot entered by hand for an active product that is followed by lots. It only
// gathers and checks the input; the lot service enforces the permission, stores the lot
// and brings its units into stock. It closes with true once the lot is saved.
class AjouterLotPage : public Page {
    Q_OBJECT
public:
    AjouterLotPage(LotService& lots, ProduitService& produits, Horloge& horloge, QWidget* parent = nullptr);
    ~AjouterLotPage() override;

    void chargerProduits();
    void enregistrer();
    // Opens the picker of one date; `dateInitiale` is the day it opens on.
    void choisirDate(TypeDate type);
    QDate dateInitiale(TypeDate type) const;
    void setDate(TypeDate type, const std::optional<QDate>& date);

    bool chargement() const { return m_chargement; }
    bool enregistrement() const { return m_enregistrement; }
    bool erreurChargement() const { return m_erreurChargement.has_value(); }
    QList<Produit> produits() const { return m_produits; }
    std::optional<qint64> produitChoisi() const { return m_produitChoisi; }
    void choisirProduit(std::optional<qint64> produitId);
    QDateTime dateEntree() const { return m_dateEntree; }
    std::optional<QDate> dateFabrication() const { return m_dateFabrication; }
    std::optional<QDate> datePeremption() const { return m_datePeremption; }

    SelectField* champProduit() const { return m_produit; }
    TextField* champNumero() const { return m_numero; }
    TextField* champQuantite() const { return m_quantite; }
    TextField* champPrix() const { return m_prix; }
    ChampDate* champDate(TypeDate type) const;
    Card* carteAucunProduit() const { return m_aucunProduit; }
    ZelvanButton* bouton() const { return m_bouton; }
    ZelvanButton* boutonReessayer() const { return m_reessayer; }
    StyledLabel* texteErreur() const { return m_texteErreur; }
    // The date picker while it is open.
    QDialog* selecteur() const { return m_selecteur; }
    QCalendarWidget* calendrier() const { return m_calendrier; }

protected:
    void retranslate() override;

private:
    // Shows the products read (or the failure) once the worker has answered.
    void produitsCharges();
    void afficher();
    void setEnregistrement(bool enregistrement);
    Lot lotSaisi() const;

    LotService& m_lots;
    ProduitService& m_produitsService;
    Horloge& m_horloge;
    QList<Produit> m_produits;
    std::optional<qint64> m_produitChoisi;
    QDateTime m_dateEntree;
    std::optional<QDate> m_dateFabrication;
    std::optional<QDate> m_datePeremption;
    bool m_chargement = true;
    bool m_enregistrement = false;
    std::optional<QString> m_erreurChargement;
    std::unique_ptr<EnregistrementFormulaire> m_sauvegarde;

    ZelvanModuleScaffold* m_cadre;
    QStackedWidget* m_etats;
    StyledLabel* m_texteErreur;
    ZelvanButton* m_reessayer;
    Card* m_aucunProduit;
    StyledLabel* m_texteAucunProduit;
    SelectField* m_produit;
    TextField* m_numero;
    TextField* m_quantite;
    TextField* m_prix;
    ChampDate* m_entree;
    ChampDate* m_fabrication;
    ChampDate* m_peremption;
    ZelvanButton* m_bouton;
    QPointer<QDialog> m_selecteur;
    QPointer<QCalendarWidget> m_calendrier;
};

} // namespace zelvan
