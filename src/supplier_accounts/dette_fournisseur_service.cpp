#include "supplier_accounts/dette_fournisseur_service.h"

#include "core/database_helper.h"
#include "core/permission_authorizer.h"

namespace zelvan {

DetteFournisseurService::DetteFournisseurService(DatabaseHelper& databaseHelper,
                                                 PermissionAuthorizer& autorisations)
    : m_databaseHelper(databaseHelper), m_autorisations(autorisations) {}

QList<DetteFournisseur> DetteFournisseurService::listerDettes(qint64 entrepriseId,
                                                              std::optional<qint64> etablissementId) {
    m_autorisations.exiger(QStringLiteral("dettes_fournisseurs.voir"));
    QString sql = QStringLiteral("SELECT * FROM dettes_fournisseurs WHERE entrepriseId = ? AND ");
    QVariantList arguments{entrepriseId};
    if (etablissementId) {
        sql += QStringLiteral("etablissementId = ?");
        arguments << *etablissementId;
    } else {
        sql += QStringLiteral("etablissementId IS NULL");
    }
    sql += QStringLiteral(" ORDER BY dateCreation DESC, id DESC");
    auto db = m_databaseHelper.database();
    QList<DetteFournisseur> dettes;
    for (const auto& ligne : db->rawQuery(sql, arguments))
        dettes << DetteFournisseur::fromMap(ligne);
    return dettes;
}

} // namespace zelvan
