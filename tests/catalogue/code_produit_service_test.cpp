/*
 * Exercises CodeProduitService against a real database: associating codes with products, finding
 * products by scan, changing the primary code, deactivating, listing and generating internal
 * codes. Two products are seeded, and the synchronisation mode is set so that changes queue events
 * in the outbox. The tests check the returned record together with the stored row, the product's
 * barcode text and the queued events. For refusals they compare a fingerprint taken before with
 * one taken after, which shows that nothing was left half written. Scans count uses in memory, so
 * a test must call ecrireUtilisationsEnAttente before it can see them in the table.
 */
#include "catalogue/code_produit_exception.h"
#include "catalogue_fixture.h"
#include "core/organisation_de_test.h"
#include "core/permission_refusee_exception.h"
#include "core/schema_creation.h"

#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zelvan;
using zelvan::test::echecDe;

namespace {

class CodesProduits : public zelvan::test::CatalogueTest {
protected:
    CodesProduits() {
        // Set before any code is associated, because the tests count the outbox events from the
        // first association on.
        modeHybride();
        pain = produit(QStringLiteral("Pain"));
        lait = produit(QStringLiteral("Lait"));
    }

    // An empty type means the type is detected from the code, which suits the tests that do not
    // care about it. Pass a type to test validation against it or to store a code as QR.
    CodeProduit associer(const QString& code, qint64 produitId, bool principal = false,
                         const QString& type = QString()) {
        return codes.associerCodeProduit(
            code, produitId, type.isEmpty() ? CodeProduitService::detecterTypeCode(code) : type, principal);
    }
    // The product must exist: the result of the query is dereferenced without a check.
    QString codeBarres(qint64 produitId) {
        return db()
            .scalar(QStringLiteral("SELECT codeBarres FROM produits WHERE id = ?"), {produitId})
            ->toString();
    }
    nlohmann::json charge(const SqlRow& evenement) {
        return nlohmann::json::parse(evenement.value(QStringLiteral("payload")).toString().toStdString());
    }

    qint64 pain = 0;
    qint64 lait = 0;
};

const QString kAutreProduit = QStringLiteral("Ce code est déjà associé à un autre produit.");

} // namespace

TEST_F(CodesProduits, AssociationStoresTheTrimmedCodeAndTheTypelessKeyAndIsFoundByAScan) {
    const CodeProduit c = associer(QStringLiteral(" 4006 3813 33931 "), pain, true);
    EXPECT_EQ(c.code, QStringLiteral("4006 3813 33931"));
    // The key drops the inner spaces that the stored code keeps. Lookups go by this key, so the
    // way a code was typed does not matter.
    EXPECT_EQ(c.codeNormalise, QStringLiteral("4006381333931"));
    EXPECT_EQ(c.typeCode, QStringLiteral("EAN13"));
    EXPECT_TRUE(c.estPrincipal);
    EXPECT_EQ(c.source, QStringLiteral("MANUEL"));
    EXPECT_EQ(c.nombreUtilisations, 0);
    // No user is signed in here, so there is no creator to record.
    EXPECT_FALSE(c.utilisateurCreationId);
    EXPECT_EQ(codeBarres(pain), QStringLiteral("4006 3813 33931"));
    // The 36 characters are a UUID in its hyphenated form, after a fixed prefix.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^product-code-[0-9a-f-]{36}$"))
                    .match(ligneCode(*c.id).value(QStringLiteral("syncId")).toString())
                    .hasMatch());

    const SqlRows evts = evenements(QStringLiteral("productCode"));
    // An assertion, not an expectation, because the next lines index the list.
    ASSERT_EQ(evts.size(), 1);
    EXPECT_EQ(evts[0].value(QStringLiteral("operation")), QStringLiteral("create"));
    // Events name the code and its product by their sync ids, not by row ids, which mean nothing
    // in another database.
    EXPECT_EQ(evts[0].value(QStringLiteral("entityId")), ligneCode(*c.id).value(QStringLiteral("syncId")));
    const auto json = charge(evts[0]);
    EXPECT_EQ(json.at("produitSyncId"), "product-test-Pain");
    EXPECT_EQ(json.at("codeNormalise"), "4006381333931");
    EXPECT_EQ(json.at("estPrincipal"), 1);

    // Read before the scans, to show below that counting uses does not touch the modification
    // date.
    const QString modifieAvant = ligneCode(*c.id).value(QStringLiteral("dateModification")).toString();
    const auto trouve = codes.rechercherProduitParCode(QStringLiteral("4006381333931"));
    ASSERT_TRUE(trouve);
    EXPECT_EQ(trouve->id, pain);
    EXPECT_EQ(trouve->nom, QStringLiteral("Pain"));
    // The use is counted off the scan path, then written in one batch.
    EXPECT_EQ(ligneCode(*c.id).value(QStringLiteral("nombreUtilisations")).toLongLong(), 0);
    // The reader identifier and the space are stripped, so this hits the same row and makes the
    // second use.
    codes.rechercherProduitParCode(QStringLiteral("]C1 4006381333931"));
    codes.ecrireUtilisationsEnAttente();
    const SqlRow apres = ligneCode(*c.id);
    EXPECT_EQ(apres.value(QStringLiteral("nombreUtilisations")).toLongLong(), 2);
    EXPECT_FALSE(apres.value(QStringLiteral("dateDerniereUtilisation")).isNull());
    EXPECT_EQ(apres.value(QStringLiteral("dateModification")).toString(), modifieAvant);
    // Still the one event from the association: writing use counts announces nothing.
    EXPECT_EQ(evenements(QStringLiteral("productCode")).size(), 1);
}

