// Counting by scan on the counting page: the continuous session by typed code and by the
// wedge reader, single scans and their undo, unknown codes, and the scan history.

#include "app/application_services.h"
#include "catalogue/code_produit_service.h"
#include "catalogue/produit.h"
#include "catalogue/produit_service.h"
#include "catalogue/services_catalogue.h"
#include "catalogue/ui/barcode_keyboard_listener.h"
#include "catalogue/ui/code_produit_inconnu_dialog.h"
#include "catalogue/ui/scan_continu_panel.h"
#include "core/database_connection.h"
#include "core/horloge.h"
#include "core/permissions_application.h"
#include "core/services_core.h"
#include "inventory/inventaire_scan_continu_controller.h"
#include "inventory/inventaire_service.h"
#include "inventory/services_inventaire.h"
#include "inventory/ui/ajouter_inventaire_page.h"
#include "inventory/ui/dialogues_inventaire.h"
#include "inventory/ui/historique_scans_inventaire.h"
#include "inventory/ui/inventory_entries.h"
#include "security/services_securite.h"
#include "support/fenetre_de_test.h"
#include "support/horloge_manuelle.h"
#include "support/pages_de_test.h"
#include "support/services_de_test.h"
#include "ui/background_task.h"
#include "ui/feedback/choice_dialog.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/action_menu_button.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/lists/filter_chips.h"
#include "ui/lists/status_chip.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace zelvan::test {

namespace {

using P = PermissionsApplication;
using T = TypeEvenementInventaire;

EvenementInventaireScan evenement(int n, T type, SourceScanProduit source, const QString& nom = {},
                                  std::optional<QString> anomalie = std::nullopt) {
    EvenementInventaireScan e;
    e.id = QStringLiteral("e%1").arg(n);
    e.type = type;
    e.source = source;
    e.produitNom = nom;
    e.produitId = nom.isEmpty() ? 0 : n;
    e.code = QStringLiteral("C%1").arg(n);
    e.date = QDateTime(QDate(2026, 12, 17), QTime(9, 5));
    e.anomalie = anomalie;
    return e;
}

} // namespace

TEST(HistoriqueScans, EachFilterAndTheSearchKeepTheirEvents) {
    const QList<EvenementInventaireScan> evenements{
        evenement(1, T::ajoutProduit, SourceScanProduit::camera, QStringLiteral("Riz")),
        evenement(2, T::incrementScan, SourceScanProduit::hid, QStringLiteral("Huile")),
        evenement(3, T::modificationManuelle, SourceScanProduit::manuel, QStringLiteral("Sucre")),
        evenement(4, T::annulation, SourceScanProduit::camera, QStringLiteral("Riz")),
        evenement(5, T::codeInconnu, SourceScanProduit::hid),
        evenement(6, T::erreur, SourceScanProduit::manuel),
        evenement(7, T::incrementScan, SourceScanProduit::camera, QStringLiteral("Lait"),
                  QStringLiteral("modifiée")),
        evenement(8, T::doublonIgnore, SourceScanProduit::hid),
    };
    using F = FiltreHistoriqueInventaire;
    const auto ids = [&](F filtre, const QString& recherche = {}) {
        QStringList liste;
        for (const auto& e : evenementsFiltres(evenements, filtre, recherche))
            liste << e.id;
        return liste.join(QLatin1Char(','));
    };
    struct Cas {
        F filtre;
        const char* recherche;
        const char* attendu;
    };
    for (const Cas& c :
         {Cas{F::tous, "", "e1,e2,e3,e4,e5,e6,e7,e8"}, Cas{F::succes, "", "e1,e2,e7"},
          Cas{F::corrections, "", "e3"}, Cas{F::annulations, "", "e4"}, Cas{F::inconnus, "", "e5"},
          // An undo refused later leaves its anomaly on a successful scan.
          Cas{F::erreurs, "", "e6,e7"}, Cas{F::camera, "", "e1,e4,e7"}, Cas{F::hid, "", "e2,e5,e8"},
          Cas{F::manuel, "", "e3,e6"},
          // The source's name matches whatever the texts say.
          Cas{F::tous, "  HID ", "e2,e5,e8"}, Cas{F::tous, "riz", "e1,e4"}, Cas{F::succes, "c7", "e7"},
          Cas{F::camera, "sucre", ""}}) {
        EXPECT_EQ(ids(c.filtre, QString::fromUtf8(c.recherche)).toStdString(), c.attendu)
            << static_cast<int>(c.filtre) << " " << c.recherche;
    }
}

