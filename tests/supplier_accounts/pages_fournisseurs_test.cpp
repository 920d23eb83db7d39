/*
 * Drives the supplier debt, settlement and statement pages as a user would, over real services and
 * a real database, and checks both what the pages show and what the tables hold afterwards. The
 * fixture signs in a user, then validates bills to create debts, from which tests make settlement
 * drafts and open pages. Pages load asynchronously: a test notes the count of finished loads,
 * acts, then turns the event loop until the count rises. The rights of the current session decide
 * what a page offers, so a test signs in again to change them. Printing, sharing and date picking
 * go to test doubles, and a thermal print goes to a local process whose captured bytes are read
 * back.
 */
#include "app/application_services.h"
#include "app/ouvertures_pages.h"
#include "core/app_settings_service.h"
#include "core/services_core.h"
#include "printing/imprimante_configuree.h"
#include "printing/imprimante_service.h"
#include "printing/services_impression.h"
#include "purchase_documents/bon_achat_fournisseur_service.h"
#include "purchase_documents/services_documents_achat.h"
#include "purchasing/ui/fournisseurs_modele.h"
#include "purchasing/ui/fournisseurs_page.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"
#include "supplier_accounts/dette_fournisseur_service.h"
#include "supplier_accounts/reglement_fournisseur_actions_service.h"
#include "supplier_accounts/reglement_fournisseur_service.h"
#include "supplier_accounts/services_documents_fournisseurs.h"
#include "supplier_accounts/services_fournisseurs.h"
#include "supplier_accounts/ui/apercu_reglement_fournisseur_page.h"
#include "supplier_accounts/ui/detail_dette_fournisseur_page.h"
#include "supplier_accounts/ui/detail_reglement_fournisseur_page.h"
#include "supplier_accounts/ui/dettes_fournisseurs_page.h"
#include "supplier_accounts/ui/paiement_dette_fournisseur_page.h"
#include "supplier_accounts/ui/reglements_fournisseurs_page.h"
#include "supplier_accounts/ui/releve_fournisseur_page.h"
#include "supplier_accounts/ui/releves_fournisseurs_page.h"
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
#include "ui/layout/card.h"
#include "ui/layout/responsive_grid.h"
#include "ui/layout/summary_tile.h"
#include "ui/lists/filter_chips.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/module_entries.h"
#include "ui/navigator.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// The base list from which the tests derive their sessions: sans takes one code out and
// avecReleves adds the statement codes. It holds no statement right, so a session signed in with
// it alone does not see the statement button on the supplier's sheet, which the last test relies
// on.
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

// Works on its own copy, so kGerant stays whole for the next case. Removing a code that is not in
// the list changes nothing and raises no error: a misspelt code would silently give a session with
// every right, and the case would then test something else.
QStringList sans(QStringList droits, const QString& code) {
    droits.removeAll(code);
    return droits;
}

// The program's own services over a real database file, a manager signed in, a register
// open with 1 000 000, a supplier and a product; bills validated through the bill service so
// that each debt has the bill a settlement updates.
class PagesFournisseursTest : public ::testing::Test, public test::FenetreDeTest {
protected:
    // The interface language is fixed to French because the expectations compare literal French
    // texts. Messages stay up for 60 seconds so that one is still there to be read, even after a
    // wait as long as the 20 seconds allowed for a thermal print.
    PagesFournisseursTest() : racine(services.racine()) {
        MessageBar::setDisplayDurationMs(60000);
        racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
        // Takes whichever role has the lowest id, since the user row needs one. The rights under
        // test do not depend on it: they are the list handed to connecter.
        const qint64 roleId =
            db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1"))->toLongLong();
        // A real row stands behind the session, and its full name is the one the validated voucher
        // must show under "Validé par". The id it returns goes into each session that connecter
        // builds.
        utilisateurId = db().rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, "
                "nomUtilisateur, nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, "
                "actif, doitChangerMotDePasse, dateCreation) VALUES ('u-gerant', 1, 1, 'Awa Gérante', "
                "'awa', 'awa', 'h', 's', ?, 1, 0, '2025-03-01T08:00:00.000')"),
            {roleId});
        // Must follow the user's insertion, because connecter reads utilisateurId, which is still
        // 0 before it.
        connecter(kGerant);
        fournisseurId = db().rawInsert(QStringLiteral(
            "INSERT INTO fournisseurs (nom, dateCreation, entrepriseId, etablissementId) VALUES "
            "('Grossiste Central', '2025-01-02T09:00:00.000', 1, 1)"));
        // The listed purchase price of 100 plays no part in the debts: bon sets its own unit price
        // on each bill line.
        produit = db().rawInsert(QStringLiteral(
            "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, unite, "
            "entrepriseId, etablissementId) VALUES ('Riz', 'Épicerie', 100, 150, 0, 0, 'sac', 1, 1)"));
    }
    // Runs before the members are destroyed, so the pages close while the services they use still
    // exist, and the session is emptied after they are gone. The date responder is cleared first
    // because it is static and outlives the test: the due date test installs one that captures its
    // local variables by reference, and these are dead by now.
    ~PagesFournisseursTest() override {
        DialogueDate::setRepondeurTest({});
        fermer();
        racine.securite().session().setValue(std::nullopt);
    }

    // Replaces the whole session, so it can also take a right away from a page that is already
    // open, as the failed load tests do. Sign in before creating a page whose first state depends
    // on the rights.
    void connecter(const QStringList& droits) {
        AuthResult r = test::sessionDeTest(1, {1}, droits, utilisateurId);
        r.utilisateur.nomComplet = QStringLiteral("Awa Gérante");
        racine.securite().session().setValue(r);
        // Lets whatever was queued by the session change run before the test goes on, so that the
        // next step does not start with reactions still pending.
        QCoreApplication::processEvents();
    }
    // Not done by the constructor: the tests that validate a cash settlement call it first, and
    // those that work with cheques do without a register. Until it runs, caisseId is 0. The
    // validation test compares this id with the "Caisse #" shown on the voucher.
    void ouvrirCaisse() {
        caisseId = db().rawInsert(QStringLiteral(
            "INSERT INTO caisses (dateOuverture, fondInitial, fondTheorique, statut, entrepriseId, "
            "etablissementId) VALUES ('2025-03-01T08:00:00.000', 1000000, 1000000, 'ouverte', 1, 1)"));
    }
    DatabaseConnection& db() { return *racine.database().database(); }
    ServicesPagesFournisseurs pages() { return servicesPagesFournisseurs(racine.pages()); }
    // Reads one value straight from the database, past the pages and their models. The query must
    // return a row, because the optional result is dereferenced without a test; a COUNT or a
    // lookup of an id just created meets this.
    QVariant valeur(const QString& sql, const QVariantList& args = {}) { return *db().scalar(sql, args); }

    // A validated bill of `total` with `paye` paid at once; its debt's id.
    qint64 bon(double total, double paye) {
        // Goes through draft then validation, as validation is what creates the debt. One line of
        // quantity 1 at a unit price of total makes the bill worth exactly total: bon(100000,
        // 40000) leaves a debt with 60 000 still owed. Keep paye below total, since a bill paid in
        // full has no debt whose id could be returned.
        BonAchatFournisseur entete;
        entete.fournisseurId = fournisseurId;
        BonAchatFournisseurLigne l;
        l.produitId = produit;
        l.produitNomHistorique = QStringLiteral("Riz");
        l.quantite = 1;
        l.prixAchatUnitaire = total;
        BonAchatFournisseurService& bons = racine.documentsAchat().bons();
        const qint64 id = bons.enregistrerBrouillon(entete, std::nullopt, {l});
        // The part paid at once goes by cheque, so a bill can be validated with a payment even in
        // tests that open no register.
        bons.validerBonAchatDansTransaction(id, QStringLiteral("CHEQUE"), paye);
        return valeur(QStringLiteral("SELECT detteFournisseurId FROM bons_achat_fournisseurs WHERE id = ?"),
                      {id})
            .toLongLong();
    }
    // Reads the row again at each call, so the result shows what a page or a service has just
    // written. A value kept from an earlier call does not follow later changes. The id must exist,
    // as the row is dereferenced unchecked.
    DetteFournisseur dette(qint64 id) {
        return DetteFournisseur::fromMap(
            *db().firstRow(QStringLiteral("SELECT * FROM dettes_fournisseurs WHERE id = ?"), {id}));
    }
    // Creates the settlement through the service and leaves it a draft: the debt keeps its
    // remaining amount until validerReglementDansTransaction runs. The two empty strings are the
    // optional payment details, which the editing test fills in by calling the service itself.
    qint64 brouillon(qint64 detteId, double montant, const QString& mode) {
        return racine.fournisseurs().reglements().creerBrouillonDepuisDette(detteId, mode, QString(),
                                                                            QString(), montant);
    }
    // The table name is pasted into the SQL because SQLite can bind values but not identifiers.
    // Callers pass fixed names from the tests.
    int compter(const char* table) {
        return valeur(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(table))).toInt();
    }
    // Waits for the first load to finish, then gives the page 30 ms more for the events that
    // follow it, such as layout. It works for page types that count their loads in
    // chargementsTermines; the payment form is opened with plain ouvrir. A load that does not
    // finish in time is recorded as a failure, but the page is still returned and the test goes
    // on.
    template <typename P> P* ouvrirEtAttendre(P* page) {
        ouvrir(page);
        EXPECT_TRUE(test::attendre([&] { return page->chargementsTermines() > 0; }));
        test::laisserTourner(30);
        return page;
    }

    // Must stay declared before racine: members are initialised in declaration order, and racine
    // is a reference obtained from services.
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
    // Traced through the totals, the initial amounts add up to 100 000 + 50 000 + 30 000 + 20 000
    // = 200 000. The amounts paid give 40 000 + 0 + 10 000 + 20 000 = 70 000, where the last
    // figure is the one set by SQL below and not the 5 000 paid with the bill.
    const qint64 partielle = bon(100000, 40000);
    const qint64 ouverte = bon(50000, 0);
    const qint64 annulee = bon(30000, 10000);
    const qint64 soldee = bon(20000, 5000);
    // Changes the status alone, so the row keeps the 20 000 left from 30 000 − 10 000. The
    // expected remainder of 110 000 therefore shows that the total goes by status and does not
    // simply add up the column.
    db().execute(QStringLiteral("UPDATE dettes_fournisseurs SET statut = 'ANNULEE' WHERE id = ?"), {annulee});
    db().execute(QStringLiteral("UPDATE dettes_fournisseurs SET statut = 'SOLDEE', montantPaye = 20000, "
                                "resteDu = 0 WHERE id = ?"),
                 {soldee});
    const QDateTime hier = QDateTime(QDate::currentDate().addDays(-1), QTime(0, 0));
    // Makes the open debt overdue at the next load. This is why the "open" case below expects no
    // debt and the "overdue" case expects this one, while the partly paid debt, given no due date
    // here, stays partial.
    db().execute(QStringLiteral("UPDATE dettes_fournisseurs SET dateEcheance = ? WHERE id = ?"),
                 {hier.toString(Qt::ISODateWithMs), ouverte});

    auto* page = ouvrirEtAttendre(new DettesFournisseursPage(pages()));
    test::capturer(page, QStringLiteral("dettes-toutes"));
    ASSERT_EQ(page->donnees().dettes.size(), 4);
    // The overdue rule ran before the list was read.
    EXPECT_EQ(dette(ouverte).statut, DetteFournisseur::statutEnRetard);
    // Reads the texts on the three tiles, not the computed figures, so comparing with avant also
    // catches a tile that is redrawn with another amount after a filter or a search.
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

    // One filter and one search text applied together, with the debts that must remain. An empty
    // list of ids also means that the list must show its empty state.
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
        // Nothing is waited for between these two calls and the reading of the rows, so filter and
        // search must take effect at once on the debts already loaded. The settlement list works
        // otherwise: there a search starts a new load.
        page->recherche()->setText(c.recherche);
        page->choisirFiltre(c.filtre);
        QList<qint64> ids;
        for (int i = 0; i < page->modele()->rowCount(); ++i)
            ids << *page->modele()->dette(i).id;
        // Both sides are sorted because the case is about which debts remain, not about their
        // order on the page.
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
    // Reads the text left by the last case of the loop, which matches nothing. A case added after
    // it that finds debts would change what this line checks.
    EXPECT_EQ(page->liste()->labelVide()->text(), QStringLiteral("Aucune dette ne correspond aux critères."));
}

