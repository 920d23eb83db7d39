/*
 * Feeds hand-written column maps to the fromMap readers of three security records and checks
 * defaults, absent values and the ArgumentError raised for an incomplete or unreadable map. The
 * user and permission records also go back through toMap, which ties reading and writing to the
 * same column names.
 */
#include "core/zelvan_exception.h"
#include "security/permission.h"
#include "security/role.h"
#include "security/utilisateur.h"

#include <gtest/gtest.h>

using namespace zelvan;

TEST(UtilisateurRecord, ReadsDefaultsAndWritesTheNormalisedName) {
    // The ids come as a double, an int and a qlonglong, so the reader must accept mixed numeric
    // types. The uuid and both flags are left out to reach their defaults.
    const auto u =
        Utilisateur::fromMap({{QStringLiteral("id"), 4.0},
                              {QStringLiteral("entrepriseId"), 2},
                              {QStringLiteral("nomUtilisateur"), QStringLiteral("  Awa.N ")},
                              {QStringLiteral("roleId"), qlonglong(3)},
                              {QStringLiteral("dateCreation"), QStringLiteral("2026-01-01T08:00:00.000")},
                              {QStringLiteral("dateModification"), QString()}});
    EXPECT_EQ(u.id, 4);
    EXPECT_EQ(u.uuid, QString());
    EXPECT_FALSE(u.etablissementId.has_value());
    EXPECT_TRUE(u.actif);
    EXPECT_TRUE(u.doitChangerMotDePasse);
    EXPECT_FALSE(u.dateModification.has_value()) << "empty text reads as absent";
    const auto ligne = u.toMap();
    // Trimming keeps the capitals, "  Awa.N " giving "Awa.N"; only the normalised column is
    // lower-cased as well.
    EXPECT_EQ(ligne.value(QStringLiteral("nomUtilisateur")).toString(), QStringLiteral("Awa.N"));
    EXPECT_EQ(ligne.value(QStringLiteral("nomUtilisateurNormalise")).toString(), QStringLiteral("awa.n"));
    // An absent optional is written as null, not as 0 or empty text.
    EXPECT_TRUE(ligne.value(QStringLiteral("etablissementId")).isNull());
    EXPECT_TRUE(ligne.value(QStringLiteral("derniereConnexion")).isNull());
    EXPECT_EQ(ligne.value(QStringLiteral("actif")).toInt(), 1);
    EXPECT_EQ(Utilisateur::normaliserNomUtilisateur(QStringLiteral(" ADMIN ")), QStringLiteral("admin"));
    EXPECT_THROW(Utilisateur::fromMap({{QStringLiteral("roleId"), 1}}), ArgumentError);
}

TEST(RoleRecord, FlagsAndRequiredDate) {
    const QVariantMap base{{QStringLiteral("code"), QStringLiteral("caissier")},
                           {QStringLiteral("nom"), QStringLiteral("Caissier")},
                           {QStringLiteral("systeme"), QVariant()},
                           {QStringLiteral("actif"), QVariant()},
                           {QStringLiteral("dateCreation"), QStringLiteral("2026-01-01T08:00:00.000")}};
    // Both flags are present but null here, which is a different input from a missing key.
    const auto r = Role::fromMap(base);
    EXPECT_FALSE(r.systeme) << "NULL reads as 0";
    EXPECT_TRUE(r.actif) << "NULL reads as 1";
    EXPECT_FALSE(r.entrepriseId.has_value());
    QVariantMap illisible = base;
    illisible.insert(QStringLiteral("dateCreation"), QStringLiteral("hier"));
    // An unreadable date raises an error instead of giving a record with an invalid date.
    EXPECT_THROW(Role::fromMap(illisible), ArgumentError);
}

TEST(PermissionRecord, RoundTrip) {
    const auto p = Permission::fromMap({{QStringLiteral("id"), 9},
                                        {QStringLiteral("code"), QStringLiteral("ventes.creer")},
                                        {QStringLiteral("module"), QStringLiteral("ventes")},
                                        {QStringLiteral("action"), QStringLiteral("creer")}});
    EXPECT_FALSE(p.description.has_value());
    EXPECT_EQ(Permission::fromMap(p.toMap()).code, QStringLiteral("ventes.creer"));
    // A code alone is not enough to build a permission.
    EXPECT_THROW(Permission::fromMap({{QStringLiteral("code"), QStringLiteral("x")}}), ArgumentError);
}
