/*
 * Drives the stock movement journal page against a test database: movements are inserted through
 * the movement service, the page is opened, and its counter, list, cards and detail dialog are
 * read back. The page reads asynchronously, so a test that opens it, searches or reloads has to
 * run the event loop until loading ends before it checks the result. The French language and the
 * viewing permission are set before each test, because the expected texts and the rows depend on
 * them. A clock can be passed in where the current day matters.
 */
#include "core/horloge.h"
#include "stock/mouvement_stock_service.h"
#include "stock/ui/mouvements_stock_modele.h"
#include "stock/ui/mouvements_stock_page.h"
#include "support/attente.h"
#include "support/horloge_fixe.h"
#include "support/pages_de_test.h"
#include "ui/feedback/detail_dialog.h"
#include "ui/forms/search_field.h"
#include "ui/forms/select_field.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/theme/styled_label.h"

#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvan;
using zelvan::test::publierDroits;

namespace {

class JournalPage : public ::testing::Test {
protected:
    zelvan::test::ServicesDeTest services;
    // Runs before each test, ahead of any page. The language has to be fixed here because the
    // tests compare full French sentences, and the permission because a page opened without it
    // holds no rows. The id of the inserted product is kept for the movements that noter()
    // attaches to it.
    void SetUp() override {
        services->core().reglages().enregistrerLangue(QStringLiteral("fr"));
        publierDroits({QStringLiteral("mouvements.voir")});
        produitId = services.db().rawInsert(QStringLiteral(
            "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, codeBarres, syncId, "
            "entrepriseId, etablissementId, stockX2) VALUES ('Riz', '', 0, 0, 0, '', 'p-riz', 1, 1, 0)"));
    }

    // Writes one movement for the fixture's product and returns what the service hands back. The
    // stock before is fixed at 0 and the stock after equals the quantity, whatever the direction,
    // so a quantity of 3 gives a card reading "0 → 3" even for an outgoing movement. The creation
    // date stays the same for each row; just the movement date follows the parameter.
    MouvementStock noter(const QString& type, const QString& sens, double quantite,
                         const QString& date = QStringLiteral("2026-03-10T09:30:00.000"),
                         const QString& reference = {}) {
        MouvementStock m;
        m.produitId = produitId;
        m.produitNom = QStringLiteral("Riz");
        m.typeMouvement = type;
        m.sens = sens;
        m.quantite = quantite;
        m.stockAvant = 0;
        m.stockApres = quantite;
        m.dateMouvement = date;
        m.dateCreation = QStringLiteral("2026-03-10T09:30:00.000");
        m.reference = reference;
        // The insert takes the executor of a transaction that is already open, so the helper opens
        // one and passes the inserted movement out through it.
        return services.db().transaction([&](DatabaseExecutor& txn) {
            return services->stock().mouvements().insererMouvementDansTransaction(txn, m);
        });
    }

    std::unique_ptr<MouvementsStockPage> ouvrir() { return ouvrir(services->socle().horloge); }
    // Returns a page whose first read has finished. The clock is a parameter so that a test can
    // decide which day the period filter counts from; without one, the application's own clock is
    // used.
    std::unique_ptr<MouvementsStockPage> ouvrir(Horloge& horloge) {
        auto page = std::make_unique<MouvementsStockPage>(services->stock().mouvements(),
                                                          services->securite().contexteSecurite(), horloge);
        page->resize(1024, 768);
        page->show();
        attendreLecture(page.get());
        return page;
    }

    // The journal reads on the database worker: the event loop runs until it shows what it read.
    static void attendreLecture(MouvementsStockPage* page) {
        // The condition is also true of a page that has not begun to read, so call this after the
        // action that starts the read. ASSERT_TRUE needs a function returning void, and on a
        // timeout it leaves this helper, not the calling test.
        ASSERT_TRUE(zelvan::test::attendre([page] { return !page->chargement(); }));
    }

    qint64 produitId = 0;
};

} // namespace

