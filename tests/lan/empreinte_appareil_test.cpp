/*
 * Pins down how a device fingerprint is produced: a raw hardware identifier is normalised or
 * refused, placed in a small material map, written as canonical JSON and hashed with SHA-256. The
 * tests follow that path from the bottom up: the JSON form, the identifier rules, the digest, then
 * the choice of source on Linux. Two digests and the canonical texts are written out literally, so
 * a change of one byte in the canonical form shows here and would also change a device's
 * fingerprint. Identifiers come from literals or temporary files, so the results do not depend on
 * the machine running the tests.
 */
#include "core/format_error.h"
#include "lan/canonicalisation_json.h"
#include "lan/empreinte_appareil_service.h"
#include "platform/device_identity_source.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

QString canon(const QVariant& v) {
    return CanonicalisationJson::canonicaliserValeurEnTexte(v);
}

TEST(CanonicalisationJson, WritesOneFormWhateverTheOrderOfInsertion) {
    // QVariantHash has no defined iteration order. The two hashes are filled in opposite orders to
    // show that the output order comes from sorting the keys, not from the container.
    QVariantHash a;
    a.insert("b", 1);
    a.insert("a", QVariantList{3, 1, 2});
    a.insert("é", true);
    a.insert("Z", QVariant());
    QVariantHash b;
    b.insert("Z", QVariant());
    b.insert("é", true);
    b.insert("a", QVariantList{3, 1, 2});
    b.insert("b", 1);
    // Upper case sorts before lower case, and "é" (U+00E9) after both; a list keeps its order.
    EXPECT_EQ(canon(a), R"({"Z":null,"a":[3,1,2],"b":1,"é":true})");
    EXPECT_EQ(canon(a), canon(b));

    // Keys by UTF-16 code units: U+FF21 sorts after U+1F600, whose first unit is a surrogate
    // (0xD83D); by code points it would come first.
    QVariantMap unites{{QString::fromUtf8("\xEF\xBC\xA1"), 1}, {QString::fromUtf8("\xF0\x9F\x98\x80"), 2}};
    EXPECT_EQ(canon(unites), QString::fromUtf8("{\"\xF0\x9F\x98\x80\":2,\"\xEF\xBC\xA1\":1}"));

    // EnsembleJson wraps a list whose order carries no meaning: its elements are sorted on output,
    // whereas the plain list above stays 3,1,2.
    const auto ensemble = [](QVariantList e) { return QVariant::fromValue(EnsembleJson{std::move(e)}); };
    EXPECT_EQ(canon(ensemble({"b", "a", "c"})), R"(["a","b","c"])");
    EXPECT_EQ(canon(ensemble({"c", "a", "b"})), canon(ensemble({"a", "b", "c"})));
}

