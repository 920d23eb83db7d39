/*
 * Exercises the inventory service against a database: drafts are created, given lines, counted,
 * validated or deleted through the service, and the stored rows are then read back with SQL.
 * Direct inserts and updates prepare states such as an inactive product or an inventory of another
 * establishment. Most refusals are compared by message, with <aucune erreur> as the result of a
 * call that went through, while missing rights are checked by exception type. Validation closes a
 * draft, so tests that change one do so before validating it.
 */
#include "inventaire_fixture.h"

#include "core/permission_refusee_exception.h"
#include "inventory/inventaire_exception.h"

namespace zelvan::test {
namespace {

using Inventaires = InventaireTest;

// The 12 milliseconds become 12000 microseconds and the added 345 makes 12345, padded to six
// digits as 012345. The instant is built in local time because the reference shows local time; a
// UTC one would tie the result to the machine's time zone.
TEST(InventaireReference, IsTheLocalDateTimeAndTheMicroseconds) {
    const QDateTime instant(QDate(2025, 3, 7), QTime(14, 5, 9, 12), Qt::LocalTime);
    EXPECT_EQ(InventaireService::genererReference(instant.toMSecsSinceEpoch() * 1000 + 345),
              QStringLiteral("INV-20250307-140509-012345"));
}

TEST(InventaireRecords, ReadRowsWithTheirDefaultsAndWriteTheStoredColumns) {
    const Inventaire i = Inventaire::fromMap({{"id", 4},
                                              {"reference", "INV-1"},
                                              {"dateInventaire", "pas une date"},
                                              {"observation", QVariant()},
                                              {"dateCreation", "2026-12-15T14:30:00.000123"},
                                              {"nombreProduits", 3},
                                              {"nombreProduitsComptes", 2.9},
                                              {"ecartTotal", -1.5}});
    // The row has no statut and an unreadable date. Both get a default, brouillon and local
    // midnight on 1 January 1970, instead of making the read fail.
    EXPECT_EQ(i.statut, QStringLiteral("brouillon"));
    EXPECT_EQ(i.dateInventaire, QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime));
    EXPECT_EQ(i.dateCreation.date(), QDate(2026, 12, 15));
    EXPECT_FALSE(i.observation);
    // Fractions are cut toward zero, not rounded: 2.9 gives 2 and -1.5 gives -1.
    EXPECT_EQ(i.nombreProduitsComptes, 2);
    EXPECT_EQ(i.ecartTotal, -1);
    const QVariantMap m = i.toMap();
    // nombreProduits is read from a row but not written back by toMap(), so two inventories can
    // have equal maps and still differ in that figure.
    EXPECT_EQ(m.size(), 8);
    EXPECT_FALSE(m.contains(QStringLiteral("nombreProduits")));
    EXPECT_EQ(m.value(QStringLiteral("reference")).toString(), QStringLiteral("INV-1"));

