/*
 * Computes sales and purchase statistics with SQL aggregates, either for the current company and
 * establishment as a whole or for one product. A period becomes a half-open range of dates, which
 * args() turns into the first bound values of the range queries, followed by the two context ids;
 * the shared filters expect that order. charger() runs the queries of the requested sections one
 * after the other and gathers their results in one structure. chargerStatistiquesProduit() instead
 * runs its four statements inside one transaction, through lireStatistiquesProduit(). Both check
 * the permission before they open the database, and both announce each query to the progress
 * tracker just before running it.
 */
#include "reports/statistiques_service.h"

#include "catalogue/produit.h"
#include "core/app_settings_service.h"
#include "core/database_connection.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/etapes_lecture.h"
#include "core/horloge.h"
#include "core/permission_authorizer.h"
#include "core/zelvan_exception.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace zelvan {

namespace {

const QString& permissionStatistiques() {
    static const QString code = QStringLiteral("finances.statistiques");
    return code;
}

// The sales of the range and of the context that were not cancelled, for "ventes_groupes v";
// bound with the range's two texts, then the two ids.
const QString& filtreVentesStatistiques() {
    // A null status counts as valid: without the COALESCE, comparing null with 'ANNULEE' would
    // give null and the row would silently drop out. The upper bound is exclusive, so a sale dated
    // exactly at the end belongs to the next range and is never counted twice. The dates are
    // compared with the texts made by DateIso::local.
    static const QString f = QStringLiteral(
        "v.dateVente >= ? AND v.dateVente < ? AND v.entrepriseId = ? AND v.etablissementId = ? AND "
        "COALESCE(v.statut, 'VALIDE') <> 'ANNULEE'");
    return f;
}

// The same for the purchases, "achats_groupes a".
const QString& filtreAchatsStatistiques() {
    // The cancelled status is spelled 'ANNULE' here and 'ANNULEE' for sales, so the two filters
    // can't share one literal. The four parameters come in the same order as in the sales filter,
    // which lets one argument list serve both.
    static const QString f = QStringLiteral(
        "a.dateAchat >= ? AND a.dateAchat < ? AND a.entrepriseId = ? AND a.etablissementId = ? AND "
        "COALESCE(a.statut, 'VALIDE') <> 'ANNULE'");
    return f;
}

// A product's category as the breakdowns group it: trimmed, "Sans catégorie" when blank or
// when the line's product no longer exists.
const QString& categorieGroupeeStatistiques() {
    // The characters are listed because SQLite's TRIM strips just spaces by default; tabs and line
    // breaks must go too, or a category holding nothing but a tab would form a group of its own.
    // The COALESCE covers both a null category and a product the LEFT JOIN did not find. The query
    // using this must name the products table p.
    static const QString c = QStringLiteral(
        "CASE WHEN TRIM(COALESCE(p.categorie, ''), char(32, 9, 10, 13)) = '' THEN 'Sans catégorie' ELSE "
        "TRIM(p.categorie, char(32, 9, 10, 13)) END");
    return c;
}

// Must stay identical to the literal in categorieGroupeeStatistiques(): the product lists apply
// this label in C++, the category breakdowns in SQL, and a difference would show the same products
// under two names.
QString sansCategorie() {
    return QStringLiteral("Sans catégorie");
}

// Goes through the readers of the product history, so that a null or a number returned as text is
// treated alike in the totals and in the movement lines.
qint64 entierStatistique(const QVariant& v) {
    return MouvementProduitStatistique::lireEntier(v);
}

double decimalStatistique(const QVariant& v) {
    return MouvementProduitStatistique::lireDecimal(v);
}

// MAX over no rows gives null, which has to stay absent: it means that nothing was sold or bought
// in the range, and a default date would pass for a real one.
std::optional<QDateTime> dateNullableStatistique(const QVariant& v) {
    if (v.isNull()) {
        return std::nullopt;
    }
    return DateIso::lire(v.toString());
}

// The first list is taken by value and extended, so the caller's list is left as it was and can be
// reused for the next query. The order of the result is the order in which the placeholders are
// bound.
QVariantList concatenerStatistiques(QVariantList a, const QVariantList& b) {
    a += b;
    return a;
}

// The width of one point on the evolution curve, chosen in evolution() from the period and the
// length of the range.
enum class BucketStatistique { heure, jour, mois };

} // namespace

StatistiquesService::StatistiquesService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                                         PermissionAuthorizer& permissionAuthorizer,
                                         AppSettingsService& reglages, Horloge& horloge)
    : m_databaseHelper(databaseHelper), m_contexte(contexte), m_autorisations(permissionAuthorizer),
      m_reglages(reglages), m_horloge(horloge) {}

