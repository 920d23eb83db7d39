#pragma once

#include <QFrame>
#include <QString>
#include <exception>

class QLabel;
class QTimer;

namespace zelvan {

// The transient message bar: one overlay per main window, at the bottom of the window,
// showing one short message for a few seconds. A new message replaces the one on screen.
class MessageBar : public QFrame {
    Q_OBJECT
public:
    enum class Kind { Info, Success, Error };

    // Shows `message` in the bar of the main window that holds `anyWidgetInTheWindow`,
    // or that opened the dialog holding it (created on first use). Does nothing without
    // a widget.
    static void show(QWidget* anyWidgetInTheWindow, const QString& message, Kind kind = Kind::Info);
    // Shows a failure as an error: `prefix` (may be empty) followed by the failure's user
    // sentence, never SQLite's or a library's own text.
    static void showFailure(QWidget* anyWidgetInTheWindow, const QString& prefix, const std::exception& error);
    static void showFailure(QWidget* anyWidgetInTheWindow, const QString& prefix, std::exception_ptr error);
    // The bar of that window, created when `create` is true and none exists yet.
    static MessageBar* of(QWidget* anyWidgetInTheWindow, bool create = true);

    // How long a message stays (4 seconds unless changed; tests shorten it).
    static int displayDurationMs();
    static void setDisplayDurationMs(int milliseconds);

    void showMessage(const QString& message, Kind kind = Kind::Info);
    void dismiss();
    // The message on screen; empty once it has gone.
    QString message() const;
    Kind kind() const { return m_kind; }

    using QFrame::show;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit MessageBar(QWidget* window);
    void place();

    QLabel* m_label;
    QTimer* m_timer;
    Kind m_kind = Kind::Info;
};

} // namespace zelvan
