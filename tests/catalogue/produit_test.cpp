/*
 * Checks how a Produit is read from a map of named columns, read from a row by column position,
 * and written back to a map. The tests share one minimal valid row and lay the columns under test
 * over it, so a failure points at those columns. The positional reader is fed by a small row class
 * that serves the same map in the column order Produit declares, and both readers are then
 * compared through toMap.
 */
#include "catalogue/produit.h"
#include "core/database_executor.h"
#include "core/zelvan_exception.h"

#include <functional>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

QVariantMap ligneMinimale() {
    // These five columns are the required ones: each is broken in turn by the mistyped test below.
    // Any column left out here must have a fallback, so adding one to this row would hide its
    // fallback from the first test.
    return {{"nom", "Riz 5 kg"},
            {"categorie", "Épicerie"},
            {"prixAchat", 2500.0},
            {"prixVente", 3000.0},
            {"stock", 4.0}};
}

} // namespace

TEST(Produit, FromMapAppliesTheFallbacksOfMissingColumns) {
    const Produit p = Produit::fromMap(ligneMinimale());
    EXPECT_FALSE(p.id.has_value());
    EXPECT_EQ(p.nom, QStringLiteral("Riz 5 kg"));
    EXPECT_DOUBLE_EQ(p.stock, 4.0);
    EXPECT_EQ(p.codeBarres, QString());
    EXPECT_EQ(p.imagePath, QString());
    EXPECT_EQ(p.stockMinimum, 0);
    EXPECT_TRUE(p.actif) << "a row without `actif` is an active product";
    EXPECT_FALSE(p.suiviLots);
    EXPECT_FALSE(p.venteDemiUnite);
    EXPECT_FALSE(p.stockX2.has_value());
}

TEST(Produit, FromMapReadsFlagsImagesAndHalfUnits) {
    // Each case carries its own check because the cases look at different fields.
    const struct {
        const char* cas;
        QVariantMap ajouts;
        std::function<void(const Produit&)> verifier;
    } cas[] = {
        {"old image column when imagePath is null",
         {{"imagePath", QVariant()}, {"image", "/img/ancien.png"}},
         [](const Produit& p) { EXPECT_EQ(p.imagePath, QStringLiteral("/img/ancien.png")); }},
        {"imagePath wins over image",
         {{"imagePath", "/img/nouveau.png"}, {"image", "/img/ancien.png"}},
         [](const Produit& p) { EXPECT_EQ(p.imagePath, QStringLiteral("/img/nouveau.png")); }},
        {"actif 0", {{"actif", 0}}, [](const Produit& p) { EXPECT_FALSE(p.actif); }},
        {"actif 2", {{"actif", 2}}, [](const Produit& p) { EXPECT_FALSE(p.actif); }},
        {"flags made whole",
         {{"suiviLots", 1.0}, {"venteDemiUnite", 1}},
         [](const Produit& p) {
             // The double 1.0 and the integer 1 both read as true. Just above, actif 2 reads as
             // false, so a flag is not simply "anything but zero".
             EXPECT_TRUE(p.suiviLots);
             EXPECT_TRUE(p.venteDemiUnite);
         }},
        {"integer stock made decimal, stockX2 kept",
         {{"stock", 3}, {"stockX2", 7}, {"id", 12}},
         [](const Produit& p) {
             // The two stock columns are read independently: stock 3 would make 6 half units, yet
             // the stored 7 is kept as it is.
             EXPECT_DOUBLE_EQ(p.stock, 3.0);
             EXPECT_EQ(p.stockX2, 7);
             EXPECT_EQ(p.id, 12);
         }},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        QVariantMap ligne = ligneMinimale();
        // insert replaces the value of a key already present, so a case with stock 3 overrides the
        // 4.0 of the minimal row.
        for (auto it = c.ajouts.cbegin(); it != c.ajouts.cend(); ++it)
            ligne.insert(it.key(), it.value());
        c.verifier(Produit::fromMap(ligne));
    }
}

TEST(Produit, FromMapRefusesMistypedRequiredColumns) {
    // Each map holds exactly one entry, since the loop only reads firstKey and first. The cases
    // cover a null, a number where text is due and text where a number is due; "2500" is refused
    // although it would parse as a number.
    const QVariantMap mauvais[] = {{{"nom", QVariant()}},
                                   {{"categorie", 5}},
                                   {{"prixAchat", "2500"}},
                                   {{"prixVente", QVariant()}},
                                   {{"stock", "quatre"}}};
    for (const auto& ajout : mauvais) {
        SCOPED_TRACE(ajout.firstKey().toStdString());
        QVariantMap ligne = ligneMinimale();
        ligne.insert(ajout.firstKey(), ajout.first());
        EXPECT_THROW(Produit::fromMap(ligne), ArgumentError);
    }
}