TEST(HistoriqueScans, PagesOfTwentyMenusAndTheirActions) {
    QList<EvenementInventaireScan> evenements;
    for (int i = 1; i <= 25; ++i)
        evenements << evenement(i, T::incrementScan, SourceScanProduit::camera, QStringLiteral("P%1").arg(i));
    evenements[0].annulable = true;
    evenements << evenement(26, T::codeInconnu, SourceScanProduit::hid);
    HistoriqueScansInventaire historique;
    QStringList appels;
    HistoriqueScansInventaire::Actions actions;
    actions.annuler = [&](const EvenementInventaireScan& e) { appels << QStringLiteral("annuler ") + e.id; };
    actions.voirLigne = [&](const EvenementInventaireScan& e) { appels << QStringLiteral("voir ") + e.id; };
    historique.afficher(evenements, actions);
    EXPECT_EQ(historique.affiches().size(), 20);
    EXPECT_FALSE(historique.boutonPlus()->isHidden());
    historique.afficherPlus();
    EXPECT_EQ(historique.affiches().size(), 26);
    EXPECT_TRUE(historique.boutonPlus()->isHidden());
    // A chip, even the one already chosen, brings the count back to twenty.
    historique.filtres()->chip(static_cast<int>(FiltreHistoriqueInventaire::tous))->click();
    EXPECT_EQ(historique.nombreAffiches(), 20);

    using A = ActionHistoriqueInventaire;
    EXPECT_EQ(historique.entrees(evenements[0]), (QList<A>{A::annuler, A::voirLigne}));
    EXPECT_EQ(historique.entrees(evenements[1]), (QList<A>{A::voirLigne}));
    // An unknown code has no product and is not undoable: no menu at all.
    EXPECT_TRUE(historique.entrees(evenements[25]).isEmpty());
    historique.declencher(evenements[1], A::annuler);
    historique.declencher(evenements[0], A::annuler);
    historique.declencher(evenements[1], A::voirLigne);
    EXPECT_EQ(appels, (QStringList{QStringLiteral("annuler e1"), QStringLiteral("voir e2")}));

    historique.afficher({}, actions);
    EXPECT_FALSE(historique.labelVide()->isHidden());
    EXPECT_EQ(historique.labelVide()->text(), QStringLiteral("Aucun événement enregistré."));
}

// A new event on top takes the undo mark: the card that held it must lose its "Annuler ce
// scan" entry (a card kept as it was would offer an undo the session refuses), while the cards
// of events that did not change are kept rather than built again.
TEST(HistoriqueScans, ANewEventMovesTheUndoEntryAndKeepsTheUnchangedCards) {
    QList<EvenementInventaireScan> evenements;
    for (int i = 1; i <= 3; ++i)
        evenements << evenement(i, T::incrementScan, SourceScanProduit::camera, QStringLiteral("P%1").arg(i));
    evenements[0].annulable = true;
    HistoriqueScansInventaire historique;
    HistoriqueScansInventaire::Actions actions;
    actions.annuler = [](const EvenementInventaireScan&) {};
    actions.voirLigne = [](const EvenementInventaireScan&) {};
    const auto carte = [&](const QString& id) {
        return historique.findChild<QWidget*>(QStringLiteral("inventory-scan-event-") + id);
    };
    const auto textesMenu = [&](const QString& id) {
        QStringList textes;
        if (QWidget* c = carte(id))
            if (auto* menu = c->findChild<ActionMenuButton*>(QStringLiteral("inventory-scan-event-actions")))
                for (const ActionMenuButton::Entree& entree : menu->entreesActuelles())
                    textes << entree.texte;
        return textes;
    };
    historique.afficher(evenements, actions);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(textesMenu(QStringLiteral("e1")),
              (QStringList{QStringLiteral("Annuler ce scan"), QStringLiteral("Voir la ligne")}));
    const QPointer<QWidget> deuxieme = carte(QStringLiteral("e2"));
    ASSERT_TRUE(deuxieme);

    QList<EvenementInventaireScan> suite = evenements;
    suite[0].annulable = false;
    EvenementInventaireScan nouveau =
        evenement(4, T::incrementScan, SourceScanProduit::hid, QStringLiteral("P4"));
    nouveau.annulable = true;
    suite.prepend(nouveau);
    historique.afficher(suite, actions);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(textesMenu(QStringLiteral("e4")),
              (QStringList{QStringLiteral("Annuler ce scan"), QStringLiteral("Voir la ligne")}));
    EXPECT_EQ(textesMenu(QStringLiteral("e1")), QStringList{QStringLiteral("Voir la ligne")});
    EXPECT_EQ(carte(QStringLiteral("e2")), deuxieme.data());
    EXPECT_EQ(
        historique.findChildren<Card*>(QRegularExpression(QStringLiteral("^inventory-scan-event-"))).size(),
        4);
    // The cards follow the journal's order, newest first.
    QStringList ordre;
    for (const EvenementInventaireScan& e : historique.affiches())
        ordre << e.id;
    EXPECT_EQ(ordre, (QStringList{QStringLiteral("e4"), QStringLiteral("e1"), QStringLiteral("e2"),
                                  QStringLiteral("e3")}));
    // ...and so do the cards in their column.
    QList<int> rangs;
    for (const QString& id : ordre) {
        int rang = -1;
        for (QVBoxLayout* colonne : historique.findChildren<QVBoxLayout*>())
            rang = std::max(rang, colonne->indexOf(carte(id)));
        rangs << rang;
    }
    EXPECT_EQ(rangs, (QList<int>{0, 1, 2, 3}));
}