TEST_F(CodesProduits, LookupsThatFindNothingChangeNoRow) {
    const CodeProduit actif = associer(QStringLiteral("96385074"), pain, true);
    const CodeProduit retire = associer(QStringLiteral("036000291452"), pain);
    codes.desactiverCode(*retire.id);
    // Written by SQL to have a disabled product that still owns an active code.
    db().execute(QStringLiteral("UPDATE produits SET actif = 0 WHERE id = ?"), {pain});
    const QString avant = empreinte();

    // In turn: a code nobody owns, a code that was deactivated, a reader identifier with nothing
    // after it, and blanks only. The last two normalise to an empty key and must come back
    // empty-handed, not raise an error.
    for (const auto& code : {QStringLiteral("12345678"), QStringLiteral("036000291452"),
                             QStringLiteral("]C1"), QStringLiteral(" \t")}) {
        EXPECT_FALSE(codes.rechercherProduitParCode(code)) << code.toStdString();
    }
    // Without this write, a use wrongly counted by the lookups would still be pending and the
    // comparison would pass regardless.
    codes.ecrireUtilisationsEnAttente();
    EXPECT_EQ(empreinte(), avant);

    // A disabled product is still found: the scan session is the one that refuses it.
    const auto inactif = codes.rechercherProduitParCode(QStringLiteral(" 9638 5074 "));
    ASSERT_TRUE(inactif);
    EXPECT_FALSE(inactif->actif);
    EXPECT_EQ(actif.produitId, pain);
}

TEST_F(CodesProduits, ReassociationUpdatesAndReactivatesTheSameRow) {
    const CodeProduit premier = associer(QStringLiteral("ABC-1"), pain, true);
    const CodeProduit second = associer(QStringLiteral("XYZ-9"), pain);
    // Gives the row a use count of 1, so that a reassociation that reset it or made a new row
    // would be noticed.
    codes.rechercherProduitParCode(QStringLiteral("XYZ-9"));
    codes.ecrireUtilisationsEnAttente();

    // Normalised, " xyz-9 " has the key "XYZ-9", so the existing row is updated: it takes the new
    // text and type but keeps its id, creation date and use count.
    const CodeProduit encore = associer(QStringLiteral(" xyz-9 "), pain, false, QStringLiteral("CODE128"));
    EXPECT_EQ(encore.id, second.id);
    EXPECT_EQ(encore.code, QStringLiteral("xyz-9"));
    EXPECT_EQ(encore.typeCode, QStringLiteral("CODE128"));
    EXPECT_EQ(encore.dateCreation, second.dateCreation);
    EXPECT_EQ(encore.nombreUtilisations, 1);
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM codes_produits WHERE produitId = ?"), {pain}), 2);

    codes.desactiverCode(*second.id);
    const CodeProduit reactive = associer(QStringLiteral("XYZ-9"), pain);
    EXPECT_EQ(reactive.id, second.id);
    EXPECT_TRUE(reactive.actif);

    QStringList operations;
    for (const auto& e : evenements(QStringLiteral("productCode"))) {
        operations << e.value(QStringLiteral("operation")).toString();
    }
    // The two associations, then the reassociation, the deactivation and the reactivation. The use
    // count written in between adds no event.
    EXPECT_EQ(operations,
              (QStringList{QStringLiteral("create"), QStringLiteral("create"), QStringLiteral("update"),
                           QStringLiteral("update"), QStringLiteral("update")}));
    EXPECT_EQ(premier.produitId, pain);
}

