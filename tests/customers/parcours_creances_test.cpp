// A receivable paid off through the real pages: a credit sale recorded by the sale scenario
// driver on the test's database file, then a manager opens "Créances clients" from the
// dashboard's drawer, pays part in cash from the card menu and the rest by mobile money from
// the detail page; the rows are read back with the sqlite3 shell. Run under a display with
// ZELVAN_PARCOURS_SORTIE=<dossier> to keep the database file for reading afterwards.
#include "app/ouvertures_pages.h"
#include "cash/ui/caisse_page.h"
#include "cash/ui/cartes_caisse.h"
#include "customers/creance_client_service.h"
#include "customers/ui/creances_clients_page.h"
#include "customers/ui/creances_modele.h"
#include "customers/ui/detail_creance_client_page.h"
#include "customers/ui/paiement_creance_page.h"
#include "dashboard/ui/dashboard_page.h"
#include "support/fenetre_de_test.h"
#include "support/pages_de_test.h"
#include "support/parcours_de_test.h"
#include "support/services_de_test.h"
#include "support/session_de_test.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/amount_field.h"
#include "ui/forms/select_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/navigator.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// The fixture is also the test window, so courante(), barre() and pousser() are called directly.
// As a base class, the window outlives the members, services included; the destructor therefore
// has to close it explicitly.
class ParcoursCreancesTest : public ::testing::Test, public test::FenetreDeTest {
protected:
    // `racine` is bound to an object owned by `services`, which is declared first and so is
    // already constructed here.
    ParcoursCreancesTest() : racine(services.racine()) {
        MessageBar::setDisplayDurationMs(60000);
        racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
    }
    // The pages are closed before the session is cleared, so none of them reacts to the sign-out,
    // and before the services are destroyed with the members.
    ~ParcoursCreancesTest() override {
        fermer();
        racine.securite().session().setValue(std::nullopt);
    }

    // The program's own connection, used for set-up and for reading roles. sql() goes through
    // another process instead, so what it returns has really been committed to the file.
    DatabaseConnection& db() { return *racine.database().database(); }
    // What the sqlite3 shell prints for `requete` on the database file.
    QString sql(const QString& requete) { return test::lireSqlite3(racine.database().cheminBase(), requete); }
    // The scenario driver on the same file, as a second process.
    QString scenarios(const QStringList& noms) {
        return test::lancerOutil(QStringLiteral(ZELVAN_SCENARIOS_VENTE), racine.database().cheminBase(),
                                 noms);
    }
    // Signs in an account of the enterprise holding the stored role `codeRole`, with that
    // role's codes as the database lists them.
    void connecterRole(const QString& codeRole, const QString& nom) {
        const qint64 roleId =
            db().scalar(QStringLiteral("SELECT id FROM roles WHERE code = ? AND entrepriseId = 1"),
                        {codeRole})
                ->toLongLong();
        // The uuid and both user names derive from the role code, for example u-gerant and gerant,
        // so signing in two different roles in one test gives two distinct accounts. No login
        // takes place: the session is set directly below.
        const qint64 id = db().rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
                "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
                "doitChangerMotDePasse, dateCreation) VALUES (?, 1, 1, ?, ?, ?, 'h', 's', ?, 1, 0, "
                "'2026-03-05T10:00:00.000')"),
            {QStringLiteral("u-") + codeRole, nom, codeRole, codeRole, roleId});
        QStringList codes;
        for (const auto& l : db().rawQuery(QStringLiteral("SELECT p.code FROM permissions p JOIN "
                                                          "role_permissions rp ON rp.permissionId = p.id "
                                                          "WHERE rp.roleId = ?"),
                                           {roleId}))
            codes << l.value(QStringLiteral("code")).toString();
        // The base session is completed with the name and role code, because the recorded payments
        // keep the user's name and the test reads it back.
        AuthResult session = test::sessionDeTest(1, {1}, codes, id);
        session.utilisateur.nomComplet = nom;
        session.role.code = codeRole;
        racine.securite().session().setValue(session);
        // Lets the open pages react to the change of session before the next step.
        QCoreApplication::processEvents();
        // Kept so that a test can check what the stored role allows.
        droits = codes;
    }
    // Back to the dashboard, and the drawer entry `identifiant` clicked on it.
    template <typename P> P* depuisLeTiroir(const QString& identifiant) {
        // Stops at the dashboard or at the bottom of the stack, so the loop ends even if the
        // dashboard is not in it.
        while (navigateur->depth() > 1 && courante() != accueil)
            navigateur->pop();
        // EXPECT_ is used because ASSERT_ needs a function returning void; the explicit null
        // returns stop the work instead, and callers must check the pointer.
        EXPECT_EQ(courante(), accueil);
        if (!accueil || courante() != accueil)
            return nullptr;
        // The entry is looked up and clicked only once the dashboard has finished loading.
        EXPECT_TRUE(test::attendre([&] { return !accueil->chargement(); }));
        auto* entree = accueil->findChild<QPushButton*>(identifiant);
        EXPECT_NE(entree, nullptr) << identifiant.toStdString();
        if (!entree)
            return nullptr;
        // click() works without the drawer being open, but does nothing on a disabled button; the
        // wait below then reports it.
        entree->click();
        P* page = nullptr;
        // The condition also stores the page, so `page` stays null if the current page never
        // becomes a P before the time limit.
        EXPECT_TRUE(test::attendre([&] { return (page = qobject_cast<P*>(courante())) != nullptr; }));
        return page;
    }

    // Must stay declared before `racine`, which refers into it.
    test::ServicesDeTest services;
    ApplicationServices& racine;
    // The codes of the last role signed in by connecterRole().
    QStringList droits;
    // Set by the test once it has pushed the dashboard; depuisLeTiroir() fails while it is null.
    DashboardPage* accueil = nullptr;
};

} // namespace

