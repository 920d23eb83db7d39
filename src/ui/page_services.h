#pragma once

namespace zelvan {

class AppSettingsService;
class AuthentificationService;
class EnterpriseContextService;
class EntreesModules;
class EntrepriseService;
class EtablissementService;
class JournalAuditService;
class PermissionService;
class ReinitialisationDonneesCommercialesService;
class RoleService;
class SecurityContextService;
class UtilisateurService;

// The shared services as the pages see them: handed by the composition root to the pages
// that open others (the flow, the dashboard, the settings hub), which pass each page the
// services it uses. Pages never build a service; none of these is reached any other way.
struct PageServices {
    AppSettingsService& reglages;
    EnterpriseContextService& contexte;
    SecurityContextService& securite;
    AuthentificationService& authentification;
    JournalAuditService& journal;
    EntrepriseService& entreprises;
    EtablissementService& etablissements;
    UtilisateurService& utilisateurs;
    RoleService& roles;
    PermissionService& permissions;
    ReinitialisationDonneesCommercialesService& reinitialisation;
    // The settings-hub and navigation entries the subsystems registered; null: none.
    const EntreesModules* modules = nullptr;
};

} // namespace zelvan
