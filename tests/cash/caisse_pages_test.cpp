/*
 * Drives the register page, its history and a session's detail as real widgets, and checks what
 * they show against amounts worked out by hand. The fixture supplies the services, a signed-in
 * user and a navigator over one stacked widget; the last-but-one test needs none of that and works
 * on the history model alone. An amount is entered by asking the page for an operation, filling
 * the dialog this puts on screen, then waiting for the page to settle. Pages load in the
 * background, so a test waits for loading to end before it reads their contents. Some tests write
 * rows by SQL to reach states the pages do not offer.
 */
#include "cash/caisse_service.h"
#include "cash/services_documents_caisse.h"
#include "cash/ui/caisse_page.h"
#include "cash/ui/detail_caisse_page.h"
#include "cash/ui/historique_caisses_modele.h"
#include "cash/ui/historique_caisses_page.h"
#include "core/app_settings_service.h"
#include "core/database_helper.h"
#include "security/auth_session_notifier.h"
#include "security/security_context_service.h"
#include "support/attente.h"
#include "support/pages_de_test.h"
#include "support/services_de_test.h"
#include "support/session_de_test.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/amount_field.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/summary_tile.h"
#include "ui/lists/card_list_view.h"
#include "ui/lists/etats_liste.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QDir>
#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

using zelvan::test::capturer;

namespace {

// The lines a painted card reads as, each line's runs joined.
QStringList lignesCarte(const ContenuCarte& carte) {
    QStringList lignes;
    for (const LigneCarte& ligne : carte.lignes) {
        QString texte;
        for (const SegmentCarte& segment : ligne.segments)
            texte += segment.texte;
        // Trimmed because callers look lines up with QStringList::contains, which needs the whole
        // string to match: a stray space at either end would make the lookup fail.
        lignes << texte.trimmed();
    }
    return lignes;
}

} // namespace

// Looked up again at every call and dereferenced straight away, so the test services must already
// be running with their database open.
DatabaseConnection& db() {
    return *test::servicesCourants().database().database();
}

// Gives a test a French interface, a user stored in the database, a session holding the register
// rights, and a visible stack to push pages on. Rights can be changed mid-test with connecter(),
// which replaces the whole session for the same user.
class CaissePagesTest : public ::testing::Test {
protected:
    // The assertions compare French sentences word for word, so the language is set before a page
    // is built.
    void SetUp() override {
        test::servicesCourants().core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
        // A minute is long enough for a message to be still in the bar when a test reads it after
        // waiting on the worker.
        MessageBar::setDisplayDurationMs(60000);
        const QVariant roleId =
            db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1")).value_or(QVariant());
        // The session is set directly and no test logs in, so the hash and salt are mere fillers.
        // The returned id goes into the session, which thus names a user that has a row.
        utilisateurId = db().rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
                "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
                "doitChangerMotDePasse, dateCreation) VALUES ('u-caisse', 1, 1, 'Awa Test', 'awa', 'awa', "
                "'h', 's', ?, 1, 0, '2026-03-05T10:00:00.000')"),
            {roleId});
        connecter({QStringLiteral("ventes.creer"), QStringLiteral("recus_caisse.valider_entree"),
                   QStringLiteral("recus_caisse.valider_sortie")});
        pile.resize(1024, 768);
        pile.show();
    }
    // The session belongs to the shared services, so it is emptied here for the next test to start
    // without this one's user.
    void TearDown() override { test::servicesCourants().securite().session().setValue(std::nullopt); }
    void connecter(const QStringList& droits) {
        test::servicesCourants().securite().session().setValue(
            test::sessionDeTest(1, {1}, droits, utilisateurId));
    }
    CaisseService& caisse() { return test::servicesCourants().caisse().caisse(); }
    // Types the amount and the text, then confirms the dialog on screen.
    void saisir(CaissePage* page, const QString& montant, const QString& texte = {}) {
        // The dialog must already be open, through demander() or because the previous entry was
        // refused. A failed ASSERT leaves this helper only; the calling test carries on.
        DialogueMontantCaisse* d = page->dialogueMontant();
        ASSERT_NE(d, nullptr);
        d->champMontant()->setText(montant);
        d->champTexte()->setText(texte);
        QTest::mouseClick(d->boutonConfirmer(), Qt::LeftButton);
        attendrePrete(page);
    }
    // Until the worker has run the operation and the reload; the cards that a reload
    // replaces go at the next turn of the event loop.
    static void attendrePrete(CaissePage* page) {
        // Both conditions are needed: occupe() covers the operation being run, the state covers
        // the reload of the page. An error state counts as ready too, as does a page whose dialog
        // refused the entry and started nothing.
        ASSERT_TRUE(test::attendre(
            [page] { return !page->occupe() && page->etat() != CaissePage::Etat::Chargement; }));
        test::laisserTourner(20);
    }

    // Declared first, so it is built before the stack and navigator and destroyed after them:
    // widgets still in the stack go while the services they were given exist.
    test::ServicesDeTest services;
    qint64 utilisateurId = 1;
    // Must stay above the navigator, which is constructed with its address.
    QStackedWidget pile;
    Navigator navigateur{&pile};
};

} // namespace

