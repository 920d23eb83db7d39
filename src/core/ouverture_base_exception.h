#pragma once

#include "core/database_exception.h"

#include <QString>

namespace zelvan {

// Why the database file could not be opened. The message is one sentence naming the file;
// it never carries SQLite's own wording, which stays in the console line.
class OuvertureBaseException : public DatabaseException {
public:
    enum class Cause {
        PasUneBase,          // the file holds something else than a database
        Endommagee,          // shorter than its header says, or its pages are damaged
        DossierALaPlace,     // a folder stands where the file should be
        FichierLectureSeule, // the file may not be written
        DossierLectureSeule, // the folder may not be written (journals cannot be created)
        DisquePlein,         // the disk is full
        VersionTropRecente,  // written by a newer version of the program
        Inaccessible,        // any other failure of the file system or of SQLite
    };

    OuvertureBaseException(Cause cause, const QString& chemin, int code = 0, int version = 0)
        : DatabaseException(phrase(cause, chemin, QStringLiteral("fr"), version), code), m_cause(cause),
          m_chemin(chemin), m_version(version) {}

    Cause cause() const { return m_cause; }
    QString chemin() const { return m_chemin; }
    int version() const { return m_version; }
    // The sentence in "fr" or "en" (any other code gives French).
    QString messagePour(const QString& langue) const { return phrase(m_cause, m_chemin, langue, m_version); }

    static QString phrase(Cause cause, const QString& chemin, const QString& langue, int version = 0);

private:
    Cause m_cause;
    QString m_chemin;
    int m_version;
};

} // namespace zelvan
