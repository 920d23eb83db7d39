/*
 * Exercises a supplier order draft through validation, creation, edit, deletion and search, and
 * the rights asked along the way. The tests create orders through the service, then read them back
 * or count rows with plain SQL, so what is stored is judged as well as what a call returns. The
 * fixture's clock and session are shared state: a test moves the clock when order in time matters
 * and signs in again to change establishment or rights. The table on the common supplier of a
 * restocking proposal needs no database. The last test makes the disk fail during a commit and
 * checks what the caller learns.
 */
#include "core/commit_echoue_exception.h"
#include "core/permission_refusee_exception.h"
#include "documents_achat_fixture.h"
#include "purchase_documents/assistant_zelvan_preparation_reapprovisionnement.h"
#include "support/vfs_de_panne.h"

#include <functional>
#include <limits>

using namespace zelvan;

namespace {

using Service = CommandeFournisseurService;

class CommandeFournisseurTest : public test::DocumentsAchatTest {};

TEST_F(CommandeFournisseurTest, DraftChecksRunInOrderBeforeAnyWrite) {
    // Comparisons such as nan < 0 and nan > sum are both false, so a plain range check would let
    // this value through. The cases using it require an explicit refusal.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The total is a separate argument so that a case can give one that disagrees with quantity,
    // price and discount.
    const auto ligne = [](double q, double p, double r, double total,
                          const QString& nom = QStringLiteral("Riz")) {
        CommandeFournisseurLigne l = ligneCommande(1, nom, q, p, r);
        // Overwrites the consistent total that ligneCommande has just computed.
        l.totalLigne = total;
        return l;
    };
    struct Cas {
        const char* nom;
        QList<CommandeFournisseurLigne> lignes;
        double remise;
        QString message; // empty: accepted
    };
    // A refused line is built so that nothing else is wrong with it. With 2 x 500 - 1001 = -1 the
    // total agrees with the arithmetic, and the 5000 line beside it keeps the sum at 4999, so a
    // global discount of 0 stays within the sum and the refusal can come only from the line. The
    // negative price works alike, with a sum of 4995. For 3 x 0.1 = 0.3, a gap of 1e-7 passes and
    // one of 1e-5 does not, so the tolerance lies between them.
    const QList<Cas> cas{
        {"no line", {}, 0, Service::messageAucuneLigne()},
        {"global discount equal to the sum", {ligne(2, 500, 0, 1000)}, 1000, {}},
        {"global discount above the sum", {ligne(2, 500, 0, 1000)}, 1001, Service::messageRemise()},
        {"negative global discount", {ligne(2, 500, 0, 1000)}, -1, Service::messageRemise()},
        {"global discount not a number", {ligne(2, 500, 0, 1000)}, nan, Service::messageRemise()},
        {"line discount equal to its amount", {ligne(2, 500, 1000, 0)}, 0, {}},
        {"line discount above its amount",
         {ligne(10, 500, 0, 5000), ligne(2, 500, 1001, -1)},
         0,
         Service::messageLigneInvalide()},
        {"total off by 1e-7", {ligne(3, 0.1, 0, 0.3000001)}, 0, {}},
        {"total off by 1e-5", {ligne(3, 0.1, 0, 0.30001)}, 0, Service::messageLigneInvalide()},
        {"blank name", {ligne(1, 5, 0, 5, QStringLiteral("   "))}, 0, Service::messageLigneInvalide()},
        {"zero quantity", {ligne(0, 5, 0, 0)}, 0, Service::messageLigneInvalide()},
        {"negative price",
         {ligne(10, 500, 0, 5000), ligne(1, -5, 0, -5)},
         0,
         Service::messageLigneInvalide()},
        {"price not a number", {ligne(1, nan, 0, 0)}, 0, Service::messageLigneInvalide()},
        {"second line invalid", {ligne(1, 5, 0, 5), ligne(1, 5, 0, 6)}, 0, Service::messageLigneInvalide()},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // valider is static and gets just the lines and the discount, so the table runs without
        // storing anything.
        const QString message = test::messageErreur([&] { Service::valider(c.lignes, c.remise); });
        // messageErreur gives the text "<aucune erreur>" when nothing is thrown, which is why an
        // empty expected message is translated before the comparison.
        EXPECT_EQ(message, c.message.isEmpty() ? QStringLiteral("<aucune erreur>") : c.message);
    }
    // A refused draft writes nothing, not even a number.
    EXPECT_EQ(test::messageErreur([&] { commander({ligne(1, 5, 0, 6)}); }), Service::messageLigneInvalide());
    EXPECT_EQ(compter(QStringLiteral("commandes_fournisseurs")), 0);
    // A reference number drawn before validation would leave a row here even though the order
    // itself was refused.
    EXPECT_EQ(compter(QStringLiteral("compteurs_references")), 0);
}

TEST_F(CommandeFournisseurTest, ADraftKeepsTheStoredSupplierTheUserAndItsTotals) {
    // The supplier already exists from SetUp, so the row is changed directly. The spaces around
    // the email make the trimming of the copy visible.
    db().execute(
        QStringLiteral("UPDATE fournisseurs SET email = ' ventes@awa.tg ', adresse = 'Lomé' WHERE id = ?"),
        {fournisseurId});
    const qint64 riz = article(QStringLiteral("Riz"), 0, 0, 100);
    const QDateTime livraison(QDate(2026, 3, 20), QTime(0, 0));
    // The first line is worth 10 x 1500 - 500 = 14500 and the second 2 x 250 = 500. The subtotal
    // is therefore 15000, already net of line discounts, and the global discount of 1000 brings
    // the total to 14000. Spaces around the product name and the note are there to be trimmed.
    const CommandeFournisseur c =
        commandes.creerBrouillon(livraison, fournisseurId,
                                 {ligneCommande(riz, QStringLiteral(" Riz "), 10, 1500, 500),
                                  ligneCommande(std::nullopt, QStringLiteral("Sel"), 2, 250)},
                                 QStringLiteral("  livrer le matin "), 1000);
    // Reads the order back by its id, so the expectations below bear on the stored row and not on
    // the object that creation returned.
    const auto lu = *commandes.recupererParId(*c.id);
    EXPECT_EQ(lu.commande.fournisseurNomHistorique, QStringLiteral("Grossiste Awa"));
    EXPECT_EQ(lu.commande.fournisseurTelephoneHistorique, QStringLiteral("+228 90 00 00 01"));
    EXPECT_EQ(lu.commande.fournisseurEmailHistorique, QStringLiteral("ventes@awa.tg"));
    EXPECT_EQ(lu.commande.fournisseurAdresseHistorique, QStringLiteral("Lomé"));
    EXPECT_EQ(lu.commande.observations, QStringLiteral("livrer le matin"));
    EXPECT_DOUBLE_EQ(lu.commande.sousTotal, 15000);
    EXPECT_DOUBLE_EQ(lu.commande.total, 14000);
    EXPECT_EQ(lu.commande.devise, QStringLiteral("FCFA"));
    EXPECT_EQ(lu.commande.statut, QStringLiteral("BROUILLON"));
    EXPECT_EQ(lu.commande.etatReception, QStringLiteral("NON_RECUE"));
    EXPECT_EQ(lu.commande.utilisateurId, utilisateurId);
    // The name comes from the session that connecterDans sets up; no argument of creerBrouillon
    // carries it.
    EXPECT_EQ(lu.commande.utilisateurNom, QStringLiteral("Awa Test"));
    EXPECT_EQ(lu.commande.dateLivraisonPrevue, livraison);
    ASSERT_EQ(lu.lignes.size(), 2);
    EXPECT_EQ(lu.lignes.at(0).produitNomHistorique, QStringLiteral("Riz"));
    // Positions count from 0, so the second line holds 1.
    EXPECT_EQ(lu.lignes.at(1).ordre, 1);
    // A line may name a product in free text without pointing to one in the catalogue.
    EXPECT_FALSE(lu.lignes.at(1).produitId.has_value());
    // Renaming the supplier later leaves the copy alone.
    db().execute(QStringLiteral("UPDATE fournisseurs SET nom = 'Autre nom' WHERE id = ?"), {fournisseurId});
    EXPECT_EQ(commandes.recupererParId(*c.id)->commande.fournisseurNomHistorique,
              QStringLiteral("Grossiste Awa"));

    // The line is valid and the discount is 0, so the unknown supplier id is the one thing left to
    // refuse.
    EXPECT_EQ(test::messageErreur([&] {
                  commandes.creerBrouillon(std::nullopt, 9999, {ligneCommande(riz, "Riz", 1, 1)}, {}, 0);
              }),
              Service::messageFournisseurIntrouvable());
}

TEST_F(CommandeFournisseurTest, AnEditReplacesTheLinesAndKeepsTheRest) {
    const qint64 riz = article(QStringLiteral("Riz"), 0, 0, 100);
    // The same product stands on two lines: duplicates are accepted when a draft is created.
    const CommandeFournisseur c = commander({ligneCommande(riz, QStringLiteral("Riz"), 10, 100),
                                             ligneCommande(riz, QStringLiteral("Riz"), 1, 100)});
    const auto avant = *commandes.recupererParId(*c.id);
    // The update time is compared strictly further down, so the clock has to move between creation
    // and edit.
    horloge.avancer(60LL * 1000 * 1000);
    // The new lines are worth 3 x 50 + 2 x 100 = 350, less the discount of 50, hence the 300
    // expected below. No supplier is passed: an edit keeps the one the order was created with.
    commandes.modifierBrouillon(*c.id, std::nullopt,
                                {ligneCommande(std::nullopt, QStringLiteral("Sucre"), 3, 50),
                                 ligneCommande(riz, QStringLiteral("Riz"), 2, 100)},
                                QStringLiteral(" x "), 50);
    const auto apres = *commandes.recupererParId(*c.id);
    ASSERT_EQ(apres.lignes.size(), 2);
    EXPECT_EQ(apres.lignes.at(0).produitNomHistorique, QStringLiteral("Sucre"));
    EXPECT_EQ(apres.lignes.at(0).ordre, 0);
    EXPECT_EQ(apres.lignes.at(1).ordre, 1);
    // The lines are new rows, even the one for the product that was there before. A line id read
    // before an edit must not be used after it.
    EXPECT_NE(apres.lignes.at(0).id, avant.lignes.at(0).id);
    EXPECT_NE(apres.lignes.at(1).id, avant.lignes.at(1).id);
    EXPECT_DOUBLE_EQ(apres.commande.total, 300);
    EXPECT_EQ(apres.commande.reference, avant.commande.reference);
    EXPECT_EQ(apres.commande.dateCommande, avant.commande.dateCommande);
    EXPECT_EQ(apres.commande.fournisseurId, avant.commande.fournisseurId);
    EXPECT_GT(apres.commande.updatedAt, avant.commande.updatedAt);

    commandes.supprimerBrouillon(*c.id);
    // The count covers the whole table, so it also shows that the lines replaced by the edit are
    // gone.
    EXPECT_EQ(compter(QStringLiteral("details_commandes_fournisseurs")), 0);
    // Deleting twice is reported as an error and is not silently accepted.
    EXPECT_EQ(test::messageErreur([&] { commandes.supprimerBrouillon(*c.id); }),
              Service::messageBrouillonIntrouvable());
    // Editing a deleted order answers with a different message from deleting it again, so the two
    // refusals are checked apart.
    EXPECT_EQ(test::messageErreur([&] {
                  commandes.modifierBrouillon(*c.id, std::nullopt, {ligneCommande(riz, "Riz", 1, 1)}, {}, 0);
              }),
              Service::messageModification());
}

TEST_F(CommandeFournisseurTest, TheListSearchesTheActiveEstablishmentNewestFirst) {
    const CommandeFournisseur a = commander({ligneCommande(std::nullopt, QStringLiteral("Riz"), 1, 1)});
    // Sets the second order later than the first, which gives the newest-first order something to
    // sort on.
    horloge.avancer(1000);
    const CommandeFournisseur b = commander({ligneCommande(std::nullopt, QStringLiteral("Riz"), 1, 1)});
    // The percent sign in the name is deliberate: it is a wildcard in SQL LIKE, and the searches
    // below need it taken as an ordinary character.
    const qint64 autreFournisseur =
        fournisseur(QStringLiteral("Boulangerie 100%"), QVariant(), 1, QStringLiteral("s2"));
    // The clock is not advanced before this order, so the expected place of c ahead of b cannot
    // rest on a step of the clock as that of b ahead of a does.
    const CommandeFournisseur c = commandes.creerBrouillon(
        std::nullopt, autreFournisseur, {ligneCommande(std::nullopt, "Pain", 1, 1)}, {}, 0);
    // Keeps the order in which the service returns the rows, so one comparison checks both the
    // matches and the sorting.
    const auto ids = [&](const QString& recherche) {
        QList<qint64> r;
        for (const auto& commande : commandes.lister(recherche))
            r << *commande.id;
        return r;
    };
    EXPECT_EQ(ids(QString()), (QList<qint64>{*c.id, *b.id, *a.id}));
    // The search is trimmed and ignores case, and it reaches the reference as well as the
    // supplier's name.
    EXPECT_EQ(ids(QStringLiteral(" cmd-f ")), (QList<qint64>{*c.id, *b.id, *a.id}));
    // The hyphen counts: leaving it out of the reference matches nothing.
    EXPECT_EQ(ids(QStringLiteral("CMDF")), QList<qint64>{});
    EXPECT_EQ(ids(QStringLiteral("grossiste")), (QList<qint64>{*b.id, *a.id}));
    EXPECT_EQ(ids(QStringLiteral("100%")), QList<qint64>{*c.id});
    EXPECT_EQ(ids(QStringLiteral("0%")), QList<qint64>{*c.id});
    // Taken as a wildcard, a lone percent sign would return all three orders instead of the one
    // whose supplier has it in its name.
    EXPECT_EQ(ids(QStringLiteral("%")), QList<qint64>{*c.id});

    // Another establishment neither lists, reads, edits nor deletes them.
    const qint64 autre = etablissement(QStringLiteral("B"));
    // This session holds the full default rights, so the refusals that follow come from the
    // establishment and not from a missing permission.
    connecterDans(autre);
    EXPECT_TRUE(commandes.lister(QString()).isEmpty());
    EXPECT_FALSE(commandes.recupererParId(*a.id).has_value());
    // An order of another establishment gets the same message as one that does not exist, so the
    // answer does not reveal it.
    EXPECT_EQ(test::messageErreur([&] { commandes.supprimerBrouillon(*a.id); }),
              Service::messageBrouillonIntrouvable());
    EXPECT_EQ(test::messageErreur([&] {
                  commandes.modifierBrouillon(*a.id, std::nullopt, {ligneCommande(std::nullopt, "Riz", 1, 1)},
                                              {}, 0);
              }),
              Service::messageModification());

    // Each operation asks for its own right first.
    connecterDans(1, {QStringLiteral("commandes_fournisseurs.creer"), QStringLiteral("fournisseurs.voir")});
    // The session is back in the orders' own establishment, with creation as its only right over
    // them. That right opens neither the list nor the deletion nor the edit.
    EXPECT_THROW(commandes.lister(QString()), PermissionRefuseeException);
    EXPECT_THROW(commandes.supprimerBrouillon(*a.id), PermissionRefuseeException);
    // The empty list of lines would be refused by validation too. Getting the permission exception
    // shows that the right is checked before the content.
    EXPECT_THROW(commandes.modifierBrouillon(*a.id, std::nullopt, {}, {}, 0), PermissionRefuseeException);
}

} // namespace

