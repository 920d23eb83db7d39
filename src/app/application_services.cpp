#include "app/application_services.h"

#include "assistant/analyseur_insights_proactifs.h"
#include "cash/caisse_service.h"
#include "catalogue/code_produit_service.h"
#include "catalogue/parametres_scanner_service.h"
#include "catalogue/produit_service.h"
#include "catalogue/scan_produit_feedback_service.h"
#include "core/app_settings_service.h"
#include "core/enterprise_context_service.h"
#include "core/entreprise_service.h"
#include "core/etablissement_service.h"
#include "core/horloge.h"
#include "core/langue_active.h"
#include "customers/client_service.h"
#include "customers/creance_client_service.h"
#include "dashboard/sources_statistiques_services.h"
#include "finance/statistiques_financieres_service.h"
#include "maintenance/reinitialisation_donnees_commerciales_service.h"
#include "platform/fabrique_camera_code_barres_qt.h"
#include "platform/retour_sensoriel_systeme.h"
#include "printing/services_impression.h"
#include "purchasing/achat_service.h"
#include "sales/vente_service.h"
#include "security/argon2id_password_hasher.h"
#include "security/auth_session_notifier.h"
#include "security/authentification_service.h"
#include "security/journal_audit_service.h"
#include "security/permission_service.h"
#include "security/role_service.h"
#include "security/security_context_service.h"
#include "security/utilisateur_service.h"
#include "stock/lot_service.h"
#include "stock/mouvement_stock_service.h"
#include "stock/perte_stock_service.h"
#include "stock/stock_adjustment_service.h"
#include "supplier_accounts/dette_fournisseur_service.h"
#include "sync/sync_aggregate_journal.h"
#include "sync/synchronisation_outbox_service.h"

