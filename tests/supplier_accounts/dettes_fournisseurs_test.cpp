/*
 * Exercises supplier debts from opening to settlement: amounts and modes accepted, status changes,
 * overdue refresh, due dates, reads, permissions and the aggregates queued for synchronisation. A
 * typical test validates a bill to get a debt, settles it through regler, then rereads the row.
 * Cases that need a state the services would not give directly force it with an UPDATE. Refusals
 * are checked twice, by their message and by the absence of any change in the tables. Moving the
 * fixture's clock decides which debts count as overdue.
 */
#include "comptes_fournisseurs_fixture.h"
#include "core/date_iso.h"
#include "core/montant_borne.h"
#include "core/permission_refusee_exception.h"
#include "payments/modes_paiement.h"

#include <functional>

#include <limits>

using namespace zelvan;

namespace {

using Dettes = DetteFournisseurService;

// Adds two shortcuts to the shared fixture: one settles a debt without going through a settlement
// voucher, the other moves the clock within March 2025.
class DettesFournisseursTest : public test::ComptesFournisseursTest {
protected:
    // One settlement applied in a transaction of the test, as a voucher's validation does.
    ResultatReglementDetteFournisseur
    regler(qint64 detteId, double montant, const QString& mode = QStringLiteral("CHEQUE"),
           const QString& reference = QStringLiteral("REG-F-2025-000001-0000abcd"),
           const QString& observation = QString()) {
        ReglementDetteFournisseur r;
        // Half past nine differs from the clock's start at nine, so a test can tell the payment
        // date passed in from the current time.
        r.datePaiement = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::LocalTime);
        r.detteFournisseurId = detteId;
        // Enterprise and establishment are fixed at 1, the context in which the fixture signs in
        // and creates its bills.
        r.entrepriseId = 1;
        r.etablissementId = 1;
        r.montant = montant;
        r.modePaiement = mode;
        r.observation = observation;
        r.reference = reference;
        // The service method expects a transaction opened by its caller. If it throws, the
        // exception leaves through here and the payment already inserted is rolled back with the
        // rest.
        return db().transaction([&](DatabaseExecutor& txn) {
            return dettes.appliquerReglementFournisseurDansTransaction(txn, r);
        });
    }
    void reglerHorloge(int jour) {
        horloge.regler(QDateTime(QDate(2025, 3, jour), QTime(10, 0), Qt::LocalTime).toMSecsSinceEpoch() *
                       1000);
    }
};

TEST_F(DettesFournisseursTest, StatusTestsAndCopyKeepWhatTheyDoNotChange) {
    DetteFournisseur d;
    d.reference = QStringLiteral("DET-1");
    d.montantInitial = 100;
    struct Cas {
        QString statut;
        bool ouverte, partielle, soldee, enRetard, annulee, active;
    };
    // Exactly one status test is true per row. Active is a separate notion covering three
    // statuses: open, part paid and overdue, so a late debt is active without counting as open.
    const QList<Cas> cas{{"OUVERTE", true, false, false, false, false, true},
                         {"PARTIELLE", false, true, false, false, false, true},
                         {"SOLDEE", false, false, true, false, false, false},
                         {"EN_RETARD", false, false, false, true, false, true},
                         {"ANNULEE", false, false, false, false, true, false}};
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.statut.toStdString());
        d.statut = c.statut;
        EXPECT_EQ(d.estOuverte(), c.ouverte);
        EXPECT_EQ(d.estPartielle(), c.partielle);
        EXPECT_EQ(d.estSoldee(), c.soldee);
        EXPECT_EQ(d.estEnRetard(), c.enRetard);
        EXPECT_EQ(d.estAnnulee(), c.annulee);
        EXPECT_EQ(d.estActive(), c.active);
    }
    DetteFournisseur::Changements ch;
    ch.resteDu = 40;
    ch.dateDernierPaiement = std::optional<QDateTime>();
    const DetteFournisseur copie = d.copyWith(ch);
    EXPECT_EQ(copie.resteDu, 40);
    EXPECT_EQ(copie.reference, QStringLiteral("DET-1"));
    // The loop left the status at "ANNULEE", and the copy carries it because the change set does
    // not mention it.
    EXPECT_EQ(copie.statut, d.statut);
    EXPECT_EQ(copie.montantInitial, 100);
    EXPECT_FALSE(copie.dateDernierPaiement.has_value());

    // A payment row read back gives the map it was written from.
    const QVariantMap ligne{{"id", 4},
                            {"reference", "PDF-1"},
                            {"detteFournisseurId", 2},
                            {"montant", 40000},
                            {"datePaiement", "2025-03-01T09:00:00.000"},
                            {"modePaiement", "CHEQUE"},
                            {"utilisateurId", QVariant()},
                            {"entrepriseId", 1},
                            {"etablissementId", 1},
                            {"createdAt", "2025-03-01T09:00:00.000"}};
    const PaiementDetteFournisseur p = PaiementDetteFournisseur::fromMap(ligne);
    EXPECT_EQ(p.id, 4);
    EXPECT_EQ(p.montant, 40000.0);
    // The source row has no observation key at all, and this reads as empty text instead of an
    // error.
    EXPECT_TRUE(p.observation.isEmpty());
    EXPECT_FALSE(p.utilisateurId.has_value());
    EXPECT_EQ(p.toMap().value("datePaiement").toString(), QStringLiteral("2025-03-01T09:00:00.000"));
    // The id is read from a row but left out when writing.
    EXPECT_FALSE(p.toMap().contains("id"));
    QVariantMap sansDate = ligne;
    sansDate.remove("datePaiement");
    // The payment date has no fallback: a row without it is refused, since a made-up date would
    // alter the payment history.
    EXPECT_THROW(PaiementDetteFournisseur::fromMap(sansDate), ArgumentError);
}

