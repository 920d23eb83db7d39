/*
 * Moves the scanner settings between a typed structure and text entries in the settings store.
 * Loading is lenient: an entry that is missing or unusable gives way to a legacy key or a default,
 * except the prefix, which must pass its rule. Saving is strict: the values are validated first,
 * then dated, then handed to the store in one call. Both directions share the prefix
 * normalisation, so a saved prefix reads back unchanged.
 */
#include "catalogue/parametres_scanner_service.h"

#include "catalogue/parametres_scanner_exception.h"
#include "core/app_settings_service.h"
#include "core/date_iso.h"
#include "core/horloge.h"

namespace zelvan {

namespace {
// These names are part of the stored data: after a rename, values saved under the former name
// would read as missing.
const QString kBipSucces = QStringLiteral("codesProduits.bipSucces");
const QString kBipErreur = QStringLiteral("codesProduits.bipErreur");
const QString kVibrationSucces = QStringLiteral("codesProduits.vibrationSucces");
const QString kVibrationErreur = QStringLiteral("codesProduits.vibrationErreur");
const QString kScanner = QStringLiteral("codesProduits.scanner");
const QString kModeContinu = QStringLiteral("codesProduits.modeContinu");
const QString kDelai = QStringLiteral("codesProduits.delaiAntiRebond");
const QString kPrefixe = QStringLiteral("codesProduits.prefixe");
const QString kQuantite = QStringLiteral("codesProduits.quantiteEtiquettes");
const QString kTaille = QStringLiteral("codesProduits.tailleEtiquette");
const QString kSupport = QStringLiteral("codesProduits.supportImpression");
const QString kFeedbackVisuel = QStringLiteral("codesProduits.feedbackVisuel");
const QString kDateModification = QStringLiteral("codesProduits.dateModification");
// The three legacy keys are only fallbacks for charger; enregistrer does not write them, so they
// stay out of cles().
const QString kSonHistorique = QStringLiteral("codesProduits.son");
const QString kVibrationHistorique = QStringLiteral("codesProduits.vibration");
const QString kFormatHistorique = QStringLiteral("codesProduits.formatEtiquette");

// Must write exactly these lower-case words, the only ones interrupteur and lireBool recognise.
QString texteBool(bool valeur) {
    return valeur ? QStringLiteral("true") : QStringLiteral("false");
}

// "true" and "false" decide; anything else leaves the legacy switch in charge.
bool interrupteur(const std::optional<QString>& texte, bool historique) {
    // An empty optional never equals a string, so a missing entry falls through to the last
    // return, as does "True", since case counts.
    if (texte == QStringLiteral("true")) {
        return true;
    }
    if (texte == QStringLiteral("false")) {
        return false;
    }
    return historique;
}
} // namespace

ParametresScannerService::ParametresScannerService(AppSettingsService& settings, Horloge& horloge)
    : m_settings(settings), m_horloge(horloge) {}

const QStringList& ParametresScannerService::cles() {
    // Lists the same keys in the same order as the entries written by enregistrer; a key added to
    // one belongs in the other.
    static const QStringList cles{kBipSucces,   kBipErreur,      kVibrationSucces, kVibrationErreur, kScanner,
                                  kModeContinu, kDelai,          kPrefixe,         kQuantite,        kTaille,
                                  kSupport,     kFeedbackVisuel, kDateModification};
    return cles;
}

bool ParametresScannerService::lireBool(const std::optional<QString>& texte, bool defaut) {
    // Only the exact opposite word overturns the default: with true, a missing or odd text stays
    // true; with false, it stays false.
    if (defaut) {
        return texte != QStringLiteral("false");
    }
    return texte == QStringLiteral("true");
}

int ParametresScannerService::entierBorne(const std::optional<QString>& texte, int minimum, int maximum,
                                          int defaut) {
    if (!texte) {
        return defaut;
    }
    bool ok = false;
    // Surrounding spaces are accepted, while text that is not a decimal integer or overflows an
    // int clears ok. For the delay, " 450 " gives 450, but "6000" or "abc" gives 1200.
    const int valeur = texte->trimmed().toInt(&ok, 10);
    // Out of bounds reads as the default, not the nearest bound.
    return ok && valeur >= minimum && valeur <= maximum ? valeur : defaut;
}

ScannerParDefaut ParametresScannerService::scannerDepuis(const std::optional<QString>& texte) {
    // Several stored words share one choice. A later save writes the word from
    // nomScannerParDefaut, so "les_deux" becomes "hid" in the store.
    if (texte == QStringLiteral("hid") || texte == QStringLiteral("materiel") ||
        texte == QStringLiteral("les_deux")) {
        return ScannerParDefaut::hid;
    }
    if (texte == QStringLiteral("manuel") || texte == QStringLiteral("desactive")) {
        return ScannerParDefaut::manuel;
    }
    return ScannerParDefaut::camera;
}

SupportImpressionParDefaut ParametresScannerService::supportDepuis(const std::optional<QString>& texte) {
    if (texte == QStringLiteral("thermique58") || texte == QStringLiteral("THERMIQUE_58")) {
        return SupportImpressionParDefaut::thermique58;
    }
    if (texte == QStringLiteral("thermique80") || texte == QStringLiteral("THERMIQUE_80")) {
        return SupportImpressionParDefaut::thermique80;
    }
    // Any other text, or none, means A4, so an unknown medium does not make loading fail.
    return SupportImpressionParDefaut::a4;
}

ParametresScanner ParametresScannerService::charger() {
    const auto lire = [this](const QString& cle) { return m_settings.lire(cle); };
    // A missing legacy switch counts as on, so a store with no sound or vibration entry at all
    // loads with the four switches on.
    const bool sonHistorique = lire(kSonHistorique) != QStringLiteral("false");
    const bool vibrationHistorique = lire(kVibrationHistorique) != QStringLiteral("false");
    const ParametresScanner defauts;

    ParametresScanner p;
    // Each specific switch wins over the legacy one. With the legacy sound "false", no success
    // entry and an error entry of "true", the success beep is off and the error beep is on.
    p.bipSuccesActif = interrupteur(lire(kBipSucces), sonHistorique);
    p.bipErreurActif = interrupteur(lire(kBipErreur), sonHistorique);
    p.vibrationSuccesActive = interrupteur(lire(kVibrationSucces), vibrationHistorique);
    p.vibrationErreurActive = interrupteur(lire(kVibrationErreur), vibrationHistorique);
    p.scannerParDefaut = scannerDepuis(lire(kScanner));
    p.modeScanContinuParDefaut = lireBool(lire(kModeContinu), false);
    p.delaiAntiRebondMs = entierBorne(lire(kDelai), 300, 5000, defauts.delaiAntiRebondMs);
    // A missing prefix takes the default, but a stored one that breaks the rule throws here, and
    // no settings are returned.
    p.prefixeCodeInterne = normaliserPrefixe(lire(kPrefixe).value_or(defauts.prefixeCodeInterne));
    p.quantiteEtiquettesParDefaut =
        entierBorne(lire(kQuantite), 1, 10000, defauts.quantiteEtiquettesParDefaut);
    const auto taille = lire(kTaille);
    p.tailleEtiquetteParDefaut =
        taille && TaillesEtiquetteProduit::existe(*taille) ? *taille : defauts.tailleEtiquetteParDefaut;
    const auto support = lire(kSupport);
    // The legacy format is consulted only when the current key is absent; a current value that is
    // present but unknown gives A4 without looking at it.
    p.supportImpressionParDefaut = supportDepuis(support ? support : lire(kFormatHistorique));
    p.afficherFeedbackVisuel = lireBool(lire(kFeedbackVisuel), true);
    if (const auto date = lire(kDateModification)) {
        p.dateModification = DateIso::lire(*date);
    }
    return p;
}

QString ParametresScannerService::normaliserPrefixe(const QString& prefixe) {
    QString texte;
    // Inner spaces go too, not just those at the ends: " z sp " becomes "ZSP".
    for (const QChar c : prefixe.trimmed().toUpper()) {
        if (!c.isSpace()) {
            texte.append(c);
        }
    }
    // Takes off one final hyphen so that "ZSP" and "ZSP-" both end as "ZSP-", and normalising a
    // result again leaves it unchanged.
    if (texte.endsWith(QLatin1Char('-'))) {
        texte.chop(1);
    }
    // The length is measured without the final hyphen: 2 to 11 characters here, so at most 12 once
    // it is added back. The check follows the upper-casing, so only A to Z, digits, underscore and
    // hyphen pass; an accented letter is refused.
    bool valide = texte.size() >= 2 && texte.size() <= 11;
    for (const QChar c : texte) {
        valide = valide && ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') ||
                            c == QLatin1Char('-'));
    }
    if (!valide) {
        throw ParametresScannerException(
            QStringLiteral("Le préfixe doit contenir 2 à 12 caractères avec le tiret final."));
    }
    return texte + QLatin1Char('-');
}

