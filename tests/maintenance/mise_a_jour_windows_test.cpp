/*
 * Runs the Windows update service against a local HTTPS server and a recording double that plays
 * both Authenticode verifier and script launcher, so no real installer starts. The main path goes
 * from manifest and configuration to a download, a check of size, digest, signer and product
 * version, then a second check and an encoded PowerShell script. The fixture prepares a matching
 * set of these inputs, and most of its tests spoil one of them and look at the error code and at
 * what stays on disk. The tests outside the fixture cover script quoting, the status file left by
 * an installation, and the verifier that reads a shell's JSON answer.
 */
#include "core/permission_authorizer.h"
#include "core/permission_refusee_exception.h"
#include "maintenance/erreur_verification_mise_a_jour.h"
#include "maintenance/mise_a_jour_windows_exception.h"
#include "maintenance/mise_a_jour_windows_service.h"
#include "platform/installateur_windows.h"
#include "support/serveur_https_local.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// The signer is the anchor shared by the manifest, the configuration and the double's answer. All
// three have to agree for a download to be accepted, so a test that changes one of them gets a
// refusal.
const QString kSujet = QStringLiteral("CN=Editeur de test, O=Boutique");
const QString kEmpreinte = QStringLiteral("AB12CD34EF56AB12CD34EF56AB12CD34EF56AB12");

// Grants or refuses everything through one switch. The fixture and the service share the same
// object, and the switch is open by default so that only the permission test has to touch it.
class AutorisationsDeTest : public PermissionAuthorizer {
public:
    bool accorde = true;
    bool peut(const QString&) const override { return accorde; }
    // The requested code plays no part in the decision: with accorde false, any demand throws.
    void exiger(const QString& code) override {
        if (!accorde) {
            (void)code;
            throw PermissionRefuseeException();
        }
    }
};

// toHex gives lower case, so toUpper is what puts the digest in the upper-case form the manifest
// carries here.
QString sha256(const QByteArray& octets) {
    return QString::fromLatin1(
        QCryptographicHash::hash(octets, QCryptographicHash::Sha256).toHex().toUpper());
}

