/*
 * Tests the assistant's proactive insights in stages. First, detecter() turns a hand-filled
 * snapshot of figures into insights, which pins the threshold, severity, priority and wording of
 * its rules without a database. Next, the data source fills a snapshot from a seeded test shop,
 * limited by the access flags it is given. Last, analyser() is called on the service of the
 * application root, which depends on the session, the current establishment and the clock, so
 * those tests set a session before asking. The fixture's clock stays still until a test advances
 * it, which makes the date windows and the cache lifetime exact.
 */
#include "assistant/assistant_zelvan_proactive_service.h"
#include "assistant/assistant_zelvan_sqlite_proactive_data_source.h"
#include "assistant/services_assistant.h"
#include "core/app_settings_service.h"
#include "core/database_connection.h"
#include "core/enterprise_context_service.h"
#include "jeu_assistant.h"
#include "support/horloge_fixe.h"
#include "support/services_de_test.h"
#include "support/session_de_test.h"

#include <gtest/gtest.h>

namespace zelvan::test {
namespace {

using Severite = AssistantZelvanInsightSeverity;

// The pointer refers into the list passed in. Many callers pass the result of analyser() directly,
// so it should be used within the same expression and not stored. A null result means that no
// insight has this id, which some tests expect.
const AssistantZelvanInsight* trouver(const QList<AssistantZelvanInsight>& insights, const char* id) {
    for (const AssistantZelvanInsight& i : insights) {
        if (i.id == QLatin1String(id)) {
            return &i;
        }
    }
    return nullptr;
}

// Each rule at its threshold and just under it, on figures of its own.
TEST(AssistantZelvanInsights, ChaqueRegleASonSeuil) {
    using S = AssistantZelvanProactiveSnapshot;
    struct Cas {
        const char* nom;
        // Works on a default snapshot, so a row sets only the figures its rule needs and leaves
        // the other rules silent.
        std::function<void(S&)> figures;
        const char* id; // nullptr: nothing raised
        // From here on the fields are read only when an id is given; rows expecting nothing fill
        // them with neutral values.
        Severite severite;
        int priorite;
        const char* titre;
        const char* message;
    };
    // Names P0 to P24. Twenty-five of them show the ceiling of the out-of-stock priority, 120,
    // where three give 100 + 3 = 103. The rows capture this list by reference, so it has to be
    // declared before them.
    const QStringList vingtCinq = [] {
        QStringList l;
        for (int i = 0; i < 25; ++i)
            l << QStringLiteral("P%1").arg(i);
        return l;
    }();
    const std::vector<Cas> cas = {
        {"rupture 25", [&](S& s) { s.produitsEnRupture = vingtCinq; }, "stock.rupture", Severite::urgent, 120,
         "Produits en rupture", "25 produit(s) sont en rupture. Le plus urgent est P0."},
        {"rupture 3", [&](S& s) { s.produitsEnRupture = vingtCinq.mid(0, 3); }, "stock.rupture",
         Severite::urgent, 103, "Produits en rupture",
         "3 produit(s) sont en rupture. Le plus urgent est P0."},
        {"stock faible", [&](S& s) { s.produitsStockFaible = vingtCinq; }, "stock.faible",
         Severite::attention, 90, "Stock faible", "25 produit(s) sont proches de la rupture."},
        {"dormants 90",
         [](S& s) {
             // Ninety days of history allow the longest window, so the 4 products unsold for 90
             // days are reported and the 9 of the 30-day window are not. The priority follows the
             // count: 64 for 4 products here, 62 for 2 in the next row.
             s.joursHistorique = 90;
             s.dormants90 = 4;
             s.dormants30 = 9;
         },
         "produits.dormants", Severite::attention, 64, "Produits dormants",
         "4 produit(s) avec du stock n’ont enregistré aucune vente depuis 90 jours."},
        {"dormants 59 jours",
         [](S& s) {
             // With 59 days of history the 60-day window is not yet covered, so its 7 products are
             // ignored and the 30-day figure is used.
             s.joursHistorique = 59;
             s.dormants30 = 2;
             s.dormants60 = 7;
         },
         "produits.dormants", Severite::attention, 62, "Produits dormants",
         "2 produit(s) avec du stock n’ont enregistré aucune vente depuis 30 jours."},
        {"dormants 29 jours",
         [](S& s) {
             // One day short of the smallest window: even products counted as dormant raise
             // nothing, because the shop is too recent to tell.
             s.joursHistorique = 29;
             s.dormants30 = 2;
         },
         nullptr, Severite::info, 0, "", ""},
        {"hausse du jour",
         [](S& s) {
             // (160 - 100) / 100 gives 60 %. The two weeks are set equal, so the rise can only
             // come from the day.
             s.ventesJour = 160;
             s.ventesHier = 100;
             s.ventes = 1000;
             s.ventesAvant = 1000;
         },
         "ventes.tendance", Severite::info, 70, "Ventes en hausse",
         "Bonne nouvelle : les ventes progressent de 60.0 % aujourd’hui par rapport à hier."},
        {"baisse de la semaine",
         [](S& s) {
             // The reverse arrangement: the day is flat and the week falls from 200 to 100, a drop
             // of 50 %. A fall is a warning with a higher priority than the rise above.
             s.ventes = 100;
             s.ventesAvant = 200;
             s.ventesJour = 10;
             s.ventesHier = 10;
         },
         "ventes.tendance", Severite::attention, 100, "Ventes en baisse",
         "Les ventes baissent de 50.0 % cette semaine par rapport à la semaine précédente."},
        {"tendance 15,0",
         [](S& s) {
             // Exactly 15 % is enough: the threshold is inclusive. The day and week figures are
             // not set, which leaves the month alone to decide.
             s.ventesMois = 115;
             s.ventesMoisAvant = 100;
         },
         "ventes.tendance", Severite::info, 55, "Ventes en hausse",
         "Bonne nouvelle : les ventes progressent de 15.0 % ce mois par rapport au mois précédent."},
        {"tendance 14,9",
         [](S& s) {
             s.ventesMois = 114.9;
             s.ventesMoisAvant = 100;
         },
         nullptr, Severite::info, 0, "", ""},
        {"hier sans vente",
         [](S& s) {
             // A rise from zero has no percentage, so a strong day after a day without sales must
             // not produce a trend.
             s.ventesJour = 500;
             s.ventesHier = 0;
         },
         nullptr, Severite::info, 0, "", ""},
        {"marge 5 %",
         [](S& s) {
             // Positive but under 10 %, so a warning; the negative margin in the next row becomes
             // urgent.
             s.ventes = 1000;
             s.margeSemaine = 5;
         },
         "performance.marge", Severite::attention, 72, "Marge faible",
         "La marge moyenne est de 5.0 % cette semaine."},
        {"marge négative",
         [](S& s) {
             s.ventes = 1000;
             s.margeSemaine = -3;
         },
         "performance.marge", Severite::urgent, 95, "Marge négative",
         "La marge moyenne est de -3.0 % cette semaine."},
        {"marge 10 %",
         [](S& s) {
             // The bound itself raises nothing: only a margin strictly under 10 % is reported.
             s.ventes = 1000;
             s.margeSemaine = 10;
         },
         nullptr, Severite::info, 0, "", ""},
        // No sale this week: no margin to warn about.
        {"marge sans vente",
         [](S& s) {
             s.ventes = 0;
             s.margeSemaine = 0;
         },
         nullptr, Severite::info, 0, "", ""},
        {"créances anciennes",
         [](S& s) {
             // Old receivables take the place of the general insight: three are open, yet a single
             // insight is expected, about the two old ones. The amount is rounded for display,
             // from 7000.4 to 7000.
             s.creancesAnciennes = 2;
             s.totalCreancesAnciennes = 7000.4;
             s.nombreCreances = 3;
             s.creanceMaximale = 5000;
         },
         "creances.anciennes", Severite::attention, 80, "Créances anciennes",
         "2 créance(s) dépassent 30 jours, pour 7000 FCFA."},
        {"créances actives",
         [](S& s) {
             // None of these is old, so the plain summary of open receivables appears, as mere
             // information.
             s.nombreCreances = 2;
             s.totalCreances = 10000;
             s.creanceMaximale = 5000;
             s.clientCreanceMaximale = "Awa";
         },
         "creances.actives", Severite::info, 48, "Créances actives",
         "2 créance(s) restent actives pour 10000 FCFA."},
        {"dettes en retard",
         [](S& s) {
             // One late debt out of three is enough to make the insight urgent. The message stays
             // the same as for debts not yet due and gives the whole amount owed, not the late
             // part.
             s.nombreDettes = 3;
             s.totalDettes = 4500;
             s.dettesEnRetard = 1;
         },
         "fournisseurs.dettes", Severite::urgent, 92, "Dettes fournisseurs",
         "Vous devez 4500 FCFA à 3 fournisseur(s)."},
        {"dettes à jour",
         [](S& s) {
             s.nombreDettes = 1;
             s.totalDettes = 500;
         },
         "fournisseurs.dettes", Severite::attention, 68, "Dettes fournisseurs",
         "Vous devez 500 FCFA à 1 fournisseur(s)."},
        {"caisse négative", [](S& s) { s.fondTheorique = -250; }, "caisse.negative", Severite::urgent, 98,
         "Caisse négative", "Le solde théorique de caisse est négatif : -250 FCFA."},
        {"caisse à zéro", [](S& s) { s.fondTheorique = 0; }, nullptr, Severite::info, 0, "", ""},
        {"achats 70 %",
         [](S& s) {
             // 700 / 1000 is exactly 70 %, the inclusive threshold. The week before is set to the
             // same sales so that no trend joins the list, which must hold one insight only.
             s.ventes = 1000;
             s.ventesAvant = 1000;
             s.achatsSemaine = 700;
         },
         "achats.ratio", Severite::attention, 66, "Achats élevés",
         "Les achats représentent 70.0 % du chiffre d’affaires de la semaine."},
        {"achats 69,9 %",
         [](S& s) {
             // One franc less gives 69.9 %, and the rule stays silent.
             s.ventes = 1000;
             s.ventesAvant = 1000;
             s.achatsSemaine = 699;
         },
         nullptr, Severite::info, 0, "", ""},
        {"client 30 %",
         [](S& s) {
             // Here too the threshold is inclusive: 30 % is reported, while 29.9 % in the next row
             // is not.
             s.clientPrincipal = "Awa";
             s.partClientPrincipal = 30;
         },
         "clients.concentration", Severite::info, 72, "Client principal",
         "Awa représente 30.0 % des ventes de la semaine."},
        {"client 29,9 %",
         [](S& s) {
             s.clientPrincipal = "Awa";
             s.partClientPrincipal = 29.9;
         },
         nullptr, Severite::info, 0, "", ""},
        {"inventaire 6 jours",
         [](S& s) {
             // Lines still to count are enough to raise the insight. At six days open it is a
             // warning; from the seventh day, as in the next row, it is urgent.
             s.inventairesOuverts = 1;
             s.lignesNonComptees = 4;
             s.joursInventaireOuvert = 6;
         },
         "inventaire.incomplet", Severite::attention, 74, "Inventaire incomplet",
         "4 produit(s) non compté(s) et 0 écart(s)."},
        {"inventaire 7 jours",
         [](S& s) {
             // Everything is counted here, but two discrepancies remain, and that alone keeps the
             // inventory incomplete.
             s.inventairesOuverts = 1;
             s.ecartsInventaire = 2;
             s.joursInventaireOuvert = 7;
         },
         "inventaire.incomplet", Severite::urgent, 94, "Inventaire incomplet",
         "0 produit(s) non compté(s) et 2 écart(s)."},
        {"inventaire complet",
         [](S& s) {
             // Thirty days open, yet nothing left to count and no discrepancy: the age alone
             // raises nothing.
             s.inventairesOuverts = 1;
             s.joursInventaireOuvert = 30;
         },
         nullptr, Severite::info, 0, "", ""},
    };
    for (const Cas& c : cas) {
        S s;
        c.figures(s);
        const QList<AssistantZelvanInsight> insights = AssistantZelvanProactiveService::detecter(s);
        if (!c.id) {
            EXPECT_TRUE(insights.isEmpty()) << c.nom << ": " << insights.value(0).id.toStdString();
            continue;
        }
        // Exactly one insight also proves that no other rule reacts to the figures of this row. On
        // failure the whole test ends here, since first() needs a list that is not empty.
        ASSERT_EQ(insights.size(), 1) << c.nom;
        const AssistantZelvanInsight& i = insights.first();
        EXPECT_EQ(i.id, QLatin1String(c.id)) << c.nom;
        EXPECT_EQ(i.severite, c.severite) << c.nom;
        EXPECT_EQ(i.priorite, c.priorite) << c.nom;
        EXPECT_EQ(i.titre, QString::fromUtf8(c.titre)) << c.nom;
        EXPECT_EQ(i.message, QString::fromUtf8(c.message)) << c.nom;
    }
}

TEST(AssistantZelvanInsights, LesMontantsPrennentLaDeviseDeLaBoutiqueEtLOrdreSuitLaPriorite) {
    // Four rules fire together, set here in an order other than that of their priorities, so the
    // expected list can only come from sorting: 101 for one product out of stock, 98 for the
    // register, 68 for the debt and 48 for the receivable.
    AssistantZelvanProactiveSnapshot s;
    s.devise = QStringLiteral("EUR");
    s.nombreDettes = 1;
    // Shown as 13 in the message: amounts are rounded to whole units in the shop's currency as
    // well.
    s.totalDettes = 12.6;
    s.nombreCreances = 1;
    s.totalCreances = 40;
    // No client name comes with this amount, so the detail falls back on the word "Client".
    s.creanceMaximale = 40;
    s.fondTheorique = -5;
    s.produitsEnRupture = {QStringLiteral("Riz")};
    const QList<AssistantZelvanInsight> insights = AssistantZelvanProactiveService::detecter(s);
    QStringList ids;
    for (const AssistantZelvanInsight& i : insights)
        ids << i.id;
    EXPECT_EQ(ids, (QStringList{QStringLiteral("stock.rupture"), QStringLiteral("caisse.negative"),
                                QStringLiteral("fournisseurs.dettes"), QStringLiteral("creances.actives")}));
    EXPECT_EQ(trouver(insights, "fournisseurs.dettes")->message,
              QString::fromUtf8("Vous devez 13 EUR à 1 fournisseur(s)."));
    EXPECT_EQ(trouver(insights, "creances.actives")->detail,
              QString::fromUtf8("La plus élevée concerne Client : 40 EUR."));
    // This insight carries no target, so code that follows targets has to accept their absence.
    EXPECT_EQ(trouver(insights, "caisse.negative")->cible, std::nullopt);
}

// The figures of the assistant's shop, read through the data source and the service of the
// root, on a clock the test moves.
class InsightsTest : public ::testing::Test {
protected:
    // The members, the database among them, are already built when this body runs. The two ids
    // must be fetched before seeding, because the shop's rows are written under them and the
    // context later reads the same ones.
    InsightsTest() {
        const auto [e, etab] = services->core().contexte().exigerIdsAvecExecutor(services.db());
        entrepriseId = e;
        etablissementId = etab;
        jeu = JeuAssistant::semer(services.db(), entrepriseId, etablissementId);
    }
    // Replaces the session with one holding exactly these rights in the fixture's establishment.
    // The tests that go through analyser() need it; those that call source() pass their access
    // flags instead. The user id is a parameter because the cache depends on it.
    void connecter(const QStringList& droits, qint64 utilisateur = 1) {
        services->securite().session().setValue(
            sessionDeTest(entrepriseId, {etablissementId}, droits, utilisateur));
    }
    // Builds a new data source on each call, on the same database, context and clock as the
    // services. The settings pointer is captured by value because the callback is used after this
    // function has returned and its local variable is gone.
    AssistantZelvanSqliteProactiveDataSource source() {
        AppSettingsService* reglages = &services->core().reglages();
        return {services->database(), services->core().contexte(), *horloge,
                [reglages] { return reglages->chargerDevise(); }};
    }

