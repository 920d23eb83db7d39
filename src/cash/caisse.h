#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace zelvan {

// One register session: from the opening to the closing of one establishment's drawer.
struct Caisse {
    static inline const QString statutOuverte = QStringLiteral("ouverte");
    static inline const QString statutCloturee = QStringLiteral("cloturee");

    std::optional<qint64> id;
    QString dateOuverture;
    std::optional<QString> dateFermeture;
    double fondInitial = 0.0;
    double fondTheorique = 0.0;
    std::optional<double> fondCompte;
    double ecart = 0.0;
    QString statut;
    QString devise = QStringLiteral("FCFA");
    std::optional<qint64> utilisateurId;
    QString utilisateurNom;
    QString observation;
    qint64 entrepriseId = 0;
    std::optional<qint64> etablissementId;

    bool estOuverte() const { return statut == statutOuverte; }

    // Throws ArgumentError when a required column is missing or of another type.
    static Caisse fromMap(const QVariantMap& ligne);
};

} // namespace zelvan
