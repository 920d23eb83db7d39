/*
 * Drives the electronic payment history page in a test window over a test database: cards,
 * filters, refund and cancellation dialogs, export and reprint. Payments are mostly inserted by
 * raw SQL, so a test can start from any status. The page loads and writes asynchronously, so a
 * test waits for its busy flags or runs pending tasks to the end before reading the list, the
 * tiles or the message bar. Rights belong to the session, which connecter can replace under an
 * open page. Writes are also checked in the database file, and the fixture closes its pages before
 * the services go away.
 */
#include "catalogue/produit.h"
#include "core/app_settings_service.h"
#include "core/services_core.h"
#include "core/ui/settings_page.h"
#include "payments/export_paiements_electroniques.h"
#include "payments/paiement_electronique_service.h"
#include "payments/services_paiements.h"
#include "payments/statuts_paiement.h"
#include "payments/ui/historique_paiements_electroniques_page.h"
#include "payments/ui/paiement_electronique_details_page.h"
#include "payments/ui/paiements_electroniques_settings_page.h"
#include "platform/paquet_zip.h"
#include "printing/lecture_pdf.h"
#include "sales/ligne_panier.h"
#include "sales/services_documents_vente.h"
#include "sales/services_ventes.h"
#include "sales/vente_service.h"
#include "security/services_securite.h"
#include "support/fenetre_de_test.h"
#include "support/pages_de_test.h"
#include "support/parcours_de_test.h"
#include "ui/feedback/choice_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/champ_multiligne.h"
#include "ui/forms/search_field.h"
#include "ui/forms/select_field.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/summary_tile.h"
#include "ui/lists/card_list_model.h"
#include "ui/lists/filter_dropdown.h"
#include "ui/lists/list_tile_card.h"
#include "ui/lists/model_card_list_view.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvan;
using X = ExportPaiementsElectroniques;

namespace {

// The manager holds every right that the page's actions ask for; the read-only user below can open
// the history but has no right to cancel, refund, reprint or export.
const QStringList droitsGerant{QStringLiteral("parametres.voir"),  QStringLiteral("parametres.modifier"),
                               QStringLiteral("ventes.voir"),      QStringLiteral("ventes.creer"),
                               QStringLiteral("ventes.annuler"),   QStringLiteral("impression.reimprimer"),
                               QStringLiteral("rapports.exporter")};
const QStringList droitsLecture{QStringLiteral("parametres.voir"), QStringLiteral("ventes.voir")};

// The window comes from a base class and the services are members, so without care the window
// would outlive the services its pages use. The destructor deals with that.
class HistoriquePaiementsPageTest : public ::testing::Test, public test::FenetreDeTest {
protected:
    HistoriquePaiementsPageTest() : racine(services.racine()) {
        // Messages must still be on screen when a test reads them after waiting for background
        // work, so their display time is set far above the length of a test step.
        MessageBar::setDisplayDurationMs(60000);
        // The texts expected in these tests are French, so the language is set before any page is
        // built.
        racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
        // The user row needs a role, and the first one stored will do: the rights under test come
        // from the session made in connecter, not from this role.
        const qint64 roleId =
            db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1"))->toLongLong();
        // The session refers to this row by its id, and connecter gives the session the same full
        // name, so the name expected after a refund or a cancellation is the same from either
        // source.
        utilisateurId = db().rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
                "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
                "doitChangerMotDePasse, dateCreation) VALUES ('u-gerant', 1, 1, 'Moussa Gérant', 'moussa', "
                "'moussa', 'h', 's', ?, 1, 0, '2026-03-05T08:00:00.000')"),
            {roleId});
        connecter(droitsGerant);
    }
    ~HistoriquePaiementsPageTest() override {
        // Closing comes first, while the services still exist; members are destroyed after this
        // body and the window's base class after them.
        fermer();
        racine.securite().session().setValue(std::nullopt);
    }
    // Replaces the whole session, rights included. Events are then processed so that an open page
    // can react before the next check; tests use this to change rights without opening the page
    // again.
    void connecter(const QStringList& droits) {
        AuthResult r = test::sessionDeTest(1, {1}, droits, utilisateurId);
        r.utilisateur.nomComplet = QStringLiteral("Moussa Gérant");
        racine.securite().session().setValue(r);
        QCoreApplication::processEvents();
    }
    DatabaseConnection& db() { return *racine.database().database(); }
    PaiementElectroniqueService& paiements() { return racine.paiements().paiements(); }

    // One stored payment; `minute` orders them (the newest is listed first).
    void payer(const QString& reference, const QString& statut, double montant, int minute,
               const QString& utilisateur = QStringLiteral("Awa Caissière"), const QString& observation = {},
               const QString& venteReference = {}) {
        // Writing the row directly allows any status without the steps that would lead to it. The
        // mode is fixed, and a payment without an explicit sale reference gets one from its own:
        // "PAY-OBS" gives "VTE-PAY-OBS", for which no sale row exists. The minute is padded to two
        // digits so that the stored dates sort as text.
        db().rawInsert(
            QStringLiteral(
                "INSERT INTO paiements_electroniques (reference, venteReference, modePaiement, montant, "
                "statut, dateCreation, utilisateurNom, observation, entrepriseId, etablissementId) "
                "VALUES (?, ?, 'MTN_MOBILE_MONEY', ?, ?, ?, ?, ?, 1, 1)"),
            {reference, venteReference.isEmpty() ? QStringLiteral("VTE-") + reference : venteReference,
             montant, statut, QStringLiteral("2026-03-05T10:%1:00.000").arg(minute, 2, 10, QLatin1Char('0')),
             utilisateur, observation});
    }
    void rembourse(const QString& paiement, const QString& reference, double montant, const QString& statut,
                   int minute) {
        // Reads the payment's id and reference from its row, so the payment must be inserted
        // first; with an unknown reference the statement adds nothing and reports no error. The
        // payment's status is not touched, so the test must give payer a status that fits the
        // refunds.
        db().rawInsert(
            QStringLiteral(
                "INSERT INTO remboursements_paiements (reference, paiementElectroniqueId, "
                "paiementReference, montant, type, motif, statut, dateCreation, utilisateurNom, "
                "entrepriseId, etablissementId) SELECT ?, id, reference, ?, 'partiel', 'retour', ?, ?, "
                "'Moussa Gérant', 1, 1 FROM paiements_electroniques WHERE reference = ?"),
            {reference, montant, statut,
             QStringLiteral("2026-03-05T11:%1:00.000").arg(minute, 2, 10, QLatin1Char('0')), paiement});
    }
    // Goes through the database file, not the application's connection, so it sees what was really
    // stored. The columns of a row come back joined by "|".
    QString sql(const QString& requete) { return test::lireSqlite3(racine.database().cheminBase(), requete); }
    // Returns an empty text when the query finds no row.
    QString valeur(const QString& requete, const QVariantList& arguments = {}) {
        const auto v = db().scalar(requete, arguments);
        return v ? v->toString() : QString();
    }

    HistoriquePaiementsElectroniquesPage*
    ouvrirHistorique(HistoriquePaiementsElectroniquesPage::OuvertureDocument document = {}) {
        // The reprint callback is optional here; a test passes one when it wants to receive the
        // sale document instead of having it opened.
        auto* page = ouvrir(new HistoriquePaiementsElectroniquesPage(
            paiements(), racine.ventes().ventes(), racine.securite().contexteSecurite(),
            racine.documentsVente().exportPaiements(), std::move(document)));
        // The flag shows that the load has ended; the tasks still queued are then run so that the
        // cards are up to date when the caller reads them.
        EXPECT_TRUE(test::attendre([&] { return !page->chargement(); }));
        test::finirTaches();
        return page;
    }
    // The list is sorted newest first, so the position of a payment depends on the others. Tests
    // look it up by reference, and -1 means that it is not listed.
    static int ligneDe(HistoriquePaiementsElectroniquesPage* page, const QString& reference) {
        for (int i = 0; i < page->historique().paiements.size(); ++i)
            if (page->historique().paiements.at(i).reference == reference)
                return i;
        return -1;
    }
    // Takes the ids from the card's content, in display order, so the comparisons also fix the
    // order of the buttons.
    static QStringList actions(HistoriquePaiementsElectroniquesPage* page, int ligne) {
        QStringList ids;
        for (const ActionCarte& a : page->modele()->contenu(ligne).actions)
            ids << a.id;
        return ids;
    }
    // A line can be made of several styled segments; they are joined so that a test compares the
    // text as it is read.
    static QStringList lignes(HistoriquePaiementsElectroniquesPage* page, int ligne) {
        QStringList textes;
        for (const LigneCarte& l : page->modele()->contenu(ligne).lignes) {
            QString t;
            for (const SegmentCarte& s : l.segments)
                t += s.texte;
            textes << t;
        }
        return textes;
    }
    QString barreDe(QWidget* w) {
        // Gives an empty text when the widget has no message bar, so a comparison fails instead of
        // following a null pointer.
        auto* b = MessageBar::of(w, false);
        return b ? b->message() : QString();
    }
    void cliquerAction(HistoriquePaiementsElectroniquesPage* page, int ligne, const QString& id) {
        // The rectangle is invalid when the card does not offer the action. The assertion then
        // leaves this helper only, and the calling test goes on with the failure recorded.
        const QRect zone = page->liste()->rectAction(ligne, id);
        ASSERT_TRUE(zone.isValid()) << id.toStdString();
        // An item view receives its mouse events on the viewport, so the click must be sent there
        // and not to the list widget.
        QTest::mouseClick(page->liste()->vueListe()->viewport(), Qt::LeftButton, {}, zone.center());
    }
    // Fills the refund dialog as a user would and confirms it.
    static void remplirRemboursement(DialogueRemboursementPaiement* d, bool partiel, const QString& montant,
                                     const QString& motif) {
        // The type is found by its stored code, not by its position or label. It is set before the
        // amount because the amount row is shown for a partial refund only.
        QComboBox* type = d->champType()->comboBox();
        type->setCurrentIndex(
            type->findData(partiel ? StatutsPaiement::typePartiel : StatutsPaiement::typeTotal));
        d->champMontant()->setText(montant);
        d->champMotif()->setText(motif);
        d->boutonConfirmer()->click();
    }

    // The reference below is taken from this member during construction, so the two must stay
    // declared in this order.
    test::ServicesDeTest services;
    ApplicationServices& racine;
    qint64 utilisateurId = 0;
};

} // namespace