class ComptageScanPageTest : public ::testing::Test, public FenetreDeTest {
protected:
    ComptageScanPageTest() : racine(services.racine()) {
        MessageBar::setDisplayDurationMs(60000);
        racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
        connecter({P::inventairesVoir, P::inventairesExecuter, P::codesProduitsVoir, P::codesProduitsScanner,
                   P::codesProduitsUtiliserInventaire, P::produitsCreer, QStringLiteral("produits.voir")});
    }
    ~ComptageScanPageTest() override {
        fermer();
        racine.securite().session().setValue(std::nullopt);
    }
    void connecter(const QStringList& codes) {
        racine.securite().session().setValue(sessionDeTest(1, {1}, codes));
        QCoreApplication::processEvents();
    }
    DatabaseConnection& db() { return *racine.database().database(); }
    InventaireService& inventaires() { return racine.inventaire().inventaires(); }
    qint64 produit(const QString& nom, double stock, const QString& code, bool actif = true) {
        const qint64 id = db().rawInsert(
            QStringLiteral(
                "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, suiviLots, "
                "venteDemiUnite, actif, codeBarres, unite, entrepriseId, etablissementId) "
                "VALUES (?, 'Divers', 250, 500, ?, ?, 0, 0, ?, ?, 'kg', 1, 1)"),
            {nom, stock, qRound64(stock * 2), actif ? 1 : 0, code});
        // Scans find a product through its codes.
        db().rawInsert(
            QStringLiteral("INSERT INTO codes_produits (entrepriseId, etablissementId, produitId, code, "
                           "codeNormalise, typeCode, estPrincipal, actif, dateCreation, "
                           "dateModification) VALUES (1, 1, ?, ?, ?, 'CODE128', 1, 1, 'd', 'd')"),
            {id, code, code.toUpper()});
        return id;
    }
    Produit lu(qint64 id) {
        return Produit::fromMap(*db().firstRow(QStringLiteral("SELECT * FROM produits WHERE id = ?"), {id}));
    }
    // The physical count of the product's line, "none" when uncounted, "absent" without a line.
    QString compte(qint64 inventaireId, qint64 produitId) {
        const auto ligne = db().firstRow(
            QStringLiteral(
                "SELECT stockPhysique FROM details_inventaire WHERE inventaireId = ? AND produitId = ?"),
            {inventaireId, produitId});
        if (!ligne)
            return QStringLiteral("absent");
        const QVariant v = ligne->value(QStringLiteral("stockPhysique"));
        return v.isNull() ? QStringLiteral("none") : QString::number(v.toDouble());
    }
    ServicesPagesInventaire pages() {
        ServicesPagesInventaire s = servicesPagesInventaire(services.pages(), {});
        // The wedge reader's time is the test's; the camera and the product form are answered
        // by the test.
        auto scan = std::make_shared<ScanPagesInventaire>(*s.scan);
        scan->monotone = &horloge;
        scan->ouvertures.scannerCode = [this](QWidget*, OuverturesScanInventaire::SurLecture lecture) {
            lecture(ScanCodeProduitResultat::depuisSaisie(codeCamera));
        };
        scan->ouvertures.creerProduit = [this](QWidget*, const QString& code,
                                               std::function<void(std::optional<Produit>)> r) {
            codesDemandes << code;
            if (!creerAvecCode) {
                r(std::nullopt);
                return;
            }
            // The product form writes on the database worker, as every page does.
            BackgroundTask::lancer<Produit>(
                fenetre.get(), [this, code] { return lu(produit(QStringLiteral("Produit D"), 0, code)); },
                [r](const Produit& p) { r(p); }, {});
        };
        s.scan = scan;
        return s;
    }
    AjouterInventairePage* ouvrirComptage(qint64 id) {
        auto* page = ouvrir(new AjouterInventairePage(id, pages()));
        finirTaches();
        return page;
    }
    void taper(AjouterInventairePage* page, const QString& code) {
        page->traiterCodeScanne(code, SourceScanProduit::manuel);
        finirTaches();
    }
    // Answers the dialog of `D` open over the page through its button named `bouton`.
    template <typename D> D* ouvert() {
        D* d = nullptr;
        attendre([&] {
            for (D* c : fenetre->findChildren<D*>())
                if (c->isVisible())
                    d = c;
            return d != nullptr;
        });
        return d;
    }

