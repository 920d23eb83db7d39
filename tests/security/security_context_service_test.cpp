/*
 * Checks how permission questions are answered from the sign-in currently published in an
 * AuthSessionNotifier. Most tests pair a bare notifier with a SecurityContextService, publish a
 * result with setValue and then ask peut or exiger; no database is involved there. The context is
 * built once and must follow each later publication, including an absent one. The last two tests
 * use the full set of services, to show that they share one notifier and that a change of
 * establishment reaches both the session and the audit journal.
 */
#include "core/permission_refusee_exception.h"
#include "security/journal_audit_service.h"
#include "security/security_context_service.h"
#include "support/services_de_test.h"
#include "support/session_de_test.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zelvan;
using zelvan::test::sessionDeTest;

namespace {
// The one refusal text expected for every code, known or not. It uses typographic apostrophes, so
// retyping it with plain ones would break the comparison.
const QString kRefus = QStringLiteral("Vous n’avez pas l’autorisation d’effectuer cette action.");
}

TEST(SecurityContext, RefusesEveryCodeUntilASignInIsPublished) {
    AuthSessionNotifier session;
    SecurityContextService contexte(session);
    // Besides two ordinary codes, the list holds one that does not exist and an empty string,
    // which must be refused in the same way and not raise another error.
    for (const auto& code : {QStringLiteral("ventes.creer"), QStringLiteral("parametres.modifier"),
                             QStringLiteral("inexistant.code"), QString()}) {
        EXPECT_FALSE(contexte.peut(code)) << code.toStdString();
        // Written as try and catch rather than EXPECT_THROW because the exception's text is
        // checked too, both as a QString and as the UTF-8 bytes returned by what().
        try {
            contexte.exiger(code);
            ADD_FAILURE() << "exiger accepted " << code.toStdString();
        } catch (const PermissionRefuseeException& e) {
            EXPECT_EQ(e.message(), kRefus);
            EXPECT_STREQ(e.what(), kRefus.toUtf8().constData());
        }
    }
    EXPECT_FALSE(contexte.courant().has_value());

    // The context was built before this publication and is not rebuilt, so the new answers show
    // that it reads the notifier when asked.
    session.setValue(sessionDeTest(1, {1}, {QStringLiteral("ventes.creer")}));
    EXPECT_TRUE(contexte.peut(QStringLiteral("ventes.creer")));
    EXPECT_NO_THROW(contexte.exiger(QStringLiteral("ventes.creer")));
    EXPECT_FALSE(contexte.peut(QStringLiteral("parametres.modifier")));
    EXPECT_THROW(contexte.exiger(QStringLiteral("parametres.modifier")), PermissionRefuseeException);
    ASSERT_TRUE(contexte.courant().has_value());
    EXPECT_EQ(contexte.courant()->utilisateur.id, 1);

    session.setValue(std::nullopt);
    EXPECT_FALSE(contexte.peut(QStringLiteral("ventes.creer")));
}

TEST(SecurityContext, NormalisesTheAskedCodeButNotTheStoredOnes) {
    AuthSessionNotifier session;
    SecurityContextService contexte(session);
    session.setValue(sessionDeTest(1, {1}, {QStringLiteral("ventes.creer"), QStringLiteral("Stock.Voir")}));
    // Spaces, tab and capitals are removed from the question, giving "ventes.creer", which equals
    // the stored code.
    EXPECT_TRUE(contexte.peut(QStringLiteral("  VENTES.Creer \t")));
    // Stored codes are compared as they are: a stored code with capitals never matches.
    EXPECT_FALSE(contexte.peut(QStringLiteral("Stock.Voir")));
    // Both questions become "stock.voir", which differs from the stored "Stock.Voir".
    EXPECT_FALSE(contexte.peut(QStringLiteral("stock.voir")));
}

TEST(SecurityContext, InactiveAccountOrRoleHoldsNothing) {
    // One row per case: the two active flags and the answer expected. The code itself is held in
    // every row, so only the flags can change the result; nom merely labels a failure.
    struct Cas {
        const char* nom;
        bool utilisateurActif;
        bool roleActif;
        bool attendu;
    };
    for (const Cas& cas : {Cas{"both active", true, true, true}, Cas{"account inactive", false, true, false},
                           Cas{"role inactive", true, false, false}}) {
        AuthSessionNotifier session;
        SecurityContextService contexte(session);
        auto resultat = sessionDeTest(1, {1}, {QStringLiteral("ventes.creer")});
        resultat.utilisateur.actif = cas.utilisateurActif;
        resultat.role.actif = cas.roleActif;
        session.setValue(resultat);
        EXPECT_EQ(contexte.peut(QStringLiteral("ventes.creer")), cas.attendu) << cas.nom;
    }
}

TEST(SecurityContext, AReloadThatRemovesACodeTakesEffectAtOnce) {
    AuthSessionNotifier session;
    SecurityContextService contexte(session);
    session.setValue(
        sessionDeTest(1, {1}, {QStringLiteral("rapports.voir"), QStringLiteral("ventes.creer")}));
    ASSERT_TRUE(contexte.peut(QStringLiteral("rapports.voir")));
    // A publication replaces the former result as a whole and does not merge codes. No sign-out
    // happens in between, yet rapports.voir is refused on the very next question.
    session.setValue(sessionDeTest(1, {1}, {QStringLiteral("ventes.creer")}));
    EXPECT_FALSE(contexte.peut(QStringLiteral("rapports.voir")));
    EXPECT_THROW(contexte.exiger(QStringLiteral("rapports.voir")), PermissionRefuseeException);
}

