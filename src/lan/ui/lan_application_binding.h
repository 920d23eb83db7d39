#pragma once

#include <QPointer>
#include <QWidget>

namespace zelvan {

// The view placed around the content of every route. For now it only presents its
// child; the synchronisation scope it keeps for the signed-in user comes with the
// local-network transport.
class LanApplicationBinding : public QWidget {
    Q_OBJECT
public:
    explicit LanApplicationBinding(QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }

private:
    QPointer<QWidget> m_child;
};

} // namespace zelvan