TEST(Produit, ToMapHasExactlySeventeenEntriesWithNullsForAbsentValues) {
    // syncId and entrepriseId are extra input columns that must not come back out, and image must
    // come back under the name imagePath.
    QVariantMap ligne = ligneMinimale();
    ligne.insert("syncId", "product-x");
    ligne.insert("entrepriseId", 1);
    ligne.insert("image", "/img/a.png");
    const QVariantMap m = Produit::fromMap(ligne).toMap();
    EXPECT_EQ(m.size(), 17);
    // Equal sizes plus the presence of each declared field below prove that the keys and champs()
    // are the same set, because map keys are unique.
    EXPECT_EQ(QStringList(m.keys()).size(), Produit::champs().size());
    for (const auto& champ : Produit::champs())
        EXPECT_TRUE(m.contains(champ)) << champ.toStdString();
    // value() also gives a null for a missing key, so this check means something only together
    // with the contains loop above.
    EXPECT_TRUE(m.value("id").isNull());
    EXPECT_TRUE(m.value("stockX2").isNull());
    // Flags leave as the integers 1 and 0, not as booleans.
    EXPECT_EQ(m.value("actif"), 1);
    EXPECT_EQ(m.value("suiviLots"), 0);
    EXPECT_EQ(m.value("imagePath"), QStringLiteral("/img/a.png"));
    EXPECT_FALSE(m.contains("syncId"));
    EXPECT_FALSE(m.contains("image"));
    // A full round trip keeps every field.
    Produit p = Produit::fromMap(ligneMinimale());
    // These fields are empty or false in the minimal row, so they are set to values a reader
    // falling back to its defaults would lose.
    p.id = 3;
    p.stockX2 = 8;
    p.venteDemiUnite = true;
    const Produit relu = Produit::fromMap(p.toMap());
    EXPECT_EQ(relu.id, 3);
    EXPECT_EQ(relu.stockX2, 8);
    EXPECT_TRUE(relu.venteDemiUnite);
}

namespace {

// A row of `Produit::colonnesLigne()` as a statement hands it over, from a map (a missing
// key is a NULL column).
class LigneDeTest : public SqlRowView {
public:
    // Values are stored in the order of colonnesLigne(), which must separate its names with a
    // comma and one space for the split to give clean keys. A key missing from the map yields an
    // invalid QVariant, which counts as null.
    explicit LigneDeTest(const QVariantMap& valeurs) {
        for (const QString& colonne : Produit::colonnesLigne().split(QStringLiteral(", ")))
            m_valeurs << valeurs.value(colonne);
    }
    int columnCount() const override { return static_cast<int>(m_valeurs.size()); }
    QVariant value(int column) const override { return m_valeurs.at(column); }
    QByteArrayView utf8(int column) const override {
        // The returned view owns no bytes, so they are kept in one buffer per column. Reading
        // another column leaves earlier views intact, while reading the same column again replaces
        // its buffer. The member is mutable because the overridden method is const.
        m_utf8.resize(m_valeurs.size());
        m_utf8[column] = m_valeurs.at(column).toString().toUtf8();
        return m_utf8.at(column);
    }

private:
    QVariantList m_valeurs;
    mutable QList<QByteArray> m_utf8;
};

} // namespace

// Long lists read rows by position: every fallback and check of the map reading holds.
TEST(Produit, ARowReadByPositionGivesWhatTheMapGives) {
    // The empty first case compares the two readers on the minimal row alone. Others mix number
    // types, such as id 4.0 and stockMinimum 2.9, where the two readers could convert differently.
    const QVariantMap ajouts[] = {
        {},
        {{"id", 12}, {"stock", 3}, {"stockX2", 7}, {"codeBarres", "4006381333931"}},
        {{"id", 4.0}, {"imagePath", QVariant()}, {"image", "/img/ancien.png"}},
        {{"imagePath", "/img/nouveau.png"}, {"image", "/img/ancien.png"}},
        {{"actif", 0},
         {"suiviLots", 1.0},
         {"venteDemiUnite", 1},
         {"stockMinimum", 2.9},
         {"stockMaximum", 40}},
        {{"actif", 2}, {"unite", "kg"}, {"marque", "Maison"}, {"emplacement", "Rayon 2"}},
    };
    for (const auto& ajout : ajouts) {
        QVariantMap ligne = ligneMinimale();
        for (auto it = ajout.cbegin(); it != ajout.cend(); ++it)
            ligne.insert(it.key(), it.value());
        SCOPED_TRACE(QStringList(ajout.keys()).join(',').toStdString());
        const Produit parMap = Produit::fromMap(ligne);
        const Produit parPosition = Produit::depuisLigne(LigneDeTest(ligne));
        // Comparing the maps covers all seventeen entries at once, so a field added to toMap is
        // compared here without further code.
        EXPECT_EQ(parPosition.toMap(), parMap.toMap());
    }
    QVariantMap mauvaise = ligneMinimale();
    mauvaise.insert("prixVente", "3000");
    EXPECT_THROW(Produit::depuisLigne(LigneDeTest(mauvaise)), ArgumentError);
    mauvaise = ligneMinimale();
    // Removing the key makes the name a NULL column in LigneDeTest, so this is the missing-value
    // counterpart of the mistyped price above.
    mauvaise.remove("nom");
    EXPECT_THROW(Produit::depuisLigne(LigneDeTest(mauvaise)), ArgumentError);
}
