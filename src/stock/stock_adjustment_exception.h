#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// A refused stock adjustment; its French message is shown unchanged. `code` is set where a
// caller must tell one refusal from the others (the half-unit rule).
class StockAdjustmentException : public ZelvanException {
public:
    explicit StockAdjustmentException(const QString& message, const QString& code = {})
        : ZelvanException(message), m_code(code) {}

    static QString codeNonMultipleDeDemi() { return QStringLiteral("QUANTITE_NON_MULTIPLE_DE_DEMI_UNITE"); }

    QString code() const { return m_code; }

private:
    QString m_code;
};

} // namespace zelvan
