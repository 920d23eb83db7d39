#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvan {

class DatabaseExecutor;

// The one place that reads and writes rows of `parametres`, always on the executor it is
// given (the bare connection or an open transaction). Permission checks and
// synchronisation belong to the callers; this only stores text.
class SettingsStore {
public:
    // The stored text, or nothing when the key has no row or a NULL value.
    static std::optional<QString> lire(DatabaseExecutor& executor, const QString& cle);
    // The keys that have a non-NULL row, with their texts.
    static QHash<QString, QString> lirePlusieurs(DatabaseExecutor& executor, const QStringList& cles);
    // Replaces the row of the key; `horodatage` is its `dateModification` (ISO text).
    static void ecrire(DatabaseExecutor& executor, const QString& cle, const QString& valeur,
                       const QString& horodatage);
    // Writes the row only when the key has none; answers whether it wrote.
    static bool ecrireSiAbsent(DatabaseExecutor& executor, const QString& cle, const QString& valeur,
                               const QString& horodatage);
    static void supprimer(DatabaseExecutor& executor, const QStringList& cles);
    // Deletes every row except those of `conservees`.
    static void supprimerSauf(DatabaseExecutor& executor, const QStringList& conservees);
};

} // namespace zelvan
