#include "assistant/assistant_zelvan_sqlite_proactive_data_source.h"

#include "core/database_connection.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"

#include <QDateTime>
#include <algorithm>
#include <array>
#include <vector>

namespace zelvan {

QString AssistantZelvanAccess::cle() const {
    QString c;
    for (const bool drapeau :
         {produits, ventes, benefices, creances, dettes, caisse, achats, clients, inventaires}) {
        c += drapeau ? QLatin1Char('1') : QLatin1Char('0');
    }
    return c;
}

namespace {

QString minuitTexte(const QDate& jour) {
    return DateIso::local(QDateTime(jour, QTime(0, 0), Qt::LocalTime));
}

// Whole calendar days from a stored date to today; none when it cannot be read.
std::optional<qint64> joursDepuis(const QVariant& date, const QDate& aujourdhui) {
    if (date.isNull()) {
        return std::nullopt;
    }
    const std::optional<QDateTime> lu = DateIso::lire(date.toString());
    if (!lu || !lu->isValid()) {
        return std::nullopt;
    }
    return lu->date().daysTo(aujourdhui);
}

// A product out of stock or low in stock, with what orders the list: its stock, then its name
// as SQLite's NOCASE compares it (ASCII letters folded, then the UTF-8 bytes), then its id.
struct ProduitAlerte {
    double stock = 0;
    QByteArray cle;
    qint64 id = 0;
    QString nom;
    bool enStock = false;

