/*
 * Registers the two maintenance entries with the module menus when enregistrerEntreesMaintenance
 * is called. Each entry is plain data, with its titles in both languages, plus an `ouvrir`
 * function that builds the page. Nothing is created at registration: the services are taken from
 * PageServices when an entry is opened, and the new page is returned to the caller.
 */
#include "maintenance/ui/maintenance_entries.h"

#include "maintenance/services_maintenance.h"
#include "maintenance/ui/a_propos_page.h"
#include "maintenance/ui/sauvegarde_page.h"
#include "ui/module_entries.h"
#include "ui/page_services.h"

#include <QApplication>
#include <QDialog>

namespace zelvan {

void enregistrerEntreesMaintenance(EntreesModules& modules) {
    modules.ajouterReglage({
        .position = 270,
        .identifiant = QStringLiteral("settings-entry-about"),
        .titreFr = QStringLiteral("À PROPOS DE ZELVAN ROZUDUDU"),
        .titreEn = QStringLiteral("ABOUT ZELVAN ROZUDUDU"),
        .sousTitreFr = QStringLiteral("Version, développeur et assistance"),
        .sousTitreEn = QStringLiteral("Version, developer and support"),
        .glyphe = Glyphes::Glyphe::Information,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            // Once the installer script has started it waits for this process to end.
            return new AProposPage(s.maintenance.miseAJour(), [] {
                // Windows get their close event first, so that each can run its closing code.
                // Quitting is still requested afterwards, because the closing of the last window
                // does not end the program if quitOnLastWindowClosed is off.
                QApplication::closeAllWindows();
                QCoreApplication::quit();
            });
        },
    });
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
            // The page receives its services by reference, so they have to outlive it.
            return new SauvegardePage(s.maintenance.sauvegardes(), s.maintenance.reglages(),
                                      s.maintenance.selecteurFichier());
        },
    });
}

} // namespace zelvan
