#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

// One row of `entreprises`.
struct Entreprise {
    std::optional<qint64> id;
    QString uuid;
    QString raisonSociale;
    QString nomCommercial;
    QString niu;
    QString rccm;
    QString telephone;
    QString email;
    QString siteWeb;
    QString adresse;
    QString ville;
    QString pays = QStringLiteral("Cameroun");
    QString devise = QStringLiteral("FCFA");
    QString fuseauHoraire = QStringLiteral("Africa/Douala");
    QString logoPath;
    bool actif = true;
    QDateTime dateCreation;
    QDateTime dateModification;

    // The name shown on screens and document headers: the trade name when it is not
    // blank, else the legal name as stored.
    QString nomAffiche() const;

    // Fails with an argument error when `uuid` or a date is missing or unreadable.
    static Entreprise fromMap(const QVariantMap& ligne);
    // The columns in table order; `id` only when present; texts trimmed except the logo path.
    QVariantMap toMap() const;
};

} // namespace zelvan
