#pragma once

#include "app/application_services.h"
#include "assistant/services_assistant.h"
#include "cash/caisse_service.h"
#include "cash/services_caisse.h"
#include "catalogue/services_catalogue.h"
#include "core/app_settings_service.h"
#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/entreprise_service.h"
#include "core/etablissement_service.h"
#include "core/horloge.h"
#include "core/services_core.h"
#include "core/services_socle.h"
#include "customers/client_service.h"
#include "customers/creance_client_service.h"
#include "customers/services_clients.h"
#include "dashboard/services_dashboard.h"
#include "finance/services_finance.h"
#include "inventory/inventaire_service.h"
#include "inventory/services_inventaire.h"
#include "maintenance/services_maintenance.h"
#include "platform/fabrique_camera_code_barres_images.h"
#include "platform/file_picker_enregistreur.h"
#include "platform/retour_sensoriel_enregistreur.h"
#include "platform/selecteur_image_enregistreur.h"
#include "purchase_documents/services_documents_achat.h"
#include "purchasing/services_achats.h"
#include "reports/services_rapports.h"
#include "sales/services_ventes.h"
#include "sales/vente_service.h"
#include "security/auth_session_notifier.h"
#include "security/authentification_service.h"
#include "security/journal_audit_service.h"
#include "security/permission_service.h"
#include "security/role_service.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"
#include "security/utilisateur_service.h"
#include "stock/lot_service.h"
#include "stock/mouvement_stock_service.h"
#include "stock/services_stock.h"
#include "supplier_accounts/services_fournisseurs.h"
#include "support/documents_enregistreurs.h"
#include "sync/sync_aggregate_journal.h"
#include "sync/synchronisation_outbox_service.h"

#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace zelvan::test {

// The composition root of the tests: every shared service, built once over a data folder
// of its own whose database starts as a copy of the version-49 database made once per run.
// While it lives, `ServicesDeTest::courant()` answers the pages' tests helpers.
class ServicesDeTest {
public:
    struct Options {
        // Null: the machine's clock, for every service and page of the root.
        std::shared_ptr<Horloge> horloge;
        // False: the database is created by the first opening, as on a new machine.
        bool depuisModele = true;
        // Run on the database file's path before the root opens it (a driver that fills it
        // from another process, as a walk-through does).
        std::function<void(const QString& cheminBase)> avantOuverture;
    };

    ServicesDeTest();
    explicit ServicesDeTest(Options options);
    ~ServicesDeTest();

    static ServicesDeTest& courant();
    // The entries every root built afterwards lists in its hub and dashboard; the page
    // suites' main installs those of the application, the service suites none.
    static void utiliserEntreesModules(const EntreesModules* modules);

    QString dossier() const { return m_dir.path(); }
    ApplicationServices& racine() { return *m_racine; }
    ApplicationServices* operator->() { return m_racine.get(); }
    PageServices& pages() { return m_racine->pages(); }
    DatabaseConnection& db() { return *m_racine->database().database(); }
    // The doubles of the sound and vibration, of the camera and of the picture picker the
    // root holds.
    RetourSensorielEnregistreur& retourSensoriel() { return *m_retour; }
    FabriqueCameraCodeBarresImages& cameras() { return *m_cameras; }
    SelecteurImageEnregistreur& selecteurImage() { return *m_selecteurImage; }
    // The recorders of the documents' share-and-save and system printing.
    PartageDocumentsEnregistreur& partageDocuments() { return *m_partage; }
    ImprimanteDocumentsEnregistreuse& imprimanteDocuments() { return *m_imprimanteDocuments; }
    // The double of the file picker (the backup to restore).
    FilePickerEnregistreur& selecteurFichier() { return *m_selecteurFichier; }

private:
    QTemporaryDir m_dir;
    std::shared_ptr<RetourSensorielEnregistreur> m_retour = std::make_shared<RetourSensorielEnregistreur>();
    std::shared_ptr<FabriqueCameraCodeBarresImages> m_cameras =
        std::make_shared<FabriqueCameraCodeBarresImages>();
    std::shared_ptr<SelecteurImageEnregistreur> m_selecteurImage =
        std::make_shared<SelecteurImageEnregistreur>();
    std::shared_ptr<PartageDocumentsEnregistreur> m_partage =
        std::make_shared<PartageDocumentsEnregistreur>();
    std::shared_ptr<ImprimanteDocumentsEnregistreuse> m_imprimanteDocuments =
        std::make_shared<ImprimanteDocumentsEnregistreuse>();
    std::shared_ptr<FilePickerEnregistreur> m_selecteurFichier = std::make_shared<FilePickerEnregistreur>();
    std::unique_ptr<ApplicationServices> m_racine;
    ServicesDeTest* m_precedent = nullptr;
};

// The root of the innermost ServicesDeTest alive, for the helpers of the page tests.
inline ApplicationServices& servicesCourants() {
    return ServicesDeTest::courant().racine();
}
inline PageServices& pagesCourantes() {
    return ServicesDeTest::courant().pages();
}

} // namespace zelvan::test
