#include "purchasing/achat_service.h"

#include "core/database_helper.h"
#include "core/enterprise_context_service.h"

#include <algorithm>

namespace zelvan {

AchatService::AchatService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte)
    : m_db(databaseHelper), m_contexte(contexte) {}

qint64 AchatService::compterAchats() {
    const auto connexion = m_db.database();
    // Only the pair is needed: the short resolution, one read when the keys hold it.
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*connexion);
    return connexion
        ->scalar(QStringLiteral(
                     "SELECT COUNT(*) FROM achats_groupes WHERE entrepriseId = ? AND etablissementId = ?"),
                 {entrepriseId, etablissementId})
        .value_or(0)
        .toLongLong();
}

QList<AchatGroupe> AchatService::recupererAchatsGroupes(std::optional<int> limite) {
    static const QString tous = QStringLiteral(
        "SELECT id, dateAchat, montantTotal, nombreArticles, fournisseurNom, reference FROM achats_groupes "
        "WHERE entrepriseId = ? AND etablissementId = ? ORDER BY dateAchat DESC, id DESC");
    static const QString plusRecents = tous + QStringLiteral(" LIMIT ?");
    const auto connexion = m_db.database();
    // The home page reads the newest purchases at every visit: the pair is resolved once
    // per state of the data, not once per read.
    return m_contexte.lireAvecIds(*connexion, [&](qint64 entrepriseId, qint64 etablissementId) {
        QVariantList arguments{entrepriseId, etablissementId};
        // Read by position, without a map per row; the values as AchatGroupe::fromMap reads them.
        QList<AchatGroupe> achats;
        if (limite) {
            arguments << std::max(0, *limite);
            achats.reserve(std::clamp(*limite, 0, 100));
        }
        connexion->rawQueryEach(limite ? plusRecents : tous, arguments, [&](const SqlRowView& ligne) {
            const auto decimal = [&](int c) {
                bool ok = false;
                const double d = ligne.value(c).toDouble(&ok);
                return ligne.isNull(c) || !ok ? 0.0 : d;
            };
            AchatGroupe a;
            a.id = ligne.isNull(0) ? std::nullopt : std::optional<qint64>(ligne.integer(0));
            a.dateAchat = ligne.isNull(1) ? QString() : ligne.text(1);
            a.montantTotal = decimal(2);
            a.nombreArticles = decimal(3);
            a.fournisseurNom = ligne.isNull(4) ? std::nullopt : std::optional<QString>(ligne.text(4));
            a.reference = ligne.isNull(5) ? QString() : ligne.text(5);
            achats << std::move(a);
        });
        return achats;
    });
}

QList<DetailAchat> AchatService::recupererDetailsAchat(qint64 achatGroupeId) {
    const auto connexion = m_db.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*connexion);
    QList<DetailAchat> details;
    for (const auto& ligne : connexion->rawQuery(
             QStringLiteral(
                 "SELECT d.id, d.achatGroupeId, d.produitId, d.nomProduit, d.quantite, "
                 "d.prixAchatUnitaire, d.sousTotal, COALESCE(p.imagePath, p.image, '') AS imagePath "
                 "FROM details_achats d JOIN achats_groupes a ON a.id = d.achatGroupeId "
                 "LEFT JOIN produits p ON p.id = d.produitId "
                 "WHERE d.achatGroupeId = ? AND a.entrepriseId = ? AND a.etablissementId = ? "
                 "ORDER BY d.id ASC"),
             {achatGroupeId, entrepriseId, etablissementId}))
        details << DetailAchat::fromMap(ligne);
    return details;
}

} // namespace zelvan
