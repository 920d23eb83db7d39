/*
 * Records payments on customer receivables and cancels receivables against a real database, then
 * reads the tables back. A test writes a receivable directly with creance(), pays it through
 * payer() or cancels it through the service, and compares the receivable with the rows written
 * beside it: payment, cash movement, audit entry and sync copy. Refusals are checked by their
 * exact message and by row counts that must not move. The signed-in user, the granted rights and
 * the sync mode are shared by the steps of a test, so cases that change them depend on their
 * order.
 */
#include "cash/caisse_service.h"
#include "core/argument_invalide_error.h"
#include "core/montant_borne.h"
#include "core/permission_refusee_exception.h"
#include "customers/creance_client_service.h"
#include "payments/modes_paiement.h"
#include "sales/vente_fixture.h"
#include "support/session_de_test.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <limits>

using namespace zelvan;

namespace {

// A signed-in manager (a real account row, which the payment and the movement point at), a
// customer with one sale, and receivables written straight into the table.
class PaiementCreanceTest : public test::VenteTest {
protected:
    // The account takes the lowest role id already in the table. Its own id goes into the session,
    // and the tests later look for that id and the name "Awa Test" in what the service wrote. Both
    // sales rights are granted here, so a test about a missing right has to withdraw it.
    void SetUp() override {
        const qint64 roleId =
            db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1"))->toLongLong();
        utilisateurId = db().rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
                "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
                "doitChangerMotDePasse, dateCreation) VALUES ('u-test', 1, 1, 'Awa Test', 'awa', 'awa', "
                "'h', 's', ?, 1, 0, ?)"),
            {roleId, date()});
        session.setValue(test::sessionDeTest(1, {1}, {}, utilisateurId));
        autorisations.accorder(QStringLiteral("ventes.creer"));
        autorisations.accorder(QStringLiteral("ventes.annuler"));
        clientId = client(QStringLiteral("Mme Ngo"), QStringLiteral("client-ngo"));
    }

    // Only the rest is worked out here: 10000 with 4000 paid gives 6000. The status is stored as
    // given, so the caller must pass one that fits the amounts. An empty QVariant as establishment
    // stores NULL.
    qint64 creance(double initial, double paye, const QString& statut = QStringLiteral("OUVERTE"),
                   const QVariant& etablissement = 1LL) {
        // One number serves both the sale and the receivable, so the first receivable of a test is
        // CRE-T-1 on sale VTE-1. The expected sync payload further down relies on that.
        const int n = ++m_numero;
        const qint64 v = vente(QStringLiteral("VTE-%1").arg(n), clientId, initial, QStringLiteral("CREDIT"));
        return db().rawInsert(
            QStringLiteral(
                "INSERT INTO creances_clients (reference, venteGroupeId, clientId, montantInitial, "
                "montantPaye, resteDu, statut, dateCreation, entrepriseId, etablissementId) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, ?)"),
            {QStringLiteral("CRE-T-%1").arg(n), v, clientId, initial, paye, initial - paye, statut, date(),
             etablissement});
    }
    // The expected fund starts equal to the opening fund, so whatever it gains afterwards comes
    // from recorded cash.
    qint64 ouvrirCaisse(double fond) {
        return db().rawInsert(
            QStringLiteral("INSERT INTO caisses (dateOuverture, fondInitial, fondTheorique, statut, "
                           "entrepriseId, etablissementId) VALUES (?, ?, ?, 'ouverte', 1, 1)"),
            {date(), fond, fond});
    }
    // The result is dereferenced unchecked, so the id must belong to an existing receivable.
    SqlRow ligne(qint64 id) {
        return *db().firstRow(QStringLiteral("SELECT * FROM creances_clients WHERE id = ?"), {id});
    }
    // The defaults describe a payment that needs no open register, since the mode is mobile money.
    // The observation is padded with blanks on purpose: the tests expect it stored as "rappel".
    PaiementCreance payer(qint64 id, double montant, const QString& mode = QStringLiteral("ORANGE_MONEY"),
                          std::optional<qint64> etablissementId = 1) {
        return creances.enregistrerPaiement(id, 1, etablissementId, mode, QStringLiteral("  rappel  "),
                                            montant);
    }
    // What a refused payment must leave untouched.
    QList<qint64> traces() {
        // The four counts are compared as one list, so an extra row in a single table is enough to
        // fail. They do not show a changed receivable, which has to be read separately.
        return {compter(QStringLiteral("paiements_creances")), compter(QStringLiteral("mouvements_caisse")),
                compter(QStringLiteral("sync_sale_aggregates")), compter(QStringLiteral("journal_audit"))};
    }

    qint64 utilisateurId = 0;
    qint64 clientId = 0;

