#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvan {

// Which operations of the period a statement lists; the totals always count them all.
enum class FiltreTypeReleveFournisseur {
    toutes,
    // Operations that owe something (a debit above 0.01).
    achats,
    // Operations that pay something (a credit above 0.01).
    paiements,
};

// The totals of a statement, each rounded to 2 decimals half away from zero.
struct ResumeReleveFournisseur {
    double soldeOuverture = 0;
    double totalAchats = 0;
    double totalPaiements = 0;
    double soldeCloture = 0;
    double totalDettesOuvertes = 0;
    double totalDettesEchues = 0;
    int nombreDettesOuvertes = 0;
};

// One operation of the account: a validated bill, what was paid when it was validated, or
// a validated settlement voucher.
struct LigneReleveFournisseur {
    static inline const QString typeAchat = QStringLiteral("ACHAT_FOURNISSEUR");
    static inline const QString typePaiementInitial = QStringLiteral("PAIEMENT_INITIAL");
    static inline const QString typeReglement = QStringLiteral("REGLEMENT_FOURNISSEUR");

    QDateTime date;
    QString type;
    QString reference;
    // A stored French text, shown as it is whatever the language of the page.
    QString libelle;
    std::optional<qint64> bonAchatFournisseurId;
    std::optional<qint64> reglementFournisseurId;
    std::optional<qint64> detteFournisseurId;
    double debit = 0;
    double credit = 0;
    // The running balance after this operation, rounded to 2 decimals.
    double solde = 0;
    QString modePaiement;
    QString referencePaiement;
    QString statut;
    QString observations;
    // Ties at one instant and one kind fall back on the bill's or the voucher's id.
    qint64 ordre = 0;
};

// A validated bill that still owes more than 0.01, with its age at the statement's end.
struct DetteFournisseurOuverteResume {
    static inline const QString nonEchue = QStringLiteral("Non échue");
    static inline const QString de1A30Jours = QStringLiteral("1 à 30 jours");
    static inline const QString de31A60Jours = QStringLiteral("31 à 60 jours");
    static inline const QString de61A90Jours = QStringLiteral("61 à 90 jours");
    static inline const QString plusDe90Jours = QStringLiteral("Plus de 90 jours");

    QString reference;
    QDateTime dateAchat;
    std::optional<QDateTime> dateEcheance;
    double montantInitial = 0;
    double montantPaye = 0;
    double resteDu = 0;
    QString anciennete;
    bool echue = false;
};

// A supplier's account over a period, computed on demand and never stored.
struct ReleveCompteFournisseur {
    QString fournisseurNom;
    QString fournisseurTelephone;
    QString fournisseurAdresse;
    // The start day at 00:00 local; none when the statement starts at the first operation.
    std::optional<QDateTime> dateDebut;
    // The end day's last instant local; none when the statement runs up to now.
    std::optional<QDateTime> dateFin;
    ResumeReleveFournisseur resume;
    QList<LigneReleveFournisseur> lignes;
    QList<DetteFournisseurOuverteResume> dettesOuvertes;
    QStringList anomalies;
};

} // namespace zelvan
