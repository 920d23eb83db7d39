#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace zelvan {

class DatabaseHelper;
class Horloge;

// The growing lock-out of password guesses, counted per enterprise and normalised user
// name and kept in the settings table: a restart, a second window or another user's
// success never lifts it, and only that name's own successful sign-in clears it. Each name
// has one key, "securite.verrouillage." followed by a digest of the enterprise and name,
// so that what was typed in the name field (sometimes a password) is never stored.
//
// From the third consecutive failure on, the n-th failure locks for min(2^(n-3), 30)
// seconds: 1, 2, 4, 8, 16, then 30.
class VerrouillageConnexion {
public:
    struct Etat {
        int echecs = 0;
        std::optional<QDateTime> verrouilleJusqua;
    };

    static inline const QString prefixeCle = QStringLiteral("securite.verrouillage.");

    // `horloge` dates the failures and the locks.
    VerrouillageConnexion(DatabaseHelper& databaseHelper, Horloge& horloge);

    static QString cle(qint64 entrepriseId, const QString& nomNormalise);

    Etat etat(qint64 entrepriseId, const QString& nomNormalise);
    // "Trop de tentatives. Réessayez dans N seconde(s)." while the name is locked (N the whole
    // seconds left plus one); nothing when it is free.
    std::optional<QString> messageVerrou(qint64 entrepriseId, const QString& nomNormalise);
    // One more failure for the name, counted and locked in one transaction.
    void enregistrerEchec(qint64 entrepriseId, const QString& nomNormalise);
    // The name's own success: its count and lock are gone.
    void effacer(qint64 entrepriseId, const QString& nomNormalise);

private:
    QDateTime maintenant() const;
    static Etat lire(const std::optional<QString>& valeur);
    // Reads and rewrites the key in one transaction, so that two windows never lose each
    // other's failure: `transformer` gets the stored text and returns the new one (nothing
    // deletes the key). Asks no permission (nobody is signed in yet) and queues nothing for
    // synchronisation: these keys are the program's own bookkeeping.
    void modifier(const QString& cle,
                  const std::function<std::optional<QString>(const std::optional<QString>&)>& transformer);

    DatabaseHelper& m_db;
    Horloge& m_horloge;
};

} // namespace zelvan
