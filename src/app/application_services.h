#pragma once

#include "core/arret_base.h"
#include "core/database_helper.h"
#include "core/database_worker.h"
#include "ui/page_services.h"

#include <QDateTime>
#include <functional>
#include <memory>

namespace zelvan {

class AuthSessionNotifier;
class DocumentShareService;
class FilePicker;
class IDocumentPrinter;
class EnterpriseContextService;
class FabriqueCameraCodeBarres;
class Horloge;
class ImagesProduits;
class JournalAuditService;
class PasswordHasher;
class RetourSensoriel;
class SecurityContextService;
class SelecteurImage;
class ServicesAchats;
class ServicesAssistant;
class ServicesCaisse;
class ServicesCatalogue;
class ServicesClients;
class ServicesCore;
class ServicesDashboard;
class ServicesDocumentsAchat;
class ServicesDocumentsCaisse;
class ServicesDocumentsFinance;
class ServicesDocumentsInventaire;
class ServicesDocumentsRapports;
class ServicesDocumentsVente;
class ServicesEtiquettes;
class ServicesFinance;
class ServicesFournisseurs;
class ServicesDocumentsFournisseurs;
class ServicesImpression;
class ServicesInventaire;
class ServicesMaintenance;
class ServicesPaiements;
class ServicesRapports;
class ServicesSecurite;
class ServicesStock;
class ServicesSyncEngine;
class ServicesServeurSync;
class ServicesVentes;
class ServicesLan;
class ProducteurSecuriteEntreprise;
class LanDiscoveryBackend;
class LanInterfaceLister;
class SecretStore;
class SyncAggregateJournal;
class SynchronisationOutboxService;
struct ServicesSocle;

// The composition root: builds, once, the shared base (the database, the sign-in's security
// context, the enterprise context, the audit journal, the outbox and the clock) over the
// business database and its worker, then one
// owner per subsystem over it, each after the owners it needs, and keeps them all for its
// life; everyone else receives them by reference. It also owns what the pages use of the
// machine: the cameras, the click and vibration after a scan, the product pictures' folder
// (beside the database) and the picture picker. `main` builds one over the user's data
// folder, tests one over a folder of their own.
class ApplicationServices {
public:
    struct Options {
        DatabaseLocation emplacement;
        // Null: the machine's clock. The one clock of every service and page that reads "now".
        std::shared_ptr<Horloge> horloge;
        // Null: Argon2id.
        std::shared_ptr<const PasswordHasher> hasher;
        // Null: the click and the (absent) vibration of this machine.
        std::shared_ptr<RetourSensoriel> retourSensoriel;
        // Null: the device's camera.
        std::shared_ptr<FabriqueCameraCodeBarres> cameras;
        // Null: the machine's file dialog and photo capture.
        std::shared_ptr<SelecteurImage> selecteurImage;
        // Null: the system print dialog over the machine's printers.
        std::shared_ptr<IDocumentPrinter> imprimanteDocuments;
        // Null: the desktop's save dialog.
        std::shared_ptr<DocumentShareService> partageDocuments;
        // Null: the desktop's open-file dialog (the backup to restore).
        std::shared_ptr<FilePicker> selecteurFichier;
        // The entries the hub and the dashboard list (filled by `enregistrerEntreesModules`);
        // it outlives the root. Null: none is listed.
        const EntreesModules* modules = nullptr;
        // The principal device also serves the shop's other devices: its synchronisation server
        // (its own database and worker) is built only then.
        bool appareilPrincipal = false;
        // The local-network transport. Null secrets: the system's secure storage; null
        // interfaces: the machine's (tests give 127.0.0.1 alone). The port of the principal
        // device's listener; 0 takes a free one.
        std::shared_ptr<SecretStore> secrets;
        std::shared_ptr<LanInterfaceLister> interfaces;
        quint16 portServeur = 8787;
        // The DNS service discovery the principal device announces itself through and the join
        // page browses, made at its first use. None: nothing is announced or found (tests).
        std::function<std::unique_ptr<LanDiscoveryBackend>()> decouverte;
    };

    ApplicationServices();
    explicit ApplicationServices(Options options);
    ~ApplicationServices();
    ApplicationServices(const ApplicationServices&) = delete;
    ApplicationServices& operator=(const ApplicationServices&) = delete;

    // The shared base. The business database's worker is also installed in the application
    // object while the root lives, where BackgroundTask finds it.
    DatabaseWorker& workerMetier() { return m_workerMetier; }
    DatabaseHelper& database() { return m_database; }
    // The maintenance stop of the business database (data reset, backup, restore).
    ArretBase& arretBase() { return m_arretBase; }
    ServicesSocle& socle() { return *m_socle; }
    // The one clock, as the services and pages read it.
    Horloge& horloge();

    // The synchronisation engine's owner: the outbox's administrator face and the
    // projections the subsystems hand to the engine.
    ServicesSyncEngine& syncEngine() { return *m_syncEngine; }
    // The outbox itself, for the synchronisation run and the test drivers.
    SynchronisationOutboxService& outbox() { return *m_outbox; }
    // The synchronisation server of the principal device; null on any other device.
    ServicesServeurSync* serveurSync() { return m_serveurSync.get(); }
    // The local-network transport: the pairings, the composition and the scope's lifecycle.
    ServicesLan& lan() { return *m_lan; }

