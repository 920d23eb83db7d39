// A price changed under a filled cart, through the real pages on a real database file: the
// sale scenario driver prepares the cashier, a soap and the open register; the cashier opens
// the checkout from the sales list and scans a soap and a rice with the keyboard reader; the
// soap's price is changed by another process (the sqlite3 shell) before "Valider", and again
// while the confirmation waits. Each time the sale is refused with the new price, nothing is
// written, and the line takes the stored price; validated once more, one sale is recorded at
// the stored prices. Run under a display with ZELVAN_PARCOURS_SORTIE=<dossier> to keep the
// database file and the screen as the refusal left it.
#include "app/ouvertures_pages.h"
#include "dashboard/ui/dashboard_page.h"
#include "sales/ui/ajouter_vente_page.h"
#include "sales/ui/caisse_pro_entete.h"
#include "sales/ui/caisse_pro_panier_panel.h"
#include "sales/ui/ligne_caisse_pro_panier.h"
#include "sales/ui/ventes_page.h"
#include "security/auth_session_notifier.h"
#include "security/services_securite.h"
#include "support/fenetre_de_test.h"
#include "support/pages_de_test.h"
#include "support/parcours_de_test.h"
#include "support/services_de_test.h"
#include "support/session_de_test.h"
#include "ui/feedback/choice_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/theme/display_formats.h"

#include <QBuffer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

const QString codeSavon = QStringLiteral("6001234500017");
const QString codeRiz = QStringLiteral("6001234500024");

class ParcoursPrixCaisseTest : public ::testing::Test, public test::FenetreDeTest {
protected:
    ParcoursPrixCaisseTest() : FenetreDeTest(QSize(1280, 800)), racine(services.racine()) {
        MessageBar::setDisplayDurationMs(60000);
        racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
    }
    ~ParcoursPrixCaisseTest() override {
        fermer();
        racine.securite().session().setValue(std::nullopt);
    }

    DatabaseConnection& db() { return *racine.database().database(); }
    // What the sqlite3 shell prints for `requete` on the database file; a failed statement
    // fails the test.
    QString sql(const QString& requete) { return test::lireSqlite3(racine.database().cheminBase(), requete); }
    QString scenarios(const QStringList& noms) {
        return test::lancerOutil(QStringLiteral(ZELVAN_SCENARIOS_VENTE), racine.database().cheminBase(),
                                 noms);
    }
    void connecterCaissier() {
        const qint64 id =
            db().scalar(QStringLiteral("SELECT id FROM utilisateurs WHERE uuid = 'scenario-caissier'"))
                ->toLongLong();
        QStringList codes;
        for (const auto& l : db().rawQuery(QStringLiteral(
                 "SELECT p.code FROM permissions p JOIN role_permissions rp ON rp.permissionId "
                 "= p.id JOIN roles r ON r.id = rp.roleId WHERE r.code = 'caissier' AND "
                 "r.entrepriseId = 1")))
            codes << l.value(QStringLiteral("code")).toString();
        AuthResult session = test::sessionDeTest(1, {1}, codes, id);
        session.utilisateur.nomComplet = QStringLiteral("Awa Caissière");
        session.role.code = QStringLiteral("caissier");
        racine.securite().session().setValue(session);
        QCoreApplication::processEvents();
    }
    template <typename P> P* attendrePage() {
        P* page = nullptr;
        EXPECT_TRUE(test::attendre([&] { return (page = qobject_cast<P*>(courante())) != nullptr; }, 30000));
        return page;
    }
    // A code typed by the keyboard reader, away from any text field.
    void scanner(AjouterVentePage* caisse, const QString& code) {
        const qsizetype avant = caisse->panier().size();
        QWidget* cible = caisse->entete()->boutonAnnulerVente();
        cible->setFocus();
        QTest::keyClicks(cible, code);
        QTest::keyClick(cible, Qt::Key_Return);
        EXPECT_TRUE(test::attendre([&] { return caisse->panier().size() == avant + 1; }, 20000))
            << code.toStdString() << " " << barre().toStdString();
    }
    static QString prixAffiche(AjouterVentePage* caisse, qint64 produitId) {
        auto* carte = qobject_cast<LigneCaisseProPanier*>(caisse->panneauPanier()->carte(produitId));
        return carte ? carte->labelPrix()->text() : QString();
    }
    static QString fcfa(double montant) {
        return DisplayFormats::montantGroupe(montant) + QStringLiteral(" FCFA");
    }
    QByteArray ecran() {
        test::laisserTourner(150);
        QByteArray png;
        QBuffer tampon(&png);
        tampon.open(QIODevice::WriteOnly);
        fenetre->grab().save(&tampon, "PNG");
        return png;
    }

