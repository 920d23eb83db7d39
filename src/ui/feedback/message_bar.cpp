/*
 * Shows short messages on a bar laid over the bottom of a window, one bar per window, reused from
 * message to message. The static calls go through of, which finds or creates the bar, and then
 * through showMessage, which replaces the text, the button and its callback and restarts the
 * timer. The bar leaves by dismiss, reached from the timer or from runAction. An event filter on
 * the window and on the button keeps the bar in place and holds the timer while the button has the
 * focus.
 */
#include "ui/feedback/message_bar.h"

#include "core/message_erreur_application_service.h"

#include "ui/theme/module_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <atomic>

namespace zelvan {

namespace {
// Shared by all bars; a new value counts from the next start of a timer, not for one already
// running.
std::atomic<int> g_displayDurationMs{4000};
constexpr int kMargin = 16;
constexpr int kMaxWidth = 640;

QString background(MessageBar::Kind kind) {
    switch (kind) {
    case MessageBar::Kind::Error:
        return ModuleTheme::css(ModuleTheme::error);
    case MessageBar::Kind::Success:
        return ModuleTheme::css(ModuleTheme::success);
    case MessageBar::Kind::Information:
        return ModuleTheme::css(ModuleTheme::information);
    case MessageBar::Kind::Warning:
        return ModuleTheme::css(ModuleTheme::warning);
    case MessageBar::Kind::Info:
        // Info shares the fallback below, which also covers a value outside the enum.
        break;
    }
    return ModuleTheme::css(ModuleTheme::onSurface);
}
} // namespace

int MessageBar::displayDurationMs() {
    return g_displayDurationMs.load();
}

void MessageBar::setDisplayDurationMs(int milliseconds) {
    g_displayDurationMs.store(milliseconds);
}

MessageBar::MessageBar(QWidget* window)
    : QFrame(window), m_label(new QLabel(this)), m_action(new QPushButton(this)), m_timer(new QTimer(this)) {
    setObjectName(QStringLiteral("message-bar"));
    setAccessibleName(QStringLiteral("Message"));
    setAttribute(Qt::WA_StyledBackground, true);
    m_label->setObjectName(QStringLiteral("message-bar-text"));
    // Messages quote what was typed or stored: shown as it stands, never as markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::PlainText);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(m_label, 1);
    m_action->setObjectName(QStringLiteral("message-bar-action"));
    m_action->setFocusPolicy(Qt::StrongFocus);
    m_action->setCursor(Qt::PointingHandCursor);
    m_action->setAutoDefault(false);
    // The button is reached with Tab from the page; while it holds the focus the bar stays,
    // so that a keyboard user is not raced by the delay.
    m_action->installEventFilter(this);
    m_action->hide();
    layout->addWidget(m_action, 0, Qt::AlignVCenter);
    connect(m_action, &QPushButton::clicked, this, &MessageBar::runAction);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &MessageBar::dismiss);
    // The window is used without a check, so it must not be null; of passes one that exists.
    window->installEventFilter(this);
    // MessageBar::show is a static function that hides QWidget's, hence the explicit QFrame calls.
    // Hiding here keeps the bar from appearing along with its window when that is first shown.
    QFrame::hide();
}

MessageBar* MessageBar::of(QWidget* anyWidgetInTheWindow, bool create) {
    if (!anyWidgetInTheWindow) {
        return nullptr;
    }
    // A dialog shows its messages on the main window that opened it: the dialog often
    // closes right after the message, which must outlive it.
    QWidget* window = anyWidgetInTheWindow->window();
    // Climbs from window to parent window until it meets a QMainWindow or one without a parent,
    // which is then used as it is.
    while (!qobject_cast<QMainWindow*>(window) && window->parentWidget()) {
        window = window->parentWidget()->window();
    }
    // Only direct children are searched, so a bar belonging to a nested window is not taken for
    // this one's.
    if (auto* existing =
            window->findChild<MessageBar*>(QStringLiteral("message-bar"), Qt::FindDirectChildrenOnly)) {
        return existing;
    }
    return create ? new MessageBar(window) : nullptr;
}

void MessageBar::show(QWidget* anyWidgetInTheWindow, const QString& message, Kind kind) {
    if (MessageBar* bar = of(anyWidgetInTheWindow)) {
        bar->showMessage(message, kind);
    }
}

void MessageBar::showFailure(QWidget* anyWidgetInTheWindow, const QString& prefix,
                             const std::exception& error) {
    show(anyWidgetInTheWindow, prefix + MessageErreurApplicationService::pourUtilisateur(error), Kind::Error);
}

