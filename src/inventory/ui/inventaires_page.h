#pragma once

#include "inventory/inventaire.h"
#include "inventory/ui/services_pages_inventaire.h"
#include "ui/lists/card_list_model.h"
#include "ui/page.h"

#include <QPointer>
#include <functional>

class QPushButton;

namespace zelvan {

class ConfirmationDialog;
class FilterChips;
class ModelCardListView;
class NouvelInventaireDialog;
class PermissionBuilder;
class SearchField;
class SummaryTile;
class ZelvanModuleScaffold;

// Which inventories the list shows, in the order of its chips.
enum class FiltreStatutInventaire { tous, brouillons, valides };

// The inventories kept by the search (on the reference, case and surrounding blanks
// ignored) and the status chip, newest created first, then the highest id.
QList<Inventaire> filtrerInventaires(const QList<Inventaire>& inventaires, const QString& recherche,
                                     FiltreStatutInventaire filtre);

// The inventory cards: the reference and its status, the creation date, the counted lines,
// the observation on two lines; a draft carries its delete action, the others a chevron.
class InventairesModele : public CardListModel {
    Q_OBJECT
public:
    static QString actionSupprimer() { return QStringLiteral("delete"); }
    static QString actionOuvrir() { return QStringLiteral("open"); }

    using CardListModel::CardListModel;

    void afficher(QList<Inventaire> inventaires);
    const QList<Inventaire>& inventaires() const { return m_inventaires; }
    int rowCount(const QModelIndex& parent = {}) const override;
    ContenuCarte contenu(int ligne) const override;

private:
    QList<Inventaire> m_inventaires;
};

// The physical inventories of the active establishment: a summary of what is loaded, the
// search and the status chips over it (no query), a new draft from a small dialog opened
// straight for counting, the deletion of a draft after its confirmation; a validated
// inventory opens its detail. The list reloads whenever an opened page closes.
class InventairesPage : public Page {
    Q_OBJECT
public:
    // Builds the counting page of a draft; replaced by tests to see a failure after creation.
    using OuvertureComptage = std::function<Page*(qint64 inventaireId)>;

    explicit InventairesPage(ServicesPagesInventaire services, QWidget* parent = nullptr);

    void charger();
    void creerInventaire();
    void ouvrir(int ligne);
    void supprimer(int ligne);
    void setFiltre(FiltreStatutInventaire filtre);
    void setOuvertureComptage(OuvertureComptage ouverture) { m_ouvertureComptage = std::move(ouverture); }

    bool chargement() const { return m_chargement; }
    bool erreurChargement() const { return m_erreurChargement; }
    bool creationEnCours() const { return m_creation; }
    FiltreStatutInventaire filtre() const { return m_filtre; }
    const QList<Inventaire>& charges() const { return m_charges; }
    InventairesModele* modele() const { return m_modele; }
    ModelCardListView* liste() const { return m_liste; }
    SearchField* recherche() const { return m_recherche; }
    FilterChips* chips() const { return m_chips; }
    // Total, drafts, counted lines.
    QList<SummaryTile*> resume() const { return m_resume; }
    QPushButton* boutonNouveau() const;
    NouvelInventaireDialog* dialogueNouveau() const;
    ConfirmationDialog* confirmationSuppression() const;

protected:
    void retranslate() override;

private:
    void afficher();
    void ouvrirComptage(qint64 inventaireId);
    void creer(const QString& observation);
    void majBoutonNouveau();
    void erreur(std::exception_ptr erreur);

    ServicesPagesInventaire m_services;
    OuvertureComptage m_ouvertureComptage;
    QList<Inventaire> m_charges;
    bool m_chargement = true;
    bool m_erreurChargement = false;
    bool m_creation = false;
    FiltreStatutInventaire m_filtre = FiltreStatutInventaire::tous;

    ZelvanModuleScaffold* m_cadre;
    ModelCardListView* m_liste;
    InventairesModele* m_modele;
    SearchField* m_recherche;
    FilterChips* m_chips;
    QList<SummaryTile*> m_resume;
    PermissionBuilder* m_gardeNouveau;
    QPointer<QPushButton> m_nouveau;
    QPointer<NouvelInventaireDialog> m_dialogue;
    QPointer<ConfirmationDialog> m_confirmation;
};

} // namespace zelvan