    // stockPhysique arrives as text and is converted to a number. The gap is absent from the row
    // and stays empty; reading it as 0 would claim that the count matched the stock.
    const DetailInventaire d = DetailInventaire::fromMap(
        {{"id", 7}, {"inventaireId", 4}, {"produitId", 9}, {"stockTheorique", 3}, {"stockPhysique", "2.5"}});
    EXPECT_EQ(d.stockTheorique, 3.0);
    EXPECT_EQ(d.stockPhysique, 2.5);
    EXPECT_FALSE(d.ecart);
    EXPECT_EQ(d.produitNom, QString());
    EXPECT_EQ(d.toMap().size(), 11);
    // A row holding nothing but produitId is refused rather than completed with default ids.
    EXPECT_THROW(DetailInventaire::fromMap({{"produitId", 9}}), ArgumentError);
}

TEST_F(Inventaires, CreatesADraftSignedByTheUserWithItsSyncIdentity) {
    const Inventaire cree = service.creerInventaire(QStringLiteral("  Fin d’année  "));
    const SqlRow r = ligne(QStringLiteral("SELECT * FROM inventaires WHERE id = ?"), {*cree.id});
    EXPECT_EQ(r.value("reference").toString(), cree.reference);
    // The prefix shows the fixture's clock, 14:30:00 on 15 December 2026 with 000 milliseconds;
    // the microsecond digits after it are left unchecked.
    EXPECT_TRUE(cree.reference.startsWith(QStringLiteral("INV-20261215-143000-000")));
    EXPECT_EQ(r.value("statut").toString(), QStringLiteral("brouillon"));
    EXPECT_EQ(r.value("observation").toString(), QStringLiteral("Fin d’année"));
    EXPECT_EQ(r.value("utilisateur").toString(), QStringLiteral("Awa Test"));
    EXPECT_TRUE(r.value("aggregateSyncId").toString().startsWith(QStringLiteral("inventory-")));
    EXPECT_EQ(r.value("dateInventaire"), r.value("dateCreation"));
    EXPECT_EQ(r.value("etablissementId").toLongLong(), 1);
    // References are built from the clock, so it is moved before the second draft: two drafts made
    // in the same microsecond would share the same reference text.
    horloge.avancer(1);
    EXPECT_TRUE(service.creerInventaire(QStringLiteral("   ")).observation == std::nullopt);
}

TEST_F(Inventaires, AddsAProductWithItsFrozenStockAndGivesItASyncIdOnFirstUse) {
    const qint64 p = produit(QStringLiteral("Riz"), 3.25, true, false, QVariant());
    // Puts spaces where there was no syncId, so the test covers a blank identifier, which must be
    // replaced just like a missing one.
    db().execute(QStringLiteral("UPDATE produits SET syncId = '  ' WHERE id = ?"), {p});
    const qint64 inv = brouillon({});
    const DetailInventaire d = service.ajouterProduit(inv, lu(p));
    const SqlRow r = ligne(QStringLiteral("SELECT * FROM details_inventaire WHERE id = ?"), {*d.id});
    EXPECT_EQ(r.value("stockTheorique").toDouble(), 3.25);
    // The X2 column holds twice the quantity as a whole number: 3.25 doubled is 6.5, stored as 7,
    // while stockTheorique keeps the exact 3.25.
    EXPECT_EQ(r.value("stockTheoriqueX2").toLongLong(), 7);
    EXPECT_EQ(r.value("unite").toString(), QStringLiteral("kg"));
    EXPECT_TRUE(r.value("stockPhysique").isNull());
    EXPECT_TRUE(r.value("lineSyncId").toString().startsWith(QStringLiteral("inventory-line-")));
    // The generated identifier is saved on the product and the line carries the same value, so
    // both rows name the product alike.
    const QString syncProduit =
        valeur(QStringLiteral("SELECT syncId FROM produits WHERE id = ?"), {p}).toString();
    EXPECT_TRUE(syncProduit.startsWith(QStringLiteral("product-")));
    EXPECT_EQ(r.value("produitSyncId").toString(), syncProduit);

    EXPECT_EQ(messageErreur([&] { service.ajouterProduit(inv, lu(p)); }),
              QStringLiteral("Ce produit est déjà présent dans l’inventaire."));
    // The rule against duplicates holds within one inventory; another draft may list the same
    // product.
    EXPECT_NO_THROW(service.ajouterProduit(brouillon({}), lu(p)));
    Produit sansId;
    EXPECT_EQ(messageErreur([&] { service.ajouterProduit(inv, sansId); }),
              QStringLiteral("Produit invalide."));
    const qint64 inactif = produit(QStringLiteral("Ancien"), 1);
    db().execute(QStringLiteral("UPDATE produits SET actif = 0 WHERE id = ?"), {inactif});
    EXPECT_EQ(messageErreur([&] { service.ajouterProduit(inv, lu(inactif)); }),
              QStringLiteral("Ce produit est inactif."));
    // The last argument places the product in establishment 2. It exists in the table, but the
    // service answers as if it did not.
    const qint64 ailleurs = produit(QStringLiteral("Ailleurs"), 1, false, false, QStringLiteral("auto"), 2);
    EXPECT_EQ(messageErreur([&] { service.ajouterProduit(inv, lu(ailleurs)); }),
              QStringLiteral("Le produit n’existe plus."));
}

TEST_F(Inventaires, CountRulesRefuseWhatCannotBeCounted) {
    const qint64 entier = produit(QStringLiteral("Savon"), 4);
    const qint64 demi = produit(QStringLiteral("Tissu"), 4, true);
    const qint64 inv = brouillon({{entier, std::nullopt}, {demi, std::nullopt}});
    // Its single product is counted, so the bloquer strategy finds no uncounted line to stop on
    // and the validation goes through. Its line then serves as the closed one in the cases that
    // follow.
    const qint64 valide = brouillon({{produit(QStringLiteral("Clos"), 1), 1.0}});
    service.validerInventaire(valide, QString(), StrategieProduitsNonComptes::bloquer);
    const qint64 ligneValidee =
        valeur(QStringLiteral("SELECT id FROM details_inventaire WHERE inventaireId = ?"), {valide})
            .toLongLong();
    // A line of another establishment's inventory.
    const qint64 invAilleurs =
        db().rawInsert(QStringLiteral("INSERT INTO inventaires (reference, dateInventaire, statut, "
                                      "dateCreation, dateModification, entrepriseId, "
                                      "etablissementId, aggregateSyncId) VALUES ('INV-X', 'd', 'brouillon', "
                                      "'d', 'd', 1, 2, 'inventory-x')"));
    // Uses the same product as inv, so the refusal expected for this line comes from the
    // establishment of its inventory and not from the product.
    const qint64 ligneAilleurs = db().rawInsert(
        QStringLiteral("INSERT INTO details_inventaire (inventaireId, produitId, produitNom, stockTheorique, "
                       "dateCreation, dateModification) VALUES (?, ?, 'Savon', 4, 'd', 'd')"),
        {invAilleurs, entier});

    struct Cas {
        const char* nom;
        qint64 ligne;
        double quantite;
        QString message;
    };
    // For the half-unit product, 2.25 doubled is 4.5, not a whole number, and is refused; 2.5
    // doubled is 5 and passes. NaN gets the same message as a negative count. The accepted counts
    // come last, and they are the values the rows must hold afterwards.
    const QList<Cas> cas{
        {"a half on a whole-unit product", ligneDe(inv, entier), 2.5,
         QStringLiteral("Ce produit doit être compté en unités entières.")},
        {"a quarter", ligneDe(inv, demi), 2.25,
         QStringLiteral("Le stock physique doit respecter un pas de 0,5.")},
        {"below zero", ligneDe(inv, entier), -1,
         QStringLiteral("Le stock physique doit être un nombre positif ou nul.")},
        {"not a number", ligneDe(inv, entier), std::nan(""),
         QStringLiteral("Le stock physique doit être un nombre positif ou nul.")},
        {"a validated inventory", ligneValidee, 1,
         QStringLiteral("Seul un inventaire brouillon peut être modifié.")},
        {"another establishment's line", ligneAilleurs, 1,
         QStringLiteral("La ligne d’inventaire est introuvable.")},
        {"zero", ligneDe(inv, entier), 0, QStringLiteral("<aucune erreur>")},
        {"a half on a half-unit product", ligneDe(inv, demi), 2.5, QStringLiteral("<aucune erreur>")},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(messageErreur([&] { service.modifierComptage(c.ligne, c.quantite); }), c.message);
    }
    const SqlRow zero =
        ligne(QStringLiteral("SELECT * FROM details_inventaire WHERE id = ?"), {ligneDe(inv, entier)});
    EXPECT_EQ(zero.value("stockPhysique").toDouble(), 0.0);
    EXPECT_FALSE(zero.value("stockPhysique").isNull());
    // The gap is the count minus the frozen stock: 0 - 4 = -4, doubled to -8 in ecartX2.
    EXPECT_EQ(zero.value("ecart").toDouble(), -4.0);
    EXPECT_EQ(zero.value("ecartX2").toLongLong(), -8);
    const SqlRow moitie =
        ligne(QStringLiteral("SELECT * FROM details_inventaire WHERE id = ?"), {ligneDe(inv, demi)});
    // Here 2.5 doubled is stored as 5, and the gap is 2.5 - 4 = -1.5.
    EXPECT_EQ(moitie.value("stockPhysiqueX2").toLongLong(), 5);
    EXPECT_EQ(moitie.value("ecart").toDouble(), -1.5);
    // Reads the other establishment's row directly, to show that the refused count was not written
    // and not merely reported as refused.
    EXPECT_TRUE(
        ligne(QStringLiteral("SELECT stockPhysique FROM details_inventaire WHERE id = ?"), {ligneAilleurs})
            .value("stockPhysique")
            .isNull());
}

TEST_F(Inventaires, ACountReplacesTheObservationEachTime) {
    const qint64 p = produit(QStringLiteral("Savon"), 4);
    const qint64 inv = brouillon({{p, std::nullopt}});
    service.modifierComptage(ligneDe(inv, p), 3, QStringLiteral("  carton abîmé "));
    EXPECT_EQ(
        valeur(QStringLiteral("SELECT observation FROM details_inventaire WHERE id = ?"), {ligneDe(inv, p)}),
        QVariant(QStringLiteral("carton abîmé")));
    // Leaving out the note writes null over the earlier one, even with an unchanged quantity, so a
    // caller who wants to keep it must pass it again.
    service.modifierComptage(ligneDe(inv, p), 3);
    EXPECT_TRUE(
        valeur(QStringLiteral("SELECT observation FROM details_inventaire WHERE id = ?"), {ligneDe(inv, p)})
            .isNull());
}

TEST_F(Inventaires, ClearingACountOnlyUndoesTheQuantityItWasGiven) {
    const qint64 p = produit(QStringLiteral("Tissu"), 4, true);
    const qint64 inv = brouillon({{p, 1.5}});
    const qint64 l = ligneDe(inv, p);
    // The third argument is the quantity the caller believes is stored. Passing 2 against a stored
    // 1.5 means the line has changed since, so the call is refused and the row keeps 1.5.
    EXPECT_EQ(messageErreur([&] { service.effacerComptage(l, inv, 2); }),
              QStringLiteral("La quantité a été modifiée ensuite ou la ligne n’existe plus."));
    EXPECT_EQ(
        valeur(QStringLiteral("SELECT stockPhysique FROM details_inventaire WHERE id = ?"), {l}).toDouble(),
        1.5);

    service.effacerComptage(l, inv, 1.5);
    const SqlRow r = ligne(QStringLiteral("SELECT * FROM details_inventaire WHERE id = ?"), {l});
    // The count and its gap are each stored twice, plain and doubled. The four columns have to be
    // cleared together, or one pair would contradict the other.
    for (const char* colonne : {"stockPhysique", "ecart", "stockPhysiqueX2", "ecartX2"})
        EXPECT_TRUE(r.value(colonne).isNull()) << colonne;
    EXPECT_EQ(service.recupererInventaireParId(inv)->nombreProduitsComptes, 0);
    // A line no longer counted holds no quantity to undo.
    EXPECT_EQ(messageErreur([&] { service.effacerComptage(l, inv, 0); }),
              QStringLiteral("La quantité a été modifiée ensuite ou la ligne n’existe plus."));
}

TEST_F(Inventaires, DraftsAloneChangeAndLinesBelongToTheirInventory) {
    const qint64 p = produit(QStringLiteral("Savon"), 4);
    const qint64 inv = brouillon({{p, 4.0}});
    const qint64 autre = brouillon({{p, std::nullopt}});
    // The line exists but belongs to autre. Pairing it with inv has to fail, and the two rows
    // still present show that neither inventory lost its line.
    EXPECT_EQ(messageErreur([&] { service.supprimerProduit(ligneDe(autre, p), inv); }),
              QStringLiteral("La ligne est introuvable."));
    EXPECT_EQ(compter(QStringLiteral("details_inventaire")), 2);

    const QDateTime date(QDate(2026, 12, 14), QTime(18, 0), Qt::LocalTime);
    service.modifierInformationsInventaire(inv, date, QStringLiteral("   "));
    const SqlRow r = ligne(QStringLiteral("SELECT * FROM inventaires WHERE id = ?"), {inv});
    EXPECT_EQ(r.value("dateInventaire").toString(), QStringLiteral("2026-12-14T18:00:00.000"));
    EXPECT_TRUE(r.value("observation").isNull());

    service.validerInventaire(inv, QString(), StrategieProduitsNonComptes::bloquer);
    // From here on inv is validated, so the changing calls must all give this one refusal. An
    // unknown id such as 999 is told apart by a message of its own.
    const QString brouillonSeul = QStringLiteral("Seul un inventaire brouillon peut être modifié.");
    EXPECT_EQ(messageErreur([&] { service.supprimerInventaire(inv); }), brouillonSeul);
    EXPECT_EQ(messageErreur([&] { service.supprimerProduit(ligneDe(inv, p), inv); }), brouillonSeul);
    EXPECT_EQ(messageErreur([&] { service.modifierInformationsInventaire(inv, date, std::nullopt); }),
              brouillonSeul);
    EXPECT_EQ(messageErreur([&] { service.ajouterProduit(inv, lu(p)); }), brouillonSeul);
    // 4 is the quantity really stored, so the refusal is due to the status and not to a mismatched
    // quantity.
    EXPECT_EQ(messageErreur([&] { service.effacerComptage(ligneDe(inv, p), inv, 4); }), brouillonSeul);
    EXPECT_EQ(messageErreur([&] { service.supprimerInventaire(999); }),
              QStringLiteral("L’inventaire est introuvable."));

    service.supprimerProduit(ligneDe(autre, p), autre);
    service.supprimerInventaire(autre);
    EXPECT_EQ(valeur(QStringLiteral("SELECT COUNT(*) FROM inventaires WHERE id = ?"), {autre}).toLongLong(),
              0);
    // inv was validated with 4 counted against a stock of 4, so no movement was due, and editing
    // or deleting drafts records none either.
    EXPECT_EQ(compter(QStringLiteral("mouvements_stock")), 0);
}

TEST_F(Inventaires, ReadsCountTheLinesAndSeeOnlyTheActiveEstablishment) {
    const qint64 a = produit(QStringLiteral("abricot"), 2);
    const qint64 b = produit(QStringLiteral("Banane"), 1, true);
    const qint64 c = produit(QStringLiteral("citron"), 1, true);
    // The gaps are 2.5 - 1 = 1.5 for citron and 2 - 2 = 0 for abricot, while the uncounted Banane
    // adds nothing. In negatif, 0.5 - 1 gives -0.5.
    const qint64 inv = brouillon({{c, 2.5}, {a, 2.0}, {b, std::nullopt}});
    const qint64 negatif = brouillon({{b, 0.5}});
    const qint64 vide = brouillon({});
    // Created last but dated 1 December, vide must still come last in the list, which shows that
    // the order follows dateInventaire, newest first, and not creation.
    db().execute(
        QStringLiteral("UPDATE inventaires SET dateInventaire = '2026-12-01T08:00:00.000' WHERE id = ?"),
        {vide});
    // Its 2027 date would put this inventory at the head of the list if the other establishment
    // were not filtered out.
    db().rawInsert(QStringLiteral("INSERT INTO inventaires (reference, dateInventaire, statut, dateCreation, "
                                  "dateModification, entrepriseId, "
                                  "etablissementId, aggregateSyncId) VALUES ('INV-X', '2027-01-01', "
                                  "'brouillon', 'd', 'd', 1, 2, 'inventory-x')"));

    const QList<Inventaire> liste = service.recupererInventaires();
    ASSERT_EQ(liste.size(), 3);
    EXPECT_EQ(*liste[0].id, negatif);
    EXPECT_EQ(*liste[1].id, inv);
    EXPECT_EQ(*liste[2].id, vide);
    EXPECT_EQ(liste[1].nombreProduits, 3);
    EXPECT_EQ(liste[1].nombreProduitsComptes, 2);
    EXPECT_EQ(liste[1].ecartTotal, 1); // 1.5 + 0
    EXPECT_EQ(liste[0].ecartTotal, 0); // -0.5 truncated
    EXPECT_EQ(liste[2].nombreProduits, 0);

    QStringList noms;
    for (const DetailInventaire& d : service.recupererDetails(inv))
        noms << d.produitNom;
    // The lines were given as citron, abricot, Banane and come back by name without regard to
    // case; a plain character order would put Banane before abricot.
    EXPECT_EQ(noms, (QStringList{"abricot", "Banane", "citron"}));
    const qint64 ailleurs =
        valeur(QStringLiteral("SELECT id FROM inventaires WHERE reference = 'INV-X'")).toLongLong();
    EXPECT_FALSE(service.recupererInventaireParId(ailleurs));

    // The read in one pass gives the inventory with the same figures and the same lines as the
    // two reads, and nothing for another establishment's.
    for (const qint64 id : {inv, negatif, vide}) {
        SCOPED_TRACE(id);
        const auto lu = service.recupererInventaireAvecDetails(id);
        ASSERT_TRUE(lu);
        const Inventaire attendu = *service.recupererInventaireParId(id);
        // Equal maps do not prove equal figures, since toMap() leaves nombreProduits out, so the
        // figures are compared one by one as well.
        EXPECT_EQ(lu->inventaire.toMap(), attendu.toMap());
        EXPECT_EQ(lu->inventaire.nombreProduits, attendu.nombreProduits);
        EXPECT_EQ(lu->inventaire.nombreProduitsComptes, attendu.nombreProduitsComptes);
        EXPECT_EQ(lu->inventaire.ecartTotal, attendu.ecartTotal);
        QList<QVariantMap> lignes, lignesAttendues;
        for (const DetailInventaire& d : lu->lignes)
            lignes << d.toMap();
        for (const DetailInventaire& d : service.recupererDetails(id))
            lignesAttendues << d.toMap();
        EXPECT_EQ(lignes, lignesAttendues);
    }
    // Checks against fixed numbers, because the comparison with the separate reads would also pass
    // if both were wrong in the same way.
    EXPECT_EQ(service.recupererInventaireAvecDetails(inv)->inventaire.ecartTotal, 1);
    EXPECT_EQ(service.recupererInventaireAvecDetails(inv)->lignes.size(), 3);
    EXPECT_FALSE(service.recupererInventaireAvecDetails(ailleurs));
    // An id that does not exist gives the same empty answer as an inventory of another
    // establishment, so a caller cannot tell the two apart.
    EXPECT_FALSE(service.recupererInventaireAvecDetails(ailleurs + 100));
}

TEST_F(Inventaires, ReadingNeedsToSeeOrToCountAndWritingToCount) {
    const qint64 inv = brouillon({});
    // Each connecter() call replaces the rights of the one before: with permissionVoir() alone,
    // writing is refused although permissionExecuter() was held just earlier. The draft is
    // therefore created before the first call.
    connecter({InventaireService::permissionExecuter()});
    EXPECT_EQ(service.recupererInventaires().size(), 1);
    connecter({InventaireService::permissionVoir()});
    EXPECT_EQ(service.recupererDetails(inv).size(), 0);
    EXPECT_THROW(service.creerInventaire(std::nullopt), PermissionRefuseeException);
    EXPECT_THROW(service.validerInventaire(inv, QString(), StrategieProduitsNonComptes::bloquer),
                 PermissionRefuseeException);
    connecter({});
    EXPECT_THROW(service.recupererInventaires(), PermissionRefuseeException);
    EXPECT_THROW(service.recupererInventaireParId(inv), PermissionRefuseeException);
    EXPECT_THROW(service.recupererDetails(inv), PermissionRefuseeException);
    EXPECT_THROW(service.recupererInventaireAvecDetails(inv), PermissionRefuseeException);
    // The draft has no lines, yet the refusal is about the right: it is checked before the line is
    // looked up.
    EXPECT_THROW(service.modifierComptage(1, 1), PermissionRefuseeException);
}

} // namespace
} // namespace zelvan::test
