/*
 * Builds a menu button that stores no entries, just a function giving them: opening the menu calls
 * that function, rebuilds the actions, and a triggered action comes out as entreeChoisie with its
 * value.
 */
#include "ui/forms/action_menu_button.h"

#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QMenu>

namespace zelvan {

ActionMenuButton::ActionMenuButton(const QString& infobulle, QWidget* parent)
    : QToolButton(parent), m_menu(new QMenu(this)) {
    setObjectName(QStringLiteral("card-menu"));
    setIcon(Glyphes::icone(Glyphes::Glyphe::PlusDeMenu, QColor::fromRgb(ModuleTheme::onSurfaceVariant)));
    setIconSize(QSize(20, 20));
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setMenu(m_menu);
    setInfobulle(infobulle);
    connect(m_menu, &QMenu::aboutToShow, this, &ActionMenuButton::remplir);
}

void ActionMenuButton::setInfobulle(const QString& infobulle) {
    setToolTip(infobulle);
    setAccessibleName(infobulle);
}

// Stores the function without calling it; whatever it captures must stay valid as long as this
// button can open its menu.
void ActionMenuButton::setEntrees(Fournisseur fournisseur) {
    m_fournisseur = std::move(fournisseur);
}

QList<ActionMenuButton::Entree> ActionMenuButton::entreesActuelles() const {
    return m_fournisseur ? m_fournisseur() : QList<Entree>{};
}

void ActionMenuButton::remplir() {
    // Clearing also deletes the actions of the previous opening, which the menu owns, along with
    // their connections.
    m_menu->clear();
    for (const Entree& entree : entreesActuelles()) {
        QAction* action = m_menu->addAction(entree.texte);
        action->setObjectName(QStringLiteral("menu-") + entree.valeur);
        // Copied because the list of entries is gone by the time the action is triggered.
        const QString valeur = entree.valeur;
        connect(action, &QAction::triggered, this, [this, valeur] { emit entreeChoisie(valeur); });
    }
}

} // namespace zelvan
