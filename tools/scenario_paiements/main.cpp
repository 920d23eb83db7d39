// Test-only driver: walks the mobile-money payment through the real pages on a database
// file, so that the rows it leaves can be read with the sqlite3 shell and the QR code of its
// screenshot with a barcode reader. Run it under a display (xvfb-run).
//
//   scenario_paiements <dossier>/zelvan_stock.db <dossier des captures>
//
// In order: an administrator turns MTN on and saves; a cashier sells 10 000 in MTN Mobile
// Money and confirms the payment; a second sale is cancelled on the QR page; a third sale's
// last unit is sold by the driver while its QR page is open; a manager refunds 4 000 then
// 6 000 of the first payment.

#include "app/application_services.h"
#include "app/ouvertures_pages.h"
#include "catalogue/produit.h"
#include "catalogue/services_catalogue.h"
#include "core/app_settings_service.h"
#include "core/application_start.h"
#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/services_core.h"
#include "core/services_socle.h"
#include "core/zelvan_exception.h"
#include "payments/paiement_electronique_service.h"
#include "payments/services_paiements.h"
#include "payments/ui/paiement_qr_mobile_page.h"
#include "payments/ui/paiements_electroniques_settings_page.h"
#include "platform/data_folder_lock.h"
#include "platform/images_produits.h"
#include "sales/ligne_panier.h"
#include "sales/services_ventes.h"
#include "sales/ui/ajouter_vente_page.h"
#include "sales/vente_service.h"
#include "security/auth_session_notifier.h"
#include "security/services_securite.h"
#include "support/attente.h"
#include "support/session_de_test.h"
#include "ui/background_task.h"
#include "ui/feedback/choice_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/switch_row.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/navigator.h"
#include "ui/page_services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStackedWidget>
#include <QTest>
#include <QTextStream>

using namespace zelvan;

namespace {

// One stream for the whole run, built at the first call. Callers end their lines with Qt::endl,
// which flushes, so what was printed before a failure is not lost.
QTextStream& sortie() {
    static QTextStream flux(stdout);
    return flux;
}

// Never returns, which lets callers use a pointer right after checking it. std::exit does not
// unwind the stack, so destructors of locals in the calling functions do not run.
[[noreturn]] void echouer(const QString& quoi) {
    QTextStream(stderr) << "scenario_paiements: " << quoi << Qt::endl;
    std::exit(1);
}

// Turns a condition that does not come true in time into a failed run whose message names the
// step, so the scenario never goes on from a half-ready page.
void attendre(const std::function<bool()>& condition, const QString& quoi) {
    if (!test::attendre(condition, 20000))
        echouer(QStringLiteral("délai dépassé : ") + quoi);
}

// Waits for the count of running tasks to reach zero, then handles the events already queued, so
// that what the tasks handed back to the interface is in place before the next step reads it.
void finirTaches() {
    attendre([] { return BackgroundTask::tachesEnVol() == 0; }, QStringLiteral("tâches du worker"));
    QCoreApplication::processEvents();
}

// Looks the button up by object name at any depth under racine. A null racine, an unknown name and
// a disabled button all end the run here: a click on a disabled button would do nothing and the
// failure would only show several steps later.
void cliquer(QWidget* racine, const QString& nom) {
    auto* bouton = racine ? racine->findChild<QAbstractButton*>(nom) : nullptr;
    if (!bouton || !bouton->isEnabled())
        echouer(QStringLiteral("bouton absent ou inactif : ") + nom);
    QTest::mouseClick(bouton, Qt::LeftButton);
}

// Plays the users one after the other on a single page stack. It keeps a reference to the
// services, so they must outlive it, and its steps share the session: connecter replaces the
// current user for whatever follows.
class Scenario {
public:
    Scenario(ApplicationServices& services, QString captures)
        : m_services(services), m_captures(std::move(captures)) {
        m_pile = new QStackedWidget;
        m_pile->resize(1024, 768);
        m_navigateur = new Navigator(m_pile, {}, m_pile);
        m_pile->show();
    }
    ~Scenario() { delete m_pile; }

