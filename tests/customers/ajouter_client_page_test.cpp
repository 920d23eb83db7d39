/*
 * Drives the customer form through its fields and button, and checks what is stored, shown and
 * returned. ouvrir puts a page in the test window, remplir types into it, and a click starts a
 * save whose end is awaited with test::attendre. A success is seen as a value in resultat, a
 * refusal as enregistrement() back to false with resultat still empty. Rights and language are
 * shared state: the constructor sets them before each test, and a test may change them midway.
 */
#include "customers/client.h"
#include "customers/client_service.h"
#include "customers/ui/ajouter_client_page.h"
#include "support/pages_de_test.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// What a save needs here, whether it adds or changes a customer. ServiceRefusalsStayOnThePage
// publishes an empty list instead, then comes back to this one.
const QStringList kDroits{QStringLiteral("clients.creer"), QStringLiteral("clients.modifier")};

// A user of enterprise 1 / establishment 1 and the test window.
class AjouterClientTest : public ::testing::Test, public test::FenetreDeTest {
protected:
    AjouterClientTest() : racine(services.racine()) {
        // A minute is long enough for a message to be still on display when a test reads it after
        // waiting.
        MessageBar::setDisplayDurationMs(60000);
        racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
        test::publierDroits(kDroits);
    }
    ~AjouterClientTest() override {
        // Done here and not left to the base class: the members, services among them, are
        // destroyed before the base classes, and racine would then refer to nothing.
        fermer();
        racine.securite().session().setValue(std::nullopt);
        racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
    }

    AjouterClientPage* ouvrir(std::optional<Client> client = std::nullopt) {
        // Drops the answer of an earlier page, so that has_value() speaks of the page opened now.
        // Tests that open several pages in turn rely on it.
        resultat.reset();
        return FenetreDeTest::ouvrir(new AjouterClientPage(racine.clients().clients(), std::move(client)));
    }
    // Texts go to the fields by position: name, telephone, WhatsApp, e-mail, address, notes. A
    // shorter list leaves the remaining fields as they are, so {"Awa"} sets the name alone; a list
    // must not hold more than six entries.
    static void remplir(AjouterClientPage* page, const QStringList& textes) {
        TextField* champs[] = {page->champNom(),   page->champTelephone(), page->champWhatsapp(),
                               page->champEmail(), page->champAdresse(),   page->champObservations()};
        for (int i = 0; i < textes.size(); ++i) {
            champs[i]->lineEdit()->setText(textes.at(i));
        }
    }
    qint64 nombreClients() {
        return racine.database()
            .database()
            ->scalar(QStringLiteral("SELECT COUNT(*) FROM clients"))
            .value_or(0)
            .toLongLong();
    }
    // Writes the row directly, without the service's checks or rights, in enterprise 1 and
    // establishment 1. The syncId comes from the name, "Moussa Fall" giving "client-Moussa Fall",
    // so use a different name for each row of a test.
    qint64 client(const QString& nom) {
        return racine.database().database()->rawInsert(
            QStringLiteral("INSERT INTO clients (nom, syncId, dateCreation, entrepriseId, etablissementId) "
                           "VALUES (?, ?, '2026-01-02T09:00:00.000', 1, 1)"),
            {nom, QStringLiteral("client-") + nom});
    }

    // Must stay declared before racine, a reference obtained from it: members are initialised in
    // the order of their declaration.
    test::ServicesDeTest services;
    ApplicationServices& racine;
};

} // namespace

// The checks run on save only: a name is required once trimmed, an e-mail that is not empty
// holds an "@" (as typed). A refused form writes nothing and keeps the page open.
TEST_F(AjouterClientTest, FieldChecksOnSave) {
    // Each row gives the name and e-mail typed, then the error expected under each field. Both
    // errors can show at once, as in the fourth row. In the last one the e-mail is a single space:
    // it is not empty as typed and has no "@", so it is refused.
    const struct {
        const char* nom;
        const char* email;
        const char* erreurNom;
        const char* erreurEmail;
    } cas[] = {
        {"", "", "Nom obligatoire.", ""},
        {"   ", "awa@exemple.sn", "Nom obligatoire.", ""},
        {"Awa", "awa.exemple.sn", "", "Adresse e-mail invalide."},
        {"", "sans-arobase", "Nom obligatoire.", "Adresse e-mail invalide."},
        {"Awa", " ", "", "Adresse e-mail invalide."},
    };
    for (const auto& c : cas) {
        AjouterClientPage* page = ouvrir();
        remplir(page, {QString::fromUtf8(c.nom), {}, {}, QString::fromUtf8(c.email)});
        EXPECT_TRUE(page->champNom()->erreur().isEmpty()) << "nothing is checked before saving";
        page->bouton()->click();
        test::laisserTourner(20);
        EXPECT_EQ(page->champNom()->erreur(), QString::fromUtf8(c.erreurNom)) << c.nom << "|" << c.email;
        EXPECT_EQ(page->champEmail()->erreur(), QString::fromUtf8(c.erreurEmail)) << c.nom << "|" << c.email;
        EXPECT_FALSE(resultat.has_value());
        EXPECT_FALSE(page->enregistrement());
        // A refused form stays open, so it is removed by hand before the next case opens its own.
        navigateur->pop();
    }
    EXPECT_EQ(nombreClients(), 0);
}