TEST_F(HistoriquePaiementsPageTest, CardsShowTheirBoxesAndTheActionsOfTheirStatusAndRights) {
    // One payment for each case, a minute apart, so the last inserted, PAY-REMB, is listed first.
    payer(QStringLiteral("PAY-ATT"), StatutsPaiement::enAttente, 5000, 1);
    payer(QStringLiteral("PAY-OBS"), StatutsPaiement::enAttente, 5000, 2, QStringLiteral("Awa Caissière"),
          QStringLiteral("paiement reçu, vente non enregistrée"));
    payer(QStringLiteral("PAY-OK"), StatutsPaiement::reussi, 10000, 3);
    payer(QStringLiteral("PAY-PART"), StatutsPaiement::partiellementRembourse, 10000, 4);
    payer(QStringLiteral("PAY-ECH"), StatutsPaiement::echoue, 3000, 5);
    payer(QStringLiteral("PAY-ANN"), StatutsPaiement::annule, 2000, 6);
    payer(QStringLiteral("PAY-REMB"), StatutsPaiement::rembourse, 4000, 7);
    // The refunds match the statuses given above: 4000 of 10000 for the partial one, and the full
    // 4000 for PAY-REMB. The failed 500 must appear in the list without changing the total.
    rembourse(QStringLiteral("PAY-PART"), QStringLiteral("RMB-1"), 4000, StatutsPaiement::reussi, 1);
    rembourse(QStringLiteral("PAY-PART"), QStringLiteral("RMB-2"), 500, StatutsPaiement::echoue, 2);
    rembourse(QStringLiteral("PAY-REMB"), QStringLiteral("RMB-3"), 4000, StatutsPaiement::reussi, 3);
    // The helper that inserts payments does not fill the cancellation columns, so they are added
    // here for the box on the cancelled card.
    db().execute(
        QStringLiteral("UPDATE paiements_electroniques SET dateAnnulation = '2026-03-05T12:00:00.000', "
                       "motifAnnulation = 'doublon', utilisateurAnnulation = 'Moussa Gérant' "
                       "WHERE reference = 'PAY-ANN'"));

    // The status decides first: cancel is for pending payments, refund for successful or partly
    // refunded ones, and reprint for every status in the table. The rights then remove what the
    // user may not do, down to an empty list for the read-only user.
    const struct {
        QStringList droits;
        const char* reference;
        QStringList attendues;
    } cas[] = {
        {droitsGerant, "PAY-ATT", {QStringLiteral("annuler"), QStringLiteral("reimprimer")}},
        {droitsGerant, "PAY-OBS", {QStringLiteral("annuler"), QStringLiteral("reimprimer")}},
        {droitsGerant, "PAY-OK", {QStringLiteral("rembourser"), QStringLiteral("reimprimer")}},
        {droitsGerant, "PAY-PART", {QStringLiteral("rembourser"), QStringLiteral("reimprimer")}},
        {droitsGerant, "PAY-ECH", {QStringLiteral("reimprimer")}},
        {droitsGerant, "PAY-ANN", {QStringLiteral("reimprimer")}},
        {droitsGerant, "PAY-REMB", {QStringLiteral("reimprimer")}},
        // Reprint follows its own right only; cancel and refund follow "ventes.annuler".
        {{QStringLiteral("ventes.voir"), QStringLiteral("ventes.annuler")},
         "PAY-OK",
         {QStringLiteral("rembourser")}},
        {{QStringLiteral("ventes.voir"), QStringLiteral("impression.reimprimer")},
         "PAY-ATT",
         {QStringLiteral("reimprimer")}},
        {droitsLecture, "PAY-ATT", {}},
        {droitsLecture, "PAY-PART", {}},
    };
    // A single page serves every case below, so a case passes only if its cards follow the session
    // that is current at that moment.
    auto* page = ouvrirHistorique();
    ASSERT_EQ(page->historique().paiements.size(), 7);
    EXPECT_EQ(page->historique().paiements.first().reference, QStringLiteral("PAY-REMB"));
    // The rights are read as the cards are drawn.
    for (const auto& c : cas) {
        SCOPED_TRACE(std::string(c.reference) + " " + c.droits.join(',').toStdString());
        connecter(c.droits);
        const int ligne = ligneDe(page, QLatin1String(c.reference));
        ASSERT_GE(ligne, 0);
        EXPECT_EQ(actions(page, ligne), c.attendues);
    }
    connecter(droitsGerant);

    // The stored mode under the amount, then the details; the observation after the user.
    EXPECT_EQ(lignes(page, ligneDe(page, QStringLiteral("PAY-OBS"))),
              (QStringList{QStringLiteral("MTN_MOBILE_MONEY"), QStringLiteral("Vente : VTE-PAY-OBS"),
                           QStringLiteral("Réf. : PAY-OBS"), QStringLiteral("05/03/2026 10:02"),
                           QStringLiteral("Utilisateur : Awa Caissière"),
                           QStringLiteral("Observation : paiement reçu, vente non enregistrée")}));
    // Without an observation a card has five lines: mode, sale, reference, date and user. The
    // checks below skip these five with mid(5) to reach the boxes.
    EXPECT_EQ(lignes(page, ligneDe(page, QStringLiteral("PAY-ATT"))).size(), 5);
    // The cancellation box, then the refund box whose failed refund is listed but not counted.
    const QStringList annule = lignes(page, ligneDe(page, QStringLiteral("PAY-ANN")));
    EXPECT_EQ(annule.mid(5),
              (QStringList{QStringLiteral("Annulé le : 05/03/2026 12:00"), QStringLiteral("Motif : doublon"),
                           QStringLiteral("Par : Moussa Gérant")}));
    const QStringList partiel = lignes(page, ligneDe(page, QStringLiteral("PAY-PART")));
    // The heading counts the successful refund alone, 4 000. The refunds follow newest first, each
    // on two lines, so the failed one of 11:02 comes before the one of 11:01.
    EXPECT_EQ(partiel.mid(5), (QStringList{QStringLiteral("Remboursements : 4 000 FCFA"),
                                           QStringLiteral("05/03/2026 11:02 — 500 FCFA"),
                                           QStringLiteral("retour — Moussa Gérant"),
                                           QStringLiteral("05/03/2026 11:01 — 4 000 FCFA"),
                                           QStringLiteral("retour — Moussa Gérant")}));
    const ContenuCarte carte = page->modele()->contenu(ligneDe(page, QStringLiteral("PAY-PART")));
    ASSERT_TRUE(carte.badge);
    EXPECT_EQ(carte.badge->texte, QStringLiteral("Partiellement remboursé"));
    // The refund lines are drawn as a box, which shows in the line data as a valid background
    // colour.
    EXPECT_TRUE(carte.lignes.last().fond.isValid());
    // Both figures count every listed payment, whatever its status.
    EXPECT_EQ(page->tuileNombre()->valeur(), QStringLiteral("7"));
    // 5000 + 5000 + 10000 + 10000 + 3000 + 2000 + 4000 = 39000; refunds are not taken off.
    EXPECT_EQ(page->tuileMontant()->valeur(), QStringLiteral("39 000 FCFA"));
    test::verifierNomsAccessibles(page);
    test::capturer(fenetre.get(), QStringLiteral("historique-paiements-cartes"));

    // A click on an action runs it; elsewhere on the card opens the payment's details.
    // The first card is on screen whatever the window's height.
    cliquerAction(page, 0, QStringLiteral("reimprimer"));
    test::finirTaches();
    // No sale was stored for this payment, so the reprint ends with a message, and the busy flag
    // must be released on that path too.
    EXPECT_EQ(barre(), QStringLiteral("Vente VTE-PAY-REMB introuvable."));
    EXPECT_FALSE(page->actionEnCours());
    page->ouvrirDetails(ligneDe(page, QStringLiteral("PAY-OK")));
    auto* details = qobject_cast<PaiementElectroniqueDetailsPage*>(courante());
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->paiement().reference, QStringLiteral("PAY-OK"));
}

