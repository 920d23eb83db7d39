#pragma once

#include <QFrame>
#include <QString>
#include <exception>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;

namespace zelvan {

// The transient message bar: one overlay per main window, at the bottom of the window,
// showing one short message for a few seconds. A new message replaces the one on screen.
class MessageBar : public QFrame {
    Q_OBJECT
public:
    // Info is the neutral dark bar; Information (blue) and Warning (orange) are the
    // coloured bars of the scan feedback, beside Success (green) and Error (red).
    enum class Kind { Info, Success, Error, Information, Warning };

    // Shows `message` in the bar of the main window that holds `anyWidgetInTheWindow`,
    // or that opened the dialog holding it (created on first use). Does nothing without
    // a widget.
    static void show(QWidget* anyWidgetInTheWindow, const QString& message, Kind kind = Kind::Info);
    // The same with one action at the end of the bar ("Ouvrir la caisse"): a button that
    // runs `action` and closes the bar. A bar keeps its action only for its own message.
    static void showWithAction(QWidget* anyWidgetInTheWindow, const QString& message, Kind kind,
                               const QString& actionText, std::function<void()> action);
    // The same bar with a button that closes it, staying until that button or another
    // message: for news the user must not miss, such as what became of a sale that a crash
    // interrupted, told once at the start while the window may still be appearing.
    static void showUntilClosed(QWidget* anyWidgetInTheWindow, const QString& message, Kind kind,
                                const QString& closeText);
    // Shows a failure as an error: `prefix` (may be empty) followed by the failure's user
    // sentence, never SQLite's or a library's own text.
    static void showFailure(QWidget* anyWidgetInTheWindow, const QString& prefix,
                            const std::exception& error);
    static void showFailure(QWidget* anyWidgetInTheWindow, const QString& prefix, std::exception_ptr error);
    // The bar of that window, created when `create` is true and none exists yet.
    static MessageBar* of(QWidget* anyWidgetInTheWindow, bool create = true);

    // How long a message stays (4 seconds unless changed; tests shorten it).
    static int displayDurationMs();
    static void setDisplayDurationMs(int milliseconds);

    void showMessage(const QString& message, Kind kind = Kind::Info);
    // `actionText` empty or no `action`: no button.
    void showMessage(const QString& message, Kind kind, const QString& actionText,
                     std::function<void()> action);
    void dismiss();
    // The text is always shown as plain text: messages carry what was typed or scanned.
    // The message on screen; empty once it has gone.
    QString message() const;
    Kind kind() const { return m_kind; }
    // The action's button; hidden when the message has none.
    QPushButton* actionButton() const { return m_action; }
    // The action's text while one is on screen; empty otherwise.
    QString actionText() const;

    using QFrame::show;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit MessageBar(QWidget* window);
    void place();
    void runAction();

    QLabel* m_label;
    QPushButton* m_action;
    std::function<void()> m_callback;
    QTimer* m_timer;
    Kind m_kind = Kind::Info;
    // No delay: the message stays until closed or replaced.
    bool m_untilClosed = false;
};

} // namespace zelvan
