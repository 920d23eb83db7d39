/*
 * Runs the sale list and sale detail pages against test services, after checks of the amount and
 * date writers, the amount parser and the reason dialog. Sales come from raw inserts when only the
 * row matters, or from the service when a cancellation must have a real line to undo. A test
 * publishes a session with chosen permission codes, builds a page, waits for its tasks, then finds
 * widgets by object name. Database and session are shared through test::servicesCourants(), so the
 * fixture's services must exist first, and rights must be published before the page or call that
 * judges them.
 */
#include "cash/caisse_service.h"
#include "catalogue/produit.h"
#include "core/app_settings_service.h"
#include "core/database_helper.h"
#include "core/permission_refusee_exception.h"
#include "sales/ui/detail_vente_page.h"
#include "sales/ui/ventes_page.h"
#include "sales/vente_service.h"
#include "security/auth_session_notifier.h"
#include "security/security_context_service.h"
#include "support/attente.h"
#include "support/pages_de_test.h"
#include "support/services_de_test.h"
#include "support/session_de_test.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/amount_field.h"
#include "ui/forms/counted_text_dialog.h"
#include "ui/forms/zelvan_button.h"
#include "ui/lists/card_list_view.h"
#include "ui/lists/list_tile_card.h"
#include "ui/navigator.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace zelvan;

namespace {

using zelvan::test::capturer;

// Dereferences the database of the current test services, so it may be called only while a
// ServicesDeTest is alive.
DatabaseConnection& db() {
    return *test::servicesCourants().database().database();
}

// Publishes a session directly, with no password involved. The given list replaces the earlier
// rights as a whole: connecter({}) leaves a session without any right, which is not the same as
// the std::nullopt set by TearDown.
void connecter(const QStringList& permissions) {
    test::servicesCourants().securite().session().setValue(test::sessionDeTest(1, {1}, permissions));
}

// Inserts only the sale's header row and returns its id. No line, stock or cash movement goes with
// it, so it suits display tests and refusals, while a cancellation that has to succeed starts from
// vendre().
qint64 vente(const QString& reference, double montant, double benefice,
             const QString& statut = QStringLiteral("VALIDE"),
             const QString& date = QStringLiteral("2026-03-05T14:07:00.000")) {
    // The values follow the order of the placeholders, not that of the parameters: date, amount,
    // profit, reference, status. The article count is stored as 2 and in doubled form as 4, and
    // the two must agree.
    return db().rawInsert(
        QStringLiteral(
            "INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, nombreArticles, "
            "modePaiement, reference, statut, entrepriseId, etablissementId, nombreArticlesX2) "
            "VALUES (?, ?, 0, ?, 2, 'CARTE_BANCAIRE', ?, ?, 1, 1, 4)"),
        {date, montant, benefice, reference, statut});
}

// Joining the matches lets one comparison check both the text and the number of labels: one label
// gives "2 500 FCFA", two give "2 500 FCFA|2 500 FCFA", none gives an empty string. The search
// covers the whole subtree, hidden labels included.
QString textes(QWidget* racine, const QString& nom) {
    QStringList t;
    for (auto* l : racine->findChildren<QLabel*>(nom)) {
        t << l->text();
    }
    return t.join(QLatin1Char('|'));
}

} // namespace

TEST(AmountWriters, RoundHalvesAwayFromZeroAndGroupByThree) {
    struct Cas {
        double valeur;
        const char* groupe;
        const char* entier;
    };
    // Halves show the rounding: 612.5 becomes 613, and 999.5 becomes 1 000 and so gains a group.
    // The two writers part on -0.4: the grouped one keeps the sign of the rounded zero, the plain
    // one writes 0.
    const Cas cas[] = {{1234567.4, "1 234 567", "1234567"},
                       {999.5, "1 000", "1000"},
                       {-2500, "-2 500", "-2500"},
                       {-0.4, "-0", "0"},
                       {612.5, "613", "613"},
                       {1234567.5, "1 234 568", "1234568"},
                       {0, "0", "0"},
                       {-1500, "-1 500", "-1500"}};
    for (const Cas& c : cas) {
        EXPECT_EQ(DisplayFormats::montantGroupe(c.valeur), QString::fromUtf8(c.groupe)) << c.valeur;
        EXPECT_EQ(DisplayFormats::montantEntier(c.valeur), QString::fromUtf8(c.entier)) << c.valeur;
    }
}

