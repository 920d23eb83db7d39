/*
 * Tests the path from a purchase, a receipt or a single product to label lines, and from there to
 * a starting configuration. Rows are written through the shared data helper under a session
 * holding every right the flow asks, then read back through the flow service. The tests cover
 * proposed quantities, the choice of a product's code, what is left out or refused, the rights
 * asked, and the linking of a new code. Several change rows by SQL between two calls to bring
 * about states such as an inactive product.
 */
#include "catalogue/code_produit_exception.h"
#include "catalogue/impression_etiquette_depuis_flux_service.h"
#include "catalogue/ligne_etiquette_depuis_document.h"
#include "catalogue/parametres_scanner.h"
#include "catalogue/parametres_scanner_service.h"
#include "catalogue/services_etiquettes.h"
#include "core/permission_refusee_exception.h"
#include "etiquettes_flux_fixture.h"

#include <gtest/gtest.h>

using namespace zelvan;
using namespace zelvan::test;

namespace {

class EtiquettesFluxTest : public ::testing::Test {
protected:
    EtiquettesFluxTest() : racine(services.racine()), donnees(racine) {
        // Signing in comes before loading the context, and both before any test body, because the
        // data helper writes codes and receipts as the signed-in user.
        donnees.connecter(droitsEtiquettes());
        racine.core().contexte().charger();
    }
    ~EtiquettesFluxTest() override { racine.securite().session().setValue(std::nullopt); }

    ImpressionEtiquetteDepuisFluxService& flux() { return racine.etiquettes().flux(); }
    // Carries nothing but the id. A name, an active state or a code seen in a result has therefore
    // been read from the database and not copied from the argument.
    Produit produitLu(qint64 id) {
        Produit p;
        p.id = id;
        return p;
    }
    // Turns a refusal into its message so that it can be compared as text. If f succeeds, the
    // fixed text returned matches no expected message and the test fails; an exception that is not
    // a ZelvanException passes through to the test framework.
    static std::string messageDe(const std::function<void()>& f) {
        try {
            f();
        } catch (const ZelvanException& e) {
            return e.message().toStdString();
        }
        return "(no failure)";
    }

    // The order matters: racine is taken from services, and donnees keeps a reference to racine.
    ServicesDeTest services;
    ApplicationServices& racine;
    DonneesEtiquettes donnees;
};

} // namespace

TEST_F(EtiquettesFluxTest, ProposedQuantitiesFollowTheDocumentQuantity) {
    struct Cas {
        double quantite;
        int attendu;
    };
    // A whole quantity from 1 to 10000 is proposed as it is, and anything else becomes 1. It is
    // neither rounded nor clamped: 2.5 gives 1, and 15000 gives 1, not 10000. Infinity and NaN are
    // included because converting them to int would be undefined.
    for (const Cas c : {Cas{12, 12}, Cas{2.5, 1}, Cas{0, 1}, Cas{-3, 1}, Cas{15000, 1}, Cas{10000, 10000},
                        Cas{1, 1}, Cas{std::numeric_limits<double>::infinity(), 1},
                        Cas{std::numeric_limits<double>::quiet_NaN(), 1}}) {
        EXPECT_EQ(ImpressionEtiquetteDepuisFluxService::proposerQuantite(c.quantite), c.attendu)
            << c.quantite;
    }
}

