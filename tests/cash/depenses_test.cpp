/*
 * Checks that recording an expense is all or nothing: a refused or failed attempt leaves the
 * tables as they were, while an accepted one stores the expense, its number, its audit entry and,
 * for cash, the outflow from the drawer. Most tests build an entry with saisie(), pass it to
 * ajouterDepense, then compare the row counts of empreinte(), the balance and the DEP-day-number
 * reference. The tests on DepensesDisqueTest arm a disk fault just before the call it must hit, to
 * cover commits that fail or whose outcome is uncertain. Several of them set the entry's
 * tentative, by which a retry is matched to an expense already recorded.
 */
#include "cash/depense.h"
#include "cash/depense_exception.h"
#include "comptes_caisse_fixture.h"
#include "core/commit_echoue_exception.h"
#include "core/montant_borne.h"
#include "core/permission_refusee_exception.h"
#include "payments/modes_paiement.h"
#include "support/vfs_de_panne.h"

#include <limits>

using namespace zelvan;

namespace {

// Adds an entry builder and a snapshot of table sizes to the cash fixture, whose services, clock
// and user the tests use without declaring them.
class DepensesTest : public test::ComptesCaisseTest {
protected:
    // With its defaults the entry costs 15000 and belongs to 5 March 2026, so its reference begins
    // with DEP-20260305. The category and description are padded with spaces, so an accepted entry
    // also depends on trimming: " Loyer " has to reach the category check as "Loyer".
    NouvelleDepense saisie(const QString& mode, double montant = 15000,
                           const QDate& jour = QDate(2026, 3, 5)) {
        NouvelleDepense d;
        d.categorie = QStringLiteral(" Loyer ");
        d.description = QStringLiteral("  Loyer de mars ");
        d.beneficiaire = QString();
        d.modePaiement = mode;
        d.montant = montant;
        d.dateDepense = QDateTime(jour, QTime(9, 30, 0), Qt::LocalTime);
        return d;
    }
    // What a refused or rolled-back expense must leave as it was.
    std::tuple<qint64, qint64, qint64, qint64> empreinte() {
        // The order matters, because the disk tests read the expense count with std::get<0> and
        // the movement count with std::get<1>. These are row counts: a counter raised inside an
        // existing row does not show, which is why tests about numbering also look at the next
        // reference.
        return {compter(QStringLiteral("depenses")), compter(QStringLiteral("mouvements_caisse")),
                compter(QStringLiteral("compteurs_references")), compter(QStringLiteral("journal_audit"))};
    }
};

// Some entries break several rules at once, and the message expected tells which check speaks
// first. The one that is not a number also has blank texts and an unknown mode, yet answers for
// its amount; the one with a blank description and the mode "Bitcoin" answers for its description.
TEST_F(DepensesTest, RefusalsComeInTheirOrderBeforeAnyWrite) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Cas {
        const char* nom;
        double montant;
        QString categorie;
        QString description;
        QString mode;
        QString message;
    };
    const QString loyer = QStringLiteral("Loyer");
    const QString ok = QStringLiteral("Loyer de mars");
    const QString especes = QStringLiteral("Espèces");
    // 1e300 is finite and positive, so it gets past the first amount check and is stopped by the
    // separate money limit. "CREDIT" is a known mode that an expense may not use, hence a message
    // other than the one for "bitcoin". Lower-case "espèces" gets the message of "CREDIT", so the
    // spelling of cash is matched with its case.
    const QList<Cas> cas{
        {"zero", 0, loyer, ok, especes, DepenseService::messageMontant()},
        {"negative", -1, loyer, ok, especes, DepenseService::messageMontant()},
        {"infinite", inf, loyer, ok, especes, DepenseService::messageMontant()},
        {"not a number", nan, QString(), QString(), QStringLiteral("?"), DepenseService::messageMontant()},
        {"beyond any money amount", 1e300, loyer, ok, especes, MontantBorne::messageInvalide()},
        {"an unknown mode", 10, loyer, ok, QStringLiteral("bitcoin"), ModesPaiement::messageInconnu()},
        {"a text that is no mode", 10, loyer, ok, QStringLiteral("n'importe quoi"),
         ModesPaiement::messageInconnu()},
        {"on credit", 10, loyer, ok, QStringLiteral("CREDIT"), DepenseService::messageMode()},
        {"blank category", 10, QStringLiteral("   "), ok, especes,
         DepenseService::messageCategorieObligatoire()},
        {"lower-case category", 10, QStringLiteral("loyer"), ok, especes,
         DepenseService::messageCategorieInvalide()},
        {"blank description, bad mode", 10, loyer, QStringLiteral("  "), QStringLiteral("Bitcoin"),
         DepenseService::messageDescription()},
        {"lower-case cash", 10, loyer, ok, QStringLiteral("espèces"), DepenseService::messageMode()},
    };
    // The drawer holds far more than the 10 of the cash entries, so a shortage cannot be what
    // refuses them. The snapshot comes after the opening, so whatever the opening writes is not
    // held against the refusals.
    caisse.ouvrirCaisse(QString(), 20000);
    const auto avant = empreinte();
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        NouvelleDepense d = saisie(c.mode, c.montant);
        d.categorie = c.categorie;
        d.description = c.description;
        try {
            depenses.ajouterDepense(d);
            // This records a failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const DepenseException& e) {
            // The amount limit and the unknown mode must also arrive as a DepenseException, even
            // though their texts come from other classes; an unrelated exception type would escape
            // this handler and fail the test.
            EXPECT_EQ(e.message(), c.message);
        }
    }
    // Compared once for the whole loop: a write by any case shows here, but outside the trace that
    // would name the case.
    EXPECT_EQ(empreinte(), avant);
}