// A whole number is written bare and a fractional one with two decimals. Dates keep the stored
// clock time to the minute, whether the fraction of a second has three or six digits; a text that
// is not a date comes back unchanged.
TEST(AmountWriters, NumbersAndDates) {
    EXPECT_EQ(DisplayFormats::nombre(2), QStringLiteral("2"));
    EXPECT_EQ(DisplayFormats::nombre(0.5), QStringLiteral("0.50"));
    EXPECT_EQ(DisplayFormats::nombre(1.5), QStringLiteral("1.50"));
    EXPECT_EQ(DisplayFormats::dateHeure(QStringLiteral("2026-03-05T14:07:00.000")),
              QStringLiteral("05/03/2026 14:07"));
    EXPECT_EQ(DisplayFormats::dateHeure(QStringLiteral("2026-03-05T14:07:00.123456")),
              QStringLiteral("05/03/2026 14:07"));
    EXPECT_EQ(DisplayFormats::dateHeure(QStringLiteral("hier soir")), QStringLiteral("hier soir"));
    EXPECT_EQ(DisplayFormats::dateHeure(QString()), QString());
}

TEST(AmountField, ReadsSpacesAndCommasAndRefusesOthers) {
    // An empty optional means that the text is no amount, which must stay apart from a typed 0.
    // Spaces are dropped and a comma counts as the decimal point, so "12 500,50" reads as 12500.5,
    // while "1,5,0" has two and is refused. Negative amounts are read too, so a caller that wants
    // none must check the sign.
    const struct {
        const char* texte;
        std::optional<double> attendu;
    } cas[] = {{"12 500,50", 12500.5}, {" 10000 ", 10000.0},  {"0", 0.0},
               {"2.5", 2.5},           {"-3", -3.0},          {"1,5,0", std::nullopt},
               {"", std::nullopt},     {"   ", std::nullopt}, {"abc", std::nullopt}};
    for (const auto& c : cas) {
        EXPECT_EQ(AmountField::lire(QString::fromUtf8(c.texte)), c.attendu) << c.texte;
    }
}

TEST(CountedTextDialog, KeepsAtMostTheLimitAndClosesOnlyThroughItsButtons) {
    CountedTextDialog dialogue;
    dialogue.setLongueurMax(250);
    dialogue.show();
    // Filling the field exactly to the limit makes the next key the first one too many.
    dialogue.champ()->setPlainText(QString(250, QLatin1Char('a')));
    EXPECT_EQ(dialogue.compteur()->text(), QStringLiteral("250/250"));
    QTest::keyClick(dialogue.champ(), Qt::Key_B);
    // The size alone would not tell a refused key from one that pushed an older character out,
    // hence the search for the b as well.
    EXPECT_EQ(dialogue.texte().size(), 250);
    EXPECT_FALSE(dialogue.texte().contains(QLatin1Char('b')));
    // QDialog by default closes on Escape and on a close request, so both are tried while the
    // dialog has to stay open. Only then is the Cancel button used, which must still work.
    QTest::keyClick(&dialogue, Qt::Key_Escape);
    EXPECT_TRUE(dialogue.isVisible());
    dialogue.close();
    EXPECT_TRUE(dialogue.isVisible());
    QTest::mouseClick(dialogue.boutonAnnuler(), Qt::LeftButton);
    EXPECT_FALSE(dialogue.isVisible());
    EXPECT_EQ(dialogue.result(), QDialog::Rejected);
}

