/*
 * Exercises the audit journal against a test database: entries are written through the service or
 * inserted with raw SQL, then read back as table rows or through the service's own queries. The
 * fixture starts signed out, so a test that needs an acting user calls connecter first, and the
 * permissions passed there decide whether reading is allowed. The writing tests cover
 * normalisation, JSON storage, dropped entries and the removal of keys that look secret. The
 * reading tests cover the permission check, the filters, the order and the paging, over rows with
 * fixed dates so that the expected result is known.
 */
#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/permission_refusee_exception.h"
#include "security/journal_audit_service.h"
#include "security/security_context_service.h"
#include "support/session_de_test.h"
#include "support/test_database.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace zelvan;
using zelvan::test::sessionDeTest;

namespace {

// A database of its own with the default enterprise and establishment (ids 1 and 1), and a
// session published on a notifier of its own.
class JournalAudit : public zelvan::test::ModeleDatabaseTest {
protected:
    // base is inherited, so the database helper already exists when these members are built from
    // it.
    JournalAudit()
        : contexte(session), entreprise(base.helper(), session, horloge),
          journal(base.helper(), contexte, entreprise, horloge) {}

    // The journal refers to the acting account: the signed-in user is a real row.
    void connecter(const QStringList& permissions = {QStringLiteral("audit.consulter")}) {
        // The account is inserted on the first call only and its id is kept. A later call can then
        // change the permissions for the same user without inserting 'u-1' a second time.
        if (!m_utilisateurId) {
            const auto role =
                base.db().scalar(QStringLiteral("SELECT id FROM roles WHERE entrepriseId = 1 LIMIT 1"));
            // The new row's id becomes the user id of the session. If enterprise 1 had no role,
            // roleId would be bound to NULL.
            m_utilisateurId = base.db().rawInsert(
                QStringLiteral(
                    "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, "
                    "nomUtilisateur, "
                    "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, dateCreation) "
                    "VALUES ('u-1', 1, 1, 'Awa Test', 'awa', 'awa', 'h', 's', ?, '2026-01-01T08:00:00.000')"),
                {role.value_or(QVariant())});
        }
        // Runs on each call, even when the account already exists: a test goes from no permission
        // to the default one by calling connecter twice.
        session.setValue(sessionDeTest(1, {1}, permissions, m_utilisateurId));
    }
    // Zero means that the account has not been inserted yet.
    qint64 m_utilisateurId = 0;

    // Reads the table directly, so that the writing tests depend on neither the permission check
    // nor the sorting of consulter. Ordering by id gives the order of insertion.
    SqlRows lignes() { return base.db().rawQuery(QStringLiteral("SELECT * FROM journal_audit ORDER BY id")); }

    // Bypasses the service so that a test can choose the date and the user name. Nothing is
    // normalised on this path: action and module are stored exactly as given, which is why callers
    // pass them trimmed and in lower case.
    void inserer(const QString& action, const QString& module, const QString& dateHeure,
                 const QString& nom = QStringLiteral("Awa Test"), qint64 etablissementId = 1) {
        // The values follow the order of the column list, not that of the parameters:
        // etablissementId comes first here and last in the signature.
        base.db().rawInsert(
            QStringLiteral("INSERT INTO journal_audit (entrepriseId, etablissementId, utilisateurNom, "
                           "action, module, description, dateHeure) VALUES (1, ?, ?, ?, ?, '', ?)"),
            {etablissementId, nom, action, module, dateHeure});
    }

    // Declaration order is construction order: session comes before contexte and entreprise,
    // horloge before entreprise, and all of them before journal, which is built from them. Moving
    // journal up would hand it members that are not constructed yet.
    AuthSessionNotifier session;
    SecurityContextService contexte;
    HorlogeSysteme horloge;
    EnterpriseContextService entreprise;
    JournalAuditService journal;
};

} // namespace

