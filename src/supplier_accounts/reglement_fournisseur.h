#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

class SqlRowView;

// A settlement voucher: the document that pays part or all of one supplier debt, drafted,
// edited while a draft, then validated once. On validation it keeps the debt's amounts
// before and after it.
struct ReglementFournisseur {
    static inline const QString statutBrouillon = QStringLiteral("BROUILLON");
    static inline const QString statutValide = QStringLiteral("VALIDE");

    std::optional<qint64> id;
    qint64 entrepriseId = 0;
    qint64 etablissementId = 0;
    QString reference;
    qint64 fournisseurId = 0;
    QString fournisseurNomHistorique;
    qint64 detteFournisseurId = 0;
    qint64 bonAchatFournisseurId = 0;
    QString bonAchatReference;
    std::optional<qint64> paiementDetteId;
    QDateTime dateReglement;
    double montant = 0.0;
    QString modePaiement;
    std::optional<qint64> caisseId;
    QString caisseNom;
    QString referencePaiement;
    QString observations;
    QString statut = statutBrouillon;
    double montantInitialDette = 0.0;
    double montantPayeAvant = 0.0;
    double montantPayeApres = 0.0;
    double resteAvant = 0.0;
    double resteApres = 0.0;
    std::optional<qint64> utilisateurCreationId;
    QString utilisateurCreationNom;
    std::optional<qint64> utilisateurValidationId;
    QString utilisateurValidationNom;
    std::optional<QDateTime> dateValidation;
    QDateTime createdAt;
    QDateTime updatedAt;

    bool estBrouillon() const { return statut == statutBrouillon; }

    // The ids, the supplier, debt and bill ids and the amount must be numbers, and the
    // voucher's, creation and change dates must read as ISO-8601 (argument error otherwise);
    // a missing text is empty, a missing status a draft, a missing snapshot amount 0, and an
    // unreadable validation date none.
    static ReglementFournisseur fromMap(const QVariantMap& ligne);
    // The same record read by position from a row of `colonnes()`, with the same rules: a
    // search lists thousands of vouchers, and a map per row would cost more than the query.
    static ReglementFournisseur fromRow(const SqlRowView& ligne);
    // The columns `fromRow` reads, in its order, for a SELECT list.
    static const QString& colonnes();
};

// A voucher with the reference of the debt it pays (empty when the debt has none).
struct ReglementFournisseurComplet {
    ReglementFournisseur reglement;
    QString detteReference;
};

} // namespace zelvan