TEST_F(HistoriquePaiementsPageTest, TheRefundDialogChecksReasonThenAmountThenTheBalance) {
    // The limit is 999.6 in every case, while the refusal shows it rounded as 1 000. The check
    // uses the exact value: 999.6 passes and 1000.6 does not. A comma or a dot is accepted, with
    // spaces around. An empty reason is reported before a bad amount, and a total refund ignores
    // the amount field and gives back the whole limit.
    const struct {
        QString motif;
        bool partiel;
        QString saisie;
        std::variant<QString, double> verdict;
    } cas[] = {
        {QStringLiteral("retour"), true, QStringLiteral("12,5"), 12.5},
        {QStringLiteral("retour"), true, QStringLiteral(" 12.5 "), 12.5},
        {QStringLiteral("retour"), true, QStringLiteral("abc"),
         QStringLiteral("Saisissez un montant de remboursement valide.")},
        {QStringLiteral("retour"), true, QStringLiteral("0"),
         QStringLiteral("Saisissez un montant de remboursement valide.")},
        {QStringLiteral("retour"), true, QStringLiteral("-3"),
         QStringLiteral("Saisissez un montant de remboursement valide.")},
        {QStringLiteral("retour"), true, QStringLiteral("1000.6"),
         QStringLiteral("Le montant ne peut pas dépasser 1 000 FCFA.")},
        {QStringLiteral("retour"), true, QStringLiteral("999.6"), 999.6},
        {QStringLiteral("   "), true, QStringLiteral("abc"),
         QStringLiteral("Le motif du remboursement est obligatoire.")},
        {QStringLiteral("retour"), false, QStringLiteral("abc"), 999.6},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.saisie.toStdString());
        EXPECT_EQ(DialogueRemboursementPaiement::verifier(c.motif, c.partiel, c.saisie, 999.6), c.verdict);
    }

    // Through the dialog of a payment with 500.4 already refunded: refusals keep it open.
    payer(QStringLiteral("PAY-1"), StatutsPaiement::partiellementRembourse, 1500, 1);
    // 1500 - 500.4 leaves 999.6, the same limit as in the table above.
    rembourse(QStringLiteral("PAY-1"), QStringLiteral("RMB-A"), 500.4, StatutsPaiement::reussi, 1);
    auto* page = ouvrirHistorique();
    page->rembourserPaiement(0);
    DialogueRemboursementPaiement* d = page->dialogueRemboursement();
    ASSERT_NE(d, nullptr);
    // The label shows rounded figures, 500 and 1 000, although the dialog works with 500.4 and
    // 999.6.
    EXPECT_EQ(test::trouver<QLabel>(d, QStringLiteral("remboursement-paiement-texte"))->text(),
              QStringLiteral("Paiement : PAY-1\nMontant payé : 1 500 FCFA\nDéjà remboursé : 500 FCFA\n"
                             "Reste remboursable : 1 000 FCFA"));
    // The dialog opens on a total refund, which needs no amount. isVisibleTo asks about the row
    // itself, whatever the state of the windows around it.
    EXPECT_FALSE(d->ligneMontant()->isVisibleTo(d));
    // Both fields are wrong, so the message shows which check comes first; choosing the partial
    // type has also made the amount row appear.
    remplirRemboursement(d, true, QStringLiteral("abc"), QStringLiteral(" "));
    EXPECT_EQ(barreDe(d), QStringLiteral("Le motif du remboursement est obligatoire."));
    EXPECT_TRUE(d->ligneMontant()->isVisibleTo(d));
    test::capturer(fenetre.get(), QStringLiteral("historique-paiements-remboursement"), d);
    // Only the amount is wrong now, and it exceeds the exact remainder by 1, so the refusal comes
    // from the limit.
    remplirRemboursement(d, true, QStringLiteral("1000.6"), QStringLiteral("retour"));
    EXPECT_EQ(barreDe(d), QStringLiteral("Le montant ne peut pas dépasser 1 000 FCFA."));
    ASSERT_TRUE(d->isVisible());
    remplirRemboursement(d, true, QStringLiteral("12,5"), QStringLiteral(" geste commercial "));
    // Saving the refund is followed by a reload of the list, so both flags must be down before the
    // page is compared.
    ASSERT_TRUE(test::attendre([&] { return !page->actionEnCours() && !page->chargement(); }));
    test::finirTaches();
    // The refund's reference is generated, so the row is found by excluding the one inserted by
    // the test. The comma became a decimal point and the reason lost its outer spaces.
    EXPECT_EQ(sql(QStringLiteral("SELECT montant, type, motif, statut FROM remboursements_paiements "
                                 "WHERE reference <> 'RMB-A'")),
              QStringLiteral("12.5|partiel|geste commercial|reussi"));
    EXPECT_TRUE(barre().startsWith(QStringLiteral("Remboursement RMB-"))) << barre().toStdString();
    EXPECT_TRUE(barre().endsWith(QStringLiteral(" enregistré.")));
    EXPECT_EQ(page->historique().remboursementsDe(QStringLiteral("PAY-1")).size(), 2);

    // "total" refunds what was left when the dialog opened, to the last decimal.
    page->rembourserPaiement(0);
    // The dialog must be fetched again, because the first one ended with its confirmation.
    ASSERT_NE(page->dialogueRemboursement(), nullptr);
    remplirRemboursement(page->dialogueRemboursement(), false, {}, QStringLiteral("solde"));
    ASSERT_TRUE(test::attendre([&] { return !page->actionEnCours(); }));
    test::finirTaches();
    // After 500.4 and 12.5 the remainder is 999.6 - 12.5 = 987.1. Refunding the rounded 987
    // instead would leave a fraction, and the payment could not reach the refunded status checked
    // next.
    EXPECT_EQ(sql(QStringLiteral("SELECT montant, type FROM remboursements_paiements WHERE motif = 'solde'")),
              QStringLiteral("987.1|total"));
    EXPECT_EQ(valeur(QStringLiteral("SELECT statut FROM paiements_electroniques WHERE reference = 'PAY-1'")),
              StatutsPaiement::rembourse);
    EXPECT_TRUE(actions(page, 0).contains(QStringLiteral("reimprimer")));
    EXPECT_FALSE(actions(page, 0).contains(QStringLiteral("rembourser")));
}

