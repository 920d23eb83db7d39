#include "core/preuves_tentatives.h"

#include "core/database_connection.h"

#include <QDebug>
#include <sqlite3.h>

namespace zelvan {

namespace {

const QString insertionPreuveTentative =
    QStringLiteral("INSERT OR REPLACE INTO tentatives_enregistrees (cle, operation, total, articles) "
                   "VALUES (?, ?, ?, ?)");

} // namespace

void PreuvesTentatives::inscrire(DatabaseExecutor& transaction, const TentativeEnVol& tentative) {
    transaction.execute(insertionPreuveTentative,
                        {tentative.cle, tentative.operation, tentative.total, tentative.articles});
}

void PreuvesTentatives::retirerSansAttendre(DatabaseConnection& connexion, const QString& cle) {
    QString echec;
    try {
        // On the handle under the connection's lock, so that no other statement commits while
        // the level is lowered: only this removal goes without waiting for the disk.
        connexion.avecPoignee([&](sqlite3* db) {
            int niveau = 2;
            sqlite3_stmt* lecture = nullptr;
            if (sqlite3_prepare_v2(db, "PRAGMA synchronous", -1, &lecture, nullptr) == SQLITE_OK &&
                sqlite3_step(lecture) == SQLITE_ROW)
                niveau = sqlite3_column_int(lecture, 0);
            sqlite3_finalize(lecture);
            // NORMAL, not OFF: in write-ahead-log mode the commit does not wait, while a
            // checkpoint it may run still waits before the log is reused.
            if (sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK) {
                echec = QString::fromUtf8(sqlite3_errmsg(db));
                return;
            }
            sqlite3_stmt* suppression = nullptr;
            const QByteArray texte = cle.toUtf8();
            if (sqlite3_prepare_v2(db, "DELETE FROM tentatives_enregistrees WHERE cle = ?", -1, &suppression,
                                   nullptr) != SQLITE_OK ||
                sqlite3_bind_text(suppression, 1, texte.constData(), static_cast<int>(texte.size()),
                                  SQLITE_STATIC) != SQLITE_OK ||
                sqlite3_step(suppression) != SQLITE_DONE)
                echec = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_finalize(suppression);
            const QByteArray retour = QByteArray("PRAGMA synchronous = ") + QByteArray::number(niveau);
            if (sqlite3_exec(db, retour.constData(), nullptr, nullptr, nullptr) != SQLITE_OK &&
                echec.isEmpty())
                echec = QString::fromUtf8(sqlite3_errmsg(db));
        });
    } catch (const std::exception& erreur) {
        echec = QString::fromUtf8(erreur.what());
    }
    if (!echec.isEmpty())
        qWarning().noquote() << "[PreuvesTentatives] Preuve de" << cle << "non retirée :" << echec;
}

QList<TentativeEnVol> PreuvesTentatives::lire(DatabaseExecutor& executor) {
    QList<TentativeEnVol> preuves;
    executor.rawQueryEach(
        QStringLiteral("SELECT cle, operation, total, articles FROM tentatives_enregistrees ORDER BY rowid"),
        {}, [&](const SqlRowView& ligne) {
            preuves << TentativeEnVol{ligne.text(1), ligne.text(0), ligne.real(2), ligne.integer(3)};
        });
    return preuves;
}

void PreuvesTentatives::retirer(DatabaseConnection& connexion, const QStringList& cles) {
    if (cles.isEmpty())
        return;
    connexion.transaction([&](DatabaseExecutor& txn) {
        for (const QString& cle : cles)
            txn.execute(QStringLiteral("DELETE FROM tentatives_enregistrees WHERE cle = ?"), {cle});
    });
}

} // namespace zelvan