// Starting point for the service tests: SetUp leaves a manifest, a body and a signature answer
// that agree with one another. A test then changes one element, so the resulting code can be
// traced to that element.
class MiseAJourWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on without
        // a usable folder.
        ASSERT_TRUE(dossier.isValid());
        // 307,200 bytes plus 3 gives 307,203. In pieces of 32,768 that is nine full ones and a
        // last one of 12,291, so the download has to join several pieces and cope with a short
        // final one.
        contenu = QByteArray(300 * 1024, 'x') + "fin";
        information.versionName = QStringLiteral("1.0.15+15");
        information.versionCode = 15;
        information.platform = PlateformeMiseAJour::windows;
        // The port is read from the running server, since it is not fixed in advance. The host has
        // to equal hoteTelechargement in configuration(), or the manifest is refused with
        // URL_INVALIDE.
        information.downloadUrl = QUrl(QStringLiteral("https://127.0.0.1:%1/setup.exe").arg(serveur.port()));
        // Size and digest are both derived from contenu. A test that serves another body without
        // updating them gets a mismatch.
        information.sizeBytes = contenu.size();
        information.sha256 = sha256(contenu);
        information.signerSubject = kSujet;
        information.signerThumbprint = kEmpreinte;
        // The product version has no build suffix: the manifest's "1.0.15+15" is matched against
        // "1.0.15", the part before the plus sign.
        installateur.repondre(ResultatAuthenticode{true, kSujet, kEmpreinte, QStringLiteral("1.0.15")});
    }

    // Returns a fresh value at each call, so a test can alter its copy without affecting another
    // service.
    ConfigurationMiseAJour configuration() const {
        ConfigurationMiseAJour c;
        c.versionInstallee = QStringLiteral("1.0.14+14");
        c.hoteTelechargement = QStringLiteral("127.0.0.1");
        c.domaineTelechargement = QStringLiteral("exemple.test");
        // The leading blank is deliberate input: the signer still has to match kSujet, which holds
        // only if the configured subject is trimmed.
        c.sujetSignataire = QStringLiteral(" ") + kSujet;
        // White space in the configured thumbprint does not count.
        c.empreinteSignataire = QStringLiteral("ab12 cd34 ef56 ab12 cd34 ef56 ab12 cd34 ef56 ab12");
        // Not created here. The first test relies on this to prove that a refused manifest leaves
        // no folder behind.
        c.dossierTelechargements = dossier.filePath(QStringLiteral("updates"));
        c.dossierInstallation = dossier.filePath(QStringLiteral("ZelVan Rozududu"));
        c.ssl = test::CertificatsDeTest::partages().configurationClient();
        // Short enough for the silent server case to end quickly, yet well above the 20 ms pauses
        // of the cancellation case.
        c.delaiTelechargement = std::chrono::milliseconds(500);
        return c;
    }
    // The double is passed twice because the service takes its verifier and its script launcher as
    // separate arguments. One object in both places lets a test read the checked paths and the
    // started scripts from the same record.
    std::unique_ptr<MiseAJourWindowsService> service(ConfigurationMiseAJour c) {
        return std::make_unique<MiseAJourWindowsService>(std::move(c), autorisations, installateur,
                                                         installateur);
    }
    std::unique_ptr<MiseAJourWindowsService> service() { return service(configuration()); }

    // Replaces the answer for the one path the manifest points to. Calls with a braced list of
    // named fields choose this overload, since QByteArray is not an aggregate.
    void publier(test::ServeurHttpsLocal::Reponse reponse) {
        serveur.repondre("/setup.exe", std::move(reponse));
    }
    void publier(const QByteArray& corps) {
        test::ServeurHttpsLocal::Reponse reponse;
        reponse.corps = corps;
        reponse.tailleMorceau = 32 * 1024;
        publier(reponse);
    }

    // Turns the outcome into one comparable string: the update code, the text of another standard
    // exception, or "aucune erreur". An action that wrongly succeeds therefore shows up as a plain
    // mismatch instead of passing unnoticed.
    QString codeDe(const std::function<void()>& action) {
        try {
            action();
        } catch (const MiseAJourWindowsException& e) {
            return e.code();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QStringLiteral("aucune erreur");
    }
    // Every file left under the downloads' folder.
    QStringList fichiersTelecharges() const {
        // Subfolder names are listed as well as their files, so an empty list also proves that the
        // download's own folder was removed. A missing "updates" folder gives an empty list too,
        // because entryList finds nothing there.
        QStringList fichiers;
        QDir racine(dossier.filePath(QStringLiteral("updates")));
        for (const QString& sous : racine.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            fichiers.append(sous);
            // Hidden files are asked for explicitly, as entryList would otherwise leave them out
            // and a leftover could go unseen.
            for (const QString& f : QDir(racine.filePath(sous)).entryList(QDir::Files | QDir::Hidden)) {
                fichiers.append(sous + QLatin1Char('/') + f);
            }
        }
        return fichiers;
    }

    // Declared first and so destroyed last: the folder is deleted after the server and the doubles
    // are gone.
    QTemporaryDir dossier;
    test::ServeurHttpsLocal serveur;
    AutorisationsDeTest autorisations;
    InstallateurWindowsEnregistreur installateur;
    InformationMiseAJour information;
    QByteArray contenu;
};

