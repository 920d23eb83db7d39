#pragma once

#include "core/database_executor.h"
#include "stock/filtres_mouvements_stock.h"
#include "stock/mouvement_stock.h"

#include <QList>
#include <optional>

namespace zelvan {

class DatabaseHelper;
class EnterpriseContextService;
class Horloge;
class PermissionAuthorizer;

// The stock journal: validates and inserts one movement inside a writer's transaction, and
// lists the journal of the active enterprise and establishment.
class MouvementStockService {
public:
    static QString permissionLecture() { return QStringLiteral("mouvements.voir"); }

    // `horloge` gives the present of the periods when the filters name none.
    MouvementStockService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                          PermissionAuthorizer& autorisations, Horloge& horloge);

    // Inside the caller's transaction, in the active context. Checks no permission: the
    // writer holds its own. An invalid movement raises ArgumentInvalideError naming the
    // field, so that the writer's whole transaction is rolled back.
    MouvementStock insererMouvementDansTransaction(DatabaseExecutor& transaction,
                                                   const MouvementStock& mouvement);
    // The same for a given pair; the movement is validated before the pair ("Le contexte du
    // mouvement est invalide." for an id below 1).
    MouvementStock insererMouvementDansTransactionPourContexte(DatabaseExecutor& transaction,
                                                               const MouvementStock& mouvement,
                                                               qint64 entrepriseId, qint64 etablissementId);

    // The whole journal of the active context, newest first (`dateMouvement`, then `id`).
    // Requires "mouvements.voir" before any read.
    QList<MouvementStock> recupererMouvements();
    // One page of at most `taille` movements in the same order, starting strictly after
    // `apres`, with the filters applied by the database. Requires "mouvements.voir".
    PageMouvementsStock
    recupererPageMouvements(const FiltresMouvementsStock& filtres, int taille = 50,
                            const std::optional<CurseurMouvementStock>& apres = std::nullopt);

    // How many movements of the active context pass the filters (every page together).
    // Requires "mouvements.voir".
    qint64 compterMouvements(const FiltresMouvementsStock& filtres);

    // Throws ArgumentInvalideError on the first broken rule.
    static void validerMouvement(const MouvementStock& mouvement);

private:
    QList<MouvementStock> lire(const FiltresMouvementsStock& filtres, std::optional<int> limite,
                               const std::optional<CurseurMouvementStock>& apres);

    DatabaseHelper& m_db;
    EnterpriseContextService& m_contexte;
    PermissionAuthorizer& m_autorisations;
    Horloge& m_horloge;
};

} // namespace zelvan
