/*
 * Tests how the service keeps its list of printers as one JSON text per establishment in the
 * settings. Each write reads the stored list, changes it and stores it whole, so the tests compare
 * both what the service returns and the raw text left behind. They also cover which printer stands
 * as default, what happens to broken entries or to a broken list, and which permission guards each
 * operation. A refused operation must leave the stored text exactly as it was.
 */
#include "core/liste_json_parametre.h"
#include "core/liste_parametre_illisible_exception.h"
#include "core/permission_refusee_exception.h"
#include "fixture_impression.h"

using namespace zelvan;
using namespace zelvan::test;

namespace {

// Reads the list through the service rather than from the stored text, so ids() also needs the
// "impression.configurer" permission.
class ListeImprimantesTest : public ImpressionTest {
protected:
    QStringList ids() {
        QStringList resultat;
        for (const auto& p : service.recupererImprimantes()) {
            // The flagged printer gets a star, so one comparison checks ids, order and default
            // together: "a*" then "b" means a is the default. The + binds tighter than <<, so id
            // and star form a single entry.
            resultat << p.id + (p.estImprimanteParDefaut ? QStringLiteral("*") : QString());
        }
        return resultat;
    }
};

} // namespace

// The steps build on one another: each expected list depends on all the saves and deletions before
// it, so a new step belongs at the end or needs the later lists adjusted.
TEST_F(ListeImprimantesTest, TheDefaultFlagFollowsSavesAndDeletions) {
    ImprimanteConfiguree a = imprimanteReseau(QStringLiteral("a"));
    a.estImprimanteParDefaut = false;
    // The first printer of an empty list becomes the default even with its flag off.
    service.enregistrerImprimante(a);
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("a*")}));

    // Unflagged, a second printer leaves the first as default; flagged, it takes the flag.
    service.enregistrerImprimante(imprimanteReseau(QStringLiteral("b")));
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("a*"), QStringLiteral("b")}));
    ImprimanteConfiguree c = imprimanteReseau(QStringLiteral("c"));
    c.estImprimanteParDefaut = true;
    service.enregistrerImprimante(c);
    // The flag moves rather than being added: saving c with its flag on clears the one on a, so at
    // most one printer is flagged.
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c*")}));

    // Editing the default one with its flag off leaves none flagged; the first stands in.
    c.estImprimanteParDefaut = false;
    c.nom = QStringLiteral("Comptoir");
    service.enregistrerImprimante(c);
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(service.recupererImprimanteParDefaut()->id, QStringLiteral("a"));
    // Saving under an id already in the list replaces that entry in place: c keeps its third
    // position and takes the new name.
    EXPECT_EQ(service.recupererImprimantes().at(2).nom, QStringLiteral("Comptoir"));

    service.definirImprimanteParDefaut(QStringLiteral("b"));
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("a"), QStringLiteral("b*"), QStringLiteral("c")}));
    EXPECT_EQ(service.recupererImprimanteParDefaut()->id, QStringLiteral("b"));

    // Deleting the default flags the first that remains; an unknown id removes nothing.
    service.supprimerImprimante(QStringLiteral("b"));
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("a*"), QStringLiteral("c")}));
    service.supprimerImprimante(QStringLiteral("inconnue"));
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("a*"), QStringLiteral("c")}));
    service.supprimerImprimante(QStringLiteral("a"));
    service.supprimerImprimante(QStringLiteral("c"));
    // Removing the last printer leaves an empty JSON list under the key, not a missing key.
    EXPECT_EQ(stocke(cleListe()), QStringLiteral("[]"));
    EXPECT_FALSE(service.recupererImprimanteParDefaut());
}

TEST_F(ListeImprimantesTest, TheListIsStoredAsCompactJsonInStoredOrder) {
    // Saved with its flag off and spaces around its name, it must be stored flagged, as the first
    // of the list, and with the name trimmed.
    ImprimanteConfiguree p =
        imprimanteReseau(QStringLiteral("printer-1767254400000000"), QStringLiteral(" Caisse "));
    p.largeurPapierMm = 80;
    p.couperPapier = true;
    service.enregistrerImprimante(p);
    // Its fields hold no network address, yet the stored form still carries the default port 9100
    // and null for the absent address: the same keys are written for every connection type.
    ImprimanteConfiguree u;
    u.id = QStringLiteral("printer-2");
    u.nom = QStringLiteral("Bureau");
    u.typeConnexion = TypeConnexionImprimante::usb;
    u.identifiantUsb = QStringLiteral("usb://EPSON/TM-T20II?serial=X1");
    u.vendorIdUsb = QStringLiteral("04b8");
    u.productIdUsb = QStringLiteral("0e15");
    u.ouvrirTiroirCaisse = true;
    service.enregistrerImprimante(u);
    EXPECT_EQ(
        stocke(cleListe()),
        QStringLiteral(R"([{"id":"printer-1767254400000000","nom":"Caisse","typeConnexion":"reseau",)"
                       R"("adresseBluetooth":null,"adresseIp":"127.0.0.1","port":9100,"identifiantUsb":null,)"
                       R"("vendorIdUsb":null,"productIdUsb":null,"largeurPapierMm":80,)"
                       R"("estImprimanteParDefaut":true,"couperPapier":true,"ouvrirTiroirCaisse":false},)"
                       R"({"id":"printer-2","nom":"Bureau","typeConnexion":"usb","adresseBluetooth":null,)"
                       R"("adresseIp":null,"port":9100,"identifiantUsb":"usb://EPSON/TM-T20II?serial=X1",)"
                       R"("vendorIdUsb":"04b8","productIdUsb":"0e15","largeurPapierMm":58,)"
                       R"("estImprimanteParDefaut":false,"couperPapier":false,"ouvrirTiroirCaisse":true}])"));
    // The number in the id is the fixed clock's value, so it can be checked exactly here; the
    // printer saved above already bears that same id, and asking for a new one does not look at
    // the list.
    EXPECT_EQ(service.nouvelIdentifiant(), QStringLiteral("printer-1767254400000000"));
}

