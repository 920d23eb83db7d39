/*
 * Wires one running application together. The constructor works bottom up: the clock, sign-in
 * session, contexts, outbox and audit journal are gathered into a ServicesSocle, the subsystem
 * owners take that base plus the owners built before them, and the synchronisation engine, the
 * optional server and the local-network transport come after. Where an earlier object needs a
 * later one, the link is closed afterwards by a setter or a lambda that reads the current state
 * when it is called. The page view, the active language and the application's worker come last.
 * The destructor unplugs the security hook and waits for the worker before it removes what was
 * installed.
 */
#include "app/application_services.h"

#include "app/run_synchronisation_lan.h"

#include "assistant/services_assistant.h"
#include "cash/services_caisse.h"
#include "cash/services_documents_caisse.h"
#include "catalogue/services_catalogue.h"
#include "catalogue/services_etiquettes.h"
#include "core/app_settings_service.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/langue_active.h"
#include "core/secure_random.h"
#include "core/services_core.h"
#include "core/services_socle.h"
#include "core/worker_application.h"
#include "customers/creance_client_service.h"
#include "customers/document_client_service.h"
#include "customers/services_clients.h"
#include "dashboard/services_dashboard.h"
#include "finance/services_documents_finance.h"
#include "finance/services_finance.h"
#include "inventory/services_documents_inventaire.h"
#include "inventory/services_inventaire.h"
#include "lan/lan_production_composition.h"
#include "lan/services_lan.h"
#include "maintenance/sauvegarde_service.h"
#include "maintenance/services_maintenance.h"
#include "payments/services_paiements.h"
#include "platform/application_support_folder.h"
#include "platform/document_printer_bureau.h"
#include "platform/document_share_service_bureau.h"
#include "platform/fabrique_camera_code_barres_qt.h"
#include "platform/file_picker_systeme.h"
#include "platform/images_produits.h"
#include "platform/lan_interface_lister.h"
#include "platform/retour_sensoriel_systeme.h"
#include "platform/secret_store_keychain.h"
#include "platform/selecteur_image_systeme.h"
#include "printing/services_impression.h"
#include "purchase_documents/bon_reception_fournisseur.h"
#include "purchase_documents/bon_reception_fournisseur_service.h"
#include "purchase_documents/services_documents_achat.h"
#include "purchasing/services_achats.h"
#include "reports/services_documents_rapports.h"
#include "reports/services_rapports.h"
#include "sales/services_documents_vente.h"
#include "sales/services_ventes.h"
#include "security/auth_session_notifier.h"
#include "security/journal_audit_service.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"
#include "stock/services_stock.h"
#include "supplier_accounts/services_documents_fournisseurs.h"
#include "supplier_accounts/services_fournisseurs.h"
#include "sync/projection_entrante.h"
#include "sync/sync_aggregate_journal.h"
#include "sync/sync_entity_registry.h"
#include "sync/synchronisation_outbox_service.h"
#include "sync_engine/producteur_securite_entreprise.h"
#include "sync_engine/services_sync_engine.h"
#include "sync_engine/synchronisation_mode.h"
#include "sync_engine/synchronisation_service.h"
#include "sync_server/services_serveur_sync.h"

