/*
 * Checks the wording, input rules, colours and ordering behind the lot and expiry screens by
 * calling AffichageLots and VuePeremption directly, without opening a window or a database.
 * Table-driven tests run rows of input and expected output, and stream a label or the input so
 * that a failure names its row. Lots are built by lotDu, and entree wraps one with a category and
 * its remaining days. Their dates count from kAujourdhui, which the badge and near-expiry checks
 * receive as today, so the results don't depend on the machine's date. Sorted and filtered lists
 * are reduced to lot ids and compared as a whole.
 */
#include "stock/ui/affichage_lots.h"
#include "stock/ui/vue_peremption.h"

#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// Being constant, this day keeps the 30 and 31 day boundary cases valid whenever the tests run.
const QDate kAujourdhui(2026, 12, 15);

// The offset jours counts calendar days from kAujourdhui: -1 is yesterday, 0 is today, and nullopt
// leaves the lot without an expiry date. The quantity defaults to 5, so a case about an exhausted
// lot has to pass 0 itself.
Lot lotDu(const QString& statut, std::optional<int> jours, double quantite = 5) {
    Lot lot;
    lot.id = 1;
    lot.produitId = 1;
    lot.numeroLot = QStringLiteral("L1");
    lot.quantiteDisponible = quantite;
    lot.statut = statut;
    // This tests whether an offset was given, not its value, so 0 still sets a date: today's.
    if (jours) {
        // Late in the day: only the calendar day may count.
        lot.datePeremption = QDateTime(kAujourdhui.addDays(*jours), QTime(23, 30), Qt::LocalTime);
    }
    return lot;
}

} // namespace

TEST(AffichageLots, NumberFormsOfTheLotAndLossPages) {
    EXPECT_EQ(AffichageLots::quantite(3), QStringLiteral("3"));
    EXPECT_EQ(AffichageLots::quantite(2.5), QStringLiteral("2.50"));
    // The sum is 4000.4 and loses its fraction. The exact half on the next line goes up, 1234567.5
    // to 1 234 568, which is what tells rounding from truncation.
    EXPECT_EQ(AffichageLots::montant(1500 + 2500.4), QStringLiteral("4 000 FCFA"));
    EXPECT_EQ(AffichageLots::montant(1234567.5), QStringLiteral("1 234 568 FCFA"));
    // QDate takes year, month, day, so this is 5 March. The day comes first in the text, and day
    // and month are padded to two digits.
    EXPECT_EQ(AffichageLots::date(QDateTime(QDate(2025, 3, 5), QTime(14, 7))), QStringLiteral("05/03/2025"));
    EXPECT_EQ(AffichageLots::dateHeure(QDateTime(QDate(2025, 3, 5), QTime(14, 7))),
              QStringLiteral("05/03/2025 14:07"));
}

// The check answers with an empty string for a usable quantity, else with a single message. Text
// that isn't a number shares the message of zero and negative values, a fraction has its own, and
// a whole number above the stock gets the third.
TEST(AffichageLots, WithdrawalQuantityChecks) {
    const QString positive = QStringLiteral("Saisissez une quantité strictement positive.");
    const QString entiere = QStringLiteral("La quantité doit être un nombre entier.");
    const QString excede = QStringLiteral("Quantité supérieure au stock du lot.");
    struct Cas {
        const char* texte;
        // Empty means that the text is accepted; {} in the table builds that empty string.
        QString attendu;
    };
    // The lot holds 10 units.
    const Cas cas[] = {
        {"3,0", {}},      {" 3 ", {}},    {"2,5", entiere}, {"abc", positive}, {"0", positive},
        {"-2", positive}, {"", positive}, {"10", {}},       {"11", excede},    {"1 500", positive},
    };
    // "10" passes and "11" fails against a stock of 10, so a lot can be emptied completely. Spaces
    // around the number are ignored, but the one inside "1 500" isn't read as a thousands
    // separator, and that text is refused like "abc".
    for (const Cas& c : cas) {
        EXPECT_EQ(AffichageLots::erreurQuantiteRetrait(QString::fromUtf8(c.texte), 10, QStringLiteral("fr")),
                  c.attendu)
            << c.texte;
    }
    // The reader turns unreadable text into 0, the same result as a typed zero. Code that needs
    // the reason for a refusal has to ask erreurQuantiteRetrait.
    EXPECT_EQ(AffichageLots::quantiteRetrait(QStringLiteral("3,0")), 3.0);
    EXPECT_EQ(AffichageLots::quantiteRetrait(QStringLiteral("abc")), 0.0);
    EXPECT_EQ(AffichageLots::erreurQuantiteRetrait(QStringLiteral("11"), 10, QStringLiteral("en")),
              QStringLiteral("Quantity exceeds the batch stock."));
}