// Each case spoils one field of the manifest or the configuration and must be refused on those
// data alone, before any request or folder. A blank signer in the configuration is a missing
// anchor, whereas a manifest that names another signer is an unexpected publisher.
TEST_F(MiseAJourWindows, AnchoringIsCheckedBeforeAnythingIsWritten) {
    struct Cas {
        const char* nom;
        std::function<void(InformationMiseAJour&, ConfigurationMiseAJour&)> modifier;
        const char* code;
    };
    const std::vector<Cas> cas{
        {"android",
         [](InformationMiseAJour& i, ConfigurationMiseAJour&) { i.platform = PlateformeMiseAJour::android; },
         "MANIFESTE_INVALIDE"},
        {"no digest", [](InformationMiseAJour& i, ConfigurationMiseAJour&) { i.sha256.reset(); },
         "MANIFESTE_INVALIDE"},
        {"other host",
         [](InformationMiseAJour& i, ConfigurationMiseAJour&) {
             i.downloadUrl = QUrl("https://ailleurs.test/a.exe");
         },
         "URL_INVALIDE"},
        {"empty subject",
         [](InformationMiseAJour&, ConfigurationMiseAJour& c) { c.sujetSignataire = QStringLiteral(" "); },
         "CONFIANCE_NON_CONFIGUREE"},
        {"empty thumbprint",
         [](InformationMiseAJour&, ConfigurationMiseAJour& c) { c.empreinteSignataire.clear(); },
         "CONFIANCE_NON_CONFIGUREE"},
        {"other signer",
         [](InformationMiseAJour& i, ConfigurationMiseAJour&) {
             i.signerSubject = QStringLiteral("CN=Autre");
         },
         "EDITEUR_INATTENDU"},
        {"other thumbprint",
         [](InformationMiseAJour& i, ConfigurationMiseAJour&) {
             i.signerThumbprint = QString(40, QLatin1Char('F'));
         },
         "EDITEUR_INATTENDU"},
    };
    // A correct body is served on purpose: a case that slipped through the early checks would
    // produce a request, which the counter below would reveal.
    publier(contenu);
    for (const Cas& c : cas) {
        // Both inputs are copied for each case, so the changes do not add up from one case to the
        // next.
        InformationMiseAJour i = information;
        ConfigurationMiseAJour conf = configuration();
        c.modifier(i, conf);
        auto s = service(conf);
        AnnulationMiseAJourWindows annulation;
        EXPECT_EQ(codeDe([&] { s->telechargerEtVerifier(i, annulation); }), QString::fromUtf8(c.code))
            << c.nom;
    }
    EXPECT_EQ(serveur.requetes("/setup.exe"), 0);
    EXPECT_FALSE(QDir(dossier.filePath(QStringLiteral("updates"))).exists());
}

// The right is demanded by both public steps, download and launch, and before their other work.
TEST_F(MiseAJourWindows, InstallingRequiresTheSettingsRight) {
    autorisations.accorde = false;
    publier(contenu);
    AnnulationMiseAJourWindows annulation;
    EXPECT_THROW(service()->telechargerEtVerifier(information, annulation), PermissionRefuseeException);
    // "/x" stands for a package that was not downloaded. EXPECT_THROW wants this exception type,
    // so a file check made before the permission check would fail the test.
    EXPECT_THROW(service()->preparerInstallationExterne(QStringLiteral("/app"),
                                                        {QStringLiteral("/x"), information}, 1),
                 PermissionRefuseeException);
    EXPECT_EQ(serveur.requetes("/setup.exe"), 0);
    EXPECT_TRUE(installateur.scriptsDemarres().isEmpty());
}

