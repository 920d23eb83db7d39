// The closing page: the review shown, the gates and the two confirmations, the validation
// and what follows it.

#include "app/application_services.h"
#include "catalogue/produit.h"
#include "core/app_settings_service.h"
#include "core/database_connection.h"
#include "core/permissions_application.h"
#include "core/services_core.h"
#include "inventory/cloture_inventaire_service.h"
#include "inventory/inventaire_service.h"
#include "inventory/services_documents_inventaire.h"
#include "inventory/services_inventaire.h"
#include "inventory/ui/apercu_cloture_inventaire_page.h"
#include "inventory/ui/cloture_inventaire_modeles.h"
#include "inventory/ui/cloture_inventaire_page.h"
#include "security/auth_session_notifier.h"
#include "security/services_securite.h"
#include "support/pages_de_test.h"
#include "ui/feedback/choice_dialog.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/champ_multiligne.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/expandable_section.h"
#include "ui/lists/model_card_list_view.h"

#include <QListView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <future>

namespace zelvan::test {

namespace {
using P = PermissionsApplication;
using S = StrategieProduitsNonComptes;
} // namespace

// Shared setup for the closing page: test services, a window, a signed-in session and a
// three-product draft. The tests drive the page through its widgets' object names and check the
// outcome in the database, so renaming a widget breaks them.
class ClotureInventairePageTest : public ::testing::Test, public FenetreDeTest {
protected:
    ClotureInventairePageTest() : racine(services.racine()) {
        // One minute, so a message is still in the bar when a test reads it after waiting for the
        // background work.
        MessageBar::setDisplayDurationMs(60000);
        // The assertions compare whole French sentences, so the language is fixed before a page is
        // built.
        racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
        connecter(tousLesDroits());
    }
    ~ClotureInventairePageTest() override {
        // Base classes are destroyed after members, so the window is closed here, while the
        // services its page refers to still exist.
        fermer();
        racine.securite().session().setValue(std::nullopt);
    }