TEST_F(DepensesTest, ACashExpenseTakesItsOutflowAndCarriesTheUser) {
    caisse.ouvrirCaisse(QString(), 20000);
    // The mode is padded too, so it must be trimmed before the exact comparison with "Espèces".
    const Depense d = depenses.ajouterDepense(saisie(QStringLiteral(" Espèces ")));
    EXPECT_EQ(d.reference, QStringLiteral("DEP-20260305-0001"));
    EXPECT_EQ(d.categorie, QStringLiteral("Loyer"));
    EXPECT_EQ(d.description, QStringLiteral("Loyer de mars"));
    EXPECT_EQ(d.modePaiement, QStringLiteral("Espèces"));
    // The date is kept as local ISO text with milliseconds and no zone suffix.
    EXPECT_EQ(d.dateDepense, QStringLiteral("2026-03-05T09:30:00.000"));
    // 20000 in the drawer less 15000 leaves 5000; whole amounts of this size are exact in a
    // double, so plain equality holds.
    EXPECT_EQ(solde(), 5000.0);

    const SqlRow ligne = derniereLigne(QStringLiteral("depenses"));
    const SqlRow mouvement = derniereLigne(QStringLiteral("mouvements_caisse"));
    EXPECT_EQ(ligne.value("id").toLongLong(), d.id);
    EXPECT_EQ(ligne.value("statut").toString(), QStringLiteral("validee"));
    // QString equality treats null and empty alike, so this accepts either a NULL column or an
    // empty text.
    EXPECT_EQ(ligne.value("beneficiaire").toString(), QString());
    EXPECT_EQ(ligne.value("observation").toString(), QString());
    EXPECT_EQ(ligne.value("caisse_id").toLongLong(), caisse.exigerCaisseOuverte().id);
    // The link runs both ways: the expense holds the id of its movement, and the movement holds
    // the reference of the expense.
    EXPECT_EQ(ligne.value("mouvement_caisse_id").toLongLong(), mouvement.value("id").toLongLong());
    EXPECT_EQ(ligne.value("utilisateur_id").toLongLong(), utilisateurId);
    EXPECT_EQ(ligne.value("utilisateur_nom").toString(), QStringLiteral("Awa Gérante"));
    EXPECT_EQ(mouvement.value("type").toString(), QStringLiteral("sortie"));
    EXPECT_EQ(mouvement.value("origine").toString(), QStringLiteral("DEPENSE"));
    EXPECT_EQ(mouvement.value("reference").toString(), d.reference);
    EXPECT_EQ(mouvement.value("montant").toDouble(), 15000.0);
    EXPECT_EQ(mouvement.value("utilisateurId").toLongLong(), utilisateurId);
    EXPECT_EQ(mouvement.value("utilisateurNom").toString(), QStringLiteral("Awa Gérante"));
    const SqlRow audit = derniereLigne(QStringLiteral("journal_audit"));
    EXPECT_EQ(audit.value("module").toString(), QStringLiteral("depenses"));
    EXPECT_EQ(audit.value("description").toString(),
              QStringLiteral("Création de la dépense DEP-20260305-0001"));
    EXPECT_EQ(audit.value("entiteId").toLongLong(), d.id);
}

