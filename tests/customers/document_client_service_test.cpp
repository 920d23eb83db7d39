/*
 * Exercises the customer document service against a real database: drafts, their numbering, lists,
 * deposits, deletion and duplication. Each fixture test starts from one signed-in user, one
 * customer and the rights on documents, then acts through the service and reads the tables back
 * with SQL, so what is stored is checked as well as what is returned. Rows that the service would
 * not produce itself, such as other statuses, years or establishments, are inserted directly.
 * Refusals are checked by their exact message and by row counts taken before and after. A last
 * test, which needs no database, pins the names and number prefixes of the document types.
 */
#include "cash/caisse_exception.h"
#include "core/montant_borne.h"
#include "core/permission_refusee_exception.h"
#include "customers/client_service.h"
#include "customers/document_client_service.h"
#include "payments/modes_paiement.h"
#include "sales/vente_fixture.h"
#include "support/session_de_test.h"

#include <gtest/gtest.h>
#include <limits>

using namespace zelvan;

namespace {

// A signed-in manager (a real account row, which the documents and the movements point at),
// one customer, and the document service over the same database and clock as the register.
class DocumentClientServiceTest : public test::VenteTest {
protected:
    // Order matters here: the user needs an existing role, the session needs the user's id, and
    // the drafts built later need the customer's id.
    void SetUp() override {
        // The first role found is enough, because the rights the tests rely on are granted one by
        // one below and not read from this role.
        const qint64 roleId =
            db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1"))->toLongLong();
        utilisateurId = db().rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
                "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
                "doitChangerMotDePasse, dateCreation) VALUES ('u-test', 1, 1, 'Awa Test', 'awa', 'awa', "
                "'h', 's', ?, 1, 0, ?)"),
            {roleId, date()});
        // The session carries the id of the row just inserted, so the name the service stores on
        // documents, deposits and movements can be compared with 'Awa Test'.
        session.setValue(test::sessionDeTest(1, {1}, {}, utilisateurId));
        // Tests withdraw one of these rights to check a refusal, and grant it again when later
        // steps need it.
        for (const char* code :
             {"documents_clients.voir", "documents_clients.creer", "documents_clients.supprimer_brouillon"})
            autorisations.accorder(QString::fromLatin1(code));
        // Name, telephone and address are the values a draft must copy into its own header. The
        // accent in the name also serves the searches, which look for it without one.
        clientId = db().rawInsert(
            QStringLiteral("INSERT INTO clients (nom, telephone, email, adresse, syncId, dateCreation, "
                           "entrepriseId, etablissementId) VALUES ('École Sainte-Anne', '690000000', "
                           "'ecole@example.cm', 'Akwa', 'client-1', ?, 1, 1)"),
            {date()});
    }

    // The total is worked out from the other two values, so a line is coherent by construction. A
    // test that breaks one field then knows which check must answer.
    static DocumentClientLigne ligne(const QString& nom, double quantite, double prix) {
        DocumentClientLigne l;
        l.produitNomHistorique = nom;
        l.quantite = quantite;
        l.prixUnitaire = prix;
        l.totalLigne = quantite * prix;
        return l;
    }
    // Two lines, 2 x 1500 = 3000 and 1.5 x 1000 = 1500, give the 4500 that many tests expect. The
    // spaces around the notes and conditions are deliberate: they show that the service trims both
    // before storing them.
    BrouillonDocumentClient brouillon(TypeDocumentClient type = TypeDocumentClient::proforma) const {
        BrouillonDocumentClient b;
        b.clientId = clientId;
        b.type = type;
        b.lignes = {ligne(QStringLiteral("Cahier"), 2, 1500), ligne(QStringLiteral("Stylo"), 1.5, 1000)};
        b.notes = QStringLiteral("  rentrée  ");
        b.conditions = QStringLiteral(" 30 jours ");
        return b;
    }
    // A header written straight into the table, as another writer or an older program left it.
    qint64 documentDirect(const QString& reference, double total, double paye,
                          const QString& statut = QStringLiteral("BROUILLON"), qint64 etablissementId = 1,
                          const QString& type = QStringLiteral("facture"),
                          const QString& dateDocument = QStringLiteral("2026-03-05T09:00:00.000"),
                          const QString& notes = QString(), qint64 entrepriseId = 1) {
        // Writes a header with no lines and no deposit rows. The rest is total minus paid, the
        // subtotal equals the total, and both timestamps repeat the document date. The customer is
        // the fixture's own, whatever the establishment, so a test that needs another one updates
        // the row afterwards.
        return db().rawInsert(
            QStringLiteral(
                "INSERT INTO documents_clients (entrepriseId, etablissementId, clientId, "
                "clientNomHistorique, "
                "type, reference, dateDocument, statut, devise, sousTotal, total, montantPaye, resteDu, "
                "notes, createdAt, updatedAt) VALUES (?, ?, ?, 'École Sainte-Anne', ?, ?, ?, ?, 'FCFA', ?, "
                "?, "
                "?, ?, ?, ?, ?)"),
            {entrepriseId, etablissementId, clientId, type, reference, dateDocument, statut, total, total,
             paye, total - paye, notes, dateDocument, dateDocument});
    }
    qint64 ouvrirCaisse(double fond) {
        // The theoretical balance starts equal to the opening float. A cash deposit must then
        // raise it by its amount, which the tests read back from fondTheorique.
        return db().rawInsert(
            QStringLiteral("INSERT INTO caisses (dateOuverture, fondInitial, fondTheorique, statut, "
                           "entrepriseId, etablissementId) VALUES (?, ?, ?, 'ouverte', 1, 1)"),
            {date(), fond, fond});
    }
    // The result is dereferenced without a check, so the id must belong to an existing document.
    SqlRow entete(qint64 id) {
        return *db().firstRow(QStringLiteral("SELECT * FROM documents_clients WHERE id = ?"), {id});
    }
    // What a refused write must leave untouched.
    QList<qint64> traces() {
        // The order counts: some tests compare the whole list, others read index 0 as the number
        // of documents. A new table belongs at the end.
        return {compter(QStringLiteral("documents_clients")),
                compter(QStringLiteral("details_documents_clients")),
                compter(QStringLiteral("paiements_documents_clients")),
                compter(QStringLiteral("mouvements_caisse")), compter(QStringLiteral("journal_audit"))};
    }
    // Keeps the order of the list, so comparing the result checks the sorting as well as the
    // selection.
    QStringList references(const FiltreDocumentsClients& filtre) {
        QStringList r;
        for (const DocumentClient& d : documents.lister(filtre))
            r << d.reference;
        return r;
    }

    qint64 utilisateurId = 0;
    qint64 clientId = 0;
    // Members are initialised in the order they are declared, and the document service below takes
    // this one as an argument, so it has to stay first.
    ClientService clients{base.helper(), contexte, autorisations, outbox, horloge};
    DocumentClientService documents{base.helper(), contexte, autorisations, securite,
                                    journalAudit,  horloge,  clients,       caisse};
};

} // namespace