TEST(CanonicalisationJson, EscapesOnlyQuotesBackslashesAndControls) {
    struct Cas {
        QString texte;
        QString attendu;
    };
    // The five controls with a short JSON escape use it. The other controls shown take four
    // lower-case hex digits, so 0x1F ends in 001f; even the case of those digits matters, because
    // the text is hashed.
    const QList<Cas> cas = {
        {QStringLiteral("a\"b\\c"), QStringLiteral(R"("a\"b\\c")")},
        {QStringLiteral("\b\t\n\f\r"), QStringLiteral(R"("\b\t\n\f\r")")},
        {QString(QChar(0x01)) + QChar(0x1F), QStringLiteral(R"("\u0001\u001f")")},
        // Slash, DEL, non-ASCII and U+2028 go out as they are.
        {QStringLiteral("/") + QChar(0x7F) + QStringLiteral("é") + QChar(0x2028),
         QStringLiteral("\"/") + QChar(0x7F) + QStringLiteral("é") + QChar(0x2028) + QStringLiteral("\"")},
    };
    for (const Cas& k : cas)
        EXPECT_EQ(canon(k.texte), k.attendu) << k.attendu.toStdString();
    EXPECT_EQ(CanonicalisationJson::canonicaliserValeur(QStringLiteral("é")), QByteArray("\"\xC3\xA9\""));
}

TEST(CanonicalisationJson, DatesGoToUtcAndNonFiniteNumbersAreRefused) {
    // This zone is 3600 seconds ahead of UTC, so 09:30 there is 08:30 UTC. One instant must give
    // one text, whatever zone it was expressed in.
    const QDateTime douala(QDate(2024, 1, 5), QTime(9, 30), QTimeZone(3600));
    const QDateTime utc(QDate(2024, 1, 5), QTime(8, 30), QTimeZone::utc());
    EXPECT_EQ(canon(douala), R"("2024-01-05T08:30:00.000Z")");
    EXPECT_EQ(canon(douala), canon(utc));
    // 9007199254740993 is 2^53 + 1, which a double cannot hold: a detour through one would write
    // 9007199254740992.
    EXPECT_EQ(canon(QVariantList{qint64(9007199254740993LL), -4, 1.5, false}),
              "[9007199254740993,-4,1.5,false]");
    // JSON has no form for NaN or infinity. The number sits in a list inside a map, so a check of
    // the outermost value alone would not be enough.
    for (const double d : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        try {
            canon(QVariantMap{{"x", QVariantList{d}}});
            ADD_FAILURE() << "accepté";
        } catch (const FormatError& e) {
            EXPECT_EQ(e.message(), "Nombre non fini interdit.");
        }
    }
}

TEST(EmpreinteAppareil, NormalisesTheUuidAndRefusesPlaceholders) {
    // Outer blanks and braces are dropped and letters go to lower case, so different spellings of
    // one UUID share one identifier.
    EXPECT_EQ(IdentiteAppareil::windows("  {12345678-9ABC-4DEF-8123-456789ABCDEF}  ").identifiantPrincipal,
              "12345678-9abc-4def-8123-456789abcdef");
    struct Cas {
        const char* brut;
        const char* message;
    };
    const char* absent = "L'UUID SMBIOS Windows est absent ou générique.";
    const char* invalide = "L'UUID SMBIOS Windows est invalide.";
    // The two messages separate two outcomes: blank text or a filler phrase counts as absent,
    // while text that is tried as a UUID and fails is invalid. A well-formed UUID made of one
    // repeated digit belongs to the second group, as does one lacking its first hyphen.
    const QList<Cas> cas = {
        {"To Be Filled By O.E.M.", absent},
        {"Default string", absent},
        {"Not Available", absent},
        {"System Product Name", absent},
        {"   ", absent},
        {"", absent},
        {"00000000-0000-0000-0000-000000000000", invalide},
        {"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", invalide},
        {"123456789ABC-4DEF-8123-456789ABCDEF", invalide},
        // Windows gives its UUID with hyphens; bare hex is no SMBIOS UUID there.
        {"123456789abc4def8123456789abcdef", invalide},
    };
    for (const Cas& k : cas) {
        try {
            IdentiteAppareil::windows(QString::fromUtf8(k.brut));
            ADD_FAILURE() << k.brut;
        } catch (const EmpreinteAppareilException& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(k.message)) << k.brut;
            EXPECT_EQ(e.texte(), "EmpreinteAppareilException: " + QString::fromUtf8(k.message));
        }
    }
}