TEST_F(PagesFournisseursTest, PayButtonsFollowTheRightAndTheDebtStatus) {
    const qint64 partielle = bon(100000, 40000);
    const qint64 soldee = bon(20000, 5000);
    // A bill cannot produce a settled debt directly, so the status, the paid amount and the
    // remainder are set together to keep the row consistent: 20 000 paid and 0 owed.
    db().execute(QStringLiteral("UPDATE dettes_fournisseurs SET statut = 'SOLDEE', montantPaye = 20000, "
                                "resteDu = 0 WHERE id = ?"),
                 {soldee});
    struct Cas {
        const char* nom;
        QStringList droits;
        qint64 dette;
        bool bouton;
    };
    // The two refusals are separated: the second case has an owed debt but not the right, the
    // third has the right but nothing left to pay. Each must hide the action on the list and the
    // button on the detail page alike.
    for (const Cas& c :
         {Cas{"may pay an owed debt", kGerant, partielle, true},
          Cas{"without the pay right", sans(kGerant, "dettes_fournisseurs.payer"), partielle, false},
          Cas{"a settled debt", kGerant, soldee, false}}) {
        SCOPED_TRACE(c.nom);
        connecter(c.droits);
        auto* liste = ouvrirEtAttendre(new DettesFournisseursPage(pages()));
        // The row is searched by debt id because the order of the list is not assumed. If the debt
        // is missing, ligne stays -1 and the assertion stops the test before an invalid row is
        // asked for.
        int ligne = -1;
        for (int i = 0; i < liste->modele()->rowCount(); ++i)
            if (liste->modele()->dette(i).id == c.dette)
                ligne = i;
        ASSERT_GE(ligne, 0);
        EXPECT_EQ(!liste->modele()->contenu(ligne).actions.isEmpty(), c.bouton);
        auto* detail = ouvrirEtAttendre(new DetailDetteFournisseurPage(pages(), dette(c.dette)));
        EXPECT_EQ(detail->boutonPayer()->isVisible(), c.bouton);
        // The due date follows its own right. All three sessions hold it, so the action must stay
        // visible both without the pay right and on a settled debt.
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
    // The fourth identity label, counted from 0, is the due date. It is read here while empty and
    // again after the picker has saved a day.
    EXPECT_EQ(detail->findChild<QLabel*>(QStringLiteral("supplier-debt-identity-3"))->text(),
              QStringLiteral("Non renseignée"));
    test::capturer(detail, QStringLiteral("dette-detail"));
    std::optional<DialogueDate::Demande> demande;
    const QDate hier = QDate::currentDate().addDays(-1);
    // Answers in place of the dialogue, so the click does not wait for a user, and keeps the
    // request so that its bounds, title and starting day can be checked afterwards.
    DialogueDate::setRepondeurTest([&](const DialogueDate::Demande& d) -> std::optional<QDate> {
        demande = d;
        return hier;
    });
    // Taken before the click, so that the wait ends on the reload that follows the save and not on
    // the page's first load.
    const int avant = detail->chargementsTermines();
    detail->actionEcheance()->click();
    ASSERT_TRUE(test::attendre([&] { return detail->chargementsTermines() > avant; }));
    ASSERT_TRUE(demande);
    // A debt without a due date opens the picker on today.
    EXPECT_EQ(demande->initiale, QDate::currentDate());
    EXPECT_EQ(demande->min, QDate(2000, 1, 1));
    EXPECT_EQ(demande->max, QDate(2200, 1, 1));
    EXPECT_EQ(demande->aide, QStringLiteral("Échéance de la dette"));
    // The first 19 characters are the date and time to the second, as in 2025-03-01T00:00:00.
    // Cutting there drops the milliseconds that the stored form may carry, and the comparison
    // shows that the chosen day is stored as its start.
    EXPECT_EQ(valeur(QStringLiteral("SELECT dateEcheance FROM dettes_fournisseurs WHERE id = ?"), {id})
                  .toString()
                  .left(19),
              hier.startOfDay().toString(Qt::ISODate));
    EXPECT_EQ(detail->findChild<QLabel*>(QStringLiteral("supplier-debt-identity-3"))->text(),
              hier.toString(QStringLiteral("dd/MM/yyyy")));

    // Cancelled: nothing is saved.
    DialogueDate::setRepondeurTest([](const DialogueDate::Demande&) { return std::optional<QDate>(); });
    // The modification stamp is the witness here: comparing the due date alone would miss a save
    // that wrote the same day again.
    const QString avantAnnulation =
        valeur(QStringLiteral("SELECT updatedAt FROM dettes_fournisseurs WHERE id = ?"), {id}).toString();
    detail->actionEcheance()->click();
    // When nothing is expected to happen there is no condition to wait for, so the event loop runs
    // for a fixed time to give an unwanted save the chance to show itself. The other cancelled
    // steps in these tests do the same.
    test::laisserTourner(100);
    EXPECT_EQ(
        valeur(QStringLiteral("SELECT updatedAt FROM dettes_fournisseurs WHERE id = ?"), {id}).toString(),
        avantAnnulation);

    // A new list is opened so that its first load applies the overdue rule to the date just saved.
    auto* liste = ouvrirEtAttendre(new DettesFournisseursPage(pages()));
    liste->choisirFiltre(FiltreDette::enRetard);
    ASSERT_EQ(liste->modele()->rowCount(), 1);
    EXPECT_EQ(liste->modele()->dette(0).statut, DetteFournisseur::statutEnRetard);

    // Built and shown directly for the capture, so the test responder plays no part.
    DialogueDate dialogue(DialogueDate::Demande{hier, QDate(2000, 1, 1), QDate(2200, 1, 1),
                                                QStringLiteral("Échéance de la dette")},
                          detail);
    dialogue.show();
    test::capturer(&dialogue, QStringLiteral("dialogue-echeance"));
}

TEST_F(PagesFournisseursTest, TheEntryFormChecksTheAmountBeforeAnyCall) {
    const qint64 id = bon(100000, 40000);
    // The last argument decides between the two uses of the form: nullopt creates a draft with the
    // remaining amount proposed, here 100 000 − 40 000 = 60 000, while an existing settlement is
    // edited.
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
    // The remainder passed to the check is 60 000. "60000,5" reads as 60 000.5 with the comma as
    // decimal sign and exceeds it; " 59999,5 " is accepted once its spaces are ignored, and an
    // empty string means no error. Text that is not a number gets the same message as zero or a
    // negative amount.
    for (const Cas& c :
         {Cas{"60000,5", QStringLiteral("Le paiement dépasse le reste dû.")},
          Cas{"0", QStringLiteral("Saisissez un montant positif.")},
          Cas{"abc", QStringLiteral("Saisissez un montant positif.")},
          Cas{"-5", QStringLiteral("Saisissez un montant positif.")}, Cas{" 59999,5 ", QString()}}) {
        SCOPED_TRACE(c.saisie);
        EXPECT_EQ(PaiementDetteFournisseurPage::erreurMontant(QString::fromLatin1(c.saisie), 60000),
                  c.erreur);
    }
    // The same refusal through the form itself: no row is written and the page gives no result.
    page->montant()->setText(QStringLiteral("60000,5"));
    page->bouton()->click();
    test::laisserTourner(100);
    EXPECT_EQ(compter("reglements_fournisseurs"), 0);
    EXPECT_FALSE(resultat.has_value());

    // Two presses: the second finds the save running.
    page->montant()->setText(QStringLiteral("25000,5"));
    // Both clicks happen before the event loop turns again, so the second arrives before the test
    // has let the first one finish. A single row in the table shows that it created no second
    // draft.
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
    // Calls the service directly because brouillon leaves the payment details empty, and this test
    // needs a reference to find again in the form.
    const qint64 reglementId = racine.fournisseurs().reglements().creerBrouillonDepuisDette(
        id, QStringLiteral("CHEQUE"), QStringLiteral("Chèque de la BICEC"), QStringLiteral("CHQ-778"), 25000);
    const ReglementFournisseur r =
        racine.fournisseurs().reglements().recupererComplet(reglementId)->reglement;
    // Passing the settlement makes the form start from the draft: it proposes 25 000, not the 60
    // 000 still owed on the debt.
    auto* page = ouvrir(new PaiementDetteFournisseurPage(racine.fournisseurs().reglements(), dette(id), r));
    test::laisserTourner(30);
    EXPECT_EQ(page->montant()->text(), QStringLiteral("25000.0"));
    EXPECT_EQ(page->mode()->valeur().toString(), QStringLiteral("CHEQUE"));
    EXPECT_EQ(page->referencePaiement()->text(), QStringLiteral("CHQ-778"));
    test::capturer(page, QStringLiteral("reglement-modifier"));
    page->montant()->setText(QStringLiteral("30000"));
    page->bouton()->click();
    ASSERT_TRUE(test::attendre([&] { return resultat.has_value(); }));
    // Still one row, so the save changed the draft in place. The next query reads that same id to
    // confirm the new amount.
    EXPECT_EQ(compter("reglements_fournisseurs"), 1);
    EXPECT_DOUBLE_EQ(
        valeur(QStringLiteral("SELECT montant FROM reglements_fournisseurs WHERE id = ?"), {reglementId})
            .toDouble(),
        30000);
}

TEST_F(PagesFournisseursTest, TheVoucherMenuFollowsRightsAndStatus) {
    // Needed before the validation of the cash settlement below, whose payment leaves an open
    // register.
    ouvrirCaisse();
    const qint64 detteId = bon(100000, 40000);
    const qint64 brouillonId = brouillon(detteId, 10000, QStringLiteral("ESPECES"));
    const qint64 valideId = brouillon(detteId, 20000, QStringLiteral("ESPECES"));
    // Validates one of the two settlements, so the same debt offers a draft and a validated
    // voucher. Together they ask for 30 000 of the 60 000 owed, so the amounts do not get in the
    // way.
    racine.fournisseurs().reglements().validerReglementDansTransaction(valideId);
    const QStringList tout{"Partager", "Imprimer en thermique", "Modifier", "Supprimer", "Valider"};
    struct Cas {
        const char* nom;
        QStringList droits;
        qint64 reglement;
        bool apercu;
        QStringList menu;
    };
    // Sharing, thermal printing and the preview go together with the print right. Editing,
    // deleting and validating need a draft, and validating also needs its own right. A validated
    // voucher without the print right is left with nothing, and the menu button itself must then
    // disappear.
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
        // The texts are compared as a list, so their order in the menu counts as well as their
        // presence.
        QStringList menu;
        for (const auto& e : page->menu()->entreesActuelles())
            menu << e.texte;
        EXPECT_EQ(menu, c.menu);
        EXPECT_EQ(page->actionApercu()->isVisible(), c.apercu);
        EXPECT_EQ(page->menu()->isVisible(), !c.menu.isEmpty());
        // An entry the menu does not offer does nothing.
        page->executer(QStringLiteral("delete"));
        test::laisserTourner(50);
        // Calls the command by name, past the menu, so the page's own check is what is tested.
        // Where deletion is offered a confirmation appears and is left unanswered, which is why
        // both settlements are still there at the end.
        EXPECT_EQ(page->confirmation() != nullptr, c.menu.contains(QStringLiteral("Supprimer")));
    }
    EXPECT_EQ(compter("reglements_fournisseurs"), 2);
}