// Each case starts from a bill of 1000 with 400 paid, so 600 is due. The amount settled is 600
// plus enPlus, unless montant gives another figure: -100 settles 500 and leaves 100.
TEST_F(DettesFournisseursTest, SettlementAmountsModesAndInactiveDebts) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Cas {
        const char* nom;
        QString statut; // forced on the debt before the settlement, empty: as created
        double enPlus;  // added to what the debt owes
        double montant; // used instead when not zero
        QString mode;
        QString erreur;
        QString statutApres;
    };
    const QString cheque = QStringLiteral("CHEQUE");
    // The first two rows bracket the rounding tolerance: 600.0000005 settles the debt, 600.01 is
    // refused as too much. At the other end, a ten-millionth is treated as no amount at all.
    const QList<Cas> cas{
        {"what is due plus half a millionth settles", {}, 0.0000005, 0, cheque, {}, "SOLDEE"},
        {"a cent above what is due", {}, 0.01, 0, cheque, Dettes::messageDepassement(), {}},
        {"part of it", {}, -100, 0, QStringLiteral("orange money"), {}, "PARTIELLE"},
        {"an overdue debt leaves its status", "EN_RETARD", -100, 0, cheque, {}, "PARTIELLE"},
        {"zero", {}, 0, 0.0000001, cheque, Dettes::messageMontantReglement(), {}},
        {"not a number", {}, 0, nan, cheque, Dettes::messageMontantReglement(), {}},
        {"a settled debt", "SOLDEE", 0, 0, cheque, Dettes::messageDetteInactive(), {}},
        {"a cancelled debt", "ANNULEE", 0, 0, cheque, Dettes::messageDetteInactive(), {}},
        {"an unknown mode", {}, 0, 0, QStringLiteral("TROC"), ModesPaiement::messageInconnu(), {}},
        {"beyond any money amount", {}, 0, 1e300, cheque, MontantBorne::messageInvalide(), {}},
        {"on credit", {}, 0, 0, QStringLiteral("CREDIT"), Dettes::messageModeReglement(), {}},
        {"no mode", {}, 0, 0, QString(), Dettes::messageModeReglement(), {}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // A new bill per case keeps the cases independent, because a settlement changes the debt
        // for good.
        const Bon b = bon(1000, 400);
        if (!c.statut.isEmpty())
            db().execute(QStringLiteral("UPDATE dettes_fournisseurs SET statut = ? WHERE id = ?"),
                         {c.statut, b.detteId});
        // Not-a-number compares unequal to zero, so that case does use its own amount instead of
        // falling back to 600.
        const double montant = c.montant != 0 ? c.montant : 600 + c.enPlus;
        // Counted after the bill is validated, because its initial payment of 400 already adds a
        // row that must not be blamed on the settlement.
        const qint64 paiements = compter(QStringLiteral("paiements_dettes_fournisseurs"));
        const qint64 agregats = compter(QStringLiteral("sync_sale_aggregates"));
        // The bill's id makes the reference distinct for each case; a reused one would be refused
        // as already paid.
        const QString reference = QStringLiteral("REG-F-X-%1").arg(b.id);
        if (!c.erreur.isEmpty()) {
            EXPECT_EQ(test::messageErreur([&] { regler(b.detteId, montant, c.mode, reference); }), c.erreur);
            // Unchanged counts show that the refusal left neither a payment nor an aggregate
            // behind.
            EXPECT_EQ(compter(QStringLiteral("paiements_dettes_fournisseurs")), paiements);
            EXPECT_EQ(compter(QStringLiteral("sync_sale_aggregates")), agregats);
            continue;
        }
        const ResultatReglementDetteFournisseur r = regler(b.detteId, montant, c.mode, reference, "  note  ");
        const DetteFournisseur apres = dette(b.detteId);
        EXPECT_EQ(apres.statut, c.statutApres);
        // The paid total keeps the exact sum, even the half millionth above 1000, while the amount
        // due below is brought to zero and never goes negative.
        EXPECT_DOUBLE_EQ(apres.montantPaye, 400 + montant);
        EXPECT_DOUBLE_EQ(apres.resteDu, c.statutApres == "SOLDEE" ? 0.0 : 600 - montant);
        // The stored date is the one the caller gave, not the clock's.
        EXPECT_EQ(apres.dateDernierPaiement, QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::LocalTime));
        // The result carries the debt as it was before the payment as well as after it, so the 400
        // here is the bill's initial payment alone.
        EXPECT_EQ(r.detteAvant.montantPaye, 400);
        EXPECT_EQ(r.detteApres.statut, apres.statut);
        EXPECT_EQ(r.detteApres.resteDu, apres.resteDu);
        EXPECT_EQ(r.paiement.reference, reference);
        // The note was passed with spaces around it and is trimmed before storage.
        EXPECT_EQ(r.paiement.observation, QStringLiteral("note"));
        EXPECT_EQ(valeur(QStringLiteral(
                             "SELECT detteFournisseurId FROM paiements_dettes_fournisseurs WHERE id = ?"),
                         {*r.paiement.id})
                      .toLongLong(),
                  b.detteId);
        // The payment names the signed-in user, not anyone the caller could pass.
        EXPECT_EQ(
            valeur(QStringLiteral("SELECT utilisateurNom FROM paiements_dettes_fournisseurs WHERE id = ?"),
                   {*r.paiement.id})
                .toString(),
            QStringLiteral("Awa Test"));
    }
}