// Takes one page through four states: no movement at all, two movements, a search that narrows
// them, and the search cleared. The empty list has two different texts, one for a journal without
// movements and one for filters that match nothing, and both are checked.
TEST_F(JournalPage, CounterAndEmptyTexts) {
    auto page = ouvrir();
    EXPECT_EQ(page->compteur()->text(), QStringLiteral("Aucun mouvement"));
    EXPECT_EQ(page->liste()->etat(), ModelCardListView::Etat::Vide);
    EXPECT_EQ(page->liste()->labelVide()->text(),
              QStringLiteral("Aucun mouvement de stock enregistré pour le moment."));

    // Neither the type code nor the reference of this row contains "positif", so the search for
    // that word below can succeed just through the displayed label of the type.
    noter(QStringLiteral("ajustement_entree"), QStringLiteral("entree"), 2,
          QStringLiteral("2026-03-10T09:30:00.000"), QStringLiteral("AJU-17"));
    noter(QStringLiteral("vente"), QStringLiteral("sortie"), 1, QStringLiteral("2026-03-11T09:30:00.000"),
          QStringLiteral("VTE-9"));
    // The page was read before these two rows existed, so it has to be asked to read again.
    page->charger();
    attendreLecture(page.get());
    EXPECT_EQ(page->compteur()->text(), QStringLiteral("2 mouvements"));
    EXPECT_EQ(page->liste()->etat(), ModelCardListView::Etat::Elements);

    // The search runs against the type's label and the reference, whatever the case.
    const struct {
        const char* recherche;
        QString compteur;
        QStringList references;
    } cas[] = {
        {"positif", QStringLiteral("1 mouvement"), {QStringLiteral("AJU-17")}},
        {"vte-9", QStringLiteral("1 mouvement"), {QStringLiteral("VTE-9")}},
        {"introuvable", QStringLiteral("Aucun mouvement"), {}},
    };
    // Each text replaces the previous one, so the cases do not add up. The case that finds nothing
    // has to stay last: the checks after the loop expect an empty list with a filter still in
    // place.
    for (const auto& c : cas) {
        SCOPED_TRACE(c.recherche);
        page->recherche()->setText(QString::fromUtf8(c.recherche));
        attendreLecture(page.get());
        EXPECT_EQ(page->compteur()->text(), c.compteur);
        // The references are compared as well as the counter, so a counter that follows the search
        // while the rows do not would fail.
        QStringList lues;
        for (const MouvementStock& m : page->modele()->mouvements()) {
            lues << m.reference;
        }
        EXPECT_EQ(lues, c.references);
    }
    EXPECT_EQ(page->liste()->labelVide()->text(),
              QStringLiteral("Aucun mouvement ne correspond aux filtres."));
    EXPECT_FALSE(page->boutonEffacer()->isHidden());
    page->boutonEffacer()->click();
    attendreLecture(page.get());
    EXPECT_EQ(page->compteur()->text(), QStringLiteral("2 mouvements"));
    zelvan::test::verifierNomsAccessibles(page.get());
    zelvan::test::capturer(page.get(), QStringLiteral("mouvements_stock"));
}

// Until the worker answers the list shows its loading state and the refresh waits; then the rows.
TEST_F(JournalPage, ShowsItsLoadingStateUntilTheWorkerAnswers) {
    // The page is built here and not through ouvrir(), which waits for the read to finish and
    // would leave no loading state to look at. The checks right after show() have to come before
    // the wait for the same reason.
    noter(QStringLiteral("vente"), QStringLiteral("sortie"), 1);
    MouvementsStockPage page(services->stock().mouvements(), services->securite().contexteSecurite(),
                             services->socle().horloge);
    page.resize(1024, 768);
    page.show();
    EXPECT_TRUE(page.chargement());
    EXPECT_EQ(page.liste()->etat(), ModelCardListView::Etat::Chargement);
    EXPECT_FALSE(page.boutonActualiser()->isEnabled());
    zelvan::test::capturerEnAttente(&page, QStringLiteral("mouvements_stock_chargement"));
    attendreLecture(&page);
    EXPECT_EQ(page.liste()->etat(), ModelCardListView::Etat::Elements);
    EXPECT_EQ(page.modele()->rowCount(), 1);
    EXPECT_TRUE(page.boutonActualiser()->isEnabled());
}

