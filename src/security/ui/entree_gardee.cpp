/*
 * Wraps an entry's widget in nested permission guards, built from the outside in by recursion over
 * the required codes. With permissions A and B and alternatives C or D, the result is a guard for
 * A holding one for B, holding the any-of guard, holding the content. The builders are kept and
 * run again later, so they own copies of the entry and of the construction function, while the
 * security service is held by reference and must outlive the guards.
 */
#include "security/ui/entree_gardee.h"

#include "security/auth_session_notifier.h"
#include "security/security_context_service.h"
#include "security/ui/permission_builder.h"

#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

namespace zelvan {

QWidget* EntreeGardee::construire(const EntreeModule& entree, SecurityContextService& securite,
                                  Construction construction, QWidget* parent) {
    return garder(entree, 0, securite, construction, parent);
}

QWidget* EntreeGardee::garder(const EntreeModule& entree, qsizetype rang, SecurityContextService& securite,
                              const Construction& construction, QWidget* parent) {
    // Every required code has its guard by now. An entry with no codes and no alternatives gets
    // here at once and is built bare, with no guard around it.
    if (rang == entree.permissions.size()) {
        if (!entree.unePermissionParmi.isEmpty()) {
            return garderUnParmi(entree, securite, construction, parent);
        }
        return construction(parent);
    }
    auto* garde = new PermissionBuilder(
        entree.permissions.at(rang),
        [entree, rang, &securite, construction](QWidget* dedans) {
            return garder(entree, rang + 1, securite, construction, dedans);
        },
        securite, parent);
    // Only the outermost guard is named, so an entry with several codes still has a single
    // "-guard" object.
    if (rang == 0) {
        garde->setObjectName(entree.identifiant + QStringLiteral("-guard"));
    }
    return garde;
}

// Zero size rather than hidden: the guard may have no parent yet, and showing a widget
// without one would open it as a window of its own.
QWidget* EntreeGardee::garderUnParmi(const EntreeModule& entree, SecurityContextService& securite,
                                     const Construction& construction, QWidget* parent) {
    auto* garde = new QWidget(parent);
    garde->setObjectName(entree.identifiant + QStringLiteral("-any-guard"));
    auto* couche = new QVBoxLayout(garde);
    couche->setContentsMargins(0, 0, 0, 0);
    auto actualiser = [garde, couche, entree, &securite, construction] {
        // takeAt() hands over the item, and deleting a layout item does not delete its widget, so
        // both are deleted.
        while (QLayoutItem* item = couche->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const bool accorde = std::any_of(entree.unePermissionParmi.cbegin(), entree.unePermissionParmi.cend(),
                                         [&securite](const QString& code) { return securite.peut(code); });
        if (accorde) {
            // The construction may return null; the guard then stays empty.
            if (QWidget* contenu = construction(garde)) {
                couche->addWidget(contenu);
            }
        }
        garde->setMaximumSize(accorde ? QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX) : QSize(0, 0));
    };
    actualiser();
    // The guard is the context object, so the connection ends with it and the captured pointers
    // are not used afterwards.
    QObject::connect(&securite.session(), &AuthSessionNotifier::changed, garde, actualiser);
    return garde;
}

} // namespace zelvan