TEST(EmpreinteAppareil, IsTheSha256OfTheCanonicalMaterial) {
    const IdentiteAppareil identite = IdentiteAppareil::windows("12345678-9abc-4def-8123-456789abcdef");
    // The domain, platform and version are hashed along with the identifier, so the same UUID
    // gives another digest on another platform. Changing any of the four values changes the digest
    // below.
    EXPECT_EQ(
        CanonicalisationJson::canonicaliserValeurEnTexte(identite.toMateriauEmpreinte()),
        R"({"domaine":"zelvan-device-fingerprint-v1","identifiantPrincipal":"12345678-9abc-4def-8123-456789abcdef","plateforme":"windows","version":1})");
    // Digest of that text computed apart from this program.
    const QString attendu =
        QStringLiteral("sha256:09ad79837dbadbf3b7277b025f7cf62242dbc19993b30fb2ee400c2e5a3e4725");
    // The spellings differ by braces, letter case, blanks and a final newline. They reach one
    // digest only because normalisation comes before hashing.
    for (const char* ecriture :
         {"12345678-9abc-4def-8123-456789abcdef", "{12345678-9ABC-4DEF-8123-456789ABCDEF}",
          " 12345678-9Abc-4dEf-8123-456789abcdef\n"}) {
        DeviceIdentitySourceFixe source({{QStringLiteral("windows"), QString::fromLatin1(ecriture)}});
        EmpreinteAppareilService service(source);
        const auto [empreinte, plateforme] = service.calculerAvecPlateforme();
        EXPECT_EQ(empreinte, attendu) << ecriture;
        EXPECT_EQ(plateforme, "windows");
        // The raw identifier never shows in what leaves the service.
        EXPECT_FALSE(empreinte.contains("12345678"));
    }
    // Every platform's fingerprint is the digest of the generic canonical form.
    for (const char* plateforme : {"linux", "windows", "macos"}) {
        const IdentiteAppareil i =
            IdentiteAppareil::depuis(QString::fromLatin1(plateforme), "01234567-89ab-4def-8123-456789abcdef");
        EXPECT_EQ(EmpreinteAppareilService::empreinte(i),
                  QStringLiteral("sha256:") +
                      QString::fromLatin1(QCryptographicHash::hash(CanonicalisationJson::canonicaliserValeur(
                                                                       i.toMateriauEmpreinte()),
                                                                   QCryptographicHash::Sha256)
                                              .toHex()))
            << plateforme;
    }
}

// Linux: the SMBIOS product UUID when it is readable and real, else the machine id, grouped
// like a UUID; nothing readable leaves the machine without a fingerprint.
TEST(EmpreinteAppareil, LinuxFallsBackFromTheProductUuidToTheMachineId) {
    QTemporaryDir dossier;
    const QString produit = QDir(dossier.path()).filePath("product_uuid");
    const QString machine = QDir(dossier.path()).filePath("machine-id");
    // WriteOnly truncates, so a second call replaces the earlier content. The file is flushed and
    // closed when f is destroyed, hence before the source reads it.
    const auto ecrire = [](const QString& chemin, const QByteArray& contenu) {
        QFile f(chemin);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contenu);
    };
    const QString depuisMachine =
        QStringLiteral("sha256:70cf98247fc8cf3076d067cbba328a451b48d557d784b2b12f72d2ed1c5e92ff");
    // Bare hex is accepted here, unlike on Windows: it is grouped as
    // 01234567-89ab-cdef-0123-456789abcdef before hashing.
    ecrire(machine, "0123456789abcdef0123456789abcdef\n");
    // Built once, before the product file exists. The later steps only rewrite files and ask
    // again, so the source has to read them at each calculation and not at construction.
    DeviceIdentitySourceLinux source(produit, machine);
    EmpreinteAppareilService service(source);

    // No product UUID file (an unprivileged reader): the machine id.
    EXPECT_EQ(service.calculerAvecPlateforme(), std::make_pair(depuisMachine, QStringLiteral("linux")));
    // A placeholder product UUID: still the machine id.
    ecrire(produit, "00000000-0000-0000-0000-000000000000\n");
    EXPECT_EQ(service.calculer(), depuisMachine);
    // A real product UUID wins.
    ecrire(produit, "12345678-9ABC-4DEF-8123-456789ABCDEF\n");
    const QString depuisProduit = service.calculer();
    EXPECT_NE(depuisProduit, depuisMachine);
    EXPECT_EQ(depuisProduit, EmpreinteAppareilService::empreinte(
                                 IdentiteAppareil::depuis("linux", "12345678-9abc-4def-8123-456789abcdef")));

    DeviceIdentitySourceLinux rien(QDir(dossier.path()).filePath("absent-1"),
                                   QDir(dossier.path()).filePath("absent-2"));
    EXPECT_THROW(EmpreinteAppareilService(rien).calculer(), EmpreinteAppareilException);
    // A filler phrase is not used as a last resort: with the machine id gone, the calculation
    // fails instead of hashing a value that many machines could share.
    ecrire(produit, "Not Available\n");
    QFile::remove(machine);
    try {
        service.calculer();
        ADD_FAILURE() << "accepté";
    } catch (const EmpreinteAppareilException& e) {
        EXPECT_EQ(e.message(), "L'identifiant matériel de ce poste est absent ou générique.");
    }
}

} // namespace