    // The full set of rights; a test that needs fewer removes codes from this list and signs in
    // again.
    static QStringList tousLesDroits() {
        return {P::inventairesVoir,     P::inventairesExecuter, P::rapportsExporter,
                P::financesValeurStock, P::financesPrixAchat,   QStringLiteral("lots.voir")};
    }
    // Replaces the current session, then runs the event loop once so that queued reactions to the
    // change are delivered before the test goes on.
    void connecter(const QStringList& codes) {
        racine.securite().session().setValue(sessionDeTest(1, {1}, codes));
        QCoreApplication::processEvents();
    }
    DatabaseConnection& db() { return *racine.database().database(); }
    InventaireService& inventaires() { return racine.inventaire().inventaires(); }
    // Inserts directly, without going through a service, so a test can choose any stock and state.
    // The doubled stock is kept in step with the stock: 12.5 would be stored as 25. The purchase
    // price of 250 is what the value figures rest on.
    qint64 produit(const QString& nom, double stock, bool actif = true) {
        return db().rawInsert(
            QStringLiteral(
                "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, suiviLots, "
                "venteDemiUnite, "
                "actif, entrepriseId, etablissementId) VALUES (?, 'Divers', 250, 500, ?, ?, 0, 1, ?, 1, 1)"),
            {nom, stock, qRound64(stock * 2), actif ? 1 : 0});
    }
    // The row is dereferenced unchecked, so the id must be that of an existing product.
    Produit lu(qint64 id) {
        return Produit::fromMap(*db().firstRow(QStringLiteral("SELECT * FROM produits WHERE id = ?"), {id}));
    }
    // A draft of A (4, left uncounted), B (10, counted 12.5) and C (8, counted 8).
    qint64 brouillon() {
        // Each call inserts three new products and overwrites a, b and c, which therefore point at
        // the latest draft only.
        a = produit(QStringLiteral("Article A"), 4);
        b = produit(QStringLiteral("Article B"), 10);
        c = produit(QStringLiteral("Article C"), 8);
        const qint64 id = *inventaires().creerInventaire(QStringLiteral("Inventaire de test")).id;
        for (qint64 p : {a, b, c})
            inventaires().ajouterProduit(id, lu(p));
        // B ends 2.5 above its stock of 10 and C exactly on its stock of 8. A gets no count, which
        // is what brings the strategy for uncounted products into play.
        inventaires().modifierComptage(ligne(id, b), 12.5);
        inventaires().modifierComptage(ligne(id, c), 8);
        return id;
    }
    // Gives the id of the detail row, which modifierComptage expects instead of the product's id.
    // The product must already be in the inventory, as the result is dereferenced.
    qint64 ligne(qint64 inventaireId, qint64 produitId) {
        return db()
            .scalar(
                QStringLiteral("SELECT id FROM details_inventaire WHERE inventaireId = ? AND produitId = ?"),
                {inventaireId, produitId})
            ->toLongLong();
    }
    QString statut(qint64 id) {
        return db().scalar(QStringLiteral("SELECT statut FROM inventaires WHERE id = ?"), {id})->toString();
    }
    // Waits for the background work before returning, so callers get a page whose first review has
    // already been read.
    ClotureInventairePage* ouvrirPage(qint64 id) {
        auto* page = ouvrir(new ClotureInventairePage(id, racine.inventaire().clotures(),
                                                      racine.documentsInventaire().actionsClotures(),
                                                      racine.securite().contexteSecurite()));
        finirTaches();
        return page;
    }
    // Answers the confirmation open on the page, which must be the one named.
    void repondre(ClotureInventairePage* page, const QString& nom, bool oui) {
        // A fatal assertion in a helper leaves only the helper: the calling test continues, and
        // its later expectations then fail as well.
        ASSERT_TRUE(attendre(
            [&] { return page->confirmationOuverte() && page->confirmationOuverte()->isVisible(); }));
        ConfirmationDialog* d = page->confirmationOuverte();
        // The name is checked before the click, so a test cannot accept the main confirmation
        // while believing it answered the reinforced one.
        ASSERT_EQ(d->objectName(), nom);
        QTest::mouseClick(oui ? d->boutonConfirmer() : d->boutonAnnuler(), Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    // Must stay declared before racine, a reference taken from it in the constructor: members are
    // initialised in declaration order.
    ServicesDeTest services;
    ApplicationServices& racine;
    qint64 a = 0, b = 0, c = 0;
};

// Reads the figures of one review, then goes through the filters and compares the titles listed,
// in order, with those expected.
TEST_F(ClotureInventairePageTest, LaRevueMontreSesChiffresEtSesFiltres) {
    const qint64 id = brouillon();
    // C is made inactive once it is already in the draft and counted, which yields the review's
    // single anomaly.
    db().execute(QStringLiteral("UPDATE produits SET actif = 0 WHERE id = ?"), {c});
    ClotureInventairePage* page = ouvrirPage(id);
    ASSERT_TRUE(page->cloture().has_value());
    EXPECT_EQ(trouver<QLabel>(page, QStringLiteral("closing-figure-uncounted"))->text(), QStringLiteral("1"));
    EXPECT_EQ(trouver<QLabel>(page, QStringLiteral("closing-counted"))->text(),
              QStringLiteral("2/3 compté(s)"));
    // Only B contributes: a surplus of 2.5 at a purchase price of 250 makes 625. C has no gap, and
    // the uncounted A adds nothing.
    EXPECT_EQ(trouver<QLabel>(page, QStringLiteral("closing-net-value"))->text(),
              QStringLiteral("Valeur nette : 625 FCFA"));
    EXPECT_EQ(page->modeleAnomalies()->rowCount(), 1);
    EXPECT_EQ(page->modeleAnomalies()->contenu(0).titre, QStringLiteral("Le produit Article C est inactif."));
    // Only a warning: the section starts folded and the validation stays possible.
    auto* section = trouver<QWidget>(page, QStringLiteral("closing-anomalies"));
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(page->boutonValider()->isEnabled());

    // C was counted on its exact stock, yet it is expected under the anomalies and not under the
    // matching lines, because the product is inactive.
    const QList<std::pair<FiltreCloture, QStringList>> cas{
        {FiltreCloture::tous, {"Article A", "Article B", "Article C"}},
        {FiltreCloture::nonComptes, {"Article A"}},
        {FiltreCloture::conformes, {}},
        {FiltreCloture::excedents, {"Article B"}},
        {FiltreCloture::manquants, {}},
        {FiltreCloture::anomalies, {"Article C"}}};
    for (const auto& [filtre, noms] : cas) {
        // The button's name carries the enum's integer value, so renumbering FiltreCloture changes
        // which button is clicked.
        cliquer(page, QStringLiteral("closing-filter-%1").arg(static_cast<int>(filtre)));
        EXPECT_EQ(page->filtre(), filtre);
        QStringList vus;
        for (int i = 0; i < page->modeleLignes()->rowCount(); ++i)
            vus << page->modeleLignes()->contenu(i).titre;
        EXPECT_EQ(vus, noms) << static_cast<int>(filtre);
        auto* liste = trouver<ModelCardListView>(page, QStringLiteral("closing-lines"));
        // An empty filter must switch the list to its empty state, not leave a blank list.
        EXPECT_EQ(liste->etat(), noms.isEmpty() ? EtatsListe::Etat::Vide : EtatsListe::Etat::Elements);
    }
    // The loop ends on a filter that has a line, so this checks the label's wording and not
    // whether it is showing.
    EXPECT_EQ(trouver<ModelCardListView>(page, QStringLiteral("closing-lines"))->labelVide()->text(),
              QStringLiteral("Aucune ligne pour ce filtre."));
    verifierNomsAccessibles(page);
    capturer(fenetre.get(), QStringLiteral("cloture-filtre-vide"));
}

// Stops the closing at three successive points: the blocking strategy, the reinforced question,
// then the main one. The draft has to remain a draft after each refusal.
TEST_F(ClotureInventairePageTest, UneConfirmationRefuseeNeValideRien) {
    const qint64 id = brouillon();
    ClotureInventairePage* page = ouvrirPage(id);

    // Under the blocking strategy the uncounted line stops everything before any question.
    cliquer(page, QStringLiteral("closing-validate"));
    finirTaches();
    EXPECT_EQ(barre(),
              QStringLiteral("Des produits restent non comptés. Choisissez une stratégie explicite."));
    EXPECT_EQ(page->confirmationOuverte(), nullptr);

    // Counting the missing products as zero would empty their stock, so this choice brings the
    // reinforced question before the main one.
    page->setStrategie(S::considererZero);
    cliquer(page, QStringLiteral("closing-validate"));
    finirTaches();
    capturer(fenetre.get(), QStringLiteral("cloture-confirmation-renforcee"), page->confirmationOuverte());
    repondre(page, QStringLiteral("closing-reinforced-confirmation"), false);
    finirTaches();
    // Refusing the first question must also keep the second from opening, hence the check that no
    // confirmation is left.
    EXPECT_EQ(statut(id), QStringLiteral("brouillon"));
    EXPECT_EQ(page->confirmationOuverte(), nullptr);

    // A refusal ends the attempt, so the next click starts again from the reinforced question.
    cliquer(page, QStringLiteral("closing-validate"));
    finirTaches();
    repondre(page, QStringLiteral("closing-reinforced-confirmation"), true);
    // The main question opens only after the first is accepted, so the test waits for it before
    // reading its labels.
    ASSERT_TRUE(attendre([&] { return page->confirmationOuverte() != nullptr; }));
    ConfirmationDialog* principale = page->confirmationOuverte();
    // The main question repeats the strategy and the number of products it touches, here A alone,
    // so the user sees what is about to be applied.
    EXPECT_EQ(trouver<QLabel>(principale, QStringLiteral("closing-confirmation-strategy"))->text(),
              QStringLiteral("Stratégie : Considérer comme stock nul"));
    EXPECT_EQ(trouver<QLabel>(principale, QStringLiteral("closing-confirmation-uncounted"))->text(),
              QStringLiteral("Non comptés : 1"));
    capturer(fenetre.get(), QStringLiteral("cloture-confirmation-principale"), principale);
    repondre(page, QStringLiteral("closing-main-confirmation"), false);
    finirTaches();
    EXPECT_EQ(statut(id), QStringLiteral("brouillon"));
    EXPECT_FALSE(page->estTerminee());
}

// Follows a successful closing to its end: both questions accepted, the progress shown while the
// work waits, the stock written, then the report shared.
TEST_F(ClotureInventairePageTest, LesDeuxConfirmationsValidentPuisOffrentLeRapport) {
    const qint64 id = brouillon();
    // Read before the closing, as the name expected for the shared PDF is built from it.
    const QString reference =
        db().scalar(QStringLiteral("SELECT reference FROM inventaires WHERE id = ?"), {id})->toString();
    ClotureInventairePage* page = ouvrirPage(id);
    page->setStrategie(S::considererZero);
    // The trailing space is typed on purpose; the check further down looks for the text without
    // it, so it holds whether or not the field's value is trimmed.
    page->champObservations()->setText(QStringLiteral("Compté à deux "));

    cliquer(page, QStringLiteral("closing-validate"));
    finirTaches();
    repondre(page, QStringLiteral("closing-reinforced-confirmation"), true);
    // The worker is held busy, so that the page is seen while its validation waits.
    std::promise<void> liberer;
    // A shared future can be copied into the task, while the promise stays here to release it.
    std::shared_future<void> attente = liberer.get_future().share();
    // Started before the answer below: the other way round, the validation could finish before the
    // page's waiting state had been looked at.
    BackgroundTask::lancer(
        page, [attente] { attente.wait(); }, [] {}, [](std::exception_ptr) {});
    repondre(page, QStringLiteral("closing-main-confirmation"), true);
    // Nothing may wait for the background work to finish until the promise is fulfilled, as the
    // held task cannot end before then.
    EXPECT_TRUE(page->validation());
    EXPECT_TRUE(page->barreValidation()->isVisibleTo(page));
    EXPECT_TRUE(page->texteValidation()->text().startsWith(QStringLiteral("Validation… ")));
    EXPECT_FALSE(page->boutonValider()->isEnabled());
    capturerEnAttente(fenetre.get(), QStringLiteral("cloture-validation-en-cours"));
    // Lets the held task end, and the queued validation run after it.
    liberer.set_value();
    ASSERT_TRUE(attendre([&] { return page->dialogueApresValidation() != nullptr; }));
    finirTaches();
    EXPECT_EQ(statut(id), QStringLiteral("valide"));
    EXPECT_EQ(barre(), QStringLiteral("Inventaire validé et stocks régularisés."));
    const QString observation =
        db().scalar(QStringLiteral("SELECT observation FROM inventaires WHERE id = ?"), {id})->toString();
    EXPECT_TRUE(observation.contains(QStringLiteral("Compté à deux"))) << observation.toStdString();
    // A was never counted, so the chosen strategy takes its stock from 4 to 0.
    EXPECT_DOUBLE_EQ(db().scalar(QStringLiteral("SELECT stock FROM produits WHERE id = ?"), {a})->toDouble(),
                     0);

    ChoiceDialog* apres = page->dialogueApresValidation();
    for (const char* choix : {"closing-after-preview", "closing-after-share", "closing-after-back"})
        EXPECT_NE(trouver<QAbstractButton>(apres, QString::fromLatin1(choix)), nullptr) << choix;
    capturer(fenetre.get(), QStringLiteral("cloture-apres-validation"), apres);
    cliquer(apres, QStringLiteral("closing-after-share"));
    finirTaches();
    // The test services record what is shared instead of sending it, so the document can be
    // examined here.
    ASSERT_EQ(services.partageDocuments().documents.size(), 1);
    EXPECT_EQ(services.partageDocuments().documents[0].nomFichier,
              QStringLiteral("inventaire_") + reference + ".pdf");
    // PDF files begin with this signature, which shows that a real document was produced and not
    // an empty placeholder.
    EXPECT_TRUE(services.partageDocuments().documents[0].octets.startsWith("%PDF"));
    // The page closes with true, which tells the screen that opened it that the inventory was
    // validated.
    ASSERT_TRUE(resultat.has_value());
    EXPECT_EQ(*resultat, QVariant(true));
}

// Runs the same closing with and without the right to export reports: the first pass leaves
// through the preview, the second through the back button.
TEST_F(ClotureInventairePageTest, ApresLaValidationLApercuEtLeRetour) {
    for (const bool exporter : {true, false}) {
        SCOPED_TRACE(exporter);
        // The draft is prepared with full rights in each pass, whatever the session held before.
        connecter(tousLesDroits());
        const qint64 id = brouillon();
        // Completes the count, with A on its exact stock, so that the strategy plays no part in
        // this test.
        inventaires().modifierComptage(ligne(id, a), 4);
        QStringList droits = tousLesDroits();
        if (!exporter)
            droits.removeAll(P::rapportsExporter);
        // The reduced rights are in place before the page opens, so it is built with them.
        connecter(droits);
        // Without this, the true left by the first pass would satisfy the check of the second.
        resultat.reset();
        ClotureInventairePage* page = ouvrirPage(id);
        // Nothing uncounted: no strategy card and no reinforced confirmation.
        EXPECT_EQ(trouver<QWidget>(page, QStringLiteral("closing-strategy")), nullptr);
        cliquer(page, QStringLiteral("closing-validate"));
        finirTaches();
        repondre(page, QStringLiteral("closing-main-confirmation"), true);
        ASSERT_TRUE(attendre([&] { return page->dialogueApresValidation() != nullptr; }));
        ChoiceDialog* apres = page->dialogueApresValidation();
        EXPECT_EQ(trouver<QAbstractButton>(apres, QStringLiteral("closing-after-preview")) != nullptr,
                  exporter);
        cliquer(apres,
                exporter ? QStringLiteral("closing-after-preview") : QStringLiteral("closing-after-back"));
        finirTaches();
        ASSERT_TRUE(resultat.has_value());
        EXPECT_EQ(*resultat, QVariant(true));
        // After the preview choice the current page is the report; after the back choice the cast
        // gives null, which is expected too.
        auto* apercu = qobject_cast<ApercuClotureInventairePage*>(courante());
        EXPECT_EQ(apercu != nullptr, exporter);
        if (apercu) {
            EXPECT_TRUE(apercu->rapport().nomFichier.startsWith(QStringLiteral("inventaire_INV-")));
            capturer(fenetre.get(), QStringLiteral("cloture-apercu-rapport"));
            // The preview is closed before the next pass opens its own closing page.
            apercu->terminer();
            finirTaches();
        }
    }
}

// Covers two obstacles that come before any question: a blocking anomaly, which disables the
// button, and an overlong observation, which leaves it enabled but stops the click.
TEST_F(ClotureInventairePageTest, UneAnomalieBloquanteOuDesObservationsTropLonguesArretent) {
    const qint64 id = brouillon();
    inventaires().modifierComptage(ligne(id, a), 4);
    // Written directly to the table to put a negative count in the draft, the state that the
    // review must report as blocking.
    db().execute(QStringLiteral("UPDATE details_inventaire SET stockPhysique = -3 WHERE id = ?"),
                 {ligne(id, c)});
    ClotureInventairePage* page = ouvrirPage(id);
    ASSERT_TRUE(page->cloture()->contientErreursBloquantes());
    EXPECT_FALSE(page->boutonValider()->isEnabled());
    // On a short window the summary, anomalies and all, is whole beside the lines: nothing of
    // it is cut at the right, with or without its vertical scroll bar.
    for (const QSize taille : {QSize(1024, 768), QSize(1024, 560), QSize(1920, 1080)}) {
        fenetre->resize(taille);
        laisserTourner(50);
        // The column checks below make sense only while the summary sits beside the lines, so a
        // stacked layout ends the test here.
        ASSERT_TRUE(page->deuxColonnes()) << taille.height();
        auto* defilement = trouver<QScrollArea>(page, QStringLiteral("closing-summary"));
        const QWidget* colonne = trouver<QWidget>(page, QStringLiteral("closing-summary-column"));
        EXPECT_FALSE(defilement->horizontalScrollBar()->isVisible()) << taille.height();
        EXPECT_GE(colonne->width(), colonne->minimumSizeHint().width()) << taille.height();
        // Compared with the viewport and not the scroll area, because the viewport's width already
        // leaves out a visible vertical scroll bar.
        EXPECT_LE(colonne->width(), defilement->viewport()->width()) << taille.height();
        EXPECT_GE(colonne->width(), ClotureInventairePage::largeurResume) << taille.height();
    }
    capturer(fenetre.get(), QStringLiteral("cloture-anomalie-bloquante"));

    db().execute(QStringLiteral("UPDATE details_inventaire SET stockPhysique = 8 WHERE id = ?"),
                 {ligne(id, c)});
    // The row was repaired behind the page's back, so the review has to be read again before the
    // button can come back.
    page->charger();
    finirTaches();
    ASSERT_FALSE(page->cloture()->contientErreursBloquantes());
    ASSERT_TRUE(page->boutonValider()->isEnabled());
    // The limit is 500 characters: 501 sets an error on the field and opens no confirmation, while
    // exactly 500 goes through to the main one.
    page->champObservations()->setText(QString(501, QLatin1Char('x')));
    cliquer(page, QStringLiteral("closing-validate"));
    finirTaches();
    EXPECT_EQ(page->confirmationOuverte(), nullptr);
    EXPECT_FALSE(page->champObservations()->erreur().isEmpty());
    page->champObservations()->setText(QString(500, QLatin1Char('x')));
    cliquer(page, QStringLiteral("closing-validate"));
    finirTaches();
    // Reaching the question is enough to prove the text was accepted; refusing it leaves the
    // inventory unvalidated.
    repondre(page, QStringLiteral("closing-main-confirmation"), false);
    EXPECT_EQ(statut(id), QStringLiteral("brouillon"));
}

// Shows that a click compares the review on screen with the current draft, and reads it again when
// the draft has moved on.
TEST_F(ClotureInventairePageTest, UnBrouillonChangeDepuisSaRevueEstReluAvantLaConfirmation) {
    const qint64 id = brouillon();
    ClotureInventairePage* page = ouvrirPage(id);
    ASSERT_EQ(page->lectures(), 1);
    EXPECT_EQ(page->cloture()->lignesNonComptees, 1);
    // Another screen counts A meanwhile.
    QTest::qWait(5);
    // Goes through the service and not the page, so the page still shows one uncounted line when
    // the button is clicked.
    inventaires().modifierComptage(ligne(id, a), 3);
    cliquer(page, QStringLiteral("closing-validate"));
    finirTaches();
    // The second reading is the one the click triggered; ouvrirPage accounts for the first.
    EXPECT_EQ(page->lectures(), 2);
    EXPECT_EQ(page->cloture()->lignesNonComptees, 0);
    ASSERT_NE(page->confirmationOuverte(), nullptr);
    // The strategy was left at its blocking default. With the old review the click would have been
    // stopped, so reaching the main question shows that the new one was used.
    EXPECT_EQ(page->confirmationOuverte()->objectName(), QStringLiteral("closing-main-confirmation"));
    EXPECT_EQ(
        trouver<QLabel>(page->confirmationOuverte(), QStringLiteral("closing-confirmation-counted"))->text(),
        QStringLiteral("Produits comptés : 3"));
}

// Keeping the theoretical stock leads straight to the main question, which stays open while the
// same inventory is validated through the service.
TEST_F(ClotureInventairePageTest, UnEchecDeLaValidationMontreSonMessageEtRelitLaRevue) {
    const qint64 id = brouillon();
    ClotureInventairePage* page = ouvrirPage(id);
    page->setStrategie(S::conserverStockTheorique);
    cliquer(page, QStringLiteral("closing-validate"));
    finirTaches();
    // Validated elsewhere between the question and the answer.
    inventaires().validerInventaire(id, QString(), S::conserverStockTheorique);
    repondre(page, QStringLiteral("closing-main-confirmation"), true);
    finirTaches();
    // The bar reports the failed validation. The same sentence on the page itself, checked below,
    // comes from reading the review again, which a validated inventory also refuses.
    EXPECT_EQ(barre(), QStringLiteral("Cet inventaire est déjà validé ou n’est plus modifiable."));
    EXPECT_EQ(page->dialogueApresValidation(), nullptr);
    EXPECT_EQ(page->erreur(), QStringLiteral("Cet inventaire est déjà validé ou n’est plus modifiable."));
    // The bottom bar must survive the failure, or the user would have no button left for going
    // back.
    EXPECT_TRUE(trouver<QWidget>(page, QStringLiteral("closing-bottom-bar"))->isVisible());
    EXPECT_FALSE(page->estTerminee());
}

// A review read again in the same shape writes its figures into the summary in place; one
// whose shape changed (no uncounted line left) makes it again, without the strategy card.
TEST_F(ClotureInventairePageTest, UneRevueRelueReecritLeResume) {
    const qint64 id = brouillon();
    ClotureInventairePage* page = ouvrirPage(id);
    // Looks the label up at each call instead of keeping a pointer, so it still works after the
    // summary has been rebuilt.
    const auto texteDe = [&](const char* nom) {
        return trouver<QLabel>(page, QString::fromLatin1(nom))->text();
    };
    EXPECT_EQ(texteDe("closing-figure-surpluses"), QStringLiteral("1"));
    EXPECT_EQ(texteDe("closing-figure-matching"), QStringLiteral("1"));
    // Kept to compare identity: the same address later means the card was updated and not
    // replaced. It must not be used after the second change, which may have destroyed the card.
    QWidget* carte = trouver<QWidget>(page, QStringLiteral("closing-summary-card"));

    // C goes from 8 to 9 against a stock of 8, so it moves from the matching lines to the
    // surpluses, joining B. The number of counted lines stays at 2.
    inventaires().modifierComptage(ligne(id, c), 9);
    // Hands a fresh review directly to the page, leaving out the background reading, so the effect
    // can be checked at once.
    page->appliquer(racine.inventaire().clotures().preparerCloture(id));
    QCoreApplication::processEvents();
    EXPECT_EQ(trouver<QWidget>(page, QStringLiteral("closing-summary-card")), carte);
    EXPECT_EQ(texteDe("closing-figure-surpluses"), QStringLiteral("2"));
    EXPECT_EQ(texteDe("closing-figure-matching"), QStringLiteral("0"));
    EXPECT_EQ(texteDe("closing-counted"), QStringLiteral("2/3 compté(s)"));

    // Counting the last product changes the summary's shape, since the strategy card no longer has
    // a purpose.
    inventaires().modifierComptage(ligne(id, a), 4);
    page->appliquer(racine.inventaire().clotures().preparerCloture(id));
    // Widgets released with deleteLater stay children of the page until this event is delivered.
    // Without it, the searches below could still find the old card and labels.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("closing-strategy")), nullptr);
    EXPECT_EQ(texteDe("closing-figure-uncounted"), QStringLiteral("0"));
    EXPECT_EQ(texteDe("closing-counted"), QStringLiteral("3/3 compté(s)"));
}

// The anomaly list is as tall as its first four cards, measured at the width they get: a
// message wraps whole, and a list of four or fewer never scrolls inside the summary.
TEST_F(ClotureInventairePageTest, LaListeDesAnomaliesMontreSesCartesEntieres) {
    // Number of inactive products, each giving one anomaly, and the width requested for the
    // window.
    struct Cas {
        int inactifs;
        int largeur;
    };
    // One long message, exactly the four cards allowed, more than four, then one message in a
    // narrow window where it wraps differently.
    for (const Cas& cas : {Cas{1, 1024}, Cas{4, 1024}, Cas{6, 1024}, Cas{1, 420}}) {
        const qint64 id = *inventaires().creerInventaire(QStringLiteral("Anomalies")).id;
        for (int i = 0; i < cas.inactifs; ++i) {
            // A long name wraps the message onto four lines and more in the summary's column.
            const qint64 p = produit(QStringLiteral("Produit inactif numéro %1 au nom assez long pour passer "
                                                    "à la ligne plusieurs fois")
                                         .arg(i + 1),
                                     3);
            // Added while still active and deactivated just after, so each product ends as a
            // warning on a line of the draft.
            inventaires().ajouterProduit(id, lu(p));
            db().execute(QStringLiteral("UPDATE produits SET actif = 0 WHERE id = ?"), {p});
        }
        ClotureInventairePage* page = ouvrirPage(id);
        fenetre->resize(cas.largeur, 768);
        // Warnings alone leave the section folded: opened, as the manager does to read them.
        static_cast<ExpandableSection*>(trouver<QWidget>(page, QStringLiteral("closing-anomalies")))
            ->setOuvert(true);
        // Lets the opened section and the new width settle, as the row heights depend on the final
        // width.
        laisserTourner(50);
        ASSERT_EQ(page->modeleAnomalies()->rowCount(), cas.inactifs);
        auto* liste = trouver<ModelCardListView>(page, QStringLiteral("closing-anomalies-list"));
        ASSERT_NE(liste, nullptr);
        QListView* vue = liste->vueListe();
        const int montrees = std::min(cas.inactifs, 4);
        // Each card shown is whole inside the view, and no more than four are.
        for (int i = 0; i < montrees; ++i) {
            const QModelIndex index = vue->model()->index(i, 0);
            // The drawn height must equal the height the row asks for; a smaller one would cut the
            // message.
            EXPECT_EQ(vue->visualRect(index).height(), vue->sizeHintForRow(i)) << cas.inactifs << " " << i;
            EXPECT_LE(vue->visualRect(index).bottom(), vue->viewport()->height()) << cas.inactifs << " " << i;
        }
        // Proves that the sample name is long enough to wrap. With a single-line message the
        // height checks would pass without testing anything.
        EXPECT_GE(vue->sizeHintForRow(0), 4 * QFontMetrics(vue->font()).lineSpacing()) << cas.inactifs;
        if (cas.inactifs <= 4)
            EXPECT_EQ(vue->verticalScrollBar()->maximum(), 0) << cas.inactifs << " " << cas.largeur;
        else
            EXPECT_GT(vue->verticalScrollBar()->maximum(), 0) << cas.inactifs;
        // A scroll bar with a maximum of 0 has nowhere to go, which is how the test knows the list
        // fits. With six cards, two lie beyond the visible height, so the maximum must be
        // positive.
        if (cas.inactifs == 1 && cas.largeur == 1024)
            capturer(fenetre.get(), QStringLiteral("cloture-anomalie-longue"));
    }
}

// Checks two independent breakpoints, one for the columns and one for the bottom bar: at 800 the
// columns are already stacked while the buttons still sit side by side.
TEST_F(ClotureInventairePageTest, LaPageSeDisposeSelonSaLargeur) {
    const qint64 id = brouillon();
    ClotureInventairePage* page = ouvrirPage(id);
    // The order of widths matters: 420 is reached once from 1024 and once from 800, so shrinking
    // is tested from both wider layouts.
    for (const auto& [largeur, deux, cote] : {std::tuple{1024, true, true}, std::tuple{420, false, false},
                                              std::tuple{800, false, true}, std::tuple{420, false, false}}) {
        fenetre->resize(largeur, 768);
        laisserTourner(50);
        // Shrunk straight from the wide layout, the page gets the window's width: the two
        // columns' minimum does not hold it wider, so the stacked bar is reached.
        EXPECT_EQ(page->width(), fenetre->width()) << largeur;
        // The window may end wider than requested when its own minimum is larger, so that minimum
        // is allowed for.
        EXPECT_LE(fenetre->width(), std::max(largeur, fenetre->minimumSizeHint().width())) << largeur;
        EXPECT_EQ(page->deuxColonnes(), deux) << largeur << " " << page->width();
        EXPECT_EQ(page->barreCoteACote(), cote) << largeur << " " << page->width();
        if (!cote) {
            // Stacked, each button takes the bar's whole width.
            const auto* valider = trouver<QWidget>(page, QStringLiteral("closing-validate"));
            const auto* retour = trouver<QWidget>(page, QStringLiteral("closing-back"));
            // Stacked, the validation button sits under the back button.
            EXPECT_GT(valider->y(), retour->y()) << largeur;
            EXPECT_EQ(valider->width(), retour->width()) << largeur;
        }
        // The narrow layouts, which the two sizes of `capturer` never reach.
        if (const QString dossier = qEnvironmentVariable("ZELVAN_CAPTURES"); !dossier.isEmpty())
            fenetre->grab().save(dossier + QStringLiteral("/cloture-etroite-%1.png").arg(largeur));
    }
    // Returns to the wide layout, so the last capture shows the full review and not the narrow one
    // the loop ended on.
    fenetre->resize(1024, 768);
    laisserTourner(50);
    capturer(fenetre.get(), QStringLiteral("cloture-revue"));
}

} // namespace zelvan::test

namespace zelvan::test {

// A review of many anomalies: the list words and measures them a page at a time, as its view
// is scrolled to the end, and every one is reached in its order.
TEST(AnomaliesClotureModele, LesAnomaliesSontAtteintesPageAPage) {
    // Lines and anomalies are built by hand, so the model is tested without a database or a page.
    QList<LigneClotureInventaire> lignes;
    QList<AnomalieClotureInventaire> anomalies;
    // 120 entries are more than one page holds, so reaching the last one requires further fetches.
    for (qint64 i = 1; i <= 120; ++i) {
        LigneClotureInventaire l;
        l.produitId = i;
        l.produitNom = QStringLiteral("Article %1").arg(i);
        lignes << l;
        AnomalieClotureInventaire a;
        a.code = AnomalieClotureInventaire::codeProduitInactif();
        // The anomaly carries only a code and a product id; the name in its title comes from the
        // line with the same id.
        a.produitId = i;
        anomalies << a;
    }
    AnomaliesClotureModele modele;
    modele.remplacer(anomalies, lignes);
    EXPECT_EQ(modele.total(), 120);
    // Only the first page is exposed at the start, while the total already counts every anomaly.
    EXPECT_EQ(modele.rowCount(), AnomaliesClotureModele::parPage);
    // The empty braces stand for the invalid root index, as the model is a flat list. The loop
    // ends when the model says nothing is left to fetch.
    while (modele.canFetchMore({}))
        modele.fetchMore({});
    ASSERT_EQ(modele.rowCount(), 120);
    EXPECT_EQ(modele.contenu(0).titre, QStringLiteral("Le produit Article 1 est inactif."));
    EXPECT_EQ(modele.contenu(119).titre, QStringLiteral("Le produit Article 120 est inactif."));

    // Scrolled to its end, a shown list asks for the next page by itself.
    modele.remplacer(anomalies, lignes);
    // Declared after the model, so it is destroyed first and does not outlive the model it
    // displays.
    ModelCardListView vue(330);
    vue.setModele(&modele);
    // Much too short for a page of cards, so there is something to scroll.
    vue.resize(330, 424);
    vue.afficherElements();
    vue.show();
    // The layout must run first: until then the scroll bar's maximum is not known, and moving to
    // it could leave the list at the top.
    QCoreApplication::processEvents();
    QScrollBar* barre = vue.vueListe()->verticalScrollBar();
    barre->setValue(barre->maximum());
    QCoreApplication::processEvents();
    // Only growth is required, not a precise count, since how many pages are fetched depends on
    // the view.
    EXPECT_GT(modele.rowCount(), AnomaliesClotureModele::parPage);
}

} // namespace zelvan::test
