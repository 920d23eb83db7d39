#include "core/language_notifier.h"
#include "core/langue_active.h"
#include "core/permission_authorizer.h"
#include "maintenance/fabrique_mise_a_jour.h"
#include "maintenance/mise_a_jour_windows_service.h"
#include "maintenance/ui/a_propos_page.h"
#include "platform/installateur_windows.h"
#include "support/attente.h"
#include "support/fenetre_de_test.h"
#include "support/serveur_https_local.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/zelvan_button.h"

#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zelvan;

namespace {

const QString kSujet = QStringLiteral("CN=Editeur de test");
const QString kEmpreinte = QStringLiteral("AB12CD34EF56AB12CD34EF56AB12CD34EF56AB12");

class ToutAccorde : public PermissionAuthorizer {
public:
    bool peut(const QString&) const override { return true; }
    void exiger(const QString&) override {}
};

class AProposPageTest : public ::testing::Test, public test::FenetreDeTest {
protected:
    AProposPageTest() : AProposPageTest(QSize(1024, 768)) {}
    explicit AProposPageTest(QSize taille) : test::FenetreDeTest(taille) {
        installateur = std::make_shared<InstallateurWindowsEnregistreur>();
        contenu = QByteArray(100 * 1024, 'z');
        fabrique.configuration.versionInstallee = QStringLiteral("1.0.14+14");
        fabrique.configuration.hoteTelechargement = QStringLiteral("127.0.0.1");
        fabrique.configuration.domaineTelechargement = QStringLiteral("exemple.test");
        fabrique.configuration.portManifeste = serveur.port();
        fabrique.configuration.ssl = test::CertificatsDeTest::partages().configurationClient();
        fabrique.configuration.dossierTelechargements = dossier.filePath(QStringLiteral("updates"));
        fabrique.configuration.dossierInstallation = dossier.filePath(QStringLiteral("install"));
        fabrique.configuration.delaiVerification = std::chrono::seconds(3);
        fabrique.autorisations = &autorisations;
        fabrique.verificateur = installateur;
        fabrique.lanceur = installateur;
        MessageBar::setDisplayDurationMs(60000);
    }
    ~AProposPageTest() override {
        fermer();
        // The update work of a closed page ends on its own thread before the server goes.
        QThreadPool::globalInstance()->waitForDone();
        LangueActive::notifier().setValue(QStringLiteral("fr"));
    }

    void publier(const char* version) {
        nlohmann::ordered_json m{
            {"schema", "ZELVAN_COMMERCE_UPDATE"},
            {"schemaVersion", 1},
            {"platform", "windows"},
            {"channel", "production"},
            {"versionName", version},
            {"versionCode", 15},
            {"mandatory", false},
            {"downloadUrl",
             QStringLiteral("https://127.0.0.1:%1/setup.exe").arg(serveur.port()).toStdString()},
            {"signerSubject", kSujet.toStdString()},
            {"signerThumbprint", kEmpreinte.toStdString()},
            {"sizeBytes", contenu.size()},
            {"sha256", QCryptographicHash::hash(contenu, QCryptographicHash::Sha256).toHex().toStdString()},
        };
        serveur.repondre("/downloads/windows/latest.json", {.corps = QByteArray::fromStdString(m.dump())});
        serveur.repondre("/setup.exe", {.corps = contenu, .tailleMorceau = 16 * 1024, .pauseMs = 30});
    }
    void faireConfiance() {
        fabrique.configuration.sujetSignataire = kSujet;
        fabrique.configuration.empreinteSignataire = kEmpreinte;
        installateur->repondre(ResultatAuthenticode{true, kSujet, kEmpreinte, QStringLiteral("1.0.15")});
    }
    AProposPage* ouvrirPage() {
        page = ouvrir(new AProposPage(fabrique, [this] { fermetures += 1; }));
        test::laisserTourner(50);
        return page;
    }
    ZelvanButton* bouton(const char* nom) const {
        return page->findChild<ZelvanButton*>(QString::fromUtf8(nom));
    }
    QString texte(const char* nom) const {
        auto* l = page->findChild<QLabel*>(QString::fromUtf8(nom));
        return l && l->isVisibleTo(page) ? l->text() : QString();
    }
    void verifier() {
        // The previous check's message goes, so that each outcome is read (and pictured) alone.
        if (MessageBar* bar = MessageBar::of(page, false)) {
            bar->dismiss();
        }
        QTest::mouseClick(bouton("about-check-updates"), Qt::LeftButton);
        ASSERT_TRUE(test::attendre([this] { return !page->verificationEnCours(); }));
    }
    ConfirmationDialog* confirmation() const {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<ConfirmationDialog*>(w); d && d->isVisible()) {
                return d;
            }
        }
        return nullptr;
    }
    QStringList telechargements() const {
        QStringList tout;
        QDir racine(dossier.filePath(QStringLiteral("updates")));
        for (const QString& sous : racine.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            tout.append(sous);
            tout.append(QDir(racine.filePath(sous)).entryList(QDir::Files | QDir::Hidden));
        }
        return tout;
    }
    void capturer(const QString& nom, QWidget* widget = nullptr) {
        const QString captures = qEnvironmentVariable("ZELVAN_CAPTURES");
        if (captures.isEmpty()) {
            return;
        }
        QDir().mkpath(captures);
        test::laisserTourner(120);
        QWidget* cible = widget ? widget : fenetre.get();
        cible->grab().save(QStringLiteral("%1/about-%2-%3x%4.png")
                               .arg(captures, nom)
                               .arg(fenetre->width())
                               .arg(fenetre->height()));
    }

    QTemporaryDir dossier;
    test::ServeurHttpsLocal serveur;
    ToutAccorde autorisations;
    std::shared_ptr<InstallateurWindowsEnregistreur> installateur;
    FabriqueMiseAJour fabrique;
    QByteArray contenu;
    AProposPage* page = nullptr;
    int fermetures = 0;
};