// The same text goes through two validators with different rules. A new lot's quantity must be
// whole and above zero, and a fraction gets the same message as zero. A price may be zero or
// fractional but not negative, so "0" and "12,5" fail as a quantity and pass as a price.
TEST(AffichageLots, LotFormQuantityAndPriceChecks) {
    const QString quantite = QStringLiteral("Saisissez une quantité strictement positive.");
    const QString prix = QStringLiteral("Saisissez un prix positif ou nul.");
    struct Cas {
        const char* texte;
        QString erreurQuantite;
        QString erreurPrix;
    };
    const Cas cas[] = {
        {"0", quantite, {}},     {"-3", quantite, prix},    {"2.5", quantite, {}},
        {" 3 ", {}, {}},         {"12,5", quantite, {}},    {"-1", quantite, prix},
        {"mot", quantite, prix}, {"1 500", quantite, prix}, {"", quantite, prix},
    };
    for (const Cas& c : cas) {
        const QString texte = QString::fromUtf8(c.texte);
        EXPECT_EQ(AffichageLots::erreurQuantiteLot(texte, QStringLiteral("fr")), c.erreurQuantite) << c.texte;
        EXPECT_EQ(AffichageLots::erreurPrixLot(texte, QStringLiteral("fr")), c.erreurPrix) << c.texte;
    }
    // Comma and point must read alike. This compares the two readings with each other; that "12,5"
    // is readable at all is shown by the table, where it is a valid price.
    EXPECT_EQ(AffichageLots::lireNombre(QStringLiteral("12,5")),
              AffichageLots::lireNombre(QStringLiteral("12.5")));
}

// Changing an existing lot's quantity follows another rule than entering a new lot: zero is
// allowed, and so are halves. 2.5 is 5 half units and passes, while 2.3 would be 4.6 and is
// refused.
TEST(AffichageLots, NewLotQuantityTakesZeroOrMoreInHalfUnits) {
    struct Cas {
        const char* texte;
        // nullopt means refused, which keeps a refusal apart from 0.0, a valid quantity.
        std::optional<double> attendue;
    };
    const Cas cas[] = {
        {"2.5", 2.5},          {"2,5", 2.5},       {"0", 0.0},
        {" 7 ", 7.0},          {"12.0", 12.0},     {"-1", std::nullopt},
        {"2.3", std::nullopt}, {"", std::nullopt}, {"dix", std::nullopt},
    };
    for (const Cas& c : cas) {
        const QString texte = QString::fromUtf8(c.texte);
        EXPECT_EQ(AffichageLots::nouvelleQuantiteLot(texte), c.attendue) << c.texte;
        // The reader and the error text must agree: the message is empty exactly when a value
        // comes back. Otherwise a form could refuse an entry without saying why.
        EXPECT_EQ(AffichageLots::erreurNouvelleQuantiteLot(texte, QStringLiteral("fr")).isEmpty(),
                  c.attendue.has_value())
            << c.texte;
    }
}

// The status is weighed before the date. A depleted lot due in 3 days stays grey and an "expire"
// lot is red even with a date 20 days ahead; the date matters for active lots. An unlisted status
// such as "bloque" is shown as it is stored, in green.
TEST(AffichageLots, StatusBadgesAndColours) {
    struct Cas {
        const char* nom;
        Lot lot;
        QString texte;
        QColor couleur;
    };
    // The first three rows mark the edges of the orange window: day 0 and day 30 are inside it,
    // day 31 is outside.
    const Cas cas[] = {
        {"active, due today", lotDu(QStringLiteral("actif"), 0), QStringLiteral("Péremption proche"),
         AffichageLots::orange()},
        {"active, due in 30 days", lotDu(QStringLiteral("actif"), 30), QStringLiteral("Péremption proche"),
         AffichageLots::orange()},
        {"active, due in 31 days", lotDu(QStringLiteral("actif"), 31), QStringLiteral("Actif"),
         AffichageLots::vert()},
        {"active, no date", lotDu(QStringLiteral("actif"), std::nullopt), QStringLiteral("Actif"),
         AffichageLots::vert()},
        {"depleted, due soon", lotDu(QStringLiteral("epuise"), 3, 0), QStringLiteral("Épuisés"),
         AffichageLots::gris()},
        {"expired", lotDu(QStringLiteral("expire"), 20), QStringLiteral("Expirés"), AffichageLots::rouge()},
        {"another status", lotDu(QStringLiteral("bloque"), std::nullopt), QStringLiteral("bloque"),
         AffichageLots::vert()},
    };
    for (const Cas& c : cas) {
        const auto badge = AffichageLots::badge(c.lot, kAujourdhui, QStringLiteral("fr"));
        EXPECT_EQ(badge.texte, c.texte) << c.nom;
        EXPECT_EQ(badge.couleur, c.couleur) << c.nom;
    }
    EXPECT_EQ(
        AffichageLots::badge(lotDu(QStringLiteral("actif"), 2), kAujourdhui, QStringLiteral("en")).texte,
        QStringLiteral("Expiring soon"));
}

