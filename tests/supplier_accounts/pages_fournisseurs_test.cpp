#include "app/application_services.h"
#include "core/app_settings_service.h"
#include "core/services_core.h"
#include "purchase_documents/bon_achat_fournisseur_service.h"
#include "purchase_documents/services_documents_achat.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"
#include "supplier_accounts/dette_fournisseur_service.h"
#include "supplier_accounts/reglement_fournisseur_service.h"
#include "supplier_accounts/services_documents_fournisseurs.h"
#include "supplier_accounts/services_fournisseurs.h"
#include "supplier_accounts/ui/detail_dette_fournisseur_page.h"
#include "supplier_accounts/ui/detail_reglement_fournisseur_page.h"
#include "supplier_accounts/ui/dettes_fournisseurs_page.h"
#include "supplier_accounts/ui/paiement_dette_fournisseur_page.h"
#include "supplier_accounts/ui/reglements_fournisseurs_page.h"
#include "supplier_accounts/ui/supplier_accounts_entries.h"
#include "support/pages_de_test.h"
#include "support/parcours_de_test.h"
#include "support/services_de_test.h"
#include "support/session_de_test.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/action_menu_button.h"
#include "ui/forms/amount_field.h"
#include "ui/forms/dialogue_date.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/search_field.h"
#include "ui/forms/select_field.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/summary_tile.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/navigator.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

const QStringList kGerant{"bons_achat_fournisseurs.voir",
                          "bons_achat_fournisseurs.creer",
                          "bons_achat_fournisseurs.valider",
                          "bons_achat_fournisseurs.payer_initial",
                          "dettes_fournisseurs.voir",
                          "dettes_fournisseurs.payer",
                          "dettes_fournisseurs.modifier",
                          "reglements_fournisseurs.voir",
                          "reglements_fournisseurs.creer",
                          "reglements_fournisseurs.modifier",
                          "reglements_fournisseurs.supprimer_brouillon",
                          "reglements_fournisseurs.valider",
                          "reglements_fournisseurs.imprimer",
                          "fournisseurs.voir",
                          "produits.voir",
                          "finances.prix_achat"};

QStringList sans(QStringList droits, const QString& code) {
    droits.removeAll(code);
    return droits;
}

