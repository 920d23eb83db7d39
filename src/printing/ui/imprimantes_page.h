#pragma once

#include "printing/imprimante_configuree.h"
#include "ui/page.h"

#include <QMenu>
#include <QPointer>
#include <optional>

class QPushButton;
class QToolButton;

namespace zelvan {

class ImprimantesModele;
class ModelCardListView;
class PermissionGuard;
class SecurityContextService;
class ServicesImpression;
class ZelvanModuleScaffold;

// The thermal printers of the active establishment, behind "impression.configurer": one card
// per printer in stored order (a tap edits it, its menu prints the test page, makes it the
// default or deletes it), a button to add one, and a refresh action. A stored list that
// cannot be read is shown as such, with the way out of starting from an empty list.
class ImprimantesPage : public Page {
    Q_OBJECT
public:
    ImprimantesPage(ServicesImpression& impression, SecurityContextService& securite,
                    QWidget* parent = nullptr);

    void charger();
    void ajouter();
    void modifier(int ligne);
    // Opens the card's menu; the menu is kept until it closes.
    QMenu* ouvrirMenu(int ligne);
    void imprimerTest(int ligne);
    void definirParDefaut(int ligne);
    void demanderSuppression(int ligne);
    void demanderRepartirDeListeVide();

    bool chargement() const { return m_chargement; }
    bool listeIllisible() const { return m_illisible; }
    std::optional<QString> testEnCours() const { return m_testEnCours; }
    ImprimantesModele* modele() const { return m_modele; }
    ModelCardListView* liste() const { return m_liste; }
    QPushButton* boutonAjouter() const { return m_ajouter; }
    QToolButton* boutonActualiser() const { return m_actualiser; }
    QMenu* menu() const { return m_menu; }
    PermissionGuard* garde() const { return m_garde; }

protected:
    void retranslate() override;
    void showEvent(QShowEvent* event) override;

private:
    void afficher();
    std::optional<ImprimanteConfiguree> imprimante(int ligne) const;
    // Runs a list change on a worker, then loads the list again.
    void modifierPuisRecharger(std::function<void()> modification);

    ServicesImpression& m_impression;
    bool m_chargement = true;
    bool m_chargeUneFois = false;
    bool m_illisible = false;
    std::optional<QString> m_erreur;
    std::optional<QString> m_testEnCours;

    ZelvanModuleScaffold* m_cadre;
    ModelCardListView* m_liste;
    ImprimantesModele* m_modele;
    QPushButton* m_ajouter;
    QToolButton* m_actualiser = nullptr;
    PermissionGuard* m_garde;
    QPointer<QMenu> m_menu;
};

} // namespace zelvan
