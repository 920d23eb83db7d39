/*
 * Runs PaiementElectroniqueService against a test database and judges it by the messages it throws
 * and the rows it leaves behind. Most tests insert their payments straight through SQL, so they
 * can start from any status, then call the service and read the tables back without it. Refunds
 * made through the fixture's helper move the clock first, because a refund's reference is built
 * from the current instant. Refusals are checked twice where it matters: by message, and by the
 * absence of new refunds, payments or audit entries. The last test leaves the service aside and
 * upgrades an old table layout with SchemaProjectSteps.
 */
#include "core/commit_incertain.h"
#include "core/database_helper.h"
#include "core/deja_enregistre_exception.h"
#include "core/enterprise_context_service.h"
#include "core/montant_borne.h"
#include "core/permission_refusee_exception.h"
#include "core/schema_project_steps.h"
#include "core/zelvan_exception.h"
#include "payments/modes_paiement.h"
#include "payments/paiement_electronique_service.h"
#include "payments/statuts_paiement.h"
#include "security/auth_session_notifier.h"
#include "security/journal_audit_service.h"
#include "security/security_context_service.h"
#include "support/horloge_fixe.h"
#include "support/session_de_test.h"
#include "support/test_database.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace zelvan;

namespace {

// A fresh database (enterprise 1, establishment 1), a signed-in account holding every right
// the service asks for, and a clock that the tests move between two refunds.
class PaiementServiceTest : public test::DatabaseTest {
protected:
    // The account goes in before the session is set, because the session carries the id that this
    // insert returns.
    void SetUp() override {
        // Takes the lowest role id in the database. With no role at all, an empty QVariant is
        // passed to the insert instead.
        const QVariant roleId =
            db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1")).value_or(QVariant());
        utilisateurId = db().rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
                "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
                "doitChangerMotDePasse, dateCreation) VALUES ('u-paie', 1, 1, 'Awa Test', 'awa', 'awa', "
                "'h', 's', ?, 1, 0, '2026-03-05T10:00:00.000')"),
            {roleId});
        session.setValue(test::sessionDeTest(1, {1}, {}, utilisateurId));
    }
    DatabaseConnection& db() { return base.db(); }

    // Writes a payment without going through the service, so no right, bound or status rule
    // applies and no audit entry is added. The establishment is a QVariant so that a test can
    // store a row with none. Returns the row id, which refund rows need as their
    // paiementElectroniqueId.
    qint64 paiementDirect(const QString& reference, double montant, const QString& statut,
                          const QVariant& etablissement = 1LL,
                          const QString& venteReference = QStringLiteral("VTE-1")) {
        return db().rawInsert(
            QStringLiteral(
                "INSERT INTO paiements_electroniques (reference, venteReference, modePaiement, montant, "
                "statut, dateCreation, utilisateurNom, entrepriseId, etablissementId) "
                "VALUES (?, ?, 'MTN_MOBILE_MONEY', ?, ?, '2026-03-05T10:00:00.000', 'Awa', 1, ?)"),
            {reference, venteReference, montant, statut, etablissement});
    }
    // Reads the stored status directly, so the service's scope and rights don't affect the answer.
    // The reference must exist, since the result is dereferenced without a check.
    QString statut(const QString& reference) {
        return db()
            .scalar(QStringLiteral("SELECT statut FROM paiements_electroniques WHERE reference = ?"),
                    {reference})
            ->toString();
    }
    qint64 compter(const QString& sql, const QVariantList& arguments = {}) {
        return db().scalar(sql, arguments)->toLongLong();
    }
    // Advances the clock before the call, not after: two refunds of one payment then get different
    // references, and a test can still read horloge afterwards to find the instant that was used.
    // The blanks around the reason are there to be trimmed, as the first refund test checks.
    RemboursementPaiement rembourser(const QString& reference, double montant) {
        horloge.avancer(1);
        return service.rembourserPaiement(reference, montant, QStringLiteral(" retour client "));
    }
    // Turns the outcome into text, so accepted and refused calls can be compared in the same way:
    // a refusal gives its message, a success gives the marker. Only ZelvanException is caught;
    // another exception type escapes and fails the test.
    template <typename Action> QString messageErreur(Action&& action) {
        try {
            action();
        } catch (const ZelvanException& e) {
            return e.message();
        }
        return QStringLiteral("<aucune erreur>");
    }

    qint64 utilisateurId = 0;
    // Members are built in the order they are declared, and the later ones take the earlier ones
    // as arguments: contexte needs session and horloge, journal needs securite and contexte, and
    // service needs nearly all of them. Keep that order when adding a member.
    AuthSessionNotifier session;
    test::AutorisationsDeTest autorisations{
        {QStringLiteral("ventes.voir"), QStringLiteral("ventes.creer"), QStringLiteral("ventes.annuler")}};
    // The instant has 123 milliseconds plus 456 microseconds that QDateTime can't hold, so a loss
    // of precision on the way to the database shows up.
    test::HorlogeFixe horloge{QDateTime(QDate(2026, 3, 5), QTime(10, 0, 0, 123), Qt::LocalTime), 456};
    EnterpriseContextService contexte{base.helper(), session, horloge};
    SecurityContextService securite{session};
    JournalAuditService journal{base.helper(), securite, contexte, horloge};
    PaiementElectroniqueService service{base.helper(), contexte, autorisations, securite, journal, horloge};
};

} // namespace

