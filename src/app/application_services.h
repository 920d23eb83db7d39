#pragma once

#include "core/database_helper.h"
#include "ui/page_services.h"

#include <QDateTime>
#include <functional>
#include <memory>

namespace zelvan {

class AchatService;
class AppSettingsService;
class AuthSessionNotifier;
class AuthentificationService;
class CodeProduitService;
class EnterpriseContextService;
class EntrepriseService;
class EtablissementService;
class JournalAuditService;
class MouvementStockService;
class ParametresScannerService;
class PasswordHasher;
class PermissionService;
class ProduitService;
class ReinitialisationDonneesCommercialesService;
class RoleService;
class SecurityContextService;
class StockAdjustmentService;
class SynchronisationOutboxService;
class UtilisateurService;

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
        // The entries the hub and the dashboard list (filled by `enregistrerEntreesModules`);
        // it outlives the root. Null: none is listed.
        const EntreesModules* modules = nullptr;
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
    std::unique_ptr<PageServices> m_pages;
};

} // namespace zelvan