TEST_F(ListeImprimantesTest, AnEntryThatCannotBeUsedIsSkippedAloneAndDroppedAtTheNextWrite) {
    // Each unusable entry fails for its own reason: b has a number as its name, c has no
    // connection type, d has no Bluetooth address, and one element is not an object. Entry e is
    // only out of range, so it is corrected and kept.
    stocker(cleListe(),
            QStringLiteral(R"([{"id":"a","nom":"A","typeConnexion":"reseau","adresseIp":"10.0.0.2"},)"
                           R"({"id":"b","nom":5,"typeConnexion":"reseau","adresseIp":"10.0.0.3"},)"
                           R"({"id":"c","nom":"C","typeConnexion":"aucune"},)"
                           R"({"id":"d","nom":"D","typeConnexion":"bluetooth"},)"
                           R"("texte",)"
                           R"({"id":"e","nom":"E","typeConnexion":"reseau","adresseIp":"10.0.0.5",)"
                           R"("port":70000,"largeurPapierMm":76,"estImprimanteParDefaut":true}])"));
    // ASSERT and not EXPECT: the next lines read the second entry, which would not exist in a
    // shorter list.
    ASSERT_EQ(ids(), (QStringList{QStringLiteral("a"), QStringLiteral("e*")}));
    EXPECT_EQ(service.recupererImprimantes().at(1).port, 65535);
    EXPECT_EQ(service.recupererImprimantes().at(1).largeurPapierMm, 58);

    // The good entries stay through a save; the bad ones are gone from the stored text.
    service.enregistrerImprimante(imprimanteReseau(QStringLiteral("f")));
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("a"), QStringLiteral("e*"), QStringLiteral("f")}));
    const QString texte = stocke(cleListe()).value_or(QString());
    // The quotes make each search match a whole JSON string, so a single letter inside a key or
    // another value is not taken for a dropped id.
    for (const char* absent : {"\"b\"", "\"c\"", "\"d\"", "texte"}) {
        EXPECT_FALSE(texte.contains(QLatin1String(absent))) << absent;
    }
}

TEST_F(ListeImprimantesTest, AnUnreadableListIsReportedAndNeverWrittenOver) {
    // Three ways to be unreadable: JSON cut short, valid JSON that is an object instead of a list,
    // and text that is not JSON at all.
    for (const QString& illisible : {QStringLiteral("[{\"id\":\"a\","), QStringLiteral("{\"id\":\"a\"}"),
                                     QStringLiteral("imprimante")}) {
        stocker(cleListe(), illisible);
        try {
            service.recupererImprimantes();
            ADD_FAILURE() << "read " << illisible.toStdString();
        } catch (const ListeParametreIllisibleException& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral(
                          "La liste des imprimantes enregistrée est illisible ; elle n’a pas été modifiée."));
        }
        // Unlike the reading of the list, the search for the default printer does not throw here;
        // it answers that there is none.
        EXPECT_FALSE(service.recupererImprimanteParDefaut());
        // Every write has to read the list first. If it took an unreadable text for an empty list,
        // saving one printer would wipe out all the others.
        const std::vector<std::function<void()>> ecritures{
            [&] { service.enregistrerImprimante(imprimanteReseau(QStringLiteral("n"))); },
            [&] { service.supprimerImprimante(QStringLiteral("a")); },
            [&] { service.definirImprimanteParDefaut(QStringLiteral("a")); },
        };
        for (const auto& ecrire : ecritures) {
            EXPECT_THROW(ecrire(), ListeParametreIllisibleException);
            // Checked after each write, not once at the end, so a failure points to the first
            // operation that touched the text.
            EXPECT_EQ(stocke(cleListe()), illisible);
        }
    }

    // The way out keeps the text aside, then starts from an empty list.
    EXPECT_TRUE(service.repartirDeListeVide());
    // The loop left its last text, "imprimante", under the key, so that is the one set aside.
    EXPECT_EQ(stocke(ListeJsonParametre::cleIllisible(cleListe())), QStringLiteral("imprimante"));
    EXPECT_EQ(stocke(cleListe()), QStringLiteral("[]"));
    EXPECT_TRUE(service.recupererImprimantes().isEmpty());
    // A readable list is never started over.
    service.enregistrerImprimante(imprimanteReseau(QStringLiteral("a")));
    // False tells the caller that nothing was done, and the printer saved just before must still
    // be there.
    EXPECT_FALSE(service.repartirDeListeVide());
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("a*")}));
    // Blank stored text is an empty list, not an unreadable one.
    stocker(cleListe(), QStringLiteral("  "));
    EXPECT_TRUE(service.recupererImprimantes().isEmpty());
}

