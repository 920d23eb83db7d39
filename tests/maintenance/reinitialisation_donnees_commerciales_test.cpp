/*
 * Runs the reset of commercial data on a database where each table of the schema holds a row, then
 * checks what is left, what is refused and who is still signed in. The fixture builds the services
 * around one session and one database, signs an administrator in and fills the tables; service()
 * then gives the reset that same database and authentication service. Row counts taken before and
 * after are the main evidence, with the schema catalogue as the list of tables, so a table added
 * to the schema enters the checks by itself. The last test runs the reset on a second thread while
 * a task holds the database worker, and relies on a strict order of promises and waits.
 */
#include "core/app_settings_service.h"
#include "core/arret_base.h"
#include "core/database_connection.h"
#include "core/database_exception.h"
#include "core/database_worker.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/permission_refusee_exception.h"
#include "core/schema_catalogue.h"
#include "maintenance/reinitialisation_donnees_commerciales_service.h"
#include "security/auth_session_notifier.h"
#include "security/authentification_service.h"
#include "security/journal_audit_service.h"
#include "security/security_context_service.h"
#include "support/attente.h"
#include "support/session_de_test.h"
#include "support/test_database.h"
#include "sync/synchronisation_outbox_service.h"

#include <QRegularExpression>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <memory>

using namespace zelvan;

namespace {

const QString kMotDePasse = QStringLiteral("Admin2026x");

// A signed-in administrator over a database that holds at least one row in every table of
// the schema, each reference pointing at a row that exists.
class ReinitialisationTest : public test::ModeleDatabaseTest {
protected:
    // Each service is built from ones created above it, so the order of these lines is fixed: the
    // session comes first and the settings service last.
    void SetUp() override {
        session = std::make_unique<AuthSessionNotifier>();
        securite = std::make_unique<SecurityContextService>(*session);
        contexte = std::make_unique<EnterpriseContextService>(base.helper(), *session, horloge);
        outbox = std::make_unique<SynchronisationOutboxService>(base.helper(), *securite);
        journal = std::make_unique<JournalAuditService>(base.helper(), *securite, *contexte, horloge);
        auth = std::make_unique<AuthentificationService>(base.helper(), *session, *securite, *contexte,
                                                         *journal, horloge);
        reglages = std::make_unique<AppSettingsService>(base.helper(), *securite, *contexte, *outbox,
                                                        *journal, horloge);

        base.db();
        // The language, the consent and the device identifier are settled before anyone signs in;
        // the first reset test expects to find all three again.
        reglages->enregistrerLangue(QStringLiteral("en"));
        reglages->enregistrerConsentementJuridique();
        identifiant = reglages->identifiantAppareil();
        // Counted before the fill, which may add a permission of its own. The reset has to come
        // back to this number and not to the filled one.
        permissionsInitiales = compter(QStringLiteral("permissions"));
        auth->creerPremierAdministrateur(kMotDePasse, 1, 1, kMotDePasse, QStringLiteral("Awa Admin"),
                                         QStringLiteral("awa"));
        // A fatal failure here ends SetUp and GoogleTest then skips the test body, so no test goes
        // on without a signed-in administrator.
        ASSERT_TRUE(session->estConnecte());
        // The shop name and the currency are the counterpart of the settings above: the reset must
        // remove them.
        reglages->enregistrer(QStringLiteral("boutique.nom"), QStringLiteral("Boutique Awa"));
        reglages->enregistrerDevise(QStringLiteral("FCFA"));
        remplirChaqueTable();
    }

    void TearDown() override {
        // Released in the reverse order of SetUp, so that a service goes before the ones it was
        // built from.
        reglages.reset();
        auth.reset();
        journal.reset();
        outbox.reset();
        contexte.reset();
        securite.reset();
        session.reset();
    }

    DatabaseConnection& db() { return base.db(); }

    // A table name cannot be bound as an SQL parameter, so it is looked up in the catalogue first
    // and the catalogue's own spelling goes into the text.
    qint64 compter(const QString& table) {
        return db()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + SchemaCatalogue::exigerTable(table).nom)
            ->toLongLong();
    }