ParametresScanner ParametresScannerService::valider(const ParametresScanner& parametres) {
    // Out-of-range values are refused here, whereas charger replaces them with defaults. The
    // checks run in order and the first failure is the one reported.
    if (parametres.delaiAntiRebondMs < 300 || parametres.delaiAntiRebondMs > 5000) {
        throw ParametresScannerException(
            QStringLiteral("Le délai anti-rebond doit être compris entre 300 et 5000 ms."));
    }
    if (parametres.quantiteEtiquettesParDefaut < 1 || parametres.quantiteEtiquettesParDefaut > 10000) {
        throw ParametresScannerException(
            QStringLiteral("La quantité d’étiquettes doit être comprise entre 1 et 10 000."));
    }
    if (!TaillesEtiquetteProduit::existe(parametres.tailleEtiquetteParDefaut)) {
        throw ParametresScannerException(QStringLiteral("La taille d’étiquette est inconnue."));
    }
    // The caller's structure is left untouched; the normalised prefix is in the returned copy
    // only.
    ParametresScanner valides = parametres;
    valides.prefixeCodeInterne = normaliserPrefixe(parametres.prefixeCodeInterne);
    return valides;
}

void ParametresScannerService::enregistrer(const ParametresScanner& parametres) {
    // Validation comes before the clock and the store are used, so a refused setting writes
    // nothing.
    ParametresScanner p = valider(parametres);
    // Replaces whatever date the caller passed in, and guarantees a value for the dereference in
    // the last entry below.
    p.dateModification = m_horloge.maintenant();
    // Writing every current switch and the medium also ends the influence of the legacy keys: once
    // these entries exist, charger no longer needs the fallbacks.
    m_settings.enregistrerPlusieurs({{kBipSucces, texteBool(p.bipSuccesActif)},
                                     {kBipErreur, texteBool(p.bipErreurActif)},
                                     {kVibrationSucces, texteBool(p.vibrationSuccesActive)},
                                     {kVibrationErreur, texteBool(p.vibrationErreurActive)},
                                     {kScanner, nomScannerParDefaut(p.scannerParDefaut)},
                                     {kModeContinu, texteBool(p.modeScanContinuParDefaut)},
                                     {kDelai, QString::number(p.delaiAntiRebondMs)},
                                     {kPrefixe, p.prefixeCodeInterne},
                                     {kQuantite, QString::number(p.quantiteEtiquettesParDefaut)},
                                     {kTaille, p.tailleEtiquetteParDefaut},
                                     {kSupport, nomSupportImpressionParDefaut(p.supportImpressionParDefaut)},
                                     {kFeedbackVisuel, texteBool(p.afficherFeedbackVisuel)},
                                     {kDateModification, DateIso::local(*p.dateModification)}});
}

void ParametresScannerService::reinitialiser() {
    // Goes through the normal save, so the defaults are validated and dated as well. The switches
    // are stored as explicit "true" entries, which keeps a legacy "false" from turning sound or
    // vibration off again.
    enregistrer(ParametresScanner{});
}

} // namespace zelvan
