/*
 * Keeps the settings entries, the navigation entries and the sheet sections in three lists, each
 * sorted as it is filled, so readers get them in order. A faulty entry raises std::logic_error
 * before its list is touched. Permissions are applied here to sections alone, in
 * construireSections(); the codes of the other entries are left to whoever reads them.
 */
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

void EntreesModules::ajouterSection(EntreeSection entree) {
    const bool doublon =
        std::any_of(m_sections.cbegin(), m_sections.cend(), [&entree](const EntreeSection& e) {
            // An identifier has to be unique within one sheet only, so two sheets may each have a
            // section of the same name.
            return e.fiche == entree.fiche && e.identifiant == entree.identifiant;
        });
    if (doublon || entree.fiche.isEmpty() || entree.identifiant.isEmpty() || !entree.construire) {
        throw std::logic_error(
            "section de fiche sans fiche, sans identifiant, sans construction ou en double : " +
            entree.identifiant.toStdString());
    }
    const auto apres = std::upper_bound(
        m_sections.begin(), m_sections.end(), entree, [](const EntreeSection& a, const EntreeSection& b) {
            return a.position != b.position ? a.position < b.position : a.identifiant < b.identifiant;
        });
    m_sections.insert(apres, std::move(entree));
}

QList<EntreeSection> EntreesModules::sections(const QString& fiche) const {
    QList<EntreeSection> resultat;
    for (const EntreeSection& e : m_sections)
        if (e.fiche == fiche)
            resultat << e;
    return resultat;
}

QList<SectionFiche*>
EntreesModules::construireSections(const QString& fiche, PageServices& services,
                                   const std::function<bool(const QString&)>& peut) const {
    QList<SectionFiche*> resultat;
    for (const EntreeSection& e : sections(fiche)) {
        // A section without codes passes, as all_of() is true for an empty list. A refused section
        // is never built.
        if (std::all_of(e.permissions.cbegin(), e.permissions.cend(), peut))
            resultat << e.construire(services);
    }
    return resultat;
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
    // The binary search needs the list to be in this order already, which holds because entries
    // are added only here. With (10, b) and (20, a) present, (10, c) goes between them.
    // Identifiers are unique in a list, so the result does not depend on the order of
    // registration.
    const auto apres = std::upper_bound(
        liste.begin(), liste.end(), entree, [](const EntreeModule& a, const EntreeModule& b) {
            return a.position != b.position ? a.position < b.position : a.identifiant < b.identifiant;
        });
    liste.insert(apres, std::move(entree));
}

} // namespace zelvan