TEST_F(CodesProduits, AnotherProductsCodeIsRefusedEvenWhenInactive) {
    associer(QStringLiteral("ABC-1"), pain, true);
    const CodeProduit retire = associer(QStringLiteral("OLD-7"), pain);
    // The row stays in the table and keeps its key reserved for its product; deactivating a code
    // does not free it for another one.
    codes.desactiverCode(*retire.id);
    const QString avant = empreinte();

    EXPECT_EQ(echecDe([&] { associer(QStringLiteral("abc-1"), lait); }), kAutreProduit);
    EXPECT_EQ(echecDe([&] { associer(QStringLiteral("OLD-7"), lait, true); }), kAutreProduit);
    // The fingerprint includes the number of events, so a refused association must not have queued
    // one either.
    EXPECT_EQ(empreinte(), avant);

    // The duplicate check looks at active rows only.
    EXPECT_TRUE(codes.verifierDoublon(QStringLiteral(" abc-1 ")));
    // The second argument names a product whose own codes do not count: "ABC-1" belongs to pain,
    // so it is a duplicate for lait but not for pain.
    EXPECT_TRUE(codes.verifierDoublon(QStringLiteral("ABC-1"), lait));
    EXPECT_FALSE(codes.verifierDoublon(QStringLiteral("ABC-1"), pain));
    // The answer is no although associating "OLD-7" with lait was refused above. A negative answer
    // here is therefore no promise that the association will succeed.
    EXPECT_FALSE(codes.verifierDoublon(QStringLiteral("OLD-7")));
    EXPECT_FALSE(codes.verifierDoublon(QStringLiteral("]C1")));
    EXPECT_FALSE(codes.verifierDoublon(QStringLiteral("NEW-1")));
}

// Barcodes carried over from the products by the schema step are found by a scan however
// they are typed, and stay with their product.
TEST_F(CodesProduits, CarriedOverBarcodesAreScannableAndKeptByTheirProduct) {
    db().execute(QStringLiteral("UPDATE produits SET codeBarres = ? WHERE id = ?"),
                 {QStringLiteral("4006\u00a0381333931"), pain});
    // The accented letter checks that the step builds its keys as the service does: both must
    // raise é to É, or a scan of this code would miss its row.
    db().execute(QStringLiteral("UPDATE produits SET codeBarres = ? WHERE id = ?"),
                 {QStringLiteral("café-12"), lait});
    // Run after the barcodes are set, as this step copies them into the code table. No code goes
    // through associerCodeProduit, so the keys compared below are those the step wrote.
    db().transaction([](DatabaseExecutor& txn) { SchemaCreation::creerTablesCodesProduits(txn); });

    const struct {
        const char* lu;
        qint64 produitId;
    } scans[] = {{"4006381333931", pain},
                 {"4006\u00a0381333931", pain},
                 {"4006 381333931", pain},
                 {"café-12", lait},
                 {"CAFÉ-12", lait}};
    for (const auto& s : scans) {
        // Names the reading in any failure, since the assertion below stops the test at the first
        // one that is not found.
        SCOPED_TRACE(s.lu);
        const auto trouve = codes.rechercherProduitParCode(QString::fromUtf8(s.lu));
        ASSERT_TRUE(trouve);
        EXPECT_EQ(trouve->id, s.produitId);
    }
    // The copied keys also guard against duplicates, each one against the other product.
    EXPECT_EQ(echecDe([&] { associer(QStringLiteral("Café-12"), pain); }), kAutreProduit);
    EXPECT_EQ(echecDe([&] { associer(QStringLiteral("4006381333931"), lait); }), kAutreProduit);
}

TEST_F(CodesProduits, ALowerCaseQrCodeIsFoundAndRefusedAsADuplicate) {
    const QString contenu = QStringLiteral("https://boutique.cm/p?id=Ab c");
    const CodeProduit qr = associer(contenu, pain, false, QStringLiteral("QR"));
    EXPECT_EQ(qr.code, contenu);
    // The text is kept as typed for a QR code, but the key is built without regard to the type. If
    // it kept its case, a lookup that does not know the type could not match it.
    EXPECT_EQ(qr.codeNormalise, QStringLiteral("HTTPS://BOUTIQUE.CM/P?ID=ABC"));

    // The scan session hands over the reading normalised for its detected type.
    const QString lu =
        CodeProduitService::normaliserCode(contenu, CodeProduitService::detecterTypeCode(contenu));
    const auto trouve = codes.rechercherProduitParCode(lu);
    ASSERT_TRUE(trouve);
    EXPECT_EQ(trouve->id, pain);
    EXPECT_TRUE(codes.rechercherProduitParCode(contenu));

    // Case and the inner space are the only differences, and both vanish in the key, so the two
    // contents count as the same code.
    EXPECT_TRUE(codes.verifierDoublon(QStringLiteral("HTTPS://boutique.cm/p?id=abc"), lait));
    EXPECT_EQ(echecDe([&] {
                  associer(QStringLiteral("https://boutique.cm/p?id=abc"), lait, false, QStringLiteral("QR"));
              }),
              kAutreProduit);
}

