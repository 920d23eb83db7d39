#include "cash/caisse_service.h"
#include "cash/services_caisse.h"
#include "cash/ui/caisse_page.h"
#include "core/permissions_application.h"
#include "purchasing/achat_service.h"
#include "purchasing/fournisseur_service.h"
#include "purchasing/services_achats.h"
#include "purchasing/ui/achats_modele.h"
#include "purchasing/ui/achats_page.h"
#include "purchasing/ui/ajouter_fournisseur_page.h"
#include "purchasing/ui/detail_achat_page.h"
#include "purchasing/ui/detail_fournisseur_page.h"
#include "purchasing/ui/fournisseurs_modele.h"
#include "purchasing/ui/fournisseurs_page.h"
#include "security/ui/permission_guard.h"
#include "support/pages_de_test.h"
#include "support/parcours_de_test.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/search_field.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/lists/list_tile_card.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/module_entries.h"
#include "ui/navigator.h"
#include "ui/page_services.h"
#include "ui/theme/styled_label.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

const QStringList kToutVoir{"achats.voir",
                            "achats.creer",
                            "finances.prix_achat",
                            "fournisseurs.voir",
                            "fournisseurs.creer",
                            "fournisseurs.modifier",
                            "fournisseurs.supprimer",
                            "codes_produits.imprimer",
                            "releves_fournisseurs.voir"};

class AchatPagesTest : public ::testing::Test, public test::FenetreDeTest {
protected:
    AchatPagesTest() : racine(services.racine()) {
        MessageBar::setDisplayDurationMs(60000);
        racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
        test::publierDroits(kToutVoir);
    }
    ~AchatPagesTest() override {
        fermer();
        racine.securite().session().setValue(std::nullopt);
        racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
    }

    DatabaseConnection& db() { return *racine.database().database(); }
    AchatService& achats() { return racine.achats().achats(); }
    FournisseurService& fournisseurs() { return racine.achats().fournisseurs(); }
    SecurityContextService& securite() { return racine.securite().contexteSecurite(); }

    qint64 fournisseur(const QString& nom, const QVariant& contact = QVariant(),
                       const QVariant& telephone = QVariant()) {
        return db().rawInsert(
            QStringLiteral("INSERT INTO fournisseurs (nom, contactPrincipal, telephone, dateCreation, "
                           "syncId, entrepriseId, etablissementId) VALUES (?, ?, ?, "
                           "'2026-01-02T09:00:00.000', ?, 1, 1)"),
            {nom, contact, telephone, QStringLiteral("supplier-") + nom});
    }
    qint64 achat(const QString& reference, const QString& date, double articles,
                 const QVariant& fournisseurId, const QVariant& nom, const QVariant& mode,
                 const QString& statut = QStringLiteral("VALIDE"), double montant = 1500) {
        return db().rawInsert(
            QStringLiteral("INSERT INTO achats_groupes (dateAchat, montantTotal, nombreArticles, "
                           "fournisseurId, fournisseurNom, modePaiement, reference, statut, "
                           "entrepriseId, etablissementId) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, 1)"),
            {date, montant, articles, fournisseurId, nom, mode, reference, statut});
    }
    void ligne(qint64 achatId) {
        const qint64 produit = db().rawInsert(QStringLiteral(
            "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, entrepriseId, "
            "etablissementId) VALUES ('Riz parfumé de la vallée, sac de cinquante kilogrammes', 'Épicerie', "
            "150, "
            "1000, 20, 40, 1, 1)"));
        db().execute(
            QStringLiteral("INSERT INTO details_achats (achatGroupeId, produitId, nomProduit, quantite, "
                           "prixAchatUnitaire, sousTotal, ancienStock, nouveauStock, ancienPrixAchat, "
                           "nouveauPrixAchatMoyen) VALUES (?, ?, ?, 10, 200, 2000, 10, 20, 100, 150)"),
            {achatId, produit, QStringLiteral("Riz parfumé de la vallée, sac de cinquante kilogrammes")});
    }
    template <typename P> P* ouvrirEtAttendre(P* page) {
        ouvrir(page);
        EXPECT_TRUE(test::attendre([&] { return !page->chargement(); }));
        // Widgets added to a shown page appear one turn of the event loop later.
        test::laisserTourner(30);
        return page;
    }
    static QStringList textes(const ContenuCarte& c) {
        QStringList t;
        for (const auto& l : c.lignes) {
            QString ligne;
            for (const auto& s : l.segments)
                ligne += s.texte;
            t << ligne;
        }
        return t;
    }
    static QStringList labels(QWidget* racine) {
        QStringList t;
        for (auto* l : racine->findChildren<QLabel*>())
            if (l->isVisibleTo(racine))
                t << l->text();
        return t;
    }

