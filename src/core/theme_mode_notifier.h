#pragma once

#include "core/theme_mode.h"

#include <QObject>
#include <atomic>

namespace zelvan {

// The active theme mode; tells its listeners only when a different value is set. A save
// run on the database worker may set it: listeners, all connected with a context object
// of the UI thread, then hear of it through their event queue.
class ThemeModeNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    ThemeMode value() const { return m_value.load(); }
    void setValue(ThemeMode value) {
        if (m_value.exchange(value) == value) {
            return;
        }
        emit changed(value);
    }

signals:
    void changed(zelvan::ThemeMode value);

private:
    std::atomic<ThemeMode> m_value{ThemeMode::System};
};

} // namespace zelvan
