#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

// One row of `utilisateurs`.
struct Utilisateur {
    std::optional<qint64> id;
    QString uuid;
    qint64 entrepriseId = 0;
    std::optional<qint64> etablissementId;
    QString nomComplet;
    QString nomUtilisateur;
    QString nomUtilisateurNormalise;
    QString motDePasseHash;
    QString motDePasseSalt;
    qint64 roleId = 0;
    bool actif = true;
    bool doitChangerMotDePasse = true;
    QDateTime dateCreation;
    std::optional<QDateTime> dateModification;
    std::optional<QDateTime> derniereConnexion;

    // Trimmed, then lower-cased: the form the table requires and sign-in looks up.
    static QString normaliserNomUtilisateur(const QString& nom);

    // Fails with an argument error when `entrepriseId`, `roleId` or `dateCreation` is missing.
    static Utilisateur fromMap(const QVariantMap& ligne);
    // `id` only when present; names trimmed; the normalised name derived from
    // `nomUtilisateur` when it is empty; absent dates as null.
    QVariantMap toMap() const;
};

} // namespace zelvan