TEST_F(CaissePagesTest, OpenInflowAndCloseWithACount) {
    auto* page = new CaissePage(caisse(), test::servicesCourants().caisse().recus(),
                                test::servicesCourants().documentsCaisse().actionsRecus(),
                                test::servicesCourants().securite().contexteSecurite());
    navigateur.push(page);
    attendrePrete(page);
    EXPECT_EQ(page->etat(), CaissePage::Etat::SansSession);
    capturer(&pile, QStringLiteral("register-closed"));
    page->demander(DialogueMontantCaisse::Operation::Ouverture);
    capturer(&pile, QStringLiteral("register-amount-dialog"));
    saisir(page, QStringLiteral("10 000"));
    ASSERT_EQ(page->etat(), CaissePage::Etat::Ouverte);
    // The opening itself counts as a movement, hence 1 here and 2 after the first inflow.
    EXPECT_EQ(page->mouvements().size(), 1);
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("register-movement-count"))->text(),
              QStringLiteral("1 mouvement(s)"));

    // An inflow of 0 is refused by the dialog itself.
    page->demander(DialogueMontantCaisse::Operation::Entree);
    saisir(page, QStringLiteral("0"), QStringLiteral("Monnaie"));
    // The refusal keeps the dialog on screen, so the next entry corrects it in place without
    // another demander().
    ASSERT_NE(page->dialogueMontant(), nullptr);
    EXPECT_EQ(page->dialogueMontant()->erreurMontant(),
              QStringLiteral("Le montant doit être supérieur à zéro."));
    saisir(page, QStringLiteral("2 500"), QStringLiteral("Monnaie"));
    EXPECT_EQ(page->mouvements().size(), 2);
    // 10 000 at opening plus 2 500 of inflow. The refused inflow of 0 added nothing, which the
    // movement count of 2 also shows.
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("register-balance"))->text(),
              QStringLiteral("12 500 FCFA"));
    capturer(&pile, QStringLiteral("register-open"));

    // An outflow above the drawer: the service's sentence in the bar.
    page->demander(DialogueMontantCaisse::Operation::Sortie);
    // 50 000 is more than the 12 500 in the drawer. The dialog accepts it, being a positive
    // amount, and the refusal comes from the service.
    saisir(page, QStringLiteral("50000"), QStringLiteral("Banque"));
    EXPECT_TRUE(MessageBar::of(page)->message().startsWith(QStringLiteral("Solde de caisse insuffisant.")))
        << MessageBar::of(page)->message().toStdString();

    // The closing confirmation cancelled leaves the session open.
    page->demander(DialogueMontantCaisse::Operation::Cloture);
    // Confirming the count does not close the session yet: it brings up a second dialog, which has
    // to be confirmed in turn.
    saisir(page, QStringLiteral("12000"));
    ASSERT_NE(page->confirmationCloture(), nullptr);
    // The two amounts, then under a divider the variance in bold.
    EXPECT_NE(page->confirmationCloture()->findChild<QWidget*>(QStringLiteral("register-close-divider")),
              nullptr);
    auto* ecart = page->confirmationCloture()->findChild<QLabel*>(QStringLiteral("register-close-variance"));
    ASSERT_NE(ecart, nullptr);
    // The count less the expected balance: 12 000 - 12 500 = -500. The expected side is still 12
    // 500, so the refused outflow took nothing out.
    EXPECT_EQ(ecart->text(), QStringLiteral("Écart : -500 FCFA"));
    EXPECT_TRUE(ecart->font().bold());
    capturer(&pile, QStringLiteral("register-close-confirmation"), page->confirmationCloture());
    QTest::mouseClick(page->confirmationCloture()->boutonAnnuler(), Qt::LeftButton);
    EXPECT_EQ(page->etat(), CaissePage::Etat::Ouverte);
    // Cancelling dropped the count as well, so the closing starts again from the amount.
    page->demander(DialogueMontantCaisse::Operation::Cloture);
    saisir(page, QStringLiteral("12000"));
    QTest::mouseClick(page->confirmationCloture()->boutonConfirmer(), Qt::LeftButton);
    // The closing runs on the worker, so the state is read only once the page has settled.
    attendrePrete(page);
    EXPECT_EQ(page->etat(), CaissePage::Etat::SansSession);

    page->ouvrirHistorique();
    auto* historique = qobject_cast<HistoriqueCaissesPage*>(navigateur.current());
    ASSERT_NE(historique, nullptr);
    ASSERT_TRUE(test::attendre([historique] { return !historique->chargement(); }));
    // One session in all: neither the refused operations nor the cancelled closing left another.
    ASSERT_EQ(historique->sessions().size(), 1);
    const qint64 id = *historique->sessions().first().id;
    EXPECT_TRUE(lignesCarte(historique->modele()->contenu(0)).contains(QStringLiteral("Écart : -500 FCFA")))
        << lignesCarte(historique->modele()->contenu(0)).join(QLatin1Char('|')).toStdString();
    capturer(&pile, QStringLiteral("register-history"));
    historique->ouvrirDetail(id);
    auto* detail = qobject_cast<DetailCaissePage*>(navigateur.current());
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(test::attendre([detail] { return !detail->chargement(); }));
    // A closed session has six tiles; the tests below find four on an open one.
    EXPECT_EQ(detail->tuiles().size(), 6);
    capturer(&pile, QStringLiteral("register-session-detail"));
}

