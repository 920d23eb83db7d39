#pragma once

#include "core/database_helper.h"
#include "ui/page_services.h"

#include <QDateTime>
#include <functional>
#include <memory>

namespace zelvan {

class AchatService;
class AnalyseurInsightsProactifs;
class DetteFournisseurService;
class SourcesStatistiquesDashboard;
class StatistiquesFinancieresService;
class AppSettingsService;
class AuthSessionNotifier;
class AuthentificationService;
class CaisseService;
class ClientService;
class CodeProduitService;
class CreanceClientService;
class FabriqueCameraCodeBarres;
class EnterpriseContextService;
class EntrepriseService;
class EtablissementService;
class Horloge;
class JournalAuditService;
class LotService;
class MouvementStockService;
class ParametresScannerService;
class PasswordHasher;
class PermissionService;
class PerteStockService;
class ProduitService;
class RetourSensoriel;
class ScanProduitFeedbackService;
class ReinitialisationDonneesCommercialesService;
class RoleService;
class SecurityContextService;
class ServicesImpression;
class StockAdjustmentService;
class SyncAggregateJournal;
class SynchronisationOutboxService;
class UtilisateurService;
class VenteService;

// The composition root: builds, once, every shared service of the process over one
// database and owns them for its life; everyone else receives them by reference.
// `main` builds one over the user's data folder, tests one over a folder of their own.
class ApplicationServices {
public:
    struct Options {
        DatabaseLocation emplacement;
        // Empty: the machine's local time.
        std::function<QDateTime()> horloge;
        // Null: Argon2id.
        std::shared_ptr<const PasswordHasher> hasher;
        // Null: the click and the (absent) vibration of this machine.
        std::shared_ptr<RetourSensoriel> retourSensoriel;
        // Null: the device's camera.
        std::shared_ptr<FabriqueCameraCodeBarres> cameras;
        // The entries the hub and the dashboard list (filled by `enregistrerEntreesModules`);
        // it outlives the root. Null: none is listed.
        const EntreesModules* modules = nullptr;
        // Null: the machine's clock. The clock of the sales, the register and the receivables
        // (references "VTE-…", dates with microseconds).
        std::shared_ptr<Horloge> horlogeMetier;
    };

    ApplicationServices();
    explicit ApplicationServices(Options options);
    ~ApplicationServices();
    ApplicationServices(const ApplicationServices&) = delete;
    ApplicationServices& operator=(const ApplicationServices&) = delete;

    DatabaseHelper& database() { return m_database; }
    AuthSessionNotifier& session() { return *m_session; }
    SecurityContextService& securite() { return *m_securite; }
    EnterpriseContextService& contexte() { return *m_contexte; }
    SynchronisationOutboxService& outbox() { return *m_outbox; }
    JournalAuditService& journal() { return *m_journal; }
    AppSettingsService& reglages() { return *m_reglages; }
    AuthentificationService& authentification() { return *m_authentification; }
    EntrepriseService& entreprises() { return *m_entreprises; }
    EtablissementService& etablissements() { return *m_etablissements; }
    PermissionService& permissions() { return *m_permissions; }
    RoleService& roles() { return *m_roles; }
    UtilisateurService& utilisateurs() { return *m_utilisateurs; }
    ReinitialisationDonneesCommercialesService& reinitialisation() { return *m_reinitialisation; }
    MouvementStockService& mouvementsStock() { return *m_mouvementsStock; }
    StockAdjustmentService& ajustementsStock() { return *m_ajustementsStock; }
    AchatService& achats() { return *m_achats; }
    ParametresScannerService& parametresScanner() { return *m_parametresScanner; }
    CodeProduitService& codesProduits() { return *m_codesProduits; }
    ProduitService& produits() { return *m_produits; }
    Horloge& horlogeMetier() { return *m_horlogeMetier; }
    LotService& lots() { return *m_lots; }
    SyncAggregateJournal& journalAgregats() { return *m_journalAgregats; }
    CaisseService& caisse() { return *m_caisse; }
    CreanceClientService& creances() { return *m_creances; }
    VenteService& ventes() { return *m_ventes; }
    RetourSensoriel& retourSensoriel() { return *m_retourSensoriel; }
    ScanProduitFeedbackService& feedbackScan() { return *m_feedbackScan; }
    FabriqueCameraCodeBarres& cameras() { return *m_cameras; }
    PerteStockService& pertes() { return *m_pertes; }
    StatistiquesFinancieresService& statistiquesFinancieres() { return *m_statistiquesFinancieres; }
    DetteFournisseurService& dettesFournisseurs() { return *m_dettesFournisseurs; }
    AnalyseurInsightsProactifs& insights() { return *m_insights; }
    SourcesStatistiquesDashboard& statistiquesDashboard() { return *m_statistiquesDashboard; }
    ClientService& clients() { return *m_clients; }
    ServicesImpression& impression() { return *m_impression; }
    const PasswordHasher& hasher() const { return *m_hasher; }

    // The view the pages receive.
    PageServices& pages() { return *m_pages; }

private:
    DatabaseHelper m_database;
    std::shared_ptr<const PasswordHasher> m_hasher;
    std::unique_ptr<AuthSessionNotifier> m_session;
    std::unique_ptr<SecurityContextService> m_securite;
    std::unique_ptr<EnterpriseContextService> m_contexte;
    std::unique_ptr<SynchronisationOutboxService> m_outbox;
    std::unique_ptr<JournalAuditService> m_journal;
    std::unique_ptr<AppSettingsService> m_reglages;
    std::unique_ptr<AuthentificationService> m_authentification;
    std::unique_ptr<EntrepriseService> m_entreprises;
    std::unique_ptr<EtablissementService> m_etablissements;
    std::unique_ptr<PermissionService> m_permissions;
    std::unique_ptr<RoleService> m_roles;
    std::unique_ptr<UtilisateurService> m_utilisateurs;
    std::unique_ptr<ReinitialisationDonneesCommercialesService> m_reinitialisation;
    std::unique_ptr<MouvementStockService> m_mouvementsStock;
    std::unique_ptr<StockAdjustmentService> m_ajustementsStock;
    std::unique_ptr<AchatService> m_achats;
    std::unique_ptr<ParametresScannerService> m_parametresScanner;
    std::unique_ptr<CodeProduitService> m_codesProduits;
    std::unique_ptr<ProduitService> m_produits;
    std::shared_ptr<Horloge> m_horlogeMetier;
    std::unique_ptr<LotService> m_lots;
    std::unique_ptr<SyncAggregateJournal> m_journalAgregats;
    std::unique_ptr<CaisseService> m_caisse;
    std::unique_ptr<CreanceClientService> m_creances;
    std::unique_ptr<VenteService> m_ventes;
    std::shared_ptr<RetourSensoriel> m_retourSensoriel;
    std::unique_ptr<ScanProduitFeedbackService> m_feedbackScan;
    std::shared_ptr<FabriqueCameraCodeBarres> m_cameras;
    std::unique_ptr<PerteStockService> m_pertes;
    std::unique_ptr<StatistiquesFinancieresService> m_statistiquesFinancieres;
    std::unique_ptr<DetteFournisseurService> m_dettesFournisseurs;
    std::unique_ptr<AnalyseurInsightsProactifs> m_insights;
    std::unique_ptr<SourcesStatistiquesDashboard> m_statistiquesDashboard;
    std::unique_ptr<ClientService> m_clients;
    std::unique_ptr<ServicesImpression> m_impression;
    std::unique_ptr<PageServices> m_pages;
};

} // namespace zelvan
