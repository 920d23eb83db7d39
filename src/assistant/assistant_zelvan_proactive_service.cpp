#include "assistant/assistant_zelvan_proactive_service.h"

#include "assistant/assistant_zelvan_sqlite_proactive_data_source.h"
#include "core/horloge.h"
#include "core/langue_active.h"
#include "core/permission_authorizer.h"

#include <QMap>
#include <algorithm>
#include <cmath>

namespace zelvan {

namespace {

using Severite = AssistantZelvanInsightSeverity;
using Type = AssistantZelvanInsightType;

QString selon(const char* francais, const char* anglais) {
    return LangueActive::selon(francais, anglais);
}

// One decimal and a decimal point, as the insights write a percentage.
QString decimale(double valeur) {
    return QString::number(valeur, 'f', 1);
}

qint64 borne(qint64 valeur, qint64 bas, qint64 haut) {
    return std::clamp(valeur, bas, haut);
}

AssistantZelvanInsight insight(const char* id, Type type, Severite severite, QString titre, QString message,
                               QString detail, int priorite, std::optional<QString> cible,
                               std::optional<QString> action) {
    AssistantZelvanInsight i;
    i.id = QString::fromLatin1(id);
    i.type = type;
    i.severite = severite;
    i.titre = std::move(titre);
    i.message = std::move(message);
    i.detail = std::move(detail);
    i.priorite = priorite;
    i.cible = std::move(cible);
    i.action = std::move(action);
    return i;
}

} // namespace

AssistantZelvanProactiveService::AssistantZelvanProactiveService(
    std::unique_ptr<AssistantZelvanSqliteProactiveDataSource> source, PermissionAuthorizer& autorisations,
    Horloge& horloge, std::function<QString()> identite)
    : m_source(std::move(source)), m_autorisations(autorisations), m_horloge(horloge),
      m_identite(std::move(identite)) {}

AssistantZelvanProactiveService::~AssistantZelvanProactiveService() = default;

AssistantZelvanAccess AssistantZelvanProactiveService::acces() const {
    const auto peut = [this](const char* code) { return m_autorisations.peut(QLatin1String(code)); };
    AssistantZelvanAccess a;
    a.produits = peut("produits.voir");
    a.ventes = peut("ventes.voir");
    a.benefices = peut("finances.benefices");
    a.creances = peut("clients.voir");
    a.dettes = peut("dettes_fournisseurs.voir");
    a.caisse = peut("recus_caisse.voir_montants");
    a.achats = peut("achats.voir");
    a.clients = peut("clients.voir");
    a.inventaires = peut("inventaires.voir");
    return a;
}

bool AssistantZelvanProactiveService::autorise(AssistantZelvanInsightType type,
                                               const AssistantZelvanAccess& a) {
    switch (type) {
    case Type::stock:
    case Type::produits:
        return a.produits;
    case Type::ventes:
        return a.ventes;
    case Type::performance:
        return a.benefices;
    case Type::achats:
        return a.achats;
    case Type::creances:
        return a.creances;
    case Type::fournisseurs:
        return a.dettes;
    case Type::caisse:
        return a.caisse;
    case Type::clients:
        return a.clients;
    case Type::inventaire:
        return a.inventaires;
    }
    return false;
}

void AssistantZelvanProactiveService::invalidate() {
    m_cache.reset();
    m_cacheMicros = 0;
    m_cleCache = {};
    m_revisionDroits = 0;
}

QList<AssistantZelvanInsight> AssistantZelvanProactiveService::analyser(bool all, bool forceRefresh) {
    // The user, role and rights only change with a new publication of the session: while its
    // revision stands, the access record and the identity read at that revision still hold,
    // and a warm cache answers without asking the nine rights again.
    const quint64 revision = m_autorisations.revisionDroits();
    if (revision == 0 || revision != m_revisionDroits) {
        // A new session may allow another establishment without a row changing.
        m_source->oublierContexte();
        m_accesCourant = acces();
        m_identiteEtAcces = m_identite() + QLatin1Char(':') + m_accesCourant.cle();
        m_revisionDroits = revision;
    }
    const AssistantZelvanAccess& a = m_accesCourant;
    // The key is "context:identity:access"; it is kept as its two parts, so that a warm call
    // compares them without writing the whole key again.
    const QString contexte = m_source->contextKey();
    const qint64 maintenant = m_horloge.maintenantMicros();
    const bool perime = maintenant - m_cacheMicros >= dureeCacheSecondes * 1'000'000;
    if (forceRefresh || !m_cache || contexte != m_cleCache.contexte ||
        m_identiteEtAcces != m_cleCache.identiteEtAcces || perime) {
        QList<AssistantZelvanInsight> gardes;
        for (const AssistantZelvanInsight& i : detecter(m_source->lire(a))) {
            if (autorise(i.type, a)) {
                gardes << i;
            }
        }
        m_cache = std::move(gardes);
        m_cacheMicros = maintenant;
        m_cleCache = {contexte, m_identiteEtAcces};
    }
    return all ? *m_cache : m_cache->mid(0, 5);
}

QList<AssistantZelvanInsight>
AssistantZelvanProactiveService::detecter(const AssistantZelvanProactiveSnapshot& s) {
    // Amounts are whole, without grouping, in the shop's currency.
    const auto montant = [&s](double v) {
        return QString::number(std::llround(v)) + QLatin1Char(' ') + s.devise;
    };
    const auto voirProduits = [] { return selon("Voir les produits", "View products"); };
    const auto voirVentes = [] { return selon("Voir les ventes", "View sales"); };
    const auto voirCreances = [] { return selon("Voir les créances", "View receivables"); };
    QList<AssistantZelvanInsight> r;

    // 1. Out of stock.
    if (!s.produitsEnRupture.isEmpty()) {
        const qsizetype n = s.produitsEnRupture.size();
        r << insight("stock.rupture", Type::stock, Severite::urgent,
                     selon("Produits en rupture", "Out-of-stock products"),
                     selon("%1 produit(s) sont en rupture. Le plus urgent est %2.",
                           "%1 product(s) are out of stock. The most urgent is %2.")
                         .arg(n)
                         .arg(s.produitsEnRupture.first()),
                     selon("Le stock disponible de ces produits est nul.",
                           "The available stock for these products is zero."),
                     static_cast<int>(100 + borne(n, 0, 20)), QStringLiteral("produits"), voirProduits());
    }
    // 2. Low stock.
    if (!s.produitsStockFaible.isEmpty()) {
        const qsizetype n = s.produitsStockFaible.size();
        r << insight(
            "stock.faible", Type::stock, Severite::attention, selon("Stock faible", "Low stock"),
            selon("%1 produit(s) sont proches de la rupture.", "%1 product(s) are close to running out.")
                .arg(n),
            selon("Leur stock est positif mais inférieur ou égal au seuil minimum configuré.",
                  "Their stock is positive but at or below the configured minimum threshold."),
            static_cast<int>(75 + borne(n, 0, 15)), QStringLiteral("produits"), voirProduits());
    }
    // 3. Dormant products, over the longest window the history covers.
    {
        const int w = s.joursHistorique >= 90   ? 90
                      : s.joursHistorique >= 60 ? 60
                      : s.joursHistorique >= 30 ? 30
                                                : 0;
        const qint64 n = w == 90 ? s.dormants90 : w == 60 ? s.dormants60 : s.dormants30;
        if (w > 0 && n > 0) {
            r << insight("produits.dormants", Type::produits, Severite::attention,
                         selon("Produits dormants", "Dormant products"),
                         selon("%1 produit(s) avec du stock n’ont enregistré aucune vente depuis %2 jours.",
                               "%1 stocked product(s) recorded no sales for %2 days.")
                             .arg(n)
                             .arg(w),
                         selon("L’historique disponible couvre au moins %1 jours.",
                               "The available history covers at least %1 days.")
                             .arg(w),
                         static_cast<int>(60 + borne(n, 0, 20)), QStringLiteral("produits"), voirProduits());
        }
    }
    // 4. Sales trend: the largest change of the day, the week and the month.
    {
        struct Candidat {
            std::optional<double> courant, avant;
            const char* fr;
            const char* en;
        };
        const Candidat candidats[] = {
            {s.ventesJour, s.ventesHier, "aujourd’hui par rapport à hier", "today compared with yesterday"},
            {s.ventes, s.ventesAvant, "cette semaine par rapport à la semaine précédente",
             "this week compared with the previous week"},
            {s.ventesMois, s.ventesMoisAvant, "ce mois par rapport au mois précédent",
             "this month compared with the previous month"},
        };
        const Candidat* choisi = nullptr;
        double variation = 0;
        for (const Candidat& c : candidats) {
            if (!c.courant || !c.avant || *c.avant <= 0) {
                continue;
            }
            const double v = (*c.courant - *c.avant) / *c.avant * 100.0;
            if (!choisi || std::fabs(v) > std::fabs(variation)) {
                choisi = &c;
                variation = v;
            }
        }
        // Compared on one decimal, as it is written: 14.95 % is not read as 15.0 %.
        const double absolue = std::fabs(variation);
        if (choisi && std::round(absolue * 1e9) / 1e9 >= 15) {
            const QString periode = selon(choisi->fr, choisi->en);
            const int a = static_cast<int>(borne(std::llround(absolue), 0, 30));
            const bool hausse = variation > 0;
            r << insight(
                "ventes.tendance", Type::ventes, hausse ? Severite::info : Severite::attention,
                hausse ? selon("Ventes en hausse", "Sales increasing")
                       : selon("Ventes en baisse", "Sales decreasing"),
                (hausse ? selon("Bonne nouvelle : les ventes progressent de %1 % %2.",
                                "Good news: sales increased by %1% %2.")
                        : selon("Les ventes baissent de %1 % %2.", "Sales decreased by %1% %2."))
                    .arg(decimale(absolue), periode),
                selon("Comparaison du chiffre d’affaires %1.", "Sales revenue comparison %1.").arg(periode),
                hausse ? 40 + a : 70 + a, QStringLiteral("ventes"), voirVentes());
        }
    }
    // 5. Margin, only on a week that sold: without sales there is no margin to warn about.
    if (s.margeSemaine && s.ventes && *s.ventes > 0 && *s.margeSemaine < 10) {
        const bool negative = *s.margeSemaine < 0;
        r << insight(
            "performance.marge", Type::performance, negative ? Severite::urgent : Severite::attention,
            negative ? selon("Marge négative", "Negative margin") : selon("Marge faible", "Low margin"),
            selon("La marge moyenne est de %1 % cette semaine.", "The average margin is %1% this week.")
                .arg(decimale(*s.margeSemaine)),
            selon("Le seuil local de vigilance est fixé à 10 %.",
                  "The local warning threshold is set to 10%."),
            negative ? 95 : 72, QStringLiteral("ventes"), voirVentes());
    }
    // 6. and 7. Receivables.
    if (s.creancesAnciennes >= 1) {
        r << insight("creances.anciennes", Type::creances, Severite::attention,
                     selon("Créances anciennes", "Old receivables"),
                     selon("%1 créance(s) dépassent 30 jours, pour %2.",
                           "%1 receivable(s) are over 30 days old, totaling %2.")
                         .arg(s.creancesAnciennes)
                         .arg(montant(s.totalCreancesAnciennes)),
                     selon("Seules les créances actives créées depuis plus de 30 jours sont comptées.",
                           "Only active receivables created more than 30 days ago are counted."),
                     static_cast<int>(78 + borne(s.creancesAnciennes, 0, 15)), QStringLiteral("creances"),
                     voirCreances());
    } else if (s.nombreCreances > 0 && s.creanceMaximale > 0) {
        r << insight(
            "creances.actives", Type::creances, Severite::info,
            selon("Créances actives", "Active receivables"),
            selon("%1 créance(s) restent actives pour %2.", "%1 receivable(s) remain active, totaling %2.")
                .arg(s.nombreCreances)
                .arg(montant(s.totalCreances)),
            selon("La plus élevée concerne %1 : %2.", "The largest concerns %1: %2.")
                .arg(s.clientCreanceMaximale.value_or(selon("Client", "Customer")),
                     montant(s.creanceMaximale)),
            48, QStringLiteral("creances"), voirCreances());
    }
    // 8. Supplier debts.
    if (s.nombreDettes > 0) {
        const bool retard = s.dettesEnRetard > 0;
        r << insight(
            "fournisseurs.dettes", Type::fournisseurs, retard ? Severite::urgent : Severite::attention,
            selon("Dettes fournisseurs", "Supplier debts"),
            selon("Vous devez %1 à %2 fournisseur(s).", "You owe %1 to %2 supplier(s).")
                .arg(montant(s.totalDettes))
                .arg(s.nombreDettes),
            retard ? selon("%1 dette(s) sont en retard.", "%1 debt(s) are overdue.").arg(s.dettesEnRetard)
                   : selon("Ces dettes sont encore actives.", "These debts are still active."),
            retard ? 92 : 68, QStringLiteral("dettes_fournisseurs"),
            selon("Voir les fournisseurs", "View suppliers"));
    }
    // 9. Negative cash.
    if (s.fondTheorique && *s.fondTheorique < 0) {
        r << insight("caisse.negative", Type::caisse, Severite::urgent,
                     selon("Caisse négative", "Negative cash balance"),
                     selon("Le solde théorique de caisse est négatif : %1.",
                           "The theoretical cash balance is negative: %1.")
                         .arg(montant(*s.fondTheorique)),
                     selon("La dernière caisse ouverte présente un solde négatif.",
                           "The latest open cash register has a negative balance."),
                     98, std::nullopt, std::nullopt);
    }
    // 10. Purchases against sales.
    if (s.ventes && *s.ventes > 0 && s.achatsSemaine) {
        const double ratio = *s.achatsSemaine / *s.ventes * 100.0;
        if (ratio >= 70) {
            r << insight("achats.ratio", Type::achats, Severite::attention,
                         selon("Achats élevés", "High purchases"),
                         selon("Les achats représentent %1 % du chiffre d’affaires de la semaine.",
                               "Purchases represent %1% of this week’s sales revenue.")
                             .arg(decimale(ratio)),
                         selon("Le seuil local de vigilance est fixé à 70 %.",
                               "The local warning threshold is set to 70%."),
                         static_cast<int>(66 + borne(std::llround(ratio - 70), 0, 20)),
                         QStringLiteral("achats"), selon("Voir les achats", "View purchases"));
        }
    }
    // 11. One customer carries the week.
    if (s.clientPrincipal && s.partClientPrincipal && *s.partClientPrincipal >= 30) {
        r << insight(
            "clients.concentration", Type::clients, Severite::info,
            selon("Client principal", "Main customer"),
            selon("%1 représente %2 % des ventes de la semaine.", "%1 represents %2% of this week’s sales.")
                .arg(*s.clientPrincipal, decimale(*s.partClientPrincipal)),
            selon("Cette part est calculée sur le chiffre d’affaires contextualisé.",
                  "This share is calculated from contextualized sales revenue."),
            static_cast<int>(42 + borne(std::llround(*s.partClientPrincipal), 0, 30)),
            QStringLiteral("clients"), selon("Voir les clients", "View customers"));
    }
    // 12. Unfinished inventory.
    if (s.inventairesOuverts > 0 && (s.lignesNonComptees > 0 || s.ecartsInventaire > 0)) {
        const bool ancien = s.joursInventaireOuvert.value_or(0) >= 7;
        r << insight("inventaire.incomplet", Type::inventaire,
                     ancien ? Severite::urgent : Severite::attention,
                     selon("Inventaire incomplet", "Incomplete inventory"),
                     selon("%1 produit(s) non compté(s) et %2 écart(s).",
                           "%1 uncounted product(s) and %2 difference(s).")
                         .arg(s.lignesNonComptees)
                         .arg(s.ecartsInventaire),
                     ancien ? selon("Un inventaire brouillon est ouvert depuis au moins 7 jours.",
                                    "A draft inventory has been open for at least 7 days.")
                            : selon("Un inventaire brouillon contient encore des éléments à traiter.",
                                    "A draft inventory still contains items to process."),
                     ancien ? 94 : 74, QStringLiteral("inventaires"),
                     selon("Voir les inventaires", "View inventories"));
    }

    // One insight per rule (each raises at most one), highest priority first, then by id.
    std::stable_sort(r.begin(), r.end(),
                     [](const AssistantZelvanInsight& a, const AssistantZelvanInsight& b) {
                         return a.priorite != b.priorite ? a.priorite > b.priorite : a.id < b.id;
                     });
    return r;
}

} // namespace zelvan