    static ProduitAlerte depuis(qint64 id, double stock, QString nom, bool enStock) {
        QByteArray cle = nom.toUtf8();
        for (char& c : cle) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return {stock, std::move(cle), id, std::move(nom), enStock};
    }
    bool operator<(const ProduitAlerte& autre) const {
        if (stock != autre.stock)
            return stock < autre.stock;
        if (const int c = cle.compare(autre.cle); c != 0)
            return c < 0;
        return id < autre.id;
    }
};

// The active products in stock of a snapshot, each with the most recent bound its sales passed
// (0: no sale for 90 days, 1: sold within 90 days, 2: within 60, 3: within 30). Looked up by id
// in a table indexed by the id itself when the ids are dense enough, else in the sorted ids.
class ProduitsEnStock {
public:
    void ajouter(qint64 id) { m_ids.push_back(id); }
    void indexer() {
        const qint64 plusGrand = m_ids.empty() ? -1 : *std::max_element(m_ids.begin(), m_ids.end());
        const qint64 plusPetit = m_ids.empty() ? 0 : *std::min_element(m_ids.begin(), m_ids.end());
        m_direct = plusPetit >= 0 && plusGrand < 8 * static_cast<qint64>(m_ids.size()) + 4096;
        if (m_direct) {
            // 0xff: not in stock.
            m_rangs.assign(static_cast<std::size_t>(plusGrand + 1), 0xff);
            for (const qint64 id : m_ids)
                m_rangs[static_cast<std::size_t>(id)] = 0;
        } else {
            std::sort(m_ids.begin(), m_ids.end());
            m_ids.erase(std::unique(m_ids.begin(), m_ids.end()), m_ids.end());
            m_rangs.assign(m_ids.size(), 0);
        }
    }
    void vendu(qint64 id, quint8 rang) {
        quint8* r = nullptr;
        if (m_direct) {
            if (id >= 0 && id < static_cast<qint64>(m_rangs.size()) &&
                m_rangs[static_cast<std::size_t>(id)] != 0xff)
                r = &m_rangs[static_cast<std::size_t>(id)];
        } else if (const auto it = std::lower_bound(m_ids.begin(), m_ids.end(), id);
                   it != m_ids.end() && *it == id) {
            r = &m_rangs[static_cast<std::size_t>(it - m_ids.begin())];
        }
        if (r && rang > *r)
            *r = rang;
    }
    qint64 nombre() const { return static_cast<qint64>(m_ids.size()); }
    // The products in stock sold within 90, 60 and 30 days.
    std::array<qint64, 3> vendusDepuis() const {
        std::array<qint64, 3> n{0, 0, 0};
        for (const quint8 rang : m_rangs) {
            if (rang == 0xff)
                continue;
            for (quint8 i = 0; i < 3; ++i)
                n[i] += rang > i ? 1 : 0;
        }
        return n;
    }

private:
    std::vector<qint64> m_ids;
    std::vector<quint8> m_rangs;
    bool m_direct = false;
};

} // namespace

AssistantZelvanSqliteProactiveDataSource::AssistantZelvanSqliteProactiveDataSource(
    DatabaseHelper& database, EnterpriseContextService& contexte, Horloge& horloge,
    std::function<QString()> devise)
    : m_database(database), m_contexte(contexte), m_horloge(horloge), m_devise(std::move(devise)) {}

QString AssistantZelvanSqliteProactiveDataSource::contextKey() {
    // Asked at every analysis, warm cache or not. The pair is read from the settings, so that
    // while no row of the file changed the key found last still holds, and a warm cache is
    // answered on one look at the file's data version; the session's own changes of what it
    // allows come through `oublierContexte`.
    auto db = m_database.database();
    const std::optional<DataVersion> avant = db->dataVersion();
    if (avant && m_cleContexte && m_cleContexte->version == avant)
        return m_cleContexte->texte;
    const auto ids = m_contexte.lireAvecIds(*db, [](qint64 e, qint64 t) { return std::pair{e, t}; });
    if (!m_cleContexte || m_cleContexte->ids != ids)
        m_cleContexte.emplace(CleContexte{ids, QStringLiteral("%1:%2").arg(ids.first).arg(ids.second), {}});
    // Kept only when the resolution wrote nothing: a version that moved during it is not
    // the one the pair was read at.
    m_cleContexte->version = db->dataVersion() == avant ? avant : std::nullopt;
    return m_cleContexte->texte;
}

void AssistantZelvanSqliteProactiveDataSource::oublierContexte() {
    if (m_cleContexte)
        m_cleContexte->version.reset();
}

AssistantZelvanProactiveSnapshot
AssistantZelvanSqliteProactiveDataSource::lire(const AssistantZelvanAccess& acces) {
    auto db = m_database.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    const QVariantList ids{entrepriseId, etablissementId};
    AssistantZelvanProactiveSnapshot s;
    s.devise = m_devise();

    // Calendar days: a day across a change of summer time still starts at midnight.
    const QDate aujourdhui = m_horloge.aujourdhui();
    const QDate lundi = aujourdhui.addDays(-(aujourdhui.dayOfWeek() - 1));
    const QDate premierDuMois(aujourdhui.year(), aujourdhui.month(), 1);
    const QString jour = minuitTexte(aujourdhui);
    const QString hier = minuitTexte(aujourdhui.addDays(-1));
    const QString semaine = minuitTexte(lundi);
    const QString semaineAvant = minuitTexte(lundi.addDays(-7));
    const QString mois = minuitTexte(premierDuMois);
    const QString moisAvant = minuitTexte(premierDuMois.addMonths(-1));
    const QString il30 = minuitTexte(aujourdhui.addDays(-30));
    const QString il60 = minuitTexte(aujourdhui.addDays(-60));
    const QString il90 = minuitTexte(aujourdhui.addDays(-90));
    const QString ventesValides = QStringLiteral(
        "v.entrepriseId = ? AND v.etablissementId = ? AND COALESCE(v.statut, 'VALIDE') <> 'ANNULEE'");

    if (acces.produits) {
        // One pass over the context's active products gives both the names of those out of or
        // low in stock and the ids of those in stock. A low stock is only known from the row
        // (its minimum is in no index), so the rows are read in their own order: through the
        // stock index each would have been a seek of its own.
        ProduitsEnStock enStock;
        std::vector<ProduitAlerte> alertes;
        db->rawQueryEach(
            QStringLiteral("SELECT id, stock > 0, stock, CASE WHEN stock <= 0 OR stock <= stockMinimum THEN "
                           "nom END FROM produits NOT INDEXED WHERE entrepriseId = ? AND etablissementId = ? "
                           "AND actif = 1"),
            ids, [&enStock, &alertes](const SqlRowView& r) {
                const bool enStockPositif = r.integer(1) != 0;
                if (enStockPositif)
                    enStock.ajouter(r.integer(0));
                if (!r.isNull(3))
                    alertes.push_back(
                        ProduitAlerte::depuis(r.integer(0), r.real(2), r.text(3), enStockPositif));
            });
        // By stock, then by name regardless of ASCII case, as the database's NOCASE orders.
        std::sort(alertes.begin(), alertes.end());
        for (ProduitAlerte& a : alertes)
            (a.enStock ? s.produitsStockFaible : s.produitsEnRupture) << std::move(a.nom);
        enStock.indexer();
        // The dormant products are those in stock less those sold since each bound: each line of
        // the last 90 days' sales says which bounds its sale passed, in the order of the sales'
        // date index, where grouping the lines by product and then looking each sold product up
        // cost a seek per product.
        db->rawQueryEach(
            QStringLiteral("SELECT d.produitId, 1 + (v.dateVente >= ?) + (v.dateVente >= ?) FROM "
                           "ventes_groupes v JOIN details_ventes d ON d.venteId = v.id WHERE ") +
                ventesValides + QStringLiteral(" AND v.dateVente >= ?"),
            {il60, il30, entrepriseId, etablissementId, il90}, [&enStock](const SqlRowView& r) {
                enStock.vendu(r.integer(0), static_cast<quint8>(r.integer(1)));
            });
        const auto [depuis90, depuis60, depuis30] = enStock.vendusDepuis();
        s.dormants90 = enStock.nombre() - depuis90;
        s.dormants60 = enStock.nombre() - depuis60;
        s.dormants30 = enStock.nombre() - depuis30;
        const auto premiere =
            db->scalar(QStringLiteral("SELECT v.dateVente FROM ventes_groupes v WHERE ") + ventesValides +
                           QStringLiteral(" ORDER BY v.dateVente ASC LIMIT 1"),
                       ids);
        s.joursHistorique =
            premiere ? std::max<qint64>(0, joursDepuis(*premiere, aujourdhui).value_or(0)) : 0;
    }

    if (acces.ventes || acces.benefices || acces.achats) {
        const QString benefice =
            acces.benefices
                ? QStringLiteral("COALESCE(SUM(CASE WHEN v.dateVente >= ?1 THEN v.benefice END), 0)")
                : QStringLiteral("0");
        const auto ligne = db->firstRow(
            QStringLiteral(
                "SELECT COALESCE(SUM(CASE WHEN v.dateVente >= ?1 THEN v.montantTotal END), 0) AS semaine, "
                "COALESCE(SUM(CASE WHEN v.dateVente >= ?2 AND v.dateVente < ?1 THEN v.montantTotal END), 0) "
                "AS semaineAvant, COALESCE(SUM(CASE WHEN v.dateVente >= ?3 THEN v.montantTotal END), 0) AS "
                "jour, COALESCE(SUM(CASE WHEN v.dateVente >= ?4 AND v.dateVente < ?3 THEN v.montantTotal "
                "END), 0) AS hier, COALESCE(SUM(CASE WHEN v.dateVente >= ?5 THEN v.montantTotal END), 0) AS "
                "mois, COALESCE(SUM(CASE WHEN v.dateVente >= ?6 AND v.dateVente < ?5 THEN v.montantTotal "
                "END), 0) AS moisAvant, ") +
                benefice +
                QStringLiteral(
                    " AS benefice FROM ventes_groupes v WHERE v.entrepriseId = ?7 AND v.etablissementId = "
                    "?8 AND COALESCE(v.statut, 'VALIDE') <> 'ANNULEE' AND v.dateVente >= min(?2, ?6)"),
            {semaine, semaineAvant, jour, hier, mois, moisAvant, entrepriseId, etablissementId});
        s.ventes = ligne->value(QStringLiteral("semaine")).toDouble();
        s.ventesAvant = ligne->value(QStringLiteral("semaineAvant")).toDouble();
        s.ventesJour = ligne->value(QStringLiteral("jour")).toDouble();
        s.ventesHier = ligne->value(QStringLiteral("hier")).toDouble();
        s.ventesMois = ligne->value(QStringLiteral("mois")).toDouble();
        s.ventesMoisAvant = ligne->value(QStringLiteral("moisAvant")).toDouble();
        if (acces.benefices) {
            s.margeSemaine = *s.ventes == 0
                                 ? 0.0
                                 : ligne->value(QStringLiteral("benefice")).toDouble() / *s.ventes * 100.0;
        }
        if (acces.achats) {
            s.achatsSemaine =
                db->scalar(QStringLiteral("SELECT COALESCE(SUM(a.montantTotal), 0) FROM achats_groupes a "
                                          "WHERE a.entrepriseId = ? AND a.etablissementId = ? AND "
                                          "a.dateAchat >= ? AND COALESCE(a.statut, 'VALIDE') <> 'ANNULE'"),
                           {entrepriseId, etablissementId, semaine})
                    ->toDouble();
        }
    }

    if (acces.clients && s.ventes && *s.ventes > 0) {
        const auto ligne = db->firstRow(
            QStringLiteral(
                "SELECT CASE WHEN TRIM(COALESCE(v.clientNom, '')) = '' THEN 'Ventes comptoir' ELSE "
                "TRIM(v.clientNom) END AS nom, SUM(v.montantTotal) AS total FROM ventes_groupes v WHERE ") +
                ventesValides +
                QStringLiteral(" AND v.dateVente >= ? GROUP BY nom ORDER BY total DESC, nom ASC LIMIT 1"),
            {entrepriseId, etablissementId, semaine});
        if (ligne) {
            s.clientPrincipal = ligne->value(QStringLiteral("nom")).toString();
            s.partClientPrincipal = ligne->value(QStringLiteral("total")).toDouble() / *s.ventes * 100.0;
        }
    }

    if (acces.creances) {
        const auto ligne = db->firstRow(
            QStringLiteral(
                "SELECT COUNT(*) AS n, COALESCE(SUM(resteDu), 0) AS total, COALESCE(SUM(dateCreation < ?), "
                "0) "
                "AS anciennes, COALESCE(SUM(CASE WHEN dateCreation < ? THEN resteDu END), 0) AS "
                "totalAnciennes FROM creances_clients WHERE entrepriseId = ? AND etablissementId = ? AND "
                "statut NOT IN ('SOLDEE', 'ANNULEE')"),
            {il30, il30, entrepriseId, etablissementId});
        s.nombreCreances = ligne->value(QStringLiteral("n")).toLongLong();
        s.totalCreances = ligne->value(QStringLiteral("total")).toDouble();
        s.creancesAnciennes = ligne->value(QStringLiteral("anciennes")).toLongLong();
        s.totalCreancesAnciennes = ligne->value(QStringLiteral("totalAnciennes")).toDouble();
        // The largest open receivable and its customer from one statement, so that a settled
        // receivable of the same amount never lends its customer's name.
        if (const auto plusGrande = db->firstRow(
                QStringLiteral(
                    "SELECT c.nom, r.resteDu FROM creances_clients r LEFT JOIN clients c ON c.id = "
                    "r.clientId WHERE r.entrepriseId = ? AND r.etablissementId = ? AND r.statut NOT IN "
                    "('SOLDEE', 'ANNULEE') AND r.resteDu > 0 ORDER BY r.resteDu DESC, r.id ASC LIMIT 1"),
                ids)) {
            s.creanceMaximale = plusGrande->value(QStringLiteral("resteDu")).toDouble();
            const QVariant nom = plusGrande->value(QStringLiteral("nom"));
            if (!nom.isNull()) {
                s.clientCreanceMaximale = nom.toString();
            }
        }
    }

    if (acces.dettes) {
        const auto ligne = db->firstRow(
            QStringLiteral(
                "SELECT COUNT(*) AS n, COALESCE(SUM(resteDu), 0) AS total, COALESCE(SUM(statut = 'EN_RETARD' "
                "OR (dateEcheance IS NOT NULL AND dateEcheance < ?)), 0) AS retard FROM dettes_fournisseurs "
                "WHERE entrepriseId = ? AND etablissementId = ? AND statut NOT IN ('SOLDEE', 'ANNULEE')"),
            {DateIso::date(aujourdhui), entrepriseId, etablissementId});
        s.nombreDettes = ligne->value(QStringLiteral("n")).toLongLong();
        s.totalDettes = ligne->value(QStringLiteral("total")).toDouble();
        s.dettesEnRetard = ligne->value(QStringLiteral("retard")).toLongLong();
    }

    if (acces.caisse) {
        if (const auto fond =
                db->scalar(QStringLiteral("SELECT fondTheorique FROM caisses WHERE entrepriseId = ? AND "
                                          "etablissementId = ? ORDER BY dateOuverture DESC, id DESC LIMIT 1"),
                           ids)) {
            s.fondTheorique = fond->toDouble();
        }
    }

    if (acces.inventaires) {
        const auto ligne = db->firstRow(
            QStringLiteral(
                "SELECT COUNT(DISTINCT i.id) AS n, COALESCE(SUM(d.id IS NOT NULL AND d.stockPhysique IS "
                "NULL), "
                "0) AS nonComptees, COALESCE(SUM(d.ecart IS NOT NULL AND d.ecart <> 0), 0) AS ecarts, "
                "MIN(i.dateCreation) AS premiere FROM inventaires i LEFT JOIN details_inventaire d ON "
                "d.inventaireId = i.id LEFT JOIN produits p ON p.id = d.produitId WHERE i.statut = "
                "'brouillon' AND i.entrepriseId = ? AND i.etablissementId = ? AND (p.id IS NULL OR "
                "(p.entrepriseId = i.entrepriseId AND p.etablissementId = i.etablissementId))"),
            ids);
        s.inventairesOuverts = ligne->value(QStringLiteral("n")).toLongLong();
        s.lignesNonComptees = ligne->value(QStringLiteral("nonComptees")).toLongLong();
        s.ecartsInventaire = ligne->value(QStringLiteral("ecarts")).toLongLong();
        s.joursInventaireOuvert = joursDepuis(ligne->value(QStringLiteral("premiere")), aujourdhui);
    }
    return s;
}

} // namespace zelvan
