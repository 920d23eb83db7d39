// A walk through the customer pages on a data folder the sale scenarios prepared
// (`scenarios_vente <dossier>/zelvan_stock.db preparer vente-credit ventes-client`), run by hand
// under a display: ZELVAN_PARCOURS_CLIENTS=<dossier> customers_tests --gtest_filter='Parcours*'.
// Without the variable it is skipped. The rows it leaves are read afterwards with sqlite3.
#include "app/application_services.h"
#include "catalogue/produit.h"
#include "core/app_settings_service.h"
#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/services_core.h"
#include "customers/client_service.h"
#include "customers/services_clients.h"
#include "customers/ui/ajouter_client_page.h"
#include "customers/ui/clients_modele.h"
#include "customers/ui/clients_page.h"
#include "customers/ui/detail_client_page.h"
#include "sales/ligne_panier.h"
#include "sales/services_ventes.h"
#include "sales/ui/section_ventes_client.h"
#include "sales/vente_service.h"
#include "security/auth_session_notifier.h"
#include "security/services_securite.h"
#include "support/attente.h"
#include "support/fenetre_de_test.h"
#include "support/session_de_test.h"
#include "ui/background_task.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/search_field.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/navigator.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextStream>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// The sales section of a customer's sheet.
const SectionVentesClient* ventesDe(const DetailClientPage* fiche) {
    // value(0) gives a null pointer for a sheet with no section, and the cast keeps it null.
    // Callers dereference the result directly, so they rely on the list page having been built
    // with the factory that supplies this section first.
    return qobject_cast<const SectionVentesClient*>(fiche->sections().value(0));
}

// One static stream shared by the whole walk keeps the lines in order, and the Qt::endl closing a
// line flushes it, so what was printed is visible even if a later step stops the test.
QTextStream& sortie() {
    static QTextStream flux(stdout);
    return flux;
}

// Waits until no background task is in flight, then delivers the queued events through which
// results reach the pages. Deferred deletions are sent by hand because processEvents() leaves them
// pending, and closed pages or dialogs would otherwise still be found as children. Returns false
// when the tasks did not end in time.
bool finirTaches() {
    const bool fini = test::attendre([] { return BackgroundTask::tachesEnVol() == 0; });
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return fini;
}

// Collects the texts a user could read. isVisibleTo() looks at the hidden state between the label
// and `racine`, so labels of a hidden block are left out.
QStringList labels(QWidget* racine) {
    QStringList t;
    for (auto* l : racine->findChildren<QLabel*>())
        if (l->isVisibleTo(racine))
            t << l->text();
    return t;
}

} // namespace