// Turns a period into a range whose end is excluded. The two optional dates matter for a custom
// period alone, and the clock is read once, so both bounds come from the same day even if midnight
// passes during the call.
PlageStatistiques StatistiquesService::plage(PeriodeStatistiques periode,
                                             const std::optional<QDateTime>& debut,
                                             const std::optional<QDateTime>& fin) const {
    const QDate aujourdhui = m_horloge.aujourdhui();
    const auto minuit = [](const QDate& jour) { return QDateTime(jour, QTime(0, 0), Qt::LocalTime); };
    // Whole calendar days, never 24-hour steps: a day across a change of summer time lasts 23
    // or 25 hours, and each bound stays at midnight.
    switch (periode) {
    case PeriodeStatistiques::aujourdHui:
        return {minuit(aujourdhui), minuit(aujourdhui.addDays(1))};
    case PeriodeStatistiques::semaine: {
        // Qt numbers the days from 1 for Monday to 7 for Sunday. On a Wednesday, 3 - 1 = 2 days
        // are taken off; on a Sunday 6, so Sunday closes the week rather than opening it.
        const QDate lundi = aujourdhui.addDays(-(aujourdhui.dayOfWeek() - 1));
        return {minuit(lundi), minuit(lundi.addDays(7))};
    }
    case PeriodeStatistiques::mois: {
        const QDate premier(aujourdhui.year(), aujourdhui.month(), 1);
        // Adding a month to the first day always lands on a first day, and December rolls over to
        // January of the next year.
        return {minuit(premier), minuit(premier.addMonths(1))};
    }
    case PeriodeStatistiques::annee:
        return {minuit(QDate(aujourdhui.year(), 1, 1)), minuit(QDate(aujourdhui.year() + 1, 1, 1))};
    case PeriodeStatistiques::personnalisee:
        break;
    }
    // Both dates are needed and must be valid; a custom period with one missing is refused rather
    // than completed with a default.
    if (!debut || !fin || !debut->isValid() || !fin->isValid()) {
        throw ArgumentError(QStringLiteral("Une période personnalisée demande un début et une fin."));
    }
    // The last day chosen by the user is included, hence the extra day: from 1 to 3 March gives 1
    // March 00:00 up to, but not including, 4 March 00:00. The times of day of the two given dates
    // are dropped.
    return {minuit(debut->date()), minuit(fin->date().addDays(1))};
}

// Gives the range of the same length that ends where this one starts, so the two touch without
// overlapping. It is not the previous calendar month: for March 2023, 31 days are counted back
// from 1 March, which gives 29 January to 1 March.
PlageStatistiques StatistiquesService::precedente(const PlageStatistiques& plage) {
    // Equal times of day mean a whole number of days, which are counted on the calendar so that a
    // change of summer time doesn't shift the start by an hour. Otherwise the exact duration is
    // used: 10:00 to 14:00 is compared with 06:00 to 10:00.
    if (plage.debut.time() == plage.fin.time()) {
        const qint64 jours = plage.debut.date().daysTo(plage.fin.date());
        return {plage.debut.addDays(-jours), plage.debut};
    }
    return {plage.debut.addMSecs(-plage.debut.msecsTo(plage.fin)), plage.debut};
}

// Change in percent from the previous figure to the current one. Growth from zero has no
// percentage, so it returns a default-built value, while zero to zero is a plain 0.
VariationStatistique StatistiquesService::variation(double courant, double precedent) {
    if (precedent == 0) {
        return courant == 0 ? VariationStatistique{0.0} : VariationStatistique{};
    }
    // Dividing by the absolute value keeps the sign meaningful when the previous figure is a loss:
    // from -50 to 25 gives 75 / 50 = +150 %, where dividing by -50 would show a fall.
    return {(courant - precedent) / std::fabs(precedent) * 100.0};
}

// The range's start and end come first and the ids after them. produits() relies on this when it
// takes the ids back from position 2 onwards.
QVariantList StatistiquesService::args(const PlageStatistiques& plage, const QVariantList& ids) {
    return concatenerStatistiques({DateIso::local(plage.debut), DateIso::local(plage.fin)}, ids);
}

