// The storekeeper's road through the purchase pages, on the program's own services over a
// real database file, signed in with the roles as the program seeds them: a cashier opens
// the register, the storekeeper buys in cash from "Achats" → "Nouvel achat" (a product read
// on the keyboard wedge, a product created from an unknown code, the lot of a lot-tracked
// line), then takes in a GS1 reading on "Réception rapide". The rows are read back with the
// sqlite3 shell. With ZELVAN_PARCOURS_SORTIE set, the database file is kept there.
#include "cash/caisse_service.h"
#include "cash/services_caisse.h"
#include "catalogue/ui/barcode_keyboard_listener.h"
#include "purchasing/ui/achats_page.h"
#include "purchasing/ui/ajouter_achat_page.h"
#include "purchasing/ui/ajouter_produit_achat_page.h"
#include "purchasing/ui/reception_rapide_page.h"
#include "purchasing/ui/saisie_reception_dialog.h"
#include "security/authentification_service.h"
#include "security/services_securite.h"
#include "security/utilisateur.h"
#include "security/utilisateur_service.h"
#include "support/fenetre_de_test.h"
#include "support/pages_de_test.h"
#include "support/parcours_de_test.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/champ_date.h"
#include "ui/forms/select_field.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/module_entries.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// Shared by the three accounts, so signing in takes only a user name.
const QString kMotDePasse = QStringLiteral("Caisse2024");

// Joins a test window, where the pages are shown, with the full set of program services. The
// helpers prepare accounts and products, sign users in, and wait for pages and dialogs, which
// appear some time after the click that asks for them.
class ParcoursAchatsTest : public ::testing::Test, public test::FenetreDeTest {
protected:
    ParcoursAchatsTest() : racine(services.racine()) {
        // Long enough for the message bar to still hold its text when barre() is read after
        // several waits.
        MessageBar::setDisplayDurationMs(60000);
        // The test finds "Espèces" by its label and compares messages word for word, so the
        // language must be French before a page is built.
        racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
    }
    ~ParcoursAchatsTest() override {
        // The window closes while the services its pages use are still alive; the members are
        // destroyed only after this body has run.
        fermer();
        racine.securite().session().setValue(std::nullopt);
    }

    DatabaseConnection& db() { return *racine.database().database(); }
    // Reads the file through a separate process, so it sees what was really written and not the
    // state of the program's own connection. Columns come back separated by "|" and rows by a line
    // break.
    QString sql(const QString& requete) { return test::lireSqlite3(racine.database().cheminBase(), requete); }
    // An account of `codeRole` as the program seeded the role, created by the administrator.
    void creerCompte(const QString& nom, const QString& nomComplet, const QString& codeRole) {
        Utilisateur u;
        u.entrepriseId = 1;
        u.etablissementId = 1;
        u.nomComplet = nomComplet;
        // The update at the end matches this same text against the normalised name, so callers
        // must pass a name already in that form, such as "binta".
        u.nomUtilisateur = nom;
        // The role is found by its code, so the test does not depend on the ids the seeding gave.
        u.roleId = db().scalar(QStringLiteral("SELECT id FROM roles WHERE code = ? AND entrepriseId = 1"),
                               {codeRole})
                       ->toLongLong();
        u.actif = true;
        u.doitChangerMotDePasse = false;
        racine.securite().utilisateurs().ajouterUtilisateur({1}, kMotDePasse, u);
        // An account created by someone else asks for a new password at its first sign-in;
        // the road starts once that is done.
        db().execute(QStringLiteral("UPDATE utilisateurs SET doitChangerMotDePasse = 0 WHERE "
                                    "nomUtilisateurNormalise = ?"),
                     {nom});
    }
    // Closes the current session before opening the next. The outcome of the sign-in is not looked
    // at here; the test asserts on the session right after the call.
    void seConnecter(const QString& nom) {
        racine.securite().authentification().deconnecter();
        racine.securite().authentification().connecter(1, kMotDePasse, nom);
        QCoreApplication::processEvents();
    }
    // Writes the product straight into the tables with no stock, so whatever stock is found at the
    // end came from the purchases of this test.
    qint64 produit(const QString& nom, const QString& code, double prixAchat, double prixVente, bool lots) {
        const qint64 id = db().rawInsert(
            QStringLiteral("INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, "
                           "codeBarres, suiviLots, syncId, entrepriseId, etablissementId) "
                           "VALUES (?, 'Pharmacie', ?, ?, 0, 0, ?, ?, ?, 1, 1)"),
            {nom, prixAchat, prixVente, code, lots ? 1 : 0, QStringLiteral("product-") + code});
        // The code is also registered as the product's active main code. It is stored unchanged as
        // its normalised form, so it must be given as bare digits.
        db().rawInsert(
            QStringLiteral("INSERT INTO codes_produits (entrepriseId, etablissementId, produitId, code, "
                           "codeNormalise, typeCode, estPrincipal, actif, dateCreation, "
                           "dateModification) VALUES (1, 1, ?, ?, ?, 'EAN13', 1, 1, 'd', 'd')"),
            {id, code, code});
        return id;
    }
    // Waits until the current page is of type P. ASSERT macros need a void function, so a timeout
    // is recorded with EXPECT and null is returned: the caller must check the pointer before using
    // it.
    template <typename P> P* attendrePage() {
        P* page = nullptr;
        EXPECT_TRUE(test::attendre([&] { return (page = qobject_cast<P*>(courante())) != nullptr; }));
        return page;
    }
    // A dialog of the window shown under `nom`.
    template <typename D = QDialog> D* attendreDialogue(QWidget* depuis, const QString& nom) {
        // After a timeout this may still point to a dialog that exists but is hidden; the failure
        // has been recorded by then.
        D* d = nullptr;
        EXPECT_TRUE(test::attendre([&] {
            d = depuis->findChild<D*>(nom);
            return d && d->isVisible();
        })) << nom.toStdString();
        return d;
    }
    // Types `texte` and Enter on the keyboard wedge, the focus on `cible` (no text field).
    static void lecteur(QWidget* cible, const QString& texte) {
        cible->window()->activateWindow();
        cible->setFocus();
        QTest::keyClicks(cible, texte);
        // Enter ends the reading, as a scanner does after the last character.
        QTest::keyClick(cible, Qt::Key_Return);
        test::finirTaches();
    }