TEST_F(PaiementServiceTest, RefundsInTwoPartsThenNothingIsLeft) {
    paiementDirect(QStringLiteral("PAY-A"), 10000, StatutsPaiement::reussi);
    // 4000 of 10000 leaves 6000, so the refund is partial. The blanks around the reference check
    // that it is trimmed before the lookup.
    const RemboursementPaiement premier = rembourser(QStringLiteral(" PAY-A "), 4000);
    EXPECT_EQ(premier.type, QStringLiteral("partiel"));
    EXPECT_EQ(statut(QStringLiteral("PAY-A")), StatutsPaiement::partiellementRembourse);
    // The suffix can be compared with horloge because the clock hasn't moved since the refund.
    EXPECT_EQ(premier.reference, QStringLiteral("RMB-PAY-A-%1").arg(horloge.maintenantMicros()));
    EXPECT_EQ(premier.motif, QStringLiteral("retour client"));
    EXPECT_EQ(premier.utilisateurNom, QStringLiteral("Awa Test"));
    // The refund's date is the instant of its reference, to the microsecond.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT dateCreation FROM remboursements_paiements WHERE id = ?"),
                          {*premier.id})
                  ->toString(),
              Horloge::texteLocal(horloge.maintenantMicros()));

    // 4000 + 6000 reaches the full 10000, so this refund is typed "total" although it covers only
    // part of the payment: the type depends on the running sum, not on the single amount.
    const RemboursementPaiement second = rembourser(QStringLiteral("PAY-A"), 6000);
    EXPECT_EQ(second.type, QStringLiteral("total"));
    EXPECT_EQ(statut(QStringLiteral("PAY-A")), StatutsPaiement::rembourse);
    // Even an amount of 1 is refused now, with the message for a fully refunded payment rather
    // than the one about the remaining balance.
    EXPECT_EQ(messageErreur([&] { rembourser(QStringLiteral("PAY-A"), 1); }),
              QStringLiteral("Ce paiement a déjà été totalement remboursé."));
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM remboursements_paiements")), 2);

    // One audit entry per refund, with the reference, the amount and the reason.
    const auto entrees = db().rawQuery(
        QStringLiteral("SELECT nouvellesValeurs FROM journal_audit WHERE module = 'paiements'"));
    // An assertion that stops the test, because first() on an empty list is not allowed.
    ASSERT_EQ(entrees.size(), 2);
    const QString valeurs = entrees.first().value(QStringLiteral("nouvellesValeurs")).toString();
    EXPECT_TRUE(valeurs.contains(QStringLiteral("PAY-A"))) << valeurs.toStdString();
    EXPECT_TRUE(valeurs.contains(QStringLiteral("4000"))) << valeurs.toStdString();
    EXPECT_TRUE(valeurs.contains(QStringLiteral("retour client"))) << valeurs.toStdString();
}

