/*
 * Tests the plain data side of printing, without a service or a printer. A printer's settings go
 * through valider, which gives the first broken rule as a message or nothing, and through fromMap
 * and toMap, which read and write the stored JSON. Reading is lenient about values out of range
 * but strict about JSON types, while valider refuses what reading would have corrected. The queue
 * entries and the cutting of a ticket into Bluetooth blocks are checked in the same table style.
 */
#include "printing/esc_pos_bluetooth_qa.h"
#include "printing/imprimante_configuree.h"
#include "printing/tentative_impression.h"

#include <gtest/gtest.h>

using namespace zelvan;
using Json = nlohmann::ordered_json;

namespace {

// A network printer that passes every rule, so each case below breaks only what it changes. The
// port is not set and comes from the type's default.
ImprimanteConfiguree reseau() {
    ImprimanteConfiguree p;
    p.id = QStringLiteral("printer-1");
    p.nom = QStringLiteral("Caisse 1");
    p.typeConnexion = TypeConnexionImprimante::reseau;
    p.adresseIp = QStringLiteral("192.168.1.50");
    return p;
}

} // namespace

// Rules run in a fixed order: name and id, then paper width, then those of the connection type. An
// empty message means the printer can be saved.
TEST(ImprimanteConfiguree, ValidationGivesTheFirstFailedRuleOfItsOwnType) {
    struct Cas {
        const char* nom;
        std::function<void(ImprimanteConfiguree&)> changer;
        std::optional<QString> message;
    };
    const std::vector<Cas> cas{
        {"usable network printer", [](ImprimanteConfiguree&) {}, std::nullopt},
        {"blank name", [](ImprimanteConfiguree& p) { p.nom = QStringLiteral("  "); },
         QStringLiteral("Le nom de l’imprimante est obligatoire.")},
        {"blank id", [](ImprimanteConfiguree& p) { p.id.clear(); },
         QStringLiteral("Le nom de l’imprimante est obligatoire.")},
        {"72 mm", [](ImprimanteConfiguree& p) { p.largeurPapierMm = 72; },
         QStringLiteral("La largeur doit être de 58 ou 80 mm.")},
        {"name rule before width",
         [](ImprimanteConfiguree& p) {
             // Two rules are broken at once; only the name's message may come back, because
             // valider stops at the first failure.
             p.nom.clear();
             p.largeurPapierMm = 72;
         },
         QStringLiteral("Le nom de l’imprimante est obligatoire.")},
        {"bluetooth without address",
         [](ImprimanteConfiguree& p) {
             p.typeConnexion = TypeConnexionImprimante::bluetooth;
             p.adresseBluetooth = QStringLiteral(" ");
         },
         QStringLiteral("L’adresse Bluetooth est obligatoire.")},
        {"bluetooth ignores the network rules",
         [](ImprimanteConfiguree& p) {
             p.typeConnexion = TypeConnexionImprimante::bluetooth;
             p.adresseBluetooth = QStringLiteral("66:22:AA:01:02:03");
             // Missing address and port 0 would both be refused on a network printer; here they
             // must not matter, since only the rules of the chosen connection type apply.
             p.adresseIp.reset();
             p.port = 0;
         },
         std::nullopt},
        {"usb without product id",
         [](ImprimanteConfiguree& p) {
             p.typeConnexion = TypeConnexionImprimante::usb;
             p.vendorIdUsb = QStringLiteral("04b8");
         },
         QStringLiteral("Les identifiants USB sont obligatoires.")},
        {"usb needs no device identifier",
         [](ImprimanteConfiguree& p) {
             p.typeConnexion = TypeConnexionImprimante::usb;
             p.vendorIdUsb = QStringLiteral("04b8");
             p.productIdUsb = QStringLiteral("0e15");
         },
         std::nullopt},
        {"network without address", [](ImprimanteConfiguree& p) { p.adresseIp.reset(); },
         QStringLiteral("L’adresse IP est obligatoire.")},
        {"network port 0", [](ImprimanteConfiguree& p) { p.port = 0; },
         QStringLiteral("Le port réseau est invalide.")},
        {"network port 65536", [](ImprimanteConfiguree& p) { p.port = 65536; },
         QStringLiteral("Le port réseau est invalide.")},
        {"no connection type",
         [](ImprimanteConfiguree& p) { p.typeConnexion = TypeConnexionImprimante::aucune; },
         QStringLiteral("Le type de connexion est obligatoire.")},
    };
    for (const Cas& c : cas) {
        // A fresh printer for each case, so that a change made by one does not reach the next.
        ImprimanteConfiguree p = reseau();
        c.changer(p);
        EXPECT_EQ(p.valider(), c.message) << c.nom;
    }
}

