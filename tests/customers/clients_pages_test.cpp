/*
 * Drives the customer list and the customer sheet as live widgets over a test database, and checks
 * what they display, what each right allows and which SQL they run. Rows are inserted directly
 * with SQL, pages are opened through helpers that wait for their loads, and the assertions read
 * card models, labels and page state. A trace hook shared by the suite appends the text of
 * executed statements to one list, so a test counts matching statements before and after an
 * action. The hook has to be registered before a connection opens, because connections opened
 * earlier are not traced.
 */
#include "customers/client_service.h"
#include "customers/services_clients.h"
#include "customers/ui/ajouter_client_page.h"
#include "customers/ui/clients_modele.h"
#include "customers/ui/clients_page.h"
#include "customers/ui/detail_client_page.h"
#include "sales/services_ventes.h"
#include "sales/ui/section_ventes_client.h"
#include "sales/ui/ventes_client_modele.h"
#include "security/ui/permission_guard.h"
#include "support/pages_de_test.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/search_field.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/module_entries.h"
#include "ui/navigator.h"
#include "ui/page_services.h"
#include "ui/section_fiche.h"
#include "ui/theme/styled_label.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <sqlite3.h>

using namespace zelvan;

namespace {

// The statements every connection opened after the suite starts runs, for the test that a
// read is not made at all.
std::mutex g_verrou;
// Grows for the whole suite and is not cleared between tests, so a count means something only as a
// difference between two moments. Read and write it under g_verrou.
QStringList g_instructions;

// For SQLITE_TRACE_STMT the last argument is the statement's unexpanded SQL, so parameters stay as
// "?" and a filter such as "FROM clients WHERE id = ?" matches whatever id is bound. The text is
// copied into a QString because SQLite's pointer need not outlive the call, and the lock lets
// connections on different threads report here.
int tracer(unsigned, void*, void*, void* texte) {
    if (const char* sql = static_cast<const char*>(texte)) {
        std::lock_guard lock(g_verrou);
        g_instructions << QString::fromUtf8(sql);
    }
    return 0;
}

// SQLite calls this for each connection it opens once it is registered as an automatic extension.
// It must return SQLITE_OK, since an error code would make the opening of the connection itself
// fail.
int surOuverture(sqlite3* db, const char**, const struct sqlite3_api_routines*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &tracer, nullptr);
    return SQLITE_OK;
}

// Matches a case-sensitive substring and returns a separate list, so the caller can use the result
// after the lock is released. Reformatting a query in the services can therefore turn a count to 0
// without changing behaviour.
QStringList instructions(const QString& contenant) {
    std::lock_guard lock(g_verrou);
    return g_instructions.filter(contenant);
}

// The full set of rights, published before each test; the tests that need fewer publish a narrower
// list before opening their page, or while it is open.
const QStringList kDroits{"clients.voir",      "clients.creer",      "clients.modifier",
                          "clients.supprimer", "finances.benefices", "ventes.voir"};