class VentePagesTest : public ::testing::Test {
protected:
    // The expected texts are French, so the language is set before any page is built. Messages
    // stay for 60,000 ms, so that a slow run can still read them after its tasks have finished.
    void SetUp() override {
        test::servicesCourants().core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
        MessageBar::setDisplayDurationMs(60000);
    }
    void TearDown() override { test::servicesCourants().securite().session().setValue(std::nullopt); }
    VenteService& ventes() { return test::servicesCourants().ventes().ventes(); }
    SecurityContextService& securite() { return test::servicesCourants().securite().contexteSecurite(); }
    // Picks the sale out of the history, so the page gets what the service reads and not a
    // hand-built object. An unknown id yields a default VenteGroupe instead of a failure, so a
    // wrong id shows only in the checks that follow.
    VenteGroupe lire(qint64 id) {
        for (const VenteGroupe& v : ventes().recupererHistoriqueVentes()) {
            if (v.id == id) {
                return v;
            }
        }
        return {};
    }
    // A sale recorded by the service, paid by card so that no register is needed.
    VenteGroupe vendreParCarte() { return vendre(QStringLiteral("CARTE_BANCAIRE")); }
    // Creates a product of its own on each call, then records a one-line sale of it. Callers sign
    // in with ventes.creer first, and open a register first when the mode is cash. suiviLots is 0,
    // so no lot has to exist.
    VenteGroupe vendre(const QString& mode) {
        const qint64 produitId = db().rawInsert(
            QStringLiteral("INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, suiviLots, "
                           "entrepriseId, etablissementId, stockX2) VALUES ('Savon', 'Épicerie', 600, 1500, "
                           "10, 0, 1, 1, 20)"));
        const Produit produit = Produit::fromMap(
            *db().firstRow(QStringLiteral("SELECT * FROM produits WHERE id = ?"), {produitId}));
        return ventes().enregistrerVenteAvecDetails(std::nullopt, std::nullopt,
                                                    {LignePanier(produit, QuantiteX2(4))}, mode);
    }
    // Built before SetUp and destroyed after TearDown, since both reach it through
    // servicesCourants().
    test::ServicesDeTest services;
};

TEST_F(VentePagesTest, DetailShowsCancelAndProfitsByRight) {
    const qint64 id = vente(QStringLiteral("VTE-1"), 2500, 612.5);
    // The columns are judged apart: the button follows ventes.annuler alone, the refusal stands
    // wherever the button does not, and the profit follows finances.benefices alone. The third row
    // shows that the right to sell brings no right to cancel.
    const struct {
        QStringList droits;
        bool bouton;
        bool refus;
        bool benefices;
    } cas[] = {
        {{QStringLiteral("ventes.annuler"), QStringLiteral("finances.benefices")}, true, false, true},
        {{QStringLiteral("ventes.annuler")}, true, false, false},
        {{QStringLiteral("ventes.creer"), QStringLiteral("finances.benefices")}, false, true, true},
        {{}, false, true, false},
    };
    for (const auto& c : cas) {
        connecter(c.droits);
        DetailVentePage page(lire(id), ventes(), securite());
        test::finirTaches();
        // findChild also returns hidden widgets, so a null here means that the button does not
        // exist, not that it is merely hidden.
        EXPECT_EQ(page.findChild<QPushButton*>(QStringLiteral("sale-cancel")) != nullptr, c.bouton)
            << c.droits.join(',').toStdString();
        EXPECT_EQ(page.findChild<QWidget*>(QStringLiteral("sale-cancel-refused")) != nullptr, c.refus);
        EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("sale-total-profit")) != nullptr, c.benefices);
        EXPECT_EQ(textes(&page, QStringLiteral("sale-total")), QStringLiteral("2 500 FCFA"));
        if (c.benefices) {
            EXPECT_EQ(textes(&page, QStringLiteral("sale-total-profit")), QStringLiteral("613 FCFA"));
        }
        EXPECT_EQ(textes(&page, QStringLiteral("sale-date")), QStringLiteral("05/03/2026 14:07"));
        EXPECT_EQ(textes(&page, QStringLiteral("sale-payment-mode")),
                  QStringLiteral("Paiement : Carte bancaire"));
    }
}