TEST_F(PaiementServiceTest, AMillionthDecidesTotalAndTheExcessShowsTheWholeRemainder) {
    paiementDirect(QStringLiteral("PAY-A"), 10000, StatutsPaiement::reussi);
    paiementDirect(QStringLiteral("PAY-B"), 10000, StatutsPaiement::reussi);
    rembourser(QStringLiteral("PAY-A"), 4000);
    rembourser(QStringLiteral("PAY-B"), 4000);
    // After 4000, the balance is 6000. Asking for 6000.0000005 goes over by 0.0000005, which is
    // accepted and settles the payment as a total refund.
    EXPECT_EQ(rembourser(QStringLiteral("PAY-A"), 6000.0000005).type, QStringLiteral("total"));
    EXPECT_EQ(statut(QStringLiteral("PAY-A")), StatutsPaiement::rembourse);
    // Here the excess is 0.01, which is refused. The message quotes the balance left, 10000 - 4000
    // = 6000, and not the original amount.
    EXPECT_EQ(messageErreur([&] { rembourser(QStringLiteral("PAY-B"), 6000.01); }),
              QStringLiteral("Le montant dépasse le solde remboursable (6000 FCFA)."));
    EXPECT_EQ(statut(QStringLiteral("PAY-B")), StatutsPaiement::partiellementRembourse);
}

TEST_F(PaiementServiceTest, RefusalsOfRefundAndCancellationByStatus) {
    // One row per status, with the answer expected from a refund and from a cancellation. The two
    // columns are independent: a failed payment refuses both, while a partly refunded one still
    // accepts a refund but no cancellation.
    const struct {
        QString statut;
        QString refusRemboursement; // empty: accepted
        QString refusAnnulation;
    } cas[] = {
        {StatutsPaiement::enAttente,
         QStringLiteral("Un paiement en attente doit être annulé, pas remboursé."),
         {}},
        {StatutsPaiement::reussi,
         {},
         QStringLiteral("Ce paiement est déjà réussi. Utilisez la fonction de remboursement.")},
        {StatutsPaiement::echoue, QStringLiteral("Ce paiement ne peut pas être remboursé."),
         QStringLiteral("Seul un paiement en attente peut être annulé.")},
        {StatutsPaiement::annule, QStringLiteral("Un paiement annulé ne peut pas être remboursé."),
         QStringLiteral("Ce paiement est déjà annulé.")},
        {StatutsPaiement::partiellementRembourse,
         {},
         QStringLiteral("Seul un paiement en attente peut être annulé.")},
        {StatutsPaiement::rembourse, QStringLiteral("Ce paiement a déjà été totalement remboursé."),
         QStringLiteral("Ce paiement a déjà été remboursé.")},
    };
    int n = 0;
    for (const auto& c : cas) {
        SCOPED_TRACE(c.statut.toStdString());
        // The counter gives each status its own reference, so no case sees the rows of the one
        // before.
        const QString ref = QStringLiteral("PAY-%1").arg(++n);
        paiementDirect(ref, 1000, c.statut);
        const QString remboursement = messageErreur([&] { rembourser(ref, 100); });
        EXPECT_EQ(remboursement,
                  c.refusRemboursement.isEmpty() ? QStringLiteral("<aucune erreur>") : c.refusRemboursement);
        // The cancellation gets a second payment, because an accepted refund has already changed
        // the status of the first.
        const QString ref2 = ref + QStringLiteral("-b");
        paiementDirect(ref2, 1000, c.statut);
        const QString annulation =
            messageErreur([&] { service.annulerPaiement(ref2, QStringLiteral("erreur de caisse")); });
        EXPECT_EQ(annulation,
                  c.refusAnnulation.isEmpty() ? QStringLiteral("<aucune erreur>") : c.refusAnnulation);
        // Only the pending payment gets here. Its cancellation must store the reason, the
        // signed-in name and a date along with the status; the refused ones must keep the status
        // they had.
        if (c.refusAnnulation.isEmpty()) {
            const auto lu = service.recupererParReference(ref2);
            ASSERT_TRUE(lu);
            EXPECT_EQ(lu->statut, StatutsPaiement::annule);
            EXPECT_EQ(lu->motifAnnulation, QStringLiteral("erreur de caisse"));
            EXPECT_EQ(lu->utilisateurAnnulation, QStringLiteral("Awa Test"));
            EXPECT_TRUE(lu->dateAnnulation);
        } else {
            EXPECT_EQ(statut(ref2), c.statut);
        }
    }
    // Arguments are refused before anything is read.
    const struct {
        // PAY-1 is the pending payment left by the loop above. If its row were read first, a
        // refund would answer with the pending message and the cancellation would have to be
        // judged by status, so the argument messages show which check runs first. The last case
        // has valid arguments and does reach the lookup.
        std::function<void()> action;
        QString message;
    } arguments[] = {
        {[&] { service.rembourserPaiement(QStringLiteral("  "), 10, QStringLiteral("m")); },
         QStringLiteral("La référence du paiement est obligatoire.")},
        {[&] { service.rembourserPaiement(QStringLiteral("PAY-1"), 0, QStringLiteral("m")); },
         QStringLiteral("Le montant du remboursement doit être supérieur à zéro.")},
        {[&] { service.rembourserPaiement(QStringLiteral("PAY-1"), -5, QStringLiteral("m")); },
         QStringLiteral("Le montant du remboursement doit être supérieur à zéro.")},
        {[&] {
             // NaN makes every ordered comparison false, so a guard written as "montant <= 0"
             // would let it through. It has to be refused with the same message as 0 and -5.
             service.rembourserPaiement(QStringLiteral("PAY-1"), std::numeric_limits<double>::quiet_NaN(),
                                        QStringLiteral("m"));
         },
         QStringLiteral("Le montant du remboursement doit être supérieur à zéro.")},
        {[&] { service.rembourserPaiement(QStringLiteral("PAY-1"), 10, QStringLiteral("   ")); },
         QStringLiteral("Le motif du remboursement est obligatoire.")},
        {[&] { service.annulerPaiement(QStringLiteral("PAY-1"), QStringLiteral(" ")); },
         QStringLiteral("Le motif d’annulation est obligatoire.")},
        {[&] { service.rembourserPaiement(QStringLiteral("PAY-INCONNU"), 10, QStringLiteral("m")); },
         QStringLiteral("Paiement introuvable.")},
    };
    for (const auto& a : arguments)
        EXPECT_EQ(messageErreur(a.action), a.message);
}