    DatabaseConnection& db() { return *m_services.database().database(); }
    qint64 compter(const QString& table) {
        // A table name cannot be a bound parameter, so it is put into the text; callers pass
        // literals. COUNT(*) gives a row even for an empty table, so the result can be
        // dereferenced.
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table))->toLongLong();
    }

    qint64 utilisateur(const QString& uuid, const QString& nom) {
        // Reuses the user if the uuid is already there, so a second run on the same database does
        // not insert it again.
        if (const auto id = db().scalar(QStringLiteral("SELECT id FROM utilisateurs WHERE uuid = ?"), {uuid}))
            return id->toLongLong();
        const auto [entrepriseId, etablissementId] = m_services.core().contexte().exigerIdsAvecExecutor(db());
        // The row needs some role, and the lowest id will do: the rights used by the scenario are
        // those connecter puts in the session. At least one role must exist, as the result is
        // dereferenced.
        const qint64 roleId =
            db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1"))->toLongLong();
        return db().rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, "
                "nomUtilisateur, nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, "
                "actif, doitChangerMotDePasse, dateCreation) VALUES (?, ?, ?, ?, ?, ?, 'h', 's', ?, 1, "
                "0, ?)"),
            {uuid, entrepriseId, etablissementId, nom, uuid, uuid, roleId,
             m_services.socle().horloge.texteLocal()});
    }
    void connecter(const QString& uuid, const QString& nom, const QStringList& droits) {
        const auto [entrepriseId, etablissementId] = m_services.core().contexte().exigerIdsAvecExecutor(db());
        // The session is built directly, with no login and no password check. The user row is
        // created if needed, so that the session carries an id present in the database.
        AuthResult session =
            test::sessionDeTest(entrepriseId, {etablissementId}, droits, utilisateur(uuid, nom));
        session.utilisateur.nomComplet = nom;
        m_services.securite().session().setValue(session);
        // Lets whatever queued work on the session change run before a page is opened for the new
        // user.
        QCoreApplication::processEvents();
    }
    // Inserts a new product at each call, with no search for an earlier one. The stock is written
    // in units and in halves: 10 gives a stockX2 of 20, and 1 gives 2.
    qint64 produit(const QString& nom, double prix, int stock) {
        const auto [entrepriseId, etablissementId] = m_services.core().contexte().exigerIdsAvecExecutor(db());
        return db().rawInsert(
            QStringLiteral(
                "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, actif, "
                "entrepriseId, etablissementId) VALUES (?, 'Scénario', 100, ?, ?, ?, 1, ?, ?)"),
            {nom, prix, stock, stock * 2, entrepriseId, etablissementId});
    }
    // Reads the row again at each call, so the product carries the stock of that moment. The id
    // must exist, since the row is dereferenced unchecked.
    Produit lireProduit(qint64 id) {
        return Produit::fromMap(*db().firstRow(QStringLiteral("SELECT * FROM produits WHERE id = ?"), {id}));
    }

    void administrateurActiveMtn() {
        connecter(QStringLiteral("scenario-admin"), QStringLiteral("Admin Scénario"),
                  {QStringLiteral("parametres.voir"), QStringLiteral("parametres.modifier")});
        auto* page = new PaiementsElectroniquesSettingsPage(m_services.core().reglages(), nullptr,
                                                            m_services.socle().horloge);
        m_navigateur->push(page);
        attendre([page] { return page->charge(); }, QStringLiteral("chargement des réglages"));
        // Clicked only when off: on a database where MTN is already on, a click would turn it off.
        // This is why the page must have finished loading first.
        if (!page->mtn().interrupteur->isChecked())
            QTest::mouseClick(page->mtn().interrupteur->interrupteur(), Qt::LeftButton);
        page->mtn().nom->setText(QStringLiteral("Boutique Scénario"));
        page->mtn().numero->setText(QStringLiteral("670 00 00 00"));
        page->mtn().code->setText(QStringLiteral("4521"));
        page->grab().save(m_captures + QStringLiteral("/reglages-mtn.png"));
        cliquer(page, QStringLiteral("paiement-enregistrer"));
        finirTaches();
        sortie() << "réglages : " << MessageBar::of(page)->message() << Qt::endl;
        m_navigateur->pop();
    }

    // The checkout with the application's openings; `pendantQr` runs once the QR page shows,
    // then `bouton` is pressed on it.
    void vendre(qint64 produitId, const QString& capture, const QString& bouton,
                const std::function<void()>& pendantQr = {}) {
        connecter(
            QStringLiteral("scenario-caissier"), QStringLiteral("Awa Caissière"),
            {QStringLiteral("ventes.voir"), QStringLiteral("ventes.creer"), QStringLiteral("produits.voir")});
        PageServices& s = m_services.pages();
        auto* caisse = new AjouterVentePage(s, ImagesProduits(QDir::tempPath()), ouverturesCaissePro(s));
        m_navigateur->push(caisse);
        // The checkout loads its products in the background; the article is added once that is
        // over.
        attendre([caisse] { return !caisse->chargementProduits(); }, QStringLiteral("produits de la caisse"));
        caisse->ajouterProduit(lireProduit(produitId));
        caisse->choisirModePaiement(QStringLiteral("MTN_MOBILE_MONEY"));
        caisse->confirmerEtValider();
        attendre([caisse] { return caisse->dialogueConfirmation() != nullptr; },
                 QStringLiteral("confirmation"));
        cliquer(caisse->dialogueConfirmation(), QStringLiteral("caisse-pro-confirmer"));
        PaiementQrMobilePage* qr = nullptr;
        attendre(
            [&] {
                // The checkout opens the QR page itself, so it is searched for in the stack. The
                // search is repeated until the page exists and has reached its payment state, and
                // qr keeps the last result for the click below.
                qr = m_pile->findChild<PaiementQrMobilePage*>();
                return qr && qr->etat() == PaiementQrMobilePage::Etat::paiement;
            },
            QStringLiteral("page QR"));
        // Runs the event loop for 200 ms so that pending layout and painting are done before the
        // capture.
        QTest::qWait(200);
        m_pile->grab().save(m_captures + QLatin1Char('/') + capture);
        sortie() << "capture " << capture << Qt::endl;
        // Runs while the QR page is waiting and before its button is pressed, which is how the
        // last unit can go between the display of the code and the confirmation.
        if (pendantQr)
            pendantQr();
        cliquer(qr, bouton);
        finirTaches();
        // Not every ending leaves a message or an after-sale dialog, so both are tested for null.
        // They are read after finirTaches because the outcome depends on the background work.
        if (auto* barre = MessageBar::of(caisse, false))
            sortie() << "caisse : " << barre->message() << Qt::endl;
        if (caisse->dialogueApresVente())
            cliquer(caisse->dialogueApresVente(), QStringLiteral("caisse-pro-terminer"));
        finirTaches();
        // Pops until the navigator refuses. A QR page left in the stack could be found by the next
        // sale's search in place of its own.
        while (m_navigateur->pop()) {
        }
    }

    void run() {
        administrateurActiveMtn();

        const qint64 article = produit(QStringLiteral("Article à 10 000"), 10000, 10);
        // Counts are compared before and after, because the database may already hold rows. The
        // differences are printed for the reader, not checked.
        const qint64 caisseAvant = compter(QStringLiteral("mouvements_caisse"));
        vendre(article, QStringLiteral("qr-mtn.png"), QStringLiteral("paiement-qr-recu"));
        sortie() << "mouvements_caisse ajoutés : "
                 << compter(QStringLiteral("mouvements_caisse")) - caisseAvant << Qt::endl;

        const qint64 ventes = compter(QStringLiteral("ventes_groupes"));
        const qint64 paiements = compter(QStringLiteral("paiements_electroniques"));
        vendre(article, QStringLiteral("qr-annuler.png"), QStringLiteral("paiement-qr-annuler"));
        sortie() << "après Annuler : ventes +" << compter(QStringLiteral("ventes_groupes")) - ventes
                 << ", paiements +" << compter(QStringLiteral("paiements_electroniques")) - paiements
                 << Qt::endl;

        // A single unit in stock, so the sale made inside the callback leaves nothing for the one
        // waiting on the QR page.
        const qint64 dernier = produit(QStringLiteral("Dernier article"), 5000, 1);
        vendre(dernier, QStringLiteral("qr-dernier.png"), QStringLiteral("paiement-qr-recu"), [&] {
            // Another till sells the last unit while the customer pays.
            const VenteGroupe autre = m_services.ventes().ventes().enregistrerVenteAvecDetails(
                std::nullopt, std::nullopt, {LignePanier(lireProduit(dernier), QuantiteX2(2))},
                QStringLiteral("CARTE_BANCAIRE"));
            sortie() << "vendu ailleurs : " << autre.reference << Qt::endl;
        });

        // Refunds are made by another user, whose session has the right to cancel sales; the
        // cashier's had only viewing and creating.
        connecter(QStringLiteral("scenario-gerant"), QStringLiteral("Moussa Gérant"),
                  {QStringLiteral("ventes.voir"), QStringLiteral("ventes.annuler")});
        PaiementElectroniqueService& service = m_services.paiements().paiements();
        // Takes the lowest id among the payments marked 'reussi', which on a new database is the
        // first sale's. One must exist, as the result is dereferenced.
        const QString premier =
            db().scalar(
                    QStringLiteral("SELECT reference FROM paiements_electroniques WHERE statut = 'reussi' "
                                   "ORDER BY id LIMIT 1"))
                ->toString();
        // 4000 + 6000 = 10000, the price of the article: the first refund is partial and the
        // second brings the total to the full amount. The status is read again after each to show
        // how it moves.
        for (const double montant : {4000.0, 6000.0}) {
            const RemboursementPaiement r =
                service.rembourserPaiement(premier, montant, QStringLiteral("Retour client"));
            sortie() << "remboursement " << r.reference << " " << montant << " " << r.type << " -> "
                     << service.recupererParReference(premier)->statut << Qt::endl;
        }
    }