TEST_F(EtiquettesFluxTest, APurchaseGivesOneLinePerPositiveLineWithItsChosenCode) {
    const qint64 riz = donnees.produit(QStringLiteral("Riz"));
    const qint64 huile = donnees.produit(QStringLiteral("Huile"));
    const qint64 sucre = donnees.produit(QStringLiteral("Sucre"));
    const qint64 sel = donnees.produit(QStringLiteral("Sel"));
    const qint64 ailleurs = donnees.produit(QStringLiteral("Ailleurs"), true, 2);
    donnees.code(riz, QStringLiteral("4006381333931"), QStringLiteral("EAN13"), true);
    // Two active codes, neither principal: the newest wins.
    donnees.code(huile, QStringLiteral("HUILE-ANCIEN"), QStringLiteral("AUTRE"));
    // Sets the first code's date well back, so that the choice between the two rests on the
    // creation date and not on two moments too close to tell apart.
    donnees.db().execute(QStringLiteral("UPDATE codes_produits SET dateCreation = '2026-01-01T08:00:00.000' "
                                        "WHERE code = 'HUILE-ANCIEN'"));
    donnees.code(huile, QStringLiteral("HUILE-NOUVEAU"), QStringLiteral("AUTRE"));
    // Clears the mark on both codes, whatever linking them set, since a principal code would
    // otherwise decide the choice.
    donnees.db().execute(QStringLiteral("UPDATE codes_produits SET estPrincipal = 0 WHERE produitId = ?"),
                         {huile});
    // Only inactive codes: no code at all.
    donnees.code(sucre, QStringLiteral("SUCRE-1"), QStringLiteral("AUTRE"), true);
    donnees.db().execute(QStringLiteral("UPDATE codes_produits SET actif = 0 WHERE produitId = ?"), {sucre});

    const qint64 achat = donnees.achat();
    // Five lines, each with its own reason: a whole quantity, a fraction, one above the limit, a
    // zero and a product of establishment 2. The last two must disappear from the result.
    donnees.ligneAchat(achat, riz, 12);
    donnees.ligneAchat(achat, huile, 2.5);
    donnees.ligneAchat(achat, sucre, 15000);
    donnees.ligneAchat(achat, sel, 0);
    donnees.ligneAchat(achat, ailleurs, 4);

    const QList<LigneEtiquetteDepuisDocument> lignes = flux().preparerDepuisAchat(achat);
    // Asserted before the list is indexed: a shorter list would make lignes[2] an invalid access.
    ASSERT_EQ(lignes.size(), 3);
    EXPECT_EQ(lignes[0].produit().nom, QStringLiteral("Riz"));
    EXPECT_EQ(lignes[0].code(), QStringLiteral("4006381333931"));
    EXPECT_EQ(lignes[0].typeCode(), QStringLiteral("EAN13"));
    EXPECT_EQ(lignes[0].quantiteProposee(), 12);
    EXPECT_TRUE(lignes[0].selectionne());
    EXPECT_TRUE(lignes[0].motif().isEmpty());
    EXPECT_EQ(lignes[1].code(), QStringLiteral("HUILE-NOUVEAU"));
    // The document's own quantity is kept beside the proposed one, so 2.5 is still known although
    // a single label is proposed.
    EXPECT_DOUBLE_EQ(lignes[1].quantiteSource(), 2.5);
    EXPECT_EQ(lignes[1].quantiteProposee(), 1);
    // A product without an active code stays in the list, unselected and with a reason, instead of
    // being dropped like the zero line. Turning it into a printable line is what fails, as the
    // last check shows.
    EXPECT_FALSE(lignes[2].code().has_value());
    EXPECT_FALSE(lignes[2].selectionne());
    EXPECT_FALSE(lignes[2].codeDisponible());
    EXPECT_EQ(lignes[2].motif(), QStringLiteral("Aucun code actif"));
    EXPECT_EQ(lignes[2].quantiteProposee(), 1);
    EXPECT_EQ(messageDe([&] { lignes[2].versLigne(); }), "Sucre ne possède aucun code actif.");
}

