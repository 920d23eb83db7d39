/*
 * Checks the stock journal: which movements it accepts, which pair of enterprise and establishment
 * they are filed under, and how they are read back. Insertions run inside a transaction held by
 * the caller, so a movement lives or dies with the caller's own writes. Reads need a permission,
 * keep to the active establishment and return the newest first, either whole or in pages chained
 * by a cursor. The paged read and the counter take the same filters and have to agree on what
 * matches.
 */
#include "core/argument_invalide_error.h"
#include "core/permission_refusee_exception.h"
#include "stock/stock_fixture.h"
#include "support/session_de_test.h"

#include <QSet>
#include <functional>

using namespace zelvan;
using zelvan::test::messageDe;

namespace {

// The smallest movement that passes validation, from which a test breaks or changes one thing at a
// time. The figures fit together, 3 - 1 = 2, and the half-unit fields, the reference and the
// source are left unset.
MouvementStock mouvementValide(qint64 produitId = 1) {
    MouvementStock m;
    m.produitId = produitId;
    m.produitNom = QStringLiteral("Riz");
    m.typeMouvement = QStringLiteral("vente");
    m.sens = QStringLiteral("sortie");
    m.quantite = 1;
    m.stockAvant = 3;
    m.stockApres = 2;
    m.dateMouvement = QStringLiteral("2026-03-01T10:00:00.000");
    m.dateCreation = QStringLiteral("2026-03-01T10:00:00.000");
    return m;
}

// The helpers reduce movements to their references, which a test picks freely, so an expected
// result reads as a list of names.
class Journal : public zelvan::test::StockTest {
protected:
    // Opens and commits a transaction for the one movement and returns it as stored, with its id.
    // A validation error passes through to the test.
    MouvementStock inserer(const MouvementStock& m) {
        return db().transaction(
            [&](DatabaseExecutor& txn) { return mouvements.insererMouvementDansTransaction(txn, m); });
    }
    // A movement of the active establishment with a given date and reference.
    MouvementStock noter(const QString& date, const QString& reference,
                         const QString& type = QStringLiteral("vente"),
                         const QString& sens = QStringLiteral("sortie")) {
        // The stocks and the quantity keep their valid defaults, so the tests on order and filters
        // depend only on the four values set here.
        MouvementStock m = mouvementValide();
        m.dateMouvement = date;
        m.reference = reference;
        m.typeMouvement = type;
        m.sens = sens;
        return inserer(m);
    }
    // The order of the list is kept, so comparing the result checks the sorting as well as the
    // content.
    QStringList references(const QList<MouvementStock>& liste) {
        QStringList r;
        for (const auto& m : liste)
            r << m.reference;
        return r;
    }
};

} // namespace