TEST_F(DepensesTest, ACashExpenseTheDrawerCannotPayLeavesNothing) {
    struct Cas {
        const char* nom;
        bool ouvrir;
        QString message;
    };
    // The order of the two cases matters: the first needs the drawer still closed, and the second
    // opens it with 1000, one hundredth less than the 1000.01 asked for.
    for (const Cas& c : {Cas{"no session", false, CaisseService::messageAucuneCaisseOuverte()},
                         Cas{"above the balance", true,
                             CaisseService::messageSoldeInsuffisant(1000, QStringLiteral("FCFA"))}}) {
        SCOPED_TRACE(c.nom);
        if (c.ouvrir)
            caisse.ouvrirCaisse(QString(), 1000);
        // Taken again for each case, after the opening, so that only the refused expense lies
        // between the two snapshots.
        const auto avant = empreinte();
        EXPECT_EQ(messageDe([&] { depenses.ajouterDepense(saisie(QStringLiteral("Espèces"), 1000.01)); }),
                  c.message);
        EXPECT_EQ(empreinte(), avant);
    }
    // The number the failed attempts reached for is still the first.
    EXPECT_EQ(depenses.ajouterDepense(saisie(QStringLiteral("Espèces"), 1000)).reference,
              QStringLiteral("DEP-20260305-0001"));
    // 1000 out of 1000 is accepted, so the limit is the balance itself: spending all of it passes,
    // and one hundredth more is refused.
    EXPECT_EQ(solde(), 0.0);
}

TEST_F(DepensesTest, TheOtherModesNeedNoSessionAndMoveNoCash) {
    // No drawer is opened in this test, so a mode that asked for a session would throw here.
    for (const char* mode : {"Mobile Money", "Virement bancaire", "Chèque", "Autre"}) {
        SCOPED_TRACE(mode);
        const Depense d = depenses.ajouterDepense(saisie(QString::fromUtf8(mode)));
        const SqlRow ligne = derniereLigne(QStringLiteral("depenses"));
        EXPECT_EQ(ligne.value("mode_paiement").toString(), QString::fromUtf8(mode));
        // The links must be NULL rather than 0, since no session or movement exists for them to
        // point to.
        EXPECT_TRUE(ligne.value("caisse_id").isNull());
        EXPECT_TRUE(ligne.value("mouvement_caisse_id").isNull());
        EXPECT_EQ(ligne.value("utilisateur_id").toLongLong(), utilisateurId);
    }
    EXPECT_EQ(compter(QStringLiteral("mouvements_caisse")), 0);
}