TEST_F(EtiquettesFluxTest, LabelLinesHoldTheirQuantityBetweenOneAndTenThousand) {
    const qint64 riz = donnees.produit(QStringLiteral("Riz"));
    donnees.code(riz, QStringLiteral("RIZ-1"), QStringLiteral("AUTRE"), true);
    const LigneEtiquetteDepuisDocument ligne = flux().preparerLigneDocument(produitLu(riz), 3);
    const std::string horsBornes = "La quantité d’étiquettes doit être comprise entre 1 et 10 000.";
    // Both sides of the range are tried just outside it, 0 and 10001, and the upper limit itself
    // is accepted. Unlike the proposal, which falls back to 1, an explicit quantity out of range
    // is refused.
    EXPECT_EQ(messageDe([&] { ligne.versLigne(0); }), horsBornes);
    EXPECT_EQ(messageDe([&] { ligne.versLigne(10001); }), horsBornes);
    EXPECT_EQ(ligne.versLigne(10000).quantite, 10000);
    // Without an argument the proposed quantity is used, here the 3 given when the line was
    // prepared.
    EXPECT_EQ(ligne.versLigne().quantite, 3);
    const LigneEtiquetteProduit l = ligne.versLigne(7);
    EXPECT_EQ(l.code, QStringLiteral("RIZ-1"));
    EXPECT_EQ(l.typeCode, QStringLiteral("AUTRE"));
    EXPECT_EQ(l.produit.nom, QStringLiteral("Riz"));
    // copyWith returns another line with the selection changed; the code stays the same.
    EXPECT_FALSE(ligne.copyWith(false).selectionne());
    EXPECT_EQ(ligne.copyWith(false).code(), ligne.code());
}

