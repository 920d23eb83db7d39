#pragma once

#include "stock/perte_stock.h"
#include "ui/dernier_gagnant.h"
#include "ui/page.h"

#include <optional>

namespace zelvan {

class DetailDialog;
class FilterChips;
class ModelCardListView;
class PertesModele;
class PerteStockService;
class SecurityContextService;
class StyledLabel;
class ZelvanModuleScaffold;

// The expiries and destructions of the active establishment, newest first, with a filter by
// type, their number and total value, and the detail of each one.
class PertesStockPage : public Page {
    Q_OBJECT
public:
    PertesStockPage(PerteStockService& pertes, SecurityContextService& securite, QWidget* parent = nullptr);

    void charger();
    void changerFiltre(std::optional<TypePerteStock> type);
    // Opens the detail dialog of a row; returns it (it closes itself).
    DetailDialog* detail(int ligne);

    bool chargement() const { return m_chargement; }
    std::optional<TypePerteStock> filtre() const { return m_filtre; }
    PertesModele* modele() const { return m_modele; }
    ModelCardListView* liste() const { return m_liste; }
    FilterChips* chips() const { return m_chips; }
    StyledLabel* compte() const { return m_compte; }
    // Null for a user who may not see values.
    StyledLabel* total() const { return m_total; }

protected:
    void retranslate() override;

private:
    void afficher();
    bool voitValeur() const;

    PerteStockService& m_pertes;
    SecurityContextService& m_securite;
    std::optional<TypePerteStock> m_filtre;
    bool m_chargement = true;
    bool m_erreur = false;
    // A new filter overtakes a read still on its way.
    DernierGagnant m_lecture;

    ZelvanModuleScaffold* m_cadre;
    ModelCardListView* m_liste;
    PertesModele* m_modele;
    FilterChips* m_chips;
    StyledLabel* m_compte;
    StyledLabel* m_total;
};

} // namespace zelvan