TEST_F(VentePagesTest, ConsumedLotsAndLotTrackedLineWithoutLots) {
    connecter({QStringLiteral("ventes.voir")});
    // The sale's 5,000 differs from its line's 2,500, so the last check can tell which of the two
    // the line shows.
    const qint64 id = vente(QStringLiteral("VTE-2"), 5000, 0);
    const qint64 lait = db().rawInsert(QStringLiteral(
        "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, suiviLots, "
        "entrepriseId, etablissementId, stockX2) VALUES ('Lait', 'Épicerie', 400, 1000, 10, 1, 1, 1, 20)"));
    // quantiteX2 is 5, hence 2.5 units at 1,000 for a subtotal of 2,500, while quantite holds only
    // the whole 2. The product tracks lots but no lot row is inserted: the page must load such a
    // line without an error.
    const qint64 avecLots = db().rawInsert(
        QStringLiteral(
            "INSERT INTO details_ventes (venteId, produitId, nomProduit, quantite, prixVenteUnitaire, "
            "prixAchatUnitaire, sousTotal, beneficeLigne, quantiteX2) VALUES (?, ?, 'Lait', 2, 1000, 400, "
            "2500, 0, 5)"),
        {id, lait});
    Q_UNUSED(avecLots);
    // One lot is complete, the other has neither number nor expiry date. Each gap gets a phrase of
    // its own, so the text keeps its three parts; the second argument picks French when true and
    // English when false.
    DetailVenteLot daté;
    daté.numeroLot = QStringLiteral("L-001");
    daté.quantite = 2;
    daté.datePeremption = QDateTime(QDate(2026, 12, 31), QTime(0, 0));
    DetailVenteLot anonyme;
    anonyme.quantite = 0.5;
    EXPECT_EQ(DetailVentePage::texteLot(daté, true), QStringLiteral("L-001 · 2 · 31/12/2026"));
    EXPECT_EQ(DetailVentePage::texteLot(anonyme, true),
              QStringLiteral("Lot indisponible · 0.50 · Sans date d’expiration"));
    EXPECT_EQ(DetailVentePage::texteLot(anonyme, false),
              QStringLiteral("Batch unavailable · 0.50 · Without expiry"));
    DetailVentePage page(lire(id), ventes(), securite());
    test::finirTaches();
    EXPECT_FALSE(page.erreur().has_value());
    EXPECT_EQ(page.lignes().size(), 1);
    EXPECT_EQ(textes(&page, QStringLiteral("sale-line-amount")), QStringLiteral("2 500 FCFA"));
}

TEST_F(VentePagesTest, CancellingWithAnEmptyReasonTurnsThePageCancelledAndReturnsTrue) {
    connecter(
        {QStringLiteral("ventes.creer"), QStringLiteral("ventes.annuler"), QStringLiteral("ventes.voir")});
    const VenteGroupe v = vendreParCarte();
    auto* page = new DetailVentePage(v, ventes(), securite());
    test::FenetreDeTest fenetre;
    QVariant resultat;
    fenetre.navigateur->push(page, [&resultat](const QVariant& r) { resultat = r; });
    test::finirTaches();
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("sale-cancel")), Qt::LeftButton);
    // The click returns with the dialog already open, so it is shown without blocking; a nested
    // exec() would hold the test at the click.
    CountedTextDialog* dialogue = page->dialogueAnnulation();
    ASSERT_NE(dialogue, nullptr);
    EXPECT_EQ(dialogue->longueurMax(), 250);
    capturer(fenetre.fenetre.get(), QStringLiteral("sale-cancel-dialog"));
    // Nothing was typed: the reason is optional, and confirming with an empty one goes through.
    QTest::mouseClick(dialogue->boutonConfirmer(), Qt::LeftButton);
    test::finirTaches();
    EXPECT_TRUE(page->annulee());
    EXPECT_TRUE(page->annuleeIci());
    EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("sale-cancelled-badge")), nullptr);
    EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("sale-already-cancelled")), nullptr);
    EXPECT_EQ(MessageBar::of(page)->message(),
              QStringLiteral("Vente annulée : le stock et la caisse ont été ajustés."));
    // Read from the table itself, since the page's own flags would not prove that the cancellation
    // was stored.
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT statut FROM ventes_groupes WHERE id = ?"), {*v.id})->toString(),
        QStringLiteral("ANNULEE"));
    capturer(fenetre.fenetre.get(), QStringLiteral("sale-detail-cancelled"));
    page->fermer();
    EXPECT_EQ(resultat, QVariant(true));
}

