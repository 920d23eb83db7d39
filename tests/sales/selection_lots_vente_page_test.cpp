/*
 * Exercises the page where a seller spreads the quantity of a sale line over the lots of a
 * product. The tests without a fixture call the page's static functions on tables of values:
 * number text, entry parsing and the urgency check. The others insert products and lots by SQL,
 * open the page through the navigator, wait for loading to end, then type in the entries and press
 * the button. What the page hands back on closing is caught in resultat, so an empty resultat
 * means the page has not closed yet. Expiry dates in the database are counted from the current
 * day, which keeps the page tests valid whenever they run.
 */
#include "catalogue/produit.h"
#include "sales/ui/selection_lots_vente_page.h"
#include "stock/lot.h"
#include "stock/lot_consomme.h"
#include "support/pages_de_test.h"
#include "ui/feedback/choice_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/navigator.h"
#include "ui/theme/styled_label.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <map>

using namespace zelvan;

namespace {

// The second right is the one that shows purchase prices on the cards; LotCards later publishes
// ventes.creer alone to see the price label disappear.
const QStringList kCaissier{QStringLiteral("ventes.creer"), QStringLiteral("finances.prix_achat")};

// A cashier of enterprise 1 / establishment 1, the test window, and helpers to put products
// and lots in the database.
class SelectionLotsTest : public ::testing::Test, public test::FenetreDeTest {
protected:
    // The services member is declared before racine and so is built first, which lets the
    // reference be bound here.
    SelectionLotsTest() : racine(services.racine()) {
        // A message stays up for a minute, so a slow run can still read the refusal in the bar
        // through barre().
        MessageBar::setDisplayDurationMs(60000);
        // Most expected texts are French, so the language is set and not inherited from the
        // environment.
        racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
        test::publierDroits(kCaissier);
    }
    ~SelectionLotsTest() override {
        // The window goes first, in the destructor body, while the services its pages were built
        // with still exist; the members are destroyed after this body ends.
        fermer();
        racine.securite().session().setValue(std::nullopt);
    }

    // The row has 50 units in stock (100 half units) and lot tracking on. The returned object
    // carries just the name, the tracking flag and the id; its prices and stock keep their
    // defaults.
    Produit produit(const QString& nom) {
        Produit p;
        p.nom = nom;
        p.suiviLots = true;
        p.id = racine.database().database()->rawInsert(
            QStringLiteral(
                "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, suiviLots, "
                "entrepriseId, etablissementId) VALUES (?, 'Pharmacie', 100, 500, 50, 100, 1, 1, 1)"),
            {nom});
        return p;
    }
    // `peremption`: days from today, or none; `entree`: the entry day.
    qint64 lot(qint64 produitId, const QString& numero, double quantite, std::optional<int> peremption,
               const QString& entree = QStringLiteral("2026-01-05T08:00:00.000"), double prixAchat = 250) {
        // The sync id joins the lot number and the product id, so different products can each have
        // a lot "A". The doubled quantity is rounded to a whole number: 1.5 is stored with 3
        // beside it. Without an expiry a null QVariant is bound, which stores NULL. The entry day
        // also serves as creation and modification date. The default price of 250 differs from the
        // product's 100, so a card showing 250 took it from the lot.
        return racine.database().database()->rawInsert(
            QStringLiteral(
                "INSERT INTO lots (syncId, produitId, numeroLot, quantiteDisponible, quantiteDisponibleX2, "
                "dateEntree, datePeremption, prixAchat, statut, dateCreation, dateModification, "
                "entrepriseId, etablissementId) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'actif', ?, ?, 1, 1)"),
            {QStringLiteral("batch-") + numero + QString::number(produitId), produitId, numero, quantite,
             qRound64(quantite * 2), entree,
             peremption ? QVariant(QDate::currentDate().addDays(*peremption).toString(Qt::ISODate))
                        : QVariant(),
             prixAchat, entree, entree});
    }

