#pragma once

#include "core/crochet_securite_entreprise.h"

#include <QString>
#include <functional>

namespace zelvan {

class Horloge;
class OutboxWriter;

// The principal device's author of the enterprise's security: for each account whose security
// changed it enqueues, inside the writing transaction, one "enterpriseSecurity" snapshot read
// from the local rows (account, role and its permissions, establishments), expecting the last
// security revision the server acknowledged. The outbox writes it only in a synchronised mode,
// so a local shop enqueues nothing. The root plugs it into the security services' hook only on
// the principal device: nothing else produces this event.
class ProducteurSecuriteEntreprise final : public ObservateurSecuriteEntreprise {
public:
    // `principal`: whether this installation is the principal device now (a cheap read: it is
    // asked inside business transactions).
    ProducteurSecuriteEntreprise(OutboxWriter& outbox, const Horloge& horloge,
                                 std::function<bool()> principal);

    void securiteModifiee(DatabaseExecutor& transaction, qint64 entrepriseId, qint64 etablissementId,
                          const QList<qint64>& utilisateurIds) override;

private:
    OutboxWriter& m_outbox;
    const Horloge& m_horloge;
    std::function<bool()> m_principal;
};

} // namespace zelvan
