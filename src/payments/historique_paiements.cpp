/*
 * Groups one load of payments and refunds into a single value, derives totals from it and writes
 * its amounts, dates, statuses and filters as text. The grouping by payment reference done in
 * regrouper lets a payment's refunds be found by key instead of by a search through the full
 * refund list. The totals are computed again at each call, so they follow the lists as they stand.
 */
#include "payments/historique_paiements.h"

#include "payments/modes_paiement.h"
#include "payments/statuts_paiement.h"

#include <QStringList>
#include <cmath>

namespace zelvan {

HistoriquePaiements HistoriquePaiements::regrouper(QList<PaiementElectronique> paiements,
                                                   const QList<RemboursementPaiement>& remboursements,
                                                   FiltresHistoriquePaiements filtres) {
    HistoriquePaiements h;
    h.paiements = std::move(paiements);
    h.filtres = std::move(filtres);
    // A payment without refunds gets no entry here, so lookups must accept a missing key.
    for (const RemboursementPaiement& r : remboursements)
        h.remboursements[r.paiementReference].append(r);
    return h;
}

double HistoriquePaiements::totalRembourse(const QString& reference) const {
    double total = 0.0;
    const auto it = remboursements.constFind(reference);
    if (it == remboursements.cend())
        return total;
    for (const RemboursementPaiement& r : *it) {
        // A refund in any other status has given nothing back yet as far as the totals go.
        if (r.statut == StatutsPaiement::reussi)
            total += r.montant;
    }
    return total;
}

double HistoriquePaiements::montantAffiche() const {
    double total = 0.0;
    for (const PaiementElectronique& p : paiements)
        total += p.montant;
    return total;
}

double HistoriquePaiements::montantRembourse() const {
    double total = 0.0;
    // Starts from the listed payments and not from the hash, which may also hold refunds of
    // payments that the filters left out.
    for (const PaiementElectronique& p : paiements)
        total += totalRembourse(p.reference);
    return total;
}

QString HistoriquePaiements::resumeFiltres(bool francais) const {
    QStringList morceaux;
    const QString recherche = filtres.recherche.trimmed();
    if (!recherche.isEmpty())
        morceaux << (francais ? QStringLiteral("Recherche : ") : QStringLiteral("Search: ")) + recherche;
    if (filtres.mode && !filtres.mode->trimmed().isEmpty())
        morceaux << (francais ? QStringLiteral("Mode : ") : QStringLiteral("Method: ")) +
                        ModesPaiement::libelle(*filtres.mode);
    if (filtres.statut && !filtres.statut->trimmed().isEmpty())
        morceaux << (francais ? QStringLiteral("Statut : ") : QStringLiteral("Status: ")) +
                        AffichageHistoriquePaiements::libelleStatut(*filtres.statut, francais);
    if (morceaux.isEmpty())
        return francais ? QStringLiteral("Tous les paiements affichés")
                        : QStringLiteral("All displayed payments");
    return morceaux.join(QStringLiteral(" · "));
}

QString AffichageHistoriquePaiements::montant(double valeur) {
    // Infinity and NaN are written as 0, since neither has digits to group.
    const double arrondi = std::isfinite(valeur) ? std::round(valeur) : 0.0;
    QString chiffres = QString::number(std::fabs(arrondi), 'f', 0);
    // Works from the right so that the positions still to visit do not move: 1234567 gets a space
    // at 4, then at 1, and becomes 1 234 567. Stopping at 0 keeps 123 free of a leading space.
    for (qsizetype i = chiffres.size() - 3; i > 0; i -= 3)
        chiffres.insert(i, QLatin1Char(' '));
    // The sign comes after the grouping, which would otherwise count it as a digit.
    if (arrondi < 0)
        chiffres.prepend(QLatin1Char('-'));
    return chiffres + QStringLiteral(" FCFA");
}

QString AffichageHistoriquePaiements::date(const QDateTime& instant) {
    if (!instant.isValid())
        return {};
    return instant.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString AffichageHistoriquePaiements::libelleStatut(const QString& statut, bool francais) {
    if (!StatutsPaiement::tous().contains(statut))
        return StatutsPaiement::libelle(StatutsPaiement::enAttente, francais);
    return StatutsPaiement::libelle(statut, francais);
}

} // namespace zelvan