// On a Sunday the week starts on the Monday six days before; the counter counts what the
// database holds for the filters, every page together.
TEST_F(JournalPage, ThisWeekOnASundayAndPagesAsScrolled) {
    // Sunday 8 March at 23:00 is one hour before the week under test begins. The 60 rows that
    // follow fall on Monday 9 March, one per minute from 08:00 to 08:59; the padding turns 7 into
    // "07" to keep the dates well formed.
    noter(QStringLiteral("achat"), QStringLiteral("entree"), 1, QStringLiteral("2026-03-08T23:00:00.000"),
          QStringLiteral("dimanche-avant"));
    for (int i = 0; i < 60; ++i) {
        noter(QStringLiteral("achat"), QStringLiteral("entree"), 1,
              QStringLiteral("2026-03-09T08:%1:00.000").arg(i, 2, 10, QLatin1Char('0')),
              QStringLiteral("L%1").arg(i));
    }
    const QDateTime dimanche(QDate(2026, 3, 15), QTime(12, 0), Qt::LocalTime);
    zelvan::test::HorlogeFixe horloge(dimanche);
    auto page = ouvrir(horloge);
    EXPECT_EQ(page->compteur()->text(), QStringLiteral("61 mouvements"));
    page->filtrePeriode()->setValeur(static_cast<int>(PeriodeMouvement::Semaine));
    // The test emits the choice signal itself after setting the value, in place of a user picking
    // the period.
    emit page->filtrePeriode()->valeurChoisie(static_cast<int>(PeriodeMouvement::Semaine));
    attendreLecture(page.get());
    EXPECT_EQ(page->compteur()->text(), QStringLiteral("60 mouvements"));
    // The counter already says 60 while the model holds one page of rows. A single further load
    // then has to reach 60, so a page size that needs more than one would make the wait below
    // fail.
    EXPECT_EQ(page->modele()->rowCount(), MouvementsStockPage::taillePage);
    page->chargerSuite();
    ASSERT_TRUE(zelvan::test::attendre([&] { return page->modele()->rowCount() == 60; }));
    EXPECT_EQ(page->modele()->rowCount(), 60);
    for (const MouvementStock& m : page->modele()->mouvements()) {
        EXPECT_NE(m.reference, QStringLiteral("dimanche-avant"));
    }
}

