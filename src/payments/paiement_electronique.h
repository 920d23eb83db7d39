#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

// The record that a sale was paid by an electronic means, kept beside the sale for its
// follow-up (search, refunds, cancellation while pending).
struct PaiementElectronique {
    std::optional<qint64> id;
    QString reference;
    QString venteReference;
    QString modePaiement;
    double montant = 0.0;
    QString statut = QStringLiteral("en_attente");
    QDateTime dateCreation;
    // The microseconds within the millisecond of `dateCreation` (0..999), which QDateTime
    // does not keep: the stored text carries them and the details page shows them.
    int microsCreation = 0;
    std::optional<QString> referenceOperateur;
    QString utilisateurNom;
    std::optional<qint64> entrepriseId;
    std::optional<qint64> etablissementId;
    std::optional<QDateTime> dateAnnulation;
    QString motifAnnulation;
    QString utilisateurAnnulation;
    // A note kept with the row (why a pending payment exists); empty for most payments.
    QString observation;

    // Missing or null columns take the defaults of the table; a creation date that is absent
    // or does not parse reads as the current time.
    static PaiementElectronique fromMap(const QVariantMap& ligne);
    // Every column but `id`; `dateCreation` with its microseconds when it has some.
    QVariantMap toMap() const;
    // The creation instant in microseconds since the epoch.
    qint64 dateCreationMicros() const;
    // Sets `dateCreation` and `microsCreation` from an instant in microseconds.
    void definirDateCreation(qint64 micros);

    struct Changements {
        std::optional<qint64> id;
        std::optional<QString> statut;
        std::optional<qint64> entrepriseId;
        std::optional<qint64> etablissementId;
        std::optional<QDateTime> dateAnnulation;
        std::optional<QString> motifAnnulation;
        std::optional<QString> utilisateurAnnulation;
    };
    // A value not given keeps the current one; the other fields are always kept.
    PaiementElectronique copyWith(const Changements& changements) const;
};

} // namespace zelvan
