#pragma once

#include "payments/historique_paiements.h"
#include "sales/action_document_vente.h"
#include "sales/detail_vente.h"
#include "sales/vente_groupe.h"
#include "ui/dernier_gagnant.h"
#include "ui/feedback/choice_dialog.h"
#include "ui/forms/form_dialog.h"
#include "ui/page.h"

#include <QColor>
#include <QPointer>
#include <functional>
#include <optional>
#include <variant>

class QBoxLayout;
class QLabel;
class QToolButton;

namespace zelvan {

class CardListModel;
class ChampMultiligne;
class ExportPaiementsElectroniques;
class FilterDropdown;
class ModelCardListView;
class PaiementElectroniqueService;
class PermissionAuthorizer;
class SearchField;
class SelectField;
class SummaryTile;
class TextField;
class VenteService;
class ZelvanButton;
class ZelvanModuleScaffold;

// Asks why a pending payment is cancelled; "Confirmer l’annulation" needs a reason.
class DialogueAnnulationPaiement : public FormDialog {
    Q_OBJECT
public:
    DialogueAnnulationPaiement(const PaiementElectronique& paiement, QWidget* parent = nullptr);
    void valider() override;
    const QString& motif() const { return m_motif; }
    ChampMultiligne* champMotif() const { return m_champMotif; }

private:
    ChampMultiligne* m_champMotif;
    QString m_motif;
};

// Asks how much of a payment goes back and why. "total" refunds the remaining amount fixed
// when the dialog opened; "partiel" reads the typed amount ("," or "." as the separator).
class DialogueRemboursementPaiement : public FormDialog {
    Q_OBJECT
public:
    struct Demande {
        double montant = 0.0;
        QString motif;
    };

    DialogueRemboursementPaiement(const PaiementElectronique& paiement, double dejaRembourse, double reste,
                                  QWidget* parent = nullptr);
    void valider() override;
    const std::optional<Demande>& demande() const { return m_demande; }
    SelectField* champType() const { return m_type; }
    TextField* champMontant() const { return m_montant; }
    QWidget* ligneMontant() const { return m_ligneMontant; }
    ChampMultiligne* champMotif() const { return m_champMotif; }

    // The checks of the confirmation, in their order: the message of the first that fails,
    // or nothing with the amount to refund.
    static std::variant<QString, double> verifier(const QString& motif, bool partiel, const QString& saisie,
                                                  double reste);

private:
    double m_reste;
    SelectField* m_type;
    QWidget* m_ligneMontant;
    TextField* m_montant;
    ChampMultiligne* m_champMotif;
    std::optional<Demande> m_demande;
};

// The electronic payments of the active enterprise and establishment, newest first, with
// their cancellation and refunds: filtered by mode, status and a search launched by the
// user, counted and totalled, and from each card cancelled while pending, refunded in full
// or in part, or its sale's documents printed again. The listed payments export as a PDF
// report or a spreadsheet. Every load replaces the list, the refunds and the filters it was
// asked with together; a failed one keeps the previous list, whose summary and export stay
// those of that list.
class HistoriquePaiementsElectroniquesPage : public Page {
    Q_OBJECT
public:
    // The sale documents' sheet, opened by the application as a reprint that prints at once;
    // `fin` once it is closed.
    using OuvertureDocument = std::function<void(
        QWidget* depuis, const VenteGroupe& vente, const QList<DetailVente>& lignes, bool reimpression,
        std::optional<ActionDocumentVente> action, std::function<void()> fin)>;

    HistoriquePaiementsElectroniquesPage(PaiementElectroniqueService& paiements, VenteService& ventes,
                                         PermissionAuthorizer& autorisations,
                                         ExportPaiementsElectroniques& exports,
                                         OuvertureDocument ouvertureDocument = {}, QWidget* parent = nullptr);

