#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace zelvan {

// The frame of every module page: an optional title bar (back action, centred title,
// actions), the body, an optional floating action button and an optional bottom bar,
// all in the light module look whatever theme mode the application is in.
//
// Only the body is required. The title bar appears once a title is given; the back
// action shows when a back handler is set or the page's navigator can pop.
class ZelvanModuleScaffold : public QWidget {
    Q_OBJECT
public:
    explicit ZelvanModuleScaffold(QWidget* parent = nullptr);
    // Convenience: a frame with a title bar titled `title` around `body`.
    ZelvanModuleScaffold(const QString& title, QWidget* body, QWidget* parent = nullptr);

    // Title bar. An empty title removes the title bar unless actions were added.
    void setTitle(const QString& title);
    QString title() const;
    bool hasTitleBar() const;
    QWidget* titleBar() const { return m_titleBar; }

    // Adds an icon-only action on the right of the title bar. The tooltip is also its
    // accessible name; `objectName` identifies it. Returns the button (owned by the frame).
    QToolButton* addAction(const QString& objectName, const QIcon& icon, const QString& toolTip,
                           std::function<void()> onTriggered = {});
    // Adds any widget (a text button, a selector) on the right of the title bar.
    void addActionWidget(QWidget* widget);

    // Back action: by default it pops the navigator of this page. A handler replaces that.
    void setBackHandler(std::function<void()> handler);
    // Hides the back action even when the navigator could pop (root pages).
    void setBackVisible(bool visible);
    QToolButton* backButton() const { return m_back; }

    // Body: the page's content; the frame takes ownership and deletes a previous body.
    void setBody(QWidget* body);
    QWidget* body() const { return m_body; }

    // Floating action button, kept at the bottom right of the body; owned by the frame.
    void setFloatingActionButton(QAbstractButton* button);
    QAbstractButton* floatingActionButton() const { return m_fab; }

    // Bottom bar under the body; owned by the frame.
    void setBottomBar(QWidget* bar);
    QWidget* bottomBar() const { return m_bottomBar; }

    // Page background; the module theme's page background when not given.
    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const;

    // Kept for pages that state it; desktop windows have no on-screen keyboard, so the
    // body keeps its size either way.
    void setResizeToAvoidBottomInset(bool resize) { m_resizeToAvoidBottomInset = resize; }
    bool resizeToAvoidBottomInset() const { return m_resizeToAvoidBottomInset; }

signals:
    // Emitted when the back action is used, before the page is popped or the handler runs.
    void backRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    void retranslate();
    void goBack();
    void updateTitleBar();
    void updateBackVisibility();
    void placeFloatingActionButton();
    void balanceTitleBar();
    void applyTheme();

    QVBoxLayout* m_layout = nullptr;
    QWidget* m_titleBar = nullptr;
    QHBoxLayout* m_titleLayout = nullptr;
    QWidget* m_leading = nullptr;
    QToolButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_actions = nullptr;
    QHBoxLayout* m_actionsLayout = nullptr;
    QWidget* m_bodyArea = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QPointer<QWidget> m_body;
    QPointer<QAbstractButton> m_fab;
    QPointer<QWidget> m_bottomBar;
    std::optional<QColor> m_background;
    std::function<void()> m_backHandler;
    bool m_backVisible = true;
    bool m_resizeToAvoidBottomInset = true;
    bool m_applyingTheme = false;
};

} // namespace zelvan