TEST_F(PaiementServiceTest, AStatusChangedUnderTheGuardUndoesTheNewRefund) {
    // The trigger below fires on the insert of the refund row, inside the service's own operation.
    // The service has read "reussi" by then, and its status update has to notice that the row now
    // says "annule".
    paiementDirect(QStringLiteral("PAY-A"), 10000, StatutsPaiement::reussi);
    // Another till cancels the payment between the read and the guarded update.
    db().execute(QStringLiteral("CREATE TRIGGER autre_caisse AFTER INSERT ON remboursements_paiements BEGIN "
                                "UPDATE paiements_electroniques SET statut = 'annule' WHERE reference = "
                                "NEW.paiementReference; END"));
    // The update must depend on the status that was read. Without that condition the refund would
    // overwrite the other till's cancellation.
    EXPECT_EQ(messageErreur([&] { rembourser(QStringLiteral("PAY-A"), 4000); }),
              QStringLiteral("Le paiement a changé de statut. Actualisez puis réessayez."));
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM remboursements_paiements")), 0);
    // The status is "reussi" again, not "annule": the trigger's change belongs to the same
    // transaction as the refund and is rolled back with it. The audit entry must not survive
    // either.
    EXPECT_EQ(statut(QStringLiteral("PAY-A")), StatutsPaiement::reussi);
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM journal_audit WHERE module = 'paiements'")), 0);
}

