/*
 * Drives the withdrawal, detail and new-lot pages as a user would, filling fields, pressing
 * buttons and answering dialogs, then checks the message bar, the page's result and the database.
 * The fixtures build on LotPagesTest, which provides the navigator, the services behind racine,
 * and the last result in resultat. Reads and writes finish outside the calling code, so a test has
 * to wait with attendre or finirTaches before looking at their outcome. connecter replaces the
 * rights in force and langue changes the language, both while a page may be open. Validation
 * belongs to the page, but missing rights are also refused by the services, and several tests go
 * past the page to show that.
 */
#include "lot_pages_fixture.h"

#include "security/ui/permission_guard.h"
#include "stock/lot_service.h"
#include "stock/perte_stock.h"
#include "stock/perte_stock_service.h"
#include "stock/ui/ajouter_lot_page.h"
#include "stock/ui/ajuster_quantite_lot_dialog.h"
#include "stock/ui/detail_lot_page.h"
#include "stock/ui/retirer_lot_page.h"
#include "support/attente.h"
#include "support/pages_de_test.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/champ_date.h"
#include "ui/forms/champ_multiligne.h"
#include "ui/forms/select_field.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/list_tile_card.h"
#include "ui/lists/status_chip.h"
#include "ui/navigator.h"
#include "ui/theme/styled_label.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace zelvan;
using zelvan::test::attendre;
using zelvan::test::LotPagesTest;

namespace {

// The sentence for a missing right, the same whichever page or action meets it.
const QString kRefus = QStringLiteral("Vous n’avez pas l’autorisation d’effectuer cette action.");

// Joins the text of every label in the dialog, title included, so a test can look for a sentence
// without knowing which label holds it.
QString messageConfirmation(ConfirmationDialog* d) {
    QStringList textes;
    for (QLabel* l : d->findChildren<QLabel*>()) {
        textes << l->text();
    }
    return textes.join(QLatin1Char('\n'));
}

// Starts each test with a lot of 10 units expiring in 20 days and bought at 150 a unit. The
// expected values derive from that price: 2 units make 300.
class RetraitTest : public LotPagesTest {
protected:
    void SetUp() override {
        // The tags in the name matter to the test that reads the label's text format.
        produitId = produit(QStringLiteral("Yaourt <b>nature</b>"), 10);
        lotId = lot(produitId, QStringLiteral("L1"), 10, 20, 150);
    }
    // Reads the lot through the service and dereferences the answer, so the lot must exist and the
    // signed-in user must hold the right to view it.
    RetirerLotPage* ouvrirRetrait() {
        const auto lu = racine.stock().lots().recupererLotParId(lotId);
        return ouvrir(new RetirerLotPage(*lu, racine.stock().pertes(), racine.securite().contexteSecurite()));
    }
    // Fills the two mandatory fields and leaves validation to a later click or a call to valider.
    static void saisir(RetirerLotPage* page, const QString& quantite, const QString& motif) {
        page->champQuantite()->setText(quantite);
        page->champMotif()->setText(motif);
    }
    qint64 produitId = 0;
    qint64 lotId = 0;
};

} // namespace

// The page refuses bad input before it asks for confirmation, so the user isn't asked to confirm
// something that can't be saved.
TEST_F(RetraitTest, ChecksTheQuantityOnThePageBeforeAnyConfirmation) {
    auto* page = ouvrirRetrait();
    verifierNomsAccessibles(page);
    struct Cas {
        QString quantite;
        QString erreur;
    };
    const Cas cas[] = {
        {QStringLiteral("3,0"), {}},
        {QStringLiteral("2,5"), QStringLiteral("La quantité doit être un nombre entier.")},
        {QStringLiteral("abc"), QStringLiteral("Saisissez une quantité strictement positive.")},
        {QStringLiteral("0"), QStringLiteral("Saisissez une quantité strictement positive.")},
        {QStringLiteral("10"), {}},
        {QStringLiteral("11"), QStringLiteral("Quantité supérieure au stock du lot.")},
    };
    // The cases share one page, so an accepted value following a refused one also shows that the
    // old error is cleared: "10" comes right after "0".
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quantite.toStdString());
        saisir(page, c.quantite, QStringLiteral("Casse"));
        QTest::mouseClick(page->bouton(), Qt::LeftButton);
        EXPECT_EQ(page->champQuantite()->erreur(), c.erreur);
        auto* question = dialogue<ConfirmationDialog>(QStringLiteral("withdrawal-confirmation"));
        // The dialog must open exactly when the field has no error; either one without the other
        // is a failure.
        EXPECT_EQ(question != nullptr, c.erreur.isEmpty());
        if (question) {
            // The open dialog has to be closed here, or the next case could find it by name and
            // take it for its own.
            question->reject();
        }
    }
    // The quantity is valid this time, so the blank reason is the one thing left to stop the page.
    // Spaces alone don't count as a reason.
    saisir(page, QStringLiteral("2"), QStringLiteral("   "));
    page->valider();
    EXPECT_EQ(page->champMotif()->erreur(), QStringLiteral("Motif obligatoire."));
    EXPECT_EQ(dialogue<ConfirmationDialog>(QStringLiteral("withdrawal-confirmation")), nullptr);
    // Two cases reached the confirmation and were rejected there, so opening the dialog must not
    // write anything by itself.
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM pertes_stock")), 0);
}