TEST_F(AProposPageTest, ShowsTheIdentityAndTheInstalledVersion) {
    ouvrirPage();
    EXPECT_EQ(texte("about-version-value"), QStringLiteral("Windows 1.0.14"));
    EXPECT_EQ(texte("about-name"), QStringLiteral("ZelVan Rozududu"));
    EXPECT_EQ(bouton("about-check-updates")->text(), QStringLiteral("Vérifier les mises à jour"));
    EXPECT_EQ(bouton("about-check-updates")->accessibleName(), QStringLiteral("Vérifier les mises à jour"));
    EXPECT_EQ(bouton("about-whats-new")->text(), QStringLiteral("Voir les nouveautés"));
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("about-version-card"))->accessibleName(),
              QStringLiteral("Version"));
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("about-update-area"))->isVisibleTo(page));
    capturer(QStringLiteral("idle"));
}

TEST_F(AProposPageTest, CheckOutcomes) {
    // 404: the message, and neither the up-to-date line nor a download button.
    ouvrirPage();
    serveur.repondre("/downloads/windows/latest.json", {.statut = 404, .corps = "absent"});
    verifier();
    EXPECT_EQ(barre(), QStringLiteral("Aucune mise à jour Windows n’est publiée pour le moment."));
    EXPECT_TRUE(texte("about-up-to-date").isEmpty());
    EXPECT_FALSE(page->miseAJourDisponible());

    publier("1.0.14");
    verifier();
    EXPECT_EQ(texte("about-up-to-date"), QStringLiteral("ZelVan Rozududu est à jour."));
    capturer(QStringLiteral("up-to-date"));

    publier("1.0.15");
    verifier();
    EXPECT_TRUE(texte("about-up-to-date").isEmpty());
    EXPECT_EQ(texte("about-new-version"), QStringLiteral("Nouvelle version 1.0.15 disponible."));
    EXPECT_EQ(bouton("about-download")->text(), QStringLiteral("Télécharger et installer"));
    capturer(QStringLiteral("newer"));
}

TEST_F(AProposPageTest, WhileCheckingTheButtonIsBusy) {
    serveur.repondre("/downloads/windows/latest.json", {.silence = true});
    fabrique.configuration.delaiVerification = std::chrono::milliseconds(600);
    ouvrirPage();
    QTest::mouseClick(bouton("about-check-updates"), Qt::LeftButton);
    EXPECT_TRUE(page->verificationEnCours());
    EXPECT_FALSE(bouton("about-check-updates")->isEnabled());
    EXPECT_EQ(bouton("about-check-updates")->text(), QStringLiteral("Recherche d’une mise à jour…"));
    capturer(QStringLiteral("checking"));
    ASSERT_TRUE(test::attendre([this] { return !page->verificationEnCours(); }));
    EXPECT_EQ(barre(),
              QStringLiteral("Connexion Internet indisponible. Vérifiez votre connexion puis réessayez."));
    EXPECT_TRUE(bouton("about-check-updates")->isEnabled());
}

