#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

// One purchase record (`achats_groupes`): a direct purchase or the money side of a bill.
struct AchatGroupe {
    std::optional<qint64> id;
    QString dateAchat;
    double montantTotal = 0;
    double nombreArticles = 0;
    std::optional<QString> fournisseurNom;
    // As the caller passed it, not normalised.
    std::optional<QString> modePaiement;
    QString reference;
    // "VALIDE", or "ANNULE" once synchronisation has cancelled the purchase.
    QString statut = statutValide();
    std::optional<QString> dateAnnulation;

    bool estAnnule() const { return statut.trimmed().toUpper() == statutAnnule(); }

    static QString statutValide() { return QStringLiteral("VALIDE"); }
    static QString statutAnnule() { return QStringLiteral("ANNULE"); }

    static AchatGroupe fromMap(const QVariantMap& ligne);
};

} // namespace zelvan
