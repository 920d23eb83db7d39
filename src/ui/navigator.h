#pragma once

#include <QObject>
#include <QPointer>
#include <QStackedWidget>
#include <QVariant>
#include <functional>

namespace zelvan {

// The navigation stack of the one main window: pages are pushed, replaced and popped
// over a QStackedWidget. Every route's content is placed inside the route wrapper.
class Navigator : public QObject {
    Q_OBJECT
public:
    using RouteWrapper = std::function<QWidget*(QWidget* content)>;
    using ResultCallback = std::function<void(const QVariant& result)>;

    explicit Navigator(QStackedWidget* stack, RouteWrapper wrapper = {}, QObject* parent = nullptr);

    // The navigator that owns `widget`'s route (null outside a navigator).
    static Navigator* of(const QWidget* widget);

    void push(QWidget* page, ResultCallback onResult = {});
    // Pushes the page `fabrique()` makes above `depuis`'s route and hands its result to
    // `surResultat` only while `depuis` still lives; outside a navigator nothing is made and
    // the answer is false.
    template <class Fabrique>
    static bool ouvrirDepuis(QWidget* depuis, Fabrique&& fabrique, ResultCallback surResultat = {}) {
        Navigator* navigateur = of(depuis);
        if (!navigateur)
            return false;
        ResultCallback rappel;
        if (surResultat)
            rappel = [garde = QPointer<QWidget>(depuis),
                      surResultat = std::move(surResultat)](const QVariant& resultat) {
                if (garde)
                    surResultat(resultat);
            };
        navigateur->push(std::forward<Fabrique>(fabrique)(), std::move(rappel));
        return true;
    }
    // Replaces the top page (the replaced page is deleted).
    void pushReplacement(QWidget* page);
    // Replaces the whole stack with `page`.
    void pushAndRemoveAll(QWidget* page);
    // Closes the top page, handing `result` to the callback given when it was pushed.
    bool pop(const QVariant& result = {});
    bool canPop() const { return m_routes.size() > 1; }
    int depth() const { return static_cast<int>(m_routes.size()); }
    // The content of the top route (inside its wrapper).
    QWidget* current() const;
    QList<QWidget*> pages() const;
    QStackedWidget* stack() const { return m_stack; }

signals:
    void changed();

private:
    struct Route {
        QPointer<QWidget> wrapper;
        QPointer<QWidget> content;
        ResultCallback onResult;
    };
    QWidget* wrap(QWidget*& content);

    QStackedWidget* m_stack;
    RouteWrapper m_wrapper;
    std::vector<Route> m_routes;
};

} // namespace zelvan
