#include "maintenance/ui/maintenance_entries.h"

#include "maintenance/services_maintenance.h"
#include "maintenance/ui/sauvegarde_page.h"
#include "ui/module_entries.h"
#include "ui/page_services.h"

namespace zelvan {

void enregistrerEntreesMaintenance(EntreesModules& modules) {
    modules.ajouterNavigation({
        .position = 880,
        .identifiant = QStringLiteral("nav-backups"),
        .permissions = {QStringLiteral("sauvegardes.creer")},
        .titreFr = QStringLiteral("Sauvegarde & Restauration"),
        .titreEn = QStringLiteral("Backup & Restore"),
        .sousTitreFr = QStringLiteral("Copies locales de la base et restauration"),
        .sousTitreEn = QStringLiteral("Local copies of the database and restore"),
        .glyphe = Glyphes::Glyphe::Enregistrer,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            return new SauvegardePage(s.maintenance.sauvegardes(), s.maintenance.reglages(),
                                      s.maintenance.selecteurFichier());
        },
    });
}

} // namespace zelvan
