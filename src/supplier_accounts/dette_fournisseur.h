#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

class SqlRowView;

// What the shop still owes a supplier for one purchase record.
struct DetteFournisseur {
    static inline const QString statutOuverte = QStringLiteral("OUVERTE");
    static inline const QString statutPartielle = QStringLiteral("PARTIELLE");
    static inline const QString statutEnRetard = QStringLiteral("EN_RETARD");
    static inline const QString statutSoldee = QStringLiteral("SOLDEE");
    static inline const QString statutAnnulee = QStringLiteral("ANNULEE");

    std::optional<qint64> id;
    QString reference;
    qint64 achatGroupeId = 0;
    std::optional<qint64> fournisseurId;
    QString fournisseurNom;
    QString achatReference;
    double montantInitial = 0.0;
    double montantPaye = 0.0;
    double resteDu = 0.0;
    QString statut = statutOuverte;
    QDateTime dateCreation;
    std::optional<QDateTime> dateEcheance;
    std::optional<QDateTime> dateDernierPaiement;
    QString observation;
    std::optional<qint64> utilisateurId;
    QString utilisateurNom;
    std::optional<QDateTime> dateAnnulation;
    QString motifAnnulation;
    QString utilisateurAnnulation;
    qint64 entrepriseId = 0;
    std::optional<qint64> etablissementId;
    QDateTime createdAt;
    QDateTime updatedAt;

    bool estOuverte() const { return statut == statutOuverte; }
    bool estPartielle() const { return statut == statutPartielle; }
    bool estSoldee() const { return statut == statutSoldee; }
    bool estEnRetard() const { return statut == statutEnRetard; }
    bool estAnnulee() const { return statut == statutAnnulee; }
    // Still owed: neither settled nor cancelled (an overdue debt is still owed).
    bool estActive() const { return statut != statutSoldee && statut != statutAnnulee; }

    // What a settlement changes; every other field kept.
    struct Changements {
        std::optional<std::optional<qint64>> id;
        std::optional<double> montantPaye;
        std::optional<double> resteDu;
        std::optional<QString> statut;
        std::optional<std::optional<QDateTime>> dateDernierPaiement;
        std::optional<QDateTime> updatedAt;
    };
    DetteFournisseur copyWith(const Changements& c) const;

    // Fails with an argument error when a required date is missing or unreadable, or an id
    // column holds no number.
    static DetteFournisseur fromMap(const QVariantMap& ligne);
    // The same record read by position from a row of `colonnes()`, with the same rules: the
    // debts page reads every debt of the shop, and a map per row would cost more than the
    // query.
    static DetteFournisseur fromRow(const SqlRowView& ligne);
    // The columns `fromRow` reads, in its order, for a SELECT list.
    static const QString& colonnes();
    // Every column but `id`; dates as ISO-8601 local text, an absent one as NULL.
    QVariantMap toMap() const;
};

} // namespace zelvan