// A new customer is stored with its six fields trimmed, an emptied one as an empty text;
// the page says so and closes with true.
TEST_F(AjouterClientTest, CreatesTheCustomer) {
    AjouterClientPage* page = ouvrir();
    EXPECT_EQ(page->cadre()->title(), QStringLiteral("Ajouter un client"));
    EXPECT_EQ(page->bouton()->text(), QStringLiteral("Enregistrer"));
    test::verifierNomsAccessibles(page);
    test::capturer(fenetre.get(), QStringLiteral("ajouter-client"));
    remplir(page, {QStringLiteral("  Awa Diop "), QStringLiteral("   "), QStringLiteral(" 77 000 11 22 "),
                   QStringLiteral("awa@exemple.sn "), QStringLiteral(" Dakar, Plateau"), QString()});
    page->bouton()->click();
    // Nothing has waited since the click, so the busy state must be set by the click itself,
    // before the save is over.
    EXPECT_TRUE(page->enregistrement());
    EXPECT_FALSE(page->bouton()->isEnabled());
    EXPECT_EQ(page->bouton()->text(), QStringLiteral("Enregistrement…"));
    page->enregistrer(); // a second press while saving does nothing more
    ASSERT_TRUE(test::attendre([this] { return resultat.has_value(); }));
    EXPECT_EQ(*resultat, QVariant(true));
    EXPECT_EQ(barre(), QStringLiteral("Client enregistré."));

    const QList<Client> clients = racine.clients().clients().recupererClients();
    // A single row also shows that the second call to enregistrer stored nothing.
    ASSERT_EQ(clients.size(), 1);
    const Client& c = clients.first();
    EXPECT_EQ(c.nom, QStringLiteral("Awa Diop"));
    // The telephone was typed as three spaces. QString() equals any empty text, but an optional
    // without a value would not match: the column must hold a text.
    EXPECT_EQ(c.telephone, std::optional<QString>(QString()));
    EXPECT_EQ(c.whatsapp, std::optional<QString>(QStringLiteral("77 000 11 22")));
    EXPECT_EQ(c.email, std::optional<QString>(QStringLiteral("awa@exemple.sn")));
    EXPECT_EQ(c.adresse, std::optional<QString>(QStringLiteral("Dakar, Plateau")));
    EXPECT_EQ(c.observations, std::optional<QString>(QString()));
    EXPECT_TRUE(c.dateCreation.has_value());
}

// A new name that matches an existing customer's once both are in lower case is refused,
// in the language of the moment; the form keeps what was typed and can be saved again.
TEST_F(AjouterClientTest, RefusesADuplicateName) {
    client(QStringLiteral("awa diop"));
    // Contains the name typed below without being equal to it; the first row is the one that
    // causes the refusal.
    client(QStringLiteral("Awa Diop Ndiaye"));
    for (const char* langue : {"fr", "en"}) {
        racine.core().reglages().languageNotifier().setValue(QString::fromLatin1(langue));
        AjouterClientPage* page = ouvrir();
        // Trimmed and put in lower case, this gives "awa diop", the first row's name.
        remplir(page, {QStringLiteral(" AWA DIOP "), QStringLiteral("770001122")});
        page->bouton()->click();
        // A refusal leaves resultat empty, so the wait is on the flag that falls back when the
        // save ends.
        ASSERT_TRUE(test::attendre([page] { return !page->enregistrement(); }));
        EXPECT_EQ(barre(), QString::fromLatin1(langue) == "fr"
                               ? QStringLiteral("Un client avec ce nom existe déjà.")
                               : QStringLiteral("A customer with this name already exists."));
        EXPECT_EQ(MessageBar::of(fenetre.get(), false)->kind(), MessageBar::Kind::Error);
        EXPECT_FALSE(resultat.has_value());
        EXPECT_EQ(page->champNom()->text(), QStringLiteral(" AWA DIOP "));
        EXPECT_TRUE(page->bouton()->isEnabled());
        navigateur->pop();
    }
    EXPECT_EQ(nombreClients(), 2);

    // A name that only contains an existing one is not a duplicate.
    AjouterClientPage* page = ouvrir();
    remplir(page, {QStringLiteral("Awa")});
    page->bouton()->click();
    ASSERT_TRUE(test::attendre([this] { return resultat.has_value(); }));
    EXPECT_EQ(nombreClients(), 3);
}

