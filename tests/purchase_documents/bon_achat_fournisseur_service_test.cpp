/*
 * Exercises supplier purchase bills from draft to validation against a real database, together
 * with the debts, purchase records and cash movements that a validation creates. Most tests save a
 * draft, validate it, then read both the service's answer and the raw rows. Refusals are checked
 * by comparing a text snapshot of the monetary tables taken before and after the call, which shows
 * that a failed call left nothing behind. The tests share one validated receipt of ten units, so
 * the quantity billed by one step limits what the next can bill.
 */
#include "core/montant_borne.h"
#include "core/permission_refusee_exception.h"
#include "documents_achat_fixture.h"
#include "payments/modes_paiement.h"
#include "purchase_documents/bon_achat_fournisseur_service.h"
#include "supplier_accounts/dette_fournisseur_service.h"

#include <QRegularExpression>
#include <limits>

using namespace zelvan;

namespace {

using Service = BonAchatFournisseurService;

// A validated receipt of 10 A at 100 (a register holding 10 000 is open), and the bill
// service over the real purchase record, debts and register.
class BonAchatTest : public test::DocumentsAchatTest {
protected:
    void SetUp() override {
        // The base setup runs first because the steps after it use its database, supplier and
        // session. Articles A and B start with no stock; validating the receipt is what brings A
        // to 10, the stock later checks expect to stay unchanged.
        DocumentsAchatTest::SetUp();
        connecterDans(1, droitsBons());
        a = article(QStringLiteral("A"), 0, 0, 100);
        b = article(QStringLiteral("B"), 0, 0, 50);
        reception = recevoirValide({ligneLibre(a, QStringLiteral("A"), 10, 100)});
        // Creating a receipt hands back the receipt's id only, so the id of its line is read from
        // the table. A bill line needs both to point at what it bills.
        ligneReception = valeur(QStringLiteral("SELECT id FROM details_bons_reception_fournisseurs WHERE "
                                               "bonReceptionFournisseurId = ?"),
                                {reception})
                             .toLongLong();
    }