namespace zelvan {

ApplicationServices::ApplicationServices() : ApplicationServices(Options{}) {}

ApplicationServices::ApplicationServices(Options options)
    : m_database(std::move(options.emplacement)),
      m_hasher(options.hasher ? std::move(options.hasher) : std::make_shared<Argon2idPasswordHasher>()),
      m_session(std::make_unique<AuthSessionNotifier>()),
      m_securite(std::make_unique<SecurityContextService>(*m_session)),
      m_contexte(std::make_unique<EnterpriseContextService>(m_database, *m_session)),
      m_outbox(std::make_unique<SynchronisationOutboxService>(m_database, *m_securite)),
      m_journal(std::make_unique<JournalAuditService>(m_database, *m_securite, *m_contexte)),
      m_reglages(
          std::make_unique<AppSettingsService>(m_database, *m_securite, *m_contexte, *m_outbox, *m_journal)),
      m_authentification(std::make_unique<AuthentificationService>(m_database, *m_session, *m_securite,
                                                                   *m_contexte, *m_journal,
                                                                   std::move(options.horloge), m_hasher)),
      m_entreprises(
          std::make_unique<EntrepriseService>(m_database, *m_securite, *m_contexte, *m_journal, *m_outbox)),
      m_etablissements(std::make_unique<EtablissementService>(m_database, *m_securite, *m_contexte,
                                                              *m_journal, *m_outbox)),
      m_permissions(std::make_unique<PermissionService>(m_database)),
      m_roles(std::make_unique<RoleService>(m_database, *m_securite, *m_securite, *m_contexte, *m_journal)),
      m_utilisateurs(std::make_unique<UtilisateurService>(m_database, *m_securite, *m_securite, *m_contexte,
                                                          *m_journal, *m_hasher)),
      m_reinitialisation(std::make_unique<ReinitialisationDonneesCommercialesService>(
          m_database, *m_authentification, *m_securite)),
      m_mouvementsStock(std::make_unique<MouvementStockService>(m_database, *m_contexte, *m_securite)),
      m_ajustementsStock(std::make_unique<StockAdjustmentService>(m_database, *m_contexte, *m_securite,
                                                                  *m_journal, *m_outbox, *m_mouvementsStock)),
      m_achats(std::make_unique<AchatService>(m_database, *m_contexte)),
      m_parametresScanner(std::make_unique<ParametresScannerService>(*m_reglages)),
      m_codesProduits(std::make_unique<CodeProduitService>(m_database, *m_securite, *m_outbox,
                                                           *m_parametresScanner, *m_contexte, *m_session)),
      m_produits(std::make_unique<ProduitService>(m_database, *m_securite, *m_contexte, *m_outbox,
                                                  *m_codesProduits, *m_ajustementsStock, *m_journal)),
      m_horlogeMetier(options.horlogeMetier ? std::move(options.horlogeMetier)
                                            : std::make_shared<HorlogeSysteme>()),
      m_lots(std::make_unique<LotService>(m_database, *m_contexte, *m_securite, *m_ajustementsStock,
                                          *m_outbox, *m_journal)),
      m_journalAgregats(std::make_unique<SyncAggregateJournal>(*m_outbox, *m_horlogeMetier)),
      m_caisse(std::make_unique<CaisseService>(m_database, *m_contexte, *m_securite, *m_journal,
                                               *m_horlogeMetier)),
      m_creances(std::make_unique<CreanceClientService>(m_database, *m_contexte, *m_securite,
                                                        *m_journalAgregats, *m_horlogeMetier)),
      m_ventes(std::make_unique<VenteService>(m_database, *m_contexte, *m_securite, *m_lots,
                                              *m_mouvementsStock, *m_caisse, *m_creances, *m_journalAgregats,
                                              *m_journal, *m_horlogeMetier)),
      m_retourSensoriel(options.retourSensoriel ? std::move(options.retourSensoriel)
                                                : std::make_shared<RetourSensorielSysteme>()),
      m_feedbackScan(std::make_unique<ScanProduitFeedbackService>(*m_parametresScanner, *m_retourSensoriel)),
      m_cameras(options.cameras ? std::move(options.cameras)
                                : std::make_shared<FabriqueCameraCodeBarresQt>()),
      m_pertes(std::make_unique<PerteStockService>(m_database, *m_contexte, *m_securite, *m_mouvementsStock,
                                                   *m_outbox, *m_journal)),
      m_statistiquesFinancieres(std::make_unique<StatistiquesFinancieresService>(m_database, *m_contexte)),
      m_dettesFournisseurs(std::make_unique<DetteFournisseurService>(m_database, *m_securite)),
      // The assistant has no insight to give yet: the home page shows its empty box.
      m_insights(std::make_unique<AucunInsightProactif>()),
      m_statistiquesDashboard(std::make_unique<SourcesStatistiquesServices>(
          SourcesStatistiquesServices::Services{*m_produits, *m_achats, *m_ventes, *m_statistiquesFinancieres,
                                                *m_lots, *m_reglages, *m_creances, *m_dettesFournisseurs,
                                                *m_insights})),
      m_clients(
          std::make_unique<ClientService>(m_database, *m_contexte, *m_securite, *m_outbox, *m_horlogeMetier)),
      m_impression(std::make_unique<ServicesImpression>(m_database, *m_reglages, *m_securite, *m_contexte,
                                                        *m_horlogeMetier)) {

    // Every queued event names the user signed in at the moment it is written.
    SecurityContextService* securite = m_securite.get();
    m_outbox->setUtilisateurCourant([securite]() -> std::optional<qint64> {
        const auto courant = securite->courant();
        return courant ? courant->utilisateur.id : std::nullopt;
    });
    m_pages.reset(new PageServices{*m_reglages,
                                   *m_contexte,
                                   *m_securite,
                                   *m_authentification,
                                   *m_journal,
                                   *m_entreprises,
                                   *m_etablissements,
                                   *m_utilisateurs,
                                   *m_roles,
                                   *m_permissions,
                                   *m_reinitialisation,
                                   *m_ventes,
                                   *m_caisse,
                                   *m_parametresScanner,
                                   *m_feedbackScan,
                                   *m_cameras,
                                   *m_produits,
                                   *m_codesProduits,
                                   *m_mouvementsStock,
                                   *m_lots,
                                   *m_pertes,
                                   *m_statistiquesDashboard,
                                   *m_clients,
                                   *m_impression,
                                   options.modules});
    LangueActive::installer(&m_reglages->languageNotifier());
}

ApplicationServices::~ApplicationServices() {
    if (&LangueActive::notifier() == &m_reglages->languageNotifier()) {
        LangueActive::installer(nullptr);
    }
}

} // namespace zelvan