TEST_F(PagesFournisseursTest, ValidationAsksFirstAndReloadsTheValidatedVoucher) {
    ouvrirCaisse();
    const qint64 detteId = bon(100000, 40000);
    // Asks for the whole remainder, 100 000 − 40 000, so that validation must also turn the debt
    // to settled, as checked at the end.
    const qint64 id = brouillon(detteId, 60000, QStringLiteral("ESPECES"));
    auto* page = ouvrirEtAttendre(new DetailReglementFournisseurPage(pages(), id));
    // A cash draft has no register yet; the number appears once validation has posted the payment.
    EXPECT_EQ(page->valeur(QStringLiteral("Caisse")), QStringLiteral("Non concernée"));
    EXPECT_EQ(page->valeur(QStringLiteral("Date validation")), QStringLiteral("Non validé"));
    test::capturer(page, QStringLiteral("reglement-detail-brouillon"));

    // Cancelled: nothing is posted.
    page->executer(QStringLiteral("validate"));
    ASSERT_TRUE(test::attendre([&] { return page->confirmation() && page->confirmation()->isVisible(); }));
    EXPECT_EQ(page->confirmation()->findChildren<QLabel*>().size() > 0, true);
    bool question = false;
    // The question is looked for among all the labels, as its place in the dialogue does not
    // matter. The wording on the register belongs to a cash settlement.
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
    // The one payment is the 40 000 paid with the bill, recorded on the debt at validation. A
    // second row would mean that the cancelled question had posted the settlement.
    EXPECT_EQ(compter("paiements_dettes_fournisseurs"), 1);

    page->executer(QStringLiteral("validate"));
    ASSERT_TRUE(test::attendre([&] { return page->confirmation() && page->confirmation()->isVisible(); }));
    // Noted after the dialogue is visible and before it is confirmed, so the wait below ends on
    // the reload caused by the validation, when the page shows the new status.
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
    // A cheque draft, so the test needs no open register.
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
    // Deletion closes the page with the result true, whereas cancelling left the page open and the
    // row in place. The wait is therefore on the result, not on a reload.
    ASSERT_TRUE(test::attendre([&] { return resultat.has_value(); }));
    EXPECT_TRUE(resultat->toBool());
    EXPECT_EQ(compter("reglements_fournisseurs"), 0);
}

