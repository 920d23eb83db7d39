/*
 * Runs the label actions from end to end on test services: the PDF sheet, its preview and sharing,
 * and the thermal run. The fixture signs a user in by writing the session value, then points a
 * configured printer at a local listener that records what it receives. PDF calls answer directly
 * or throw, while a thermal run answers through one of two callbacks, so the tests wait for it.
 * The bytes recorded are compared with a stream generated directly by the ESC/POS service, and
 * refused runs must leave the listener with nothing.
 */
#include "app/application_services.h"
#include "catalogue/code_produit_exception.h"
#include "catalogue/etiquette_produit_actions_service.h"
#include "catalogue/etiquette_produit_esc_pos_service.h"
#include "catalogue/services_etiquettes.h"
#include "core/enterprise_context_service.h"
#include "core/permission_refusee_exception.h"
#include "core/services_core.h"
#include "etiquettes_fixture.h"
#include "printing/ecoute_imprimante.h"
#include "printing/imprimante_service.h"
#include "printing/services_impression.h"
#include "security/auth_session_notifier.h"
#include "security/services_securite.h"
#include "support/attente.h"
#include "support/services_de_test.h"
#include "support/session_de_test.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace zelvan;
using namespace zelvan::test;

namespace {

const QString imprimer = QStringLiteral("codes_produits.imprimer");
const QString imprimerPrix = QStringLiteral("codes_produits.imprimer_prix");

// The shared services of a fresh database, "Boutique Awa", and the loopback printer.
class EtiquettesActionsTest : public ::testing::Test {
protected:
    EtiquettesActionsTest() : racine(services.racine()) {
        // The row is renamed before the context is loaded below, so that the name read for the
        // label header is "Boutique Awa", which the thermal test looks for in the received bytes.
        services.db().execute(
            QStringLiteral("UPDATE entreprises SET nomCommercial = 'Boutique Awa' WHERE id = 1"));
        connecter({imprimer, imprimerPrix, QStringLiteral("impression.configurer"),
                   QStringLiteral("parametres.modifier")});
        racine.core().contexte().charger();
        imprimante.id = QStringLiteral("printer-labels");
        imprimante.nom = QStringLiteral("Étiqueteuse");
        imprimante.typeConnexion = TypeConnexionImprimante::reseau;
        imprimante.adresseIp = QStringLiteral("127.0.0.1");
        // The listener is a member, so it is already built when the constructor body runs and its
        // port can be read here.
        imprimante.port = ecoute.port();
        // The paper width and the cut are repeated as literal arguments (true, 58) where the
        // thermal test builds its expected stream. Change them in both places or the comparison
        // fails.
        imprimante.largeurPapierMm = 58;
        imprimante.couperPapier = true;
        imprimante.estImprimanteParDefaut = true;
    }
    // The destructor body runs before the members are destroyed, so the session is emptied while
    // the services behind racine still exist.
    ~EtiquettesActionsTest() override { racine.securite().session().setValue(std::nullopt); }

    void connecter(const QStringList& codes) {
        // The session value is replaced, not merged: after this call the rights are those given in
        // codes and nothing from an earlier sign-in. The rights test relies on this to go from one
        // case to the next.
        racine.securite().session().setValue(sessionDeTest(1, {1}, codes));
        // Delivers the events already posted by the session change before the test goes on.
        QCoreApplication::processEvents();
    }
    EtiquetteProduitActionsService& actions() { return racine.etiquettes().actions(); }

    // The whole thermal run, waited for: its result, or the failure to prepare it.
    struct Issue {
        std::optional<ResultatImpression> resultat;
        std::exception_ptr erreur;
    };
    // The callbacks write into locals of this function by reference, hence the wait before
    // returning. EXPECT_TRUE is used because the ASSERT macros return without a value and cannot
    // stand in a function that returns an Issue. After a timeout both fields of the Issue are
    // still empty.
    Issue imprimerThermique(const ConfigurationEtiquetteProduit& c) {
        Issue issue;
        bool fini = false;
        QObject contexte;
        actions().imprimerThermique(
            &contexte, c, imprimante, lignes,
            [&](const ResultatImpression& r) {
                issue.resultat = r;
                fini = true;
            },
            [&](std::exception_ptr e) {
                issue.erreur = e;
                fini = true;
            });
        EXPECT_TRUE(attendre([&] { return fini; }, 30000));
        return issue;
    }

