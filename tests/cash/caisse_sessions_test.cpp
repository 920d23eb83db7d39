/*
 * Runs the cash register service over a test database, through whole sessions that open, take
 * manual movements and close. The fixture inserts one user row and signs that user in, then builds
 * each service over the same database helper, so a test acts through the service and reads the
 * result back with raw SQL. Rights live in the session notifier, and a test changes them there
 * between calls. Refusal tests compare the exception message and then the row counts, which shows
 * that nothing was left behind.
 */
#include "cash/caisse.h"
#include "cash/caisse_exception.h"
#include "cash/caisse_service.h"
#include "core/database_exception.h"
#include "core/enterprise_context_service.h"
#include "core/montant_borne.h"
#include "core/permission_refusee_exception.h"
#include "core/texte_saisi.h"
#include "security/auth_session_notifier.h"
#include "security/journal_audit_service.h"
#include "security/security_context_service.h"
#include "support/horloge_fixe.h"
#include "support/session_de_test.h"
#include "support/test_database.h"

#include <gtest/gtest.h>
#include <limits>

using namespace zelvan;

namespace {

// The exact set the session operations below need. The rights test removes one entry at a time
// from a copy of it, so an extra right here could hide a missing check.
const QStringList droitsCaissier{"ventes.creer", "recus_caisse.valider_entree",
                                 "recus_caisse.valider_sortie"};

// A signed-in cashier with a real account row, so that the session and its movements can
// point at it.
class SessionCaisseTest : public test::DatabaseTest {
protected:
    void SetUp() override {
        // The first role only fills the roleId column of the user row; the rights under test come
        // from the list given to connecter. The result is dereferenced unchecked, so the database
        // must already hold a role.
        const qint64 roleId =
            db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1"))->toLongLong();
        utilisateurId = db().rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
                "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
                "doitChangerMotDePasse, dateCreation) VALUES ('u-caisse', 1, 1, 'Awa Test', 'awa', 'awa', "
                "'h', 's', ?, 1, 0, '2026-03-05T08:00:00.000')"),
            {roleId});
        // Has to follow the insert: the session carries utilisateurId, which is still 0 before it.
        connecter(droitsCaissier);
    }
    DatabaseConnection& db() { return base.db(); }
    // Replaces the whole session value. The services were built on this same notifier, so their
    // next call sees the new rights without being rebuilt.
    void connecter(const QStringList& droits) {
        session.setValue(test::sessionDeTest(1, {1}, droits, utilisateurId));
    }
    // A table name cannot be a bound parameter, so it is pasted into the SQL text. Pass literals
    // only.
    qint64 compter(const QString& table) {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table))->toLongLong();
    }
    // The newest row is the one with the highest id. The result is dereferenced without a check,
    // so call this only once the table holds a row.
    SqlRow derniereLigne(const QString& table) {
        return *db().firstRow(QStringLiteral("SELECT * FROM %1 ORDER BY id DESC LIMIT 1").arg(table));
    }
    // Turns a refusal into a comparable text. An action that succeeds gives the marker string,
    // which equals no expected message, so a missing refusal fails the comparison. Exceptions
    // outside ZelvanException pass through and fail the test.
    template <typename Action> QString messageDe(Action&& action) {
        try {
            action();
        } catch (const ZelvanException& e) {
            return e.message();
        }
        return QStringLiteral("<aucune erreur>");
    }

    // Members are built in declaration order and each service below takes the ones above it, so
    // moving a line under one of its users would hand over an object not yet constructed.
    qint64 utilisateurId = 0;
    AuthSessionNotifier session;
    test::HorlogeFixe horloge{QDateTime(QDate(2026, 3, 5), QTime(10, 15, 0, 250), Qt::LocalTime), 731};
    EnterpriseContextService contexte{base.helper(), session, horloge};
    SecurityContextService securite{session};
    JournalAuditService journal{base.helper(), securite, contexte, horloge};
    // The securite object fills two parameters of the constructor.
    CaisseService caisse{base.helper(), contexte, securite, securite, journal, horloge};
};

