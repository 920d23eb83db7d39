// The attempt journal of the data folder: what a run that died in the middle of a commit
// leaves there, and what the next sign-in says of it.
#include "catalogue/produit.h"
#include "core/journal_tentatives.h"
#include "core/preuves_tentatives.h"
#include "finance/reprise_tentatives_service.h"
#include "finance/services_finance.h"
#include "sales/vente_fixture.h"
#include "support/journal_tentatives_de_test.h"
#include "support/parcours_de_test.h"
#include "support/services_de_test.h"
#include "support/session_de_test.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace zelvan;

namespace {

class RepriseTentativesTest : public test::VenteTest {
protected:
    QString fichierJournal() { return JournalTentatives(base.dossierApplication()).fichier(); }
    void entreeLaissee(const QByteArray& texte, bool coupee = false) {
        test::laisserEntreeTentative(fichierJournal(), 2, texte, coupee);
    }
    void ecrireEmplacement(int emplacement, const QByteArray& octets) {
        test::ecrireEmplacementTentative(fichierJournal(), emplacement, octets);
    }
    int entrees() { return JournalTentatives(base.dossierApplication()).entrees().size(); }

    RepriseTentativesService reprise{base.helper()};
};

} // namespace

TEST_F(RepriseTentativesTest, EachEntryLeftByADeadRunIsToldOnceThenRemoved) {
    db().execute(
        QStringLiteral(
            "INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, nombreArticles, "
            "nombreArticlesX2, modePaiement, reference, entrepriseId, etablissementId) VALUES (?, 12000, "
            "6000, "
            "6000, 3, 6, 'CREDIT', 'VTE-111', 1, 1)"),
        {date()});
    db().execute(
        QStringLiteral(
            "INSERT INTO achats_groupes (dateAchat, montantTotal, nombreArticles, modePaiement, reference, "
            "entrepriseId, etablissementId) VALUES (?, 1500.5, 1, 'ESPECES', 'ACH-222', 1, 1)"),
        {date()});
    struct Cas {
        const char* nom;
        QByteArray entree;
        bool coupee;
        QString francais; // empty: nothing said (an unreadable entry)
        QString anglais;
    };
    const QList<Cas> cas{
        {"a sale that committed", R"({"operation":"vente","cle":"VTE-111","total":12000,"articles":3})",
         false,
         QStringLiteral("La vente VTE-111 (3 articles, 12 000 FCFA) a bien été enregistrée avant l’arrêt."),
         QStringLiteral("The sale VTE-111 (3 items, 12 000 FCFA) was recorded before the shutdown.")},
        {"a sale that did not", R"({"operation":"vente","cle":"VTE-999","total":500,"articles":1})", false,
         QStringLiteral("La vente en cours avant l’arrêt n’a pas été enregistrée."),
         QStringLiteral("The sale in progress before the shutdown was not recorded.")},
        {"a purchase that committed", R"({"operation":"achat","cle":"ACH-222","total":1500.5,"articles":1})",
         false,
         QStringLiteral("L’achat ACH-222 (1 article, 1 500,5 FCFA) a bien été enregistré avant l’arrêt."),
         QStringLiteral("The purchase ACH-222 (1 item, 1 500,5 FCFA) was recorded before the shutdown.")},
        {"a payment that did not",
         R"({"operation":"paiement_creance","cle":"PCR-1-abc","total":300,"articles":0})", false,
         QStringLiteral("Le paiement en cours avant l’arrêt n’a pas été enregistré."),
         QStringLiteral("The payment in progress before the shutdown was not recorded.")},
        {"an entry cut short",
         R"({"operation":"vente","cle":"VTE-111","total":12000,"articles":3})",
         true,
         {},
         {}},
        {"an entry of no known operation",
         R"({"operation":"inventaire","cle":"INV-1","total":0,"articles":0})",
         false,
         {},
         {}},
        {"an entry that is not JSON", QByteArray("\x01\xff\x02", 3), false, {}, {}},
    };
    for (const bool francais : {true, false}) {
        for (const Cas& c : cas) {
            SCOPED_TRACE(c.nom);
            SCOPED_TRACE(francais ? "fr" : "en");
            entreeLaissee(c.entree, c.coupee);
            const QStringList phrases = reprise.rapporter(francais);
            if (c.francais.isEmpty())
                EXPECT_TRUE(phrases.isEmpty()) << phrases.join(QLatin1Char('|')).toStdString();
            else
                EXPECT_EQ(phrases, QStringList{francais ? c.francais : c.anglais});
            EXPECT_EQ(entrees(), 0);
            // Told once: the next start has nothing to say.
            EXPECT_TRUE(reprise.rapporter(francais).isEmpty());
        }
    }
}