TEST(PreparationReapprovisionnement, TheCommonSupplierIsTheOneEveryLineNames) {
    using Proposition = AssistantZelvanPreparationReapprovisionnement;
    // The product is the same throughout because only the supplier matters to the result.
    const auto ligne = [](std::optional<qint64> fournisseur) {
        Proposition::Ligne l;
        l.produitId = 1;
        l.fournisseurId = fournisseur;
        return l;
    };
    struct Cas {
        const char* nom;
        QList<Proposition::Ligne> lignes;
        std::optional<qint64> commun;
    };
    // One line without a supplier is enough to lose the common one, exactly as a second supplier
    // is: {4, none} and {4, 5} both give nothing. An empty proposal has no common supplier either.
    const QList<Cas> cas{
        {"no line", {}, std::nullopt},
        {"one supplier throughout", {ligne(4), ligne(4)}, 4},
        {"a line without supplier", {ligne(4), ligne(std::nullopt)}, std::nullopt},
        {"two suppliers", {ligne(4), ligne(5)}, std::nullopt},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(Proposition{c.lignes}.fournisseurCommunId(), c.commun);
    }
}

namespace {

// The same, on a file layer that fails the disk the way the tests ask.
class CreationIncertaineTest : public test::DocumentsAchatTest {
protected:
    // As a member of the derived fixture it is built after the base's members and before SetUp
    // runs, and it is destroyed before them.
    test::VfsDePanne disque;
};

} // namespace

