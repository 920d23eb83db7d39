/*
 * Exercises the assistant's engine without a window, on a seeded shop and a clock fixed at noon on
 * 5 March 2025, so that texts, amounts and periods can be written out in full. Questions go in as
 * French text and come back as an intent, a period or a response with an optional target and order
 * proposal. A shared fixture seeds the database, opens a session, then creates one engine, which
 * follows later changes of session. Other tests hand it ready-made statistics to check its advice,
 * or read SQLite's query plans to keep the sales tables from being walked whole.
 */
#include "assistant/services_assistant.h"
#include "assistant/zelvan_ia_service.h"
#include "core/database_connection.h"
#include "core/enterprise_context_service.h"
#include "jeu_assistant.h"
#include "reports/statistiques_data.h"
#include "support/horloge_fixe.h"
#include "support/services_de_test.h"
#include "support/session_de_test.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdexcept>

namespace zelvan::test {
namespace {

// The instant that all the expected periods count from. It is the one the shop is seeded around,
// so moving one without the other would put sales out of "today", "yesterday" or the 30-day
// window.
QDateTime maintenantAssistant() {
    return JeuAssistant::maintenant();
}

// With these rights a refusal cannot explain a missing answer. "commandes_fournisseurs.creer"
// matters for the restocking question, whose order proposal disappears in a session without it.
const QStringList tousLesDroits{QStringLiteral("ventes.voir"),
                                QStringLiteral("produits.voir"),
                                QStringLiteral("clients.voir"),
                                QStringLiteral("fournisseurs.voir"),
                                QStringLiteral("achats.voir"),
                                QStringLiteral("dettes_fournisseurs.voir"),
                                QStringLiteral("inventaires.voir"),
                                QStringLiteral("recus_caisse.voir_montants"),
                                QStringLiteral("finances.benefices"),
                                QStringLiteral("finances.statistiques"),
                                QStringLiteral("finances.valeur_stock"),
                                QStringLiteral("ia.financiere"),
                                QStringLiteral("commandes_fournisseurs.creer"),
                                QStringLiteral("parametres.modifier"),
                                QStringLiteral("produits.creer")};

// The assistant's shop, with every right of the engine.
class ZelvanIaTest : public ::testing::Test {
protected:
    // The order counts: the ids come from the context, the shop is written under those ids, and
    // the session opened by connecter carries them too, so that the engine reads the rows just
    // seeded. The engine comes last, once there is a shop and a user to answer for.
    ZelvanIaTest() {
        const auto [e, etab] = services->core().contexte().exigerIdsAvecExecutor(services.db());
        entrepriseId = e;
        etablissementId = etab;
        jeu = JeuAssistant::semer(db(), entrepriseId, etablissementId);
        riz = jeu.riz;
        huile = jeu.huile;
        connecter(tousLesDroits);
        moteur = services->assistant().nouvelleConversation();
    }

    // Replaces the whole session, so the rights given are the only ones left, not an addition to
    // the previous ones. The engine already created sees the change: tests call this between two
    // questions and expect the second answer to follow the new rights.
    void connecter(const QStringList& droits) {
        services->securite().session().setValue(sessionDeTest(entrepriseId, {etablissementId}, droits));
    }

    DatabaseConnection& db() { return services.db(); }
    AssistantZelvanResponse demander(const QString& question) { return moteur->analyserQuestion(question); }