// Fills just the sections whose bits are set in the mask; the others keep the defaults of
// StatistiquesData. The queries run one by one with no transaction opened here, unlike the
// product's statistics.
StatistiquesData StatistiquesService::charger(const PlageStatistiques& plage, PeriodeStatistiques periode,
                                              SuiviProgression* suivi, unsigned sections) {
    // Comes before the connection is requested, so a refusal that throws leaves the database
    // untouched.
    m_autorisations.exiger(permissionStatistiques());
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    const QVariantList ids{entrepriseId, etablissementId};
    // Read whatever the sections, because the result always carries the threshold and three of the
    // stock sections are given it.
    const int seuil = m_reglages.chargerNotifications().seuilStockFaible;
    // The same number is passed whichever sections are asked for. With every section on, the
    // tracker is advanced fifteen times, once per query, so a query added below needs its own
    // suivante() and a look at that constant.
    EtapesLecture etapes(suivi, requetesCharger);
    const auto lue = [sections](SectionStatistiques section) { return (sections & section) != 0; };

    const QVariantList arguments = args(plage, ids);
    StatistiquesData d;
    d.seuilStockFaible = seuil;
    if (lue(sectionResume)) {
        const Resume courant = resume(*db, arguments, etapes);
        // The same queries over the preceding range; its figures serve the variations and are not
        // returned themselves.
        const Resume precedent = resume(*db, args(precedente(plage), ids), etapes);
        d.chiffreAffaires = courant.ca;
        d.beneficeBrut = courant.benefice;
        d.depensesAchats = courant.depenses;
        d.nombreVentes = courant.ventes;
        d.quantiteVendue = courant.quantite();
        // No sale gives an average basket of 0 rather than a division by zero, and the margin
        // below is guarded the same way. A profit of 30 on sales of 120 gives a margin of 25 %.
        d.panierMoyen = courant.ventes > 0 ? courant.ca / static_cast<double>(courant.ventes) : 0.0;
        d.margeMoyenne = courant.ca != 0 ? courant.benefice / courant.ca * 100.0 : 0.0;
        d.variations = {
            {QStringLiteral("ca"), variation(courant.ca, precedent.ca)},
            {QStringLiteral("benefice"), variation(courant.benefice, precedent.benefice)},
            {QStringLiteral("depenses"), variation(courant.depenses, precedent.depenses)},
            {QStringLiteral("ventes"),
             variation(static_cast<double>(courant.ventes), static_cast<double>(precedent.ventes))},
            {QStringLiteral("quantite"),
             variation(static_cast<double>(courant.quantite()), static_cast<double>(precedent.quantite()))},
        };
    }
    if (lue(sectionValeurStock)) {
        etapes.suivante();
        // A picture of the stock as it is now, so the range plays no part. A product at exactly
        // the threshold counts as low, one at zero counts as out of stock and not as low, and a
        // negative stock is in neither count though it does weigh on the two values.
        static const QString valorisation = QStringLiteral(
            "SELECT COALESCE(SUM(stock * prixAchat), 0) AS achat, COALESCE(SUM(stock * prixVente), 0) AS "
            "vente, "
            "COALESCE(SUM(CASE WHEN stock = 0 THEN 1 ELSE 0 END), 0) AS ruptures, COALESCE(SUM(CASE WHEN "
            "stock > "
            "0 AND stock <= ? THEN 1 ELSE 0 END), 0) AS faibles FROM produits WHERE entrepriseId = ? AND "
            "etablissementId = ?");
        // The threshold is bound before the ids because its placeholder stands in the SELECT list,
        // ahead of the WHERE clause. stockProduits() needs the opposite order.
        if (const auto v = db->firstRow(valorisation, concatenerStatistiques({seuil}, ids))) {
            d.valeurStockAchat = decimalStatistique(v->value(QStringLiteral("achat")));
            d.valeurStockVente = decimalStatistique(v->value(QStringLiteral("vente")));
            d.nombreRuptures = entierStatistique(v->value(QStringLiteral("ruptures")));
            d.nombreStockFaible = entierStatistique(v->value(QStringLiteral("faibles")));
        }
    }
    if (lue(sectionEvolution))
        d.evolution = evolution(*db, plage, periode, arguments, etapes);
    if (lue(sectionMeilleursProduits))
        d.meilleursProduits = produits(*db, arguments, false, etapes);
    if (lue(sectionProduitsPeuVendus))
        d.produitsPeuVendus = produits(*db, arguments, true, etapes);
    if (lue(sectionRuptures))
        d.produitsEnRupture = stockProduits(*db, ids, seuil, true, etapes);
    if (lue(sectionStockFaible))
        d.produitsStockFaible = stockProduits(*db, ids, seuil, false, etapes);
    if (lue(sectionCategories)) {
        d.ventesParCategorie = categoriesVentes(*db, arguments, false, etapes);
        d.beneficesParCategorie = categoriesVentes(*db, arguments, true, etapes);
        d.stockParCategorie = categoriesStock(*db, ids, etapes);
    }
    if (lue(sectionPartenaires)) {
        d.meilleursClients = clients(*db, arguments, etapes);
        d.principauxFournisseurs = fournisseurs(*db, arguments, etapes);
    }
    return d;
}

// Reads the totals of one range with two queries, sales then purchases. charger() calls it twice,
// for the current and the preceding range, so both sides of each variation are computed in the
// same way.
StatistiquesService::Resume StatistiquesService::resume(DatabaseConnection& db, const QVariantList& args,
                                                        EtapesLecture& etapes) {
    Resume r;
    etapes.suivante();
    // Quantities are summed in half units, taking the doubled column when it is filled and twice
    // the older count otherwise; 1.5 articles are stored as 3, which keeps the sum in whole
    // numbers.
    static const QString ventes =
        QStringLiteral(
            "SELECT COALESCE(SUM(v.montantTotal), 0) AS ca, COALESCE(SUM(v.benefice), 0) AS benefice, "
            "COUNT(*) AS "
            "ventes, COALESCE(SUM(COALESCE(v.nombreArticlesX2, v.nombreArticles * 2)), 0) AS quantiteX2 FROM "
            "ventes_groupes v WHERE ") +
        filtreVentesStatistiques();
    if (const auto l = db.firstRow(ventes, args)) {
        r.ca = decimalStatistique(l->value(QStringLiteral("ca")));
        r.benefice = decimalStatistique(l->value(QStringLiteral("benefice")));
        r.ventes = entierStatistique(l->value(QStringLiteral("ventes")));
        r.quantiteX2 = entierStatistique(l->value(QStringLiteral("quantiteX2")));
    }
    etapes.suivante();
    static const QString achats =
        QStringLiteral("SELECT COALESCE(SUM(a.montantTotal), 0) AS depenses FROM achats_groupes a WHERE ") +
        filtreAchatsStatistiques();
    // With no value returned, an empty variant is read as 0.
    r.depenses = decimalStatistique(db.scalar(achats, args).value_or(QVariant()));
    return r;
}