// Follows one draft from its return value to its stored header, then through the two ways of
// reading it back.
TEST_F(DocumentClientServiceTest, ADraftCopiesTheCustomerAndTotalsItsLines) {
    const DocumentClient d = documents.creerBrouillon(brouillon());
    ASSERT_TRUE(d.id);
    // The number is made of the type's prefix, the year of the clock and a six-digit counter that
    // starts at 1.
    EXPECT_EQ(d.reference, QStringLiteral("PRO-2026-000001"));
    const SqlRow r = entete(*d.id);
    EXPECT_EQ(r.value("type").toString(), QStringLiteral("proforma"));
    EXPECT_EQ(r.value("statut").toString(), QStringLiteral("BROUILLON"));
    // The customer's details are copied into the header, so the document can still show them once
    // the customer is gone, as the duplication test checks.
    EXPECT_EQ(r.value("clientNomHistorique").toString(), QStringLiteral("École Sainte-Anne"));
    EXPECT_EQ(r.value("clientTelephoneHistorique").toString(), QStringLiteral("690000000"));
    EXPECT_EQ(r.value("clientAdresseHistorique").toString(), QStringLiteral("Akwa"));
    EXPECT_DOUBLE_EQ(r.value("sousTotal").toDouble(), 4500);
    EXPECT_DOUBLE_EQ(r.value("total").toDouble(), 4500);
    // With no discount, tax or deposit, subtotal, total and rest are all 3000 + 1500 = 4500.
    EXPECT_DOUBLE_EQ(r.value("resteDu").toDouble(), 4500);
    EXPECT_DOUBLE_EQ(r.value("montantPaye").toDouble(), 0);
    EXPECT_EQ(r.value("notes").toString(), QStringLiteral("rentrée"));
    EXPECT_EQ(r.value("conditions").toString(), QStringLiteral("30 jours"));
    EXPECT_EQ(r.value("utilisateurNom").toString(), QStringLiteral("Awa Test"));
    EXPECT_EQ(r.value("utilisateurId").toLongLong(), utilisateurId);
    EXPECT_EQ(r.value("devise").toString(), QStringLiteral("FCFA"));
    // The date is stored as text with its microseconds. Lists sort and filter on this column, so
    // its format is part of what is being pinned.
    EXPECT_EQ(r.value("dateDocument").toString(), QStringLiteral("2026-03-05T10:00:00.123456"));

    const auto complet = documents.recupererParId(*d.id);
    ASSERT_TRUE(complet);
    ASSERT_EQ(complet->lignes.size(), 2);
    EXPECT_EQ(complet->lignes[0].produitNomHistorique, QStringLiteral("Cahier"));
    // Positions start at 0 and follow the order in which the lines were given.
    EXPECT_EQ(complet->lignes[0].ordre, 0);
    EXPECT_EQ(complet->lignes[1].ordre, 1);
    // The twin holds the quantity counted in halves: 2 becomes 4, and 1.5 becomes 3.
    EXPECT_EQ(complet->lignes[0].quantiteX2, 4);
    EXPECT_EQ(complet->lignes[1].quantiteX2, 3);
    EXPECT_TRUE(complet->paiements.isEmpty());
    // The list reads the same header, with and without a search.
    FiltreDocumentsClients cherche;
    // Lower case on purpose: it has to find "École Sainte-Anne".
    cherche.recherche = QStringLiteral("sainte");
    for (const FiltreDocumentsClients& filtre : {FiltreDocumentsClients{}, cherche}) {
        const QList<DocumentClient> liste = documents.lister(filtre);
        ASSERT_EQ(liste.size(), 1);
        EXPECT_EQ(liste[0].id, d.id);
        // Comparing the full maps catches a column that one of the two readings would forget or
        // convert differently.
        EXPECT_EQ(liste[0].toMap(), complet->document.toMap());
    }
    // Drafts move no money and leave no trace elsewhere.
    EXPECT_EQ(compter(QStringLiteral("mouvements_caisse")), 0);
    EXPECT_EQ(compter(QStringLiteral("sync_outbox")), 0);
}