void MessageBar::showFailure(QWidget* anyWidgetInTheWindow, const QString& prefix, std::exception_ptr error) {
    show(anyWidgetInTheWindow, prefix + MessageErreurApplicationService::pourUtilisateur(std::move(error)),
         Kind::Error);
}

void MessageBar::showWithAction(QWidget* anyWidgetInTheWindow, const QString& message, Kind kind,
                                const QString& actionText, std::function<void()> action) {
    if (MessageBar* bar = of(anyWidgetInTheWindow)) {
        bar->showMessage(message, kind, actionText, std::move(action));
    }
}

void MessageBar::showUntilClosed(QWidget* anyWidgetInTheWindow, const QString& message, Kind kind,
                                 const QString& closeText) {
    if (MessageBar* bar = of(anyWidgetInTheWindow)) {
        // The button shows only with both a text and a callback, so a function that does nothing
        // is passed: runAction then just closes the bar.
        bar->showMessage(message, kind, closeText, [] {});
        // These two steps come after showMessage, which clears the flag and starts the timer.
        bar->m_untilClosed = true;
        bar->m_timer->stop();
    }
}

void MessageBar::showMessage(const QString& message, Kind kind) {
    showMessage(message, kind, {}, {});
}

void MessageBar::showMessage(const QString& message, Kind kind, const QString& actionText,
                             std::function<void()> action) {
    m_untilClosed = false;
    const bool withAction = !actionText.isEmpty() && action;
    m_callback = withAction ? std::move(action) : std::function<void()>();
    m_action->setText(withAction ? actionText : QString());
    m_action->setAccessibleName(withAction ? actionText : QString());
    m_action->setVisible(withAction);
    m_kind = kind;
    m_label->setText(message);
    m_label->setAccessibleName(message);
    setAccessibleDescription(message);
    setStyleSheet(
        QStringLiteral("QFrame#message-bar { background: %1; border-radius: 8px; }"
                       " QLabel#message-bar-text { color: white; font-size: 11pt; }"
                       " QPushButton#message-bar-action { color: white; font-size: 10.5pt; font-weight: bold;"
                       " background: rgba(255, 255, 255, 0.16); border: 1px solid rgba(255, 255, 255, 0.7);"
                       " border-radius: 6px; padding: 6px 12px; }"
                       " QPushButton#message-bar-action:hover { background: rgba(255, 255, 255, 0.28); }"
                       " QPushButton#message-bar-action:focus { border: 2px solid white; }")
            .arg(background(kind)));
    // Placed after the text is set, since the height depends on how the text wraps.
    place();
    QFrame::show();
    raise();
    m_timer->start(displayDurationMs());
}

void MessageBar::dismiss() {
    m_timer->stop();
    m_callback = {};
    m_action->hide();
    QFrame::hide();
}

void MessageBar::runAction() {
    if (!isVisible() || !m_callback) {
        return;
    }
    // The bar closes first: the action usually opens a page, which may show its own message.
    std::function<void()> callback = std::move(m_callback);
    // The callback is already moved to a local, because dismiss clears the member and the action
    // may show a message that sets a new one.
    dismiss();
    callback();
}

QString MessageBar::message() const {
    return isVisible() ? m_label->text() : QString();
}

QString MessageBar::actionText() const {
    return isVisible() && m_action->isVisible() ? m_action->text() : QString();
}

void MessageBar::place() {
    QWidget* window = parentWidget();
    if (!window) {
        return;
    }
    // A window 1000 wide gives a bar of 640 at x 180; one 500 wide gives 468 at x 16.
    const int width = std::min(kMaxWidth, std::max(0, window->width() - 2 * kMargin));
    // heightForWidth is not positive when the layout has no height that depends on the width; the
    // size hint then serves.
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry((window->width() - width) / 2, window->height() - height - kMargin, width, height);
}

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_action) {
        if (event->type() == QEvent::FocusIn) {
            m_timer->stop();
        } else if (event->type() == QEvent::FocusOut && isVisible() && !m_untilClosed) {
            // Leaving the button grants a full new delay, not the rest of the old one; a bar shown
            // until closed gets none.
            m_timer->start(displayDurationMs());
        }
    }
    // ChildAdded arrives while the child is still being added, so the raise waits for the next
    // turn of the event loop.
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) {
            place();
        } else if (event->type() == QEvent::ChildAdded && isVisible()) {
            // Pages pushed later are stacked above earlier children: stay on top.
            QTimer::singleShot(0, this, [this] { raise(); });
        }
    }
    // The events are only observed: the base result lets them reach their target.
    return QFrame::eventFilter(watched, event);
}

} // namespace zelvan
