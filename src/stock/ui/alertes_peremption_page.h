#pragma once

#include "stock/pilotage_peremption.h"
#include "stock/ui/vue_peremption.h"
#include "ui/page.h"

#include <QList>
#include <optional>

class QGridLayout;
class QToolButton;

namespace zelvan {

class Horloge;
class AlertesPeremptionModele;
class Card;
class FilterChips;
class LotService;
class ModelCardListView;
class PerteStockService;
class SearchField;
class SecurityContextService;
class SelectField;
class StyledLabel;
class ZelvanModuleScaffold;

// The expiry steering of every lot of the active establishment: five summary cards, a
// search, filter chips, a sort and one card per lot, which opens the lot's detail.
class AlertesPeremptionPage : public Page {
    Q_OBJECT
public:
    AlertesPeremptionPage(LotService& lots, PerteStockService& pertes, SecurityContextService& securite,
                          Horloge& horloge, QWidget* parent = nullptr);

    void charger();
    void setFiltre(FiltrePeremption filtre);
    void setTri(TriPeremption tri);
    void ouvrirDetail(int ligne);
    void ouvrirPertes();

    bool chargement() const { return m_chargement; }
    FiltrePeremption filtre() const { return m_filtre; }
    TriPeremption tri() const { return m_tri; }
    // The lots shown, filtered, searched and sorted.
    QList<LotPilotage> lotsAffiches() const;
    AlertesPeremptionModele* modele() const { return m_modele; }
    ModelCardListView* liste() const { return m_liste; }
    SearchField* recherche() const { return m_recherche; }
    FilterChips* chips() const { return m_chips; }
    SelectField* champTri() const { return m_champTri; }
    // The summary card of a category (count, quantity and, with the code, value lines).
    Card* carteSynthese(CategoriePeremption categorie) const;
    QStringList textesSynthese(CategoriePeremption categorie) const;
    // Null for a user without "pertes.voir".
    QToolButton* actionPertes() const;

protected:
    void retranslate() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void afficher();
    void disposerSynthese();

    LotService& m_lots;
    PerteStockService& m_pertes;
    SecurityContextService& m_securite;
    Horloge& m_horloge;
    std::optional<PilotagePeremption> m_pilotage;
    FiltrePeremption m_filtre = FiltrePeremption::tous;
    TriPeremption m_tri = TriPeremption::urgence;
    bool m_chargement = true;
    bool m_erreur = false;
    QString m_raisonErreur;
    int m_colonnes = 0;

    ZelvanModuleScaffold* m_cadre;
    ModelCardListView* m_liste;
    AlertesPeremptionModele* m_modele;
    QWidget* m_synthese;
    QGridLayout* m_grille;
    QList<Card*> m_cartes;
    QList<QList<StyledLabel*>> m_textes;
    SearchField* m_recherche;
    FilterChips* m_chips;
    SelectField* m_champTri;
    QToolButton* m_actionPertes = nullptr;
};

} // namespace zelvan