    // Adds the bill rights to those of the base documents. The right to make an initial payment is
    // separate from the right to validate, and the last test relies on that difference.
    static QStringList droitsBons() {
        QStringList droits = droitsDocuments();
        for (const char* code :
             {"bons_achat_fournisseurs.voir", "bons_achat_fournisseurs.creer",
              "bons_achat_fournisseurs.modifier", "bons_achat_fournisseurs.supprimer_brouillon",
              "bons_achat_fournisseurs.valider", "bons_achat_fournisseurs.payer_initial",
              "dettes_fournisseurs.voir"})
            droits << QString::fromLatin1(code);
        return droits;
    }
    // Saves a receipt and validates it at once. Without an order it is a free receipt; with one,
    // billing the receipt and billing the order exclude each other, as AnOrderIsBilledOnce shows.
    qint64 recevoirValide(const QList<BonReceptionFournisseurLigne>& lignes,
                          std::optional<qint64> fournisseur = std::nullopt,
                          std::optional<qint64> commande = std::nullopt) {
        const qint64 id =
            *receptions.creerBrouillon(commande, fournisseur.value_or(fournisseurId), lignes, QString()).id;
        receptions.valider(id);
        return id;
    }
    // Leaves totalLigne unset on purpose: the service computes it from quantity, price and
    // discount when the draft is saved.
    static BonAchatFournisseurLigne ligne(std::optional<qint64> produit, const QString& nom, double quantite,
                                          double prix, double remise = 0) {
        BonAchatFournisseurLigne l;
        l.produitId = produit;
        l.produitNomHistorique = nom;
        l.quantite = quantite;
        l.prixAchatUnitaire = prix;
        l.remiseLigne = remise;
        return l;
    }
    // Zero for either id means the fixture's own receipt or receipt line. The two are chosen
    // separately so that a test can pair a line with a receipt it does not belong to.
    BonAchatFournisseurLigne ligneDeReception(double quantite, qint64 recu = 0, qint64 ligneRecue = 0) {
        BonAchatFournisseurLigne l = ligne(a, QStringLiteral("A"), quantite, 100);
        l.bonReceptionFournisseurId = recu ? recu : reception;
        l.bonReceptionFournisseurLigneId = ligneRecue ? ligneRecue : ligneReception;
        return l;
    }
    BonAchatFournisseur entete(const QString& origine = BonAchatFournisseur::origineReception(),
                               std::optional<qint64> commande = std::nullopt) {
        BonAchatFournisseur bon;
        bon.fournisseurId = fournisseurId;
        bon.commandeFournisseurId = commande;
        bon.typeOrigine = origine;
        return bon;
    }
    // Passing no id to enregistrerBrouillon creates a new bill; passing one edits that bill. The
    // header is always the default one here, so tests needing another origin or an order call the
    // service directly.
    qint64 brouillon(const QList<BonAchatFournisseurLigne>& lignes, double remise = 0) {
        BonAchatFournisseur bon = entete();
        bon.remiseGlobale = remise;
        return bons.enregistrerBrouillon(bon, std::nullopt, lignes);
    }
    // Dereferences the result without a check, so the id must be that of a bill the current
    // session can find. Use recuperer itself to test for absence.
    BonAchatFournisseur bonLu(qint64 id) { return bons.recuperer(id)->bon; }
    // Every row of every table a validation may write, as text.
    QString etatMonetaire() {
        QString texte;
        // The bills are part of the snapshot, so a draft must be saved before the "before" text is
        // taken. The bill lines table is not in the list; tests that care about lines check them
        // on their own.
        for (const char* table :
             {"bons_achat_fournisseurs", "achats_groupes", "details_achats", "dettes_fournisseurs",
              "paiements_dettes_fournisseurs", "mouvements_caisse", "caisses", "sync_outbox",
              "sync_sale_aggregates", "bons_reception_fournisseurs", "produits", "journal_audit"}) {
            // The fixed row order makes two snapshots of unchanged tables equal as text; without
            // it a mere change of order could look like a write.
            for (const auto& l :
                 db().rawQuery(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table))) {
                for (auto it = l.cbegin(); it != l.cend(); ++it)
                    texte += it.key() + QLatin1Char('=') + it.value().toString() + QLatin1Char(';');
                texte += QLatin1Char('\n');
            }
        }
        return texte;
    }
    qint64 compter(const QString& table) {
        // A table name cannot be a bound parameter in SQL, so it is placed in the text; callers
        // pass literals.
        return valeur(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toLongLong();
    }

    // Must stay declared before bons, whose constructor receives it: members are initialised in
    // declaration order.
    DetteFournisseurService dettes{base.helper(), securite, journalAgregats, horloge};
    BonAchatFournisseurService bons{base.helper(), contexte, securite, securite, journalAudit,
                                    horloge,       achats,   dettes,   caisse};
    qint64 a = 0;
    qint64 b = 0;
    qint64 reception = 0;
    qint64 ligneReception = 0;
};

TEST_F(BonAchatTest, LineChecksAndTotals) {
    // NaN compares false with everything, so a plain "less than zero" test would let it through.
    // It is tried as a quantity, a price, a discount and a global discount.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Cas {
        const char* nom;
        QList<BonAchatFournisseurLigne> lignes;
        // An empty message means that the lines are accepted.
        QString message;
    };
    // The cases sit on both sides of each limit. A quantity must be strictly above 0.000001. For 2
    // × 10 the gross is 20, so a discount of 20 passes and 20.0001 does not. Two units at limite /
    // 2 + 1 come to limite + 2, just over the bound, although the unit price alone is within it.
    const QList<Cas> cas{
        {"no line", {}, Service::messageAucuneLigne()},
        {"0.000001 is not a quantity", {ligne(a, "A", 0.000001, 10)}, Service::messageQuantite()},
        {"quantity not a number", {ligne(a, "A", nan, 10)}, Service::messageQuantite()},
        {"second line negative", {ligne(a, "A", 1, 10), ligne(a, "A", -2, 10)}, Service::messageQuantite()},
        {"negative price", {ligne(a, "A", 1, -1)}, Service::messagePrixOuRemise()},
        {"price not a number", {ligne(a, "A", 1, nan)}, Service::messagePrixOuRemise()},
        {"negative discount", {ligne(a, "A", 1, 10, -1)}, Service::messagePrixOuRemise()},
        {"discount above the gross", {ligne(a, "A", 2, 10, 20.0001)}, Service::messagePrixOuRemise()},
        {"a line beyond any money amount", {ligne(a, "A", 2, 1e300)}, MontantBorne::messageInvalide()},
        {"a line just beyond the bound",
         {ligne(a, "A", 2, MontantBorne::limite / 2 + 1)},
         MontantBorne::messageInvalide()},
        {"discount equal to the gross", {ligne(a, "A", 2, 10, 20)}, {}},
        {"0.0000011 is a quantity", {ligne(a, "A", 0.0000011, 10)}, {}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // messageErreur answers "<aucune erreur>" when nothing is thrown, so one comparison covers
        // accepted and refused cases alike.
        EXPECT_EQ(test::messageErreur([&] { Service::validerLignes(c.lignes); }),
                  c.message.isEmpty() ? QStringLiteral("<aucune erreur>") : c.message);
    }

    struct CasTotal {
        double remise;
        double sousTotal, remiseGardee, total;
    };
    // 2 × 10 − 20 (a line of 0) and 3 × 100 − 50: 250 before the global discount.
    const QList<BonAchatFournisseurLigne> lignes{ligne(a, "A", 2, 10, 20), ligne(b, "B", 3, 100, 50)};
    // The global discount is brought into the range from 0 to the subtotal rather than refused: −5
    // and NaN become 0, and 900 becomes 250, so that the total never goes below zero.
    for (const CasTotal& c : QList<CasTotal>{{0, 250, 0, 250},
                                             {-5, 250, 0, 250},
                                             {40, 250, 40, 210},
                                             {250, 250, 250, 0},
                                             {900, 250, 250, 0},
                                             {nan, 250, 0, 250}}) {
        SCOPED_TRACE(c.remise);
        const TotauxBonAchat t = Service::totaux(lignes, c.remise);
        EXPECT_DOUBLE_EQ(t.sousTotal, c.sousTotal);
        EXPECT_DOUBLE_EQ(t.remiseGlobale, c.remiseGardee);
        EXPECT_DOUBLE_EQ(t.total, c.total);
    }

    // The stored bill carries the recomputed totals, whatever line totals it was given.
    QList<BonAchatFournisseurLigne> faux = lignes;
    // The second line claims a total of 1 where 3 × 100 − 50 gives 250. The stored line must read
    // 250, and the requested discount of 900 must be stored as 250.
    faux[1].totalLigne = 1;
    const qint64 id = brouillon(faux, 900);
    const BonAchatFournisseurComplet complet = *bons.recuperer(id);
    EXPECT_DOUBLE_EQ(complet.bon.sousTotal, 250);
    EXPECT_DOUBLE_EQ(complet.bon.remiseGlobale, 250);
    EXPECT_DOUBLE_EQ(complet.bon.total, 0);
    EXPECT_DOUBLE_EQ(complet.bon.montantRestant, 0);
    ASSERT_EQ(complet.lignes.size(), 2);
    EXPECT_DOUBLE_EQ(complet.lignes[0].totalLigne, 0);
    EXPECT_DOUBLE_EQ(complet.lignes[1].totalLigne, 250);
    // The order is the line's position counted from zero, so the second line holds 1.
    EXPECT_EQ(complet.lignes[1].ordre, 1);
}

TEST_F(BonAchatTest, DraftsTakeTheirCreatorNumberAndSupplierFromTheStoredRows) {
    // The header is filled with false values for the supplier's name, the creator and the number.
    // The stored bill must ignore them and take the supplier's name from its row, the creator from
    // the session and the number from the sequence. The observations are the caller's own and are
    // only trimmed.
    BonAchatFournisseur donne = entete(BonAchatFournisseur::origineDirecte());
    donne.fournisseurNomHistorique = QStringLiteral("Nom inventé");
    donne.utilisateurCreationNom = QStringLiteral("Quelqu’un d’autre");
    donne.utilisateurCreationId = 999;
    donne.reference = QStringLiteral("BA-F-1999-000042");
    donne.observations = QStringLiteral("  livraison mardi  ");
    const qint64 id = bons.enregistrerBrouillon(donne, std::nullopt, {ligne(a, "A", 2, 100)});
    BonAchatFournisseur bon = bonLu(id);
    EXPECT_EQ(bon.reference, QStringLiteral("BA-F-2026-000001"));
    EXPECT_EQ(bon.fournisseurNomHistorique, QStringLiteral("Grossiste Awa"));
    EXPECT_EQ(bon.utilisateurCreationId, utilisateurId);
    EXPECT_EQ(bon.utilisateurCreationNom, QStringLiteral("Awa Test"));
    EXPECT_EQ(bon.observations, QStringLiteral("livraison mardi"));
    EXPECT_EQ(bon.createdAt, horloge.maintenant());
    EXPECT_TRUE(bon.estBrouillon());
    EXPECT_EQ(bon.etatReglement, BonAchatFournisseur::nonPaye());
    const QDateTime creation = bon.createdAt;

    // An edit by another user, later, keeps the number, the creator and the creation moment.
    horloge.avancer(3'600'000'000LL);
    // Another user with the same rights: what is tested is who is recorded as creator, not whether
    // the edit is allowed.
    AuthResult autre = test::sessionDeTest(1, {1}, droitsBons(), 1);
    autre.utilisateur.nomComplet = QStringLiteral("Koffi");
    session.setValue(autre);
    bon.utilisateurCreationNom = QStringLiteral("Koffi");
    bon.reference = QStringLiteral("BA-F-2026-999999");
    // An edit returns the id it was given and replaces the lines as a whole: the line of A is gone
    // and only B remains.
    EXPECT_EQ(bons.enregistrerBrouillon(bon, id, {ligne(b, "B", 1, 50)}), id);
    const BonAchatFournisseurComplet edite = *bons.recuperer(id);
    EXPECT_EQ(edite.bon.reference, QStringLiteral("BA-F-2026-000001"));
    EXPECT_EQ(edite.bon.utilisateurCreationNom, QStringLiteral("Awa Test"));
    EXPECT_EQ(edite.bon.utilisateurCreationId, utilisateurId);
    EXPECT_EQ(edite.bon.createdAt, creation);
    EXPECT_GT(edite.bon.updatedAt, creation);
    ASSERT_EQ(edite.lignes.size(), 1);
    EXPECT_EQ(edite.lignes[0].produitNomHistorique, QStringLiteral("B"));
    connecterDans(1, droitsBons());

    // The next draft takes the next number; a supplier or an order outside the context is refused.
    EXPECT_EQ(bonLu(brouillon({ligne(a, "A", 1, 1)})).reference, QStringLiteral("BA-F-2026-000002"));
    BonAchatFournisseur inconnu = entete(BonAchatFournisseur::origineDirecte());
    inconnu.fournisseurId = 9999;
    EXPECT_EQ(
        test::messageErreur([&] { bons.enregistrerBrouillon(inconnu, std::nullopt, {ligne(a, "A", 1, 1)}); }),
        Service::messageFournisseurIntrouvable());
    // The order belongs to this second supplier while entete names the fixture's one, which is the
    // mismatch being refused. Id 9999 below matches no order at all and gets a different message.
    const qint64 autreFournisseur =
        fournisseur(QStringLiteral("Sodeco"), QVariant(), 1, QStringLiteral("supplier-sodeco"));
    const qint64 commande =
        *commandes
             .creerBrouillon(std::nullopt, autreFournisseur, {ligneCommande(a, QStringLiteral("A"), 3, 100)},
                             QString(), 0)
             .id;
    EXPECT_EQ(test::messageErreur([&] {
                  bons.enregistrerBrouillon(entete(BonAchatFournisseur::origineCommande(), commande),
                                            std::nullopt, {ligne(a, "A", 3, 100)});
              }),
              Service::messageCommandeAutreFournisseur());
    EXPECT_EQ(test::messageErreur([&] {
                  bons.enregistrerBrouillon(entete(BonAchatFournisseur::origineCommande(), 9999),
                                            std::nullopt, {ligne(a, "A", 3, 100)});
              }),
              Service::messageCommandeIntrouvable());

    // A validated bill is no longer a draft: its edit and its deletion are refused.
    bons.validerBonAchatDansTransaction(id, QStringLiteral("ESPECES"), 0);
    EXPECT_EQ(test::messageErreur([&] { bons.enregistrerBrouillon(bon, id, {ligne(a, "A", 9, 9)}); }),
              Service::messageNonModifiable());
    EXPECT_EQ(bons.recuperer(id)->lignes.size(), 1);
    EXPECT_EQ(test::messageErreur([&] { bons.supprimerBrouillon(id); }), Service::messageSuppression());
    const qint64 aSupprimer = brouillon({ligne(a, "A", 1, 1)});
    bons.supprimerBrouillon(aSupprimer);
    EXPECT_FALSE(bons.recuperer(aSupprimer).has_value());
    // The lines are counted in their table because the bill can no longer be read through the
    // service. Deleting a draft has to take its lines with it.
    EXPECT_EQ(valeur(QStringLiteral("SELECT COUNT(*) FROM details_bons_achat_fournisseurs WHERE "
                                    "bonAchatFournisseurId = ?"),
                     {aSupprimer})
                  .toLongLong(),
              0);
}

// Each case drafts 6 units at 100, hence a total of 600, then validates with one amount and mode.
// A success is followed through the bill, the purchase record, the debt, its first payment, the
// outbox and the register; a refusal must change none of the tables in the snapshot.
TEST_F(BonAchatTest, ValidationPaysRecordsAndOwesOrLeavesEverythingAsItWas) {
    struct Cas {
        const char* nom;
        double montant;
        QString mode;
        // A non-empty error marks a refused case, whose expectations after this field are not
        // read.
        QString erreur;
        QString etat;
        QString modeStocke;
        bool dette;
        double sortie;
    };
    const QString especes = QStringLiteral("ESPECES");
    // The limits are tight around the total: 600.0000001 exceeds it by less than the 0.000001
    // tolerance, yet is still refused, with a different message from 601. "orange money" is
    // accepted and stored in its canonical form, ORANGE_MONEY. Credit and split modes are known to
    // the application but cannot settle an initial payment, while "bitcoin" is unknown and gets
    // another message.
    const QList<Cas> cas{
        {"nothing paid", 0, especes, {}, "NON_PAYE", "", true, 0},
        // At or below the tolerance an amount is no payment: none is stored, the rest is the total.
        {"1e-7 is no payment", 0.0000001, especes, {}, "NON_PAYE", "", true, 0},
        {"the tolerance itself is no payment", 0.000001, especes, {}, "NON_PAYE", "", true, 0},
        {"partly in cash", 400, especes, {}, "PARTIELLEMENT_PAYE", "ESPECES", true, 400},
        {"partly by mobile money",
         250,
         QStringLiteral("orange money"),
         {},
         "PARTIELLEMENT_PAYE",
         "ORANGE_MONEY",
         true,
         0},
        {"the whole total", 600, especes, {}, "PAYE", "ESPECES", false, 600},
        {"1e-7 above the total",
         600.0000001,
         especes,
         QStringLiteral("Montants financiers invalides."),
         {},
         {},
         false,
         0},
        {"1 above the total", 601, especes, Service::messagePaiementExcessif(), {}, {}, false, 0},
        {"on credit", 100, QStringLiteral("À CRÉDIT"), Service::messageMode(), {}, {}, false, 0},
        {"no mode", 100, QString(), Service::messageMode(), {}, {}, false, 0},
        // The dialog offers no split payment: stored, it would move no cash.
        {"split payment", 100, QStringLiteral("MIXTE"), Service::messageMode(), {}, {}, false, 0},
        {"an unknown mode",
         100,
         QStringLiteral("bitcoin"),
         ModesPaiement::messageInconnu(),
         {},
         {},
         false,
         0},
        {"beyond any money amount", 1e300, especes, MontantBorne::messageInvalide(), {}, {}, false, 0},
        {"negative", -1, especes, Service::messageMontantInvalide(), {}, {}, false, 0},
        {"not a number",
         std::numeric_limits<double>::infinity(),
         especes,
         Service::messageMontantInvalide(),
         {},
         {},
         false,
         0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const qint64 id = brouillon({ligneDeReception(6)});
        const double soldeAvant = solde();
        // Taken after the draft is saved, since saving writes to a table in the snapshot; taken
        // earlier, each refused case would seem to have changed something.
        const QString avant = etatMonetaire();
        const QString message =
            test::messageErreur([&] { bons.validerBonAchatDansTransaction(id, c.mode, c.montant); });
        if (!c.erreur.isEmpty()) {
            EXPECT_EQ(message, c.erreur);
            EXPECT_EQ(etatMonetaire(), avant);
            EXPECT_TRUE(bonLu(id).estBrouillon());
            // The refused draft is removed so that no leftover bill is carried into the next case.
            bons.supprimerBrouillon(id);
            continue;
        }
        ASSERT_EQ(message, QStringLiteral("<aucune erreur>"));
        // Mirrors the tolerance rule: an amount has to be strictly above 0.000001 to count. For
        // 1e-7 the expected payment is 0 and the rest stays at 600; for 400 they are 400 and 200.
        const double paye = c.montant > 0.000001 ? c.montant : 0.0;
        const BonAchatFournisseur bon = bonLu(id);
        EXPECT_TRUE(bon.estValide());
        EXPECT_EQ(bon.etatReglement, c.etat);
        EXPECT_DOUBLE_EQ(bon.total, 600);
        EXPECT_DOUBLE_EQ(bon.montantPaye, paye);
        EXPECT_DOUBLE_EQ(bon.montantRestant, 600 - paye);
        EXPECT_EQ(bon.modePaiement, c.modeStocke);
        EXPECT_EQ(bon.utilisateurValidationNom, QStringLiteral("Awa Test"));
        // An assertion that stops the test, because the purchase id is dereferenced just below.
        ASSERT_TRUE(bon.achatGroupeId);
        // The purchase record: unique reference, no stock moved.
        const auto achat =
            *db().firstRow(QStringLiteral("SELECT * FROM achats_groupes WHERE id = ?"), {*bon.achatGroupeId});
        // The purchase reference is the bill's number followed by eight hexadecimal digits. The
        // bill's number alone would not be unique, as two establishments can both hold
        // BA-F-2026-000001.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^BA-F-2026-\\d{6}-[0-9a-f]{8}$"))
                        .match(achat.value(QStringLiteral("reference")).toString())
                        .hasMatch());
        EXPECT_TRUE(achat.value(QStringLiteral("reference")).toString().startsWith(bon.reference + "-"));
        EXPECT_EQ(achat.value(QStringLiteral("note")).toString(),
                  QStringLiteral("Bon d’achat fournisseur financier"));
        EXPECT_DOUBLE_EQ(achat.value(QStringLiteral("montantDecaisse")).toDouble(), paye);
        EXPECT_DOUBLE_EQ(achat.value(QStringLiteral("resteAPayer")).toDouble(), 600 - paye);
        // The goods entered the stock when the receipt was validated. A second entry here would
        // make 16 instead of 10.
        EXPECT_DOUBLE_EQ(lu(a).stock, 10);
        EXPECT_DOUBLE_EQ(lu(a).prixAchat, 100);
        // The debt for the rest, its initial payment and the payable's aggregate.
        EXPECT_EQ(bon.detteFournisseurId.has_value(), c.dette);
        if (c.dette) {
            const auto dette = dettes.recupererParId(*bon.detteFournisseurId, 1, 1);
            ASSERT_TRUE(dette);
            EXPECT_DOUBLE_EQ(dette->montantInitial, 600);
            EXPECT_DOUBLE_EQ(dette->montantPaye, paye);
            // The debt keeps the full 600 as its initial amount and counts the first payment
            // against it, so paying 250 leaves 350 due. The status depends on that payment:
            // PARTIELLE with one, OUVERTE without.
            EXPECT_DOUBLE_EQ(dette->resteDu, 600 - paye);
            EXPECT_EQ(dette->statut, paye > 0 ? QStringLiteral("PARTIELLE") : QStringLiteral("OUVERTE"));
            EXPECT_EQ(dette->achatReference, achat.value(QStringLiteral("reference")).toString());
            EXPECT_EQ(dette->utilisateurNom, QStringLiteral("Awa Test"));
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^DET-\\d+-[0-9a-f]{8}$"))
                            .match(dette->reference)
                            .hasMatch());
            const auto paiements = db().rawQuery(
                QStringLiteral("SELECT * FROM paiements_dettes_fournisseurs WHERE detteFournisseurId = ?"),
                {*bon.detteFournisseurId});
            // The payment row is written only for a payment above the tolerance. The size is
            // asserted first because the row is then read by index.
            ASSERT_EQ(paiements.size(), paye > 0 ? 1 : 0);
            if (paye > 0) {
                EXPECT_DOUBLE_EQ(paiements[0].value(QStringLiteral("montant")).toDouble(), paye);
                EXPECT_EQ(paiements[0].value(QStringLiteral("modePaiement")).toString(), c.modeStocke);
                EXPECT_EQ(paiements[0].value(QStringLiteral("utilisateurNom")).toString(),
                          QStringLiteral("Awa Test"));
                EXPECT_TRUE(QRegularExpression(QStringLiteral("^PDF-\\d+-[0-9a-f]{8}$"))
                                .match(paiements[0].value(QStringLiteral("reference")).toString())
                                .hasMatch());
            }
            // The outbox entry is found by the debt's reference, not by its row id. The payload is
            // compared as text, so these checks depend on its JSON having no space after the
            // colons.
            const QString charge =
                valeur(QStringLiteral(
                           "SELECT payload FROM sync_outbox WHERE entityType = 'payableAggregate' AND "
                           "entityId = ?"),
                       {dette->reference})
                    .toString();
            EXPECT_TRUE(charge.contains(QStringLiteral("\"originReference\":\"%1\"")
                                            .arg(achat.value(QStringLiteral("reference")).toString())))
                << charge.toStdString();
            EXPECT_TRUE(charge.contains(QStringLiteral("\"action\":\"create\""))) << charge.toStdString();
        }
        // The cash outflow, with the validating user, only for cash.
        EXPECT_DOUBLE_EQ(solde(), soldeAvant - c.sortie);
        // The cash movement carries the bill's own reference, not the longer one of the purchase
        // record.
        const auto sortie = db().firstRow(
            QStringLiteral("SELECT * FROM mouvements_caisse WHERE reference = ? AND type = 'sortie'"),
            {bon.reference});
        EXPECT_EQ(sortie.has_value(), c.sortie > 0);
        if (sortie) {
            EXPECT_DOUBLE_EQ(sortie->value(QStringLiteral("montant")).toDouble(), c.sortie);
            EXPECT_EQ(sortie->value(QStringLiteral("origine")).toString(), QStringLiteral("ACHAT"));
            EXPECT_EQ(sortie->value(QStringLiteral("utilisateurNom")).toString(), QStringLiteral("Awa Test"));
        }
        // A second validation must fail even with nothing to pay; otherwise it could record the
        // same purchase and debt twice.
        EXPECT_EQ(test::messageErreur([&] { bons.validerBonAchatDansTransaction(id, especes, 0); }),
                  Service::messageDejaValide());
        // Each successful case bills 6 of the 10: give them back for the next case.
        db().rawUpdate(
            QStringLiteral("UPDATE bons_achat_fournisseurs SET statutDocumentaire = 'ANNULE' WHERE id = ?"),
            {id});
    }
}

// The debt a validation opens counts an initial payment within the tolerance as none, whoever
// hands it one.
TEST_F(BonAchatTest, ADebtsInitialPaymentWithinTheToleranceIsNone) {
    struct Cas {
        const char* nom;
        double paye;
        // What the debt must keep of the amount it was handed; it differs from paye when that
        // amount is within the tolerance.
        double payeStocke;
        const char* statut;
        int paiements;
    };
    const QList<Cas> cas{
        {"1e-7", 0.0000001, 0, "OUVERTE", 0},
        {"the tolerance", 0.000001, 0, "OUVERTE", 0},
        {"just above it", 0.0000011, 0.0000011, "PARTIELLE", 1},
        {"100", 100, 100, "PARTIELLE", 1},
    };
    int n = 0;
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // The purchase row is inserted directly, without a bill, so that the debt service is
        // tested alone. The counter gives each case its own reference, which the debt then
        // repeats.
        const qint64 achat = db().rawInsert(
            QStringLiteral(
                "INSERT INTO achats_groupes (dateAchat, montantTotal, nombreArticles, fournisseurId, "
                "fournisseurNom, reference, entrepriseId, etablissementId) VALUES "
                "('2026-03-05T10:00:00.000', 400, 1, ?, 'Grossiste Awa', ?, 1, 1)"),
            {fournisseurId, QStringLiteral("ACH-TOL-%1").arg(++n)});
        CreationDetteFournisseur creation;
        creation.achatGroupeId = achat;
        creation.achatReference = QStringLiteral("ACH-TOL-%1").arg(n);
        creation.dateCreation = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
        creation.entrepriseId = 1;
        creation.etablissementId = 1;
        creation.fournisseurId = fournisseurId;
        creation.montantInitial = 400;
        creation.montantPaye = c.paye;
        creation.modePaiement = QStringLiteral("ESPECES");
        // creerDansTransaction writes through the executor it is given, so the caller opens the
        // transaction; a validation can thus keep the debt and the bill in one unit.
        const DetteFournisseur dette = db().transaction(
            [&](DatabaseExecutor& txn) { return dettes.creerDansTransaction(txn, creation); });
        EXPECT_EQ(dette.statut, QString::fromLatin1(c.statut));
        EXPECT_DOUBLE_EQ(dette.montantPaye, c.payeStocke);
        // EXPECT_DOUBLE_EQ allows four units in the last place, roughly 2e-13 near 400. A payment
        // of 1e-7 wrongly deducted would therefore be noticed.
        EXPECT_DOUBLE_EQ(dette.resteDu, 400 - c.payeStocke);
        // The row is read again because the returned object could be right while the stored
        // amounts still held the tiny payment.
        const auto stockee = *db().firstRow(
            QStringLiteral("SELECT montantPaye, resteDu FROM dettes_fournisseurs WHERE id = ?"), {*dette.id});
        EXPECT_DOUBLE_EQ(stockee.value(QStringLiteral("montantPaye")).toDouble(), c.payeStocke);
        EXPECT_DOUBLE_EQ(stockee.value(QStringLiteral("resteDu")).toDouble(), 400 - c.payeStocke);
        EXPECT_EQ(valeur(QStringLiteral("SELECT COUNT(*) FROM paiements_dettes_fournisseurs WHERE "
                                        "detteFournisseurId = ?"),
                         {*dette.id})
                      .toLongLong(),
                  c.paiements);
    }
}