    // Members are built in the order written: services must come before racine, which is a
    // reference obtained from it in the constructor.
    ServicesDeTest services;
    ApplicationServices& racine;
    EcouteImprimante ecoute;
    ImprimanteConfiguree imprimante;
    const ConfigurationEtiquetteProduit configuration =
        toutAfficher(configurationEtiquettes(QStringLiteral("A4_3"), QStringLiteral("50x30")));
    // Quantities 2 and 1, so a run of these lines makes three labels. The two lines take different
    // barcode forms, an EAN-13 and an internal code.
    const QList<LigneEtiquetteProduit> lignes{
        ligneEtiquette(QStringLiteral("4006381333931"), QStringLiteral("EAN13"), 2),
        ligneEtiquette(QStringLiteral("ZSP-01"), QStringLiteral("INTERNE"), 1, QStringLiteral("Pagne"),
                       8000)};
};

} // namespace

TEST_F(EtiquettesActionsTest, PdfIsPreviewedAndSharedUnderItsFixedName) {
    const DocumentEtiquettesProduits document = actions().preparerPdf(configuration, lignes);
    EXPECT_EQ(document.nomFichier, QStringLiteral("etiquettes-produits.pdf"));
    EXPECT_TRUE(document.octets.startsWith("%PDF"));

    EXPECT_TRUE(actions().apercu(document));
    // The size is asserted before first() is used, because first() on an empty list is not
    // allowed.
    ASSERT_EQ(services.imprimanteDocuments().travaux.size(), 1);
    EXPECT_EQ(services.imprimanteDocuments().travaux.first().nom, QStringLiteral("etiquettes-produits.pdf"));
    EXPECT_EQ(services.imprimanteDocuments().travaux.first().pdf, document.octets);
    // A label sheet goes to the paper at 100 %, so that its cells meet the pre-cut labels.
    EXPECT_EQ(services.imprimanteDocuments().travaux.first().echelle, EchelleImpression::tailleReelle);
    // From here on the document printer is unavailable: the preview must throw, while the sharing
    // checked next still works because it does not go through that printer.
    services.imprimanteDocuments().disponible = false;
    EXPECT_THROW(actions().apercu(document), CodeProduitException);

    EXPECT_EQ(actions().partager(document), QStringLiteral("/tmp/documents/etiquettes-produits.pdf"));
    ASSERT_EQ(services.partageDocuments().documents.size(), 1);
    const DocumentPartage& partage = services.partageDocuments().documents.first();
    // The shared bytes and the previewed bytes are both compared with the one document prepared
    // above, so neither path may build the PDF again with different content.
    EXPECT_EQ(partage.octets, document.octets);
    EXPECT_EQ(partage.nomFichier, QStringLiteral("etiquettes-produits.pdf"));
    EXPECT_EQ(partage.mime, QStringLiteral("application/pdf"));
    EXPECT_EQ(partage.sujet, QStringLiteral("etiquettes-produits.pdf"));
}

TEST_F(EtiquettesActionsTest, ThermalRunReachesTheDefaultPrinterAsPrepared) {
    // Nothing has been registered yet. The imprimante member is marked as default, but that counts
    // only once it has been saved on the next line.
    EXPECT_FALSE(actions().imprimanteParDefaut().has_value());
    racine.impression().imprimantes().enregistrerImprimante(imprimante);
    const std::optional<ImprimanteConfiguree> parDefaut = actions().imprimanteParDefaut();
    ASSERT_TRUE(parDefaut);
    EXPECT_EQ(parDefaut->id, imprimante.id);

    const Issue issue = imprimerThermique(configuration);
    ASSERT_FALSE(issue.erreur);
    ASSERT_TRUE(issue.resultat);
    EXPECT_EQ(issue.resultat->statut, StatutImpression::succes);
    // A success on the sending side does not mean the listener has read everything. Waiting for
    // the connection to close ensures that recus is complete before it is compared.
    EXPECT_TRUE(attendre([&] { return ecoute.connexionsFermees > 0; }, 10000));
    // The expected stream is built from the same configuration, lines, cut and width as the run,
    // so this test checks the transport. The content itself is checked byte by byte in the ESC/POS
    // tests.
    const QByteArray attendu = racine.etiquettes().escPos().generer(
        configuration, racine.core().contexte().charger(), true, 58, lignes);
    EXPECT_EQ(ecoute.recus.toHex(' ').toStdString(), attendu.toHex(' ').toStdString());
    EXPECT_TRUE(ecoute.recus.contains("Boutique Awa"));

    // A printer that does not answer is a result to show, not a failure.
    ecoute.arreter();
    const Issue absente = imprimerThermique(configuration);
    ASSERT_FALSE(absente.erreur);
    ASSERT_TRUE(absente.resultat);
    EXPECT_EQ(absente.resultat->statut, StatutImpression::connexionImpossible);
    EXPECT_FALSE(absente.resultat->message.isEmpty());
}