    // Two of these snapshots are equal when the same tables hold the same number of rows. They
    // compare counts, not contents.
    QHash<QString, qint64> compterTout() {
        QHash<QString, qint64> comptes;
        for (const TableSchema& table : SchemaCatalogue::tables()) {
            comptes.insert(table.nom, compter(table.nom));
        }
        return comptes;
    }

    // One more row per table: the required columns without default get a value that meets
    // their check (the first value of an "IN" list, else 1 or a unique lower-case text), and
    // every reference points at id 1, which the first row of each table takes.
    void remplirChaqueTable() {
        // Captures the text between the first pair of quotes: a check such as "statut IN
        // ('ouvert','clos')" gives ouvert.
        static const QRegularExpression premierLitteral(QStringLiteral("'([^']*)'"));
        db().execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
        for (const TableSchema& table : SchemaCatalogue::tables()) {
            QStringList colonnes;
            QStringList marques;
            QVariantList valeurs;
            for (const ColonneSchema& c : table.colonnes) {
                // Left out so that SQLite numbers the row: 1 in a table never used, the next
                // number where rows already exist.
                if (c.cleAutoIncrement) {
                    continue;
                }
                // A key may be declared on the column or in the table's own list, so both are
                // looked at. SQLite accepts NULL in many primary keys, hence a value even where
                // NOT NULL is missing.
                const bool requise =
                    (c.nonNul && !c.defaut) || c.clePrimaire || table.clePrimaire.contains(c.nom);
                // An optional reference is filled too, so that the deletions meet rows that are
                // linked to each other.
                if (!requise && c.reference.isEmpty()) {
                    continue;
                }
                QVariant valeur;
                if (!c.reference.isEmpty()) {
                    // A transfer's two establishments must differ; the filled table holds a second one.
                    valeur = c.nom.contains(QStringLiteral("Destination")) ? 2 : 1;
                } else if (c.check.contains(QStringLiteral(" IN "), Qt::CaseInsensitive)) {
                    valeur = premierLitteral.match(c.check).captured(1);
                } else if (c.type == QLatin1String("TEXT")) {
                    // Table and column together keep the text distinct: nom in fournisseurs
                    // becomes v-fournisseurs-nom.
                    valeur = QStringLiteral("v-%1-%2").arg(table.nom, c.nom).toLower();
                } else {
                    valeur = 1;
                }
                colonnes << c.nom;
                marques << QStringLiteral("?");
                valeurs << valeur;
            }
            // SQLite has no syntax for an empty column list, hence the DEFAULT VALUES form. OR
            // IGNORE lets a row already there stand when keys collide, but it also drops, without
            // an error, a row that breaks a NOT NULL or CHECK rule. The count after the loop is
            // what reveals a table left empty that way.
            const QString sql =
                colonnes.isEmpty()
                    ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table.nom)
                    : QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)")
                          .arg(table.nom, colonnes.join(QLatin1Char(',')), marques.join(QLatin1Char(',')));
            // The failure is recorded with the table's name and the loop goes on, so one run
            // reports every table that cannot be filled and foreign keys are still switched back
            // on.
            try {
                db().rawInsert(sql, valeurs);
            } catch (const std::exception& e) {
                ADD_FAILURE() << table.nom.toStdString() << ": " << e.what();
            }
        }
        db().execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        for (const TableSchema& table : SchemaCatalogue::tables()) {
            EXPECT_GT(compter(table.nom), 0) << table.nom.toStdString();
        }
        for (const auto& v : db().rawQuery(QStringLiteral("PRAGMA foreign_key_check"))) {
            ADD_FAILURE() << "reference: " << v.value(QStringLiteral("table")).toString().toStdString()
                          << " -> " << v.value(QStringLiteral("parent")).toString().toStdString();
        }
    }

    // With no argument the signed-in administrator's own rights decide. A test may pass another
    // authorizer to have the reset refused; the authentication service stays the fixture's, so the
    // session it checks afterwards is the real one.
    ReinitialisationDonneesCommercialesService service(PermissionAuthorizer* authorizer = nullptr) {
        return ReinitialisationDonneesCommercialesService(base.helper(), arret, *auth,
                                                          authorizer ? *authorizer : *securite);
    }

    // Its initialiser uses base, which comes from the parent fixture and is therefore already
    // built.
    ArretBase arret{base.helper()};
    std::unique_ptr<AuthSessionNotifier> session;
    std::unique_ptr<SecurityContextService> securite;
    HorlogeSysteme horloge;
    std::unique_ptr<EnterpriseContextService> contexte;
    std::unique_ptr<SynchronisationOutboxService> outbox;
    std::unique_ptr<JournalAuditService> journal;
    std::unique_ptr<AuthentificationService> auth;
    std::unique_ptr<AppSettingsService> reglages;
    QString identifiant;
    qint64 permissionsInitiales = 0;
};

} // namespace

