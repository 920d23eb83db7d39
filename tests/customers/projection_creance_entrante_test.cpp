// Receivable events pulled from the principal device, and "Garder serveur" on a refused local
// payment, on a database file: a credit sale of 10 000 made on another device, its receivable,
// then payments and a cancellation with the server's figures.

#include "core/zelvan_exception.h"
#include "customers/projection_creance_entrante.h"
#include "support/horloge_fixe.h"
#include "support/test_database.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// SetUp stores only what a receivable depends on, its customer and its credit sale. Each test then
// brings in the receivable itself, by an event or by a direct insert.
class ProjectionCreanceTest : public zelvan::test::ModeleDatabaseTest {
protected:
    void SetUp() override {
        db().execute(QStringLiteral("INSERT INTO clients (nom, syncId, entrepriseId, etablissementId) VALUES "
                                    "('Awa', 'client-awa', 1, 1)"));
        // The reference VTE-B-1 is the link: the creation event names its sale by it in
        // originReference, not by a local id.
        db().execute(QStringLiteral(
            "INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, nombreArticles, "
            "modePaiement, reference, statut, entrepriseId, etablissementId) VALUES ('2026-03-05T10:00:00', "
            "10000, 6000, 4000, 1, 'CREDIT', 'VTE-B-1', 'VALIDE', 1, 1)"));
    }
    DatabaseConnection& db() { return base.db(); }
    // Fields common to all the events here. The account id is the value that compte() looks up as
    // the receivable's reference, so a test that targets another account must overwrite it.
    static QJsonObject agregat(const QString& id, const QString& action) {
        return {{"schema", "ZELVAN_RECEIVABLE_AGGREGATE"},
                {"version", 1},
                {"aggregateSyncId", id},
                {"action", action},
                {"accountSyncId", "CRE-B-1"}};
    }
    static QJsonObject paiement(const QString& id, double montant, double paye, const QString& statut) {
        // The payment's id serves as the aggregate id too, so sending the same payment twice
        // repeats the same event identity.
        QJsonObject a = agregat(id, "payment");
        a["paymentSyncId"] = id;
        a["paymentAmount"] = montant;
        a["paymentMode"] = "ESPECES";
        a["paymentDate"] = "2026-03-06T09:00:00.000";
        a["serverPaidAfter"] = paye;
        // The balance follows from the 10000 sale: 4000 paid leaves 6000, and 10000 paid leaves 0.
        // The amount of this payment and the running total paid are separate arguments, since they
        // differ from the second payment on.
        a["serverBalanceAfter"] = 10000 - paye;
        a["serverStatusAfter"] = statut;
        return a;
    }
    void appliquer(const QJsonObject& d) {
        SyncRemoteChange c;
        c.entityType = QStringLiteral("receivableAggregate");
        c.entityId = d.value("aggregateSyncId").toString();
        // Every event carries version 1, so the version cannot tell a repeated event from a new
        // one in these tests.
        c.serverVersion = 1;
        c.data = d.toVariantMap();
        // One transaction per event: a refusal thrown inside it leaves this call as an exception,
        // which messageDe() can catch.
        db().transaction([&](DatabaseExecutor& t) { projection.appliquerDansTransaction(t, c, 1, 1, true); });
    }
    // Paid amount, balance and status in one string, so one comparison covers all three. The
    // amounts come back as reals, hence "0.0 10000.0 OUVERTE". Without the receivable the result
    // is an empty string.
    QString compte() {
        return db()
            .scalar(
                QStringLiteral("SELECT montantPaye || ' ' || resteDu || ' ' || statut FROM creances_clients "
                               "WHERE reference = 'CRE-B-1'"))
            .value_or(QVariant())
            .toString();
    }
    // One item per payment: reference, amount, 1 while it is valid or 0 once cancelled, then the
    // reason. A valid payment has an empty reason, so its item ends with a space, which the
    // expected strings keep. A null reason would make the whole item null, and group_concat would
    // skip that payment.
    QString paiements() {
        return db()
            .scalar(QStringLiteral("SELECT group_concat(reference || ' ' || montant || ' ' || "
                                   "(dateAnnulation IS NULL) || ' ' || motifAnnulation, ', ') FROM "
                                   "paiements_creances"))
            .value_or(QVariant())
            .toString();
    }
    // The marker returned when nothing is thrown matches no expected message, so a missing refusal
    // fails the comparison.
    QString messageDe(const std::function<void()>& f) {
        try {
            f();
        } catch (const ZelvanException& e) {
            return e.message();
        }
        return QStringLiteral("<aucune erreur>");
    }

    // Must stay declared before the projection, which is constructed from it: members are
    // initialised in declaration order.
    test::HorlogeFixe horloge{QDateTime(QDate(2026, 3, 7), QTime(8, 30), Qt::UTC)};
    ProjectionCreanceEntrante projection{horloge};
};