// The register and its history show an icon with their error, and the history one with
// its empty list.
TEST_F(CaissePagesTest, ErrorAndEmptyViewsShowTheirIcons) {
    // The expected icon is drawn with the same glyph, colour and size, then compared pixel by
    // pixel, so a change to any of the three fails the test.
    const QImage erreur =
        Glyphes::pixmap(Glyphes::Glyphe::ErreurContour, QColor::fromRgb(ModuleTheme::error), 48).toImage();
    auto* historique = new HistoriqueCaissesPage(caisse());
    navigateur.push(historique);
    auto* liste = historique->findChild<ModelCardListView*>(QStringLiteral("register-history-list"));
    ASSERT_NE(liste, nullptr);
    ASSERT_TRUE(test::attendre([historique] { return !historique->chargement(); }));
    // No register has been opened in this test, so the load succeeds with no sessions and the list
    // is empty rather than in error.
    ASSERT_EQ(liste->etat(), ModelCardListView::Etat::Vide);
    // isVisibleTo() asks whether the icon would show if the page did, so the answer does not
    // depend on the window being on screen.
    EXPECT_TRUE(liste->iconeVide()->isVisibleTo(historique));
    EXPECT_EQ(liste->iconeVide()->pixmap().toImage(),
              Glyphes::pixmap(Glyphes::Glyphe::Historique, QColor::fromRgb(ModuleTheme::onSurfaceVariant), 64)
                  .toImage());
    capturer(&pile, QStringLiteral("register-history-empty"));
    navigateur.pop();

    // No usable establishment: both pages fail to load.
    db().execute(
        QStringLiteral("UPDATE parametres SET valeur = '999' WHERE cle = 'contexte.etablissementId'"));
    // There is no WHERE clause, so no active establishment remains to stand in for the one the
    // setting no longer points to.
    db().execute(QStringLiteral("UPDATE etablissements SET actif = 0"));
    auto* registre = new CaissePage(caisse(), test::servicesCourants().caisse().recus(),
                                    test::servicesCourants().documentsCaisse().actionsRecus(),
                                    test::servicesCourants().securite().contexteSecurite());
    navigateur.push(registre);
    historique = new HistoriqueCaissesPage(caisse());
    navigateur.push(historique);
    ASSERT_TRUE(test::attendre([historique] { return !historique->chargement(); }));
    // The register page lies under the history in the stack but loads on its own, so it needs its
    // own wait.
    attendrePrete(registre);
    // The casts give the two pages a common type, which the braced list needs for its element type
    // to be deduced.
    for (QWidget* page : {static_cast<QWidget*>(registre), static_cast<QWidget*>(historique)}) {
        SCOPED_TRACE(page->metaObject()->className());
        auto* vue = page->findChild<EtatsListe*>();
        ASSERT_NE(vue, nullptr);
        ASSERT_EQ(vue->etat(), EtatsListe::Etat::Erreur);
        EXPECT_TRUE(vue->iconeErreur()->isVisibleTo(page));
        EXPECT_EQ(vue->iconeErreur()->pixmap().toImage(), erreur);
    }
    capturer(&pile, QStringLiteral("register-history-error"));
    db().execute(QStringLiteral("UPDATE etablissements SET actif = 1"));
}

