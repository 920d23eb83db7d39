/*
 * Presents customer documents as cards. The model keeps its own copy of the list and builds each
 * card and thumbnail on request from the row number. No formatted text is stored, so a reset alone
 * is enough to have the labels made again.
 */
#include "customers/ui/documents_clients_modele.h"

#include "customers/ui/affichage_documents_clients.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

namespace zelvan {

namespace {
// Shared by the space the card reserves and the icon drawn for it, so that the two sizes match.
constexpr int kCote = 42;
} // namespace

// The whole list is swapped in one reset, so a row number taken before the call may name another
// document after it.
void DocumentsClientsModele::remplacer(const QList<DocumentClient>& documents) {
    beginResetModel();
    m_documents = documents;
    endResetModel();
}

void DocumentsClientsModele::rafraichir() {
    beginResetModel();
    endResetModel();
}

int DocumentsClientsModele::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a card, which has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_documents.size());
}

ContenuCarte DocumentsClientsModele::contenu(int ligne) const {
    ContenuCarte c;
    // A row out of range gives a default card, where at() would assert.
    if (ligne < 0 || ligne >= m_documents.size())
        return c;
    const DocumentClient& d = m_documents.at(ligne);
    const QColor gris = QColor::fromRgb(ModuleTheme::onSurfaceVariant);
    c.titre = d.reference;
    c.badge = BadgeCarte{AffichageDocumentsClients::montant(d.total, d.devise),
                         QColor::fromRgb(ModuleTheme::onSurface)};
    c.lignes << LigneCarte{
        {SegmentCarte{AffichageDocumentsClients::libelleType(d.type), gris, false, false, {}}}, 1, 10.5};
    c.lignes << LigneCarte{{SegmentCarte{d.clientNomHistorique + QStringLiteral(" · ") +
                                             AffichageDocumentsClients::libelleStatut(d.statut),
                                         gris,
                                         false,
                                         false,
                                         {}}},
                           1,
                           10.5};
    c.coteVignette = kCote;
    c.bordure = QColor::fromRgb(ModuleTheme::divider);
    c.activable = true;
    return c;
}

QPixmap DocumentsClientsModele::vignette(int ligne) const {
    if (ligne < 0 || ligne >= m_documents.size())
        return {};
    return Glyphes::pastilleTeintee(Glyphes::Glyphe::Document, QColor::fromRgb(ModuleTheme::primary), kCote);
}

} // namespace zelvan
