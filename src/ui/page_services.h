#pragma once

namespace zelvan {

class AppSettingsService;
class AuthentificationService;
class CaisseService;
class ClientService;
class CodeProduitService;
class EnterpriseContextService;
class EntreesModules;
class EntrepriseService;
class EtablissementService;
class FabriqueCameraCodeBarres;
class JournalAuditService;
class LotService;
class MouvementStockService;
class ParametresScannerService;
class PermissionService;
class PerteStockService;
class ProduitService;
class ReinitialisationDonneesCommercialesService;
class RoleService;
class ScanProduitFeedbackService;
class SecurityContextService;
class ServicesImpression;
class SourcesStatistiquesDashboard;
class UtilisateurService;
class VenteService;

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
    VenteService& ventes;
    CaisseService& caisse;
    // Scanning: the scanner settings, the feedback after a scan, the cameras of the pages.
    ParametresScannerService& parametresScanner;
    ScanProduitFeedbackService& feedbackScan;
    FabriqueCameraCodeBarres& cameras;
    // Catalogue and stock: the products, their codes, their movements, their lots and the losses.
    ProduitService& produits;
    CodeProduitService& codesProduits;
    MouvementStockService& mouvementsStock;
    LotService& lots;
    PerteStockService& pertes;
    // The reads of the home page's figures.
    SourcesStatistiquesDashboard& statistiquesDashboard;
    // The customer directory (the checkout's customer choice and its new customer).
    ClientService& clients;
    // Printing: the printers, the print engine and the sales documents' streams.
    ServicesImpression& impression;
    // The settings-hub and navigation entries the subsystems registered; null: none.
    const EntreesModules* modules = nullptr;
};

} // namespace zelvan
