/*
 * Registers three settings entries, each joining a permission and bilingual texts to a function
 * that builds its page. Those functions take the services from the PageServices they receive when
 * called, so registration itself uses no service.
 */
#include "security/ui/security_entries.h"

#include "security/services_securite.h"
#include "security/ui/journal_audit_page.h"
#include "security/ui/roles_permissions_page.h"
#include "security/ui/utilisateurs_page.h"
#include "ui/module_entries.h"
#include "ui/page_services.h"

namespace zelvan {

using G = Glyphes::Glyphe;

void enregistrerEntreesSecurite(EntreesModules& modules) {
    modules.ajouterReglage({
        .position = 100,
        .identifiant = QStringLiteral("settings-entry-users"),
        .permissions = {QStringLiteral("utilisateurs.voir")},
        .titreFr = QStringLiteral("Utilisateurs"),
        .titreEn = QStringLiteral("Users"),
        .sousTitreFr = QStringLiteral("Comptes, rôles et accès"),
        .sousTitreEn = QStringLiteral("Accounts, roles and access"),
        .glyphe = G::Utilisateurs,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            auto* page = new UtilisateursPage(s.securite.utilisateurs(), s.securite.roles(),
                                              s.securite.contexteSecurite());
            // Set on the finished page, before it is handed over, because the constructor does not
            // take this value.
            page->setComptesGeresAilleurs(s.securite.comptesGeresAilleurs());
            return page;
        },
    });
    // This entry names "audit.consulter", unlike the other two, so holding "utilisateurs.voir"
    // alone does not satisfy it.
    modules.ajouterReglage({
        .position = 110,
        .identifiant = QStringLiteral("settings-entry-audit"),
        .permissions = {QStringLiteral("audit.consulter")},
        .titreFr = QStringLiteral("Journal d’audit"),
        .titreEn = QStringLiteral("Audit log"),
        .sousTitreFr = QStringLiteral("Historique sécurisé des actions sensibles"),
        .sousTitreEn = QStringLiteral("Secure history of sensitive actions"),
        .glyphe = G::Historique,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            return new JournalAuditPage(s.securite.journal(), s.securite.contexteSecurite(), s.horloge);
        },
    });
    // The permission is the one RolesPermissionsPage gives its own guard; change both together, or
    // the entry could lead to a page that its user may not see.
    modules.ajouterReglage({
        .position = 120,
        .identifiant = QStringLiteral("settings-entry-roles"),
        .permissions = {QStringLiteral("utilisateurs.voir")},
        .titreFr = QStringLiteral("Rôles et permissions"),
        .titreEn = QStringLiteral("Roles and permissions"),
        .sousTitreFr = QStringLiteral("Consulter les autorisations attribuées"),
        .sousTitreEn = QStringLiteral("Review assigned permissions"),
        .glyphe = G::Administrateur,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            // The widget argument is ignored and the page is created without a parent, so the
            // caller has to give it one or delete it.
            return new RolesPermissionsPage(s.securite.roles(), s.securite.permissions(),
                                            s.securite.contexteSecurite());
        },
    });
}

} // namespace zelvan