TEST_F(Journal, ValidationRefusesTheFirstBrokenRuleNamingItsField) {
    const struct {
        const char* cas;
        // Each change is applied to a new valid movement, so a refusal can only come from what the
        // case altered.
        std::function<void(MouvementStock&)> changer;
        const char* champ; // empty: accepted
        const char* message;
    } cas[] = {
        {"no product", [](MouvementStock& m) { m.produitId = 0; }, "produitId",
         "Le produit est obligatoire."},
        {"type outside the list", [](MouvementStock& m) { m.typeMouvement = QStringLiteral("ajustement"); },
         "typeMouvement", "Type de mouvement inconnu."},
        {"unknown direction", [](MouvementStock& m) { m.sens = QStringLiteral("haut"); }, "sens",
         "Sens de mouvement inconnu."},
        {"negative quantity", [](MouvementStock& m) { m.quantite = -1; }, "quantite",
         "La quantité ne peut pas être négative."},
        {"empty date", [](MouvementStock& m) { m.dateMouvement.clear(); }, "dateMouvement",
         "La date du mouvement est invalide."},
        {"unreadable creation date", [](MouvementStock& m) { m.dateCreation = QStringLiteral("hier"); },
         "dateCreation", "La date de création est invalide."},
        {"product and type both wrong: the product is reported",
         [](MouvementStock& m) {
             // Two rules are broken at once; the expected field fixes the order of the checks,
             // product before type.
             m.produitId = -3;
             m.typeMouvement = QStringLiteral("x");
         },
         "produitId", "Le produit est obligatoire."},
        {"quantity zero", [](MouvementStock& m) { m.quantite = 0; }, "", ""},
        {"type autre", [](MouvementStock& m) { m.typeMouvement = QStringLiteral("autre"); }, "", ""},
        {"date alone", [](MouvementStock& m) { m.dateMouvement = QStringLiteral("2025-03-01"); }, "", ""},
        {"remote map without type or direction",
         [](MouvementStock& m) {
             // The whole movement is replaced, not just altered: type and direction are missing
             // from the map, and what `fromMap` puts in their place has to pass validation.
             m = MouvementStock::fromMap({{"produitId", 1},
                                          {"dateMouvement", "2026-03-01T10:00:00"},
                                          {"dateCreation", "2026-03-01T10:00:00"}});
         },
         "", ""},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        MouvementStock m = mouvementValide();
        c.changer(m);
        // The accepted cases stay in the journal, so each case compares with the count just before
        // it instead of with zero.
        const qint64 avant = compter(QStringLiteral("mouvements_stock"));
        // An empty C string starts with its terminating zero, which is how the table marks an
        // accepted case.
        if (*c.champ == 0) {
            const auto stocke = inserer(m);
            ASSERT_TRUE(stocke.id.has_value());
            EXPECT_EQ(compter(QStringLiteral("mouvements_stock")), avant + 1);
            continue;
        }
        // A try block is used because both the field name and the message of the error are read,
        // not just its type.
        try {
            inserer(m);
            // This records the failure without leaving the test, so the count below and the
            // remaining cases are still checked.
            ADD_FAILURE() << "accepted";
        } catch (const ArgumentInvalideError& e) {
            // The table holds UTF-8 literals, with accents in some messages, so they are decoded
            // as such before comparing.
            EXPECT_EQ(e.nom(), QString::fromUtf8(c.champ));
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
        // A refused movement must not leave a row behind.
        EXPECT_EQ(compter(QStringLiteral("mouvements_stock")), avant);
    }
}

TEST_F(Journal, InsertionStoresTheRowInTheCallersContextAndTransaction) {
    MouvementStock m = mouvementValide();
    // The half-unit figures are given by the caller here, twice the units: 1, 3 and 2 become 2, 6
    // and 4.
    m.quantiteX2 = 2;
    m.stockAvantX2 = 6;
    m.stockApresX2 = 4;
    m.sourceType = QStringLiteral("vente");
    m.sourceId = 12;
    const auto stocke = inserer(m);
    ASSERT_TRUE(stocke.id);
    const auto ligneStockee =
        ligne(QStringLiteral("SELECT * FROM mouvements_stock WHERE id = ?"), {*stocke.id});
    // The movement names no pair; both ids come from the context of the active session.
    EXPECT_EQ(ligneStockee.value("entrepriseId").toInt(), 1);
    EXPECT_EQ(ligneStockee.value("etablissementId").toInt(), 1);
    EXPECT_EQ(ligneStockee.value("stockApresX2").toInt(), 4);
    EXPECT_EQ(ligneStockee.value("sourceId").toInt(), 12);
    // A new movement starts as not cancelled and linked to no other one.
    EXPECT_EQ(ligneStockee.value("annule").toInt(), 0);
    EXPECT_TRUE(ligneStockee.value("mouvementLieId").isNull());

    // The row goes with the writer's rollback.
    EXPECT_THROW(db().transaction([&](DatabaseExecutor& txn) {
        // The insertion itself succeeds; the exception comes after it, so the row really has to be
        // undone.
        mouvements.insererMouvementDansTransaction(txn, mouvementValide());
        throw StateError(QStringLiteral("échec du rédacteur"));
    }),
                 StateError);
    // The one row left is the movement inserted first, in a transaction already committed.
    EXPECT_EQ(compter(QStringLiteral("mouvements_stock")), 1);
}

TEST_F(Journal, AnInvalidPairIsRefusedAfterTheMovementsOwnChecks) {
    // Gives the message of the exception thrown, which tells the pair's error from the movement's
    // own although both come out of the same call.
    const auto pourPaire = [&](const MouvementStock& m, qint64 entreprise, qint64 etablissement) {
        return messageDe([&] {
            db().transaction([&](DatabaseExecutor& txn) {
                return mouvements.insererMouvementDansTransactionPourContexte(txn, m, entreprise,
                                                                              etablissement);
            });
        });
    };
    // Either id of the pair is enough to refuse it, and zero is refused just like a negative
    // number.
    EXPECT_EQ(pourPaire(mouvementValide(), 0, 1), QStringLiteral("Le contexte du mouvement est invalide."));
    EXPECT_EQ(pourPaire(mouvementValide(), 1, -2), QStringLiteral("Le contexte du mouvement est invalide."));
    MouvementStock invalide = mouvementValide();
    invalide.quantite = -1;
    // Both the quantity and the pair are wrong here; the quantity is reported, so the pair is
    // looked at last.
    EXPECT_EQ(pourPaire(invalide, 0, 0), QStringLiteral("La quantité ne peut pas être négative."));
    EXPECT_EQ(compter(QStringLiteral("mouvements_stock")), 0);
}

TEST_F(Journal, ListingShowsOnlyTheActiveEstablishmentNewestFirst) {
    const qint64 autre = nouvelEtablissement(QStringLiteral("B"));
    noter(QStringLiteral("2026-03-01T09:00:00.000"), QStringLiteral("A-ancien"));
    noter(QStringLiteral("2026-03-02T09:00:00.000"), QStringLiteral("A-recent"));
    noter(QStringLiteral("2026-03-01T09:00:00.000"), QStringLiteral("A-meme-date"));
    // Switching the session changes the active establishment, so the next movement is filed under
    // the second one without naming it.
    connecter({QStringLiteral("mouvements.voir")}, autre);
    noter(QStringLiteral("2026-03-05T09:00:00.000"), QStringLiteral("B-seul"));
    // The movement of 5 March is the newest of all, and still the three of the first establishment
    // do not show beside it.
    EXPECT_EQ(references(mouvements.recupererMouvements()), QStringList{QStringLiteral("B-seul")});

    // Going back to establishment 1 must bring back its own three rows and not the newer one of
    // the other.
    connecter({QStringLiteral("mouvements.voir")}, 1);
    // Same date: the higher id first.
    EXPECT_EQ(references(mouvements.recupererMouvements()),
              (QStringList{"A-recent", "A-meme-date", "A-ancien"}));
}

TEST_F(Journal, ReadingsRequireTheirPermissionBeforeTouchingTheDatabase) {
    // A new database is used in place of the fixture's, which has already been opened: the missing
    // file is what proves that nothing touched it.
    zelvan::test::TestDatabase neuve;
    AuthSessionNotifier sessionNeuve;
    SecurityContextService securiteNeuve{sessionNeuve};
    EnterpriseContextService contexteNeuf{neuve.helper(), sessionNeuve, horlogeMachine};
    MouvementStockService service{neuve.helper(), contexteNeuf, securiteNeuve, horlogeMachine};
    // The session is valid and holds a permission, but not the one for reading movements, so the
    // refusals come from that missing permission and not from the lack of a session.
    sessionNeuve.setValue(zelvan::test::sessionDeTest(1, {1}, {QStringLiteral("inventaires.executer")}));
    EXPECT_THROW(service.recupererMouvements(), PermissionRefuseeException);
    EXPECT_THROW(service.recupererPageMouvements({}), PermissionRefuseeException);
    EXPECT_THROW(service.compterMouvements({}), PermissionRefuseeException);
    // SQLite creates the file when it opens a database for writing, so a file here would mean that
    // one of the three reads got that far.
    EXPECT_FALSE(QFile::exists(neuve.cheminFichier())) << "the database was opened before the check";
}

TEST_F(Journal, KeysetPagesCoverTheJournalWithoutGapOrRepeat) {
    // Ties on the date, including across a page boundary.
    const QStringList dates{"2026-03-01T08:00:00.000",    "2026-03-01T08:00:00.000",
                            "2026-03-01T08:00:00.000",    "2026-03-02T08:00:00.000",
                            "2026-03-02T08:00:00.000",    "2026-03-03",
                            "2026-03-03T00:00:00.000001", "2026-02-28T23:59:59.999"};
    // The references follow the insertion order, so R0 to R2 share one date and differ by their id
    // alone.
    for (int i = 0; i < dates.size(); ++i)
        noter(dates[i], QStringLiteral("R%1").arg(i));
    // The full listing serves as the reference: the pages put end to end must give the same rows
    // in the same order.
    const QStringList attendu = references(mouvements.recupererMouvements());
    // Sizes 1 to 3 cut through equal dates, 8 holds exactly the whole journal and 50 more than
    // that. With 2 a page, four newer rows fill two pages, then the three of 1 March at 08:00 are
    // split two and one. A cursor based on the date alone would skip or repeat one there.
    for (const int taille : {1, 2, 3, 8, 50}) {
        SCOPED_TRACE(taille);
        QStringList lus;
        // Without a cursor the read starts at the newest movement.
        std::optional<CurseurMouvementStock> curseur;
        int pages = 0;
        do {
            const auto page = mouvements.recupererPageMouvements({}, taille, curseur);
            EXPECT_LE(page.mouvements.size(), taille);
            lus << references(page.mouvements);
            // The cursor of one page is the starting point of the next; its absence is the only
            // sign that the journal is finished.
            curseur = page.suivant;
            // A cursor that never ended would loop forever. Eight rows need eight pages at most
            // with one row a page, so 20 leaves room and still stops it.
            ASSERT_LT(++pages, 20);
        } while (curseur);
        EXPECT_EQ(lus, attendu);
    }
    // A page of zero rows could never move forward, so the size is refused instead of giving an
    // empty page.
    EXPECT_THROW(mouvements.recupererPageMouvements({}, 0), ArgumentError);
}

TEST_F(Journal, PageFiltersAreAppliedByTheDatabase) {
    // The current time is fixed, because the periods are counted from it and the expected lists
    // would otherwise change from day to day.
    const QDateTime maintenant(QDate(2026, 3, 11), QTime(15, 0), Qt::LocalTime); // a Wednesday
    MouvementStock m = mouvementValide();
    // The same movement is reused, so each call sets all six fields again; a reason or product
    // left from the previous call would make a search match the wrong row.
    const auto ajouter = [&](const QString& reference, const QString& date, const QString& type,
                             const QString& sens, const QString& motif = {},
                             const QString& produit = QStringLiteral("Riz")) {
        m.reference = reference;
        m.dateMouvement = date;
        m.typeMouvement = type;
        m.sens = sens;
        m.motif = motif;
        m.produitNom = produit;
        inserer(m);
    };
    // The rows go in from the newest to the oldest, so the ids run against the dates: a listing
    // sorted by id alone would come out reversed.
    ajouter("aujourdhui", "2026-03-11T07:00:00.000", "vente", "sortie", "Vente");
    // Monday of the fixed week, written as a date without a time; it must still count as inside
    // the week.
    ajouter("lundi", "2026-03-09", "achat", "entree", "Achat fournisseur");
    // The first instant of March belongs to the month, while the row below, one second before
    // midnight, does not.
    ajouter("debut-mois", "2026-03-01T00:00:00.000", "ajustement_entree", "entree", "Recomptage");
    ajouter("fevrier", "2026-02-28T23:59:59.000", "transfert_sortie", "sortie", {}, "Huile Dorée");
    ajouter("neutre", "2026-01-10T10:00:00.000", "autre", "neutre");
    ajouter("retour", "2026-01-09T10:00:00.000", "retour_client", "entree");

    // The same fixed time is set on each filter before reading, and a page of 50 holds the six
    // rows at once.
    const auto lire = [&](FiltresMouvementsStock f) {
        f.maintenant = maintenant;
        return references(mouvements.recupererPageMouvements(f, 50).mouvements);
    };
    // Builds a filter from the defaults with a few fields changed, so a case shows just what it
    // tests.
    const auto filtre = [](auto changer) {
        FiltresMouvementsStock f;
        changer(f);
        return f;
    };
    using F = FiltresMouvementsStock;
    const struct {
        const char* cas;
        F filtres;
        QStringList attendu;
    } cas[] = {
        {"everything", F{}, {"aujourdhui", "lundi", "debut-mois", "fevrier", "neutre", "retour"}},
        {"entries",
         filtre([](F& f) { f.sens = FiltreSensMouvement::Entrees; }),
         {"lundi", "debut-mois", "retour"}},
        {"exits", filtre([](F& f) { f.sens = FiltreSensMouvement::Sorties; }), {"aujourdhui", "fevrier"}},
        {"adjustments", filtre([](F& f) { f.type = FiltreTypeMouvement::Ajustements; }), {"debut-mois"}},
        {"returns", filtre([](F& f) { f.type = FiltreTypeMouvement::Retours; }), {"retour"}},
        {"transfers that are exits",
         filtre([](F& f) {
             // Type and direction are combined, and a row has to satisfy both.
             f.type = FiltreTypeMouvement::Transferts;
             f.sens = FiltreSensMouvement::Sorties;
         }),
         {"fevrier"}},
        {"today", filtre([](F& f) { f.periode = PeriodeMouvement::AujourdHui; }), {"aujourdhui"}},
        {"this week from Monday",
         filtre([](F& f) { f.periode = PeriodeMouvement::Semaine; }),
         {"aujourdhui", "lundi"}},
        {"this month",
         filtre([](F& f) { f.periode = PeriodeMouvement::Mois; }),
         {"aujourdhui", "lundi", "debut-mois"}},
        {"search in the reason, any case",
         filtre([](F& f) { f.recherche = QStringLiteral("  FOURNISSEUR "); }),
         {"lundi"}},
        {"search in the product name",
         filtre([](F& f) { f.recherche = QStringLiteral("dorée"); }),
         {"fevrier"}},
        {"search on the French type label",
         filtre([](F& f) { f.recherche = QStringLiteral("transfert sortant"); }),
         {"fevrier"}},
        {"search on the English type label",
         filtre([](F& f) {
             // The labels searched follow the language of the filter: here "customer return" finds
             // `retour_client`, whose stored text does not contain those words.
             f.recherche = QStringLiteral("customer return");
             f.francais = false;
         }),
         {"retour"}},
        {"search on the label of unlisted types",
         filtre([](F& f) { f.recherche = QStringLiteral("autre"); }),
         {"neutre"}},
        {"nothing matches", filtre([](F& f) { f.recherche = QStringLiteral("introuvable"); }), {}},
    };
    // The lists are compared in order, so each filter is also checked for keeping the newest
    // first.
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        EXPECT_EQ(lire(c.filtres), c.attendu);
        // The counter of the journal page counts what the pages hold, all pages together.
        F compte = c.filtres;
        // The counter gets the same fixed time as the page read, otherwise the two would place
        // today and the week differently.
        compte.maintenant = maintenant;
        EXPECT_EQ(mouvements.compterMouvements(compte), c.attendu.size());
    }
}