// Follows the accepted path to its end: download, final file name, private folder, first
// verification, then the second verification and the script.
TEST_F(MiseAJourWindows, DownloadsVerifiesAndStartsTheScript) {
    publier(contenu);
    auto s = service();
    AnnulationMiseAJourWindows annulation;
    const PaquetWindowsVerifie paquet = s->telechargerEtVerifier(information, annulation);
    // The file name keeps the full version name with its "+15", unlike the version compared with
    // the product version.
    EXPECT_TRUE(paquet.fichier.endsWith(QStringLiteral("/ZelVan_Commerce_1.0.15+15_Setup.exe")));
    EXPECT_TRUE(QFileInfo(paquet.fichier)
                    .absolutePath()
                    .contains(QStringLiteral("/updates/zelvan-commerce-update-")));
    QFile fichier(paquet.fichier);
    ASSERT_TRUE(fichier.open(QIODevice::ReadOnly));
    EXPECT_EQ(sha256(fichier.readAll()), *information.sha256);
    // The ".part" name is gone once the package is returned, so a caller sees only the finished
    // file.
    EXPECT_FALSE(QFile::exists(paquet.fichier + QStringLiteral(".part")));
#ifdef Q_OS_UNIX
    // Masks the folder's permissions down to the group and other read and write bits and expects
    // none of them: only the owner may look at or replace the package between its check and its
    // launch.
    EXPECT_EQ(QFileInfo(QFileInfo(paquet.fichier).absolutePath()).permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
#endif
    // One check, made on the final path. The count rises to two after the launch step, which
    // proves that the earlier result is not simply reused.
    EXPECT_EQ(installateur.cheminsVerifies(), QStringList{paquet.fichier});

    s->preparerInstallationExterne(QStringLiteral("C:/Programmes/ZelVan/zelvan.exe"), paquet, 4242);
    ASSERT_EQ(installateur.scriptsDemarres().size(), 1);
    // Undoes the launcher's encoding: Base64 to bytes, then two bytes for each UTF-16 unit, hence
    // the division by 2. The cast reads the bytes in the host's order, so it expects a
    // little-endian machine.
    const QByteArray utf16 = QByteArray::fromBase64(installateur.scriptsDemarres()[0].toLatin1());
    const QString script =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(utf16.constData()), utf16.size() / 2);
    // The expected text is built with the same quoting function as the script, because the
    // temporary path is not known in advance.
    EXPECT_TRUE(script.contains(QStringLiteral("$installer=") + powershell::litteral(paquet.fichier)));
    EXPECT_TRUE(script.contains(QStringLiteral("$expectedVersion='1.0.15'")));
    EXPECT_TRUE(script.contains(QStringLiteral("$expectedThumbprint='") + kEmpreinte + QLatin1Char('\'')));
    EXPECT_TRUE(script.contains(QStringLiteral("$processId=[int]'4242'")));
    EXPECT_EQ(installateur.cheminsVerifies().size(), 2);
}

// Whatever the reason for a refusal, neither a file nor the download's folder may remain.
TEST_F(MiseAJourWindows, RefusedDownloadsLeaveNoFile) {
    struct Cas {
        const char* nom;
        test::ServeurHttpsLocal::Reponse reponse;
        const char* code;
    };
    QByteArray autre = contenu;
    // Same length, one byte changed: the size check cannot see it, so the digest has to.
    autre[10] = 'y';
    // With 307,203 bytes announced, a body of 307,204 is refused for its size, while one of
    // 307,202 is reported as an integrity failure. A redirect gets its own code, apart from other
    // HTTP failures such as 404.
    const std::vector<Cas> cas{
        {"one byte more", {.corps = contenu + "!", .tailleMorceau = 32 * 1024}, "TAILLE_INVALIDE"},
        {"one byte fewer", {.corps = contenu.chopped(1), .tailleMorceau = 32 * 1024}, "INTEGRITE_INVALIDE"},
        {"other content", {.corps = autre, .tailleMorceau = 32 * 1024}, "INTEGRITE_INVALIDE"},
        {"redirect",
         {.statut = 302, .corps = "ailleurs", .entetes = {{"Location", "https://127.0.0.1/ailleurs.exe"}}},
         "REDIRECTION_REFUSEE"},
        {"404", {.statut = 404, .corps = "absent"}, "TELECHARGEMENT_ECHOUE"},
    };
    for (const Cas& c : cas) {
        publier(c.reponse);
        auto s = service();
        AnnulationMiseAJourWindows annulation;
        EXPECT_EQ(codeDe([&] { s->telechargerEtVerifier(information, annulation); }),
                  QString::fromUtf8(c.code))
            << c.nom;
        EXPECT_EQ(fichiersTelecharges(), QStringList()) << c.nom;
    }
    EXPECT_EQ(serveur.requetes("/ailleurs.exe"), 0);
    publier({.statut = 404, .corps = "absent"});
    try {
        AnnulationMiseAJourWindows annulation;
        service()->telechargerEtVerifier(information, annulation);
    } catch (const MiseAJourWindowsException& e) {
        // message() joins the code and a sentence carrying the HTTP status, whereas code() gives
        // the first part alone.
        EXPECT_EQ(e.message(), QStringLiteral("TELECHARGEMENT_ECHOUE: Le serveur a répondu 404."));
    }
}

