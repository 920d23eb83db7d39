/*
 * Checks two read services against an isolated database: financial totals for the active context,
 * and supplier debts listed by enterprise and establishment. The fixture writes rows straight into
 * the tables, so a test controls statuses, dates and establishments exactly. Each test seeds
 * matching rows beside rows that must be left out, then compares the service's answer with sums
 * worked out by hand. The debt test also swaps the permission double to check refusal before
 * access.
 */
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/permission_refusee_exception.h"
#include "finance/statistiques_financieres_service.h"
#include "security/auth_session_notifier.h"
#include "supplier_accounts/dette_fournisseur_service.h"
#include "support/session_de_test.h"
#include "support/test_database.h"

#include <gtest/gtest.h>

namespace zelvan::test {
namespace {

// A fresh database (enterprise 1 with its establishment 1, and a second establishment),
// rows written straight into the tables.
class LecturesVoisinesTest : public ModeleDatabaseTest {
protected:
    // Adds the second establishment under the same enterprise, so rows placed there can be
    // excluded only by establishment. Its generated id is kept in autre.
    void SetUp() override {
        autre = db().rawInsert(
            QStringLiteral("INSERT INTO etablissements (uuid, entrepriseId, code, nom, principal, "
                           "actif, dateCreation, dateModification) VALUES ('u-b', 1, 'B', 'Boutique B', "
                           "0, 1, '2026-01-01', '2026-01-01')"));
    }
    DatabaseConnection& db() { return base.db(); }

    // Cost and profit are fixed shares of the amount, 60% and 40%: a sale of 1000 stores 600 and
    // 400. A null statut becomes 'VALIDE' through COALESCE.
    void vente(const QString& date, double montant, const QVariant& statut, qint64 etablissement = 1) {
        db().rawInsert(
            QStringLiteral("INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, "
                           "nombreArticles, reference, statut, entrepriseId, etablissementId) "
                           "VALUES (?, ?, ?, ?, 1, ?, COALESCE(?, 'VALIDE'), 1, ?)"),
            {date, montant, montant * 0.6, montant * 0.4, QStringLiteral("VTE-%1").arg(++numero), statut,
             etablissement});
    }
    // Returns the new row's id, which dette() needs for its link. The total is always 100, a
    // figure that no expected cost below contains.
    qint64 achat(const QString& date, qint64 etablissement = 1,
                 const QString& statut = QStringLiteral("VALIDE")) {
        return db().rawInsert(
            QStringLiteral(
                "INSERT INTO achats_groupes (dateAchat, montantTotal, nombreArticles, "
                "reference, entrepriseId, etablissementId, statut) VALUES (?, 100, 1, ?, 1, ?, ?)"),
            {date, QStringLiteral("ACH-%1").arg(++numero), etablissement, statut});
    }
    // Expense statuses are written in lower case, unlike those of sales and purchases. The one
    // date fills both the expense date and the creation date.
    void depense(const QString& date, double montant, const QString& statut, qint64 etablissement = 1) {
        db().rawInsert(
            QStringLiteral("INSERT INTO depenses (reference, categorie, montant, description, date_depense, "
                           "entreprise_id, etablissement_id, statut, date_creation) "
                           "VALUES (?, 'Loyer', ?, 'd', ?, 1, ?, ?, ?)"),
            {QStringLiteral("DEP-%1").arg(++numero), montant, date, etablissement, statut, date});
    }
    // Creates the purchase the debt refers to first, always in establishment 1 whatever the debt's
    // own establishment. The paid part is derived from an initial 1000, so a resteDu of 400 stores
    // 600 paid.
    void dette(const QString& reference, const QString& creation, double resteDu, const QString& statut,
               const QVariant& etablissement) {
        const qint64 achatId = achat(creation);
        db().rawInsert(
            QStringLiteral("INSERT INTO dettes_fournisseurs (reference, achatGroupeId, fournisseurNom, "
                           "montantInitial, montantPaye, resteDu, statut, dateCreation, entrepriseId, "
                           "etablissementId, createdAt, updatedAt) VALUES (?, ?, 'Sodeco', 1000, ?, ?, ?, ?, "
                           "1, ?, ?, ?)"),
            {reference, achatId, 1000 - resteDu, resteDu, statut, creation, etablissement, creation,
             creation});
    }

