#pragma once

#include <QObject>
#include <QString>
#include <mutex>

namespace zelvan {

// The active language as a two-letter code; tells its listeners only on a change. A save
// run on the database worker may set it: listeners, all connected with a context object
// of the UI thread, then hear of it through their event queue.
class LanguageNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QString value() const {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    void setValue(const QString& value) {
        {
            std::lock_guard lock(m_mutex);
            if (value == m_value) {
                return;
            }
            m_value = value;
        }
        emit changed(value);
    }

signals:
    void changed(const QString& value);

private:
    mutable std::mutex m_mutex;
    QString m_value = QStringLiteral("fr");
};

} // namespace zelvan
