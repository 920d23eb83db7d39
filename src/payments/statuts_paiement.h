#pragma once

#include <QString>
#include <QStringList>

namespace zelvan {

// The statuses of an electronic payment and of a refund, their labels and the colour family
// under which pages show them (the pages map a family to the theme's colour).
struct StatutsPaiement {
    static inline const QString enAttente = QStringLiteral("en_attente");
    static inline const QString reussi = QStringLiteral("reussi");
    static inline const QString echoue = QStringLiteral("echoue");
    static inline const QString annule = QStringLiteral("annule");
    static inline const QString partiellementRembourse = QStringLiteral("partiellement_rembourse");
    static inline const QString rembourse = QStringLiteral("rembourse");

    // The types of a refund.
    static inline const QString typeTotal = QStringLiteral("total");
    static inline const QString typePartiel = QStringLiteral("partiel");

    enum class Couleur { succes, danger, avertissement, information, primaire };

    // The six codes in the order the filters offer them.
    static const QStringList& tous();
    // The label in the interface's language; a text outside the six codes comes back as stored.
    static QString libelle(const QString& statut, bool francais);
    // "reussi" green, "annule" red, "partiellement_rembourse" orange, "rembourse" blue, any
    // other the primary colour.
    static Couleur couleur(const QString& statut);
    // Whether a refund may be asked for: "reussi" or "partiellement_rembourse".
    static bool remboursable(const QString& statut) {
        return statut == reussi || statut == partiellementRembourse;
    }
};

} // namespace zelvan