    // Pushes the page and returns it once it has left the loading state, whether it ended with the
    // lots or with an error; callers check which. The callback fills resultat when the page
    // closes, including when it closes without a choice.
    SelectionLotsVentePage* ouvrir(const Produit& p, double quantite,
                                   const QList<LotConsomme>& initiaux = {}) {
        auto* page = new SelectionLotsVentePage(p, quantite, initiaux, racine.stock().lots(),
                                                racine.securite().contexteSecurite(), racine.horloge());
        navigateur->push(page, [this](const QVariant& r) { resultat = r; });
        // An expectation and not an assertion, since the function must return a page: a load that
        // does not end is reported here and the caller goes on.
        EXPECT_TRUE(
            test::attendre([page] { return page->etat() != SelectionLotsVentePage::Etat::Chargement; }));
        return page;
    }
    // Searches the lots as the page lists them, so it also shows that the lot is on the page. An
    // unknown number records a failure and gives 0, and the test continues.
    qint64 idLot(SelectionLotsVentePage* page, const QString& numero) {
        for (const Lot& l : page->lots()) {
            if (l.numeroLot == numero) {
                return *l.id;
            }
        }
        ADD_FAILURE() << "no lot " << numero.toStdString();
        return 0;
    }
    // The dialog is a window of its own and not a child of the page, hence the search through the
    // top-level widgets. Hidden ones are passed over, so a dialog that is closed but not yet
    // deleted counts as gone. Returns null when no question is being asked.
    static ChoiceDialog* dialogueUrgence() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<ChoiceDialog*>(w);
                d && d->isVisible() && d->objectName() == "lots-urgency-dialog") {
                return d;
            }
        }
        return nullptr;
    }
    // The texts of the labels named `nom` inside the card of lot `id`.
    static QString texte(SelectionLotsVentePage* page, qint64 id, const char* nom) {
        // A missing card, a missing label and an empty label give the same empty text. A test that
        // must prove a label is absent has to call findChild itself.
        Card* carte = page->carte(id);
        if (!carte) {
            return {};
        }
        auto* l = carte->findChild<QLabel*>(QString::fromLatin1(nom));
        return l ? l->text() : QString();
    }

    // Must stay above racine, which refers into it: members are built in declaration order and
    // destroyed in reverse.
    test::ServicesDeTest services;
    ApplicationServices& racine;
};

// One lot of a table case: its number, its quantity in units, and its expiry in days from today,
// with no value for an undated lot.
struct LotDeCas {
    const char* numero;
    double quantite;
    std::optional<int> peremption;
};

} // namespace

TEST(SelectionLotsVenteRegles, NumberTextsAndEntries) {
    // Whole values have no decimals and the others have two. 12.125 is exact in binary, so it is a
    // true tie, and it goes up to 12.13.
    const struct {
        double valeur;
        const char* texte;
    } nombres[] = {{3, "3"}, {0, "0"}, {1.5, "1.50"}, {0.25, "0.25"}, {12.125, "12.13"}};
    for (const auto& c : nombres) {
        EXPECT_EQ(SelectionLotsVentePage::texteNombre(c.valeur), QString::fromLatin1(c.texte)) << c.valeur;
    }
    // Comma and point both separate decimals and outer spaces are ignored. Text that is not a
    // single number, such as "1,5,0" with its two separators, reads as 0 and raises no error.
    const struct {
        const char* texte;
        double valeur;
    } entrees[] = {{" 1,5 ", 1.5}, {"1.5", 1.5}, {"2", 2},     {"", 0},
                   {"  ", 0},      {"abc", 0},   {"1.5.2", 0}, {"1,5,0", 0}};
    for (const auto& c : entrees) {
        EXPECT_DOUBLE_EQ(SelectionLotsVentePage::lireEntree(QString::fromLatin1(c.texte)), c.valeur)
            << c.texte;
    }
}