// Builds the curve in two stages: SQL sums the buckets that hold sales, then the range produces
// the complete list of buckets and picks up those sums by key. The keys must therefore be written
// identically on both sides; a sum whose key is not generated would not appear.
QList<StatistiquePoint> StatistiquesService::evolution(DatabaseConnection& db, const PlageStatistiques& plage,
                                                       PeriodeStatistiques periode, const QVariantList& args,
                                                       EtapesLecture& etapes) {
    // Today is cut into hours, a year into months, and other ranges into days up to a
    // joursEntiers() of 62; from 63 on they are cut into months, which keeps the number of points
    // readable.
    const BucketStatistique bucket = periode == PeriodeStatistiques::aujourdHui ? BucketStatistique::heure
                                     : (periode == PeriodeStatistiques::annee || plage.joursEntiers() > 62)
                                         ? BucketStatistique::mois
                                         : BucketStatistique::jour;
    // One fixed statement per bucket: the key's expression is never made of input.
    const auto requete = [](const char* cle) {
        return QStringLiteral("SELECT ") + QLatin1String(cle) +
               QStringLiteral(" AS cle, COALESCE(SUM(v.montantTotal), 0) AS ca, COALESCE(SUM(v.benefice), 0) "
                              "AS benefice FROM ventes_groupes v WHERE ") +
               filtreVentesStatistiques() + QStringLiteral(" GROUP BY cle ORDER BY cle");
    };
    // The positions count from 1 in a text such as 2024-03-05T14:20: characters 12 and 13 are the
    // hour "14", the first 7 are "2024-03" and the first 10 the day. A change in the stored date
    // format would break the three keys at once.
    static const QString parHeure = requete("substr(v.dateVente, 12, 2)");
    static const QString parMois = requete("substr(v.dateVente, 1, 7)");
    static const QString parJour = requete("substr(v.dateVente, 1, 10)");
    etapes.suivante();
    const QString& sql = bucket == BucketStatistique::heure  ? parHeure
                         : bucket == BucketStatistique::mois ? parMois
                                                             : parJour;
    // GROUP BY returns each key once, so no insertion overwrites an earlier sum.
    QHash<QString, QPair<double, double>> sommes;
    for (const auto& ligne : db.rawQuery(sql, args)) {
        sommes.insert(ligne.value(QStringLiteral("cle")).toString(),
                      {decimalStatistique(ligne.value(QStringLiteral("ca"))),
                       decimalStatistique(ligne.value(QStringLiteral("benefice")))});
    }

    // The keys come from the range, not from the rows, so that empty buckets show as zeros.
    QList<QPair<QString, QString>> cles;
    switch (bucket) {
    case BucketStatistique::heure:
        for (int h = 0; h < 24; ++h) {
            // Two digits with a leading zero, as in the stored text: 7 must become "07" to meet
            // its sum.
            const QString heure = QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0'));
            cles.append({heure, heure + QStringLiteral(" h")});
        }
        break;
    case BucketStatistique::mois: {
        // Starts from the first of the month even when the range begins later, so a partial month
        // has its point: 15 January to 20 March gives 01, 02 and 03. The key keeps the year, the
        // label shows the month alone.
        QDate mois(plage.debut.date().year(), plage.debut.date().month(), 1);
        while (QDateTime(mois, QTime(0, 0), Qt::LocalTime) < plage.fin) {
            cles.append({mois.toString(QStringLiteral("yyyy-MM")), mois.toString(QStringLiteral("MM"))});
            mois = mois.addMonths(1);
        }
        break;
    }
    case BucketStatistique::jour:
        // Steps by calendar day and not by 24 hours, so that a day of 23 or 25 hours is neither
        // skipped nor repeated. The key is the first ten characters of the same text form that
        // bounds the query.
        for (QDateTime jour = plage.debut; jour < plage.fin; jour = jour.addDays(1)) {
            cles.append({DateIso::local(jour).left(10), jour.date().toString(QStringLiteral("dd/MM"))});
        }
        break;
    }
    QList<StatistiquePoint> points;
    points.reserve(cles.size());
    for (const auto& [cle, libelle] : cles) {
        const auto s = sommes.value(cle, QPair<double, double>(0.0, 0.0));
        points.append({libelle, s.first, s.second});
    }
    return points;
}

