#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace zelvan {

// The camera page's own double-read filter: a camera sees the same code in many frames in
// a row, and one code held in view must give one read.
class ScanAntiRebond {
public:
    explicit ScanAntiRebond(qint64 delaiMs = 1200) : m_delaiUs(delaiMs * 1000) {}

    // Whether to handle `code` read at `instantUs` (monotonic clock). A refused repeat does
    // not extend the window: it runs from the last accepted read.
    bool accepter(const QString& code, qint64 instantUs);

    qint64 delaiMs() const { return m_delaiUs / 1000; }

private:
    qint64 m_delaiUs;
    QString m_dernierCode;
    std::optional<qint64> m_dernierInstantUs;
};

} // namespace zelvan