TEST_F(CodesProduits, PrimaryCodeChanges) {
    const CodeProduit ancien = associer(QStringLiteral("ABC-1"), pain, true);
    const CodeProduit nouveau = associer(QStringLiteral("XYZ-9"), pain);
    EXPECT_FALSE(nouveau.estPrincipal);
    EXPECT_EQ(codeBarres(pain), QStringLiteral("ABC-1"));

    // Associating the primary code again, without the flag, keeps it primary.
    const CodeProduit encore = associer(QStringLiteral("ABC-1"), pain);
    EXPECT_TRUE(encore.estPrincipal);
    // Exactly one row is primary: the reassociation neither lost the flag nor made a second row.
    EXPECT_EQ(compter(QStringLiteral(
                          "SELECT COUNT(*) FROM codes_produits WHERE produitId = ? AND estPrincipal = 1"),
                      {pain}),
              1);

    const QString modifieAncien = ligneCode(*ancien.id).value(QStringLiteral("dateModification")).toString();
    const QString modifieNouveau =
        ligneCode(*nouveau.id).value(QStringLiteral("dateModification")).toString();
    // The dates come from the system clock; the pause makes sure that a rewritten date differs
    // from the earlier one even at millisecond precision.
    QThread::msleep(2);
    codes.definirCodePrincipal(*nouveau.id);
    const SqlRow a = ligneCode(*ancien.id);
    const SqlRow n = ligneCode(*nouveau.id);
    // The old primary code loses only its flag and stays active. Both rows get a new modification
    // date, and the barcode text on the product follows the new primary code.
    EXPECT_EQ(a.value(QStringLiteral("estPrincipal")).toInt(), 0);
    EXPECT_EQ(a.value(QStringLiteral("actif")).toInt(), 1);
    EXPECT_EQ(n.value(QStringLiteral("estPrincipal")).toInt(), 1);
    EXPECT_NE(a.value(QStringLiteral("dateModification")).toString(), modifieAncien);
    EXPECT_NE(n.value(QStringLiteral("dateModification")).toString(), modifieNouveau);
    EXPECT_EQ(codeBarres(pain), QStringLiteral("XYZ-9"));
    EXPECT_EQ(evenements(QStringLiteral("productCode")).last().value(QStringLiteral("operation")),
              QStringLiteral("update"));
}

TEST_F(CodesProduits, DeactivationAndItsRefusals) {
    const CodeProduit principal = associer(QStringLiteral("ABC-1"), pain, true);
    const CodeProduit second = associer(QStringLiteral("XYZ-9"), pain);
    const QString avant = empreinte();
    // Refused so that the product keeps its primary code; another one must be chosen first.
    EXPECT_EQ(echecDe([&] { codes.desactiverCode(*principal.id); }),
              QStringLiteral("Définissez un autre code principal avant de désactiver celui-ci."));
    EXPECT_EQ(empreinte(), avant);

    codes.desactiverCode(*second.id);
    EXPECT_EQ(ligneCode(*second.id).value(QStringLiteral("actif")).toInt(), 0);
    // Already inactive: written again, announced again.
    codes.desactiverCode(*second.id);
    const SqlRows evts = evenements(QStringLiteral("productCode"));
    // Two associations and two deactivations, the second of which changed nothing yet was still
    // announced.
    ASSERT_EQ(evts.size(), 4);
    EXPECT_EQ(charge(evts[3]).at("actif"), 0);
    EXPECT_EQ(charge(evts[3]).at("produitSyncId"), "product-test-Pain");

    // The other half of the same rule: a code must be active to become primary, so a primary code
    // is not inactive by either route.
    EXPECT_EQ(echecDe([&] { codes.definirCodePrincipal(*second.id); }),
              QStringLiteral("Un code inactif ne peut pas devenir principal."));
    EXPECT_EQ(echecDe([&] { codes.desactiverCode(9999); }), QStringLiteral("Code produit introuvable."));
    EXPECT_EQ(echecDe([&] { codes.definirCodePrincipal(9999); }),
              QStringLiteral("Code produit introuvable."));
}