TEST_F(VentePagesTest, ClosingWithoutCancellingReturnsFalseAndARefusalShowsItsText) {
    connecter({QStringLiteral("ventes.annuler")});
    // Cancelled since the list was read: the page still offers it, the service refuses.
    const qint64 id = vente(QStringLiteral("VTE-3"), 1000, 100);
    // This read must come before the UPDATE: v then still says the sale is valid. Read afterwards,
    // it would open the page already cancelled and the service would not be asked.
    VenteGroupe v = lire(id);
    db().execute(QStringLiteral("UPDATE ventes_groupes SET statut = 'ANNULEE' WHERE id = ?"), {id});
    auto* page = new DetailVentePage(v, ventes(), securite());
    test::FenetreDeTest fenetre;
    QVariant resultat;
    fenetre.navigateur->push(page, [&resultat](const QVariant& r) { resultat = r; });
    test::finirTaches();
    page->annuler(QString());
    test::finirTaches();
    EXPECT_FALSE(page->annulee());
    EXPECT_EQ(MessageBar::of(page)->message(), QStringLiteral("Cette vente est déjà annulée."));
    // Without the right the permission's refusal shows, as the checkout shows it.
    connecter({});
    // The sale is still cancelled in the table, yet the permission message shows this time: the
    // right is judged before the status, and at the moment of the call rather than when the page
    // was opened.
    page->annuler(QStringLiteral("x"));
    test::finirTaches();
    EXPECT_EQ(MessageBar::of(page)->message(), PermissionRefuseeException::messageRefus());
    page->fermer();
    EXPECT_EQ(resultat, QVariant(false));
}

// A cash sale the register refuses to pay back: the register's own sentence shows and the
// sale stays valid.
TEST_F(VentePagesTest, ARegisterRefusalShowsItsCause) {
    // The cash rows name the cashier: a real account.
    const qint64 caissier = db().rawInsert(QStringLiteral(
        "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
        "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
        "doitChangerMotDePasse, dateCreation) SELECT 'u-ventes', 1, 1, 'Awa Test', 'awa-v', "
        "'awa-v', 'h', 's', id, 1, 0, '2026-03-05T10:00:00.000' FROM roles ORDER BY id LIMIT 1"));
    test::servicesCourants().securite().session().setValue(test::sessionDeTest(
        1, {1},
        {QStringLiteral("ventes.creer"), QStringLiteral("ventes.annuler"), QStringLiteral("ventes.voir")},
        caissier));
    // apresVente runs between the sale and its cancellation, because the cash sale itself needs an
    // open register. It makes the repayment impossible: in one case no register is open, in the
    // other it holds 0.
    const struct {
        const char* cas;
        const char* apresVente;
        QString message;
    } cas[] = {
        {"no open register", "UPDATE caisses SET statut = 'cloturee'",
         CaisseService::messageAucuneCaisseOuverte()},
        {"not enough cash to pay back", "UPDATE caisses SET fondTheorique = 0",
         QStringLiteral("Solde de caisse insuffisant. Disponible : 0 FCFA.")},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        // Removes the register closed by the previous round, so that each round works on the one
        // opened next.
        db().execute(QStringLiteral("DELETE FROM caisses WHERE statut = 'cloturee'"));
        db().execute(QStringLiteral("INSERT INTO caisses (dateOuverture, fondInitial, fondTheorique, statut, "
                                    "entrepriseId, etablissementId) VALUES ('2026-03-05T08:00:00.000', 0, 0, "
                                    "'ouverte', 1, 1)"));
        const VenteGroupe v = vendre(QStringLiteral("ESPECES"));
        db().execute(QString::fromLatin1(c.apresVente));
        auto* page = new DetailVentePage(v, ventes(), securite());
        test::FenetreDeTest fenetre;
        fenetre.navigateur->push(page);
        test::finirTaches();
        page->annuler(QStringLiteral("Erreur"));
        test::finirTaches();
        EXPECT_FALSE(page->annulee());
        EXPECT_EQ(MessageBar::of(page)->message(), c.message);
        // A refused repayment must leave the status alone too, or the sale would be cancelled with
        // its cash never paid back.
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT statut FROM ventes_groupes WHERE id = ?"), {*v.id})
                      ->toString(),
                  QStringLiteral("VALIDE"));
        db().execute(QStringLiteral("UPDATE caisses SET statut = 'cloturee'"));
    }
}