TEST_F(AProposPageTest, WithoutTheBuildSignerNothingIsDownloaded) {
    publier("1.0.15");
    ouvrirPage();
    verifier();
    QTest::mouseClick(bouton("about-download"), Qt::LeftButton);
    ASSERT_TRUE(test::attendre([this] { return !page->telechargementEnCours(); }));
    EXPECT_EQ(barre(), QStringLiteral("Mise à jour Windows impossible : CONFIANCE_NON_CONFIGUREE: L’identité "
                                      "Authenticode de production n’est pas configurée."));
    EXPECT_EQ(serveur.requetes("/setup.exe"), 0);
    EXPECT_FALSE(QDir(dossier.filePath(QStringLiteral("updates"))).exists());
    // The button is usable again after the failure.
    EXPECT_TRUE(bouton("about-download")->isEnabled());
    EXPECT_EQ(bouton("about-download")->text(), QStringLiteral("Télécharger et installer"));
}

TEST_F(AProposPageTest, DownloadConfirmDeclineAndInstall) {
    faireConfiance();
    publier("1.0.15");
    ouvrirPage();
    verifier();
    QTest::mouseClick(bouton("about-download"), Qt::LeftButton);
    EXPECT_EQ(bouton("about-download")->text(), QStringLiteral("Téléchargement et vérification…"));
    EXPECT_FALSE(bouton("about-download")->isEnabled());
    EXPECT_TRUE(bouton("about-cancel-download")->isEnabled());
    capturer(QStringLiteral("downloading"));
    ASSERT_TRUE(test::attendre([this] { return confirmation() != nullptr; }));
    EXPECT_EQ(telechargements().size(), 2); // the folder and the verified installer
    capturer(QStringLiteral("confirmation"), confirmation());
    confirmation()->boutonAnnuler()->click();
    ASSERT_TRUE(test::attendre([this] { return !page->telechargementEnCours(); }));
    EXPECT_EQ(telechargements(), QStringList());
    EXPECT_TRUE(installateur->scriptsDemarres().isEmpty());

    QTest::mouseClick(bouton("about-download"), Qt::LeftButton);
    ASSERT_TRUE(test::attendre([this] { return confirmation() != nullptr; }));
    confirmation()->boutonConfirmer()->click();
    ASSERT_TRUE(test::attendre([this] { return fermetures == 1; }));
    ASSERT_EQ(installateur->scriptsDemarres().size(), 1);
    // The installer is left to the script.
    EXPECT_EQ(telechargements().size(), 2);
}

TEST_F(AProposPageTest, CancellingADownloadReturnsToIdle) {
    faireConfiance();
    publier("1.0.15");
    serveur.repondre("/setup.exe", {.corps = contenu, .tailleMorceau = 4 * 1024, .pauseMs = 100});
    ouvrirPage();
    verifier();
    QTest::mouseClick(bouton("about-download"), Qt::LeftButton);
    ASSERT_TRUE(test::attendre([this] { return serveur.requetes("/setup.exe") == 1; }));
    QTest::mouseClick(bouton("about-cancel-download"), Qt::LeftButton);
    ASSERT_TRUE(test::attendre([this] { return !page->telechargementEnCours(); }));
    EXPECT_EQ(barre(),
              QStringLiteral("Mise à jour Windows impossible : TELECHARGEMENT_ANNULE: Le téléchargement a "
                             "été annulé."));
    EXPECT_TRUE(bouton("about-download")->isEnabled());
    EXPECT_EQ(telechargements(), QStringList());
}

TEST_F(AProposPageTest, ReportsAFailedInstallationAtOpening) {
    QDir().mkpath(fabrique.configuration.dossierInstallation);
    QFile statut(
        QDir(fabrique.configuration.dossierInstallation).filePath(QStringLiteral("update-status.json")));
    ASSERT_TRUE(statut.open(QIODevice::WriteOnly));
    statut.write("\xEF\xBB\xBF{\"success\":false,\"completedAt\":\"2026-12-17T06:00:00.0000000Z\"}");
    statut.close();
    ouvrirPage();
    ASSERT_TRUE(test::attendre([this] { return !barre().isEmpty(); }));
    EXPECT_EQ(barre(), QStringLiteral("Mise à jour Windows impossible : INSTALLATION_ECHOUEE"));
    EXPECT_FALSE(statut.exists());
    capturer(QStringLiteral("failed-installation"));
}