TEST_F(EtiquettesFluxTest, RefusalsNameWhatIsMissing) {
    const qint64 inactif = donnees.produit(QStringLiteral("Vieux stock"), false);
    const qint64 ailleurs = donnees.produit(QStringLiteral("Ailleurs"), true, 2);
    const qint64 achatAilleurs = donnees.achat(2);
    // The false keeps this receipt a draft, so it exists in the database but must be reported as
    // not found among the validated ones.
    const qint64 brouillon = donnees.reception(
        {DonneesEtiquettes::ligneReception(donnees.produit(QStringLiteral("B")), 3)}, false);
    struct Cas {
        const char* nom;
        std::function<void()> appel;
        std::string message;
    };
    // A document or product of another establishment gives the same message as one that does not
    // exist, so the text does not tell the two apart. The lambdas hold the ids by reference, which
    // is fine as they run before this test returns.
    const QList<Cas> cas{
        {"purchase of another establishment", [&] { flux().preparerDepuisAchat(achatAilleurs); },
         "Achat introuvable."},
        {"unknown purchase", [&] { flux().preparerDepuisAchat(987654); }, "Achat introuvable."},
        {"receipt not validated", [&] { flux().preparerDepuisReception(brouillon); },
         "Réception validée introuvable."},
        {"unknown receipt", [&] { flux().preparerDepuisReception(987654); },
         "Réception validée introuvable."},
        {"product without id", [&] { flux().preparerLigneDocument(Produit{}, 1); }, "Produit introuvable"},
        {"product of another establishment", [&] { flux().preparerLigneDocument(produitLu(ailleurs), 1); },
         "Produit introuvable"},
        {"inactive product", [&] { flux().preparerLigneDocument(produitLu(inactif), 1); },
         "Le produit Vieux stock est inactif."},
        {"no line to configure", [&] { flux().preparerConfiguration({}); }, "Aucune ligne imprimable."},
        {"code for a product without id", [&] { flux().associerCode("X1", Produit{}, "MANUEL", "AUTRE"); },
         "Produit introuvable"},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(messageDe(c.appel), c.message) << c.nom;
}

TEST_F(EtiquettesFluxTest, AReceiptDropsProductsOutOfTheContextAndStopsOnAnInactiveOne) {
    const qint64 riz = donnees.produit(QStringLiteral("Riz"));
    const qint64 parti = donnees.produit(QStringLiteral("Parti"));
    donnees.code(riz, QStringLiteral("RIZ-1"), QStringLiteral("AUTRE"), true);
    // Both products must belong to the active establishment while the receipt is created and
    // validated; one is moved away only afterwards.
    const qint64 bon = donnees.reception(
        {DonneesEtiquettes::ligneReception(riz, 6), DonneesEtiquettes::ligneReception(parti, 2)});
    // Moved to another establishment: the active context no longer reads it.
    donnees.db().execute(QStringLiteral("UPDATE produits SET etablissementId = 2 WHERE id = ?"), {parti});
    const QList<LigneEtiquetteDepuisDocument> lignes = flux().preparerDepuisReception(bon);
    // The receipt had two lines. The one whose product has moved is left out without an error,
    // unlike the inactive product below, which stops everything.
    ASSERT_EQ(lignes.size(), 1);
    EXPECT_EQ(lignes[0].produit().nom, QStringLiteral("Riz"));
    EXPECT_EQ(lignes[0].quantiteProposee(), 6);

    // One inactive product fails the whole preparation: no partial list.
    donnees.db().execute(QStringLiteral("UPDATE produits SET actif = 0 WHERE id = ?"), {riz});
    EXPECT_EQ(messageDe([&] { flux().preparerDepuisReception(bon); }), "Le produit Riz est inactif.");
}

TEST_F(EtiquettesFluxTest, EachPreparationChecksItsRightFirst) {
    const qint64 riz = donnees.produit(QStringLiteral("Riz"));
    const qint64 achat = donnees.achat();
    donnees.ligneAchat(achat, riz, 1);
    const qint64 bon = donnees.reception({DonneesEtiquettes::ligneReception(riz, 1)});
    // Filled in field order: product, code, type, quantity. The code "RIZ" is not stored anywhere,
    // as these lines serve only to ask for a configuration.
    const QList<LigneEtiquetteProduit> une{LigneEtiquetteProduit{produitLu(riz), "RIZ", "AUTRE", 1}};
    struct Cas {
        const char* retire;
        std::function<void()> appel;
    };
    // Each case removes one right from the full set, so the refusal can come from that right
    // alone. A call needing two rights appears twice: the receipt asks for printing and for
    // viewing receipts, and generating a code asks for generating and for creating.
    const QList<Cas> cas{
        {"codes_produits.imprimer", [&] { flux().preparerDepuisAchat(achat); }},
        {"codes_produits.imprimer", [&] { flux().preparerDepuisReception(bon); }},
        {"receptions_fournisseurs.voir", [&] { flux().preparerDepuisReception(bon); }},
        {"codes_produits.voir", [&] { flux().preparerLigneDocument(produitLu(riz), 1); }},
        {"codes_produits.imprimer", [&] { flux().preparerConfiguration(une); }},
        {"codes_produits.generer", [&] { flux().genererEtAssocierCodeInterne(produitLu(riz)); }},
        {"codes_produits.creer", [&] { flux().genererEtAssocierCodeInterne(produitLu(riz)); }},
        {"codes_produits.creer", [&] { flux().associerCode("RIZ-2", produitLu(riz), "MANUEL", "AUTRE"); }},
    };
    for (const Cas& c : cas) {
        QStringList droits = droitsEtiquettes();
        droits.removeAll(QString::fromLatin1(c.retire));
        // Same user, fewer rights. The purchase and the receipt were created earlier, while the
        // session still had the rights to do so.
        donnees.connecter(droits);
        EXPECT_THROW(c.appel(), PermissionRefuseeException) << c.retire;
    }
    // Nothing was linked by the refused calls.
    EXPECT_EQ(donnees.db()
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM codes_produits WHERE produitId = ?"), {riz})
                  ->toLongLong(),
              0);
}

TEST_F(EtiquettesFluxTest, TheStartingConfigurationFollowsTheSettingsAndThePriceRight) {
    const qint64 riz = donnees.produit(QStringLiteral("Riz"));
    const QList<LigneEtiquetteProduit> une{LigneEtiquetteProduit{produitLu(riz), "RIZ", "AUTRE", 1}};
    ParametresScannerService& parametres = racine.catalogue().parametresScanner();
    ParametresScanner p = parametres.charger();
    p.supportImpressionParDefaut = SupportImpressionParDefaut::thermique58;
    p.tailleEtiquetteParDefaut = QStringLiteral("40x30");
    // The settings have to be saved before the flow is asked: it reads the stored ones, and the
    // later changes of p in this test are seen only after another save.
    parametres.enregistrer(p);
    ConfigurationEtiquetteProduit c = flux().preparerConfiguration(une);
    EXPECT_EQ(c.format(), QStringLiteral("THERMIQUE_58"));
    EXPECT_EQ(c.taille(), QStringLiteral("40x30"));
    EXPECT_TRUE(c.afficherCommerce());
    EXPECT_TRUE(c.afficherNomProduit());
    EXPECT_TRUE(c.afficherPrix());
    // These three items start switched off and are left for the user to add, while the shop, the
    // name and the price start on.
    EXPECT_FALSE(c.afficherCategorie() || c.afficherUnite() || c.afficherDate());
    EXPECT_EQ(c.positionDepart(), 1);

    p.supportImpressionParDefaut = SupportImpressionParDefaut::thermique80;
    parametres.enregistrer(p);
    EXPECT_EQ(flux().preparerConfiguration(une).format(), QStringLiteral("THERMIQUE_80"));
    // The setting names a kind of paper, and the flow turns it into a format: a4 gives A4_3, and
    // the two thermal rolls give the format of their width.
    p.supportImpressionParDefaut = SupportImpressionParDefaut::a4;
    parametres.enregistrer(p);
    EXPECT_EQ(flux().preparerConfiguration(une).format(), QStringLiteral("A4_3"));

    QStringList sansPrix = droitsEtiquettes();
    sansPrix.removeAll(QStringLiteral("codes_produits.imprimer_prix"));
    donnees.connecter(sansPrix);
    // Lacking the price right does not refuse the configuration here, it only switches the price
    // off. Printing with the price on is what gets refused, as the label action tests show.
    EXPECT_FALSE(flux().preparerConfiguration(une).afficherPrix());
}

TEST_F(EtiquettesFluxTest, LinkingACodeMakesItThePrincipalOneAndRefusesAnotherProductsCode) {
    const qint64 riz = donnees.produit(QStringLiteral("Riz"));
    const qint64 huile = donnees.produit(QStringLiteral("Huile"));
    // This EAN-13 belongs to the oil, which sets up the refusal further down when the rice asks
    // for the same code.
    donnees.code(huile, QStringLiteral("4006381333931"), QStringLiteral("EAN13"), true);

    const CodeProduit interne = flux().genererEtAssocierCodeInterne(produitLu(riz));
    EXPECT_TRUE(interne.estPrincipal);
    EXPECT_EQ(interne.typeCode, QStringLiteral("INTERNE"));
    EXPECT_EQ(interne.source, QStringLiteral("INTERNE"));
    EXPECT_TRUE(interne.code.startsWith(QStringLiteral("ZSP-"))) << interne.code.toStdString();
    // The principal code is also copied into the product row, so the two places must be written
    // together. Checking the column directly catches a link that updates the code table alone.
    EXPECT_EQ(donnees.db()
                  .scalar(QStringLiteral("SELECT codeBarres FROM produits WHERE id = ?"), {riz})
                  ->toString(),
              interne.code);
    // The line is prepared again after the code is linked: the product had none before, and now it
    // comes back selected with the new code.
    const LigneEtiquetteDepuisDocument apres = flux().preparerLigneDocument(produitLu(riz), 2);
    EXPECT_EQ(apres.code(), interne.code);
    EXPECT_TRUE(apres.selectionne());

    EXPECT_THROW(flux().associerCode(QStringLiteral("4006381333931"), produitLu(riz),
                                     QStringLiteral("MANUEL"), QStringLiteral("EAN13")),
                 CodeProduitException);
    // A second code entered by hand takes the place of the generated one as principal. The
    // preparation that follows must return RIZ-MAISON, although the internal code was linked
    // first.
    const CodeProduit saisi = flux().associerCode(QStringLiteral("RIZ-MAISON"), produitLu(riz),
                                                  QStringLiteral("MANUEL"), QStringLiteral("AUTRE"));
    EXPECT_TRUE(saisi.estPrincipal);
    EXPECT_EQ(saisi.source, QStringLiteral("MANUEL"));
    EXPECT_EQ(flux().preparerLigneDocument(produitLu(riz), 1).code(), QStringLiteral("RIZ-MAISON"));
}
