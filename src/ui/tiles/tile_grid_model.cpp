/*
 * Answers the view's role and flag queries from contenu, which a subclass supplies and which is
 * asked again at each query. The row is checked first, so contenu is called only for rows that
 * exist.
 */
#include "ui/tiles/tile_grid_model.h"

#include <QStringList>

namespace zelvan {

QPixmap TileGridModel::vignette(int) const {
    return {};
}

QVariant TileGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return contenu(index.row()).titre;
    case Qt::AccessibleTextRole:
        return texteAccessible(contenu(index.row()));
    case Qt::AccessibleDescriptionRole:
        return contenu(index.row()).libelleAction;
    default:
        return {};
    }
}

Qt::ItemFlags TileGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return Qt::NoItemFlags;
    }
    // Without the enabled flag a tile can be neither clicked nor made current by the keyboard.
    Qt::ItemFlags f = Qt::ItemNeverHasChildren;
    if (contenu(index.row()).activable) {
        f |= Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
    return f;
}

QString TileGridModel::texteAccessible(const ContenuTuile& contenu) {
    // The title goes in even when empty; blank texts after it are skipped so that no stray commas
    // are read. "Pain", no subtitle, "2,50" and a chip "Rupture" give "Pain, 2,50, Rupture".
    QStringList parties{contenu.titre};
    for (const QString& texte : {contenu.sousTitre, contenu.valeur}) {
        if (!texte.trimmed().isEmpty()) {
            parties << texte.trimmed();
        }
    }
    for (const BadgeTuile& badge : contenu.badges) {
        if (!badge.texte.trimmed().isEmpty()) {
            parties << badge.texte.trimmed();
        }
    }
    return parties.join(QStringLiteral(", "));
}

} // namespace zelvan
