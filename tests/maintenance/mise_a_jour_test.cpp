#include "maintenance/configuration_mise_a_jour.h"
#include "maintenance/erreur_verification_mise_a_jour.h"
#include "maintenance/information_mise_a_jour.h"
#include "maintenance/message_verification_mise_a_jour.h"
#include "maintenance/mise_a_jour_service.h"
#include "maintenance/notes_version_service.h"
#include "maintenance/version_windows.h"
#include "support/serveur_https_local.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zelvan;
using nlohmann::ordered_json;

namespace {

ConfigurationMiseAJour configurationExemple() {
    ConfigurationMiseAJour configuration;
    configuration.versionInstallee = QStringLiteral("1.0.14+14");
    configuration.hoteTelechargement = QStringLiteral("telechargements.exemple.test");
    configuration.domaineTelechargement = QStringLiteral("exemple.test");
    return configuration;
}

ordered_json manifesteWindows() {
    return {
        {"schema", "ZELVAN_COMMERCE_UPDATE"},
        {"schemaVersion", 1},
        {"platform", "windows"},
        {"channel", "production"},
        {"versionName", "1.0.15"},
        {"versionCode", 15},
        {"mandatory", false},
        {"downloadUrl", "https://telechargements.exemple.test/downloads/windows/setup.exe"},
        {"signerSubject", " CN=Editeur de test "},
        {"signerThumbprint", "ab12cd34ef56ab12cd34ef56ab12cd34ef56ab12"},
        {"sizeBytes", 1024},
        {"sha256", std::string(64, 'a')},
    };
}

TEST(VersionWindows, ComparedWithTheInstalledVersion) {
    struct Cas {
        const char* publiee;
        bool plusRecente;
    };
    for (const Cas& cas : {Cas{"1.0.14", false}, Cas{"1.0.14+14", false}, Cas{"1.0.14+15", true},
                           Cas{"1.0.14.15", true}, Cas{"1.0.15", true}, Cas{"1.0.13+99", false},
                           Cas{" 1.0.15 ", true}, Cas{"2.0.0", true}, Cas{"1.1.0+0", true}}) {
        InformationMiseAJour information;
        information.versionName = QString::fromUtf8(cas.publiee);
        EXPECT_EQ(information.estPlusRecenteQueVersionWindows(QStringLiteral("1.0.14+14")), cas.plusRecente)
            << cas.publiee;
    }
    EXPECT_EQ(VersionWindows::parse(QStringLiteral(" 1.0.15 ")).compareTo({1, 0, 15, 0}), 0);
    EXPECT_EQ(VersionWindows::parse(QStringLiteral("1.0.14+14")).build, 14);
    for (const char* invalide :
         {"v1.0.15", "1.0", "1.0.15-beta", "", "1.0.15+", "1..0", "99999999999999999999.0.0"}) {
        EXPECT_THROW(VersionWindows::parse(QString::fromUtf8(invalide)), FormatManifesteException)
            << invalide;
    }
    // An Android manifest is never compared as a Windows version.
    InformationMiseAJour android;
    android.platform = PlateformeMiseAJour::android;
    android.versionName = QStringLiteral("9.0.0");
    EXPECT_FALSE(android.estPlusRecenteQueVersionWindows(QStringLiteral("1.0.14+14")));
}

TEST(VersionWindows, InstalledVersionCode) {
    EXPECT_EQ(MiseAJourService::versionCodeInstallee(QStringLiteral("1.0.14+14")), 14);
    EXPECT_EQ(MiseAJourService::versionCodeInstallee(QStringLiteral("1.0.14+ 20 ")), 20);
    EXPECT_EQ(MiseAJourService::versionCodeInstallee(QStringLiteral("1.0.14")), 0);
    EXPECT_EQ(MiseAJourService::versionCodeInstallee(QStringLiteral("1.0.14+1+2")), 0);
    EXPECT_EQ(MiseAJourService::versionCodeInstallee(QStringLiteral("1.0.14+x")), 0);
}

// Each rule of the manifest, in the order they are checked: the change made to a valid
// Windows manifest and the failure it must give.
TEST(AnalyseManifeste, EachRuleRefusesWithItsMessage) {
    enum class Attendu { format, securite };
    struct Cas {
        const char* nom;
        std::function<void(ordered_json&)> modifier;
        Attendu attendu;
        const char* message;
    };
    const std::vector<Cas> cas{
        {"schema", [](ordered_json& m) { m["schema"] = "AUTRE"; }, Attendu::format,
         "Unsupported update manifest."},
        {"schemaVersion", [](ordered_json& m) { m["schemaVersion"] = 2; }, Attendu::format,
         "Unsupported update manifest."},
        {"android platform", [](ordered_json& m) { m["platform"] = "android"; }, Attendu::format,
         "Unsupported update manifest."},
        {"channel", [](ordered_json& m) { m["channel"] = "beta"; }, Attendu::format,
         "Unsupported update manifest."},
        {"blank versionName", [](ordered_json& m) { m["versionName"] = "  "; }, Attendu::format,
         "Incomplete update manifest."},
        {"versionCode 0", [](ordered_json& m) { m["versionCode"] = 0; }, Attendu::format,
         "Incomplete update manifest."},
        {"versionCode text", [](ordered_json& m) { m["versionCode"] = "15"; }, Attendu::format,
         "Incomplete update manifest."},
        {"versionCode decimal", [](ordered_json& m) { m["versionCode"] = 15.5; }, Attendu::format,
         "Incomplete update manifest."},
        {"versionCode object",
         [](ordered_json& m) {
             m["versionCode"] = {{"versionCode", 15}};
         },
         Attendu::format, "Incomplete update manifest."},
        {"schemaVersion list", [](ordered_json& m) { m["schemaVersion"] = {1}; }, Attendu::format,
         "Unsupported update manifest."},
        {"mandatory missing", [](ordered_json& m) { m.erase("mandatory"); }, Attendu::format,
         "Incomplete update manifest."},
        {"downloadUrl number", [](ordered_json& m) { m["downloadUrl"] = 3; }, Attendu::format,
         "Incomplete update manifest."},
        {"http", [](ordered_json& m) { m["downloadUrl"] = "http://telechargements.exemple.test/a.exe"; },
         Attendu::format, "Invalid update download URL."},
        {"another host", [](ordered_json& m) { m["downloadUrl"] = "https://ailleurs.test/a.exe"; },
         Attendu::format, "Invalid update download URL."},
        {"user information",
         [](ordered_json& m) { m["downloadUrl"] = "https://moi:secret@telechargements.exemple.test/a.exe"; },
         Attendu::format, "Invalid update download URL."},
        {"fragment", [](ordered_json& m) { m["downloadUrl"] = "https://exemple.test/a.exe#x"; },
         Attendu::format, "Invalid update download URL."},
        {"letter prefix", [](ordered_json& m) { m["versionName"] = "v1.0.15"; }, Attendu::format,
         "Invalid Windows version."},
        {"two numbers", [](ordered_json& m) { m["versionName"] = "1.0"; }, Attendu::format,
         "Invalid Windows version."},
        {"suffix", [](ordered_json& m) { m["versionName"] = "1.0.15-beta"; }, Attendu::format,
         "Invalid Windows version."},
        {"no subject", [](ordered_json& m) { m.erase("signerSubject"); }, Attendu::securite, nullptr},
        {"blank subject", [](ordered_json& m) { m["signerSubject"] = " "; }, Attendu::securite, nullptr},
        {"thumbprint with spaces",
         [](ordered_json& m) {
             m["signerThumbprint"] = "AB 12 CD 34 EF 56 AB 12 CD 34 EF 56 AB 12 CD 34 EF 56 AB 12";
         },
         Attendu::securite, nullptr},
        {"thumbprint with colons",
         [](ordered_json& m) {
             m["signerThumbprint"] = "AB:12:CD:34:EF:56:AB:12:CD:34:EF:56:AB:12:CD:34:EF:56:AB:12";
         },
         Attendu::securite, nullptr},
        {"thumbprint too short", [](ordered_json& m) { m["signerThumbprint"] = std::string(39, 'A'); },
         Attendu::securite, nullptr},
        {"size 0", [](ordered_json& m) { m["sizeBytes"] = 0; }, Attendu::format,
         "Incomplete Windows update manifest."},
        {"sha256 short", [](ordered_json& m) { m["sha256"] = std::string(63, 'a'); }, Attendu::format,
         "Incomplete Windows update manifest."},
        {"sha256 not hexadecimal", [](ordered_json& m) { m["sha256"] = std::string(64, 'g'); },
         Attendu::format, "Incomplete Windows update manifest."},
    };
    for (const Cas& c : cas) {
        ordered_json manifeste = manifesteWindows();
        c.modifier(manifeste);
        const QString texte = QString::fromStdString(manifeste.dump());
        try {
            MiseAJourService::analyserManifeste(texte, PlateformeMiseAJour::windows, configurationExemple());
            ADD_FAILURE() << c.nom << ": accepted";
        } catch (const FormatManifesteException& e) {
            EXPECT_EQ(c.attendu, Attendu::format) << c.nom;
            if (c.message) {
                EXPECT_EQ(e.message().toStdString(), c.message) << c.nom;
            }
        } catch (const ConfigurationSecuriteMiseAJourException& e) {
            EXPECT_EQ(c.attendu, Attendu::securite) << c.nom;
            EXPECT_EQ(e.message(), QStringLiteral("Incomplete Windows update security configuration."));
        }
    }
    for (const char* texte : {"pas du json", "[1, 2]", "\"texte\"", "", "{\"schema\":", "{} {}",
                              "{\"schema\":\"ZELVAN_COMMERCE_UPDATE\"} x"}) {
        try {
            MiseAJourService::analyserManifeste(QString::fromUtf8(texte), PlateformeMiseAJour::windows,
                                                configurationExemple());
            ADD_FAILURE() << texte << ": accepted";
        } catch (const FormatManifesteException& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Invalid update manifest.")) << texte;
        }
    }
}

TEST(AnalyseManifeste, KeepsTheNormalisedWindowsFields) {
    ordered_json manifeste = manifesteWindows();
    manifeste["versionName"] = " 1.0.15+15 ";
    manifeste["downloadUrl"] = "HTTPS://TELECHARGEMENTS.EXEMPLE.TEST/a.exe?x=1";
    manifeste["schemaVersion"] = 1.0;
    // Members of a nested value are not the manifest's own.
    manifeste["inconnu"] = {{"versionCode", 99}, {"sha256", "00"}, {"liste", {1, {{"sizeBytes", 7}}}}};
    // A repeated member: the last one counts, as in a decoded object.
    std::string texteManifeste = manifeste.dump();
    texteManifeste.insert(texteManifeste.size() - 1, ",\"versionCode\":15");
    texteManifeste.insert(1, "\"versionCode\":3,");
    const InformationMiseAJour information = MiseAJourService::analyserManifeste(
        QString::fromStdString(texteManifeste), PlateformeMiseAJour::windows, configurationExemple());
    EXPECT_EQ(information.versionName, QStringLiteral("1.0.15+15"));
    EXPECT_EQ(information.versionCode, 15);
    EXPECT_EQ(information.downloadUrl.host(), QStringLiteral("telechargements.exemple.test"));
    EXPECT_EQ(information.sha256, QString(64, QLatin1Char('A')));
    EXPECT_EQ(information.signerThumbprint, QStringLiteral("AB12CD34EF56AB12CD34EF56AB12CD34EF56AB12"));
    EXPECT_EQ(information.signerSubject, QStringLiteral("CN=Editeur de test"));
    EXPECT_EQ(information.sizeBytes, 1024);

    // An Android manifest needs none of the Windows fields, and keeps none.
    ordered_json android = manifesteWindows();
    android["platform"] = "android";
    android["versionName"] = "anything";
    for (const char* cle : {"signerSubject", "signerThumbprint", "sizeBytes", "sha256"}) {
        android.erase(cle);
    }
    const InformationMiseAJour lue = MiseAJourService::analyserManifeste(
        QString::fromStdString(android.dump()), PlateformeMiseAJour::android, configurationExemple());
    EXPECT_EQ(lue.platform, PlateformeMiseAJour::android);
    EXPECT_FALSE(lue.sizeBytes.has_value());
    EXPECT_FALSE(lue.sha256.has_value());
}

TEST(AnalyseManifeste, DownloadAddresses) {
    struct Cas {
        const char* adresse;
        bool acceptee;
    };
    const ConfigurationMiseAJour configuration = configurationExemple();
    for (const Cas& c :
         {Cas{"https://telechargements.exemple.test/a.exe", true},
          Cas{"HTTPS://TELECHARGEMENTS.EXEMPLE.TEST/a.exe", true},
          Cas{"https://exemple.test:8443/a.exe?b=1", true}, Cas{"http://exemple.test/a.exe", false},
          Cas{"https://exemple.test.ailleurs.test/a.exe", false}, Cas{"https://u@exemple.test/a.exe", false},
          Cas{"https://exemple.test/a.exe#f", false}, Cas{"https:///a.exe", false}}) {
        EXPECT_EQ(
            MiseAJourService::urlTelechargementAutorisee(QUrl(QString::fromUtf8(c.adresse)), configuration),
            c.acceptee)
            << c.adresse;
    }
    EXPECT_FALSE(MiseAJourService::urlTelechargementAutorisee(std::nullopt, configuration));
}

// The check against a real HTTPS server on 127.0.0.1, trusted through the test's own authority.
class VerificationHttps : public ::testing::Test {
protected:
    ConfigurationMiseAJour configuration() const {
        ConfigurationMiseAJour c;
        c.versionInstallee = QStringLiteral("1.0.14+14");
        c.hoteTelechargement = QStringLiteral("127.0.0.1");
        c.domaineTelechargement = QStringLiteral("exemple.test");
        c.portManifeste = serveur.port();
        c.ssl = test::CertificatsDeTest::partages().configurationClient();
        // Long enough that a loaded machine running sanitised builds in parallel still answers;
        // the silence case shortens it itself.
        c.delaiVerification = std::chrono::seconds(10);
        return c;
    }
    std::exception_ptr echec(PlateformeMiseAJour plateforme = PlateformeMiseAJour::windows,
                             std::optional<std::chrono::milliseconds> delai = std::nullopt) {
        ConfigurationMiseAJour c = configuration();
        if (delai) {
            c.delaiVerification = *delai;
        }
        MiseAJourService service(c, plateforme);
        try {
            service.rechercher();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
    static void attendreErreur(std::exception_ptr erreur, TypeErreurVerificationMiseAJour type,
                               std::optional<int> statut, const char* cas) {
        ASSERT_TRUE(erreur) << cas;
        try {
            std::rethrow_exception(erreur);
        } catch (const ErreurVerificationMiseAJour& e) {
            EXPECT_EQ(e.type(), type) << cas;
            EXPECT_EQ(e.statutHttp(), statut) << cas;
        } catch (const std::exception& e) {
            ADD_FAILURE() << cas << ": " << e.what();
        }
    }
    void publier(const QByteArray& corps, int statut = 200) {
        test::ServeurHttpsLocal::Reponse reponse;
        reponse.statut = statut;
        reponse.corps = corps;
        serveur.repondre("/downloads/windows/latest.json", reponse);
    }

    test::ServeurHttpsLocal serveur;
};

TEST_F(VerificationHttps, ReadsAPublishedManifest) {
    ordered_json manifeste = manifesteWindows();
    manifeste["downloadUrl"] = "https://127.0.0.1/setup.exe";
    publier(QByteArray::fromStdString(manifeste.dump()));
    MiseAJourService service(configuration(), PlateformeMiseAJour::windows);
    EXPECT_EQ(service.manifeste().toString(),
              QStringLiteral("https://127.0.0.1:%1/downloads/windows/latest.json").arg(serveur.port()));
    const InformationMiseAJour information = service.rechercher();
    EXPECT_EQ(information.versionName, QStringLiteral("1.0.15"));
    EXPECT_TRUE(service.estPlusRecente(information));
    EXPECT_EQ(serveur.requetes("/downloads/windows/latest.json"), 1);
}

TEST_F(VerificationHttps, FailuresBecomeTheirTypes) {
    publier("absent", 404);
    attendreErreur(echec(), TypeErreurVerificationMiseAJour::manifesteNonPublie, 404, "404 windows");
    serveur.repondre("/downloads/android/latest.json", {.statut = 404, .corps = "absent"});
    attendreErreur(echec(PlateformeMiseAJour::android), TypeErreurVerificationMiseAJour::erreurHttp, 404,
                   "404 android");
    publier("panne", 500);
    attendreErreur(echec(), TypeErreurVerificationMiseAJour::erreurHttp, 500, "500");
    publier("{\"schema\":\"ZELVAN_COMMERCE_UPDATE\", \"x\":\"\xC3\x28\"}");
    attendreErreur(echec(), TypeErreurVerificationMiseAJour::manifesteInvalide, std::nullopt, "bad UTF-8");
    ordered_json sansSignataire = manifesteWindows();
    sansSignataire["downloadUrl"] = "https://127.0.0.1/setup.exe";
    sansSignataire.erase("signerThumbprint");
    publier(QByteArray::fromStdString(sansSignataire.dump()));
    attendreErreur(echec(), TypeErreurVerificationMiseAJour::configurationSecuriteIncomplete, std::nullopt,
                   "no signer");
}

TEST_F(VerificationHttps, SilenceOrNoServerIsAnUnavailableConnection) {
    serveur.repondre("/downloads/windows/latest.json", {.silence = true});
    attendreErreur(echec(PlateformeMiseAJour::windows, std::chrono::milliseconds(400)),
                   TypeErreurVerificationMiseAJour::connexionIndisponible, std::nullopt, "silence");

    // A server whose certificate the client does not trust fails its handshake.
    ConfigurationMiseAJour sansConfiance = configuration();
    sansConfiance.ssl = QSslConfiguration::defaultConfiguration();
    sansConfiance.ssl.setCaCertificates({});
    publier("{}");
    MiseAJourService service(sansConfiance, PlateformeMiseAJour::windows);
    std::exception_ptr erreur;
    try {
        service.rechercher();
    } catch (...) {
        erreur = std::current_exception();
    }
    attendreErreur(erreur, TypeErreurVerificationMiseAJour::connexionIndisponible, std::nullopt, "untrusted");
}

TEST(MessageVerification, EachTypeInBothLanguages) {
    struct Cas {
        std::exception_ptr erreur;
        const char* francais;
        const char* anglais;
    };
    using T = TypeErreurVerificationMiseAJour;
    const auto e = [](T type, std::optional<int> statut = std::nullopt) {
        return std::make_exception_ptr(ErreurVerificationMiseAJour(type, statut));
    };
    for (const Cas& c : {
             Cas{e(T::manifesteNonPublie, 404), "Aucune mise à jour Windows n’est publiée pour le moment.",
                 "No Windows update is currently published."},
             Cas{e(T::connexionIndisponible),
                 "Connexion Internet indisponible. Vérifiez votre connexion puis réessayez.",
                 "Internet connection unavailable. Check your connection and try again."},
             Cas{std::make_exception_ptr(
                     ErreurReseauMiseAJour(QStringLiteral("x"), QNetworkReply::RemoteHostClosedError)),
                 "Connexion Internet indisponible. Vérifiez votre connexion puis réessayez.",
                 "Internet connection unavailable. Check your connection and try again."},
             Cas{e(T::erreurHttp, 500),
                 "Le serveur de mise à jour a répondu avec l’erreur HTTP 500. Réessayez plus tard.",
                 "The update server returned HTTP error 500. Try again later."},
             Cas{e(T::erreurHttp),
                 "Le serveur de mise à jour a répondu avec l’erreur HTTP 0. Réessayez plus tard.",
                 "The update server returned HTTP error 0. Try again later."},
             Cas{e(T::manifesteInvalide), "Le manifeste de mise à jour est invalide ou incompatible.",
                 "The update manifest is invalid or incompatible."},
             Cas{std::make_exception_ptr(std::runtime_error("autre")),
                 "Le manifeste de mise à jour est invalide ou incompatible.",
                 "The update manifest is invalid or incompatible."},
             Cas{e(T::configurationSecuriteIncomplete),
                 "La configuration de sécurité de la mise à jour est incomplète. L’installation est bloquée.",
                 "The update security configuration is incomplete. Installation is blocked."},
         }) {
        EXPECT_EQ(messageErreurVerificationMiseAJour(true, c.erreur).toStdString(), c.francais);
        EXPECT_EQ(messageErreurVerificationMiseAJour(false, c.erreur).toStdString(), c.anglais);
    }
    EXPECT_EQ(versionAfficheeAPropos(QStringLiteral("1.0.14+14")), QStringLiteral("Windows 1.0.14"));
}

TEST(NotesVersion, ByVersionAndLanguage) {
    const auto francais =
        NotesVersionService::pourVersion(QStringLiteral(" 1.0.14+14 "), QStringLiteral("fr"));
    ASSERT_TRUE(francais);
    EXPECT_EQ(francais->versionPrecedente, QStringLiteral("1.0.13"));
    EXPECT_EQ(francais->fonctionnalites.size(), 1);
    EXPECT_EQ(francais->ameliorations.size(), 1);
    ASSERT_EQ(francais->corrections.size(), 2);
    EXPECT_TRUE(francais->corrections[0].startsWith(QStringLiteral("L’impression des accents")));
    const auto anglais = NotesVersionService::pourVersion(QStringLiteral("1.0.14+14"), QStringLiteral("EN"));
    ASSERT_TRUE(anglais);
    EXPECT_TRUE(anglais->fonctionnalites[0].startsWith(QStringLiteral("View what’s new")));
    // A language without notes falls back to French.
    const auto allemand = NotesVersionService::pourVersion(QStringLiteral("1.0.14+14"), QStringLiteral("de"));
    ASSERT_TRUE(allemand);
    EXPECT_EQ(allemand->fonctionnalites, francais->fonctionnalites);
    EXPECT_FALSE(NotesVersionService::pourVersion(QStringLiteral("1.0.13"), QStringLiteral("fr")));
}

} // namespace