// Owns the services of one test and inherits the window helpers. Base classes are destroyed after
// the members, so the window base outlives the services; that is why the destructor closes the
// pages itself while the services still exist.
class ClientsPagesTest : public ::testing::Test, public test::FenetreDeTest {
protected:
    // The cast is needed because the API takes a function without parameters, although SQLite
    // calls it with the three of surOuverture. The registration is process-wide, so the tear-down
    // passes the same pointer to stop tracing connections of later suites.
    static void SetUpTestSuite() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&surOuverture)); }
    static void TearDownTestSuite() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&surOuverture));
    }

    // Publishes the state the tests start from, French texts and the full rights, before a page is
    // built.
    ClientsPagesTest() : racine(services.racine()) {
        // One minute is long enough for a message to be still on display when the deletion test
        // reads it.
        MessageBar::setDisplayDurationMs(60000);
        racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
        test::publierDroits(kDroits);
    }
    // The order matters: pages are closed first, while the services they refer to are alive, and
    // only then are the session and language reset, so the reset does not reach open pages.
    ~ClientsPagesTest() override {
        fermer();
        racine.securite().session().setValue(std::nullopt);
        // A test may finish in another language: the one on the list cards ends in English.
        racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
    }

    DatabaseConnection& db() { return *racine.database().database(); }
    ClientService& clients() { return racine.clients().clients(); }
    VenteService& ventes() { return racine.ventes().ventes(); }
    SecurityContextService& securite() { return racine.securite().contexteSecurite(); }
    void langue(const char* code) {
        racine.core().reglages().languageNotifier().setValue(QString::fromLatin1(code));
    }

    // Inserts a customer without going through ClientService, so states such as an empty phone can
    // be set up freely. A default QVariant is stored as NULL, which the pages treat differently
    // from an empty string. The syncId is built from the name, "client-Ngo" for "Ngo", so use
    // distinct names within a test. Returns the id of the new row.
    qint64 client(const QString& nom, const QVariant& telephone = QVariant(),
                  const QVariant& whatsapp = QVariant(),
                  const QVariant& dateCreation = QStringLiteral("2026-01-02T09:00:00.000")) {
        return db().rawInsert(
            QStringLiteral(
                "INSERT INTO clients (nom, telephone, whatsapp, email, adresse, dateCreation, syncId, "
                "entrepriseId, etablissementId) VALUES (?, ?, ?, NULL, 'Rue 12, Akwa', ?, ?, 1, 1)"),
            {nom, telephone, whatsapp, dateCreation, QStringLiteral("client-") + nom});
    }
    // Derives cost and profit from the amount as 60 % and 40 %: a sale of 1500 has a cost of 900
    // and a profit of 600, one of 9000 a profit of 3600. The customer name stored on the sale is
    // deliberately 'x' and not the real one, which lets the deletion test see that the name gets
    // written at deletion.
    qint64 vente(qint64 clientId, const QString& reference, double montant, qint64 articles,
                 const QString& date, const QString& statut = QStringLiteral("VALIDE"),
                 const QVariant& mode = QStringLiteral("ESPECES")) {
        return db().rawInsert(
            QStringLiteral(
                "INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, nombreArticles, "
                "clientId, clientNom, modePaiement, reference, statut, entrepriseId, etablissementId) "
                "VALUES (?, ?, ?, ?, ?, ?, 'x', ?, ?, ?, 1, 1)"),
            {date, montant, montant * 0.6, montant * 0.4, articles, clientId, mode, reference, statut});
    }
    // One valid sale of 1 500 and a cancelled one of 9 000 that is newer.
    qint64 clientAvecVentes(const QString& nom) {
        const qint64 id = client(nom, QStringLiteral("699 12 34 56"));
        vente(id, QStringLiteral("VTE-1"), 1500, 1, QStringLiteral("2025-03-05T14:07:09.123456"));
        // No items and a NULL payment mode, so the same row also exercises the texts "aucun
        // article" and "Paiement: Non renseigné".
        vente(id, QStringLiteral("VTE-2"), 9000, 0, QStringLiteral("2025-03-06T10:00:00.000000"),
              QStringLiteral("ANNULEE"), QVariant());
        return id;
    }
    // The sales section, as the sale pages register it on the customer's sheet.
    DetailClientPage::FabriqueSections sections(SectionVentesClient::OuvrirVente ouvrirVente = {}) {
        // Returns a factory, not the sections: the list page receives it as it is, while
        // ouvrirDetail() calls it at once. Each call creates a new section, and the lambda keeps
        // `this`, so it must not be called after the fixture is gone.
        return [this, ouvrirVente] {
            return QList<SectionFiche*>{new SectionVentesClient(ventes(), securite(), ouvrirVente)};
        };
    }
    // Opens the list and returns once both the customers and their figures are there. These are
    // two separate conditions: the cards can exist while their figures are still pending.
    ClientsPage* ouvrirListe(SectionVentesClient::OuvrirVente ouvrirVente = {}) {
        auto* page = ouvrir(new ClientsPage(clients(), securite(), sections(std::move(ouvrirVente))));
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
        // used in a function that returns a pointer. After a timeout the test goes on with the
        // page as it is.
        EXPECT_TRUE(test::attendre([&] { return !page->chargement() && page->modele()->resumesCharges(); }));
        test::finirTaches();
        return page;
    }
    // Opens the sheet directly, without passing through the list, and also accepts an id that does
    // not exist, which leads to the error state.
    DetailClientPage* ouvrirDetail(qint64 id, SectionVentesClient::OuvrirVente ouvrirVente = {}) {
        // The deletion test waits for this result to appear; one left by an earlier page would end
        // that wait at once.
        resultat.reset();
        auto* page =
            ouvrir(new DetailClientPage(id, clients(), securite(), sections(std::move(ouvrirVente))()));
        EXPECT_TRUE(test::attendre([&] { return !page->chargement(); }));
        test::finirTaches();
        return page;
    }
    // Joins the segments of each line, so a test compares plain lines whatever their styling. The
    // title and the badge are not included and are checked separately.
    static QStringList textes(const ContenuCarte& c) {
        QStringList t;
        for (const auto& l : c.lignes) {
            QString ligne;
            for (const auto& s : l.segments)
                ligne += s.texte;
            t << ligne;
        }
        return t;
    }
    // Collects the texts of labels that would show if the given widget were shown, so a row that
    // exists but is hidden counts as absent. The parameter hides the fixture's member of the same
    // name.
    static QStringList labels(QWidget* racine) {
        QStringList t;
        for (auto* l : racine->findChildren<QLabel*>())
            if (l->isVisibleTo(racine))
                t << l->text();
        return t;
    }
    // Dereferences the result unchecked, which suits COUNT(*): it yields one row even on an empty
    // table.
    qint64 compter(const QString& sql) { return db().scalar(sql)->toLongLong(); }

    // Must stay declared before the reference below: members are initialised in declaration order,
    // and the reference is obtained from this object.
    test::ServicesDeTest services;
    ApplicationServices& racine;
};

} // namespace