// Whoever opens a debt hands it amounts and a mode: the debt checks them before it writes.
TEST_F(BonAchatTest, ADebtRefusesAmountsBeyondMoneyAndModesThatCannotPayAtOnce) {
    // One purchase row serves all the cases, since each is refused and none attaches a debt to it.
    const qint64 achat = db().rawInsert(
        QStringLiteral("INSERT INTO achats_groupes (dateAchat, montantTotal, nombreArticles, fournisseurId, "
                       "fournisseurNom, reference, entrepriseId, etablissementId) VALUES "
                       "('2026-03-05T10:00:00.000', 400, 1, ?, 'Grossiste Awa', 'ACH-BORNE', 1, 1)"),
        {fournisseurId});
    struct Cas {
        const char* nom;
        double initial;
        double paye;
        QString mode;
        QString message;
    };
    // The amounts are refused even with nothing paid and no mode given. For the modes the debt
    // itself is a valid 400 with 100 paid, so that the mode is the only reason left to refuse.
    const QList<Cas> cas{
        {"a debt of 1e300", 1e300, 0, QString(), MontantBorne::messageInvalide()},
        {"a debt just beyond the bound", MontantBorne::limite + 1, 0, QString(),
         MontantBorne::messageInvalide()},
        {"an initial payment in bitcoin", 400, 100, QStringLiteral("bitcoin"),
         ModesPaiement::messageInconnu()},
        {"an initial payment on credit", 400, 100, QStringLiteral("CREDIT"),
         DetteFournisseurService::messageMode()},
        {"a split initial payment", 400, 100, QStringLiteral("MIXTE"),
         DetteFournisseurService::messageMode()},
    };
    // Taken once, after the purchase row is inserted, as that table is in the snapshot. Comparing
    // with the same text after each case also catches anything a previous one left.
    const QString avant = etatMonetaire();
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        CreationDetteFournisseur creation;
        creation.achatGroupeId = achat;
        creation.achatReference = QStringLiteral("ACH-BORNE");
        creation.dateCreation = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
        creation.entrepriseId = 1;
        creation.etablissementId = 1;
        creation.fournisseurId = fournisseurId;
        creation.montantInitial = c.initial;
        creation.montantPaye = c.paye;
        creation.modePaiement = c.mode;
        EXPECT_EQ(test::messageErreur([&] {
                      db().transaction(
                          [&](DatabaseExecutor& txn) { return dettes.creerDansTransaction(txn, creation); });
                  }),
                  c.message);
        EXPECT_EQ(etatMonetaire(), avant);
    }
}