TEST_F(JournalAudit, WritesOneNormalisedEntryForTheSignedInUser) {
    connecter();
    // Action and module are expected trimmed and in lower case, while the description is only
    // trimmed: "  Remis en attente  " keeps its capital R.
    journal.enregistrerSilencieusement(QStringLiteral("  SYNC_OUTBOX_RETRY "),
                                       QStringLiteral("  Remis en attente  "),
                                       QStringLiteral(" Synchronisation "),
                                       {QStringLiteral(" sync_outbox "), 42, std::nullopt,
                                        QVariantMap{{QStringLiteral("statut"), QStringLiteral("pending")}}});
    const auto rows = lignes();
    // Fatal on purpose: rows.first() below needs at least one row.
    ASSERT_EQ(rows.size(), 1);
    const auto entree = EntreeJournalAudit::fromMap(rows.first());
    EXPECT_EQ(entree.entrepriseId, 1);
    EXPECT_EQ(entree.etablissementId, 1);
    EXPECT_EQ(entree.utilisateurId, m_utilisateurId);
    EXPECT_EQ(entree.utilisateurNom, QStringLiteral("Awa Test"));
    EXPECT_EQ(entree.action, QStringLiteral("sync_outbox_retry"));
    EXPECT_EQ(entree.module, QStringLiteral("synchronisation"));
    EXPECT_EQ(entree.description, QStringLiteral("Remis en attente"));
    EXPECT_EQ(entree.entiteType, QStringLiteral("sync_outbox"));
    EXPECT_EQ(entree.entiteId, 42);
    // The old values were passed as nullopt. The column must hold a real NULL, not the JSON text
    // "null", so the raw row is checked as well as the parsed entry.
    EXPECT_FALSE(entree.anciennesValeurs.has_value());
    EXPECT_TRUE(rows.first().value(QStringLiteral("anciennesValeurs")).isNull());
    EXPECT_EQ(rows.first().value(QStringLiteral("nouvellesValeurs")).toString(),
              QStringLiteral(R"({"statut":"pending"})"));
    // The service dates the entry itself, so the test accepts a gap of up to five seconds in
    // either direction.
    EXPECT_LE(qAbs(entree.dateHeure.secsTo(QDateTime::currentDateTime())), 5);
}

TEST_F(JournalAudit, WritesNothingWithoutASignIn) {
    // connecter is not called, so the session has no user to attribute the entry to.
    journal.enregistrerSilencieusement(QStringLiteral("connexion"), QStringLiteral("x"),
                                       QStringLiteral("auth"));
    EXPECT_TRUE(lignes().isEmpty());
}