// The urgency check: the selectable lots ordered dated first by expiry, then undated by
// entry date, ties by id; a lot that keeps some quantity while a later one is taken is
// reported. Lots that are expired or empty take no part.
TEST(SelectionLotsVenteRegles, UrgencyCheck) {
    // A fixed moment handed to the check, so this table does not depend on the day it runs.
    const QDateTime maintenant(QDate(2026, 6, 1), QTime(10, 0));
    // A negative number of days gives a lot already expired at that moment. The entry day, in
    // January 2026, matters for undated lots, which are ranked by it.
    const auto lot = [&](qint64 id, double quantite, std::optional<int> jours, int jourEntree = 1) {
        Lot l;
        l.id = id;
        l.produitId = 1;
        l.numeroLot = QStringLiteral("L%1").arg(id);
        l.quantiteDisponible = quantite;
        if (jours) {
            l.datePeremption = maintenant.addDays(*jours);
        }
        l.dateEntree = QDateTime(QDate(2026, 1, jourEntree), QTime(8, 0));
        return l;
    };
    // In "earliest partly used", lot 1 keeps 4 of its 5 units while 2 are taken from lot 2, so it
    // is reported. In "undated by entry date", lot 2 entered on the 2nd and lot 1 on the 9th, so
    // taking from lot 1 skips lot 2. In "same expiry", lot 4 ranks before lot 7 although it is
    // listed after it. In the tolerance case 2 - 1.9999995 leaves 0.0000005, which counts as used
    // up.
    const struct {
        const char* nom;
        QList<Lot> lots;
        QHash<qint64, double> pris;
        bool signale;
    } cas[] = {
        {"earliest used up, then the next", {lot(1, 2, 5), lot(2, 4, 10)}, {{1, 2}, {2, 1}}, false},
        {"earliest partly used, next taken", {lot(1, 5, 5), lot(2, 4, 10)}, {{1, 1}, {2, 2}}, true},
        {"only the earliest taken", {lot(1, 5, 5), lot(2, 4, 10)}, {{1, 3}}, false},
        {"earliest untouched, later taken", {lot(2, 4, 10), lot(1, 5, 5)}, {{2, 3}}, true},
        {"dated before undated", {lot(1, 3, std::nullopt), lot(2, 3, 30)}, {{1, 1}}, true},
        {"undated by entry date", {lot(1, 3, std::nullopt, 9), lot(2, 3, std::nullopt, 2)}, {{1, 1}}, true},
        {"undated, oldest entry used",
         {lot(1, 3, std::nullopt, 9), lot(2, 3, std::nullopt, 2)},
         {{2, 1}},
         false},
        {"same expiry, lower id first", {lot(7, 3, 5), lot(4, 3, 5)}, {{7, 1}}, true},
        {"expired lot left aside", {lot(1, 5, -2), lot(2, 4, 10)}, {{2, 2}}, false},
        {"empty lot left aside", {lot(1, 0, 1), lot(2, 4, 10)}, {{2, 2}}, false},
        {"nothing selectable", {lot(1, 5, -1)}, {{1, 1}}, false},
        {"within the tolerance", {lot(1, 2, 5), lot(2, 4, 10)}, {{1, 1.9999995}, {2, 1}}, false},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(SelectionLotsVentePage::lotPlusUrgentIgnore(c.lots, c.pris, maintenant), c.signale)
            << c.nom;
    }
}