// A card's figures count what the totals count: one ticket for a valid and a cancelled
// sale, the valid total and its date in the detail page's format; a customer without a
// sale reads 0 and "Aucune". An empty phone is a phone given: an empty line.
TEST_F(ClientsPagesTest, TheListCardsShowTheFiguresOfTheValidSales) {
    const qint64 ngo = clientAvecVentes(QStringLiteral("Ngo"));
    client(QStringLiteral("Awa"), QStringLiteral(""), QStringLiteral("677"));
    client(QStringLiteral("Bella"), QVariant(), QStringLiteral("655 00 11"));
    client(QStringLiteral("Zoé"));
    // Checks the service's own figures first, so a failure further down can be told apart as one
    // of display.
    const auto resumes = clients().resumesClients();
    ASSERT_TRUE(resumes.contains(ngo));
    EXPECT_EQ(resumes.value(ngo).nombreTickets, 1);
    EXPECT_DOUBLE_EQ(resumes.value(ngo).totalAchats, 1500);

    auto* page = ouvrirListe();
    EXPECT_EQ(page->compte()->text(), QStringLiteral("4 client(s)"));
    ASSERT_EQ(page->modele()->rowCount(), 4);
    // The rows come in name order, Awa, Bella, Ngo, Zoé, and not in insertion order. Awa has an
    // empty phone and a WhatsApp number, yet shows an empty line; Bella's phone is NULL, so her
    // WhatsApp number is shown; Zoé has neither and reads "Aucun contact".
    const QList<QStringList> attendus{
        {"", "0 ticket(s) · 0 FCFA", "Dernière visite : Aucune"},
        {"655 00 11", "0 ticket(s) · 0 FCFA", "Dernière visite : Aucune"},
        {"699 12 34 56", "1 ticket(s) · 1 500 FCFA", "Dernière visite : 05/03/2025 à 14:07"},
        {"Aucun contact", "0 ticket(s) · 0 FCFA", "Dernière visite : Aucune"},
    };
    for (int i = 0; i < attendus.size(); ++i)
        EXPECT_EQ(textes(page->modele()->contenu(i)), attendus.at(i)) << i;
    EXPECT_EQ(page->modele()->contenu(2).titre, QStringLiteral("Ngo"));
    // Until the figures arrive.
    EXPECT_EQ(ClientsModele::lignes(page->modele()->clients().at(2), std::nullopt),
              (QStringList{"699 12 34 56", "Chargement…"}));

    // No reload is awaited after the switch: the model and the counter must give the new language
    // from the data they already hold. Only the words change; the amount and its currency read the
    // same.
    langue("en");
    EXPECT_EQ(textes(page->modele()->contenu(2)),
              (QStringList{"699 12 34 56", "1 receipt(s) · 1 500 FCFA", "Last visit: 05/03/2025 at 14:07"}));
    EXPECT_EQ(page->compte()->text(), QStringLiteral("4 customer(s)"));

    // The figures are one grouped read per load, whatever the number of cards.
    const qsizetype avant = instructions(QStringLiteral("GROUP BY clientId")).size();
    // Counts the statements that sort sales newest first. This number must not move during the
    // reload, otherwise the list would be reading sales histories to fill its cards.
    const qsizetype historiques = instructions(QStringLiteral("ORDER BY dateVente DESC")).size();
    page->charger();
    ASSERT_TRUE(test::attendre([&] { return !page->chargement() && page->modele()->resumesCharges(); }));
    test::finirTaches();
    // Exactly one more for four customers; a read per card would add four.
    EXPECT_EQ(instructions(QStringLiteral("GROUP BY clientId")).size(), avant + 1);
    EXPECT_EQ(instructions(QStringLiteral("ORDER BY dateVente DESC")).size(), historiques);
}

