/*
 * Drives real application windows by clicking their widgets and saves a numbered picture at each
 * stop. The first window goes in one run from the splash through language, legal consent, first
 * administrator, dashboard, sign-out and login to the forced password change, and each step relies
 * on the state left by the one before. Two more windows then show the settings pages and the
 * start-up error. All three share the services returned by servicesCourants, and the error case
 * drops account tables from their database, so it has to come last in a pass.
 */
#include "app/language_onboarding_page.h"
#include "app/legal_consent_page.h"
#include "app/ouvertures_pages.h"
#include "app/splash_page.h"
#include "app/zelvan_stock_pro.h"
#include "core/app_settings_service.h"
#include "core/database_helper.h"
#include "core/ui/apparence_settings_page.h"
#include "core/ui/language_settings_page.h"
#include "core/ui/legal_document_page.h"
#include "dashboard/ui/confirmation_deconnexion_drawer.h"
#include "dashboard/ui/dashboard_page.h"
#include "security/authentification_service.h"
#include "security/ui/auth_gate.h"
#include "support/attente.h"
#include "support/pages_de_test.h"
#include "support/services_de_test.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/text_field.h"
#include "ui/navigator.h"

#include <QCheckBox>
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zelvan;
using zelvan::test::attendre;
using zelvan::test::laisserTourner;