// The selections a cashier makes, one table: the summary's remainder, its colour, the
// button, and what validating does (allocations returned in list order, the urgency
// question, or the invalid-selection refusal).
TEST_F(SelectionLotsTest, SelectionsAndTheirValidation) {
    // What pressing the button leads to: the page closes with allocations, the urgency question
    // opens, the message bar refuses the selection, or nothing happens because the button is
    // disabled.
    enum class Issue { Retour, Question, Refus, Rien };
    // The allocations are filled for Retour cases and lotRefuse for the Refus case. In "above what
    // the lot holds", 4 typed on a lot of 3 matches the 4 requested, so the button is enabled and
    // the excess is caught on validation. In "allocation exceeded", 2 + 1 against 2.5 gives the
    // 0.50 of the message, and the button stays off.
    const struct {
        const char* nom;
        QList<LotDeCas> lots;
        double demande;
        std::map<QString, QString> saisies;
        const char* reste;
        bool complet;
        Issue issue;
        QList<std::pair<QString, double>> allocations;
        const char* lotRefuse;
    } cas[] = {
        {"earliest holds exactly 2",
         {{"A", 2, 5}, {"B", 4, 10}},
         3,
         {{"A", "2"}, {"B", "1"}},
         "Reste à attribuer : 0",
         true,
         Issue::Retour,
         {{"A", 2}, {"B", 1}},
         ""},
        {"earliest partly used",
         {{"A", 5, 5}, {"B", 4, 10}},
         3,
         {{"A", "1"}, {"B", "2"}},
         "Reste à attribuer : 0",
         true,
         Issue::Question,
         {},
         ""},
        {"comma and point read alike",
         {{"A", 1.5, 5}, {"B", 5, 10}},
         3,
         {{"A", "1,5"}, {"B", "1.5"}},
         "Reste à attribuer : 0",
         true,
         Issue::Retour,
         {{"A", 1.5}, {"B", 1.5}},
         ""},
        {"above what the lot holds",
         {{"A", 3, 5}},
         4,
         {{"A", "4"}},
         "Reste à attribuer : 0",
         true,
         Issue::Refus,
         {},
         "A"},
        {"still to allocate",
         {{"A", 3, 5}},
         2.5,
         {{"A", "1"}},
         "Reste à attribuer : 1.50",
         false,
         Issue::Rien,
         {},
         ""},
        {"allocation exceeded",
         {{"A", 3, 5}, {"B", 3, 9}},
         2.5,
         {{"A", "2"}, {"B", "1"}},
         "La quantité attribuée dépasse la quantité demandée : 0.50.",
         false,
         Issue::Rien,
         {},
         ""},
        {"expiring today is selectable",
         {{"A", 3, 0}},
         2,
         {{"A", "2"}},
         "Reste à attribuer : 0",
         true,
         Issue::Retour,
         {{"A", 2}},
         ""},
    };
    int n = 0;
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // A new product per case: the lots of earlier cases stay in the database, and under a
        // shared product they would be listed too, with the same numbers.
        Produit p = produit(QStringLiteral("Produit %1").arg(++n));
        for (const LotDeCas& l : c.lots) {
            lot(*p.id, QString::fromLatin1(l.numero), l.quantite, l.peremption);
        }
        // Closing the previous page left a value here, even when it was popped without a choice.
        // Without this reset the checks for an empty result would fail on that leftover.
        resultat.reset();
        SelectionLotsVentePage* page = ouvrir(p, c.demande);
        ASSERT_EQ(page->etat(), SelectionLotsVentePage::Etat::Lots);
        // The summary and the button are read right after the typing, with no event processing in
        // between, so the page has to recompute as the text changes.
        for (const auto& [numero, saisie] : c.saisies) {
            page->champ(idLot(page, numero))->lineEdit()->setText(saisie);
        }
        EXPECT_EQ(page->ligneReste()->text(), QString::fromUtf8(c.reste));
        // Green when the total matches the request, orange when it is below or above.
        EXPECT_EQ(page->ligneReste()->couleur(),
                  c.complet ? QColor(0x2E, 0x7D, 0x32) : QColor(0xEF, 0x6C, 0x00));
        EXPECT_EQ(page->bouton()->isEnabled(), c.complet);
        // Clicked in every case: on a disabled button the click has no effect, which is what the
        // Rien cases rely on.
        page->bouton()->click();
        QCoreApplication::processEvents();
        switch (c.issue) {
        case Issue::Retour: {
            ASSERT_TRUE(resultat.has_value());
            // The result travels as a QVariant; allocations() turns it back into a list, or gives
            // no value when the page closed without a choice.
            const auto choix = SelectionLotsVentePage::allocations(*resultat);
            ASSERT_TRUE(choix.has_value());
            QList<std::pair<QString, double>> obtenu;
            for (const LotConsomme& l : *choix) {
                obtenu << std::pair{l.numeroLot, l.quantite};
                EXPECT_EQ(l.lotId, idLot(page, l.numeroLot));
            }
            // Compares the order as well as the content: the allocations follow the list of lots.
            EXPECT_EQ(obtenu, c.allocations);
            EXPECT_EQ(dialogueUrgence(), nullptr);
            break;
        }
        case Issue::Question: {
            ChoiceDialog* d = dialogueUrgence();
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->labelTitre()->text(), QStringLiteral("Confirmer cette sélection ?"));
            EXPECT_EQ(d->labelMessage()->text(),
                      QStringLiteral("Un lot plus ancien expire avant le lot sélectionné."));
            EXPECT_FALSE(resultat.has_value());
            // Dismissing the question without pressing either of its buttons counts as not
            // confirming, so nothing is returned and the page must be closed by the test.
            d->reject();
            QCoreApplication::processEvents();
            EXPECT_FALSE(resultat.has_value());
            navigateur->pop();
            break;
        }
        case Issue::Refus:
            EXPECT_FALSE(resultat.has_value());
            // The message names the first problem by lot number, and the page stays open so that
            // the entry can be corrected.
            EXPECT_EQ(barre(), QStringLiteral("Sélection de lots invalide : ") +
                                   QString::fromLatin1(c.lotRefuse) + QStringLiteral("."));
            EXPECT_EQ(navigateur->current(), page);
            navigateur->pop();
            break;
        case Issue::Rien:
            EXPECT_FALSE(resultat.has_value());
            EXPECT_EQ(navigateur->current(), page);
            navigateur->pop();
            break;
        }
        // Lets the closing of this page run to its end before the next case clears resultat and
        // opens another.
        QCoreApplication::processEvents();
    }
}