TEST_F(RetraitTest, RecordsUnderTheSignedInUserAndHandsTheLossBack) {
    auto* page = ouvrirRetrait();
    // The product's name is shown as typed, never as markup.
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("withdrawal-product"))->textFormat(), Qt::PlainText);
    // The value is set and the signal is then emitted by hand, so that whatever the page attaches
    // to a user's choice runs as well.
    page->champType()->setValeur(static_cast<int>(TypePerteStock::destruction));
    emit page->champType()->valeurChoisie(static_cast<int>(TypePerteStock::destruction));
    saisir(page, QStringLiteral(" 2 "), QStringLiteral("Emballage percé"));
    page->champDeclarant()->setText(QStringLiteral("Jean"));
    // The value line already shows 2 x 150 = 300 before validation, with the spaces around the 2
    // ignored.
    EXPECT_EQ(page->ligneValeur()->text(), QStringLiteral("Valeur totale de la perte : 300 FCFA"));
    page->valider();
    auto* question = dialogue<ConfirmationDialog>(QStringLiteral("withdrawal-confirmation"));
    ASSERT_NE(question, nullptr);
    capturer(QStringLiteral("retirer-lot-confirmation"), question);
    // The title of the question follows the chosen type of loss, here destruction.
    EXPECT_TRUE(messageConfirmation(question).contains(QStringLiteral("Confirmer la destruction")));
    EXPECT_TRUE(messageConfirmation(question).contains(QStringLiteral("Retirer 2 unité(s) du lot L1 ?")));
    EXPECT_TRUE(messageConfirmation(question).contains(QStringLiteral("Valeur de la perte : 300 FCFA")));
    QTest::mouseClick(question->boutonConfirmer(), Qt::LeftButton);
    // Confirming starts the save, and the result is set once the page has finished with it.
    // Reading it right after the click would be too early.
    ASSERT_TRUE(attendre([&] { return resultat.has_value(); }));
    // The result holds the recorded loss itself, with its database id, which the queries below
    // rely on.
    ASSERT_TRUE(resultat->canConvert<PerteStock>());
    const PerteStock perte = resultat->value<PerteStock>();
    EXPECT_EQ(perte.type, TypePerteStock::destruction);
    EXPECT_EQ(perte.quantite, 2);
    // The recorded user is the one signed in, not the name typed as declarant. That name goes into
    // the observation.
    EXPECT_EQ(
        valeur(QStringLiteral("SELECT utilisateur FROM pertes_stock WHERE id = ?"), {*perte.id}).toString(),
        QStringLiteral("Awa Test"));
    EXPECT_TRUE(valeur(QStringLiteral("SELECT observation FROM pertes_stock WHERE id = ?"), {*perte.id})
                    .toString()
                    .contains(QStringLiteral("Jean")));
    EXPECT_EQ(valeur(QStringLiteral("SELECT quantiteDisponible FROM lots WHERE id = ?"), {lotId}).toDouble(),
              8);
}

// Two finance rights act separately: one shows the unit cost, the other the total value. The card
// that holds them exists as soon as either is granted, and a part that isn't allowed is not
// created, so its accessor gives nullptr.
TEST_F(RetraitTest, FinancePermissionsDecideTheCostCardAndTheValueLine) {
    struct Cas {
        QStringList finances;
        bool carte;
        bool cout;
        bool valeur;
    };
    const Cas cas[] = {
        {{}, false, false, false},
        {{QStringLiteral("finances.prix_achat")}, true, true, false},
        {{QStringLiteral("finances.valeur_stock")}, true, false, true},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.finances.join(QLatin1Char(',')).toStdString());
        // The rights have to be set before the page opens, as the test expects its parts to exist
        // or not right from the start.
        connecter(QStringList{QStringLiteral("lots.voir"), QStringLiteral("pertes.creer")} + c.finances);
        auto* page = ouvrirRetrait();
        EXPECT_EQ(page->carteCout() != nullptr, c.carte);
        EXPECT_EQ(page->ligneCout() != nullptr, c.cout);
        EXPECT_EQ(page->ligneValeur() != nullptr, c.valeur);
        if (page->ligneCout()) {
            EXPECT_EQ(page->ligneCout()->text(), QStringLiteral("Coût unitaire : 150 FCFA"));
        }
        saisir(page, QStringLiteral("1"), QStringLiteral("Casse"));
        page->valider();
        auto* question = dialogue<ConfirmationDialog>(QStringLiteral("withdrawal-confirmation"));
        ASSERT_NE(question, nullptr);
        // The dialog follows the same right as the page's value line; otherwise it would reveal an
        // amount that the page withholds.
        EXPECT_EQ(messageConfirmation(question).contains(QStringLiteral("Valeur de la perte")), c.valeur);
        question->reject();
        // Takes the page off the navigator so that the next case opens under its own rights.
        navigateur->pop();
    }
}