// Saves a picture of every first-run and sign-in screen at the two reference window
// sizes into the folder named by ZELVAN_CAPTURES; skipped when it is not set.
TEST(ScreenCaptures, EveryFirstRunAndSignInScreen) {
    const QString dossier = qEnvironmentVariable("ZELVAN_CAPTURES");
    if (dossier.isEmpty()) {
        // GTEST_SKIP returns from the test, so nothing below touches the services. A variable that
        // is set but empty is treated like one that is missing.
        GTEST_SKIP() << "set ZELVAN_CAPTURES to a folder to take the captures";
    }
    // Creates missing parent folders too and accepts a folder that already exists. The result is
    // not checked here; a folder that cannot be written shows up as a failed save.
    QDir().mkpath(dossier);
    const QString motDePasse = QStringLiteral("Caisse2026");
    for (const QSize taille : {QSize(1024, 768), QSize(1920, 1080)}) {
        // Completes every file name, for example "02-language-onboarding" + "-1024x768.png", so
        // the two sizes do not overwrite each other.
        const QString suffixe = QStringLiteral("-%1x%2.png").arg(taille.width()).arg(taille.height());
        // The gate chooses its screen from the session, so a sign-in left over from earlier would
        // lead it past the screens to be captured.
        zelvan::test::servicesCourants().securite().authentification().deconnecter();
        auto& settings = zelvan::test::servicesCourants().core().reglages();
        // Lets the event loop run before grabbing, so that pending layout and painting reach the
        // picture. EXPECT is used rather than ASSERT so that one failed save is reported and the
        // other captures still follow.
        auto capturer = [&](QWidget* fenetre, const QString& nom) {
            laisserTourner(350);
            EXPECT_TRUE(fenetre->grab().save(dossier + QLatin1Char('/') + nom + suffixe));
        };

        {
            ZelvanStockPro root(zelvan::test::servicesCourants().core().reglages(),
                                [] { return new SplashPage(zelvan::test::pagesCourantes()); });
            root.resize(taille);
            root.show();
            // Nothing is clicked on the splash; it gives way by itself. It is therefore grabbed
            // after one fixed run of the loop, and the wait below picks up the page that follows.
            laisserTourner(500);
            EXPECT_TRUE(root.grab().save(dossier + QStringLiteral("/01-splash") + suffixe));
            // qobject_cast yields null for any other page, so the wait ends only when the expected
            // page is current. ASSERT stops the test on a timeout, because the findChild results
            // below are used without a null check.
            ASSERT_TRUE(
                attendre([&] { return qobject_cast<LanguageOnboardingPage*>(root.navigator()->current()); }));
            capturer(&root, QStringLiteral("02-language-onboarding"));
            QTest::mouseClick(root.navigator()->current()->findChild<QAbstractButton*>(
                                  QStringLiteral("language-option-fr")),
                              Qt::LeftButton);
            ASSERT_TRUE(
                attendre([&] { return qobject_cast<LegalConsentPage*>(root.navigator()->current()); }));
            // The tick has to outlast the push and pop of the legal document, since the continue
            // button is clicked later without setting it again.
            root.navigator()
                ->current()
                ->findChild<QCheckBox*>(QStringLiteral("legal-accept"))
                ->setChecked(true);
            capturer(&root, QStringLiteral("03-legal-consent"));
            root.navigator()->push(new LegalDocumentPage(LegalDocumentType::eula));
            capturer(&root, QStringLiteral("04-legal-document"));
            // The language changes while the document is open, so the next picture shows the same
            // page instance translated in place. French is restored before the flow goes on, to
            // keep the later screens in one language.
            settings.languageNotifier().setValue(QStringLiteral("en"));
            capturer(&root, QStringLiteral("05-legal-document-en"));
            root.navigator()->pop();
            capturer(&root, QStringLiteral("06-legal-consent-en"));
            settings.languageNotifier().setValue(QStringLiteral("fr"));
            QTest::mouseClick(
                root.navigator()->current()->findChild<QAbstractButton*>(QStringLiteral("legal-continue")),
                Qt::LeftButton);
            // The state is tested only once the cast succeeds, since the consent page may still be
            // current while the loop turns. The initialisation state is the one that shows the
            // first administrator form.
            ASSERT_TRUE(attendre([&] {
                auto* gate = qobject_cast<AuthGate*>(root.navigator()->current());
                return gate && gate->etat() == AuthGate::EtatDemarrage::initialisation;
            }));
            capturer(&root, QStringLiteral("07-first-administrator"));
            // The form belongs to the gate's present state. The pointer is fetched again after the
            // sign-out, when the gate shows its login screen instead.
            QWidget* page = qobject_cast<AuthGate*>(root.navigator()->current())->ecran();
            page->findChild<TextField*>(QStringLiteral("first-admin-full-name"))
                ->setText(QStringLiteral("Awa Mbarga"));
            page->findChild<TextField*>(QStringLiteral("first-admin-username"))
                ->setText(QStringLiteral("admin"));
            page->findChild<TextField*>(QStringLiteral("first-admin-password"))->setText(motDePasse);
            page->findChild<TextField*>(QStringLiteral("first-admin-confirm"))->setText(motDePasse);
            QTest::mouseClick(page->findChild<QAbstractButton*>(QStringLiteral("first-admin-create")),
                              Qt::LeftButton);
            // Creating the first administrator also signs that account in, so the gate goes
            // straight to the dashboard without a login screen.
            ASSERT_TRUE(attendre([&] {
                auto* gate = qobject_cast<AuthGate*>(root.navigator()->current());
                return gate && gate->etat() == AuthGate::EtatDemarrage::authentifie;
            }));
            capturer(&root, QStringLiteral("08-dashboard"));
            auto* tableau =
                qobject_cast<DashboardPage*>(qobject_cast<AuthGate*>(root.navigator()->current())->ecran());
            // The call returns while the drawer is open, which is why the code can go on to find
            // the drawer among the dashboard's children and click inside it.
            tableau->demanderDeconnexion();
            laisserTourner(300);
            auto* dialogue = tableau->findChild<ConfirmationDeconnexionDrawer*>();
            ASSERT_NE(dialogue, nullptr);
            // Grabs the drawer widget alone, so this picture does not show the whole window.
            EXPECT_TRUE(
                dialogue->grab().save(dossier + QStringLiteral("/09-sign-out-confirmation") + suffixe));
            QTest::mouseClick(dialogue->findChild<QAbstractButton*>(QStringLiteral("logout-confirm")),
                              Qt::LeftButton);
            ASSERT_TRUE(attendre([&] {
                auto* gate = qobject_cast<AuthGate*>(root.navigator()->current());
                return gate && gate->etat() == AuthGate::EtatDemarrage::connexion;
            }));
            capturer(&root, QStringLiteral("10-login"));
            page = qobject_cast<AuthGate*>(root.navigator()->current())->ecran();
            page->findChild<TextField*>(QStringLiteral("login-username"))->setText(QStringLiteral("admin"));
            page->findChild<TextField*>(QStringLiteral("login-password"))->setText(QStringLiteral("mauvais"));
            QTest::mouseClick(page->findChild<QAbstractButton*>(QStringLiteral("login-submit")),
                              Qt::LeftButton);
            // A rejected password leaves the gate in the same state, so there is no change to wait
            // for. The fixed run gives the password check and its error message time to finish.
            laisserTourner(1500);
            capturer(&root, QStringLiteral("11-login-error"));
            settings.languageNotifier().setValue(QStringLiteral("en"));
            capturer(&root, QStringLiteral("12-login-en"));
            settings.languageNotifier().setValue(QStringLiteral("fr"));
            // The flag must be set before signing in, because the sign-in result decides whether
            // the gate asks for a new password. Signing in through the service rather than the
            // form works because the gate follows the session.
            zelvan::test::servicesCourants().securite().authentification().deconnecter();
            zelvan::test::servicesCourants().database().database()->execute(
                QStringLiteral("UPDATE utilisateurs SET doitChangerMotDePasse = 1"));
            zelvan::test::servicesCourants().securite().authentification().connecter(1, motDePasse,
                                                                                     QStringLiteral("admin"));
            ASSERT_TRUE(attendre([&] {
                auto* gate = qobject_cast<AuthGate*>(root.navigator()->current());
                return gate && gate->etat() == AuthGate::EtatDemarrage::changementMotDePasse;
            }));
            capturer(&root, QStringLiteral("13-forced-password-change"));
            // Ends the session while the window still exists, so the next block starts signed out.
            zelvan::test::servicesCourants().securite().authentification().deconnecter();
        }
        {
            // The settings pages need no sign-in, so an empty widget serves as the first page and
            // they are pushed on top of it.
            ZelvanStockPro root(zelvan::test::servicesCourants().core().reglages(),
                                [] { return new QWidget; });
            root.resize(taille);
            root.show();
            root.navigator()->push(new ApparenceSettingsPage(settings));
            zelvan::test::finirTaches();
            capturer(&root, QStringLiteral("14-appearance-settings"));
            root.navigator()->push(new LanguageSettingsPage(settings));
            capturer(&root, QStringLiteral("15-language-settings"));
        }
        {
            // The link table goes first because its rows refer to utilisateurs. Both drops come
            // before the window is built, so the gate fails on its first look at the accounts.
            zelvan::test::servicesCourants().database().database()->execute(
                QStringLiteral("DROP TABLE utilisateur_etablissements"));
            zelvan::test::servicesCourants().database().database()->execute(
                QStringLiteral("DROP TABLE utilisateurs"));
            ZelvanStockPro root(zelvan::test::servicesCourants().core().reglages(), [] {
                return new AuthGate(zelvan::test::pagesCourantes(), zelvan::creerAccueil);
            });
            root.resize(taille);
            root.show();
            // The cast is used without a null check, unlike the waits above, because the factory
            // makes the gate itself the first page.
            ASSERT_TRUE(attendre([&] {
                return qobject_cast<AuthGate*>(root.navigator()->current())->etat() ==
                       AuthGate::EtatDemarrage::erreur;
            }));
            capturer(&root, QStringLiteral("16-start-up-error"));
        }
    }
}