TEST_F(PaiementServiceTest, OnlySuccessfulRefundsCount) {
    const qint64 id = paiementDirect(QStringLiteral("PAY-A"), 10000, StatutsPaiement::partiellementRembourse);
    // Three earlier refunds of 9000, 500 and 1000, of which only the last succeeded. The balance
    // is therefore 10000 - 1000 = 9000; counting the failed and pending ones too would give 10500,
    // more than the payment itself.
    for (const auto& [statutRemboursement, montant] :
         {std::pair{QStringLiteral("echoue"), 9000.0}, std::pair{QStringLiteral("en_attente"), 500.0},
          std::pair{QStringLiteral("reussi"), 1000.0}})
        db().execute(
            QStringLiteral("INSERT INTO remboursements_paiements (reference, paiementElectroniqueId, "
                           "paiementReference, montant, type, motif, statut, dateCreation, entrepriseId, "
                           "etablissementId) VALUES (?, ?, 'PAY-A', ?, 'partiel', 'm', ?, "
                           "'2026-03-05T09:00:00.000', 1, 1)"),
            {QStringLiteral("RMB-") + statutRemboursement, id, montant, statutRemboursement});
    EXPECT_EQ(messageErreur([&] { rembourser(QStringLiteral("PAY-A"), 9000.5); }),
              QStringLiteral("Le montant dépasse le solde remboursable (9000 FCFA)."));
    // Exactly the balance: 1000 + 9000 = 10000, so the refund is total.
    EXPECT_EQ(rembourser(QStringLiteral("PAY-A"), 9000).type, QStringLiteral("total"));
}

TEST_F(PaiementServiceTest, RecordingStampsTheContextAndTheSignedInName) {
    PaiementElectronique p;
    p.reference = QStringLiteral("PAY-VTE-9-1");
    p.venteReference = QStringLiteral("VTE-9");
    p.modePaiement = QStringLiteral("ORANGE_MONEY");
    p.montant = 2500;
    p.statut = StatutsPaiement::reussi;
    p.definirDateCreation(horloge.maintenantMicros());
    // Wrong on purpose: the enterprise, the establishment and the name given by the caller must be
    // replaced by those of the current context and session.
    p.entrepriseId = 77;
    p.etablissementId = 88;
    p.utilisateurNom = QStringLiteral("Quelqu’un d’autre");
    const PaiementElectronique ecrit = service.enregistrer(p);
    // The returned copy carries the new row id, which the query below dereferences, so the test
    // stops here without it.
    ASSERT_TRUE(ecrit.id);
    const auto ligne =
        db().firstRow(QStringLiteral("SELECT * FROM paiements_electroniques WHERE id = ?"), {*ecrit.id})
            .value();
    EXPECT_EQ(ligne.value(QStringLiteral("entrepriseId")).toLongLong(), 1);
    EXPECT_EQ(ligne.value(QStringLiteral("etablissementId")).toLongLong(), 1);
    EXPECT_EQ(ligne.value(QStringLiteral("utilisateurNom")).toString(), QStringLiteral("Awa Test"));
    // The test sets no channel, currency or note on p, so these are the defaults that a payment
    // gets.
    EXPECT_EQ(ligne.value(QStringLiteral("canalPaiement")).toString(), QStringLiteral("QR"));
    EXPECT_EQ(ligne.value(QStringLiteral("devise")).toString(), QStringLiteral("FCFA"));
    // Qt treats a null string and an empty one as equal, so this holds whether the column contains
    // NULL or an empty text.
    EXPECT_EQ(ligne.value(QStringLiteral("observation")).toString(), QString());
    // The creation instant keeps its microseconds.
    EXPECT_EQ(ligne.value(QStringLiteral("dateCreation")).toString(),
              Horloge::texteLocal(horloge.maintenantMicros()));
    // The lookup trims the reference, and the payment read back must have its microseconds too:
    // 456, the value given to the fixture's clock, which this test doesn't move.
    const auto relu = service.recupererParReference(QStringLiteral(" PAY-VTE-9-1 "));
    ASSERT_TRUE(relu);
    EXPECT_EQ(relu->microsCreation, 456);
    // A reference already used is an attempt that went through: the stored payment answers.
    try {
        // Recording the same payment again must throw, so that a repeated attempt can't add a
        // second row. The exception carries the payment already stored, and its id is compared
        // with the first one to show that the caller gets the existing row back.
        service.enregistrer(p);
        ADD_FAILURE() << "recorded twice";
    } catch (const PaiementDejaEnregistreException<PaiementElectronique>& deja) {
        EXPECT_EQ(deja.message(), QStringLiteral("Ce paiement est déjà enregistré."));
        EXPECT_EQ(deja.enregistre().id, ecrit.id);
    }
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM paiements_electroniques")), 1);
}

