#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// A setting that holds a JSON list could not be read as one: the write that met it was
// refused and the stored text left as it is. The message is the caller's own sentence.
class ListeParametreIllisibleException : public ZelvanException {
public:
    ListeParametreIllisibleException(const QString& message, const QString& cle)
        : ZelvanException(message), m_cle(cle) {}

    QString cle() const { return m_cle; }

private:
    QString m_cle;
};

} // namespace zelvan
