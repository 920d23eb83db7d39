/*
 * Checks the static permission tables in three passes: the catalogue itself, then the shape of the
 * role definitions, then what particular roles hold or lack. The later passes lean on the first,
 * because a role's codes are checked with estCodePermission and the administrateur list is
 * compared with the full list of codes. The tests read no database and change no state, so they
 * can run in any order. Several comparisons are between ordered lists, so moving a code or a role
 * fails them just as removing one does.
 */
#include "core/permissions_application.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace zelvan;

TEST(PermissionsApplication, CatalogueHoldsOneHundredAndSevenDistinctModuleActionCodes) {
    const auto& catalogue = PermissionsApplication::catalogue();
    // An assertion that stops the test, since first() and last() further down need a list that is
    // not empty.
    ASSERT_EQ(catalogue.size(), 107);
    // Collects the codes without repeats: if two entries shared a code, the set would end at 106
    // while the catalogue still counted 107.
    QSet<QString> codes;
    for (const auto& p : catalogue) {
        SCOPED_TRACE(p.code.toStdString());
        // The code is stored next to its two parts, so they could drift apart; module "ventes" and
        // action "annuler" must give exactly "ventes.annuler".
        EXPECT_EQ(p.code, p.module + QLatin1Char('.') + p.action);
        EXPECT_EQ(p.code, p.code.toLower());
        EXPECT_FALSE(p.description.isEmpty());
        codes.insert(p.code);
    }
    EXPECT_EQ(codes.size(), 107);
    // Together with the last entry, this pins both ends of the catalogue, so a new code has to go
    // between them or these expectations must change too.
    EXPECT_EQ(catalogue.first().code, PermissionsApplication::codesProduitsVoir);
    EXPECT_EQ(catalogue.last().code, QStringLiteral("documents_clients.multi_etablissements"));
    EXPECT_EQ(PermissionsApplication::tousLesCodesPermissions().size(), 107);
    EXPECT_EQ(PermissionsApplication::ventesAnnuler, QStringLiteral("ventes.annuler"));
    EXPECT_EQ(PermissionsApplication::parametresModifier, QStringLiteral("parametres.modifier"));
    // A module name alone is not a permission: "ia.financiere" is accepted, while its prefix "ia"
    // is refused.
    EXPECT_TRUE(PermissionsApplication::estCodePermission(QStringLiteral("ia.financiere")));
    EXPECT_FALSE(PermissionsApplication::estCodePermission(QStringLiteral("ia")));
}

TEST(PermissionsApplication, SystemRolesGrantOnlyCatalogueCodes) {
    const auto& roles = PermissionsApplication::definitions();
    // Keeps the roles in definition order, so the comparison after the loop checks their sequence
    // as well as their presence.
    QStringList ordre;
    for (const auto& r : roles) {
        ordre << r.code;
        SCOPED_TRACE(r.code.toStdString());
        // A set drops repeats, so a role listing one code twice would give a set one smaller than
        // its list.
        EXPECT_EQ(QSet<QString>(r.permissions.cbegin(), r.permissions.cend()).size(), r.permissions.size());
        for (const auto& code : r.permissions)
            EXPECT_TRUE(PermissionsApplication::estCodePermission(code)) << code.toStdString();
        // Works in both directions: super_admin must be global and no other role may be,
        // administrateur included.
        EXPECT_EQ(r.global, r.code == QStringLiteral("super_admin"));
    }
    EXPECT_EQ(ordre, (QStringList{"super_admin", "administrateur", "gerant", "comptable", "caissier",
                                  "magasinier", "lecture_seule"}));
    EXPECT_EQ(PermissionsApplication::definition(QStringLiteral("inconnu")), nullptr);
}

TEST(PermissionsApplication, RolesLeaveOutWhatTheyMustNotHold) {
    // The role must be a known one, because the result of definition() is dereferenced directly
    // and is null for an unknown code.
    const auto codes = [](const char* role) {
        return PermissionsApplication::definition(QString::fromUtf8(role))->permissions;
    };
    const QStringList gerant = codes("gerant");
    // The trailing dot limits each prefix to one whole module, so "audit." covers every audit
    // action but no module whose name merely begins with audit.
    for (const auto& module :
         {"commandes_fournisseurs.", "receptions_fournisseurs.", "bons_achat_fournisseurs.",
          "reglements_fournisseurs.", "utilisateurs.", "sauvegardes.", "audit."})
        for (const auto& c : gerant)
            EXPECT_FALSE(c.startsWith(QString::fromUtf8(module))) << c.toStdString();
    // These are refused one by one with an exact match, which leaves the role free to hold other
    // actions of the same modules.
    for (const auto& refuse : {"recus_caisse.annuler", "produits.supprimer", "clients.supprimer",
                               "fournisseurs.supprimer", "parametres.modifier", "impression.configurer"})
        EXPECT_FALSE(gerant.contains(QString::fromUtf8(refuse))) << refuse;
    // The cashier scans at the checkout and nothing else of the product codes.
    EXPECT_EQ(
        codes("caissier").filter(QStringLiteral("codes_produits.")),
        (QStringList{"codes_produits.voir", "codes_produits.scanner", "codes_produits.utiliser_vente"}));
    // Cancelling a sale is for the administration and the manager only.
    for (const auto& r : PermissionsApplication::definitions())
        EXPECT_EQ(r.permissions.contains(PermissionsApplication::ventesAnnuler),
                  r.code == QStringLiteral("super_admin") || r.code == QStringLiteral("administrateur") ||
                      r.code == QStringLiteral("gerant"))
            << r.code.toStdString();
    EXPECT_FALSE(codes("magasinier").contains(QStringLiteral("dashboard.voir")));
    EXPECT_FALSE(codes("magasinier").contains(QStringLiteral("codes_produits.utiliser_vente")));
    // Both purchase roads need the purchase prices: a storekeeper who may buy holds them.
    EXPECT_TRUE(codes("magasinier").contains(QStringLiteral("finances.prix_achat")));
    // The full list in its exact order: each code ends in ".voir", so a code with any other action
    // fails here, and so does a new ".voir" code until it is added at the same position.
    EXPECT_EQ(codes("lecture_seule"), (QStringList{"codes_produits.voir",
                                                   "recus_caisse.voir",
                                                   "releves_fournisseurs.voir",
                                                   "reglements_fournisseurs.voir",
                                                   "bons_achat_fournisseurs.voir",
                                                   "receptions_fournisseurs.voir",
                                                   "commandes_fournisseurs.voir",
                                                   "dashboard.voir",
                                                   "produits.voir",
                                                   "achats.voir",
                                                   "ventes.voir",
                                                   "clients.voir",
                                                   "fournisseurs.voir",
                                                   "dettes_fournisseurs.voir",
                                                   "inventaires.voir",
                                                   "lots.voir",
                                                   "peremptions.voir",
                                                   "pertes.voir",
                                                   "mouvements.voir",
                                                   "rapports.voir",
                                                   "utilisateurs.voir",
                                                   "parametres.voir",
                                                   "documents_clients.voir"}));
    // Equality with the whole list means a code added to the catalogue must also reach
    // administrateur, in catalogue order.
    EXPECT_EQ(codes("administrateur"), PermissionsApplication::tousLesCodesPermissions());
}
