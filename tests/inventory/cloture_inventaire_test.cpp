// The review before the closing, the closing itself, and the closing report.

#include "core/entreprise.h"
#include "core/etablissement.h"
#include "core/permission_refusee_exception.h"
#include "core/permissions_application.h"
#include "inventory/cloture_inventaire_service.h"
#include "inventory/inventaire_cloture_pdf_service.h"
#include "inventory/inventaire_fixture.h"
#include "inventory/rapport_cloture_inventaire.h"
#include "printing/lecture_pdf.h"

#include <limits>

namespace zelvan::test {

namespace {

using P = PermissionsApplication;
using Statut = StatutLigneClotureInventaire;
using Gravite = GraviteAnomalieClotureInventaire;

// Returns the first line with this product name, or null when there is none. The pointer refers
// into `c.lignes`, so `c` must outlive it and must not be a temporary. Tests that dereference it
// directly rely on the name being in the draft.
const LigneClotureInventaire* ligneNommee(const ClotureInventaire& c, const QString& nom) {
    for (const auto& l : c.lignes)
        if (l.produitNom == nom)
            return &l;
    return nullptr;
}

// Collects a product's anomaly codes in the order of `c.anomalies`, adding "!" to a blocking one
// and "?" to the others. An anomaly without a product id is read as 0, so asking for 0 gives the
// anomalies that name no product.
QStringList codesDe(const ClotureInventaire& c, qint64 produitId) {
    QStringList codes;
    for (const auto& a : c.anomalies)
        if (a.produitId.value_or(0) == produitId)
            codes << a.code + (a.estBloquante() ? QStringLiteral("!") : QStringLiteral("?"));
    return codes;
}

} // namespace

// The review and the closing over the inventory fixture's services.
class ClotureFixture : public InventaireTest {
protected:
    // Built on the base fixture's members, which exist before this one. It shares their `service`,
    // so a count changed through `service` is what the next review reads.
    ClotureInventaireService cloture{{base.helper(), contexte, securite, service}};
};

// One draft holding a line of every kind the review tells apart.
class ClotureInventaireTest : public ClotureFixture {
protected:
    ClotureInventaireTest() {
        // Both financial rights are needed here, since the main test checks values as well as
        // statuses.
        connecter({P::inventairesVoir, P::inventairesExecuter, P::financesValeurStock, P::financesPrixAchat});
        const qint64 alpha = produit(QStringLiteral("Alpha"), 5);
        const qint64 bravo = produit(QStringLiteral("Bravo"), 10);
        const qint64 charlie = produit(QStringLiteral("Charlie"), 10);
        const qint64 delta = produit(QStringLiteral("Delta"), 3);
        const qint64 echo = produit(QStringLiteral("Echo"), 2);
        const qint64 fox = produit(QStringLiteral("Fox"), 1);
        const qint64 golf = produit(QStringLiteral("Golf"), 4);
        const qint64 hotel = produit(QStringLiteral("Hotel"), 4);
        const qint64 india = produit(QStringLiteral("India"), 7);
        // Lait's lots add up to its stock, 3 + 5 = 8, so its anomaly comes from the count of 6 and
        // not from lots that disagree with the stock. Miel has no lot at all, and Noix has one lot
        // without an expiry date and no difference to spread.
        const qint64 lait = produit(QStringLiteral("Lait"), 8, false, true);
        lot(lait, QStringLiteral("L-1"), 3, QStringLiteral("2027-06-01T00:00:00.000"));
        lot(lait, QStringLiteral("L-2"), 5, QStringLiteral("2027-06-02T00:00:00.000"));
        const qint64 miel = produit(QStringLiteral("Miel"), 0, false, true);
        const qint64 noix = produit(QStringLiteral("Noix"), 5, false, true);
        lot(noix, QStringLiteral("N-1"), 5, QString());
        // The draft is created while its products and lines are still intact; the states below are
        // then forced by SQL. `std::nullopt` leaves a line uncounted, which is not the same as a
        // count of 0.
        inventaireId = brouillon({{alpha, 5.0},
                                  {bravo, 12.0},
                                  {charlie, 8.0},
                                  {delta, std::nullopt},
                                  {echo, 2.0},
                                  {fox, 1.0},
                                  {golf, 4.0},
                                  {hotel, 1.0},
                                  {india, 7.0},
                                  {lait, 6.0},
                                  {miel, 2.0},
                                  {noix, 5.0}});
        // Echo keeps a correct count, 2 for 2, so its inactive product is the one thing left for
        // the review to report.
        db().execute(QStringLiteral("UPDATE produits SET actif = 0 WHERE id = ?"), {echo});
        // A line whose product was removed since, one that lost its product id, a negative
        // count and a frozen stock that is no number.
        db().execute(QStringLiteral("UPDATE details_inventaire SET produitId = 999999 WHERE id = ?"),
                     {ligneDe(inventaireId, fox)});
        db().execute(QStringLiteral("UPDATE details_inventaire SET produitId = 0 WHERE id = ?"),
                     {ligneDe(inventaireId, golf)});
        db().execute(QStringLiteral("UPDATE details_inventaire SET stockPhysique = -1 WHERE id = ?"),
                     {ligneDe(inventaireId, hotel)});
        // Only the line's frozen stock changes. The product's own stock stays at 7, equal to the
        // count, so the anomaly has to come from the frozen value.
        db().execute(QStringLiteral("UPDATE details_inventaire SET stockTheorique = ? WHERE id = ?"),
                     {std::numeric_limits<double>::infinity(), ligneDe(inventaireId, india)});
        // Holds the product ids the lines carry after the updates above, not those first inserted:
        // Fox maps to 999999 and Golf to 0. Looking up Fox's anomalies by its original id would
        // find nothing.
        ids = {{"Alpha", alpha}, {"Bravo", bravo}, {"Charlie", charlie}, {"Delta", delta},
               {"Echo", echo},   {"Fox", 999999},  {"Golf", 0},          {"Hotel", hotel},
               {"India", india}, {"Lait", lait},   {"Miel", miel},       {"Noix", noix}};
    }