// The search folds accents and case on both sides, in every searched column: an accented
// capital is found by its lower-case, upper-case and unaccented spellings.
TEST_F(Journal, SearchFindsAccentedCapitalsInEveryColumn) {
    // Each row carries the word in a single column and is named after it, so a missing name tells
    // which column was not searched.
    const struct {
        const char* reference;
        // A plain function pointer is enough, since the lambdas capture nothing.
        void (*remplir)(MouvementStock&);
    } lignes[] = {
        {"produit", [](MouvementStock& m) { m.produitNom = QStringLiteral("Éponge grattante"); }},
        {"motif", [](MouvementStock& m) { m.motif = QStringLiteral("Éponge abîmée"); }},
        {"note", [](MouvementStock& m) { m.observation = QStringLiteral("Rayon ÉPONGES"); }},
        {"utilisateur", [](MouvementStock& m) { m.utilisateur = QStringLiteral("Élodie Éponge"); }},
    };
    for (const auto& l : lignes) {
        MouvementStock m = mouvementValide();
        m.reference = QString::fromLatin1(l.reference);
        l.remplir(m);
        inserer(m);
    }
    // This row does not contain the word, so a search that let everything through would be caught.
    noter(QStringLiteral("2026-03-02T10:00:00.000"), QStringLiteral("autre"));
    const QStringList tous{"produit", "motif", "note", "utilisateur"};
    // The spellings cover lower case, a leading capital, all capitals and no accent. All four must
    // give the same rows, including "ÉPONGES", where the word is only part of a longer one.
    for (const char* requete : {"éponge", "Éponge", "ÉPONGE", "eponge"}) {
        SCOPED_TRACE(requete);
        FiltresMouvementsStock f;
        f.recherche = QString::fromUtf8(requete);
        QStringList trouves = references(mouvements.recupererPageMouvements(f, 50).mouvements);
        // Both lists are sorted because the test is about which rows are found; the four share one
        // date and would otherwise come in id order.
        trouves.sort();
        QStringList attendus = tous;
        attendus.sort();
        EXPECT_EQ(trouves, attendus);
        EXPECT_EQ(mouvements.compterMouvements(f), 4);
    }
}