// The list under its rights: the guard on "clients.voir", the floating button only with
// "clients.creer", and it goes when the right goes.
TEST_F(ClientsPagesTest, TheListAndItsAddButtonFollowTheRights) {
    client(QStringLiteral("Ngo"));
    struct Cas {
        const char* nom;
        QStringList droits;
        bool acces;
        bool ajouter;
    };
    // The last case shows that the right to create is not enough on its own: without
    // "clients.voir" there is neither access nor button.
    const QList<Cas> cas{
        {"reader and creator", {"clients.voir", "clients.creer"}, true, true},
        {"reader", {"clients.voir"}, true, false},
        {"creator without the directory", {"clients.creer"}, false, false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        test::publierDroits(c.droits);
        // Opened directly and not with ouvrirListe(), whose wait for customers and figures would
        // tie the case without access to a load.
        auto* page = ouvrir(new ClientsPage(clients(), securite(), sections()));
        test::finirTaches();
        EXPECT_EQ(page->findChild<PermissionGuard*>()->accesAccorde(), c.acces);
        // A missing button and a hidden one both count as absent, and the null test comes first so
        // that visibility is never asked of a null pointer.
        EXPECT_EQ(page->boutonAjouter() != nullptr && page->boutonAjouter()->isVisibleTo(page), c.ajouter);
    }
    // The directory's navigation entry.
    const auto* modules = racine.pages().modules;
    ASSERT_NE(modules, nullptr);
    // Without this count the loop would pass silently if no entry had the identifier; it also
    // catches an entry registered twice.
    int trouvees = 0;
    for (const EntreeModule& e : modules->navigation())
        if (e.identifiant == QLatin1String("drawer-entry-customers")) {
            ++trouvees;
            EXPECT_EQ(e.position, 230);
            EXPECT_EQ(e.permissions, QStringList{QStringLiteral("clients.voir")});
            EXPECT_EQ(e.titreFr, QStringLiteral("Clients"));
            EXPECT_EQ(e.titreEn, QStringLiteral("Customers"));
            QWidget* ouverte = e.ouvrir(racine.pages(), nullptr);
            EXPECT_NE(qobject_cast<ClientsPage*>(ouverte), nullptr);
            ouvrir(ouverte);
            test::finirTaches();
        }
    EXPECT_EQ(trouvees, 1);

    test::publierDroits({"clients.voir", "clients.creer"});
    auto* page = ouvrirListe();
    ASSERT_NE(page->boutonAjouter(), nullptr);
    test::publierDroits({"clients.voir"});
    test::finirTaches();
    // Stricter than the cases above: on an open page that loses the right, the accessor must
    // return null, so hiding the button would not be enough.
    EXPECT_EQ(page->boutonAjouter(), nullptr);
}

// Every keystroke reloads; answers of older texts are dropped, so the last search wins and
// no older list shows over it. An empty result says so.
TEST_F(ClientsPagesTest, TheLatestSearchWins) {
    // "al" matches Alpha and Alberta whatever the case, while "bet" matches Beta alone, since
    // Alberta contains "ber" but not "bet". The two answers have no name in common, so a stale one
    // is recognisable.
    client(QStringLiteral("Alpha"));
    client(QStringLiteral("Beta"));
    client(QStringLiteral("Alberta"));
    auto* page = ouvrirListe();
    ASSERT_EQ(page->modele()->rowCount(), 3);
    QList<QStringList> vues;
    // Connected after the first load, so the initial three names are not recorded. From here each
    // model reset notes the names it shows, including a list that would be replaced at once and
    // that the final state could not reveal.
    QObject::connect(page->modele(), &QAbstractItemModel::modelReset, page, [&] {
        QStringList noms;
        for (const Client& c : page->modele()->clients())
            noms << c.nom;
        vues << noms;
    });
    // The two texts are set back to back without waiting, so the second search starts before the
    // test has let the first one finish.
    page->recherche()->lineEdit()->setText(QStringLiteral("al"));
    page->recherche()->lineEdit()->setText(QStringLiteral("bet"));
    ASSERT_TRUE(test::attendre([&] { return !page->chargement() && page->modele()->resumesCharges(); }));
    test::finirTaches();
    ASSERT_EQ(page->modele()->rowCount(), 1);
    EXPECT_EQ(page->modele()->clients().first().nom, QStringLiteral("Beta"));
    // Neither the list nor the figures of "al" were ever shown.
    for (const QStringList& vue : vues)
        EXPECT_EQ(vue, QStringList{"Beta"});
    EXPECT_EQ(page->compte()->text(), QStringLiteral("1 client(s)"));

    page->recherche()->lineEdit()->setText(QStringLiteral("zzz"));
    ASSERT_TRUE(test::attendre([&] { return !page->chargement(); }));
    test::finirTaches();
    EXPECT_EQ(page->liste()->etat(), ModelCardListView::Etat::Vide);
    EXPECT_EQ(page->liste()->labelVide()->text(), QStringLiteral("Aucun client enregistré"));
    EXPECT_EQ(page->compte()->text(), QStringLiteral("0 client(s)"));
}

// The floating button opens the entry page; the customer saved there is on the list once
// the entry page has closed, and the list has kept the search typed.
TEST_F(ClientsPagesTest, ACustomerSavedFromTheEntryPageAppearsOnReturn) {
    client(QStringLiteral("Mme Ngo"));
    client(QStringLiteral("Paul"));
    auto* page = ouvrirListe();
    // The filter leaves "Mme Ngo" and hides "Paul". The name saved below also contains "ngo", so
    // the count must go from 1 to 2; reading 3 would mean the search was lost on return.
    page->recherche()->lineEdit()->setText(QStringLiteral("ngo"));
    ASSERT_TRUE(test::attendre([&] { return !page->chargement() && page->modele()->rowCount() == 1; }));
    test::finirTaches();
    QTest::mouseClick(page->boutonAjouter(), Qt::LeftButton);
    auto* saisie = qobject_cast<AjouterClientPage*>(courante());
    ASSERT_NE(saisie, nullptr);
    saisie->champNom()->lineEdit()->setText(QStringLiteral("Ngo Bertrand"));
    saisie->enregistrer();
    // The test does not close the entry page: a successful save must do it and bring the same list
    // page back, not a new one.
    ASSERT_TRUE(test::attendre([&] { return courante() == page; }));
    ASSERT_TRUE(
        test::attendre([&] { return page->modele()->rowCount() == 2 && page->modele()->resumesCharges(); }));
    // Second in name order, after "Mme Ngo".
    EXPECT_EQ(page->modele()->clients().at(1).nom, QStringLiteral("Ngo Bertrand"));
    EXPECT_EQ(page->recherche()->text(), QStringLiteral("ngo"));

    // A tap opens the customer's detail; coming back reads the list again.
    page->ouvrirDetail(1);
    auto* detail = qobject_cast<DetailClientPage*>(courante());
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(test::attendre([&] { return !detail->chargement(); }));
    EXPECT_EQ(detail->client()->nom, QStringLiteral("Ngo Bertrand"));
}

// The detail's figures count the valid sales only, its history shows both, the cancelled
// one marked; the profit, its row and its query exist only with "finances.benefices".
TEST_F(ClientsPagesTest, TheDetailShowsFiguresHistoryAndProfitUnderItsRight) {
    const qint64 ngo = clientAvecVentes(QStringLiteral("Ngo"));
    struct Cas {
        const char* nom;
        bool benefices;
    };
    for (const Cas& c : {Cas{"with profits", true}, Cas{"without profits", false}}) {
        SCOPED_TRACE(c.nom);
        QStringList droits = kDroits;
        if (!c.benefices)
            droits.removeAll(QStringLiteral("finances.benefices"));
        // Published before the page is opened, so the whole load runs under the rights of the
        // case.
        test::publierDroits(droits);
        // Counted around the opening, because a page that hid the profit row but still ran the
        // query would look right on screen. The count must rise by 1 with the right and by 0
        // without it.
        const qsizetype avant = instructions(QStringLiteral("SUM(benefice)")).size();
        auto* page = ouvrirDetail(ngo);
        EXPECT_EQ(instructions(QStringLiteral("SUM(benefice)")).size(), avant + (c.benefices ? 1 : 0));
        ASSERT_EQ(page->sections().size(), 1);
        // The static_cast relies on sections() building this type and no other.
        EXPECT_EQ(static_cast<SectionVentesClient*>(page->sections().first())->nombreTickets(), 1);
        EXPECT_DOUBLE_EQ(page->total(), 1500);
        // 600 is 40 % of the valid 1500. Adding the cancelled sale's 3600 would give 4200, and
        // without the right the value stays 0.
        EXPECT_DOUBLE_EQ(page->benefice(), c.benefices ? 600 : 0);
        EXPECT_TRUE(page->boutonModifier()->isEnabled());
        EXPECT_TRUE(page->boutonSupprimer()->isEnabled());
        const QStringList t = labels(page);
        // "02/01/2026" is the default creation date of client(), shown without its time, and "Non
        // renseigné" stands for fields left NULL, such as the email.
        for (const char* attendu :
             {"Nombre de tickets", "1", "Montant total acheté", "1 500 FCFA", "Dernière visite",
              "05/03/2025 à 14:07", "Non renseigné", "02/01/2026", "Rue 12, Akwa"})
            EXPECT_TRUE(t.contains(QString::fromUtf8(attendu))) << attendu;
        EXPECT_EQ(t.contains(QStringLiteral("Bénéfice généré")), c.benefices);

        ASSERT_EQ(page->modele()->rowCount(), 2);
        // The history runs from newest to oldest, so the cancelled sale of 6 March comes before
        // the valid one of 5 March.
        const ContenuCarte annulee = page->modele()->contenu(0);
        EXPECT_EQ(annulee.titre, QStringLiteral("VTE-2"));
        ASSERT_TRUE(annulee.badge);
        EXPECT_EQ(annulee.badge->texte, QStringLiteral("ANNULÉ"));
        // The card gives the sale's own amount and profit, 9000 and 3600, even though the totals
        // above leave it out. Without the right the profit part and its separator both go, and the
        // line starts with the payment.
        EXPECT_EQ(textes(annulee),
                  (QStringList{"06/03/2025 à 10:00", "aucun article · 9 000 FCFA",
                               c.benefices ? "Bénéfice : 3 600 FCFA · Paiement: Non renseigné"
                                           : "Paiement: Non renseigné"}));
        const ContenuCarte valide = page->modele()->contenu(1);
        EXPECT_FALSE(valide.badge);
        EXPECT_EQ(textes(valide), (QStringList{"05/03/2025 à 14:07", "1 article · 1 500 FCFA",
                                               c.benefices ? "Bénéfice : 600 FCFA · Paiement: ESPECES"
                                                           : "Paiement: ESPECES"}));
    }

    // A sale card opens the sale's detail; the page reads again only when the sale changed.
    QList<QString> ouvertes;
    std::function<void(bool)> retour;
    // The handler replaces the opening of a real sale page: it notes the reference and keeps the
    // callback, so the test decides when the user comes back and whether the sale changed.
    auto* page = ouvrirDetail(ngo, [&](QWidget*, const VenteGroupe& v, std::function<void(bool)> fin) {
        ouvertes << v.reference;
        retour = std::move(fin);
    });
    page->activerCarte(1);
    EXPECT_EQ(ouvertes, QList<QString>{"VTE-1"});
    // Taken after the sheet has loaded, so only the reads caused by the two returns are counted:
    // none for false, one for true.
    const qsizetype lectures = instructions(QStringLiteral("FROM clients WHERE id = ?")).size();
    retour(false);
    test::finirTaches();
    EXPECT_EQ(instructions(QStringLiteral("FROM clients WHERE id = ?")).size(), lectures);
    retour(true);
    test::finirTaches();
    EXPECT_EQ(instructions(QStringLiteral("FROM clients WHERE id = ?")).size(), lectures + 1);

    // No sale.
    auto* vide = ouvrirDetail(client(QStringLiteral("Awa")));
    EXPECT_EQ(vide->liste()->etat(), ModelCardListView::Etat::Vide);
    EXPECT_EQ(vide->liste()->labelVide()->text(), QStringLiteral("Aucune vente associée à ce client."));
    const QStringList t = labels(vide);
    EXPECT_TRUE(t.contains(QStringLiteral("0 FCFA")));
    EXPECT_TRUE(t.contains(QStringLiteral("Aucune")));
}

// The sales on a customer's sheet are a section the sale pages register: the directory opened
// from its navigation entry shows it on the sheet it opens. A registered section is built
// only for a user who holds its codes, in its position among the sheet's.
TEST_F(ClientsPagesTest, TheSheetShowsTheSectionsRegisteredForItUnderTheirCodes) {
    const qint64 ngo = clientAvecVentes(QStringLiteral("Ngo"));
    const auto* modules = racine.pages().modules;
    ASSERT_NE(modules, nullptr);
    QStringList identifiants;
    for (const EntreeSection& e : modules->sections(QStringLiteral("customer")))
        identifiants << e.identifiant;
    EXPECT_EQ(identifiants, QStringList{QStringLiteral("customer-sales-history")});

    test::publierDroits(kDroits);
    // This list is built by the navigation entry and takes its sections from the application's
    // registry, not from the fixture's sections() helper, so the registration itself is under
    // test.
    ClientsPage* liste = nullptr;
    for (const EntreeModule& e : modules->navigation())
        if (e.identifiant == QLatin1String("drawer-entry-customers"))
            liste = qobject_cast<ClientsPage*>(ouvrir(e.ouvrir(racine.pages(), nullptr)));
    ASSERT_NE(liste, nullptr);
    ASSERT_TRUE(test::attendre([&] { return !liste->chargement() && liste->modele()->resumesCharges(); }));
    // The row is looked up by id so that the test does not depend on the list's order; -1 means
    // not found and stops the test before a row is opened.
    int ligne = -1;
    for (int i = 0; i < liste->modele()->clients().size(); ++i)
        if (liste->modele()->clients().at(i).id == ngo)
            ligne = i;
    ASSERT_GE(ligne, 0);
    liste->ouvrirDetail(ligne);
    auto* fiche = qobject_cast<DetailClientPage*>(courante());
    ASSERT_NE(fiche, nullptr);
    ASSERT_TRUE(test::attendre([&] { return !fiche->chargement(); }));
    test::finirTaches();
    ASSERT_EQ(fiche->sections().size(), 1);
    EXPECT_NE(qobject_cast<SectionVentesClient*>(fiche->sections().first()), nullptr);
    ASSERT_NE(fiche->modele(), nullptr);
    EXPECT_EQ(fiche->modele()->rowCount(), 2);
    EXPECT_EQ(fiche->liste()->etat(), ModelCardListView::Etat::Elements);
    const QStringList t = labels(fiche);
    EXPECT_TRUE(t.contains(QStringLiteral("Historique des ventes")));
    EXPECT_TRUE(t.contains(QStringLiteral("Nombre de tickets")));

    // The smallest section that can be built: it has no model and its reading does nothing. Its
    // title returns the object name, which lets the test identify the sections it gets back.
    class SectionDeTest : public SectionFiche {
    public:
        QString titre() const override { return objectName(); }
        QString texteVide() const override { return {}; }
        CardListModel* modele() override { return nullptr; }
        std::function<Application()> lecture(qint64) override {
            return [] { return Application([] {}); };
        }
        void activer(QWidget*, int, std::function<void(bool)>) override {}
    };
    // Makes a factory that gives its section the name passed in. The name is kept as a bare
    // pointer, which holds because the callers pass string literals. The section is created
    // without a parent, so whoever receives it has to delete it.
    const auto section = [](const char* nom) {
        return [nom](PageServices&) -> SectionFiche* {
            auto* s = new SectionDeTest;
            s->setObjectName(QString::fromLatin1(nom));
            return s;
        };
    };
    // A separate registry, so these entries do not reach the application's. Position 20 is
    // registered before position 10 to show that the position decides the order and not the
    // registration.
    EntreesModules locales;
    locales.ajouterSection({.fiche = QStringLiteral("customer"),
                            .position = 20,
                            .identifiant = QStringLiteral("second"),
                            .permissions = {QStringLiteral("finances.benefices")},
                            .construire = section("second")});
    // It lists no permissions, so it is built whether or not the user holds "finances.benefices".
    locales.ajouterSection({.fiche = QStringLiteral("customer"),
                            .position = 10,
                            .identifiant = QStringLiteral("first"),
                            .construire = section("first")});
    // Belongs to another sheet and must therefore be missing from both results below.
    locales.ajouterSection({.fiche = QStringLiteral("supplier"),
                            .identifiant = QStringLiteral("elsewhere"),
                            .construire = section("elsewhere")});
    // An identifier can be registered once per sheet; a second "first" on "customer" is refused
    // with an exception and must not show up in the lists built afterwards.
    EXPECT_THROW(locales.ajouterSection({.fiche = QStringLiteral("customer"),
                                         .identifiant = QStringLiteral("first"),
                                         .construire = section("again")}),
                 std::logic_error);
    for (const bool droit : {true, false}) {
        SCOPED_TRACE(droit ? "with the code" : "without it");
        // The predicate answers for one code at a time. With droit false it refuses
        // "finances.benefices" alone, which removes "second" and leaves "first".
        const QList<SectionFiche*> construites = locales.construireSections(
            QStringLiteral("customer"), racine.pages(),
            [droit](const QString& code) { return droit || code != QLatin1String("finances.benefices"); });
        QStringList noms;
        for (SectionFiche* s : construites)
            noms << s->titre();
        // The sections returned belong to the caller here; their titles are copied before they are
        // deleted.
        qDeleteAll(construites);
        const QStringList attendus = droit ? QStringList{"first", "second"} : QStringList{"first"};
        EXPECT_EQ(noms, attendus);
    }
}

// Calls the two text functions directly, without opening a page, to cover values that the page
// tests do not reach.
TEST_F(ClientsPagesTest, ItemCountsAndDatesReadInBothLanguages) {
    struct Articles {
        qint64 n;
        const char* fr;
        const char* en;
    };
    // Zero has its own wording, 1 takes the singular and 7 the plural.
    for (const Articles a : {Articles{0, "aucun article", "no items"}, Articles{1, "1 article", "1 item"},
                             Articles{7, "7 articles", "7 items"}}) {
        EXPECT_EQ(VentesClientModele::articles(a.n, true), QString::fromUtf8(a.fr));
        EXPECT_EQ(VentesClientModele::articles(a.n, false), QString::fromUtf8(a.en));
    }

    struct Date {
        const char* langue;
        std::optional<QString> texte;
        bool heure;
        const char* attendu;
    };
    // A missing date, an empty one and one made of blanks all read as not provided, while text
    // that is not a date is shown unchanged. The flag adds the time, cut to minutes:
    // 14:07:09.123456 becomes 14:07. A date without a time is accepted too.
    const QList<Date> dates{
        {"fr", std::nullopt, false, "Non renseignée"},
        {"fr", QStringLiteral("   "), true, "Non renseignée"},
        {"en", QStringLiteral(""), false, "Not provided"},
        {"fr", QStringLiteral("n/a"), true, "n/a"},
        {"fr", QStringLiteral("2026-01-02T09:05:00.000"), false, "02/01/2026"},
        {"fr", QStringLiteral("2025-03-05T14:07:09.123456"), true, "05/03/2025 à 14:07"},
        {"en", QStringLiteral("2025-03-05T14:07:09.123456"), true, "05/03/2025 at 14:07"},
        {"fr", QStringLiteral("2025-12-31"), false, "31/12/2025"},
    };
    for (const Date& d : dates) {
        // date() takes no language argument, unlike articles(), so the language has to be set
        // before the call.
        langue(d.langue);
        EXPECT_EQ(DetailClientPage::date(d.texte, d.heure), QString::fromUtf8(d.attendu))
            << d.langue << " " << d.texte.value_or(QStringLiteral("(none)")).toStdString();
    }
}

// A customer gone meanwhile shows the error state, whose retry reads again.
TEST_F(ClientsPagesTest, ACustomerDeletedMeanwhileShowsTheErrorState) {
    // No customer is inserted in this test, so the id cannot be found.
    auto* page = ouvrirDetail(987654);
    EXPECT_EQ(page->erreur(), QStringLiteral("Ce client n’existe plus."));
    EXPECT_EQ(page->liste()->etat(), ModelCardListView::Etat::Erreur);
    EXPECT_EQ(page->liste()->labelErreur()->text(), QStringLiteral("Ce client n’existe plus."));
    // The rights to modify and delete are held here; the buttons are disabled because there is no
    // customer to act on.
    EXPECT_FALSE(page->boutonModifier()->isEnabled());
    EXPECT_FALSE(page->boutonSupprimer()->isEnabled());
    ASSERT_NE(page->liste()->boutonReessayer(), nullptr);
    EXPECT_EQ(page->liste()->boutonReessayer()->text(), QStringLiteral("Réessayer"));
    // The state after a failed retry is the same as before it, so the count of reads is what shows
    // that the click had an effect: exactly one more.
    const qsizetype lectures = instructions(QStringLiteral("FROM clients WHERE id = ?")).size();
    QTest::mouseClick(page->liste()->boutonReessayer(), Qt::LeftButton);
    test::finirTaches();
    EXPECT_EQ(instructions(QStringLiteral("FROM clients WHERE id = ?")).size(), lectures + 1);
    EXPECT_EQ(page->liste()->etat(), ModelCardListView::Etat::Erreur);
}

// The deletion asks first: a cancelled confirmation deletes nothing, a refusal shows its
// prefix and the reason, a success closes the page.
TEST_F(ClientsPagesTest, DeletionConfirmsAndSaysWhyItIsRefused) {
    const qint64 ngo = clientAvecVentes(QStringLiteral("Ngo"));
    auto* page = ouvrirDetail(ngo);
    page->supprimer();
    auto* confirmation = page->findChild<ConfirmationDialog*>();
    ASSERT_NE(confirmation, nullptr);
    QTest::mouseClick(confirmation->boutonAnnuler(), Qt::LeftButton);
    test::finirTaches();
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM clients")), 1);
    EXPECT_FALSE(page->estTerminee());

    // The receivable is fully paid, 1500 out of 1500 with nothing left due, and still blocks the
    // deletion: its existence counts, not its balance. Sale and customer ids are taken from the
    // row of VTE-1.
    db().execute(
        QStringLiteral("INSERT INTO creances_clients (reference, venteGroupeId, clientId, montantInitial, "
                       "montantPaye, resteDu, statut, dateCreation, entrepriseId, etablissementId) SELECT "
                       "'CRE-1', id, clientId, 1500, 1500, 0, 'SOLDEE', 'd', 1, 1 FROM ventes_groupes "
                       "WHERE reference = 'VTE-1'"));
    page->supprimer();
    // An earlier dialog may still be a child of the page, so the last one in the list is taken;
    // findChild() could return the one already cancelled.
    confirmation = page->findChildren<ConfirmationDialog*>().last();
    QTest::mouseClick(confirmation->boutonConfirmer(), Qt::LeftButton);
    ASSERT_TRUE(test::attendre([&] { return !barre().isEmpty(); }));
    EXPECT_EQ(barre(),
              QStringLiteral("Suppression impossible : Ce client a des créances : sa fiche ne peut pas être "
                             "supprimée."));
    EXPECT_FALSE(page->estTerminee());
    EXPECT_TRUE(page->boutonSupprimer()->isEnabled());
    // The refused deletion must leave no partial effect: both sales are still attached to the
    // customer.
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM ventes_groupes WHERE clientId IS NOT NULL")), 2);

    // Removes the one obstacle, so the same steps now succeed.
    db().execute(QStringLiteral("DELETE FROM creances_clients"));
    page->supprimer();
    confirmation = page->findChildren<ConfirmationDialog*>().last();
    QTest::mouseClick(confirmation->boutonConfirmer(), Qt::LeftButton);
    // The page's result is set when it closes, which marks the end of the deletion.
    ASSERT_TRUE(test::attendre([&] { return resultat.has_value(); }));
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM clients")), 0);
    // The sales outlive their customer: both lose the id and carry the name instead. They were
    // inserted with 'x', so finding 'Ngo' proves that the deletion wrote it, on the cancelled sale
    // as well.
    EXPECT_EQ(
        compter(QStringLiteral("SELECT COUNT(*) FROM ventes_groupes WHERE clientId IS NULL AND clientNom = "
                               "'Ngo'")),
        2);
}

// Walks the pages through their visual states and captures each one; the checks are limited to the
// waits and the accessible names. The order matters, since most captures start from the state the
// previous step left.
TEST_F(ClientsPagesTest, ScreenCaptures) {
    // The data mixes a valid, a cancelled and a credit sale for one customer, a second customer
    // with only a WhatsApp number, and a third with no contact and no sale.
    const qint64 ngo = client(QStringLiteral("Mme Ngo Awa Bertille"), QStringLiteral("699 12 34 56"),
                              QStringLiteral("677 00 11 22"));
    vente(ngo, QStringLiteral("VTE-1765870000000001"), 12500, 4,
          QStringLiteral("2026-03-05T14:07:09.123456"));
    vente(ngo, QStringLiteral("VTE-1765870000000002"), 3000, 1, QStringLiteral("2026-03-06T09:12:00.000000"),
          QStringLiteral("ANNULEE"));
    vente(ngo, QStringLiteral("VTE-1765870000000003"), 1500, 2, QStringLiteral("2026-03-07T17:40:00.000000"),
          QStringLiteral("VALIDE"), QStringLiteral("CREDIT"));
    const qint64 paul = client(QStringLiteral("Paul Essomba"), QVariant(), QStringLiteral("655 44 33 22"));
    vente(paul, QStringLiteral("VTE-1765870000000004"), 800, 1, QStringLiteral("2026-02-11T08:30:00.000000"));
    client(QStringLiteral("Boutique du Littoral"));

    // Not opened with ouvrirListe(), which returns after the load, when the loading state to be
    // captured is already over.
    auto* liste = ouvrir(new ClientsPage(clients(), securite(), sections()));
    test::capturerEnAttente(fenetre.get(), QStringLiteral("clients-liste-chargement"));
    ASSERT_TRUE(test::attendre([&] { return !liste->chargement() && liste->modele()->resumesCharges(); }));
    test::finirTaches();
    test::verifierNomsAccessibles(liste);
    test::capturer(fenetre.get(), QStringLiteral("clients-liste"));
    // The cards as they are between the list and its figures.
    liste->modele()->remplacer(liste->modele()->clients());
    test::capturer(fenetre.get(), QStringLiteral("clients-liste-chiffres-en-attente"));
    liste->recherche()->lineEdit()->setText(QStringLiteral("introuvable"));
    ASSERT_TRUE(test::attendre([&] { return !liste->chargement(); }));
    test::finirTaches();
    test::capturer(fenetre.get(), QStringLiteral("clients-liste-recherche-vide"));

    auto* detail = ouvrirDetail(ngo);
    test::verifierNomsAccessibles(detail);
    test::capturer(fenetre.get(), QStringLiteral("client-detail"));
    // The rights are narrowed while the sheet is open and it is then reloaded, so the next capture
    // shows the same customer without the profit.
    test::publierDroits({"clients.voir", "clients.supprimer", "clients.modifier"});
    detail->charger();
    test::finirTaches();
    test::capturer(fenetre.get(), QStringLiteral("client-detail-sans-benefices"));
    detail->supprimer();
    auto* confirmation = detail->findChildren<ConfirmationDialog*>().last();
    test::capturer(fenetre.get(), QStringLiteral("client-suppression"), confirmation);
    // Dismisses the dialog without confirming, so nothing is deleted before the error page is
    // opened.
    confirmation->reject();
    auto* erreur = ouvrirDetail(987654);
    test::verifierNomsAccessibles(erreur);
    test::capturer(fenetre.get(), QStringLiteral("client-detail-erreur"));
}