// The urgency question: "Vérifier" keeps the page and returns nothing; "Confirmer" closes
// it with the allocations.
TEST_F(SelectionLotsTest, UrgencyQuestionReviewThenConfirm) {
    Produit p = produit(QStringLiteral("Amoxicilline"));
    const qint64 a = lot(*p.id, QStringLiteral("A"), 5, 5);
    const qint64 b = lot(*p.id, QStringLiteral("B"), 4, 10);
    // Of the 3 units requested, 1 will come from A, which expires in 5 days and keeps 4, and 2
    // from B, which expires in 10: the situation that calls for the question.
    SelectionLotsVentePage* page = ouvrir(p, 3);
    page->champ(a)->lineEdit()->setText(QStringLiteral("1"));
    page->champ(b)->lineEdit()->setText(QStringLiteral("2"));
    page->bouton()->click();
    ChoiceDialog* d = dialogueUrgence();
    ASSERT_NE(d, nullptr);
    auto* verifier = d->findChild<ZelvanButton*>(QStringLiteral("lots-urgency-review"));
    ASSERT_NE(verifier, nullptr);
    EXPECT_EQ(verifier->text(), QStringLiteral("Vérifier"));
    verifier->click();
    // Closing goes through the event loop, so the test waits for the dialog to vanish before it
    // checks that the page is still there.
    ASSERT_TRUE(test::attendre([] { return dialogueUrgence() == nullptr; }));
    EXPECT_FALSE(resultat.has_value());
    EXPECT_EQ(navigateur->current(), page);

    // The entries are unchanged, so the same click asks again: the earlier answer is not
    // remembered.
    page->bouton()->click();
    d = dialogueUrgence();
    ASSERT_NE(d, nullptr);
    auto* confirmer = d->findChild<ZelvanButton*>(QStringLiteral("lots-urgency-confirm"));
    ASSERT_NE(confirmer, nullptr);
    EXPECT_EQ(confirmer->text(), QStringLiteral("Confirmer"));
    // A picture of the dialog is saved when the variable names a folder; otherwise this block is
    // skipped and the test runs the same.
    if (const QString dossier = qEnvironmentVariable("ZELVAN_CAPTURES"); !dossier.isEmpty()) {
        QDir().mkpath(dossier);
        d->grab().save(dossier + QStringLiteral("/selection-lots-urgence-dialogue.png"));
    }
    confirmer->click();
    ASSERT_TRUE(test::attendre([this] { return resultat.has_value(); }));
    const auto choix = SelectionLotsVentePage::allocations(*resultat);
    ASSERT_TRUE(choix.has_value());
    ASSERT_EQ(choix->size(), 2);
    // The expected date is copied from the actual value, so this comparison covers the lot id, the
    // quantity and the number. The date is checked by itself on the next line, as a day without a
    // time.
    EXPECT_EQ(choix->at(0), (LotConsomme{a, 1, QStringLiteral("A"), choix->at(0).datePeremption}));
    EXPECT_EQ(choix->at(0).datePeremption->date(), QDate::currentDate().addDays(5));
    EXPECT_EQ(choix->at(1).lotId, b);
}