TEST_F(VentePagesTest, TheInitialDocumentActionIsKeptForTheDocumentSheet) {
    // No session is published: the action is page state and needs no right. Left out of the
    // constructor, it stays empty instead of taking a default.
    const VenteGroupe v = lire(vente(QStringLiteral("VTE-5"), 1000, 100));
    DetailVentePage sans(v, ventes(), securite());
    test::finirTaches();
    EXPECT_FALSE(sans.actionInitiale().has_value());
    DetailVentePage avec(v, ventes(), securite(), ActionDocumentVente::imprimer);
    test::finirTaches();
    EXPECT_EQ(avec.actionInitiale(), ActionDocumentVente::imprimer);
}

TEST_F(VentePagesTest, SaleCancelledEarlierOpensCancelled) {
    connecter({QStringLiteral("ventes.annuler")});
    const qint64 id = vente(QStringLiteral("VTE-4"), 1000, 100, QStringLiteral("ANNULEE"));
    DetailVentePage page(lire(id), ventes(), securite());
    test::finirTaches();
    EXPECT_TRUE(page.annulee());
    // The button is absent although the session holds ventes.annuler: the sale's status outweighs
    // the right.
    EXPECT_EQ(page.findChild<QPushButton*>(QStringLiteral("sale-cancel")), nullptr);
    EXPECT_NE(page.findChild<QWidget*>(QStringLiteral("sale-already-cancelled")), nullptr);
    EXPECT_NE(page.findChild<QWidget*>(QStringLiteral("sale-cancelled-note")), nullptr);
}

TEST_F(VentePagesTest, ListShowsCardsPagesAndTheCancelledBadge) {
    connecter({QStringLiteral("ventes.voir"), QStringLiteral("ventes.annuler")});
    {
        VentesPage vide(ventes(), securite());
        ASSERT_TRUE(test::attendre([&vide] { return !vide.chargement(); }));
        EXPECT_EQ(vide.vueListe()->etat(), CardListView::Etat::Vide);
        EXPECT_EQ(vide.vueListe()->labelVide()->text(), QStringLiteral("Aucune vente enregistrée"));
    }
    const qint64 premiere = vente(QStringLiteral("VTE-A"), 2500, 612.5, QStringLiteral("VALIDE"),
                                  QStringLiteral("2026-03-05T09:00:00.000"));
    // i / 60 is 0 for each i below 60, so these sales all share 10:00 on 6 March. Paging through
    // equal dates must neither repeat nor drop a row, which the exact total checks: 1 + 60 + 1 =
    // 62.
    for (int i = 0; i < 60; ++i) {
        vente(QStringLiteral("VTE-%1").arg(100 + i), 100, 10,
              i == 0 ? QStringLiteral("ANNULEE") : QStringLiteral("VALIDE"),
              QStringLiteral("2026-03-06T%1:00:00.000").arg(10 + i / 60, 2, 10, QLatin1Char('0')));
    }
    connecter(
        {QStringLiteral("ventes.voir"), QStringLiteral("ventes.annuler"), QStringLiteral("ventes.creer")});
    const qint64 reelle = *vendreParCarte().id;
    auto* page = new VentesPage(ventes(), securite());
    test::FenetreDeTest fenetre(QSize(1024, 768), page);
    ASSERT_TRUE(test::attendre([page] { return !page->chargement(); }));
    EXPECT_EQ(page->ventes().size(), VentesPage::taillePage);
    EXPECT_TRUE(page->pageSuivanteDisponible());
    page->chargerSuite();
    // A second request while the next page is being read asks nothing more.
    EXPECT_TRUE(page->suiteEnCours());
    page->chargerSuite();
    ASSERT_TRUE(test::attendre([page] { return !page->suiteEnCours(); }));
    EXPECT_EQ(page->ventes().size(), 62);
    EXPECT_EQ(page->vueListe()->elements().size(), 62);
    EXPECT_FALSE(page->pageSuivanteDisponible());
    auto* carte = page->findChild<ListTileCard*>(QStringLiteral("sale-%1").arg(premiere));
    ASSERT_NE(carte, nullptr);
    EXPECT_EQ(carte->sousTitre(), QStringLiteral("05/03/2026 09:00 • 2 vente(s) • Bénéfice : 613 FCFA"));
    EXPECT_EQ(textes(carte, QStringLiteral("sale-amount")), QStringLiteral("2 500 FCFA"));
    // In a card the badge exists either way and is hidden for a valid sale, so its visibility is
    // tested and not its presence.
    EXPECT_TRUE(carte->findChild<QLabel*>(QStringLiteral("sale-cancelled-badge"))->isHidden());
    capturer(fenetre.pile, QStringLiteral("sales-list"));
    // The detail returns true: the card turns cancelled without a reload.
    VenteGroupe aOuvrir;
    for (const VenteGroupe& v : page->ventes()) {
        if (v.id == reelle) {
            aOuvrir = v;
        }
    }
    page->ouvrirDetail(aOuvrir);
    test::finirTaches();
    auto* detail = qobject_cast<DetailVentePage*>(fenetre.navigateur->current());
    ASSERT_NE(detail, nullptr);
    capturer(fenetre.pile, QStringLiteral("sale-detail"));
    detail->annuler(QStringLiteral("Erreur de saisie"));
    test::finirTaches();
    ASSERT_TRUE(detail->annuleeIci()) << MessageBar::of(detail)->message().toStdString();
    detail->fermer();
    auto* annulee = page->findChild<ListTileCard*>(QStringLiteral("sale-%1").arg(reelle));
    ASSERT_NE(annulee, nullptr);
    EXPECT_FALSE(annulee->findChild<QLabel*>(QStringLiteral("sale-cancelled-badge"))->isHidden());
    // carte was obtained before the detail was opened; using it here relies on the other cards
    // being left in place.
    EXPECT_TRUE(carte->findChild<QLabel*>(QStringLiteral("sale-cancelled-badge"))->isHidden());
}

