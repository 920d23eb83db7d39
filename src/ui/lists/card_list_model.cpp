/*
 * Answers a view's role queries from the content that a subclass builds for the row, and builds it
 * again on each query it serves.
 */
#include "ui/lists/card_list_model.h"

#include <QStringList>

namespace zelvan {

QPixmap CardListModel::vignette(int) const {
    return {};
}

QVariant CardListModel::data(const QModelIndex& index, int role) const {
    // The upper bound also turns away an index kept from before the rows shrank, so contenu()
    // isn't asked for a row past the end.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return contenu(index.row()).titre;
    case Qt::AccessibleTextRole:
        return texteAccessible(contenu(index.row()));
    case Qt::AccessibleDescriptionRole: {
        QStringList actions;
        for (const ActionCarte& action : contenu(index.row()).actions) {
            actions << action.libelle;
        }
        return actions.join(QStringLiteral(", "));
    }
    default:
        return {};
    }
}

QString CardListModel::texteAccessible(const ContenuCarte& contenu) {
    QStringList parties{contenu.titre};
    if (contenu.badge) {
        parties << contenu.badge->texte;
    }
    for (const LigneCarte& ligne : contenu.lignes) {
        QString texte;
        for (const SegmentCarte& segment : ligne.segments) {
            texte += segment.texte;
        }
        // A line with only spaces adds no part, which avoids two commas in a row: title "Riz",
        // badge "Neuf", a blank line and "3 kg " read "Riz, Neuf, 3 kg".
        if (!texte.trimmed().isEmpty()) {
            parties << texte.trimmed();
        }
    }
    return parties.join(QStringLiteral(", "));
}

} // namespace zelvan