// Zero is an accepted float; only negative, NaN and oversized amounts are refused, as the next
// test shows.
TEST_F(SessionCaisseTest, OpeningWithAZeroFloatRecordsTheSessionItsMovementAndTheUser) {
    const Caisse ouverte = caisse.ouvrirCaisse(QStringLiteral("  matin  "), 0);
    ASSERT_TRUE(ouverte.id);
    EXPECT_EQ(ouverte.statut, Caisse::statutOuverte);
    EXPECT_EQ(ouverte.fondTheorique, 0.0);
    EXPECT_EQ(ouverte.devise, QStringLiteral("FCFA"));
    // Outer spaces of the typed note are trimmed before it is stored.
    EXPECT_EQ(ouverte.observation, QStringLiteral("matin"));
    EXPECT_EQ(ouverte.utilisateurId, utilisateurId);
    EXPECT_EQ(ouverte.utilisateurNom, QStringLiteral("Awa Test"));
    const SqlRow mouvement = derniereLigne(QStringLiteral("mouvements_caisse"));
    EXPECT_EQ(mouvement.value("type").toString(), QStringLiteral("ouverture"));
    EXPECT_EQ(mouvement.value("montant").toDouble(), 0.0);
    // The reference is derived from the new session id, so session 1 gives OUV-1. The row id
    // therefore has to be known before the movement is written.
    EXPECT_EQ(mouvement.value("reference").toString(), QStringLiteral("OUV-%1").arg(*ouverte.id));
    EXPECT_EQ(mouvement.value("origine").toString(), QStringLiteral("OUVERTURE"));
    EXPECT_EQ(mouvement.value("utilisateurId").toLongLong(), utilisateurId);
    EXPECT_EQ(mouvement.value("utilisateurNom").toString(), QStringLiteral("Awa Test"));
    const SqlRow audit = derniereLigne(QStringLiteral("journal_audit"));
    EXPECT_EQ(audit.value("action").toString(), QStringLiteral("ouverture"));
    EXPECT_EQ(audit.value("module").toString(), QStringLiteral("caisse"));
}