TEST(ImprimanteConfiguree, ReadingAppliesItsDefaultsAndBounds) {
    struct Cas {
        const char* json;
        std::function<bool(const ImprimanteConfiguree&)> verifie;
    };
    // Ports are brought into 1 to 65535: 70000 gives 65535 and 0 gives 1. A fraction is cut, not
    // rounded, so 9101.9 gives 9101. A width other than 58 or 80 falls back to 58 rather than to
    // the nearest, so 76 gives 58.
    const std::vector<Cas> cas{
        {R"({})",
         [](const ImprimanteConfiguree& p) {
             // An empty object is read without an error, but the result has no id and no
             // connection type, so valider would refuse it. Reading and validating are separate
             // steps, and a caller needs both.
             return p.id.isEmpty() && p.nom == QStringLiteral("Imprimante") &&
                    p.typeConnexion == TypeConnexionImprimante::aucune && p.port == 9100 &&
                    p.largeurPapierMm == 58 && !p.adresseIp && !p.estImprimanteParDefaut;
         }},
        {R"({"port": 70000})", [](const ImprimanteConfiguree& p) { return p.port == 65535; }},
        {R"({"port": 0})", [](const ImprimanteConfiguree& p) { return p.port == 1; }},
        {R"({"port": 9101.9})", [](const ImprimanteConfiguree& p) { return p.port == 9101; }},
        {R"({"largeurPapierMm": 76})", [](const ImprimanteConfiguree& p) { return p.largeurPapierMm == 58; }},
        {R"({"largeurPapierMm": 80.0})",
         [](const ImprimanteConfiguree& p) { return p.largeurPapierMm == 80; }},
        {R"({"typeConnexion": "wifi"})",
         [](const ImprimanteConfiguree& p) { return p.typeConnexion == TypeConnexionImprimante::aucune; }},
        {R"({"typeConnexion": "reseau", "adresseIp": null})",
         [](const ImprimanteConfiguree& p) {
             return p.typeConnexion == TypeConnexionImprimante::reseau && !p.adresseIp;
         }},
        // Flags are on only for the JSON boolean true.
        {R"({"couperPapier": "true", "ouvrirTiroirCaisse": 1, "estImprimanteParDefaut": true})",
         [](const ImprimanteConfiguree& p) {
             return !p.couperPapier && !p.ouvrirTiroirCaisse && p.estImprimanteParDefaut;
         }},
    };
    for (const Cas& c : cas) {
        EXPECT_TRUE(c.verifie(ImprimanteConfiguree::fromMap(Json::parse(c.json)))) << c.json;
    }
    // A value of the wrong JSON type throws instead of taking the default, even when it could be
    // converted, as with the port given as text. An unknown connection name is still text, so it
    // reads as aucune.
    for (const char* mauvais : {R"({"nom": 5})", R"({"id": true})", R"({"adresseIp": []})",
                                R"({"port": "9100"})", R"({"typeConnexion": 2})"}) {
        EXPECT_ANY_THROW(ImprimanteConfiguree::fromMap(Json::parse(mauvais))) << mauvais;
    }
}

