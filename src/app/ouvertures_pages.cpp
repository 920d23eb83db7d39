#include "app/ouvertures_pages.h"

#include "cash/services_caisse.h"
#include "cash/ui/caisse_page.h"
#include "catalogue/services_catalogue.h"
#include "catalogue/ui/ajouter_produit_page.h"
#include "catalogue/ui/catalogue_entries.h"
#include "catalogue/ui/scanner_code_produit_page.h"
#include "core/services_core.h"
#include "customers/services_clients.h"
#include "customers/ui/ajouter_client_page.h"
#include "customers/ui/creances_clients_page.h"
#include "security/services_securite.h"
#include "stock/services_stock.h"
#include "stock/ui/alertes_peremption_page.h"
#include "ui/navigator.h"
#include "ui/page_services.h"

namespace zelvan {

QWidget* creerAccueil(PageServices& s) {
    return new DashboardPage(s, ouverturesAccueil(s));
}

DashboardPage::Ouvertures ouverturesAccueil(PageServices& s) {
    DashboardPage::Ouvertures ouvertures;
    ouvertures.alertesPeremption = [&s]() -> QWidget* {
        return new AlertesPeremptionPage(s.stock.lots(), s.stock.pertes(), s.securite.contexteSecurite(),
                                         s.horloge);
    };
    ouvertures.creancesClients = [&s]() -> QWidget* {
        return new CreancesClientsPage(s.creances, s.clients.clients(), s.core.contexte(),
                                       s.securite.contexteSecurite());
    };
    return ouvertures;
}

// Each pushes its page on the checkout's navigator; without one (the checkout shown on its
// own) it answers at once with nothing.
AjouterVentePage::Ouvertures ouverturesCaissePro(PageServices& s) {
    AjouterVentePage::Ouvertures o;
    o.scannerCode = [&s](QWidget* depuis, AjouterVentePage::SurLecture lecture) {
        auto* nav = Navigator::of(depuis);
        if (!nav) {
            lecture(std::nullopt);
            return;
        }
        nav->push(new ScannerCodeProduitPage(s.securite.contexteSecurite(), s.catalogue.cameras(), s.horloge),
                  [lecture](const QVariant& r) { lecture(ScannerCodeProduitPage::resultatDe(r)); });
    };
    o.scannerContinu = [&s](QWidget* depuis, AjouterVentePage::SurScanContinu onScan) {
        if (auto* nav = Navigator::of(depuis)) {
            ScannerCodeProduitPage::Options options;
            options.modeContinu = true;
            options.onScan = std::move(onScan);
            nav->push(new ScannerCodeProduitPage(s.securite.contexteSecurite(), s.catalogue.cameras(),
                                                 s.horloge, std::move(options)));
        }
    };
    o.creerProduit = [&s](QWidget* depuis, const QString& code,
                          std::function<void(std::optional<Produit>)> produit) {
        auto* nav = Navigator::of(depuis);
        if (!nav) {
            produit(std::nullopt);
            return;
        }
        nav->push(new AjouterProduitPage(servicesFormulaireProduit(s), std::nullopt, code),
                  [produit](const QVariant& r) {
                      produit(r.canConvert<Produit>() ? std::optional<Produit>(r.value<Produit>())
                                                      : std::nullopt);
                  });
    };
    o.nouveauClient = [&s](QWidget* depuis, std::function<void(bool)> enregistre) {
        auto* nav = Navigator::of(depuis);
        if (!nav) {
            enregistre(false);
            return;
        }
        nav->push(new AjouterClientPage(s.clients.clients()),
                  [enregistre](const QVariant& r) { enregistre(r.toBool()); });
    };
    o.ouvrirCaisse = [&s](QWidget* depuis) {
        if (auto* nav = Navigator::of(depuis)) {
            nav->push(new CaissePage(s.caisse.caisse(), s.caisse.recus(), s.securite.contexteSecurite()));
        }
    };
    return o;
}

} // namespace zelvan