TEST_F(RetraitTest, CancellingLeavesTheFormAndEnglishTitlesTheConfirmation) {
    auto* page = ouvrirRetrait();
    saisir(page, QStringLiteral("3"), QStringLiteral("Périmé"));
    page->valider();
    auto* question = dialogue<ConfirmationDialog>(QStringLiteral("withdrawal-confirmation"));
    ASSERT_NE(question, nullptr);
    // No type was chosen in this test, so the title shows that expiry is the default.
    EXPECT_TRUE(messageConfirmation(question).contains(QStringLiteral("Confirmer la péremption")));
    QTest::mouseClick(question->boutonAnnuler(), Qt::LeftButton);
    // Cancelling has to leave the page out of its saving state with the button enabled, or the
    // kept input couldn't be submitted again.
    EXPECT_FALSE(page->enregistrement());
    EXPECT_TRUE(page->bouton()->isEnabled());
    EXPECT_EQ(page->champQuantite()->text(), QStringLiteral("3"));
    EXPECT_EQ(page->champMotif()->text(), QStringLiteral("Périmé"));
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM pertes_stock")), 0);

    // The language changes under the open page, whose title and field labels must follow without
    // reopening it.
    langue(QStringLiteral("en"));
    EXPECT_EQ(page->findChild<ZelvanModuleScaffold*>()->title(), QStringLiteral("Remove from stock"));
    EXPECT_EQ(page->champDeclarant()->libelle(), QStringLiteral("Reported by (optional)"));
    // Nothing is typed again after the switch, so the 3 units in the English question come from
    // the input kept through the cancellation.
    page->valider();
    question = dialogue<ConfirmationDialog>(QStringLiteral("withdrawal-confirmation"));
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(messageConfirmation(question).contains(QStringLiteral("Confirm expiration")));
    EXPECT_TRUE(messageConfirmation(question).contains(QStringLiteral("Remove 3 unit(s) from batch L1?")));
    question->reject();
    capturer(QStringLiteral("retirer-lot-en"));
}

// The user may view lots but not record losses. The page still opens and asks for confirmation,
// and the refusal arrives when the service is called.
TEST_F(RetraitTest, ARefusalShowsItsMessageAndTheFormBecomesUsableAgain) {
    connecter({QStringLiteral("lots.voir")});
    auto* page = ouvrirRetrait();
    saisir(page, QStringLiteral("1"), QStringLiteral("Casse"));
    page->valider();
    auto* question = dialogue<ConfirmationDialog>(QStringLiteral("withdrawal-confirmation"));
    ASSERT_NE(question, nullptr);
    QTest::mouseClick(question->boutonConfirmer(), Qt::LeftButton);
    // The refusal comes back later, so the test waits for the bar to show text before it checks
    // the form.
    ASSERT_TRUE(attendre([&] { return !barre().isEmpty(); }));
    EXPECT_EQ(barre(), kRefus);
    EXPECT_FALSE(page->enregistrement());
    EXPECT_TRUE(page->champQuantite()->isEnabled());
    EXPECT_FALSE(resultat.has_value());
    // A refusal must not close the page: it stays in front and hands no result back.
    EXPECT_EQ(courante(), page);
}

namespace {

// Opens the detail page by lot id; unlike the withdrawal page, it reads the lot itself.
class DetailTest : public LotPagesTest {
protected:
    // The lot is read on the database worker: the event loop runs until it arrives.
    DetailLotPage* ouvrirDetail(qint64 id) {
        auto* page = ouvrir(new DetailLotPage(id, racine.stock().lots(), racine.stock().pertes(),
                                              racine.securite().contexteSecurite(), racine.horloge()));
        // Loading also ends when the lot is missing or the read is refused, so the same wait
        // serves those tests. It is an EXPECT because the ASSERT macros can't be used in a
        // function that returns a value.
        EXPECT_TRUE(zelvan::test::attendre([page] { return !page->chargement(); }));
        return page;
    }
};

} // namespace

