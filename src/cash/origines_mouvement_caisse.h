#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace zelvan {

// Where a cash movement comes from (`mouvements_caisse.origine`).
class OriginesMouvementCaisse {
public:
    static inline const QString vente = QStringLiteral("VENTE");
    static inline const QString achat = QStringLiteral("ACHAT");
    static inline const QString depense = QStringLiteral("DEPENSE");
    static inline const QString recette = QStringLiteral("RECETTE");
    static inline const QString ouverture = QStringLiteral("OUVERTURE");
    static inline const QString fermeture = QStringLiteral("FERMETURE");
    static inline const QString depot = QStringLiteral("DEPOT");
    static inline const QString retrait = QStringLiteral("RETRAIT");
    static inline const QString ajustement = QStringLiteral("AJUSTEMENT");
    static inline const QString remboursementClient = QStringLiteral("REMBOURSEMENT_CLIENT");
    static inline const QString remboursementFournisseur = QStringLiteral("REMBOURSEMENT_FOURNISSEUR");
    static inline const QString transfert = QStringLiteral("TRANSFERT");
    static inline const QString manuel = QStringLiteral("MANUEL");
    static inline const QString recuCaisse = QStringLiteral("RECU_CAISSE");
    static inline const QString autre = QStringLiteral("AUTRE");

    // The fourteen codes ("AUTRE" apart).
    static const QStringList& codes();
    // Trimmed and upper-cased (accents kept); a code gives itself, "DÉPENSE" and "DÉPÔT"
    // their codes, any other text itself upper-cased, blank "AUTRE".
    static QString normaliser(const QString& origine);
    // The label of the session detail page; an origin without one shows its stored text.
    static QString libelle(const QString& origine, bool francais);
};

} // namespace zelvan