TEST(AuthSessionNotifierTest, TellsOnEveryResultButNotOnAbsentOverAbsent) {
    AuthSessionNotifier session;
    // The spy must be attached before the first setValue, or the silent absent-over-absent case
    // would go unobserved.
    QSignalSpy spy(&session, &AuthSessionNotifier::changed);
    session.setValue(std::nullopt);
    EXPECT_EQ(spy.count(), 0);
    const auto resultat = sessionDeTest(1, {1});
    session.setValue(resultat);
    session.setValue(resultat); // a new publication counts even when equal
    EXPECT_EQ(spy.count(), 2);
    // Only the first of these two calls changes anything, going from present to absent. That adds
    // one signal to the earlier 2, hence 3.
    session.setValue(std::nullopt);
    session.setValue(std::nullopt);
    EXPECT_EQ(spy.count(), 3);
}

TEST(SecurityContext, ReloadRunsTheInstalledReloaderOnlyWhileSignedIn) {
    AuthSessionNotifier session;
    SecurityContextService contexte(session);
    int appels = 0;
    // Counts the calls. Without a session recharger does nothing, and publishing a result does not
    // call the reloader either, so the final count is exactly 1.
    session.setRechargeur([&] { ++appels; });
    contexte.recharger();
    EXPECT_EQ(appels, 0);
    session.setValue(sessionDeTest(1, {1}));
    contexte.recharger();
    EXPECT_EQ(appels, 1);
}

TEST(SecurityContext, TheRootsContextFollowsTheRootsNotifier) {
    zelvan::test::ServicesDeTest services;
    auto& contexte = services->securite().contexteSecurite();
    // Compares addresses: the context must hold the same notifier object, since a separate one
    // would miss what is published below.
    EXPECT_EQ(&contexte.session(), &services->securite().session());
    services->securite().session().setValue(sessionDeTest(1, {1}, {QStringLiteral("audit.consulter")}));
    EXPECT_TRUE(contexte.peut(QStringLiteral("audit.consulter")));
    services->securite().session().setValue(std::nullopt);
    EXPECT_FALSE(contexte.peut(QStringLiteral("audit.consulter")));
}

// The enterprise context owns the active establishment; the published sign-in follows it,
// so that an entry written after a switch is stamped with, and listed under, the new one.
TEST(EtablissementActif, AnAuditedActionAfterASwitchIsListedUnderTheNewEstablishment) {
    zelvan::test::ServicesDeTest services;
    const QString motDePasse = QStringLiteral("Admin2026x");
    auto& auth = services->securite().authentification();
    // The password is passed twice, first and again as the confirmation. The call also signs in,
    // so the test signs out and prepares the second establishment before the sign-in it relies on.
    const AuthResult admin = auth.creerPremierAdministrateur(
        motDePasse, 1, 1, motDePasse, QStringLiteral("Awa Mbarga"), QStringLiteral("admin"));
    auth.deconnecter();
    const QString maintenant = QStringLiteral("2026-01-01T08:00:00.000");
    // Annexe is added as a non-principal establishment, and the sign-in below still opens on
    // establishment 1. That gives the switch a visible effect.
    const qint64 annexe = services.db().rawInsert(
        QStringLiteral(
            "INSERT INTO etablissements (uuid, entrepriseId, code, nom, principal, actif, dateCreation, "
            "dateModification) VALUES ('et-annexe', 1, 'ANX', 'Annexe', 0, 1, ?, ?)"),
        {maintenant, maintenant});
    services.db().rawInsert(
        QStringLiteral(
            "INSERT INTO utilisateur_etablissements (utilisateurId, etablissementId) VALUES (?, ?)"),
        {admin.utilisateur.id.value_or(0), annexe});
    auth.connecter(1, motDePasse, QStringLiteral("admin"));
    ASSERT_EQ(services->securite().contexteSecurite().courant()->etablissementActif.id, 1);

    // Only the enterprise context is told of the switch. The security context must then report the
    // new id and name without a new sign-in.
    services->core().contexte().changerEtablissement(annexe);
    ASSERT_TRUE(services->securite().contexteSecurite().courant());
    EXPECT_EQ(services->securite().contexteSecurite().courant()->etablissementActif.id, annexe);
    EXPECT_EQ(services->securite().contexteSecurite().courant()->etablissementActif.nom,
              QStringLiteral("Annexe"));

    // Saving the currency serves as an audited action: it writes one entry under the module
    // parametres, which the filter then singles out.
    services->core().reglages().enregistrerDevise(QStringLiteral("XAF"));
    FiltresJournalAudit filtres;
    filtres.module = QStringLiteral("parametres");
    const auto entrees = services->securite().journal().consulter(filtres);
    // The size is asserted first because indexing an empty list would be invalid.
    ASSERT_EQ(entrees.size(), 1);
    EXPECT_EQ(entrees[0].etablissementId, annexe);
    EXPECT_EQ(entrees[0].description, QStringLiteral("Modification de la devise : XAF"));
}
