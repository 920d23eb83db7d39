/*
 * Turns a list of stored expenses into the cards that a list view draws. remplacer() swaps in a
 * new list and resets the model; rowCount(), contenu() and vignette() then answer by row straight
 * from that list. The active language is read while a card is built, so rafraichir() can relabel
 * the cards with a bare reset and no change of data. The static helpers for the mode, the amount
 * and the date hold no state, and montant() also writes the page's total.
 */
#include "cash/ui/depenses_modele.h"

#include "cash/categories_depense.h"
#include "ui/page.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/module_theme.h"

#include <cmath>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;
constexpr int kCoteBadge = 44;

} // namespace

void DepensesModele::remplacer(const QList<Depense>& depenses) {
    beginResetModel();
    m_depenses = depenses;
    endResetModel();
}

void DepensesModele::rafraichir() {
    beginResetModel();
    endResetModel();
}

// The list is flat: rows hang from the invalid root index, and a valid parent is a card, which has
// no children.
int DepensesModele::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_depenses.size());
}

// The comparison is exact against the stored French text, so another case, accent or spacing falls
// to the last return. couleurMode() tests the same four texts; a new mode needs a branch in both
// to keep its glyph and colour together.
Glyphes::Glyphe DepensesModele::glypheMode(const QString& mode) {
    if (mode == QStringLiteral("Espèces"))
        return G::Billets;
    if (mode == QStringLiteral("Mobile Money"))
        return G::Devise;
    if (mode == QStringLiteral("Virement bancaire"))
        return G::Entreprise;
    if (mode == QStringLiteral("Chèque"))
        return G::Recu;
    return G::Portefeuille;
}

QColor DepensesModele::couleurMode(const QString& mode) {
    if (mode == QStringLiteral("Espèces"))
        return QColor(0xEF, 0x6C, 0x00);
    if (mode == QStringLiteral("Mobile Money"))
        return QColor(0x2E, 0x7D, 0x32);
    if (mode == QStringLiteral("Virement bancaire"))
        return QColor(0x15, 0x65, 0xC0);
    if (mode == QStringLiteral("Chèque"))
        return QColor(0x6A, 0x1B, 0x9A);
    return QColor(0x75, 0x75, 0x75);
}

// std::round sends halves away from zero: 1250.5 is written as 1251, and 1250.4 as 1250.
QString DepensesModele::montant(double valeur) {
    return DisplayFormats::montant(std::round(valeur));
}

QString DepensesModele::date(const QString& iso) {
    const QDateTime moment = DisplayFormats::lireDate(iso);
    return moment.isValid() ? DisplayFormats::date(moment) : iso;
}

ContenuCarte DepensesModele::contenu(int ligne) const {
    ContenuCarte c;
    if (ligne < 0 || ligne >= m_depenses.size())
        return c;
    const Depense& d = m_depenses.at(ligne);
    const QColor gris = QColor::fromRgb(ModuleTheme::onSurfaceVariant);
    c.titre = d.description;
    c.lignesTitre = 2;
    c.badge = BadgeCarte{montant(d.montant), QColor::fromRgb(ModuleTheme::onSurface)};
    c.lignes << LigneCarte{{SegmentCarte{d.reference, gris, false, false, {}}}, 1, 9.5};
    LigneCarte puces;
    // Each chip is its icon and its text; a run of blanks keeps the chips apart.
    const auto puce = [&](const QString& texte, const QColor& couleur, G glyphe, bool gras) {
        // The blanks go in front of a chip and are skipped for the first one, so the line neither
        // starts nor ends with them: three chips make five segments, and a beneficiary brings them
        // to seven.
        if (!puces.segments.isEmpty())
            puces.segments << SegmentCarte{QStringLiteral("    "), gris, false, false, {}};
        puces.segments << SegmentCarte{QStringLiteral(" ") + texte, couleur, gras, false,
                                       Glyphes::icone(glyphe, couleur)};
    };
    puce(CategoriesDepense::libelle(d.categorie, Page::francais()), gris, G::Couches, false);
    puce(date(d.dateDepense), gris, G::Calendrier, false);
    const QColor couleur = couleurMode(d.modePaiement);
    puce(CategoriesDepense::libelleMode(d.modePaiement, Page::francais()), couleur,
         glypheMode(d.modePaiement), true);
    if (!d.beneficiaire.trimmed().isEmpty())
        puce(d.beneficiaire.trimmed(), gris, G::Personne, false);
    c.lignes << puces;
    c.coteVignette = kCoteBadge;
    c.vignetteRonde = false;
    c.bordure = QColor::fromRgb(ModuleTheme::divider);
    c.activable = true;
    return c;
}

QPixmap DepensesModele::vignette(int ligne) const {
    if (ligne < 0 || ligne >= m_depenses.size())
        return {};
    const QString& mode = m_depenses.at(ligne).modePaiement;
    return Glyphes::pastilleTeintee(glypheMode(mode), couleurMode(mode), kCoteBadge);
}

} // namespace zelvan
