/*
 * Runs the command-line update tool as a child process and checks what it prints, which files it
 * leaves and which requests it makes. The fixture plays the update server: publier puts a manifest
 * and an installer on a local HTTPS server, and lancer starts the tool against it with the test
 * certificate and folder. The server answers from the test's own thread, so the wait for the tool
 * has to keep events running. Each run sees what was published last, so the order of the publier
 * and lancer calls matters.
 */
#include "support/attente.h"
#include "support/serveur_https_local.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zelvan;

namespace {

// The test-only tool run as a program against the local server, as one would by hand.
class ScenariosMiseAJour : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dossier.isValid());
        ca = dossier.filePath(QStringLiteral("ca.pem"));
        // The tool is a separate process, so it receives the certificate as a file through --ca.
        // The file object closes when SetUp returns, which writes the content out before lancer
        // can run.
        QFile fichier(ca);
        ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
        fichier.write(test::CertificatsDeTest::partages().caPem());
    }
    void publier(const char* version) {
        // Size and hash are computed from the same bytes that /setup.exe serves, so an accepted
        // download depends on the signer values alone.
        nlohmann::ordered_json m{
            {"schema", "ZELVAN_COMMERCE_UPDATE"},
            {"schemaVersion", 1},
            {"platform", "windows"},
            {"channel", "production"},
            {"versionName", version},
            {"versionCode", 15},
            {"mandatory", true},
            {"downloadUrl",
             QStringLiteral("https://127.0.0.1:%1/setup.exe").arg(serveur.port()).toStdString()},
            {"signerSubject", "CN=Editeur de test"},
            {"signerThumbprint", std::string(40, 'C')},
            {"sizeBytes", contenu.size()},
            {"sha256", QCryptographicHash::hash(contenu, QCryptographicHash::Sha256).toHex().toStdString()},
        };
        serveur.repondre("/downloads/windows/latest.json", {.corps = QByteArray::fromStdString(m.dump())});
        serveur.repondre("/setup.exe", {.corps = contenu});
    }
    // Runs the tool while this thread keeps serving; its standard output.
    QString lancer(QStringList arguments) {
        arguments << QStringLiteral("--hote") << serveur.hote() << QStringLiteral("--ca") << ca
                  << QStringLiteral("--dossier") << dossier.path();
        QProcess outil;
        // The path starts from the test program's own folder, so the tool must sit at that place
        // in the build tree or waitForStarted fails.
        outil.start(QDir(QCoreApplication::applicationDirPath())
                        .filePath(QStringLiteral("../../tools/scenarios_mise_a_jour")),
                    arguments);
        EXPECT_TRUE(outil.waitForStarted());
        // A blocking waitForFinished would stop this thread from answering the tool's requests,
        // and both sides would wait for each other.
        EXPECT_TRUE(test::attendre([&] { return outil.state() == QProcess::NotRunning; }, 60000));
        // Only standard output is read, so the error lines expected below must be printed there
        // too.
        return QString::fromUtf8(outil.readAllStandardOutput()).trimmed();
    }
    QStringList dossiersTelechargement() const {
        return QDir(dossier.filePath(QStringLiteral("updates")))
            .entryList({QStringLiteral("zelvan-commerce-update-*")}, QDir::Dirs);
    }

    // Members are destroyed in reverse order, so the server is gone before the folder is removed.
    QTemporaryDir dossier;
    QString ca;
    test::ServeurHttpsLocal serveur;
    QByteArray contenu = QByteArray(200 * 1024, 'i');
};

TEST_F(ScenariosMiseAJour, CheckAndDownloadFromTheCommandLine) {
    serveur.repondre("/downloads/windows/latest.json", {.statut = 404, .corps = "absent"});
    EXPECT_EQ(lancer({QStringLiteral("verifier")}),
              QStringLiteral("Aucune mise à jour Windows n’est publiée pour le moment."));
    // versionCode stays 15 in both manifests: going from "up to date" to "new version" depends on
    // versionName alone, 1.0.14 and then 1.0.15.
    publier("1.0.14");
    EXPECT_EQ(lancer({QStringLiteral("verifier")}), QStringLiteral("ZelVan Rozududu est à jour."));

    // This build's signer values are empty: nothing is downloaded and no folder is made.
    publier("1.0.15");
    EXPECT_EQ(lancer({QStringLiteral("telecharger")}),
              QStringLiteral(
                  "Nouvelle version 1.0.15 disponible.\nMise à jour Windows impossible : "
                  "CONFIANCE_NON_CONFIGUREE: L’identité Authenticode de production n’est pas configurée."));
    EXPECT_TRUE(dossiersTelechargement().isEmpty());
    EXPECT_EQ(serveur.requetes("/setup.exe"), 0);

    // The fingerprint is given in lower case while the manifest holds upper case, so the
    // comparison must ignore case.
    const QString sortie = lancer({QStringLiteral("telecharger"), QStringLiteral("--sujet"),
                                   QStringLiteral("CN=Editeur de test"), QStringLiteral("--empreinte"),
                                   QString(40, QLatin1Char('c')), QStringLiteral("--authenticode-double"),
                                   QStringLiteral("valide")});
    const QStringList lignes = sortie.split(QLatin1Char('\n'));
    // The lines are the new version, the verified package, the script count and the script itself;
    // the indexes below rely on all four.
    ASSERT_EQ(lignes.size(), 4) << sortie.toStdString();
    ASSERT_TRUE(lignes[1].startsWith(QStringLiteral("Paquet vérifié : "))) << sortie.toStdString();
    const QString installateur = lignes[1].mid(QStringLiteral("Paquet vérifié : ").size());
    EXPECT_TRUE(installateur.endsWith(QStringLiteral("ZelVan_Commerce_1.0.15_Setup.exe")));
    QFile fichier(installateur);
    ASSERT_TRUE(fichier.open(QIODevice::ReadOnly));
    EXPECT_EQ(fichier.readAll(), contenu);
    EXPECT_FALSE(QFile::exists(installateur + QStringLiteral(".part")));
    EXPECT_EQ(lignes[2], QStringLiteral("Scripts enregistrés : 1"));
    EXPECT_EQ(lignes[3], QStringLiteral("$installer='") + installateur + QLatin1Char('\''));

    // The same signer values with a signature double that answers "invalide": a matching manifest
    // does not make up for a bad signature.
    EXPECT_TRUE(lancer({QStringLiteral("telecharger"), QStringLiteral("--sujet"),
                        QStringLiteral("CN=Editeur de test"), QStringLiteral("--empreinte"),
                        QString(40, QLatin1Char('C')), QStringLiteral("--authenticode-double"),
                        QStringLiteral("invalide")})
                    .endsWith(QStringLiteral("SIGNATURE_INVALIDE: La signature Authenticode ou l’identité de "
                                             "l’éditeur est invalide.")));
}

} // namespace
