#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

namespace zelvan {

// The symbologies the camera looks for; anything else it might report is `autre`.
enum class FormatCodeBarres { ean13, ean8, upcA, code128, code39, qr, autre };

// One barcode found in a camera picture: its decoded text and its symbology. A GS1 symbol's
// text begins with its symbology identifier ("]C1", "]d2", "]Q3") and keeps its group
// separators (character 29).
struct DetectionCodeBarres {
    QString texte;
    FormatCodeBarres format = FormatCodeBarres::autre;

    bool operator==(const DetectionCodeBarres&) const = default;
};

} // namespace zelvan

Q_DECLARE_METATYPE(zelvan::DetectionCodeBarres)
