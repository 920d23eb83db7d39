/*
 * Checks that a scan applied to a draft inventory can be undone or corrected without losing what
 * the row held before. Each test builds a draft in the database, loads its lines into a
 * BrouillonScanInventaire, then compares three things: the mutation returned, the object's own
 * copy of the line, and the stored row. The mutation is the link between the steps, since
 * annulerScan needs the one appliquerScan returned. setLignes comes before the scan, so that the
 * object starts from the rows already stored.
 */
#include "inventaire_fixture.h"
#include "inventory/brouillon_scan_inventaire.h"
#include "inventory/inventaire_exception.h"

#include <gtest/gtest.h>

using namespace zelvan;
using namespace zelvan::test;

namespace {

class BrouillonScanTest : public InventaireTest {};

// What the draft's row holds after one scan and its undo.
struct CasAnnulation {
    // Becomes the suffix of the generated test's name, so it must be unique in the suite and hold
    // only characters GoogleTest accepts there.
    const char* nom;
    bool ligneExiste;
    // Empty means no count was recorded, which is not the same as a count of 0.
    std::optional<double> compte;
    QString apresScan;       // stockPhysique/stockPhysiqueX2
    QString apresAnnulation; // the same, or "absent"
};

class AnnulationScanBrouillon : public BrouillonScanTest,
                                public ::testing::WithParamInterface<CasAnnulation> {
protected:
    // Reads the row straight from the table, so the expectation does not lean on the object under
    // test. A count of 4 gives "4/8"; a missing row gives "absent".
    QString rangee(qint64 inventaireId, qint64 produitId) {
        const SqlRow r = ligne(QStringLiteral("SELECT stockPhysique, stockPhysiqueX2 FROM details_inventaire "
                                              "WHERE inventaireId = ? AND produitId = ?"),
                               {inventaireId, produitId});
        if (r.isEmpty()) {
            return QStringLiteral("absent");
        }
        // NULL is spelled out because QVariant::toString would turn it into an empty string,
        // hiding an uncounted line in the comparison.
        const auto texte = [](const QVariant& v) {
            return v.isNull() ? QStringLiteral("NULL") : v.toString();
        };
        return texte(r.value(QStringLiteral("stockPhysique"))) + QLatin1Char('/') +
               texte(r.value(QStringLiteral("stockPhysiqueX2")));
    }
};

TEST_P(AnnulationScanBrouillon, UndoPutsTheRowBackAsItWas) {
    const CasAnnulation& cas = GetParam();
    const qint64 beurre = produit(QStringLiteral("Beurre"), 4);
    // An absent line and a line without a count both have an empty compte; only ligneExiste tells
    // them apart.
    const qint64 id = cas.ligneExiste ? brouillon({{beurre, cas.compte}}) : brouillon({});
    BrouillonScanInventaire brouillonScan(service, id);
    brouillonScan.setLignes(service.recupererDetails(id));

    const MutationInventaireScan m = brouillonScan.appliquerScan(lu(beurre));
    EXPECT_EQ(m.ligneCreee, !cas.ligneExiste);
    EXPECT_EQ(m.etaitCompte, cas.compte.has_value());
    EXPECT_EQ(rangee(id, beurre), cas.apresScan);
    ASSERT_EQ(brouillonScan.lignes().size(), 1);
    EXPECT_EQ(brouillonScan.lignes().first().stockPhysique, m.quantiteApres);
    // The gap is taken against the product's stock of 4: a first scan gives 1 - 4 = -3, and the
    // scan after a count of 3 gives 4 - 4 = 0.
    EXPECT_EQ(brouillonScan.lignes().first().ecart, m.quantiteApres - 4);

    brouillonScan.annulerScan(m);
    EXPECT_EQ(rangee(id, beurre), cas.apresAnnulation);
    // The copy in memory must follow the database, or the next scan would start from a line that
    // has been undone.
    const auto copie = brouillonScan.retrouverLigne(beurre);
    if (cas.apresAnnulation == QStringLiteral("absent")) {
        EXPECT_FALSE(copie.has_value());
    } else {
        ASSERT_TRUE(copie.has_value());
        EXPECT_EQ(copie->stockPhysique, cas.compte);
    }
}

INSTANTIATE_TEST_SUITE_P(Brouillon, AnnulationScanBrouillon,
                         ::testing::Values(
                             // Not written back as 0: an uncounted line keeps its stock at the closing.
                             CasAnnulation{"UncountedLineBecomesUncountedAgain", true, std::nullopt, "1/2",
                                           "NULL/NULL"},
                             CasAnnulation{"CreatedLineIsDeleted", false, std::nullopt, "1/2", "absent"},
                             CasAnnulation{"CountedLineGetsItsCountBack", true, 3.0, "4/8", "3/6"}),
                         [](const auto& info) { return std::string(info.param.nom); });

TEST_F(BrouillonScanTest, UndoOfAnUncountedLineRefusesACountWrittenSince) {
    const qint64 beurre = produit(QStringLiteral("Beurre"), 4);
    const qint64 id = brouillon({{beurre, std::nullopt}});
    BrouillonScanInventaire brouillonScan(service, id);
    brouillonScan.setLignes(service.recupererDetails(id));
    const MutationInventaireScan m = brouillonScan.appliquerScan(lu(beurre));
    // The service writes 5 behind the draft object's back, so the row no longer holds the 1 left
    // by the scan. Undoing must throw rather than wipe out that newer count.
    service.modifierComptage(ligneDe(id, beurre), 5);
    EXPECT_THROW(brouillonScan.annulerScan(m), InventaireException);
    EXPECT_EQ(valeur(QStringLiteral("SELECT stockPhysique FROM details_inventaire WHERE id = ?"),
                     {ligneDe(id, beurre)}),
              QVariant(5.0));
}

TEST_F(BrouillonScanTest, CorrectionKeepsTheObservationAndNeedsAnActiveProduct) {
    const qint64 beurre = produit(QStringLiteral("Beurre"), 4);
    const qint64 id = brouillon({{beurre, 2.0}});
    BrouillonScanInventaire brouillonScan(service, id);
    brouillonScan.setLignes(service.recupererDetails(id));
    // The active products have not been given yet, so the same correction that succeeds below is
    // refused here.
    EXPECT_THROW(brouillonScan.corrigerScan(beurre, 6, QStringLiteral("casse")), StateError);

    brouillonScan.setProduitsActifs({lu(beurre)});
    const MutationInventaireScan m = brouillonScan.corrigerScan(beurre, 6, QStringLiteral("casse"));
    // A correction replaces the count, 2 becoming 6, where a scan adds to it.
    EXPECT_EQ(m.quantiteAvant, 2);
    EXPECT_EQ(m.quantiteApres, 6);
    EXPECT_FALSE(m.ligneCreee);
    const SqlRow r =
        ligne(QStringLiteral("SELECT stockPhysique, observation FROM details_inventaire WHERE id = ?"),
              {ligneDe(id, beurre)});
    EXPECT_EQ(r.value(QStringLiteral("stockPhysique")).toDouble(), 6);
    EXPECT_EQ(r.value(QStringLiteral("observation")).toString(), QStringLiteral("casse"));
}

} // namespace
