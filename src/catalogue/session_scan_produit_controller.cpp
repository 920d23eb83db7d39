/*
 * Turns raw reads into answered scans, one lookup at a time. A read is normalised, then checked
 * against the session's state and the last accepted code; what passes becomes a lookup, which
 * `chercher` runs and `conclure` or `conclureEchec` closes. `traiter` chains these steps in one
 * call, while a page may run them apart. Answers are built by `repondre`, which keeps the last
 * result and plays the feedback. The running-lookup flag is cleared only by the two closing
 * methods, so a lookup handed out must reach one of them.
 */
#include "catalogue/session_scan_produit_controller.h"

#include "catalogue/code_produit_service.h"
#include "catalogue/parametres_scanner_service.h"
#include "catalogue/scan_produit_feedback_service.h"
#include "core/argument_invalide_error.h"
#include "core/horloge.h"
#include "core/message_erreur_application_service.h"
#include "platform/horloge_monotone.h"

namespace zelvan {

SessionScanProduitController::SessionScanProduitController(CodeProduitService& codeProduitService,
                                                           ScanProduitFeedbackService& feedback,
                                                           ParametresScannerService& parametres,
                                                           const HorlogeMonotone& horloge)
    : m_codes(codeProduitService), m_feedback(feedback), m_horloge(horloge),
      m_origineUs(horloge.maintenantUs()),
      m_delaiAntiRebondUs(validerDelaiUs(delaiAntiRebondParDefautMs * 1000)) {
    // The delay already holds 1200 ms from the initialiser list, so a throw from the load or from
    // the range check leaves a usable value. A setting of 800 ms becomes 800,000 µs.
    try {
        m_delaiAntiRebondUs =
            validerDelaiUs(static_cast<qint64>(parametres.charger().delaiAntiRebondMs) * 1000);
    } catch (...) {
        // Unreadable settings or a refused delay: scanning goes on with the default.
    }
}

SessionScanProduitController::SessionScanProduitController(CodeProduitService& codeProduitService,
                                                           ScanProduitFeedbackService& feedback,
                                                           const HorlogeMonotone& horloge)
    : m_codes(codeProduitService), m_feedback(feedback), m_horloge(horloge),
      m_origineUs(horloge.maintenantUs()),
      m_delaiAntiRebondUs(validerDelaiUs(delaiAntiRebondParDefautMs * 1000)) {}

void SessionScanProduitController::appliquerReglages(const ParametresScanner& reglages) {
    try {
        // The check throws before the assignment, so a setting of 100 ms changes nothing here; the
        // sound switches below are retained either way.
        m_delaiAntiRebondUs = validerDelaiUs(static_cast<qint64>(reglages.delaiAntiRebondMs) * 1000);
    } catch (...) {
        // A refused delay: scanning goes on with the one it had.
    }
    m_feedback.retenirReglages(reglages);
}

qint64 SessionScanProduitController::validerDelaiUs(qint64 delaiUs) {
    // In whole microseconds this accepts 300,000 to 5,000,000, both included: 300 ms passes, 299
    // ms (299,000) throws.
    if (delaiUs > 299'999 && delaiUs <= 5'000'000) {
        return delaiUs;
    }
    throw ArgumentInvalideError(QStringLiteral("Le délai doit être compris entre 300 ms et 5 s."),
                                QStringLiteral("delaiAntiRebond"), QVariant::fromValue(delaiUs));
}

// Milliseconds since the session was built, on the monotone clock, so a change of the system time
// cannot stretch or shorten the anti-bounce window.
qint64 SessionScanProduitController::chronoMs() const {
    return (m_horloge.maintenantUs() - m_origineUs) / 1000;
}

// A lookup in progress is left alone: `m_rechercheEnCours` stays set until that lookup is
// concluded.
void SessionScanProduitController::reinitialiserAntiRebond() {
    m_dernierCode.reset();
    m_derniereSource.reset();
    m_dernierInstantMs.reset();
}

ResultatScanProduit SessionScanProduitController::repondre(const QString& code,
                                                           std::optional<Produit> produit,
                                                           StatutScanProduit statut, const QString& message,
                                                           const QDateTime& date, SourceScanProduit source,
                                                           bool estDoublon) {
    ResultatScanProduit resultat(code, std::move(produit), statut, message, date, source, estDoublon);
    // A dropped double read becomes the last result like any other answer; only its sound is left
    // out.
    m_dernierResultat = resultat;
    if (!estDoublon) {
        m_feedback.jouerPourResultat(resultat);
    }
    return resultat;
}

ResultatScanProduit SessionScanProduitController::traiter(const QString& codeLu, SourceScanProduit source) {
    return rechercher(preparer(codeLu, source));
}

ResultatScanProduit SessionScanProduitController::traiterFormes(const QStringList& formesLues,
                                                                SourceScanProduit source) {
    return rechercher(preparerFormes(formesLues, source));
}

ResultatScanProduit
SessionScanProduitController::rechercher(const std::variant<ResultatScanProduit, Recherche>& etape) {
    // An answer given while preparing has already played its feedback, so it is returned
    // untouched; answering again would sound twice.
    if (const auto* resultat = std::get_if<ResultatScanProduit>(&etape)) {
        return *resultat;
    }
    const Recherche& recherche = std::get<Recherche>(etape);
    Trouvaille trouvaille;
    // An exception that escaped here would leave `m_rechercheEnCours` set and block the scans that
    // follow; `conclureEchec` clears it and makes the failure a result.
    try {
        trouvaille = chercher(m_codes, recherche.formes);
    } catch (...) {
        return conclureEchec(recherche, std::current_exception());
    }
    return conclure(recherche, trouvaille);
}

std::variant<ResultatScanProduit, SessionScanProduitController::Recherche>
SessionScanProduitController::preparer(const QString& codeLu, SourceScanProduit source) {
    const QDateTime date = m_codes.horloge().maintenant();
    QString code;
    // A code that cannot be normalised becomes empty and is refused further down. This comes
    // before the session checks so that the ended and paused answers can carry the normalised
    // code.
    try {
        code = CodeProduitService::normaliserCode(codeLu, CodeProduitService::detecterTypeCode(codeLu));
    } catch (...) {
        code.clear();
    }
    if (m_termine) {
        return repondre(code, std::nullopt, StatutScanProduit::refuse,
                        QStringLiteral("La session de scan est terminée."), date, source);
    }
    if (m_enPause) {
        return repondre(code, std::nullopt, StatutScanProduit::enPause,
                        QStringLiteral("Le scan est en pause."), date, source);
    }
    if (code.isEmpty()) {
        return repondre(code, std::nullopt, StatutScanProduit::refuse,
                        QStringLiteral("Le code est vide ou invalide."), date, source);
    }
    // Counted in characters: a character outside the basic plane takes two UTF-16 units.
    if (const QList<uint> caracteres = code.toUcs4(); caracteres.size() > longueurMaxCode) {
        // The answer keeps the first 256 characters. Cutting the UTF-32 form cannot split a
        // surrogate pair, as cutting the QString could.
        return repondre(
            QString::fromUcs4(reinterpret_cast<const char32_t*>(caracteres.constData()), longueurMaxCode),
            std::nullopt, StatutScanProduit::refuse,
            QStringLiteral("Le code lu est trop long ou mal formaté."), date, source);
    }
    const qint64 maintenant = chronoMs();
    // The code and the source must both match. With 1200 ms and a read accepted at 0, the same
    // read at 1199 is a double and at 1200 is a new scan.
    const bool doublon = m_dernierCode && *m_dernierCode == code && m_derniereSource &&
                         *m_derniereSource == source && m_dernierInstantMs &&
                         maintenant - *m_dernierInstantMs < m_delaiAntiRebondUs / 1000;
    // A dropped repeat does not move `m_dernierInstantMs`, so a code held in front of the reader
    // is accepted again once the delay has run from the last accepted read. This test precedes the
    // one on the running lookup, so a quick repeat of the code being looked up counts as a double
    // read.
    if (doublon) {
        return repondre(code, std::nullopt, StatutScanProduit::refuse,
                        ScanProduitFeedbackService::messageDoublonIgnore(), date, source, true);
    }
    if (m_rechercheEnCours) {
        return repondre(code, std::nullopt, StatutScanProduit::refuse,
                        QStringLiteral("Une recherche est déjà en cours."), date, source);
    }
    // Recorded only once the lookup is granted: a code refused because another lookup was out can
    // be read again at once.
    m_dernierCode = code;
    m_derniereSource = source;
    m_dernierInstantMs = maintenant;
    m_rechercheEnCours = true;
    return Recherche{{code}, date, source};
}

std::variant<ResultatScanProduit, SessionScanProduitController::Recherche>
SessionScanProduitController::preparerFormes(const QStringList& formesLues, SourceScanProduit source) {
    const QDateTime date = m_codes.horloge().maintenant();
    QStringList formes;
    // Forms that fail to normalise, are too long or repeat an earlier one are dropped in silence,
    // and the order is kept: forms normalising to A, A, B leave A, B.
    for (const QString& forme : formesLues) {
        QString code;
        try {
            code = CodeProduitService::normaliserCode(forme, CodeProduitService::detecterTypeCode(forme));
        } catch (...) {
            code.clear();
        }
        if (!code.isEmpty() && code.toUcs4().size() <= longueurMaxCode && !formes.contains(code)) {
            formes << code;
        }
    }
    const QString premier = formes.isEmpty() ? QString() : formes.front();
    if (m_termine) {
        return repondre(premier, std::nullopt, StatutScanProduit::refuse,
                        QStringLiteral("La session de scan est terminée."), date, source);
    }
    if (m_enPause) {
        return repondre(premier, std::nullopt, StatutScanProduit::enPause,
                        QStringLiteral("Le scan est en pause."), date, source);
    }
    if (formes.isEmpty()) {
        return repondre(premier, std::nullopt, StatutScanProduit::refuse,
                        QStringLiteral("Le code est vide ou invalide."), date, source);
    }
    if (m_rechercheEnCours) {
        return repondre(premier, std::nullopt, StatutScanProduit::refuse,
                        QStringLiteral("Une recherche est déjà en cours."), date, source);
    }
    // The anti-bounce fields are neither read nor written on this path.
    m_rechercheEnCours = true;
    return Recherche{formes, date, source};
}

SessionScanProduitController::Trouvaille SessionScanProduitController::chercher(CodeProduitService& codes,
                                                                                const QStringList& formes) {
    // Starting from the first form gives a miss a code to report; an empty list gives an empty
    // code and no lookup.
    Trouvaille trouvaille{formes.isEmpty() ? QString() : formes.front(), std::nullopt};
    for (const QString& forme : formes) {
        trouvaille.produit = codes.rechercherProduitParCode(forme);
        // The first hit ends the search: with forms A, B, C and a product under B, the code is B
        // and C is not looked up.
        if (trouvaille.produit) {
            trouvaille.code = forme;
            break;
        }
    }
    return trouvaille;
}

ResultatScanProduit SessionScanProduitController::conclureEchec(const Recherche& recherche,
                                                                std::exception_ptr erreur) {
    // Cleared before answering, so that a failed lookup does not block the next scan.
    m_rechercheEnCours = false;
    return repondre(recherche.formes.value(0), std::nullopt, StatutScanProduit::erreur,
                    MessageErreurApplicationService::pourUtilisateur(std::move(erreur)), recherche.date,
                    recherche.source);
}

ResultatScanProduit SessionScanProduitController::conclure(const Recherche& recherche,
                                                           const Trouvaille& trouvaille) {
    m_rechercheEnCours = false;
    const QString& code = trouvaille.code;
    const QDateTime& date = recherche.date;
    const SourceScanProduit source = recherche.source;
    std::optional<Produit> produit = trouvaille.produit;
    // The session may have ended while the lookup was out: the product is then dropped and the
    // page gets a refusal. A pause set in the meantime does not hold the answer back.
    if (m_termine) {
        return repondre(code, std::nullopt, StatutScanProduit::refuse,
                        QStringLiteral("La session de scan est terminée."), date, source);
    }
    if (!produit) {
        return repondre(code, std::nullopt, StatutScanProduit::inconnu,
                        QStringLiteral("Produit introuvable pour le code %1.").arg(code), date, source);
    }
    if (produit->actif) {
        const QString message = QStringLiteral("%1 trouvé.").arg(produit->nom);
        return repondre(code, std::move(produit), StatutScanProduit::trouve, message, date, source);
    }
    // The inactive product travels with the refusal, so callers must go by the status and not by
    // the presence of a product.
    const QString message = QStringLiteral("Produit inactif : %1.").arg(produit->nom);
    return repondre(code, std::move(produit), StatutScanProduit::refuse, message, date, source);
}

} // namespace zelvan