TEST_F(ParcoursCreancesTest, AManagerSettlesACreditSaleInCashThenByMobileMoney) {
    scenarios({QStringLiteral("preparer"), QStringLiteral("vente-credit")});
    // This also proves that the scenario ran, since its output is not examined. The shell
    // separates columns with a bar and prints reals with a decimal part, hence 1500.0.
    ASSERT_EQ(sql(QStringLiteral("SELECT statut, montantInitial, resteDu FROM creances_clients")),
              QStringLiteral("OUVERTE|1500.0|1500.0"));
    const QString referenceCreance = sql(QStringLiteral("SELECT reference FROM creances_clients"));
    // The balance is taken before any payment, so the later checks compare differences and do not
    // depend on the opening amount.
    const double fondAvant =
        sql(QStringLiteral("SELECT fondTheorique FROM caisses WHERE statut = 'ouverte'")).toDouble();

    connecterRole(QStringLiteral("gerant"), QStringLiteral("Moussa Gérant"));
    ASSERT_TRUE(droits.contains(QStringLiteral("ventes.creer")));
    // Built after the sign-in, so the dashboard starts with the manager's session.
    accueil = new DashboardPage(services.pages(), ouverturesAccueil(services.pages()));
    pousser(accueil);
    fenetre->resize(1024, 768);

    // From the card menu: 500 in cash.
    auto* liste = depuisLeTiroir<CreancesClientsPage>(QStringLiteral("drawer-entry-receivables"));
    ASSERT_NE(liste, nullptr);
    ASSERT_TRUE(test::attendre([&] { return !liste->chargement(); }));
    ASSERT_EQ(liste->modele()->rowCount(), 1);
    // The manager has three actions on the card; the read-only account at the end of the test has
    // none on the same one.
    EXPECT_EQ(liste->modele()->contenu(0).actions.size(), 3);
    liste->declencher(0, QStringLiteral("paiement"));
    auto* paiement = qobject_cast<PaiementCreancePage*>(courante());
    ASSERT_NE(paiement, nullptr);
    // The form opens with the whole remaining amount and cash already chosen, so only the amount
    // has to be changed for a part payment.
    EXPECT_EQ(paiement->montant()->text(), QStringLiteral("1500"));
    EXPECT_EQ(paiement->mode()->valeur().toString(), QStringLiteral("ESPECES"));
    paiement->montant()->lineEdit()->setText(QStringLiteral("500"));
    paiement->enregistrer();
    // Saving closes the form and the list reloads, so both are awaited before the rows are read.
    // On a time-out the bar's text is printed, as it may hold the reason.
    ASSERT_TRUE(test::attendre([&] { return courante() == liste && !liste->chargement(); }, 20000))
        << barre().toStdString();
    ASSERT_EQ(liste->modele()->rowCount(), 1);
    EXPECT_EQ(liste->modele()->creance(0).statut, QStringLiteral("PARTIELLE"));
    // 1500 - 500 = 1000 remains, which is why the status is partial and not settled.
    EXPECT_DOUBLE_EQ(liste->modele()->creance(0).resteDu, 1000);

    // The rest from the detail page, by Orange Money.
    liste->ouvrirDetail(0);
    auto* detail = qobject_cast<DetailCreanceClientPage*>(courante());
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(test::attendre([&] { return !detail->chargement(); }));
    ASSERT_TRUE(detail->boutonPayer()->isVisibleTo(detail));
    QTest::mouseClick(detail->boutonPayer(), Qt::LeftButton);
    paiement = qobject_cast<PaiementCreancePage*>(courante());
    ASSERT_NE(paiement, nullptr);
    // The suggested amount follows what is left, 1000 and no longer 1500; it is kept as it stands
    // to settle the receivable.
    EXPECT_EQ(paiement->montant()->text(), QStringLiteral("1000"));
    paiement->mode()->setValeur(QStringLiteral("ORANGE_MONEY"));
    // The number of finished loads is noted before saving. On return the detail page could be
    // current and idle with its old content; a higher count proves that it has loaded again.
    const int chargements = detail->chargementsTermines();
    paiement->enregistrer();
    ASSERT_TRUE(test::attendre(
        [&] { return courante() == detail && detail->chargementsTermines() > chargements; }, 20000))
        << barre().toStdString();
    // 1000 - 1000 = 0, so the receivable is settled in the page's data, on its status label and by
    // the payment button going away.
    EXPECT_TRUE(detail->creance().estSoldee());
    EXPECT_EQ(test::trouver<QLabel>(detail, QStringLiteral("receivable-status"))->text(),
              QStringLiteral("SOLDÉE"));
    EXPECT_FALSE(detail->boutonPayer()->isVisibleTo(detail));
    ASSERT_EQ(detail->paiements().size(), 2);

    // The register page shows the cash payment in its balance.
    auto* caisse = depuisLeTiroir<CaissePage>(QStringLiteral("drawer-entry-register"));
    ASSERT_NE(caisse, nullptr);
    ASSERT_TRUE(test::attendre([&] { return caisse->etat() == CaissePage::Etat::Ouverte; }));
    // Only the cash part enters the register: the balance rises by 500, not by 1500, as the 1000
    // paid by mobile money never reached the drawer.
    EXPECT_DOUBLE_EQ(caisse->session()->fondTheorique, fondAvant + 500);
    // The expected text is made with the page's own formatter, so this checks which amount is
    // shown, not how amounts are written.
    EXPECT_EQ(test::trouver<QLabel>(caisse, QStringLiteral("register-balance"))->text(),
              CartesCaisse::montant(fondAvant + 500, caisse->session()->devise));

    // What the file holds, as the sqlite3 shell reads it.
    const QStringList paiements =
        sql(QStringLiteral("SELECT reference, montant, modePaiement, utilisateurNom FROM paiements_creances "
                           "ORDER BY id"))
            .split(QLatin1Char('\n'));
    ASSERT_EQ(paiements.size(), 2);
    // The prefix, sixteen digits, then eight lowercase hexadecimal digits, anchored at both ends
    // so that nothing may surround them.
    const QRegularExpression forme(QStringLiteral("^PCR-[0-9]{16}-[0-9a-f]{8}$"));
    QStringList references;
    for (const QString& ligne : paiements) {
        // The first column is the payment's reference, kept because the cash movement below has to
        // quote it.
        references << ligne.section(QLatin1Char('|'), 0, 0);
        EXPECT_TRUE(forme.match(references.last()).hasMatch()) << ligne.toStdString();
    }
    // section() from field 1 drops the reference, which changes from run to run, and keeps the
    // rest of the line. ORDER BY id puts the cash payment first.
    EXPECT_EQ(paiements[0].section(QLatin1Char('|'), 1), QStringLiteral("500.0|ESPECES|Moussa Gérant"));
    EXPECT_EQ(paiements[1].section(QLatin1Char('|'), 1), QStringLiteral("1000.0|ORANGE_MONEY|Moussa Gérant"));
    // The stored status has no accent, unlike the label read on the page above.
    EXPECT_EQ(sql(QStringLiteral("SELECT statut, montantPaye, resteDu FROM creances_clients")),
              QStringLiteral("SOLDEE|1500.0|0.0"));
    // The whole output is compared, so it must be a single row: a movement written for the mobile
    // payment would add a second line. The row carries the payment's reference and names the
    // receivable's in its description.
    EXPECT_EQ(sql(QStringLiteral("SELECT type, origine, montant, reference, description, utilisateurNom "
                                 "FROM mouvements_caisse WHERE origine = 'RECETTE'")),
              QStringLiteral("entree|RECETTE|500.0|%1|Règlement de la créance %2|Moussa Gérant")
                  .arg(references[0], referenceCreance));
    EXPECT_EQ(sql(QStringLiteral("SELECT fondTheorique FROM caisses WHERE statut = 'ouverte'")).toDouble(),
              fondAvant + 500);
    // One synchronisation row is expected for each of the two payments, whatever their mode.
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM sync_sale_aggregates WHERE payload LIKE "
                                 "'%\"action\":\"payment\"%'")),
              QStringLiteral("2"));
    // Done before the next sign-in, so the kept file shows the state after the payments, without
    // the read-only account.
    test::garderParcours(racine.database().cheminBase());

    // Read-only: the same list, no action on any card.
    connecterRole(QStringLiteral("lecture_seule"), QStringLiteral("Lina Lecture"));
    liste = depuisLeTiroir<CreancesClientsPage>(QStringLiteral("drawer-entry-receivables"));
    ASSERT_NE(liste, nullptr);
    ASSERT_TRUE(test::attendre([&] { return !liste->chargement(); }));
    // The receivable is still listed although it is settled, so the missing actions below are not
    // due to an empty list.
    ASSERT_EQ(liste->modele()->rowCount(), 1);
    EXPECT_TRUE(liste->modele()->contenu(0).actions.isEmpty());
    // The action is also asked for directly, without going through the menu: hiding it is not
    // enough, and the list must remain the current page.
    liste->declencher(0, QStringLiteral("paiement"));
    EXPECT_EQ(courante(), liste);
}