// What the page offers depends on the quantity: an empty lot can be deleted but not withdrawn
// from, and a lot with stock is the reverse. The purchase price row depends on a right instead.
TEST_F(DetailTest, RowsFollowTheQuantityAndThePricePermission) {
    const qint64 p = produit(QStringLiteral("Lait"), 1);
    const qint64 vide = lot(p, QStringLiteral("V0"), 0, 5);
    const qint64 plein = lot(p, QStringLiteral("P1"), 1, std::nullopt, 250);

    auto* page = ouvrirDetail(vide);
    EXPECT_FALSE(page->ligneRetrait()->isEnabled());
    ASSERT_NE(page->ligneSuppression(), nullptr);
    EXPECT_EQ(page->badge()->text(), QStringLiteral("Épuisés"));
    navigateur->pop();

    page = ouvrirDetail(plein);
    EXPECT_TRUE(page->ligneRetrait()->isEnabled());
    EXPECT_EQ(page->ligneSuppression(), nullptr);
    EXPECT_EQ(page->valeurLigne(QStringLiteral("Prix d’achat")), QStringLiteral("250"));
    EXPECT_EQ(page->valeurLigne(QStringLiteral("Date de péremption")), QStringLiteral("Non renseignée"));
    EXPECT_EQ(page->valeurLigne(QStringLiteral("Date d’entrée")), QStringLiteral("05/01/2026"));
    EXPECT_EQ(page->badge()->text(), QStringLiteral("Actif"));
    verifierNomsAccessibles(page);
    capturer(QStringLiteral("detail-lot"));
    langue(QStringLiteral("en"));
    // Rows are looked up by their visible label, so finding the English one shows that the labels
    // were translated, not just the values.
    EXPECT_EQ(page->valeurLigne(QStringLiteral("Expiration date")), QStringLiteral("Not provided"));
    EXPECT_EQ(page->badge()->text(), QStringLiteral("Active"));
    capturer(QStringLiteral("detail-lot-en"));
    // The fixture's language outlives the page, and the checks further down look for French texts.
    langue(QStringLiteral("fr"));
    navigateur->pop();

    connecter({QStringLiteral("lots.voir")});
    page = ouvrirDetail(plein);
    EXPECT_FALSE(page->libellesLignes().contains(QStringLiteral("Prix d’achat")));
    // The price row is removed and not just emptied, which leaves five rows.
    EXPECT_EQ(page->libellesLignes().size(), 5);
    navigateur->pop();

    // A lot whose product row is gone, and a lot that does not exist.
    page = ouvrirDetail(lot(987654, QStringLiteral("X"), 2, 3));
    EXPECT_EQ(page->titreProduit()->text(), QStringLiteral("Produit indisponible"));
    EXPECT_EQ(page->badge()->text(), QStringLiteral("Péremption proche"));
    navigateur->pop();
    // A lot that isn't found still counts as a finished load: the wait ends, and the state text
    // explains it.
    page = ouvrirDetail(424242);
    EXPECT_EQ(page->texteEtat()->text(), QStringLiteral("Lot introuvable."));
}

// Access is blocked in two places: the guard hides the content, and the service refuses the read,
// so the page holds no lot that could be shown.
TEST_F(DetailTest, WithoutTheViewRightTheDetailShowsTheRefusalOnly) {
    const qint64 p = produit(QStringLiteral("Lait"), 3);
    const qint64 id = lot(p, QStringLiteral("G1"), 3, 20);
    connecter({});
    auto* page = ouvrirDetail(id);
    auto* garde = page->findChild<PermissionGuard*>();
    ASSERT_NE(garde, nullptr);
    EXPECT_EQ(garde->permission(), QStringLiteral("lots.voir"));
    EXPECT_FALSE(garde->accesAccorde());
    // The scaffold still exists behind the guard and is merely hidden, which is why it can be
    // found here.
    EXPECT_FALSE(page->findChild<ZelvanModuleScaffold*>()->isVisible());
    EXPECT_FALSE(page->lot().has_value()) << "the service refuses the read as well";
    // The guard has to react to the new rights on the page that is already open, without being
    // opened again.
    connecter({QStringLiteral("lots.voir")});
    EXPECT_TRUE(garde->accesAccorde());
    EXPECT_TRUE(page->findChild<ZelvanModuleScaffold*>()->isVisible());
}