TEST_F(JournalAudit, NeverFailsTheCaller) {
    // An enterprise that does not exist breaks the foreign key; a non-finite number cannot
    // be written as JSON; a call from inside a caller's transaction cannot use the bare
    // connection. Each entry is dropped and the caller goes on.
    session.setValue(sessionDeTest(999, {999}));
    EXPECT_NO_THROW(
        journal.enregistrerSilencieusement(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")));
    // Back to a valid enterprise, so that the infinite value is the only possible cause of the
    // next loss.
    connecter();
    EXPECT_NO_THROW(journal.enregistrerSilencieusement(
        QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
        {std::nullopt, std::nullopt, std::nullopt, QVariantMap{{QStringLiteral("x"), qInf()}}}));
    base.db().transaction([&](DatabaseExecutor&) {
        EXPECT_NO_THROW(journal.enregistrerSilencieusement(QStringLiteral("a"), QStringLiteral("b"),
                                                           QStringLiteral("c")));
    });
    // The absence of an exception does not tell a dropped entry from a written one; the empty
    // table does.
    EXPECT_TRUE(lignes().isEmpty());
    // The same journal still writes once the cause is gone.
    journal.enregistrerSilencieusement(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
    // Counts only the last call, since the three attempts before it left no row.
    EXPECT_EQ(lignes().size(), 1);
}

TEST(JournalAuditCleaning, SecretLookingKeysAreDropped) {
    // attendu is nullopt when cleaning leaves nothing to record.
    struct Cas {
        const char* nom;
        QVariantMap entree;
        std::optional<QVariantMap> attendu;
    };
    const QVariantMap imbrique{{QStringLiteral("salt"), QStringLiteral("s")}, {QStringLiteral("id"), 3}};
    // Keys are matched loosely: "Mot-De-Passe" is caught despite its dashes and capitals, and
    // "shipping" is dropped because it contains "pin". A map emptied at the top level gives
    // nullopt, but a nested one keeps its key with a null value, so {user: {secret: 1}, a: 1}
    // becomes {a: 1, user: null}.
    const std::vector<Cas> cas{
        {"hash beside a name",
         {{QStringLiteral("nom"), QStringLiteral("Awa")},
          {QStringLiteral("motDePasseHash"), QStringLiteral("h")}},
         QVariantMap{{QStringLiteral("nom"), QStringLiteral("Awa")}}},
        {"only a token", {{QStringLiteral("token"), QStringLiteral("t")}}, std::nullopt},
        {"punctuated key",
         {{QStringLiteral("Mot-De-Passe"), QStringLiteral("p")}, {QStringLiteral("a"), 1}},
         QVariantMap{{QStringLiteral("a"), 1}}},
        {"pin inside a word",
         {{QStringLiteral("shipping"), QStringLiteral("x")}, {QStringLiteral("a"), 1}},
         QVariantMap{{QStringLiteral("a"), 1}}},
        {"nested map",
         {{QStringLiteral("user"), imbrique}},
         QVariantMap{{QStringLiteral("user"), QVariantMap{{QStringLiteral("id"), 3}}}}},
        {"nested map left empty",
         {{QStringLiteral("user"), QVariantMap{{QStringLiteral("secret"), 1}}}, {QStringLiteral("a"), 1}},
         QVariantMap{{QStringLiteral("a"), 1}, {QStringLiteral("user"), QVariant()}}},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(JournalAuditService::nettoyer(c.entree), c.attendu) << c.nom;
    }
    // Absent values stay absent instead of turning into an empty map.
    EXPECT_FALSE(JournalAuditService::nettoyer(std::nullopt).has_value());
}

TEST_F(JournalAudit, DatesAndListsAreStoredAsText) {
    connecter();
    const QDateTime moment(QDate(2026, 3, 1), QTime(14, 5, 9, 120));
    // The third slot holds the old values and the fourth the new ones, so this map ends up in
    // anciennesValeurs.
    journal.enregistrerSilencieusement(
        QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
        {std::nullopt, std::nullopt,
         QVariantMap{
             {QStringLiteral("quand"), moment},
             {QStringLiteral("jours"), QVariantList{moment, QDate(2026, 3, 2)}},
             {QStringLiteral("user"),
              QVariantMap{{QStringLiteral("passwordSalt"), QStringLiteral("s")}, {QStringLiteral("id"), 7}}}},
         std::nullopt});
    const auto rows = lignes();
    ASSERT_EQ(rows.size(), 1);
    // The comparison is on exact text. QVariantMap sorts its keys, hence jours, quand, user
    // whatever the order of insertion. The date-time keeps its 120 milliseconds, the plain date
    // has no time part, and passwordSalt is gone from the nested map.
    EXPECT_EQ(
        rows.first().value(QStringLiteral("anciennesValeurs")).toString(),
        QStringLiteral(
            R"({"jours":["2026-03-01T14:05:09.120","2026-03-02"],"quand":"2026-03-01T14:05:09.120","user":{"id":7}})"));
}

TEST_F(JournalAudit, ReadingRequiresTheCodeAndFiltersTheActivePair) {
    // Signed in but with no permission at all, so the refusal comes from the missing code and not
    // from a missing session.
    connecter({});
    EXPECT_THROW(journal.consulter(), PermissionRefuseeException);
    connecter();
    inserer(QStringLiteral("validation"), QStringLiteral("ventes"),
            QStringLiteral("2026-05-01T10:00:00.000"));
    inserer(QStringLiteral("annulation"), QStringLiteral("ventes"), QStringLiteral("2026-05-02T10:00:00.000"),
            QStringLiteral("Bob"));
    // This row and the next are identical on purpose: ids 3 and 4 share a date, which makes the
    // order by id observable.
    inserer(QStringLiteral("ouverture"), QStringLiteral("caisse"), QStringLiteral("2026-05-03T10:00:00.000"));
    inserer(QStringLiteral("ouverture"), QStringLiteral("caisse"), QStringLiteral("2026-05-03T10:00:00.000"));

    const auto tout = journal.consulter();
    ASSERT_EQ(tout.size(), 4);
    // Newest first; equal dates by the higher id.
    EXPECT_EQ(tout[0].id, 4);
    EXPECT_EQ(tout[1].id, 3);
    EXPECT_EQ(tout[3].id, 1);

    FiltresJournalAudit module;
    // Filter values are normalised like the stored ones: " Ventes " finds the two rows of
    // "ventes", and "OUVERTURE" below finds those of "ouverture".
    module.module = QStringLiteral(" Ventes ");
    EXPECT_EQ(journal.consulter(module).size(), 2);
    FiltresJournalAudit action;
    action.action = QStringLiteral("OUVERTURE");
    EXPECT_EQ(journal.consulter(action).size(), 2);
    FiltresJournalAudit nom;
    nom.utilisateurNom = QStringLiteral(" Bob ");
    EXPECT_EQ(journal.consulter(nom).size(), 1);
    FiltresJournalAudit depuis;
    // Midnight on 2 May leaves out the row of 1 May and keeps the one of 2 May and the two of 3
    // May, hence 3.
    depuis.depuis = QDateTime(QDate(2026, 5, 2), QTime(0, 0));
    EXPECT_EQ(journal.consulter(depuis).size(), 3);
    // A blank or null text counts as no filter, so all four rows come back instead of none.
    FiltresJournalAudit blancs;
    blancs.action = QStringLiteral("  ");
    blancs.module = QString();
    blancs.utilisateurNom = QStringLiteral(" ");
    EXPECT_EQ(journal.consulter(blancs).size(), 4);
}

TEST_F(JournalAudit, DamagedValueColumnFailsTheReading) {
    connecter();
    // Inserted with raw SQL because the text is not valid JSON. One such row makes the whole
    // reading throw; it is not skipped.
    base.db().rawInsert(
        QStringLiteral("INSERT INTO journal_audit (entrepriseId, etablissementId, action, module, "
                       "description, dateHeure, nouvellesValeurs) VALUES (1, 1, 'a', 'b', '', "
                       "'2026-05-01T10:00:00.000', '{pas du json')"));
    EXPECT_THROW(journal.consulter(), ZelvanException);
}

TEST_F(JournalAudit, PagesWalkTheWholeHistoryNewestFirstWithoutOverlap) {
    connecter();
    // 23 entries, several sharing a date, so that the cursor must break ties by id.
    for (int i = 0; i < 23; ++i) {
        // i / 3 puts three entries on each day: i = 0 to 2 fall on 1 May, and the last two, i = 21
        // and 22, on 8 May. Pages of five therefore cut through groups of equal dates.
        inserer(QStringLiteral("validation"), QStringLiteral("ventes"),
                QStringLiteral("2026-05-%1T10:00:00.000").arg(1 + i / 3, 2, 10, QLatin1Char('0')));
    }
    // The unpaged reading is the reference: the pages put end to end must give the same ids in the
    // same order.
    const auto attendu = journal.consulter();
    QList<qint64> vus;
    // Empty for the first page; afterwards it holds what the previous page returned, and an empty
    // one ends the loop.
    std::optional<CurseurJournalAudit> curseur;
    int pages = 0;
    do {
        const auto page = journal.consulterPage({}, 5, curseur);
        EXPECT_LE(page.entrees.size(), 5);
        for (const auto& e : page.entrees) {
            vus << *e.id;
        }
        curseur = page.suivant;
        ++pages;
        // Stops the test if the cursor no longer advances, which would otherwise loop forever.
        ASSERT_LT(pages, 10);
    } while (curseur);
    // 23 entries by five make four full pages and a last one of three.
    EXPECT_EQ(pages, 5);
    ASSERT_EQ(vus.size(), attendu.size());
    for (int i = 0; i < vus.size(); ++i) {
        EXPECT_EQ(vus[i], *attendu[i].id) << i;
    }
    // A page size that divides the count exactly ends without an empty page.
    FiltresJournalAudit filtres;
    filtres.depuis = QDateTime(QDate(2026, 5, 8), QTime(0, 0)); // 2 entries
    // The page is full, yet no cursor follows: a full page alone must not be taken as a sign that
    // more entries remain.
    const auto seule = journal.consulterPage(filtres, 2);
    EXPECT_EQ(seule.entrees.size(), 2);
    EXPECT_FALSE(seule.suivant.has_value());
    // A page size of zero is an error and not an empty page.
    EXPECT_THROW(journal.consulterPage({}, 0), ArgumentError);
}