TEST_F(CodesProduits, AssociationRefusalsRollEverythingBack) {
    // Has no sync id, so the first association has to give it one.
    const qint64 sansSync = produit(QStringLiteral("Riz"), 0, false);
    zelvan::test::OrganisationDeTest organisation(db());
    // Same enterprise but another establishment: the service must treat this product as if it did
    // not exist.
    const qint64 ailleurs =
        produit(QStringLiteral("Sucre"), 0, true, organisation.etablissement(entrepriseId, "B2"));
    const QString avant = empreinte();

    EXPECT_EQ(echecDe([&] {
                  codes.associerCodeProduit(QStringLiteral("ABC"), pain, QStringLiteral("CODE39"), false,
                                            QStringLiteral("SCANNE"));
              }),
              QStringLiteral("Source du code non reconnue."));
    EXPECT_EQ(echecDe([&] { associer(QStringLiteral("ABC"), ailleurs); }),
              QStringLiteral("Produit introuvable."));
    // The product's new synchronisation id goes with the failed validation.
    EXPECT_EQ(
        echecDe([&] { associer(QStringLiteral("4006381333932"), sansSync, true, QStringLiteral("EAN13")); }),
        QStringLiteral("Le code EAN-13 ou sa clé de contrôle est invalide."));
    // The fingerprint holds the sync ids of the products, which is how an id assigned before the
    // failed validation, and not rolled back, would show.
    EXPECT_EQ(empreinte(), avant);

    const CodeProduit c = associer(QStringLiteral("RIZ-1"), sansSync, true);
    const QString syncProduit =
        db().scalar(QStringLiteral("SELECT syncId FROM produits WHERE id = ?"), {sansSync})->toString();
    EXPECT_TRUE(syncProduit.startsWith(QStringLiteral("product-")));
    // The event must carry the id just stored on the product, since both are written by the same
    // association.
    EXPECT_EQ(charge(evenements(QStringLiteral("productCode")).last()).at("produitSyncId"),
              syncProduit.toStdString());
    EXPECT_EQ(c.produitId, sansSync);
}

TEST_F(CodesProduits, ListingOrdersPrimaryActiveAndNewestFirst) {
    const CodeProduit a = associer(QStringLiteral("AAA-1"), pain);
    const CodeProduit b = associer(QStringLiteral("BBB-2"), pain, true);
    const CodeProduit c = associer(QStringLiteral("CCC-3"), pain);
    const CodeProduit d = associer(QStringLiteral("DDD-4"), pain);
    // The creation order is a, b, c, d. Primary b comes first, then the active codes from newest
    // to oldest, d and a, and the inactive c last although it is newer than a.
    codes.desactiverCode(*c.id);
    // Belongs to the other product, so it must not appear in either list.
    associer(QStringLiteral("EEE-5"), lait);

    QList<qint64> ids;
    for (const auto& code : codes.recupererCodesProduit(pain)) {
        ids << *code.id;
    }
    EXPECT_EQ(ids, (QList<qint64>{*b.id, *d.id, *a.id, *c.id}));
    ids.clear();
    // Passing false leaves the inactive codes out; the default includes them and needs the history
    // permission, as the permission test shows.
    for (const auto& code : codes.recupererCodesProduit(pain, false)) {
        ids << *code.id;
    }
    EXPECT_EQ(ids, (QList<qint64>{*b.id, *d.id, *a.id}));
}

