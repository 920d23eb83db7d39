#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// A refused step of the Windows update: an upper-case code and its French message. Its text
// form, the one a user reads, is the code, a colon and a space, then the message.
class MiseAJourWindowsException : public ZelvanException {
public:
    MiseAJourWindowsException(const QString& code, const QString& detail);
    // The code with the table's message (SIGNATURE_INVALIDE gives its after-download one).
    explicit MiseAJourWindowsException(const QString& code);
    static MiseAJourWindowsException telechargementEchoue(int statut);
    static MiseAJourWindowsException paquetNonConformeAvantInstallation();

    QString code() const { return m_code; }
    QString detail() const { return m_detail; }

    static QString messagePourCode(const QString& code);

private:
    QString m_code;
    QString m_detail;
};

} // namespace zelvan
