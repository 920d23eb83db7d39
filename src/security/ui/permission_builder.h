#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace zelvan {

class SecurityContextService;

// Makes its content with `builder` while the signed-in user holds `permission`, and shows
// nothing, at zero size, otherwise: a guarded action simply disappears. The content is
// made again each time the published sign-in changes.
class PermissionBuilder : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* parent)>;

    PermissionBuilder(const QString& permission, Builder builder, SecurityContextService& securityContext,
                      QWidget* parent = nullptr);

    QString permission() const { return m_permission; }
    // The content made for the current sign-in, or null when the code is not held.
    QWidget* contenu() const { return m_contenu; }

private:
    void actualiser();

    QString m_permission;
    Builder m_builder;
    SecurityContextService& m_context;
    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_contenu;
};

} // namespace zelvan