TEST_F(DettesFournisseursTest, ASecondPaymentOfOneReferenceOrAChangedDebtIsRefused) {
    // Nothing is paid on validation, so the debt starts at 1000 due; the first settlement brings
    // it to 100 paid and 900 due.
    const Bon b = bon(1000);
    regler(b.detteId, 100, QStringLiteral("CHEQUE"), QStringLiteral("REG-F-2025-000001-aaaaaaaa"));
    // Same debt, amount and reference: there is plenty left to pay, so the refusal can only come
    // from the repeated reference.
    EXPECT_EQ(test::messageErreur([&] {
                  regler(b.detteId, 100, QStringLiteral("CHEQUE"),
                         QStringLiteral("REG-F-2025-000001-aaaaaaaa"));
              }),
              Dettes::messageDejaPaye());

    // Another settlement lands between the read and the guarded update: the trigger stands
    // for it, writing the debt as soon as this one's payment is inserted.
    db().execute(
        QStringLiteral("CREATE TEMP TRIGGER concurrent AFTER INSERT ON paiements_dettes_fournisseurs "
                       "BEGIN UPDATE dettes_fournisseurs SET montantPaye = montantPaye + 50, resteDu = "
                       "resteDu - 50 WHERE id = NEW.detteFournisseurId; END"));
    // Taken once the trigger exists and before the attempt, so it records 100 paid and 900 due.
    // During the attempt the trigger turns that into 150 and 850, and the update that expects the
    // figures read earlier no longer matches.
    const QString avant = etatReglements();
    EXPECT_EQ(
        test::messageErreur([&] { regler(b.detteId, 100, QStringLiteral("CHEQUE"), QStringLiteral("R-2")); }),
        Dettes::messageConcurrence());
    // Dropped at once, so that no later payment in this connection would move the debt by 50.
    db().execute(QStringLiteral("DROP TRIGGER concurrent"));
    // The rollback removes the inserted payment and also the trigger's own change of 50, since
    // both happened in the same transaction.
    EXPECT_EQ(etatReglements(), avant);
    EXPECT_EQ(dette(b.detteId).montantPaye, 100);
}

