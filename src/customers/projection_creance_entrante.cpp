/*
 * Configures the shared financial projection for receivables and adds no logic of its own.
 */
#include "customers/projection_creance_entrante.h"

namespace zelvan {

// The tables and the linking column are passed as plain text, so the compiler cannot catch a name
// that differs from the schema.
ProjectionCreanceEntrante::ProjectionCreanceEntrante(const Horloge& horloge)
    : ProjectionFinanciereEntrante(
          TablesCompteFinancier{
              .typeEntite = QStringLiteral("receivableAggregate"),
              .tableCompte = QStringLiteral("creances_clients"),
              .tablePaiement = QStringLiteral("paiements_creances"),
              .colonneCompte = QStringLiteral("creanceId"),
              .tableOrigine = QStringLiteral("ventes_groupes"),
              .tableTiers = QStringLiteral("clients"),
              .dette = false,
          },
          horloge) {}

} // namespace zelvan