TEST_F(CaissePagesTest, ButtonsFollowRightsAndOpenSessionHasFourTiles) {
    // Opened through the service while the session from SetUp still holds the register rights; the
    // next line replaces them.
    caisse().ouvrirCaisse(QString(), 0); // an opening of 0 is accepted
    connecter({QStringLiteral("finances.statistiques")});
    CaissePage page(caisse(), test::servicesCourants().caisse().recus(),
                    test::servicesCourants().documentsCaisse().actionsRecus(),
                    test::servicesCourants().securite().contexteSecurite());
    attendrePrete(&page);
    EXPECT_EQ(page.etat(), CaissePage::Etat::Ouverte);
    for (const char* nom : {"register-open", "register-close", "register-inflow", "register-outflow"}) {
        // The buttons must be absent from the page altogether: one that was merely hidden or
        // disabled would still be found.
        EXPECT_EQ(page.findChild<ZelvanButton*>(QString::fromLatin1(nom)), nullptr) << nom;
    }
    DetailCaissePage detail(caisse(), *page.session()->id);
    ASSERT_TRUE(test::attendre([&detail] { return !detail.chargement(); }));
    EXPECT_EQ(detail.tuiles().size(), 4);
}

// The history shows its loading state until the worker hands it the sessions.
TEST_F(CaissePagesTest, HistoryShowsItsLoadingStateUntilTheWorkerAnswers) {
    // With one session to load, the list ends in its elements state rather than its empty one.
    caisse().ouvrirCaisse(QString(), 0);
    HistoriqueCaissesPage historique(caisse());
    historique.resize(1024, 768);
    historique.show();
    // Read before the test lets the event loop turn, so the worker's answer cannot have reached
    // the page yet.
    EXPECT_TRUE(historique.chargement());
    EXPECT_EQ(historique.liste()->etat(), CardListView::Etat::Chargement);
    test::capturerEnAttente(&historique, QStringLiteral("register-history-loading"));
    ASSERT_TRUE(test::attendre([&] { return !historique.chargement(); }));
    EXPECT_EQ(historique.liste()->etat(), CardListView::Etat::Elements);
    EXPECT_EQ(historique.sessions().size(), 1);
}

// The history paints a card per session: an open one with its two funds, a closed one with
// its count, variance, closing, user and note. Clicking a card opens that session's detail.
TEST_F(CaissePagesTest, HistoryCardsShowEachSessionAndOpenItsDetail) {
    caisse().ouvrirCaisse(QStringLiteral("Matin"), 100);
    // 80 counted against 100 expected gives the variance of -20 checked below. The note given at
    // opening must survive a closing with an empty one.
    caisse().fermerCaisse(QString(), 80);
    const qint64 ouverte = *caisse().ouvrirCaisse(QString(), 50).id;
    auto* historique = new HistoriqueCaissesPage(caisse());
    navigateur.push(historique);
    ASSERT_TRUE(test::attendre([historique] { return !historique->chargement(); }));
    ASSERT_EQ(historique->modele()->rowCount(), 2);
    // The order of the two cards is not assumed: the loop finds the open one and keeps its row for
    // the click.
    int ligneOuverte = -1;
    for (int ligne = 0; ligne < 2; ++ligne) {
        const Caisse& session = historique->sessions().at(ligne);
        const ContenuCarte carte = historique->modele()->contenu(ligne);
        const QStringList lignes = lignesCarte(carte);
        SCOPED_TRACE(lignes.join(QLatin1Char('|')).toStdString());
        EXPECT_TRUE(carte.activable);
        if (session.estOuverte()) {
            ligneOuverte = ligne;
            EXPECT_EQ(carte.titre, QStringLiteral("Caisse ouverte"));
            EXPECT_EQ(carte.badge->texte, QStringLiteral("OUVERTE"));
            EXPECT_TRUE(lignes.contains(QStringLiteral("Fond initial : 50 FCFA")));
            EXPECT_TRUE(lignes.contains(QStringLiteral("Fond théorique : 50 FCFA")));
            // Joined first so that the word is found anywhere in a line; contains() on the list
            // would match whole lines only. A session not yet counted has no variance to show.
            EXPECT_FALSE(lignes.join(QLatin1Char('|')).contains(QStringLiteral("Écart")));
        } else {
            EXPECT_EQ(carte.titre, QStringLiteral("Caisse clôturée"));
            EXPECT_EQ(carte.badge->texte, QStringLiteral("FERMÉE"));
            // The accents make these UTF-8 literals, hence fromUtf8() below.
            for (const char* attendue : {"Fond initial : 100 FCFA", "Fond compté : 80 FCFA",
                                         "Écart : -20 FCFA", "Observation : Matin"})
                EXPECT_TRUE(lignes.contains(QString::fromUtf8(attendue))) << attendue;
            // Only the label is checked, since the closing time depends on when the test runs.
            EXPECT_TRUE(lignes.join(QLatin1Char('|')).contains(QStringLiteral("Clôture : ")));
        }
    }
    // Stops here if no open session was found, as -1 is not a row that can be clicked.
    ASSERT_GE(ligneOuverte, 0);
    capturer(&pile, QStringLiteral("register-history-cards"));
    QListView* vue = historique->liste()->vueListe();
    // The click goes to the viewport because that is the widget in which an item view receives the
    // mouse.
    QTest::mouseClick(vue->viewport(), Qt::LeftButton, {},
                      historique->liste()->rectCarte(ligneOuverte).center());
    auto* detail = qobject_cast<DetailCaissePage*>(navigateur.current());
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(test::attendre([detail] { return !detail->chargement(); }));
    // Four tiles mean the open session was reached; the closed one would have given six.
    EXPECT_EQ(detail->tuiles().size(), 4) << ouverte;
}

