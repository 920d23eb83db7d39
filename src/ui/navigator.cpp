/*
 * Keeps a list of routes in step with the widgets of a QStackedWidget: the last route is the page
 * on show, and its callback receives the result when pop() closes it. Both replacing calls go
 * through push() and then dispose of the older wrappers. The stack widget carries a property
 * pointing back here, which lets of() find the navigator by climbing from a page to its parents.
 */
#include "ui/navigator.h"

#include <QVBoxLayout>
#include <QVariant>

namespace zelvan {

namespace {
constexpr const char* kNavigatorProperty = "zelvanNavigator";
}

Navigator::Navigator(QStackedWidget* stack, RouteWrapper wrapper, QObject* parent)
    : QObject(parent), m_stack(stack), m_wrapper(std::move(wrapper)) {
    m_stack->setProperty(kNavigatorProperty, QVariant::fromValue(static_cast<QObject*>(this)));
}

Navigator* Navigator::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kNavigatorProperty);
        if (v.isValid()) {
            return qobject_cast<Navigator*>(v.value<QObject*>());
        }
    }
    return nullptr;
}

// `content` is a reference so that the placeholder made for a null page reaches push() and is
// recorded as the route's content.
QWidget* Navigator::wrap(QWidget*& content) {
    if (!content) {
        // A route without content still gets a wrapper, around an empty view.
        content = new QWidget;
        content->setFixedSize(0, 0);
    }
    return m_wrapper ? m_wrapper(content) : content;
}

void Navigator::push(QWidget* page, ResultCallback onResult) {
    QWidget* wrapper = wrap(page);
    m_routes.push_back(Route{wrapper, page, std::move(onResult)});
    m_stack->addWidget(wrapper);
    m_stack->setCurrentWidget(wrapper);
    emit changed();
}

void Navigator::pushReplacement(QWidget* page) {
    if (m_routes.empty()) {
        push(page);
        return;
    }
    Route old = m_routes.back();
    m_routes.pop_back();
    // Pushed before the old wrapper leaves the stack widget, so the page underneath is not shown
    // in between.
    push(page);
    if (old.wrapper) {
        m_stack->removeWidget(old.wrapper);
        old.wrapper->deleteLater();
    }
}

void Navigator::pushAndRemoveAll(QWidget* page) {
    std::vector<Route> old;
    old.swap(m_routes);
    push(page);
    for (auto& route : old) {
        if (route.wrapper) {
            m_stack->removeWidget(route.wrapper);
            route.wrapper->deleteLater();
        }
    }
}

bool Navigator::pop(const QVariant& result) {
    if (m_routes.size() <= 1) {
        return false;
    }
    Route route = m_routes.back();
    m_routes.pop_back();
    if (route.wrapper) {
        m_stack->removeWidget(route.wrapper);
        // Deletion waits for the event loop because the closing page may itself be the caller, as
        // in Page::terminer().
        route.wrapper->deleteLater();
    }
    m_stack->setCurrentWidget(m_routes.back().wrapper);
    emit changed();
    // Runs last, so the callback finds the route already gone and can push another.
    if (route.onResult) {
        route.onResult(result);
    }
    return true;
}

QWidget* Navigator::current() const {
    return m_routes.empty() ? nullptr : m_routes.back().content.data();
}

QList<QWidget*> Navigator::pages() const {
    QList<QWidget*> list;
    for (const auto& r : m_routes) {
        list << r.content.data();
    }
    return list;
}

} // namespace zelvan
