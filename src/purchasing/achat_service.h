#pragma once

#include "purchasing/achat_groupe.h"
#include "purchasing/detail_achat.h"

#include <QList>
#include <optional>

namespace zelvan {

class DatabaseHelper;
class EnterpriseContextService;

// The purchase readings of the home page, in the active enterprise and establishment.
// They check no permission: the home page guards its figures itself.
class AchatService {
public:
    AchatService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte);

    qint64 compterAchats();
    // Newest first by `dateAchat` (then `id`); at most `limite` records when given.
    QList<AchatGroupe> recupererAchatsGroupes(std::optional<int> limite = std::nullopt);
    // The lines of one record of the active context, by ascending `id`; none for a record
    // of another context.
    QList<DetailAchat> recupererDetailsAchat(qint64 achatGroupeId);

private:
    DatabaseHelper& m_db;
    EnterpriseContextService& m_contexte;
};

} // namespace zelvan