    ServicesDeTest services;
    ApplicationServices& racine;
    HorlogeManuelle horloge;
    QStringList codesDemandes;
    bool creerAvecCode = true;
    QString codeCamera;
};

TEST_F(ComptageScanPageTest, AContinuousSessionCountsUndoesPausesAndCreatesFromAnUnknownCode) {
    const qint64 b = produit(QStringLiteral("Produit B"), 3, QStringLiteral("3760000000028"));
    const qint64 id = *inventaires().creerInventaire(std::nullopt).id;
    auto* page = ouvrirComptage(id);
    ASSERT_TRUE(page->scanDisponible());
    EXPECT_FALSE(page->boutonDemarrerScan()->isHidden());
    EXPECT_FALSE(page->boutonSaisieScan()->isEnabled());

    // Typed before the start: the session says so and nothing is written.
    page->saisieManuelle();
    EXPECT_EQ(barre(), QStringLiteral("Démarrez ou reprenez le comptage continu."));
    cliquer(page, QStringLiteral("inventory-scan-start"));
    ASSERT_TRUE(page->controleurScan()->session().actif);

    taper(page, QStringLiteral("3760000000028"));
    EXPECT_EQ(barre(), QStringLiteral("Produit B : comptage augmenté de 1."));
    // The same code again after the anti-bounce delay.
    horloge.avancerMs(1300);
    taper(page, QStringLiteral("3760000000028"));
    EXPECT_EQ(compte(id, b), QStringLiteral("2"));
    EXPECT_EQ(page->panneauScan()->chipScans()->text(), QStringLiteral("Scans : 2"));
    EXPECT_EQ(page->panneauScan()->chipProduits()->text(), QStringLiteral("Produits : 1"));
    // Once the write is back the page is no longer busy: its buttons answer again.
    EXPECT_FALSE(page->operationEnCours());
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("inventory-count-busy"))->isHidden());
    EXPECT_TRUE(page->boutonValider()->isEnabled());
    ASSERT_TRUE(page->boutonAjouter()->isEnabled());
    QTest::mouseClick(page->boutonAjouter(), Qt::LeftButton);
    ASSERT_NE(page->dialogueSelection(), nullptr);
    page->dialogueSelection()->reject();
    finirTaches();
    // The page's lines follow without a new read.
    ASSERT_EQ(page->lignes().size(), 1);
    EXPECT_EQ(page->lignes()[0].stockPhysique, 2.0);
    EXPECT_FALSE(page->historiqueScans()->isHidden());
    EXPECT_EQ(page->historiqueScans()->affiches().size(), 2);
    verifierNomsAccessibles(page);
    capturer(fenetre.get(), QStringLiteral("counting-scan-running"));

    // Undo the last scan from the panel: back to 1.
    QTest::mouseClick(page->panneauScan()->boutonAnnuler(), Qt::LeftButton);
    finirTaches();
    EXPECT_EQ(compte(id, b), QStringLiteral("1"));

    // Paused, a code is refused with the pause's sentence.
    QTest::mouseClick(page->panneauScan()->boutonPause(), Qt::LeftButton);
    capturer(fenetre.get(), QStringLiteral("counting-scan-paused"));
    taper(page, QStringLiteral("3760000000028"));
    EXPECT_EQ(barre(), QStringLiteral("Le comptage continu est en pause."));
    EXPECT_EQ(compte(id, b), QStringLiteral("1"));
    QTest::mouseClick(page->panneauScan()->boutonReprendre(), Qt::LeftButton);

    // An unknown code: "Créer un produit" makes D with the code, and D's line counts 1.
    taper(page, QStringLiteral("999000111"));
    auto* dialogue = ouvert<CodeProduitInconnuDialog>();
    ASSERT_NE(dialogue, nullptr);
    EXPECT_TRUE(dialogue->peutCreerProduit());
    capturer(fenetre.get(), QStringLiteral("counting-scan-unknown-code"), dialogue);
    cliquer(dialogue, QStringLiteral("unknown-code-create"));
    finirTaches();
    EXPECT_EQ(codesDemandes, QStringList{QStringLiteral("999000111")});
    const qint64 d = db().scalar(QStringLiteral("SELECT id FROM produits WHERE codeBarres = '999000111'"))
                         .value_or(QVariant())
                         .toLongLong();
    ASSERT_GT(d, 0);
    EXPECT_EQ(compte(id, d), QStringLiteral("1"));
    EXPECT_EQ(page->controleurScan()->session().nombreCodesInconnus, 1);
    // The counter holds the applied scans: B's two (the undo takes none back) and D's once
    // created; the unknown code itself and the paused one are not scans.
    EXPECT_EQ(page->panneauScan()->chipScans()->text(), QStringLiteral("Scans : 3"));
    EXPECT_EQ(page->panneauScan()->chipInconnus()->text(), QStringLiteral("Inconnus : 1"));

    // Undoing D's scan, which created its line, deletes the line.
    page->annulerDernierScan();
    finirTaches();
    EXPECT_EQ(compte(id, d), QStringLiteral("absent"));

    // Ending asks first; "Terminer" keeps the draft.
    QTest::mouseClick(page->panneauScan()->boutonTerminer(), Qt::LeftButton);
    auto* fin = ouvert<ConfirmationDialog>();
    ASSERT_NE(fin, nullptr);
    capturer(fenetre.get(), QStringLiteral("counting-scan-end-dialog"), fin);
    QTest::mouseClick(fin->boutonConfirmer(), Qt::LeftButton);
    finirTaches();
    EXPECT_FALSE(page->controleurScan()->session().actif);
    EXPECT_EQ(barre(), QStringLiteral("Session de scan terminée. Le brouillon d’inventaire a été conservé."));
    EXPECT_EQ(compte(id, b), QStringLiteral("1"));
    capturer(fenetre.get(), QStringLiteral("counting-scan-ended"));

    // The session's end keeps its undo: B's first scan is still offered, and once it is undone
    // (its line goes, that scan having created it) nothing is left to offer.
    ASSERT_TRUE(page->panneauScan()->boutonAnnuler()->isEnabled());
    QTest::mouseClick(page->panneauScan()->boutonAnnuler(), Qt::LeftButton);
    finirTaches();
    EXPECT_EQ(compte(id, b), QStringLiteral("absent"));
    EXPECT_FALSE(page->panneauScan()->boutonAnnuler()->isEnabled());
}