TEST_F(EtiquettesActionsTest, RightsAreCheckedBeforeAnyWork) {
    struct Cas {
        const char* nom;
        QStringList droits;
        bool prix;
        bool accepte;
    };
    // The price right is needed only when the price is shown, and it does not replace the right to
    // print: the second case holds it, hides the price and is still refused.
    const Cas cas[] = {
        {"prix sans le droit au prix", {imprimer}, true, false},
        {"sans le droit d’imprimer", {imprimerPrix}, false, false},
        {"sans prix, le droit d’imprimer suffit", {imprimer}, false, true},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        connecter(c.droits);
        // Empties what an earlier case may have left, so that the isEmpty check at the end of the
        // loop speaks of this case alone.
        ecoute.recus.clear();
        const ConfigurationEtiquetteProduit config = configuration.copyWith({.afficherPrix = c.prix});
        if (c.accepte) {
            EXPECT_NO_THROW(actions().preparerPdf(config, lignes));
        } else {
            EXPECT_THROW(actions().preparerPdf(config, lignes), PermissionRefuseeException);
        }
        // The same refusal takes two forms: preparerPdf throws to its caller, whereas the thermal
        // run hands the exception to the error callback, where it is caught as an exception_ptr
        // and thrown again below.
        const Issue issue = imprimerThermique(config);
        if (c.accepte) {
            ASSERT_TRUE(issue.resultat);
            EXPECT_EQ(issue.resultat->statut, StatutImpression::succes);
            continue;
        }
        ASSERT_TRUE(issue.erreur);
        EXPECT_THROW(std::rethrow_exception(issue.erreur), PermissionRefuseeException);
        EXPECT_FALSE(issue.resultat);
        // Lets the event loop run on, so that bytes sent late would have reached the listener
        // before it is found empty.
        laisserTourner(100);
        EXPECT_TRUE(ecoute.recus.isEmpty());
    }
}

TEST_F(EtiquettesActionsTest, AnInvalidCodeSendsNothing) {
    // The first line is valid and the second is not, as an EAN-8 has eight digits and "123" has
    // three. The good line must not be printed before the bad one is found.
    const QList<LigneEtiquetteProduit> mauvaises{
        lignes.first(), ligneEtiquette(QStringLiteral("123"), QStringLiteral("EAN8"), 1)};
    QObject contexte;
    std::exception_ptr erreur;
    bool fini = false;
    // Both callbacks end the wait, but only the error one fills erreur. A run wrongly accepted
    // therefore fails at once on the assertion below instead of waiting for the timeout.
    actions().imprimerThermique(
        &contexte, configuration, imprimante, mauvaises, [&](const ResultatImpression&) { fini = true; },
        [&](std::exception_ptr e) {
            erreur = e;
            fini = true;
        });
    ASSERT_TRUE(attendre([&] { return fini; }, 30000));
    ASSERT_TRUE(erreur);
    try {
        std::rethrow_exception(erreur);
    } catch (const CodeProduitException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Le code EAN-8 ou sa clé de contrôle est invalide."));
    }
    laisserTourner(100);
    // Zero closed connections, as well as zero bytes, shows that the codes are checked before a
    // connection to the printer is opened and closed.
    EXPECT_EQ(ecoute.connexionsFermees, 0);
    EXPECT_TRUE(ecoute.recus.isEmpty());
}
