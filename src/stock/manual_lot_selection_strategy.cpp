/*
 * Turns a cashier's lot picks for one sale line into checked consumptions, in two passes. The
 * first looks at the picks alone: their quantities, repeated lots, and their sum against the
 * quantity sold, so a malformed choice is refused before the lots are queried. The second reads
 * the picked lots in one statement and tests each against its computed status and its stock. The
 * first refusal raises a LotException and ends the call, so a returned list covers every pick, in
 * the order given.
 */
#include "stock/manual_lot_selection_strategy.h"

#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/sql_liste.h"
#include "stock/lot.h"
#include "stock/lot_exception.h"
#include "stock/statuts_lot.h"
#include "stock/texte_quantite_lot.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <cmath>

namespace zelvan {

namespace {
// Absorbs floating-point noise in the comparisons below; it is far smaller than the half-unit
// step, so it cannot hide a real difference.
constexpr double tolerance = 1e-6;

// Twice the quantity is a whole number: the lot's decimal and its twin can move together.
bool surGrilleDemiUnite(double quantite) {
    // 1.5 doubles to 3.0 and passes, 0.3 doubles to 0.6 and fails. The finite test is needed
    // because infinity equals its own floor.
    const double double2 = quantite * 2.0;
    return std::isfinite(double2) && double2 == std::floor(double2);
}
} // namespace

QString ManualLotSelectionStrategy::messageQuantiteHorsDemiUnite() {
    return QStringLiteral("Une quantité de lot doit être un multiple de 0,5.");
}

ManualLotSelectionStrategy::ManualLotSelectionStrategy(EnterpriseContextService& contextService,
                                                       const Horloge& horloge)
    : m_contextService(contextService), m_horloge(horloge) {}

ManualLotSelectionStrategy::ManualLotSelectionStrategy(EnterpriseContextService& contextService,
                                                       std::pair<qint64, qint64> contexte,
                                                       const Horloge& horloge)
    : m_contextService(contextService), m_contexte(contexte), m_horloge(horloge) {}

QList<LotConsomme> ManualLotSelectionStrategy::selectionnerLots(DatabaseExecutor& executor, qint64 produitId,
                                                                const QString& produitNom,
                                                                const QList<LotConsomme>& lotsSelectionnes,
                                                                double quantite) {
    if (lotsSelectionnes.isEmpty()) {
        throw LotException(QStringLiteral("Sélectionnez au moins un lot."));
    }
    QSet<qint64> vus;
    QList<qint64> ids;
    double somme = 0.0;
    for (const LotConsomme& choix : lotsSelectionnes) {
        // Written as a negation so that NaN is refused along with zero and negative quantities.
        if (!(choix.quantite > 0)) {
            throw LotException(QStringLiteral("Une quantité de lot est invalide."));
        }
        // A lot keeps its quantity and its half-unit twin: 0,3 would set them apart.
        if (!surGrilleDemiUnite(choix.quantite)) {
            throw LotException(messageQuantiteHorsDemiUnite());
        }
        // Each pick is compared with the stock on its own: two picks of 3 from a lot holding 5
        // would both pass, though together they take 6.
        if (vus.contains(choix.lotId)) {
            throw LotException(QStringLiteral("Un même lot ne peut être sélectionné deux fois."));
        }
        vus.insert(choix.lotId);
        ids.append(choix.lotId);
        somme += choix.quantite;
    }
    if (std::abs(somme - quantite) > tolerance) {
        throw LotException(
            QStringLiteral("La somme des lots sélectionnés ne correspond plus à la quantité vendue pour ") +
            produitNom + QStringLiteral("."));
    }

    // Read once, so that every lot of the line is judged at the same moment.
    const QDateTime maintenant = m_horloge.maintenant();
    const auto [entrepriseId, etablissementId] =
        m_contexte ? *m_contexte : m_contextService.exigerIdsAvecExecutor(executor);
    // One placeholder per distinct id; the ids themselves are bound.
    const SqlRows lignes = executor.rawQuery(
        QStringLiteral("SELECT * FROM lots WHERE produitId = ? AND entrepriseId = ? AND etablissementId = ? "
                       "AND id IN (%1)")
            .arg(marqueursIn(ids.size())),
        QVariantList{produitId, entrepriseId, etablissementId} + valeursIn(ids));
    // Indexed by id because the SELECT sets no order; the loop below then follows the order of the
    // picks.
    QHash<qint64, Lot> trouves;
    for (const SqlRow& ligne : lignes) {
        const Lot lot = Lot::fromMap(ligne);
        trouves.insert(lot.id.value_or(0), lot);
    }

    QList<LotConsomme> resultat;
    for (const LotConsomme& choix : lotsSelectionnes) {
        const auto it = trouves.constFind(choix.lotId);
        // A lot of another product or another pair is filtered out by the query, so it gets the
        // same refusal as a deleted one.
        if (it == trouves.cend()) {
            throw LotException(QStringLiteral("Un lot sélectionné n’existe plus. Recommencez la sélection."));
        }
        const Lot& lot = it.value();
        // Computed from the date and quantity rather than taken from the stored `statut`, which
        // may predate the lot's expiry.
        const QString statut = StatutsLot::calculer(lot.datePeremption, lot.quantiteDisponible, maintenant);
        if (statut == QLatin1String("expire")) {
            throw LotException(QStringLiteral("Le lot ") + lot.numeroLot + QStringLiteral(" est expiré."));
        }
        if (statut == QLatin1String("epuise") || !(lot.quantiteDisponible > 0)) {
            throw LotException(QStringLiteral("Le lot ") + lot.numeroLot + QStringLiteral(" est épuisé."));
        }
        if (choix.quantite > lot.quantiteDisponible + tolerance) {
            throw LotException(QStringLiteral("La quantité disponible du lot ") + lot.numeroLot +
                               QStringLiteral(" a changé (disponible : ") +
                               texteDecimal(lot.quantiteDisponible) + QStringLiteral(")."));
        }
        // The number and expiry date come from the stored row, whatever the pick carried.
        resultat.append(
            LotConsomme{choix.lotId, choix.quantite, lot.numeroLot.trimmed(), lot.datePeremption});
    }
    return resultat;
}

} // namespace zelvan