// A long history hands the view a hundred sessions at a time, so the view never measures
// thousands of cards at once; the rows come in order until every session is there.
TEST(HistoriqueCaissesModele, HandsTheViewAHundredSessionsAtATime) {
    QList<Caisse> sessions;
    for (int i = 1; i <= 250; ++i) {
        Caisse c;
        // The id and the opening fund both equal the position counted from 1, so a card's text
        // tells which session it shows.
        c.id = i;
        c.statut = Caisse::statutCloturee;
        c.fondInitial = i;
        sessions << c;
    }
    HistoriqueCaissesModele modele;
    modele.remplacer(sessions);
    // 250 sessions come as 100, 100 and 50. The last turn calls fetchMore() with nothing left, and
    // the count checked after the loop must still be 250.
    for (const int attendu : {100, 200, 250}) {
        EXPECT_EQ(modele.rowCount(), attendu);
        EXPECT_EQ(modele.canFetchMore({}), attendu < 250);
        // The last row handed out is attendu - 1, and its fund is attendu: row 99 reads 100 FCFA.
        // That holds only if the sessions kept their order.
        EXPECT_EQ(lignesCarte(modele.contenu(attendu - 1)).at(1),
                  QStringLiteral("Fond initial : %1 FCFA").arg(attendu));
        modele.fetchMore({});
    }
    EXPECT_EQ(modele.rowCount(), 250);
    // Row 250 is one past the end and must give an empty card.
    EXPECT_TRUE(modele.contenu(250).titre.isEmpty());
    // A new list starts the count afresh: three sessions fit in the first batch, so nothing
    // remains to fetch.
    modele.remplacer(sessions.mid(0, 3));
    EXPECT_EQ(modele.rowCount(), 3);
    EXPECT_FALSE(modele.canFetchMore({}));
}

TEST_F(CaissePagesTest, AnotherEstablishmentsSessionIsNotFound) {
    // Same company and active, so the establishment alone sets this session apart from one the
    // user could open.
    const qint64 etablissement = db().rawInsert(QStringLiteral(
        "INSERT INTO etablissements (uuid, entrepriseId, code, nom, principal, actif, dateCreation, "
        "dateModification) VALUES ('uuid-b', 1, 'B', 'Boutique B', 0, 1, '2026-03-05', '2026-03-05')"));
    // Written by SQL because the session has to belong to an establishment other than the user's
    // own.
    const qint64 autre = db().rawInsert(
        QStringLiteral(
            "INSERT INTO caisses (dateOuverture, fondInitial, fondTheorique, statut, entrepriseId, "
            "etablissementId) VALUES ('2026-03-05T10:00:00.000', 5, 5, 'ouverte', 1, ?)"),
        {etablissement});
    DetailCaissePage detail(caisse(), autre);
    ASSERT_TRUE(test::attendre([&detail] { return !detail.chargement(); }));
    // Must hold before the next line dereferences the optional.
    ASSERT_TRUE(detail.erreur().has_value());
    // The row exists, yet the page reports it exactly as a missing one.
    EXPECT_EQ(*detail.erreur(), QStringLiteral("Caisse introuvable"));
}
