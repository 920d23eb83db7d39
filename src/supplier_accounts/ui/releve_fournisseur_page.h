#pragma once

#include "supplier_accounts/releve_fournisseur.h"
#include "supplier_accounts/releve_fournisseur_pdf_service.h"
#include "supplier_accounts/ui/affichage_fournisseurs.h"
#include "ui/dernier_gagnant.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/lists/card_list_model.h"
#include "ui/page.h"

#include <QDate>
#include <QPointer>
#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace zelvan {

class ActionMenuButton;
class Horloge;
class Card;
class FilterChips;
class ImprimanteService;
class ModelCardListView;
class ReleveFournisseurActionsService;
class ReleveFournisseurService;
class ResponsiveGrid;
class SummaryTile;
class ZelvanModuleScaffold;

// A supplier as the statement picker lists it.
struct FournisseurReleve {
    qint64 id = 0;
    QString nom;
    QString telephone;
};

// What the statement pages are given: the statement and its documents, the default printer,
// the rights, the voucher pages a line opens, and what the application makes of the other
// subsystems (the supplier search, a purchase bill's detail).
struct ServicesPagesReleves {
    // Run on the worker: the suppliers whose name or telephone holds the trimmed text, or all
    // of them when it is empty.
    using RechercheFournisseurs = std::function<QList<FournisseurReleve>(const QString& texte)>;
    // Pushes the purchase bill's detail over `depuis`; `ferme` runs when it closes.
    using OuvrirBonAchat = std::function<void(QWidget* depuis, qint64 bonId, std::function<void()> ferme)>;

    ReleveFournisseurService& releves;
    ReleveFournisseurActionsService& actions;
    ImprimanteService& imprimantes;
    PermissionAuthorizer& autorisations;
    ServicesPagesFournisseurs fournisseurs;
    RechercheFournisseurs rechercher;
    OuvrirBonAchat ouvrirBonAchat;
};

// The period presets of the statement page, in the order of their chips.
enum class PeriodeReleve { aujourdHui, semaine, mois, annee, personnalisee, toutes };

struct DatesReleve {
    std::optional<QDate> debut;
    std::optional<QDate> fin;
};

// The days a preset covers at `maintenant` (the service widens them to whole days).
// "Semaine" starts on the calendar Monday of the current week, counted in days so that a
// change of the clock in between moves nothing. `personnalisee` keeps `courantes`.
DatesReleve datesPeriodeReleve(PeriodeReleve periode, const QDateTime& maintenant,
                               const DatesReleve& courantes = {});

// The rows under the statement's totals: one card per listed operation (or one saying there
// is none), the open debts' heading, then one card per open debt (or one saying there is
// none). Each row is built when it is painted.
class ReleveFournisseurModele : public CardListModel {
    Q_OBJECT
public:
    enum class Genre { operation, aucuneOperation, enteteDettes, dette, aucuneDette };

    using CardListModel::CardListModel;

    void afficher(const ReleveCompteFournisseur* releve);
    Genre genre(int ligne) const;
    // The operation or the open debt behind a row; null for the other rows.
    const LigneReleveFournisseur* operation(int ligne) const;
    const DetteFournisseurOuverteResume* dette(int ligne) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    ContenuCarte contenu(int ligne) const override;

private:
    const ReleveCompteFournisseur* m_releve = nullptr;
    int m_operations = 0;
    int m_dettes = 0;
};

// One supplier's account statement for a period preset and a line filter: the totals, the
// warnings, the operations and the open debts. A line opens its voucher or its purchase
// bill, and the statement reads again when that closes. The title bar previews, shares and
// prints on the thermal printer the statement shown. Only the newest load reaches the
// screen, and an action asked during a load waits for it, so what is printed is what the
// chosen period and filter show.
class ReleveFournisseurPage : public Page {
    Q_OBJECT
public:
    ReleveFournisseurPage(ServicesPagesReleves services, qint64 fournisseurId, Horloge& horloge,
                          QWidget* parent = nullptr);

    void appliquerPeriode(PeriodeReleve periode, bool recharger = true);
    void choisirFiltre(FiltreTypeReleveFournisseur filtre);
    void charger();
    // Shows `releve` as the newest load does: its totals, warnings and rows.
    void appliquer(ReleveCompteFournisseur releve);
    void activerLigne(int ligne);
    // The title bar's actions; each waits for a load under way.
    void apercu();
    void executer(const QString& valeur);
    QList<QPair<QString, QString>> entreesMenu() const;

    PeriodeReleve periode() const { return m_periode; }
    FiltreTypeReleveFournisseur filtre() const { return m_filtre; }
    const DatesReleve& dates() const { return m_dates; }
    bool chargement() const { return m_chargement; }
    const std::optional<QString>& erreur() const { return m_erreur; }
    const std::optional<ReleveCompteFournisseur>& releve() const { return m_releve; }
    int chargementsTermines() const { return m_chargementsTermines; }
    // What the page asked the service last (the load it shows once done).
    const DatesReleve& datesDemandees() const { return m_datesDemandees; }
    ReleveFournisseurModele* modele() const { return m_modele; }
    ModelCardListView* liste() const { return m_liste; }
    FilterChips* periodes() const { return m_periodes; }
    FilterChips* filtres() const { return m_filtres; }
    ResponsiveGrid* totaux() const { return m_grille; }
    SummaryTile* carteTotal(int index) const { return m_cartes.value(index); }
    Card* carteAnomalies() const { return m_anomalies; }
    QLabel* titreFournisseur() const { return m_nom; }
    QToolButton* actionApercu() const { return m_apercu; }
    ActionMenuButton* menu() const { return m_menu; }
    ConfirmationDialog* confirmation() const { return m_confirmation; }

    static constexpr int lignesAvantAvertissement = 100;
    static QString messageAucuneImprimante();

protected:
    void retranslate() override;

private:
    void afficher();
    void construireAnomalies();
    // Runs `action` on the statement of the newest load: now, or once the load under way ends.
    void quandCharge(std::function<void()> action);
    void preparerPdf(std::function<void(const ReleveFournisseurPdf&)> suite);
    void partager();
    void imprimerThermique();
    void envoyerTicket(const ReleveCompteFournisseur& releve);

    ServicesPagesReleves m_services;
    qint64 m_fournisseurId;
    Horloge& m_horloge;
    PeriodeReleve m_periode = PeriodeReleve::mois;
    FiltreTypeReleveFournisseur m_filtre = FiltreTypeReleveFournisseur::toutes;
    DatesReleve m_dates;
    DatesReleve m_datesDemandees;
    bool m_chargement = true;
    std::optional<QString> m_erreur;
    std::optional<ReleveCompteFournisseur> m_releve;
    int m_chargementsTermines = 0;
    DernierGagnant m_chargementReleve;
    QList<std::function<void()>> m_enAttente;
    QPointer<ConfirmationDialog> m_confirmation;

    ZelvanModuleScaffold* m_cadre;
    QToolButton* m_apercu;
    ActionMenuButton* m_menu;
    ModelCardListView* m_liste;
    ReleveFournisseurModele* m_modele;
    QWidget* m_entete;
    QLabel* m_nom;
    FilterChips* m_periodes;
    FilterChips* m_filtres;
    ResponsiveGrid* m_grille;
    QList<SummaryTile*> m_cartes;
    Card* m_anomalies;
    QLabel* m_titreMouvements;
};

} // namespace zelvan
