#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace zelvan {

// A manual cash voucher: money handed into the drawer ("ENTREE") or taken out of it
// ("SORTIE") outside sales, purchases and expenses. A draft moves no money; its one
// validation posts its one movement and is final.
struct RecuCaisse {
    static inline const QString entree = QStringLiteral("ENTREE");
    static inline const QString sortie = QStringLiteral("SORTIE");
    static inline const QString brouillon = QStringLiteral("BROUILLON");
    static inline const QString valide = QStringLiteral("VALIDE");
    static inline const QString annule = QStringLiteral("ANNULE");

    std::optional<qint64> id;
    qint64 entrepriseId = 0;
    qint64 etablissementId = 0;
    qint64 caisseId = 0;
    std::optional<qint64> sessionCaisseId;
    std::optional<qint64> mouvementCaisseId;
    QString reference;
    QString typeRecu = entree;
    QString motif;
    QString description;
    double montant = 0.0;
    QString modePaiement;
    QString nomRemettantOuBeneficiaire;
    QString telephone;
    QString numeroPiece;
    QString observations;
    QString statut = brouillon;
    QDateTime dateCreation;
    std::optional<QDateTime> dateValidation;
    std::optional<QDateTime> dateAnnulation;
    std::optional<qint64> utilisateurCreationId;
    QString utilisateurCreationNom;
    std::optional<qint64> utilisateurValidationId;
    QString utilisateurValidationNom;
    std::optional<qint64> utilisateurAnnulationId;
    QString utilisateurAnnulationNom;
    QString motifAnnulation;
    QDateTime updatedAt;

    bool estBrouillon() const { return statut == brouillon; }
    bool estValide() const { return statut == valide; }
    bool estAnnule() const { return statut == annule; }
    bool estEntree() const { return typeRecu == entree; }
    bool estSortie() const { return typeRecu == sortie; }
    // French only: it goes into the movement's description.
    QString libelleType() const { return estEntree() ? QStringLiteral("Entrée") : QStringLiteral("Sortie"); }
    // The register movement type of the validation.
    QString sensMouvement() const {
        return estEntree() ? QStringLiteral("entree") : QStringLiteral("sortie");
    }
    // The stored mode, "ESPECES" when blank: what the entry page shows and the drawer follows.
    QString modeEffectif() const;
    // Whether validating moves the drawer: only a mode that feeds it does.
    bool mouvementeLaCaisse() const;

    // Throws ArgumentError for a missing required number or date.
    static RecuCaisse fromMap(const QVariantMap& ligne);
    // Every column but `id`, the dates as ISO-8601 text (null when absent).
    QVariantMap toMap() const;
};

// A receipt as the detail page and the documents read it.
struct RecuCaisseComplet {
    RecuCaisse recu;
    // The reference of its movement; empty while it has none.
    QString mouvementReference;
};

// The figures of a list of receipts: the validated amounts per direction, and the counts.
struct ResumeRecusCaisse {
    double totalEntrees = 0.0;
    double totalSorties = 0.0;
    double soldeNet = 0.0;
    int nombreRecus = 0;
    int nombreBrouillons = 0;

    static ResumeRecusCaisse depuis(const QList<RecuCaisse>& recus);
};

} // namespace zelvan
