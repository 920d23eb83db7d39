/*
 * Checks how purchase orders (CMD-F) and supplier receipts (BR-F) get their references. The clock
 * is set, documents are created through the fixture or receipt rows are inserted by hand, and the
 * reference the next document gets is compared with a literal. The first test is one long scenario
 * whose steps share the database, the clock and the current supplier, so their order matters. The
 * second makes a creation fail halfway and looks at the number that follows.
 */
#include "documents_achat_fixture.h"
#include "purchase_documents/reference_document_achat.h"

using namespace zelvan;

namespace {

class ReferenceDocumentAchatTest : public test::DocumentsAchatTest {
protected:
    // The clock counts microseconds, hence the factor 1000. The moment is built in local time, so
    // the year changes at local midnight.
    void regler(const QDate& jour, const QTime& heure = QTime(10, 0)) {
        horloge.regler(QDateTime(jour, heure, Qt::LocalTime).toMSecsSinceEpoch() * 1000);
    }
    // The line names no product, only a label, so no article has to exist first.
    QString nouvelleCommande() {
        return commander({ligneCommande(std::nullopt, QStringLiteral("Riz"), 1, 100)}).reference;
    }
    // Each call makes its own product, Riz-1, Riz-2 and so on. Receiving returns only an id, so
    // the reference is read back from the table.
    QString nouvelleReception() {
        const qint64 riz = article(QStringLiteral("Riz-%1").arg(++m_produits), 0, 0, 100);
        const qint64 id = recevoir(std::nullopt, {ligneLibre(riz, QStringLiteral("Riz"), 1, 100)});
        return texte(QStringLiteral("SELECT reference FROM bons_reception_fournisseurs WHERE id = ?"), {id});
    }
    // A row written by hand, as an older program or another road would have left it.
    void receptionEcrite(const QString& reference, qint64 etablissementId = 1) {
        // Inserting straight into the table leaves the numbering unaware of the reference, which
        // the later steps rely on.
        db().rawInsert(
            QStringLiteral("INSERT INTO bons_reception_fournisseurs (entrepriseId, etablissementId, "
                           "reference, fournisseurNomHistorique, dateReception, createdAt, updatedAt) "
                           "VALUES (1, ?, ?, 'X', ?, ?, ?)"),
            {etablissementId, reference, date(), date(), date()});
    }
    int m_produits = 0;
};

// One step of the numbering: what is done, and the reference the next document then gets.
TEST_F(ReferenceDocumentAchatTest, SeriesRunPerEstablishmentPrefixAndYearAndNeverGoBack) {
    struct Etape {
        const char* nom;
        std::function<QString()> faire;
        QString attendue;
    };
    // Filled by the step that creates the second establishment; the lambdas capture it by
    // reference.
    qint64 autre = 0;
    // A copy, because the second establishment's step overwrites fournisseurId and a later step
    // has to put it back.
    const qint64 fournisseurPrincipal = fournisseurId;
    const QList<Etape> etapes{
        {"first order of the year", [&] { return nouvelleCommande(); }, QStringLiteral("CMD-F-2026-000001")},
        {"second order", [&] { return nouvelleCommande(); }, QStringLiteral("CMD-F-2026-000002")},
        {"first receipt: a series of its own", [&] { return nouvelleReception(); },
         QStringLiteral("BR-F-2026-000001")},
        {"31 December, late",
         [&] {
             regler(QDate(2026, 12, 31), QTime(23, 59, 59));
             return nouvelleCommande();
         },
         QStringLiteral("CMD-F-2026-000003")},
        {"1 January starts again",
         [&] {
             regler(QDate(2027, 1, 1), QTime(0, 0, 1));
             return nouvelleCommande();
         },
         QStringLiteral("CMD-F-2027-000001")},
        {"the newest draft deleted: its number stays taken",
         [&] {
             // Takes 000002 and deletes it while still a draft; the next order must be 000003, so
             // the number is not derived from the surviving rows alone.
             const auto derniere = commander({ligneCommande(std::nullopt, QStringLiteral("Sel"), 1, 5)});
             EXPECT_EQ(derniere.reference, QStringLiteral("CMD-F-2027-000002"));
             commandes.supprimerBrouillon(*derniere.id);
             return nouvelleCommande();
         },
         QStringLiteral("CMD-F-2027-000003")},
        {"a second establishment",
         [&] {
             // A supplier belongs to one establishment, so the order placed here needs one of its
             // own.
             autre = etablissement(QStringLiteral("B"));
             connecterDans(autre);
             fournisseurId =
                 fournisseur(QStringLiteral("Grossiste B"), QVariant(), autre, QStringLiteral("s-b"));
             return nouvelleCommande();
         },
         QStringLiteral("CMD-F-2027-000001")},
        {"the 1 000 000th keeps all its digits",
         [&] {
             // Six digits are a minimum width: 999999 + 1 gives seven. The step after this one
             // needs a numeric comparison, since as text 999999 still sorts above 1000000.
             connecterDans(1);
             fournisseurId = fournisseurPrincipal;
             receptionEcrite(QStringLiteral("BR-F-2027-999999"));
             return nouvelleReception();
         },
         QStringLiteral("BR-F-2027-1000000")},
        {"and the one after it", [&] { return nouvelleReception(); }, QStringLiteral("BR-F-2027-1000001")},
        {"a last part that is no number counts as 0",
         [&] {
             // A new year with no receipts yet, so the unreadable row is the only one present: 0 +
             // 1 gives 000001.
             regler(QDate(2028, 2, 1));
             receptionEcrite(QStringLiteral("BR-F-2028-ABC"));
             return nouvelleReception();
         },
         QStringLiteral("BR-F-2028-000001")},
        {"a row written without the counter lifts it",
         [&] {
             // The last number given was 1, but the table now holds 41, so the higher of the two
             // wins and 42 follows.
             receptionEcrite(QStringLiteral("BR-F-2028-000041"));
             return nouvelleReception();
         },
         QStringLiteral("BR-F-2028-000042")},
    };
    // Runs in list order; the trace names the step that failed.
    for (const Etape& e : etapes) {
        SCOPED_TRACE(e.nom);
        EXPECT_EQ(e.faire(), e.attendue);
    }
}

TEST_F(ReferenceDocumentAchatTest, AFailedCreationGivesItsNumberBack) {
    // The number is taken inside the creating transaction: a creation that fails after it
    // leaves the series where it was.
    EXPECT_EQ(nouvelleCommande(), QStringLiteral("CMD-F-2026-000001"));
    // Refuses the order's line, so the creation breaks while its transaction is still open.
    db().execute(QStringLiteral("CREATE TRIGGER refus BEFORE INSERT ON details_commandes_fournisseurs "
                                "BEGIN SELECT RAISE(ABORT, 'refus'); END"));
    EXPECT_ANY_THROW(nouvelleCommande());
    // Must go before the next order, which would be refused as well.
    db().execute(QStringLiteral("DROP TRIGGER refus"));
    EXPECT_EQ(nouvelleCommande(), QStringLiteral("CMD-F-2026-000002"));
}

} // namespace
