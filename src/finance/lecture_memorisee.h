#pragma once

#include "core/database_executor.h"

#include <QString>
#include <mutex>
#include <optional>
#include <utility>

namespace zelvan {

// A figure that depends on no range (the stock's value, the count of products), kept with the
// mark of the data it was read at and the context it belongs to. Asked again while no row of
// the file changed, through this connection (its count of changed rows) or any other one (the
// pager's data version), it is given back as it was read, to the last bit; any change reads it
// afresh. An executor that gives no mark (an open transaction, whose changes may still be
// rolled back) always reads and keeps nothing.
template <typename T> class LectureMemorisee {
public:
    template <typename Lecture>
    T lire(DatabaseExecutor& db, qint64 entrepriseId, qint64 etablissementId, Lecture&& lecture) {
        // Another connection's commit only moves the data version once a read has begun
        // after it: this reads the file's header, so the mark taken next covers it.
        db.rawQuery(QStringLiteral("PRAGMA schema_version"));
        const std::optional<DataVersion> avant = db.dataVersion();
        if (avant) {
            std::lock_guard lock(m_mutex);
            if (m_memo && m_memo->version == *avant && m_memo->entrepriseId == entrepriseId &&
                m_memo->etablissementId == etablissementId) {
                return m_memo->valeur;
            }
        }
        T valeur = lecture();
        // Kept only when nothing changed while it was read.
        if (avant && db.dataVersion() == avant) {
            std::lock_guard lock(m_mutex);
            m_memo = Memo{*avant, entrepriseId, etablissementId, valeur};
        }
        return valeur;
    }

    void oublier() {
        std::lock_guard lock(m_mutex);
        m_memo.reset();
    }

private:
    struct Memo {
        DataVersion version;
        qint64 entrepriseId = 0;
        qint64 etablissementId = 0;
        T valeur;
    };
    std::mutex m_mutex;
    std::optional<Memo> m_memo;
};

} // namespace zelvan