TEST_F(ProjectionCreanceTest, AReceivableItsPaymentsAndACancellationTakeTheServersFiguresOnce) {
    QJsonObject creation = agregat("CRE-B-1-create", "create");
    creation["originReference"] = "VTE-B-1";
    creation["partySyncId"] = "client-awa";
    creation["partyName"] = "Awa";
    creation["initialAmount"] = 10000;
    creation["paidAmount"] = 0;
    creation["balance"] = 10000;
    creation["status"] = "OUVERTE";
    creation["createdAt"] = "2026-03-05T10:00:00.000";
    appliquer(creation);
    // The same creation again must neither fail nor add a second receivable; the count at the end
    // of the test confirms it.
    appliquer(creation);
    EXPECT_EQ(compte(), "0.0 10000.0 OUVERTE");

    appliquer(paiement("PCR-B-1", 4000, 4000, "PARTIELLE"));
    appliquer(paiement("PCR-B-2", 6000, 10000, "SOLDEE"));
    // Counting this repeat would add 6000 to the 10000 already paid and list PCR-B-2 twice.
    appliquer(paiement("PCR-B-2", 6000, 10000, "SOLDEE"));
    EXPECT_EQ(compte(), "10000.0 0.0 SOLDEE");
    EXPECT_EQ(paiements(), "PCR-B-1 4000.0 1 , PCR-B-2 6000.0 1 ");

    // A cancellation is an event with its own id that points at the payment it undoes through
    // compensatesPaymentSyncId. It adds no line to the payments: PCR-B-2 stays listed, marked
    // cancelled with the observation as its reason. The account goes from 10000 paid back to 4000,
    // with 6000 due.
    QJsonObject annulation = agregat("PCR-B-2-annulation", "paymentCancellation");
    annulation["paymentSyncId"] = "PCR-B-2-annulation";
    annulation["paymentAmount"] = 6000;
    annulation["paymentDate"] = "2026-03-07T09:00:00.000";
    annulation["compensatesPaymentSyncId"] = "PCR-B-2";
    annulation["observation"] = "Chèque rejeté";
    annulation["serverPaidAfter"] = 4000;
    annulation["serverBalanceAfter"] = 6000;
    annulation["serverStatusAfter"] = "PARTIELLE";
    appliquer(annulation);
    EXPECT_EQ(compte(), "4000.0 6000.0 PARTIELLE");
    EXPECT_EQ(paiements(), "PCR-B-1 4000.0 1 , PCR-B-2 6000.0 0 Chèque rejeté");

    // Refusals write nothing: a cancellation of a payment no longer valid, a payment of an
    // account this device does not hold, a receivable of a sale it does not hold.
    QJsonObject encore = annulation;
    // A new aggregate id makes this a second cancellation of PCR-B-2 rather than a repeat of the
    // first, which would be accepted silently.
    encore["aggregateSyncId"] = "PCR-B-2-annulation-2";
    QJsonObject inconnu = paiement("PCR-X-1", 100, 100, "PARTIELLE");
    inconnu["accountSyncId"] = "CRE-X";
    QJsonObject orpheline = creation;
    // The new aggregate and account ids keep this from passing for the creation already applied,
    // so the unknown sale is what gets it refused.
    orpheline["aggregateSyncId"] = "CRE-X-create";
    orpheline["accountSyncId"] = "CRE-X";
    orpheline["originReference"] = "VTE-X";
    const struct {
        QJsonObject donnees;
        QString message;
    } refus[] = {{encore, "Règlement distant déjà annulé ou introuvable."},
                 {inconnu, "Compte financier distant introuvable."},
                 {orpheline, "Dépendance de l’agrégat financier distant absente."}};
    for (const auto& r : refus)
        EXPECT_EQ(messageDe([&] { appliquer(r.donnees); }), r.message);
    // Still the figures left by the cancellation: the 100 of the unknown account reached no other
    // receivable.
    EXPECT_EQ(compte(), "4000.0 6000.0 PARTIELLE");
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM creances_clients"))->toLongLong(), 1);
}

// This device's own payment that the server refused: "Garder serveur" cancels it with its
// reason and takes its amount off the receivable.
TEST_F(ProjectionCreanceTest, KeepServerCancelsARefusedLocalPaymentAndTakesItOffTheReceivable) {
    // The local state after the payment was taken here: 3000 paid and 7000 due out of 10000. The
    // literal ids 1 for sale and customer rely on SetUp's rows being the first in their tables.
    db().execute(QStringLiteral(
        "INSERT INTO creances_clients (reference, venteGroupeId, clientId, montantInitial, montantPaye, "
        "resteDu, "
        "statut, dateCreation, entrepriseId, etablissementId) VALUES ('CRE-B-1', 1, 1, 10000, 3000, 7000, "
        "'PARTIELLE', '2026-03-05T10:00:00', 1, 1)"));
    db().execute(
        QStringLiteral("INSERT INTO paiements_creances (reference, creanceId, montant, datePaiement, "
                       "modePaiement, entrepriseId, etablissementId) VALUES ('PCR-A-1', 1, 3000, "
                       "'2026-03-06T09:00:00', 'ESPECES', 1, 1)"));
    // The refused payment as it was sent, with the same reference and amount as the stored row.
    const QJsonObject local = paiement("PCR-A-1", 3000, 3000, "PARTIELLE");
    db().transaction([&](DatabaseExecutor& t) {
        projection.garderServeurDansTransaction(t, "PCR-A-1", local.toVariantMap(), std::nullopt, 1, 1);
    });
    // Taking off the 3000 gives 3000 - 3000 = 0 paid and 7000 + 3000 = 10000 due, so the status
    // returns from PARTIELLE to OUVERTE.
    EXPECT_EQ(compte(), "0.0 10000.0 OUVERTE");
    EXPECT_EQ(paiements(), "PCR-A-1 3000.0 0 Règlement provisoire refusé par le serveur");
    // The cancellation is dated by the one clock.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT dateAnnulation FROM paiements_creances"))->toString(),
              QStringLiteral("2026-03-07T08:30:00.000Z"));
}

} // namespace
