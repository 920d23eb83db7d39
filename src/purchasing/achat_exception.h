#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// A refusal of the purchase service; its French message is shown by the pages unchanged.
class AchatException : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

// The purchase's reference is already stored: an earlier attempt of the same cart went
// through (its commit was kept after a failure the page could not confirm), and nothing more
// is recorded.
class AchatDejaEnregistreException : public AchatException {
public:
    AchatDejaEnregistreException(const QString& reference, qint64 achatId)
        : AchatException(QStringLiteral("Achat %1 déjà enregistré.").arg(reference)), m_reference(reference),
          m_achatId(achatId) {}

    const QString& reference() const { return m_reference; }
    qint64 achatId() const { return m_achatId; }

private:
    QString m_reference;
    qint64 m_achatId;
};

} // namespace zelvan
