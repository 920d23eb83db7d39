/*
 * Checks withdrawals of stock from a lot, recorded as a destruction or an expiry. One accepted
 * call lowers the lot and its product and writes a loss, a stock movement, a sync aggregate, an
 * outbox entry and an audit entry, and the tests compare these rows with one another. A call that
 * is refused or fails midway must leave the stock and those tables as they were. The mapping of
 * the loss record is tested without a database, and the listing is tested for its filter, order
 * and permission.
 */
#include "lots_fixture.h"

#include "core/database_connection.h"
#include "core/permission_refusee_exception.h"
#include "stock/perte_stock_exception.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using namespace zelvan;

namespace {

class PerteStockTest : public zelvan::test::LotsFixture {
protected:
    // Turns a refusal into its message so that cases can be compared in a table. An accepted
    // withdrawal gives an empty string, which matches none of the expected messages. Other
    // exception types, such as the permission one, pass through and need EXPECT_THROW.
    QString refus(qint64 lotId, double quantite, const QString& motif = QStringLiteral("Casse")) {
        try {
            pertes.enregistrerRetrait(lotId, quantite, TypePerteStock::destruction, motif, {}, {});
        } catch (const PerteStockException& e) {
            return e.message();
        }
        return {};
    }
    SqlRow produitLigne(qint64 id) {
        return ligne(QStringLiteral("SELECT stock, stockX2, syncId FROM produits WHERE id = ?"), {id});
    }
    // Nothing of a refused withdrawal may stay behind.
    void verifierRienEcrit() {
        // Counts whole tables, so it is meaningful just in a test where no withdrawal has
        // succeeded yet. Products and lots are left out because the tests fill them beforehand;
        // their values are checked separately.
        for (const char* table :
             {"pertes_stock", "mouvements_stock", "stock_adjustments_sync", "sync_outbox", "journal_audit"}) {
            EXPECT_EQ(compter(QString::fromLatin1(table)), 0) << table;
        }
    }
};

} // namespace

// Needs no fixture, since the record is built from a map and written back to one.
TEST(PerteStockRecord, ReadsRowsWithTheirFallbacksAndWritesFifteenKeys) {
    // The product id arrives as the decimal 4.0 and must be read as 4. Missing optional fields
    // take defaults: destruction as the type, 0 as the quantity, and local midnight on 1 January
    // 1970 as the date. A missing product id has no default and throws.
    const PerteStock vide =
        PerteStock::fromMap({{QStringLiteral("produitId"), 4.0}, {QStringLiteral("lotId"), 7}});
    EXPECT_FALSE(vide.id.has_value());
    EXPECT_FALSE(vide.mouvementId.has_value());
    EXPECT_EQ(vide.type, TypePerteStock::destruction);
    EXPECT_EQ(vide.produitId, 4);
    EXPECT_EQ(vide.reference, QString());
    EXPECT_EQ(vide.quantite, 0.0);
    EXPECT_EQ(vide.dateCreation, QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime));
    EXPECT_ANY_THROW(PerteStock::fromMap({{QStringLiteral("lotId"), 7}}));

    const PerteStock lue =
        PerteStock::fromMap({{QStringLiteral("id"), 3},
                             {QStringLiteral("produitId"), 4},
                             {QStringLiteral("lotId"), 7},
                             {QStringLiteral("type"), QStringLiteral("peremption")},
                             {QStringLiteral("quantite"), 2},
                             {QStringLiteral("mouvementId"), 9},
                             {QStringLiteral("dateCreation"), QStringLiteral("2026-12-15T10:00:00.000")}});
    EXPECT_EQ(lue.type, TypePerteStock::peremption);
    EXPECT_EQ(lue.mouvementId, 9);
    // The exact number of keys is checked so that a field added to or dropped from the map is
    // noticed here.
    const QVariantMap map = lue.toMap();
    EXPECT_EQ(map.size(), 15);
    EXPECT_EQ(map.value(QStringLiteral("type")).toString(), QStringLiteral("peremption"));
    EXPECT_EQ(map.value(QStringLiteral("dateCreation")).toString(),
              QStringLiteral("2026-12-15T10:00:00.000"));
    EXPECT_TRUE(vide.toMap().value(QStringLiteral("id")).isNull());
    // An empty optional passed to copyWith means "keep the present value": the movement id becomes
    // 11 while the id stays 3.
    EXPECT_EQ(lue.copyWith(std::nullopt, 11).mouvementId, 11);
    EXPECT_EQ(lue.copyWith(std::nullopt, 11).id, 3);

    // The comparison is case-sensitive. "Peremption" with a capital is not recognised and falls
    // back to destruction, as an empty text does.
    for (const auto& [texte, type] : {std::pair{QStringLiteral("peremption"), TypePerteStock::peremption},
                                      std::pair{QStringLiteral("destruction"), TypePerteStock::destruction},
                                      std::pair{QStringLiteral("Peremption"), TypePerteStock::destruction},
                                      std::pair{QString(), TypePerteStock::destruction}}) {
        EXPECT_EQ(typePerteStockDepuisValeur(texte), type) << texte.toStdString();
    }
}