// One session with 5000 stays open for all the cases, so the opening cases run against an existing
// session and the closing cases have something to close.
TEST_F(SessionCaisseTest, SecondOpeningAndBadAmountsAreRefusedBeforeAnyWrite) {
    caisse.ouvrirCaisse(QString(), 5000);
    // Counted after the valid opening, so its own session, movement and audit rows belong to the
    // baseline.
    const qint64 caisses = compter(QStringLiteral("caisses"));
    const qint64 mouvements = compter(QStringLiteral("mouvements_caisse"));
    const qint64 audits = compter(QStringLiteral("journal_audit"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The expected message also fixes the order of the checks. Opening with -1 or NaN while a
    // session is open must report the float, not the open session, so the amount is examined
    // first. An outflow of 5001 against 5000 is one unit too much.
    const QList<std::pair<std::function<void()>, QString>> cas{
        {[&] { caisse.ouvrirCaisse(QString(), 100); }, CaisseService::messageDejaOuverte()},
        {[&] { caisse.ouvrirCaisse(QString(), -1); }, CaisseService::messageFondInvalide()},
        {[&] { caisse.ouvrirCaisse(QString(), nan); }, CaisseService::messageFondInvalide()},
        {[&] { caisse.fermerCaisse(QString(), -1); }, CaisseService::messageMontantCompteInvalide()},
        {[&] { caisse.fermerCaisse(QString(), nan); }, CaisseService::messageMontantCompteInvalide()},
        {[&] { caisse.enregistrerSortie(QStringLiteral("Trop"), 5001); },
         CaisseService::messageSoldeInsuffisant(5000, QStringLiteral("FCFA"))},
        {[&] { caisse.enregistrerEntree(QStringLiteral("Appoint"), 1e300); },
         MontantBorne::messageInvalide()},
        {[&] { caisse.enregistrerEntree(QStringLiteral("Appoint"), MontantBorne::limite + 1); },
         MontantBorne::messageInvalide()},
        {[&] {
             // Infinity is refused as an invalid amount, while the finite 1e300 gets the message
             // of the upper bound. The finiteness check therefore has to come before the bound
             // check.
             caisse.enregistrerEntree(QStringLiteral("Appoint"), std::numeric_limits<double>::infinity());
         },
         CaisseService::messageMontantInvalide()},
        {[&] { caisse.enregistrerEntree(QStringLiteral("Appoint"), nan); },
         CaisseService::messageMontantInvalide()},
        {[&] { caisse.enregistrerSortie(QStringLiteral("Appoint"), -5); },
         CaisseService::messageMontantInvalide()},
        {[&] { caisse.enregistrerEntree(QStringLiteral("Appoint"), 0); },
         CaisseService::messageMontantInvalide()},
        {[&] { caisse.enregistrerEntree(QString(100 * 1024, QLatin1Char('d')), 10); },
         TexteSaisi::messageTropLong(QStringLiteral("La description"), TexteSaisi::longueurNote)},
        {[&] { caisse.fermerCaisse(QString(), 1e300); }, MontantBorne::messageInvalide()},
        {[&] { caisse.ouvrirCaisse(QString(), 1e300); }, MontantBorne::messageInvalide()},
    };
    for (const auto& [action, message] : cas) {
        SCOPED_TRACE(message.toStdString());
        EXPECT_EQ(messageDe(action), message);
    }
    // Compared once after all the cases: a single row written by one of them would shift a count.
    EXPECT_EQ(compter(QStringLiteral("caisses")), caisses);
    EXPECT_EQ(compter(QStringLiteral("mouvements_caisse")), mouvements);
    EXPECT_EQ(compter(QStringLiteral("journal_audit")), audits);
}

// The cases share one database and lean on each other. The refused opening leaves no session, so
// the second case can open its own with 5000; its refused inflow leaves that session open at 5000,
// and the third case closes it without preparing anything. Reordering them breaks this chain.
TEST_F(SessionCaisseTest, AnAuditEntryThatCannotBeWrittenUndoesTheOperation) {
    // Each operation and its entry commit together: a journal that refuses stops the money.
    const struct {
        const char* nom;
        // Runs before the trigger exists, so the audit entry of the preparation itself is
        // accepted.
        std::function<void()> preparer;
        std::function<void()> operation;
    } cas[] = {
        {"opening", [] {}, [&] { caisse.ouvrirCaisse(QString(), 5000); }},
        {"manual movement", [&] { caisse.ouvrirCaisse(QString(), 5000); },
         [&] { caisse.enregistrerEntree(QStringLiteral("Appoint"), 1000); }},
        {"closing", [] {}, [&] { caisse.fermerCaisse(QString(), 5000); }},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        c.preparer();
        // Taken after the preparation, so that only what the refused operation does can make a
        // difference.
        const qint64 caisses = compter(QStringLiteral("caisses"));
        const qint64 mouvements = compter(QStringLiteral("mouvements_caisse"));
        // Joins status and balance of the sessions into one text. An update that changes a balance
        // or closes a session leaves the row counts alone, and only this value would reveal it.
        // With no session SQL gives NULL, both before and after.
        const auto etat =
            db().scalar(QStringLiteral("SELECT group_concat(statut || fondTheorique) FROM caisses"));
        // In SQLite, RAISE(ABORT) undoes just the failing insert and leaves the transaction open.
        // The session and movement rows written earlier disappear only if the service rolls back
        // its own transaction.
        db().execute(QStringLiteral("CREATE TRIGGER test_refus BEFORE INSERT ON journal_audit BEGIN "
                                    "SELECT RAISE(ABORT, 'refus de test'); END"));
        EXPECT_THROW(c.operation(), DatabaseException);
        // Dropped in each round, because the next preparation writes audit entries and the next
        // round creates a trigger of the same name.
        db().execute(QStringLiteral("DROP TRIGGER test_refus"));
        EXPECT_EQ(compter(QStringLiteral("caisses")), caisses);
        EXPECT_EQ(compter(QStringLiteral("mouvements_caisse")), mouvements);
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT group_concat(statut || fondTheorique) FROM caisses")),
                  etat);
    }
}

// The balance goes 1000 + 500 = 1500, then 1500 - 1500 = 0. The totals count 500 in and 1500 out:
// the opening float of 1000 is a movement, but not an inflow.
TEST_F(SessionCaisseTest, ManualMovementsMoveTheBalanceAndCountInTheTotals) {
    const Caisse ouverte = caisse.ouvrirCaisse(QString(), 1000);
    const MouvementCaisse entree = caisse.enregistrerEntree(QStringLiteral("  "), 500);
    EXPECT_EQ(entree.description, QString());
    EXPECT_EQ(entree.origine, QStringLiteral("MANUEL"));
    EXPECT_EQ(entree.utilisateurId, utilisateurId);
    EXPECT_EQ(entree.utilisateurNom, QStringLiteral("Awa Test"));
    // A blank description stays empty on the movement, while the audit entry falls back to a
    // general wording.
    EXPECT_EQ(derniereLigne(QStringLiteral("journal_audit")).value("description").toString(),
              QStringLiteral("Mouvement de caisse"));
    // The typed description is stored as every typed text: no NUL, no escape, no override.
    const MouvementCaisse sortie =
        caisse.enregistrerSortie(QStringLiteral(" Trans") + QChar(0) + QStringLiteral("port\x1B") +
                                     QChar(0x202E) + QStringLiteral(" "),
                                 1500);
    // An outflow equal to the whole balance is allowed and leaves exactly 0.
    EXPECT_EQ(sortie.soldeApres, 0.0);
    EXPECT_EQ(derniereLigne(QStringLiteral("mouvements_caisse")).value("description").toString(),
              QStringLiteral("Transport"));
    EXPECT_EQ(caisse.calculerTotalEntrees(*ouverte.id), 500.0);
    EXPECT_EQ(caisse.calculerTotalSorties(*ouverte.id), 1500.0);
    // An unknown session id gives a total of 0 rather than an error.
    EXPECT_EQ(caisse.calculerTotalEntrees(*ouverte.id + 99), 0.0);
    const auto mouvements = caisse.recupererMouvementsCaisse(*ouverte.id);
    // The opening counts as a movement here, beside the inflow and the outflow.
    ASSERT_EQ(mouvements.size(), 3);
    EXPECT_EQ(mouvements.first().id, sortie.id); // newest first
}

// The variance is the counted amount less the theoretical balance: 0 - 25000 = -25000 is a
// shortage, 26000 - 25000 = 1000 a surplus.
TEST_F(SessionCaisseTest, ClosingStoresTheVarianceAndKeepsOrReplacesTheNote) {
    struct Cas {
        double compte;
        QString note;
        double ecart;
        // A blank or null closing note keeps the opening note; any other replaces it, trimmed.
        QString noteGardee;
    };
    const QList<Cas> cas{{0, QStringLiteral("  "), -25000, QStringLiteral("ouverture")},
                         {25000, QStringLiteral(" juste "), 0, QStringLiteral("juste")},
                         {26000, QString(), 1000, QStringLiteral("ouverture")}};
    for (const auto& c : cas) {
        SCOPED_TRACE(c.compte);
        // Can succeed in each round only because the round before closed its session.
        const Caisse ouverte = caisse.ouvrirCaisse(QStringLiteral("ouverture"), 25000);
        const Caisse fermee = caisse.fermerCaisse(c.note, c.compte);
        EXPECT_EQ(fermee.statut, Caisse::statutCloturee);
        EXPECT_EQ(fermee.ecart, c.ecart);
        // Closing does not correct the theoretical balance to the counted amount. The gap is kept
        // in ecart alone.
        EXPECT_EQ(fermee.fondTheorique, 25000.0);
        EXPECT_EQ(fermee.observation, c.noteGardee);
        const SqlRow mouvement = derniereLigne(QStringLiteral("mouvements_caisse"));
        EXPECT_EQ(mouvement.value("type").toString(), QStringLiteral("fermeture"));
        // The closing movement holds the counted amount in montant and the theoretical balance in
        // soldeApres, so the two differ whenever there is a variance.
        EXPECT_EQ(mouvement.value("montant").toDouble(), c.compte);
        EXPECT_EQ(mouvement.value("soldeApres").toDouble(), 25000.0);
        EXPECT_EQ(mouvement.value("reference").toString(), QStringLiteral("FER-%1").arg(*ouverte.id));
        EXPECT_EQ(mouvement.value("utilisateurNom").toString(), QStringLiteral("Awa Test"));
        // The closing amount, 26000 in the last round, counts neither as inflow nor as outflow.
        EXPECT_EQ(caisse.calculerTotalEntrees(*ouverte.id), 0.0);
        EXPECT_EQ(caisse.calculerTotalSorties(*ouverte.id), 0.0);
        // With nothing open, the plain read returns an empty optional, while exigerCaisseOuverte
        // throws. Closing again has a message of its own.
        EXPECT_FALSE(caisse.recupererCaisseOuverte());
        EXPECT_EQ(messageDe([&] { caisse.exigerCaisseOuverte(); }),
                  CaisseService::messageAucuneCaisseOuverte());
        EXPECT_EQ(messageDe([&] { caisse.fermerCaisse(QString(), 0); }),
                  CaisseService::messageAucuneACloturer());
    }
    const auto historique = caisse.recupererHistoriqueCaisses();
    ASSERT_EQ(historique.size(), 3);
}

TEST_F(SessionCaisseTest, EachOperationAsksForItsRight) {
    struct Cas {
        QString droit;
        std::function<void()> action;
    };
    // Opened with full rights and left open. The refused second opening must then fail on the
    // missing right and not on the open session, so rights are checked before state.
    caisse.ouvrirCaisse(QString(), 1000);
    const QList<Cas> cas{
        {QStringLiteral("ventes.creer"), [&] { caisse.fermerCaisse(QString(), 1000); }},
        {QStringLiteral("ventes.creer"), [&] { caisse.ouvrirCaisse(QString(), 0); }},
        {QStringLiteral("recus_caisse.valider_entree"),
         [&] { caisse.enregistrerEntree(QStringLiteral("x"), 1); }},
        {QStringLiteral("recus_caisse.valider_sortie"),
         [&] { caisse.enregistrerSortie(QStringLiteral("x"), 1); }},
        {QStringLiteral("ventes.creer"), [&] { caisse.recupererCaisseOuverte(); }},
        {QStringLiteral("ventes.creer"), [&] { caisse.recupererHistoriqueCaisses(); }},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.droit.toStdString());
        // A fresh copy for each case, so that exactly one right is missing and those removed
        // earlier are back.
        QStringList sans = droitsCaissier;
        sans.removeAll(c.droit);
        connecter(sans);
        EXPECT_THROW(c.action(), PermissionRefuseeException);
    }
    // Reads are open to the financial views too; writes are not.
    connecter({QStringLiteral("finances.statistiques")});
    // Also shows that the refused closing above left the session open.
    EXPECT_TRUE(caisse.recupererCaisseOuverte());
    EXPECT_THROW(caisse.enregistrerEntree(QStringLiteral("x"), 1), PermissionRefuseeException);
    // With nobody signed in, a read fails as a refused permission, like a missing right.
    session.setValue(std::nullopt);
    EXPECT_THROW(caisse.recupererCaisseOuverte(), PermissionRefuseeException);
}

} // namespace
