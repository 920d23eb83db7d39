#pragma once

#include "catalogue/parametres_scanner_service.h"
#include "catalogue/session_scan_produit_controller.h"
#include "ui/background_task.h"

#include <QObject>
#include <functional>
#include <variant>

namespace zelvan {

// A scan of a page: the session's checks on the UI thread, the code lookup on the database
// worker, the result (and its sound) back on the UI thread to `fin`. A scan the session
// answers at once (refused, paused, double read) reaches `fin` at once. Nothing reaches a
// page that has been left.
inline void
lancerScanEnTache(QObject* page, SessionScanProduitController& session,
                  std::variant<ResultatScanProduit, SessionScanProduitController::Recherche> etape,
                  std::function<void(const ResultatScanProduit&)> fin) {
    if (const auto* resultat = std::get_if<ResultatScanProduit>(&etape)) {
        fin(*resultat);
        return;
    }
    using Recherche = SessionScanProduitController::Recherche;
    using Trouvaille = SessionScanProduitController::Trouvaille;
    const Recherche recherche = std::get<Recherche>(std::move(etape));
    CodeProduitService& codes = session.codes();
    // The page owns the session: nothing is delivered once the page is gone, so the session
    // is there whenever a result comes back.
    BackgroundTask::lancer<Trouvaille>(
        page,
        [&codes, formes = recherche.formes] { return SessionScanProduitController::chercher(codes, formes); },
        [&session, recherche, fin](const Trouvaille& trouvaille) {
            fin(session.conclure(recherche, trouvaille));
        },
        [&session, recherche, fin](std::exception_ptr erreur) {
            fin(session.conclureEchec(recherche, std::move(erreur)));
        });
}

// What a continuous scanner is answered: a found product counts as read even when the page
// kept it out of its list (stock, prices); a double read or an unknown code does not.
inline bool scanCompteCommeLu(const ResultatScanProduit& resultat) {
    return !resultat.estDoublon && resultat.statut == StatutScanProduit::trouve &&
           resultat.produit.has_value();
}

// The scanner settings of a page's session, read on the database worker when the page opens;
// until they are back the session keeps its defaults. Unreadable settings leave them.
inline void chargerReglagesScanEnTache(QObject* page, SessionScanProduitController& session,
                                       ParametresScannerService& parametres) {
    BackgroundTask::lancer<ParametresScanner>(
        page, [&parametres] { return parametres.charger(); },
        [&session](const ParametresScanner& reglages) { session.appliquerReglages(reglages); }, {});
}

} // namespace zelvan