private:
    int m_numero = 0;
};

} // namespace

// Two payments take the receivable through both states: 10000 - 4000 leaves 6000 and a partial
// status, then 6000 leaves 0 and a settled one. The clock stands still, so both carry the same
// payment date.
TEST_F(PaiementCreanceTest, PaymentsOnTenThousandSettleAtTheExactRest) {
    const qint64 id = creance(10000, 0);
    struct Etape {
        double montant;
        double paye;
        double reste;
        QString statut;
    };
    for (const Etape& e : {Etape{4000, 4000, 6000, QStringLiteral("PARTIELLE")},
                           Etape{6000, 10000, 0, QStringLiteral("SOLDEE")}}) {
        SCOPED_TRACE(e.montant);
        const PaiementCreance p = payer(id, e.montant);
        EXPECT_TRUE(p.id);
        const SqlRow r = ligne(id);
        EXPECT_DOUBLE_EQ(r.value(QStringLiteral("montantPaye")).toDouble(), e.paye);
        // Compared exactly, unlike the paid amount: a settled receivable must hold 0 and no
        // rounding remainder.
        EXPECT_EQ(r.value(QStringLiteral("resteDu")).toDouble(), e.reste);
        EXPECT_EQ(r.value(QStringLiteral("statut")).toString(), e.statut);
        EXPECT_EQ(r.value(QStringLiteral("dateDernierPaiement")).toString(),
                  QStringLiteral("2026-03-05T10:00:00.123456"));
    }
    // Once settled, even an amount of 1 is refused, with a message of its own rather than the one
    // for paying over the rest. The count of 2 shows that the third attempt left no row.
    EXPECT_EQ(test::messageErreur([&] { payer(id, 1); }), CreanceClientService::messageDejaSoldee());
    EXPECT_EQ(compter(QStringLiteral("paiements_creances")), 2);

    // The row holds the trimmed texts and the signed-in user, never a name the page sent.
    const auto paiement =
        db().firstRow(QStringLiteral("SELECT * FROM paiements_creances ORDER BY id LIMIT 1"));
    EXPECT_EQ(paiement->value(QStringLiteral("modePaiement")).toString(), QStringLiteral("ORANGE_MONEY"));
    EXPECT_EQ(paiement->value(QStringLiteral("observation")).toString(), QStringLiteral("rappel"));
    EXPECT_EQ(paiement->value(QStringLiteral("utilisateurId")).toLongLong(), utilisateurId);
    EXPECT_EQ(paiement->value(QStringLiteral("utilisateurNom")).toString(), QStringLiteral("Awa Test"));
    EXPECT_EQ(paiement->value(QStringLiteral("datePaiement")).toString(),
              QStringLiteral("2026-03-05T10:00:00.123456"));

    // One audit entry per payment, in the customers' module.
    const auto audit = db().rawQuery(QStringLiteral("SELECT action, module, entiteId FROM journal_audit"));
    // An assertion, because the entries are indexed just below. It also shows that the refused
    // third payment was not audited.
    ASSERT_EQ(audit.size(), 2);
    EXPECT_EQ(audit[0].value(QStringLiteral("action")).toString(), QStringLiteral("paiement"));
    EXPECT_EQ(audit[0].value(QStringLiteral("module")).toString(), QStringLiteral("clients"));
    EXPECT_EQ(audit[0].value(QStringLiteral("entiteId")).toLongLong(), id);
}

