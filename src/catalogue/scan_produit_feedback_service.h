#pragma once

#include "catalogue/scan_produit.h"

#include "catalogue/parametres_scanner.h"

#include <QMutex>
#include <QObject>
#include <optional>

namespace zelvan {

class ParametresScannerService;
class RetourSensoriel;

enum class TypeFeedbackScanProduit { succes, information, avertissement, erreur };

// The sound and vibration after each scan, as the scanner settings allow. Nothing here
// ever fails a scan: a failure of the settings or of the platform is swallowed. Lives on
// the UI thread; the pause between the two clicks of an error is a timer, never a wait.
class ScanProduitFeedbackService : public QObject {
    Q_OBJECT
public:
    static constexpr int pauseEntreClicsMs = 90;

    ScanProduitFeedbackService(ParametresScannerService& parametres, RetourSensoriel& retour,
                               QObject* parent = nullptr);

    static TypeFeedbackScanProduit typePourStatut(StatutScanProduit statut);
    // The sentence shown for a suppressed double read.
    static QString messageDoublonIgnore() { return QStringLiteral("Double détection ignorée."); }

    // The sound and vibration of one result, with the success switches for a found
    // product and the error switches otherwise; nothing for a suppressed double read.
    void jouerPourResultat(const ResultatScanProduit& resultat);
    // The sound (when `son`) then the vibration (when `vibration`) of the status's kind.
    void jouerFeedback(bool son, StatutScanProduit statut, bool vibration);
    // A double read that the session dropped: one information click and pulse, under the
    // error switches, so that the user knows the article was not counted twice.
    void jouerDoublonIgnore();
    // Whether coloured bars are shown after a scan: false only when the settings load
    // and switch them off.
    bool feedbackVisuelActif();
    // Settings read on the database worker (a scanning page's opening, a save of the
    // settings page): from then on a scan's sound is decided without reading the store on
    // the UI thread. Safe from any thread.
    void retenirReglages(const ParametresScanner& reglages);

private:
    void jouer(bool son, TypeFeedbackScanProduit type, bool vibration);
    void vibrer(TypeFeedbackScanProduit type);
    void jouerSelonReglagesErreur(TypeFeedbackScanProduit type);
    // The retained settings, else the store's.
    ParametresScanner reglages();

    ParametresScannerService& m_parametres;
    RetourSensoriel& m_retour;
    QMutex m_verrou;
    std::optional<ParametresScanner> m_retenus;
};

} // namespace zelvan
