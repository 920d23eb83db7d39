#pragma once

// A walk-through test drives the real pages on a real database file. When
// ZELVAN_PARCOURS_SORTIE names a folder, it leaves its evidence there (the database
// with its write-ahead log, and any document it produced) so that the rows can be
// read afterwards with the sqlite3 shell, pdftotext or xxd.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <gtest/gtest.h>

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

// A TCP port of 127.0.0.1 that nothing listens on just now, for a stand-in printer.
inline quint16 portLibre() {
    QTcpServer libre;
    libre.listen(QHostAddress::LocalHost);
    return libre.serverPort();
}

// What the sqlite3 shell prints for `requete` on the database file, trimmed: the rows
// as another process reads them, not as the test's own connection sees them.
inline QString lireSqlite3(const QString& cheminBase, const QString& requete) {
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {cheminBase, requete});
    EXPECT_TRUE(sqlite.waitForFinished(10000));
    EXPECT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
    return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
}

// One of the project's tools run on the database file as a second process, as a user
// would run it beside the program; what it printed.
inline QString lancerOutil(const QString& programme, const QString& cheminBase,
                           const QStringList& arguments) {
    QProcess outil;
    outil.start(programme, QStringList{cheminBase} + arguments);
    EXPECT_TRUE(outil.waitForFinished(180000));
    EXPECT_EQ(outil.exitCode(), 0) << outil.readAllStandardError().toStdString();
    return QString::fromUtf8(outil.readAllStandardOutput());
}

} // namespace zelvan::test