// Covers the tolerance at settlement and the way out of the late status, which a payment in part
// replaces with the partial one.
TEST_F(PaiementCreanceTest, AMillionthOverTheRestSettlesAndLatePaidInPartTurnsPartial) {
    const qint64 reste6000 = creance(10000, 4000, QStringLiteral("PARTIELLE"));
    // The amount exceeds the rest of 6000 by 0.0000005. That is accepted as settling, and the
    // stored rest is exactly 0 instead of a tiny negative number. An excess of 0.01 is refused in
    // the next test.
    payer(reste6000, 6000.0000005);
    EXPECT_EQ(ligne(reste6000).value(QStringLiteral("resteDu")).toDouble(), 0.0);
    EXPECT_EQ(ligne(reste6000).value(QStringLiteral("statut")).toString(), QStringLiteral("SOLDEE"));

    const qint64 enRetard = creance(5000, 0, QStringLiteral("EN_RETARD"));
    payer(enRetard, 1000);
    EXPECT_EQ(ligne(enRetard).value(QStringLiteral("statut")).toString(), QStringLiteral("PARTIELLE"));
}

// Each case calls the service with one thing wrong and expects the message for that reason. The
// receivable under test has 10000 - 4000 = 6000 left, so 6000.01 is just over and the amounts of
// 100 would otherwise fit.
TEST_F(PaiementCreanceTest, RefusedPaymentsWriteNothing) {
    const qint64 id = creance(10000, 4000, QStringLiteral("PARTIELLE"));
    const qint64 annulee = creance(3000, 0, QStringLiteral("ANNULEE"));
    const qint64 autre = etablissement(QStringLiteral("B"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infini = std::numeric_limits<double>::infinity();
    struct Cas {
        const char* nom;
        std::function<void()> payer;
        QString message;
    };
    // Builds the call without making it, so that the table can hold it and the loop can run it
    // under its own trace. The inner lambda copies the arguments because they are gone once this
    // one returns; a capture by reference would dangle.
    const auto paiement = [&](qint64 creanceId, qint64 entreprise, std::optional<qint64> etab,
                              const QString& mode, double montant) {
        return [=, this] {
            creances.enregistrerPaiement(creanceId, entreprise, etab, mode, QString(), montant);
        };
    };
    const QString om = QStringLiteral("ORANGE_MONEY");
    const QList<Cas> cas{
        {"over the rest", paiement(id, 1, 1, om, 6000.01), CreanceClientService::messageDepassement()},
        {"cancelled", paiement(annulee, 1, 1, om, 100), CreanceClientService::messageAnnuleeNonReglable()},
        {"blank mode", paiement(id, 1, 1, QStringLiteral("   "), 100),
         CreanceClientService::messageModeObligatoire()},
        {"id 0", paiement(0, 1, 1, om, 100), CreanceClientService::messageIdInvalide()},
        {"enterprise 0", paiement(id, 0, 1, om, 100), CreanceClientService::messageIdInvalide()},
        {"not a number", paiement(id, 1, 1, om, nan), CreanceClientService::messageMontantInvalide()},
        {"infinite", paiement(id, 1, 1, om, infini), CreanceClientService::messageMontantInvalide()},
        {"zero", paiement(id, 1, 1, om, 0), CreanceClientService::messageMontantInvalide()},
        {"negative", paiement(id, 1, 1, om, -5), CreanceClientService::messageMontantInvalide()},
        {"beyond any money amount", paiement(id, 1, 1, om, 1e300), MontantBorne::messageInvalide()},
        {"an unknown mode", paiement(id, 1, 1, QStringLiteral("bitcoin"), 100),
         ModesPaiement::messageInconnu()},
        {"a text that is no mode", paiement(id, 1, 1, QStringLiteral("n'importe quoi"), 100),
         ModesPaiement::messageInconnu()},
        {"on credit", paiement(id, 1, 1, QStringLiteral("CREDIT"), 100), ModesPaiement::messageInadmis()},
        {"split", paiement(id, 1, 1, QStringLiteral("MIXTE"), 100), ModesPaiement::messageInadmis()},
        {"another enterprise", paiement(id, 2, 1, om, 100),
         CreanceClientService::messageIntrouvableContexte()},
        {"another establishment", paiement(id, 1, autre, om, 100),
         CreanceClientService::messageIntrouvableContexte()},
        {"without establishment", paiement(id, 1, std::nullopt, om, 100),
         CreanceClientService::messageIntrouvableContexte()},
    };
    // Taken once, before the first case, and compared after each one, so the trace names the first
    // case that wrote something.
    const QList<qint64> avant = traces();
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(test::messageErreur(c.payer), c.message);
        EXPECT_EQ(traces(), avant);
        // The counts cannot see an update of the receivable itself, so its paid amount is checked
        // as well.
        EXPECT_DOUBLE_EQ(ligne(id).value(QStringLiteral("montantPaye")).toDouble(), 4000);
    }
    // A zero receivable id and a zero enterprise id give the same message. Only the argument name
    // carried by the exception tells them apart, so it is caught here by type. ADD_FAILURE is
    // reached only if nothing was thrown.
    try {
        creances.enregistrerPaiement(0, 1, 1, om, QString(), 100);
        ADD_FAILURE();
    } catch (const ArgumentInvalideError& e) {
        EXPECT_EQ(e.nom(), QStringLiteral("creanceId"));
    }

    // Kept for the end because the right stays withdrawn for the rest of the test. The payment
    // itself is acceptable, 100 on a rest of 6000, so the missing right is what refuses it.
    autorisations.retirer(QStringLiteral("ventes.creer"));
    EXPECT_EQ(test::messageErreur(paiement(id, 1, 1, om, 100)), PermissionRefuseeException::messageRefus());
    EXPECT_EQ(traces(), avant);
}

// Another writer is played by a trigger: as soon as the payment row is inserted, it adds 1 to the
// paid amount of the receivable. The service then finds a receivable that is no longer the one it
// read, and must undo everything.
TEST_F(PaiementCreanceTest, AChangeBetweenTheReadAndTheUpdateUndoesThePayment) {
    const qint64 caisseId = ouvrirCaisse(1000);
    const qint64 id = creance(10000, 0);
    db().execute(QStringLiteral("CREATE TRIGGER test_paiement_concurrent AFTER INSERT ON paiements_creances "
                                "BEGIN UPDATE creances_clients SET montantPaye = montantPaye + 1 "
                                "WHERE id = NEW.creanceId; END"));
    // Paid in cash with an open register, so that the drawer is part of what has to be undone.
    EXPECT_EQ(test::messageErreur([&] { payer(id, 500, QStringLiteral("ESPECES")); }),
              CreanceClientService::messageModifieeSimultanement());
    EXPECT_EQ(compter(QStringLiteral("paiements_creances")), 0);
    EXPECT_EQ(compter(QStringLiteral("mouvements_caisse")), 0);
    // The value is 0 and not 1: the trigger's own change ran in the same transaction and goes with
    // it.
    EXPECT_DOUBLE_EQ(ligne(id).value(QStringLiteral("montantPaye")).toDouble(), 0);
    EXPECT_DOUBLE_EQ(
        db().scalar(QStringLiteral("SELECT fondTheorique FROM caisses WHERE id = ?"), {caisseId})->toDouble(),
        1000);
}

// The mode decides whether the drawer is involved. Cash needs an open register and adds one
// movement; mobile money needs none and adds none.
TEST_F(PaiementCreanceTest, CashReachesTheDrawerOnlyForCashAndOnlyWithARegister) {
    struct Cas {
        const char* nom;
        QString mode;
        bool caisse;
        QString refus; // empty: accepted
        bool mouvement;
    };
    // The loosely typed case gives the mode in lower case with blanks around it and must still
    // count as cash, with its movement.
    const QList<Cas> cas{
        {"cash with a register", QStringLiteral("ESPECES"), true, {}, true},
        {"cash typed loosely", QStringLiteral(" especes "), true, {}, true},
        {"cash without a register", QStringLiteral("ESPECES"), false,
         CaisseService::messageCaisseRequiseEspeces(), false},
        {"mobile money without a register", QStringLiteral("ORANGE_MONEY"), false, {}, false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // Movements and registers are cleared so that each case sees only its own. Payments are
        // not cleared and build up over the cases, which is why the refusal below compares with a
        // count taken beforehand.
        db().execute(QStringLiteral("DELETE FROM mouvements_caisse"));
        db().execute(QStringLiteral("DELETE FROM caisses"));
        // With no register the id is 0. It is read only at the end of the loop, which the cases
        // without a movement never reach.
        const qint64 caisseId = c.caisse ? ouvrirCaisse(1000) : 0;
        const qint64 id = creance(2000, 0);
        const qint64 paiementsAvant = compter(QStringLiteral("paiements_creances"));
        // A refusal for want of a register must leave the receivable open and unpaid, not store
        // the payment without its cash movement.
        if (!c.refus.isEmpty()) {
            EXPECT_EQ(test::messageErreur([&] { payer(id, 500, c.mode); }), c.refus);
            EXPECT_EQ(compter(QStringLiteral("paiements_creances")), paiementsAvant);
            EXPECT_EQ(ligne(id).value(QStringLiteral("statut")).toString(), QStringLiteral("OUVERTE"));
            continue;
        }
        const PaiementCreance p = payer(id, 500, c.mode);
        const auto mouvements = db().rawQuery(QStringLiteral("SELECT * FROM mouvements_caisse"));
        if (!c.mouvement) {
            EXPECT_TRUE(mouvements.isEmpty());
            continue;
        }
        // Stops here if the movement is absent, since the next line takes the first element.
        ASSERT_EQ(mouvements.size(), 1);
        const SqlRow& m = mouvements[0];
        EXPECT_EQ(m.value(QStringLiteral("type")).toString(), QStringLiteral("entree"));
        EXPECT_EQ(m.value(QStringLiteral("origine")).toString(), QStringLiteral("RECETTE"));
        EXPECT_DOUBLE_EQ(m.value(QStringLiteral("montant")).toDouble(), 500);
        // The movement carries the reference of the payment, which links the two rows; the
        // receivable appears only in the description.
        EXPECT_EQ(m.value(QStringLiteral("reference")).toString(), p.reference);
        EXPECT_EQ(m.value(QStringLiteral("description")).toString(),
                  QStringLiteral("Règlement de la créance ") +
                      ligne(id).value(QStringLiteral("reference")).toString());
        EXPECT_EQ(m.value(QStringLiteral("utilisateurId")).toLongLong(), utilisateurId);
        EXPECT_EQ(m.value(QStringLiteral("utilisateurNom")).toString(), QStringLiteral("Awa Test"));
        // The opening fund of 1000 plus the payment of 500 gives 1500.
        EXPECT_DOUBLE_EQ(
            db().scalar(QStringLiteral("SELECT fondTheorique FROM caisses WHERE id = ?"), {caisseId})
                ->toDouble(),
            1500);
    }
}

// The clock does not advance during the loop, so the digits of the references cannot tell the
// payments apart and the suffix has to. The receivable is large enough for a thousand payments of
// 1 without being settled.
TEST_F(PaiementCreanceTest, ReferencesDifferAtOneClockMoment) {
    const qint64 id = creance(1000000, 0);
    // Sixteen digits for the moment, then eight hexadecimal characters in lower case. The anchors
    // refuse anything before or after.
    const QRegularExpression forme(QStringLiteral("^PCR-[0-9]{16}-[0-9a-f]{8}$"));
    QSet<QString> vues;
    for (int i = 0; i < 1000; ++i) {
        const PaiementCreance p = payer(id, 1);
        ASSERT_TRUE(forme.match(p.reference).hasMatch()) << p.reference.toStdString();
        vues.insert(p.reference);
    }
    EXPECT_EQ(vues.size(), 1000);
    // Shows how a reference is put together: the number as it stands, then the first eight
    // characters of the identifier in lower case, so "0A1b2c3d-4e5f-6789" contributes "0a1b2c3d".
    EXPECT_EQ(CreanceClientService::referencePaiement(1741165200123456, QStringLiteral("0A1b2c3d-4e5f-6789")),
              QStringLiteral("PCR-1741165200123456-0a1b2c3d"));
}

// Three payments show what leaves for sync. In local mode a copy is kept with no event; in hybrid
// mode the copy and an outbox event are written together; without an establishment there is
// neither.
TEST_F(PaiementCreanceTest, PaymentAggregateTravelsOnlyWithAnEstablishment) {
    const qint64 id = creance(10000, 0);
    const PaiementCreance local = payer(id, 2500);
    // The payload is compared as text, so the order of the keys and the form 2500.0 matter. Both
    // %1 markers are filled by the single arg call, as the payment reference serves as aggregate
    // id and as payment id.
    const QString attendu =
        QStringLiteral(R"({"schema":"ZELVAN_RECEIVABLE_AGGREGATE","version":1,"aggregateSyncId":"%1",)"
                       R"("action":"payment","accountSyncId":"CRE-T-1","paymentSyncId":"%1",)"
                       R"("paymentAmount":2500.0,"paymentMode":"ORANGE_MONEY",)"
                       R"("paymentDate":"2026-03-05T10:00:00.123456","observation":"rappel"})")
            .arg(local.reference);
    auto copie = db().firstRow(QStringLiteral("SELECT * FROM sync_sale_aggregates WHERE aggregateSyncId = ?"),
                               {local.reference});
    ASSERT_TRUE(copie);
    EXPECT_EQ(copie->value(QStringLiteral("aggregateType")).toString(),
              QStringLiteral("receivableAggregate"));
    EXPECT_EQ(copie->value(QStringLiteral("payload")).toString(), attendu);
    // No event id and an empty outbox: in local mode the copy is stored but nothing is queued.
    EXPECT_TRUE(copie->value(QStringLiteral("eventId")).isNull());
    EXPECT_EQ(compter(QStringLiteral("sync_outbox")), 0);

    definirMode(QStringLiteral("hybride"));
    const PaiementCreance hybride = payer(id, 1000);
    copie = db().firstRow(QStringLiteral("SELECT * FROM sync_sale_aggregates WHERE aggregateSyncId = ?"),
                          {hybride.reference});
    ASSERT_TRUE(copie);
    const auto evenement = db().firstRow(
        QStringLiteral("SELECT eventId, entityType, payload FROM sync_outbox WHERE entityId = ?"),
        {hybride.reference});
    ASSERT_TRUE(evenement);
    // Copy and event must share one event id and the same payload, or the two could not be
    // matched.
    EXPECT_EQ(evenement->value(QStringLiteral("eventId")), copie->value(QStringLiteral("eventId")));
    EXPECT_EQ(evenement->value(QStringLiteral("entityType")).toString(),
              QStringLiteral("receivableAggregate"));
    EXPECT_EQ(evenement->value(QStringLiteral("payload")), copie->value(QStringLiteral("payload")));

    // The receivable has a NULL establishment and is paid with none given. The two must agree:
    // paying without an establishment a receivable that has one is refused above.
    const qint64 sansEtab = creance(3000, 0, QStringLiteral("OUVERTE"), QVariant());
    const qint64 copiesAvant = compter(QStringLiteral("sync_sale_aggregates"));
    const qint64 evenementsAvant = compter(QStringLiteral("sync_outbox"));
    payer(sansEtab, 1000, QStringLiteral("ORANGE_MONEY"), std::nullopt);
    EXPECT_EQ(compter(QStringLiteral("sync_sale_aggregates")), copiesAvant);
    EXPECT_EQ(compter(QStringLiteral("sync_outbox")), evenementsAvant);
    // The payment itself went through; only the sync rows are left out.
    EXPECT_EQ(ligne(sansEtab).value(QStringLiteral("statut")).toString(), QStringLiteral("PARTIELLE"));
}

// Open and late receivables can be cancelled as long as nothing was paid and nothing is
// synchronised. The second half goes through the refusals and checks that they change neither
// receivable and add no audit entry.
TEST_F(PaiementCreanceTest, CancellationOfUnpaidReceivablesInLocalModeOnly) {
    for (const QString& statut : {QStringLiteral("OUVERTE"), QStringLiteral("EN_RETARD")}) {
        SCOPED_TRACE(statut.toStdString());
        const qint64 id = creance(2000, 0, statut);
        creances.annulerCreance(id, 1, 1);
        const SqlRow r = ligne(id);
        EXPECT_EQ(r.value(QStringLiteral("statut")).toString(), QStringLiteral("ANNULEE"));
        EXPECT_EQ(r.value(QStringLiteral("dateAnnulation")).toString(),
                  QStringLiteral("2026-03-05T10:00:00.123456"));
        EXPECT_EQ(r.value(QStringLiteral("utilisateurAnnulation")).toString(), QStringLiteral("Awa Test"));
        // A second cancellation is refused. The two audit entries counted after the loop, one per
        // status, show that the repeat was not recorded.
        EXPECT_EQ(test::messageErreur([&] { creances.annulerCreance(id, 1, 1); }),
                  CreanceClientService::messageDejaAnnulee());
    }
    const auto audit = db().rawQuery(QStringLiteral("SELECT action, module FROM journal_audit"));
    ASSERT_EQ(audit.size(), 2);
    EXPECT_EQ(audit[0].value(QStringLiteral("action")).toString(), QStringLiteral("annulation"));
    EXPECT_EQ(audit[0].value(QStringLiteral("module")).toString(), QStringLiteral("clients"));

    const qint64 partielle = creance(2000, 500, QStringLiteral("PARTIELLE"));
    const qint64 ouverte = creance(2000, 0);
    struct Cas {
        const char* nom;
        qint64 id;
        qint64 entreprise;
        // Runs just before the call, and what it changes stays in force for the following cases,
        // so the order of the table matters.
        std::function<void()> preparer;
        QString message;
    };
    // A receivable of another enterprise gets the same message as one that does not exist.
    const QList<Cas> cas{
        {"with a payment", partielle, 1, [] {}, CreanceClientService::messageAvecPaiements()},
        {"missing", 9999, 1, [] {}, CreanceClientService::messageIntrouvable()},
        {"another enterprise", ouverte, 2, [] {}, CreanceClientService::messageIntrouvable()},
        {"events travel", ouverte, 1, [this] { definirMode(QStringLiteral("hybride")); },
         CreanceClientService::messageAnnulationNonSynchronisee()},
        {"no right", ouverte, 1,
         [this] {
             // Local mode comes back first, as the previous case left hybrid on. Otherwise
             // synchronisation would be a second reason to refuse, next to the missing right.
             definirMode(QStringLiteral("local"));
             autorisations.retirer(QStringLiteral("ventes.annuler"));
         },
         PermissionRefuseeException::messageRefus()},
    };
    const qint64 entreesAvant = compter(QStringLiteral("journal_audit"));
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        c.preparer();
        EXPECT_EQ(test::messageErreur([&] { creances.annulerCreance(c.id, c.entreprise, 1); }), c.message);
        // Both receivables are read after every case, whichever one it aimed at.
        EXPECT_EQ(ligne(ouverte).value(QStringLiteral("statut")).toString(), QStringLiteral("OUVERTE"));
        EXPECT_EQ(ligne(partielle).value(QStringLiteral("statut")).toString(), QStringLiteral("PARTIELLE"));
        EXPECT_TRUE(ligne(ouverte).value(QStringLiteral("dateAnnulation")).isNull());
    }
    EXPECT_EQ(compter(QStringLiteral("journal_audit")), entreesAvant);
}

// The mode is not touched here: a context row with capture enabled for enterprise 1 and
// establishment 1 is enough to refuse the cancellation of an unpaid receivable.
TEST_F(PaiementCreanceTest, AnEnabledCloudCaptureCountsAsSynchronised) {
    db().execute(
        QStringLiteral("INSERT INTO sync_cloud_context (entrepriseId, etablissementId, tenantId, "
                       "establishmentCloudId, captureEnabled, updatedAtUtc) VALUES (1, 1, 't1', 'c1', "
                       "1, 'd')"));
    const qint64 id = creance(2000, 0);
    EXPECT_EQ(test::messageErreur([&] { creances.annulerCreance(id, 1, 1); }),
              CreanceClientService::messageAnnulationNonSynchronisee());
}
