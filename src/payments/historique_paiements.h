#pragma once

#include "payments/paiement_electronique.h"
#include "payments/remboursement_paiement.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace zelvan {

// The filters a load of the payment history was asked with.
struct FiltresHistoriquePaiements {
    std::optional<QString> mode;
    std::optional<QString> statut;
    QString recherche;
};

// One successful load of the payment history: the payments, every refund of the context
// grouped by payment reference (each group newest first, as loaded) and the filters that
// load used. The page shows it and the exports write it, so that a header always describes
// the rows under it.
struct HistoriquePaiements {
    QList<PaiementElectronique> paiements;
    QHash<QString, QList<RemboursementPaiement>> remboursements;
    FiltresHistoriquePaiements filtres;

    // Groups `remboursements` by their payment reference, keeping their order.
    static HistoriquePaiements regrouper(QList<PaiementElectronique> paiements,
                                         const QList<RemboursementPaiement>& remboursements,
                                         FiltresHistoriquePaiements filtres);

    QList<RemboursementPaiement> remboursementsDe(const QString& reference) const {
        return remboursements.value(reference);
    }
    // The sum of the payment's refunds that went through ("reussi"); 0 without any.
    double totalRembourse(const QString& reference) const;
    // What may still go back to the customer: the amount less the refunded total.
    double resteRemboursable(const PaiementElectronique& paiement) const {
        return paiement.montant - totalRembourse(paiement.reference);
    }
    // The sum of every listed amount, whatever its status.
    double montantAffiche() const;
    // The sum of the refunded totals of the listed payments.
    double montantRembourse() const;
    // "Recherche : …", "Mode : …", "Statut : …" joined by " · ", each only when set;
    // "Tous les paiements affichés" without any.
    QString resumeFiltres(bool francais) const;
};

// How the payment history and its exports write amounts, dates and statuses.
struct AffichageHistoriquePaiements {
    // Rounded to a whole number (halves away from zero), digits grouped by three with a
    // space, then " FCFA": 1 234 568 FCFA.
    static QString montant(double valeur);
    // dd/MM/yyyy HH:mm in local time; empty for an invalid date.
    static QString date(const QDateTime& instant);
    // The six labels; any other value reads as pending.
    static QString libelleStatut(const QString& statut, bool francais);
};

} // namespace zelvan
