#pragma once

#include <QObject>

namespace zelvan {

// Whether the operating system is set to a dark appearance. Qt 6.4 has no API for it:
// on Windows the personalisation registry value is read; elsewhere the platform's own
// palette (before the application replaces it) is judged by its window colour.
class SystemColorScheme : public QObject {
    Q_OBJECT
public:
    explicit SystemColorScheme(QObject* parent = nullptr);

    bool isDark() const { return m_dark; }
    // Reads the system setting again; emits `changed` when it differs.
    void refresh();

signals:
    void changed(bool dark);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool probe();

    bool m_dark = false;
    bool m_refreshing = false;
};

} // namespace zelvan
