#include "app/application_services.h"

#include "catalogue/code_produit_service.h"
#include "catalogue/parametres_scanner_service.h"
#include "catalogue/produit_service.h"
#include "core/app_settings_service.h"
#include "core/enterprise_context_service.h"
#include "core/entreprise_service.h"
#include "core/etablissement_service.h"
#include "core/langue_active.h"
#include "maintenance/reinitialisation_donnees_commerciales_service.h"
#include "purchasing/achat_service.h"
#include "security/argon2id_password_hasher.h"
#include "security/auth_session_notifier.h"
#include "security/authentification_service.h"
#include "security/journal_audit_service.h"
#include "security/permission_service.h"
#include "security/role_service.h"
#include "security/security_context_service.h"
#include "security/utilisateur_service.h"
#include "stock/mouvement_stock_service.h"
#include "stock/stock_adjustment_service.h"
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
      m_reglages(std::make_unique<AppSettingsService>(m_database, *m_securite, *m_contexte, *m_outbox, *m_journal)),
      m_authentification(std::make_unique<AuthentificationService>(m_database, *m_session, *m_securite, *m_contexte,
                                                                   *m_journal, std::move(options.horloge), m_hasher)),
      m_entreprises(
          std::make_unique<EntrepriseService>(m_database, *m_securite, *m_contexte, *m_journal, *m_outbox)),
      m_etablissements(
          std::make_unique<EtablissementService>(m_database, *m_securite, *m_contexte, *m_journal, *m_outbox)),
      m_permissions(std::make_unique<PermissionService>(m_database)),
      m_roles(std::make_unique<RoleService>(m_database, *m_securite, *m_securite, *m_contexte, *m_journal)),
      m_utilisateurs(std::make_unique<UtilisateurService>(m_database, *m_securite, *m_securite, *m_contexte,
                                                          *m_journal, *m_hasher)),
      m_reinitialisation(
          std::make_unique<ReinitialisationDonneesCommercialesService>(m_database, *m_authentification, *m_securite)),
      m_mouvementsStock(std::make_unique<MouvementStockService>(m_database, *m_contexte, *m_securite)),
      m_ajustementsStock(std::make_unique<StockAdjustmentService>(m_database, *m_contexte, *m_securite, *m_journal,
                                                                  *m_outbox, *m_mouvementsStock)),
      m_achats(std::make_unique<AchatService>(m_database, *m_contexte)),
      m_parametresScanner(std::make_unique<ParametresScannerService>(*m_reglages)),
      m_codesProduits(std::make_unique<CodeProduitService>(m_database, *m_securite, *m_outbox, *m_parametresScanner,
                                                           *m_contexte, *m_session)),
      m_produits(std::make_unique<ProduitService>(m_database, *m_securite, *m_contexte, *m_outbox, *m_codesProduits,
                                                  *m_ajustementsStock, *m_journal)) {
    // Every queued event names the user signed in at the moment it is written.
    SecurityContextService* securite = m_securite.get();
    m_outbox->setUtilisateurCourant([securite]() -> std::optional<qint64> {
        const auto courant = securite->courant();
        return courant ? courant->utilisateur.id : std::nullopt;
    });
    m_pages.reset(new PageServices{*m_reglages, *m_contexte, *m_securite, *m_authentification, *m_journal,
                                   *m_entreprises, *m_etablissements, *m_utilisateurs, *m_roles, *m_permissions,
                                   *m_reinitialisation, options.modules});
    LangueActive::installer(&m_reglages->languageNotifier());
}

ApplicationServices::~ApplicationServices() {
    if (&LangueActive::notifier() == &m_reglages->languageNotifier()) {
        LangueActive::installer(nullptr);
    }
}

} // namespace zelvan