// The program's own services over a real database file, a manager signed in, a register
// open with 1 000 000, a supplier and a product; bills validated through the bill service so
// that each debt has the bill a settlement updates.
class PagesFournisseursTest : public ::testing::Test, public test::FenetreDeTest {
protected:
    PagesFournisseursTest() : racine(services.racine()) {
        MessageBar::setDisplayDurationMs(60000);
        racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
        const qint64 roleId =
            db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1"))->toLongLong();
        utilisateurId = db().rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, "
                "nomUtilisateur, nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, "
                "actif, doitChangerMotDePasse, dateCreation) VALUES ('u-gerant', 1, 1, 'Awa Gérante', "
                "'awa', 'awa', 'h', 's', ?, 1, 0, '2025-03-01T08:00:00.000')"),
            {roleId});
        connecter(kGerant);
        fournisseurId = db().rawInsert(QStringLiteral(
            "INSERT INTO fournisseurs (nom, dateCreation, entrepriseId, etablissementId) VALUES "
            "('Grossiste Central', '2025-01-02T09:00:00.000', 1, 1)"));
        produit = db().rawInsert(QStringLiteral(
            "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, unite, "
            "entrepriseId, etablissementId) VALUES ('Riz', 'Épicerie', 100, 150, 0, 0, 'sac', 1, 1)"));
    }
    ~PagesFournisseursTest() override {
        DialogueDate::setRepondeurTest({});
        fermer();
        racine.securite().session().setValue(std::nullopt);
    }

    void connecter(const QStringList& droits) {
        AuthResult r = test::sessionDeTest(1, {1}, droits, utilisateurId);
        r.utilisateur.nomComplet = QStringLiteral("Awa Gérante");
        racine.securite().session().setValue(r);
        QCoreApplication::processEvents();
    }
    void ouvrirCaisse() {
        caisseId = db().rawInsert(QStringLiteral(
            "INSERT INTO caisses (dateOuverture, fondInitial, fondTheorique, statut, entrepriseId, "
            "etablissementId) VALUES ('2025-03-01T08:00:00.000', 1000000, 1000000, 'ouverte', 1, 1)"));
    }
    DatabaseConnection& db() { return *racine.database().database(); }
    ServicesPagesFournisseurs pages() { return servicesPagesFournisseurs(racine.pages()); }
    QVariant valeur(const QString& sql, const QVariantList& args = {}) { return *db().scalar(sql, args); }

    // A validated bill of `total` with `paye` paid at once; its debt's id.
    qint64 bon(double total, double paye) {
        BonAchatFournisseur entete;
        entete.fournisseurId = fournisseurId;
        BonAchatFournisseurLigne l;
        l.produitId = produit;
        l.produitNomHistorique = QStringLiteral("Riz");
        l.quantite = 1;
        l.prixAchatUnitaire = total;
        BonAchatFournisseurService& bons = racine.documentsAchat().bons();
        const qint64 id = bons.enregistrerBrouillon(entete, std::nullopt, {l});
        bons.validerBonAchatDansTransaction(id, QStringLiteral("CHEQUE"), paye);
        return valeur(QStringLiteral("SELECT detteFournisseurId FROM bons_achat_fournisseurs WHERE id = ?"),
                      {id})
            .toLongLong();
    }
    DetteFournisseur dette(qint64 id) {
        return DetteFournisseur::fromMap(
            *db().firstRow(QStringLiteral("SELECT * FROM dettes_fournisseurs WHERE id = ?"), {id}));
    }
    qint64 brouillon(qint64 detteId, double montant, const QString& mode) {
        return racine.fournisseurs().reglements().creerBrouillonDepuisDette(detteId, mode, QString(),
                                                                            QString(), montant);
    }
    int compter(const char* table) {
        return valeur(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(table))).toInt();
    }
    template <typename P> P* ouvrirEtAttendre(P* page) {
        ouvrir(page);
        EXPECT_TRUE(test::attendre([&] { return page->chargementsTermines() > 0; }));
        test::laisserTourner(30);
        return page;
    }

    test::ServicesDeTest services;
    ApplicationServices& racine;
    qint64 utilisateurId = 0;
    qint64 fournisseurId = 0;
    qint64 produit = 0;
    qint64 caisseId = 0;
};