    test::ServicesDeTest services;
    ApplicationServices& racine;
};

} // namespace

TEST_F(AchatPagesTest, TheHistoryFollowsTheRightsOfItsReader) {
    achat(QStringLiteral("ACH-1"), QStringLiteral("2026-03-05T10:00:00.000"), 2.5, QVariant(), QVariant(),
          QVariant());
    achat(QStringLiteral("ACH-2"), QStringLiteral("2026-03-06T11:30:00.000"), 1, QVariant(),
          QStringLiteral("Grossiste"), QStringLiteral("ESPECES"), QStringLiteral("ANNULE"));
    struct Cas {
        const char* nom;
        QStringList droits;
        bool acces;
        bool montants;
        bool entrees;
    };
    const QList<Cas> cas{
        {"history only", {"achats.voir"}, true, false, false},
        {"history and prices", {"achats.voir", "finances.prix_achat"}, true, true, false},
        {"buyer", {"achats.voir", "achats.creer", "finances.prix_achat"}, true, true, true},
        {"buying without prices", {"achats.voir", "achats.creer"}, true, false, false},
        {"nothing", {"finances.prix_achat"}, false, false, false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        test::publierDroits(c.droits);
        auto* page = ouvrirEtAttendre(new AchatsPage(achats(), securite()));
        page->setFabriqueNouvelAchat([] { return new QWidget; });
        page->setFabriqueReceptionRapide([] { return new QWidget; });
        EXPECT_EQ(page->findChild<PermissionGuard*>()->accesAccorde(), c.acces);
        EXPECT_EQ(page->boutonNouvelAchat()->isVisibleTo(page), c.entrees);
        EXPECT_EQ(page->boutonReceptionRapide()->isVisibleTo(page), c.entrees);
        if (c.acces) {
            ASSERT_EQ(page->modele()->rowCount(), 2);
            const ContenuCarte annule = page->modele()->contenu(0);
            const ContenuCarte sansFournisseur = page->modele()->contenu(1);
            ASSERT_TRUE(annule.badge);
            EXPECT_EQ(annule.badge->texte, QStringLiteral("ANNULÉ"));
            EXPECT_FALSE(sansFournisseur.badge);
            EXPECT_EQ(textes(sansFournisseur).at(0), QStringLiteral("05/03/2026 10:00"));
            EXPECT_EQ(textes(sansFournisseur).at(1), QStringLiteral("Sans fournisseur · 2,5 article(s)"));
            EXPECT_EQ(textes(annule).at(1), QStringLiteral("Grossiste · 1 article(s) · Espèces"));
            EXPECT_EQ(textes(sansFournisseur).size(), c.montants ? 3 : 2);
            if (c.montants) {
                EXPECT_EQ(textes(sansFournisseur).at(2), QStringLiteral("1 500 FCFA"));
            }
            EXPECT_EQ(sansFournisseur.activable, c.montants);
            page->ouvrirDetail(1);
            EXPECT_EQ(qobject_cast<DetailAchatPage*>(courante()) != nullptr, c.montants);
        }
    }
}

TEST_F(AchatPagesTest, TheDetailShowsStockAndPriceBeforeAndAfter) {
    const qint64 id = achat(QStringLiteral("ACH-9"), QStringLiteral("2026-03-05T10:00:00.000"), 2.5,
                            QVariant(), QStringLiteral("  "), QVariant());
    ligne(id);
    const AchatGroupe enTete = achats().recupererPageAchats(1).achats.first();
    auto* page = ouvrirEtAttendre(new DetailAchatPage(enTete, achats(), securite()));
    const QStringList t = labels(page);
    EXPECT_TRUE(t.contains(QStringLiteral("Fournisseur : Sans fournisseur")));
    EXPECT_TRUE(t.contains(QStringLiteral("Paiement : Non renseignée")));
    EXPECT_TRUE(t.contains(QStringLiteral("Articles : 3")));
    EXPECT_TRUE(t.contains(QStringLiteral("Ancien stock : 10 → Nouveau stock : 20")));
    EXPECT_TRUE(t.contains(QStringLiteral("Prix moyen : 150 FCFA")));
    EXPECT_TRUE(t.contains(QStringLiteral("Ancien prix : 100 FCFA")));
    // The amount sits at the right of a wide card and under the lines of a narrow one.
    auto* montant = page->findChild<QLabel*>(QStringLiteral("purchase-line-amount"));
    ASSERT_NE(montant, nullptr);
    QWidget* carte = montant->parentWidget();
    QWidget* lignes = nullptr;
    for (auto* l : page->findChildren<QLabel*>())
        if (l->text().startsWith(QStringLiteral("Quantité : ")))
            lignes = l->parentWidget();
    ASSERT_NE(lignes, nullptr);
    for (const int largeur : {700, 429}) {
        carte->resize(largeur, carte->height());
        carte->setFixedWidth(largeur);
        test::laisserTourner(50);
        const bool aDroite = montant->geometry().left() >= lignes->geometry().right();
        EXPECT_EQ(aDroite, largeur >= 430) << largeur;
    }
    // Without prices the lines are refused, and the page says so with a retry.
    test::publierDroits({"achats.voir"});
    page->charger();
    ASSERT_TRUE(test::attendre([&] { return !page->chargement(); }));
    ASSERT_TRUE(page->erreur());
    EXPECT_EQ(*page->erreur(), QStringLiteral("Vous n’avez pas l’autorisation d’effectuer cette action."));
    EXPECT_NE(page->findChild<ZelvanButton*>(QStringLiteral("purchase-detail-retry")), nullptr);
}

TEST_F(AchatPagesTest, TheSupplierListFollowsItsRightsAndTheLatestSearch) {
    const qint64 a = fournisseur(QStringLiteral("Alpha"), QStringLiteral("Mme Ekane"), QStringLiteral("699"));
    fournisseur(QStringLiteral("Beta"));
    achat(QStringLiteral("ACH-1"), QStringLiteral("2026-03-05T10:00:00.000"), 2, a, QStringLiteral("Alpha"),
          QStringLiteral("ESPECES"));
    struct Cas {
        const char* nom;
        QStringList droits;
        bool acces;
        bool ajouter;
        bool modifier;
        bool montants;
    };
    const QList<Cas> cas{
        {"reader", {"fournisseurs.voir"}, true, false, false, false},
        {"reader of prices", {"fournisseurs.voir", "finances.prix_achat"}, true, false, false, true},
        {"read-only role", PermissionsApplication::definition(QStringLiteral("lecture_seule"))->permissions,
         true, false, false, false},
        {"creator", {"fournisseurs.voir", "fournisseurs.creer"}, true, true, false, false},
        {"editor",
         {"fournisseurs.voir", "fournisseurs.modifier", "finances.prix_achat"},
         true,
         false,
         true,
         true},
        {"buyer without the directory", {"achats.creer"}, false, false, false, false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        test::publierDroits(c.droits);
        auto* page = new FournisseursPage(fournisseurs(), achats(), securite());
        // Before the first answer.
        EXPECT_EQ(page->compte()->text(), QStringLiteral("0 fournisseur(s)"));
        ouvrirEtAttendre(page);
        EXPECT_EQ(page->findChild<PermissionGuard*>()->accesAccorde(), c.acces);
        EXPECT_EQ(page->boutonAjouter()->isVisibleTo(page), c.ajouter);
        if (c.acces) {
            ASSERT_EQ(page->modele()->rowCount(), 2);
            EXPECT_EQ(page->modele()->contenu(0).actions.size(), c.modifier ? 1 : 0);
            // Without purchase prices the card counts the purchases and shows no amount.
            EXPECT_EQ(textes(page->modele()->contenu(0)),
                      (QStringList{"Mme Ekane · 699", c.montants ? "1 bon(s) · 1 500 FCFA" : "1 bon(s)",
                                   "Dernier achat : 05/03/2026"}));
            EXPECT_EQ(textes(page->modele()->contenu(1)),
                      (QStringList{"Aucun contact", c.montants ? "0 bon(s) · 0 FCFA" : "0 bon(s)",
                                   "Dernier achat : Aucun"}));
            EXPECT_EQ(page->compte()->text(), QStringLiteral("2 fournisseur(s)"));
        }
    }

    test::publierDroits(kToutVoir);
    auto* page = ouvrirEtAttendre(new FournisseursPage(fournisseurs(), achats(), securite()));
    // Two texts typed one after the other: only the latest one's answer shows.
    page->recherche()->lineEdit()->setText(QStringLiteral("al"));
    page->recherche()->lineEdit()->setText(QStringLiteral("bet"));
    ASSERT_TRUE(test::attendre([&] { return !page->chargement(); }));
    test::laisserTourner(100);
    ASSERT_EQ(page->modele()->rowCount(), 1);
    EXPECT_EQ(page->modele()->fournisseurs().first().nom, QStringLiteral("Beta"));
    EXPECT_EQ(page->compte()->text(), QStringLiteral("1 résultat(s) sur 2"));
    page->recherche()->lineEdit()->setText(QStringLiteral("zzz"));
    ASSERT_TRUE(test::attendre([&] { return !page->chargement(); }));
    EXPECT_EQ(page->liste()->etat(), ModelCardListView::Etat::Vide);
    EXPECT_EQ(page->liste()->labelVide()->text(), QStringLiteral("Aucun fournisseur enregistré."));
    EXPECT_EQ(page->compte()->text(), QStringLiteral("0 résultat(s) sur 2"));
}

TEST_F(AchatPagesTest, TheSupplierFormChecksItsFieldsAndRefusesADuplicate) {
    struct Cas {
        const char* email;
        bool valide;
    };
    for (const Cas c :
         {Cas{"", true}, Cas{"  ", true}, Cas{"achat@grossiste.cm", true}, Cas{"achat@grossiste", false},
          Cas{"achat grossiste@x.cm", false}, Cas{"@grossiste.cm", false}})
        EXPECT_EQ(AjouterFournisseurPage::emailValide(QString::fromLatin1(c.email)), c.valide) << c.email;

    fournisseur(QStringLiteral("Grossiste"), QVariant(), QStringLiteral("699 00 11"));
    auto* page = ouvrir(new AjouterFournisseurPage(fournisseurs()));
    page->champNom()->lineEdit()->setText(QStringLiteral("   "));
    page->enregistrer();
    EXPECT_EQ(page->champNom()->erreur(), QStringLiteral("Nom obligatoire."));

    page->champNom()->lineEdit()->setText(QStringLiteral(" grossiste "));
    page->champTelephone()->lineEdit()->setText(QStringLiteral("6990011"));
    page->enregistrer();
    ASSERT_TRUE(test::attendre([&] { return !page->enregistrement(); }));
    EXPECT_FALSE(page->estTerminee());
    EXPECT_EQ(barre(),
              QStringLiteral("Enregistrement impossible : Un fournisseur avec ce nom et ce téléphone existe "
                             "déjà."));
    EXPECT_EQ(page->champNom()->text(), QStringLiteral(" grossiste "));

    page->champTelephone()->lineEdit()->setText(QStringLiteral("677"));
    page->champEmail()->lineEdit()->setText(QStringLiteral("  "));
    page->enregistrer();
    // The page is gone once it has closed: only its result is left to read.
    ASSERT_TRUE(test::attendre([&] { return resultat.has_value(); }));
    EXPECT_EQ(resultat, QVariant(true));
    const auto stocke =
        db().firstRow(QStringLiteral("SELECT nom, email FROM fournisseurs WHERE telephone = '677'"));
    ASSERT_TRUE(stocke);
    EXPECT_EQ(stocke->value(QStringLiteral("nom")).toString(), QStringLiteral("grossiste"));
    EXPECT_TRUE(stocke->value(QStringLiteral("email")).isNull());
}

TEST_F(AchatPagesTest, TheSheetShowsFiguresAndDeletesOrSaysWhyNot) {
    const qint64 f = fournisseur(QStringLiteral("Grossiste"), QStringLiteral("M. Abena"));
    achat(QStringLiteral("ACH-1"), QStringLiteral("2026-03-05T10:00:00.000"), 4, f,
          QStringLiteral("Grossiste"), QStringLiteral("ESPECES"));
    auto* page = ouvrirEtAttendre(new DetailFournisseurPage(f, fournisseurs(), achats(), securite()));
    EXPECT_EQ(page->statistiques().nombreAchats, 1);
    const QStringList t = labels(page);
    EXPECT_TRUE(t.contains(QStringLiteral("M. Abena")));
    EXPECT_TRUE(t.contains(QStringLiteral("05/03/2026 à 10:00")));
    EXPECT_TRUE(t.contains(QStringLiteral("1 500 FCFA")));
    EXPECT_TRUE(page->boutonModifier()->isEnabled());
    // No statement page yet: its action stays hidden.
    EXPECT_FALSE(page->boutonReleve()->isVisibleTo(page));

    db().execute(
        QStringLiteral("INSERT INTO bons_achat_fournisseurs (reference, fournisseurId, "
                       "fournisseurNomHistorique, dateAchat, entrepriseId, etablissementId, createdAt, "
                       "updatedAt) VALUES ('BA-F-2026-000001', ?, 'Grossiste', 'd', 1, 1, 'd', 'd')"),
        {f});
    page->supprimer();
    auto* confirmation = page->findChild<ConfirmationDialog*>();
    ASSERT_NE(confirmation, nullptr);
    QTest::mouseClick(confirmation->boutonConfirmer(), Qt::LeftButton);
    ASSERT_TRUE(test::attendre([&] { return !barre().isEmpty(); }));
    EXPECT_EQ(barre(),
              QStringLiteral("Suppression impossible : ") + FournisseurService::messageDocumentLie());
    EXPECT_FALSE(page->estTerminee());
    EXPECT_FALSE(page->suppression());

    db().execute(QStringLiteral("DELETE FROM bons_achat_fournisseurs"));
    page->supprimer();
    confirmation = page->findChildren<ConfirmationDialog*>().last();
    resultat.reset();
    QTest::mouseClick(confirmation->boutonConfirmer(), Qt::LeftButton);
    ASSERT_TRUE(test::attendre([&] { return resultat.has_value(); }));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM fournisseurs"))->toLongLong(), 0);

    // A supplier gone meanwhile.
    auto* disparu = ouvrirEtAttendre(new DetailFournisseurPage(f, fournisseurs(), achats(), securite()));
    EXPECT_EQ(disparu->erreur(), FournisseurService::messageIntrouvable());
    EXPECT_NE(disparu->findChild<ZelvanButton*>(QStringLiteral("supplier-sheet-retry")), nullptr);
    EXPECT_FALSE(disparu->boutonSupprimer()->isEnabled());
}

// The sheet shows amounts, and opens a purchase's detail, only for a user who sees purchase
// prices; the read-only role reads the figures without them.
TEST_F(AchatPagesTest, TheSheetShowsAmountsAndOpensTheDetailOnlyWithPurchasePrices) {
    const qint64 f = fournisseur(QStringLiteral("Grossiste"), QStringLiteral("M. Abena"));
    achat(QStringLiteral("ACH-1"), QStringLiteral("2026-03-05T10:00:00.000"), 4, f,
          QStringLiteral("Grossiste"), QStringLiteral("ESPECES"), QStringLiteral("VALIDE"), 1234);
    struct Cas {
        const char* nom;
        QStringList droits;
        bool montants;
    };
    const QList<Cas> cas{
        {"directory and history", {"fournisseurs.voir", "achats.voir"}, false},
        {"read-only role", PermissionsApplication::definition(QStringLiteral("lecture_seule"))->permissions,
         false},
        {"directory, history and prices", {"fournisseurs.voir", "achats.voir", "finances.prix_achat"}, true},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        test::publierDroits(c.droits);
        auto* page = ouvrirEtAttendre(new DetailFournisseurPage(f, fournisseurs(), achats(), securite()));
        ASSERT_FALSE(page->erreur());
        EXPECT_EQ(page->montantsVisibles(), c.montants);
        const QStringList t = labels(page);
        EXPECT_EQ(t.contains(QStringLiteral("Montant total :")), c.montants);
        EXPECT_EQ(t.contains(QStringLiteral("1 234 FCFA")), c.montants);
        auto* carte = page->findChild<ListTileCard*>(QStringLiteral("supplier-purchase-0"));
        ASSERT_NE(carte, nullptr);
        EXPECT_EQ(carte->sousTitre().contains(QStringLiteral("FCFA")), c.montants)
            << carte->sousTitre().toStdString();
        EXPECT_TRUE(carte->sousTitre().contains(QStringLiteral("Articles : 4")));
        EXPECT_EQ(page->historique().first().montantTotal, c.montants ? 1234 : 0);
        // Nothing on the page carries the amount.
        for (const QString& texte : t)
            EXPECT_FALSE(!c.montants && texte.contains(QStringLiteral("1234"))) << texte.toStdString();
        page->ouvrirAchat(0);
        EXPECT_EQ(qobject_cast<DetailAchatPage*>(courante()) != nullptr, c.montants);
        if (c.montants)
            test::attendre([&] { return !qobject_cast<DetailAchatPage*>(courante())->chargement(); });
    }
}

TEST_F(AchatPagesTest, ScreenCaptures) {
    const qint64 f = fournisseur(QStringLiteral("Grossiste Central"), QStringLiteral("M. Abena"),
                                 QStringLiteral("699 00 11 22"));
    fournisseur(QStringLiteral("Brasseries du Littoral"), QVariant(), QStringLiteral("677 12 34 56"));
    const qint64 a =
        achat(QStringLiteral("ACH-1765870000000001"), QStringLiteral("2026-03-05T10:00:00.000"), 12.5, f,
              QStringLiteral("Grossiste Central"), QStringLiteral("ESPECES"), QStringLiteral("VALIDE"), 3100);
    ligne(a);
    achat(QStringLiteral("ACH-1765870000000002"), QStringLiteral("2026-03-06T08:15:00.000"), 3, f,
          QStringLiteral("Grossiste Central"), QStringLiteral("ESPECES"), QStringLiteral("ANNULE"), 900);
    achat(QStringLiteral("ACH-1765870000000003"), QStringLiteral("2026-03-07T17:40:00.000"), 2.5, QVariant(),
          QVariant(), QVariant(), QStringLiteral("VALIDE"), 450);
    auto* historique = ouvrirEtAttendre(new AchatsPage(achats(), securite()));
    test::verifierNomsAccessibles(historique);
    test::capturer(fenetre.get(), QStringLiteral("achats-historique"));
    test::publierDroits({"achats.voir"});
    historique->charger();
    ASSERT_TRUE(test::attendre([&] { return !historique->chargement(); }));
    test::capturer(fenetre.get(), QStringLiteral("achats-historique-sans-montants"));
    test::publierDroits(kToutVoir);
    historique->charger();
    ASSERT_TRUE(test::attendre([&] { return !historique->chargement(); }));
    historique->ouvrirDetail(2);
    auto* detail = qobject_cast<DetailAchatPage*>(courante());
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(test::attendre([&] { return !detail->chargement(); }));
    test::verifierNomsAccessibles(detail);
    test::capturer(fenetre.get(), QStringLiteral("achats-detail"));

    auto* liste = ouvrirEtAttendre(new FournisseursPage(fournisseurs(), achats(), securite()));
    test::verifierNomsAccessibles(liste);
    test::capturer(fenetre.get(), QStringLiteral("fournisseurs-liste"));
    auto* formulaire = ouvrir(new AjouterFournisseurPage(fournisseurs()));
    test::verifierNomsAccessibles(formulaire);
    test::capturer(fenetre.get(), QStringLiteral("fournisseurs-formulaire"));
    auto* fiche = ouvrirEtAttendre(new DetailFournisseurPage(f, fournisseurs(), achats(), securite()));
    test::verifierNomsAccessibles(fiche);
    test::capturer(fenetre.get(), QStringLiteral("fournisseurs-fiche"));

    // The read-only role's supplier pages: figures without any amount.
    test::publierDroits(PermissionsApplication::definition(QStringLiteral("lecture_seule"))->permissions);
    ouvrirEtAttendre(new FournisseursPage(fournisseurs(), achats(), securite()));
    test::capturer(fenetre.get(), QStringLiteral("fournisseurs-liste-lecture-seule"));
    ouvrirEtAttendre(new DetailFournisseurPage(f, fournisseurs(), achats(), securite()));
    test::capturer(fenetre.get(), QStringLiteral("fournisseurs-fiche-lecture-seule"));
}

namespace {

// The scenario driver run on the file before the program opens it, then its pages on the
// same file, signed in as the shop's manager as the driver was.
class ParcoursAchatTest : public ::testing::Test, public test::FenetreDeTest {
protected:
    ParcoursAchatTest() : services(options()), racine(services.racine()) {
        MessageBar::setDisplayDurationMs(60000);
        racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
        const qint64 gerant =
            db().scalar(QStringLiteral("SELECT id FROM utilisateurs WHERE uuid = 'scenario-gerant'"))
                .value_or(QVariant(0))
                .toLongLong();
        AuthResult session = test::sessionDeTest(
            1, {1}, PermissionsApplication::definition(QStringLiteral("gerant"))->permissions, gerant);
        session.utilisateur.nomComplet = QStringLiteral("Paul Gérant");
        racine.securite().session().setValue(session);
        QCoreApplication::processEvents();
    }
    ~ParcoursAchatTest() override {
        fermer();
        racine.securite().session().setValue(std::nullopt);
    }
    test::ServicesDeTest::Options options() {
        test::ServicesDeTest::Options o;
        o.avantOuverture = [this](const QString& chemin) {
            QProcess driver;
            driver.start(QStringLiteral(ZELVAN_SCENARIOS_ACHAT),
                         {chemin, QStringLiteral("preparer"), QStringLiteral("achat-sans-caisse"),
                          QStringLiteral("ouvrir-caisse"), QStringLiteral("achat-comptant"),
                          QStringLiteral("achat-credit")});
            driver.waitForFinished(120000);
            sortieDriver = QString::fromUtf8(driver.readAllStandardOutput() + driver.readAllStandardError());
            codeDriver = driver.exitStatus() == QProcess::NormalExit ? driver.exitCode() : -1;
        };
        return o;
    }
    DatabaseConnection& db() { return *racine.database().database(); }
    QString sql(const QString& requete) { return test::lireSqlite3(racine.database().cheminBase(), requete); }
    QWidget* ouvrirEntree(const QString& identifiant) {
        for (const EntreeModule& e : racine.pages().modules->navigation())
            if (e.identifiant == identifiant)
                return ouvrir(e.ouvrir(racine.pages(), nullptr));
        ADD_FAILURE() << "no entry " << identifiant.toStdString();
        return nullptr;
    }
    static QStringList labels(QWidget* racine) {
        QStringList t;
        for (auto* l : racine->findChildren<QLabel*>())
            if (l->isVisibleTo(racine))
                t << l->text();
        return t;
    }

    QString sortieDriver;
    int codeDriver = -2;
    test::ServicesDeTest services;
    ApplicationServices& racine;
};

} // namespace

TEST_F(ParcoursAchatTest, TheDriversCashPurchaseThroughTheHistoryTheSupplierAndTheRegister) {
    ASSERT_EQ(codeDriver, 0) << sortieDriver.toStdString();
    // Both refused runs said so and left every table as it was.
    EXPECT_EQ(sortieDriver.count(QStringLiteral("tables inchangées : oui")), 2) << sortieDriver.toStdString();

    auto* historique = qobject_cast<AchatsPage*>(ouvrirEntree(QStringLiteral("drawer-entry-purchases")));
    ASSERT_NE(historique, nullptr);
    ASSERT_TRUE(test::attendre([&] { return !historique->chargement(); }));
    ASSERT_EQ(historique->modele()->rowCount(), 1);
    historique->ouvrirDetail(0);
    DetailAchatPage* detail = nullptr;
    ASSERT_TRUE(test::attendre([&] { return (detail = qobject_cast<DetailAchatPage*>(courante())); }));
    ASSERT_TRUE(test::attendre([&] { return !detail->chargement(); }));
    test::laisserTourner(30);
    const QStringList lignes = labels(detail);
    EXPECT_TRUE(lignes.contains(QStringLiteral("Ancien stock : 10 → Nouveau stock : 20")))
        << lignes.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(lignes.contains(QStringLiteral("Prix moyen : 150 FCFA")));
    test::capturer(fenetre.get(), QStringLiteral("parcours-achat-detail"));
    detail->terminer();
    historique->terminer();
    test::laisserTourner(30);

    auto* liste = qobject_cast<FournisseursPage*>(ouvrirEntree(QStringLiteral("drawer-entry-suppliers")));
    ASSERT_NE(liste, nullptr);
    ASSERT_TRUE(test::attendre([&] { return !liste->chargement() && liste->modele()->rowCount() == 1; }));
    liste->ouvrirFiche(0);
    DetailFournisseurPage* fiche = nullptr;
    ASSERT_TRUE(test::attendre([&] { return (fiche = qobject_cast<DetailFournisseurPage*>(courante())); }));
    ASSERT_TRUE(test::attendre([&] { return !fiche->chargement(); }));
    EXPECT_EQ(fiche->statistiques().nombreAchats, 1);
    fiche->terminer();
    liste->terminer();
    test::laisserTourner(30);

    auto* registre = qobject_cast<CaissePage*>(ouvrirEntree(QStringLiteral("drawer-entry-register")));
    ASSERT_NE(registre, nullptr);
    ASSERT_TRUE(test::attendre([&] { return registre->etat() == CaissePage::Etat::Ouverte; }));
    int sorties = 0;
    for (const MouvementCaisse& m : registre->mouvements())
        if (m.origine == QStringLiteral("ACHAT")) {
            ++sorties;
            EXPECT_EQ(m.type, QStringLiteral("sortie"));
            EXPECT_EQ(m.description, QStringLiteral("Achat comptant"));
            EXPECT_EQ(m.montant, 2300.0);
        }
    EXPECT_EQ(sorties, 1);
    test::capturer(fenetre.get(), QStringLiteral("parcours-achat-caisse"));
    registre->terminer();
    test::laisserTourner(30);
    test::garderParcours(racine.database().cheminBase());

    // What the file holds, as sqlite3 reads it.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT stock, stockX2, prixAchat FROM produits WHERE nom = 'Riz de scénario P'")),
        QStringLiteral("20.0|40|150.0"));
    EXPECT_EQ(
        sql(QStringLiteral("SELECT ancienStock, nouveauStock, ancienPrixAchat, nouveauPrixAchatMoyen FROM "
                           "details_achats WHERE nomProduit = 'Riz de scénario P'")),
        QStringLiteral("10.0|20.0|100.0|150.0"));
    EXPECT_EQ(
        sql(QStringLiteral("SELECT COUNT(*) FROM mouvements_stock WHERE typeMouvement = 'achat' AND sens = "
                           "'entree' AND sourceType = 'achat'")),
        QStringLiteral("3"));
    EXPECT_EQ(sql(QStringLiteral(
                  "SELECT type, description, origine, montant, utilisateurNom FROM mouvements_caisse "
                  "WHERE origine = 'ACHAT'")),
              QStringLiteral("sortie|Achat comptant|ACHAT|2300.0|Paul Gérant"));
    EXPECT_EQ(
        sql(QStringLiteral("SELECT json_extract(payload, '$.lines[2].lotAllocations[0].numeroLot') FROM "
                           "sync_sale_aggregates WHERE aggregateType = 'purchaseAggregate'")),
        QStringLiteral("l-01"));
    EXPECT_EQ(sql(QStringLiteral("SELECT numeroLot, quantiteDisponibleX2 FROM lots ORDER BY id")),
              QStringLiteral("L-01|10"));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM achats_groupes")), QStringLiteral("1"));
    // Two invariants: every product's stock is its journal's, and a lot-tracked one's is its lots'.
    EXPECT_EQ(
        sql(QStringLiteral(
            "SELECT p.id FROM produits p JOIN (SELECT produitId, MIN(id) AS premier, SUM(CASE WHEN sens = "
            "'sortie' THEN -quantiteX2 ELSE quantiteX2 END) AS somme FROM mouvements_stock GROUP BY "
            "produitId) j ON j.produitId = p.id JOIN mouvements_stock m ON m.id = j.premier WHERE "
            "p.stockX2 <> m.stockAvantX2 + j.somme")),
        QString());
    EXPECT_EQ(
        sql(QStringLiteral("SELECT p.id FROM produits p WHERE p.suiviLots = 1 AND p.stockX2 <> (SELECT "
                           "COALESCE(SUM(l.quantiteDisponibleX2), 0) FROM lots l WHERE l.produitId = p.id)")),
        QString());
}