// Two ways for a download to stop midway: the caller cancels, or the server stops sending. The
// first has an update code and the second is a network error of another type, and both must clear
// the disk.
TEST_F(MiseAJourWindows, CancelledAtTheNextChunkOrStoppedBySilence) {
    AnnulationMiseAJourWindows annulation;
    test::ServeurHttpsLocal::Reponse reponse{.corps = contenu, .tailleMorceau = 32 * 1024, .pauseMs = 20};
    // The hook cancels from the server's side while the body is being sent, which places the
    // cancellation in the middle of the transfer without depending on timing. It captures
    // annulation by reference, so that object has to outlive the download.
    reponse.avantMorceau = [&](int indice) {
        if (indice == 2) {
            annulation.annuler();
        }
    };
    publier(reponse);
    EXPECT_EQ(codeDe([&] { service()->telechargerEtVerifier(information, annulation); }),
              QStringLiteral("TELECHARGEMENT_ANNULE"));
    EXPECT_EQ(fichiersTelecharges(), QStringList());

    // The server sends two pieces and then nothing, so the 500 ms limit from configuration() is
    // what ends the wait.
    publier({.corps = contenu, .tailleMorceau = 32 * 1024, .morceauxAvantSilence = 2});
    AnnulationMiseAJourWindows sansAnnulation;
    EXPECT_THROW(service()->telechargerEtVerifier(information, sansAnnulation), ErreurReseauMiseAJour);
    EXPECT_EQ(fichiersTelecharges(), QStringList());
}

// The download itself is correct in these cases; only the signature answer varies. A refusal at
// this late stage must still remove the file that was already complete.
TEST_F(MiseAJourWindows, TheSignerAndProductVersionMustMatch) {
    struct Cas {
        const char* nom;
        std::optional<ResultatAuthenticode> resultat;
        const char* code;
    };
    for (const Cas& c : {
             Cas{"unsigned", ResultatAuthenticode{false, {}, {}, QStringLiteral("1.0.15")},
                 "SIGNATURE_INVALIDE"},
             Cas{"other subject",
                 ResultatAuthenticode{true, QStringLiteral("CN=Autre"), kEmpreinte, "1.0.15"},
                 "SIGNATURE_INVALIDE"},
             Cas{"other thumbprint",
                 ResultatAuthenticode{true, kSujet, QString(40, QLatin1Char('F')), "1.0.15"},
                 "SIGNATURE_INVALIDE"},
             Cas{"product version with a fourth number",
                 ResultatAuthenticode{true, kSujet, kEmpreinte, "1.0.15.0"}, "SIGNATURE_INVALIDE"},
             Cas{"shell missing", std::nullopt, "AUTHENTICODE_INDISPONIBLE"},
         }) {
        installateur.repondre(c.resultat);
        publier(contenu);
        AnnulationMiseAJourWindows annulation;
        EXPECT_EQ(codeDe([&] { service()->telechargerEtVerifier(information, annulation); }),
                  QString::fromUtf8(c.code))
            << c.nom;
        EXPECT_EQ(fichiersTelecharges(), QStringList()) << c.nom;
    }
    InformationMiseAJour point = information;
    point.versionName = QStringLiteral("1.0.15.15");
    EXPECT_TRUE(MiseAJourWindowsService::versionPaquetConforme(QStringLiteral(" 1.0.15.15 "), point));
    EXPECT_FALSE(MiseAJourWindowsService::versionPaquetConforme(QStringLiteral("1.0.15"), point));
}