    test::ServicesDeTest services;
    ApplicationServices& racine;
};

} // namespace

TEST_F(ParcoursPrixCaisseTest, APriceChangedUnderTheCartIsRefusedAtTheCheckoutAndTheLineRefreshed) {
    scenarios({QStringLiteral("preparer")});
    const qint64 savon =
        sql(QStringLiteral(
                "SELECT id FROM produits WHERE nom = 'Savon de scénario' ORDER BY id DESC LIMIT 1"))
            .toLongLong();
    ASSERT_GT(savon, 0);
    const qint64 riz = db().rawInsert(QStringLiteral(
        "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, actif, entrepriseId, "
        "etablissementId) VALUES ('Riz de scénario', 'Scénario', 300, 500, 10, 20, 1, 1, 1)"));
    for (const auto& [id, code] : {std::pair{savon, codeSavon}, std::pair{riz, codeRiz}})
        db().rawInsert(
            QStringLiteral("INSERT INTO codes_produits (entrepriseId, etablissementId, produitId, code, "
                           "codeNormalise, typeCode, estPrincipal, actif, dateCreation, dateModification) "
                           "VALUES (1, 1, ?, ?, ?, 'EAN13', 1, 1, '2026-03-05T10:00:00.000', "
                           "'2026-03-05T10:00:00.000')"),
            {id, code, code});
    const QString fondAvant =
        sql(QStringLiteral("SELECT fondTheorique FROM caisses WHERE statut = 'ouverte'"));

    // The cashier opens the checkout from the sales list and scans both products.
    connecterCaissier();
    pousser(new DashboardPage(services.pages(), ouverturesAccueil(services.pages())));
    auto* accueil = qobject_cast<DashboardPage*>(courante());
    ASSERT_NE(accueil, nullptr);
    ASSERT_TRUE(test::attendre([&] { return !accueil->chargement(); }));
    auto* entree = accueil->findChild<QPushButton*>(QStringLiteral("drawer-entry-sales"));
    ASSERT_NE(entree, nullptr);
    entree->click();
    auto* liste = attendrePage<VentesPage>();
    ASSERT_NE(liste, nullptr);
    ASSERT_TRUE(test::attendre([&] { return !liste->chargement(); }));
    QTest::mouseClick(liste->boutonCaissePro(), Qt::LeftButton);
    auto* caisse = attendrePage<AjouterVentePage>();
    ASSERT_NE(caisse, nullptr);
    ASSERT_TRUE(test::attendre([&] { return !caisse->chargementProduits(); }));
    fenetre->activateWindow();
    scanner(caisse, codeSavon);
    scanner(caisse, codeRiz);
    ASSERT_EQ(caisse->panier().size(), 2);
    EXPECT_EQ(caisse->panier()[0].produit.prixVente, 1500.0);
    EXPECT_TRUE(prixAffiche(caisse, savon).startsWith(fcfa(1500)))
        << prixAffiche(caisse, savon).toStdString();
    caisse->choisirModePaiement(QStringLiteral("ESPECES"));

    // Another process raises the soap's price before "Valider": the check refuses at once,
    // no confirmation is asked, and the soap's line takes the new price.
    sql(QStringLiteral("UPDATE produits SET prixVente = 1750 WHERE id = %1").arg(savon));
    QTest::mouseClick(caisse->boutonValider(), Qt::LeftButton);
    const QString refus1 =
        QStringLiteral("Le prix de Savon de scénario a changé : 1500 → 1750. Vérifiez le panier.");
    ASSERT_TRUE(test::attendre([&] { return barre() == refus1; }, 20000)) << barre().toStdString();
    EXPECT_EQ(caisse->dialogueConfirmation(), nullptr);
    EXPECT_FALSE(caisse->enregistrementEnCours());
    ASSERT_EQ(caisse->panier().size(), 2);
    EXPECT_EQ(caisse->panier()[0].produit.prixVente, 1750.0);
    EXPECT_EQ(caisse->panier()[1].produit.prixVente, 500.0);
    EXPECT_TRUE(prixAffiche(caisse, savon).startsWith(fcfa(1750)))
        << prixAffiche(caisse, savon).toStdString();
    EXPECT_TRUE(prixAffiche(caisse, riz).startsWith(fcfa(500)));
    EXPECT_EQ(caisse->panneauPanier()->labelTotal()->text(), CaisseProPanierPanel::texteTotal(2250));
    const QByteArray ecranRefus = ecran();
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM ventes_groupes")), QStringLiteral("0"));

    // Validated again, the confirmation is asked; the price changes once more while it waits,
    // and the recording itself refuses the sale.
    QTest::mouseClick(caisse->boutonValider(), Qt::LeftButton);
    ASSERT_TRUE(test::attendre([&] { return caisse->dialogueConfirmation() != nullptr; }, 20000))
        << barre().toStdString();
    sql(QStringLiteral("UPDATE produits SET prixVente = 1800 WHERE id = %1").arg(savon));
    auto* confirmer =
        caisse->dialogueConfirmation()->findChild<QAbstractButton*>(QStringLiteral("caisse-pro-confirmer"));
    ASSERT_NE(confirmer, nullptr);
    QTest::mouseClick(confirmer, Qt::LeftButton);
    const QString refus2 =
        QStringLiteral("Le prix de Savon de scénario a changé : 1750 → 1800. Vérifiez le panier.");
    ASSERT_TRUE(test::attendre([&] { return barre() == refus2; }, 20000)) << barre().toStdString();
    EXPECT_EQ(courante(), caisse);
    EXPECT_FALSE(caisse->enregistrementEnCours());
    EXPECT_EQ(caisse->panier()[0].produit.prixVente, 1800.0);
    EXPECT_TRUE(prixAffiche(caisse, savon).startsWith(fcfa(1800)))
        << prixAffiche(caisse, savon).toStdString();
    EXPECT_EQ(sql(QStringLiteral("SELECT (SELECT COUNT(*) FROM ventes_groupes), (SELECT COUNT(*) FROM "
                                 "details_ventes), (SELECT COUNT(*) FROM mouvements_stock), (SELECT COUNT(*) "
                                 "FROM mouvements_caisse WHERE origine = 'VENTE'), (SELECT COUNT(*) FROM "
                                 "sync_sale_aggregates)")),
              QStringLiteral("0|0|0|0|0"));
    EXPECT_EQ(sql(QStringLiteral("SELECT stockX2 FROM produits WHERE id IN (%1, %2) ORDER BY id")
                      .arg(savon)
                      .arg(riz)),
              QStringLiteral("20\n20"));
    EXPECT_EQ(sql(QStringLiteral("SELECT fondTheorique FROM caisses WHERE statut = 'ouverte'")), fondAvant);

    // Validated once more, the sale is recorded at the stored prices, once.
    QTest::mouseClick(caisse->boutonValider(), Qt::LeftButton);
    ASSERT_TRUE(test::attendre([&] { return caisse->dialogueConfirmation() != nullptr; }, 20000))
        << barre().toStdString();
    confirmer =
        caisse->dialogueConfirmation()->findChild<QAbstractButton*>(QStringLiteral("caisse-pro-confirmer"));
    ASSERT_NE(confirmer, nullptr);
    QTest::mouseClick(confirmer, Qt::LeftButton);
    ASSERT_TRUE(test::attendre(
        [&] { return sql(QStringLiteral("SELECT COUNT(*) FROM ventes_groupes")) == QStringLiteral("1"); },
        20000))
        << barre().toStdString();
    test::finirTaches();
    EXPECT_EQ(sql(QStringLiteral("SELECT montantTotal, modePaiement FROM ventes_groupes")),
              QStringLiteral("2300.0|ESPECES"));
    EXPECT_EQ(sql(QStringLiteral(
                  "SELECT nomProduit, prixVenteUnitaire, quantiteX2 FROM details_ventes ORDER BY id")),
              QStringLiteral("Savon de scénario|1800.0|2\nRiz de scénario|500.0|2"));
    EXPECT_EQ(
        sql(QStringLiteral("SELECT produitId, stockAvantX2, stockApresX2 FROM mouvements_stock ORDER BY id")),
        QStringLiteral("%1|20|18\n%2|20|18").arg(savon).arg(riz));
    EXPECT_EQ(sql(QStringLiteral("SELECT montant FROM mouvements_caisse WHERE origine = 'VENTE'")),
              QStringLiteral("2300.0"));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM journal_audit WHERE module = 'ventes' AND action = "
                                 "'validation'")),
              QStringLiteral("1"));
    test::garderParcours(racine.database().cheminBase(), {{QStringLiteral("refus_prix.png"), ecranRefus}});
}
