#pragma once

#include "payments/projection_financiere_entrante.h"

namespace zelvan {

// Supplier debts and their payments made on another device. Bills stay on the device that
// made them: a debt received from elsewhere is shown here and paid where its bill is. A
// payment the server cancels also cancels the settlement voucher that made it and takes its
// amount off the bill it paid.
class ProjectionDetteEntrante : public ProjectionFinanciereEntrante {
public:
    explicit ProjectionDetteEntrante(const Horloge& horloge);

protected:
    void apresAnnulationPaiement(DatabaseExecutor& transaction, qint64 paiementId, double montant,
                                 const QString& date, qint64 entrepriseId, qint64 etablissementId) override;
    void apresRetablissementPaiement(DatabaseExecutor& transaction, qint64 paiementId, double montant,
                                     qint64 entrepriseId, qint64 etablissementId) override;

private:
    // Moves the bill of the voucher that made the payment by `variation` of paid amount.
    static void corrigerBon(DatabaseExecutor& transaction, qint64 bonId, double variation,
                            const QString& date, qint64 entrepriseId, qint64 etablissementId);
};

} // namespace zelvan