// Follows one withdrawal through each row it writes. The lot and the product both start at 2.5 and
// lose 2, leaving 0.5. The X2 columns hold the same amounts doubled, so that halves stay whole
// numbers: 5 before, 4 withdrawn, 1 left. At a unit cost of 1500 the loss is worth 2 × 1500 =
// 3000.
TEST_F(PerteStockTest, WithdrawalLowersLotAndProductAndRecordsEverythingOnce) {
    modeHybride();
    const qint64 p = produit(QStringLiteral("Yaourt"), 2.5, true, 500, 5);
    const qint64 l = lot(p, QStringLiteral("Y1"), 2.5, 30, QStringLiteral("2026-12-01T08:00:00.000"), 1500);

    // The reason and the note are padded with spaces on purpose; the stored values checked below
    // must be trimmed.
    const PerteStock perte = pertes.enregistrerRetrait(
        l, 2, TypePerteStock::destruction, QStringLiteral("  Casse  "), QStringLiteral(" photo 12 "), {});

    // The prefix follows the type of loss: DES for a destruction, and PER for an expiry as the
    // next test shows. Sixteen digits come after it.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^DES-\\d{16}$")).match(perte.reference).hasMatch())
        << perte.reference.toStdString();
    EXPECT_TRUE(perte.id.has_value());
    EXPECT_TRUE(perte.mouvementId.has_value());
    const SqlRow produitApres = produitLigne(p);
    EXPECT_DOUBLE_EQ(produitApres.value(QStringLiteral("stock")).toDouble(), 0.5);
    EXPECT_EQ(produitApres.value(QStringLiteral("stockX2")).toLongLong(), 1);
    const SqlRow lotApres = ligne(QStringLiteral("SELECT * FROM lots WHERE id = ?"), {l});
    EXPECT_DOUBLE_EQ(lotApres.value(QStringLiteral("quantiteDisponible")).toDouble(), 0.5);
    EXPECT_EQ(lotApres.value(QStringLiteral("quantiteDisponibleX2")).toLongLong(), 1);
    // The lot stays active because 0.5 is still available; it is marked exhausted when it reaches
    // 0.
    EXPECT_EQ(lotApres.value(QStringLiteral("statut")).toString(), QStringLiteral("actif"));

    // Queries without a WHERE are enough for the loss, the aggregate and the audit entry, since
    // this test makes a single withdrawal.
    const SqlRow ligneP = ligne(QStringLiteral("SELECT * FROM pertes_stock"));
    EXPECT_EQ(ligneP.value(QStringLiteral("reference")).toString(), perte.reference);
    EXPECT_DOUBLE_EQ(ligneP.value(QStringLiteral("valeurPerte")).toDouble(), 3000);
    EXPECT_DOUBLE_EQ(ligneP.value(QStringLiteral("coutUnitaire")).toDouble(), 1500);
    EXPECT_EQ(ligneP.value(QStringLiteral("motif")).toString(), QStringLiteral("Casse"));
    EXPECT_EQ(ligneP.value(QStringLiteral("observation")).toString(), QStringLiteral("photo 12"));
    EXPECT_EQ(ligneP.value(QStringLiteral("utilisateur")).toString(), QStringLiteral("Awa Test"));
    EXPECT_EQ(ligneP.value(QStringLiteral("mouvementId")).toLongLong(), *perte.mouvementId);
    EXPECT_EQ(ligneP.value(QStringLiteral("entrepriseId")).toLongLong(), 1);

    // The loss and its movement point at each other: the loss stores the movement's id, and the
    // movement stores the loss's id as its source. Both ids must therefore be known before the
    // transaction ends.
    const SqlRow m =
        ligne(QStringLiteral("SELECT * FROM mouvements_stock WHERE id = ?"), {*perte.mouvementId});
    EXPECT_EQ(m.value(QStringLiteral("typeMouvement")).toString(), QStringLiteral("destruction"));
    EXPECT_EQ(m.value(QStringLiteral("sens")).toString(), QStringLiteral("sortie"));
    EXPECT_DOUBLE_EQ(m.value(QStringLiteral("stockAvant")).toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(m.value(QStringLiteral("stockApres")).toDouble(), 0.5);
    EXPECT_EQ(m.value(QStringLiteral("quantiteX2")).toLongLong(), 4);
    EXPECT_EQ(m.value(QStringLiteral("stockAvantX2")).toLongLong(), 5);
    EXPECT_EQ(m.value(QStringLiteral("stockApresX2")).toLongLong(), 1);
    EXPECT_EQ(m.value(QStringLiteral("sourceType")).toString(), QStringLiteral("perte_stock"));
    EXPECT_EQ(m.value(QStringLiteral("sourceId")).toLongLong(), *perte.id);
    // The movement's note is assembled from the lot number, the unit cost, the value of the loss
    // and the typed note, joined by a middle dot. The amounts keep one decimal even when they are
    // whole.
    EXPECT_EQ(m.value(QStringLiteral("observation")).toString(),
              QStringLiteral("Lot Y1 · Coût unitaire : 1500.0 · Valeur de la perte : 3000.0 · photo 12"));
    EXPECT_EQ(m.value(QStringLiteral("utilisateur")).toString(), QStringLiteral("Awa Test"));

    const SqlRow agregat = ligne(QStringLiteral("SELECT * FROM stock_adjustments_sync"));
    EXPECT_EQ(agregat.value(QStringLiteral("action")).toString(), QStringLiteral("loss"));
    // The aggregate stores a signed change, so a withdrawal of 2 becomes -2, whereas the movement
    // expresses the direction in its own column.
    EXPECT_DOUBLE_EQ(agregat.value(QStringLiteral("variation")).toDouble(), -2);
    EXPECT_EQ(agregat.value(QStringLiteral("lotId")).toLongLong(), l);
    const QJsonObject payload =
        QJsonDocument::fromJson(agregat.value(QStringLiteral("payload")).toString().toUtf8()).object();
    // The payload is compared by its number of keys as well as by values, so a key added or
    // removed fails the test. It carries the stock before the withdrawal, 2.5, next to the lot
    // quantity after it, 0.5.
    EXPECT_EQ(payload.size(), 17);
    EXPECT_EQ(payload.value(QStringLiteral("lossType")).toString(), QStringLiteral("destruction"));
    EXPECT_EQ(payload.value(QStringLiteral("referenceStock")).toDouble(), 2.5);
    EXPECT_EQ(payload.value(QStringLiteral("serverLotQuantityAfter")).toDouble(), 0.5);
    EXPECT_EQ(payload.value(QStringLiteral("user")).toString(), QStringLiteral("Awa Test"));
    EXPECT_EQ(payload.value(QStringLiteral("observation")).toString(), QStringLiteral("photo 12"));
    EXPECT_TRUE(payload.value(QStringLiteral("aggregateSyncId"))
                    .toString()
                    .startsWith(QStringLiteral("stock-loss-")));
    EXPECT_EQ(compter(QStringLiteral("sync_outbox")), 1);

    const SqlRow audit = ligne(QStringLiteral("SELECT * FROM journal_audit"));
    EXPECT_EQ(audit.value(QStringLiteral("action")).toString(), QStringLiteral("creation"));
    EXPECT_EQ(audit.value(QStringLiteral("module")).toString(), QStringLiteral("pertes"));
    EXPECT_EQ(audit.value(QStringLiteral("entiteType")).toString(), QStringLiteral("perte_stock"));
    EXPECT_EQ(audit.value(QStringLiteral("description")).toString(), QStringLiteral("Destruction du lot Y1"));
}

// The last argument of the withdrawal is a name typed by hand. It is trimmed and kept in the note
// behind "Déclaré par", while the user recorded in the loss, the movement and the payload stays
// the one who is connected.
TEST_F(PerteStockTest, TypedNameIsANoteAndNeverTheUser) {
    const qint64 p = produit(QStringLiteral("Yaourt"), 3);
    const qint64 l = lot(p, QStringLiteral("Y1"), 3, -2);
    modeHybride();
    // The note argument is empty here, so the typed name becomes the whole note of the loss. In
    // the movement the same text comes last, after the lot details.
    const PerteStock perte = pertes.enregistrerRetrait(
        l, 1, TypePerteStock::peremption, QStringLiteral("Périmé"), {}, QStringLiteral("  Le Directeur  "));
    EXPECT_EQ(perte.utilisateur, QStringLiteral("Awa Test"));
    EXPECT_EQ(perte.observation, QStringLiteral("Déclaré par : Le Directeur"));
    EXPECT_TRUE(perte.reference.startsWith(QStringLiteral("PER-")));
    const SqlRow m =
        ligne(QStringLiteral("SELECT typeMouvement, utilisateur, observation FROM mouvements_stock"));
    EXPECT_EQ(m.value(QStringLiteral("typeMouvement")).toString(), QStringLiteral("peremption"));
    EXPECT_EQ(m.value(QStringLiteral("utilisateur")).toString(), QStringLiteral("Awa Test"));
    EXPECT_TRUE(m.value(QStringLiteral("observation"))
                    .toString()
                    .endsWith(QStringLiteral(" · Déclaré par : Le Directeur")));
    const QJsonObject payload =
        QJsonDocument::fromJson(ligne(QStringLiteral("SELECT payload FROM stock_adjustments_sync"))
                                    .value(QStringLiteral("payload"))
                                    .toString()
                                    .toUtf8())
            .object();
    EXPECT_EQ(payload.value(QStringLiteral("user")).toString(), QStringLiteral("Awa Test"));
    const QJsonObject nouvelles =
        QJsonDocument::fromJson(ligne(QStringLiteral("SELECT nouvellesValeurs FROM journal_audit"))
                                    .value(QStringLiteral("nouvellesValeurs"))
                                    .toString()
                                    .toUtf8())
            .object();
    // The audit entry identifies the user by id, which a typed name cannot influence.
    EXPECT_EQ(nouvelles.value(QStringLiteral("utilisateurId")).toInteger(), utilisateurId);
    EXPECT_EQ(nouvelles.value(QStringLiteral("type")).toString(), QStringLiteral("peremption"));
}

TEST_F(PerteStockTest, RefusalsBeforeAndInsideTheTransactionLeaveNothing) {
    const qint64 p = produit(QStringLiteral("Yaourt"), 2.5, true, 500, 5);
    const qint64 l = lot(p, QStringLiteral("Y1"), 2.5, 30);
    // This product has a stock of 1 but a lot of 4, so withdrawing 2 is within the lot and is
    // refused by the product check alone.
    const qint64 petit = produit(QStringLiteral("Miel"), 1);
    const qint64 lotPetit = lot(petit, QStringLiteral("M1"), 4, 30);
    // Both the product and its lot are created in establishment 2. The refusal has to read exactly
    // like the one for a lot that does not exist.
    const qint64 ailleurs =
        lot(produit(QStringLiteral("Eau"), 5, true, 500, std::nullopt, 2), QStringLiteral("E1"), 5, 30,
            QStringLiteral("2026-12-01T08:00:00.000"), 100, 2);
    struct Cas {
        const char* nom;
        qint64 lot;
        double quantite;
        QString motif;
        QString message;
    };
    // One message covers zero, negative, fractional and not-a-number quantities. A withdrawal of
    // 1.5 is refused although the lot holds 2.5: a lot may contain a half, but withdrawals are
    // made in whole units.
    const QString entier =
        QStringLiteral("La quantité retirée doit être un nombre entier strictement positif.");
    // An id of 0 is refused as invalid, whereas 9999 is a possible id that finds nothing, hence
    // the two messages. Asking for 3 from a lot of 2.5 is refused with the available quantity
    // written with two decimals.
    const Cas cas[] = {
        {"lot id", 0, 1, QStringLiteral("Casse"), QStringLiteral("Lot invalide.")},
        {"zero", l, 0, QStringLiteral("Casse"), entier},
        {"negative", l, -1, QStringLiteral("Casse"), entier},
        {"half", l, 1.5, QStringLiteral("Casse"), entier},
        {"not a number", l, std::nan(""), QStringLiteral("Casse"), entier},
        {"blank reason", l, 1, QStringLiteral("   "), QStringLiteral("Le motif est obligatoire.")},
        {"above the lot", l, 3, QStringLiteral("Casse"),
         QStringLiteral("Quantité insuffisante dans le lot Y1. Disponible : 2.50.")},
        {"product below the lot", lotPetit, 2, QStringLiteral("Casse"),
         QStringLiteral("Le stock global de Miel est insuffisant.")},
        {"other establishment", ailleurs, 1, QStringLiteral("Casse"),
         QStringLiteral("Lot ou produit introuvable.")},
        {"unknown lot", 9999, 1, QStringLiteral("Casse"), QStringLiteral("Lot ou produit introuvable.")},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(refus(c.lot, c.quantite, c.motif), c.message);
    }
    verifierRienEcrit();
    EXPECT_DOUBLE_EQ(quantiteLot(l), 2.5);

    // This comes last because it replaces the connected user's permissions. Being allowed to view
    // losses is not enough to record one, and this refusal has its own exception type, which
    // refus() would not catch.
    connecter({QStringLiteral("pertes.voir")});
    EXPECT_THROW(
        pertes.enregistrerRetrait(l, 1, TypePerteStock::destruction, QStringLiteral("Casse"), {}, {}),
        PermissionRefuseeException);
}

TEST_F(PerteStockTest, GuardedUpdatesStopWhenAnotherWriterChangedTheRowsAndRollEverythingBack) {
    const qint64 p = produit(QStringLiteral("Yaourt"), 10);
    const qint64 l = lot(p, QStringLiteral("Y1"), 5, 30);
    // Without sync ids, the withdrawal has to assign them before it changes quantities. That gives
    // the first trigger an update to react to, and gives the rollback one more change to undo.
    base.db().execute(QStringLiteral("UPDATE produits SET syncId = NULL WHERE id = ?"), {p});
    base.db().execute(QStringLiteral("UPDATE lots SET syncId = NULL WHERE id = ?"), {l});
    struct Cas {
        const char* nom;
        QString declencheur;
        QString message;
    };
    // Each trigger plays another writer that changes a row between the read and the update.
    const Cas cas[] = {
        {"lot",
         QStringLiteral("CREATE TEMP TRIGGER autre AFTER UPDATE OF syncId ON lots BEGIN "
                        "UPDATE lots SET quantiteDisponible = quantiteDisponible - 1 WHERE id = NEW.id; END"),
         QStringLiteral("La quantité du lot a changé. Recommencez l’opération.")},
        {"product",
         QStringLiteral("CREATE TEMP TRIGGER autre AFTER UPDATE OF quantiteDisponible ON lots BEGIN "
                        "UPDATE produits SET stock = stock - 1, stockX2 = 18 WHERE id = NEW.produitId; END"),
         QStringLiteral("Le stock du produit a changé. Recommencez l’opération.")},
        {"any other failure",
         QStringLiteral("CREATE TEMP TRIGGER autre BEFORE INSERT ON stock_adjustments_sync BEGIN "
                        "SELECT RAISE(ABORT, 'disk full'); END"),
         QStringLiteral("Échec de l’opération. Aucun stock n’a été modifié.")},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        base.db().execute(c.declencheur);
        EXPECT_EQ(refus(l, 2), c.message);
        // All three triggers share one name, so each has to be dropped before the next can be
        // created. It would otherwise also disturb the following case.
        base.db().execute(QStringLiteral("DROP TRIGGER autre"));
        // The triggers' own changes belong to the withdrawal's transaction, so the rollback undoes
        // them too: the lot is back at 5, not 4, and the product at 10, not 9.
        EXPECT_DOUBLE_EQ(quantiteLot(l), 5);
        const SqlRow produitApres = produitLigne(p);
        EXPECT_DOUBLE_EQ(produitApres.value(QStringLiteral("stock")).toDouble(), 10);
        EXPECT_TRUE(produitApres.value(QStringLiteral("syncId")).isNull())
            << "the new sync id is rolled back too";
        verifierRienEcrit();
    }
}

TEST_F(PerteStockTest, ProductWithoutHalfUnitTwinIsReadFromItsDecimalStock) {
    // No doubled stock is given for this product, so the withdrawal has to start from the decimal
    // value: 4 less 1 leaves 3, and the doubled column is filled with 6.
    const qint64 p = produit(QStringLiteral("Yaourt"), 4);
    const qint64 l = lot(p, QStringLiteral("Y1"), 4, 30);
    pertes.enregistrerRetrait(l, 1, TypePerteStock::destruction, QStringLiteral("Casse"), {}, {});
    const SqlRow apres = produitLigne(p);
    EXPECT_EQ(apres.value(QStringLiteral("stockX2")).toLongLong(), 6);
    EXPECT_DOUBLE_EQ(apres.value(QStringLiteral("stock")).toDouble(), 3);
    // The whole lot next: it ends exhausted.
    pertes.enregistrerRetrait(l, 3, TypePerteStock::destruction, QStringLiteral("Casse"), {}, {});
    // Withdrawing the remaining 3 brings the lot to exactly 0, which changes its status.
    EXPECT_EQ(statutLot(l), QStringLiteral("epuise"));
    EXPECT_DOUBLE_EQ(quantiteLot(l), 0);
}

TEST_F(PerteStockTest, ListingFiltersByTypeNewestFirstAndRequiresItsPermission) {
    const qint64 p = produit(QStringLiteral("Yaourt"), 10);
    const qint64 l = lot(p, QStringLiteral("Y1"), 10, 30);
    // The expiry is recorded between two destructions, so the type filter has to skip a row in the
    // middle and still keep the order of the others.
    const PerteStock premiere =
        pertes.enregistrerRetrait(l, 1, TypePerteStock::destruction, QStringLiteral("a"), {}, {});
    const PerteStock deuxieme =
        pertes.enregistrerRetrait(l, 1, TypePerteStock::peremption, QStringLiteral("b"), {}, {});
    const PerteStock troisieme =
        pertes.enregistrerRetrait(l, 1, TypePerteStock::destruction, QStringLiteral("c"), {}, {});
    // Same time for all: the id decides.
    base.db().execute(QStringLiteral("UPDATE pertes_stock SET dateCreation = '2026-12-15T10:00:00.000'"));
    // Reduces a listing to its ids. Comparing lists checks the order as well as the content; an
    // unsaved loss would appear as 0.
    const auto ids = [](const QList<PerteStock>& liste) {
        QList<qint64> r;
        for (const auto& x : liste)
            r << x.id.value_or(0);
        return r;
    };
    EXPECT_EQ(ids(pertes.recupererPertes()), (QList<qint64>{*troisieme.id, *deuxieme.id, *premiere.id}));
    EXPECT_EQ(ids(pertes.recupererPertes(TypePerteStock::destruction)),
              (QList<qint64>{*troisieme.id, *premiere.id}));
    // The opposite of the earlier permission check: being allowed to record losses does not allow
    // listing them.
    connecter({QStringLiteral("pertes.creer")});
    EXPECT_THROW(pertes.recupererPertes(), PermissionRefuseeException);
}
