#pragma once

// A walk-through test drives the real pages on a real database file. When
// ZELVAN_PARCOURS_SORTIE names a folder, it leaves its evidence there (the database
// with its write-ahead log, and any document it produced) so that the rows can be
// read afterwards with the sqlite3 shell, pdftotext or xxd.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>

namespace zelvan::test {

inline QString dossierParcours() {
    return qEnvironmentVariable("ZELVAN_PARCOURS_SORTIE");
}

// Copies the database file (and its -wal, which holds the latest commits) as
// "zelvan.db", then writes each named document. Does nothing when no folder is asked.
inline void garderParcours(const QString& cheminBase, const QMap<QString, QByteArray>& documents = {}) {
    const QString dossier = dossierParcours();
    if (dossier.isEmpty())
        return;
    QDir().mkpath(dossier);
    for (const QString& suffixe : {QString(), QStringLiteral("-wal")}) {
        const QString cible = dossier + QStringLiteral("/zelvan.db") + suffixe;
        QFile::remove(cible);
        QFile::copy(cheminBase + suffixe, cible);
    }
    for (auto it = documents.cbegin(); it != documents.cend(); ++it) {
        QFile f(dossier + QLatin1Char('/') + it.key());
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(it.value());
    }
}

} // namespace zelvan::test