// Covers the interval between check and launch: the package is verified, altered on disk, then
// presented for installation.
TEST_F(MiseAJourWindows, AFileChangedAfterItsCheckIsNotStarted) {
    publier(contenu);
    auto s = service();
    AnnulationMiseAJourWindows annulation;
    const PaquetWindowsVerifie paquet = s->telechargerEtVerifier(information, annulation);
    {
        // The inner scope closes the file, so the change is written out before the service reads
        // it again. ReadWrite matters as well: WriteOnly alone would truncate the file.
        QFile fichier(paquet.fichier);
        ASSERT_TRUE(fichier.open(QIODevice::ReadWrite));
        // One "x" becomes "z" and the size stays the same. The double still answers with a valid
        // signature, so the refusal has to come from reading the content again.
        fichier.seek(5);
        fichier.write("z");
    }
    try {
        s->preparerInstallationExterne(QStringLiteral("/app"), paquet, 1);
        ADD_FAILURE() << "started";
    } catch (const MiseAJourWindowsException& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("SIGNATURE_INVALIDE: Le paquet n’est plus conforme avant installation."));
    }
    EXPECT_TRUE(installateur.scriptsDemarres().isEmpty());
    // Cleaning up is a separate call that takes the package. It removes the enclosing folder too,
    // as the list below would otherwise still show its name.
    MiseAJourWindowsService::nettoyer(paquet);
    EXPECT_EQ(fichiersTelecharges(), QStringList());
}

// Checks the script as text only; nothing is run. Values reach PowerShell inside single quotes,
// where a quote is written twice, so O'Brien becomes O''Brien and cannot end the string early.
TEST(ScriptInstallation, ValuesAreQuotedAndEncoded) {
    EXPECT_EQ(powershell::litteral(QStringLiteral("C:\\Users\\O'Brien\\a.exe")),
              QStringLiteral("'C:\\Users\\O''Brien\\a.exe'"));
    // Covers one accented letter, the euro sign and an emoji that needs a surrogate pair. The text
    // has 19 UTF-16 units, the emoji counting for two, so 38 bytes are expected.
    const QString texte = QStringLiteral("Write-Output 'é€😀'");
    const QByteArray octets = powershell::utf16Le(texte);
    ASSERT_EQ(octets.size(), texte.size() * 2);
    // The length is given because a C string would stop at the zero byte. The pair shows the low
    // byte first and no byte order mark in front.
    EXPECT_EQ(octets.left(2), QByteArray("W\0", 2));
    const QByteArray relus = QByteArray::fromBase64(octets.toBase64());
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(relus.constData()), relus.size() / 2),
              texte);

    AutorisationsDeTest autorisations;
    InstallateurWindowsEnregistreur installateur;
    ConfigurationMiseAJour configuration;
    configuration.sujetSignataire = QStringLiteral("CN=L'Editeur");
    // Comes out as 'AB12' in the script: blanks are removed and letters raised, as for the
    // full-length thumbprint of the fixture.
    configuration.empreinteSignataire = QStringLiteral("ab 12");
    MiseAJourWindowsService service(configuration, autorisations, installateur, installateur);
    InformationMiseAJour information;
    information.versionName = QStringLiteral("1.0.15+15");
    information.sha256 = QStringLiteral("ABCD");
    const QString script =
        service.scriptInstallation(QStringLiteral("C:\\Temp\\O'Brien\\setup.exe"),
                                   QStringLiteral("C:\\Temp\\ZelVan Rozududu\\update-status.json"),
                                   information, QStringLiteral("C:\\App\\zelvan.exe"), 77);
    // Each fragment is looked for on its own, so their order in the script is not checked here.
    // They cover the quoted values, the installer's switches, the error names, the bounded wait
    // and the restart of the application.
    for (const char* ligne :
         {"$ErrorActionPreference='Stop'", "$installer='C:\\Temp\\O''Brien\\setup.exe'",
          "$expectedHash='ABCD'", "$expectedSubject='CN=L''Editeur'", "$expectedThumbprint='AB12'",
          "$expectedVersion='1.0.15'", "$app='C:\\App\\zelvan.exe'",
          "'/SILENT','/SUPPRESSMSGBOXES','/NORESTART','/CLOSEAPPLICATIONS'", "SHA256_MISMATCH",
          "AUTHENTICODE_INVALID", "SIGNER_SUBJECT_MISMATCH", "SIGNER_THUMBPRINT_MISMATCH",
          "PRODUCT_VERSION_MISMATCH", "WaitForExit(120000)", "Start-Process -FilePath $app"}) {
        EXPECT_TRUE(script.contains(QString::fromUtf8(ligne))) << ligne;
    }
    EXPECT_EQ(powershell::argumentsScriptEncode(QStringLiteral("QQA=")),
              (QStringList{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-EncodedCommand",
                           "QQA="}));
}

