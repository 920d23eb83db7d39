#pragma once

#include "core/theme_mode.h"

#include <QObject>

namespace zelvan {

// The active theme mode; tells its listeners only when a different value is set.
class ThemeModeNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    ThemeMode value() const { return m_value; }
    void setValue(ThemeMode value) {
        if (value == m_value) {
            return;
        }
        m_value = value;
        emit changed(value);
    }

signals:
    void changed(zelvan::ThemeMode value);

private:
    ThemeMode m_value = ThemeMode::System;
};

} // namespace zelvan