TEST_F(BonAchatTest, ValidationRefusalsFromTheCalledPartsAndTheLines) {
    // A bill of nothing to pay is paid with no debt.
    const qint64 gratuit = brouillon({ligne(b, "B", 3, 0)});
    bons.validerBonAchatDansTransaction(gratuit, QString(), 0);
    EXPECT_EQ(bonLu(gratuit).etatReglement, BonAchatFournisseur::paye());
    EXPECT_FALSE(bonLu(gratuit).detteFournisseurId.has_value());

    // No open register: a cash payment fails as the register says, nothing stays.
    db().rawUpdate(QStringLiteral("UPDATE caisses SET statut = 'cloturee'"));
    const qint64 id = brouillon({ligneDeReception(2)});
    QString avant = etatMonetaire();
    // Only the presence of an error is checked, as the wording belongs to the register.
    EXPECT_NE(
        test::messageErreur([&] { bons.validerBonAchatDansTransaction(id, QStringLiteral("ESPECES"), 100); }),
        QStringLiteral("<aucune erreur>"));
    EXPECT_EQ(etatMonetaire(), avant);
    db().rawUpdate(QStringLiteral("UPDATE caisses SET statut = 'ouverte'"));

    // A draft receipt's line, another supplier's receipt, a deleted product.
    const qint64 brouillonReception =
        *receptions.creerBrouillon(std::nullopt, fournisseurId, {ligneLibre(a, "A", 5, 100)}, QString()).id;
    const qint64 ligneBrouillon =
        valeur(QStringLiteral("SELECT id FROM details_bons_reception_fournisseurs WHERE "
                              "bonReceptionFournisseurId = ?"),
               {brouillonReception})
            .toLongLong();
    const qint64 autreFournisseur =
        fournisseur(QStringLiteral("Sodeco"), QVariant(), 1, QStringLiteral("supplier-sodeco"));
    const qint64 autreReception = recevoirValide({ligneLibre(a, "A", 5, 100)}, autreFournisseur);
    const qint64 autreLigne =
        valeur(QStringLiteral("SELECT id FROM details_bons_reception_fournisseurs WHERE "
                              "bonReceptionFournisseurId = ?"),
               {autreReception})
            .toLongLong();
    const qint64 supprime = article(QStringLiteral("Mil"), 0, 0, 10);
    // The draft is saved while the product still exists, and the product is deleted afterwards.
    // The line then loses its product id but keeps the name recorded at saving, which is what
    // nomAffiche and the refusal message rely on.
    const qint64 avecSupprime = brouillon({ligne(supprime, QStringLiteral("Mil"), 1, 10)});
    db().rawDelete(QStringLiteral("DELETE FROM produits WHERE id = ?"), {supprime});
    const BonAchatFournisseurComplet luSupprime = *bons.recuperer(avecSupprime);
    EXPECT_FALSE(luSupprime.lignes[0].produitId.has_value());
    EXPECT_EQ(luSupprime.lignes[0].nomAffiche(), QStringLiteral("Mil (Produit supprimé)"));

    struct Cas {
        const char* nom;
        qint64 bon;
        QString message;
    };
    // The drafts are all saved while this list is built, which shows that saving accepts these
    // receipt links and that validation is what refuses them. The second case names one receipt
    // but a line of another; the third pairs them correctly, so only the supplier is at odds with
    // the header.
    const QList<Cas> cas{
        {"a draft receipt's line", brouillon({ligneDeReception(1, brouillonReception, ligneBrouillon)}),
         Service::messageLigneReception()},
        {"a line of another receipt than named",
         brouillon({ligneDeReception(1, autreReception, ligneReception)}), Service::messageLigneReception()},
        {"another supplier's receipt", brouillon({ligneDeReception(1, autreReception, autreLigne)}),
         Service::messageAutreFournisseur()},
        {"a deleted product", avecSupprime, Service::messageProduitSupprime(QStringLiteral("Mil"))},
        {"a bill of another establishment", 9999, Service::messageIntrouvable()},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // Renewed for each case, since the drafts saved for the list have changed the bills since
        // the earlier snapshot.
        avant = etatMonetaire();
        EXPECT_EQ(test::messageErreur([&] { bons.validerBonAchatDansTransaction(c.bon, QString(), 0); }),
                  c.message);
        EXPECT_EQ(etatMonetaire(), avant);
    }
}