TEST_F(DepensesTest, EachExpenseDayHasOneSeriesSharedByEveryEstablishment) {
    const QDate passe(2026, 2, 27);
    // Records a small expense for the given day and gives back its reference. Mobile money keeps
    // the drawer out of it, so no session is needed in either establishment.
    const auto reference = [&](const QDate& jour) {
        return depenses.ajouterDepense(saisie(QStringLiteral("Mobile Money"), 10, jour)).reference;
    };
    EXPECT_EQ(reference(passe), QStringLiteral("DEP-20260227-0001"));
    EXPECT_EQ(reference(QDate(2026, 3, 5)), QStringLiteral("DEP-20260305-0001"));
    // A backdated expense continues its own day, whatever day it is recorded.
    EXPECT_EQ(reference(passe), QStringLiteral("DEP-20260227-0002"));
    const qint64 autre = creerEtablissement(QStringLiteral("B"));
    // The series go on from 0002 to 0003 and from 0001 to 0002 under the new establishment, so the
    // counter depends on the day alone.
    connecter(tousLesDroits(), autre);
    EXPECT_EQ(reference(passe), QStringLiteral("DEP-20260227-0003"));
    EXPECT_EQ(reference(QDate(2026, 3, 5)), QStringLiteral("DEP-20260305-0002"));

    // The listing keeps to the active establishment, latest expense date first, then the
    // latest recorded.
    const auto ici = depenses.recupererDepenses();
    ASSERT_EQ(ici.size(), 2);
    EXPECT_EQ(ici[0].reference, QStringLiteral("DEP-20260305-0002"));
    EXPECT_EQ(ici[1].reference, QStringLiteral("DEP-20260227-0003"));
    connecter(tousLesDroits(), 1);
    QStringList references;
    for (const Depense& d : depenses.recupererDepenses())
        references << d.reference;
    // The two expenses of 27 February share the same date and time, so the later recorded, 0002,
    // comes before 0001. The inner parentheses keep the commas of the list from being read as
    // separate macro arguments.
    EXPECT_EQ(references, (QStringList{"DEP-20260305-0001", "DEP-20260227-0002", "DEP-20260227-0001"}));
}

TEST_F(DepensesTest, RightsFollowThePaymentMode) {
    caisse.ouvrirCaisse(QString(), 20000);
    // Creating a receipt is enough for mobile money but not for cash, and it does not open the
    // listing either.
    connecter({QStringLiteral("recus_caisse.creer")});
    EXPECT_NO_THROW(depenses.ajouterDepense(saisie(QStringLiteral("Mobile Money"))));
    EXPECT_THROW(depenses.ajouterDepense(saisie(QStringLiteral("Espèces"))), PermissionRefuseeException);
    EXPECT_THROW(depenses.recupererDepenses(), PermissionRefuseeException);
    // The reverse case: the right to validate an outflow lets cash through and still refuses a
    // cheque, so neither right includes the other.
    connecter({QStringLiteral("recus_caisse.valider_sortie")});
    EXPECT_NO_THROW(depenses.ajouterDepense(saisie(QStringLiteral("Espèces"), 100)));
    EXPECT_THROW(depenses.ajouterDepense(saisie(QStringLiteral("Chèque"))), PermissionRefuseeException);
    connecter({QStringLiteral("finances.statistiques")});
    // The two rows are the mobile money expense and the cash one of 100; the refused attempts
    // added none.
    EXPECT_EQ(depenses.recupererDepenses().size(), 2);
}

TEST_F(DepensesTest, AnAuditEntryThatCannotBeWrittenUndoesTheExpense) {
    caisse.ouvrirCaisse(QString(), 20000);
    // RAISE(ABORT) undoes only the statement that set off the trigger and leaves the transaction
    // open, so the expense and the movement disappear only if the service rolls back the whole
    // transaction. The trigger is created once the drawer is open, so the opening does not meet
    // it.
    db().execute(QStringLiteral("CREATE TRIGGER refus_audit BEFORE INSERT ON journal_audit BEGIN "
                                "SELECT RAISE(ABORT, 'journal plein'); END"));
    const auto avant = empreinte();
    EXPECT_ANY_THROW(depenses.ajouterDepense(saisie(QStringLiteral("Espèces"))));
    EXPECT_EQ(empreinte(), avant);
    EXPECT_EQ(solde(), 20000.0);
}