TEST_F(CreationIncertaineTest, AnOrderOrAReceiptKeptByTheDiskIsFoundByItsReference) {
    const qint64 riz = article(QStringLiteral("Riz"), 0, 0, 100);
    struct Cas {
        const char* nom;
        const char* table;
        // Both creations are brought to one shape, the id and the reference, so that the same
        // checks run on receipts and orders.
        std::function<std::pair<std::optional<qint64>, QString>()> creer;
    };
    const QList<Cas> cas{
        {"a receipt", "bons_reception_fournisseurs",
         [&] {
             const BonReceptionFournisseur b = receptions.creerBrouillon(
                 std::nullopt, fournisseurId, {ligneLibre(riz, QStringLiteral("Riz"), 2, 100)}, {});
             return std::pair{b.id, b.reference};
         }},
        {"an order", "commandes_fournisseurs",
         [&] {
             const CommandeFournisseur c = commandes.creerBrouillon(
                 std::nullopt, fournisseurId, {ligneCommande(riz, QStringLiteral("Riz"), 2, 100)}, {}, 0);
             return std::pair{c.id, c.reference};
         }},
    };
    // The commit's sync fails and its log stays: the row is on the disk at the next opening,
    // and the creation answers with it instead of a false failure.
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // The counter runs on across the cases, so it is compared with its value just before the
        // creation and not with zero.
        const int pannesAvant = disque.pannesDonnees();
        // Armed right before the creation, so that the writes preparing the test do not use up the
        // fault.
        disque.echouerSyncJournal();
        disque.garderJournal();
        const auto [id, reference] = c.creer();
        // Without this check a fault that missed its target would look like an ordinary successful
        // creation and prove nothing.
        EXPECT_GT(disque.pannesDonnees(), pannesAvant) << "the fault was never hit";
        // Turned off again before the next case, and the second loop depends on it: there the log
        // must not survive.
        disque.garderJournal(false);
        ASSERT_TRUE(id.has_value());
        EXPECT_FALSE(reference.isEmpty());
        // SQL cannot bind a table name, so it is placed into the text, while the reference goes in
        // as a bound argument.
        EXPECT_EQ(valeur(QStringLiteral("SELECT id FROM %1 WHERE reference = ?").arg(QLatin1String(c.table)),
                         {reference})
                      .toLongLong(),
                  *id);
    }
    // The sync fails and the row is lost: a failure, and nothing stored.
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // The first loop left a row in each table, so the count is compared with its earlier
        // value.
        const qint64 avant =
            valeur(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(c.table))).toLongLong();
        // Only the sync fails this time and the log is not kept, so the commit leaves nothing to
        // find and the creation has to throw.
        disque.echouerSyncJournal();
        EXPECT_THROW(c.creer(), CommitEchoueException);
        EXPECT_EQ(valeur(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(c.table))).toLongLong(),
                  avant);
    }
}