// A quantity has a whole-number twin when its double is a whole number: 1.5 gives 3 and 0.5 gives
// 1, but 1.3 would give 2.6, so its twin stays null. The helper and the stored column are both
// checked.
TEST_F(DocumentClientServiceTest, HalfUnitTwinsAreWrittenOnlyForWholeHalves) {
    const struct {
        double quantite;
        std::optional<qint64> jumeau;
    } cas[] = {{1.5, 3}, {2, 4}, {0.5, 1}, {1.3, std::nullopt}, {0.1 + 0.2 + 0.2, 1}};
    for (const auto& c : cas) {
        SCOPED_TRACE(c.quantite);
        EXPECT_EQ(DocumentClientLigne::jumeauX2(c.quantite), c.jumeau);
        BrouillonDocumentClient b = brouillon();
        // A single line per draft lets the queries below fetch its detail row by document id
        // alone.
        b.lignes = {ligne(QStringLiteral("Riz"), c.quantite, 100)};
        const DocumentClient d = documents.creerBrouillon(b);
        const QVariant stocke =
            db().scalar(QStringLiteral(
                            "SELECT quantiteX2 FROM details_documents_clients WHERE documentClientId = ?"),
                        {*d.id})
                .value();
        if (c.jumeau) {
            EXPECT_EQ(stocke.toLongLong(), *c.jumeau);
        } else {
            // A null converted to a number reads as 0, which would pass for a real twin of zero,
            // so the null itself is tested.
            EXPECT_TRUE(stocke.isNull());
        }
        const QVariant livree =
            db().scalar(
                    QStringLiteral(
                        "SELECT quantiteLivreeX2 FROM details_documents_clients WHERE documentClientId = ?"),
                    {*d.id})
                .value();
        // Nothing is delivered yet, and that is known: the delivered twin is a real 0. As
        // toLongLong also gives 0 for a null, the next check is needed to tell them apart.
        EXPECT_EQ(livree.toLongLong(), 0);
        EXPECT_FALSE(livree.isNull());
    }
}

// Each case spoils one otherwise good line and names the refusal expected. Values that make no
// sense on their own give the "invalide" message, values that contradict each other give
// "incoherente", and amounts too large give the message of the money bound.
TEST_F(DocumentClientServiceTest, LinesAreCheckedBeforeAnythingIsWritten) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const auto invalide = DocumentClientService::messageLigneInvalide();
    const auto incoherente = DocumentClientService::messageLigneIncoherente();
    struct Cas {
        const char* nom;
        std::function<void(DocumentClientLigne&)> changer;
        QString message;
    };
    const Cas cas[] = {
        {"blank name", [](DocumentClientLigne& l) { l.produitNomHistorique = QStringLiteral("  "); },
         invalide},
        {"zero quantity", [](DocumentClientLigne& l) { l.quantite = 0; }, invalide},
        {"quantity not finite", [&](DocumentClientLigne& l) { l.quantite = nan; }, invalide},
        {"negative price", [](DocumentClientLigne& l) { l.prixUnitaire = -1; }, invalide},
        {"total infinite", [&](DocumentClientLigne& l) { l.totalLigne = inf; }, invalide},
        {"negative discount", [](DocumentClientLigne& l) { l.remise = -1; }, incoherente},
        {"negative tax", [](DocumentClientLigne& l) { l.taxe = -1; }, incoherente},
        {"delivered above ordered", [](DocumentClientLigne& l) { l.quantiteLivree = l.quantite + 1; },
         incoherente},
        {"total off by 0.00001", [](DocumentClientLigne& l) { l.totalLigne += 0.00001; }, incoherente},
        {"discount above the line",
         [](DocumentClientLigne& l) {
             // The line is worth 1500, so a discount of 5000 cannot apply. The total is set to 0
             // to show that a result cut off at zero does not make the line coherent.
             l.remise = 5000;
             l.totalLigne = 0;
         },
         incoherente},
        {"a line beyond any money amount",
         [](DocumentClientLigne& l) {
             // The total is recomputed to agree with the price, so the line is coherent and its
             // size is the one thing left to refuse.
             l.prixUnitaire = 1e300;
             l.totalLigne = 1e300 * l.quantite;
         },
         MontantBorne::messageInvalide()},
        {"two lines that together pass the bound",
         [](DocumentClientLigne& l) {
             // This line stands exactly at the limit. With the 3000 of the first line, the
             // document's sum goes beyond it, so the bound has to hold for the sum too.
             l.quantite = 1;
             l.prixUnitaire = MontantBorne::limite;
             l.totalLigne = MontantBorne::limite;
         },
         MontantBorne::messageInvalide()},
    };
    const auto avant = traces();
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        BrouillonDocumentClient b = brouillon();
        // The second line is spoiled and the first left good, so a check that looked at the first
        // line alone would let these cases through.
        c.changer(b.lignes[1]);
        EXPECT_EQ(test::messageErreur([&] { documents.creerBrouillon(b); }), c.message);
    }
    BrouillonDocumentClient vide = brouillon();
    // A document needs at least one line, and an empty list has a message of its own.
    vide.lignes.clear();
    EXPECT_EQ(test::messageErreur([&] { documents.creerBrouillon(vide); }),
              DocumentClientService::messageAucuneLigne());
    // Residue below the tolerance is accepted.
    BrouillonDocumentClient presque = brouillon();
    // A gap of 0.0000001 passes where 0.00001 was refused above, so the tolerance lies between the
    // two.
    presque.lignes[0].totalLigne += 0.0000001;
    EXPECT_NO_THROW(documents.creerBrouillon(presque));
    // One more document than at the start: the draft just accepted. None of the refused ones left
    // a header behind.
    EXPECT_EQ(traces()[0], avant[0] + 1);
}