TEST(ImprimanteConfiguree, StoredFormHoldsTheThirteenKeysInOrder) {
    // The spaces around the name and address are there to show that toMap trims them; the spaces
    // inside the name must stay.
    ImprimanteConfiguree p = reseau();
    p.nom = QStringLiteral("  Caisse « 1 »  ");
    p.adresseIp = QStringLiteral(" 127.0.0.1 ");
    p.largeurPapierMm = 80;
    p.estImprimanteParDefaut = true;
    p.couperPapier = true;
    // Compares the whole text, so a key that is added, renamed or moved fails here. The order
    // holds because ordered_json keeps insertion order, where the plain json type would sort the
    // keys. Absent values are written as null, not left out.
    EXPECT_EQ(QString::fromStdString(p.toMap().dump()),
              QStringLiteral(R"({"id":"printer-1","nom":"Caisse « 1 »","typeConnexion":"reseau",)"
                             R"("adresseBluetooth":null,"adresseIp":"127.0.0.1","port":9100,)"
                             R"("identifiantUsb":null,"vendorIdUsb":null,"productIdUsb":null,)"
                             R"("largeurPapierMm":80,"estImprimanteParDefaut":true,"couperPapier":true,)"
                             R"("ouvrirTiroirCaisse":false})"));
    // Read back, it is the same printer (texts trimmed).
    ImprimanteConfiguree relue = ImprimanteConfiguree::fromMap(p.toMap());
    EXPECT_EQ(relue.nom, QStringLiteral("Caisse « 1 »"));
    EXPECT_EQ(relue.adresseIp, QStringLiteral("127.0.0.1"));
    // The copy changes the default flag alone. The flag was true in the printer read back, so
    // false can only come from the argument.
    EXPECT_EQ(relue.copyWith(false).estImprimanteParDefaut, false);
    EXPECT_EQ(relue.copyWith(false).nom, relue.nom);
}

TEST(TentativeImpression, QueueEntriesReadWithTheirDefaults) {
    // "hier" is not a date, yet the entry is still read: the date falls back to the epoch, the
    // count to 1 and the status to a print error.
    const auto t = TentativeImpression::fromMap(Json::parse(R"({"venteId": 12, "dateTentative": "hier"})"));
    EXPECT_EQ(t.venteId, 12);
    EXPECT_EQ(t.nombreTentatives, 1);
    EXPECT_EQ(t.dernierStatut, StatutImpression::erreurImpression);
    EXPECT_EQ(t.dateTentative.toMSecsSinceEpoch(), 0);
    EXPECT_TRUE(t.retenue());
    // An entry without a real sale is not kept, even with few attempts.
    EXPECT_FALSE(TentativeImpression::fromMap(Json::parse(R"({"venteId": 0})")).retenue());
    // Too many attempts also drop an entry: 6 is refused here, where the single attempt above was
    // kept.
    EXPECT_FALSE(
        TentativeImpression::fromMap(Json::parse(R"({"venteId": 3, "nombreTentatives": 6})")).retenue());
    EXPECT_EQ(TentativeImpression::fromMap(Json::parse(R"({"dernierStatut": "connexionImpossible"})"))
                  .dernierStatut,
              StatutImpression::connexionImpossible);
}

TEST(EscPosBluetoothQa, BlocksAndDiagnostic) {
    struct Cas {
        qsizetype taille;
        QList<qsizetype> blocs;
    };
    // Blocks hold at most 512 bytes and only the last may be shorter: 1300 gives 512 + 512 + 276.
    // An exact multiple such as 1024 leaves no empty block at the end, and an empty ticket gives
    // no block at all.
    for (const Cas& c :
         std::vector<Cas>{{0, {}}, {1, {1}}, {512, {512}}, {1024, {512, 512}}, {1300, {512, 512, 276}}}) {
        QList<qsizetype> tailles;
        for (const QByteArray& bloc : EscPosBluetoothQa::segmenter(QByteArray(c.taille, 'a'))) {
            tailles << bloc.size();
        }
        EXPECT_EQ(tailles, c.blocs) << c.taille;
    }
    // The parts add up to 8 + 3 + 1519 = 1530 bytes, which makes two full blocks and one of 506.
    // Each of the first two parts holds a marker that the diagnostic looks for.
    QByteArray ticket =
        QByteArray("\x1B\x74\x02TOTAL", 8) + QByteArray("\x1D\x28\x6B", 3) + QByteArray(1519, 'x');
    EXPECT_EQ(EscPosBluetoothQa::diagnostiquer(ticket).texte(),
              QStringLiteral("octets=1530 blocs=3 total=true qr=true tableCaracteres=true"));
    // Lower-case "total" does not count: the search for the total respects case.
    EXPECT_EQ(EscPosBluetoothQa::diagnostiquer(QByteArray("total")).texte(),
              QStringLiteral("octets=5 blocs=1 total=false qr=false tableCaracteres=false"));
}