// A step disables the control that started it. The focus must not then fall to a text field of
// the header (where the wedge reader is deaf, and to which the header's band would scroll away
// from the panel): it waits outside the fields and comes back to the control once enabled.
TEST_F(ComptageScanPageTest, AStepLeavesTheFocusOutOfTheHeaderFields) {
    const qint64 b = produit(QStringLiteral("Produit B"), 3, QStringLiteral("3760000000028"));
    const qint64 id = *inventaires().creerInventaire(QStringLiteral("Observation du brouillon")).id;
    inventaires().ajouterProduit(id, lu(b));
    auto* page = ouvrirComptage(id);
    auto* bande = trouver<QScrollArea>(page, QStringLiteral("inventory-count-top"));
    ASSERT_NE(bande, nullptr);
    const auto dansUnChamp = [&] {
        QWidget* f = fenetre->focusWidget();
        return qobject_cast<QLineEdit*>(f) != nullptr || qobject_cast<QPlainTextEdit*>(f) != nullptr;
    };
    const auto clic = [](QWidget* c) { QTest::mouseClick(static_cast<QPushButton*>(c), Qt::LeftButton); };
    struct Cas {
        const char* nom;
        std::function<void()> avant;
        std::function<QWidget*()> controle;
        std::function<void(QWidget*)> lancer;
        QString compteApres;
        // Whether the control is still there to take the focus back.
        bool revient;
    };
    const QList<Cas> cas{
        // "Démarrer" hides itself once the session runs.
        {"start",
         {},
         [&]() -> QWidget* { return page->boutonDemarrerScan(); },
         clic,
         QStringLiteral("none"),
         false},
        {"undo from the panel",
         [&] {
             taper(page, QStringLiteral("3760000000028"));
             horloge.avancerMs(1300);
             taper(page, QStringLiteral("3760000000028"));
         },
         [&]() -> QWidget* { return page->panneauScan()->boutonAnnuler(); }, clic, QStringLiteral("1"), true},
        {"manual entry",
         {},
         [&]() -> QWidget* { return page->boutonSaisieScan(); },
         [&](QWidget* c) {
             clic(c);
             auto* d = ouvert<QDialog>();
             ASSERT_NE(d, nullptr);
             auto* champ = d->findChild<QLineEdit*>();
             ASSERT_NE(champ, nullptr);
             champ->setText(QStringLiteral("3760000000028"));
             cliquer(d, QStringLiteral("inventory-scan-manual-add"));
         },
         QStringLiteral("2"),
         true},
    };
    for (const Cas& c : cas) {
        if (c.avant)
            c.avant();
        horloge.avancerMs(1300);
        QWidget* controle = c.controle();
        ASSERT_TRUE(controle->isEnabled()) << c.nom;
        controle->setFocus(Qt::OtherFocusReason);
        bande->verticalScrollBar()->setValue(0);
        c.lancer(controle);
        finirTaches();
        EXPECT_EQ(compte(id, b), c.compteApres) << c.nom;
        EXPECT_FALSE(dansUnChamp()) << c.nom << " " << fenetre->focusWidget()->objectName().toStdString();
        if (c.revient) {
            EXPECT_EQ(fenetre->focusWidget(), controle) << c.nom;
        }
        EXPECT_EQ(bande->verticalScrollBar()->value(), 0) << c.nom;
    }
}