// What a lot card shows: the expiry date and the delay, the status label of a lot that
// cannot be taken (greyed, entry disabled), the purchase price for whom may see it.
TEST_F(SelectionLotsTest, LotCards) {
    // Five lots cover the situations a card can show here: expiring today, expired, empty but not
    // expired, undated, and expiring later.
    Produit p = produit(QStringLiteral("Paracétamol 500 mg"));
    const qint64 aujourdhui = lot(*p.id, QStringLiteral("AUJ"), 3, 0);
    const qint64 expire = lot(*p.id, QStringLiteral("EXP"), 4, -3);
    const qint64 vide = lot(*p.id, QStringLiteral("VIDE"), 0, 20);
    const qint64 sansDate = lot(*p.id, QStringLiteral("SD"), 6, std::nullopt);
    const qint64 loin = lot(*p.id, QStringLiteral("LOIN"), 2, 12);
    SelectionLotsVentePage* page = ouvrir(p, 3);
    // The requested quantity is written with a decimal, "3.0", while the two totals below use the
    // shorter form, "0" and "3".
    EXPECT_EQ(page->ligneDemandee()->text(), QStringLiteral("Quantité demandée : 3.0"));
    EXPECT_EQ(page->ligneSelectionnee()->text(), QStringLiteral("Quantité sélectionnée : 0"));
    EXPECT_EQ(page->ligneReste()->text(), QStringLiteral("Reste à attribuer : 3"));

    // An empty status is expected on the lots that can be taken. The one expiring today is still
    // among them, and the empty lot is blocked although its date is 20 days ahead.
    const struct {
        qint64 id;
        const char* statut;
        QString peremption;
        const char* delai;
        bool saisissable;
    } cas[] = {
        {aujourdhui, "", QDate::currentDate().toString("dd/MM/yyyy"), "Expire aujourd’hui", true},
        {expire, "Expirés", QDate::currentDate().addDays(-3).toString("dd/MM/yyyy"),
         "Expiré depuis 3 jour(s)", false},
        {vide, "Épuisés", QDate::currentDate().addDays(20).toString("dd/MM/yyyy"), "Expire dans 20 jour(s)",
         false},
        {sansDate, "", QStringLiteral("Non renseignée"), "Sans date d’expiration", true},
        {loin, "", QDate::currentDate().addDays(12).toString("dd/MM/yyyy"), "Expire dans 12 jour(s)", true},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(texte(page, c.id, "lot-status"), QString::fromUtf8(c.statut)) << c.id;
        EXPECT_EQ(texte(page, c.id, "lot-expiry"), QStringLiteral("Péremption : ") + c.peremption) << c.id;
        EXPECT_EQ(texte(page, c.id, "lot-delay"), QString::fromUtf8(c.delai)) << c.id;
        EXPECT_EQ(texte(page, c.id, "lot-purchase-price"), QStringLiteral("Prix achat : 250 FCFA")) << c.id;
        // An assertion, because the lines below dereference the entry; an unusable lot still has
        // one, but disabled.
        ASSERT_NE(page->champ(c.id), nullptr);
        EXPECT_EQ(page->champ(c.id)->isEnabled(), c.saisissable) << c.id;
        EXPECT_EQ(page->champ(c.id)->libelle(), QStringLiteral("Quantité à prélever"));
    }
    EXPECT_EQ(texte(page, loin, "lot-available"), QStringLiteral("Disponible : 2"));
    // The list keeps the service's order: dated lots by expiry, then the undated one.
    QStringList ordre;
    for (const Lot& l : page->lots()) {
        ordre << l.numeroLot;
    }
    // Expired and empty lots stay in the list at the place their date gives them: -3, 0, 12 and 20
    // days, then no date.
    EXPECT_EQ(ordre, (QStringList{"EXP", "AUJ", "LOIN", "VIDE", "SD"}));

    // Asking for 4 from a lot of 2 puts the limit in the error as soon as it is typed; going back
    // to exactly 2 clears it, so the limit itself is allowed.
    page->champ(loin)->lineEdit()->setText(QStringLiteral("4"));
    EXPECT_EQ(page->champ(loin)->erreur(), QStringLiteral("Maximum : 2"));
    page->champ(loin)->lineEdit()->setText(QStringLiteral("2"));
    EXPECT_TRUE(page->champ(loin)->erreur().isEmpty());
    EXPECT_EQ(page->ligneSelectionnee()->text(), QStringLiteral("Quantité sélectionnée : 2"));
    test::verifierNomsAccessibles(page);
    test::capturer(fenetre.get(), QStringLiteral("selection-lots"));

    // Leaving without validating still runs the callback, so resultat holds a value, but no
    // allocations can be read from it.
    navigateur->pop();
    QCoreApplication::processEvents();
    ASSERT_TRUE(resultat.has_value());
    EXPECT_FALSE(SelectionLotsVentePage::allocations(*resultat).has_value()) << "going back returns nothing";

    // The price right is withdrawn before a second page is opened on the same lots. The label is
    // then searched for directly, because texte() would give the same empty text for a blank label
    // as for an absent one.
    test::publierDroits({QStringLiteral("ventes.creer")});
    SelectionLotsVentePage* sansPrix = ouvrir(p, 1);
    EXPECT_EQ(sansPrix->carte(loin)->findChild<QLabel*>(QStringLiteral("lot-purchase-price")), nullptr);
}