TEST_F(PagesFournisseursTest, TheVoucherListSearchesAndShowsAFailedLoad) {
    const qint64 detteId = bon(100000, 40000);
    brouillon(detteId, 25000, QStringLiteral("CHEQUE"));
    auto* page = ouvrirEtAttendre(new ReglementsFournisseursPage(pages()));
    ASSERT_EQ(page->modele()->rowCount(), 1);
    // The number starts at 000001 in a fresh database and carries the current year, so the
    // expected title is built from today's date.
    EXPECT_EQ(page->modele()->contenu(0).titre, QStringLiteral("REG-F-") +
                                                    QString::number(QDate::currentDate().year()) +
                                                    QStringLiteral("-000001"));
    test::capturer(page, QStringLiteral("reglements-liste"));
    // This search goes through a new load, so the count is noted before the text changes and the
    // list is read after it rises.
    int avant = page->chargementsTermines();
    page->recherche()->setText(QStringLiteral("introuvable"));
    ASSERT_TRUE(test::attendre([&] { return page->chargementsTermines() > avant; }));
    EXPECT_EQ(page->liste()->etat(), ModelCardListView::Etat::Vide);
    EXPECT_EQ(page->liste()->labelVide()->text(), QStringLiteral("Aucun règlement fournisseur."));

    // The right is withdrawn while the page is open. Clearing the search then starts the load that
    // must be refused.
    connecter(sans(kGerant, "reglements_fournisseurs.voir"));
    avant = page->chargementsTermines();
    page->recherche()->setText(QString());
    ASSERT_TRUE(test::attendre([&] { return page->chargementsTermines() > avant; }));
    EXPECT_EQ(page->liste()->etat(), ModelCardListView::Etat::Erreur);
    // The message is meant for the user: neither empty nor starting with the technical prefix of
    // an exception. Unlike the statement page, which hides its retry button when a right is
    // missing, this list must offer one.
    EXPECT_FALSE(page->liste()->labelErreur()->text().startsWith(QStringLiteral("Bad state")));
    EXPECT_FALSE(page->liste()->labelErreur()->text().isEmpty());
    EXPECT_TRUE(page->liste()->boutonReessayer()->isVisible());
}

// The statement's six rights, with its print and export, and the printers' set-up.
QStringList avecReleves(QStringList droits) {
    // Adds to a copy, and sans can then take one code out again, as in sans(avecReleves(kGerant),
    // code). Tests that create an ImprimanteFactice sign in with this list beforehand, because its
    // constructor saves a printer through the program's own service.
    for (const char* code :
         {"releves_fournisseurs.voir", "releves_fournisseurs.voir_soldes", "releves_fournisseurs.imprimer",
          "releves_fournisseurs.exporter", "impression.configurer", "parametres.modifier"})
        droits << QString::fromLatin1(code);
    return droits;
}

