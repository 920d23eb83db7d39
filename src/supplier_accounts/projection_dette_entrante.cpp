/*
 * Describes the supplier debt tables to the generic incoming projection and carries a payment's
 * cancellation or restoration over to the local settlement voucher and bill. Both hooks take the
 * same path: find the voucher linked to the payment, switch its status, then move the bill's
 * amounts through `corrigerBon`. They work on the executor they are given, so voucher and bill
 * change within the caller's transaction.
 */
#include "supplier_accounts/projection_dette_entrante.h"

#include <QDateTime>

namespace zelvan {

// Designated initialisers must follow the declaration order of TablesCompteFinancier, so a field
// cannot be moved here alone.
ProjectionDetteEntrante::ProjectionDetteEntrante(const Horloge& horloge)
    : ProjectionFinanciereEntrante(
          TablesCompteFinancier{
              .typeEntite = QStringLiteral("payableAggregate"),
              .tableCompte = QStringLiteral("dettes_fournisseurs"),
              .tablePaiement = QStringLiteral("paiements_dettes_fournisseurs"),
              .colonneCompte = QStringLiteral("detteFournisseurId"),
              .tableOrigine = QStringLiteral("achats_groupes"),
              .tableTiers = QStringLiteral("fournisseurs"),
              .dette = true,
          },
          horloge) {}

// In an UPDATE the right-hand sides see the row as it was, so the CASE tests the old amounts plus
// the change, not the columns just assigned. With 100 paid and 0 left, a variation of -40 gives 60
// paid, 40 left and PARTIELLEMENT_PAYE; -100 gives NON_PAYE. The 0.000001 margin absorbs the
// rounding residue of doubles.
void ProjectionDetteEntrante::corrigerBon(DatabaseExecutor& transaction, qint64 bonId, double variation,
                                          const QString& date, qint64 entrepriseId, qint64 etablissementId) {
    // ?1 the change of the paid amount, ?2 the stamp, ?3–?5 the bill and its pair. The state
    // follows the amounts as the voucher's validation sets it.
    transaction.rawUpdate(
        QStringLiteral("UPDATE bons_achat_fournisseurs SET montantPaye = MAX(montantPaye + ?1, 0), "
                       "montantRestant = MAX(montantRestant - ?1, 0), etatReglement = CASE "
                       "WHEN montantRestant - ?1 <= 0.000001 THEN 'PAYE' "
                       "WHEN montantPaye + ?1 > 0.000001 THEN 'PARTIELLEMENT_PAYE' ELSE 'NON_PAYE' END, "
                       "updatedAt = ?2 WHERE id = ?3 AND entrepriseId = ?4 AND etablissementId = ?5"),
        {variation, date, bonId, entrepriseId, etablissementId});
}

void ProjectionDetteEntrante::apresAnnulationPaiement(DatabaseExecutor& transaction, qint64 paiementId,
                                                      double montant, const QString& date,
                                                      qint64 entrepriseId, qint64 etablissementId) {
    // Matching only a VALIDE voucher makes a repeated cancellation harmless: the second call finds
    // nothing and does not take the amount off the bill twice.
    const auto reglement = transaction.firstRow(
        QStringLiteral(
            "SELECT id, bonAchatFournisseurId FROM reglements_fournisseurs WHERE paiementDetteId = ? AND "
            "entrepriseId = ? AND etablissementId = ? AND statut = 'VALIDE'"),
        {paiementId, entrepriseId, etablissementId});
    if (!reglement)
        return;
    // An empty date falls back to the current UTC time; the voucher and the bill then share this
    // one stamp.
    const QString horodatage =
        date.isEmpty() ? QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) : date;
    transaction.rawUpdate(
        QStringLiteral("UPDATE reglements_fournisseurs SET statut = 'ANNULE', updatedAt = ? WHERE id = ?"),
        {horodatage, reglement->value(QStringLiteral("id"))});
    corrigerBon(transaction, reglement->value(QStringLiteral("bonAchatFournisseurId")).toLongLong(), -montant,
                horodatage, entrepriseId, etablissementId);
}

void ProjectionDetteEntrante::apresRetablissementPaiement(DatabaseExecutor& transaction, qint64 paiementId,
                                                          double montant, qint64 entrepriseId,
                                                          qint64 etablissementId) {
    // The mirror of the cancellation: only an ANNULE voucher qualifies, so restoring a payment
    // twice adds its amount to the bill once.
    const auto reglement = transaction.firstRow(
        QStringLiteral(
            "SELECT id, bonAchatFournisseurId FROM reglements_fournisseurs WHERE paiementDetteId = ? AND "
            "entrepriseId = ? AND etablissementId = ? AND statut = 'ANNULE'"),
        {paiementId, entrepriseId, etablissementId});
    if (!reglement)
        return;
    const QString horodatage = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    transaction.rawUpdate(
        QStringLiteral("UPDATE reglements_fournisseurs SET statut = 'VALIDE', updatedAt = ? WHERE id = ?"),
        {horodatage, reglement->value(QStringLiteral("id"))});
    // The amount goes in positive here, which undoes the negative variation of the cancellation.
    corrigerBon(transaction, reglement->value(QStringLiteral("bonAchatFournisseurId")).toLongLong(), montant,
                horodatage, entrepriseId, etablissementId);
}

} // namespace zelvan
