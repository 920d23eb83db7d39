#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

// One purchase record (`achats_groupes`), as the home page lists it.
struct AchatGroupe {
    std::optional<qint64> id;
    QString dateAchat;
    double montantTotal = 0;
    double nombreArticles = 0;
    std::optional<QString> fournisseurNom;
    QString reference;

    static AchatGroupe fromMap(const QVariantMap& ligne);
};

} // namespace zelvan