// The fake network printer of tools, serving 127.0.0.1 on a free port as the default
// 58 mm printer; what it received is read back from its capture file.
class ImprimanteFactice {
public:
    // Starts the process with its port and capture path, then registers a printer that points to
    // it. Creating the object therefore also changes the program's settings: from here on there is
    // a default printer, so checks of the message about a missing one must come earlier in the
    // test. ZELVAN_IMPRIMANTE_FACTICE must be supplied by the build as a string literal holding
    // the program's path.
    explicit ImprimanteFactice(ApplicationServices& racine) {
        capture = dossier.filePath(QStringLiteral("capture.bin"));
        processus.start(QStringLiteral(ZELVAN_IMPRIMANTE_FACTICE), {QString::number(port), capture});
        // The first output of the process is taken as the sign that it is ready. Without this
        // wait, a print could be sent before the port is open.
        EXPECT_TRUE(processus.waitForReadyRead(10000)) << processus.readAllStandardError().toStdString();
        ImprimanteConfiguree p;
        p.id = QStringLiteral("printer-1");
        p.nom = QStringLiteral("Comptoir");
        p.typeConnexion = TypeConnexionImprimante::reseau;
        p.adresseIp = QStringLiteral("127.0.0.1");
        p.port = port;
        // The width of 58 mm is what the tests check as 32 columns, and the drawer option below is
        // what puts the pulse into the receipt.
        p.largeurPapierMm = 58;
        p.couperPapier = true;
        p.ouvrirTiroirCaisse = true;
        p.estImprimanteParDefaut = true;
        racine.impression().imprimantes().enregistrerImprimante(p);
    }
    // Waits for the process to end after killing it, so that it no longer holds the capture file
    // when the temporary directory is removed.
    ~ImprimanteFactice() {
        processus.kill();
        processus.waitForFinished(5000);
    }
    // Reads the whole file anew at each call and returns an empty array while it cannot be opened.
    // Tests can therefore call it in a wait loop before anything has been printed.
    QByteArray lue() const {
        QFile f(capture);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Declared first and so destroyed last, after the process that writes into it.
    QTemporaryDir dossier;
    QString capture;
    // Chosen by the member initialiser, before the constructor's body passes it both to the
    // process and to the registered printer.
    quint16 port = test::portLibre();
    QProcess processus;
};

// The validated voucher's receipt from its page: the preview prints the bytes through the
// system printing, the share hands "<reference>.pdf", and the thermal print reaches the
// network printer with the cash drawer's pulse.
TEST_F(PagesFournisseursTest, TheValidatedVoucherIsPreviewedSharedAndPrintedFromItsPage) {
    connecter(avecReleves(kGerant));
    ouvrirCaisse();
    const qint64 detteId = bon(100000, 40000);
    const qint64 id = brouillon(detteId, 60000, QStringLiteral("ESPECES"));
    racine.fournisseurs().reglements().validerReglementDansTransaction(id);
    const QString reference =
        valeur(QStringLiteral("SELECT reference FROM reglements_fournisseurs WHERE id = ?"), {id}).toString();
    auto* page = ouvrirEtAttendre(new DetailReglementFournisseurPage(pages(), id));
    ASSERT_TRUE(page->reglement());

    // The lambda below both waits and captures: it stores the current page once that page is the
    // preview, and a null pointer until then.
    page->actionApercu()->click();
    ApercuReglementFournisseurPage* apercu = nullptr;
    ASSERT_TRUE(
        test::attendre([&] { return (apercu = qobject_cast<ApercuReglementFournisseurPage*>(courante())); }));
    apercu->actionImprimer()->click();
    // Read straight after the click with no wait, so the job must have been handed over by then.
    ASSERT_EQ(services.imprimanteDocuments().travaux.size(), 1);
    EXPECT_EQ(services.imprimanteDocuments().travaux.at(0).nom, reference + QStringLiteral(".pdf"));
    // A PDF file begins with these four characters, so the job holds a real document and not just
    // a name.
    EXPECT_TRUE(services.imprimanteDocuments().travaux.at(0).pdf.startsWith("%PDF"));
    apercu->terminer();
    test::laisserTourner(30);

    // The wait that follows needs both the document and the end of the page's work, so the next
    // command starts on an idle page.
    page->executer(QStringLiteral("share"));
    ASSERT_TRUE(
        test::attendre([&] { return !page->occupe() && services.partageDocuments().documents.size() == 1; }));
    EXPECT_EQ(services.partageDocuments().documents.at(0).nomFichier, reference + QStringLiteral(".pdf"));
    EXPECT_EQ(services.partageDocuments().documents.at(0).mime, QStringLiteral("application/pdf"));

    // Without a default printer the page says so and sends nothing.
    page->executer(QStringLiteral("thermal"));
    ASSERT_TRUE(test::attendre([&] { return !page->occupe() && !barre().isEmpty(); }));
    EXPECT_EQ(barre(), ReglementFournisseurActionsService::messageAucuneImprimante());

    // Created only now, because a default printer registered earlier would have kept the previous
    // message from appearing.
    ImprimanteFactice imprimante(racine);
    // Bytes arrive over time, so the wait asks for the amount and for ESC p, the drawer pulse. In
    // "\x1bp" the escape ends before the p, which is not a hexadecimal digit; a letter from a to f
    // there would be read as part of the number.
    page->executer(QStringLiteral("thermal"));
    ASSERT_TRUE(test::attendre(
        [&] { return imprimante.lue().contains("60000,00") && imprimante.lue().contains("\x1bp"); }, 20000))
        << barre().toStdString();
    const QByteArray octets = imprimante.lue();
    // ESC @ resets an ESC/POS printer, so the ticket must start with it and not inherit the state
    // of an earlier one. The 32 dashes checked next are a separator across the 58 mm paper.
    EXPECT_TRUE(octets.startsWith("\x1b@"));
    EXPECT_TRUE(octets.contains(QByteArray(32, '-')));
    EXPECT_TRUE(octets.contains(reference.toLatin1()));
    EXPECT_TRUE(octets.contains("60000,00"));
}

TEST(PeriodesReleveTest, EachPresetCoversWholeCalendarDays) {
    struct Cas {
        const char* nom;
        QDateTime maintenant;
        PeriodeReleve periode;
        std::optional<QDate> debut;
        std::optional<QDate> fin;
    };
    // Matters to the custom period alone. Its February dates lie far from the other cases, so a
    // preset that returned them by mistake would show.
    const DatesReleve courantes{QDate(2025, 2, 3), QDate(2025, 2, 9)};
    // The moment is an argument, so the cases do not depend on the day they run. A week starts on
    // Monday and ends on the given day, not on the next Sunday: Wednesday 31 December 2025 gives
    // 29 to 31 December, and Sunday 15 June gives 9 to 15 June. The cases just after midnight
    // around 30 March check that days are counted on the calendar and not as blocks of 24 hours.
    for (const Cas& c : {
             Cas{"today", QDateTime(QDate(2025, 6, 15), QTime(18, 30)), PeriodeReleve::aujourdHui,
                 QDate(2025, 6, 15), QDate(2025, 6, 15)},
             Cas{"week on a Sunday goes back six days", QDateTime(QDate(2025, 6, 15), QTime(23, 59)),
                 PeriodeReleve::semaine, QDate(2025, 6, 9), QDate(2025, 6, 15)},
             Cas{"week on a Monday starts that day", QDateTime(QDate(2025, 6, 16), QTime(0, 5)),
                 PeriodeReleve::semaine, QDate(2025, 6, 16), QDate(2025, 6, 16)},
             Cas{"week on 31 March, past the change of clock", QDateTime(QDate(2025, 3, 31), QTime(0, 30)),
                 PeriodeReleve::semaine, QDate(2025, 3, 31), QDate(2025, 3, 31)},
             Cas{"week on the Sunday of the change of clock", QDateTime(QDate(2025, 3, 30), QTime(0, 30)),
                 PeriodeReleve::semaine, QDate(2025, 3, 24), QDate(2025, 3, 30)},
             Cas{"month on 31 December", QDateTime(QDate(2025, 12, 31), QTime(12, 0)), PeriodeReleve::mois,
                 QDate(2025, 12, 1), QDate(2025, 12, 31)},
             Cas{"year on 31 December", QDateTime(QDate(2025, 12, 31), QTime(12, 0)), PeriodeReleve::annee,
                 QDate(2025, 1, 1), QDate(2025, 12, 31)},
             Cas{"week across the new year", QDateTime(QDate(2025, 12, 31), QTime(12, 0)),
                 PeriodeReleve::semaine, QDate(2025, 12, 29), QDate(2025, 12, 31)},
             Cas{"custom keeps the chosen range", QDateTime(QDate(2025, 12, 31), QTime(12, 0)),
                 PeriodeReleve::personnalisee, courantes.debut, courantes.fin},
             Cas{"all sends no date", QDateTime(QDate(2025, 12, 31), QTime(12, 0)), PeriodeReleve::toutes,
                 std::nullopt, std::nullopt},
         }) {
        SCOPED_TRACE(c.nom);
        const DatesReleve d = datesPeriodeReleve(c.periode, c.maintenant, courantes);
        EXPECT_EQ(d.debut, c.debut);
        EXPECT_EQ(d.fin, c.fin);
    }
}

// A bill of 100 000 with 40 000 paid at validation, then a validated cheque of 25 000: the
// statement page on "Tout" shows the three operations with their running balance, the open
// debt, the totals that no filter changes, and opens the lines' documents.
TEST_F(PagesFournisseursTest, TheStatementPageShowsTheAccountAndOpensItsLines) {
    connecter(avecReleves(kGerant));
    const qint64 detteId = bon(100000, 40000);
    // Kept to check later that the initial payment opens this very bill.
    const qint64 bonId =
        valeur(QStringLiteral("SELECT id FROM bons_achat_fournisseurs WHERE detteFournisseurId = ?"),
               {detteId})
            .toLongLong();
    const qint64 reglementId = brouillon(detteId, 25000, QStringLiteral("CHEQUE"));
    racine.fournisseurs().reglements().validerReglementDansTransaction(reglementId);
    QList<qint64> bonsOuverts;
    OuverturesReleves o = ouverturesReleves(racine.pages());
    // Replaces the bill page by a recorder that calls ferme at once, as if the user had opened the
    // bill and closed it again. The other openings keep their real behaviour, so the voucher still
    // opens its own page.
    o.ouvrirBonAchat = [&](QWidget*, qint64 id, std::function<void()> ferme) {
        bonsOuverts << id;
        ferme();
    };
    // The tables are listed from the schema, so one added later is covered without changing the
    // test. Counting rows shows insertions and deletions, not a change inside an existing row.
    QStringList tables;
    for (const auto& l : db().rawQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        tables << l.value(QStringLiteral("name")).toString();
    const auto comptes = [&] {
        QList<int> n;
        for (const QString& t : tables)
            n << valeur(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(t)).toInt();
        return n;
    };
    // Taken once the bill and the cheque exist and before the page opens, so any difference at the
    // end comes from using the pages.
    const QList<int> avant = comptes();

    auto* page = ouvrirEtAttendre(new ReleveFournisseurPage(servicesPagesReleves(racine.pages(), o),
                                                            fournisseurId, racine.pages().horloge));
    // The first screen is the current month up to today, every line.
    EXPECT_EQ(page->periode(), PeriodeReleve::mois);
    // The month runs from its first day to today, not to its last day.
    EXPECT_EQ(page->datesDemandees().debut,
              QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1));
    EXPECT_EQ(page->datesDemandees().fin, QDate::currentDate());
    EXPECT_EQ(page->filtre(), FiltreTypeReleveFournisseur::toutes);
    test::verifierNomsAccessibles(page);

    int termines = page->chargementsTermines();
    // Chips are found by the number of the period in its enumeration, so the two orders must
    // agree. The same holds for the line filters further down.
    page->periodes()->chip(static_cast<int>(PeriodeReleve::toutes))->click();
    ASSERT_TRUE(test::attendre([&] { return page->chargementsTermines() > termines; }));
    EXPECT_FALSE(page->datesDemandees().debut);
    EXPECT_FALSE(page->datesDemandees().fin);
    ASSERT_TRUE(page->releve());
    EXPECT_EQ(page->titreFournisseur()->text(), QStringLiteral("Grossiste Central"));
    struct Ligne {
        QString type;
        double debit;
        double credit;
        double solde;
    };
    // Each balance is the previous one plus the debit minus the credit: 0 + 100 000, then − 40 000
    // = 60 000, then − 25 000 = 35 000.
    const QList<Ligne> attendues{{LigneReleveFournisseur::typeAchat, 100000, 0, 100000},
                                 {LigneReleveFournisseur::typePaiementInitial, 0, 40000, 60000},
                                 {LigneReleveFournisseur::typeReglement, 0, 25000, 35000}};
    ASSERT_EQ(page->releve()->lignes.size(), attendues.size());
    for (int i = 0; i < attendues.size(); ++i) {
        SCOPED_TRACE(i);
        const LigneReleveFournisseur* l = page->modele()->operation(i);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->type, attendues.at(i).type);
        EXPECT_DOUBLE_EQ(l->debit, attendues.at(i).debit);
        EXPECT_DOUBLE_EQ(l->credit, attendues.at(i).credit);
        EXPECT_DOUBLE_EQ(l->solde, attendues.at(i).solde);
    }
    EXPECT_EQ(page->modele()->contenu(2).badge->texte, QStringLiteral("35000.00 FCFA"));
    EXPECT_EQ(page->modele()->contenu(2).lignes.at(1).segments.at(0).texte,
              QStringLiteral("Débit 0.00 FCFA · Crédit 25000.00 FCFA"));
    // The model puts everything in one list: the three operations in rows 0 to 2, the heading of
    // the open debts in row 3 and the debts from row 4. These row numbers shift if the number of
    // operations changes.
    EXPECT_EQ(page->modele()->genre(3), ReleveFournisseurModele::Genre::enteteDettes);
    ASSERT_NE(page->modele()->dette(4), nullptr);
    EXPECT_EQ(page->modele()->contenu(4).lignes.at(0).segments.at(0).texte,
              QStringLiteral("Restant : 35000.00 FCFA"));
    EXPECT_EQ(page->modele()->contenu(4).lignes.at(1).segments.at(0).texte, QStringLiteral("Non échue"));
    EXPECT_FALSE(page->carteAnomalies()->isVisible());
    const auto totaux = [&] {
        QStringList t;
        for (int i = 0; i < 6; ++i)
            t << page->carteTotal(i)->valeur();
        return t;
    };
    // The 65 000 is the sum of both payments, 40 000 + 25 000, and 35 000 is what remains of the
    // 100 000 purchased. The same six texts must come back under each filter below.
    const QStringList tout{"0.00 FCFA",     "100000.00 FCFA", "65000.00 FCFA",
                           "35000.00 FCFA", "35000.00 FCFA",  "0.00 FCFA"};
    EXPECT_EQ(totaux(), tout);
    // The number of columns depends on the width, so the page gets a fixed size before the grid is
    // read.
    page->resize(1024, 768);
    test::laisserTourner(50);
    EXPECT_EQ(page->totaux()->colonnes(), 4);
    test::capturer(page, QStringLiteral("releve-tout"));