// Every case has the same timeline: the bill is made on 1 March, its status and due date are
// forced, the refresh runs on 10 March, and some cases then reschedule the debt.
TEST_F(DettesFournisseursTest, TheOverdueRefreshAndTheDueDate) {
    // Due dates are built at midnight, while the clock stands at ten in the morning. The debt due
    // on the 10th is therefore past as an instant but not as a day.
    const auto mars = [](int jour) { return QDateTime(QDate(2025, 3, jour), QTime(0, 0), Qt::LocalTime); };
    struct Cas {
        const char* nom;
        double paye;
        QString statut; // forced before, empty: as created
        int echeance;   // day of March set as due date before the refresh (0: none)
        int nouvelle;   // day of March set after the refresh (0: none)
        QString apresRefresh;
        QString apresEcheance;
        QString erreur;
    };
    // Rescheduling to the future recomputes the status from what was paid: 200 gives "PARTIELLE",
    // nothing gives "OUVERTE". A new date that is itself past, the 8th, keeps the debt overdue. A
    // settled debt accepts a date without changing status; a cancelled one refuses it.
    const QList<Cas> cas{
        {"due yesterday becomes overdue", 0, {}, 9, 0, "EN_RETARD", {}, {}},
        {"due today stays open", 0, {}, 10, 0, "OUVERTE", {}, {}},
        {"no due date", 200, {}, 0, 0, "PARTIELLE", {}, {}},
        {"settled debts are never overdue", 0, "SOLDEE", 1, 0, "SOLDEE", {}, {}},
        {"an overdue debt moved to 20 March, part paid", 200, {}, 9, 20, "EN_RETARD", "PARTIELLE", {}},
        {"an overdue debt moved to 20 March, nothing paid", 0, {}, 9, 20, "EN_RETARD", "OUVERTE", {}},
        {"an overdue debt moved to a past day stays overdue", 0, {}, 9, 8, "EN_RETARD", "EN_RETARD", {}},
        {"a settled debt takes a due date", 0, "SOLDEE", 0, 20, "SOLDEE", "SOLDEE", {}},
        {"a cancelled debt takes none", 0, "ANNULEE", 0, 20, "ANNULEE", {}, Dettes::messageEcheance()},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // The previous case left the clock on the 10th, so it goes back before the next bill is
        // created.
        reglerHorloge(1);
        const Bon b = bon(1000, c.paye);
        if (!c.statut.isEmpty())
            db().execute(QStringLiteral("UPDATE dettes_fournisseurs SET statut = ? WHERE id = ?"),
                         {c.statut, b.detteId});
        // Written directly because the bill helper sets no due date.
        if (c.echeance)
            db().execute(QStringLiteral("UPDATE dettes_fournisseurs SET dateEcheance = ? WHERE id = ?"),
                         {DateIso::local(mars(c.echeance)), b.detteId});
        reglerHorloge(10);
        dettes.actualiserRetards(1, 1);
        // The row is reread after the refresh, before any rescheduling, so the two status changes
        // are checked apart.
        EXPECT_EQ(dette(b.detteId).statut, c.apresRefresh);
        if (!c.nouvelle)
            continue;
        const QString message = test::messageErreur([&] {
            dettes.modifierEcheance(mars(c.nouvelle), b.detteId, 1, 1, QStringLiteral("  rappel  "));
        });
        if (!c.erreur.isEmpty()) {
            EXPECT_EQ(message, c.erreur);
            // This case set no date beforehand, so an empty field proves that the refused call
            // wrote nothing.
            EXPECT_FALSE(dette(b.detteId).dateEcheance.has_value());
            continue;
        }
        // This is the text messageErreur returns when the action raised nothing.
        EXPECT_EQ(message, QStringLiteral("<aucune erreur>"));
        const DetteFournisseur d = dette(b.detteId);
        EXPECT_EQ(d.statut, c.apresEcheance);
        EXPECT_EQ(d.dateEcheance, mars(c.nouvelle));
        EXPECT_EQ(d.observation, QStringLiteral("rappel"));
    }
    // The refresh counts what it changed, and touches only its own context; another
    // establishment's debt is no one's to reschedule from here.
    reglerHorloge(1);
    // The debts left by the cases above do not disturb the counts below: each is already overdue,
    // settled, cancelled, without a due date, or due on the 10th or later.
    const Bon b = bon(500);
    db().execute(QStringLiteral("UPDATE dettes_fournisseurs SET dateEcheance = ? WHERE id = ?"),
                 {DateIso::local(mars(2)), b.detteId});
    reglerHorloge(10);
    // Establishment 2 has no debt to change, and the late one of establishment 1 must stay
    // untouched for the next line to count it.
    EXPECT_EQ(dettes.actualiserRetards(1, 2), 0);
    EXPECT_EQ(dettes.actualiserRetards(1, 1), 1);
    // A second run finds nothing, because a debt already marked overdue is not selected again.
    EXPECT_EQ(dettes.actualiserRetards(1, 1), 0);
    // A debt of another establishment gets the same message as a cancelled one, so the caller
    // learns nothing about why.
    EXPECT_EQ(test::messageErreur([&] { dettes.modifierEcheance(mars(20), b.detteId, 1, 2, QString()); }),
              Dettes::messageEcheance());
}

