#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

// The sale header as the pages see it. A cancelled sale carries its status and the moment
// of its cancellation, so that lists and the detail page can show it as cancelled.
struct VenteGroupe {
    static inline const QString statutValide = QStringLiteral("VALIDE");
    static inline const QString statutAnnulee = QStringLiteral("ANNULEE");

    std::optional<qint64> id;
    QString dateVente;
    double montantTotal = 0.0;
    double benefice = 0.0;
    qint64 nombreArticles = 0;
    std::optional<qint64> clientId;
    std::optional<QString> clientNom;
    std::optional<QString> modePaiement;
    QString reference;
    QString statut = statutValide;
    std::optional<QString> dateAnnulation;

    bool estAnnulee() const { return statut == statutAnnulee; }

    // A NULL where the table has NOT NULL gives the default above; a NULL status is "VALIDE".
    static VenteGroupe fromMap(const QVariantMap& ligne);
};

} // namespace zelvan
