#pragma once

#include "cash/recu_caisse.h"

#include <QByteArray>

namespace zelvan {

struct EnterpriseContext;

// The cash receipt as an A4 voucher: the shop, the title by type, the receipt's rows, the
// amount between two rules, and the captions under which the cashier, the person who
// brought or took the money and the manager sign. A long value flows onto further pages.
// The texts follow the application's language setting at each call; stored texts are
// written as plain text.
class RecuCaissePdfService {
public:
    static constexpr double marge = 56.69;
    static constexpr double largeurLibelle = 135;

    QByteArray generer(const RecuCaisseComplet& complet, const EnterpriseContext& contexte) const;
};

} // namespace zelvan