    struct Filtre {
        FiltreTypeReleveFournisseur filtre;
        QStringList types;
        const char* capture;
    };
    for (const Filtre& f :
         {Filtre{FiltreTypeReleveFournisseur::paiements,
                 {LigneReleveFournisseur::typePaiementInitial, LigneReleveFournisseur::typeReglement},
                 "releve-paiements"},
          Filtre{
              FiltreTypeReleveFournisseur::achats, {LigneReleveFournisseur::typeAchat}, "releve-achats"}}) {
        SCOPED_TRACE(f.capture);
        // Each filter reloads the statement, so the lines are read after a new load has finished
        // and not straight after the click.
        termines = page->chargementsTermines();
        page->filtres()->chip(static_cast<int>(f.filtre))->click();
        ASSERT_TRUE(test::attendre([&] { return page->chargementsTermines() > termines; }));
        QStringList types;
        for (const LigneReleveFournisseur& l : page->releve()->lignes)
            types << l.type;
        EXPECT_EQ(types, f.types);
        EXPECT_EQ(totaux(), tout);
        test::capturer(page, QString::fromLatin1(f.capture));
    }
    // The first payment's balance already holds the purchase the filter hides.
    page->choisirFiltre(FiltreTypeReleveFournisseur::paiements);
    ASSERT_TRUE(test::attendre([&] { return !page->chargement(); }));
    EXPECT_DOUBLE_EQ(page->releve()->lignes.at(0).solde, 60000);

    // The voucher opens its detail, the initial payment its bill; the statement reads again
    // when either closes.
    termines = page->chargementsTermines();
    page->activerLigne(1);
    DetailReglementFournisseurPage* detail = nullptr;
    ASSERT_TRUE(
        test::attendre([&] { return (detail = qobject_cast<DetailReglementFournisseurPage*>(courante())); }));
    ASSERT_TRUE(test::attendre([&] { return detail->chargementsTermines() > 0; }));
    EXPECT_EQ(detail->reglement()->reglement.id, reglementId);
    // Closing the detail must make the statement load again. The count was noted before the line
    // was activated, so the wait below sees that reload.
    detail->terminer();
    ASSERT_TRUE(test::attendre([&] { return page->chargementsTermines() > termines; }));
    termines = page->chargementsTermines();
    page->activerLigne(0);
    // No wait is needed here, since the recorder runs within the call. It has also reported the
    // bill as closed, which starts the reload awaited next.
    EXPECT_EQ(bonsOuverts, QList<qint64>{bonId});
    ASSERT_TRUE(test::attendre([&] { return page->chargementsTermines() > termines; }));

    // The statement wrote nothing.
    EXPECT_EQ(comptes(), avant);
}