    qint64 inventaireId = 0;
    QMap<QString, qint64> ids;
};

// One review covers the whole draft. The table checks each line's status, codes and message, and
// the totals are then checked against the same lines.
TEST_F(ClotureInventaireTest, ChaqueLigneASonStatutEtSesAnomalies) {
    const ClotureInventaire c = cloture.preparerCloture(inventaireId);

    struct Cas {
        const char* nom;
        Statut statut;
        QStringList codes; // "!" blocking, "?" warning, in the order of detection
    };
    // The status follows count minus frozen stock when no anomaly applies: Bravo 12 - 10 = 2 is a
    // surplus, Charlie 8 - 10 = -2 a shortage. An anomaly replaces that status even when it is
    // only a warning, as for Echo and Lait.
    const QList<Cas> cas{
        {"Alpha", Statut::conforme, {}},
        {"Bravo", Statut::excedent, {}},
        {"Charlie", Statut::manquant, {}},
        {"Delta", Statut::nonComptee, {}},
        {"Echo", Statut::anomalie, {"produit_inactif?"}},
        {"Fox", Statut::anomalie, {"produit_introuvable!"}},
        {"Golf", Statut::anomalie, {}},
        {"Hotel", Statut::anomalie, {"physique_invalide!"}},
        {"India", Statut::anomalie, {"theorique_invalide!"}},
        {"Lait", Statut::anomalie, {"lots_incoherents?"}},
        {"Miel", Statut::anomalie, {"lots_incoherents!"}},
        {"Noix", Statut::conforme, {}},
    };
    // The loop looks lines up by name and would not notice an extra one, so the sizes are compared
    // first.
    ASSERT_EQ(c.lignes.size(), cas.size());
    for (const Cas& k : cas) {
        SCOPED_TRACE(k.nom);
        const LigneClotureInventaire* l = ligneNommee(c, QString::fromUtf8(k.nom));
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->statut, k.statut);
        // Golf's id is 0, the key under which `codesDe` groups anomalies without a product. Its
        // codes are checked after the loop, and its empty list in the table is only a placeholder.
        if (QString::fromUtf8(k.nom) != QStringLiteral("Golf")) {
            EXPECT_EQ(codesDe(c, ids[QString::fromUtf8(k.nom)]), k.codes);
        }
        // A message is expected exactly when the line has an anomaly. The test on the status is
        // there for Golf, whose codes are left empty in the table; Delta, merely uncounted, must
        // have no message.
        EXPECT_EQ(l->message.has_value(), !k.codes.isEmpty() || k.statut == Statut::anomalie);
    }
    // The line without a product id: both its anomalies, neither naming a product.
    EXPECT_EQ(codesDe(c, 0), (QStringList{"ligne_invalide!", "produit_introuvable!"}));
    // Golf has two anomalies but its line shows one message, the one about the invalid line.
    EXPECT_EQ(*ligneNommee(c, QStringLiteral("Golf"))->message,
              QStringLiteral("La ligne Golf est invalide."));
    EXPECT_EQ(*ligneNommee(c, QStringLiteral("Lait"))->message,
              QStringLiteral("L’écart de Lait sera réparti sur ses lots par ordre de péremption."));
    EXPECT_EQ(
        *ligneNommee(c, QStringLiteral("Miel"))->message,
        QStringLiteral("Miel est suivi par lots mais n’a aucun lot : enregistrez un lot avant de valider."));
    EXPECT_TRUE(c.contientErreursBloquantes());