TEST_F(HistoriquePaiementsPageTest, RefundsReachingTheAmountStopBeforeTheDialogWhateverTheStatus) {
    // The status says partly refunded although 600 + 400 already equals the amount. The rows
    // disagree on purpose, to show which of the two the page trusts.
    payer(QStringLiteral("PAY-1"), StatutsPaiement::partiellementRembourse, 1000, 1);
    rembourse(QStringLiteral("PAY-1"), QStringLiteral("RMB-A"), 600, StatutsPaiement::reussi, 1);
    rembourse(QStringLiteral("PAY-1"), QStringLiteral("RMB-B"), 400, StatutsPaiement::reussi, 2);
    auto* page = ouvrirHistorique();
    // The card goes by the status and still offers the refund; the sum of the refunds is compared
    // only when the action is started.
    ASSERT_TRUE(actions(page, 0).contains(QStringLiteral("rembourser")));
    page->rembourserPaiement(0);
    EXPECT_EQ(barre(), QStringLiteral("Ce paiement a déjà été totalement remboursé."));
    // The stop must come before a dialog exists, and the page must not stay marked as busy.
    EXPECT_EQ(page->dialogueRemboursement(), nullptr);
    EXPECT_FALSE(page->actionEnCours());
}

TEST_F(HistoriquePaiementsPageTest, CancellingNeedsAReasonAndShowsItOnTheCard) {
    payer(QStringLiteral("PAY-ATT"), StatutsPaiement::enAttente, 5000, 1, QStringLiteral("Awa Caissière"),
          QStringLiteral("paiement reçu, vente non enregistrée"));
    auto* page = ouvrirHistorique();
    page->annulerPaiement(0);
    DialogueAnnulationPaiement* d = page->dialogueAnnulation();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(test::trouver<QLabel>(d, QStringLiteral("annulation-paiement-texte"))->text(),
              QStringLiteral("Paiement : PAY-ATT\nMontant : 5 000 FCFA"));
    // A reason made of spaces is refused like an empty one, and the dialog stays open for another
    // try.
    d->champMotif()->setText(QStringLiteral("   "));
    d->boutonConfirmer()->click();
    EXPECT_EQ(barreDe(d), QStringLiteral("Le motif d’annulation est obligatoire."));
    ASSERT_TRUE(d->isVisible());
    test::capturer(fenetre.get(), QStringLiteral("historique-paiements-annulation"), d);
    d->champMotif()->setText(QStringLiteral(" vente jamais enregistrée "));
    d->boutonConfirmer()->click();
    ASSERT_TRUE(test::attendre([&] { return !page->actionEnCours(); }));
    test::finirTaches();
    EXPECT_EQ(barre(), QStringLiteral("Paiement PAY-ATT annulé."));
    // The database holds this single payment, so no filter is needed. The final 1 stands for a
    // cancellation date that is set; its value depends on the clock and is not compared.
    EXPECT_EQ(sql(QStringLiteral(
                  "SELECT statut, motifAnnulation, utilisateurAnnulation, dateAnnulation IS NOT NULL "
                  "FROM paiements_electroniques")),
              QStringLiteral("annule|vente jamais enregistrée|Moussa Gérant|1"));
    const QStringList textes = lignes(page, 0);
    EXPECT_TRUE(textes.contains(QStringLiteral("Motif : vente jamais enregistrée")));
    EXPECT_TRUE(textes.contains(QStringLiteral("Par : Moussa Gérant")));
    // Once the payment is cancelled, the cancel action is gone and no refund is offered.
    EXPECT_TRUE(actions(page, 0) == QStringList{QStringLiteral("reimprimer")});
}