TEST(AffichageLots, NearExpiryCountsCalendarDaysNotDayLengths) {
    // Whole 24-hour periods truncated toward zero would call a lot that expired yesterday
    // evening "0 days" and so near; calendar days say -1.
    Lot lot = lotDu(QStringLiteral("actif"), std::nullopt);
    // Measured from noon, this moment is about 30.5 days away and would truncate to 30, inside the
    // window. By calendar it is day 31, outside.
    lot.datePeremption = QDateTime(kAujourdhui.addDays(31), QTime(0, 10), Qt::LocalTime);
    EXPECT_FALSE(AffichageLots::peremptionProche(lot, kAujourdhui));
    // A lot due today stays near for the whole day, even though its stored time of 00:01 is soon
    // past.
    lot.datePeremption = QDateTime(kAujourdhui, QTime(0, 1), Qt::LocalTime);
    EXPECT_TRUE(AffichageLots::peremptionProche(lot, kAujourdhui));
    lot.datePeremption = QDateTime(kAujourdhui.addDays(-1), QTime(23, 59), Qt::LocalTime);
    EXPECT_FALSE(AffichageLots::peremptionProche(lot, kAujourdhui));
}

namespace {

// Nothing here ties the category to the offset: the caller has to pass a pair that fits. The lot's
// own status stays "actif" whatever the category, so the results rest on categorie and not on
// statut.
LotPilotage entree(qint64 id, CategoriePeremption categorie, std::optional<int> jours, double quantite = 1,
                   double prix = 1, const QString& produit = QStringLiteral("Riz"),
                   const QString& numero = QStringLiteral("L")) {
    LotPilotage e;
    e.lot = lotDu(QStringLiteral("actif"), jours, quantite);
    e.lot.id = id;
    e.lot.prixAchat = prix;
    e.lot.produitNom = produit;
    e.lot.numeroLot = numero;
    e.categorie = categorie;
    // The offset feeds both the stored date and the remaining days, so the two can't disagree.
    e.joursRestants = jours;
    return e;
}

QList<qint64> ids(const QList<LotPilotage>& lots) {
    QList<qint64> r;
    for (const auto& e : lots) {
        // A lot without an id would appear as 0, which is in none of the expected lists, so the
        // comparison would fail.
        r << e.lot.id.value_or(0);
    }
    return r;
}

} // namespace

TEST(VuePeremption, SortsByUrgencyDatesQuantityValueAndName) {
    using C = CategoriePeremption;
    // Value is quantity times purchase price: lot 3 is worth 2 x 10 = 20, lot 6 is 5 x 3 = 15 and
    // lot 2 is 9 x 1 = 9. That is why the value order starts 3, 6, 2 while the quantity order
    // starts 2, 6, 4. Quantities, values, days and names are all distinct, so those orders need no
    // tie-break.
    const QList<LotPilotage> lots = {
        entree(1, C::sain, 200, 1, 1, QStringLiteral("banane")),
        entree(2, C::sansDate, std::nullopt, 9, 1, QStringLiteral("Ail")),
        entree(3, C::critique, 5, 2, 10, QStringLiteral("citron")),
        entree(4, C::expire, -3, 4, 1, QStringLiteral("Dattes")),
        entree(5, C::critique, 2, 3, 1, QStringLiteral("Épices")),
        entree(6, C::moyenne, 60, 5, 3, QStringLiteral("figue")),
        entree(7, C::epuise, 10, 0, 1, QStringLiteral("gombo")),
    };
    struct Cas {
        TriPeremption tri;
        QList<qint64> ordre;
    };
    // Lot 2 has no date and closes both date orders, so the descending order isn't simply the
    // ascending one reversed.
    const Cas cas[] = {
        // Expired first, two critical lots in expiry order, the undated after 31-90 days and
        // before the healthy and the exhausted.
        {TriPeremption::urgence, {4, 5, 3, 6, 2, 1, 7}},
        {TriPeremption::dateCroissante, {4, 5, 3, 7, 6, 1, 2}},
        {TriPeremption::dateDecroissante, {1, 6, 7, 3, 5, 4, 2}},
        {TriPeremption::quantiteDecroissante, {2, 6, 4, 5, 3, 1, 7}},
        {TriPeremption::valeurDecroissante, {3, 6, 2, 4, 5, 1, 7}},
        // Lower case, code unit by code unit: "é" comes after every plain letter.
        {TriPeremption::produit, {2, 1, 3, 4, 6, 7, 5}},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(ids(VuePeremption::lotsAffiches(lots, {}, FiltrePeremption::tous, c.tri)), c.ordre)
            << VuePeremption::libelleTri(c.tri).toStdString();
    }
}

