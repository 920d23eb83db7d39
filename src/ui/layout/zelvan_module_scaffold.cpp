/*
 * Lays out a module page as a column: title bar, body area, then bottom bar, with a floating
 * button placed by hand over the body area. build creates the fixed parts once, and the setters
 * fill or replace their content later. Changes to the title, the actions or the back action pass
 * through updateTitleBar or updateBackVisibility, which end in balanceTitleBar. Changes of size
 * reach placeFloatingActionButton through the frame's own events and through an event filter on
 * the body area.
 */
#include "ui/layout/zelvan_module_scaffold.h"

#include "core/l10n/app_localizations.h"
#include "core/langue_active.h"
#include "ui/navigator.h"
#include "ui/theme/module_theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvan {

ZelvanModuleScaffold::ZelvanModuleScaffold(QWidget* parent) : QWidget(parent) {
    build();
}

ZelvanModuleScaffold::ZelvanModuleScaffold(const QString& title, QWidget* body, QWidget* parent)
    : QWidget(parent) {
    // build must come first, since both setters use the widgets and layouts it creates.
    build();
    setTitle(title);
    setBody(body);
}

void ZelvanModuleScaffold::build() {
    setObjectName(QStringLiteral("module-scaffold"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_titleBar = new QWidget(this);
    m_titleBar->setObjectName(QStringLiteral("module-title-bar"));
    m_titleBar->setAttribute(Qt::WA_StyledBackground, true);
    m_titleBar->setFixedHeight(ModuleTheme::titleBarHeight);
    m_titleLayout = new QHBoxLayout(m_titleBar);
    m_titleLayout->setContentsMargins(8, 0, 8, 0);
    m_titleLayout->setSpacing(4);

    m_leading = new QWidget(m_titleBar);
    m_leading->setObjectName(QStringLiteral("module-leading"));
    auto* leadingLayout = new QHBoxLayout(m_leading);
    leadingLayout->setContentsMargins(0, 0, 0, 0);
    m_back = new QToolButton(m_leading);
    m_back->setObjectName(QStringLiteral("module-back"));
    m_back->setAutoRaise(true);
    m_back->setIcon(ModuleTheme::backIcon());
    m_back->setIconSize(QSize(24, 24));
    connect(m_back, &QToolButton::clicked, this, [this] { goBack(); });

    m_title = new QLabel(m_titleBar);
    m_title->setObjectName(QStringLiteral("module-title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    QFont titleFont = m_title->font();
    titleFont.setPointSize(ModuleTheme::titlePointSize);
    titleFont.setWeight(QFont::ExtraBold);
    m_title->setFont(titleFont);

    m_actions = new QWidget(m_titleBar);
    m_actions->setObjectName(QStringLiteral("module-actions"));
    m_actionsLayout = new QHBoxLayout(m_actions);
    m_actionsLayout->setContentsMargins(0, 0, 0, 0);
    m_actionsLayout->setSpacing(2);

    leadingLayout->addWidget(m_back);
    leadingLayout->addStretch(1);
    // The title stays centred on the bar: both sides are kept to the same width.
    m_titleLayout->addWidget(m_leading, 0, Qt::AlignVCenter);
    m_titleLayout->addWidget(m_title, 1);
    m_titleLayout->addWidget(m_actions, 0, Qt::AlignVCenter);
    m_layout->addWidget(m_titleBar);
    // The bar starts hidden; updateTitleBar shows it once there is a title or an action.
    m_titleBar->hide();

    m_bodyArea = new QWidget(this);
    m_bodyArea->setObjectName(QStringLiteral("module-body-area"));
    m_bodyLayout = new QVBoxLayout(m_bodyArea);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    // The body area can change size while the frame does not, for example when the title bar
    // appears, so its events are watched as well.
    m_bodyArea->installEventFilter(this);
    m_layout->addWidget(m_bodyArea, 1);

    applyTheme();
    // With the frame as context object, the connection ends when the frame is destroyed, so the
    // lambda cannot run on a dead frame.
    connect(&LangueActive::notifier(), &LanguageNotifier::changed, this, [this] { retranslate(); });
    retranslate();
}

void ZelvanModuleScaffold::retranslate() {
    const QString back = AppLocalizations::current().back();
    m_back->setToolTip(back);
    m_back->setAccessibleName(back);
    m_back->setText(back);
    // The new text may change the width the back button asks for, so the two sides are measured
    // again.
    balanceTitleBar();
}

void ZelvanModuleScaffold::applyTheme() {
    // Setting the palette and the sheet can send change events to this widget; the flag keeps
    // changeEvent from starting applyTheme again in the middle of it.
    m_applyingTheme = true;
    QPalette p = ModuleTheme::palette();
    // The Window role is what the automatic background fill paints, so this is how the page colour
    // reaches the screen.
    p.setColor(QPalette::Window, backgroundColor());
    setPalette(p);
    setAutoFillBackground(true);
    // Setting the same sheet again would restyle every widget of the page for nothing.
    const QString feuille = ModuleTheme::styleSheet();
    if (styleSheet() != feuille) {
        setStyleSheet(feuille);
    }
    m_applyingTheme = false;
}

void ZelvanModuleScaffold::changeEvent(QEvent* event) {
    // The application palette changes with the theme mode; module pages keep their own.
    if (!m_applyingTheme && event->type() == QEvent::ApplicationPaletteChange) {
        applyTheme();
    }
    QWidget::changeEvent(event);
}

void ZelvanModuleScaffold::setTitle(const QString& title) {
    m_title->setText(title);
    m_title->setAccessibleName(title);
    updateTitleBar();
}

QString ZelvanModuleScaffold::title() const {
    return m_title->text();
}

bool ZelvanModuleScaffold::hasTitleBar() const {
    // isHidden tells whether the bar itself was hidden, so the answer is also right before the
    // frame is on screen, when isVisible would be false.
    return !m_titleBar->isHidden();
}

void ZelvanModuleScaffold::updateTitleBar() {
    // Items in the layout are counted whether they are visible or not, so a hidden action still
    // keeps the bar.
    const bool wanted = !m_title->text().isEmpty() || m_actionsLayout->count() > 0;
    m_titleBar->setVisible(wanted);
    updateBackVisibility();
}

QToolButton* ZelvanModuleScaffold::addAction(const QString& objectName, const QIcon& icon,
                                             const QString& toolTip, std::function<void()> onTriggered) {
    auto* button = new QToolButton(m_actions);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setIcon(icon);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    // Without an icon the button would have nothing to show, so the tooltip doubles as its text.
    if (icon.isNull()) {
        button->setText(toolTip);
    }
    // An empty callback is not connected; the caller can still connect to the returned button.
    if (onTriggered) {
        connect(button, &QToolButton::clicked, this, [cb = std::move(onTriggered)] { cb(); });
    }
    m_actionsLayout->addWidget(button);
    updateTitleBar();
    return button;
}

void ZelvanModuleScaffold::addActionWidget(QWidget* widget) {
    if (!widget) {
        return;
    }
    widget->setParent(m_actions);
    m_actionsLayout->addWidget(widget);
    updateTitleBar();
}

void ZelvanModuleScaffold::setBackHandler(std::function<void()> handler) {
    m_backHandler = std::move(handler);
    updateBackVisibility();
}

void ZelvanModuleScaffold::setBackVisible(bool visible) {
    m_backVisible = visible;
    updateBackVisibility();
}

// Shows the back button only when it is allowed and has something to do. With no handler and a
// navigator that cannot pop, it stays hidden even if m_backVisible is true. The navigator is
// looked up on each call, because the answer depends on where the frame sits at that moment;
// showEvent asks again for that reason.
void ZelvanModuleScaffold::updateBackVisibility() {
    const Navigator* navigator = Navigator::of(this);
    const bool canGoBack = m_backHandler || (navigator && navigator->canPop());
    m_back->setVisible(m_backVisible && canGoBack);
    balanceTitleBar();
}

// Gives both sides the width of the wider one as their minimum: if the back side asks for 36 and
// the actions for 90, both get 90. It has to run after anything that changes what either side
// holds.
void ZelvanModuleScaffold::balanceTitleBar() {
    m_leading->setMinimumWidth(0);
    m_actions->setMinimumWidth(0);
    const int side = std::max(m_leading->sizeHint().width(), m_actions->sizeHint().width());
    m_leading->setMinimumWidth(side);
    m_actions->setMinimumWidth(side);
}

// Listeners connected directly to backRequested run before the handler or the pop. A handler takes
// the place of the pop, and with neither a handler nor a navigator only the signal is sent.
void ZelvanModuleScaffold::goBack() {
    emit backRequested();
    if (m_backHandler) {
        m_backHandler();
        return;
    }
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->pop();
    }
}

void ZelvanModuleScaffold::setBody(QWidget* body) {
    // Setting the same body again must stop here, or the widget would be scheduled for deletion
    // and then put back in the layout.
    if (m_body == body) {
        return;
    }
    if (m_body) {
        m_bodyLayout->removeWidget(m_body);
        // Deletion waits for the event loop, so a body can be replaced from within one of its own
        // slots. Passing null just removes the old one.
        m_body->deleteLater();
    }
    m_body = body;
    if (body) {
        body->setParent(m_bodyArea);
        m_bodyLayout->addWidget(body);
        // Hidden only when it was hidden before or the frame shows already; otherwise it shows
        // with the frame, and showing it now would polish the whole body before its page is
        // built.
        if (body->isHidden()) {
            body->show();
        }
    }
    // The new body is a later child of the same area and would otherwise cover the button.
    if (m_fab) {
        m_fab->raise();
    }
}

void ZelvanModuleScaffold::setFloatingActionButton(QAbstractButton* button) {
    if (m_fab == button) {
        return;
    }
    if (m_fab) {
        m_fab->deleteLater();
    }
    m_fab = button;
    if (button) {
        // The button is a child of the body area but not in its layout, so it floats over the body
        // and only placeFloatingActionButton moves it.
        button->setParent(m_bodyArea);
        if (button->objectName().isEmpty()) {
            button->setObjectName(QStringLiteral("module-fab"));
        }
        button->setProperty("moduleRole", QStringLiteral("fab"));
        if (button->accessibleName().isEmpty()) {
            // The visible text is preferred as the accessible name, and the tooltip stands in for
            // a button that has only an icon.
            button->setAccessibleName(button->text().isEmpty() ? button->toolTip() : button->text());
        }
        // A button with a label is the extended kind: as tall as the round one, as wide as
        // its label needs.
        if (button->text().isEmpty()) {
            button->setFixedSize(ModuleTheme::floatingActionSize, ModuleTheme::floatingActionSize);
        } else {
            button->setFixedHeight(ModuleTheme::floatingActionSize);
            // A label whose hint is 120 wide gives 128, unless the round size is larger.
            // adjustSize then applies the size at once, because the placement below reads the
            // button's width.
            button->setMinimumWidth(qMax(ModuleTheme::floatingActionSize, button->sizeHint().width() + 8));
            button->adjustSize();
        }
        button->show();
        button->raise();
        placeFloatingActionButton();
    }
}

void ZelvanModuleScaffold::setBottomBar(QWidget* bar) {
    if (m_bottomBar == bar) {
        return;
    }
    if (m_bottomBar) {
        m_layout->removeWidget(m_bottomBar);
        m_bottomBar->deleteLater();
    }
    m_bottomBar = bar;
    if (bar) {
        bar->setParent(this);
        if (bar->objectName().isEmpty()) {
            bar->setObjectName(QStringLiteral("module-bottom-bar"));
        }
        // The bar goes last in the column without stretch, so the body area gives up the height it
        // needs and the floating button stays above it.
        m_layout->addWidget(bar);
        bar->show();
    }
}

void ZelvanModuleScaffold::setBackgroundColor(const QColor& color) {
    m_background = color;
    applyTheme();
}

QColor ZelvanModuleScaffold::backgroundColor() const {
    // Until a colour is set the optional is empty and the theme's background applies.
    return m_background.value_or(QColor::fromRgba(ModuleTheme::pageBackground));
}

void ZelvanModuleScaffold::placeFloatingActionButton() {
    if (!m_fab) {
        return;
    }
    const int margin = ModuleTheme::pagePadding;
    // Measured from the bottom right corner: in an area of 800 by 600, a button of 56 by 56 with a
    // margin of 16 lands at 728, 528.
    m_fab->move(m_bodyArea->width() - m_fab->width() - margin,
                m_bodyArea->height() - m_fab->height() - margin);
    m_fab->raise();
}

void ZelvanModuleScaffold::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The frame may have been put under a navigator, or the navigator's stack may have changed,
    // since the last check.
    updateBackVisibility();
    placeFloatingActionButton();
}

void ZelvanModuleScaffold::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeFloatingActionButton();
}

bool ZelvanModuleScaffold::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_bodyArea &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        placeFloatingActionButton();
    }
    // The event is only observed here; passing it on lets the body area handle it as usual.
    return QWidget::eventFilter(watched, event);
}

} // namespace zelvan