// The status file is consumed: reading it also deletes it, so each result is reported once. That
// is why every round writes it again.
TEST(StatutInstallation, ReadOnceInEachEncoding) {
    QTemporaryDir dossier;
    AutorisationsDeTest autorisations;
    InstallateurWindowsEnregistreur installateur;
    ConfigurationMiseAJour configuration;
    // The folder already exists, which matters because QFile::open does not create missing
    // folders.
    configuration.dossierInstallation = dossier.path();
    MiseAJourWindowsService service(configuration, autorisations, installateur, installateur);
    const QString json =
        QStringLiteral("{\"success\":false,\"error\":\"SHA256_MISMATCH é\",\"completedAt\":\"x\"}");
    // The explicit length keeps the zero bytes, which a C-string constructor would take for the
    // end. The units are copied in the host's order, so the UTF-16LE cases expect a little-endian
    // machine.
    QByteArray utf16(reinterpret_cast<const char*>(json.utf16()), json.size() * 2);
    struct Cas {
        const char* nom;
        QByteArray octets;
    };
    // The same JSON is written in UTF-8 and UTF-16LE, with and without a byte order mark. The
    // reader therefore cannot rely on the mark to tell them apart.
    for (const Cas& c : {Cas{"UTF-8", json.toUtf8()}, Cas{"UTF-8 with BOM", "\xEF\xBB\xBF" + json.toUtf8()},
                         Cas{"UTF-16LE with BOM", "\xFF\xFE" + utf16}, Cas{"UTF-16LE", utf16}}) {
        QFile fichier(service.fichierStatut());
        ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
        fichier.write(c.octets);
        fichier.close();
        const auto statut = service.consommerDernierResultat();
        ASSERT_TRUE(statut) << c.nom;
        EXPECT_EQ(statut->value("success"), QVariant(false)) << c.nom;
        // The accented letter is the sensitive part: decoded with the wrong encoding, it would not
        // come back as é.
        EXPECT_EQ(statut->value("error").toString(), QStringLiteral("SHA256_MISMATCH é")) << c.nom;
        EXPECT_FALSE(QFile::exists(service.fichierStatut())) << c.nom;
    }
    // The last round removed the file, and an absent status is an empty result, not an error.
    EXPECT_FALSE(service.consommerDernierResultat());
    // A JSON list is readable but is not an object, so it gives an empty result; text that is not
    // JSON throws. The file goes in both cases, so a broken status does not come back at the next
    // call.
    for (const QByteArray& illisible : {QByteArray("[1,2]"), QByteArray("pas du json")}) {
        QFile fichier(service.fichierStatut());
        ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
        fichier.write(illisible);
        fichier.close();
        if (illisible.startsWith('[')) {
            EXPECT_FALSE(service.consommerDernierResultat());
        } else {
            EXPECT_THROW(service.consommerDernierResultat(), ZelvanException);
        }
        EXPECT_FALSE(QFile::exists(service.fichierStatut()));
    }
}