TEST(VuePeremption, FiltersAndSearch) {
    using C = CategoriePeremption;
    const QList<LotPilotage> lots = {
        entree(1, C::sain, 200, 1, 1, QStringLiteral("Riz"), QStringLiteral("AB-12")),
        entree(2, C::epuise, 5, 0, 1, QStringLiteral("Sucre"), QStringLiteral("cd-34")),
        entree(3, C::expire, -1, 1, 1, QStringLiteral("Huile"), QStringLiteral("EF-56")),
    };
    // Under "Tous" the healthy and the exhausted are listed; no chip keeps the healthy only.
    EXPECT_EQ(ids(VuePeremption::lotsAffiches(lots, {}, FiltrePeremption::tous, TriPeremption::urgence)),
              (QList<qint64>{3, 1, 2}));
    // Running over filtres() means that a newly added chip is checked here too.
    for (const FiltrePeremption f : VuePeremption::filtres()) {
        if (f != FiltrePeremption::tous) {
            EXPECT_FALSE(VuePeremption::correspondFiltre(f, C::sain))
                << VuePeremption::libelleFiltre(f).toStdString();
        }
    }
    EXPECT_EQ(ids(VuePeremption::lotsAffiches(lots, {}, FiltrePeremption::epuises, TriPeremption::urgence)),
              (QList<qint64>{2}));
    // The search text is trimmed, ignores case and may match part of a lot number: " CD-3 " finds
    // "cd-34".
    EXPECT_EQ(ids(VuePeremption::lotsAffiches(lots, QStringLiteral(" CD-3 "), FiltrePeremption::tous,
                                              TriPeremption::urgence)),
              (QList<qint64>{2}));
    // The product name is searched as well as the number, again by part and without regard to
    // case.
    EXPECT_EQ(ids(VuePeremption::lotsAffiches(lots, QStringLiteral("hUIL"), FiltrePeremption::tous,
                                              TriPeremption::urgence)),
              (QList<qint64>{3}));
    // A search of blanks counts as no search and keeps the three lots.
    EXPECT_EQ(VuePeremption::lotsAffiches(lots, QStringLiteral("   "), FiltrePeremption::tous,
                                          TriPeremption::urgence)
                  .size(),
              3);
    // Search and filter must both hold: the text finds lot 1, but its healthy category fails the
    // expired chip.
    EXPECT_TRUE(VuePeremption::lotsAffiches(lots, QStringLiteral("riz"), FiltrePeremption::expires,
                                            TriPeremption::urgence)
                    .isEmpty());
}

TEST(VuePeremption, DueDateTextsAndCounts) {
    using C = CategoriePeremption;
    EXPECT_EQ(VuePeremption::texteEcheance(entree(1, C::critique, 0)), QStringLiteral("Expire aujourd’hui"));
    EXPECT_EQ(VuePeremption::texteEcheance(entree(1, C::critique, 4)),
              QStringLiteral("Expire dans 4 jour(s)"));
    // The day count is shown without its sign, -3 becoming "3", because the wording already says
    // that the date is past.
    EXPECT_EQ(VuePeremption::texteEcheance(entree(1, C::expire, -3)),
              QStringLiteral("Expiré depuis 3 jour(s)"));
    EXPECT_EQ(VuePeremption::texteEcheance(entree(1, C::sansDate, std::nullopt)),
              QStringLiteral("Sans date de péremption"));
    // Exhaustion wins over the date: the same offset of -3 gives the exhausted text here.
    EXPECT_EQ(VuePeremption::texteEcheance(entree(1, C::epuise, -3, 0)), QStringLiteral("Lot épuisé"));
    EXPECT_EQ(VuePeremption::nombreLots(0, QStringLiteral("fr")), QStringLiteral("Aucun lot"));
    EXPECT_EQ(VuePeremption::nombreLots(1, QStringLiteral("en")), QStringLiteral("1 batch"));
    EXPECT_EQ(VuePeremption::nombreLots(4, QStringLiteral("en")), QStringLiteral("4 batches"));
    EXPECT_EQ(VuePeremption::couleur(C::critique), QColor(0xE6, 0x4A, 0x19));
    EXPECT_EQ(VuePeremption::badge(C::critique), QStringLiteral("Critique"));
}