// Both sides are sorted and compared whole, so a table that is missing, unknown or named twice
// fails the test. A new table must be put in one of the two lists, and the count of 62 raised with
// it.
TEST_F(ReinitialisationTest, TheTwoListsNameEveryTableButTheSettingsAndTheDocumentNumbering) {
    QStringList listes = ReinitialisationDonneesCommercialesService::tablesMetier();
    listes += ReinitialisationDonneesCommercialesService::tablesSecurite();
    EXPECT_EQ(listes.size(), 62);
    QStringList schema;
    for (const TableSchema& table : SchemaCatalogue::tables()) {
        if (table.nom != QLatin1String("parametres") && table.nom != QLatin1String("compteurs_references")) {
            schema << table.nom;
        }
    }
    listes.sort();
    schema.sort();
    EXPECT_EQ(listes, schema);
}

TEST_F(ReinitialisationTest, LeavesAFreshInstallationWithTheKeptSettingsAndNobodySignedIn) {
    const qint64 compteurs = compter(QStringLiteral("compteurs_references"));
    // Without at least one row here, the later check that the numbering is unchanged would hold
    // for an empty table too.
    ASSERT_GT(compteurs, 0);
    bool rappele = false;
    // Starts at false, so a callback that never runs fails this check as well.
    bool connecteAuRappel = false;
    service().reinitialiser([&] {
        rappele = true;
        connecteAuRappel = session->estConnecte();
    });

    EXPECT_TRUE(rappele);
    // The callback runs before the signed-out state is published.
    EXPECT_TRUE(connecteAuRappel);
    EXPECT_FALSE(session->estConnecte());
    EXPECT_FALSE(contexte->contexte().value().has_value());

    // These seven tables may hold rows after the reset. Any other table of the catalogue must be
    // empty.
    const QStringList initiales = {QStringLiteral("entreprises"),
                                   QStringLiteral("etablissements"),
                                   QStringLiteral("roles"),
                                   QStringLiteral("permissions"),
                                   QStringLiteral("role_permissions"),
                                   QStringLiteral("parametres"),
                                   QStringLiteral("compteurs_references")};
    for (const TableSchema& table : SchemaCatalogue::tables()) {
        if (!initiales.contains(table.nom)) {
            EXPECT_EQ(compter(table.nom), 0) << table.nom.toStdString();
        }
    }
    // Document numbers never go back.
    EXPECT_EQ(compter(QStringLiteral("compteurs_references")), compteurs);
    EXPECT_EQ(compter(QStringLiteral("entreprises")), 1);
    EXPECT_EQ(compter(QStringLiteral("etablissements")), 1);
    // The query needs no WHERE clause, since the line above has established that a single
    // establishment is left.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT code FROM etablissements"))->toString(),
              QStringLiteral("PRINCIPAL"));
    EXPECT_EQ(compter(QStringLiteral("permissions")), permissionsInitiales);
    // The global role and the six roles of the default enterprise, with their grants.
    EXPECT_EQ(compter(QStringLiteral("roles")), 7);
    EXPECT_GT(compter(QStringLiteral("role_permissions")), 0);

    // The settings: the kept keys with their values, plus what re-creating the base writes
    // (the default context).
    const auto lignes = db().rawQuery(QStringLiteral("SELECT cle, valeur FROM parametres ORDER BY cle"));
    QHash<QString, QString> restants;
    for (const auto& l : lignes) {
        restants.insert(l.value(QStringLiteral("cle")).toString(),
                        l.value(QStringLiteral("valeur")).toString());
    }
    EXPECT_EQ(restants.value(QStringLiteral("apparence.langue")), QStringLiteral("en"));
    EXPECT_EQ(restants.value(QStringLiteral("legal.eula.version")), QStringLiteral("1.0"));
    EXPECT_EQ(restants.value(QStringLiteral("legal.privacy.version")), QStringLiteral("1.0"));
    EXPECT_TRUE(restants.contains(QStringLiteral("legal.accepted_at")));
    EXPECT_EQ(reglages->identifiantAppareil(), identifiant);
    // The checks above require the kept keys to be present; this loop works the other way and
    // refuses any key that is neither kept nor part of the context.
    for (const QString& cle : restants.keys()) {
        EXPECT_TRUE(ReinitialisationDonneesCommercialesService::clesConservees().contains(cle) ||
                    cle.startsWith(QStringLiteral("contexte.")))
            << cle.toStdString();
    }
    // Checked by name, so these two would fail the test even if clesConservees came to include
    // them.
    EXPECT_FALSE(restants.contains(QStringLiteral("boutique.nom")));
    EXPECT_FALSE(restants.contains(QStringLiteral("devise.code")));

    // Numbering restarts: no counter of an emptied table is left, so the next product is 1.
    for (const auto& l : db().rawQuery(QStringLiteral("SELECT name FROM sqlite_sequence"))) {
        // SQLite stores the highest number given in each AUTOINCREMENT table here, and deleting
        // the rows does not remove it.
        const QString nom = l.value(QStringLiteral("name")).toString();
        EXPECT_FALSE(ReinitialisationDonneesCommercialesService::tablesMetier().contains(nom))
            << nom.toStdString();
        EXPECT_FALSE(ReinitialisationDonneesCommercialesService::tablesSecurite().contains(nom))
            << nom.toStdString();
    }
    // The fill had already put a row in fournisseurs, so receiving key 1 shows that its numbering
    // began again.
    const qint64 produit =
        db().rawInsert(QStringLiteral("INSERT INTO fournisseurs (nom, dateCreation) VALUES (?, ?)"),
                       {QStringLiteral("Fournisseur"), QStringLiteral("2026-01-01T00:00:00.000")});
    EXPECT_EQ(produit, 1);

    // The next screen is the first administrator's set-up.
    EXPECT_TRUE(auth->initialisationRequise());
    EXPECT_TRUE(db().rawQuery(QStringLiteral("PRAGMA foreign_key_check")).isEmpty());
}