TEST_F(BonAchatTest, ReceiptLinesAreBilledUpToWhatWasReceived) {
    // A fully billed line leaves the listing instead of appearing with a remainder of 0, so an
    // empty list is read here as 0.
    const auto restant = [&] {
        const auto lignes = bons.listerLignesReceptionFacturables(QList<qint64>{reception});
        return lignes.isEmpty() ? 0.0 : lignes[0].quantiteRestante();
    };
    const auto etatFacturation = [&] {
        return texte(QStringLiteral("SELECT etatFacturation FROM bons_reception_fournisseurs WHERE id = ?"),
                     {reception});
    };
    EXPECT_DOUBLE_EQ(restant(), 10);
    EXPECT_EQ(etatFacturation(), QStringLiteral("NON_FACTUREE"));

    const qint64 six = brouillon({ligneDeReception(6)});
    // Drafts reserve nothing: two drafts of the remaining 4 are both saved.
    EXPECT_DOUBLE_EQ(restant(), 10);
    bons.validerBonAchatDansTransaction(six, QString(), 0);
    EXPECT_DOUBLE_EQ(restant(), 4);
    EXPECT_EQ(etatFacturation(), QStringLiteral("PARTIELLEMENT_FACTUREE"));

    // Five units can be saved as a draft although only 10 − 6 = 4 are left; the limit is applied
    // at validation.
    const qint64 cinq = brouillon({ligneDeReception(5)});
    EXPECT_EQ(test::messageErreur([&] { bons.validerBonAchatDansTransaction(cinq, QString(), 0); }),
              Service::messageDepasseRestant(QStringLiteral("A")));
    const qint64 quatre = brouillon({ligneDeReception(4)});
    // Saved while 4 units are still free, then overtaken by the other draft. Its validation must
    // count again what is left, now 0, instead of relying on what held when it was saved.
    const qint64 encoreQuatre = brouillon({ligneDeReception(4)});
    bons.validerBonAchatDansTransaction(quatre, QString(), 0);
    EXPECT_EQ(etatFacturation(), QStringLiteral("TOTALEMENT_FACTUREE"));
    EXPECT_TRUE(bons.listerLignesReceptionFacturables().isEmpty());
    EXPECT_EQ(test::messageErreur([&] { bons.validerBonAchatDansTransaction(encoreQuatre, QString(), 0); }),
              Service::messageDepasseRestant(QStringLiteral("A")));
    EXPECT_TRUE(bonLu(encoreQuatre).estBrouillon());
    EXPECT_EQ(
        bons.recuperer(quatre)->referencesReceptions,
        QStringList{texte(QStringLiteral("SELECT reference FROM bons_reception_fournisseurs WHERE id = ?"),
                          {reception})});
}