// The total is the lines plus the tax minus the discount, and it may fall to zero but not below
// it.
TEST_F(DocumentClientServiceTest, DiscountUpToTheWholeGivesATotalOfZero) {
    BrouillonDocumentClient b = brouillon();
    b.taxe = 100;
    // 4500 of lines + 100 of tax - 4600 of discount = 0, the largest discount this draft accepts.
    b.remise = 4600;
    const DocumentClient d = documents.creerBrouillon(b);
    EXPECT_DOUBLE_EQ(entete(*d.id).value("total").toDouble(), 0);
    EXPECT_DOUBLE_EQ(entete(*d.id).value("resteDu").toDouble(), 0);

    // Lines of 0.1 and 0.2 against a discount of 0.3: residue, not a negative total.
    BrouillonDocumentClient residu = brouillon();
    residu.lignes = {ligne(QStringLiteral("A"), 1, 0.1), ligne(QStringLiteral("B"), 1, 0.2)};
    // The sum comes to about -0.0000001, within the tolerance, so the draft is accepted. The
    // stored total must be exactly 0, which is why the check below compares without a margin.
    residu.remise = 0.3 + 0.0000001;
    const DocumentClient r = documents.creerBrouillon(residu);
    EXPECT_EQ(entete(*r.id).value("total").toDouble(), 0.0);

    const auto avant = traces();
    const auto compteur =
        db().scalar(QStringLiteral("SELECT COUNT(*) FROM compteurs_references"))->toLongLong();
    // One more than the whole: 4500 + 100 - 4601 = -1, well beyond a rounding residue.
    b.remise = 4601;
    EXPECT_EQ(test::messageErreur([&] { documents.creerBrouillon(b); }),
              DocumentClientService::messageRemiseTaxe());
    b.remise = -1;
    EXPECT_EQ(test::messageErreur([&] { documents.creerBrouillon(b); }),
              DocumentClientService::messageRemiseTaxe());
    EXPECT_EQ(traces(), avant);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM compteurs_references"))->toLongLong(),
              compteur);
}

// Three refusals: creating without the right, creating for a customer of another establishment,
// and reading without the right to see.
TEST_F(DocumentClientServiceTest, RefusalsOfTheRightAndOfAnUnknownCustomer) {
    autorisations.retirer(QStringLiteral("documents_clients.creer"));
    EXPECT_THROW(documents.creerBrouillon(brouillon()), PermissionRefuseeException);
    // Granted again so that the next refusal can come from the customer alone.
    autorisations.accorder(QStringLiteral("documents_clients.creer"));
    BrouillonDocumentClient autre = brouillon();
    // The customer exists, but in another establishment. The answer is "not found", the same as if
    // there were no such row.
    autre.clientId =
        client(QStringLiteral("Ailleurs"), QStringLiteral("c-2"), etablissement(QStringLiteral("B2")));
    EXPECT_EQ(test::messageErreur([&] { documents.creerBrouillon(autre); }),
              DocumentClientService::messageClientIntrouvable());
    autorisations.retirer(QStringLiteral("documents_clients.voir"));
    EXPECT_THROW(documents.lister({}), PermissionRefuseeException);
    // No document exists at this point, yet the call throws instead of returning nothing: the
    // right is checked before the lookup.
    EXPECT_THROW(documents.recupererParId(1), PermissionRefuseeException);
    EXPECT_EQ(compter(QStringLiteral("documents_clients")), 0);
}

// The rows written directly never went through the service, so a series has to pick up from the
// highest reference already stored for the same establishment, type and year.
TEST_F(DocumentClientServiceTest, NumbersRunPerEstablishmentTypeAndYearAndNeverGoBack) {
    const qint64 autre = etablissement(QStringLiteral("B2"));
    documentDirect(QStringLiteral("FAC-2026-000041"), 10, 0);
    documentDirect(QStringLiteral("FAC-2026-000077"), 10, 0, QStringLiteral("BROUILLON"), autre);
    documentDirect(QStringLiteral("PRO-2025-000050"), 10, 0, QStringLiteral("BROUILLON"), 1,
                   QStringLiteral("proforma"));
    documentDirect(QStringLiteral("BLV-2026-999999"), 10, 0, QStringLiteral("BROUILLON"), 1,
                   QStringLiteral("bonLivraison"));

    // After 41 comes 42; the other establishment's 77 counts only there.
    EXPECT_EQ(documents.creerBrouillon(brouillon(TypeDocumentClient::facture)).reference,
              QStringLiteral("FAC-2026-000042"));
    // A new year starts again at 1.
    EXPECT_EQ(documents.creerBrouillon(brouillon()).reference, QStringLiteral("PRO-2026-000001"));
    // Past six digits the number keeps all of them.
    EXPECT_EQ(documents.creerBrouillon(brouillon(TypeDocumentClient::bonLivraison)).reference,
              QStringLiteral("BLV-2026-1000000"));

    // The latest draft deleted: its number, perhaps printed, is not handed out again.
    const DocumentClient deuxieme = documents.creerBrouillon(brouillon());
    // The first proforma took 1, so this one is 2. Once it is deleted the highest number left in
    // the table is 1, and a count based on the table alone would hand out 2 again.
    EXPECT_EQ(deuxieme.reference, QStringLiteral("PRO-2026-000002"));
    documents.supprimerBrouillon(*deuxieme.id);
    EXPECT_EQ(documents.creerBrouillon(brouillon()).reference, QStringLiteral("PRO-2026-000003"));
}

