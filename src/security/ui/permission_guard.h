#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QStackedLayout;

namespace zelvan {

class AccesRefusePage;
class SecurityContextService;

// Shows its child only while the signed-in user holds `permission`, otherwise the
// access-refused page; it switches at once whenever the published sign-in changes.
class PermissionGuard : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `child`.
    PermissionGuard(const QString& permission, QWidget* child, SecurityContextService& securityContext,
                    QWidget* parent = nullptr);

    QString permission() const { return m_permission; }
    QWidget* child() const { return m_child; }
    bool accesAccorde() const;

private:
    void actualiser();

    QString m_permission;
    SecurityContextService& m_context;
    QPointer<QWidget> m_child;
    AccesRefusePage* m_refus = nullptr;
    QStackedLayout* m_pile = nullptr;
};

} // namespace zelvan