// Four debts: partly paid, open, cancelled, and settled by its bill (none: a bill paid in
// full has no debt, so one is settled by SQL); one due yesterday.
TEST_F(PagesFournisseursTest, TheDebtListTotalsEveryDebtWhateverTheFilterAndSearch) {
    const qint64 partielle = bon(100000, 40000);
    const qint64 ouverte = bon(50000, 0);
    const qint64 annulee = bon(30000, 10000);
    const qint64 soldee = bon(20000, 5000);
    db().execute(QStringLiteral("UPDATE dettes_fournisseurs SET statut = 'ANNULEE' WHERE id = ?"), {annulee});
    db().execute(QStringLiteral("UPDATE dettes_fournisseurs SET statut = 'SOLDEE', montantPaye = 20000, "
                                "resteDu = 0 WHERE id = ?"),
                 {soldee});
    const QDateTime hier = QDateTime(QDate::currentDate().addDays(-1), QTime(0, 0));
    db().execute(QStringLiteral("UPDATE dettes_fournisseurs SET dateEcheance = ? WHERE id = ?"),
                 {hier.toString(Qt::ISODateWithMs), ouverte});

    auto* page = ouvrirEtAttendre(new DettesFournisseursPage(pages()));
    test::capturer(page, QStringLiteral("dettes-toutes"));
    ASSERT_EQ(page->donnees().dettes.size(), 4);
    // The overdue rule ran before the list was read.
    EXPECT_EQ(dette(ouverte).statut, DetteFournisseur::statutEnRetard);
    const auto totaux = [&] {
        return QStringList{page->carteInitial()->valeur(), page->cartePaye()->valeur(),
                           page->carteReste()->valeur()};
    };
    const RechercheDettes::Totaux t = page->donnees().totaux();
    EXPECT_DOUBLE_EQ(t.initial, 200000);
    EXPECT_DOUBLE_EQ(t.paye, 40000 + 10000 + 20000);
    // The cancelled and the settled debts owe nothing any more.
    EXPECT_DOUBLE_EQ(t.resteDu, 60000 + 50000);
    const QStringList avant = totaux();
    EXPECT_EQ(avant,
              (QStringList{AffichageFournisseurs::montant(200000), AffichageFournisseurs::montant(70000),
                           AffichageFournisseurs::montant(110000)}));

    struct Cas {
        const char* nom;
        FiltreDette filtre;
        QString recherche;
        QList<qint64> ids;
    };
    const QString referenceOuverte = dette(ouverte).reference;
    for (const Cas& c :
         {Cas{"all, cancelled included", FiltreDette::toutes, {}, {partielle, ouverte, annulee, soldee}},
          Cas{"open", FiltreDette::ouvertes, {}, {}},
          Cas{"partial", FiltreDette::partielles, {}, {partielle}},
          Cas{"settled", FiltreDette::soldees, {}, {soldee}},
          Cas{"overdue", FiltreDette::enRetard, {}, {ouverte}},
          Cas{"the debt reference in another case, with spaces",
              FiltreDette::toutes,
              QStringLiteral("  ") + referenceOuverte.toLower() + QStringLiteral(" "),
              {ouverte}},
          Cas{"the supplier", FiltreDette::partielles, QStringLiteral("GROSSISTE"), {partielle}},
          Cas{"nothing matches", FiltreDette::toutes, QStringLiteral("inconnu"), {}}}) {
        SCOPED_TRACE(c.nom);
        page->recherche()->setText(c.recherche);
        page->choisirFiltre(c.filtre);
        QList<qint64> ids;
        for (int i = 0; i < page->modele()->rowCount(); ++i)
            ids << *page->modele()->dette(i).id;
        std::sort(ids.begin(), ids.end());
        QList<qint64> attendus = c.ids;
        std::sort(attendus.begin(), attendus.end());
        EXPECT_EQ(ids, attendus);
        EXPECT_EQ(totaux(), avant);
        EXPECT_EQ(page->liste()->etat(),
                  attendus.isEmpty() ? ModelCardListView::Etat::Vide : ModelCardListView::Etat::Elements);
        if (c.filtre == FiltreDette::enRetard)
            test::capturer(page, QStringLiteral("dettes-echu"));
        if (attendus.isEmpty() && !c.recherche.isEmpty())
            test::capturer(page, QStringLiteral("dettes-vide"));
    }
    EXPECT_EQ(page->liste()->labelVide()->text(), QStringLiteral("Aucune dette ne correspond aux critères."));
}

TEST_F(PagesFournisseursTest, PayButtonsFollowTheRightAndTheDebtStatus) {
    const qint64 partielle = bon(100000, 40000);
    const qint64 soldee = bon(20000, 5000);
    db().execute(QStringLiteral("UPDATE dettes_fournisseurs SET statut = 'SOLDEE', montantPaye = 20000, "
                                "resteDu = 0 WHERE id = ?"),
                 {soldee});
    struct Cas {
        const char* nom;
        QStringList droits;
        qint64 dette;
        bool bouton;
    };
    for (const Cas& c :
         {Cas{"may pay an owed debt", kGerant, partielle, true},
          Cas{"without the pay right", sans(kGerant, "dettes_fournisseurs.payer"), partielle, false},
          Cas{"a settled debt", kGerant, soldee, false}}) {
        SCOPED_TRACE(c.nom);
        connecter(c.droits);
        auto* liste = ouvrirEtAttendre(new DettesFournisseursPage(pages()));
        int ligne = -1;
        for (int i = 0; i < liste->modele()->rowCount(); ++i)
            if (liste->modele()->dette(i).id == c.dette)
                ligne = i;
        ASSERT_GE(ligne, 0);
        EXPECT_EQ(!liste->modele()->contenu(ligne).actions.isEmpty(), c.bouton);
        auto* detail = ouvrirEtAttendre(new DetailDetteFournisseurPage(pages(), dette(c.dette)));
        EXPECT_EQ(detail->boutonPayer()->isVisible(), c.bouton);
        EXPECT_EQ(detail->actionEcheance()->isVisible(),
                  c.droits.contains(QStringLiteral("dettes_fournisseurs.modifier")));
        if (c.dette == soldee)
            test::capturer(detail, QStringLiteral("dette-detail-paiements"));
    }
}