TEST_F(HistoriquePaiementsPageTest, OnlyTheNewestOfTwoLoadsIsShownAndTheSearchWaitsForItsLaunch) {
    payer(QStringLiteral("PAY-1"), StatutsPaiement::reussi, 1000, 1, QStringLiteral("Awa Caissière"));
    payer(QStringLiteral("PAY-2"), StatutsPaiement::reussi, 2000, 2, QStringLiteral("Moussa Gérant"));
    auto* page = ouvrirHistorique();
    ASSERT_EQ(page->historique().paiements.size(), 2);

    // Typing alone loads nothing.
    QTest::keyClicks(page->recherche()->lineEdit(), QStringLiteral("moussa"));
    // Leaves time for a delayed search to start, so that the unchanged list below really shows
    // that typing alone triggers none.
    test::laisserTourner(50);
    test::finirTaches();
    EXPECT_EQ(page->historique().paiements.size(), 2);
    EXPECT_EQ(page->tuileNombre()->valeur(), QStringLiteral("2"));
    QTest::keyClick(page->recherche()->lineEdit(), Qt::Key_Return);
    test::finirTaches();
    ASSERT_EQ(page->historique().paiements.size(), 1);
    EXPECT_EQ(page->historique().paiements.first().reference, QStringLiteral("PAY-2"));
    // The history carries the filters of the load that produced it, which can differ from what the
    // fields show at the moment.
    EXPECT_EQ(page->historique().filtres.recherche, QStringLiteral("moussa"));

    // A load overtaken by a newer one never reaches the list.
    QSignalSpy remises(page->modele(), &QAbstractItemModel::modelReset);
    // The first load is started with "awa" and overtaken before any event is processed, so both
    // are pending together. The older result would show one payment, the newer one shows two.
    page->recherche()->setText(QStringLiteral("awa"));
    page->charger();
    page->recherche()->setText(QString());
    page->boutonRecherche()->click();
    test::finirTaches();
    // A single model reset means that the older result was dropped when it arrived, not shown
    // briefly and then replaced.
    EXPECT_EQ(remises.count(), 1);
    EXPECT_EQ(page->historique().paiements.size(), 2);
    EXPECT_EQ(page->historique().filtres.recherche, QString());

    // The filters load at once, and the reset clears all three.
    page->filtreStatut()->choisir(StatutsPaiement::enAttente);
    test::finirTaches();
    // Both payments are successful, so the pending filter gives an empty list: a normal state with
    // its own text, distinct from the error state.
    EXPECT_EQ(page->liste()->etat(), ModelCardListView::Etat::Vide);
    EXPECT_EQ(page->liste()->labelVide()->text(), QStringLiteral("Aucun paiement électronique enregistré."));
    test::capturer(fenetre.get(), QStringLiteral("historique-paiements-vide"));
    // This text is typed but not launched, so the reset must clear the field itself and not just
    // the filters of the last load.
    page->recherche()->setText(QStringLiteral("zzz"));
    page->boutonReinitialiser()->click();
    test::finirTaches();
    EXPECT_EQ(page->historique().paiements.size(), 2);
    EXPECT_EQ(page->recherche()->text(), QString());
    EXPECT_FALSE(page->historique().filtres.statut.has_value());
}