TEST_F(ComptageScanPageTest, TheWedgeReaderCountsOnlyWhileTheSessionRuns) {
    const qint64 b = produit(QStringLiteral("Produit B"), 3, QStringLiteral("3760000000028"));
    const qint64 id = *inventaires().creerInventaire(std::nullopt).id;
    auto* page = ouvrirComptage(id);
    const auto lecteur = [&](const QString& code) {
        for (QChar c : code) {
            QTest::keyClick(page->liste(), c.toLatin1());
            horloge.avancerMs(20);
        }
        QTest::keyClick(page->liste(), Qt::Key_Return);
        finirTaches();
        horloge.avancerMs(1500);
    };
    page->liste()->setFocus();
    // Not listening before the session starts.
    lecteur(QStringLiteral("3760000000028"));
    EXPECT_EQ(compte(id, b), QStringLiteral("absent"));
    page->demarrerSessionScan();
    EXPECT_TRUE(page->lecteurClavier()->actif());
    lecteur(QStringLiteral("3760000000028"));
    EXPECT_EQ(compte(id, b), QStringLiteral("1"));
    ASSERT_FALSE(page->controleurScan()->session().evenements.isEmpty());
    EXPECT_EQ(page->controleurScan()->session().evenements.first().source, SourceScanProduit::hid);
    // A code read while a scan is applied is said to be ignored.
    page->traiterCodeScanne(QStringLiteral("3760000000028"), SourceScanProduit::manuel);
    ASSERT_TRUE(page->operationEnCours());
    EXPECT_TRUE(page->lecteurClavier()->actif());
    horloge.avancerMs(1500);
    for (QChar c : QStringLiteral("3760000000028")) {
        QTest::keyClick(page->liste(), c.toLatin1());
        horloge.avancerMs(20);
    }
    QTest::keyClick(page->liste(), Qt::Key_Return);
    EXPECT_EQ(barre(), QStringLiteral("Scan en cours : code ignoré."));
    finirTaches();
    horloge.avancerMs(1500);
    EXPECT_EQ(compte(id, b), QStringLiteral("2"));
    // Paused, the reader is still heard: its code is refused with the pause's reason, and its
    // Enter never reaches the list, where it would open the current line's count.
    page->mettreEnPauseSessionScan();
    EXPECT_TRUE(page->lecteurClavier()->actif());
    lecteur(QStringLiteral("3760000000028"));
    EXPECT_EQ(compte(id, b), QStringLiteral("2"));
    EXPECT_EQ(barre(), QStringLiteral("Le comptage continu est en pause."));
    EXPECT_EQ(page->dialogueComptage(), nullptr);
}