TEST_F(PagesFournisseursTest, TheDueDatePickerSavesTheDayAndTheListShowsItOverdue) {
    const qint64 id = bon(100000, 0);
    auto* detail = ouvrirEtAttendre(new DetailDetteFournisseurPage(pages(), dette(id)));
    EXPECT_TRUE(detail->paiements().isEmpty());
    EXPECT_NE(detail->findChild<QWidget*>(QStringLiteral("supplier-debt-no-payment")), nullptr);
    EXPECT_EQ(detail->findChild<QLabel*>(QStringLiteral("supplier-debt-identity-3"))->text(),
              QStringLiteral("Non renseignée"));
    test::capturer(detail, QStringLiteral("dette-detail"));
    std::optional<DialogueDate::Demande> demande;
    const QDate hier = QDate::currentDate().addDays(-1);
    DialogueDate::setRepondeurTest([&](const DialogueDate::Demande& d) -> std::optional<QDate> {
        demande = d;
        return hier;
    });
    const int avant = detail->chargementsTermines();
    detail->actionEcheance()->click();
    ASSERT_TRUE(test::attendre([&] { return detail->chargementsTermines() > avant; }));
    ASSERT_TRUE(demande);
    EXPECT_EQ(demande->initiale, QDate::currentDate());
    EXPECT_EQ(demande->min, QDate(2000, 1, 1));
    EXPECT_EQ(demande->max, QDate(2200, 1, 1));
    EXPECT_EQ(demande->aide, QStringLiteral("Échéance de la dette"));
    EXPECT_EQ(valeur(QStringLiteral("SELECT dateEcheance FROM dettes_fournisseurs WHERE id = ?"), {id})
                  .toString()
                  .left(19),
              hier.startOfDay().toString(Qt::ISODate));
    EXPECT_EQ(detail->findChild<QLabel*>(QStringLiteral("supplier-debt-identity-3"))->text(),
              hier.toString(QStringLiteral("dd/MM/yyyy")));

    // Cancelled: nothing is saved.
    DialogueDate::setRepondeurTest([](const DialogueDate::Demande&) { return std::optional<QDate>(); });
    const QString avantAnnulation =
        valeur(QStringLiteral("SELECT updatedAt FROM dettes_fournisseurs WHERE id = ?"), {id}).toString();
    detail->actionEcheance()->click();
    test::laisserTourner(100);
    EXPECT_EQ(
        valeur(QStringLiteral("SELECT updatedAt FROM dettes_fournisseurs WHERE id = ?"), {id}).toString(),
        avantAnnulation);

    auto* liste = ouvrirEtAttendre(new DettesFournisseursPage(pages()));
    liste->choisirFiltre(FiltreDette::enRetard);
    ASSERT_EQ(liste->modele()->rowCount(), 1);
    EXPECT_EQ(liste->modele()->dette(0).statut, DetteFournisseur::statutEnRetard);

    DialogueDate dialogue(DialogueDate::Demande{hier, QDate(2000, 1, 1), QDate(2200, 1, 1),
                                                QStringLiteral("Échéance de la dette")},
                          detail);
    dialogue.show();
    test::capturer(&dialogue, QStringLiteral("dialogue-echeance"));
}