// Ranks up to twenty products by quantity sold, from the top or from the bottom. Sold and unsold
// products come from two branches of one UNION ALL, and the outer ORDER BY merges them before
// cutting at twenty.
QList<StatistiqueProduit> StatistiquesService::produits(DatabaseConnection& db, const QVariantList& args,
                                                        bool peuVendus, EtapesLecture& etapes) {
    // The range's lines are summed per product first (the context-and-date index), then joined to
    // the products they name; the products that sold nothing all tie at zero, so only the twenty
    // that come first in the ranking's own order can reach the list. The cost follows the
    // range's sales and one pass over the catalogue, not a lookup of every product's lines.
    const auto requete = [](const char* ordre, const char* ordreInvendus) {
        // MATERIALIZED makes SQLite compute the sums once although both branches read them. The
        // unary plus before the two ids keeps SQLite from using an index on those terms. The
        // unsold branch is wrapped in its own SELECT because SQLite accepts no ORDER BY or LIMIT
        // on a member of a UNION.
        return QStringLiteral("WITH s AS MATERIALIZED (SELECT l.produitId AS pid, SUM(l.quantite) AS q, "
                              "SUM(l.sousTotal) AS ca, SUM(l.beneficeLigne) AS b FROM details_ventes l JOIN "
                              "ventes_groupes v ON v.id = l.venteId AND ") +
               filtreVentesStatistiques() +
               QStringLiteral(
                   " GROUP BY l.produitId) SELECT nom, categorie, stock, "
                   "prixAchat, "
                   "q, ca, benefice FROM (SELECT p.id AS id, p.nom AS nom, p.categorie AS categorie, p.stock "
                   "AS "
                   "stock, p.prixAchat AS prixAchat, COALESCE(s.q, 0) AS q, COALESCE(s.ca, 0) AS ca, "
                   "COALESCE(s.b, 0) AS benefice FROM s JOIN produits p ON p.id = s.pid WHERE p.entrepriseId "
                   "= ? "
                   "AND p.etablissementId = ? UNION ALL SELECT * FROM (SELECT p.id, p.nom, p.categorie, "
                   "p.stock, "
                   "p.prixAchat, 0, 0, 0 FROM produits p WHERE +p.entrepriseId = ? AND +p.etablissementId = "
                   "? AND "
                   "p.id NOT IN (SELECT pid FROM s) ORDER BY ") +
               QLatin1String(ordreInvendus) + QStringLiteral(" LIMIT 20)) ORDER BY ") + QLatin1String(ordre) +
               QStringLiteral(" LIMIT 20");
    };
    // The second order must be what remains of the first once quantity and revenue are all zero:
    // here the id, below the name then the id. If one changes without the other, the twenty unsold
    // products kept would no longer be the right ones.
    static const QString meilleurs = requete("q DESC, ca DESC, id", "p.id");
    static const QString moins = requete("q ASC, nom ASC, id", "p.nom, p.id");
    etapes.suivante();
    // The statement holds eight placeholders: the filter's four, then the two ids for the sold
    // branch and the same two again for the unsold one.
    const QVariantList ids = args.mid(2);
    QList<StatistiqueProduit> liste;
    for (const auto& ligne : db.rawQuery(peuVendus ? moins : meilleurs,
                                         concatenerStatistiques(concatenerStatistiques(args, ids), ids))) {
        StatistiqueProduit p;
        p.nom = ligne.value(QStringLiteral("nom")).toString();
        const QString categorie = ligne.value(QStringLiteral("categorie")).toString().trimmed();
        p.categorie = categorie.isEmpty() ? sansCategorie() : categorie;
        p.stock = entierStatistique(ligne.value(QStringLiteral("stock")));
        p.prixAchat = decimalStatistique(ligne.value(QStringLiteral("prixAchat")));
        p.quantite = entierStatistique(ligne.value(QStringLiteral("q")));
        p.chiffreAffaires = decimalStatistique(ligne.value(QStringLiteral("ca")));
        p.benefice = decimalStatistique(ligne.value(QStringLiteral("benefice")));
        // A product with nothing left to sell is no news among the least sold.
        if (peuVendus && p.stock < 1) {
            continue;
        }
        liste.append(p);
    }
    return liste;
}

// Lists the products out of stock or those running low, without limit and with no sales figures
// filled in. The conditions are the ones used for the counts in charger(), so the lists and the
// counts follow the same definition.
QList<StatistiqueProduit> StatistiquesService::stockProduits(DatabaseConnection& db, const QVariantList& ids,
                                                             int seuil, bool rupture, EtapesLecture& etapes) {
    static const QString enRupture =
        QStringLiteral("SELECT nom, categorie, stock, prixAchat FROM produits WHERE entrepriseId = ? AND "
                       "etablissementId = ? AND stock = 0 ORDER BY stock, nom, id");
    static const QString faibles =
        QStringLiteral("SELECT nom, categorie, stock, prixAchat FROM produits WHERE entrepriseId = ? AND "
                       "etablissementId = ? AND stock > 0 AND stock <= ? ORDER BY stock, nom, id");
    etapes.suivante();
    QList<StatistiqueProduit> liste;
    // The threshold comes last since its placeholder follows the ids, and it is bound for the
    // low-stock statement alone, the other having just two placeholders. Columns are read by
    // position, so the lambda depends on the order of both SELECT lists.
    db.rawQueryEach(rupture ? enRupture : faibles, rupture ? ids : concatenerStatistiques(ids, {seuil}),
                    [&](const SqlRowView& ligne) {
                        StatistiqueProduit p;
                        p.nom = ligne.text(0);
                        const QString categorie = ligne.text(1);
                        p.categorie = categorie.trimmed().isEmpty() ? sansCategorie() : categorie;
                        p.stock = entierStatistique(ligne.value(2));
                        p.prixAchat = decimalStatistique(ligne.value(3));
                        liste.append(p);
                    });
    return liste;
}