    // The figures: lines with an anomaly count as counted but in no status and no value.
    EXPECT_EQ(c.totalLignes, 12);
    // Delta is the one line without a count, so 12 - 1 = 11. Hotel's -1 still counts as a count.
    EXPECT_EQ(c.lignesComptees, 11);
    EXPECT_EQ(c.lignesNonComptees, 1);
    // Alpha and Noix. With Bravo, Charlie and uncounted Delta that makes 5 lines; the other 7 have
    // an anomaly and enter none of these figures.
    EXPECT_EQ(c.conformes, 2);
    EXPECT_EQ(c.excedents, 1);
    EXPECT_EQ(c.manquants, 1);
    EXPECT_TRUE(c.valeursVisibles);
    // Each unit is worth 100 here: Bravo's 2 extra units give 200 and Charlie's 2 missing units
    // give 200, for a net of 0. Were Hotel's line added, the shortages would reach 700.
    EXPECT_DOUBLE_EQ(c.valeurExcedents, 200);
    EXPECT_DOUBLE_EQ(c.valeurManquants, 200);
    EXPECT_DOUBLE_EQ(c.valeurNette, 0);
    // A line's value carries the sign of its difference, whereas the total of shortages above is a
    // positive amount.
    EXPECT_DOUBLE_EQ(ligneNommee(c, QStringLiteral("Charlie"))->valeurEcart, -200);
    // A negative count keeps its difference and its value.
    EXPECT_DOUBLE_EQ(*ligneNommee(c, QStringLiteral("Hotel"))->ecart, -5);
    // The count of -1 against a stock of 4 gives -5, hence -500.
    EXPECT_DOUBLE_EQ(ligneNommee(c, QStringLiteral("Hotel"))->valeurEcart, -500);
    EXPECT_EQ(c.reference,
              valeur("SELECT reference FROM inventaires WHERE id = ?", {inventaireId}).toString());
}

// Either financial right alone must hide the values; only the two together show them. The draft
// comes from the fixture's constructor, and only the session changes between turns.
TEST_F(ClotureInventaireTest, LesValeursSuiventLesDeuxDroitsFinanciers) {
    for (const auto& [droits, visibles] :
         {std::pair{QStringList{P::inventairesVoir, P::financesValeurStock}, false},
          std::pair{QStringList{P::inventairesVoir, P::financesPrixAchat}, false},
          std::pair{QStringList{P::inventairesVoir, P::financesValeurStock, P::financesPrixAchat}, true}}) {
        SCOPED_TRACE(droits.join(QLatin1Char(',')).toStdString());
        connecter(droits);
        const ClotureInventaire c = cloture.preparerCloture(inventaireId);
        EXPECT_EQ(c.valeursVisibles, visibles);
        // Hidden values are 0, not absent, so `valeursVisibles` is what tells a hidden amount from
        // a real zero.
        EXPECT_DOUBLE_EQ(c.valeurManquants, visibles ? 200 : 0);
        EXPECT_DOUBLE_EQ(ligneNommee(c, QStringLiteral("Bravo"))->valeurEcart, visibles ? 200 : 0);
    }
}

TEST_F(ClotureInventaireTest, LaRevueRefuseSansDroitEtHorsBrouillon) {
    // The right to execute does not include the right to see: the review is refused even to a user
    // who may run inventories.
    connecter({P::inventairesExecuter});
    EXPECT_THROW(cloture.preparerCloture(inventaireId), PermissionRefuseeException);
    connecter({P::inventairesVoir});
    EXPECT_EQ(messageErreur([&] { cloture.preparerCloture(424242); }),
              QStringLiteral("L’inventaire est introuvable."));
    // The status is set directly, without a real validation, because only the review's refusal of
    // a non-draft matters here.
    db().execute(QStringLiteral("UPDATE inventaires SET statut = 'valide' WHERE id = ?"), {inventaireId});
    EXPECT_EQ(messageErreur([&] { cloture.preparerCloture(inventaireId); }),
              QStringLiteral("Cet inventaire est déjà validé ou n’est plus modifiable."));
}