TEST_F(ReinitialisationTest, AFailureInTheMiddleLeavesEveryRowAndTheSession) {
    // The reset reopens the file, whose opening runs the schema steps (they seed the system
    // roles of the enterprise the fixture wrote with bare statements): the rows to keep are
    // those of a file as an opening leaves it.
    base.helper().fermerPourMaintenance();
    base.helper().rouvrirApresMaintenance();
    const QHash<QString, qint64> avant = compterTout();
    // Halfway through the business tables.
    db().execute(QStringLiteral("CREATE TRIGGER echec_suppression BEFORE DELETE ON creances_clients "
                                "BEGIN SELECT RAISE(ABORT, 'suppression refusee'); END"));
    // The trigger fires once per deleted row, so it needs the row the fill put in
    // creances_clients; an empty table would let the reset succeed. It is not a TEMP trigger, so
    // it is still there after the reset has reopened the file.
    bool rappele = false;
    EXPECT_THROW(service().reinitialiser([&] { rappele = true; }), std::exception);
    EXPECT_FALSE(rappele);
    EXPECT_TRUE(session->estConnecte());
    // Equal counts mean that the deletions made before the trigger fired were undone. A count
    // cannot show a changed value, so one setting is also read back.
    EXPECT_EQ(compterTout(), avant);
    EXPECT_EQ(reglages->lire(QStringLiteral("boutique.nom")), QStringLiteral("Boutique Awa"));
}