TEST_F(HistoriquePaiementsPageTest, AFailedReloadKeepsThePreviousListItsSummaryAndItsExport) {
    payer(QStringLiteral("PAY-1"), StatutsPaiement::reussi, 1000, 1);
    payer(QStringLiteral("PAY-2"), StatutsPaiement::enAttente, 2500, 2);
    auto* page = ouvrirHistorique();
    ASSERT_NE(page->boutonExport(), nullptr);

    // Renaming the table makes the next query fail as a real database error would. The rows
    // survive and are back under their name after the second rename.
    db().execute(QStringLiteral("ALTER TABLE paiements_electroniques RENAME TO paiements_cache"));
    page->filtreStatut()->choisir(StatutsPaiement::reussi);
    // The load has to fail before the table gets its name back; restoring it earlier would let the
    // query succeed.
    test::finirTaches();
    db().execute(QStringLiteral("ALTER TABLE paiements_cache RENAME TO paiements_electroniques"));
    ASSERT_TRUE(page->erreurChargement().has_value());
    EXPECT_EQ(page->liste()->etat(), ModelCardListView::Etat::Erreur);
    EXPECT_TRUE(page->liste()->labelErreur()->text().startsWith(
        QStringLiteral("Impossible de charger l’historique.\n")));
    ASSERT_NE(page->liste()->boutonReessayer(), nullptr);
    EXPECT_EQ(page->liste()->boutonReessayer()->text(), QStringLiteral("Réessayer"));
    // The tiles still describe the previous list: two payments, 1000 + 2500 = 3500.
    EXPECT_EQ(page->tuileNombre()->valeur(), QStringLiteral("2"));
    EXPECT_EQ(page->tuileMontant()->valeur(), QStringLiteral("3 500 FCFA"));
    test::capturer(fenetre.get(), QStringLiteral("historique-paiements-erreur"));

    // The export writes the list shown, under the summary of its own load (no status filter).
    page->boutonExport()->click();
    ChoiceDialog* choix = page->choixExport();
    ASSERT_NE(choix, nullptr);
    // The status field already shows the new choice, but the load for it failed. The summary must
    // describe the rows being exported, so it mentions no status.
    EXPECT_EQ(choix->labelMessage()->text(), QStringLiteral("Tous les paiements affichés"));
    test::capturer(fenetre.get(), QStringLiteral("historique-paiements-export"), choix);
    test::cliquer(choix, QStringLiteral("payments-history-export-xlsx"));
    ASSERT_TRUE(test::attendre([&] { return !page->exportEnCours(); }));
    // One choice hands over exactly one document, and the recorder keeps its bytes for the checks
    // below.
    ASSERT_EQ(services.partageDocuments().documents.size(), 1);
    const DocumentPartage document = services.partageDocuments().documents.first();
    EXPECT_EQ(document.mime, X::mimeXlsx());
    EXPECT_EQ(document.sujet, QStringLiteral("Export des paiements électroniques"));
    const QList<PaquetZip::Entree> parties = PaquetZip::lire(document.octets);
    ASSERT_EQ(parties.size(), 6);
    // The sheet is the last of the six parts. Row 1 holds the headers, so two payments end at row
    // 3 and there must be no row 4.
    const QString feuille = QString::fromUtf8(parties.last().octets);
    EXPECT_TRUE(feuille.contains(QStringLiteral("<row r=\"3\">")));
    EXPECT_FALSE(feuille.contains(QStringLiteral("<row r=\"4\">")));

    // The retry loads again.
    page->liste()->boutonReessayer()->click();
    test::finirTaches();
    EXPECT_FALSE(page->erreurChargement().has_value());
    // The retry uses the filter that had failed, and just one of the two payments is successful.
    EXPECT_EQ(page->historique().paiements.size(), 1);
}

TEST_F(HistoriquePaiementsPageTest, ExportAndReprintAreRefusedWithoutTheirRightOrAList) {
    connecter({QStringLiteral("ventes.voir")});
    auto* vide = ouvrirHistorique();
    // The button is not created at all without the right. The slot is then called directly,
    // because it must refuse on its own account too.
    EXPECT_EQ(vide->boutonExport(), nullptr);
    vide->ouvrirExport();
    EXPECT_EQ(barre(), QStringLiteral("Vous ne disposez pas de la permission d’export."));
    connecter(droitsGerant);
    // The same page now has the right and reaches the next check, the empty list, so the right is
    // tested before the content.
    vide->ouvrirExport();
    EXPECT_EQ(barre(), QStringLiteral("Aucune transaction à exporter."));
    EXPECT_EQ(vide->choixExport(), nullptr);

    payer(QStringLiteral("PAY-1"), StatutsPaiement::reussi, 1000, 1);
    vide->charger();
    test::finirTaches();
    // The right is taken away after the list has loaded, so the refusal comes from the action
    // itself and not from an empty page.
    connecter({QStringLiteral("ventes.voir")});
    vide->reimprimerRecu(0);
    EXPECT_EQ(barre(), QStringLiteral("Vous ne disposez pas de la permission de réimpression."));
    EXPECT_FALSE(vide->actionEnCours());
}

TEST_F(HistoriquePaiementsPageTest, AReprintReadsTheSaleByItsReferenceAndOpensTheSheetAsAReprint) {
    // The sale carries the reference VTE-77, which is the only link to the payment inserted below;
    // the payment row stores no sale id.
    const qint64 vente = db().rawInsert(QStringLiteral(
        "INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, nombreArticles, "
        "modePaiement, reference, statut, entrepriseId, etablissementId) VALUES "
        "('2026-03-05T10:00:00.000', 10000, 6000, 4000, 1, 'MTN_MOBILE_MONEY', 'VTE-77', 'VALIDE', 1, 1)"));
    // In these rows the X2 columns hold twice the plain quantity: stock 5 with 10 here, and
    // quantity 1 with 2 in the sale line.
    const qint64 produit = db().rawInsert(QStringLiteral(
        "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, unite, entrepriseId, "
        "etablissementId) VALUES ('Riz', 'Épicerie', 6000, 10000, 5, 10, 'sac', 1, 1)"));
    db().rawInsert(
        QStringLiteral("INSERT INTO details_ventes (venteId, produitId, nomProduit, quantite, "
                       "prixAchatUnitaire, prixVenteUnitaire, sousTotal, beneficeLigne, quantiteX2) "
                       "VALUES (?, ?, 'Riz', 1, 6000, 10000, 10000, 4000, 2)"),
        {vente, produit});
    payer(QStringLiteral("PAY-77"), StatutsPaiement::reussi, 10000, 1, QStringLiteral("Awa"), {},
          QStringLiteral("VTE-77"));
    // This payment refers to a sale that does not exist, for the path where the reprint finds
    // nothing.
    payer(QStringLiteral("PAY-GONE"), StatutsPaiement::reussi, 1000, 2, QStringLiteral("Awa"), {},
          QStringLiteral("VTE-DISPARUE"));

    // Records what the page passes to the callback, so the test can check it without a real
    // document sheet. fin is kept because the page waits for that call before it accepts another
    // action.
    struct Ouverture {
        QString reference;
        int lignes = 0;
        bool reimpression = false;
        std::optional<ActionDocumentVente> action;
        std::function<void()> fin;
    };
    std::optional<Ouverture> ouverte;
    auto* page = ouvrirHistorique([&](QWidget*, const VenteGroupe& v, const QList<DetailVente>& l, bool r,
                                      std::optional<ActionDocumentVente> a, std::function<void()> fin) {
        // The end callback is stored and not called, which leaves the sheet open from the page's
        // point of view.
        ouverte = Ouverture{v.reference, static_cast<int>(l.size()), r, a, std::move(fin)};
    });

    page->reimprimerRecu(ligneDe(page, QStringLiteral("PAY-GONE")));
    // The flag goes up in the call itself, before any background work has run, so a second click
    // cannot slip in between.
    EXPECT_TRUE(page->actionEnCours());
    test::finirTaches();
    EXPECT_EQ(barre(), QStringLiteral("Vente VTE-DISPARUE introuvable."));
    EXPECT_FALSE(page->actionEnCours());
    // A missing sale must end in the message alone, without the sheet being opened.
    EXPECT_FALSE(ouverte.has_value());

    page->reimprimerRecu(ligneDe(page, QStringLiteral("PAY-77")));
    test::finirTaches();
    ASSERT_TRUE(ouverte.has_value());
    EXPECT_EQ(ouverte->reference, QStringLiteral("VTE-77"));
    EXPECT_EQ(ouverte->lignes, 1);
    EXPECT_TRUE(ouverte->reimpression);
    // The sheet is asked to print straight away, and reimpression marks the copy as a reprint.
    EXPECT_EQ(ouverte->action, ActionDocumentVente::imprimer);
    // Every action waits while the sheet is open.
    EXPECT_TRUE(page->actionEnCours());
    // The buttons stay on the cards but are inactive. Row 0 is the other payment, so the block
    // covers the page and not just the payment being reprinted.
    EXPECT_FALSE(page->modele()->contenu(0).actions.first().actif);
    // Calling the slot directly must do nothing while the page is busy, even without going through
    // a button.
    page->rembourserPaiement(0);
    EXPECT_EQ(page->dialogueRemboursement(), nullptr);
    // Closing the sheet is what ends the action; until then neither flag nor buttons change.
    ouverte->fin();
    EXPECT_FALSE(page->actionEnCours());
    EXPECT_TRUE(page->modele()->contenu(0).actions.first().actif);
}