TEST_F(VentePagesTest, ListErrorOffersRetry) {
    connecter({QStringLiteral("ventes.voir")});
    // The stored context names establishment 999 and then every establishment is made inactive, so
    // the service has no active one to read sales for and the load fails.
    db().execute(
        QStringLiteral("UPDATE parametres SET valeur = '999' WHERE cle = 'contexte.etablissementId'"));
    db().execute(QStringLiteral("UPDATE etablissements SET actif = 0"));
    VentesPage page(ventes(), securite());
    // Checked before any event is processed: the constructor starts the read and shows the loading
    // state at once.
    EXPECT_EQ(page.vueListe()->etat(), CardListView::Etat::Chargement);
    ASSERT_TRUE(test::attendre([&page] { return !page.chargement(); }));
    EXPECT_EQ(page.vueListe()->etat(), CardListView::Etat::Erreur);
    EXPECT_EQ(page.vueListe()->boutonReessayer()->text(), QStringLiteral("Réessayer"));
    // Each state shows its own icon: the error's, then the receipt of the empty list.
    const auto image = [](QLabel* l) { return l->pixmap().toImage(); };
    // The page has not been shown, so isVisible() would be false for its children; isVisibleTo()
    // judges the icon within the page.
    EXPECT_TRUE(page.vueListe()->iconeErreur()->isVisibleTo(&page));
    EXPECT_EQ(
        image(page.vueListe()->iconeErreur()),
        Glyphes::pixmap(Glyphes::Glyphe::ErreurContour, QColor::fromRgb(ModuleTheme::error), 48).toImage());
    capturer(&page, QStringLiteral("sales-list-error"));
    db().execute(QStringLiteral("UPDATE etablissements SET actif = 1"));
    // Stands for a press on the retry button. Reactivating the establishments is enough for the
    // read to succeed, although this test leaves the stored 999 as it is.
    emit page.vueListe()->reessayer();
    ASSERT_TRUE(test::attendre([&page] { return !page.chargement(); }));
    EXPECT_EQ(page.vueListe()->etat(), CardListView::Etat::Vide);
    EXPECT_FALSE(page.vueListe()->iconeErreur()->isVisibleTo(&page));
    EXPECT_TRUE(page.vueListe()->iconeVide()->isVisibleTo(&page));
    EXPECT_EQ(
        image(page.vueListe()->iconeVide()),
        Glyphes::pixmap(Glyphes::Glyphe::Recu, QColor::fromRgb(ModuleTheme::onSurfaceVariant), 56).toImage());
    capturer(&page, QStringLiteral("sales-list-empty"));
}
