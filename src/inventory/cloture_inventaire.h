#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace zelvan {

enum class GraviteAnomalieClotureInventaire {
    // The closing is refused while it stands.
    bloquante,
    // Shown; the closing goes on.
    avertissement,
};

// In this order: the filters and the report list them so.
enum class StatutLigneClotureInventaire { nonComptee, conforme, excedent, manquant, anomalie };

// Something the review found on one line, in French, naming the product.
struct AnomalieClotureInventaire {
    GraviteAnomalieClotureInventaire gravite = GraviteAnomalieClotureInventaire::bloquante;
    QString code;
    QString message;
    std::optional<qint64> produitId;

    bool estBloquante() const { return gravite == GraviteAnomalieClotureInventaire::bloquante; }

    static QString codeLigneInvalide() { return QStringLiteral("ligne_invalide"); }
    static QString codeProduitIntrouvable() { return QStringLiteral("produit_introuvable"); }
    static QString codeDetailDuplique() { return QStringLiteral("detail_duplique"); }
    static QString codeTheoriqueInvalide() { return QStringLiteral("theorique_invalide"); }
    static QString codePhysiqueInvalide() { return QStringLiteral("physique_invalide"); }
    static QString codeProduitInactif() { return QStringLiteral("produit_inactif"); }
    static QString codeLotsIncoherents() { return QStringLiteral("lots_incoherents"); }
};

// One line of the draft as the review sees it.
struct LigneClotureInventaire {
    qint64 produitId = 0;
    QString produitNom;
    double stockTheorique = 0;
    std::optional<double> stockPhysique;
    std::optional<double> ecart;
    StatutLigneClotureInventaire statut = StatutLigneClotureInventaire::nonComptee;
    // Signed; 0 for a user who may not see values.
    double valeurEcart = 0;
    bool suiviLots = false;
    // The message of the first anomaly found on the line.
    std::optional<QString> message;

    bool estComptee() const { return stockPhysique.has_value(); }
};

// The review of a draft just before its closing: every line with its status, the figures
// and the anomalies. A snapshot: nothing holds the draft between it and the confirmation.
struct ClotureInventaire {
    qint64 inventaireId = 0;
    QString reference;
    QDateTime dateInventaire;
    // The draft's last change when it was read, to tell a review that has gone stale.
    QString dateModification;
    qint64 totalLignes = 0;
    qint64 lignesComptees = 0;
    qint64 lignesNonComptees = 0;
    qint64 conformes = 0;
    qint64 excedents = 0;
    qint64 manquants = 0;
    double valeurExcedents = 0;
    double valeurManquants = 0;
    double valeurNette = 0;
    bool valeursVisibles = false;
    QList<AnomalieClotureInventaire> anomalies;
    QList<LigneClotureInventaire> lignes;

    bool contientErreursBloquantes() const;
};

} // namespace zelvan