// The manager's walk-through: after one more MTN sale, the history is opened from the
// settings hub, exported in both formats, a part of the new payment is refunded and the
// pending payment kept by a failed sale is cancelled; a read-only user has neither button.
TEST_F(HistoriquePaiementsPageTest, AManagerExportsRefundsAndCancelsFromTheSettingsHub) {
    // What an earlier run left: a payment refunded in two parts, and a pending one whose sale failed.
    payer(QStringLiteral("PAY-VTE-ANCIEN-1"), StatutsPaiement::rembourse, 10000, 1,
          QStringLiteral("Awa Caissière"));
    // 4000 + 6000 covers the whole 10000, in line with the refunded status given above.
    rembourse(QStringLiteral("PAY-VTE-ANCIEN-1"), QStringLiteral("RMB-ANCIEN-1"), 4000,
              StatutsPaiement::reussi, 1);
    rembourse(QStringLiteral("PAY-VTE-ANCIEN-1"), QStringLiteral("RMB-ANCIEN-2"), 6000,
              StatutsPaiement::reussi, 2);
    payer(QStringLiteral("PAY-VENTE-EN-COURS-1"), StatutsPaiement::enAttente, 5000, 2,
          QStringLiteral("Awa Caissière"), QStringLiteral("paiement reçu, vente non enregistrée"),
          QStringLiteral("VENTE-EN-COURS"));

    // That run came before today's clock, whatever the clock of the test root reads.
    db().execute(
        QStringLiteral("UPDATE paiements_electroniques SET dateCreation = '2020-01-01T09:00:00.000'"));
    // One more MTN Mobile Money sale of 10 000, recorded as the checkout records it.
    Produit produit;
    // The product exists twice, as this object for the cart line and as a row in the database;
    // price and cost must agree, and the row's id ties them together.
    produit.nom = QStringLiteral("Téléphone");
    produit.prixVente = 10000;
    produit.prixAchat = 7000;
    produit.id = db().rawInsert(QStringLiteral(
        "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, unite, entrepriseId, "
        "etablissementId) VALUES ('Téléphone', 'Électronique', 7000, 10000, 3, 6, 'pièce', 1, 1)"));
    VenteService& ventes = racine.ventes().ventes();
    // The sale goes through the service, so its reference and total are the ones the application
    // produces, and the payment below copies them instead of repeating literals.
    const VenteGroupe vente = ventes.enregistrerVenteAvecDetails(
        std::nullopt, std::nullopt, {LignePanier::avecQuantite(produit, 1)},
        QStringLiteral("MTN_MOBILE_MONEY"), ventes.nouvelleReference());
    PaiementElectronique nouveau;
    nouveau.reference = QStringLiteral("PAY-") + vente.reference + QStringLiteral("-1");
    nouveau.venteReference = vente.reference;
    nouveau.modePaiement = QStringLiteral("MTN_MOBILE_MONEY");
    nouveau.montant = vente.montantTotal;
    nouveau.statut = StatutsPaiement::reussi;
    // Dated by the application's clock, after the older payments were moved back to 2020, so the
    // new payment is first in the list and row 0 can be used for it below.
    nouveau.definirDateCreation(racine.horloge().maintenantMicros());
    paiements().enregistrer(nouveau);

    // Paramètres, "Paiements électroniques", "Historique des paiements".
    auto* hub = ouvrir(new SettingsPage(racine.pages()));
    QCoreApplication::processEvents();
    ListTileCard* entree = hub->entree(QStringLiteral("settings-entry-electronic-payments"));
    ASSERT_NE(entree, nullptr);
    // Emits the card's own signal in place of a mouse click, so the test does not depend on where
    // the entry is drawn.
    emit entree->active();
    PaiementsElectroniquesSettingsPage* reglages = nullptr;
    ASSERT_TRUE(test::attendre([&] {
        // The assignment inside the condition keeps the page found: the cast gives null until the
        // settings page is the current one, and the loop ends with a usable pointer.
        return (reglages = qobject_cast<PaiementsElectroniquesSettingsPage*>(courante())) != nullptr;
    }));
    // The page being current does not mean that its settings are loaded, so the button is read
    // after this wait.
    ASSERT_TRUE(test::attendre([&] { return !reglages->chargement(); }));
    ASSERT_TRUE(reglages->boutonHistorique()->isVisible());
    EXPECT_EQ(reglages->boutonHistorique()->text(), QStringLiteral("Historique des paiements"));
    reglages->boutonHistorique()->click();
    HistoriquePaiementsElectroniquesPage* page = nullptr;
    ASSERT_TRUE(test::attendre(
        [&] { return (page = qobject_cast<HistoriquePaiementsElectroniquesPage*>(courante())) != nullptr; }));
    ASSERT_TRUE(test::attendre([&] { return !page->chargement(); }));
    test::finirTaches();
    // The two older payments and the new one; the raw rows and the one saved by the service must
    // appear in the same list.
    ASSERT_EQ(page->historique().paiements.size(), 3);
    EXPECT_EQ(page->historique().paiements.first().reference, nouveau.reference);

    // Both formats, with no filter, through the save dialog.
    QMap<QString, QByteArray> fichiers;
    // The PDF comes first and the spreadsheet second; the positions at(0) and at(1) below rely on
    // this order.
    for (const char* format : {"payments-history-export-pdf", "payments-history-export-xlsx"}) {
        // On the second pass this also shows that the button is usable again after the first
        // export.
        ASSERT_TRUE(page->boutonExport()->isEnabled());
        page->boutonExport()->click();
        ASSERT_NE(page->choixExport(), nullptr);
        EXPECT_EQ(page->choixExport()->labelMessage()->text(), QStringLiteral("Tous les paiements affichés"));
        test::cliquer(page->choixExport(), QLatin1String(format));
        // Each export has to finish before the next click, otherwise the second could be refused
        // or the documents could arrive in another order.
        ASSERT_TRUE(test::attendre([&] { return !page->exportEnCours(); }));
    }
    ASSERT_EQ(services.partageDocuments().documents.size(), 2) << barre().toStdString();
    for (const DocumentPartage& d : services.partageDocuments().documents) {
        EXPECT_TRUE(d.nomFichier.startsWith(QStringLiteral("paiements_electroniques_")));
        // The two names differ at least by their extension, so neither file replaces the other in
        // the map.
        fichiers.insert(d.nomFichier, d.octets);
    }
    const DocumentPartage pdf = services.partageDocuments().documents.at(0);
    const DocumentPartage xlsx = services.partageDocuments().documents.at(1);
    EXPECT_TRUE(pdf.nomFichier.endsWith(QStringLiteral(".pdf")));
    EXPECT_TRUE(xlsx.nomFichier.endsWith(QStringLiteral(".xlsx")));
    const QList<PaquetZip::Entree> parties = PaquetZip::lire(xlsx.octets);
    QStringList noms;
    for (const auto& p : parties)
        noms << p.nom;
    EXPECT_EQ(noms,
              (QStringList{QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels"),
                           QStringLiteral("xl/workbook.xml"), QStringLiteral("xl/_rels/workbook.xml.rels"),
                           QStringLiteral("xl/styles.xml"), QStringLiteral("xl/worksheets/sheet1.xml")}));
    const QString feuille = QString::fromUtf8(parties.last().octets);
    // Row 2 is the first payment under the headers, the new one, and column D is the amount,
    // written as an unrounded number.
    EXPECT_TRUE(feuille.contains(QStringLiteral("<c r=\"D2\"><v>10000.0</v></c>")));
    const test::LecturePdf rapport(pdf.octets);
    // A4 in landscape, in points.
    EXPECT_TRUE(rapport.info().contains(QStringLiteral("841.89 x 595.28"))) << rapport.info().toStdString();
    const QString texte = rapport.texteBrut();
    for (const char* attendu :
         {"Historique des paiements électroniques", "Tous les paiements affichés", "10 000 FCFA"})
        EXPECT_TRUE(texte.contains(QString::fromUtf8(attendu))) << attendu << "\n" << texte.toStdString();
    // L is the twelfth and last column; s="1" gives it the bold header style.
    EXPECT_TRUE(feuille.contains(QStringLiteral("<c r=\"L1\" t=\"inlineStr\" s=\"1\">")));

    // 4000 of the new payment goes back, in the dialog.
    page->rembourserPaiement(0);
    ASSERT_NE(page->dialogueRemboursement(), nullptr);
    // 4000 of 10000 leaves 6000, so the payment must become partly refunded and not refunded.
    remplirRemboursement(page->dialogueRemboursement(), true, QStringLiteral("4000"),
                         QStringLiteral("Retour partiel"));
    ASSERT_TRUE(test::attendre([&] { return !page->actionEnCours(); }));
    test::finirTaches();
    // The join goes through the stored payment id, so it also proves that the refund is tied to
    // the right row. Both statuses are read together: the refund's own and the one it gave the
    // payment.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT r.montant, r.type, r.statut, p.statut FROM remboursements_paiements r "
                           "JOIN paiements_electroniques p ON p.id = r.paiementElectroniqueId "
                           "WHERE p.reference = '") +
            nouveau.reference + QLatin1Char('\'')),
        QStringLiteral("4000.0|partiel|reussi|partiellement_rembourse"));

    // The pending payment shows its observation, then is cancelled with a reason.
    const int attente = ligneDe(page, QStringLiteral("PAY-VENTE-EN-COURS-1"));
    // Stops if the payment is missing, since -1 would be used as a row number in the calls that
    // follow.
    ASSERT_GE(attente, 0);
    EXPECT_TRUE(
        lignes(page, attente).contains(QStringLiteral("Observation : paiement reçu, vente non enregistrée")));
    page->annulerPaiement(attente);
    ASSERT_NE(page->dialogueAnnulation(), nullptr);
    page->dialogueAnnulation()->champMotif()->setText(
        QStringLiteral("Vente non enregistrée, client remboursé"));
    page->dialogueAnnulation()->boutonConfirmer()->click();
    ASSERT_TRUE(test::attendre([&] { return !page->actionEnCours(); }));
    test::finirTaches();
    // Filtered by reference, because three payments are stored here. The name is that of the
    // connected user, not of the cashier who took the payment.
    EXPECT_EQ(sql(QStringLiteral(
                  "SELECT statut, motifAnnulation, utilisateurAnnulation, dateAnnulation IS NOT NULL "
                  "FROM paiements_electroniques WHERE reference = 'PAY-VENTE-EN-COURS-1'")),
              QStringLiteral("annule|Vente non enregistrée, client remboursé|Moussa Gérant|1"));

    // A read-only user sees neither button.
    connecter(droitsLecture);
    // Goes over all rows, since the new payment is still refundable by its status: with these
    // rights its button must be gone as well.
    for (int i = 0; i < page->historique().paiements.size(); ++i) {
        const QStringList ids = actions(page, i);
        EXPECT_FALSE(ids.contains(QStringLiteral("annuler")) || ids.contains(QStringLiteral("rembourser")));
    }
    // Runs last, so the database passed on holds the refund and the cancellation, together with
    // both exported files.
    test::garderParcours(racine.database().cheminBase(), fichiers);
}