// An entry that is not a whole number of half units shows its error and keeps the
// validation off, even when the total matches; halves are accepted.
TEST_F(SelectionLotsTest, EntriesOffTheHalfUnitGridAreRefused) {
    Produit p = produit(QStringLiteral("Compresses"));
    // The earlier lot holds just half a unit: taking it whole raises no urgency question.
    const qint64 a = lot(*p.id, QStringLiteral("A"), 0.5, 5);
    const qint64 b = lot(*p.id, QStringLiteral("B"), 5, 10);
    // The request is 1, and 0.3 + 0.7 reaches it, so the total cannot be what blocks the
    // validation: doubled, the entries give 0.6 and 1.4, which are not whole.
    SelectionLotsVentePage* page = ouvrir(p, 1);
    page->champ(a)->lineEdit()->setText(QStringLiteral("0,3"));
    page->champ(b)->lineEdit()->setText(QStringLiteral("0.7"));
    for (const qint64 id : {a, b}) {
        EXPECT_EQ(page->champ(id)->erreur(), QStringLiteral("Saisissez un multiple de 0,5.")) << id;
    }
    EXPECT_FALSE(page->selectionComplete());
    EXPECT_FALSE(page->bouton()->isEnabled());
    // Called directly to get past the disabled button: valider() must return nothing on its own
    // account as well.
    page->valider();
    EXPECT_FALSE(resultat.has_value());

    // The error on display follows the language, with nothing typed again. French is restored
    // afterwards for the rest of the test.
    racine.core().reglages().languageNotifier().setValue(QStringLiteral("en"));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->champ(a)->erreur(), QStringLiteral("Enter a multiple of 0.5."));
    racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
    QCoreApplication::processEvents();

    // Half a unit from each lot makes 1 and empties A, so the page closes straight away and asks
    // nothing.
    page->champ(a)->lineEdit()->setText(QStringLiteral("0,5"));
    page->champ(b)->lineEdit()->setText(QStringLiteral("0,5"));
    EXPECT_TRUE(page->champ(a)->erreur().isEmpty());
    ASSERT_TRUE(page->bouton()->isEnabled());
    page->bouton()->click();
    ASSERT_TRUE(test::attendre([this] { return resultat.has_value(); }));
    const auto choix = SelectionLotsVentePage::allocations(*resultat);
    ASSERT_TRUE(choix.has_value());
    ASSERT_EQ(choix->size(), 2);
    EXPECT_DOUBLE_EQ(choix->at(0).quantite, 0.5);
    EXPECT_DOUBLE_EQ(choix->at(1).quantite, 0.5);
}

// The line's earlier choice fills the entries; an entry kept on a lot that has since
// expired shows disabled with its quantity, counts in the total and stops the validation
// on that lot. A lot of the earlier choice that is no longer listed is dropped.
TEST_F(SelectionLotsTest, EarlierChoiceOnAnExpiredLot) {
    Produit p = produit(QStringLiteral("Sirop"));
    const qint64 expire = lot(*p.id, QStringLiteral("EXP"), 4, -1);
    const qint64 bon = lot(*p.id, QStringLiteral("BON"), 5, 30);
    // The request is 3, and the two listed lots supply 1.5 each. The id 999999 belongs to no lot
    // of the product; if its 2 units were kept, the total would be 5 and the button would be off.
    SelectionLotsVentePage* page = ouvrir(p, 3,
                                          {LotConsomme{expire, 1.5, QStringLiteral("EXP"), {}},
                                           LotConsomme{bon, 1.5, QStringLiteral("BON"), {}},
                                           LotConsomme{999999, 2, QStringLiteral("GONE"), {}}});
    // The kept quantity is written as in the summaries, with two decimals, and the disabled entry
    // still shows it so the seller can see what is blocking.
    EXPECT_EQ(page->champ(expire)->text(), QStringLiteral("1.50"));
    EXPECT_FALSE(page->champ(expire)->isEnabled());
    EXPECT_EQ(page->champ(bon)->text(), QStringLiteral("1.50"));
    EXPECT_DOUBLE_EQ(page->totalSelectionne(), 3);
    // The total matches, so the button is enabled even though one lot has expired; the refusal
    // comes on the click and names that lot.
    ASSERT_TRUE(page->bouton()->isEnabled());
    page->bouton()->click();
    EXPECT_EQ(barre(), QStringLiteral("Sélection de lots invalide : EXP."));
    EXPECT_FALSE(resultat.has_value());
    EXPECT_EQ(navigateur->current(), page);
}

