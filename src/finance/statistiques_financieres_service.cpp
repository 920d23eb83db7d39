/*
 * Computes a period's summary with three aggregate statements: sales, then purchases, then
 * expenses. Both public overloads only turn their dates into text bounds with the matching
 * operators and hand them to one shared reader, which adds the bounds to each statement.
 * Everything is limited to the active enterprise and establishment, and the net profit is worked
 * out last from the sales and the expenses.
 */
#include "finance/statistiques_financieres_service.h"

#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/etapes_lecture.h"

namespace zelvan {

namespace {

double lireMontant(const QVariant& v) {
    return v.isNull() ? 0.0 : v.toDouble();
}

qint64 lireNombre(const QVariant& v) {
    return v.isNull() ? 0 : v.toLongLong();
}

} // namespace

StatistiquesFinancieresService::StatistiquesFinancieresService(DatabaseHelper& databaseHelper,
                                                               EnterpriseContextService& contexte)
    : m_databaseHelper(databaseHelper), m_contexte(contexte) {}

StatistiquesFinancieres
StatistiquesFinancieresService::recupererStatistiques(const std::optional<QDateTime>& dateDebut,
                                                      const std::optional<QDateTime>& dateFin) {
    Bornes b;
    if (dateDebut) {
        b.debut = DateIso::local(*dateDebut);
        b.operateurDebut = QStringLiteral(" >= ?");
    }
    if (dateFin) {
        b.fin = DateIso::local(*dateFin);
        b.operateurFin = QStringLiteral(" <= ?");
    }
    return lire(b, nullptr);
}

// The end is excluded: for a single day the bounds are its midnight and the next one, so a sale
// dated exactly at the second midnight belongs to the following day alone.
StatistiquesFinancieres StatistiquesFinancieresService::recupererStatistiques(const PlageFinanciere& plage,
                                                                              EtapesLecture* etapes) {
    return lire({DateIso::local(plage.debut), QStringLiteral(" >= ?"), DateIso::local(plage.finExclusive),
                 QStringLiteral(" < ?")},
                etapes);
}

StatistiquesFinancieres StatistiquesFinancieresService::lire(const Bornes& b, EtapesLecture* etapes) {
    auto db = m_databaseHelper.database();
    // Both ids are required before anything is read, and through the same database handle as the
    // statements that follow.
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    // The context's columns first and the date last, each bound on its own, so that the
    // context-and-date index of each table serves the range.
    const auto bornes = [&](QString& sql, QVariantList& arguments, const QString& colonne) {
        // Assigned, not appended, which drops the previous statement's values. Each statement must
        // therefore have its enterprise and establishment placeholders first, in that order, and
        // end on a condition that an AND can follow.
        arguments = {entrepriseId, etablissementId};
        if (b.debut) {
            sql += QStringLiteral(" AND ") + colonne + b.operateurDebut;
            arguments << *b.debut;
        }
        if (b.fin) {
            sql += QStringLiteral(" AND ") + colonne + b.operateurFin;
            arguments << *b.fin;
        }
    };
    // Called before each statement, so a caller that stops the read there prevents the statement
    // that was about to run.
    const auto etape = [etapes] {
        if (etapes) {
            etapes->suivante();
        }
    };
    StatistiquesFinancieres s;
    QVariantList arguments;

    etape();
    QString sql = QStringLiteral(
        "SELECT COALESCE(SUM(montantTotal), 0) AS ca, COALESCE(SUM(coutTotal), 0) AS cout, "
        "COALESCE(SUM(benefice), 0) AS benefice, COUNT(*) AS nombre FROM ventes_groupes "
        "WHERE entrepriseId = ? AND etablissementId = ? AND COALESCE(statut, 'VALIDE') = 'VALIDE'");
    bornes(sql, arguments, QStringLiteral("dateVente"));
    // An aggregate without GROUP BY gives one row even when no sale matches, and then the sums and
    // the count are zero.
    if (const auto ventes = db->firstRow(sql, arguments)) {
        s.chiffreAffaires = lireMontant(ventes->value(QStringLiteral("ca")));
        s.coutAchats = lireMontant(ventes->value(QStringLiteral("cout")));
        const QVariant benefice = ventes->value(QStringLiteral("benefice"));
        // Read as stored; only a profit that could not be read falls back on revenue less cost.
        s.beneficeBrut = benefice.isNull() ? s.chiffreAffaires - s.coutAchats : benefice.toDouble();
        s.nombreVentes = lireNombre(ventes->value(QStringLiteral("nombre")));
    }

    // A cancelled purchase was never made: it is counted nowhere.
    etape();
    sql = QStringLiteral("SELECT COUNT(*) FROM achats_groupes WHERE entrepriseId = ? AND etablissementId = ? "
                         "AND COALESCE(statut, 'VALIDE') <> 'ANNULE'");
    bornes(sql, arguments, QStringLiteral("dateAchat"));
    // A missing value becomes a null QVariant, which lireNombre reads as 0.
    s.nombreAchats = lireNombre(db->scalar(sql, arguments).value_or(QVariant()));

    etape();
    // This table names its context columns differently from the two others. Its status has no
    // default either, so an expense with a NULL status is left out, unlike a sale or a purchase.
    sql = QStringLiteral("SELECT COALESCE(SUM(montant), 0) AS total, COUNT(*) AS nombre FROM depenses "
                         "WHERE entreprise_id = ? AND etablissement_id = ? AND statut = 'validee'");
    bornes(sql, arguments, QStringLiteral("date_depense"));
    if (const auto depenses = db->firstRow(sql, arguments)) {
        s.totalDepenses = lireMontant(depenses->value(QStringLiteral("total")));
        s.nombreDepenses = lireNombre(depenses->value(QStringLiteral("nombre")));
    }
    // Purchases take no part in it: a gross profit of 500 and expenses of 700 give -200, whatever
    // was bought in the period.
    s.beneficeNet = s.beneficeBrut - s.totalDepenses;
    return s;
}

} // namespace zelvan