TEST_F(PagesFournisseursTest, TheStatementShowsItsWarningsAgesAndAFailedLoad) {
    connecter(avecReleves(kGerant));
    const QDateTime maintenant = QDateTime::currentDateTime();
    // A negative number of days stands for a debt without a due date. The others are days before
    // today: 45 falls between 31 and 60, and 120 goes past the last bound.
    struct Dette {
        int joursDeRetard;
        const char* age;
    };
    // One debt per age bucket, and one without a due date.
    for (const Dette& d : {Dette{-1, "Non échue"}, Dette{10, "1 à 30 jours"}, Dette{45, "31 à 60 jours"},
                           Dette{75, "61 à 90 jours"}, Dette{120, "Plus de 90 jours"}}) {
        const qint64 detteId = bon(1000, 0);
        // The date is written on the bill, not on the debt, and the ages expected on the statement
        // follow from it. The null value is passed as an empty QVariant.
        db().execute(
            QStringLiteral(
                "UPDATE bons_achat_fournisseurs SET dateEcheance = ? WHERE detteFournisseurId = ?"),
            {d.joursDeRetard < 0
                 ? QVariant()
                 : QVariant(
                       maintenant.date().addDays(-d.joursDeRetard).startOfDay().toString(Qt::ISODateWithMs)),
             detteId});
    }
    // A bill whose paid amount exceeds its total.
    db().execute(
        QStringLiteral("UPDATE bons_achat_fournisseurs SET montantPaye = 2000 WHERE id = (SELECT MIN(id) "
                       "FROM bons_achat_fournisseurs)"));
    // No opening is supplied, as this test activates no line.
    auto* page = ouvrirEtAttendre(new ReleveFournisseurPage(servicesPagesReleves(racine.pages(), {}),
                                                            fournisseurId, racine.pages().horloge));
    ASSERT_TRUE(page->releve());
    QStringList ages;
    for (const DetteFournisseurOuverteResume& d : page->releve()->dettesOuvertes)
        ages << d.anciennete;
    EXPECT_EQ(ages, (QStringList{"Non échue", "1 à 30 jours", "31 à 60 jours", "61 à 90 jours",
                                 "Plus de 90 jours"}));
    ASSERT_FALSE(page->releve()->anomalies.isEmpty());
    EXPECT_TRUE(page->carteAnomalies()->isVisibleTo(page));
    auto* premiere = page->findChild<QLabel*>(QStringLiteral("supplier-statement-warning-0"));
    ASSERT_NE(premiere, nullptr);
    // The label is the first anomaly of the statement with a bullet before it, so the text is
    // compared with the data instead of being repeated here.
    EXPECT_EQ(premiere->text(), QStringLiteral("• ") + page->releve()->anomalies.at(0));
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("supplier-statement-warnings-title"))->text(),
              QStringLiteral("Anomalies détectées"));
    // An overdue debt says so, with its warning sign.
    const int derniere = page->modele()->rowCount() - 1;
    // The last row is the debt 120 days late. Its age is followed by the word for overdue, while
    // the debt without a due date shows "Non échue" alone.
    EXPECT_EQ(page->modele()->contenu(derniere).lignes.at(1).segments.at(0).texte,
              QStringLiteral("Plus de 90 jours · Échue"));
    EXPECT_FALSE(page->modele()->contenu(derniere).lignes.at(1).segments.at(0).icone.isNull());
    test::capturer(page, QStringLiteral("releve-anomalies-dettes"));

    // A period without operation says so in the list.
    DialogueDate::setRepondeurPlageTest(
        [](const DialogueDate::Demande& debut, const DialogueDate::Demande& fin) {
            // The picker starts from the range in use, which is still the current month up to
            // today since no period was chosen before. The upper bound is 1 January five years
            // ahead.
            EXPECT_EQ(debut.min, QDate(2000, 1, 1));
            EXPECT_EQ(debut.max, QDate(QDate::currentDate().year() + 5, 1, 1));
            EXPECT_EQ(debut.initiale, QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1));
            EXPECT_EQ(fin.initiale, QDate::currentDate());
            // January 2001 lies before all the data, so the period has no operation. The same
            // dates are then expected to survive the cancelled picker below.
            return std::optional<DialogueDate::Plage>({QDate(2001, 1, 1), QDate(2001, 1, 31)});
        });
    int termines = page->chargementsTermines();
    page->periodes()->chip(static_cast<int>(PeriodeReleve::personnalisee))->click();
    ASSERT_TRUE(test::attendre([&] { return page->chargementsTermines() > termines; }));
    // Removed as soon as it has served, because the responder is static and its checks hold for
    // this first opening alone: afterwards the range in use is January 2001.
    DialogueDate::setRepondeurPlageTest({});
    EXPECT_EQ(page->periode(), PeriodeReleve::personnalisee);
    EXPECT_EQ(page->datesDemandees().debut, QDate(2001, 1, 1));
    EXPECT_EQ(page->modele()->genre(0), ReleveFournisseurModele::Genre::aucuneOperation);
    EXPECT_EQ(page->modele()->contenu(0).titre, QStringLiteral("Aucune opération sur cette période."));
    test::capturer(page, QStringLiteral("releve-vide"));

    // A cancelled picker changes nothing.
    DialogueDate::setRepondeurPlageTest([](const DialogueDate::Demande&, const DialogueDate::Demande&) {
        return std::optional<DialogueDate::Plage>();
    });
    // Noted to prove the opposite of the usual wait: after the cancelled picker the number of
    // loads must be unchanged.
    termines = page->chargementsTermines();
    page->periodes()->chip(static_cast<int>(PeriodeReleve::personnalisee))->click();
    test::laisserTourner(100);
    DialogueDate::setRepondeurPlageTest({});
    EXPECT_EQ(page->chargementsTermines(), termines);
    EXPECT_EQ(page->dates().debut, QDate(2001, 1, 1));

    // A missing right replaces the body by its message alone; the actions keep the last
    // statement.
    connecter(sans(avecReleves(kGerant), "finances.prix_achat"));
    // Changing the session does not count as the reload under test, so the page is told to load
    // explicitly. The retry button stays hidden because trying again cannot bring the missing
    // right.
    termines = page->chargementsTermines();
    page->charger();
    ASSERT_TRUE(test::attendre([&] { return page->chargementsTermines() > termines; }));
    EXPECT_EQ(page->liste()->etat(), ModelCardListView::Etat::Erreur);
    EXPECT_EQ(page->liste()->labelErreur()->text(),
              QStringLiteral("Vous n’avez pas l’autorisation d’effectuer cette action."));
    EXPECT_FALSE(page->liste()->boutonReessayer()->isVisible());
    EXPECT_TRUE(page->actionApercu()->isEnabled());
    test::capturer(page, QStringLiteral("releve-erreur"));
}

TEST_F(PagesFournisseursTest, TheStatementActionsFollowTheRightsAndWaitForTheLoad) {
    const qint64 detteId = bon(100000, 40000);
    const qint64 reglementId = brouillon(detteId, 25000, QStringLiteral("CHEQUE"));
    racine.fournisseurs().reglements().validerReglementDansTransaction(reglementId);
    struct Cas {
        const char* nom;
        QStringList droits;
        bool apercu;
        QStringList menu;
    };
    // Here sharing depends on the export right, while the preview and the thermal print depend on
    // the print right. This differs from the settlement voucher, where the print right covers all
    // three.
    for (const Cas& c :
         {Cas{"print and export", avecReleves(kGerant), true, {"Partager PDF", "Imprimer en thermique"}},
          Cas{"export only",
              sans(avecReleves(kGerant), "releves_fournisseurs.imprimer"),
              false,
              {"Partager PDF"}},
          Cas{"print only",
              sans(avecReleves(kGerant), "releves_fournisseurs.exporter"),
              true,
              {"Imprimer en thermique"}}}) {
        SCOPED_TRACE(c.nom);
        connecter(c.droits);
        auto* page = ouvrirEtAttendre(new ReleveFournisseurPage(servicesPagesReleves(racine.pages(), {}),
                                                                fournisseurId, racine.pages().horloge));
        QStringList menu;
        for (const auto& e : page->menu()->entreesActuelles())
            menu << e.texte;
        EXPECT_EQ(menu, c.menu);
        EXPECT_EQ(page->actionApercu()->isVisible(), c.apercu);
        // Closes the page before the next session is set, so each case starts with a page built
        // under its own rights.
        page->terminer();
        test::laisserTourner(30);
    }

    connecter(avecReleves(kGerant));
    auto* page = ouvrirEtAttendre(new ReleveFournisseurPage(servicesPagesReleves(racine.pages(), {}),
                                                            fournisseurId, racine.pages().horloge));
    // A share asked during a load waits for it and shares what it loaded.
    page->appliquerPeriode(PeriodeReleve::toutes);
    // Proves that a load is really running when the share is asked; otherwise the check that
    // nothing has been shared yet would say nothing about waiting.
    ASSERT_TRUE(page->chargement());
    page->executer(QStringLiteral("partager"));
    EXPECT_TRUE(services.partageDocuments().documents.isEmpty());
    ASSERT_TRUE(test::attendre([&] { return services.partageDocuments().documents.size() == 1; }));
    EXPECT_FALSE(page->chargement());
    // The statement shared has no start date, so it is the one for the whole account and not the
    // current month that was loaded when the page opened.
    EXPECT_FALSE(page->releve()->dateDebut);
    // The file name comes from the supplier's name, with the space of "Grossiste Central" turned
    // into an underscore.
    EXPECT_EQ(services.partageDocuments().documents.at(0).nomFichier,
              QStringLiteral("releve_Grossiste_Central.pdf"));
    EXPECT_EQ(services.partageDocuments().documents.at(0).mime, QStringLiteral("application/pdf"));

    page->apercu();
    ApercuReglementFournisseurPage* apercu = nullptr;
    ASSERT_TRUE(
        test::attendre([&] { return (apercu = qobject_cast<ApercuReglementFournisseurPage*>(courante())); }));
    test::capturer(apercu, QStringLiteral("releve-apercu"));
    apercu->actionImprimer()->click();
    ASSERT_EQ(services.imprimanteDocuments().travaux.size(), 1);
    EXPECT_EQ(services.imprimanteDocuments().travaux.at(0).nom,
              QStringLiteral("releve_Grossiste_Central.pdf"));
    apercu->terminer();
    test::laisserTourner(30);

    // Sent while no printer is registered, which is why the message is checked before the fake
    // printer is created.
    page->executer(QStringLiteral("thermique"));
    ASSERT_TRUE(test::attendre([&] { return !barre().isEmpty(); }));
    EXPECT_EQ(barre(), QStringLiteral("Aucune imprimante par défaut configurée."));

    ImprimanteFactice imprimante(racine);
    page->executer(QStringLiteral("thermique"));
    ASSERT_TRUE(test::attendre([&] { return imprimante.lue().contains("35000.00"); }, 20000));
    const QByteArray octets = imprimante.lue();
    // Together the two checks fix the width exactly: a run of 32 dashes exists, and none of 33. A
    // separator one character too long would wrap on the 58 mm paper.
    EXPECT_TRUE(octets.contains(QByteArray(32, '-')));
    EXPECT_FALSE(octets.contains(QByteArray(33, '-')));
    EXPECT_TRUE(octets.contains("35000.00"));
}

