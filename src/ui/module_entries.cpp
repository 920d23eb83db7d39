#include "ui/module_entries.h"

#include <algorithm>
#include <stdexcept>

namespace zelvan {

void EntreesModules::ajouterReglage(EntreeModule entree) {
    inserer(m_reglages, std::move(entree));
}

void EntreesModules::ajouterNavigation(EntreeModule entree) {
    inserer(m_navigation, std::move(entree));
}

void EntreesModules::inserer(QList<EntreeModule>& liste, EntreeModule entree) {
    // Two entries under one identifier would give two cards one objectName: a wiring fault.
    const bool doublon = std::any_of(liste.cbegin(), liste.cend(), [&entree](const EntreeModule& e) {
        return e.identifiant == entree.identifiant;
    });
    if (doublon || entree.identifiant.isEmpty() || !entree.ouvrir) {
        throw std::logic_error("entrée de module sans identifiant, sans ouverture ou en double : " +
                               entree.identifiant.toStdString());
    }
    const auto apres = std::upper_bound(
        liste.begin(), liste.end(), entree, [](const EntreeModule& a, const EntreeModule& b) {
            return a.position != b.position ? a.position < b.position : a.identifiant < b.identifiant;
        });
    liste.insert(apres, std::move(entree));
}

} // namespace zelvan