TEST_F(DetailTest, DeletesAnEmptyLotAndRefusesOneWithHistory) {
    const qint64 p = produit(QStringLiteral("Farine"), 0);
    const qint64 avecHistorique = lot(p, QStringLiteral("H1"), 1, 40);
    const qint64 sansHistorique = lot(p, QStringLiteral("S1"), 0, 40);
    // A loss gives the first lot its history, and empties it.
    racine.database().database()->execute(
        QStringLiteral("UPDATE produits SET stock = 1, stockX2 = 2 WHERE id = ?"), {p});
    // The product was created with a stock of 0, so the update above raises it to 1, or 2 half
    // units, to cover lot H1 before its unit is withdrawn. Afterwards both lots are empty and
    // differ in having a history or not.
    racine.stock().pertes().enregistrerRetrait(avecHistorique, 1, TypePerteStock::destruction,
                                               QStringLiteral("Casse"), {}, {});

    auto* page = ouvrirDetail(avecHistorique);
    // Deletion is offered because the lot is empty. Its history comes into play when the service
    // is asked to delete, so the refusal follows the confirmation.
    ASSERT_NE(page->ligneSuppression(), nullptr);
    page->supprimer();
    auto* question = dialogue<ConfirmationDialog>(QStringLiteral("detail-lot-delete-confirmation"));
    ASSERT_NE(question, nullptr);
    capturer(QStringLiteral("detail-lot-suppression"), question);
    QTest::mouseClick(question->boutonConfirmer(), Qt::LeftButton);
    ASSERT_TRUE(zelvan::test::attendre([page] { return !page->occupe(); }));
    EXPECT_EQ(barre(), QStringLiteral("Ce lot possède un historique et doit être conservé épuisé."));
    EXPECT_EQ(courante(), page);
    EXPECT_FALSE(page->occupe());
    // The refused deletion must give the page its actions back.
    EXPECT_TRUE(page->ligneAjustement()->isEnabled());
    navigateur->pop();

    // Clears any result left by the first page, so the wait below can't end on an old value.
    resultat.reset();
    page = ouvrirDetail(sansHistorique);
    page->supprimer();
    question = dialogue<ConfirmationDialog>(QStringLiteral("detail-lot-delete-confirmation"));
    ASSERT_NE(question, nullptr);
    QTest::mouseClick(question->boutonConfirmer(), Qt::LeftButton);
    ASSERT_TRUE(zelvan::test::attendre([&] { return resultat.has_value(); }));
    // A successful deletion closes the page with true, which tells the caller that the lot is
    // gone.
    EXPECT_TRUE(resultat->toBool());
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM lots WHERE id = ?"), {sansHistorique}), 0);
}

// The dialog starts from the stored quantity in an editable form, "2.5", while the row behind it
// shows the formatted "2.50".
TEST_F(DetailTest, QuantityDialogStartsFromTheExactQuantityAndTakesHalfUnits) {
    const qint64 p = produit(QStringLiteral("Huile"), 2.5);
    const qint64 id = lot(p, QStringLiteral("D1"), 2.5, 60);
    auto* page = ouvrirDetail(id);
    EXPECT_EQ(page->valeurLigne(QStringLiteral("Quantité disponible")), QStringLiteral("2.50"));
    // Taken as a baseline, because later checks count the movements added since and not the total.
    const qint64 mouvements = compter(QStringLiteral("SELECT COUNT(*) FROM mouvements_stock"));

    page->ajusterQuantite();
    AjusterQuantiteLotDialog* d = page->dialogueQuantite();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->champQuantite()->text(), QStringLiteral("2.5"));
    capturer(QStringLiteral("detail-lot-ajustement"), d);
    // Negative, off the half-unit grid and empty. The reason is filled in each time, so the
    // quantity alone keeps the dialog open.
    for (const QString& refusee : {QStringLiteral("-1"), QStringLiteral("2.3"), QString()}) {
        d->champQuantite()->setText(refusee);
        d->champMotif()->setText(QStringLiteral("Recomptage"));
        QTest::mouseClick(d->boutonAjuster(), Qt::LeftButton);
        EXPECT_TRUE(d->isVisible()) << refusee.toStdString();
        EXPECT_FALSE(d->champQuantite()->erreur().isEmpty()) << refusee.toStdString();
    }
    // Now the roles are reversed: the quantity is valid and the blank reason has to stop the
    // dialog.
    d->champQuantite()->setText(QStringLiteral("2.5"));
    d->champMotif()->setText(QStringLiteral("  "));
    QTest::mouseClick(d->boutonAjuster(), Qt::LeftButton);
    EXPECT_EQ(d->champMotif()->erreur(), QStringLiteral("Motif obligatoire."));

    // Unchanged: the bar, and nothing written.
    d->champMotif()->setText(QStringLiteral("Recomptage"));
    // Submitting the same 2.5 is treated as a success with the usual message, but adds no stock
    // movement.
    QTest::mouseClick(d->boutonAjuster(), Qt::LeftButton);
    ASSERT_TRUE(zelvan::test::attendre([page] { return !page->occupe(); }));
    EXPECT_EQ(barre(), QStringLiteral("Quantité du lot et stock total ajustés."));
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM mouvements_stock")), mouvements);

    page->ajusterQuantite();
    d = page->dialogueQuantite();
    ASSERT_NE(d, nullptr);
    // A comma is accepted here as well as a point.
    d->champQuantite()->setText(QStringLiteral("4,5"));
    d->champMotif()->setText(QStringLiteral("Recomptage"));
    QTest::mouseClick(d->boutonAjuster(), Qt::LeftButton);
    // Written on the worker, then read again: the row changes once the second answer is in.
    EXPECT_TRUE(zelvan::test::attendre([page] {
        return page->valeurLigne(QStringLiteral("Quantité disponible")) == QStringLiteral("4.50");
    }));
    // The adjustment moves the product's total along with the lot: 2.5 + 2 gives 4.5, stored as 9
    // half units.
    EXPECT_EQ(valeur(QStringLiteral("SELECT stockX2 FROM produits WHERE id = ?"), {p}).toLongLong(), 9);
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM mouvements_stock")), mouvements + 1);

    // Without the adjustment right the refusal says so, and the page stays usable.
    connecter({QStringLiteral("lots.voir")});
    // The dialog opens without the adjustment right too. The service gives the refusal, and the
    // page then stops being busy.
    page->ajusterQuantite();
    d = page->dialogueQuantite();
    ASSERT_NE(d, nullptr);
    d->champQuantite()->setText(QStringLiteral("1"));
    d->champMotif()->setText(QStringLiteral("Recomptage"));
    QTest::mouseClick(d->boutonAjuster(), Qt::LeftButton);
    ASSERT_TRUE(zelvan::test::attendre([page] { return !page->occupe(); }));
    EXPECT_EQ(barre(), kRefus);
}