// 100 operations print at once; 101 ask first, and only "Continuer" prints.
TEST_F(PagesFournisseursTest, AStatementOfMoreThanAHundredLinesAsksBeforeItsTicket) {
    connecter(avecReleves(kGerant));
    // Each unpaid bill gives a single line, the purchase, so 100 bills give exactly 100
    // operations. Their sum, 100 × 1 000, is the 100000.00 looked for in the printed bytes.
    for (int i = 0; i < 100; ++i)
        bon(1000, 0);
    ImprimanteFactice imprimante(racine);
    auto* page = ouvrirEtAttendre(new ReleveFournisseurPage(servicesPagesReleves(racine.pages(), {}),
                                                            fournisseurId, racine.pages().horloge));
    page->appliquerPeriode(PeriodeReleve::toutes);
    ASSERT_TRUE(test::attendre([&] { return !page->chargement(); }));
    ASSERT_EQ(page->releve()->lignes.size(), 100);
    page->executer(QStringLiteral("thermique"));
    // Checked right after the command: at 100 operations the page must not have opened a question.
    EXPECT_EQ(page->confirmation(), nullptr);
    ASSERT_TRUE(test::attendre([&] { return imprimante.lue().contains("100000.00"); }, 20000));
    // The size of the capture after the first ticket. It must be the same after the refused print,
    // which shows that cancelling sent nothing.
    const qsizetype premier = imprimante.lue().size();

    // The open page does not know about this bill until it loads again, hence the explicit call
    // and the wait for 101 lines.
    bon(1000, 0);
    page->charger();
    ASSERT_TRUE(test::attendre([&] { return !page->chargement() && page->releve()->lignes.size() == 101; }));
    page->executer(QStringLiteral("thermique"));
    ASSERT_TRUE(test::attendre([&] { return page->confirmation() && page->confirmation()->isVisible(); }));
    bool texte = false;
    for (QLabel* l : page->confirmation()->findChildren<QLabel*>())
        texte = texte || l->text() == QStringLiteral("ATTENTION : relevé long (101 opérations).");
    EXPECT_TRUE(texte);
    EXPECT_EQ(page->confirmation()->boutonConfirmer()->text(), QStringLiteral("Continuer"));
    test::capturer(page, QStringLiteral("releve-tres-long"), page->confirmation());
    page->confirmation()->boutonAnnuler()->click();
    test::laisserTourner(300);
    EXPECT_EQ(imprimante.lue().size(), premier);

    page->executer(QStringLiteral("thermique"));
    ASSERT_TRUE(test::attendre([&] { return page->confirmation() && page->confirmation()->isVisible(); }));
    page->confirmation()->boutonConfirmer()->click();
    // The ticket carries the warning as well. The text searched stops before the accented letter,
    // so the check does not depend on how the printer's character set encodes it.
    ASSERT_TRUE(test::attendre([&] { return imprimante.lue().contains("ATTENTION : relev"); }, 20000));
}

// From the drawer and from the supplier's sheet: the picker lists the suppliers with their
// telephone, searches, and opens the statement.
TEST_F(PagesFournisseursTest, ThePickerAndTheSupplierSheetOpenTheStatement) {
    connecter(avecReleves(kGerant));
    // The telephone is made of spaces only, to check that a blank number is treated as missing.
    db().rawInsert(QStringLiteral("INSERT INTO fournisseurs (nom, telephone, dateCreation, entrepriseId, "
                                  "etablissementId) VALUES ('Brasserie du Port', '   ', "
                                  "'2025-01-03T09:00:00.000', 1, 1)"));
    db().execute(QStringLiteral("UPDATE fournisseurs SET telephone = '+237 699 00 11 22' WHERE id = ?"),
                 {fournisseurId});
    // Opens a page through the navigation entries, as the drawer does, so the test also covers the
    // entry being registered. An unknown identifier records a failure and returns null, which the
    // callers assert against.
    const auto entree = [&](const QString& identifiant) -> QWidget* {
        for (const EntreeModule& e : racine.pages().modules->navigation())
            if (e.identifiant == identifiant)
                return ouvrir(e.ouvrir(racine.pages(), nullptr));
        ADD_FAILURE() << "no entry " << identifiant.toStdString();
        return nullptr;
    };
    auto* picker =
        qobject_cast<RelevesFournisseursPage*>(entree(QStringLiteral("drawer-entry-supplier-statements")));
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(test::attendre([&] { return picker->chargementsTermines() > 0; }));
    ASSERT_EQ(picker->modele()->rowCount(), 2);
    QStringList telephones;
    for (int i = 0; i < 2; ++i)
        telephones << picker->modele()->contenu(i).lignes.at(0).segments.at(0).texte;
    // Sorted because the test is about the texts, not the order of the suppliers. The number comes
    // first as "+" sorts before "T".
    telephones.sort();
    EXPECT_EQ(telephones, (QStringList{"+237 699 00 11 22", "Téléphone non renseigné"}));
    test::verifierNomsAccessibles(picker);
    test::capturer(picker, QStringLiteral("releves-liste"));

    int termines = picker->chargementsTermines();
    picker->recherche()->setText(QStringLiteral("aucun fournisseur de ce nom"));
    ASSERT_TRUE(test::attendre([&] { return picker->chargementsTermines() > termines; }));
    EXPECT_EQ(picker->liste()->etat(), ModelCardListView::Etat::Vide);
    EXPECT_EQ(picker->liste()->labelVide()->text(), QStringLiteral("Aucun fournisseur disponible."));
    test::capturer(picker, QStringLiteral("releves-vide"));
    termines = picker->chargementsTermines();
    // Typed in lower case to match "Grossiste Central". One row must remain, so row 0 opened next
    // is certain to be that supplier.
    picker->recherche()->setText(QStringLiteral("grossiste"));
    ASSERT_TRUE(test::attendre([&] { return picker->chargementsTermines() > termines; }));
    ASSERT_EQ(picker->modele()->rowCount(), 1);
    picker->ouvrirReleve(0);
    ReleveFournisseurPage* releve = nullptr;
    ASSERT_TRUE(test::attendre([&] { return (releve = qobject_cast<ReleveFournisseurPage*>(courante())); }));
    ASSERT_TRUE(test::attendre([&] { return releve->chargementsTermines() > 0; }));
    EXPECT_EQ(releve->releve()->fournisseurNom, QStringLiteral("Grossiste Central"));
    // The statement lies on top of the picker, so it is closed first. Both are gone before the
    // next part opens the supplier list.
    releve->terminer();
    picker->terminer();
    test::laisserTourner(30);

    // The sheet's "Relevé de compte" shows for holders of the right and opens the statement.
    for (const bool droit : {false, true}) {
        SCOPED_TRACE(droit);
        // The session changes before the list and the sheet are created. With kGerant alone the
        // statement rights are absent and the button must be hidden; the sheet itself opens in
        // both cases.
        connecter(droit ? avecReleves(kGerant) : kGerant);
        auto* liste = qobject_cast<FournisseursPage*>(entree(QStringLiteral("drawer-entry-suppliers")));
        ASSERT_NE(liste, nullptr);
        ASSERT_TRUE(test::attendre([&] { return !liste->chargement() && liste->modele()->rowCount() == 2; }));
        // The list holds two suppliers in an order that is not assumed, so the row is found by id
        // before its sheet is opened.
        int ligne = -1;
        for (int i = 0; i < 2; ++i)
            if (liste->modele()->fournisseurs().at(i).id == fournisseurId)
                ligne = i;
        liste->ouvrirFiche(ligne);
        DetailFournisseurPage* fiche = nullptr;
        ASSERT_TRUE(
            test::attendre([&] { return (fiche = qobject_cast<DetailFournisseurPage*>(courante())); }));
        ASSERT_TRUE(test::attendre([&] { return !fiche->chargement(); }));
        EXPECT_EQ(fiche->boutonReleve()->isVisible(), droit);
        if (droit) {
            fiche->boutonReleve()->click();
            ASSERT_TRUE(
                test::attendre([&] { return (releve = qobject_cast<ReleveFournisseurPage*>(courante())); }));
            ASSERT_TRUE(test::attendre([&] { return releve->chargementsTermines() > 0; }));
            EXPECT_EQ(releve->releve()->fournisseurNom, QStringLiteral("Grossiste Central"));
            // Closed from the top down, statement, then sheet, then list, so that the second pass
            // starts without pages from the first.
            releve->terminer();
            test::laisserTourner(30);
        }
        fiche->terminer();
        liste->terminer();
        test::laisserTourner(30);
    }
}

} // namespace
