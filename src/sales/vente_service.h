#pragma once

#include "sales/detail_vente.h"
#include "sales/vente_groupe.h"

#include <QList>
#include <optional>

namespace zelvan {

class DatabaseHelper;
class EnterpriseContextService;

// The sales of the active enterprise and establishment. For now it answers the reads of
// the home page: the count, the newest headers and the lines of one sale.
class VenteService {
public:
    VenteService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte);

    // Sales of the active context that are not cancelled (a NULL status counts as valid).
    qint64 compterVentes();
    // Headers of the active context, newest first, cancelled ones included; at most `limite`
    // when one is given.
    QList<VenteGroupe> recupererHistoriqueVentes(std::optional<int> limite = std::nullopt);
    // The lines of a sale whose header belongs to the active context, in their order.
    QList<DetailVente> recupererDetailsVente(qint64 venteId);

private:
    DatabaseHelper& m_databaseHelper;
    EnterpriseContextService& m_contexte;
};

} // namespace zelvan