TEST_F(PaiementServiceTest, AmountsOutOfBoundsAndUnknownModesAreRefusedBeforeAnyWrite) {
    paiementDirect(QStringLiteral("PAY-R"), 10000, StatutsPaiement::reussi);
    const double infini = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Builds a payment that is valid except for the amount or mode under test, and returns the
    // call instead of making it, so the loop below can run it under its own checks.
    const auto paiement = [&](double montant, const QString& mode) {
        PaiementElectronique p;
        p.reference = QStringLiteral("PAY-BORNE");
        p.venteReference = QStringLiteral("VTE-9");
        p.modePaiement = mode;
        p.montant = montant;
        p.statut = StatutsPaiement::reussi;
        p.definirDateCreation(horloge.maintenantMicros());
        // Captures p by value, because the returned function outlives this lambda's local
        // variables.
        return [=, this] { service.enregistrer(p); };
    };
    // Calls the service directly, without the fixture's helper, so the clock stays still between
    // these cases.
    const auto remboursement = [&](double montant) {
        return [=, this] {
            service.rembourserPaiement(QStringLiteral("PAY-R"), montant, QStringLiteral("Retour"));
        };
    };
    const QString om = QStringLiteral("ORANGE_MONEY");
    struct Cas {
        const char* nom;
        std::function<void()> action;
        QString message;
    };
    // Two kinds of refusal meet here. CREDIT and MIXTE are known codes that the service doesn't
    // admit, so their message differs from the one for "bitcoin", which is no code at all. For
    // refunds, NaN and -5 get the refund's own message, while 1e300 is positive and fails on the
    // upper bound; it is also far above the 10000 paid, yet the bound answers before the balance
    // does.
    const QList<Cas> cas{
        {"a payment of 1e300", paiement(1e300, om), MontantBorne::messageInvalide()},
        {"a payment of +inf", paiement(infini, om), MontantBorne::messageInvalide()},
        {"a payment of NaN", paiement(nan, om), MontantBorne::messageInvalide()},
        {"a payment of -5", paiement(-5, om), MontantBorne::messageInvalide()},
        {"a payment of 0", paiement(0, om), MontantBorne::messageInvalide()},
        {"a payment in bitcoin", paiement(100, QStringLiteral("bitcoin")), ModesPaiement::messageInconnu()},
        {"a payment on credit", paiement(100, QStringLiteral("CREDIT")), ModesPaiement::messageInadmis()},
        {"a split payment", paiement(100, QStringLiteral("MIXTE")), ModesPaiement::messageInadmis()},
        {"a refund of 1e300", remboursement(1e300), MontantBorne::messageInvalide()},
        {"a refund of NaN", remboursement(nan), PaiementElectroniqueService::messageMontantInvalide()},
        {"a refund of -5", remboursement(-5), PaiementElectroniqueService::messageMontantInvalide()},
    };
    // Counts payments, refunds and audit entries together. Comparing the three with the counts
    // taken before the loop shows that a refusal wrote nothing, not even an audit entry.
    const auto traces = [&] {
        return QList<qint64>{compter(QStringLiteral("SELECT COUNT(*) FROM paiements_electroniques")),
                             compter(QStringLiteral("SELECT COUNT(*) FROM remboursements_paiements")),
                             compter(QStringLiteral("SELECT COUNT(*) FROM journal_audit"))};
    };
    const QList<qint64> avant = traces();
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(messageErreur(c.action), c.message);
        EXPECT_EQ(traces(), avant);
        // The counts can't reveal an update in place, so the status of the refund's target is
        // checked as well.
        EXPECT_EQ(statut(QStringLiteral("PAY-R")), StatutsPaiement::reussi);
    }
}

