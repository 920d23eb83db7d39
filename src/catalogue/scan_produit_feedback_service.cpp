/*
 * Plays the click and vibration that answer a scan, according to the scanner settings. The public
 * calls choose the settings and a feedback type, then meet in jouer, which orders clicks and
 * pulses on the sensory device. Settings come from the copy given to retenirReglages once there is
 * one, otherwise from the settings service at each call. Exceptions are swallowed along the way,
 * so failed feedback does not interrupt the scan.
 */
#include "catalogue/scan_produit_feedback_service.h"

#include "catalogue/parametres_scanner_service.h"
#include "platform/retour_sensoriel.h"

#include <QTimer>

namespace zelvan {

ScanProduitFeedbackService::ScanProduitFeedbackService(ParametresScannerService& parametres,
                                                       RetourSensoriel& retour, QObject* parent)
    : QObject(parent), m_parametres(parametres), m_retour(retour) {}

TypeFeedbackScanProduit ScanProduitFeedbackService::typePourStatut(StatutScanProduit statut) {
    switch (statut) {
    case StatutScanProduit::trouve:
        return TypeFeedbackScanProduit::succes;
    case StatutScanProduit::inconnu:
        return TypeFeedbackScanProduit::avertissement;
    case StatutScanProduit::refuse:
    case StatutScanProduit::erreur:
        return TypeFeedbackScanProduit::erreur;
    case StatutScanProduit::pret:
    case StatutScanProduit::recherche:
    case StatutScanProduit::enPause:
        break;
    }
    return TypeFeedbackScanProduit::information;
}

void ScanProduitFeedbackService::jouerPourResultat(const ResultatScanProduit& resultat) {
    // A suppressed double read is silent here; jouerDoublonIgnore is the separate call that gives
    // it a signal.
    if (resultat.estDoublon) {
        return;
    }
    try {
        const ParametresScanner reglages = this->reglages();
        const bool succes = resultat.statut == StatutScanProduit::trouve;
        // Only a found product uses the success settings. Every other status, an unknown code
        // included, follows the error settings, while its type still selects its own pulse.
        jouerFeedback(succes ? reglages.bipSuccesActif : reglages.bipErreurActif, resultat.statut,
                      succes ? reglages.vibrationSuccesActive : reglages.vibrationErreurActive);
    } catch (...) {
        // Unreadable settings: no sound and no vibration, the scan itself goes on.
    }
}

void ScanProduitFeedbackService::jouerFeedback(bool son, StatutScanProduit statut, bool vibration) {
    jouer(son, typePourStatut(statut), vibration);
}

void ScanProduitFeedbackService::jouerDoublonIgnore() {
    jouerSelonReglagesErreur(TypeFeedbackScanProduit::information);
}

void ScanProduitFeedbackService::jouerSelonReglagesErreur(TypeFeedbackScanProduit type) {
    try {
        const ParametresScanner reglages = this->reglages();
        jouer(reglages.bipErreurActif, type, reglages.vibrationErreurActive);
    } catch (...) {
    }
}

bool ScanProduitFeedbackService::feedbackVisuelActif() {
    try {
        return reglages().afficherFeedbackVisuel;
    } catch (...) {
        // With unreadable settings the visual feedback stays on, although sound and vibration are
        // dropped in that case.
        return true;
    }
}

void ScanProduitFeedbackService::retenirReglages(const ParametresScanner& reglages) {
    // The mutex guards the retained copy, which reglages reads under the same lock.
    const QMutexLocker verrou(&m_verrou);
    m_retenus = reglages;
}

ParametresScanner ScanProduitFeedbackService::reglages() {
    {
        // The inner block releases the lock before the settings are loaded, so a slow load does
        // not hold up retenirReglages. The retained settings are returned as a copy made under the
        // lock.
        const QMutexLocker verrou(&m_verrou);
        if (m_retenus) {
            return *m_retenus;
        }
    }
    return m_parametres.charger();
}

void ScanProduitFeedbackService::jouer(bool son, TypeFeedbackScanProduit type, bool vibration) {
    try {
        // Without sound there is a single pulse at once, even for an error, as there is no second
        // click to wait for.
        if (!son) {
            if (vibration) {
                vibrer(type);
            }
            return;
        }
        // Every type begins with one click. Success, warning and information pulse immediately; an
        // error waits for its second click. The timer has this object as its context, so the
        // delayed part does not run once the service is destroyed.
        m_retour.clic();
        if (type != TypeFeedbackScanProduit::erreur) {
            if (vibration) {
                vibrer(type);
            }
            return;
        }
        // The error's second click, then its pulse, once the pause has passed.
        QTimer::singleShot(pauseEntreClicsMs, this, [this, vibration] {
            // This needs its own handler: the lambda runs later from the event loop, when the
            // enclosing try block has already been left.
            try {
                m_retour.clic();
                if (vibration) {
                    vibrer(TypeFeedbackScanProduit::erreur);
                }
            } catch (...) {
            }
        });
    } catch (...) {
    }
}

// Each type maps to one pulse strength, from a light one for success to a strong one for an error.
void ScanProduitFeedbackService::vibrer(TypeFeedbackScanProduit type) {
    switch (type) {
    case TypeFeedbackScanProduit::succes:
        m_retour.impulsion(ImpulsionHaptique::legere);
        return;
    case TypeFeedbackScanProduit::information:
        m_retour.impulsion(ImpulsionHaptique::selection);
        return;
    case TypeFeedbackScanProduit::avertissement:
        m_retour.impulsion(ImpulsionHaptique::moyenne);
        return;
    case TypeFeedbackScanProduit::erreur:
        m_retour.impulsion(ImpulsionHaptique::forte);
        return;
    }
}

} // namespace zelvan