TEST_F(PagesFournisseursTest, TheEntryFormChecksTheAmountBeforeAnyCall) {
    const qint64 id = bon(100000, 40000);
    auto* page =
        ouvrir(new PaiementDetteFournisseurPage(racine.fournisseurs().reglements(), dette(id), std::nullopt));
    test::laisserTourner(30);
    EXPECT_EQ(page->montant()->text(), QStringLiteral("60000.0"));
    EXPECT_EQ(page->mode()->valeur().toString(), QStringLiteral("ESPECES"));
    EXPECT_EQ(page->bouton()->text(), QStringLiteral("Enregistrer le brouillon"));
    test::capturer(page, QStringLiteral("reglement-nouveau"));
    test::verifierNomsAccessibles(page);
    struct Cas {
        const char* saisie;
        QString erreur;
    };
    for (const Cas& c :
         {Cas{"60000,5", QStringLiteral("Le paiement dépasse le reste dû.")},
          Cas{"0", QStringLiteral("Saisissez un montant positif.")},
          Cas{"abc", QStringLiteral("Saisissez un montant positif.")},
          Cas{"-5", QStringLiteral("Saisissez un montant positif.")}, Cas{" 59999,5 ", QString()}}) {
        SCOPED_TRACE(c.saisie);
        EXPECT_EQ(PaiementDetteFournisseurPage::erreurMontant(QString::fromLatin1(c.saisie), 60000),
                  c.erreur);
    }
    page->montant()->setText(QStringLiteral("60000,5"));
    page->bouton()->click();
    test::laisserTourner(100);
    EXPECT_EQ(compter("reglements_fournisseurs"), 0);
    EXPECT_FALSE(resultat.has_value());

    // Two presses: the second finds the save running.
    page->montant()->setText(QStringLiteral("25000,5"));
    page->bouton()->click();
    page->bouton()->click();
    ASSERT_TRUE(test::attendre([&] { return resultat.has_value(); }));
    EXPECT_EQ(resultat->toBool(), true);
    EXPECT_EQ(compter("reglements_fournisseurs"), 1);
    EXPECT_DOUBLE_EQ(valeur(QStringLiteral("SELECT montant FROM reglements_fournisseurs")).toDouble(),
                     25000.5);
}

TEST_F(PagesFournisseursTest, EditingADraftPrefillsItAndSavesTheEdit) {
    const qint64 id = bon(100000, 40000);
    const qint64 reglementId = racine.fournisseurs().reglements().creerBrouillonDepuisDette(
        id, QStringLiteral("CHEQUE"), QStringLiteral("Chèque de la BICEC"), QStringLiteral("CHQ-778"), 25000);
    const ReglementFournisseur r =
        racine.fournisseurs().reglements().recupererComplet(reglementId)->reglement;
    auto* page = ouvrir(new PaiementDetteFournisseurPage(racine.fournisseurs().reglements(), dette(id), r));
    test::laisserTourner(30);
    EXPECT_EQ(page->montant()->text(), QStringLiteral("25000.0"));
    EXPECT_EQ(page->mode()->valeur().toString(), QStringLiteral("CHEQUE"));
    EXPECT_EQ(page->referencePaiement()->text(), QStringLiteral("CHQ-778"));
    test::capturer(page, QStringLiteral("reglement-modifier"));
    page->montant()->setText(QStringLiteral("30000"));
    page->bouton()->click();
    ASSERT_TRUE(test::attendre([&] { return resultat.has_value(); }));
    EXPECT_EQ(compter("reglements_fournisseurs"), 1);
    EXPECT_DOUBLE_EQ(
        valeur(QStringLiteral("SELECT montant FROM reglements_fournisseurs WHERE id = ?"), {reglementId})
            .toDouble(),
        30000);
}

