/*
 * Stores one row for an attempt key, reads the rows back and deletes them by key. The insert runs
 * on the caller's transaction and so commits or rolls back with the caller's own rows, while both
 * removals take the connection and commit by themselves.
 */
#include "core/preuves_tentatives.h"

#include "core/database_connection.h"

#include <QDebug>

namespace zelvan {

namespace {

// A replaced row gets a new rowid, so lire() then lists it at its latest writing.
const QString insertionPreuveTentative =
    QStringLiteral("INSERT OR REPLACE INTO tentatives_enregistrees (cle, operation, total, articles) "
                   "VALUES (?, ?, ?, ?)");

} // namespace

void PreuvesTentatives::inscrire(DatabaseExecutor& transaction, const TentativeEnVol& tentative) {
    transaction.execute(insertionPreuveTentative,
                        {tentative.cle, tentative.operation, tentative.total, tentative.articles});
}

void PreuvesTentatives::retirerSansAttendre(DatabaseConnection& connexion, const QString& cle) {
    // The outcome is already known here, so a failed cleanup must not reach the caller as a failed
    // write.
    try {
        connexion.executerSansAttendreLeDisque(
            QStringLiteral("DELETE FROM tentatives_enregistrees WHERE cle = ?"), {cle});
    } catch (const std::exception& erreur) {
        qWarning().noquote() << "[PreuvesTentatives] Preuve de" << cle
                             << "non retirée :" << QString::fromUtf8(erreur.what());
    }
}

QList<TentativeEnVol> PreuvesTentatives::lire(DatabaseExecutor& executor) {
    QList<TentativeEnVol> preuves;
    executor.rawQueryEach(
        QStringLiteral("SELECT cle, operation, total, articles FROM tentatives_enregistrees ORDER BY rowid"),
        {}, [&](const SqlRowView& ligne) {
            // The operation comes first in the struct but second in the query, hence text(1)
            // before text(0).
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
