/*
 * Describes the core pages to the module registry: one navigation entry leading to the settings
 * hub, then the entries listed inside that hub. Each description pairs French and English texts
 * with an `ouvrir` callback, which receives the page services and the widget the card was built
 * for. Callbacks that return a page hand it to the caller, which pushes or deletes it. The reset
 * and sign-out callbacks return null and call back into the hub instead.
 */
#include "core/ui/core_entries.h"

#include "core/services_core.h"
#include "core/ui/apparence_settings_page.h"
#include "core/ui/boutique_settings_page.h"
#include "core/ui/devise_settings_page.h"
#include "core/ui/entreprises_page.h"
#include "core/ui/language_settings_page.h"
#include "core/ui/notifications_settings_page.h"
#include "core/ui/settings_page.h"
#include "security/services_securite.h"
#include "ui/module_entries.h"
#include "ui/page_services.h"

namespace zelvan {

using G = Glyphes::Glyphe;

// Only descriptions are registered here. A page is constructed when its callback runs, and the
// services arrive as an argument at that moment, so registration itself needs no service to exist
// yet.
void enregistrerEntreesCore(EntreesModules& modules) {
    // The permission code on this entry applies to the card that leads to the hub. Among the
    // settings entries below, only the reset names a code of its own.
    modules.ajouterNavigation({
        .position = 900,
        .identifiant = QStringLiteral("nav-settings"),
        .permissions = {QStringLiteral("parametres.voir")},
        .titreFr = QStringLiteral("Paramètres"),
        .titreEn = QStringLiteral("Settings"),
        .sousTitreFr = QStringLiteral("Comptes, organisation, boutique et préférences"),
        .sousTitreEn = QStringLiteral("Accounts, organization, store and preferences"),
        .glyphe = G::Administrateur,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* { return new SettingsPage(s); },
    });

    // The page entries take positions 200 to 250 in steps of ten, which leaves room to insert
    // another one between two neighbours without renumbering. The two in-place actions sit far
    // above them, at 900 and 910, so new pages can be added before them.
    modules.ajouterReglage({
        .position = 200,
        .identifiant = QStringLiteral("settings-entry-enterprises"),
        .titreFr = QStringLiteral("Entreprises et établissements"),
        .titreEn = QStringLiteral("Companies and establishments"),
        .sousTitreFr = QStringLiteral("Organisation et établissement actif"),
        .sousTitreEn = QStringLiteral("Organization and active establishment"),
        .glyphe = G::Entreprise,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            // The page is created without a parent because its owner is not known yet:
            // construireCarte either pushes it on a navigator or deletes it.
            return new EntreprisesPage(s.core.contexte(), s.core.entreprises(), s.core.etablissements());
        },
    });
    modules.ajouterReglage({
        .position = 210,
        .identifiant = QStringLiteral("settings-entry-store"),
        .titreFr = QStringLiteral("Informations de la boutique"),
        .titreEn = QStringLiteral("Store information"),
        .sousTitreFr = QStringLiteral("Identité, contacts, adresse et logo"),
        .sousTitreEn = QStringLiteral("Identity, contact details, address and logo"),
        .glyphe = G::Boutique,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            // This page needs the security context as well as the settings service, while the
            // currency, notifications, appearance and language pages below take the settings
            // service alone.
            return new BoutiqueSettingsPage(s.core.reglages(), s.securite.contexteSecurite());
        },
    });
    modules.ajouterReglage({
        .position = 220,
        .identifiant = QStringLiteral("settings-entry-currency"),
        .titreFr = QStringLiteral("Devise"),
        .titreEn = QStringLiteral("Currency"),
        .sousTitreFr = QStringLiteral("Devise utilisée pour afficher les montants"),
        .sousTitreEn = QStringLiteral("Currency used to display amounts"),
        .glyphe = G::Devise,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            // Constructing this page already starts the background read of the stored currency, so
            // nothing further has to be called after it is opened.
            return new DeviseSettingsPage(s.core.reglages());
        },
    });
    modules.ajouterReglage({
        .position = 230,
        .identifiant = QStringLiteral("settings-entry-notifications"),
        .titreFr = QStringLiteral("Notifications"),
        .titreEn = QStringLiteral("Notifications"),
        .sousTitreFr = QStringLiteral("Alertes de stock et notifications internes"),
        .sousTitreEn = QStringLiteral("Stock alerts and in-app notifications"),
        .glyphe = G::Cloche,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            return new NotificationsSettingsPage(s.core.reglages());
        },
    });
    modules.ajouterReglage({
        .position = 240,
        .identifiant = QStringLiteral("settings-entry-appearance"),
        .titreFr = QStringLiteral("Apparence"),
        .titreEn = QStringLiteral("Appearance"),
        .sousTitreFr = QStringLiteral("Thème système, clair ou sombre"),
        .sousTitreEn = QStringLiteral("System, light or dark theme"),
        .glyphe = G::Information,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            return new ApparenceSettingsPage(s.core.reglages());
        },
    });
    modules.ajouterReglage({
        .position = 250,
        .identifiant = QStringLiteral("settings-entry-language"),
        .titreFr = QStringLiteral("Langue"),
        .titreEn = QStringLiteral("Language"),
        .sousTitreFr = QStringLiteral("Langue de l’interface"),
        .sousTitreEn = QStringLiteral("Interface language"),
        .glyphe = G::Information,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            return new LanguageSettingsPage(s.core.reglages());
        },
    });
    // The hub's own two actions close its list: they act in place and open no page.
    modules.ajouterReglage({
        .position = 900,
        .identifiant = QStringLiteral("settings-entry-reset"),
        .permissions = {QStringLiteral("parametres.modifier")},
        .titreFr = QStringLiteral("Réinitialiser les données commerciales"),
        .titreEn = QStringLiteral("Reset commercial data"),
        .sousTitreFr = QStringLiteral(
            "Effacer les produits, stocks, ventes, achats et autres données métier de cet appareil"),
        .sousTitreEn = QStringLiteral(
            "Delete products, stock, sales, purchases and other business data from this device"),
        .glyphe = G::Effacer,
        .chevron = false,
        .destructive = true,
        .ouvrir = [](PageServices&, QWidget* origine) -> QWidget* {
            // The cast yields null when `origine` is null or is not a SettingsPage, and the
            // activation then does nothing. The card must therefore be built with the hub itself
            // as `origine`; passing one of the hub's child widgets would silently disable the
            // action.
            if (auto* hub = qobject_cast<SettingsPage*>(origine)) {
                hub->confirmerReinitialisation();
            }
            // Null tells construireCarte to stop before it looks for a navigator, so the hub stays
            // the current page.
            return nullptr;
        },
    });
    modules.ajouterReglage({
        .position = 910,
        .identifiant = QStringLiteral("settings-entry-sign-out"),
        .titreFr = QStringLiteral("Se déconnecter"),
        .titreEn = QStringLiteral("Sign out"),
        .sousTitreFr = QStringLiteral("Fermer la session locale actuelle"),
        .sousTitreEn = QStringLiteral("Close the current local session"),
        .glyphe = G::Cle,
        .chevron = false,
        .ouvrir = [](PageServices&, QWidget* origine) -> QWidget* {
            // Works like the reset entry and has the same need for the hub as `origine`. It sets
            // neither a permission code nor the destructive flag, which is what gives the reset
            // card its error colour.
            if (auto* hub = qobject_cast<SettingsPage*>(origine)) {
                hub->confirmerDeconnexion();
            }
            return nullptr;
        },
    });
}

} // namespace zelvan