TEST_F(PagesFournisseursTest, TheVoucherMenuFollowsRightsAndStatus) {
    ouvrirCaisse();
    const qint64 detteId = bon(100000, 40000);
    const qint64 brouillonId = brouillon(detteId, 10000, QStringLiteral("ESPECES"));
    const qint64 valideId = brouillon(detteId, 20000, QStringLiteral("ESPECES"));
    racine.fournisseurs().reglements().validerReglementDansTransaction(valideId);
    const QStringList tout{"Partager", "Imprimer en thermique", "Modifier", "Supprimer", "Valider"};
    struct Cas {
        const char* nom;
        QStringList droits;
        qint64 reglement;
        bool apercu;
        QStringList menu;
    };
    for (const Cas& c : {Cas{"a draft, every right", kGerant, brouillonId, true, tout},
                         Cas{"a draft without the print right",
                             sans(kGerant, "reglements_fournisseurs.imprimer"),
                             brouillonId,
                             false,
                             {"Modifier", "Supprimer", "Valider"}},
                         Cas{"a draft without validation",
                             sans(kGerant, "reglements_fournisseurs.valider"),
                             brouillonId,
                             true,
                             {"Partager", "Imprimer en thermique", "Modifier", "Supprimer"}},
                         Cas{"validated", kGerant, valideId, true, {"Partager", "Imprimer en thermique"}},
                         Cas{"validated without the print right",
                             sans(kGerant, "reglements_fournisseurs.imprimer"),
                             valideId,
                             false,
                             {}}}) {
        SCOPED_TRACE(c.nom);
        connecter(c.droits);
        auto* page = ouvrirEtAttendre(new DetailReglementFournisseurPage(pages(), c.reglement));
        ASSERT_TRUE(page->reglement());
        QStringList menu;
        for (const auto& e : page->menu()->entreesActuelles())
            menu << e.texte;
        EXPECT_EQ(menu, c.menu);
        EXPECT_EQ(page->actionApercu()->isVisible(), c.apercu);
        EXPECT_EQ(page->menu()->isVisible(), !c.menu.isEmpty());
        // An entry the menu does not offer does nothing.
        page->executer(QStringLiteral("delete"));
        test::laisserTourner(50);
        EXPECT_EQ(page->confirmation() != nullptr, c.menu.contains(QStringLiteral("Supprimer")));
    }
    EXPECT_EQ(compter("reglements_fournisseurs"), 2);
}

TEST_F(PagesFournisseursTest, ValidationAsksFirstAndReloadsTheValidatedVoucher) {
    ouvrirCaisse();
    const qint64 detteId = bon(100000, 40000);
    const qint64 id = brouillon(detteId, 60000, QStringLiteral("ESPECES"));
    auto* page = ouvrirEtAttendre(new DetailReglementFournisseurPage(pages(), id));
    EXPECT_EQ(page->valeur(QStringLiteral("Caisse")), QStringLiteral("Non concernée"));
    EXPECT_EQ(page->valeur(QStringLiteral("Date validation")), QStringLiteral("Non validé"));
    test::capturer(page, QStringLiteral("reglement-detail-brouillon"));

    // Cancelled: nothing is posted.
    page->executer(QStringLiteral("validate"));
    ASSERT_TRUE(test::attendre([&] { return page->confirmation() && page->confirmation()->isVisible(); }));
    EXPECT_EQ(page->confirmation()->findChildren<QLabel*>().size() > 0, true);
    bool question = false;
    for (QLabel* l : page->confirmation()->findChildren<QLabel*>())
        question =
            question || l->text() == QStringLiteral("Valider ce règlement de 60 000 FCFA en Espèces ? Le "
                                                    "paiement sera enregistré sur la dette. La sortie de "
                                                    "caisse sera enregistrée.");
    EXPECT_TRUE(question);
    test::capturer(page, QStringLiteral("reglement-confirmation-validation"), page->confirmation());
    page->confirmation()->boutonAnnuler()->click();
    test::laisserTourner(100);
    EXPECT_EQ(
        valeur(QStringLiteral("SELECT statut FROM reglements_fournisseurs WHERE id = ?"), {id}).toString(),
        QStringLiteral("BROUILLON"));
    EXPECT_EQ(compter("paiements_dettes_fournisseurs"), 1);

    page->executer(QStringLiteral("validate"));
    ASSERT_TRUE(test::attendre([&] { return page->confirmation() && page->confirmation()->isVisible(); }));
    const int avant = page->chargementsTermines();
    page->confirmation()->boutonConfirmer()->click();
    ASSERT_TRUE(test::attendre([&] { return page->chargementsTermines() > avant; }));
    EXPECT_EQ(page->valeur(QStringLiteral("Statut")), QStringLiteral("VALIDE"));
    EXPECT_EQ(page->valeur(QStringLiteral("Validé par")), QStringLiteral("Awa Gérante"));
    EXPECT_EQ(page->valeur(QStringLiteral("Date validation")), QDate::currentDate().toString("dd/MM/yyyy"));
    EXPECT_EQ(page->valeur(QStringLiteral("Caisse")), QStringLiteral("Caisse #") + QString::number(caisseId));
    EXPECT_EQ(dette(detteId).statut, DetteFournisseur::statutSoldee);
    test::capturer(page, QStringLiteral("reglement-detail-valide"));
}

