#pragma once

#include "cash/caisse.h"
#include "cash/mouvement_caisse.h"
#include "ui/theme/glyphes.h"

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace zelvan {

// What the register pages share: the labels of movement types, the movement card, the
// open/closed badge, and plain-text labels in the page's look.
class CartesCaisse {
public:
    // The title of a movement: its trimmed description, or a label of its type.
    static QString titreMouvement(const MouvementCaisse& mouvement, bool francais);
    // "Ouverture de la caisse", "Entrée de caisse"... by type.
    static QString libelleTypeLong(const QString& type, bool francais);
    // "Ouverture", "Entrée"... by type; another type as stored.
    static QString libelleTypeCourt(const QString& type, bool francais);
    static Glyphes::Glyphe glyphe(const QString& type);
    // "+" for the opening and the inflows, "-" for every other type.
    static QString signe(const QString& type);
    // An amount as the register pages write it, followed by a space and the currency when given.
    static QString montant(double valeur, const QString& devise = {});

    static QLabel* texte(const QString& texte, qreal points = 10.5, QFont::Weight poids = QFont::Normal,
                         const QColor& couleur = {});
    static QLabel* icone(Glyphes::Glyphe glyphe, const QColor& couleur, int cote = 22);
    // A small dot and "OUVERTE"/"FERMÉE".
    static QWidget* badgeStatut(bool ouverte, bool francais);
    static QWidget* separateur();
};

} // namespace zelvan