// One receipt line is billed by one line of a bill: a second is refused when the draft is
// saved, and a draft that holds two (saved before this rule) is checked on their sum.
TEST_F(BonAchatTest, TwoLinesOfOneBillNeverBillMoreThanTheReceiptLineLeft) {
    const QString avant = etatMonetaire();
    EXPECT_EQ(test::messageErreur([&] {
                  brouillon({ligneDeReception(6), ligneDeReception(6)});
              }),
              Service::messageLigneReceptionEnDouble());
    // 2 + 1 is well within the 10 received, so this refusal concerns the repeated receipt line and
    // not the quantity.
    EXPECT_EQ(test::messageErreur([&] {
                  brouillon({ligneDeReception(2), ligneDeReception(1)});
              }),
              Service::messageLigneReceptionEnDouble());
    EXPECT_EQ(etatMonetaire(), avant);
    // An edit is held to the same rule.
    const qint64 id = brouillon({ligneDeReception(6)});
    EXPECT_EQ(test::messageErreur([&] {
                  bons.enregistrerBrouillon(entete(), id, {ligneDeReception(6), ligneDeReception(6)});
              }),
              Service::messageLigneReceptionEnDouble());
    ASSERT_EQ(bons.recuperer(id)->lignes.size(), 1);

    // A second line on the same receipt line, as an older draft may hold it.
    const auto doubler = [&](qint64 bon, double quantite) {
        db().execute(
            QStringLiteral("INSERT INTO details_bons_achat_fournisseurs (bonAchatFournisseurId, "
                           "produitId, produitNomHistorique, quantite, prixAchatUnitaire, remiseLigne, "
                           "totalLigne, bonReceptionFournisseurId, bonReceptionFournisseurLigneId, "
                           "ordre) VALUES (?, ?, 'A', ?, 100, 0, ?, ?, ?, 1)"),
            {bon, a, quantite, quantite * 100, reception, ligneReception});
    };
    doubler(id, 6);
    const QString avantValidation = etatMonetaire();
    // Each line of 6 fits within 10 when taken alone; only their sum of 12 exceeds it. Checking
    // line by line against the stored remainder would bill two units that were not received.
    EXPECT_EQ(test::messageErreur([&] { bons.validerBonAchatDansTransaction(id, QString(), 0); }),
              Service::messageDepasseRestant(QStringLiteral("A")));
    EXPECT_EQ(etatMonetaire(), avantValidation);
    EXPECT_EQ(texte(QStringLiteral("SELECT etatFacturation FROM bons_reception_fournisseurs WHERE id = ?"),
                    {reception}),
              QStringLiteral("NON_FACTUREE"));
    EXPECT_EQ(compter(QStringLiteral("dettes_fournisseurs")), 0);

    // 6 and 4 of the 10 received: the whole line, once.
    bons.supprimerBrouillon(id);
    const qint64 entier = brouillon({ligneDeReception(6)});
    doubler(entier, 4);
    bons.validerBonAchatDansTransaction(entier, QString(), 0);
    // The draft was saved with one line of 6, thus 600. A total of 1000 shows that validation
    // computes it again from the stored lines: (6 + 4) × 100.
    EXPECT_DOUBLE_EQ(bonLu(entier).total, 1000);
    EXPECT_EQ(texte(QStringLiteral("SELECT etatFacturation FROM bons_reception_fournisseurs WHERE id = ?"),
                    {reception}),
              QStringLiteral("TOTALEMENT_FACTUREE"));
}