// Four documents of this establishment, dated to show the order and the limits of the period, plus
// one elsewhere that must not appear in any result.
TEST_F(DocumentClientServiceTest, ListFiltersInSqlAndSearchesFoldedTexts) {
    const qint64 autreClient = client(QStringLiteral("Kamga"), QStringLiteral("c-k"));
    documentDirect(QStringLiteral("FAC-1"), 10, 0, QStringLiteral("BROUILLON"), 1, QStringLiteral("facture"),
                   QStringLiteral("2026-03-31T23:59:00.000"));
    documentDirect(QStringLiteral("FAC-2"), 10, 0, QStringLiteral("VALIDE"), 1, QStringLiteral("facture"),
                   QStringLiteral("2026-04-01T00:00:00.000"), QStringLiteral("Livrer à l'ÉCOLE"));
    documentDirect(QStringLiteral("PRO-100%"), 10, 0, QStringLiteral("ENVOYE"), 1, QStringLiteral("proforma"),
                   QStringLiteral("2026-03-01T08:00:00.000"));
    const qint64 kamga =
        documentDirect(QStringLiteral("PRO-ÉCOLE-9"), 10, 0, QStringLiteral("BROUILLON"), 1,
                       QStringLiteral("proforma"), QStringLiteral("2026-02-01T08:00:00.000"));
    // The direct insert always uses the fixture's customer, so this row is moved to Kamga
    // afterwards. A search for "ecole" can then find it by its reference alone.
    db().execute(QStringLiteral("UPDATE documents_clients SET clientId = ?, clientNomHistorique = 'Kamga' "
                                "WHERE id = ?"),
                 {autreClient, kamga});
    documentDirect(QStringLiteral("FAC-AILLEURS"), 10, 0, QStringLiteral("BROUILLON"),
                   etablissement(QStringLiteral("B2")));

    const auto mars = [](int jour) { return QDateTime(QDate(2026, 3, jour), QTime(0, 0)); };
    using F = FiltreDocumentsClients;
    struct Cas {
        const char* nom;
        std::function<void(F&)> regler;
        QStringList attendu;
    };
    // Newest first by document date: 1 April, 31 March, 1 March, 1 February. The insertion order
    // is different, so sorting by id alone would not give this list.
    const QStringList tous{"FAC-2", "FAC-1", "PRO-100%", "PRO-ÉCOLE-9"};
    const Cas cas[] = {
        {"nothing: newest first, this establishment only", [](F&) {}, tous},
        {"the end day is whole, the next excluded",
         [&](F& f) {
             f.debut = mars(1);
             // The end is given at noon, yet FAC-1 at 23:59 that day is kept, while FAC-2 at
             // midnight on 1 April is left out. The time of the end bound is therefore ignored in
             // favour of the whole day.
             f.fin = QDateTime(QDate(2026, 3, 31), QTime(12, 0));
         },
         {"FAC-1", "PRO-100%"}},
        {"blank status and search apply nothing",
         [](F& f) {
             f.recherche = QStringLiteral("   ");
             f.statut = QStringLiteral("  ");
         },
         tous},
        {"a status", [](F& f) { f.statut = QStringLiteral(" VALIDE "); }, {"FAC-2"}},
        {"a type", [](F& f) { f.type = TypeDocumentClient::proforma; }, {"PRO-100%", "PRO-ÉCOLE-9"}},
        {"a customer", [&](F& f) { f.clientId = autreClient; }, {"PRO-ÉCOLE-9"}},
        {"\"%\" matches itself", [](F& f) { f.recherche = QStringLiteral("%"); }, {"PRO-100%"}},
        // In the customer's name (all of this customer's), a note and a reference.
        {"folded search", [](F& f) { f.recherche = QStringLiteral("ecole"); }, tous},
        {"folded search with a customer",
         [&](F& f) {
             // Kamga's name does not contain the word, so the match comes from the reference. The
             // other documents match the word but belong to the other customer: both conditions
             // must hold.
             f.clientId = autreClient;
             f.recherche = QStringLiteral("ÉCOLE");
         },
         {"PRO-ÉCOLE-9"}},
        {"search and type",
         [](F& f) {
             f.recherche = QStringLiteral("sainte");
             f.type = TypeDocumentClient::facture;
         },
         {"FAC-2", "FAC-1"}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        F filtre;
        // Each case sets its fields on a fresh filter, so nothing is carried over from the one
        // before.
        c.regler(filtre);
        EXPECT_EQ(references(filtre), c.attendu);
    }
    // The note alone: a document whose customer name does not match.
    db().execute(QStringLiteral("UPDATE documents_clients SET clientNomHistorique = 'Mme Ngo'"));
    FiltreDocumentsClients note;
    note.recherche = QStringLiteral("ecole");
    // FAC-2 is found by its note and PRO-ÉCOLE-9 by its reference, now that no customer name
    // contains the word.
    EXPECT_EQ(references(note), (QStringList{"FAC-2", "PRO-ÉCOLE-9"}));
}

// A document of another establishment and an id that does not exist give the same empty result, so
// a caller cannot tell one from the other.
TEST_F(DocumentClientServiceTest, ReadingOneDocumentStaysInTheContext) {
    const qint64 ailleurs = documentDirect(QStringLiteral("FAC-X"), 10, 0, QStringLiteral("BROUILLON"),
                                           etablissement(QStringLiteral("B2")));
    EXPECT_FALSE(documents.recupererParId(ailleurs));
    EXPECT_FALSE(documents.recupererParId(ailleurs + 100));
}

// A table of deposits, each on a new document. An accepted one adds a payment row and lowers the
// rest, with a cash movement when the mode is cash. A refused one changes none of the three.
TEST_F(DocumentClientServiceTest, DepositsFollowTheRestTheCashRuleAndTheCancellation) {
    struct Cas {
        const char* nom;
        double total;
        double dejaPaye;
        QString statut;
        // Amounts are checked in this order of ideas: a finite value above zero, then the money
        // bound, then the rest. That is why 1e300 gets the message of the bound, although it also
        // exceeds the 4500 owed.
        double montant;
        QString mode;
        bool caisse;
        QString message; // empty: accepted
        double resteApres;
        int mouvements;
    };
    // 4500.01 on a rest of 4500 is refused, so the tolerance is smaller than 0.01. In doubles 0.3
    // - 0.1 is slightly less than 0.2, so the deposit of 0.2 exceeds the rest by a residue. It
    // must still be accepted, and leave exactly 0.
    const QString depasse = DocumentClientService::messageDepassement();
    const Cas cas[] = {
        {"equal to the rest", 4500, 0, "BROUILLON", 4500, "Carte", false, {}, 0, 0},
        {"above the rest", 4500, 0, "BROUILLON", 4500.01, "Carte", false, depasse, 4500, 0},
        {"on a rest of 0", 4500, 4500, "BROUILLON", 1, "Carte", false, depasse, 0, 0},
        {"0.1 then 0.2 on 0.3", 0.3, 0.1, "BROUILLON", 0.2, "Carte", false, {}, 0, 0},
        {"cash with a register", 4500, 0, "VALIDE", 1000, "Espèces", true, {}, 3500, 1},
        {"cash typed in English", 4500, 0, "BROUILLON", 1000, "Cash", true, {}, 3500, 1},
        {"cash without a register", 4500, 0, "BROUILLON", 1000, "Espèces", false,
         CaisseService::messageCaisseRequiseEspeces(), 4500, 0},
        {"card without a register", 4500, 0, "BROUILLON", 1000, " Carte ", false, {}, 3500, 0},
        {"a cancelled document", 4500, 0, "ANNULE", 1000, "Carte", false,
         DocumentClientService::messageIntrouvableOuAnnule(), 4500, 0},
        {"zero", 4500, 0, "BROUILLON", 0, "Carte", false, DocumentClientService::messageMontant(), 4500, 0},
        {"not a number", 4500, 0, "BROUILLON", std::numeric_limits<double>::quiet_NaN(), "Carte", false,
         DocumentClientService::messageMontant(), 4500, 0},
        {"blank mode", 4500, 0, "BROUILLON", 10, "   ", false, DocumentClientService::messageMode(), 4500, 0},
        {"infinite", 4500, 0, "BROUILLON", std::numeric_limits<double>::infinity(), "Carte", false,
         DocumentClientService::messageMontant(), 4500, 0},
        {"negative", 4500, 0, "BROUILLON", -5, "Carte", false, DocumentClientService::messageMontant(), 4500,
         0},
        {"beyond any money amount", 4500, 0, "BROUILLON", 1e300, "Carte", true,
         MontantBorne::messageInvalide(), 4500, 0},
        {"an unknown mode", 4500, 0, "BROUILLON", 10, "bitcoin", true, ModesPaiement::messageInconnu(), 4500,
         0},
        {"a text that is no mode", 4500, 0, "BROUILLON", 10, "n'importe quoi", true,
         ModesPaiement::messageInconnu(), 4500, 0},
        // A deposit is money paid now: neither owed nor split.
        {"on credit", 4500, 0, "BROUILLON", 10, "CREDIT", true, ModesPaiement::messageInadmis(), 4500, 0},
        {"split", 4500, 0, "BROUILLON", 10, "Paiement mixte", true, ModesPaiement::messageInadmis(), 4500, 0},
    };
    int n = 0;
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // Registers opened by earlier cases are closed first, so a case finds an open one only if
        // it asks for it.
        db().execute(QStringLiteral("UPDATE caisses SET statut = 'cloturee'"));
        if (c.caisse)
            ouvrirCaisse(0);
        const qint64 id = documentDirect(QStringLiteral("FAC-2026-%1").arg(++n), c.total, 0, c.statut);
        // The insert above left the document unpaid. Here the paid amount and the rest are moved
        // together, so that their sum stays the total.
        if (c.dejaPaye > 0)
            db().execute(
                QStringLiteral("UPDATE documents_clients SET montantPaye = ?, resteDu = ? WHERE id = ?"),
                {c.dejaPaye, c.total - c.dejaPaye, id});
        // Rows pile up from one case to the next, so the checks below look at the difference and
        // not at the totals.
        const qint64 mouvementsAvant = compter(QStringLiteral("mouvements_caisse"));
        const qint64 paiementsAvant = compter(QStringLiteral("paiements_documents_clients"));
        const QString message = test::messageErreur(
            [&] { documents.enregistrerAcompte(id, c.montant, QString(c.mode), QStringLiteral(" note ")); });
        // The helper returns this fixed text when nothing was thrown, which lets accepted and
        // refused cases share one comparison.
        EXPECT_EQ(message, c.message.isEmpty() ? QStringLiteral("<aucune erreur>") : c.message);
        // Compared without a margin on purpose: a rest that is settled must be stored as 0 and not
        // as a tiny residue.
        EXPECT_EQ(entete(id).value("resteDu").toDouble(), c.resteApres);
        EXPECT_EQ(compter(QStringLiteral("mouvements_caisse")) - mouvementsAvant, c.mouvements);
        EXPECT_EQ(compter(QStringLiteral("paiements_documents_clients")) - paiementsAvant,
                  c.message.isEmpty() ? 1 : 0);
    }
}