    // Loads with the filters and the search text as they are now; `ensuite` once this load,
    // or a newer one that overtook it, has ended.
    void charger(std::function<void()> ensuite = {});
    void reinitialiserFiltres();
    void annulerPaiement(int ligne);
    void rembourserPaiement(int ligne);
    void reimprimerRecu(int ligne);
    void ouvrirExport();
    void ouvrirDetails(int ligne);
    bool peutExporter() const;

    static QColor couleurStatut(const QString& statut);

    bool chargement() const { return m_chargement; }
    bool actionEnCours() const { return m_action; }
    bool exportEnCours() const { return m_export; }
    const std::optional<QString>& erreurChargement() const { return m_erreur; }
    const HistoriquePaiements& historique() const { return m_historique; }

    ZelvanModuleScaffold* cadre() const { return m_cadre; }
    ModelCardListView* liste() const { return m_liste; }
    CardListModel* modele() const;
    SearchField* recherche() const { return m_recherche; }
    QToolButton* boutonRecherche() const { return m_boutonRecherche; }
    FilterDropdown* filtreMode() const { return m_mode; }
    FilterDropdown* filtreStatut() const { return m_statut; }
    ZelvanButton* boutonReinitialiser() const { return m_reinitialiser; }
    SummaryTile* tuileNombre() const { return m_nombre; }
    SummaryTile* tuileMontant() const { return m_montant; }
    // Null without "rapports.exporter" when the page was built.
    QToolButton* boutonExport() const { return m_boutonExport; }
    QToolButton* boutonActualiser() const { return m_boutonActualiser; }
    DialogueAnnulationPaiement* dialogueAnnulation() const { return m_dialogueAnnulation; }
    DialogueRemboursementPaiement* dialogueRemboursement() const { return m_dialogueRemboursement; }
    ChoiceDialog* choixExport() const { return m_choixExport; }

protected:
    void retranslate() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Modele;

    void afficher();
    void majBoutons();
    void disposer();
    void setAction(bool enCours);
    void exporter(int format);
    void message(const QString& texte, bool erreur);

    PaiementElectroniqueService& m_paiements;
    VenteService& m_ventes;
    PermissionAuthorizer& m_autorisations;
    ExportPaiementsElectroniques& m_exports;
    OuvertureDocument m_ouvertureDocument;

    HistoriquePaiements m_historique;
    bool m_chargement = true;
    bool m_action = false;
    bool m_export = false;
    std::optional<QString> m_erreur;
    std::optional<QString> m_filtreMode;
    std::optional<QString> m_filtreStatut;
    // The newest load wins; what waits on a load runs once the newest has ended.
    DernierGagnant m_chargements;
    QList<std::function<void()>> m_apresChargement;

    ZelvanModuleScaffold* m_cadre;
    ModelCardListView* m_liste;
    Modele* m_modele;
    SearchField* m_recherche;
    QToolButton* m_boutonRecherche;
    QBoxLayout* m_dispositionFiltres;
    FilterDropdown* m_mode;
    FilterDropdown* m_statut;
    ZelvanButton* m_reinitialiser;
    QBoxLayout* m_dispositionTuiles;
    SummaryTile* m_nombre;
    SummaryTile* m_montant;
    QToolButton* m_boutonExport = nullptr;
    QToolButton* m_boutonActualiser;
    QPointer<DialogueAnnulationPaiement> m_dialogueAnnulation;
    QPointer<DialogueRemboursementPaiement> m_dialogueRemboursement;
    // The refund last tried and its reference, fixed before its first attempt: the same
    // refund of the same payment tried again keeps it, so that an attempt whose outcome the
    // page could not learn never gives the money back twice.
    struct TentativeRemboursement {
        QString paiementReference;
        double montant = 0.0;
        QString motif;
        QString reference;
    };
    std::optional<TentativeRemboursement> m_tentativeRemboursement;
    QPointer<ChoiceDialog> m_choixExport;
};

} // namespace zelvan