TEST_F(DettesFournisseursTest, ReadsAreOfTheirContextNewestFirstAndUseTheContextIndex) {
    // The 400 paid at validation is stored as a payment of its own, which is why two are listed
    // after a single settlement.
    const Bon b = bon(1000, 400);
    horloge.avancer(1000);
    regler(b.detteId, 100, QStringLiteral("CHEQUE"), QStringLiteral("R-1"));
    const QList<PaiementDetteFournisseur> paiements = dettes.listerPaiements(b.detteId, 1, 1);
    ASSERT_EQ(paiements.size(), 2);
    // The settlement is dated after the bill's purchase date: it comes first.
    EXPECT_EQ(paiements.at(0).reference, QStringLiteral("R-1"));
    EXPECT_EQ(paiements.at(1).observation, QStringLiteral("Paiement initial du bon d’achat"));
    // The debt id is right but the establishment is not, which gives an empty list, not an error.
    EXPECT_TRUE(dettes.listerPaiements(b.detteId, 1, 2).isEmpty());
    // Here the enterprise is the wrong one, and the single read gives no value.
    EXPECT_FALSE(dettes.recupererParId(b.detteId, 2, 1).has_value());

    // The statements are spelled out in the test, so they must be kept in step with the queries
    // they stand for. Both filter on enterprise and establishment, the columns the index has to
    // serve.
    for (const QString& sql :
         {QStringLiteral(
              "SELECT * FROM dettes_fournisseurs WHERE entrepriseId = 1 AND etablissementId = 1 ORDER "
              "BY dateCreation DESC, id DESC"),
          QStringLiteral(
              "UPDATE dettes_fournisseurs SET statut = 'EN_RETARD' WHERE entrepriseId = 1 AND "
              "etablissementId IS 1 AND dateEcheance IS NOT NULL AND dateEcheance < 'x' AND resteDu > 0 "
              "AND statut IN ('OUVERTE', 'PARTIELLE')")}) {
        SCOPED_TRACE(sql.toStdString());
        QString plan;
        // SQLite describes its plan over one or more rows; joining them lets the index name be
        // found wherever it appears, and shows the whole plan on failure.
        for (const auto& l : db().rawQuery(QStringLiteral("EXPLAIN QUERY PLAN ") + sql))
            plan += l.value(QStringLiteral("detail")).toString() + QLatin1Char('\n');
        EXPECT_TRUE(plan.contains(QStringLiteral("idx_dettes_fournisseurs_contexte"))) << plan.toStdString();
    }

    // Each right comes before any read.
    connecterDans(1, {});
    // The session now holds no permission, although the ids are valid. Listing, refreshing,
    // rescheduling and settling must each refuse with the permission error.
    for (const auto& action : QList<std::function<void()>>{
             [&] { dettes.listerPaiements(b.detteId, 1, 1); }, [&] { dettes.actualiserRetards(1, 1); },
             [&] { dettes.modifierEcheance(QDateTime::currentDateTime(), b.detteId, 1, 1, QString()); },
             [&] { regler(b.detteId, 1); }})
        EXPECT_THROW(action(), PermissionRefuseeException);
}