namespace zelvan {

namespace {

// The data folder the database lives in: the one given, else the user's own.
QString dossierDonnees(const DatabaseLocation& emplacement) {
    // An empty folder counts as not given. The product pictures use the same choice, so a root
    // built over a test folder keeps its pictures there and not in the user's own data.
    return emplacement.applicationSupportFolder.isEmpty() ? ApplicationSupportFolder::resolve()
                                                          : emplacement.applicationSupportFolder;
}

} // namespace

// The assistant tells the mode and the pending and conflicting events through the facade,
// which is built after it.
void ApplicationServices::brancherSynchronisationAssistant() {
    // Both are pointers that may be null, unlike the context below. The lambdas copy the raw
    // pointers, whose objects belong to this root's members.
    SynchronisationSettingsService* reglages = m_syncEngine->reglagesSynchronisation();
    SynchronisationService* facade = m_syncEngine->synchronisation();
    EnterpriseContextService* contexte = m_contexte.get();
    // Without either one nothing is connected at all, so the assistant never gets a mode without
    // its two counts.
    if (!reglages || !facade) {
        return;
    }
    // Three functions go over, not three values: the mode's label, the number of waiting events
    // and the number of open conflicts. Each is worked out again on every call, so the assistant
    // follows changes made after start-up.
    m_assistant->brancherSynchronisation(
        {[contexte, reglages] {
             // The context is loaded inside the lambda because the mode is stored per enterprise
             // and establishment. A pair captured at wiring time would go on answering for the old
             // establishment after a change.
             const EnterpriseContext actif = contexte->charger();
             switch (reglages->lireMode(actif.entrepriseId(), actif.etablissementId())) {
             case ModeSynchronisation::Hybride:
                 return QStringLiteral("Hybride");
             case ModeSynchronisation::Online:
                 return QStringLiteral("En ligne");
             // Local leaves the switch for the return below, which also answers for a value
             // outside the three. With no default label, the compiler can warn when a new mode is
             // added without a case here.
             case ModeSynchronisation::Local:
                 break;
             }
             return QStringLiteral("Local");
         },
         [facade] { return facade->etatActuel().evenementsEnAttente; },
         [facade] { return facade->etatActuel().conflitsOuverts; }});
}

// Takes the defaults of Options: the user's own data folder, the machine's devices, no module
// entries and no synchronisation server, since appareilPrincipal is false.
ApplicationServices::ApplicationServices() : ApplicationServices(Options{}) {}

// Options comes by value so that its shared pointers can be moved into the members. After such a
// move the option is null, so later lines must use the member instead. The worker is declared
// before the database helper, so it already exists when the helper receives it, and the
// maintenance stop follows the helper for the same reason.
ApplicationServices::ApplicationServices(Options options)
    : m_database(m_workerMetier, options.emplacement), m_arretBase(m_database) {
    // The shared base: every subsystem checks, records, queues and reads the time through it.
    m_horlogeMetier = options.horloge ? std::move(options.horloge) : std::make_shared<HorlogeSysteme>();
    // The session comes first because both contexts are built over it. The security context must
    // then precede the outbox and the journal, which take it as an argument.
    m_session = std::make_unique<AuthSessionNotifier>();
    m_contexteSecurite = std::make_unique<SecurityContextService>(*m_session);
    m_contexte = std::make_unique<EnterpriseContextService>(m_database, *m_session, *m_horlogeMetier);
    m_outbox = std::make_unique<SynchronisationOutboxService>(m_database, *m_contexteSecurite,
                                                              *m_horlogeMetier, SecureRandom::systeme());
    m_journal =
        std::make_unique<JournalAuditService>(m_database, *m_contexteSecurite, *m_contexte, *m_horlogeMetier);
    // The outbox is built before the journal, so it can't receive the journal in its constructor.
    // This call closes the link, and it must come before a subsystem starts using the outbox.
    m_outbox->setJournalAudit(*m_journal);
    m_journalAgregats = std::make_unique<SyncAggregateJournal>(*m_outbox, *m_horlogeMetier);
    // The security context fills two roles here, authorisations and current user. The object is
    // made with new because make_unique can't forward a braced list with named fields.
    m_socle.reset(new ServicesSocle{.database = m_database,
                                    .contexte = *m_contexte,
                                    .autorisations = *m_contexteSecurite,
                                    .utilisateur = *m_contexteSecurite,
                                    .audit = *m_journal,
                                    .outbox = *m_outbox,
                                    .agregats = *m_journalAgregats,
                                    .horloge = *m_horlogeMetier});
    // Every queued event names the user signed in at the moment it is written.
    SecurityContextService* securite = m_contexteSecurite.get();
    m_outbox->setUtilisateurCourant([securite]() -> std::optional<qint64> {
        // Two cases give no user id: nobody is signed in, or the signed-in user's record carries
        // no id. Both come out as nullopt.
        const auto courant = securite->courant();
        return courant ? courant->utilisateur.id : std::nullopt;
    });

    // What the pages use of the machine. The product pictures follow the database.
    m_retourSensoriel = options.retourSensoriel ? std::move(options.retourSensoriel)
                                                : std::make_shared<RetourSensorielSysteme>();
    m_cameras = options.cameras ? std::move(options.cameras) : std::make_shared<FabriqueCameraCodeBarresQt>();
    m_selecteurImage = options.selecteurImage ? std::move(options.selecteurImage)
                                              : std::make_shared<SelecteurImageSysteme>();
    m_imprimanteDocuments = options.imprimanteDocuments ? std::move(options.imprimanteDocuments)
                                                        : std::make_shared<DocumentPrinterBureau>();
    // This share service and the printer above must exist before the subsystems: maintenance takes
    // the first by reference, and several document owners take one or both.
    m_partageDocuments = options.partageDocuments ? std::move(options.partageDocuments)
                                                  : std::make_shared<DocumentShareServiceBureau>();
    m_selecteurFichier = options.selecteurFichier ? std::move(options.selecteurFichier)
                                                  : std::make_shared<FilePickerSysteme>();
    m_images =
        std::make_unique<ImagesProduits>(ImagesProduits::dossierDans(dossierDonnees(options.emplacement)));

    // The subsystems, each after those it is built over.
    ServicesSocle& socle = *m_socle;
    m_core = std::make_unique<ServicesCore>(socle);
    // The hasher is handed over as it came, null included. Unlike the devices above, its default
    // isn't chosen here. This owner also supplies the session invalidation that maintenance takes
    // next, so the two can't be swapped.
    m_securite =
        std::make_unique<ServicesSecurite>(socle, *m_contexteSecurite, *m_journal, std::move(options.hasher));
    m_maintenance =
        std::make_unique<ServicesMaintenance>(socle, m_arretBase, m_securite->invalidationSession(),
                                              m_core->reglages(), *m_partageDocuments, *m_selecteurFichier);
    m_maintenance->setAppareilPrincipal(options.appareilPrincipal);
    m_stock = std::make_unique<ServicesStock>(socle);
    // The stock must be built before the catalogue, and the catalogue before the inventory, which
    // takes both. The picture picker is passed as a shared pointer, while the other three machine
    // objects are dereferenced.
    m_catalogue = std::make_unique<ServicesCatalogue>(
        socle, *m_core, *m_stock,
        ServicesCatalogue::Machine{*m_retourSensoriel, *m_cameras, *m_images, m_selecteurImage});
    m_inventaire = std::make_unique<ServicesInventaire>(socle, *m_stock, *m_catalogue);
    // The till comes before the suppliers, purchases, clients, sales and finance, which all take
    // it. Purchases also need the suppliers, and sales need the clients, which fixes the order of
    // the lines below.
    m_caisse = std::make_unique<ServicesCaisse>(socle);
    m_fournisseurs = std::make_unique<ServicesFournisseurs>(socle, *m_caisse);
    m_achats = std::make_unique<ServicesAchats>(socle, *m_stock, *m_caisse, *m_fournisseurs);
    m_clients = std::make_unique<ServicesClients>(socle, *m_caisse);
    m_ventes = std::make_unique<ServicesVentes>(socle, *m_stock, *m_caisse, *m_clients);
    m_finance = std::make_unique<ServicesFinance>(socle, *m_catalogue, *m_caisse);
    m_rapports = std::make_unique<ServicesRapports>(socle, *m_core);
    // The insights are kept per user and role.
    m_assistant = std::make_unique<ServicesAssistant>(socle, *m_core, *m_rapports, [securite]() -> QString {
        const auto courant = securite->courant();
        // Without a session the key is the fixed word, so what is kept for signed-out use stays
        // apart from every key of the form built below.
        if (!courant) {
            return QStringLiteral("anonyme");
        }
        // User 7 with role 2 and code ADMIN gives 7:2:ADMIN, and a missing id counts as 0. The
        // same user under another role gets another key. The code is inserted last, so a percent
        // marker inside it isn't replaced by a later argument.
        return QStringLiteral("%1:%2:%3")
            .arg(courant->utilisateur.id.value_or(0))
            .arg(courant->role.id.value_or(0))
            .arg(courant->role.code);
    });
    // Takes nine owners, the assistant among them, so it can only be built once all of those
    // exist.
    m_dashboard = std::make_unique<ServicesDashboard>(
        socle, ServicesDashboard::Sources{*m_core, *m_catalogue, *m_stock, *m_achats, *m_ventes, *m_clients,
                                          *m_fournisseurs, *m_finance, *m_assistant});
    // Must precede the sales, till, purchase and supplier documents and the labels, which all take
    // it.
    m_impression = std::make_unique<ServicesImpression>(socle, *m_core);
    m_documentsVente = std::make_unique<ServicesDocumentsVente>(
        socle, *m_core, *m_impression, *m_ventes, *m_clients,
        ServicesDocumentsVente::Machine{*m_imprimanteDocuments, *m_partageDocuments});
    m_documentsCaisse = std::make_unique<ServicesDocumentsCaisse>(
        socle, *m_impression, *m_caisse,
        ServicesDocumentsCaisse::Machine{*m_imprimanteDocuments, *m_partageDocuments});
    // Purchase documents come before the labels because the lambda given to the labels reads
    // receipts through this owner.
    m_documentsAchat = std::make_unique<ServicesDocumentsAchat>(
        socle, *m_achats,
        ServicesDocumentsAchat::Voisins{*m_core, *m_caisse, *m_fournisseurs, *m_impression,
                                        *m_imprimanteDocuments, *m_partageDocuments});
    m_documentsFournisseurs = std::make_unique<ServicesDocumentsFournisseurs>(
        socle, *m_impression, *m_fournisseurs,
        ServicesDocumentsFournisseurs::Machine{*m_imprimanteDocuments, *m_partageDocuments});
    // The labels read a goods receipt through its own service, built just above.
    BonReceptionFournisseurService* receptions = &m_documentsAchat->receptions();
    // The labels get a function rather than the purchase owner, so the catalogue side sees only
    // its own ReceptionPourEtiquettes type. The captured pointer is to a service held by
    // m_documentsAchat, which must not be rebuilt while the labels use it.
    m_etiquettes = std::make_unique<ServicesEtiquettes>(
        socle, *m_core, *m_impression, *m_catalogue,
        ServicesEtiquettes::Machine{*m_imprimanteDocuments, *m_partageDocuments},
        [receptions](qint64 id) -> std::optional<ReceptionPourEtiquettes> {
            // An unknown receipt gives nullopt, which differs from a known receipt without lines:
            // that one gives a value with an empty list.
            const std::optional<BonReceptionFournisseurComplet> bon = receptions->recupererParId(id);
            if (!bon)
                return std::nullopt;
            ReceptionPourEtiquettes r;
            // The validity is passed on and not used as a filter: a receipt that isn't valid still
            // comes back with its lines, and the caller must look at the flag.
            r.valide = bon->bon.estValide();
            // One entry per receipt line, with the quantity received. Two lines of product 12 with
            // 5 and 3 received give (12, 5) and (12, 3), not one entry of 8.
            for (const BonReceptionFournisseurLigne& l : bon->lignes)
                r.lignes << ReceptionPourEtiquettes::Ligne{l.produitId, l.quantiteRecue};
            return r;
        });
    m_paiements = std::make_unique<ServicesPaiements>(socle);
    // The finance and report documents take the share service but no printer, unlike the inventory
    // documents between them.
    m_documentsFinance = std::make_unique<ServicesDocumentsFinance>(socle, *m_finance, *m_partageDocuments);
    m_documentsInventaire = std::make_unique<ServicesDocumentsInventaire>(
        socle, ServicesDocumentsInventaire::Machine{*m_imprimanteDocuments, *m_partageDocuments});
    m_documentsRapports = std::make_unique<ServicesDocumentsRapports>(socle, *m_partageDocuments);
    // After the business owners: the engine may use any of them, and the root hands it the
    // projections they build.
    m_syncEngine = std::make_unique<ServicesSyncEngine>(
        ServicesSyncEngine::Socle{m_database, *m_contexte, *m_contexteSecurite, *m_outbox},
        ServicesSyncEngine::Controle{m_core->reglages(), *m_journal, [this] { return m_session->value(); },
                                     *m_horlogeMetier});
    // Each owner's projections of what the principal device sends, one type each.
    for (const auto& projections : {m_core->projectionsEntrantes(), m_stock->projectionsEntrantes(),
                                    m_catalogue->projectionsEntrantes(), m_clients->projectionsEntrantes(),
                                    m_achats->projectionsEntrantes()})
        for (ProjectionEntrante* projection : projections)
            m_syncEngine->enregistrerProjection(*projection);
    // The aggregate projections each business owner builds over its own primitives.
    for (auto* projection : m_ventes->projectionsSync() + m_achats->projectionsSync() +
                                m_clients->projectionsSync() + m_fournisseurs->projectionsSync() +
                                m_inventaire->projectionsSync() + m_stock->projectionsSync())
        m_syncEngine->enregistrerProjection(*projection);
    // On any other device both the worker and the server stay null. The transport then receives a
    // null server, and the security producer further down isn't built.
    if (options.appareilPrincipal) {
        const QString dossier = options.emplacement.applicationSupportFolder.isEmpty()
                                    ? ApplicationSupportFolder::resolve()
                                    : options.emplacement.applicationSupportFolder;
        // The server takes this worker by reference, so it has to be made first. Using a second
        // worker keeps the server's database work off the queue of the business database.
        m_workerServeur = std::make_unique<DatabaseWorker>();
        m_serveurSync = std::make_unique<ServicesServeurSync>(*m_workerServeur, dossier);
    }
    // After the engine and the server: the transport drives both.
    m_secrets = options.secrets ? std::move(options.secrets) : std::make_shared<SecretStoreKeychain>();
    m_interfaces =
        options.interfaces ? std::move(options.interfaces) : std::make_shared<SystemLanInterfaceLister>();
    // Gathers objects built throughout this constructor, so it has to come after the core, the
    // engine and the server. The server is the one dependency passed as a pointer from get(),
    // because it may be absent.
    m_lan = std::make_unique<ServicesLan>(ServicesLan::Dependances{.database = m_database,
                                                                   .contexte = *m_contexte,
                                                                   .etablissements = m_core->etablissements(),
                                                                   .reglages = m_core->reglages(),
                                                                   .autorisations = *m_contexteSecurite,
                                                                   .session = *m_session,
                                                                   .engine = *m_syncEngine,
                                                                   .arretBase = m_arretBase,
                                                                   .secrets = *m_secrets,
                                                                   .interfaces = *m_interfaces,
                                                                   .horloge = *m_horlogeMetier,
                                                                   .serveur = m_serveurSync.get(),
                                                                   .port = options.portServeur,
                                                                   .minuteurs = {},
                                                                   .decouverte = options.decouverte});
    // A device paired with another device's server has its accounts managed there.
    ServicesLan* lan = m_lan.get();
    // The security owner was built long before the transport, so the question is plugged in here.
    // It is asked at each call, which lets a pairing made or dropped while the application runs
    // take effect without a restart.
    m_securite->setComptesGeresAilleurs([lan] { return lan->appareilRattache(); });
    // Each scope's client run: the engine's run over the scope's pinned gateway.
    m_lan->brancherFabriqueRun(
        [this](const LanClientStack& pile) -> std::unique_ptr<ExecutionSynchronisation> {
            // The run receives the whole root, so it must not outlive it. A new one is made for
            // each call, over the client stack it is given.
            return std::make_unique<RunSynchronisationLan>(*this, pile);
        });
    // The server's presence stands for the principal device. The producer asks for the known
    // principal through a lambda, so the value is read when needed and not frozen at start-up.
    if (m_serveurSync) {
        LanProductionComposition* composition = &m_lan->composition();
        m_producteurSecurite = std::make_unique<ProducteurSecuriteEntreprise>(
            *m_outbox, *m_horlogeMetier, [composition] { return composition->knownPrincipal(); });
        // The hook keeps a plain pointer to the producer. The producer is declared after the
        // security owner and so is destroyed before it, which is why the destructor unplugs the
        // hook first.
        m_securite->crochetSecurite().brancher(m_producteurSecurite.get());
    }
    // Needs both the assistant and the engine, so it can't run any earlier than the engine's
    // construction.
    brancherSynchronisationAssistant();
    // A restore tells a device that synchronises what comes back at its next run.
    if (SynchronisationSettingsService* reglagesSync = m_syncEngine->reglagesSynchronisation()) {
        // Both pointers are captured by value, and the mode is read again on each call. Hybrid and
        // online answer true and local answers false, for the enterprise and establishment active
        // at that moment.
        EnterpriseContextService* contexte = m_contexte.get();
        m_maintenance->sauvegardes().setLecteurSynchronisation([contexte, reglagesSync] {
            const EnterpriseContext actif = contexte->charger();
            return reglagesSync->lireMode(actif.entrepriseId(), actif.etablissementId()) !=
                   ModeSynchronisation::Local;
        });
    }

    // Built once every owner exists, since it refers to them all. The receivables and client
    // documents are taken from inside the clients owner, so they live as long as it does. The
    // engine, the transport and the financial documents are given as pointers.
    m_pages.reset(new PageServices{.core = *m_core,
                                   .securite = *m_securite,
                                   .maintenance = *m_maintenance,
                                   .stock = *m_stock,
                                   .achats = *m_achats,
                                   .documentsAchat = *m_documentsAchat,
                                   .catalogue = *m_catalogue,
                                   .caisse = *m_caisse,
                                   .documentsCaisse = *m_documentsCaisse,
                                   .clients = *m_clients,
                                   .creances = m_clients->creances(),
                                   .ventes = *m_ventes,
                                   .finance = *m_finance,
                                   .fournisseurs = *m_fournisseurs,
                                   .assistant = *m_assistant,
                                   .dashboard = *m_dashboard,
                                   .horloge = socle.horloge,
                                   .impression = *m_impression,
                                   .documentsVente = *m_documentsVente,
                                   .etiquettes = *m_etiquettes,
                                   .paiements = *m_paiements,
                                   .modules = options.modules,
                                   .documentsClients = m_clients->documents(),
                                   .documentsFournisseurs = *m_documentsFournisseurs,
                                   .documentsFinance = m_documentsFinance.get(),
                                   .rapports = *m_rapports,
                                   .inventaire = *m_inventaire,
                                   .documentsInventaire = *m_documentsInventaire,
                                   .documentsRapports = *m_documentsRapports,
                                   .syncEngine = m_syncEngine.get(),
                                   .lan = m_lan.get()});
    // Makes this root's language notifier the active one for code that reaches it through
    // LangueActive. It belongs to the core's settings, so the destructor has to withdraw it before
    // the core goes.
    LangueActive::installer(&m_core->reglages().languageNotifier());
    // Last: a root whose building failed leaves nothing installed behind it.
    m_workerPrecedent = WorkerApplication::installer(&m_workerMetier);
}

Horloge& ApplicationServices::horloge() {
    // This is the object held by m_horlogeMetier, reached through the shared base, so a clock
    // given in Options is what callers see here too.
    return m_socle->horloge;
}

// The body runs while every member is still alive, so anything that must be undone with the
// services present belongs here and not in the order of the members.
ApplicationServices::~ApplicationServices() {
    // Only a principal device plugged a producer in. The hook is cleared before the wait below, so
    // work still finishing on the worker no longer finds the producer there.
    if (m_producteurSecurite)
        m_securite->crochetSecurite().brancher(nullptr);
    // A task a closed page left on the database worker still uses these services.
    m_workerMetier.attendreInactivite();
    // Puts back the worker found at construction, but only if this root's is still the current
    // one. With root A and then root B, destroying B makes A's worker current again. If another
    // worker has been installed since, it stays.
    if (WorkerApplication::courant() == &m_workerMetier) {
        WorkerApplication::installer(m_workerPrecedent);
    }
    // Compares addresses, to withdraw the notifier only if it is this root's own. One installed
    // later by another root is left in place. Unlike the worker, no earlier notifier is restored.
    if (&LangueActive::notifier() == &m_core->reglages().languageNotifier()) {
        LangueActive::installer(nullptr);
    }
}

} // namespace zelvan