    // Declared before services, whose initialiser reads it: members are built in the order of
    // their declaration, and the other way round the options would copy a pointer not yet
    // constructed. The failing engine of a later test borrows the same clock.
    std::shared_ptr<HorlogeFixe> horloge = std::make_shared<HorlogeFixe>(maintenantAssistant());
    static ServicesDeTest::Options avecHorloge(std::shared_ptr<Horloge> h) {
        ServicesDeTest::Options o;
        o.horloge = std::move(h);
        return o;
    }
    ServicesDeTest services{avecHorloge(horloge)};
    // Declared after services, hence destroyed before it: the engine goes while the database and
    // the services it was made from still exist.
    std::unique_ptr<ZelvanIaService> moteur;
    qint64 entrepriseId = 0, etablissementId = 0;
    JeuAssistant jeu;
    qint64 riz = 0, huile = 0;
};

// Local time, as for the fixed clock. A period's end is the midnight that opens the following day,
// so "hier" runs from minuit(2025, 3, 4) to minuit(2025, 3, 5), and a month ends on the first of
// the next.
QDateTime minuit(int annee, int mois, int jour) {
    return {QDate(annee, mois, jour), QTime(0, 0), Qt::LocalTime};
}

// Intent and period are read from the question separately, so a sentence can be right on one and
// wrong on the other. Without a period in its words, a question about sales falls back on today
// and the other kinds tried here on the current month, the unknown one included.
TEST_F(ZelvanIaTest, UneQuestionDonneSonIntentionEtSaPeriode) {
    using I = AssistantZelvanIntent;
    struct Cas {
        const char* question;
        I intent;
        QDateTime debut;
        QDateTime fin;
    };
    // The expected bounds follow from Wednesday 5 March 2025. "La semaine dernière" runs from
    // Monday 24 February to Monday 3 March, the start of the current week. When a question names
    // both yesterday and today, yesterday is kept. "Qui me doit le plus" and "Qui me doit de
    // l’argent" differ by a few words but must give two intents, the largest debt and the list of
    // debts.
    const Cas cas[] = {
        {"Combien ai-je vendu hier ?", I::chiffreAffaires, minuit(2025, 3, 4), minuit(2025, 3, 5)},
        {"Quelle est ma meilleure journée ce mois ?", I::meilleureJournee, minuit(2025, 3, 1),
         minuit(2025, 4, 1)},
        {"Qui me doit le plus ?", I::plusGrosseCreance, minuit(2025, 3, 1), minuit(2025, 4, 1)},
        {"Qui me doit de l’argent ?", I::creancesClients, minuit(2025, 3, 1), minuit(2025, 4, 1)},
        {"Que dois-je commander ?", I::recommandationsAchat, minuit(2025, 3, 1), minuit(2025, 4, 1)},
        {"quels clients n’ont pas acheté", I::clientsInactifs, minuit(2025, 3, 1), minuit(2025, 4, 1)},
        // "hier" inside a word is no period: the sales default to today.
        {"mes fichiers de ventes", I::ventes, minuit(2025, 3, 5), minuit(2025, 3, 6)},
        {"ventes de la semaine dernière", I::ventes, minuit(2025, 2, 24), minuit(2025, 3, 3)},
        {"ventes du mois dernier", I::ventes, minuit(2025, 2, 1), minuit(2025, 3, 1)},
        {"ventes hier et aujourd’hui", I::ventes, minuit(2025, 3, 4), minuit(2025, 3, 5)},
        {"Quelle est ma marge cette année ?", I::marge, minuit(2025, 1, 1), minuit(2026, 1, 1)},
        {"Mes achats", I::achats, minuit(2025, 3, 1), minuit(2025, 4, 1)},
        {"Meilleurs produits", I::meilleursProduits, minuit(2025, 3, 1), minuit(2025, 4, 1)},
        {"Produits en rupture", I::stockRupture, minuit(2025, 3, 1), minuit(2025, 4, 1)},
        {"Encaissements en momo", I::caisse, minuit(2025, 3, 1), minuit(2025, 4, 1)},
        {"Raconte-moi une blague", I::inconnue, minuit(2025, 3, 1), minuit(2025, 4, 1)},
    };
    for (const Cas& c : cas) {
        const QString question = QString::fromUtf8(c.question);
        EXPECT_EQ(moteur->identifierIntention(question), c.intent) << c.question;
        // The case's question is printed with each check, as a failed EXPECT lets the loop go on
        // and several rows may fail in one run.
        const PlageStatistiques p = moteur->plageQuestion(question);
        EXPECT_EQ(p.debut, c.debut) << c.question;
        EXPECT_EQ(p.fin, c.fin) << c.question;
    }
}

// Compares whole texts, so a change of wording, of number format or of shop data shows up here.
// The same question appears under several sets of rights to tell an answer, a refusal and a
// failure apart.
TEST_F(ZelvanIaTest, LesReponsesLisentLesDonneesDuContexteSousLeursDroits) {
    const QStringList caissier{QStringLiteral("ventes.voir"), QStringLiteral("produits.voir")};
    struct Cas {
        const char* question;
        QStringList droits;
        const char* texte;
        // No value means that the response offers no page to open, as for a refusal, the till or
        // the synchronisation.
        std::optional<QString> cible;
    };
    // The amounts can be added up from the best-seller row: 50 milk for 5 000 and 5 oil for 4 500
    // make today's 9 500 FCFA and 55 articles, the 4.5 units of oil counting as 5. Monday's 45
    // rice make the best day, 22 500. The milk is among the best sellers because it was sold, but
    // not among the products out of stock because it is inactive. The two open debts are equal at
    // 5 000, and the older one, Moussa's, is named.
    const Cas cas[] = {
        {"Combien ai-je de clients ?", tousLesDroits, "Vous avez 4 client(s) actif(s).",
         QStringLiteral("clients")},
        {"Quelle est ma meilleure journée ce mois ?", tousLesDroits,
         "Votre meilleure journée est le 2025-03-03, avec 22 500 FCFA.", QStringLiteral("ventes")},
        {"Combien ai-je vendu aujourd’hui ?", tousLesDroits,
         "Votre chiffre d’affaires est de 9 500 FCFA, réalisé sur 2 vente(s).", QStringLiteral("ventes")},
        // Yesterday's only sale was cancelled.
        {"Combien ai-je vendu hier ?", tousLesDroits, "Je n’ai trouvé aucune donnée correspondante.",
         QStringLiteral("ventes")},
        {"Ventes aujourd’hui", tousLesDroits,
         "Vous avez enregistré 2 vente(s), pour 55 article(s) et 9 500 FCFA.", QStringLiteral("ventes")},
        {"Qui me doit le plus ?", tousLesDroits,
         "Moussa doit actuellement 5 000 FCFA. Il s’agit de la créance active la plus élevée.",
         QStringLiteral("creances")},
        {"Créances clients", tousLesDroits, "2 créance(s) active(s) représentent 10 000 FCFA.",
         QStringLiteral("creances")},
        {"Encaissements en espèces ce mois", tousLesDroits,
         "Les encaissements sur la période s’élèvent à 22 500 FCFA.", std::nullopt},
        {"Encaissements en momo ce mois", tousLesDroits,
         "Les encaissements sur la période s’élèvent à 4 500 FCFA.", std::nullopt},
        {"quels clients n’ont pas acheté", tousLesDroits,
         "2 client(s) n’ont pas acheté au cours des 90 derniers jours.", QStringLiteral("clients")},
        {"Quels produits sont les plus stockés ?", tousLesDroits,
         "Les produits les plus stockés sont : Riz (10.0).", QStringLiteral("produits")},
        {"Quel est le mode de synchronisation ?", caissier, "Mode Local actif.", std::nullopt},
        {"Combien d’opérations en attente de synchronisation ?", caissier,
         "Vous n’avez pas l’autorisation de consulter cette information.", std::nullopt},
        {"Combien d’opérations en attente de synchronisation ?", tousLesDroits, "Synchronisation à jour.",
         std::nullopt},
        {"Quelle est ma marge ?",
         {QStringLiteral("finances.benefices")},
         "Vous n’avez pas l’autorisation de consulter cette information.",
         std::nullopt},
        {"Quelle est ma marge ?",
         {QStringLiteral("ventes.voir")},
         "Vous n’avez pas l’autorisation de consulter cette information.",
         std::nullopt},
        {"Produits en rupture", caissier,
         "2 produit(s) en rupture :\n• Huile — stock 0.0\n• Savon — stock 0.0", QStringLiteral("produits")},
        // A right to ask without the statistics' right: the text answer's failure.
        {"Meilleurs produits",
         {QStringLiteral("ia.financiere")},
         "Je n’ai pas pu analyser les données pour le moment. Réessayez dans quelques instants.",
         QStringLiteral("produits")},
        {"Meilleurs produits", tousLesDroits,
         "Voici vos produits les plus vendus ce mois :\n1. Lait — 50 unité(s) — 5 000 FCFA\n2. Riz — 45 "
         "unité(s) "
         "— 22 500 FCFA\n3. Huile — 5 unité(s) — 4 500 FCFA",
         QStringLiteral("produits")},
    };
    for (const Cas& c : cas) {
        // Rights change from row to row, so the session is set before the question is asked. The
        // margin is refused both with "finances.benefices" alone and with "ventes.voir" alone:
        // neither right is enough by itself.
        connecter(c.droits);
        // Each question opens a conversation of its own.
        moteur->reinitialiserContexteConversationnel();
        const AssistantZelvanResponse r = demander(QString::fromUtf8(c.question));
        EXPECT_EQ(r.texte.toStdString(), c.texte) << c.question;
        // Both sides become plain strings so that a failure prints readable text. An absent target
        // counts as the empty string.
        EXPECT_EQ(r.cible.value_or(QString()).toStdString(), c.cible.value_or(QString()).toStdString())
            << c.question;
        // The button's label is not written in the table: it has to be the one the engine gives
        // for the expected target, so label and target cannot drift apart.
        EXPECT_EQ(r.libelleCible, ZelvanIaService::libelleNavigation(c.cible)) << c.question;
        EXPECT_FALSE(r.preparation) << c.question;
    }
}

// Asks for the proposal directly, without going through a question, to check the figures and
// suppliers behind the text of the answer. The sales rhythm is taken over 30 days and the need
// over 14, less the stock in hand.
TEST_F(ZelvanIaTest, LaPropositionCouvreQuatorzeJoursAuRythmeDesTrenteDerniers) {
    const AssistantZelvanPreparationReapprovisionnement p = moteur->preparerReapprovisionnement();
    // Rice: ⌈45 ÷ 30 × 14⌉ − 10 = 11, its one supplier (the cancelled purchase names none).
    // Oil: 4.5 sold from the half units counts 5, ⌈5 × 14 ÷ 30⌉ − 0 = 3, two suppliers.
    // Soap: its only sale of the window was cancelled. Milk: inactive.
    ASSERT_EQ(p.lignes.size(), 2);
    EXPECT_EQ(p.lignes.at(0).produitId, riz);
    EXPECT_EQ(p.lignes.at(0).produitNom, QStringLiteral("Riz"));
    EXPECT_EQ(p.lignes.at(0).quantiteSuggeree, 11);
    // What the shop pays for a unit of rice, not what it sells it for: 45 units sold for 22 500
    // FCFA make a selling price of 500.
    EXPECT_DOUBLE_EQ(p.lignes.at(0).prixAchat, 300);
    EXPECT_EQ(p.lignes.at(0).fournisseurId, std::optional<qint64>(9001));
    EXPECT_EQ(p.lignes.at(1).produitId, huile);
    EXPECT_EQ(p.lignes.at(1).quantiteSuggeree, 3);
    // With two possible suppliers the line names none rather than choosing one, and a single line
    // without a supplier is enough to leave the whole proposal without a common one.
    EXPECT_EQ(p.lignes.at(1).fournisseurId, std::nullopt);
    EXPECT_EQ(p.fournisseurCommunId(), std::nullopt);

    // Without the oil's second supplier every line names the same one.
    db().execute(QStringLiteral("UPDATE achats_groupes SET fournisseurId = 9001"));
    // The proposal is worked out again from the database, not kept from the first call: after the
    // update both the rice and the oil lead to supplier 9001, which becomes the common one.
    EXPECT_EQ(moteur->preparerReapprovisionnement().fournisseurCommunId(), std::optional<qint64>(9001));
}

// Separates the advice from the action. The quantities are shown to a user who may see the
// products and suppliers, while the button and the proposal behind it need further rights.
TEST_F(ZelvanIaTest, LaReponseDeReapprovisionnementOffreLaCommandeSeulementAvecSesDroits) {
    const QString texte = QString::fromUtf8(
        "Estimations de réapprovisionnement pour environ 14 jours :\n• Riz — environ 11 unité(s)\n• Huile — "
        "environ 3 unité(s)\n\nCes quantités sont indicatives et reposent sur le rythme des 30 derniers "
        "jours.");
    AssistantZelvanResponse r = demander(QStringLiteral("Que dois-je commander ?"));
    EXPECT_EQ(r.texte, texte);
    EXPECT_EQ(r.cible, QStringLiteral("preparation_commande_fournisseur"));
    EXPECT_EQ(r.libelleCible, QString::fromUtf8("Préparer la commande"));
    // An ASSERT rather than an EXPECT, because the next line reads through the optional and must
    // not run when it is empty.
    ASSERT_TRUE(r.preparation);
    EXPECT_EQ(r.preparation->lignes.size(), 2);

    // The right to create supplier orders is gone from this session. The text must stay the same
    // word for word, only the target and the proposal disappear, and peutNaviguerVers has to agree
    // with the answer.
    connecter({QStringLiteral("ia.financiere"), QStringLiteral("produits.voir"),
               QStringLiteral("fournisseurs.voir")});
    r = demander(QStringLiteral("Que dois-je commander ?"));
    EXPECT_EQ(r.texte, texte);
    EXPECT_FALSE(r.cible);
    EXPECT_FALSE(r.preparation);
    EXPECT_FALSE(moteur->peutNaviguerVers(QStringLiteral("preparation_commande_fournisseur")));
}

// Targets and quick suggestions come from the same session. An empty target is refused like one
// whose right is missing, so a caller may pass on what it has without testing it first.
TEST_F(ZelvanIaTest, LesCiblesEtLesSuggestionsSuiventLesDroits) {
    connecter({QStringLiteral("produits.voir"), QStringLiteral("ventes.voir")});
    EXPECT_TRUE(moteur->peutNaviguerVers(QStringLiteral("produits")));
    EXPECT_FALSE(moteur->peutNaviguerVers(QStringLiteral("clients")));
    EXPECT_FALSE(moteur->peutNaviguerVers(QString()));
    EXPECT_FALSE(moteur->peutNaviguerVers(QStringLiteral("parametres")));
    // The outer parentheses are needed: EXPECT_EQ is a macro, and the preprocessor would take the
    // commas between the braces for separators of its arguments. Fewer rights shorten the list
    // without changing its order, as the two suggestions here also open the full list below.
    EXPECT_EQ(moteur->suggestionsRapides(),
              (QStringList{QString::fromUtf8("Ventes aujourd’hui"), QStringLiteral("Produits en rupture")}));
    connecter(tousLesDroits);
    EXPECT_EQ(moteur->suggestionsRapides(),
              (QStringList{QString::fromUtf8("Ventes aujourd’hui"), QStringLiteral("Produits en rupture"),
                           QString::fromUtf8("Créances clients"), QString::fromUtf8("Bénéfice du mois"),
                           QStringLiteral("Meilleurs produits")}));
}

// How-to questions are subject to rights too: a user with "ventes.voir" alone gets the refusal
// instead of the steps, and no button to the products.
TEST_F(ZelvanIaTest, UneProcedureSeDonneAvecSonBoutonEtSousSonDroit) {
    AssistantZelvanResponse r = demander(QStringLiteral("Comment créer un produit ?"));
    EXPECT_TRUE(r.texte.contains(QStringLiteral("1. "))) << r.texte.toStdString();
    EXPECT_EQ(r.cible, QStringLiteral("produits"));
    EXPECT_EQ(r.libelleCible, QStringLiteral("Voir les produits"));
    connecter({QStringLiteral("ventes.voir")});
    r = demander(QStringLiteral("Comment créer un produit ?"));
    EXPECT_EQ(r.texte, ZelvanIaService::texteRefus());
    EXPECT_FALSE(r.cible);
}

// The engine's collaborators failing: a failing synchronisation reader and a database that
// no longer opens both give the failure text, never an exception.
TEST_F(ZelvanIaTest, UnEchecDonneLeTexteDEchec) {
    // The return type has to be written out: a lambda whose body only throws would be deduced as
    // returning void and could not stand for a reader of counts.
    const auto panne = []() -> qint64 { throw std::runtime_error("facade"); };
    // A second engine, beside the fixture's. The currency and the three synchronisation readers
    // throw, the other collaborators are those of the fixture. The session holds the full list of
    // rights, so the expected text is the failure and not the refusal.
    ZelvanIaService moteurEnPanne(
        {.database = services->database(),
         .contexte = services->core().contexte(),
         .autorisations = services->socle().autorisations,
         .statistiques = services->rapports().statistiques(),
         .procedures = services->assistant().procedures(),
         .horloge = *horloge,
         .devise = []() -> QString { throw std::runtime_error("devise"); },
         .synchronisation = {[]() -> QString { throw std::runtime_error("mode"); }, panne, panne}});
    const QString echec = QString::fromUtf8("Je n’ai pas pu analyser cette information pour le moment.");
    EXPECT_EQ(moteurEnPanne.analyserQuestion(QStringLiteral("Quel est le mode de synchronisation ?")).texte,
              echec);
    EXPECT_EQ(moteurEnPanne
                  .analyserQuestion(QString::fromUtf8("Combien d’opérations en attente de synchronisation ?"))
                  .texte.toStdString(),
              echec.toStdString());
    // When it succeeds, this question offers the clients page. After a failure the response keeps
    // no target, so no button is shown under the error text.
    const AssistantZelvanResponse r =
        moteurEnPanne.analyserQuestion(QStringLiteral("Combien ai-je de clients ?"));
    EXPECT_EQ(r.texte, echec);
    EXPECT_FALSE(r.cible);
}

// Static functions, hence a plain TEST without a shop. Percentages take a decimal comma and one
// digit, 12.345 giving "12,3 %", while infinity and NaN, which a division by zero can produce,
// fall back on "0 %". Normalising lowers the case, strips accents, opens "Œ" into "oe", turns
// punctuation and the curly apostrophe into spaces, then trims and merges the spaces, so that
// questions typed differently compare equal.
TEST(ZelvanIaFormat, PourcentageEtNormalisation) {
    EXPECT_EQ(ZelvanIaService::pourcentage(12.345), QStringLiteral("12,3 %"));
    EXPECT_EQ(ZelvanIaService::pourcentage(-5), QStringLiteral("-5,0 %"));
    EXPECT_EQ(ZelvanIaService::pourcentage(std::numeric_limits<double>::infinity()), QStringLiteral("0 %"));
    EXPECT_EQ(ZelvanIaService::pourcentage(std::nan("")), QStringLiteral("0 %"));
    EXPECT_EQ(ZelvanIaService::normaliser(QString::fromUtf8("  Qu’ai-je vendu aujourd’hui ?  Œuvre, ÇA! ")),
              QStringLiteral("qu ai je vendu aujourd hui oeuvre ca"));
}

// The twelve rules, each from figures that raise it and figures just under its threshold.
// The fixture's shop sold today and has two lines to order, so the fourth rule is always
// there and the first never.
TEST_F(ZelvanIaTest, LesConseilsSuiventLeursDouzeReglesDansLOrdreDesPriorites) {
    // The rice's restocking advice, written out because it does not depend on the statistics
    // passed in: it comes from the seeded sales and must be found in every case below.
    const QString commandeRiz = QString::fromUtf8("Pensez à commander environ 11 unités de Riz pour couvrir "
                                                  "près de 14 jours de ventes. Il s’agit d’une "
                                                  "estimation.");
    const auto produitStat = [](const char* nom, qint64 stock, qint64 quantite) {
        StatistiqueProduit p;
        p.nom = QString::fromUtf8(nom);
        p.stock = stock;
        p.quantite = quantite;
        return p;
    };
    const auto partenaire = [](const char* nom, double montant) {
        StatistiquePartenaire p;
        p.nom = QString::fromUtf8(nom);
        p.montant = montant;
        return p;
    };
    // Figures that raise no rule by themselves. The turnover is there for the purchases to be
    // compared with, and the margin of 30 keeps the low-margin rule quiet: left at 0 with sales
    // present, it would fall under the threshold in every case.
    const auto neutre = [] {
        StatistiquesData s;
        s.chiffreAffaires = 1000;
        s.margeMoyenne = 30;
        return s;
    };
    // The engine looks for the changes under the keys "ca" and "benefice". An empty optional
    // stands for a previous period that gives nothing to compare with, which must raise no advice,
    // unlike a figure of 0.
    const auto variations = [](std::optional<double> ca, std::optional<double> benefice) {
        return QList<QPair<QString, VariationStatistique>>{{QStringLiteral("ca"), {ca}},
                                                           {QStringLiteral("benefice"), {benefice}}};
    };
    // One row changes the neutral figures through preparer and names the single advice expected on
    // top of the restocking ones.
    struct Cas {
        const char* regle;
        std::function<void(StatistiquesData&)> preparer;
        std::optional<ConseilZelvanIa> attendu; // none: only the restocking advice
    };
    const std::vector<Cas> cas = {
        {"rupture",
         [&](StatistiquesData& s) {
             // Four products are out of stock and the text looked for is the third's, which proves
             // that the rule goes beyond the first one. The case with every rule at once checks
             // that it stops at three.
             s.produitsEnRupture = {produitStat("A", 0, 0), produitStat("B", 0, 0), produitStat("C", 0, 0),
                                    produitStat("D", 0, 0)};
         },
         ConseilZelvanIa{QString::fromUtf8("C est en rupture. Pensez à le réapprovisionner rapidement."),
                         100}},
        {"stock faible", [&](StatistiquesData& s) { s.produitsStockFaible = {produitStat("Sel", 2, 0)}; },
         ConseilZelvanIa{QString::fromUtf8("Le stock de Sel est faible : 2 unité(s) restante(s)."), 90}},
        {"sans vente",
         [&](StatistiquesData& s) {
             // Only the tea has sold nothing. The coffee sold one unit, so the advice must count 1
             // product and give the tea alone as an example.
             s.produitsPeuVendus = {produitStat("Thé", 3, 0), produitStat("Café", 2, 1)};
         },
         ConseilZelvanIa{
             QString::fromUtf8("1 produit(s) n’ont enregistré aucune vente sur la période. Exemples : Thé."),
             55}},
        {"vendus tous", [&](StatistiquesData& s) { s.produitsPeuVendus = {produitStat("Café", 2, 1)}; },
         std::nullopt},
        {"progression +10", [&](StatistiquesData& s) { s.variations = variations(10.0, 0.0); },
         ConseilZelvanIa{
             QString::fromUtf8(
                 "Votre chiffre d’affaires progresse de 10,0 % par rapport à la période précédente."),
             70}},
        {"baisse -12", [&](StatistiquesData& s) { s.variations = variations(-12.0, 0.0); },
         ConseilZelvanIa{
             QString::fromUtf8(
                 "Votre chiffre d’affaires a baissé de 12,0 % par rapport à la période précédente."),
             70}},
        {"baisse -9,9", [&](StatistiquesData& s) { s.variations = variations(-9.9, 0.0); }, std::nullopt},
        {"sans précédent",
         [&](StatistiquesData& s) { s.variations = variations(std::nullopt, std::nullopt); }, std::nullopt},
        {"bénéfice -10", [&](StatistiquesData& s) { s.variations = variations(0.0, -10.0); },
         ConseilZelvanIa{
             QString::fromUtf8("Votre bénéfice baisse malgré les ventes. Vérifiez les marges, les remises "
                               "et les prix d’achat."),
             72}},
        {"bénéfice -9,9", [&](StatistiquesData& s) { s.variations = variations(0.0, -9.9); }, std::nullopt},
        {"marge 9,9", [&](StatistiquesData& s) { s.margeMoyenne = 9.9; },
         ConseilZelvanIa{
             QString::fromUtf8(
                 "Votre marge moyenne est faible : 9,9 %. Vérifiez les prix de vente et les coûts d’achat."),
             75}},
        {"marge 10", [&](StatistiquesData& s) { s.margeMoyenne = 10; }, std::nullopt},
        {"marge sans vente",
         [&](StatistiquesData& s) {
             // A margin of 0 is below 10 but means nothing without sales, so the low-margin rule
             // has to look at the turnover as well.
             s.chiffreAffaires = 0;
             s.margeMoyenne = 0;
         },
         std::nullopt},
        {"achats au-dessus", [&](StatistiquesData& s) { s.depensesAchats = 1000.5; },
         ConseilZelvanIa{
             QString::fromUtf8("Vos achats dépassent vos ventes sur cette période. Cela peut être normal en "
                               "cas de réapprovisionnement important, mais surveillez votre trésorerie."),
             60}},
        {"achats égaux", [&](StatistiquesData& s) { s.depensesAchats = 1000; }, std::nullopt},
        {"37,5 % des unités",
         [&](StatistiquesData& s) {
             // The first product has 3 units out of 3 + 3 + 2 = 8, or 37.5 %, under the 40 % from
             // which the rule speaks.
             s.meilleursProduits = {produitStat("Riz", 1, 3), produitStat("Sel", 1, 3),
                                    produitStat("Thé", 1, 2)};
         },
         std::nullopt},
        {"40 % du premier",
         [&](StatistiquesData& s) {
             // 4 units out of 10 make exactly 40 %, and the threshold is included. The share is
             // that of the first product in the list, even though the second sold more: the rule
             // relies on the order it is given.
             s.meilleursProduits = {produitStat("Riz", 1, 4), produitStat("Sel", 1, 6)};
         },
         ConseilZelvanIa{
             QString::fromUtf8("Riz représente 40,0 % des unités vendues. Pensez à diversifier vos ventes."),
             50}},
        {"60 % des achats",
         [&](StatistiquesData& s) {
             // 60 out of 60 + 40 is exactly 60 % and stays silent: unlike the product rule, this
             // threshold is excluded, and the next case needs 61 %.
             s.principauxFournisseurs = {partenaire("Grossiste", 60), partenaire("Import", 40)};
         },
         std::nullopt},
        {"61 % des achats",
         [&](StatistiquesData& s) {
             s.principauxFournisseurs = {partenaire("Grossiste", 61), partenaire("Import", 39)};
         },
         ConseilZelvanIa{
             QString::fromUtf8("La majorité de vos achats dépend de Grossiste. Il peut être utile de prévoir "
                               "une solution alternative."),
             45}},
        {"meilleur client",
         [&](StatistiquesData& s) {
             // "Ventes comptoir" gathers sales without a named client, so it is skipped despite
             // its larger amount and the advice goes to Awa. Alone in the list, as in the next
             // case, it raises nothing.
             s.meilleursClients = {partenaire("Ventes comptoir", 900), partenaire("Awa", 100)};
         },
         ConseilZelvanIa{
             QString::fromUtf8("Awa fait partie de vos meilleurs clients. Pensez à le fidéliser."), 35}},
        {"comptoir seul",
         [&](StatistiquesData& s) { s.meilleursClients = {partenaire("Ventes comptoir", 900)}; },
         std::nullopt},
    };
    for (const Cas& c : cas) {
        // Fresh neutral figures for each case, so that nothing set by one preparer reaches the
        // next.
        StatistiquesData s = neutre();
        c.preparer(s);
        const QList<ConseilZelvanIa> conseils = moteur->genererConseils(s);
        QStringList textes;
        for (const ConseilZelvanIa& conseil : conseils) {
            textes << conseil.texte;
        }
        ASSERT_TRUE(textes.contains(commandeRiz)) << c.regle;
        if (!c.attendu) {
            // Two pieces of advice remain when no rule is raised, the rice and the oil to order. A
            // third would mean that a rule spoke under its threshold.
            EXPECT_EQ(conseils.size(), 2) << c.regle << ": " << textes.join(QLatin1Char('|')).toStdString();
            continue;
        }
        const qsizetype i = textes.indexOf(c.attendu->texte);
        // Stops the test before the index is used: indexOf gives -1 for a text that is not found,
        // and at(-1) would be out of range.
        ASSERT_GE(i, 0) << c.regle << ": " << textes.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(conseils.at(i).priorite, c.attendu->priorite) << c.regle;
    }

    // Every rule at once: sorted by priority, equal priorities in the order they were made
    // (the three first out-of-stock products, then the two lines to order).
    StatistiquesData tout = neutre();
    // Each figure is well past its threshold: purchases of 2 000 against sales of 1 000, a first
    // product with 9 units out of 10, a supplier with 90 % of the purchases. The turnover rises
    // while the profit falls, so both rules about changes speak.
    tout.produitsEnRupture = {produitStat("A", 0, 0), produitStat("B", 0, 0), produitStat("C", 0, 0),
                              produitStat("D", 0, 0)};
    tout.produitsStockFaible = {produitStat("Sel", 2, 0)};
    tout.produitsPeuVendus = {produitStat("Thé", 3, 0)};
    tout.variations = variations(20.0, -20.0);
    tout.margeMoyenne = 5;
    tout.depensesAchats = 2000;
    tout.meilleursProduits = {produitStat("Riz", 1, 9), produitStat("Sel", 1, 1)};
    tout.principauxFournisseurs = {partenaire("Grossiste", 90), partenaire("Import", 10)};
    tout.meilleursClients = {partenaire("Awa", 100)};
    QList<int> priorites;
    QStringList premiers;
    for (const ConseilZelvanIa& conseil : moteur->genererConseils(tout)) {
        priorites << conseil.priorite;
        // The out-of-stock texts open with the product's name, so the first letter is enough to
        // tell A, B and C apart and to check that their order is kept.
        premiers << conseil.texte.left(1);
    }
    // Fourteen pieces of advice: 100 for each of the three products out of stock, 90 for low
    // stock, 85 for each of the two lines to order, then margin, profit, turnover, purchases,
    // unsold products, concentration, supplier and client.
    EXPECT_EQ(priorites, (QList<int>{100, 100, 100, 90, 85, 85, 75, 72, 70, 60, 55, 50, 45, 35}));
    EXPECT_EQ(premiers.mid(0, 3),
              (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
}

TEST_F(ZelvanIaTest, SansDroitFinancierLesConseilsNeParlentQueDuStock) {
    connecter({QStringLiteral("produits.voir")});
    // Raises the rice's minimum above its stock of 10, so that it counts as low. It then comes at
    // 90, after the two products out of stock at 100.
    db().execute(QStringLiteral("UPDATE produits SET stockMinimum = 12 WHERE id = ?"), {riz});
    // The statistics passed are empty, so the three lines can only come from the products in the
    // database. The milk is left out as inactive, and no restocking advice appears without the
    // financial rights.
    const QList<ConseilZelvanIa> conseils = moteur->genererConseils(StatistiquesData{});
    ASSERT_EQ(conseils.size(), 3);
    EXPECT_EQ(conseils.at(0).texte, QString::fromUtf8("Huile : 0.0 unité(s) disponible(s)."));
    EXPECT_EQ(conseils.at(0).priorite, 100);
    EXPECT_EQ(conseils.at(1).texte, QString::fromUtf8("Savon : 0.0 unité(s) disponible(s)."));
    EXPECT_EQ(conseils.at(2).texte, QString::fromUtf8("Riz : 10.0 unité(s) disponible(s)."));
    EXPECT_EQ(conseils.at(2).priorite, 90);
}

// No statement of the engine walks the sales or their lines whole: each is reached through
// the context-and-date index, a sale's lines through the sale.
TEST_F(ZelvanIaTest, AucuneRequeteNeParcourtToutesLesVentes) {
    // Thirty days before the fixed clock. Dates are stored as ISO text, whose alphabetical order
    // is that of time, which lets an index on the date serve a range.
    const QString depuis = QStringLiteral("2025-02-03T12:00:00.000");
    // A sale without a status counts as valid, hence the COALESCE: comparing NULL with 'ANNULEE'
    // would give NULL and drop the row.
    const QString ventes = QStringLiteral(
        "v.entrepriseId = ? AND v.etablissementId = ? AND COALESCE(v.statut, 'VALIDE') <> 'ANNULEE'");
    const QStringList requetes{
        QStringLiteral("SELECT COUNT(*), COALESCE(SUM(v.montantTotal), 0) FROM ventes_groupes v WHERE ") +
            ventes + QStringLiteral(" AND v.dateVente >= ? AND v.dateVente < ?"),
        QStringLiteral(
            "SELECT substr(v.dateVente, 1, 10) AS jour, SUM(v.montantTotal) AS total FROM ventes_groupes v "
            "WHERE ") +
            ventes +
            QStringLiteral(
                " AND v.dateVente >= ? AND v.dateVente < ? GROUP BY jour ORDER BY total DESC, jour "
                "ASC LIMIT 1"),
        QStringLiteral(
            "SELECT p.id, s.x2 FROM (SELECT d.produitId AS produitId, SUM(COALESCE(d.quantiteX2, "
            "d.quantite * 2)) AS x2 FROM ventes_groupes v JOIN details_ventes d ON d.venteId = v.id WHERE ") +
            ventes +
            QStringLiteral(
                " AND v.dateVente >= ? GROUP BY d.produitId) s JOIN produits p ON p.id = s.produitId WHERE "
                "p.entrepriseId = ? AND p.etablissementId = ? AND p.actif = 1 AND s.x2 > 0"),
        QStringLiteral(
            "SELECT COUNT(*) FROM (SELECT c.id, MAX(v.dateVente) AS derniere FROM clients c LEFT JOIN "
            "ventes_groupes v ON v.entrepriseId = c.entrepriseId AND v.etablissementId = c.etablissementId "
            "AND v.clientId = c.id AND COALESCE(v.statut, 'VALIDE') <> 'ANNULEE' WHERE c.entrepriseId = ? "
            "AND c.etablissementId = ? GROUP BY c.id HAVING derniere IS NULL OR derniere < ? ORDER BY "
            "derniere ASC LIMIT 10)"),
    };
    // Gathers statistics on the tables, so that the planner weighs its indexes on the seeded data
    // rather than on its default guesses.
    db().execute(QStringLiteral("ANALYZE"));
    for (const QString& sql : requetes) {
        QStringList plan;
        QVariantList args;
        for (int i = 0; i < sql.count(QLatin1Char('?')); ++i) {
            // EXPLAIN QUERY PLAN describes the statement without running it, so the values only
            // have to fill the placeholders: no row is read or compared with an expected result.
            args << (i % 4 < 2 ? QVariant(entrepriseId) : QVariant(depuis));
        }
        for (const SqlRow& ligne : db().rawQuery(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, args)) {
            plan << ligne.value(QStringLiteral("detail")).toString();
        }
        for (const QString& etape : plan) {
            // In a plan, SEARCH reaches rows through a key while SCAN goes through them all, even
            // when it follows an index. Only the sales and their lines are watched: going through
            // the clients, or through the small result of a subquery, is accepted.
            EXPECT_FALSE(etape.startsWith(QLatin1String("SCAN v")) ||
                         etape.startsWith(QLatin1String("SCAN d")) ||
                         etape.contains(QLatin1String("SCAN ventes_groupes")) ||
                         etape.contains(QLatin1String("SCAN details_ventes")))
                << sql.toStdString() << "\n"
                << plan.join(QLatin1Char('\n')).toStdString();
        }
    }
}

// The statements the engine really runs for each kind of answer, seen on the connection as
// they are stepped (their values written in), are planned through the context-and-date index
// and a sale's lines through the sale: none reads every sale or every sale line.
TEST_F(ZelvanIaTest, AucuneInstructionVueDuMoteurNeParcourtToutesLesVentes) {
    // Asked under the fixture's full list of rights, so that the questions get as far as reading
    // the data. A new kind of answer is covered here only once a question that leads to it is
    // added.
    const char* const questions[] = {"Combien ai-je vendu aujourd’hui ?",
                                     "Mes ventes ce mois",
                                     "Quelle est ma meilleure journée ce mois ?",
                                     "Quels produits sont les plus stockés ?",
                                     "Qui me doit le plus ?",
                                     "Qui me doit de l’argent ?",
                                     "Combien dois-je aux fournisseurs ?",
                                     "Encaissements en espèces ce mois",
                                     "Combien d’écarts d’inventaire ?",
                                     "Combien ai-je de clients ?",
                                     "Quels clients n’ont pas acheté ?",
                                     "Que dois-je commander ?",
                                     "Résumé de ce mois",
                                     "Bénéfice du mois",
                                     "Meilleurs produits ce mois",
                                     "Des conseils pour ce mois"};
    QStringList vues;
    // Captures nothing, so that it converts to the plain function pointer SQLite expects. The list
    // to fill travels through the context pointer instead.
    const auto suivre = [](unsigned, void* contexte, void* instruction, void* texte) -> int {
        // A statement of a trigger is reported as a comment: its own statement is enough.
        if (texte && QByteArray(static_cast<const char*>(texte)).startsWith("--")) {
            return 0;
        }
        // SQLite allocates the expanded text and leaves it to the caller, who must give it back
        // with sqlite3_free. The result can be null, for want of memory for instance, and the
        // statement is then not recorded.
        if (char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(instruction))) {
            static_cast<QStringList*>(contexte)->append(QString::fromUtf8(sql));
            sqlite3_free(sql);
        }
        return 0;
    };
    db().avecPoignee([&](sqlite3* poignee) { sqlite3_trace_v2(poignee, SQLITE_TRACE_STMT, suivre, &vues); });
    for (const char* question : questions) {
        demander(QString::fromUtf8(question));
    }
    // Must come before the plans are read: the EXPLAIN statements run on the same connection and
    // would otherwise be recorded too. It also keeps the connection, which outlives this test
    // body, from holding a pointer to a local list.
    db().avecPoignee([](sqlite3* poignee) { sqlite3_trace_v2(poignee, 0, nullptr, nullptr); });

    // A set, since questions may repeat a statement. The values are written into the text, so one
    // query run over two periods counts as two entries.
    QSet<QString> surLesVentes;
    for (const QString& sql : std::as_const(vues)) {
        if (sql.contains(QLatin1String("ventes_groupes")) || sql.contains(QLatin1String("details_ventes"))) {
            surLesVentes.insert(sql);
        }
    }
    // Enough of the engine's reads were seen for the check to mean something.
    EXPECT_GE(surLesVentes.size(), 6);
    // The names the two tables go by in a statement: their own and their aliases.
    static const QRegularExpression alias(
        QStringLiteral("\\b(?:ventes_groupes|details_ventes)(?:\\s+(?:AS\\s+)?(\\w+))?"),
        QRegularExpression::CaseInsensitiveOption);
    // The word after a table's name is its alias or simply the next keyword: "ventes_groupes v
    // WHERE" gives v, but "ventes_groupes WHERE" gives WHERE, which must not be taken for a name.
    static const QSet<QString> motsCles{
        QStringLiteral("ON"),    QStringLiteral("WHERE"), QStringLiteral("JOIN"),
        QStringLiteral("LEFT"),  QStringLiteral("INNER"), QStringLiteral("GROUP"),
        QStringLiteral("ORDER"), QStringLiteral("LIMIT"), QStringLiteral("USING")};
    for (const QString& sql : std::as_const(surLesVentes)) {
        // The tables' own names are there from the start, because a plan uses them when the
        // statement gives no alias.
        QSet<QString> noms{QStringLiteral("ventes_groupes"), QStringLiteral("details_ventes")};
        for (auto it = alias.globalMatch(sql); it.hasNext();) {
            const QString nom = it.next().captured(1);
            if (!nom.isEmpty() && !motsCles.contains(nom.toUpper())) {
                noms.insert(nom);
            }
        }
        QStringList plan;
        // No arguments are passed, as the recorded text already has its values in place of the
        // placeholders.
        for (const SqlRow& ligne : db().rawQuery(QStringLiteral("EXPLAIN QUERY PLAN ") + sql)) {
            plan << ligne.value(QStringLiteral("detail")).toString();
        }
        for (const QString& etape : std::as_const(plan)) {
            // The second word of a step is the table or alias it reads: "SCAN v" gives v.
            // Comparing the whole word with the names found in this very statement avoids blaming
            // another table whose alias merely starts with the same letter.
            const QString objet = etape.section(QLatin1Char(' '), 1, 1);
            const bool parcourt = etape.startsWith(QLatin1String("SCAN ")) && noms.contains(objet);
            EXPECT_FALSE(parcourt) << sql.toStdString() << "\n" << plan.join(QLatin1Char('\n')).toStdString();
        }
    }
}

} // namespace
} // namespace zelvan::test