// Sums the range's sale lines by category, by revenue or by profit. The LEFT JOIN keeps the lines
// of deleted products, which fall under the blank category's label, so the revenue breakdown loses
// no line.
QList<StatistiqueCategorie> StatistiquesService::categoriesVentes(DatabaseConnection& db,
                                                                  const QVariantList& args, bool benefices,
                                                                  EtapesLecture& etapes) {
    const auto requete = [](const char* valeur, const char* garde) {
        return QStringLiteral("SELECT ") + categorieGroupeeStatistiques() +
               QStringLiteral(" AS nomCategorie, ") + QLatin1String(valeur) +
               QStringLiteral(" AS valeur, COALESCE(SUM(l.quantite), 0) AS q, COUNT(DISTINCT l.venteId) AS n "
                              "FROM ventes_groupes v JOIN details_ventes l ON l.venteId = v.id LEFT JOIN "
                              "produits p ON p.id = l.produitId WHERE ") +
               filtreVentesStatistiques() + QStringLiteral(" GROUP BY nomCategorie ") + QLatin1String(garde) +
               QStringLiteral(" ORDER BY valeur DESC, nomCategorie");
    };
    static const QString ventes = requete("COALESCE(SUM(l.sousTotal), 0)", "");
    // Categories whose profit is zero or negative are left out here, so these values can add up to
    // more than the total profit; the revenue query has no such condition.
    static const QString profits = requete("COALESCE(SUM(l.beneficeLigne), 0)", "HAVING valeur > 0");
    etapes.suivante();
    QList<StatistiqueCategorie> liste;
    for (const auto& ligne : db.rawQuery(benefices ? profits : ventes, args)) {
        // The last figure counts distinct sales: three lines of one sale in the same category
        // count once, but a sale spread over two categories counts in both, so these figures can't
        // be added up to the number of sales.
        liste.append({ligne.value(QStringLiteral("nomCategorie")).toString(),
                      decimalStatistique(ligne.value(QStringLiteral("valeur"))),
                      entierStatistique(ligne.value(QStringLiteral("q"))),
                      entierStatistique(ligne.value(QStringLiteral("n")))});
    }
    return liste;
}

// Values the present stock at purchase price, category by category, and leaves out those worth
// zero or less. Unlike in categoriesVentes(), the last figure is a number of products, not of
// sales.
QList<StatistiqueCategorie>
StatistiquesService::categoriesStock(DatabaseConnection& db, const QVariantList& ids, EtapesLecture& etapes) {
    static const QString sql =
        QStringLiteral("SELECT ") + categorieGroupeeStatistiques() +
        QStringLiteral(
            " AS nomCategorie, COALESCE(SUM(p.stock * p.prixAchat), 0) AS valeur, COALESCE(SUM(p.stock), "
            "0) AS q, COUNT(*) AS n FROM produits p WHERE p.entrepriseId = ? AND p.etablissementId = "
            "? GROUP BY nomCategorie HAVING valeur > 0 ORDER BY valeur DESC, nomCategorie");
    etapes.suivante();
    QList<StatistiqueCategorie> liste;
    for (const auto& ligne : db.rawQuery(sql, ids)) {
        liste.append({ligne.value(QStringLiteral("nomCategorie")).toString(),
                      decimalStatistique(ligne.value(QStringLiteral("valeur"))),
                      entierStatistique(ligne.value(QStringLiteral("q"))),
                      entierStatistique(ligne.value(QStringLiteral("n")))});
    }
    return liste;
}

// Ranks the ten clients with the highest amounts. Grouping goes by trimmed name, so two clients of
// the same name share a row, and sales with a blank name are gathered under the counter sales
// label, which competes in the ranking like a client.
QList<StatistiquePartenaire> StatistiquesService::clients(DatabaseConnection& db, const QVariantList& args,
                                                          EtapesLecture& etapes) {
    static const QString sql =
        QStringLiteral(
            "SELECT CASE WHEN TRIM(COALESCE(v.clientNom, ''), char(32, 9, 10, 13)) = '' THEN 'Ventes "
            "comptoir' ELSE TRIM(v.clientNom, char(32, 9, 10, 13)) END AS nomClient, COUNT(*) AS n, "
            "COALESCE(SUM(v.montantTotal), 0) AS montant, MAX(v.dateVente) AS derniere FROM "
            "ventes_groupes v WHERE ") +
        filtreVentesStatistiques() +
        QStringLiteral(" GROUP BY nomClient ORDER BY montant DESC, nomClient LIMIT 10");
    etapes.suivante();
    QList<StatistiquePartenaire> liste;
    for (const auto& ligne : db.rawQuery(sql, args)) {
        // The latest date is passed on as the stored text, without being parsed.
        const QVariant derniere = ligne.value(QStringLiteral("derniere"));
        liste.append({ligne.value(QStringLiteral("nomClient")).toString(),
                      entierStatistique(ligne.value(QStringLiteral("n"))),
                      decimalStatistique(ligne.value(QStringLiteral("montant"))),
                      derniere.isNull() ? std::nullopt : std::optional<QString>(derniere.toString())});
    }
    return liste;
}

