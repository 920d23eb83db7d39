/*
 * Computes the periodic figures, the sales evolution and the list of active years by reading the
 * sales, purchases and products tables. The public methods first demand the statistics right, then
 * take the connection and the ids of the active context, which are bound into the statements so
 * that other establishments' rows stay out. The sales figures and the evolution share one filter
 * text, so they cover the same rows for the same period. The product figures go through a memoised
 * reading that outlives the call, and EtapesLecture follows the progress against a number of steps
 * fixed in advance.
 */
#include "reports/rapport_service.h"

#include "core/database_connection.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/etapes_lecture.h"
#include "core/permission_authorizer.h"

#include <algorithm>

namespace zelvan {

namespace {

const QString& permissionRapport() {
    static const QString code = QStringLiteral("finances.statistiques");
    return code;
}

// The context's ids, then the first day and the day after the last: a row counts when its
// date text falls on one of the period's days, whatever its time, as comparing the first ten
// characters would, but through the context-and-date index.
QVariantList argumentsRapport(qint64 entrepriseId, qint64 etablissementId, const QDateTime& debut,
                              const QDateTime& fin) {
    // The values stand in the order of the four placeholders of both filters below. Times of day
    // are dropped: a period from the 3rd at 18:00 to the 5th at 09:00 binds the 3rd and the 6th,
    // so a sale of the 5th at 23:59 still sorts below the upper bound and counts.
    return {entrepriseId, etablissementId, DateIso::date(debut.date()), DateIso::date(fin.date().addDays(1))};
}

const QString& filtreVentesRapport() {
    // Starts with a space because callers put their SELECT list directly before it. A NULL status
    // is read as valid: without the COALESCE, NULL <> 'ANNULEE' would be NULL and the row would
    // silently drop out of the sums.
    static const QString f = QStringLiteral(" FROM ventes_groupes WHERE entrepriseId = ? AND etablissementId "
                                            "= ? AND dateVente >= ? AND dateVente "
                                            "< ? AND COALESCE(statut, 'VALIDE') <> 'ANNULEE'");
    return f;
}

const QString& filtreAchatsRapport() {
    // Same shape and same argument order as the sales filter, but the cancelled status of a
    // purchase is spelled 'ANNULE', without the final E; swapping the two words would let
    // cancelled rows in.
    static const QString f = QStringLiteral(" FROM achats_groupes WHERE entrepriseId = ? AND etablissementId "
                                            "= ? AND dateAchat >= ? AND dateAchat < "
                                            "? AND COALESCE(statut, 'VALIDE') <> 'ANNULE'");
    return f;
}

qint64 entierRapport(const std::optional<QVariant>& v) {
    return v && !v->isNull() ? v->toLongLong() : 0;
}

double decimalRapport(const std::optional<QVariant>& v) {
    // SUM over no rows gives NULL, not 0, so a period without sales or purchases reaches this
    // fallback.
    return v && !v->isNull() ? v->toDouble() : 0.0;
}

// The years of one table's date column, one index probe per year: the first date text at or
// after each 1 January that begins with a digit. A text whose first four characters are not
// all digits names no year and is stepped over with every text that shares its start.
QList<int> anneesDeTableRapport(DatabaseConnection& db, const QString& sql, const QVariantList& ids,
                                EtapesLecture& etapes) {
    // With sales in 2021 and 2023, the probe from "0000" finds 2021, the one from "2022" finds
    // 2023 and the one from "2024" finds nothing: three reads for two years, however many rows
    // they hold. The bound rises at each turn, so the loop ends and the years come out ascending
    // without duplicates.
    QList<int> annees;
    int prochaine = 0;
    while (prochaine <= 9999) {
        etapes.verifier();
        // Padded to four digits because the comparison is between texts: year 987 has to be sought
        // as "0987" to sort before "1000".
        const QString borne = QStringLiteral("%1").arg(prochaine, 4, 10, QLatin1Char('0'));
        const auto trouvee = db.scalar(sql, {ids.value(0), ids.value(1), borne});
        if (!trouvee || trouvee->isNull()) {
            break;
        }
        const QString texte = trouvee->toString();
        const auto chiffre = [&](int i) {
            return texte.at(i) >= QLatin1Char('0') && texte.at(i) <= QLatin1Char('9');
        };
        int k = 0;
        while (k < 4 && k < texte.size() && chiffre(k)) {
            ++k;
        }
        if (k == 4) {
            const int annee = texte.left(4).toInt();
            annees.append(annee);
            // After 9999 this gives 10000, which ends the loop.
            prochaine = annee + 1;
            continue;
        }
        // The text is its k leading digits (at least one: it sorts between "0000" and ":")
        // then a character that is not a digit, or nothing. The next year to look for is
        // the first four-digit text after it.
        const QString debut = texte.left(k);
        if (k == texte.size() || texte.at(k) < QLatin1Char('0')) {
            // What follows the digits sorts before '0', so the text comes before the four-digit
            // years that share its start: "202-1" resumes at "2020" and a bare "20" at "2000".
            prochaine = (debut + QString(4 - k, QLatin1Char('0'))).toInt();
        } else {
            // What follows the digits sorts after '9', so the years sharing that start are already
            // behind: after "20x5" the search resumes at "2100". Padding to k digits keeps leading
            // zeros, so "007x" resumes at "0080".
            const int suivant = debut.toInt() + 1;
            const QString suivantTexte = QStringLiteral("%1").arg(suivant, k, 10, QLatin1Char('0'));
            // The increment gained a digit, as when "99x" turns 99 into 100: no four-digit year
            // sorts after such a text, so the search is over.
            if (suivantTexte.size() > k) {
                break;
            }
            prochaine = (suivantTexte + QString(4 - k, QLatin1Char('0'))).toInt();
        }
    }
    return annees;
}

} // namespace

RapportService::RapportService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                               PermissionAuthorizer& permissionAuthorizer)
    : m_databaseHelper(databaseHelper), m_contexte(contexte), m_autorisations(permissionAuthorizer) {}

