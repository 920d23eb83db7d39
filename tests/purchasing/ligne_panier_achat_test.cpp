/*
 * Checks that purchase cart lines keep quantity, prices and lot data consistent from creer()
 * through copyWith(), then that purchase and supplier records can be read from table rows.
 * Quantities are stored doubled, so a half unit stays a whole number. A refused value shows up as
 * a FormatError, which erreur() turns into a code to compare.
 */
#include "core/format_error.h"
#include "purchasing/achat_groupe.h"
#include "purchasing/fournisseur.h"
#include "purchasing/ligne_panier_achat.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace zelvan;

namespace {

Produit produit(double prixVente = 1000) {
    Produit p;
    p.id = 1;
    p.nom = QStringLiteral("Riz");
    p.prixVente = prixVente;
    return p;
}

// Returns the code of the refusal, or an empty string when action throws nothing, so a refusal
// that no longer happens fails the comparison. Other exception types pass through.
QString erreur(const std::function<void()>& action) {
    try {
        action();
    } catch (const FormatError& e) {
        return e.message();
    }
    return QString();
}

} // namespace

TEST(LignePanierAchat, QuantityComesInHalfUnits) {
    // 2.5 units are held as 5 halves; 2.3 would be 4.6 halves, which is refused.
    EXPECT_EQ(LignePanierAchat::creer(produit(), 2.5, 100).quantiteX2.valeurX2, 5);
    EXPECT_EQ(LignePanierAchat::creer(produit(), 0.0, 100).quantiteX2.valeurX2, 0);
    EXPECT_EQ(erreur([] { LignePanierAchat::creer(produit(), 2.3, 100); }),
              QStringLiteral("QUANTITE_NON_MULTIPLE_DE_DEMI_UNITE"));
    // Without a quantity in units, the count of halves in the options is taken as is: 7 stands for
    // 3.5 units.
    LignePanierAchat::Options o;
    o.quantiteX2 = QuantiteX2(7);
    EXPECT_EQ(LignePanierAchat::creer(produit(), std::nullopt, 100, o).quantiteX2.valeurX2, 7);
}

TEST(LignePanierAchat, SubtotalAndMargin) {
    LignePanierAchat::Options o;
    o.quantiteX2 = QuantiteX2(3);
    // 3 halves are 1.5 units, and 1.5 × 1000 makes 1500.
    EXPECT_DOUBLE_EQ(LignePanierAchat::creer(produit(), std::nullopt, 1000, o).sousTotal(), 1500);
    EXPECT_EQ(erreur([&] { LignePanierAchat::creer(produit(), std::nullopt, -1, o).sousTotal(); }),
              QStringLiteral("PRIX_ACHAT_INVALIDE"));
    // The percentage is relative to the purchase price: (1000 - 800) / 800 is 25 %. A purchase
    // price of 0 gives no percentage, as it would be the divisor.
    EXPECT_DOUBLE_EQ(*LignePanierAchat::creer(produit(1000), 1.0, 800).pourcentageMarge(), 25);
    EXPECT_FALSE(LignePanierAchat::creer(produit(1000), 1.0, 0).pourcentageMarge());
    EXPECT_TRUE(LignePanierAchat::creer(produit(1000), 1.0, 1000).margeNonPositive());
    EXPECT_FALSE(LignePanierAchat::creer(produit(1000), 1.0, 999).margeNonPositive());
    EXPECT_FALSE(prixPanierAchatValide(std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(prixPanierAchatValide(0));
}

TEST(LignePanierAchat, CopyWithChangesOnlyWhatItIsGiven) {
    LignePanierAchat::Options o;
    o.numeroLot = QStringLiteral("L-1");
    o.datePeremptionLot = QDate(2026, 9, 1);
    o.dateFabricationLot = QDate(2026, 1, 1);
    const LignePanierAchat l = LignePanierAchat::creer(produit(1000), 1.0, 500, o);
    EXPECT_FALSE(l.prixVenteModifie);

    LignePanierAchat::Modifications quantite;
    quantite.quantite = 3;
    const LignePanierAchat trois = l.copyWith(quantite);
    EXPECT_EQ(trois.quantiteX2.valeurX2, 6);
    EXPECT_EQ(trois.numeroLot, QStringLiteral("L-1"));
    EXPECT_EQ(trois.datePeremptionLot, QDate(2026, 9, 1));

    LignePanierAchat::Modifications effacer;
    // Clearing wins over a new date given in the same change, and leaves the manufacture date
    // alone.
    effacer.effacerDatePeremption = true;
    effacer.datePeremptionLot = QDate(2027, 1, 1);
    const LignePanierAchat sansPeremption = l.copyWith(effacer);
    EXPECT_FALSE(sansPeremption.datePeremptionLot);
    EXPECT_EQ(sansPeremption.dateFabricationLot, QDate(2026, 1, 1));

    // Only a sale price other than the product's marks the line as rewriting it.
    struct Cas {
        double prixVente;
        bool modifie;
    };
    for (const Cas c : {Cas{1000, false}, Cas{800, true}, Cas{1200, true}}) {
        LignePanierAchat::Modifications m;
        m.prixVente = c.prixVente;
        EXPECT_EQ(l.copyWith(m).prixVenteModifie, c.modifie) << c.prixVente;
        LignePanierAchat::Options creation;
        creation.prixVente = c.prixVente;
        EXPECT_EQ(LignePanierAchat::creer(produit(1000), 1.0, 500, creation).prixVenteModifie, c.modifie)
            << c.prixVente;
    }
    // The mark is worked out against the product's price, not the line's previous one, so 1000,
    // 900, then 1000 again ends unmarked.
    LignePanierAchat::Modifications retour;
    retour.prixVente = 1000;
    LignePanierAchat::Modifications change;
    change.prixVente = 900;
    EXPECT_FALSE(l.copyWith(change).copyWith(retour).prixVenteModifie);
}

TEST(RecordsAchat, ReadRowsAsTheTablesHoldThem) {
    // A null text column reads as an empty string, and a missing status does not count as
    // cancelled.
    const AchatGroupe a = AchatGroupe::fromMap({{QStringLiteral("reference"), QVariant()},
                                                {QStringLiteral("nombreArticles"), 2.5},
                                                {QStringLiteral("statut"), QStringLiteral("ANNULE")}});
    EXPECT_EQ(a.reference, QString());
    EXPECT_DOUBLE_EQ(a.nombreArticles, 2.5);
    EXPECT_TRUE(a.estAnnule());
    EXPECT_FALSE(AchatGroupe::fromMap({}).estAnnule());

    const Fournisseur f =
        Fournisseur::fromMap({{QStringLiteral("id"), 3}, {QStringLiteral("nom"), QVariant()}});
    EXPECT_EQ(f.nom, QString());
    EXPECT_EQ(f.dateCreation, QString());
    EXPECT_FALSE(f.telephone);
    EXPECT_EQ(f.toMap().keys().size(), 10);
    EXPECT_TRUE(f.toMap().value(QStringLiteral("telephone")).isNull());
    // An id that is not a number throws instead of being read as 0.
    EXPECT_ANY_THROW(Fournisseur::fromMap({{QStringLiteral("id"), QStringLiteral("trois")}}));
}
