#pragma once

#include <QMutex>
#include <QObject>

namespace zelvan {

// The revision of this device's pairing configuration, one for the whole process: the root
// builds one and hands it to every pairing store, so that the application binding and the
// synchronisation page see each change whichever store made it. Starts at 0.
class LanConfigurationRevision : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    int value() const {
        QMutexLocker verrou(&m_mutex);
        return m_value;
    }
    // One step further; `changed` carries the new value (from the caller's thread).
    void advance() {
        int valeur = 0;
        {
            QMutexLocker verrou(&m_mutex);
            valeur = ++m_value;
        }
        emit changed(valeur);
    }

signals:
    void changed(int revision);

private:
    mutable QMutex m_mutex;
    int m_value = 0;
};

} // namespace zelvan