Rapport RapportService::genererRapport(const QDateTime& debut, const QDateTime& fin,
                                       SuiviProgression* suivi) {
    m_autorisations.exiger(permissionRapport());
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    const QVariantList ids{entrepriseId, etablissementId};
    const QVariantList periode = argumentsRapport(entrepriseId, etablissementId, debut, fin);
    EtapesLecture etapes(suivi, requetesRapport);

    // The statement texts are static and built once; the ids and days are bound as arguments and
    // never become part of them.
    static const QString produits = QStringLiteral(
        "SELECT COUNT(*) AS total FROM produits WHERE entrepriseId = ? AND etablissementId = ?");
    // A fixed threshold, on the decimal stock: 5 counts, 5.5 does not, a negative stock does.
    static const QString stockFaible =
        QStringLiteral("SELECT COUNT(*) AS total FROM produits WHERE entrepriseId = ? AND etablissementId = "
                       "? AND stock <= 5");
    static const QString valeurStock = QStringLiteral("SELECT SUM(prixAchat * stock) AS total FROM produits "
                                                      "WHERE entrepriseId = ? AND etablissementId = ?");
    static const QString nombreAchats = QStringLiteral("SELECT COUNT(*) AS total") + filtreAchatsRapport();
    static const QString montantAchats =
        QStringLiteral("SELECT SUM(montantTotal) AS total") + filtreAchatsRapport();
    static const QString nombreVentes = QStringLiteral("SELECT COUNT(*) AS total") + filtreVentesRapport();
    static const QString chiffreAffaires =
        QStringLiteral("SELECT SUM(montantTotal) AS total") + filtreVentesRapport();
    static const QString benefice = QStringLiteral("SELECT SUM(benefice) AS total") + filtreVentesRapport();

    Rapport r;
    // Counts the steps taken inside the reading below. If the lambda ran it ends at 3 and the
    // catch-up loop adds none; if kept figures were returned it is still 0 and the loop adds
    // three. With the five period figures the total is 8 both ways, the number announced through
    // requetesRapport.
    int etapesProduits = 0;
    const FiguresProduits figures = m_figuresProduits.lire(*db, entrepriseId, etablissementId, [&] {
        FiguresProduits f;
        etapes.suivante();
        ++etapesProduits;
        f.nombreProduits = entierRapport(db->scalar(produits, ids));
        etapes.suivante();
        ++etapesProduits;
        f.nombreStockFaible = entierRapport(db->scalar(stockFaible, ids));
        etapes.suivante();
        ++etapesProduits;
        // A product whose purchase price or stock is NULL gives a NULL product, which SUM skips;
        // it still counts in nombreProduits.
        f.valeurStock = decimalRapport(db->scalar(valeurStock, ids));
        return f;
    });
    // Figures kept from an unchanged file still count as their three steps.
    while (etapesProduits++ < 3) {
        etapes.suivante();
    }
    r.nombreProduits = figures.nombreProduits;
    r.nombreStockFaible = figures.nombreStockFaible;
    r.valeurStock = figures.valeurStock;
    etapes.suivante();
    r.nombreAchats = entierRapport(db->scalar(nombreAchats, periode));
    etapes.suivante();
    r.montantAchats = decimalRapport(db->scalar(montantAchats, periode));
    etapes.suivante();
    r.nombreVentes = entierRapport(db->scalar(nombreVentes, periode));
    etapes.suivante();
    r.chiffreAffaires = decimalRapport(db->scalar(chiffreAffaires, periode));
    etapes.suivante();
    r.benefice = decimalRapport(db->scalar(benefice, periode));
    return r;
}

