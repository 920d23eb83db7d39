#pragma once

#include <QList>
#include <QtGlobal>

namespace zelvan {

class DatabaseExecutor;

// Hears, inside the writing transaction, that the security of some users changed (an account,
// its role's permissions, its establishments), so that the principal device records what the
// other devices must apply in that very transaction: the change and its record commit or roll
// back together.
class ObservateurSecuriteEntreprise {
public:
    virtual ~ObservateurSecuriteEntreprise() = default;
    // Throwing fails the caller's transaction.
    virtual void securiteModifiee(DatabaseExecutor& transaction, qint64 entrepriseId, qint64 etablissementId,
                                  const QList<qint64>& utilisateurIds) = 0;
};

// The security services' one hook: at most one observer, the principal device's; without one
// a change is told to nobody.
class CrochetSecuriteEntreprise {
public:
    void brancher(ObservateurSecuriteEntreprise* observateur) { m_observateur = observateur; }
    void notifier(DatabaseExecutor& transaction, qint64 entrepriseId, qint64 etablissementId,
                  const QList<qint64>& utilisateurIds) const {
        if (m_observateur && !utilisateurIds.isEmpty())
            m_observateur->securiteModifiee(transaction, entrepriseId, etablissementId, utilisateurIds);
    }

private:
    ObservateurSecuriteEntreprise* m_observateur = nullptr;
};

} // namespace zelvan