// Ranks the ten suppliers with the highest purchases, skipping purchases that have no supplier id.
// Grouping uses both the id and the name recorded on the purchase, so a supplier recorded under
// two names takes two rows.
QList<StatistiquePartenaire>
StatistiquesService::fournisseurs(DatabaseConnection& db, const QVariantList& args, EtapesLecture& etapes) {
    static const QString sql =
        QStringLiteral(
            "SELECT a.fournisseurId AS fournisseurId, COALESCE(a.fournisseurNom, 'Fournisseur') AS "
            "nomFournisseur, COUNT(*) AS n, COALESCE(SUM(a.montantTotal), 0) AS montant, "
            "MAX(a.dateAchat) AS derniere FROM achats_groupes a WHERE ") +
        filtreAchatsStatistiques() +
        QStringLiteral(" AND a.fournisseurId IS NOT NULL GROUP BY a.fournisseurId, a.fournisseurNom ORDER BY "
                       "montant DESC, nomFournisseur LIMIT 10");
    etapes.suivante();
    QList<StatistiquePartenaire> liste;
    for (const auto& ligne : db.rawQuery(sql, args)) {
        const QVariant derniere = ligne.value(QStringLiteral("derniere"));
        liste.append({ligne.value(QStringLiteral("nomFournisseur")).toString(),
                      entierStatistique(ligne.value(QStringLiteral("n"))),
                      decimalStatistique(ligne.value(QStringLiteral("montant"))),
                      derniere.isNull() ? std::nullopt : std::optional<QString>(derniere.toString())});
    }
    return liste;
}

StatistiquesProduitData StatistiquesService::chargerStatistiquesProduit(const PlageStatistiques& plage,
                                                                        const Produit& produit,
                                                                        SuiviProgression* suivi) {
    m_autorisations.exiger(permissionStatistiques());
    // An unsaved product has no id to bind to the queries, and it is refused before a connection
    // is requested.
    if (!produit.id) {
        throw ArgumentError(QStringLiteral("Le produit doit être enregistré."));
    }
    auto db = m_databaseHelper.database();
    // One product's figures are a few index probes: the context's pair is taken from the
    // connection's unchanged data rather than read again, and the read starts over (its steps
    // with it) when the file changed under it. Its four statements read one state of the file,
    // so the totals and the history always agree.
    return m_contexte.lireAvecIds(*db, [&](qint64 entrepriseId, qint64 etablissementId) {
        return db->transaction(
            [&](DatabaseExecutor& lecture) {
                return lireStatistiquesProduit(lecture, plage, produit, entrepriseId, etablissementId, suivi);
            },
            TransactionMode::Deferred);
    });
}

