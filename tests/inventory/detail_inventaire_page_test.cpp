// The read-only detail of a closed inventory.

#include "app/application_services.h"
#include "catalogue/produit.h"
#include "core/app_settings_service.h"
#include "core/database_connection.h"
#include "core/permissions_application.h"
#include "core/services_core.h"
#include "inventory/inventaire_service.h"
#include "inventory/services_inventaire.h"
#include "inventory/ui/detail_inventaire_page.h"
#include "security/auth_session_notifier.h"
#include "security/services_securite.h"
#include "support/pages_de_test.h"
#include "ui/layout/summary_tile.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/lists/status_chip.h"

namespace zelvan::test {

// Pairs the gtest fixture with the window helper, so each test writes its data through the real
// services, opens the page over the same services and reads back what the page shows. Tests create
// their rows first and call ouvrirPage last.
class DetailInventairePageTest : public ::testing::Test, public FenetreDeTest {
protected:
    DetailInventairePageTest() : racine(services.racine()) {
        // The assertions compare French labels, so the language is set before a page is built.
        racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
        // Both rights are granted because a test creates and validates an inventory as well as
        // viewing it.
        racine.securite().session().setValue(sessionDeTest(
            1, {1}, {PermissionsApplication::inventairesVoir, PermissionsApplication::inventairesExecuter}));
        QCoreApplication::processEvents();
    }
    // The page is closed before the session is emptied, so no open window has to react to the
    // sign-out. This body runs before the members are destroyed, so the services still exist here.
    ~DetailInventairePageTest() override {
        fermer();
        racine.securite().session().setValue(std::nullopt);
    }
    DatabaseConnection& db() { return *racine.database().database(); }
    InventaireService& inventaires() { return racine.inventaire().inventaires(); }
    // Stock is written twice, in units and in half units: 12.5 gives stockX2 = 25. Lot tracking is
    // off and half units are on. Returns the new row's id.
    qint64 produit(const QString& nom, double stock) {
        return db().rawInsert(
            QStringLiteral(
                "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, suiviLots, "
                "venteDemiUnite, "
                "actif, entrepriseId, etablissementId) VALUES (?, 'Divers', 100, 200, ?, ?, 0, 1, 1, 1, 1)"),
            {nom, stock, qRound64(stock * 2)});
    }
    // Rereads the row from the database; the id must exist, since the result is dereferenced
    // unchecked.
    Produit lu(qint64 id) {
        return Produit::fromMap(*db().firstRow(QStringLiteral("SELECT * FROM produits WHERE id = ?"), {id}));
    }
    // Lets the pending tasks finish before returning, so the caller can assert on loaded content
    // at once. An id without an inventory is accepted, and the page then shows its error state.
    DetailInventairePage* ouvrirPage(qint64 id) {
        auto* page = ouvrir(new DetailInventairePage(id, inventaires()));
        finirTaches();
        return page;
    }

    // Must stay declared before racine, which is a reference obtained from it.
    ServicesDeTest services;
    ApplicationServices& racine;
};

TEST_F(DetailInventairePageTest, UnInventaireValideMontreSonAuditSesTuilesEtSesLignes) {
    const qint64 id = *inventaires().creerInventaire(QStringLiteral("Inventaire de mars")).id;
    // Against a stock of 10 these counts give one match, one surplus, one shortage and one line
    // left uncounted.
    const QList<std::pair<const char*, std::optional<double>>> lignes{
        {"Riz", 10.0}, {"Sucre", 12.5}, {"Thé", 3.0}, {"Huile", std::nullopt}};
    QMap<QString, qint64> ids;
    for (const auto& [nom, compte] : lignes) {
        const qint64 p = produit(QString::fromUtf8(nom), 10);
        ids[QString::fromUtf8(nom)] = p;
        const DetailInventaire d = inventaires().ajouterProduit(id, lu(p));
        if (compte)
            inventaires().modifierComptage(*d.id, *compte);
    }
    // The strategy settles the uncounted Huile line at its theoretical stock of 10, so its gap is
    // zero.
    inventaires().validerInventaire(id, QString(), StrategieProduitsNonComptes::conserverStockTheorique);
    // A validation made without a sign-in name leaves the validator unknown.
    db().execute(QStringLiteral("UPDATE inventaires SET utilisateur = NULL WHERE id = ?"), {id});

    DetailInventairePage* page = ouvrirPage(id);
    // Fatal on failure, because the inventory is dereferenced further down.
    ASSERT_TRUE(page->inventaire().has_value());
    EXPECT_EQ(trouver<StatusChip>(page, QStringLiteral("inventory-detail-status"))->text(),
              QStringLiteral("Validés"));
    EXPECT_EQ(page->valeurAudit(QStringLiteral("Validé par")), QStringLiteral("Non disponible"));
    EXPECT_EQ(page->valeurAudit(QStringLiteral("Référence des mouvements")), page->inventaire()->reference);
    // The exact moment is not compared, just the separator between date and time.
    EXPECT_TRUE(page->valeurAudit(QStringLiteral("Validé le")).contains(QStringLiteral(" à ")));
    // Huile was kept at its stock: counted, matching.
    QStringList valeurs;
    for (SummaryTile* t : page->tuiles())
        valeurs << t->findChild<QLabel*>(QStringLiteral("summary-tile-value"))->text();
    // Four lines in all, two matching (Riz and Huile), then one surplus and one shortage.
    EXPECT_EQ(valeurs, (QStringList{"4", "2", "1", "1"}));
    ASSERT_EQ(page->modele()->rowCount(), 4);
    // Huile was added last yet comes first: the cards follow the product name, not the order of
    // entry.
    EXPECT_EQ(page->modele()->contenu(0).titre, QStringLiteral("Huile"));
    QStringList ecarts;
    for (int i = 0; i < page->modele()->rowCount(); ++i)
        ecarts << page->modele()->contenu(i).lignes.last().segments.first().texte;
    // In card order Huile, Riz, Sucre, Thé: 10 - 10 = 0 twice, 12.5 - 10 = +2.5 and 3 - 10 = -7.
    EXPECT_EQ(ecarts, (QStringList{"Conformes", "Conformes", "Excédent  +2.5", "Manquant  -7.0"}));
    capturer(fenetre.get(), QStringLiteral("detail-inventaire"));
}

// No inventory is created here, so the id matches nothing; the page must report it and offer a
// retry instead of an empty list.
TEST_F(DetailInventairePageTest, UnInventaireIntrouvableProposeDeReessayer) {
    DetailInventairePage* page = ouvrirPage(987654);
    EXPECT_EQ(page->erreur(), QStringLiteral("Inventaire introuvable."));
    auto* liste = trouver<ModelCardListView>(page, QStringLiteral("inventory-detail-lines"));
    EXPECT_EQ(liste->etat(), EtatsListe::Etat::Erreur);
    EXPECT_EQ(liste->boutonReessayer()->text(), QStringLiteral("Réessayer"));
}

} // namespace zelvan::test