// A stored write whose journal entry the disk did not keep (a power cut takes what was not
// flushed) still left its proof in its own transaction: it is told as stored, once.
TEST_F(RepriseTentativesTest, AStoredWriteWhoseEntryWasLostIsToldFromItsProof) {
    db().execute(
        QStringLiteral(
            "INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, nombreArticles, "
            "nombreArticlesX2, modePaiement, reference, entrepriseId, etablissementId) VALUES (?, 12000, "
            "6000, 6000, 3, 6, 'CREDIT', 'VTE-111', 1, 1)"),
        {date()});
    const auto preuve = [&](const char* cle, const char* operation, double total, qint64 articles) {
        db().transaction([&](DatabaseExecutor& txn) {
            PreuvesTentatives::inscrire(txn, TentativeEnVol{QString::fromLatin1(operation),
                                                            QString::fromLatin1(cle), total, articles});
        });
    };
    const auto preuves = [&] {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM tentatives_enregistrees"))->toLongLong();
    };
    struct Cas {
        const char* nom;
        std::function<void()> laisser;
        QStringList phrases;
    };
    const QList<Cas> cas{
        {"a sale's proof alone: the stored row's figures",
         [&] { preuve("VTE-111", "vente", 1, 1); },
         {QStringLiteral(
             "La vente VTE-111 (3 articles, 12 000 FCFA) a bien été enregistrée avant l’arrêt.")}},
        {"a payment's proof whose row is gone since: the proof's figures",
         [&] { preuve("PCR-1-abc", "paiement_creance", 300, 0); },
         {QStringLiteral("Le paiement PCR-1-abc (300 FCFA) a bien été enregistré avant l’arrêt.")}},
        {"a proof and its entry: one sentence",
         [&] {
             preuve("VTE-111", "vente", 12000, 3);
             entreeLaissee(R"({"operation":"vente","cle":"VTE-111","total":12000,"articles":3})");
         },
         {QStringLiteral(
             "La vente VTE-111 (3 articles, 12 000 FCFA) a bien été enregistrée avant l’arrêt.")}},
        {"an entry the look-up misses, with its proof: stored",
         [&] {
             preuve("ACP-7", "acompte", 2500, 0);
             entreeLaissee(R"({"operation":"acompte","cle":"ACP-7","total":2500,"articles":0})");
         },
         {QStringLiteral("Le paiement ACP-7 (2 500 FCFA) a bien été enregistré avant l’arrêt.")}},
        {"a proof of no known operation: removed, nothing said",
         [&] { preuve("INV-1", "inventaire", 0, 0); },
         {}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        c.laisser();
        EXPECT_EQ(reprise.rapporter(true), c.phrases);
        EXPECT_EQ(preuves(), 0);
        EXPECT_EQ(entrees(), 0);
        EXPECT_TRUE(reprise.rapporter(true).isEmpty());
    }

    // The proof of an attempt of this run still under way is not an earlier run's.
    JournalTentatives journal(base.dossierApplication());
    const TentativeEnVol enVol{TentativeEnVol::vente, QStringLiteral("VTE-EN-VOL"), 1500, 1};
    const auto emplacement = journal.ecrire(enVol);
    ASSERT_TRUE(emplacement);
    preuve("VTE-EN-VOL", "vente", 1500, 1);
    EXPECT_TRUE(reprise.rapporter(true).isEmpty());
    EXPECT_EQ(preuves(), 1);
    journal.retirer(*emplacement);
}

TEST_F(RepriseTentativesTest, ASaleRecordedOrRefusedLeavesNoEntryAndOneInFlightIsLeftAlone) {
    // The sale checks its right on the signed-in session, and records its author.
    const qint64 roleId =
        db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1"))->toLongLong();
    const qint64 utilisateurId = db().rawInsert(
        QStringLiteral(
            "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
            "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
            "doitChangerMotDePasse, dateCreation) VALUES ('u-reprise', 1, 1, 'Awa Test', 'awa', "
            "'awa', 'h', 's', ?, 1, 0, ?)"),
        {roleId, date()});
    session.setValue(test::sessionDeTest(1, {1}, {QStringLiteral("ventes.creer")}, utilisateurId));
    db().execute(QStringLiteral("INSERT INTO caisses (dateOuverture, fondInitial, fondTheorique, statut, "
                                "entrepriseId, etablissementId) VALUES (?, 0, 0, 'ouverte', 1, 1)"),
                 {date()});
    const qint64 savon = produit(QStringLiteral("Savon"), 600, 1500, QStringLiteral("p-savon"));
    const auto ligneSavon = [&](qint64 x2) {
        const auto lu = db().firstRow(QStringLiteral("SELECT * FROM produits WHERE id = ?"), {savon});
        return LignePanier(Produit::fromMap(*lu), QuantiteX2(x2));
    };
    const auto preuves = [&] {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM tentatives_enregistrees"))->toLongLong();
    };
    ventes.enregistrerVenteAvecDetails(std::nullopt, std::nullopt, {ligneSavon(2)},
                                       QStringLiteral("ESPECES"));
    EXPECT_EQ(entrees(), 0);
    EXPECT_EQ(preuves(), 0);
    // Another cart, another reference: the fixed clock names a sale by its instant.
    horloge.avancer(1000);
    EXPECT_EQ(test::messageErreur([&] {
                  ventes.enregistrerVenteAvecDetails(std::nullopt, std::nullopt, {ligneSavon(200)},
                                                     QStringLiteral("ESPECES"));
              }).left(17),
              QStringLiteral("Stock insuffisant"));
    EXPECT_EQ(entrees(), 0);
    EXPECT_EQ(preuves(), 0);

    // An attempt of this run still under way is not an earlier run's.
    JournalTentatives journal(base.dossierApplication());
    const auto emplacement =
        journal.ecrire(TentativeEnVol{TentativeEnVol::vente, QStringLiteral("VTE-EN-VOL"), 1500, 1});
    ASSERT_TRUE(emplacement);
    EXPECT_TRUE(reprise.rapporter(true).isEmpty());
    EXPECT_EQ(entrees(), 1);
    journal.retirer(*emplacement);
    EXPECT_EQ(entrees(), 0);

    // Slots an earlier run left, readable or not, are never written over before they are
    // reported: the journal takes the free ones, and says so when none is left.
    for (int i = 0; i < JournalTentatives::emplacements; ++i)
        ecrireEmplacement(i, QByteArray("illisible"));
    EXPECT_FALSE(journal.ecrire(TentativeEnVol{TentativeEnVol::vente, QStringLiteral("VTE-PLEIN"), 1, 1}));
    EXPECT_TRUE(reprise.rapporter(true).isEmpty());
    EXPECT_EQ(entrees(), 0);
    const auto libre =
        journal.ecrire(TentativeEnVol{TentativeEnVol::vente, QStringLiteral("VTE-LIBRE"), 1, 1});
    ASSERT_TRUE(libre);
    journal.retirer(*libre);
}

// An entry reads back as it was written, whatever its key holds: quotes, backslashes, control
// characters and letters beyond ASCII, fractional and large totals; a total with no number
// form is written, and read as unreadable.
TEST(JournalTentativesEntrees, ReadBackWhatWasWrittenWhateverTheKeyHolds) {
    QTemporaryDir dossier;
    ASSERT_TRUE(dossier.isValid());
    JournalTentatives journal(dossier.path());
    const QList<TentativeEnVol> cas{
        {TentativeEnVol::vente, QStringLiteral("VTE-20260315-0001"), 12000, 3},
        {TentativeEnVol::paiementCreance, QStringLiteral("PCR-\"a\\b\"\t\n\u0001-é€"), 0.1 + 0.2, 0},
        {TentativeEnVol::acompte, QStringLiteral("ACP-1"), -1999999999999.99, 0},
        {TentativeEnVol::achat, QStringLiteral("ACH-1"), 1e-7, 4'000'000'000LL},
    };
    for (const TentativeEnVol& t : cas) {
        SCOPED_TRACE(t.cle.toStdString());
        const auto emplacement = journal.ecrire(t);
        ASSERT_TRUE(emplacement);
        const auto entrees = journal.entrees();
        ASSERT_EQ(entrees.size(), 1);
        ASSERT_TRUE(entrees.at(0).tentative);
        const TentativeEnVol& lue = *entrees.at(0).tentative;
        EXPECT_EQ(lue.operation, t.operation);
        EXPECT_EQ(lue.cle, t.cle);
        EXPECT_EQ(lue.total, t.total);
        EXPECT_EQ(lue.articles, t.articles);
        journal.retirer(*emplacement);
        EXPECT_TRUE(journal.entrees().isEmpty());
    }
    const auto infini = journal.ecrire(TentativeEnVol{TentativeEnVol::vente, QStringLiteral("VTE-INF"),
                                                      std::numeric_limits<double>::infinity(), 1});
    ASSERT_TRUE(infini);
    const auto entrees = journal.entrees();
    ASSERT_EQ(entrees.size(), 1);
    EXPECT_FALSE(entrees.at(0).tentative);
    journal.retirer(*infini);
}

// The sale scenario driver dies at a sync of the write-ahead log during a credit sale's
// commit, as a power cut or a kill would end it: at the log's header (the sale is lost) or at
// its frames (the system keeps them: the sale is stored). The journal's entry is not flushed,
// so a power cut may take it too: each death is tried with the entry kept and with it lost.
// The program started next on that folder says what became of the sale whenever it was
// stored, and leaves no entry and no proof; the cart tried again under the attempt's key is
// recorded once.
TEST(RepriseTentativesApresMort, ACreditSaleCutAtItsCommitIsToldAtTheNextStart) {
    struct Cas {
        const char* nom;
        int rang;
        bool journalPerdu;
    };
    const QList<Cas> cas{
        {"cut at the log's header, entry kept", 1, false},
        {"cut at the log's header, entry lost", 1, true},
        {"cut at the log's frames, entry kept", 2, false},
        {"cut at the log's frames, entry lost", 2, true},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        int codeMort = -1;
        QString cle;
        test::ServicesDeTest::Options options;
        options.depuisModele = false;
        options.avantOuverture = [&](const QString& chemin) {
            test::lancerOutil(QStringLiteral(ZELVAN_SCENARIOS_VENTE), chemin, {QStringLiteral("preparer")});
            QProcess outil;
            outil.start(
                QStringLiteral(ZELVAN_SCENARIOS_VENTE),
                {chemin, QStringLiteral("arret-au-sync=%1").arg(c.rang), QStringLiteral("vente-credit")});
            EXPECT_TRUE(outil.waitForFinished(180000));
            codeMort = outil.exitCode();
            JournalTentatives journal = JournalTentatives::pourBase(chemin);
            const auto entrees = journal.entrees();
            ASSERT_EQ(entrees.size(), 1);
            ASSERT_TRUE(entrees.first().tentative.has_value());
            cle = entrees.first().tentative->cle;
            if (c.journalPerdu) {
                QFile fichier(journal.fichier());
                ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
                fichier.write(
                    QByteArray(JournalTentatives::emplacements * JournalTentatives::tailleEmplacement, '\0'));
            }
        };
        test::ServicesDeTest services(options);
        EXPECT_EQ(codeMort, 3) << "the driver did not die at the sync";
        const QString chemin = services->database().cheminBase();
        const auto compterSqlite3 = [&](const char* table) {
            return test::lireSqlite3(chemin,
                                     QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
        };
        const QString ventes = compterSqlite3("ventes_groupes");
        // The proof is stored exactly when the sale is.
        EXPECT_EQ(compterSqlite3("tentatives_enregistrees"), ventes);

        const QStringList phrases = services->finance().repriseTentatives().rapporter(true);
        if (ventes == QLatin1String("1")) {
            EXPECT_EQ(test::lireSqlite3(chemin, QStringLiteral("SELECT reference FROM ventes_groupes")), cle);
            EXPECT_EQ(
                phrases,
                QStringList{QStringLiteral(
                                "La vente %1 (1 article, 1 500 FCFA) a bien été enregistrée avant l’arrêt.")
                                .arg(cle)});
            EXPECT_EQ(compterSqlite3("creances_clients"), QStringLiteral("1"));
            EXPECT_EQ(test::lireSqlite3(chemin, QStringLiteral("SELECT COUNT(*) FROM mouvements_stock WHERE "
                                                               "typeMouvement = 'vente'")),
                      QStringLiteral("1"));
        } else {
            EXPECT_EQ(ventes, QStringLiteral("0"));
            EXPECT_EQ(compterSqlite3("creances_clients"), QStringLiteral("0"));
            // Nothing was stored: a lost entry leaves nothing to say, and nothing to redo twice.
            if (c.journalPerdu)
                EXPECT_TRUE(phrases.isEmpty()) << phrases.join(QLatin1Char('|')).toStdString();
            else
                EXPECT_EQ(phrases, QStringList{QStringLiteral(
                                       "La vente en cours avant l’arrêt n’a pas été enregistrée.")});
        }
        EXPECT_EQ(JournalTentatives::pourBase(chemin).entrees().size(), 0);
        EXPECT_EQ(compterSqlite3("tentatives_enregistrees"), QStringLiteral("0"));

        // The same cart under the attempt's key: one sale, one receivable, one stock exit.
        QProcess reprise;
        reprise.start(QStringLiteral(ZELVAN_SCENARIOS_VENTE),
                      {chemin, QStringLiteral("vente-credit@") + cle});
        EXPECT_TRUE(reprise.waitForFinished(180000));
        EXPECT_EQ(compterSqlite3("ventes_groupes"), QStringLiteral("1"));
        EXPECT_EQ(compterSqlite3("creances_clients"), QStringLiteral("1"));
        EXPECT_EQ(compterSqlite3("details_ventes"), QStringLiteral("1"));
        EXPECT_EQ(test::lireSqlite3(chemin, QStringLiteral("SELECT COUNT(*) FROM mouvements_stock WHERE "
                                                           "typeMouvement = 'vente'")),
                  QStringLiteral("1"));
        EXPECT_EQ(compterSqlite3("tentatives_enregistrees"), QStringLiteral("0"));
        EXPECT_EQ(JournalTentatives::pourBase(chemin).entrees().size(), 0);
    }
}