TEST_F(BonAchatTest, AnOrderIsBilledOnce) {
    const CommandeFournisseur commande = commander({ligneCommande(a, QStringLiteral("A"), 8, 100)});
    // Receives 3 of the 8 ordered, so the order and its receipt could each be billed.
    const qint64 recue = recevoirValide(lignesRestantes(*commande.id, {3}), std::nullopt, commande.id);
    const auto lignesRecues = bons.listerLignesReceptionFacturables(QList<qint64>{recue});
    ASSERT_EQ(lignesRecues.size(), 1);
    // Saved before the order is billed, so its receipt line is still open at this point; the
    // conflict can only show when it is validated at the end.
    const qint64 parReception = brouillon({ligneDeReception(3, recue, lignesRecues[0].ligneId)});

    BonAchatFournisseur depuisCommande = entete(BonAchatFournisseur::origineCommande(), commande.id);
    const qint64 premier = bons.enregistrerBrouillon(depuisCommande, std::nullopt, {ligne(a, "A", 8, 100)});
    EXPECT_EQ(bonLu(premier).commandeFournisseurReference, commande.reference);
    // As with receipts, a draft does not reserve the order: two can stand side by side until one
    // is validated.
    const qint64 second = bons.enregistrerBrouillon(depuisCommande, std::nullopt, {ligne(a, "A", 8, 100)});
    bons.validerBonAchatDansTransaction(premier, QString(), 0);

    // Once the order is billed, the refusal applies both to saving a new draft and to validating
    // the one saved earlier.
    EXPECT_EQ(test::messageErreur(
                  [&] { bons.enregistrerBrouillon(depuisCommande, std::nullopt, {ligne(a, "A", 8, 100)}); }),
              Service::messageCommandeFacturee());
    EXPECT_EQ(test::messageErreur([&] { bons.validerBonAchatDansTransaction(second, QString(), 0); }),
              Service::messageCommandeFacturee());
    // The order's receipt lines are no longer billable, the free receipt's still are.
    EXPECT_TRUE(bons.listerLignesReceptionFacturables(QList<qint64>{recue}).isEmpty());
    EXPECT_EQ(bons.listerLignesReceptionFacturables().size(), 1);
    EXPECT_EQ(test::messageErreur([&] { bons.validerBonAchatDansTransaction(parReception, QString(), 0); }),
              Service::messageCommandeReceptionFacturee());

    // The other way round: a receipt of an order billed first closes the order to a bill.
    const CommandeFournisseur autre = commander({ligneCommande(b, QStringLiteral("B"), 2, 50)});
    const qint64 recueAutre = recevoirValide(lignesRestantes(*autre.id), std::nullopt, autre.id);
    const auto lignesAutre = bons.listerLignesReceptionFacturables(QList<qint64>{recueAutre});
    ASSERT_EQ(lignesAutre.size(), 1);
    BonAchatFournisseurLigne l = ligne(b, "B", 2, 50);
    l.bonReceptionFournisseurId = recueAutre;
    l.bonReceptionFournisseurLigneId = lignesAutre[0].ligneId;
    // The draft is saved and validated in one go; it is the validation that closes the order,
    // since drafts reserve nothing.
    bons.validerBonAchatDansTransaction(brouillon({l}), QString(), 0);
    EXPECT_EQ(test::messageErreur([&] {
                  bons.enregistrerBrouillon(entete(BonAchatFournisseur::origineCommande(), autre.id),
                                            std::nullopt, {ligne(b, "B", 2, 50)});
              }),
              Service::messageCommandeFacturee());
}

