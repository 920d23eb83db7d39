#pragma once

#include "catalogue/ouverture_etiquettes.h"
#include "purchasing/achat_service.h"
#include "ui/page.h"

#include <QPointer>
#include <functional>
#include <optional>

class QPushButton;
class QToolButton;

namespace zelvan {

class AchatsModele;
class ModelCardListView;
class SecurityContextService;
class ZelvanModuleScaffold;

// The purchase history of the active establishment, newest first, 50 records at a time as
// the list is scrolled; a card opens the purchase's detail for a user who sees purchase
// prices. Every read runs on the worker.
class AchatsPage : public Page {
    Q_OBJECT
public:
    static constexpr int taillePage = 50;

    AchatsPage(AchatService& achats, SecurityContextService& securite, QWidget* parent = nullptr);

    // The new-purchase page and the quick receipt, opened by the floating button and the
    // title bar's scan button for a user who may buy at purchase prices. The list reloads
    // when the opened page closes with true. Without a factory its button stays hidden.
    using FabriquePage = std::function<QWidget*()>;
    void setFabriqueNouvelAchat(FabriquePage fabrique);
    void setFabriqueReceptionRapide(FabriquePage fabrique);
    // The label pages the purchase detail opens; empty: the detail offers no label button.
    void setOuvrirEtiquettes(OuvrirEtiquettes ouvrir) { m_etiquettes = std::move(ouvrir); }

    void charger();
    void chargerSuite();
    void ouvrirDetail(int ligne);

    bool chargement() const { return m_chargement; }
    std::optional<QString> erreur() const { return m_erreur; }
    AchatsModele* modele() const { return m_modele; }
    ModelCardListView* liste() const { return m_liste; }
    bool pageSuivanteDisponible() const { return m_suivant.has_value(); }
    QPushButton* boutonNouvelAchat() const { return m_nouvelAchat; }
    QToolButton* boutonReceptionRapide() const { return m_receptionRapide; }

protected:
    void retranslate() override;

private:
    bool peutAcheter() const;
    void majEntrees();
    void afficher();
    void ouvrir(const FabriquePage& fabrique);

    AchatService& m_achats;
    SecurityContextService& m_securite;
    std::optional<CurseurAchat> m_suivant;
    bool m_chargement = true;
    bool m_suiteEnCours = false;
    // Each load has its number: a load overtaken by a newer one is dropped.
    int m_generation = 0;
    std::optional<QString> m_erreur;
    FabriquePage m_fabriqueNouvelAchat;
    FabriquePage m_fabriqueReceptionRapide;
    OuvrirEtiquettes m_etiquettes;

    ZelvanModuleScaffold* m_cadre;
    ModelCardListView* m_liste;
    AchatsModele* m_modele;
    QPushButton* m_nouvelAchat;
    QToolButton* m_receptionRapide;
};

} // namespace zelvan