// Builds its result and its progress steps from scratch on each call, because
// chargerStatistiquesProduit() may run it again; anything accumulated outside would then be
// counted twice.
StatistiquesProduitData
StatistiquesService::lireStatistiquesProduit(DatabaseExecutor& lecture, const PlageStatistiques& plage,
                                             const Produit& produit, qint64 entrepriseId,
                                             qint64 etablissementId, SuiviProgression* suivi) {
    DatabaseExecutor* db = &lecture;
    // One list serves the four statements, so each must keep its placeholders in this order:
    // product, start, end, company, establishment.
    const QVariantList arguments =
        concatenerStatistiques({*produit.id}, args(plage, {entrepriseId, etablissementId}));
    EtapesLecture etapes(suivi, requetesProduit);

    StatistiquesProduitData d;
    d.stock = produit.stock;
    d.valeurStock = produit.prixAchat * produit.stock;

    etapes.suivante();
    // The cost multiplies the purchase price by half units and divides by 2.0. The real divisor
    // matters: with a price of 5 and 3 halves, 15 / 2.0 gives 7.5 where an integer division would
    // give 7.
    static const QString ventes =
        QStringLiteral("SELECT COALESCE(SUM(COALESCE(l.quantiteX2, l.quantite * 2)), 0) AS quantiteVendueX2, "
                       "COALESCE(SUM(l.sousTotal), 0) AS chiffreAffaires, COALESCE(SUM(l.prixAchatUnitaire * "
                       "COALESCE(l.quantiteX2, l.quantite * 2) / 2.0), 0) AS coutVendu, "
                       "COALESCE(SUM(l.beneficeLigne), 0) AS benefice, COUNT(DISTINCT l.venteId) AS "
                       "nombreVentes, MAX(v.dateVente) AS derniereVente FROM details_ventes l JOIN "
                       "ventes_groupes v ON v.id = l.venteId WHERE l.produitId = ? AND ") +
        filtreVentesStatistiques();
    // Each aggregate row is read by its columns' positions, as the SELECT lists them.
    db->rawQueryEach(ventes, arguments, [&d](const SqlRowView& l) {
        // Half units are brought back to whole ones with a half rounded up: 5 halves give (5 + 1)
        // / 2 = 3, and 4 halves give 5 / 2 = 2. Rounding is done once on the sum, not line by
        // line.
        d.quantiteVendue = (entierStatistique(l.value(0)) + 1) / 2;
        d.chiffreAffaires = decimalStatistique(l.value(1));
        d.coutVendu = decimalStatistique(l.value(2));
        d.benefice = decimalStatistique(l.value(3));
        d.nombreVentes = entierStatistique(l.value(4));
        d.derniereVente = dateNullableStatistique(l.value(5));
    });
    d.marge = d.chiffreAffaires != 0 ? d.benefice / d.chiffreAffaires * 100.0 : 0.0;

    etapes.suivante();
    // A purchase line without a doubled quantity has its own doubled, then rounded to an integer:
    // 2.5 becomes 5. Several lines of one purchase count as a single purchase.
    static const QString achats =
        QStringLiteral(
            "SELECT COALESCE(SUM(COALESCE(d.quantiteX2, CAST(ROUND(d.quantite * 2) AS INTEGER))), 0) "
            "AS quantiteAcheteeX2, COALESCE(SUM(d.sousTotal), 0) AS montantAchats, COUNT(DISTINCT "
            "d.achatGroupeId) AS nombreAchats, MAX(a.dateAchat) AS dernierAchat FROM details_achats d "
            "JOIN achats_groupes a ON a.id = d.achatGroupeId WHERE d.produitId = ? AND ") +
        filtreAchatsStatistiques();
    db->rawQueryEach(achats, arguments, [&d](const SqlRowView& l) {
        d.quantiteAchetee = (entierStatistique(l.value(0)) + 1) / 2;
        d.montantAchats = decimalStatistique(l.value(1));
        d.nombreAchats = entierStatistique(l.value(2));
        d.dernierAchat = dateNullableStatistique(l.value(3));
    });

    // The history keeps the lines of sales and purchases cancelled since, marked as such.
    etapes.suivante();
    // The conditions are written out instead of using filtreVentesStatistiques(), which would
    // remove the cancelled sales. The status is selected so that each line can be marked.
    static const QString lignesVentes = QStringLiteral(
        "SELECT v.id AS identifiantParent, v.reference AS reference, v.dateVente AS date, "
        "COALESCE(l.quantiteX2, l.quantite * 2) AS quantiteX2, l.prixVenteUnitaire AS prixUnitaire, "
        "l.sousTotal AS montant, l.beneficeLigne AS benefice, v.clientNom AS tiers, v.modePaiement AS "
        "modePaiement, v.statut AS statut FROM details_ventes l JOIN ventes_groupes v ON v.id = l.venteId "
        "WHERE l.produitId = ? AND v.dateVente >= ? AND v.dateVente < ? AND v.entrepriseId = ? AND "
        "v.etablissementId = ? ORDER BY v.dateVente DESC, l.id DESC");
    // Must repeat the SELECT list above name for name and in the same order, since the positions
    // found here are used to read the rows. Even identifiantParent, which the movement ignores,
    // has to stay so that the following columns keep their places.
    static const QStringList colonnesVentes{QStringLiteral("identifiantParent"),
                                            QStringLiteral("reference"),
                                            QStringLiteral("date"),
                                            QStringLiteral("quantiteX2"),
                                            QStringLiteral("prixUnitaire"),
                                            QStringLiteral("montant"),
                                            QStringLiteral("benefice"),
                                            QStringLiteral("tiers"),
                                            QStringLiteral("modePaiement"),
                                            QStringLiteral("statut")};
    // Worked out at the first call and kept, as the columns never change; being static, it can be
    // used in the lambda without being captured.
    static const auto positionsVentes = MouvementProduitStatistique::Positions::depuis(colonnesVentes);
    db->rawQueryEach(lignesVentes, arguments, [&d](const SqlRowView& ligne) {
        d.mouvements.append(MouvementProduitStatistique::fromVenteRow(ligne, positionsVentes));
    });
    etapes.suivante();
    static const QString lignesAchats = QStringLiteral(
        "SELECT a.id AS identifiantParent, a.reference AS reference, a.dateAchat AS date, "
        "COALESCE(d.quantiteX2, CAST(ROUND(d.quantite * 2) AS INTEGER)) AS quantiteX2, d.prixAchatUnitaire "
        "AS prixUnitaire, d.sousTotal AS montant, a.fournisseurNom AS tiers, a.modePaiement AS modePaiement, "
        "a.statut AS statut FROM details_achats d JOIN achats_groupes a ON a.id = d.achatGroupeId WHERE "
        "d.produitId = ? AND a.dateAchat >= ? AND a.dateAchat < ? AND a.entrepriseId = ? AND "
        "a.etablissementId = ? ORDER BY a.dateAchat DESC, d.id DESC");
    // Has no benefice column, so the positions differ from those of the sales after montant and
    // the two lists can't be exchanged.
    static const QStringList colonnesAchats{QStringLiteral("identifiantParent"),
                                            QStringLiteral("reference"),
                                            QStringLiteral("date"),
                                            QStringLiteral("quantiteX2"),
                                            QStringLiteral("prixUnitaire"),
                                            QStringLiteral("montant"),
                                            QStringLiteral("tiers"),
                                            QStringLiteral("modePaiement"),
                                            QStringLiteral("statut")};
    static const auto positionsAchats = MouvementProduitStatistique::Positions::depuis(colonnesAchats);
    db->rawQueryEach(lignesAchats, arguments, [&d](const SqlRowView& ligne) {
        d.mouvements.append(MouvementProduitStatistique::fromAchatRow(ligne, positionsAchats));
    });
    // Newest first; at the same moment the sales stay before the purchases.
    std::stable_sort(d.mouvements.begin(), d.mouvements.end(),
                     [](const MouvementProduitStatistique& a, const MouvementProduitStatistique& b) {
                         // The comparison must stay strict: with >=, two equal dates would each
                         // come before the other, which std::stable_sort does not allow. Equal
                         // dates keep the order in which they were appended, including the
                         // descending line ids set by the queries.
                         return a.date > b.date;
                     });
    return d;
}

} // namespace zelvan