TEST_F(PaiementServiceTest, RowsOfAnotherScopeOrWithoutEstablishmentStayOut) {
    paiementDirect(QStringLiteral("PAY-ICI"), 1000, StatutsPaiement::reussi);
    // An empty QVariant stores the payment without an establishment. The session works in
    // establishment 1, so this row has to stay out of lists, lookups and refunds alike.
    paiementDirect(QStringLiteral("PAY-SANS"), 1000, StatutsPaiement::reussi, QVariant());
    EXPECT_EQ(service.lister(std::nullopt, QString(), std::nullopt).size(), 1);
    EXPECT_FALSE(service.recupererParReference(QStringLiteral("PAY-SANS")));
    // The refund answers as it does for a reference that doesn't exist.
    EXPECT_EQ(messageErreur([&] { rembourser(QStringLiteral("PAY-SANS"), 10); }),
              QStringLiteral("Paiement introuvable."));
}

TEST_F(PaiementServiceTest, FiltersCompareAsStoredAndSearchTakesWildcardsLiterally) {
    // The references are chosen in pairs. Read as a LIKE pattern, "50%" would also find PAY-500,
    // and "5_0" would also find PAY-5x0 and PAY-500. The backslash row covers the character often
    // used to escape the other two.
    paiementDirect(QStringLiteral("PAY-50%"), 1000, StatutsPaiement::reussi);
    paiementDirect(QStringLiteral("PAY-500"), 1000, StatutsPaiement::reussi);
    paiementDirect(QStringLiteral("PAY-5_0"), 1000, StatutsPaiement::enAttente);
    paiementDirect(QStringLiteral("PAY-5x0"), 1000, StatutsPaiement::reussi);
    paiementDirect(QStringLiteral("PAY-a\\b"), 1000, StatutsPaiement::reussi);
    // Returns the references sorted, so the expectations don't depend on the order in which lister
    // gives rows that share one creation date.
    const auto references = [&](const std::optional<QString>& mode, const QString& texte,
                                const std::optional<QString>& statutFiltre) {
        QStringList r;
        for (const auto& p : service.lister(mode, texte, statutFiltre))
            r << p.reference;
        r.sort();
        return r;
    };
    EXPECT_EQ(references(std::nullopt, QStringLiteral("50%"), std::nullopt),
              QStringList{QStringLiteral("PAY-50%")});
    EXPECT_EQ(references(std::nullopt, QStringLiteral("5_0"), std::nullopt),
              QStringList{QStringLiteral("PAY-5_0")});
    EXPECT_EQ(references(std::nullopt, QStringLiteral("a\\b"), std::nullopt),
              QStringList{QStringLiteral("PAY-a\\b")});
    // The blanks around the text and the status are trimmed. "5" alone finds four of the five
    // payments, and the status then keeps the single pending one.
    EXPECT_EQ(references(std::nullopt, QStringLiteral(" 5"), QStringLiteral(" en_attente ")),
              QStringList{QStringLiteral("PAY-5_0")});
    // The mode filter is compared with the stored code and doesn't go through normaliser, so the
    // lower-case form finds nothing. A blank mode, by contrast, means no filter and returns all
    // five rows.
    EXPECT_EQ(references(QStringLiteral("mtn_mobile_money"), QString(), std::nullopt), QStringList());
    EXPECT_EQ(references(QStringLiteral(" "), QString(), std::nullopt).size(), 5);
}