TEST_F(BonAchatTest, EachEstablishmentNumbersItsOwnBillsWithUniquePurchaseRecords) {
    const qint64 ici = brouillon({ligneDeReception(1)});
    bons.validerBonAchatDansTransaction(ici, QStringLiteral("ESPECES"), 50);
    ASSERT_EQ(bonLu(ici).reference, QStringLiteral("BA-F-2026-000001"));

    const qint64 autre = etablissement(QStringLiteral("B"));
    // The session moves to the new establishment before anything is billed there, because the bill
    // service works within the session's context. That establishment needs its own supplier,
    // product and open register, the last one for the cash payment below.
    connecterDans(autre, droitsBons());
    const qint64 fournisseurLa =
        fournisseur(QStringLiteral("Grossiste Awa"), QVariant(), autre, QStringLiteral("supplier-la"));
    const qint64 produitLa = article(QStringLiteral("A"), 0, 0, 100, false, false, autre);
    db().rawInsert(QStringLiteral("INSERT INTO caisses (dateOuverture, fondInitial, fondTheorique, statut, "
                                  "entrepriseId, etablissementId) VALUES (?, 1000, 1000, 'ouverte', 1, ?)"),
                   {date(), autre});
    BonAchatFournisseur bon;
    bon.fournisseurId = fournisseurLa;
    const qint64 la = bons.enregistrerBrouillon(bon, std::nullopt, {ligne(produitLa, "A", 2, 100)});
    // A bill of the first establishment is not found from the second, even with its exact id and
    // the same rights.
    EXPECT_FALSE(bons.recuperer(ici).has_value());
    bons.validerBonAchatDansTransaction(la, QStringLiteral("ESPECES"), 100);
    const BonAchatFournisseur valideLa = bonLu(la);
    // The sequence starts again at 000001 in the second establishment, so a bill's number
    // identifies it only together with its establishment.
    EXPECT_EQ(valideLa.reference, QStringLiteral("BA-F-2026-000001"));
    EXPECT_EQ(valideLa.etatReglement, BonAchatFournisseur::partiellementPaye());
    // Both purchase records start with the same bill number; two distinct references prove that
    // the suffix separates them.
    EXPECT_EQ(
        valeur(QStringLiteral("SELECT COUNT(DISTINCT reference) FROM achats_groupes WHERE reference LIKE "
                              "'BA-F-2026-000001-%'"))
            .toLongLong(),
        2);
    // Each bill leaves a debt: 100 − 50 = 50 in the first establishment and 200 − 100 = 100 in the
    // second. The count is made on the table itself, so it covers both.
    EXPECT_EQ(compter(QStringLiteral("dettes_fournisseurs")), 2);
}

TEST_F(BonAchatTest, ListingSearchAndRights) {
    const qint64 premier = brouillon({ligneDeReception(2)});
    // Moves the clock so that the second bill is the later one, giving the newest-first order
    // expected below something to rest on.
    horloge.avancer(1000);
    const qint64 second = brouillon({ligne(b, "B", 1, 50)});
    bons.validerBonAchatDansTransaction(second, QStringLiteral("ESPECES"), 50);
    // The arguments follow lister: payment state, search text, document status. The state and the
    // status are independent, one saying how far a bill is paid and the other whether it is still
    // a draft.
    const auto ids = [&](const QString& etat, const QString& recherche, const QString& statut) {
        QList<qint64> r;
        for (const auto& bon : bons.lister(etat, recherche, statut))
            r << *bon.id;
        return r;
    };
    EXPECT_EQ(ids({}, {}, {}), (QList<qint64>{second, premier}));
    // A search of blanks counts as no search, not as a text to find.
    EXPECT_EQ(ids({}, QStringLiteral("   "), {}), (QList<qint64>{second, premier}));
    EXPECT_EQ(ids({}, {}, QStringLiteral("BROUILLON")), QList<qint64>{premier});
    EXPECT_EQ(ids(QStringLiteral("PAYE"), {}, {}), QList<qint64>{second});
    EXPECT_EQ(ids({}, QStringLiteral("000002"), {}), QList<qint64>{second});
    // The search covers the supplier's name without regard to case, as well as the number, and
    // combines with the status filter.
    EXPECT_EQ(ids({}, QStringLiteral("grossiste"), QStringLiteral("VALIDE")), QList<qint64>{second});
    // The percent sign is searched for literally. Taken as an SQL wildcard it would match both
    // bills.
    EXPECT_EQ(ids({}, QStringLiteral("%"), {}), QList<qint64>{});

    // Each operation asks for its right first; paying something asks for one more.
    connecterDans(1,
                  {QStringLiteral("bons_achat_fournisseurs.valider"), QStringLiteral("fournisseurs.voir")});
    EXPECT_THROW(bons.lister({}, {}, {}), PermissionRefuseeException);
    EXPECT_THROW(bons.recuperer(premier), PermissionRefuseeException);
    EXPECT_THROW(bons.listerLignesReceptionFacturables(), PermissionRefuseeException);
    EXPECT_THROW(bons.enregistrerBrouillon(entete(), std::nullopt, {ligne(a, "A", 1, 1)}),
                 PermissionRefuseeException);
    EXPECT_THROW(bons.enregistrerBrouillon(entete(), premier, {ligne(a, "A", 1, 1)}),
                 PermissionRefuseeException);
    EXPECT_THROW(bons.supprimerBrouillon(premier), PermissionRefuseeException);
    EXPECT_THROW(bons.validerBonAchatDansTransaction(premier, QStringLiteral("ESPECES"), 10),
                 PermissionRefuseeException);
    // Read with SQL because this session may not view bills: bonLu would throw here. The draft
    // must be untouched after the refused edit, deletion and validation.
    EXPECT_EQ(texte(QStringLiteral("SELECT statutDocumentaire FROM bons_achat_fournisseurs WHERE id = ?"),
                    {premier}),
              QStringLiteral("BROUILLON"));
}

} // namespace
