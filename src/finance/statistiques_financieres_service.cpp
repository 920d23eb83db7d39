#include "finance/statistiques_financieres_service.h"

#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"

namespace zelvan {

namespace {

// The bounds of one table's date column, appended to its WHERE clause.
void bornes(QString& sql, QVariantList& arguments, const QString& colonne,
            const std::optional<QDateTime>& debut, const std::optional<QDateTime>& fin) {
    if (debut) {
        sql += QStringLiteral(" AND ") + colonne + QStringLiteral(" >= ?");
        arguments << DateIso::local(*debut);
    }
    if (fin) {
        sql += QStringLiteral(" AND ") + colonne + QStringLiteral(" <= ?");
        arguments << DateIso::local(*fin);
    }
}

} // namespace

StatistiquesFinancieresService::StatistiquesFinancieresService(DatabaseHelper& databaseHelper,
                                                               EnterpriseContextService& contexte)
    : m_databaseHelper(databaseHelper), m_contexte(contexte) {}

StatistiquesFinancieres
StatistiquesFinancieresService::recupererStatistiques(const std::optional<QDateTime>& dateDebut,
                                                      const std::optional<QDateTime>& dateFin) {
    auto db = m_databaseHelper.database();
    const EnterpriseContext contexte = m_contexte.exigerAvecExecutor(*db);
    const QVariantList ids{contexte.entrepriseId(), contexte.etablissementId()};
    StatistiquesFinancieres s;

    QString sql = QStringLiteral(
        "SELECT COALESCE(SUM(montantTotal), 0) AS ca, COALESCE(SUM(coutTotal), 0) AS cout, "
        "COALESCE(SUM(benefice), 0) AS benefice, COUNT(*) AS nombre FROM ventes_groupes "
        "WHERE entrepriseId = ? AND etablissementId = ? AND COALESCE(statut, 'VALIDE') = 'VALIDE'");
    QVariantList arguments = ids;
    bornes(sql, arguments, QStringLiteral("dateVente"), dateDebut, dateFin);
    if (const auto ventes = db->firstRow(sql, arguments)) {
        s.chiffreAffaires = ventes->value(QStringLiteral("ca")).toDouble();
        s.coutAchats = ventes->value(QStringLiteral("cout")).toDouble();
        s.beneficeBrut = ventes->value(QStringLiteral("benefice")).toDouble();
        s.nombreVentes = ventes->value(QStringLiteral("nombre")).toLongLong();
    }

    sql =
        QStringLiteral("SELECT COUNT(*) FROM achats_groupes WHERE entrepriseId = ? AND etablissementId = ?");
    arguments = ids;
    bornes(sql, arguments, QStringLiteral("dateAchat"), dateDebut, dateFin);
    s.nombreAchats = db->scalar(sql, arguments).value_or(0).toLongLong();

    sql = QStringLiteral("SELECT COALESCE(SUM(montant), 0) AS total, COUNT(*) AS nombre FROM depenses "
                         "WHERE entreprise_id = ? AND etablissement_id = ? AND statut = 'validee'");
    arguments = ids;
    bornes(sql, arguments, QStringLiteral("date_depense"), dateDebut, dateFin);
    if (const auto depenses = db->firstRow(sql, arguments)) {
        s.totalDepenses = depenses->value(QStringLiteral("total")).toDouble();
        s.nombreDepenses = depenses->value(QStringLiteral("nombre")).toLongLong();
    }
    s.beneficeNet = s.beneficeBrut - s.totalDepenses;
    return s;
}

} // namespace zelvan