TEST(DepenseRecord, AMistypedColumnFailsTheRead) {
    // A complete row in which the columns allowed to be empty are null. The amount is an integer,
    // as a database may return for a whole number, and must still be read as 1500.0.
    const QVariantMap ligne{{"id", 1LL},
                            {"reference", "DEP-20260305-0001"},
                            {"categorie", "Loyer"},
                            {"montant", 1500LL},
                            {"description", "x"},
                            {"beneficiaire", QVariant()},
                            {"mode_paiement", QVariant()},
                            {"date_depense", "2026-03-05T09:30:00.000"},
                            {"observation", ""},
                            {"caisse_id", QVariant()},
                            {"mouvement_caisse_id", QVariant()},
                            {"utilisateur_id", QVariant()},
                            {"utilisateur_nom", ""},
                            {"entreprise_id", 1LL},
                            {"etablissement_id", 1LL},
                            {"statut", "validee"},
                            {"date_creation", "2026-03-05T09:30:00.000"}};
    const Depense d = Depense::fromMap(ligne);
    EXPECT_EQ(d.montant, 1500.0);
    // A null mode is read as cash, while a null beneficiary becomes an empty text.
    EXPECT_EQ(d.modePaiement, QStringLiteral("Espèces"));
    EXPECT_EQ(d.beneficiaire, QString());
    // Each pair spoils one column: a text where an id is expected, a number where a text is
    // expected, and null in two columns that must have a value. A null caisse_id is accepted
    // above, so it is the type of "7" that is refused.
    for (const auto& [cle, valeur] : QList<std::pair<QString, QVariant>>{{"caisse_id", "7"},
                                                                         {"statut", 3LL},
                                                                         {"etablissement_id", QVariant()},
                                                                         {"date_creation", QVariant()}}) {
        SCOPED_TRACE(cle.toStdString());
        // A fresh copy for each case keeps the earlier damage out, so the exception can only come
        // from the column named in the trace.
        QVariantMap abimee = ligne;
        abimee.insert(cle, valeur);
        EXPECT_THROW(Depense::fromMap(abimee), ArgumentError);
    }
}

} // namespace

namespace {

// Adds a disk whose faults the test arms by hand. The member is built after the base fixture's
// constructor but before SetUp runs, and it outlives TearDown.
class DepensesDisqueTest : public DepensesTest {
protected:
    test::VfsDePanne disque;
};

} // namespace

// A commit whose sync fails may still be on disk: the expense found after reopening is the
// answer, and one lost by the disk is refused and can be entered again, once.
TEST_F(DepensesDisqueTest, AnExpenseKeptByTheDiskIsReportedDoneAndALostOneCanBeRetried) {
    caisse.ouvrirCaisse(QString(), 50000);
    const auto avant = empreinte();
    // The two settings work together: the sync reports an error, yet what was written to the
    // journal stays, so the commit did take place.
    disque.echouerSyncJournal();
    disque.garderJournal();
    const Depense gardee = depenses.ajouterDepense(saisie(QStringLiteral("Espèces"), 15000));
    disque.garderJournal(false);
    // Proves that the fault really struck; without this, an ordinary success would pass the checks
    // below as well.
    EXPECT_EQ(disque.pannesDonnees(), 1);
    EXPECT_EQ(gardee.reference, QStringLiteral("DEP-20260305-0001"));
    // The id is optional: a missing one becomes 0 and fails the comparison instead of throwing.
    EXPECT_EQ(gardee.id.value_or(0), derniereLigne(QStringLiteral("depenses")).value("id").toLongLong());
    EXPECT_EQ(compter(QStringLiteral("depenses")), std::get<0>(avant) + 1);
    EXPECT_EQ(compter(QStringLiteral("mouvements_caisse")), std::get<1>(avant) + 1);
    EXPECT_EQ(solde(), 35000.0);

    horloge.avancer(1000);
    // The journal is no longer kept, so the same sync fault now loses the commit.
    disque.echouerSyncJournal();
    EXPECT_THROW(depenses.ajouterDepense(saisie(QStringLiteral("Espèces"), 15000)), DatabaseException);
    // The count runs over the whole life of the disk, so 2 means one more fault since the first
    // attempt.
    EXPECT_EQ(disque.pannesDonnees(), 2);
    EXPECT_EQ(compter(QStringLiteral("depenses")), std::get<0>(avant) + 1);
    EXPECT_EQ(solde(), 35000.0);
    // The lost attempt took no number: the retry gets the next one and the drawer pays once.
    EXPECT_EQ(depenses.ajouterDepense(saisie(QStringLiteral("Espèces"), 15000)).reference,
              QStringLiteral("DEP-20260305-0002"));
    // 50000 less two expenses of 15000; the lost attempt in between cost nothing.
    EXPECT_EQ(solde(), 20000.0);
}

