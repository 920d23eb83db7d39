#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace zelvan {

// One cash event of a session, with the drawer's balance right after it.
struct MouvementCaisse {
    std::optional<qint64> id;
    qint64 caisseId = 0;
    QString dateMouvement;
    QString type;
    double montant = 0.0;
    double soldeApres = 0.0;
    std::optional<QString> reference;
    QString description;
    QString origine;
    std::optional<qint64> utilisateurId;
    QString utilisateurNom;
    qint64 entrepriseId = 0;
    std::optional<qint64> etablissementId;

    // Throws ArgumentError when a required column is missing or of another type.
    static MouvementCaisse fromMap(const QVariantMap& ligne);
};

} // namespace zelvan