// Follows one cash deposit of 1000 through each table it touches: the payment, the document
// header, the register with its movement, and the audit journal.
TEST_F(DocumentClientServiceTest, ACashDepositIsOneRowOneMovementAndOneAuditEntry) {
    ouvrirCaisse(500);
    const DocumentClient d = documents.creerBrouillon(brouillon(TypeDocumentClient::facture));
    // The mode and the note are given with spaces around them and must be stored trimmed.
    const PaiementDocumentClient p =
        documents.enregistrerAcompte(*d.id, 1000, QStringLiteral(" Espèces "), QStringLiteral(" avance "));
    ASSERT_TRUE(p.id);
    EXPECT_EQ(p.reference, QStringLiteral("ACP-2026-000001"));
    const SqlRow r = *db().firstRow(QStringLiteral("SELECT * FROM paiements_documents_clients"));
    EXPECT_EQ(r.value("reference").toString(), p.reference);
    EXPECT_EQ(r.value("type").toString(), QStringLiteral("ACOMPTE"));
    EXPECT_EQ(r.value("modePaiement").toString(), QStringLiteral("Espèces"));
    // The payment keeps the document's number as text, next to its own reference.
    EXPECT_EQ(r.value("objet").toString(), QStringLiteral("FAC-2026-000001"));
    // The rest before and after is stored with the payment: 4500, then 4500 - 1000 = 3500.
    EXPECT_DOUBLE_EQ(r.value("soldeAvant").toDouble(), 4500);
    EXPECT_DOUBLE_EQ(r.value("soldeApres").toDouble(), 3500);
    EXPECT_EQ(r.value("notes").toString(), QStringLiteral("avance"));
    EXPECT_EQ(r.value("utilisateurNom").toString(), QStringLiteral("Awa Test"));
    EXPECT_DOUBLE_EQ(entete(*d.id).value("montantPaye").toDouble(), 1000);
    // A deposit changes the amounts but not the status: the document is still a draft.
    EXPECT_EQ(entete(*d.id).value("statut").toString(), QStringLiteral("BROUILLON"));

    const SqlRow m = *db().firstRow(QStringLiteral("SELECT * FROM mouvements_caisse"));
    EXPECT_EQ(m.value("type").toString(), QStringLiteral("entree"));
    EXPECT_EQ(m.value("origine").toString(), QStringLiteral("RECETTE"));
    EXPECT_DOUBLE_EQ(m.value("montant").toDouble(), 1000);
    // The movement carries the deposit's number, which is what ties the cash entry to the payment.
    EXPECT_EQ(m.value("reference").toString(), p.reference);
    EXPECT_EQ(m.value("description").toString(), QStringLiteral("Acompte sur FAC-2026-000001"));
    EXPECT_EQ(m.value("utilisateurNom").toString(), QStringLiteral("Awa Test"));
    // The register opened with 500 and received 1000.
    EXPECT_DOUBLE_EQ(db().scalar(QStringLiteral("SELECT fondTheorique FROM caisses"))->toDouble(), 1500);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM journal_audit WHERE action = 'acompte'"))
                  ->toLongLong(),
              1);

    const auto complet = documents.recupererParId(*d.id);
    ASSERT_TRUE(complet);
    ASSERT_EQ(complet->paiements.size(), 1);
    EXPECT_EQ(complet->paiements[0].reference, p.reference);
}

