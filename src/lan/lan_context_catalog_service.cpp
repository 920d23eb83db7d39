/*
 * Checks a device's approved establishment ids against the active rows of the database and turns
 * the match into a catalogue. One query fetches both levels, the number of establishments found is
 * compared with the approval, and the catalogue constructor makes the final checks. The answer is
 * all or nothing: one approved establishment that is inactive or belongs to another enterprise
 * refuses the whole load.
 */
#include "lan/lan_context_catalog_service.h"

#include "core/database_helper.h"
#include "lan/lan_security_exception.h"

#include <algorithm>

namespace zelvan {

LanContextCatalog LanContextCatalogService::load(const QString& serverId,
                                                 const LanAuthenticatedDevice& device) {
    if (device.establishmentIds.isEmpty())
        throw LanSecurityException(QStringLiteral("Contexte entreprise non autorisé."));
    QList<qint64> ids(device.establishmentIds.cbegin(), device.establishmentIds.cend());
    std::sort(ids.begin(), ids.end());

    // One statement reads the enterprise and its establishments, so both come from the same
    // state of the file without holding a transaction on the shop's database.
    QStringList marques;
    QVariantList arguments;
    for (qint64 id : ids) {
        marques << QStringLiteral("?");
        arguments << id;
    }
    // Bound last because the id marks stand in the ON clause, ahead of the WHERE. Approved ids 7
    // and 3 give "?,?" and bind 3, 7, then the enterprise.
    arguments << device.entrepriseId;
    const SqlRows lignes = m_database.database()->rawQuery(
        QStringLiteral(
            "SELECT e.uuid AS entrepriseUuid, e.nomCommercial, e.raisonSociale, t.id, t.uuid, t.code, "
            "t.nom FROM entreprises e LEFT JOIN etablissements t ON t.entrepriseId = e.id "
            "AND t.actif = 1 AND t.id IN (%1) WHERE e.id = ? AND e.actif = 1 ORDER BY t.uuid")
            .arg(marques.join(QLatin1Char(','))),
        arguments);
    if (lignes.isEmpty())
        throw LanSecurityException(QStringLiteral("Contexte entreprise non autorisé."));

    QList<LanEstablishmentContext> establishments;
    for (const auto& ligne : lignes) {
        // The LEFT JOIN keeps one row with null establishment columns when the enterprise is
        // active but no id matches. Skipping it leaves an empty list, so the establishment refusal
        // is thrown, not the enterprise one.
        if (ligne.value(QStringLiteral("id")).isNull())
            continue;
        establishments << LanEstablishmentContext{
            ligne.value(QStringLiteral("id")).toLongLong(), ligne.value(QStringLiteral("uuid")).toString(),
            ligne.value(QStringLiteral("code")).toString(), ligne.value(QStringLiteral("nom")).toString()};
    }
    if (establishments.size() != ids.size())
        throw LanSecurityException(QStringLiteral("Contexte établissement non autorisé."));

    const SqlRow& premiere = lignes.first();
    // A blank nomCommercial falls back to raisonSociale; if both are blank, the constructor
    // refuses the catalogue.
    QString nom = premiere.value(QStringLiteral("nomCommercial")).toString();
    if (nom.trimmed().isEmpty())
        nom = premiere.value(QStringLiteral("raisonSociale")).toString();
    return LanContextCatalog(serverId, device.deviceId, device.entrepriseId,
                             premiere.value(QStringLiteral("entrepriseUuid")).toString(), nom,
                             std::move(establishments));
}

} // namespace zelvan