TEST_F(PaiementServiceTest, EachOperationNeedsItsRight) {
    paiementDirect(QStringLiteral("PAY-A"), 1000, StatutsPaiement::reussi);
    paiementDirect(QStringLiteral("PAY-B"), 1000, StatutsPaiement::enAttente);
    // Only the reference and the amount are filled in, because the call is expected to stop at the
    // missing right.
    PaiementElectronique p;
    p.reference = QStringLiteral("PAY-C");
    p.montant = 10;
    const struct {
        QString droit;
        std::function<void()> action;
    } cas[] = {
        {QStringLiteral("ventes.voir"), [&] { service.lister(std::nullopt, QString(), std::nullopt); }},
        {QStringLiteral("ventes.voir"), [&] { service.listerRemboursements(); }},
        {QStringLiteral("ventes.voir"), [&] { service.recupererParReference(QStringLiteral("PAY-A")); }},
        {QStringLiteral("ventes.creer"), [&] { service.enregistrer(p); }},
        {QStringLiteral("ventes.annuler"), [&] { rembourser(QStringLiteral("PAY-A"), 10); }},
        {QStringLiteral("ventes.annuler"),
         [&] { service.annulerPaiement(QStringLiteral("PAY-B"), QStringLiteral("m")); }},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.droit.toStdString());
        // Withdraws one right at a time while the others stay granted, so a refusal can only come
        // from the right named in the case. It is given back before the next case. EXPECT_THROW
        // lets the loop go on after a failure, so the right is restored in that case too.
        autorisations.retirer(c.droit);
        EXPECT_THROW(c.action(), PermissionRefuseeException);
        autorisations.accorder(c.droit);
    }
    // A refusal must also come before any write: no refund of PAY-A, PAY-B still pending, and no
    // row for PAY-C.
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM remboursements_paiements")), 0);
    EXPECT_EQ(statut(QStringLiteral("PAY-B")), StatutsPaiement::enAttente);
    EXPECT_EQ(
        compter(QStringLiteral("SELECT COUNT(*) FROM paiements_electroniques WHERE reference = 'PAY-C'")), 0);
}

TEST_F(PaiementServiceTest, TheColumnStepAddsWhatAnOldFileLacksOnce) {
    // A file whose table predates the channel, currency and note columns.
    db().execute(QStringLiteral("DROP TABLE remboursements_paiements"));
    // Only this table is rebuilt by hand below, so the schema steps start from a file without a
    // refunds table.
    db().execute(QStringLiteral("DROP TABLE paiements_electroniques"));
    db().execute(QStringLiteral(
        "CREATE TABLE paiements_electroniques (id INTEGER PRIMARY KEY AUTOINCREMENT, reference TEXT NOT NULL "
        "UNIQUE, venteReference TEXT NOT NULL, modePaiement TEXT NOT NULL, montant REAL NOT NULL "
        "CHECK(montant > "
        "0), statut TEXT NOT NULL, dateCreation TEXT NOT NULL, referenceOperateur TEXT, utilisateurNom TEXT "
        "NOT "
        "NULL DEFAULT '', entrepriseId INTEGER NOT NULL, etablissementId INTEGER, dateAnnulation TEXT, "
        "motifAnnulation TEXT NOT NULL DEFAULT '', utilisateurAnnulation TEXT NOT NULL DEFAULT '')"));
    // A row that exists before the upgrade, to check what the added columns contain for old
    // payments.
    db().execute(
        QStringLiteral("INSERT INTO paiements_electroniques (reference, venteReference, modePaiement, "
                       "montant, statut, dateCreation, entrepriseId) VALUES ('PAY-OLD', 'VTE-1', "
                       "'ORANGE_MONEY', 5, 'reussi', '2025-01-01T00:00:00.000', 1)"));
    // Makes sure there is work to do first; otherwise the checks after the steps would pass
    // without proving anything.
    EXPECT_TRUE(SchemaProjectSteps::restentAFaire(db()));
    // SQLite refuses to add a column that already exists, so the second pass fails unless the
    // steps look at the table before altering it.
    for (int passage = 0; passage < 2; ++passage) {
        db().transaction([](DatabaseExecutor& txn) { SchemaProjectSteps::appliquer(txn); });
        EXPECT_FALSE(SchemaProjectSteps::restentAFaire(db()));
    }
    const auto ligne = db().firstRow(QStringLiteral("SELECT canalPaiement, devise, observation FROM "
                                                    "paiements_electroniques WHERE reference = 'PAY-OLD'"))
                           .value();
    // The old payment has to read like a new one: the same channel and currency that a recorded
    // payment gets by default.
    EXPECT_EQ(ligne.value(QStringLiteral("canalPaiement")).toString(), QStringLiteral("QR"));
    EXPECT_EQ(ligne.value(QStringLiteral("devise")).toString(), QStringLiteral("FCFA"));
    EXPECT_EQ(ligne.value(QStringLiteral("observation")).toString(), QString());
    EXPECT_EQ(
        compter(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('paiements_electroniques') WHERE "
                               "name IN ('canalPaiement', 'devise', 'observation')")),
        3);
}