TEST_F(ListeImprimantesTest, EachOperationIsRefusedWithoutItsPermissions) {
    service.enregistrerImprimante(imprimanteReseau(QStringLiteral("a")));
    // Taken after the first save so the comparison below covers the whole text, flags and order
    // included.
    const QString avant = stocke(cleListe()).value_or(QString());
    // The order matters: the second loop below picks the save, delete and default operations by
    // their positions 1 to 3. A new entry placed before them would shift that range.
    const std::vector<std::pair<const char*, std::function<void()>>> operations{
        {"read", [&] { service.recupererImprimantes(); }},
        {"save", [&] { service.enregistrerImprimante(imprimanteReseau(QStringLiteral("b"))); }},
        {"delete", [&] { service.supprimerImprimante(QStringLiteral("a")); }},
        {"default", [&] { service.definirImprimanteParDefaut(QStringLiteral("a")); }},
        {"start over", [&] { service.repartirDeListeVide(); }},
    };
    // Without "impression.configurer" nothing is done; without "parametres.modifier" the
    // writes are refused by the settings store and leave the list as it was.
    autorisations.retirer(kConfigurer);
    for (const auto& [nom, operation] : operations) {
        EXPECT_THROW(operation(), PermissionRefuseeException) << nom;
    }
    autorisations.accorder(kConfigurer);
    autorisations.retirer(kModifier);
    // Reading needs "impression.configurer" alone; only the writes also need the right to change
    // settings.
    EXPECT_NO_THROW(service.recupererImprimantes());
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_THROW(operations[i].second(), PermissionRefuseeException) << operations[i].first;
    }
    EXPECT_EQ(stocke(cleListe()), avant);
    // No permission is asked for the default printer of the tickets.
    autorisations.retirer(kConfigurer);
    // Both permissions are withdrawn at this point, and the printer is still found, so a user who
    // may only sell can print a ticket.
    EXPECT_EQ(service.recupererImprimanteParDefaut()->id, QStringLiteral("a"));
}

TEST_F(ListeImprimantesTest, InvalidPrintersAndUnknownIdsWriteNothing) {
    // The address is removed after the helper has filled in the rest, so the missing address is
    // the only broken rule.
    ImprimanteConfiguree sansAdresse = imprimanteReseau(QStringLiteral("a"));
    sansAdresse.adresseIp.reset();
    try {
        service.enregistrerImprimante(sansAdresse);
        ADD_FAILURE() << "saved";
    } catch (const ArgumentError& e) {
        // The message is the one valider gives, passed on unchanged by the service.
        EXPECT_EQ(e.message(), QStringLiteral("L’adresse IP est obligatoire."));
    }
    // No value at all, not "[]": the printer is refused before anything is written, so the key was
    // never created.
    EXPECT_FALSE(stocke(cleListe()));
    service.enregistrerImprimante(imprimanteReseau(QStringLiteral("a")));
    const QString avant = stocke(cleListe()).value_or(QString());
    try {
        service.definirImprimanteParDefaut(QStringLiteral("z"));
        ADD_FAILURE() << "accepted";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Imprimante introuvable."));
    }
    // Choosing an unknown id must not clear the flag of the current default before it fails.
    EXPECT_EQ(stocke(cleListe()), avant);
}

TEST_F(ListeImprimantesTest, EachEstablishmentKeepsItsOwnPrinters) {
    service.enregistrerImprimante(imprimanteReseau(QStringLiteral("ici")));
    // The establishment's number comes from the database, so the key expected below is built from
    // it instead of a fixed number.
    const qint64 autre = base.db().rawInsert(QStringLiteral(
        "INSERT INTO etablissements (uuid, entrepriseId, code, nom, principal, actif, dateCreation, "
        "dateModification) VALUES ('et-b', 1, 'B', 'Boutique B', 0, 1, 'd', 'd')"));
    // Changing this setting is enough to switch establishment: the same service object looks up
    // the current one at its next call and is not rebuilt.
    stocker(QStringLiteral("contexte.etablissementId"), QString::number(autre));
    EXPECT_TRUE(service.recupererImprimantes().isEmpty());
    service.enregistrerImprimante(imprimanteReseau(QStringLiteral("la-bas")));
    // The second list sits under a key of its own, with the same company and the new
    // establishment's number in it.
    EXPECT_TRUE(stocke(cleListe(1, static_cast<int>(autre))).has_value());
    stocker(QStringLiteral("contexte.etablissementId"), QStringLiteral("1"));
    // Back in the first establishment, its printer is still there and still the default, and the
    // one saved elsewhere does not appear.
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("ici*")}));
}