QList<PointEvolutionRapport> RapportService::recupererEvolutionRapport(const QDateTime& debut,
                                                                       const QDateTime& fin,
                                                                       const QString& granularite,
                                                                       SuiviProgression* suivi) {
    m_autorisations.exiger(permissionRapport());
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    EtapesLecture etapes(suivi, 1);
    // The word only picks one of three fixed statements; nothing of it reaches the SQL.
    const auto requete = [](const char* cle) {
        // The column order is a contract with the row reader below, which takes the key, the
        // revenue and the profit by position. COALESCE turns the sum of a group holding nothing
        // but NULL amounts into 0.
        return QStringLiteral("SELECT ") + QLatin1String(cle) +
               QStringLiteral(" AS periode, COALESCE(SUM(montantTotal), 0) AS chiffreAffaires, "
                              "COALESCE(SUM(benefice), 0) AS benefice") +
               filtreVentesRapport() + QStringLiteral(" GROUP BY periode ORDER BY periode");
    };
    // Positions start at 1: in a text shaped yyyy-MM-ddTHH:mm, characters 12 and 13 are the hour,
    // the first 7 the month and the first 10 the day. Over several days the hour key adds up the
    // same hour of all of them.
    static const QString parHeure = requete("substr(dateVente, 12, 2)");
    static const QString parMois = requete("substr(dateVente, 1, 7)");
    static const QString parJour = requete("substr(dateVente, 1, 10)");
    const QString& sql = granularite == QStringLiteral("heure")  ? parHeure
                         : granularite == QStringLiteral("mois") ? parMois
                                                                 : parJour;
    etapes.suivante();
    QList<PointEvolutionRapport> points;
    db->rawQueryEach(sql, argumentsRapport(entrepriseId, etablissementId, debut, fin),
                     [&](const SqlRowView& ligne) {
                         points.append({ligne.text(0), ligne.real(1), ligne.real(2)});
                     });
    return points;
}

QList<int> RapportService::recupererAnneesDisponibles(SuiviProgression* suivi) {
    m_autorisations.exiger(permissionRapport());
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    const QVariantList ids{entrepriseId, etablissementId};
    // Two steps, one per table, however many probes each table takes.
    EtapesLecture etapes(suivi, 2);
    // ORDER BY with LIMIT 1 returns the smallest date text from the bound on. ':' is the character
    // right after '9', so texts starting with a letter stay out. The status is not tested: a year
    // whose sales are all cancelled is still listed.
    static const QString ventes = QStringLiteral("SELECT dateVente FROM ventes_groupes WHERE entrepriseId = "
                                                 "? AND etablissementId = ? AND dateVente >= ? "
                                                 "AND dateVente < ':' ORDER BY dateVente LIMIT 1");
    static const QString achats = QStringLiteral("SELECT dateAchat FROM achats_groupes WHERE entrepriseId = "
                                                 "? AND etablissementId = ? AND dateAchat >= ? "
                                                 "AND dateAchat < ':' ORDER BY dateAchat LIMIT 1");
    etapes.suivante();
    QList<int> annees = anneesDeTableRapport(*db, ventes, ids, etapes);
    etapes.suivante();
    annees += anneesDeTableRapport(*db, achats, ids, etapes);
    std::sort(annees.begin(), annees.end(), std::greater<int>());
    // unique() removes equal neighbours and nothing else, so the sort must come first: 2022, 2024
    // from sales and 2023, 2024 from purchases become 2024, 2024, 2023, 2022, then 2024, 2023,
    // 2022.
    annees.erase(std::unique(annees.begin(), annees.end()), annees.end());
    return annees;
}

} // namespace zelvan