TEST_F(ClotureInventaireTest, UnBrouillonModifieApresSaRevueEstRelu) {
    const ClotureInventaire c = cloture.preparerCloture(inventaireId);
    // With an unchanged modification date there is nothing to read again, and the result is empty.
    EXPECT_FALSE(cloture.relireSiModifie(inventaireId, c.dateModification).has_value());

    // Moves the test clock on before the edit, so that the draft's new modification date differs
    // from the one the review kept.
    horloge.avancer(5000);
    service.modifierComptage(ligneDe(inventaireId, ids["Delta"]), 3);
    const auto relue = cloture.relireSiModifie(inventaireId, c.dateModification);
    ASSERT_TRUE(relue.has_value());
    EXPECT_EQ(relue->lignesNonComptees, 0);
    // The new review carries the new date, which is the one to pass to the next comparison.
    EXPECT_NE(relue->dateModification, c.dateModification);
}

// A small draft without blocking anomalies, closed with the uncounted line taken as zero.
class ConfirmationClotureTest : public ClotureFixture {};

TEST_F(ConfirmationClotureTest, LaConfirmationValideAvecLaStrategieEtLesObservationsTelleQuellesSaisies) {
    const qint64 a = produit(QStringLiteral("A"), 4);
    const qint64 b = produit(QStringLiteral("B"), 10);
    const qint64 id = brouillon({{a, std::nullopt}, {b, 12.0}});

    // Seeing is not enough to close. The status is read again after the refusal to make sure that
    // the draft was left as it was.
    connecter({InventaireService::permissionVoir()});
    EXPECT_THROW(cloture.confirmerCloture(id, QString(), StrategieProduitsNonComptes::considererZero),
                 PermissionRefuseeException);
    EXPECT_EQ(valeur("SELECT statut FROM inventaires WHERE id = ?", {id}).toString(),
              QStringLiteral("brouillon"));

    connecter({InventaireService::permissionExecuter()});
    cloture.confirmerCloture(id, QStringLiteral("  Fin de mois  "),
                             StrategieProduitsNonComptes::considererZero);
    EXPECT_EQ(valeur("SELECT statut FROM inventaires WHERE id = ?", {id}).toString(),
              QStringLiteral("valide"));
    // The strategy's label and the user's text both end up in this one column, so each is looked
    // for separately.
    const QString observation = valeur("SELECT observation FROM inventaires WHERE id = ?", {id}).toString();
    EXPECT_TRUE(observation.contains(QStringLiteral("Clôture : Considérer les produits comme nuls")))
        << observation.toStdString();
    EXPECT_TRUE(observation.contains(QStringLiteral("Fin de mois"))) << observation.toStdString();
    // A had 4 in stock and no count; the chosen strategy takes that as zero, so closing brings its
    // stock down to 0.
    EXPECT_DOUBLE_EQ(valeur("SELECT stock FROM produits WHERE id = ?", {a}).toDouble(), 0);

    // A second confirmation meets the validation's own refusal.
    EXPECT_EQ(messageErreur([&] {
                  cloture.confirmerCloture(id, QString(), StrategieProduitsNonComptes::considererZero);
              }),
              QStringLiteral("Cet inventaire est déjà validé ou n’est plus modifiable."));
}

TEST(RapportClotureInventaire, LeNomDuFichierNeDesigneJamaisUnDossier) {
    EXPECT_EQ(RapportClotureInventaire::nomFichierPour(QStringLiteral("INV-20261215-143000-000123")),
              QStringLiteral("inventaire_INV-20261215-143000-000123.pdf"));
    // Mixes both kinds of slash with parent-folder dots. The checks fix what the name must not
    // contain and its two ends, not how the characters are replaced.
    const QString nom = RapportClotureInventaire::nomFichierPour(QStringLiteral("../x/..\\INV"));
    EXPECT_FALSE(nom.contains(QLatin1Char('/')));
    EXPECT_FALSE(nom.contains(QLatin1Char('\\')));
    EXPECT_FALSE(nom.contains(QStringLiteral("..")));
    EXPECT_TRUE(nom.startsWith(QStringLiteral("inventaire_")) && nom.endsWith(QStringLiteral(".pdf")));
}