// The entry page fixes its attempt's identity before the first try and keeps it for the
// retries of the same entry: an attempt the disk kept, tried again, is found and not paid twice.
TEST_F(DepensesDisqueTest, ARetryOfAKeptAttemptRecordsNothingMore) {
    caisse.ouvrirCaisse(QString(), 50000);
    NouvelleDepense d = saisie(QStringLiteral("Espèces"), 15000);
    d.tentative = QStringLiteral("tentative-1");

    disque.echouerSyncJournal();
    disque.garderJournal();
    const Depense gardee = depenses.ajouterDepense(d);
    disque.garderJournal(false);
    EXPECT_EQ(disque.pannesDonnees(), 1);
    EXPECT_EQ(gardee.reference, QStringLiteral("DEP-20260305-0001"));
    EXPECT_EQ(solde(), 35000.0);

    horloge.avancer(1000);
    // The same entry with the same tentative is sent again. The exception carries the expense
    // already recorded, so the caller gets its reference and id without a second payment.
    try {
        depenses.ajouterDepense(d);
        ADD_FAILURE() << "the retry recorded the expense again";
    } catch (const DepenseDejaEnregistreeException& deja) {
        EXPECT_EQ(deja.depense().reference, gardee.reference);
        EXPECT_EQ(deja.depense().id, gardee.id);
    }
    EXPECT_EQ(compter(QStringLiteral("depenses")), 1);
    // Filtering on the origin leaves out any other movement of the drawer, such as one made by its
    // opening.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM mouvements_caisse WHERE origine = 'DEPENSE'"))
                  ->toLongLong(),
              1);
    EXPECT_EQ(solde(), 35000.0);
    // The counter is kept per series, here the prefix and the day, and must still be 1: the retry
    // may not use up a number even though it is turned away.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT dernierNumero FROM compteurs_references WHERE serie = ?"),
                          {QStringLiteral("DEP-20260305")})
                  ->toLongLong(),
              1);
    // Another entry has the next number.
    EXPECT_EQ(depenses.ajouterDepense(saisie(QStringLiteral("Espèces"), 100)).reference,
              QStringLiteral("DEP-20260305-0002"));
}

TEST_F(DepensesDisqueTest, ARetryOfALostAttemptRecordsItOnce) {
    caisse.ouvrirCaisse(QString(), 50000);
    NouvelleDepense d = saisie(QStringLiteral("Espèces"), 15000);
    d.tentative = QStringLiteral("tentative-1");
    const auto avant = empreinte();
    disque.echouerSyncJournal();
    EXPECT_THROW(depenses.ajouterDepense(d), DatabaseException);
    EXPECT_EQ(disque.pannesDonnees(), 1);
    // With the journal lost, the counter row is gone too, so the retry starts the day's series at
    // 0001.
    EXPECT_EQ(empreinte(), avant);
    EXPECT_EQ(solde(), 50000.0);

    EXPECT_EQ(depenses.ajouterDepense(d).reference, QStringLiteral("DEP-20260305-0001"));
    // Once the retry has succeeded, its tentative counts as recorded and a third try is turned
    // away.
    EXPECT_THROW(depenses.ajouterDepense(d), DepenseDejaEnregistreeException);
    EXPECT_EQ(compter(QStringLiteral("depenses")), std::get<0>(avant) + 1);
    EXPECT_EQ(solde(), 35000.0);
}