TEST_F(ComptageScanPageTest, ASingleScanCountsOneAndItsUndoPutsTheLineBack) {
    const qint64 b = produit(QStringLiteral("Produit B"), 3, QStringLiteral("3760000000028"));
    const qint64 c = produit(QStringLiteral("Produit C"), 5, QStringLiteral("3760000000035"));
    produit(QStringLiteral("Produit inactif"), 1, QStringLiteral("3760000000042"), false);
    const qint64 id = *inventaires().creerInventaire(std::nullopt).id;
    inventaires().ajouterProduit(id, lu(c));
    auto* page = ouvrirComptage(id);

    struct Cas {
        const char* code;
        qint64 produit;
        const char* apresScan;
        const char* apresAnnulation;
    };
    // A new line goes away with the undo; an existing uncounted line is uncounted again, not 0.
    for (const Cas& cas : {Cas{"3760000000028", b, "1", "absent"}, Cas{"3760000000035", c, "1", "none"}}) {
        taper(page, QString::fromUtf8(cas.code));
        EXPECT_EQ(compte(id, cas.produit), QString::fromUtf8(cas.apresScan)) << cas.code;
        EXPECT_FALSE(page->controleurScan()->session().actif);
        page->annulerDernierScan();
        finirTaches();
        EXPECT_EQ(compte(id, cas.produit), QString::fromUtf8(cas.apresAnnulation)) << cas.code;
        horloge.avancerMs(1500);
    }
    taper(page, QStringLiteral("3760000000042"));
    EXPECT_EQ(barre(), QStringLiteral("Produit inactif : Produit inactif."));

    // "Compter par scan" with the camera by default reads one code and counts it.
    codeCamera = QStringLiteral("3760000000035");
    horloge.avancerMs(1500);
    cliquer(page, QStringLiteral("inventory-count-by-scan"));
    finirTaches();
    EXPECT_EQ(compte(id, c), QStringLiteral("1"));

    // An unknown code whose product is not created ends on the not-found sentence.
    creerAvecCode = false;
    taper(page, QStringLiteral("111"));
    auto* dialogue = ouvert<CodeProduitInconnuDialog>();
    ASSERT_NE(dialogue, nullptr);
    cliquer(dialogue, QStringLiteral("unknown-code-cancel"));
    finirTaches();
    EXPECT_EQ(barre(), QStringLiteral("Produit introuvable pour le code 111."));
}

TEST_F(ComptageScanPageTest, WithoutTheRightThereIsNoScanning) {
    connecter({P::inventairesVoir, P::inventairesExecuter});
    const qint64 id = *inventaires().creerInventaire(std::nullopt).id;
    auto* page = ouvrirComptage(id);
    EXPECT_FALSE(page->scanDisponible());
    EXPECT_TRUE(page->panneauScan()->parentWidget()->isHidden() || !page->panneauScan()->isVisible());
    page->traiterCodeScanne(QStringLiteral("3760000000028"), SourceScanProduit::manuel);
    finirTaches();
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM details_inventaire")).value_or(0).toInt(), 0);
}

} // namespace zelvan::test
