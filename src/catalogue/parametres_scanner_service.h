#pragma once

#include "catalogue/parametres_scanner.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace zelvan {

class AppSettingsService;
class Horloge;

// Loads, checks, saves and resets the scanner and product-code settings, kept under the
// keys beginning "codesProduits." of the settings store.
class ParametresScannerService {
public:
    // `horloge` stamps the date of a save.
    ParametresScannerService(AppSettingsService& settings, Horloge& horloge);

    // The thirteen keys written by a save, in their order.
    static const QStringList& cles();

    // The stored settings, defaults for what is missing or unreadable; reads the legacy
    // switches "codesProduits.son", "codesProduits.vibration" and the legacy format
    // "codesProduits.formatEtiquette". Fails only on a stored prefix that breaks the rule.
    ParametresScanner charger();
    // Checks, stamps the date and writes the thirteen keys in one transaction under one
    // "parametres.modifier" check: a refusal or a failure leaves every key as it was.
    void enregistrer(const ParametresScanner& parametres);
    // Saves the defaults.
    void reinitialiser();

    // The settings with their prefix normalised, or ParametresScannerException.
    static ParametresScanner valider(const ParametresScanner& parametres);
    // Trimmed, upper-cased, without spaces, ending with exactly the one hyphen added here.
    static QString normaliserPrefixe(const QString& prefixe);

private:
    static bool lireBool(const std::optional<QString>& texte, bool defaut);
    static int entierBorne(const std::optional<QString>& texte, int minimum, int maximum, int defaut);
    static ScannerParDefaut scannerDepuis(const std::optional<QString>& texte);
    static SupportImpressionParDefaut supportDepuis(const std::optional<QString>& texte);

    AppSettingsService& m_settings;
    Horloge& m_horloge;
};

} // namespace zelvan