// The states that replace the list: a product without lots, a product without id, a load
// the service refuses; the button stays disabled in each.
TEST_F(SelectionLotsTest, EmptyAndErrorStates) {
    // The product exists but no lot is inserted for it, which is a successful load with an empty
    // list and not an error.
    Produit sansLot = produit(QStringLiteral("Gants"));
    SelectionLotsVentePage* page = ouvrir(sansLot, 1);
    EXPECT_EQ(page->etat(), SelectionLotsVentePage::Etat::Lots);
    // isVisibleTo asks whether the label would show if the page did, so the answer does not depend
    // on the window being on screen.
    EXPECT_TRUE(page->labelVide()->isVisibleTo(page));
    EXPECT_EQ(page->labelVide()->text(), QStringLiteral("Aucun lot enregistré"));
    EXPECT_FALSE(page->bouton()->isEnabled());
    navigateur->pop();

    // Left without an id, as a product not saved yet would be. The page goes to its error state
    // and has no lots to ask for.
    Produit sansId;
    sansId.nom = QStringLiteral("Fantôme");
    page = ouvrir(sansId, 1);
    EXPECT_EQ(page->etat(), SelectionLotsVentePage::Etat::Erreur);
    EXPECT_EQ(page->labelErreur()->text(), QStringLiteral("Produit invalide"));
    EXPECT_FALSE(page->bouton()->isEnabled());
    navigateur->pop();

    // The product now has a lot, so an empty list can no longer explain the outcome: what stops
    // the load is the missing sales right.
    lot(*sansLot.id, QStringLiteral("L1"), 3, 10);
    test::publierDroits({QStringLiteral("produits.voir")});
    page = ouvrir(sansLot, 1);
    EXPECT_EQ(page->etat(), SelectionLotsVentePage::Etat::Erreur);
    // The fixed sentence, then the refusal's own.
    const QString fixe = QStringLiteral("Impossible de charger les lots disponibles. ");
    // The start of the message is compared and then its length, so the test requires that a reason
    // follows the fixed sentence without tying itself to its wording.
    EXPECT_TRUE(page->labelErreur()->text().startsWith(fixe)) << page->labelErreur()->text().toStdString();
    EXPECT_GT(page->labelErreur()->text().size(), fixe.size());
    EXPECT_FALSE(page->bouton()->isEnabled());
}

// In English the page follows the language in place.
TEST_F(SelectionLotsTest, EnglishTexts) {
    Produit p = produit(QStringLiteral("Bandage"));
    const qint64 l = lot(*p.id, QStringLiteral("B1"), 3, -2);
    // Opened in French and switched afterwards, so the frame, the button, the summary and the card
    // labels must all be rewritten on a page already built.
    SelectionLotsVentePage* page = ouvrir(p, 2.5);
    racine.core().reglages().languageNotifier().setValue(QStringLiteral("en"));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->cadre()->title(), QStringLiteral("Choose batches"));
    EXPECT_EQ(page->bouton()->text(), QStringLiteral("validate allocation"));
    EXPECT_EQ(page->ligneDemandee()->text(), QStringLiteral("requested quantity 2.5"));
    // The lot expired 2 days ago, so its card has both a status and a delay to translate.
    EXPECT_EQ(texte(page, l, "lot-status"), QStringLiteral("Expired"));
    EXPECT_EQ(texte(page, l, "lot-delay"), QStringLiteral("expired days ago 2"));
    EXPECT_EQ(page->champ(l)->libelle(), QStringLiteral("quantity to take"));
    // Back to French, the language the fixture's constructor sets for each test.
    racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
}
