#pragma once

#include "catalogue/parametres_scanner.h"
#include "catalogue/scan_produit.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>
#include <variant>

namespace zelvan {

class CodeProduitService;
class HorlogeMonotone;
class ParametresScannerService;
class ScanProduitFeedbackService;

// One scan session: lives as long as the page that scans into a list. It normalises each
// code, refuses what cannot be looked up, drops the double reads that readers produce,
// looks the code up among the active codes of the active enterprise and establishment and
// answers one result per call, playing its sound and vibration. Showing the message is the
// page's job, double reads included: a page that shows nothing for a dropped repeat leaves
// the cashier one article short without a sign, so every scanning page shows
// `ScanProduitFeedbackService::messageDoublonIgnore()` when `estDoublon` is true.
class SessionScanProduitController {
public:
    static constexpr int longueurMaxCode = 256;
    static constexpr qint64 delaiAntiRebondParDefautMs = 1200;

    // Reads the anti-bounce delay from the scanner settings; a failed load or a refused
    // value leaves 1200 ms. The clock is the time base of the double-read rule.
    SessionScanProduitController(CodeProduitService& codeProduitService, ScanProduitFeedbackService& feedback,
                                 ParametresScannerService& parametres, const HorlogeMonotone& horloge);
    // A page's session: it starts with 1200 ms and the page hands it the settings it reads
    // on the database worker (`appliquerReglages`), so that nothing is read on the UI thread.
    SessionScanProduitController(CodeProduitService& codeProduitService, ScanProduitFeedbackService& feedback,
                                 const HorlogeMonotone& horloge);
    // The anti-bounce delay (a refused one leaves the current delay) and the sound switches.
    void appliquerReglages(const ParametresScanner& reglages);

    // Never throws for a lookup failure: the result says what happened.
    ResultatScanProduit traiter(const QString& code, SourceScanProduit source);

    // The same scan in three steps, for a page that looks codes up on the database worker:
    // `preparer` on the UI thread answers at once (refused, paused, double read) or hands
    // back the lookup to run; `chercher` runs it on the worker and touches nothing of the
    // session; `conclure` on the UI thread gives the result, sound included. While a lookup
    // is out, a new scan is refused with "Une recherche est déjà en cours.".
    struct Recherche {
        QStringList formes;
        QDateTime date;
        SourceScanProduit source;
    };
    struct Trouvaille {
        QString code;
        std::optional<Produit> produit;
    };
    std::variant<ResultatScanProduit, Recherche> preparer(const QString& code, SourceScanProduit source);
    std::variant<ResultatScanProduit, Recherche> preparerFormes(const QStringList& formes,
                                                                SourceScanProduit source);
    static Trouvaille chercher(CodeProduitService& codes, const QStringList& formes);
    ResultatScanProduit conclure(const Recherche& recherche, const Trouvaille& trouvaille);
    ResultatScanProduit conclureEchec(const Recherche& recherche, std::exception_ptr erreur);
    CodeProduitService& codes() const { return m_codes; }

    // One reading looked up under several forms of its code (a trade item number under its
    // 14, 13, 12 and 8 digits), in order, until one finds a product: one result and one
    // sound for the whole reading, with the code of the form that found it (else the first
    // form). The reading is the second step of a scan already handed to `traiter`, so the
    // double-read rule stays on that scan's code.
    ResultatScanProduit traiterFormes(const QStringList& formes, SourceScanProduit source);

    void mettreEnPause() { m_enPause = true; }
    void reprendre() { m_enPause = false; }
    // Forgets the last lookup, so that the same code is accepted again at once.
    void reinitialiserAntiRebond();
    // Ends the session for good.
    void dispose() { m_termine = true; }

    bool rechercheEnCours() const { return m_rechercheEnCours; }
    bool estEnPause() const { return m_enPause; }
    bool estTermine() const { return m_termine; }
    qint64 delaiAntiRebondMs() const { return m_delaiAntiRebondUs / 1000; }
    const std::optional<ResultatScanProduit>& dernierResultat() const { return m_dernierResultat; }

private:
    // 300 ms to 5 s, else ArgumentInvalideError on "delaiAntiRebond".
    static qint64 validerDelaiUs(qint64 delaiUs);
    qint64 chronoMs() const;
    // The lookup of a normalised code and its answer (sound included), in one step.
    ResultatScanProduit rechercher(const std::variant<ResultatScanProduit, Recherche>& etape);
    ResultatScanProduit repondre(const QString& code, std::optional<Produit> produit,
                                 StatutScanProduit statut, const QString& message, const QDateTime& date,
                                 SourceScanProduit source, bool estDoublon = false);

    CodeProduitService& m_codes;
    ScanProduitFeedbackService& m_feedback;
    const HorlogeMonotone& m_horloge;
    qint64 m_origineUs;
    qint64 m_delaiAntiRebondUs;
    std::optional<QString> m_dernierCode;
    std::optional<SourceScanProduit> m_derniereSource;
    std::optional<qint64> m_dernierInstantMs;
    bool m_rechercheEnCours = false;
    bool m_enPause = false;
    bool m_termine = false;
    std::optional<ResultatScanProduit> m_dernierResultat;
};

} // namespace zelvan
