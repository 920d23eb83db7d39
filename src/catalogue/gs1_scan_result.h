#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace zelvan {

// The data elements of one GS1 reading. A text value that is empty once trimmed is absent.
struct Gs1ScanResult {
    QString brut;                        // the trimmed reading, symbology identifier included
    std::optional<QString> gtin;         // application identifier 01
    std::optional<QString> numeroLot;    // application identifier 10
    std::optional<QDate> datePeremption; // application identifier 17, decoded
    std::optional<QString> numeroSerie;  // application identifier 21
};

} // namespace zelvan
