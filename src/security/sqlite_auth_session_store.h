#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvan {

class DatabaseExecutor;
class DatabaseHelper;
class Horloge;

// Key-value access to `parametres` for the stored sign-in. It writes straight through the
// database handle: nobody is signed in when the record is first written or read, so the
// settings service and its permission checks do not apply.
class SqliteAuthSessionStore {
public:
    // `horloge` stamps the rows written.
    SqliteAuthSessionStore(DatabaseHelper& databaseHelper, Horloge& horloge);

    std::optional<QString> lire(const QString& cle);
    // One transaction; each entry, in order, replaces any row with the same key. All rows
    // carry the same `dateModification`.
    void enregistrerTout(const QList<QPair<QString, QString>>& valeurs);
    // The same inside the caller's transaction.
    void enregistrerToutAvecExecutor(DatabaseExecutor& executor,
                                     const QList<QPair<QString, QString>>& valeurs);
    void supprimerTout(const QStringList& cles);

private:
    DatabaseHelper& m_db;
    Horloge& m_horloge;
};

} // namespace zelvan