TEST_F(DetailTest, WithdrawalFromTheDetailRefusesTooMuchThenRecordsADestruction) {
    const qint64 p = produit(QStringLiteral("Jus"), 12);
    const qint64 id = lot(p, QStringLiteral("L1"), 12, 100);
    auto* page = ouvrirDetail(id);
    // Emits the row's own signal, which opens the withdrawal page on top of the detail.
    emit page->ligneRetrait()->active();
    auto* retrait = qobject_cast<RetirerLotPage*>(courante());
    ASSERT_NE(retrait, nullptr);
    capturer(QStringLiteral("retirer-lot"));
    retrait->champQuantite()->setText(QStringLiteral("13"));
    retrait->champMotif()->setText(QStringLiteral("Casse"));
    retrait->valider();
    // One unit more than the 12 in the lot is refused on the page, and the same form is then
    // corrected and submitted.
    EXPECT_EQ(retrait->champQuantite()->erreur(), QStringLiteral("Quantité supérieure au stock du lot."));
    retrait->champQuantite()->setText(QStringLiteral("2"));
    retrait->champType()->setValeur(static_cast<int>(TypePerteStock::destruction));
    emit retrait->champType()->valeurChoisie(static_cast<int>(TypePerteStock::destruction));
    retrait->valider();
    auto* question = dialogue<ConfirmationDialog>(QStringLiteral("withdrawal-confirmation"));
    ASSERT_NE(question, nullptr);
    QTest::mouseClick(question->boutonConfirmer(), Qt::LeftButton);
    // The withdrawal page closes itself after saving. The detail being current again is the sign
    // that the save went through.
    ASSERT_TRUE(attendre([&] { return courante() == page; }));
    // The detail reads the lot again on the worker once the withdrawal has closed.
    zelvan::test::finirTaches();
    EXPECT_EQ(barre(), QStringLiteral("Destruction enregistrée."));
    // 12 less 2, read again from the database: without that second read the row would still show
    // the old quantity.
    EXPECT_EQ(page->valeurLigne(QStringLiteral("Quantité disponible")), QStringLiteral("10"));

    // Leaving the withdrawal page without saving gives no result and no bar.
    MessageBar::of(fenetre.get())->dismiss();
    emit page->ligneRetrait()->active();
    ASSERT_NE(qobject_cast<RetirerLotPage*>(courante()), nullptr);
    navigateur->pop();
    // The bar was dismissed beforehand, so an empty text means that leaving without saving showed
    // nothing new, and not that an old message had faded.
    EXPECT_EQ(barre(), QString());
}

namespace {

class FormulaireTest : public LotPagesTest {
protected:
    // Opening the page loads the products it can offer, and the helper waits for that. Products
    // therefore have to be created before it is called.
    AjouterLotPage* ouvrirFormulaire() {
        auto* page = ouvrir(
            new AjouterLotPage(racine.stock().lots(), racine.catalogue().produits(), racine.horloge()));
        EXPECT_TRUE(zelvan::test::attendre([page] { return !page->chargement(); }));
        return page;
    }
    // Picks the product by id from the loaded list and leaves the dates as the page set them.
    static void remplir(AjouterLotPage* page, qint64 produitId, const QString& numero,
                        const QString& quantite, const QString& prix) {
        page->choisirProduit(produitId);
        page->champNumero()->setText(numero);
        page->champQuantite()->setText(quantite);
        page->champPrix()->setText(prix);
    }
};

} // namespace

