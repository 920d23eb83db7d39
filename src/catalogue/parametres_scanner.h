#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace zelvan {

// Which scanner a scanning page opens first, in this order.
enum class ScannerParDefaut { camera, hid, manuel };

// The medium the label printing proposes first, in this order.
enum class SupportImpressionParDefaut { a4, thermique58, thermique80 };

QString nomScannerParDefaut(ScannerParDefaut scanner);
QString nomSupportImpressionParDefaut(SupportImpressionParDefaut support);

// One label size, in millimetres.
struct TailleEtiquette {
    QString cle;
    int largeurMm = 0;
    int hauteurMm = 0;
};

// The label sizes shared by the scanner settings and the label printing.
class TaillesEtiquetteProduit {
public:
    static const QList<TailleEtiquette>& tailles();
    static std::optional<TailleEtiquette> taille(const QString& cle);
    static bool existe(const QString& cle) { return taille(cle).has_value(); }
    // The named sizes by name; any other key as "40 × 30 mm".
    static QString libelle(const QString& cle);
};

// The scanner and product-code settings of the installation, with their defaults.
struct ParametresScanner {
    bool bipSuccesActif = true;
    bool bipErreurActif = true;
    bool vibrationSuccesActive = true;
    bool vibrationErreurActive = true;
    ScannerParDefaut scannerParDefaut = ScannerParDefaut::camera;
    bool modeScanContinuParDefaut = false;
    int delaiAntiRebondMs = 1200; // 300 to 5000
    QString prefixeCodeInterne = QStringLiteral("ZSP-");
    int quantiteEtiquettesParDefaut = 1; // 1 to 10000
    QString tailleEtiquetteParDefaut = QStringLiteral("50x30");
    SupportImpressionParDefaut supportImpressionParDefaut = SupportImpressionParDefaut::a4;
    bool afficherFeedbackVisuel = true;
    std::optional<QDateTime> dateModification;

    bool operator==(const ParametresScanner&) const = default;
};

} // namespace zelvan
