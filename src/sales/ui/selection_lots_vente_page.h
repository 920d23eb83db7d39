#pragma once

#include "catalogue/produit.h"
#include "stock/lot.h"
#include "stock/lot_consomme.h"
#include "ui/page.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QVariant>
#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace zelvan {

class Horloge;
class Card;
class LotService;
class SecurityContextService;
class StyledLabel;
class TextField;
class ZelvanButton;
class ZelvanModuleScaffold;

// The cashier spreads the quantity of one cart line over the lots of its product by hand.
// The page closes with the allocations (a QList<LotConsomme> in the lots' list order) once
// a complete, valid selection is validated, or with nothing when the cashier goes back;
// it records nothing itself. When the selection leaves a more urgent lot unused while a
// later one is taken, the cashier confirms it first.
class SelectionLotsVentePage : public Page {
    Q_OBJECT
public:
    enum class Etat { Chargement, Erreur, Lots };

    SelectionLotsVentePage(const Produit& produit, double quantiteDemandee,
                           const QList<LotConsomme>& lotsInitiaux, LotService& lots,
                           SecurityContextService& securite, Horloge& horloge, QWidget* parent = nullptr);

    // "Valider la répartition".
    void valider();

    Etat etat() const { return m_etat; }
    const QList<Lot>& lots() const { return m_lots; }
    double totalSelectionne() const;
    // The requested quantity less the total, 0 within 0.000001.
    double reste() const;
    bool selectionComplete() const;

    ZelvanModuleScaffold* cadre() const { return m_cadre; }
    ZelvanButton* bouton() const { return m_bouton; }
    QLabel* labelErreur() const { return m_erreur; }
    QLabel* labelVide() const { return m_vide; }
    StyledLabel* ligneDemandee() const { return m_demandee; }
    StyledLabel* ligneSelectionnee() const { return m_selectionnee; }
    StyledLabel* ligneReste() const { return m_reste; }
    // The entry of lot `lotId`; null when the lot has none.
    TextField* champ(qint64 lotId) const { return m_champs.value(lotId); }
    Card* carte(qint64 lotId) const { return m_cartes.value(lotId); }

    // A whole number as an integer ("3"), anything else with two decimals and a point ("1.50").
    static QString texteNombre(double valeur);
    // Trimmed, every comma read as a point; empty or unreadable reads as 0.
    static double lireEntree(const QString& texte);
    // Its status at `maintenant` is "actif" and some of it is left.
    static bool estSelectionnable(const Lot& lot, const QDateTime& maintenant);
    // Whether a selectable lot that expires (or entered) earlier keeps some of its quantity
    // while a later one is taken. `allocations` maps lot ids to the quantities taken.
    static bool lotPlusUrgentIgnore(const QList<Lot>& lots, const QHash<qint64, double>& allocations,
                                    const QDateTime& maintenant);
    // The result the page closed with: its allocations, or none when it closed without.
    static std::optional<QList<LotConsomme>> allocations(const QVariant& resultat);

protected:
    void retranslate() override;

private:
    void charger();
    void construireListe();
    void majSynthese();

    Produit m_produit;
    double m_quantiteDemandee;
    QList<LotConsomme> m_lotsInitiaux;
    LotService& m_lotService;
    SecurityContextService& m_securite;
    // The present moment of the statuses and delays, read when the lots load.
    Horloge& m_horloge;
    QDateTime m_instant;

    Etat m_etat = Etat::Chargement;
    QList<Lot> m_lots;
    QString m_texteErreur;

    ZelvanModuleScaffold* m_cadre;
    QStackedWidget* m_etats;
    QLabel* m_erreur;
    QWidget* m_contenu;
    QVBoxLayout* m_listeLayout;
    StyledLabel* m_produitNom;
    StyledLabel* m_demandee;
    StyledLabel* m_selectionnee;
    StyledLabel* m_reste;
    QLabel* m_vide;
    ZelvanButton* m_bouton;
    QHash<qint64, TextField*> m_champs;
    QHash<qint64, Card*> m_cartes;
    // Per lot with an id: the texts that follow the language.
    struct TextesLot {
        StyledLabel* statut = nullptr;
        StyledLabel* disponible = nullptr;
        StyledLabel* peremption = nullptr;
        StyledLabel* delai = nullptr;
        StyledLabel* prix = nullptr;
    };
    QHash<qint64, TextesLot> m_textes;
};

} // namespace zelvan
