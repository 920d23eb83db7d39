#include "sales/vente_service.h"

#include "core/database_helper.h"
#include "core/enterprise_context_service.h"

namespace zelvan {

VenteService::VenteService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte)
    : m_databaseHelper(databaseHelper), m_contexte(contexte)
{
}

qint64 VenteService::compterVentes()
{
    auto db = m_databaseHelper.database();
    const EnterpriseContext contexte = m_contexte.exigerAvecExecutor(*db);
    return db
        ->scalar(QStringLiteral("SELECT COUNT(*) FROM ventes_groupes WHERE entrepriseId = ? AND etablissementId = ? "
                                "AND COALESCE(statut, 'VALIDE') != 'ANNULEE'"),
                 {contexte.entrepriseId(), contexte.etablissementId()})
        .value_or(0)
        .toLongLong();
}

QList<VenteGroupe> VenteService::recupererHistoriqueVentes(std::optional<int> limite)
{
    auto db = m_databaseHelper.database();
    const EnterpriseContext contexte = m_contexte.exigerAvecExecutor(*db);
    QString sql = QStringLiteral("SELECT * FROM ventes_groupes WHERE entrepriseId = ? AND etablissementId = ? "
                                 "ORDER BY dateVente DESC, id DESC");
    QVariantList arguments{contexte.entrepriseId(), contexte.etablissementId()};
    if (limite) {
        sql += QStringLiteral(" LIMIT ?");
        arguments << qMax(0, *limite);
    }
    QList<VenteGroupe> ventes;
    for (const auto& ligne : db->rawQuery(sql, arguments))
        ventes << VenteGroupe::fromMap(ligne);
    return ventes;
}

QList<DetailVente> VenteService::recupererDetailsVente(qint64 venteId)
{
    auto db = m_databaseHelper.database();
    const EnterpriseContext contexte = m_contexte.exigerAvecExecutor(*db);
    QList<DetailVente> details;
    for (const auto& ligne : db->rawQuery(
             QStringLiteral("SELECT d.*, p.suiviLots AS suiviLots FROM details_ventes d "
                            "INNER JOIN ventes_groupes v ON v.id = d.venteId "
                            "LEFT JOIN produits p ON p.id = d.produitId "
                            "WHERE d.venteId = ? AND v.entrepriseId = ? AND v.etablissementId = ? ORDER BY d.id ASC"),
             {venteId, contexte.entrepriseId(), contexte.etablissementId()}))
        details << DetailVente::fromMap(ligne);
    return details;
}

} // namespace zelvan