    // The subsystems, in the order they are built.
    ServicesCore& core() { return *m_core; }
    ServicesSecurite& securite() { return *m_securite; }
    ServicesMaintenance& maintenance() { return *m_maintenance; }
    ServicesStock& stock() { return *m_stock; }
    ServicesAchats& achats() { return *m_achats; }
    ServicesDocumentsAchat& documentsAchat() { return *m_documentsAchat; }
    ServicesCatalogue& catalogue() { return *m_catalogue; }
    ServicesInventaire& inventaire() { return *m_inventaire; }
    ServicesCaisse& caisse() { return *m_caisse; }
    ServicesClients& clients() { return *m_clients; }
    ServicesVentes& ventes() { return *m_ventes; }
    ServicesFinance& finance() { return *m_finance; }
    // The financial dashboard's workbook and PDF.
    ServicesDocumentsFinance& documentsFinance() { return *m_documentsFinance; }
    ServicesRapports& rapports() { return *m_rapports; }
    ServicesFournisseurs& fournisseurs() { return *m_fournisseurs; }
    ServicesDocumentsFournisseurs& documentsFournisseurs() { return *m_documentsFournisseurs; }
    ServicesAssistant& assistant() { return *m_assistant; }
    ServicesDashboard& dashboard() { return *m_dashboard; }
    ServicesImpression& impression() { return *m_impression; }
    ServicesDocumentsVente& documentsVente() { return *m_documentsVente; }
    ServicesEtiquettes& etiquettes() { return *m_etiquettes; }
    ServicesDocumentsCaisse& documentsCaisse() { return *m_documentsCaisse; }
    ServicesPaiements& paiements() { return *m_paiements; }
    ServicesDocumentsInventaire& documentsInventaire() { return *m_documentsInventaire; }
    ServicesDocumentsRapports& documentsRapports() { return *m_documentsRapports; }

    // The view the pages receive.
    PageServices& pages() { return *m_pages; }

private:
    void brancherSynchronisationAssistant();

    // Declared in the order of building, so that each is destroyed before what it uses: one
    // worker per database file, before the helper it is handed to.
    DatabaseWorker m_workerMetier;
    DatabaseHelper m_database;
    ArretBase m_arretBase;
    DatabaseWorker* m_workerPrecedent = nullptr;
    std::shared_ptr<Horloge> m_horlogeMetier;
    std::unique_ptr<AuthSessionNotifier> m_session;
    std::unique_ptr<SecurityContextService> m_contexteSecurite;
    std::unique_ptr<EnterpriseContextService> m_contexte;
    std::unique_ptr<SynchronisationOutboxService> m_outbox;
    std::unique_ptr<JournalAuditService> m_journal;
    std::unique_ptr<SyncAggregateJournal> m_journalAgregats;
    std::unique_ptr<ServicesSocle> m_socle;

    std::shared_ptr<RetourSensoriel> m_retourSensoriel;
    std::shared_ptr<FabriqueCameraCodeBarres> m_cameras;
    std::shared_ptr<SelecteurImage> m_selecteurImage;
    std::unique_ptr<ImagesProduits> m_images;
    std::shared_ptr<IDocumentPrinter> m_imprimanteDocuments;
    std::shared_ptr<DocumentShareService> m_partageDocuments;
    std::shared_ptr<FilePicker> m_selecteurFichier;

    std::unique_ptr<ServicesCore> m_core;
    std::unique_ptr<ServicesSecurite> m_securite;
    std::unique_ptr<ServicesMaintenance> m_maintenance;
    std::unique_ptr<ServicesStock> m_stock;
    std::unique_ptr<ServicesAchats> m_achats;
    std::unique_ptr<ServicesDocumentsAchat> m_documentsAchat;
    std::unique_ptr<ServicesCatalogue> m_catalogue;
    std::unique_ptr<ServicesInventaire> m_inventaire;
    std::unique_ptr<ServicesCaisse> m_caisse;
    std::unique_ptr<ServicesClients> m_clients;
    std::unique_ptr<ServicesVentes> m_ventes;
    std::unique_ptr<ServicesFinance> m_finance;
    std::unique_ptr<ServicesRapports> m_rapports;
    std::unique_ptr<ServicesFournisseurs> m_fournisseurs;
    std::unique_ptr<ServicesDocumentsFournisseurs> m_documentsFournisseurs;
    std::unique_ptr<ServicesAssistant> m_assistant;
    std::unique_ptr<ServicesDashboard> m_dashboard;
    std::unique_ptr<ServicesImpression> m_impression;
    std::unique_ptr<ServicesDocumentsVente> m_documentsVente;
    std::unique_ptr<ServicesEtiquettes> m_etiquettes;
    std::unique_ptr<ServicesDocumentsCaisse> m_documentsCaisse;
    std::unique_ptr<ServicesPaiements> m_paiements;
    std::unique_ptr<ServicesDocumentsFinance> m_documentsFinance;
    std::unique_ptr<ServicesDocumentsInventaire> m_documentsInventaire;
    std::unique_ptr<ServicesDocumentsRapports> m_documentsRapports;
    std::unique_ptr<ServicesSyncEngine> m_syncEngine;
    // The server database's own worker, before the server that queues on it.
    std::unique_ptr<DatabaseWorker> m_workerServeur;
    std::unique_ptr<ServicesServeurSync> m_serveurSync;
    std::shared_ptr<SecretStore> m_secrets;
    std::shared_ptr<LanInterfaceLister> m_interfaces;
    std::unique_ptr<ServicesLan> m_lan;
    // On the principal device: the author of the security snapshots, on the security hook.
    std::unique_ptr<ProducteurSecuriteEntreprise> m_producteurSecurite;
    std::unique_ptr<PageServices> m_pages;
};

} // namespace zelvan
