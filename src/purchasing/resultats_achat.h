#pragma once

#include <QtGlobal>

namespace zelvan {

// A goods-receipt line has entered stock; nothing else to report.
struct ResultatEntreeStockAchat {};

// The purchase record written for a validated bill.
struct ResultatAchatFinancier {
    qint64 achatGroupeId = 0;
};

} // namespace zelvan
