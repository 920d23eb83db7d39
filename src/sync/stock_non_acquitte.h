#pragma once

#include "core/database_executor.h"

#include <QString>

namespace zelvan {

// The quantity this device has moved through its own aggregates that the server's figures
// it has applied do not hold yet (sales, purchases, cancellations, adjustments, inventories
// still in the outbox, or acknowledged but whose own copy has not come back in a pull). A
// figure the server sends (a product's stock after a change, a lot's quantity) does not hold
// them, so whoever writes such a figure adds this on top of it: otherwise a pull would wipe
// the sales a till has made while it was offline, or another till's sale that the server
// took before this till's acknowledged one would be written as the difference of both.
class StockNonAcquitte {
public:
    // Signed half units for one product of the pair, found by its sync id: below 0 when the
    // pending aggregates withdrew, above 0 when they added. `exclu`, when given, is the sync id
    // of an aggregate whose effect the figure already holds (its own echo) and is left out.
    static qint64 produitX2(DatabaseExecutor& executor, qint64 entrepriseId, qint64 etablissementId,
                            const QString& productSyncId, const QString& exclu = QString());
    // The same for one lot, by its sync id.
    static qint64 lotX2(DatabaseExecutor& executor, qint64 entrepriseId, qint64 etablissementId,
                        const QString& lotSyncId, const QString& exclu = QString());
};

} // namespace zelvan
