/*
 * Supplies the text and the thumbnail of each receipt card from a list held whole in memory.
 * remplacer swaps the list and rafraichir only makes the view read it again; both reset the model.
 * contenu and vignette are then called by row, and both go by the receipt's direction or status to
 * pick colours.
 */
#include "cash/ui/recus_modele.h"

#include "cash/motifs_recu_caisse.h"
#include "cash/ui/affichage_recus.h"
#include "ui/page.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

namespace zelvan {

namespace {
// One side length for both the space reserved in contenu and the pixmap drawn in vignette, so the
// two must change together.
constexpr int kCote = 42;

// Anything that is not an inflow gets the red; vignette chooses its arrow by the same test, so
// colour and arrow agree.
QColor couleur(const RecuCaisse& r) {
    return r.estEntree() ? QColor::fromRgb(ModuleTheme::success) : QColor(0xC6, 0x28, 0x28);
}
} // namespace

void RecusModele::remplacer(const QList<RecuCaisse>& recus) {
    beginResetModel();
    m_recus = recus;
    endResetModel();
}

void RecusModele::rafraichir() {
    beginResetModel();
    endResetModel();
}

int RecusModele::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_recus.size());
}

ContenuCarte RecusModele::contenu(int ligne) const {
    ContenuCarte c;
    if (ligne < 0 || ligne >= m_recus.size())
        return c;
    const RecuCaisse& r = m_recus.at(ligne);
    const QColor gris = QColor::fromRgb(ModuleTheme::onSurfaceVariant);
    c.titre = r.reference + QStringLiteral(" · ") + AffichageRecus::libelleType(r.typeRecu);
    // The badge carries the amount, not the status, which has its own line below.
    c.badge = BadgeCarte{AffichageRecus::montant(r.montant) + QStringLiteral(" FCFA"),
                         QColor::fromRgb(ModuleTheme::onSurface)};
    c.lignes << LigneCarte{
        {SegmentCarte{MotifsRecuCaisse::libelle(r.motif, Page::francais()), gris, false, false, {}}},
        1,
        10.5};
    // Drafts stand out in bold orange; the other statuses stay grey.
    c.lignes << LigneCarte{{SegmentCarte{AffichageRecus::libelleStatut(r.statut),
                                         r.estBrouillon() ? QColor(0xE6, 0x51, 0x00) : gris,
                                         r.estBrouillon(),
                                         false,
                                         {}}},
                           1,
                           10.5};
    c.coteVignette = kCote;
    c.bordure = QColor::fromRgb(ModuleTheme::divider);
    // Every card reacts, even for a receipt without an id: the page that handles the activation
    // makes that check.
    c.activable = true;
    return c;
}

QPixmap RecusModele::vignette(int ligne) const {
    if (ligne < 0 || ligne >= m_recus.size())
        return {};
    const RecuCaisse& r = m_recus.at(ligne);
    return Glyphes::pastilleTeintee(r.estEntree() ? Glyphes::Glyphe::FlecheEntreeDiagonale
                                                  : Glyphes::Glyphe::FlecheSortieDiagonale,
                                    couleur(r), kCote);
}

} // namespace zelvan