TEST_F(FormulaireTest, OffersOnlyActiveLotTrackedProducts) {
    // The two flags after the stock are lot tracking and active state. Each product here fails one
    // of them, and either is enough to keep it off the list.
    produit(QStringLiteral("Sans lots"), 0, false);
    produit(QStringLiteral("Inactif"), 0, true, false);
    auto* page = ouvrirFormulaire();
    EXPECT_TRUE(page->produits().isEmpty());
    // isVisibleTo asks whether the card would be shown along with the page, whatever the state of
    // the window around it.
    EXPECT_TRUE(page->carteAucunProduit()->isVisibleTo(page));
    EXPECT_FALSE(page->champProduit()->isEnabled());
    // Without a product to choose there is nothing to save, so the button is disabled as well as
    // the list.
    EXPECT_FALSE(page->bouton()->isEnabled());
    capturer(QStringLiteral("ajouter-lot-aucun-produit"));
    navigateur->pop();

    const qint64 suivi = produit(QStringLiteral("Suivi"), 0);
    // The page is opened again after the product is added, so that it loads a fresh list.
    page = ouvrirFormulaire();
    ASSERT_EQ(page->produits().size(), 1);
    EXPECT_EQ(page->produits().first().id, suivi);
    EXPECT_FALSE(page->carteAucunProduit()->isVisibleTo(page));
    EXPECT_TRUE(page->bouton()->isEnabled());
    verifierNomsAccessibles(page);
    capturer(QStringLiteral("ajouter-lot"));
}

TEST_F(FormulaireTest, AFailedProductLoadOffersAWorkingRetry) {
    produit(QStringLiteral("Suivi"), 0);
    // The user may manage lots but not view products, so the page opens and its product list fails
    // to load.
    connecter({QStringLiteral("lots.gerer")});
    auto* page = ouvrirFormulaire();
    ASSERT_TRUE(page->erreurChargement());
    EXPECT_EQ(page->texteErreur()->text(), kRefus);
    EXPECT_TRUE(page->boutonReessayer()->isVisibleTo(page));
    EXPECT_EQ(page->boutonReessayer()->text(), QStringLiteral("Réessayer"));
    capturer(QStringLiteral("ajouter-lot-erreur"));
    // The right is granted while the failed page stays open, so the retry button alone must bring
    // it back to a working state.
    connecter({QStringLiteral("lots.gerer"), QStringLiteral("produits.voir")});
    QTest::mouseClick(page->boutonReessayer(), Qt::LeftButton);
    ASSERT_TRUE(zelvan::test::attendre([page] { return !page->chargement(); }));
    EXPECT_FALSE(page->erreurChargement());
    EXPECT_EQ(page->produits().size(), 1);
}

// A single press reports the four faulty fields together; checking doesn't stop at the first one.
TEST_F(FormulaireTest, FieldChecksShowUnderTheirFieldsAndSaveNothing) {
    produit(QStringLiteral("Suivi"), 0);
    auto* page = ouvrirFormulaire();
    // This page takes whole quantities, so 2.5 is refused here although the adjustment dialog
    // accepts it. The price fails because of the space inside it.
    page->champQuantite()->setText(QStringLiteral("2.5"));
    page->champPrix()->setText(QStringLiteral("1 500"));
    QTest::mouseClick(page->bouton(), Qt::LeftButton);
    EXPECT_EQ(page->champProduit()->erreur(), QStringLiteral("Sélectionnez un produit."));
    EXPECT_EQ(page->champNumero()->erreur(), QStringLiteral("Le numéro du lot est obligatoire."));
    EXPECT_EQ(page->champQuantite()->erreur(),
              QStringLiteral("Saisissez une quantité strictement positive."));
    EXPECT_EQ(page->champPrix()->erreur(), QStringLiteral("Saisissez un prix positif ou nul."));
    EXPECT_FALSE(page->enregistrement());
    capturer(QStringLiteral("ajouter-lot-erreurs"));
    langue(QStringLiteral("en"));
    // Errors already on display are translated too, without another press of the button.
    EXPECT_EQ(page->champPrix()->erreur(), QStringLiteral("Enter a positive price or zero."));
    EXPECT_EQ(page->champNumero()->libelle(), QStringLiteral("Batch number"));
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM lots")), 0);
}