TEST_F(DettesFournisseursTest, ThePaymentAggregateItsKeysAndTheLocalMode) {
    const Bon b = bon(1000, 400);
    // The debt's reference is needed below, as the payload identifies the account by it and not by
    // its local id.
    const DetteFournisseur d = dette(b.detteId);
    // Counted after the bill, whose own events must not be mixed with the single one expected from
    // the settlement.
    const qint64 outbox = compter(QStringLiteral("sync_outbox"));
    // The mode is in lower case and the note has spaces around it, so the payload also shows that
    // both are normalised before being written.
    regler(b.detteId, 250.5, QStringLiteral("cheque"), QStringLiteral("REG-F-2025-000001-3f9a1c2e"),
           " reçu ");
    const auto ligne = db().firstRow(QStringLiteral(
        "SELECT * FROM sync_sale_aggregates WHERE aggregateSyncId = 'REG-F-2025-000001-3f9a1c2e'"));
    ASSERT_TRUE(ligne.has_value());
    EXPECT_EQ(ligne->value("aggregateType").toString(), QStringLiteral("payableAggregate"));
    // The payload is compared as text, so key order, number format and the accented letter all
    // count. The settlement's reference serves both as the aggregate's identifier and as the
    // payment's.
    EXPECT_EQ(ligne->value("payload").toString(),
              QStringLiteral(
                  "{\"schema\":\"ZELVAN_PAYABLE_AGGREGATE\",\"version\":1,\"aggregateSyncId\":\"REG-F-2025-"
                  "000001-3f9a1c2e\",\"action\":\"payment\",\"accountSyncId\":\"%1\",\"paymentSyncId\":"
                  "\"REG-F-2025-000001-3f9a1c2e\",\"paymentAmount\":250.5,\"paymentMode\":\"CHEQUE\","
                  "\"paymentDate\":\"2025-03-01T09:30:00.000\",\"observation\":\"reçu\"}")
                  .arg(d.reference));
    // An event id on the aggregate ties it to the outbox, which must have grown by exactly one
    // row.
    EXPECT_FALSE(ligne->value("eventId").isNull());
    EXPECT_EQ(compter(QStringLiteral("sync_outbox")), outbox + 1);

    // A device that does not synchronise keeps the aggregate without an event.
    definirMode(QStringLiteral("local"));
    // A new reference is needed here, and 10 fits within the 349.5 still due after 400 and 250.5.
    regler(b.detteId, 10, QStringLiteral("CHEQUE"), QStringLiteral("R-local"));
    const auto local = db().firstRow(
        QStringLiteral("SELECT eventId FROM sync_sale_aggregates WHERE aggregateSyncId = 'R-local'"));
    ASSERT_TRUE(local.has_value());
    EXPECT_TRUE(local->value("eventId").isNull());
    // Still one more than at the start: the local settlement stored its aggregate but queued
    // nothing.
    EXPECT_EQ(compter(QStringLiteral("sync_outbox")), outbox + 1);
}

} // namespace