TEST_F(ReinitialisationTest, RefusedWithoutTheSettingsPermissionAndDeletesNothing) {
    const QHash<QString, qint64> avant = compterTout();
    // Grants the right to see the settings but not to change them, so the refusal must come from
    // the second.
    test::AutorisationsDeTest sansDroit({QStringLiteral("parametres.voir")});
    bool rappele = false;
    EXPECT_THROW(service(&sansDroit).reinitialiser([&] { rappele = true; }), PermissionRefuseeException);
    // Ties the refusal to the permission that was asked for, as the exception type alone would
    // not.
    EXPECT_TRUE(sansDroit.demandes().contains(QStringLiteral("parametres.modifier")));
    EXPECT_FALSE(rappele);
    EXPECT_TRUE(session->estConnecte());
    EXPECT_EQ(compterTout(), avant);
}

// The reset goes through the maintenance stop: a task halfway through its transaction when the
// reset begins ends first (whole), a task posted while the reset waits for it is refused with
// the maintenance sentence, and once the reset is over the same task runs.
TEST_F(ReinitialisationTest, ThroughTheMaintenanceStopNoTaskIsLeftHalfRunAndTasksPostedMeanwhileAreRefused) {
    DatabaseWorker& worker = base.helper().worker();
    // SetUp has already written both keys, so a plain INSERT would fail on them.
    const QString ecrire = QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur, dateModification) "
                                          "VALUES (?, ?, '2026-01-01T08:00:00.000')");
    std::promise<void> liberer;
    std::promise<void> commencee;
    // The future is turned into a shared one because a std::future can only be moved, which would
    // make the closure impossible to copy.
    worker.poster([&, attente = liberer.get_future().share()] {
        base.db().transaction([&](DatabaseExecutor& txn) {
            txn.execute(ecrire, {QStringLiteral("apparence.langue"), QStringLiteral("en")});
            // Signals from between the two writes, then blocks, so the reset arrives while the
            // transaction is half done.
            commencee.set_value();
            attente.wait();
            txn.execute(ecrire, {QStringLiteral("legal.eula.version"), QStringLiteral("9.9")});
        });
    });
    // Without this wait the reset could stop the worker before the task had begun, and there would
    // be no transaction to interrupt.
    commencee.get_future().wait();
    // The reset waits for the task, and the task waits for this thread to release it, so calling
    // the reset here would block for good. The async policy forces a real thread instead of a call
    // delayed until get().
    auto reinitialisation = std::async(std::launch::async, [&] { service().reinitialiser({}); });
    ASSERT_TRUE(test::attendre([&] { return worker.estSuspendu(); })) << "the stop holds the worker";

    // Incremented on the worker's thread and read on this one, hence the atomic.
    std::atomic<int> executees{0};
    std::optional<TacheAbandonneeException::Raison> refus;
    const auto tache = [&] {
        TacheBase t;
        t.travail = [&] { ++executees; };
        t.nonExecutee = [&](TacheAbandonneeException::Raison raison) { refus = raison; };
        return t;
    };
    // The reason is read as soon as poster returns, so a refused task must have its nonExecutee
    // called within that call.
    worker.poster(tache());
    EXPECT_EQ(refus, TacheAbandonneeException::Raison::Maintenance);
    EXPECT_EQ(TacheAbandonneeException(*refus).message(),
              QStringLiteral("Une opération de maintenance est en cours. Réessayez dans un instant."));

    liberer.set_value();
    // get() waits for the reset to end and rethrows what it threw, which makes a failure on the
    // other thread visible here.
    ASSERT_NO_THROW(reinitialisation.get());
    EXPECT_FALSE(worker.estSuspendu());
    // The task's transaction ran whole before the deletions: both of its kept settings hold.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT valeur FROM parametres WHERE cle = 'apparence.langue'"))
                  ->toString(),
              QStringLiteral("en"));
    // This is the write made after the wait. The consent in SetUp leaves 1.0, so 9.9 can only come
    // from the end of the task.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT valeur FROM parametres WHERE cle = 'legal.eula.version'"))
                  ->toString(),
              QStringLiteral("9.9"));
    EXPECT_EQ(compter(QStringLiteral("produits")), 0);

    worker.poster(tache());
    // Posting does not wait for the task, so the worker must be idle before the counter is read.
    // The total is 1 and not 2: the refused task was not kept for later.
    worker.attendreInactivite();
    EXPECT_EQ(executees, 1) << "after the stop, the same task runs";
}