    // Must stay declared before racine, which the constructor binds to an object obtained from it.
    test::ServicesDeTest services;
    ApplicationServices& racine;
};

} // namespace

// One long scenario in which every step relies on the state left by the one before, hence the
// ASSERTs on whatever the next step uses. The cash purchase comes to 5300 and the reception to
// 1800, and the queries at the end look for these amounts.
TEST_F(ParcoursAchatsTest, AStorekeeperBuysInCashThenTakesInAGs1Reading) {
    const qint64 amoxicilline =
        produit(QStringLiteral("Amoxicilline 500"), QStringLiteral("3760001234567"), 800, 1200, true);
    // The purchase price of 400 differs from the 450 typed at the reception, so the final check
    // can tell whether the product was updated.
    const qint64 vaccin = produit(QStringLiteral("Vaccin"), QStringLiteral("5412345678908"), 400, 1000, true);

    // The administrator of the new shop creates the two accounts.
    racine.securite().authentification().creerPremierAdministrateur(
        kMotDePasse, 1, 1, kMotDePasse, QStringLiteral("Awa Admin"), QStringLiteral("admin"));
    creerCompte(QStringLiteral("binta"), QStringLiteral("Binta Caisse"), QStringLiteral("caissier"));
    creerCompte(QStringLiteral("ali"), QStringLiteral("Ali Magasin"), QStringLiteral("magasinier"));

    // The cashier opens the register.
    seConnecter(QStringLiteral("binta"));
    ASSERT_TRUE(racine.securite().session().value());
    // The cashier opens the register but the storekeeper buys, so the cash movement read at the
    // end must carry the storekeeper's name.
    racine.caisse().caisse().ouvrirCaisse(QString(), 10000);

    seConnecter(QStringLiteral("ali"));
    ASSERT_TRUE(racine.securite().session().value());
    ASSERT_EQ(racine.securite().session().value()->role.code, QStringLiteral("magasinier"));

    // "Achats", as the drawer opens it.
    const EntreesModules* modules = racine.pages().modules;
    ASSERT_NE(modules, nullptr);
    QWidget* pageAchats = nullptr;
    // Goes through the navigation entry itself: the storekeeper must hold each permission it
    // lists, and its own function builds the page. If no entry has this identifier, the pointer
    // stays null and the assertion after the loop stops the test.
    for (const EntreeModule& e : modules->navigation())
        if (e.identifiant == QLatin1String("drawer-entry-purchases")) {
            for (const QString& code : e.permissions)
                EXPECT_TRUE(racine.securite().contexteSecurite().peut(code)) << code.toStdString();
            pageAchats = e.ouvrir(racine.pages(), nullptr);
        }
    ASSERT_NE(pageAchats, nullptr);
    auto* achats = qobject_cast<AchatsPage*>(pageAchats);
    ASSERT_NE(achats, nullptr);
    ouvrir(achats);
    ASSERT_TRUE(test::attendre([&] { return !achats->chargement(); }));
    EXPECT_FALSE(achats->erreur()) << achats->erreur().value_or(QString()).toStdString();
    ASSERT_TRUE(achats->boutonNouvelAchat()->isVisible());
    ASSERT_TRUE(achats->boutonReceptionRapide()->isVisible());

    // "Nouvel achat".
    QTest::mouseClick(achats->boutonNouvelAchat(), Qt::LeftButton);
    auto* achat = attendrePage<AjouterAchatPage>();
    ASSERT_NE(achat, nullptr);
    ASSERT_TRUE(
        test::attendre([&] { return !achat->chargementProduits() && !achat->chargementFournisseurs(); }));
    // The codes are sent as plain key presses, so nothing would pick them up if the listener were
    // off.
    ASSERT_TRUE(achat->lecteurClavier()->actif());
    // Also serves as the focus target for the readings below, since a button does not take the
    // characters as text.
    auto* boutonNouveauProduit = achat->findChild<ZelvanButton*>(QStringLiteral("achat-nouveau-produit"));
    ASSERT_NE(boutonNouveauProduit, nullptr);
    EXPECT_TRUE(boutonNouveauProduit->isVisible());

    // A product by its code on the wedge.
    lecteur(boutonNouveauProduit, QStringLiteral("3760001234567"));
    ASSERT_TRUE(test::attendre([&] { return achat->panier().size() == 1; })) << barre().toStdString();
    EXPECT_EQ(achat->panier().at(0).produit.id, amoxicilline);

    // An unknown code: the question, "Créer un produit", the small form (3 at 1500).
    lecteur(boutonNouveauProduit, QStringLiteral("6111122223339"));
    auto* inconnu = attendreDialogue(fenetre.get(), QStringLiteral("unknown-code-dialog"));
    ASSERT_NE(inconnu, nullptr);
    test::cliquer(inconnu, QStringLiteral("unknown-code-create"));
    auto* creation = attendrePage<AjouterProduitAchatPage>();
    ASSERT_NE(creation, nullptr);
    // The unknown code must reach the form without being typed again.
    EXPECT_EQ(creation->champCode()->text(), QStringLiteral("6111122223339"));
    creation->champNom()->setText(QStringLiteral("Gel hydroalcoolique"));
    creation->champPrixAchat()->setText(QStringLiteral("1500"));
    creation->champPrixVente()->setText(QStringLiteral("2000"));
    creation->champQuantite()->setText(QStringLiteral("3"));
    QTest::mouseClick(creation->boutonEnregistrer(), Qt::LeftButton);
    // The same page object has to come back, not a new one, because it holds the cart with the
    // first product.
    ASSERT_TRUE(test::attendre([&] { return courante() == achat; })) << barre().toStdString();
    ASSERT_TRUE(test::attendre([&] { return achat->panier().size() == 2; })) << barre().toStdString();
    // A copy, so these checks do not depend on later changes to the cart.
    const LignePanierAchat cree = achat->panier().at(1);
    EXPECT_EQ(cree.produit.nom, QStringLiteral("Gel hydroalcoolique"));
    EXPECT_DOUBLE_EQ(cree.quantiteX2.enUnites(), 3);
    EXPECT_DOUBLE_EQ(cree.prixAchatUnitaire, 1500);

    // The lot and the expiry of the lot-tracked line.
    auto* lot = achat->findChild<TextField*>(QStringLiteral("lot-%1").arg(amoxicilline));
    ASSERT_NE(lot, nullptr);
    lot->lineEdit()->setFocus();
    // These keys go to a text field on a page that also listens for readings. The check on
    // numeroLot below shows that they ended up as the lot of the line.
    QTest::keyClicks(lot->lineEdit(), QStringLiteral("AMX-2611"));
    auto* peremption = achat->findChild<ChampDate*>(QStringLiteral("achat-peremption-%1").arg(amoxicilline));
    ASSERT_NE(peremption, nullptr);
    QTest::mouseClick(peremption, Qt::LeftButton);
    auto* calendrier = attendreDialogue(fenetre.get(), QStringLiteral("purchase-date-picker"));
    ASSERT_NE(calendrier, nullptr);
    calendrier->findChild<QCalendarWidget*>(QStringLiteral("purchase-date-picker-calendar"))
        ->setSelectedDate(QDate(2028, 6, 30));
    test::cliquer(calendrier, QStringLiteral("purchase-date-picker-ok"));
    ASSERT_TRUE(test::attendre([&] { return achat->panier().at(0).datePeremptionLot.has_value(); }));
    EXPECT_EQ(achat->panier().at(0).numeroLot, QStringLiteral("AMX-2611"));
    EXPECT_EQ(*achat->panier().at(0).datePeremptionLot, QDate(2028, 6, 30));

    // "Espèces", then "Valider" and the confirmation.
    QComboBox* modes = achat->selecteurPaiement()->comboBox();
    // findText returns -1 when the label is missing, which would clear the selection; the next
    // assertion catches that case.
    modes->setCurrentIndex(modes->findText(QStringLiteral("Espèces")));
    ASSERT_EQ(achat->modePaiement(), std::optional<QString>(QStringLiteral("ESPECES")));
    const double totalAchat = achat->total();
    // One Amoxicilline at its registered price of 800 plus three of the new product at 1500: 5300.
    EXPECT_DOUBLE_EQ(totalAchat, 800 + 3 * 1500);
    QTest::mouseClick(achat->boutonValider(), Qt::LeftButton);
    auto* confirmation = attendreDialogue(fenetre.get(), QStringLiteral("achat-confirmation"));
    ASSERT_NE(confirmation, nullptr);
    // Taken before the click because the page may be deleted once the purchase is finished. A
    // QPointer then becomes null, where the plain pointer would dangle.
    const QPointer<AjouterAchatPage> achatVivant(achat);
    test::cliquer(confirmation, QStringLiteral("achat-confirmation-valider"));
    // The storekeeper may print labels: the question that follows the purchase, declined.
    auto* etiquettes = attendreDialogue(fenetre.get(), QStringLiteral("achat-etiquettes-question"));
    ASSERT_NE(etiquettes, nullptr) << barre().toStdString();
    test::cliquer(etiquettes, QStringLiteral("achat-etiquettes-non"));
    // Either outcome counts as the end: the page is already deleted, or it still exists and
    // reports that it is done.
    ASSERT_TRUE(test::attendre([&] { return !achatVivant || achatVivant->estTerminee(); }))
        << barre().toStdString();
    ASSERT_TRUE(test::attendre([&] { return courante() == achats; }));
    EXPECT_EQ(barre(), QStringLiteral("Achat enregistré."));
    ASSERT_TRUE(test::attendre([&] { return !achats->chargement(); }));
    // Counted after the cash purchase, so that any movement added by the reception would show as a
    // difference.
    const QString caisseAvantReception = sql(QStringLiteral("SELECT COUNT(*) FROM mouvements_caisse"));

    // "Réception rapide": the GS1 text on the wedge, for a product registered under 13 digits.
    QTest::mouseClick(achats->boutonReceptionRapide(), Qt::LeftButton);
    auto* reception = attendrePage<ReceptionRapidePage>();
    ASSERT_NE(reception, nullptr);
    ASSERT_TRUE(test::attendre([&] { return !reception->chargement(); }));
    ASSERT_TRUE(reception->lecteurClavier()->actif());
    // Field (01) holds 14 digits, 05412345678908, while the product is registered as
    // 5412345678908: the leading zero must not prevent the match. Fields (17) and (10) give the
    // expiry and the lot.
    lecteur(reception->findChild<ZelvanButton*>(QStringLiteral("reception-rechercher")),
            QStringLiteral("(01)05412345678908(17)271200(10)ABC"));
    ASSERT_TRUE(test::attendre([&] {
        return reception->dialogueSaisie() && reception->dialogueSaisie()->isVisible();
    })) << barre().toStdString();
    SaisieReceptionDialog* saisie = reception->dialogueSaisie();
    EXPECT_EQ(saisie->windowTitle(), QStringLiteral("Vaccin"));
    ASSERT_NE(saisie->champLot(), nullptr);
    EXPECT_EQ(saisie->champLot()->text(), QStringLiteral("ABC"));
    // In 271200 the year is 27, the month 12 and the day 00, which GS1 defines as the last day of
    // the month, hence 31 December 2027.
    EXPECT_EQ(saisie->peremption(), QDate(2027, 12, 31));
    EXPECT_EQ(saisie->champPeremption()->texteAffiche(), QStringLiteral("31/12/2027"));
    saisie->champQuantite()->setText(QStringLiteral("4"));
    // Replaces the registered 400, and 4 × 450 gives the 1800 expected in the database.
    saisie->champPrix()->setText(QStringLiteral("450"));
    test::cliquer(saisie, QStringLiteral("reception-saisie-ajouter"));
    ASSERT_TRUE(test::attendre([&] { return reception->lignes().size() == 1; }));
    const QPointer<ReceptionRapidePage> receptionVivante(reception);
    test::cliquer(reception, QStringLiteral("reception-valider"));
    ASSERT_TRUE(test::attendre([&] { return !receptionVivante || receptionVivante->estTerminee(); }))
        << barre().toStdString();
    ASSERT_TRUE(test::attendre([&] { return courante() == achats; }));
    // Only the start is compared, since the rest of the reference is not fixed by the test.
    EXPECT_TRUE(barre().startsWith(QStringLiteral("Réception ACH-"))) << barre().toStdString();
    test::finirTaches();

    // Comes before the queries, so a mismatch found by them does not prevent the file from being
    // kept.
    test::garderParcours(racine.database().cheminBase());

    // What the database file holds, as sqlite3 reads it.
    EXPECT_EQ(sql(QStringLiteral("SELECT modePaiement, montantTotal FROM achats_groupes ORDER BY id")),
              QStringLiteral("ESPECES|5300.0\n|1800.0"));
    EXPECT_EQ(sql(QStringLiteral("SELECT m.type, m.montant, m.utilisateurNom FROM mouvements_caisse m JOIN "
                                 "achats_groupes a ON a.reference = m.reference WHERE m.origine = 'ACHAT'")),
              QStringLiteral("sortie|5300.0|Ali Magasin"));
    // The reception was not paid from the register, so the count must not have moved.
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM mouvements_caisse")), caisseAvantReception);
    // One lot per tracked line, in the order of entry: 1 unit bought and 4 received. substr keeps
    // the year, month and day of the stored expiry.
    EXPECT_EQ(
        sql(QStringLiteral(
            "SELECT p.nom, l.numeroLot, substr(l.datePeremption, 1, 10), l.quantiteDisponible FROM lots l "
            "JOIN produits p ON p.id = l.produitId ORDER BY l.id")),
        QStringLiteral("Amoxicilline 500|AMX-2611|2028-06-30|1.0\nVaccin|ABC|2027-12-31|4.0"));
    // The purchase price follows the 450 typed at the reception, while the sale price keeps its
    // 1000.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT prixVente, prixAchat, stock FROM produits WHERE id = %1").arg(vaccin)),
        QStringLiteral("1000.0|450.0|4.0"));
    // A product whose half units differ from its journal; a lot-tracked product whose half
    // units differ from its lots.
    EXPECT_EQ(sql(QStringLiteral(
                  "SELECT p.id FROM produits p JOIN (SELECT produitId, (SELECT d.stockAvantX2 FROM "
                  "mouvements_stock d WHERE d.produitId = m.produitId ORDER BY d.id LIMIT 1) + "
                  "SUM(CASE WHEN m.sens = 'entree' THEN m.quantiteX2 ELSE -m.quantiteX2 END) AS journal "
                  "FROM mouvements_stock m GROUP BY m.produitId) j ON j.produitId = p.id WHERE "
                  "p.stockX2 <> j.journal")),
              QString());
    // COALESCE turns the missing sum of a product without lots into 0. With NULL the comparison
    // would never be true and such a product would go unnoticed. An empty result means that stock
    // and lots agree, for example 8 half units on both sides for the 4 Vaccin.
    EXPECT_EQ(sql(QStringLiteral("SELECT p.id FROM produits p WHERE p.suiviLots = 1 AND p.stockX2 <> "
                                 "(SELECT COALESCE(SUM(l.quantiteDisponibleX2), 0) FROM lots l WHERE "
                                 "l.produitId = p.id)")),
              QString());
    // Looked up by name because the program chose its id. The journal query above skips a product
    // with no stock movement, so the 3 units are checked here directly.
    EXPECT_EQ(sql(QStringLiteral("SELECT stock FROM produits WHERE nom = 'Gel hydroalcoolique'")),
              QStringLiteral("3.0"));
}
