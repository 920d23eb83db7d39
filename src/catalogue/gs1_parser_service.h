#pragma once

#include "catalogue/gs1_scan_result.h"

#include <QString>
#include <QStringList>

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

    // The forms under which a trade item number may be registered, in the order they are
    // tried: the 14 digits as read, then the 13-, 12- and 8-digit numbers they hold when
    // their leading digits are zeros (an EAN-13, a UPC-A or an EAN-8 printed in a GS1
    // symbol). Shops register the code printed on the article, rarely its 14-digit form.
    static QStringList formesGtin(const QString& gtin);
};

} // namespace zelvan