private:
    ApplicationServices& m_services;
    QString m_captures;
    QStackedWidget* m_pile;
    Navigator* m_navigateur;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    // The file name must match exactly because only its folder is handed to the services below;
    // another name would be ignored without a word. A usage error exits with 2, a failed run with
    // 1.
    if (arguments.size() != 2 || QFileInfo(arguments.first()).fileName() != DatabaseHelper::nomFichier()) {
        QTextStream(stderr) << "usage: scenario_paiements <dossier>/" << DatabaseHelper::nomFichier()
                            << " <dossier des captures>" << Qt::endl;
        return 2;
    }
    QDir().mkpath(QFileInfo(arguments.first()).absolutePath());
    QDir().mkpath(arguments.at(1));
    // Declared outside the try block and before the services, so the lock is held for the whole
    // run and released after they are destroyed.
    std::unique_ptr<DataFolderLock> verrou;
    try {
        verrou = ApplicationStart::verrouillerDossierDonnees(QFileInfo(arguments.first()).absolutePath());
    } catch (const ZelvanException& e) {
        QTextStream(stderr) << e.message() << Qt::endl;
        return 1;
    }
    ApplicationServices::Options options;
    options.emplacement.applicationSupportFolder = QFileInfo(arguments.first()).absolutePath();
    options.emplacement.defaultFolder = options.emplacement.applicationSupportFolder;
    options.emplacement.appData = std::optional<QString>{};
    ApplicationServices services(std::move(options));
    // Fixes the language so that the messages printed and the captures do not depend on the
    // machine's settings.
    services.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
    // 600000 ms is ten minutes: a message is still there when the scenario reads it after waiting
    // for the tasks.
    MessageBar::setDisplayDurationMs(600000);
    try {
        // Built inside the block, so its pages are destroyed before the services they use.
        Scenario scenario(services, arguments.at(1));
        scenario.run();
    } catch (const ZelvanException& e) {
        echouer(e.message());
    }
    return 0;
}