TEST_F(PagesFournisseursTest, DeletingADraftAsksFirst) {
    const qint64 detteId = bon(100000, 40000);
    const qint64 id = brouillon(detteId, 25000, QStringLiteral("CHEQUE"));
    auto* page = ouvrirEtAttendre(new DetailReglementFournisseurPage(pages(), id));
    EXPECT_EQ(page->valeur(QStringLiteral("Caisse")), QStringLiteral("Non concernée"));
    page->executer(QStringLiteral("delete"));
    ASSERT_TRUE(test::attendre([&] { return page->confirmation() && page->confirmation()->isVisible(); }));
    test::capturer(page, QStringLiteral("reglement-confirmation-suppression"), page->confirmation());
    page->confirmation()->boutonAnnuler()->click();
    test::laisserTourner(100);
    EXPECT_EQ(compter("reglements_fournisseurs"), 1);
    page->executer(QStringLiteral("delete"));
    ASSERT_TRUE(test::attendre([&] { return page->confirmation() && page->confirmation()->isVisible(); }));
    page->confirmation()->boutonConfirmer()->click();
    ASSERT_TRUE(test::attendre([&] { return resultat.has_value(); }));
    EXPECT_TRUE(resultat->toBool());
    EXPECT_EQ(compter("reglements_fournisseurs"), 0);
}

TEST_F(PagesFournisseursTest, TheVoucherListSearchesAndShowsAFailedLoad) {
    const qint64 detteId = bon(100000, 40000);
    brouillon(detteId, 25000, QStringLiteral("CHEQUE"));
    auto* page = ouvrirEtAttendre(new ReglementsFournisseursPage(pages()));
    ASSERT_EQ(page->modele()->rowCount(), 1);
    EXPECT_EQ(page->modele()->contenu(0).titre, QStringLiteral("REG-F-") +
                                                    QString::number(QDate::currentDate().year()) +
                                                    QStringLiteral("-000001"));
    test::capturer(page, QStringLiteral("reglements-liste"));
    int avant = page->chargementsTermines();
    page->recherche()->setText(QStringLiteral("introuvable"));
    ASSERT_TRUE(test::attendre([&] { return page->chargementsTermines() > avant; }));
    EXPECT_EQ(page->liste()->etat(), ModelCardListView::Etat::Vide);
    EXPECT_EQ(page->liste()->labelVide()->text(), QStringLiteral("Aucun règlement fournisseur."));

    connecter(sans(kGerant, "reglements_fournisseurs.voir"));
    avant = page->chargementsTermines();
    page->recherche()->setText(QString());
    ASSERT_TRUE(test::attendre([&] { return page->chargementsTermines() > avant; }));
    EXPECT_EQ(page->liste()->etat(), ModelCardListView::Etat::Erreur);
    EXPECT_FALSE(page->liste()->labelErreur()->text().startsWith(QStringLiteral("Bad state")));
    EXPECT_FALSE(page->liste()->labelErreur()->text().isEmpty());
    EXPECT_TRUE(page->liste()->boutonReessayer()->isVisible());
}

} // namespace