// The shell's verifier, with a stand-in program in place of "powershell.exe".
TEST(VerificateurPowerShell, ReadsTheShellAndNeverWaitsForGood) {
    QTemporaryDir dossier;
    const auto programme = [&](const QByteArray& corps) {
        const QString chemin = dossier.filePath(QStringLiteral("shell-%1").arg(qHash(corps)));
        QFile fichier(chemin);
        EXPECT_TRUE(fichier.open(QIODevice::WriteOnly));
        fichier.write("#!/bin/sh\n" + corps + "\n");
        // Closing flushes the script before it is started, and the owner's execute permission set
        // next is what allows it to start at all.
        fichier.close();
        fichier.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return chemin;
    };
    // The blanks around the JSON and inside its values are there to be cleaned: " CN=X " becomes
    // "CN=X", "ab 12" becomes "AB12" and "1.0.15 " loses its last blank.
    const QString valide = programme("echo ' {\"Status\":\"Valid\",\"Subject\":\" CN=X "
                                     "\",\"Thumbprint\":\"ab 12\",\"ProductVersion\":\"1.0.15 \"}'");
    const ResultatAuthenticode resultat = VerificateurAuthenticodePowerShell(valide, std::chrono::seconds(10))
                                              .verifier(QStringLiteral("/a'b.exe"));
    EXPECT_TRUE(resultat.valide);
    EXPECT_EQ(resultat.sujet, QStringLiteral("CN=X"));
    EXPECT_EQ(resultat.empreinte, QStringLiteral("AB12"));
    EXPECT_EQ(resultat.versionProduit, QStringLiteral("1.0.15"));

    struct Cas {
        const char* nom;
        QString programme;
        const char* code;
    };
    // No usable run, whether the program is missing, exits with 3 or outlasts its limit, means
    // unavailable. A run that ends normally but prints something other than a JSON object means
    // invalid.
    for (const Cas& c :
         {Cas{"missing shell", dossier.filePath(QStringLiteral("absent")), "AUTHENTICODE_INDISPONIBLE"},
          Cas{"exit code", programme("exit 3"), "AUTHENTICODE_INDISPONIBLE"},
          Cas{"hangs", programme("sleep 30"), "AUTHENTICODE_INDISPONIBLE"},
          Cas{"a list", programme("echo '[1]'"), "AUTHENTICODE_INVALIDE"},
          Cas{"not JSON", programme("echo 'oups'"), "AUTHENTICODE_INVALIDE"}}) {
        try {
            // At 700 ms the limit expires long before "sleep 30" ends, so the hanging case shows
            // that the wait is bounded.
            VerificateurAuthenticodePowerShell(c.programme, std::chrono::milliseconds(700))
                .verifier(QStringLiteral("/a"));
            ADD_FAILURE() << c.nom;
        } catch (const InstallateurWindowsException& e) {
            EXPECT_EQ(e.code().toStdString(), c.code) << c.nom;
        }
    }
    // -LiteralPath keeps PowerShell from treating characters such as square brackets in the path
    // as wildcards, and the quote in the name is doubled as in the installation script.
    EXPECT_TRUE(powershell::commandeVerification(QStringLiteral("C:/O'Brien.exe"))
                    .contains(QStringLiteral("Get-AuthenticodeSignature -LiteralPath 'C:/O''Brien.exe'")));
    // Only the leading options are compared, since the rest depends on the file to verify.
    EXPECT_EQ(powershell::argumentsVerification(QStringLiteral("x")).mid(0, 3),
              (QStringList{"-NoProfile", "-NonInteractive", "-Command"}));
}

} // namespace