TEST_F(AProposPageTest, ReleaseNotesInBothLanguages) {
    struct Cas {
        const char* langue;
        const char* sousTitre;
        const char* premiereFonction;
    };
    for (const Cas& c :
         {Cas{"fr", "Version 1.0.14 — Nouveautés depuis 1.0.13", "•  Consultez les nouveautés"},
          Cas{"en", "Version 1.0.14 — What’s new since 1.0.13", "•  View what’s new"}}) {
        LangueActive::notifier().setValue(QString::fromUtf8(c.langue));
        ouvrirPage();
        QTest::mouseClick(bouton("about-whats-new"), Qt::LeftButton);
        QDialog* feuille = page->feuilleNouveautes();
        ASSERT_NE(feuille, nullptr);
        EXPECT_NEAR(feuille->height(), fenetre->height() * 0.82, 2);
        EXPECT_EQ(feuille->findChild<QLabel*>(QStringLiteral("about-notes-version"))->text().toStdString(),
                  c.sousTitre);
        auto* fonctions = feuille->findChild<QWidget*>(QStringLiteral("about-notes-features"));
        ASSERT_NE(fonctions, nullptr);
        bool trouvee = false;
        for (QLabel* l : fonctions->findChildren<QLabel*>()) {
            trouvee = trouvee || l->text().startsWith(QString::fromUtf8(c.premiereFonction));
        }
        EXPECT_TRUE(trouvee) << c.langue;
        EXPECT_NE(feuille->findChild<QWidget*>(QStringLiteral("about-notes-fixes")), nullptr);
        EXPECT_EQ(feuille->findChild<QWidget*>(QStringLiteral("about-notes-none")), nullptr);
        capturer(QStringLiteral("notes-%1").arg(QString::fromUtf8(c.langue)), feuille);
        feuille->close();
    }
}

TEST_F(AProposPageTest, AVersionWithoutNotesSaysSo) {
    fabrique.configuration.versionInstallee = QStringLiteral("1.0.16+16");
    ouvrirPage();
    QTest::mouseClick(bouton("about-whats-new"), Qt::LeftButton);
    QDialog* feuille = page->feuilleNouveautes();
    ASSERT_NE(feuille, nullptr);
    EXPECT_EQ(feuille->findChild<QLabel*>(QStringLiteral("about-notes-version"))->text(),
              QStringLiteral("Version installée : 1.0.16+16"));
    EXPECT_NE(feuille->findChild<QWidget*>(QStringLiteral("about-notes-none")), nullptr);
}

// The two buttons side by side from 560 pixels on, one under the other below.
TEST_F(AProposPageTest, NarrowLayoutStacksTheButtons) {
    ouvrirPage();
    const auto empiles = [this] {
        return bouton("about-whats-new")->geometry().top() >
               bouton("about-check-updates")->geometry().bottom();
    };
    EXPECT_FALSE(empiles());
    fenetre->resize(520, 768);
    test::laisserTourner(80);
    EXPECT_TRUE(empiles());
    capturer(QStringLiteral("narrow"));
}

// The screens at the large size (ZELVAN_CAPTURES set); the states themselves are checked above.
class AProposPageGrande : public AProposPageTest {
protected:
    AProposPageGrande() : AProposPageTest(QSize(1920, 1080)) {}
};

TEST_F(AProposPageGrande, ScreensAtTheLargeSize) {
    faireConfiance();
    publier("1.0.15");
    ouvrirPage();
    capturer(QStringLiteral("idle"));
    verifier();
    ASSERT_TRUE(page->miseAJourDisponible());
    capturer(QStringLiteral("newer"));
    QTest::mouseClick(bouton("about-download"), Qt::LeftButton);
    capturer(QStringLiteral("downloading"));
    ASSERT_TRUE(test::attendre([this] { return confirmation() != nullptr; }));
    capturer(QStringLiteral("confirmation"), confirmation());
    confirmation()->boutonAnnuler()->click();
    ASSERT_TRUE(test::attendre([this] { return !page->telechargementEnCours(); }));
    QTest::mouseClick(bouton("about-whats-new"), Qt::LeftButton);
    ASSERT_NE(page->feuilleNouveautes(), nullptr);
    capturer(QStringLiteral("notes-fr"), page->feuilleNouveautes());
}

} // namespace