// Editing: the fields come filled, the title says so, the change is stored under the same
// id with its creation date, and a name that differs from another customer's only by case
// is accepted.
TEST_F(AjouterClientTest, EditsAnExistingCustomer) {
    client(QStringLiteral("Moussa Fall"));
    const qint64 id = client(QStringLiteral("Fatou Sarr"));
    const std::optional<Client> avant = racine.clients().clients().recupererClientParId(id);
    ASSERT_TRUE(avant.has_value());
    AjouterClientPage* page = ouvrir(avant);
    EXPECT_EQ(page->cadre()->title(), QStringLiteral("Modifier le client"));
    EXPECT_EQ(page->champNom()->text(), QStringLiteral("Fatou Sarr"));
    // RefusesADuplicateName shows this kind of match refused for a new customer; a change is let
    // through. The space at the end must go before the name is stored.
    page->champNom()->lineEdit()->setText(QStringLiteral("MOUSSA FALL "));
    page->champEmail()->lineEdit()->setText(QStringLiteral("m@f.sn"));
    page->bouton()->click();
    ASSERT_TRUE(test::attendre([this] { return resultat.has_value(); }));
    EXPECT_EQ(*resultat, QVariant(true));
    const std::optional<Client> apres = racine.clients().clients().recupererClientParId(id);
    ASSERT_TRUE(apres.has_value());
    EXPECT_EQ(apres->nom, QStringLiteral("MOUSSA FALL"));
    EXPECT_EQ(apres->email, std::optional<QString>(QStringLiteral("m@f.sn")));
    EXPECT_EQ(apres->dateCreation, avant->dateCreation);
    // Still the two rows inserted above: the save replaced one and added none.
    EXPECT_EQ(nombreClients(), 2);
}

// The service's refusals reach the bar and leave the page open with its fields.
TEST_F(AjouterClientTest, ServiceRefusalsStayOnThePage) {
    // Replaces the rights published by the constructor, so the form's own checks pass and the
    // refusal comes from the save.
    test::publierDroits({});
    AjouterClientPage* page = ouvrir();
    remplir(page, {QStringLiteral("Ibrahima")});
    page->bouton()->click();
    ASSERT_TRUE(test::attendre([page] { return !page->enregistrement(); }));
    EXPECT_EQ(barre(), QStringLiteral("Vous n’avez pas l’autorisation d’effectuer cette action."));
    EXPECT_FALSE(resultat.has_value());
    EXPECT_EQ(page->champNom()->text(), QStringLiteral("Ibrahima"));
    EXPECT_TRUE(page->champNom()->isEnabled());
    navigateur->pop();

    test::publierDroits(kDroits);
    // Has a valid name but an id that no row carries: the table is still empty, as the save above
    // was refused. The page therefore opens for editing and the service finds nothing to change.
    Client fantome;
    fantome.id = 424242;
    fantome.nom = QStringLiteral("Fantôme");
    page = ouvrir(fantome);
    page->bouton()->click();
    ASSERT_TRUE(test::attendre([page] { return !page->enregistrement(); }));
    EXPECT_EQ(barre(), ClientService::messageClientIntrouvable());
    EXPECT_FALSE(resultat.has_value());
}

// Labels and title in English, in place.
TEST_F(AjouterClientTest, EnglishTexts) {
    AjouterClientPage* page = ouvrir();
    // Saving the empty form puts a French error under the name. The language changes only
    // afterwards, so the error already shown has to be translated as well as the labels.
    page->bouton()->click();
    test::laisserTourner(20);
    racine.core().reglages().languageNotifier().setValue(QStringLiteral("en"));
    // Gives updates posted by the language change a chance to run before the texts are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(page->cadre()->title(), QStringLiteral("Add customer"));
    EXPECT_EQ(page->champNom()->libelle(), QStringLiteral("Name"));
    EXPECT_EQ(page->champObservations()->libelle(), QStringLiteral("Notes"));
    EXPECT_EQ(page->champNom()->erreur(), QStringLiteral("Name is required."));
    EXPECT_EQ(page->bouton()->text(), QStringLiteral("Save"));
}