TEST_F(CodesProduits, InternalCodes) {
    // The random part has 32 hexadecimal digits in upper case, the length of a UUID without its
    // hyphens.
    const QRegularExpression forme(QStringLiteral("^ZSP-[0-9A-F]{32}$"));
    const QString premier = db().transaction([&](DatabaseExecutor& txn) {
        return codes.genererCodeInterneDansTransaction(txn, QStringLiteral("ZSP"));
    });
    EXPECT_TRUE(forme.match(premier).hasMatch()) << premier.toStdString();
    EXPECT_TRUE(forme.match(codes.genererCodeInterne()).hasMatch());
    EXPECT_NE(codes.genererCodeInterne(), premier);
    // Generating only returns a code. It is stored when it is associated with a product, so an
    // unused one leaves no trace.
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM codes_produits")), 0);

    // The stored prefix ends with its hyphen; the code carries one hyphen only.
    db().execute(QStringLiteral("INSERT INTO parametres VALUES ('codesProduits.prefixe', 'abc-', 'd')"));
    // The setting is read at the time of the call and raised to upper case, so the change takes
    // effect without rebuilding the service.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ABC-[0-9A-F]{32}$"))
                    .match(codes.genererCodeInterne())
                    .hasMatch());

    const QString message =
        QStringLiteral("Le préfixe interne doit contenir 2 à 12 lettres, chiffres, tirets ou underscores.");
    // One character is too few, 12 are accepted and 13 refused; a dot is not allowed. Each
    // accepted prefix gets its hyphen added.
    for (const auto& [prefixe, attendu] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("Z"), message},
             {QStringLiteral("ABCDEFGHIJKLM"), message},
             {QStringLiteral("A.B"), message},
             {QStringLiteral("ab_1"), QStringLiteral("AB_1-")},
             {QStringLiteral("ABCDEFGHIJKL"), QStringLiteral("ABCDEFGHIJKL-")}}) {
        QString obtenu;
        try {
            obtenu = db().transaction(
                [&](DatabaseExecutor& txn) { return codes.genererCodeInterneDansTransaction(txn, prefixe); });
            // Cuts off the random digits so that only the prefix and its hyphen are compared:
            // "AB_1-" remains for "ab_1".
            obtenu.chop(32);
        } catch (const CodeProduitException& e) {
            obtenu = e.message();
        }
        EXPECT_EQ(obtenu, attendu) << prefixe.toStdString();
    }
}

TEST_F(CodesProduits, EveryOperationChecksItsPermissionBeforeTouchingTheDatabase) {
    const CodeProduit principal = associer(QStringLiteral("ABC-1"), pain, true);
    const CodeProduit second = associer(QStringLiteral("XYZ-9"), pain);
    const QString avant = empreinte();
    // Each action would go through with its permission granted, so a refusal can only come from
    // the one withdrawn. Listing appears twice because its argument decides which permission it
    // needs.
    const std::vector<std::pair<QString, std::function<void()>>> cas{
        {QStringLiteral("codes_produits.voir"),
         [&] { codes.rechercherProduitParCode(QStringLiteral("ABC-1")); }},
        {QStringLiteral("codes_produits.voir"), [&] { codes.recupererCodesProduit(pain, false); }},
        {QStringLiteral("codes_produits.voir_historique"), [&] { codes.recupererCodesProduit(pain); }},
        {QStringLiteral("codes_produits.creer"), [&] { associer(QStringLiteral("NEW-1"), pain); }},
        {QStringLiteral("codes_produits.generer"), [&] { codes.genererCodeInterne(); }},
        {QStringLiteral("codes_produits.desactiver"), [&] { codes.desactiverCode(*second.id); }},
        {QStringLiteral("codes_produits.modifier"), [&] { codes.definirCodePrincipal(*second.id); }},
    };
    for (const auto& [code, action] : cas) {
        autorisations.retirer(code);
        EXPECT_THROW(action(), PermissionRefuseeException) << code.toStdString();
        // Granted again before the next case, so that each one runs with a single permission
        // missing.
        autorisations.accorder(code);
    }
    // A refused scan must not have counted a use; writing the pending ones brings it into the
    // fingerprint if it did.
    codes.ecrireUtilisationsEnAttente();
    EXPECT_EQ(empreinte(), avant);
    EXPECT_EQ(codes.recupererCodesProduit(pain, false).size(), 2);
    EXPECT_TRUE(principal.estPrincipal);
}

TEST_F(CodesProduits, TheSignedInUserIsRecordedAsTheCreator) {
    db().execute(QStringLiteral("INSERT INTO utilisateurs (id, uuid, entrepriseId, nomComplet, "
                                "nomUtilisateur, nomUtilisateurNormalise, "
                                "motDePasseHash, motDePasseSalt, roleId, dateCreation) VALUES (7, 'u-7', ?, "
                                "'A', 'a', 'a', 'h', 's', 2, 'd')"),
                 {entrepriseId});
    // The session is replaced after the service was built, so the creator has to be read from it
    // at each association. User 7 is inserted first so that the recorded id points to a real row.
    session.setValue(zelvan::test::sessionDeTest(entrepriseId, {etablissementId}, {}, 7));
    EXPECT_EQ(associer(QStringLiteral("ABC-1"), pain).utilisateurCreationId, 7);
}