// The periods file a movement by the local day its stored text names: a date with a zone
// suffix by the day it falls on here, a text that is no date in no period but the whole
// history.
TEST_F(Journal, PeriodsFileDatesByTheirLocalDay) {
    // With the day fixed at Wednesday 11 March, the week starts on the 9th and the month on the
    // 1st, so a row placed in the wrong day would show up in the lists below.
    const QDateTime maintenant(QDate(2026, 3, 11), QTime(15, 0), Qt::LocalTime); // a Wednesday
    // Today at 01:00 here, written twelve hours behind UTC: its text reads the day before.
    const QString hierEnTexte = QDateTime(QDate(2026, 3, 11), QTime(1, 0), Qt::LocalTime)
                                    .toOffsetFromUtc(-12 * 3600)
                                    .toString(Qt::ISODateWithMs);
    // The last evening of February here, written fourteen hours ahead: its text reads March.
    const QString marsEnTexte = QDateTime(QDate(2026, 2, 28), QTime(23, 0), Qt::LocalTime)
                                    .toOffsetFromUtc(14 * 3600)
                                    .toString(Qt::ISODateWithMs);
    // The offsets give the intended text only for a suitable local zone, so this is checked first.
    // On a machine in UTC, 01:00 on 11 March becomes 13:00 on the 10th, and 23:00 on 28 February
    // becomes 13:00 on 1 March.
    ASSERT_TRUE(hierEnTexte.startsWith(QStringLiteral("2026-03-10"))) << hierEnTexte.toStdString();
    ASSERT_TRUE(marsEnTexte.startsWith(QStringLiteral("2026-03-01"))) << marsEnTexte.toStdString();
    // Comparing the stored text as it stands would put this row on the 10th and leave it out of
    // today.
    noter(hierEnTexte, QStringLiteral("zone-aujourdhui"));
    // The opposite trap: the text starts with March, but the moment falls in February here, so the
    // month must leave it out.
    noter(marsEnTexte, QStringLiteral("zone-fevrier"));
    noter(QStringLiteral("2026-03-11T08:00:00.000"), QStringLiteral("aujourdhui"));
    // Written by an older version without the checks: no day can be read from it.
    db().execute(
        QStringLiteral("INSERT INTO mouvements_stock (produitId, produitNom, typeMouvement, sens, "
                       "quantite, stockAvant, stockApres, dateMouvement, reference, motif, "
                       "observation, utilisateur, annule, dateCreation, entrepriseId, etablissementId) "
                       "VALUES (1, 'Riz', 'vente', 'sortie', 1, 3, 2, 'hier', 'illisible', '', '', '', "
                       "0, 'hier', 1, 1)"));
    // The lists are in alphabetical order to match the sorted result. The unreadable date appears
    // under `Tout` alone, which sets no limit on the day.
    const struct {
        PeriodeMouvement periode;
        QStringList attendu;
    } cas[] = {
        {PeriodeMouvement::AujourdHui, {"aujourdhui", "zone-aujourdhui"}},
        {PeriodeMouvement::Semaine, {"aujourdhui", "zone-aujourdhui"}},
        {PeriodeMouvement::Mois, {"aujourdhui", "zone-aujourdhui"}},
        {PeriodeMouvement::Tout, {"aujourdhui", "illisible", "zone-aujourdhui", "zone-fevrier"}},
    };
    for (const auto& c : cas) {
        // The enum is converted to a number so that the trace of a failure can print it.
        SCOPED_TRACE(static_cast<int>(c.periode));
        FiltresMouvementsStock f;
        f.periode = c.periode;
        f.maintenant = maintenant;
        QStringList trouves = references(mouvements.recupererPageMouvements(f, 50).mouvements);
        trouves.sort();
        EXPECT_EQ(trouves, c.attendu);
        // The counter has to place dates by the same local day as the page read, or the total
        // shown would not match the rows.
        EXPECT_EQ(mouvements.compterMouvements(f), c.attendu.size());
    }
}