namespace {

TEST_F(DettesFournisseursTest, ADirectPurchaseOnCreditOpensTheDebtOfItsTotal) {
    // This purchase service is given the debt service as its last argument, which lets a purchase
    // on credit open a debt.
    AchatService achatsAvecDettes{base.helper(), contexte,        securite, securite,     lots,    mouvements,
                                  caisse,        journalAgregats, outbox,   journalAudit, horloge, &dettes};
    // Buys one line in the given mode. The line built from 4 and 250 is worth 500, as the amounts
    // checked below show. The clock moves before each purchase so that no two share a time.
    const auto acheterAvec = [&](const QString& mode, std::optional<qint64> fournisseur) {
        horloge.avancer(1000);
        return achatsAvecDettes.enregistrerAchatAvecDetails(fournisseur, QStringLiteral("nom de la page"),
                                                            {ligneAchat(produitA, 4, 250)}, mode);
    };
    // Taken before the purchase, to show later that buying on credit takes nothing out of the
    // till.
    const qint64 sorties = compter(QStringLiteral("mouvements_caisse"));
    // The mode is given as a label with an accent and a space, and must still be understood as
    // credit.
    const AchatGroupe achat = acheterAvec(QStringLiteral("à crédit"), fournisseurId);
    const auto ligne = *db().firstRow(
        QStringLiteral("SELECT montantDecaisse, resteAPayer FROM achats_groupes WHERE id = ?"), {*achat.id});
    // Nothing is paid out and the whole 500 remains to pay; the debt opened below must carry that
    // same amount.
    EXPECT_EQ(ligne.value("montantDecaisse").toDouble(), 0);
    EXPECT_EQ(ligne.value("resteAPayer").toDouble(), 500);
    // The debt is found through the purchase it points to, which also proves the link was stored.
    const auto detteId = db().scalar(
        QStringLiteral("SELECT id FROM dettes_fournisseurs WHERE achatGroupeId = ?"), {*achat.id});
    ASSERT_TRUE(detteId.has_value());
    const DetteFournisseur d = dette(detteId->toLongLong());
    EXPECT_EQ(d.statut, QStringLiteral("OUVERTE"));
    EXPECT_EQ(d.montantInitial, 500);
    EXPECT_EQ(d.resteDu, 500);
    EXPECT_EQ(d.achatReference, achat.reference);
    // The stored supplier, not the page's text.
    EXPECT_EQ(d.fournisseurNom, QStringLiteral("Grossiste Awa"));
    EXPECT_EQ(compter(QStringLiteral("mouvements_caisse")), sorties);
    // The condition travels inside the table name, which compter pastes into its query. Exactly
    // one aggregate must bear the debt's reference.
    EXPECT_EQ(compter(QStringLiteral("sync_sale_aggregates WHERE aggregateSyncId = '") + d.reference + "'"),
              1);

    // Both refusals are measured against this state: one purchase and its debt, already recorded.
    const QString avant = etatReglements();
    const qint64 achatsAvant = compter(QStringLiteral("achats_groupes"));
    // Credit needs a stored supplier; the typed name alone is not enough to open a debt.
    EXPECT_EQ(test::messageErreur([&] { acheterAvec(QStringLiteral("CREDIT"), std::nullopt); }),
              AchatService::messageFournisseurCredit());
    // A supplier is given this time, so the refusal is due to the mixed mode alone.
    EXPECT_EQ(test::messageErreur([&] { acheterAvec(QStringLiteral("MIXTE"), fournisseurId); }),
              AchatService::messageCreditOuMixte());
    EXPECT_EQ(etatReglements(), avant);
    // The purchases table is not part of the text snapshot, so it is counted separately.
    EXPECT_EQ(compter(QStringLiteral("achats_groupes")), achatsAvant);
}

} // namespace

namespace {

// The list reads its rows by position, the single reads through the map: both must give the
// same record, and a broken row must fail the list as it fails the single read.
TEST_F(DettesFournisseursTest, TheListReadsEveryColumnAsTheSingleReadDoes) {
    // An initial payment, a settlement and a due date fill the optional dates, so the comparison
    // does not merely match one empty value with another.
    const Bon b = bon(1000, 400);
    horloge.avancer(1000);
    regler(b.detteId, 100);
    dettes.modifierEcheance(QDateTime(QDate(2025, 4, 2), QTime(0, 0), Qt::LocalTime), b.detteId, 1, 1,
                            QString());
    const QList<DetteFournisseur> liste = dettes.listerDettes(1, 1);
    ASSERT_EQ(liste.size(), 1);
    const DetteFournisseur seule = dette(b.detteId);
    EXPECT_EQ(liste.at(0).id, seule.id);
    // Comparing whole maps covers every key toMap writes, so two columns swapped in the list's
    // positional read would show up here.
    EXPECT_EQ(liste.at(0).toMap(), seule.toMap());
    EXPECT_TRUE(liste.at(0).dateEcheance.has_value());
    EXPECT_TRUE(liste.at(0).dateDernierPaiement.has_value());
    // 1000 less the 400 paid at validation and the 100 settled above.
    EXPECT_DOUBLE_EQ(liste.at(0).resteDu, 500);

    // Only the creation date is spoiled; the rest of the row stays valid, so the error can only
    // concern that column.
    db().execute(QStringLiteral("UPDATE dettes_fournisseurs SET createdAt = 'illisible' WHERE id = ?"),
                 {b.detteId});
    // Caught by hand instead of with EXPECT_THROW because the message matters: it has to name the
    // unreadable column.
    try {
        dettes.listerDettes(1, 1);
        // Reached only if the list returned normally, which must fail the test.
        ADD_FAILURE() << "a debt whose creation date cannot be read was listed";
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Date manquante ou illisible : createdAt"));
    }
}

} // namespace