// Whole numbers print without decimals, others with two decimals and a comma, as 2.5 gives "2,50".
// A million prints with neither grouping nor exponent.
TEST(RapportClotureInventaire, LesNombresDuRapport) {
    for (const auto& [valeur, texte] :
         {std::pair{12.0, "12"}, std::pair{0.5, "0,50"}, std::pair{-2.0, "-2"}, std::pair{-500.0, "-500"},
          std::pair{2.5, "2,50"}, std::pair{1e6, "1000000"}}) {
        EXPECT_EQ(InventaireCloturePdfService::nombre(valeur), QString::fromUtf8(texte)) << valeur;
    }
    EXPECT_EQ(InventaireCloturePdfService::montant(-500), QStringLiteral("-500 FCFA"));
}

// The review is filled in by hand, so the report is tested without a database or a session.
TEST(RapportClotureInventaire, LeRapportSeRelitAvecSonEnteteSurChaquePage) {
    ClotureInventaire c;
    c.reference = QStringLiteral("INV-20261215-143000-000123");
    c.dateInventaire = QDateTime(QDate(2026, 12, 15), QTime(14, 30));
    c.valeursVisibles = true;
    // Two hundred lines force the table over several pages. Even indexes are counted, 8 against
    // 10, and give 100 shortages of 500 each; the others stay uncounted.
    for (int i = 0; i < 200; ++i) {
        LigneClotureInventaire l;
        l.produitId = i + 1;
        // The number is padded to three digits, from "Produit 001" to "Produit 200", so that no
        // name is the beginning of another.
        l.produitNom = QStringLiteral("Produit %1").arg(i + 1, 3, 10, QLatin1Char('0'));
        l.stockTheorique = 10;
        if (i % 2 == 0) {
            l.stockPhysique = 8;
            l.ecart = -2;
            l.valeurEcart = -500;
            l.statut = StatutLigneClotureInventaire::manquant;
        }
        c.lignes << l;
    }
    // These totals must agree with the lines built above: 100 x 500 = 50000 of shortages and no
    // surplus, so a net of -50000.
    c.totalLignes = 200;
    c.lignesComptees = 100;
    c.lignesNonComptees = 100;
    c.manquants = 100;
    c.valeurManquants = 50000;
    c.valeurNette = -50000;
    AnomalieClotureInventaire avertissement;
    avertissement.gravite = Gravite::avertissement;
    avertissement.code = AnomalieClotureInventaire::codeProduitInactif();
    // The tags stand for a product name that contains markup. They must come out as plain
    // characters, which the last checks verify; read as rich text, they would vanish.
    avertissement.message = QStringLiteral("Le produit <b>Produit 001</b> est inactif.");
    c.anomalies << avertissement;
    Entreprise entreprise;
    entreprise.raisonSociale = QStringLiteral("Boutique Test");
    Etablissement etablissement;
    etablissement.nom = QStringLiteral("Dépôt central");

    const QByteArray pdf = InventaireCloturePdfService().generer(
        c, entreprise, etablissement, QStringLiteral("  Compté à deux  "),
        StrategieProduitsNonComptes::considererZero, QStringLiteral("Awa Test"),
        QDateTime(QDate(2026, 12, 15), QTime(16, 5)));
    const LecturePdf lecture(pdf);
    ASSERT_GE(lecture.pages(), 3);
    // The text read back separates pages with a form feed, which lets the checks tell the first
    // page from the second.
    const QStringList pages = lecture.texte().split(QLatin1Char('\f'));
    const QString premiere = pages.first();
    EXPECT_TRUE(premiere.contains(QStringLiteral("RAPPORT DE CLÔTURE D’INVENTAIRE")));
    EXPECT_TRUE(
        premiere.contains(QStringLiteral("Produits non comptés : Considérer les produits comme nuls")));
    EXPECT_TRUE(premiere.contains(QStringLiteral("Validateur : Awa Test")));
    EXPECT_TRUE(premiere.contains(QStringLiteral("Date validation : 15/12/2026 16:05")));
    EXPECT_TRUE(premiere.contains(QStringLiteral("-500 FCFA")));
    // The header row comes back at the top of the second page.
    ASSERT_GE(pages.size(), 2);
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Théorique")) && pages[1].contains(QStringLiteral("Statut")))
        << pages[1].left(400).toStdString();
    const QString tout = lecture.texte();
    // The last product's name shows that the table was printed to its end.
    EXPECT_TRUE(tout.contains(QStringLiteral("Produit 200")));
    EXPECT_TRUE(tout.contains(QStringLiteral("Avertissement : Le produit <b>Produit 001</b> est inactif.")));
    // The observations were passed with spaces around them; the report is expected to print them
    // right after the label, without that padding.
    EXPECT_TRUE(tout.contains(QStringLiteral("Observations : Compté à deux")));
}

} // namespace zelvan::test