TEST_F(FormulaireTest, DatePickersOpenWhereTheyShouldWithinTheirRange) {
    produit(QStringLiteral("Suivi"), 0);
    auto* page = ouvrirFormulaire();
    // The entry date is read from the page and used as the base below, because the pickers'
    // starting days derive from it.
    const QDate entree = page->dateEntree().date();
    EXPECT_EQ(page->champDate(TypeDate::entree)->texteAffiche(),
              entree.toString(QStringLiteral("dd/MM/yyyy")));
    EXPECT_EQ(page->champDate(TypeDate::peremption)->texteAffiche(), QStringLiteral("Non renseignée"));

    page->choisirDate(TypeDate::peremption);
    ASSERT_NE(page->calendrier(), nullptr);
    // With no expiry date set, the picker opens 30 days after the entry date, not on the entry
    // date itself.
    EXPECT_EQ(page->calendrier()->selectedDate(), entree.addDays(30));
    EXPECT_EQ(page->calendrier()->minimumDate(), QDate(1900, 1, 1));
    EXPECT_EQ(page->calendrier()->maximumDate(), QDate(2200, 1, 1));
    capturer(QStringLiteral("ajouter-lot-date"), page->selecteur());
    page->calendrier()->setSelectedDate(QDate(2027, 3, 5));
    // Accepting is what carries the calendar's day over to the page; selecting a day alone doesn't
    // confirm it.
    page->selecteur()->accept();
    EXPECT_EQ(page->datePeremption(), QDate(2027, 3, 5));
    EXPECT_EQ(page->champDate(TypeDate::peremption)->texteAffiche(), QStringLiteral("05/03/2027"));
    ASSERT_TRUE(page->champDate(TypeDate::peremption)->boutonEffacer()->isVisibleTo(page));
    QTest::mouseClick(page->champDate(TypeDate::peremption)->boutonEffacer(), Qt::LeftButton);
    // Clearing returns the field to having no date, as distinct from some default day.
    EXPECT_EQ(page->datePeremption(), std::nullopt);
    EXPECT_EQ(page->champDate(TypeDate::peremption)->texteAffiche(), QStringLiteral("Non renseignée"));

    // Closing the picker without a day changes nothing; the entry date is never cleared.
    page->choisirDate(TypeDate::fabrication);
    ASSERT_NE(page->calendrier(), nullptr);
    // The manufacturing date has a different starting point from the expiry date: the entry date
    // itself.
    EXPECT_EQ(page->calendrier()->selectedDate(), entree);
    page->selecteur()->reject();
    EXPECT_EQ(page->dateFabrication(), std::nullopt);
    // A lot must have an entry date, so its field offers no clear button, unlike the expiry field
    // once a day is chosen.
    EXPECT_FALSE(page->champDate(TypeDate::entree)->boutonEffacer()->isVisibleTo(page));
}

TEST_F(FormulaireTest, TwoQuickPressesSaveOneLotAndADuplicateKeepsTheForm) {
    const qint64 p = produit(QStringLiteral("Suivi"), 0);
    auto* page = ouvrirFormulaire();
    // The spaces and the decimal comma are meant to be handled by the page: the stored number is
    // "L1" and the stored price 12.5.
    remplir(page, p, QStringLiteral(" L1 "), QStringLiteral(" 12 "), QStringLiteral("12,5"));
    page->setDate(TypeDate::peremption, QDate::currentDate().addDays(90));
    page->enregistrer();
    // The second call comes while the first save is still running and must be ignored. The count
    // of one lot and the stock of 24 below both depend on it.
    page->enregistrer();
    // The save can't have finished yet, because its result is delivered through the event loop,
    // which hasn't run since the calls.
    EXPECT_TRUE(page->enregistrement());
    EXPECT_EQ(page->bouton()->text(), QStringLiteral("Enregistrement…"));
    ASSERT_TRUE(attendre([&] { return resultat.has_value(); }));
    EXPECT_TRUE(resultat->toBool());
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM lots WHERE produitId = ?"), {p}), 1);
    EXPECT_EQ(valeur(QStringLiteral("SELECT numeroLot FROM lots WHERE produitId = ?"), {p}).toString(),
              QStringLiteral("L1"));
    EXPECT_EQ(valeur(QStringLiteral("SELECT prixAchat FROM lots WHERE produitId = ?"), {p}).toDouble(), 12.5);
    // The new lot also raises the product's stock from 0 to 12 units, which is 24 half units.
    EXPECT_EQ(valeur(QStringLiteral("SELECT stockX2 FROM produits WHERE id = ?"), {p}).toLongLong(), 24);

    resultat.reset();
    page = ouvrirFormulaire();
    // The number matches the trimmed one already stored. The quantity and the zero price are
    // valid, so the duplicate is the sole reason for a refusal.
    remplir(page, p, QStringLiteral("L1"), QStringLiteral("3"), QStringLiteral("0"));
    page->enregistrer();
    // A refused save sets no result, so the wait has to watch the saving state instead.
    ASSERT_TRUE(attendre([&] { return !page->enregistrement(); }));
    EXPECT_EQ(barre(), QStringLiteral("Ce numéro de lot existe déjà pour ce produit."));
    EXPECT_EQ(courante(), page);
    EXPECT_EQ(page->champNumero()->text(), QStringLiteral("L1"));
    EXPECT_FALSE(resultat.has_value());

    // A refused permission shows its own sentence.
    connecter({QStringLiteral("produits.voir")});
    // A fresh number rules out the duplicate, so the refusal has to come from the right to manage
    // lots, which was just taken away. The page itself was opened while that right was held.
    page->champNumero()->setText(QStringLiteral("L2"));
    page->enregistrer();
    ASSERT_TRUE(attendre([&] { return !page->enregistrement(); }));
    EXPECT_EQ(barre(), kRefus);
    // Neither refused attempt added a lot: the one from the first save is still alone.
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM lots WHERE produitId = ?"), {p}), 1);
}
