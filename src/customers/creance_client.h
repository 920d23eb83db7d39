#pragma once

#include "customers/statuts_creance.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace zelvan {

// What a customer still owes for one sale that was not paid in full.
struct CreanceClient {
    std::optional<qint64> id;
    QString reference;
    qint64 venteGroupeId = 0;
    qint64 clientId = 0;
    double montantInitial = 0.0;
    double montantPaye = 0.0;
    double resteDu = 0.0;
    QString statut = StatutsCreance::ouverte;
    QDateTime dateCreation;
    std::optional<QDateTime> dateEcheance;
    std::optional<QDateTime> dateDernierPaiement;
    QString observation;
    std::optional<qint64> utilisateurId;
    QString utilisateurNom;
    qint64 entrepriseId = 0;
    std::optional<qint64> etablissementId;

    bool estOuverte() const { return statut == StatutsCreance::ouverte; }
    bool estPartielle() const { return statut == StatutsCreance::partielle; }
    bool estSoldee() const { return statut == StatutsCreance::soldee; }
    bool estEnRetard() const { return statut == StatutsCreance::enRetard; }
    bool estAnnulee() const { return statut == StatutsCreance::annulee; }
    // Still owed: neither settled nor cancelled.
    bool estActive() const { return !estSoldee() && !estAnnulee(); }

    // Fails with an argument error when `dateCreation` is missing or unreadable, or an id
    // column holds no number.
    static CreanceClient fromMap(const QVariantMap& ligne);
    // The fifteen columns other than `id` and the cancellation columns; dates as ISO-8601
    // local text, an absent one as NULL.
    QVariantMap toMap() const;
    CreanceClient copyWith(std::optional<qint64> nouvelId) const {
        CreanceClient copie = *this;
        copie.id = nouvelId;
        return copie;
    }
};

} // namespace zelvan

// Texts, numbers and dates (relocatable in Qt) only: the receivables list of a shop grows by
// moving its memory rather than by building each receivable again.
Q_DECLARE_TYPEINFO(zelvan::CreanceClient, Q_RELOCATABLE_TYPE);