// The trigger fires inside the deposit's own insert, after the service has read a rest of 4500,
// and lowers it to 4499. The service must notice that the rest is no longer the one it read and
// give up the whole deposit.
TEST_F(DocumentClientServiceTest, TheGuardOnTheRestKeepsNothingWhenAnotherWriterMovedIt) {
    ouvrirCaisse(0);
    const DocumentClient d = documents.creerBrouillon(brouillon());
    // Another writer lowers the rest between the deposit's read and its update.
    db().execute(QStringLiteral(
        "CREATE TRIGGER test_concurrent BEFORE INSERT ON paiements_documents_clients BEGIN "
        "UPDATE documents_clients SET resteDu = resteDu - 1 WHERE id = NEW.documentClientId; END"));
    const auto avant = traces();
    EXPECT_EQ(
        test::messageErreur([&] { documents.enregistrerAcompte(*d.id, 100, QStringLiteral("Espèces"), {}); }),
        DocumentClientService::messageModifieSimultanement());
    // Neither the payment, the cash movement nor an audit entry remains: all the writes of a
    // deposit stand or fall together.
    EXPECT_EQ(traces(), avant);
    // Back at 4500 and not 4499: the rollback also undoes what the trigger did within the same
    // transaction.
    EXPECT_DOUBLE_EQ(entete(*d.id).value("resteDu").toDouble(), 4500);
    EXPECT_DOUBLE_EQ(db().scalar(QStringLiteral("SELECT fondTheorique FROM caisses"))->toDouble(), 0);
}

// Unlike document numbers, deposit numbers are not counted per establishment. A payment on another
// company's document pushes this series forward too.
TEST_F(DocumentClientServiceTest, DepositNumbersAreOneYearlySeriesForTheWholeFile) {
    db().execute(QStringLiteral("INSERT INTO entreprises (uuid, dateCreation, dateModification) VALUES "
                                "('e-2', '2026-01-01', '2026-01-01')"));
    const qint64 entreprise2 = db().scalar(QStringLiteral("SELECT MAX(id) FROM entreprises"))->toLongLong();
    const qint64 etranger =
        documentDirect(QStringLiteral("FAC-E2"), 100, 10, QStringLiteral("BROUILLON"), 1,
                       QStringLiteral("facture"), QStringLiteral("2026-03-05T09:00:00.000"), {}, entreprise2);
    // Without an establishment, the document falls outside any count made per establishment, yet
    // its deposits must still be taken into account.
    db().execute(QStringLiteral("UPDATE documents_clients SET etablissementId = NULL WHERE id = ?"),
                 {etranger});
    // Both payments have the same date, so the year inside the reference is what separates the
    // series: 4 belongs to 2026 and leads to 5, while the 90 of 2025 is ignored.
    db().execute(
        QStringLiteral("INSERT INTO paiements_documents_clients (documentClientId, reference, type, montant, "
                       "modePaiement, soldeAvant, soldeApres, datePaiement, createdAt) VALUES "
                       "(?, 'ACP-2026-000004', 'ACOMPTE', 10, 'Carte', 100, 90, ?, ?), "
                       "(?, 'ACP-2025-000090', 'ACOMPTE', 10, 'Carte', 100, 90, ?, ?)"),
        {etranger, date(), date(), etranger, date(), date()});
    const DocumentClient d = documents.creerBrouillon(brouillon());
    EXPECT_EQ(documents.enregistrerAcompte(*d.id, 10, QStringLiteral("Carte"), {}).reference,
              QStringLiteral("ACP-2026-000005"));
    EXPECT_EQ(documents.enregistrerAcompte(*d.id, 10, QStringLiteral("Carte"), {}).reference,
              QStringLiteral("ACP-2026-000006"));
}

