#pragma once

#include "stock/lot.h"
#include "ui/page.h"

#include <QList>
#include <optional>

class QPushButton;

namespace zelvan {

class Horloge;
class LotService;
class LotsModele;
class ModelCardListView;
class PerteStockService;
class ProduitService;
class SecurityContextService;
class StyledLabel;
class ZelvanModuleScaffold;

// Every lot of the active establishment with a count by status; a lot opens its detail,
// and a user who manages lots adds one by hand.
class LotsPage : public Page {
    Q_OBJECT
public:
    LotsPage(LotService& lots, PerteStockService& pertes, ProduitService& produits,
             SecurityContextService& securite, Horloge& horloge, QWidget* parent = nullptr);

    void charger();
    void ouvrir(int ligne);
    void ajouter();

    bool chargement() const { return m_chargement; }
    LotsModele* modele() const { return m_modele; }
    ModelCardListView* liste() const { return m_liste; }
    // The four figures: total, active, expired, depleted.
    QList<int> resume() const;
    QPushButton* boutonAjouter() const { return m_ajouter; }

protected:
    void retranslate() override;

private:
    void afficher();

    LotService& m_lots;
    PerteStockService& m_pertes;
    ProduitService& m_produits;
    SecurityContextService& m_securite;
    Horloge& m_horloge;
    bool m_chargement = true;
    std::optional<QString> m_erreur;

    ZelvanModuleScaffold* m_cadre;
    ModelCardListView* m_liste;
    LotsModele* m_modele;
    QList<StyledLabel*> m_chiffres;
    QList<StyledLabel*> m_libelles;
    QPushButton* m_ajouter;
};

} // namespace zelvan
