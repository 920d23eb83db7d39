#pragma once

#include "catalogue/gs1_scan_result.h"

#include <QString>

namespace zelvan {

// Splits one scanned GS1 reading (GS1-128, DataMatrix, QR) into its trade item number,
// expiry date, batch and serial number. Reads the text only; never fails.
class Gs1ParserService {
public:
    // A reading that is not a GS1 reading gives `brut` alone.
    static Gs1ScanResult analyser(const QString& lecture);

    // "YYMMDD" to a date of 2000 to 2099; day 00 is the month's last day. Absent for
    // anything else, a month outside 1 to 12 or a day the month does not have.
    static std::optional<QDate> decoderDate(const QString& valeur);
};

} // namespace zelvan