// Deletion needs a draft, in the current establishment, with no deposit, and the right to delete.
// Each condition is broken in turn before a deletion that succeeds.
TEST_F(DocumentClientServiceTest, OnlyADraftWithoutPaymentOfTheContextIsDeleted) {
    const DocumentClient avecAcompte = documents.creerBrouillon(brouillon());
    documents.enregistrerAcompte(*avecAcompte.id, 100, QStringLiteral("Carte"), {});
    const qint64 valide = documentDirect(QStringLiteral("FAC-V"), 10, 0, QStringLiteral("VALIDE"));
    const qint64 ailleurs = documentDirect(QStringLiteral("FAC-A"), 10, 0, QStringLiteral("BROUILLON"),
                                           etablissement(QStringLiteral("B2")));
    const auto avant = traces();
    // This one has a message of its own, because the draft does exist. A validated document and
    // one from elsewhere are both answered as "draft not found".
    EXPECT_EQ(test::messageErreur([&] { documents.supprimerBrouillon(*avecAcompte.id); }),
              DocumentClientService::messageBrouillonAvecAcompte());
    EXPECT_EQ(test::messageErreur([&] { documents.supprimerBrouillon(valide); }),
              DocumentClientService::messageBrouillonIntrouvable());
    EXPECT_EQ(test::messageErreur([&] { documents.supprimerBrouillon(ailleurs); }),
              DocumentClientService::messageBrouillonIntrouvable());
    autorisations.retirer(QStringLiteral("documents_clients.supprimer_brouillon"));
    // Created after the right to delete was withdrawn: creating depends on another right and still
    // works.
    const DocumentClient libre = documents.creerBrouillon(brouillon());
    EXPECT_THROW(documents.supprimerBrouillon(*libre.id), PermissionRefuseeException);
    // The one extra document is the draft just created, so none of the refused deletions removed a
    // row.
    EXPECT_EQ(traces()[0], avant[0] + 1);
    autorisations.accorder(QStringLiteral("documents_clients.supprimer_brouillon"));
    documents.supprimerBrouillon(*libre.id);
    EXPECT_FALSE(documents.recupererParId(*libre.id));
    // Its lines went with it.
    EXPECT_EQ(db().scalar(QStringLiteral(
                              "SELECT COUNT(*) FROM details_documents_clients WHERE documentClientId = ?"),
                          {*libre.id})
                  ->toLongLong(),
              0);
}

// A copy takes over the lines, notes, tax and discount of its source, but not its deposits: it
// gets its own number and is owed in full.
TEST_F(DocumentClientServiceTest, ADuplicateOwesItsFullTotalAndNamesItsSource) {
    BrouillonDocumentClient b = brouillon(TypeDocumentClient::facture);
    b.taxe = 500;
    // 4500 of lines + 500 of tax - 1000 of discount = 4000. The deposit then brings the source's
    // rest down to 3000, a value the copy must not inherit.
    b.remise = 1000;
    const DocumentClient source = documents.creerBrouillon(b);
    documents.enregistrerAcompte(*source.id, 1000, QStringLiteral("Carte"), {});
    horloge.avancer(1000);
    const DocumentClient copie = documents.dupliquer(*source.id);
    EXPECT_EQ(copie.reference, QStringLiteral("FAC-2026-000002"));
    EXPECT_EQ(copie.documentOrigineId, source.id);
    EXPECT_DOUBLE_EQ(copie.total, 4000);
    const auto lu = documents.recupererParId(*copie.id);
    ASSERT_TRUE(lu);
    EXPECT_DOUBLE_EQ(lu->document.montantPaye, 0);
    // The rest is the full 4000, not the 3000 still owed on the source.
    EXPECT_DOUBLE_EQ(lu->document.resteDu, 4000);
    EXPECT_EQ(lu->document.documentOrigineId, source.id);
    EXPECT_EQ(lu->document.notes, QStringLiteral("rentrée"));
    EXPECT_EQ(lu->lignes.size(), 2);
    EXPECT_TRUE(lu->paiements.isEmpty());

    // The customer deleted: the document keeps its copy but cannot be duplicated.
    db().execute(QStringLiteral("DELETE FROM clients WHERE id = ?"), {clientId});
    // Deleting the customer empties the link on the document instead of deleting the document, and
    // the copied name stays readable.
    EXPECT_TRUE(entete(*source.id).value("clientId").isNull());
    EXPECT_EQ(entete(*source.id).value("clientNomHistorique").toString(),
              QStringLiteral("École Sainte-Anne"));
    const auto avant = traces();
    // The source is still there, but a new draft needs a customer, so the refusal differs from the
    // one given for an unknown document.
    EXPECT_EQ(test::messageErreur([&] { documents.dupliquer(*source.id); }),
              DocumentClientService::messageSansClient());
    EXPECT_EQ(test::messageErreur([&] { documents.dupliquer(*source.id + 100); }),
              DocumentClientService::messageDocumentIntrouvable());
    EXPECT_EQ(traces(), avant);
}

// Names are stored in the type column and prefixes begin the references, so changing either would
// break the reading of existing rows or restart their numbering.
TEST(TypesDocumentClientTest, NamesPrefixesAndTheReadingOfAStoredName) {
    const struct {
        TypeDocumentClient type;
        const char* nom;
        const char* prefixe;
    } cas[] = {
        {TypeDocumentClient::facture, "facture", "FAC"},
        {TypeDocumentClient::proforma, "proforma", "PRO"},
        {TypeDocumentClient::recuPaiement, "recuPaiement", "RCP"},
        {TypeDocumentClient::recuAcompte, "recuAcompte", "ACP"},
        {TypeDocumentClient::recuCreance, "recuCreance", "RCR"},
        {TypeDocumentClient::releveCompte, "releveCompte", "RLC"},
        {TypeDocumentClient::bonLivraison, "bonLivraison", "BLV"},
        {TypeDocumentClient::bonCommande, "bonCommande", "CMD"},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(TypesDocumentClient::nom(c.type), QString::fromLatin1(c.nom));
        EXPECT_EQ(TypesDocumentClient::prefixe(c.type), QString::fromLatin1(c.prefixe));
        // Reading a stored name back must give the type it came from, for each type in the table.
        EXPECT_EQ(TypesDocumentClient::depuis(QString::fromLatin1(c.nom)), c.type);
    }
    // An empty or unknown name falls back to facture instead of failing. Case counts: "Proforma"
    // with a capital is not recognised and is read as facture as well.
    EXPECT_EQ(TypesDocumentClient::depuis(QString()), TypeDocumentClient::facture);
    EXPECT_EQ(TypesDocumentClient::depuis(QStringLiteral("Proforma")), TypeDocumentClient::facture);
}