// The steps build on each other: the list filter chooses the row that is opened, and the new
// customer is sold to before being deleted. The walk works on the folder itself, not on a copy.
TEST(ParcoursClients, OnAPreparedDataFolder) {
    const QString dossier = qEnvironmentVariable("ZELVAN_PARCOURS_CLIENTS");
    if (dossier.isEmpty())
        GTEST_SKIP() << "ZELVAN_PARCOURS_CLIENTS names no data folder";
    // A message stays up for a minute, so it is still there when the test reads the bar after a
    // wait.
    MessageBar::setDisplayDurationMs(60000);
    ApplicationServices::Options options;
    options.emplacement.applicationSupportFolder = dossier;
    // Both locations name the prepared folder, so the services open the database the scenarios
    // wrote there.
    options.emplacement.defaultFolder = dossier;
    options.emplacement.appData = std::optional<QString>{};
    ApplicationServices services(std::move(options));
    // The texts expected below are the French ones, whatever language the prepared settings hold.
    services.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
    auto& db = *services.database().database();
    // The ids are read from the prepared database rather than assumed, because the role query and
    // the session below must name the same enterprise.
    const auto [entrepriseId, etablissementId] = services.core().contexte().exigerIdsAvecExecutor(db);
    // An administrator of the enterprise: every code its role holds.
    QStringList codes;
    for (const auto& l : db.rawQuery(
             QStringLiteral("SELECT p.code FROM permissions p JOIN role_permissions rp ON rp.permissionId = "
                            "p.id JOIN roles r ON r.id = rp.roleId WHERE r.code = 'administrateur' AND "
                            "r.entrepriseId = ?"),
             {entrepriseId}))
        codes << l.value(QStringLiteral("code")).toString();
    // Checked before any page opens: the walk deletes customers twice, and a role without this
    // code would make those steps fail for a reason unrelated to them.
    ASSERT_TRUE(codes.contains(QStringLiteral("clients.supprimer")));
    // The session carries the id of a user row that exists in the prepared database.
    const qint64 utilisateurId =
        db.scalar(QStringLiteral("SELECT id FROM utilisateurs WHERE uuid = 'scenario-caissier'"))
            ->toLongLong();
    services.securite().session().setValue(
        test::sessionDeTest(entrepriseId, {etablissementId}, codes, utilisateurId));
    sortie() << "administrateur : " << codes.size() << " codes" << Qt::endl;

    // Declared after the services, so it is destroyed before them, while what the pages refer to
    // still exists.
    test::FenetreDeTest f;
    // The sales section comes in through a factory, so each call gives a fresh section to a sheet.
    // The lambda holds `services` by reference, which is why the services must outlive the list.
    auto* liste = f.ouvrir(
        new ClientsPage(services.clients().clients(), services.securite().contexteSecurite(), [&services] {
            return QList<SectionFiche*>{
                new SectionVentesClient(services.ventes().ventes(), services.securite().contexteSecurite())};
        }));
    ASSERT_TRUE(finirTaches());
    liste->recherche()->lineEdit()->setText(QStringLiteral("ngo"));
    // Rows and their summaries are flagged separately by the model; both are awaited because the
    // card lines printed below are read from it.
    ASSERT_TRUE(test::attendre([&] { return !liste->chargement() && liste->modele()->resumesCharges(); }));
    ASSERT_TRUE(finirTaches());
    ASSERT_EQ(liste->modele()->rowCount(), 1);
    sortie() << "liste « ngo » : " << liste->modele()->contenu(0).titre << " | "
             << ClientsModele::lignes(liste->modele()->clients().first(), std::nullopt).first() << Qt::endl;
    for (const auto& l : liste->modele()->contenu(0).lignes)
        for (const auto& s : l.segments)
            sortie() << "  carte : " << s.texte << Qt::endl;

    liste->ouvrirDetail(0);
    // The sheet is current as soon as ouvrirDetail() returns, hence no wait before the cast; its
    // content is loaded afterwards, hence the wait that follows.
    auto* detail = qobject_cast<DetailClientPage*>(f.courante());
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(test::attendre([&] { return !detail->chargement(); }));
    ASSERT_TRUE(finirTaches());
    // The history below has three sales, one of them cancelled, and the ticket count matches the
    // other two: 3 - 1 = 2.
    EXPECT_EQ(ventesDe(detail)->nombreTickets(), 2);
    EXPECT_DOUBLE_EQ(detail->total(), 3000);
    const QStringList t = labels(detail);
    // The value and its display are checked apart: 3000 has to appear on a visible label as an
    // amount with a thousands separator and the currency.
    EXPECT_TRUE(t.contains(QStringLiteral("3 000 FCFA")));
    sortie() << "détail : tickets " << ventesDe(detail)->nombreTickets() << ", total "
             << DetailClientPage::fcfa(detail->total()) << ", historique "
             << ventesDe(detail)->historique().size() << Qt::endl;
    int annulees = 0;
    for (int i = 0; i < ventesDe(detail)->historique().size(); ++i) {
        const VenteGroupe& v = ventesDe(detail)->historique().at(i);
        sortie() << "  vente " << v.reference << " " << v.montantTotal << " "
                 << v.modePaiement.value_or(QString()) << " " << v.statut
                 << (v.estAnnulee() ? " [ANNULÉ]" : "") << Qt::endl;
        annulees += v.estAnnulee() ? 1 : 0;
    }
    EXPECT_EQ(ventesDe(detail)->historique().size(), 3);
    EXPECT_EQ(annulees, 1);

    // It has a receivable: refused with the reason, nothing written.
    detail->supprimer();
    // supprimer() returns while the dialog is still open, as a child of the sheet, so the test can
    // look it up and click its real button.
    auto* confirmation = detail->findChildren<ConfirmationDialog*>().last();
    QTest::mouseClick(confirmation->boutonConfirmer(), Qt::LeftButton);
    // The answer comes after the click returns. Nothing has been shown in the bar so far, so any
    // text in it is the outcome of the deletion.
    ASSERT_TRUE(test::attendre([&] { return !f.barre().isEmpty(); }));
    sortie() << "suppression : " << f.barre() << Qt::endl;
    EXPECT_EQ(f.barre(),
              QStringLiteral("Suppression impossible : Ce client a des créances : sa fiche ne peut pas être "
                             "supprimée."));
    detail->terminer();
    // The refusal left the sheet open, so the test closes it itself and lets the list settle
    // before using it again.
    ASSERT_TRUE(test::attendre([&] { return f.courante() == liste; }));
    ASSERT_TRUE(finirTaches());

    // A new customer from the list.
    QTest::mouseClick(liste->boutonAjouter(), Qt::LeftButton);
    auto* saisie = qobject_cast<AjouterClientPage*>(f.courante());
    ASSERT_NE(saisie, nullptr);
    saisie->champNom()->lineEdit()->setText(QStringLiteral("M. Essomba Parcours"));
    saisie->champTelephone()->lineEdit()->setText(QStringLiteral("677 10 20 30"));
    saisie->enregistrer();
    // A successful save closes the form by itself; the list being current again is the sign that
    // it went through.
    ASSERT_TRUE(test::attendre([&] { return f.courante() == liste; }));
    liste->recherche()->lineEdit()->setText(QStringLiteral("essomba"));
    ASSERT_TRUE(test::attendre([&] {
        return !liste->chargement() && liste->modele()->resumesCharges() && liste->modele()->rowCount() == 1;
    }));
    ASSERT_TRUE(finirTaches());
    // The id the database gave the new customer, to which the sale below is attached.
    const qint64 nouveau = *liste->modele()->clients().first().id;
    sortie() << "client créé " << nouveau << Qt::endl;

    // Sold to once in cash, through the recording the checkout calls.
    const auto produit = db.firstRow(
        QStringLiteral("SELECT * FROM produits WHERE nom = 'Savon de scénario' ORDER BY id DESC LIMIT 1"));
    ASSERT_TRUE(produit);
    // Paid in cash, the sale leaves no receivable, which is what lets the deletion below succeed
    // where the first customer's was refused.
    const VenteGroupe vente = services.ventes().ventes().enregistrerVenteAvecDetails(
        nouveau, QStringLiteral("M. Essomba Parcours"),
        {LignePanier(Produit::fromMap(*produit), QuantiteX2(2))}, QStringLiteral("ESPECES"));
    sortie() << "vente " << vente.reference << " " << vente.montantTotal << Qt::endl;

    // The sheet is opened after the sale is recorded, so its first load already counts that sale.
    liste->ouvrirDetail(0);
    detail = qobject_cast<DetailClientPage*>(f.courante());
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(test::attendre([&] { return !detail->chargement(); }));
    ASSERT_TRUE(finirTaches());
    EXPECT_EQ(ventesDe(detail)->nombreTickets(), 1);
    detail->supprimer();
    confirmation = detail->findChildren<ConfirmationDialog*>().last();
    QTest::mouseClick(confirmation->boutonConfirmer(), Qt::LeftButton);
    // No terminer() this time: an accepted deletion closes the sheet, whereas the refused one kept
    // it open with a message.
    ASSERT_TRUE(test::attendre([&] { return f.courante() == liste; }));
    ASSERT_TRUE(finirTaches());
    // The list is still filtered on "essomba", so zero rows means that the deleted customer no
    // longer appears in it.
    EXPECT_EQ(liste->modele()->rowCount(), 0);
    sortie() << "client " << nouveau << " supprimé ; vente " << vente.reference << Qt::endl;
    // Closes the window while the services are still alive.
    f.fermer();
}