    // Must stay declared before services: members are initialised in declaration order, and the
    // initialiser of services hands this clock over. Both then share one object, so advancing it
    // here moves the time for the services too.
    std::shared_ptr<HorlogeFixe> horloge = std::make_shared<HorlogeFixe>(JeuAssistant::maintenant());
    // Static, as it runs while the fixture is still being built and must not rely on its members.
    static ServicesDeTest::Options avecHorloge(std::shared_ptr<Horloge> h) {
        ServicesDeTest::Options o;
        o.horloge = std::move(h);
        return o;
    }
    ServicesDeTest services{avecHorloge(horloge)};
    qint64 entrepriseId = 0, etablissementId = 0;
    JeuAssistant jeu;
};

TEST_F(InsightsTest, LesFiguresSontLuesSousLeursDroitsDansLeContexte) {
    // With all nine flags set, the figures below are read without restriction; the second half
    // repeats the reading with only two of them.
    AssistantZelvanAccess tout;
    tout.produits = tout.ventes = tout.benefices = tout.creances = tout.dettes = tout.caisse = tout.achats =
        tout.clients = tout.inventaires = true;
    const AssistantZelvanProactiveSnapshot s = source().lire(tout);
    EXPECT_EQ(s.devise, QStringLiteral("FCFA"));
    // Oil and soap at 0; the milk is inactive.
    EXPECT_EQ(s.produitsEnRupture, (QStringList{QStringLiteral("Huile"), QStringLiteral("Savon")}));
    EXPECT_TRUE(s.produitsStockFaible.isEmpty());
    // The rice, the only product in stock, sold on Monday.
    EXPECT_EQ(s.dormants30, 0);
    // 277 days, so the history covers the 30, 60 and 90-day windows and a dormant count of 0
    // really means none.
    EXPECT_EQ(s.joursHistorique, QDate(2024, 6, 1).daysTo(QDate(2025, 3, 5)));
    // Monday 3 March starts the week: the rice and today's two sales, not Tuesday's cancelled one.
    EXPECT_EQ(s.ventes, std::optional<double>(32000));
    EXPECT_EQ(s.ventesJour, std::optional<double>(9500));
    // Zero, and not absent: the day was read, but its only sale was cancelled.
    EXPECT_EQ(s.ventesHier, std::optional<double>(0));
    // Same as the week, since March began on the Saturday before and the first sale of the month
    // is Monday's.
    EXPECT_EQ(s.ventesMois, std::optional<double>(32000));
    EXPECT_EQ(s.ventesMoisAvant, std::optional<double>(0));
    // The value is dereferenced next, so an absent margin has to stop the test.
    ASSERT_TRUE(s.margeSemaine);
    EXPECT_DOUBLE_EQ(*s.margeSemaine, 100);
    EXPECT_EQ(s.clientPrincipal, QStringLiteral("Ventes comptoir"));
    EXPECT_EQ(s.nombreCreances, 2);
    EXPECT_DOUBLE_EQ(s.totalCreances, 10000);
    EXPECT_EQ(s.creancesAnciennes, 2);
    EXPECT_DOUBLE_EQ(s.creanceMaximale, 5000);
    EXPECT_EQ(s.achatsSemaine, std::optional<double>(0));

    // A cashier's figures stay empty beyond the products and the sales.
    AssistantZelvanAccess caissier;
    // The database is unchanged; only the access flags differ from the reading above.
    caissier.produits = caissier.ventes = true;
    const AssistantZelvanProactiveSnapshot c = source().lire(caissier);
    EXPECT_EQ(c.produitsEnRupture.size(), 2);
    EXPECT_EQ(c.ventes, std::optional<double>(32000));
    // Absent rather than zero: without the right a figure must not look like a real result. The
    // receivables are a plain count, so they stay at 0 although the shop has two.
    EXPECT_FALSE(c.margeSemaine);
    EXPECT_EQ(c.nombreCreances, 0);
    EXPECT_FALSE(c.clientCreanceMaximale);
    EXPECT_FALSE(c.achatsSemaine);
    EXPECT_FALSE(c.clientPrincipal);
}

// The out-of-stock and low-stock names in the order the database gives them: by stock, then by
// name regardless of ASCII case (an accented initial after every ASCII one).
TEST_F(InsightsTest, LesProduitsEnAlerteSuiventLeStockPuisLeNom) {
    // Makes the syncId of the inserted products distinct.
    int numero = 0;
    // stockX2 holds twice the stock and is kept from going below zero, which matters for the
    // product at -2.
    const auto produit = [&](const char* nom, double stock, int minimum, bool actif = true) {
        services.db().rawInsert(
            QStringLiteral("INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, "
                           "stockMinimum, actif, syncId, entrepriseId, etablissementId) VALUES (?, 'Fruits', "
                           "300, 500, ?, ?, ?, ?, ?, ?, ?)"),
            {QString::fromUtf8(nom), stock, static_cast<qint64>(std::max(0.0, stock * 2)), minimum,
             actif ? 1 : 0, QStringLiteral("alerte-%1").arg(++numero), entrepriseId, etablissementId});
    };
    // Inserted out of order on purpose. Banane at -2 must come first, then the products at 0 by
    // name, with the seeded Huile and Savon among them. Datte has 6 for a minimum of 5 and Figue
    // is inactive, so neither appears in either list.
    produit("avocat", 0, 0);
    produit("Éclair", 0, 0);
    produit("Banane", -2, 0);
    produit("abricot", 0, 0);
    produit("Zeste", 3, 5);
    produit("cerise", 3, 5);
    produit("Ail", 1, 5);
    produit("Datte", 6, 5);
    produit("Figue", 0, 0, false);
    AssistantZelvanAccess acces;
    acces.produits = true;
    const AssistantZelvanProactiveSnapshot s = source().lire(acces);

    // Asks the database directly for the same selection and order. The condition is a fixed text
    // from this test placed into the statement; the ids are bound as parameters.
    const auto direct = [&](const char* condition) {
        QStringList noms;
        for (const SqlRow& r : services.db().rawQuery(
                 QStringLiteral("SELECT nom FROM produits WHERE entrepriseId = ? AND etablissementId = ? AND "
                                "actif = 1 AND %1 ORDER BY stock ASC, nom COLLATE NOCASE")
                     .arg(QLatin1String(condition)),
                 {entrepriseId, etablissementId}))
            noms << r.value(QStringLiteral("nom")).toString();
        return noms;
    };
    // Checked against the database's own order here and against written-out names below, so an
    // error made alike in both queries would still be noticed.
    EXPECT_EQ(s.produitsEnRupture, direct("stock <= 0"));
    EXPECT_EQ(s.produitsStockFaible, direct("stock > 0 AND stock <= stockMinimum"));
    EXPECT_EQ(s.produitsEnRupture,
              (QStringList{QStringLiteral("Banane"), QStringLiteral("abricot"), QStringLiteral("avocat"),
                           QStringLiteral("Huile"), QStringLiteral("Savon"), QString::fromUtf8("Éclair")}));
    EXPECT_EQ(s.produitsStockFaible,
              (QStringList{QStringLiteral("Ail"), QStringLiteral("cerise"), QStringLiteral("Zeste")}));
}

// The dormant counts against the plain reading of their rule, one statement per product:
// its stock above zero and no sale of the context, cancelled ones aside, since each bound.
TEST_F(InsightsTest, LesProduitsDormantsSontCeuxSansVenteDepuisChaqueBorne) {
    int numero = 0;
    // Returns the new product's id for the sales that follow. An establishment of 0 stands for the
    // fixture's own.
    const auto produit = [&](const QString& nom, double stock, bool actif = true, qint64 etablissement = 0) {
        return services.db().rawInsert(
            QStringLiteral("INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, "
                           "actif, syncId, entrepriseId, etablissementId) VALUES (?, 'Épicerie', 300, 500, "
                           "?, ?, ?, ?, ?, ?)"),
            {nom, stock, static_cast<qint64>(stock * 2), actif ? 1 : 0,
             QStringLiteral("dormant-%1").arg(++numero), entrepriseId,
             etablissement ? etablissement : etablissementId});
    };
    // A sale takes two rows, the group carrying the date and status and the line naming the
    // product. The group goes in first, because the line needs its id.
    const auto vente = [&](qint64 produitId, const char* date, const char* statut = "VALIDE",
                           qint64 etablissement = 0) {
        const qint64 id = services.db().rawInsert(
            QStringLiteral("INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, "
                           "nombreArticles, nombreArticlesX2, modePaiement, reference, statut, entrepriseId, "
                           "etablissementId) VALUES (?, 100, 0, 100, 1, 2, 'ESPECES', ?, ?, ?, ?)"),
            {QString::fromLatin1(date), QStringLiteral("VTE-DORMANT-%1").arg(++numero),
             QString::fromLatin1(statut), entrepriseId, etablissement ? etablissement : etablissementId});
        services.db().rawInsert(
            QStringLiteral(
                "INSERT INTO details_ventes (venteId, produitId, nomProduit, quantite, quantiteX2, "
                "prixAchatUnitaire, prixVenteUnitaire, sousTotal, beneficeLigne) VALUES (?, ?, "
                "'ligne', 1, 2, 0, 100, 100, 100)"),
            {id, produitId});
    };
    // Today is 5 March 2025: the bounds are 3 February, 4 January and 5 December.
    const qint64 ailleurs = etablissementId + 1000;
    vente(produit(QStringLiteral("Sucre"), 5), "2025-02-24T10:00:00.000000");
    // On the day of the 30-day bound, eight hours after midnight: the bound is inclusive, so the
    // flour counts as sold.
    vente(produit(QStringLiteral("Farine"), 5), "2025-02-03T08:00:00.000000");
    // One minute before that same bound, so the salt is dormant for 30 days but not for 60.
    vente(produit(QStringLiteral("Sel"), 5), "2025-02-02T23:59:00.000000");
    vente(produit(QStringLiteral("Thé"), 5), "2025-01-10T10:00:00.000000");
    vente(produit(QStringLiteral("Café"), 5), "2024-12-20T10:00:00.000000");
    vente(produit(QStringLiteral("Pâtes"), 5), "2024-11-01T10:00:00.000000");
    // Never sold at all, and therefore in the three counts.
    produit(QStringLiteral("Beurre"), 5);
    // Half a jar in stock; its recent sale was cancelled.
    const qint64 miel = produit(QStringLiteral("Miel"), 0.5);
    // The valid sale lies between the 60 and 90-day bounds. If the cancelled one of March were
    // counted, the honey would wrongly leave the 30 and 60-day counts.
    vente(miel, "2024-12-20T10:00:00.000000");
    vente(miel, "2025-03-01T10:00:00.000000", "ANNULEE");
    // Sold last week by another establishment only.
    const qint64 eau = produit(QStringLiteral("Eau"), 5);
    // Sold here after 4 January, so it belongs to the 30-day count only; the sale elsewhere must
    // not remove it from there.
    vente(eau, "2025-01-10T10:00:00.000000");
    vente(eau, "2025-03-01T10:00:00.000000", "VALIDE", ailleurs);
    // Neither an inactive product nor another establishment's counts.
    produit(QStringLiteral("Jus"), 5, false);
    produit(QStringLiteral("Lait frais"), 5, true, ailleurs);

    // The rule written out plainly, as a reference for the source's own counts. Dates are compared
    // as text, which follows their order in time because they share the layout from year to
    // second.
    const auto direct = [&](const QString& borne) {
        return services.db()
            .scalar(QStringLiteral(
                        "SELECT COUNT(*) FROM produits p WHERE p.entrepriseId = ? AND p.etablissementId = ? "
                        "AND p.actif = 1 AND p.stock > 0 AND NOT EXISTS (SELECT 1 FROM details_ventes d "
                        "JOIN ventes_groupes v ON v.id = d.venteId WHERE d.produitId = p.id AND "
                        "v.entrepriseId = p.entrepriseId AND v.etablissementId = p.etablissementId AND "
                        "v.statut <> 'ANNULEE' AND v.dateVente >= ?)"),
                    {entrepriseId, etablissementId, borne})
            ->toLongLong();
    };
    AssistantZelvanAccess acces;
    acces.produits = true;
    // Compares the source with the direct query and then with numbers counted by hand, so both
    // have to agree. The seeded products add nothing: the rice was sold on Monday, and the active
    // others have no stock.
    const auto verifier = [&](qint64 d30, qint64 d60, qint64 d90) {
        const AssistantZelvanProactiveSnapshot s = source().lire(acces);
        EXPECT_EQ(s.dormants30, direct(QStringLiteral("2025-02-03T00:00:00.000")));
        EXPECT_EQ(s.dormants60, direct(QStringLiteral("2025-01-04T00:00:00.000")));
        EXPECT_EQ(s.dormants90, direct(QStringLiteral("2024-12-05T00:00:00.000")));
        EXPECT_EQ(s.dormants30, d30);
        EXPECT_EQ(s.dormants60, d60);
        EXPECT_EQ(s.dormants90, d90);
    };
    // Salt, tea, coffee, pasta, butter, honey and water; coffee, pasta, butter and honey;
    // pasta and butter.
    verifier(7, 4, 2);
    // A product of a far id (one imported with its own) leaves the ids sparse: the same counts
    // are found by searching them, the spices sold 54 days ago added to the 30 days' count.
    services.db().execute(
        QStringLiteral(
            "INSERT INTO produits (id, nom, categorie, prixAchat, prixVente, stock, stockX2, actif, "
            "syncId, entrepriseId, etablissementId) VALUES (1000000000, 'Épices', 'Épicerie', "
            "300, 500, 5, 10, 1, 'dormant-loin', ?, ?)"),
        {entrepriseId, etablissementId});
    // Between the 60 and 30-day bounds, so only the first count moves, from 7 to 8.
    vente(1'000'000'000, "2025-01-10T10:00:00.000000");
    verifier(8, 4, 2);
}

TEST_F(InsightsTest, LaPlusGrosseCreanceOuverteNommeSonClient) {
    // Awa's receivable, the older one of lowest id, is settled at the same amount as Moussa's.
    services.db().execute(QStringLiteral("UPDATE creances_clients SET statut = 'SOLDEE', dateCreation = "
                                         "'2024-01-01T10:00:00.000000' WHERE clientId = ?"),
                          {jeu.awa});
    AssistantZelvanAccess acces;
    acces.creances = true;
    const AssistantZelvanProactiveSnapshot s = source().lire(acces);
    // Both receivables amount to 5000, so finding the client by the amount alone could return Awa.
    // The choice has to be limited to open receivables.
    EXPECT_EQ(s.clientCreanceMaximale, QStringLiteral("Moussa"));
    EXPECT_DOUBLE_EQ(s.creanceMaximale, 5000);
}

TEST_F(InsightsTest, LeCacheSuitLeContexteLUtilisateurLesDroitsEtSaDuree) {
    // One service object for the whole test, as its kept list is what is being observed. Passing
    // true asks for the complete list instead of the dashboard's first five, so no insight is
    // missing merely because of its rank.
    AssistantZelvanProactiveService& insights = services->assistant().insights();
    const QStringList gerant{QStringLiteral("produits.voir"), QStringLiteral("ventes.voir"),
                             QStringLiteral("finances.benefices")};
    connecter(gerant);
    ASSERT_NE(trouver(insights.analyser(true), "stock.rupture"), nullptr);
    // 100 + 2, for the oil and the soap. From here on this priority serves as a counter: 102 or
    // 103 tells whether the figures were read before or after an update.
    EXPECT_EQ(trouver(insights.analyser(true), "stock.rupture")->priorite, 102);

    // A third product runs out: the kept list holds for 119 s, then is read again.
    services.db().execute(QStringLiteral("UPDATE produits SET stock = 0, stockX2 = 0 WHERE id = ?"),
                          {jeu.riz});
    // The clock counts in microseconds, so this is 119 seconds, one short of the cache's lifetime.
    horloge->avancer(119'000'000);
    EXPECT_EQ(trouver(insights.analyser(true), "stock.rupture")->priorite, 102);
    // At 120 seconds exactly the list has expired, and the rice at 0 brings the priority to 103.
    horloge->avancer(1'000'000);
    EXPECT_EQ(trouver(insights.analyser(true), "stock.rupture")->priorite, 103);

    // Another right or another user reads again at once; forcing too.
    services.db().execute(QStringLiteral("UPDATE produits SET stock = 5, stockX2 = 10 WHERE id = ?"),
                          {jeu.riz});
    // No right to see the products, so the stock insight must vanish at once; serving the kept
    // list would show this session figures it may not see.
    connecter({QStringLiteral("ventes.voir")});
    EXPECT_EQ(trouver(insights.analyser(true), "stock.rupture"), nullptr);
    // The manager's rights again but another user. The 102 comes from the rice being back in
    // stock, a change the earlier 103 did not include.
    connecter(gerant, 2);
    EXPECT_EQ(trouver(insights.analyser(true), "stock.rupture")->priorite, 102);
    services.db().execute(QStringLiteral("UPDATE produits SET stock = 0, stockX2 = 0 WHERE id = ?"),
                          {jeu.riz});
    // Same user, same rights and no time elapsed: the update just made is not visible yet.
    EXPECT_EQ(trouver(insights.analyser(true), "stock.rupture")->priorite, 102);
    // The second argument forces a new reading, whatever the age of the kept list.
    EXPECT_EQ(trouver(insights.analyser(true, true), "stock.rupture")->priorite, 103);
    insights.invalidate();
    services.db().execute(QStringLiteral("UPDATE produits SET stock = 5, stockX2 = 10 WHERE id = ?"),
                          {jeu.riz});
    // The clock has not moved since the forced reading, so this call relies on invalidate() and
    // not on the list's age.
    EXPECT_EQ(trouver(insights.analyser(true), "stock.rupture")->priorite, 102);
}

// A warm cache answers without reading the figures again, yet a change of establishment is a
// change of key: the list of the other establishment is read at once, and the first one's
// again on coming back, all within the 120 s.
TEST_F(InsightsTest, UnChangementDEtablissementChangeLaCleDuCache) {
    // A second establishment without a product, so its list cannot contain the out-of-stock
    // insight.
    const qint64 autre = services.db().rawInsert(
        QStringLiteral("INSERT INTO etablissements (uuid, entrepriseId, code, nom, principal, actif, "
                       "dateCreation, dateModification) VALUES ('et-ia-b', ?, 'B', 'Boutique B', 0, 1, "
                       "'2025-01-01T08:00:00.000', '2025-01-01T08:00:00.000')"),
        {entrepriseId});
    // The session has to name both establishments, as the context is switched from one to the
    // other further down.
    services->securite().session().setValue(
        sessionDeTest(entrepriseId, {etablissementId, autre}, {QStringLiteral("produits.voir")}));
    AssistantZelvanProactiveService& insights = services->assistant().insights();
    EXPECT_EQ(trouver(insights.analyser(true), "stock.rupture")->priorite, 102);
    // Unseen by the warm cache: the same establishment within its 120 s.
    services.db().execute(QStringLiteral("UPDATE produits SET stock = 0, stockX2 = 0 WHERE id = ?"),
                          {jeu.riz});
    // Ten seconds only, well within the lifetime, so the rice's fall to 0 stays hidden behind the
    // kept 102.
    horloge->avancer(10'000'000);
    EXPECT_EQ(trouver(insights.analyser(true), "stock.rupture")->priorite, 102);

    services->core().contexte().changerEtablissement(autre);
    // The first establishment's list would still be valid by its age, so a missing stock insight
    // shows that the key has changed.
    EXPECT_EQ(trouver(insights.analyser(true), "stock.rupture"), nullptr);
    services->core().contexte().changerEtablissement(etablissementId);
    // Only ten seconds have passed since the first reading, yet the answer is 103 and not the
    // earlier 102: coming back reads the figures again instead of reviving the old list.
    EXPECT_EQ(trouver(insights.analyser(true), "stock.rupture")->priorite, 103);
}

TEST_F(InsightsTest, LeTableauDeBordNeMontreQueLesCinqPremiers) {
    // Wide rights are needed here, since a figure the session may not see raises no insight and
    // the list could fall to five or fewer.
    connecter({QStringLiteral("produits.voir"), QStringLiteral("ventes.voir"),
               QStringLiteral("finances.benefices"), QStringLiteral("clients.voir"),
               QStringLiteral("dettes_fournisseurs.voir"), QStringLiteral("recus_caisse.voir_montants"),
               QStringLiteral("achats.voir"), QStringLiteral("inventaires.voir")});
    // Figures enough for more than five insights: a low shelf, a draft inventory with a line
    // to count, a negative register.
    services.db().execute(QStringLiteral("UPDATE produits SET stockMinimum = 20 WHERE id = ?"), {jeu.riz});
    const qint64 inventaire = services.db().rawInsert(
        QStringLiteral(
            "INSERT INTO inventaires (reference, dateInventaire, statut, dateCreation, dateModification, "
            "entrepriseId, etablissementId) VALUES ('INV-IA-1', '2025-03-01', 'brouillon', "
            "'2025-03-01T09:00:00.000', '2025-03-01T09:00:00.000', ?, ?)"),
        {entrepriseId, etablissementId});
    // The line gives only a theoretical stock and no counted one, which leaves it to be counted
    // and makes the draft incomplete.
    services.db().execute(
        QStringLiteral("INSERT INTO details_inventaire (inventaireId, produitId, produitNom, "
                       "stockTheorique, dateCreation, dateModification) VALUES (?, ?, 'Riz', 10, "
                       "'2025-03-01T09:00:00.000', '2025-03-01T09:00:00.000')"),
        {inventaire, jeu.riz});
    services.db().execute(
        QStringLiteral("INSERT INTO caisses (dateOuverture, fondInitial, fondTheorique, statut, "
                       "entrepriseId, etablissementId) VALUES ('2025-03-05T08:00:00.000', 0, -100, "
                       "'ouverte', ?, ?)"),
        {entrepriseId, etablissementId});
    const QList<AssistantZelvanInsight> tous = services->assistant().insights().analyser(true);
    const QList<AssistantZelvanInsight> cinq = services->assistant().insights().analyser();
    // Six must exist for the limit to be tested at all: with five or fewer both lists would be
    // equal without any cut. Stopping here also protects the indexed reads below.
    ASSERT_EQ(tous.size(), 6);
    ASSERT_EQ(cinq.size(), 5);
    // The short list must be the beginning of the full one, in the same order, and not some other
    // choice of five.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(cinq.at(i).id, tous.at(i).id);
    // Equal priorities are allowed next to each other; only a rise along the list is an error.
    for (int i = 1; i < tous.size(); ++i)
        EXPECT_GE(tous.at(i - 1).priorite, tous.at(i).priorite);
}

} // namespace
} // namespace zelvan::test
