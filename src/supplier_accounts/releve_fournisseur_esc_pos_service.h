#pragma once

#include "supplier_accounts/releve_fournisseur.h"

#include <QByteArray>

namespace zelvan {

struct EnterpriseContext;

// A supplier's account statement as a thermal ticket of 58 or 80 mm in code page 850: the
// shop, the title, the supplier and the period, the opening balance, two lines per
// operation, the totals and the open debts. Amounts carry two decimals and no currency;
// every text goes through the codec, so a stored text never sends a printer command.
class ReleveFournisseurEscPosService {
public:
    QByteArray generer(const EnterpriseContext& contexte, bool couperPapier, int largeurPapierMm,
                       const ReleveCompteFournisseur& releve) const;

    // Beyond this many lines the ticket warns that it is long (and the page asks first).
    static constexpr int lignesLongues = 100;
};

} // namespace zelvan