    AuthSessionNotifier session;
    HorlogeSysteme horlogeMachine;
    // Must stay declared after session and horlogeMachine: members are built in declaration order,
    // and this initialiser uses both.
    EnterpriseContextService contexte{base.helper(), session, horlogeMachine};
    qint64 autre = 0;
    // Shared by sales, purchases and expenses, so generated references never repeat within a test.
    int numero = 0;
};

TEST_F(LecturesVoisinesTest, FinancialStatisticsCountValidRowsOfTheActiveContext) {
    vente(QStringLiteral("2026-03-01T09:00:00.000"), 1000, QVariant());
    vente(QStringLiteral("2026-03-05T18:00:00.000"), 500, QStringLiteral("VALIDE"));
    vente(QStringLiteral("2026-03-06T09:00:00.000"), 700, QStringLiteral("ANNULEE"));
    // Large on purpose: if the other establishment leaked in, the revenue would be plainly off.
    vente(QStringLiteral("2026-03-02T09:00:00.000"), 9999, QStringLiteral("VALIDE"), autre);
    achat(QStringLiteral("2026-03-02T09:00:00.000"));
    achat(QStringLiteral("2026-03-02T09:00:00.000"), autre);
    // A cancelled purchase was never made: the home page does not count it.
    achat(QStringLiteral("2026-03-02T10:00:00.000"), 1, QStringLiteral("ANNULE"));
    depense(QStringLiteral("2026-03-03T09:00:00.000"), 200, QStringLiteral("validee"));
    depense(QStringLiteral("2026-03-03T09:00:00.000"), 50, QStringLiteral("annulee"));
    depense(QStringLiteral("2026-03-03T09:00:00.000"), 80, QStringLiteral("validee"), autre);

    StatistiquesFinancieresService service(base.helper(), contexte);
    const StatistiquesFinancieres tout = service.recupererStatistiques();
    EXPECT_DOUBLE_EQ(tout.chiffreAffaires, 1500);
    // Comes from the cost stored on the two valid sales, 600 + 300, and not from the purchase of
    // 100.
    EXPECT_DOUBLE_EQ(tout.coutAchats, 900);
    EXPECT_DOUBLE_EQ(tout.beneficeBrut, 600);
    EXPECT_DOUBLE_EQ(tout.totalDepenses, 200);
    // Gross profit less valid expenses: 600 - 200.
    EXPECT_DOUBLE_EQ(tout.beneficeNet, 400);
    EXPECT_EQ(tout.nombreVentes, 2);
    EXPECT_EQ(tout.nombreAchats, 1);
    EXPECT_EQ(tout.nombreDepenses, 1);

    // Both bounds inclusive on the date text.
    const StatistiquesFinancieres periode = service.recupererStatistiques(
        QDateTime(QDate(2026, 3, 1), QTime(9, 0)), QDateTime(QDate(2026, 3, 4), QTime(0, 0)));
    // The first sale sits exactly on the lower bound and counts; the one of 5 March falls after
    // the end.
    EXPECT_DOUBLE_EQ(periode.chiffreAffaires, 1000);
    EXPECT_EQ(periode.nombreVentes, 1);
    EXPECT_EQ(periode.nombreAchats, 1);
    EXPECT_EQ(periode.nombreDepenses, 1);

    // With an open end and no row from 2027 on, the result must equal the zero value rather than
    // fail.
    EXPECT_EQ(StatistiquesFinancieresService(base.helper(), contexte)
                  .recupererStatistiques(QDateTime(QDate(2027, 1, 1), QTime(0, 0)), std::nullopt),
              StatistiquesFinancieres::zero());
}

TEST_F(LecturesVoisinesTest, SupplierDebtsNeedTheirRightAndKeepToTheEstablishment) {
    dette(QStringLiteral("DET-1"), QStringLiteral("2026-03-01T09:00:00.000"), 400, QStringLiteral("OUVERTE"),
          1);
    dette(QStringLiteral("DET-2"), QStringLiteral("2026-03-03T09:00:00.000"), 0, QStringLiteral("SOLDEE"), 1);
    dette(QStringLiteral("DET-3"), QStringLiteral("2026-03-02T09:00:00.000"), 300,
          QStringLiteral("PARTIELLE"), autre);
    // Null establishment, with 250 still due on a cancelled debt.
    dette(QStringLiteral("DET-4"), QStringLiteral("2026-03-02T09:00:00.000"), 250, QStringLiteral("ANNULEE"),
          QVariant());

    // Grants nothing, so the listing must throw; the double still records which right was asked
    // for.
    AutorisationsDeTest refus;
    EXPECT_THROW(DetteFournisseurService(base.helper(), refus).listerDettes(1, 1),
                 PermissionRefuseeException);
    EXPECT_EQ(refus.demandes(), QStringList{QStringLiteral("dettes_fournisseurs.voir")});

    AutorisationsDeTest accord{{QStringLiteral("dettes_fournisseurs.voir")}};
    DetteFournisseurService service(base.helper(), accord);
    const QList<DetteFournisseur> ici = service.listerDettes(1, 1);
    ASSERT_EQ(ici.size(), 2);
    // Newest first: 3 March comes before 1 March. DET-3 is absent although its purchase belongs to
    // establishment 1, so the debt's own establishment decides.
    EXPECT_EQ(ici[0].reference, QStringLiteral("DET-2"));
    EXPECT_FALSE(ici[0].estActive());
    EXPECT_EQ(ici[1].reference, QStringLiteral("DET-1"));
    EXPECT_TRUE(ici[1].estActive());
    EXPECT_DOUBLE_EQ(ici[1].resteDu, 400);
    EXPECT_EQ(ici[1].fournisseurNom, QStringLiteral("Sodeco"));

    // No establishment means rows whose establishment is null, not every row: one debt out of
    // four.
    const QList<DetteFournisseur> sansEtablissement = service.listerDettes(1, std::nullopt);
    ASSERT_EQ(sansEtablissement.size(), 1);
    EXPECT_EQ(sansEtablissement[0].reference, QStringLiteral("DET-4"));
    // An amount still due is not enough to make a debt active; the cancelled status rules it out.
    EXPECT_FALSE(sansEtablissement[0].estActive());
    // Establishment 1 has debts, but under enterprise 1, so both criteria must match.
    EXPECT_TRUE(service.listerDettes(2, 1).isEmpty());
}

} // namespace
} // namespace zelvan::test