// A commit whose outcome nobody can tell (the file cannot be opened again to look): the number
// it took stays held for the attempt, whose retry finds its expense or records it under that
// number, while other entries go on with the next ones.
TEST_F(DepensesDisqueTest, AnAttemptOfUnknownOutcomeKeepsItsNumberForItsRetry) {
    struct Cas {
        const char* nom;
        bool garde;
    };
    for (const Cas c : {Cas{"kept by the disk", true}, Cas{"lost by the disk", false}}) {
        SCOPED_TRACE(c.nom);
        // Both cases run on one database, so each takes its own day and finds a series that starts
        // at 0001.
        const QDate jour = c.garde ? QDate(2026, 3, 5) : QDate(2026, 3, 4);
        const QString prefixe = QStringLiteral("DEP-") + jour.toString(QStringLiteral("yyyyMMdd"));
        NouvelleDepense d = saisie(QStringLiteral("Mobile Money"), 15000, jour);
        // The tentative differs as well; a shared one would make the second case find the expense
        // of the first.
        d.tentative = QStringLiteral("tentative-") + QString::fromLatin1(c.nom);
        const qint64 lignesAvant = compter(QStringLiteral("depenses"));
        disque.echouerSyncJournal();
        disque.garderJournal(c.garde);
        // The failed sync leaves the outcome open, and the failed opening prevents the look that
        // would settle it. Both are needed to reach IssueInconnueException.
        disque.echouerOuverture();
        EXPECT_THROW(depenses.ajouterDepense(d), IssueInconnueException);
        disque.garderJournal(false);
        // The flag is back to false, which shows that the opening was attempted and that later
        // ones are not affected.
        EXPECT_EQ(disque.ouvertureAEchouer.load(), false);

        // Another entry meanwhile never takes the held number.
        horloge.avancer(1000);
        EXPECT_EQ(depenses.ajouterDepense(saisie(QStringLiteral("Mobile Money"), 10, jour)).reference,
                  prefixe + QStringLiteral("-0002"));
        horloge.avancer(1000);
        if (c.garde) {
            try {
                depenses.ajouterDepense(d);
                ADD_FAILURE() << "the retry recorded the expense again";
            } catch (const DepenseDejaEnregistreeException& deja) {
                EXPECT_EQ(deja.depense().reference, prefixe + QStringLiteral("-0001"));
                EXPECT_EQ(deja.depense().montant, 15000.0);
            }
        } else {
            // 0002 has already been given out, yet the lost attempt still records under 0001, the
            // number held for it.
            EXPECT_EQ(depenses.ajouterDepense(d).reference, prefixe + QStringLiteral("-0001"));
            EXPECT_THROW(depenses.ajouterDepense(d), DepenseDejaEnregistreeException);
        }
        // Counted from the start of this case, since the second case begins with the rows of the
        // first: one for the other entry and one for the attempt.
        EXPECT_EQ(compter(QStringLiteral("depenses")), lignesAvant + 2);
        // The other entries cost 10, so an amount of 15000 shows that 0001 went to the attempt
        // itself.
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM depenses WHERE montant = 15000 AND "
                                             "reference = ?"),
                              {prefixe + QStringLiteral("-0001")})
                      ->toLongLong(),
                  1);
        // The next entry after both has the next number: no hole, no number twice.
        EXPECT_EQ(depenses.ajouterDepense(saisie(QStringLiteral("Mobile Money"), 10, jour)).reference,
                  prefixe + QStringLiteral("-0003"));
    }
}

// A refused attempt takes no number: the same entry in another mode, or a later attempt, has
// the first one, and the expense book shows no hole.
TEST_F(DepensesTest, ARefusedAttemptTakesNoNumber) {
    const QDate jour(2026, 3, 5);
    NouvelleDepense refusee = saisie(QStringLiteral("Espèces"), 15000, jour);
    refusee.tentative = QStringLiteral("tentative-especes");
    const auto avant = empreinte();
    EXPECT_EQ(messageDe([&] { depenses.ajouterDepense(refusee); }),
              CaisseService::messageAucuneCaisseOuverte());
    // Tried again as it was, it is refused again and still takes nothing.
    EXPECT_EQ(messageDe([&] { depenses.ajouterDepense(refusee); }),
              CaisseService::messageAucuneCaisseOuverte());
    EXPECT_EQ(empreinte(), avant);

    // Mobile money needs no open drawer, so this succeeds where cash was refused, and it takes
    // 0001.
    NouvelleDepense mobile = saisie(QStringLiteral("Mobile Money"), 15000, jour);
    mobile.tentative = QStringLiteral("tentative-mobile");
    EXPECT_EQ(depenses.ajouterDepense(mobile).reference, QStringLiteral("DEP-20260305-0001"));
    caisse.ouvrirCaisse(QString(), 50000);
    // A refusal does not mark the tentative as recorded: the unchanged entry passes once the
    // drawer is open, and takes the next number.
    EXPECT_EQ(depenses.ajouterDepense(refusee).reference, QStringLiteral("DEP-20260305-0002"));
    QStringList references;
    for (const Depense& d : depenses.recupererDepenses())
        references << d.reference;
    EXPECT_EQ(references, (QStringList{"DEP-20260305-0002", "DEP-20260305-0001"}));
}