// What a card says, for the cases whose words or colours differ.
TEST_F(JournalPage, CardTexts) {
    const QColor vert(0x2E, 0x7D, 0x32);
    const QColor bleu(0x15, 0x65, 0xC0);
    // The expected lines are the first ones of the card; the date line must come right after them.
    // A sale with an incoming direction still reads "Vente" but carries a plus sign and green,
    // whereas a neutral inventory has no sign and is blue.
    const struct {
        const char* cas;
        const char* type;
        const char* sens;
        double quantite;
        QString reference;
        QStringList lignes;
        QColor couleurQuantite;
    } cas[] = {
        {"sale cancellation",
         "vente",
         "entree",
         3,
         QStringLiteral("VTE-1"),
         {"Vente", "+3 unités", "Stock : 0 → 3", "Ticket : VTE-1"},
         vert},
        {"neutral inventory",
         "inventaire",
         "neutre",
         1.5,
         {},
         {"Inventaire", "1.5 unités", "Stock : 0 → 1.5"},
         bleu},
        {"inventory surplus", "inventaire", "entree", 3, {}, {"Excédent +3", "Stock : 0 → 3"}, vert},
        {"initial stock",
         "stock_initial",
         "entree",
         3,
         {},
         {"Stock initial", "+3 unités", "Stock : 0 → 3"},
         vert},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        // The table is emptied so that the card of this case is the single row, at index 0.
        services.db().execute(QStringLiteral("DELETE FROM mouvements_stock"));
        noter(QString::fromUtf8(c.type), QString::fromUtf8(c.sens), c.quantite,
              QStringLiteral("2026-03-10T09:30:00.000"), c.reference);
        auto page = ouvrir();
        ASSERT_EQ(page->modele()->rowCount(), 1);
        const ContenuCarte carte = page->modele()->contenu(0);
        QStringList lignes;
        // A line is made of coloured segments. Their texts are joined to compare whole lines, and
        // the colour is read separately from the last segment of the second line.
        for (const LigneCarte& l : carte.lignes) {
            QString texte;
            for (const SegmentCarte& s : l.segments) {
                texte += s.texte;
            }
            lignes << texte;
        }
        ASSERT_GE(lignes.size(), c.lignes.size());
        EXPECT_EQ(lignes.mid(0, c.lignes.size()), c.lignes);
        EXPECT_EQ(lignes.at(c.lignes.size()), QStringLiteral("10/03/2026  à 09:30"));
        EXPECT_EQ(carte.lignes.at(1).segments.constLast().couleur, c.couleurQuantite);
    }
    // Two formats the cards above do not reach: a missing date, and a number with two decimals.
    EXPECT_EQ(MouvementsStockModele::dateHeure(QString()), QStringLiteral("Date inconnue"));
    EXPECT_EQ(MouvementsStockModele::nombre(0.25), QStringLiteral("0.25"));
}

TEST_F(JournalPage, DetailRows) {
    MouvementStock m = noter(QStringLiteral("vente"), QStringLiteral("sortie"), 2,
                             QStringLiteral("2026-03-10T09:30:00.000"), QStringLiteral("<b>VTE-5</b>"));
    // noter() sets no source, so it is written directly. No WHERE is needed as the table holds one
    // row.
    services.db().execute(QStringLiteral("UPDATE mouvements_stock SET sourceType = 'vente', sourceId = 12"));
    auto page = ouvrir();
    DetailDialog* detail = page->ouvrirDetail(0);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->libelles(),
              (QStringList{"Type", "Quantité", "Stock avant", "Stock après", "Ticket", "Motif", "Observation",
                           "Utilisateur", "Date", "Source", "Statut"}));
    // The stored quantity is 2; the minus sign comes from the outgoing direction. The empty fields
    // further down must show a phrase of their own and not a blank.
    EXPECT_EQ(detail->valeur(QStringLiteral("Quantité")), QStringLiteral("-2 unités"));
    EXPECT_EQ(detail->valeur(QStringLiteral("Ticket")), QStringLiteral("<b>VTE-5</b>"));
    EXPECT_EQ(detail->valeur(QStringLiteral("Motif")), QStringLiteral("Non renseigné"));
    EXPECT_EQ(detail->valeur(QStringLiteral("Observation")), QStringLiteral("Aucune observation"));
    EXPECT_EQ(detail->valeur(QStringLiteral("Utilisateur")), QStringLiteral("Aucun utilisateur enregistré"));
    EXPECT_EQ(detail->valeur(QStringLiteral("Source")), QStringLiteral("vente #12"));
    EXPECT_EQ(detail->valeur(QStringLiteral("Statut")), QStringLiteral("Actif"));
    // Stored text is shown as typed, never as markup.
    for (QLabel* label : detail->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("<b>VTE-5</b>")) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
    zelvan::test::capturer(detail, QStringLiteral("mouvement_detail"));
    detail->close();
}

// Without "mouvements.voir" the refusal page shows and nothing is read.
TEST_F(JournalPage, RefusedWithoutItsPermission) {
    // A movement is written first, so that zero rows means the read was refused and not that the
    // journal was empty.
    noter(QStringLiteral("vente"), QStringLiteral("sortie"), 1);
    publierDroits({QStringLiteral("produits.voir")});
    auto page = ouvrir();
    EXPECT_EQ(page->modele()->rowCount(), 0);
}
