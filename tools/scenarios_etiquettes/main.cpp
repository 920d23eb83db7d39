// Test-only driver: runs the label outputs on a database file through the same services the
// program builds, signed in as the shop's manager, as the sheet preview would: the plan is
// checked first, then the PDF is written or the thermal run sent.
//
//   scenarios_etiquettes <dossier>/zelvan_stock.db preparer
//   scenarios_etiquettes <dossier>/zelvan_stock.db pdf A4_3 50x30 <départ> <nombre> <sortie.pdf>
//   scenarios_etiquettes <dossier>/zelvan_stock.db thermique <format> <taille> <port> <58|80> <couper 0|1>
//
// "preparer" adds four products with their main code: an EAN-13, an EAN-8, an internal code
// and a code of another kind holding an accented letter ("CAFÉ-01"), which the labels print as
// a QR code. "pdf" spreads <nombre> labels over them in turn; "thermique" prints two labels of
// the first, one of the internal code and one of the accented code on the network printer
// 127.0.0.1:<port>.

#include "app/application_services.h"
#include "catalogue/code_produit_service.h"
#include "catalogue/etiquette_produit_actions_service.h"
#include "catalogue/planche_etiquettes_service.h"
#include "catalogue/produit.h"
#include "catalogue/produit_service.h"
#include "catalogue/services_catalogue.h"
#include "catalogue/services_etiquettes.h"
#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/permissions_application.h"
#include "core/services_core.h"
#include "core/services_socle.h"
#include "core/zelvan_exception.h"
#include "security/auth_session_notifier.h"
#include "security/services_securite.h"
#include "support/session_de_test.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>
#include <QTimer>

using namespace zelvan;

namespace {

// This uuid ties separate runs together: preparer stores the account under it, and connecter looks
// it up again in a later run. It also keeps a second preparer from inserting the account twice.
const QString uuidGerant = QStringLiteral("scenario-etiquettes-gerant");

// One product to create, with its main code. The type is used twice, when preparer associates the
// code and when lignesRepartissant builds the label line, so both steps read it from here.
struct ProduitScenario {
    QString nom;
    QString categorie;
    QString unite;
    double prix;
    QString code;
    QString type;
};

// The order and the names both matter: thermique picks entries 0, 2 and 3 by position, and
// lignesRepartissant finds each product again by its name, so two entries must not share one.
const QList<ProduitScenario>& produitsScenario() {
    // Both EAN codes end in a correct check digit, to be recomputed if one is changed. For
    // 96385074: 3 × (9 + 3 + 5 + 7) + 6 + 8 + 0 = 86, and 4 more reaches the next multiple of ten.
    static const QList<ProduitScenario> produits{
        {QStringLiteral("Café moulu Arôme"), QStringLiteral("Épicerie"), QStringLiteral("paquet"), 12500,
         QStringLiteral("4006381333931"), QStringLiteral("EAN13")},
        {QStringLiteral("Savon de Marseille"), QStringLiteral("Hygiène"), QString(), 750,
         QStringLiteral("96385074"), QStringLiteral("EAN8")},
        {QStringLiteral("Pagne wax {édition}"), QStringLiteral("Textile"), QStringLiteral("pièce"), 8000,
         QStringLiteral("ZSP-W{AX-01"), QStringLiteral("INTERNE")},
        {QStringLiteral("Café en grains"), QStringLiteral("Épicerie"), QStringLiteral("sachet"), 3500,
         QStringLiteral("CAFÉ-01"), QStringLiteral("AUTRE")},
    };
    return produits;
}

// One stream shared by the whole driver, so there is a single buffer on the standard output.
// Callers end their lines with Qt::endl, which flushes it.
QTextStream& sortie() {
    static QTextStream flux(stdout);
    return flux;
}

// Each public method is one command. The two printing commands sign in, build the lines and have
// the plan checked before any output is produced; a failure leaves as an exception, which main
// turns into exit code 1. The class holds references, so the services must outlive it.
class Scenarios {
public:
    explicit Scenarios(ApplicationServices& services)
        : m_services(services), m_db(*services.database().database()) {}

    // The account comes first because connecter throws when its row is missing, and the products
    // come last so that they are added under the manager's session.
    void preparer() {
        const auto [entrepriseId, etablissementId] = m_services.core().contexte().exigerIdsAvecExecutor(m_db);
        if (!m_db.scalar(QStringLiteral("SELECT id FROM utilisateurs WHERE uuid = ?"), {uuidGerant})) {
            // The role may belong to the shop or to no shop at all (a null entrepriseId); when
            // both kinds exist, the lowest id is taken.
            const auto role =
                m_db.scalar(QStringLiteral("SELECT id FROM roles WHERE code = 'gerant' AND "
                                           "(entrepriseId = ? OR entrepriseId IS NULL) ORDER BY id LIMIT 1"),
                            {entrepriseId});
            if (!role) {
                throw StateError(QStringLiteral("Le rôle gérant est introuvable."));
            }
            // What the driver needs from this row is its id, which connecter puts in the session
            // it builds itself. The creation date comes from the services' clock, as local text.
            m_db.rawInsert(
                QStringLiteral(
                    "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, "
                    "nomUtilisateur, nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, "
                    "roleId, actif, doitChangerMotDePasse, dateCreation) VALUES (?, ?, ?, "
                    "'Gérant Étiquettes', 'gerant-etiquettes', 'gerant-etiquettes', 'h', 's', ?, 1, "
                    "0, ?)"),
                {uuidGerant, entrepriseId, etablissementId, role->toLongLong(),
                 m_services.socle().horloge.texteLocal()});
        }
        // Runs each time, not just when the account is created, so the shop bears this name after
        // any preparer; configurationDe switches the shop's name on for the labels.
        m_db.execute(QStringLiteral("UPDATE entreprises SET nomCommercial = 'Boutique Étoile' WHERE id = ?"),
                     {entrepriseId});
        connecter();
        for (const ProduitScenario& s : produitsScenario()) {
            Produit p;
            p.nom = s.nom;
            p.categorie = s.categorie;
            p.unite = s.unite;
            // The purchase price is derived as half the sale price: 12500 gives 6250, and 750
            // gives 375.
            p.prixAchat = s.prix / 2;
            p.prixVente = s.prix;
            const Produit cree = m_services.catalogue().produits().ajouterProduit(p);
            // The id is read from the product the service returns, since p was filled without one;
            // the call relies on that id being set. The final true makes this the main code, which
            // the label lines later read back as codeBarres.
            m_services.catalogue().codesProduits().associerCodeProduit(s.code, *cree.id, s.type, true);
            sortie() << "produit " << s.nom << " " << s.type << " " << s.code << Qt::endl;
        }
    }

    // The plan is checked and the document built in memory before the file is opened, so a refused
    // plan leaves an existing file at that path untouched. A count of 0 or less gives one label
    // per product.
    void pdf(const QString& format, const QString& taille, int depart, int nombre, const QString& chemin) {
        connecter();
        const QList<LigneEtiquetteProduit> lignes = lignesRepartissant(nombre);
        const ConfigurationEtiquetteProduit configuration = configurationDe(format, taille, depart);
        verifierPlan(configuration, lignes);
        const DocumentEtiquettesProduits document =
            m_services.etiquettes().actions().preparerPdf(configuration, lignes);
        QFile fichier(chemin);
        // Opening with WriteOnly empties an existing file. The number of bytes accepted is
        // compared with the document's size, so a partial write counts as a failure too.
        if (!fichier.open(QIODevice::WriteOnly) || fichier.write(document.octets) != document.octets.size()) {
            throw StateError(QStringLiteral("Le fichier %1 n’a pas pu être écrit.").arg(chemin));
        }
        // Shows the name the service offers for the document, which may differ from the path just
        // written.
        sortie() << document.nomFichier << " " << document.octets.size() << " octets" << Qt::endl;
    }

    // Prints on a network printer described here from the arguments and waits for the answer, so
    // that the command's exit code reflects the result of the print.
    void thermique(const QString& format, const QString& taille, int port, int largeur, bool couper) {
        connecter();
        // With 0, each product gets one line in the table's order, so the positions picked below
        // match produitsScenario.
        const QList<LigneEtiquetteProduit> tout = lignesRepartissant(0);
        QList<LigneEtiquetteProduit> lignes{tout.at(0), tout.at(2), tout.at(3)};
        // The quantities are set explicitly: 2 + 1 + 1 makes four labels in the run. The EAN-8
        // product, at position 1, is left out.
        lignes[0].quantite = 2;
        lignes[1].quantite = 1;
        lignes[2].quantite = 1;
        // The command has no start argument, so the position is fixed at 1.
        const ConfigurationEtiquetteProduit configuration = configurationDe(format, taille, 1);
        verifierPlan(configuration, lignes);
        ImprimanteConfiguree imprimante;
        imprimante.id = QStringLiteral("printer-scenario");
        imprimante.nom = QStringLiteral("Étiqueteuse");
        imprimante.typeConnexion = TypeConnexionImprimante::reseau;
        imprimante.adresseIp = QStringLiteral("127.0.0.1");
        imprimante.port = port;
        imprimante.largeurPapierMm = largeur;
        imprimante.couperPapier = couper;

        // The print answers through callbacks, so a local event loop holds this method until one
        // of them, or the timer, ends it. The callbacks write to these locals by reference, so the
        // method must not return while they can still run.
        QEventLoop boucle;
        std::optional<ResultatImpression> resultat;
        std::exception_ptr erreur;
        // Declared after the loop and the two results, so it is destroyed before them.
        QObject contexte;
        m_services.etiquettes().actions().imprimerThermique(
            &contexte, configuration, imprimante, lignes,
            [&](const ResultatImpression& r) {
                resultat = r;
                boucle.quit();
            },
            [&](std::exception_ptr e) {
                erreur = e;
                boucle.quit();
            });
        // Bounds the wait to 60000 ms, one minute. The timer is tied to the loop object, so it
        // cannot call quit on a loop that no longer exists.
        QTimer::singleShot(60000, &boucle, &QEventLoop::quit);
        boucle.exec();
        // The callback just stores the exception; it is rethrown here, once the loop has ended, so
        // that it reaches main's handlers without passing through Qt's event dispatch.
        if (erreur) {
            std::rethrow_exception(erreur);
        }
        // Neither callback ran before the loop ended, which is the case after the timeout.
        if (!resultat) {
            throw StateError(QStringLiteral("L’impression n’a pas répondu."));
        }
        sortie() << "impression : " << (resultat->reussi() ? "succès" : "échec") << " — " << resultat->message
                 << Qt::endl;
        // A print that answers with a failure is printed like a success, then thrown, so the
        // message also goes to the error output and the command ends with code 1.
        if (!resultat->reussi()) {
            throw StateError(resultat->message);
        }
    }

private:
    // Puts the manager's session in place without a sign-in form. Each command is a separate
    // process, so each one has to call this before it uses the label or product services.
    void connecter() {
        const auto [entrepriseId, etablissementId] = m_services.core().contexte().exigerIdsAvecExecutor(m_db);
        const auto id =
            m_db.scalar(QStringLiteral("SELECT id FROM utilisateurs WHERE uuid = ?"), {uuidGerant});
        // No account under the uuid means that preparer has not been run on this database.
        if (!id) {
            throw StateError(QStringLiteral("Lancer d’abord le scénario « preparer »."));
        }
        // The rights come from the application's own definition of the manager role rather than
        // from a list kept here, so a change to that definition applies to these runs too.
        AuthResult session = test::sessionDeTest(
            entrepriseId, {etablissementId},
            PermissionsApplication::definition(QStringLiteral("gerant"))->permissions, id->toLongLong());
        // The helper receives permissions and ids but no role code, so the code is filled in
        // before the session is published.
        session.role.code = QStringLiteral("gerant");
        m_services.securite().session().setValue(session);
        m_services.core().contexte().charger();
    }

    // The products in turn until `nombre` labels (one line each when 0).
    QList<LigneEtiquetteProduit> lignesRepartissant(int nombre) {
        QList<LigneEtiquetteProduit> lignes;
        const QList<ProduitScenario>& produits = produitsScenario();
        for (qsizetype i = 0; i < produits.size(); ++i) {
            // When several products bear the name, the one with the highest id, added last, is
            // used.
            const auto ligne =
                m_db.firstRow(QStringLiteral("SELECT * FROM produits WHERE nom = ? ORDER BY id DESC LIMIT 1"),
                              {produits[i].nom});
            if (!ligne) {
                throw StateError(QStringLiteral("Lancer d’abord le scénario « preparer »."));
            }
            LigneEtiquetteProduit l;
            l.produit = Produit::fromMap(*ligne);
            // The code is the one stored on the product's row, while its type comes from the
            // scenario table; the two agree as long as the table has not changed since preparer
            // ran.
            l.code = l.produit.codeBarres;
            l.typeCode = produits[i].type;
            const int n = static_cast<int>(produits.size());
            // The remainder goes to the first products, one label each. For 10 labels over 4
            // products, 10 / 4 = 2 with 2 left, giving 3, 3, 2, 2. For 3 labels it gives 1, 1, 1,
            // 0, and the line with quantity 0 stays in the list.
            l.quantite = nombre > 0 ? nombre / n + (i < nombre % n ? 1 : 0) : 1;
            lignes.append(l);
        }
        return lignes;
    }

    // Turns on the five display options set here and leaves the other settings at their defaults.
    // The format and size are passed on as typed.
    static ConfigurationEtiquetteProduit configurationDe(const QString& format, const QString& taille,
                                                         int depart) {
        return ConfigurationEtiquetteProduit().copyWith({.format = format,
                                                         .taille = taille,
                                                         .afficherCommerce = true,
                                                         .afficherNomProduit = true,
                                                         .afficherPrix = true,
                                                         .afficherCategorie = true,
                                                         .afficherUnite = true,
                                                         .positionDepart = depart});
    }

    // Warnings are printed and do not stop the run; an invalid plan does, before anything is
    // written or sent.
    static void verifierPlan(const ConfigurationEtiquetteProduit& configuration,
                             const QList<LigneEtiquetteProduit>& lignes) {
        const PlancheEtiquettesApercu plan =
            PlancheEtiquettesService::instance().calculer(configuration, lignes);
        for (const QString& avertissement : plan.avertissements) {
            sortie() << "avertissement : " << avertissement << Qt::endl;
        }
        // Only the first error is reported. This relies on an invalid plan carrying at least one.
        if (!plan.valide) {
            throw StateError(plan.erreurs.first());
        }
        sortie() << "plan : " << plan.nombreEtiquettes << " étiquettes, " << plan.nombrePages << " page(s)"
                 << Qt::endl;
    }

    ApplicationServices& m_services;
    DatabaseConnection& m_db;
};

// The whole text must be a number: an empty text or "12a" throws. Negative values are accepted,
// and no range is checked here for a port or a paper width.
int entier(const QString& texte) {
    bool ok = false;
    const int valeur = texte.toInt(&ok);
    if (!ok) {
        throw ArgumentError(QStringLiteral("Nombre attendu : %1").arg(texte));
    }
    return valeur;
}

} // namespace

// Exit codes: 0 when the command succeeds, 1 when it throws, 2 when the command line is not
// understood.
int main(int argc, char** argv) {
    // The labels are drawn with the bundled fonts, which need a GUI application.
    QGuiApplication application(argc, argv);
    // Read from the application rather than argv, so options that Qt handles itself are already
    // removed. After mid(1), position 0 is the database path and position 1 the command.
    const QStringList arguments = application.arguments().mid(1);
    const auto usage = [] {
        QTextStream(stderr) << "usage: scenarios_etiquettes <dossier>/" << DatabaseHelper::nomFichier()
                            << " preparer | pdf <format> <taille> <départ> <nombre> <sortie.pdf> | thermique "
                               "<format> <taille> <port> <58|80> <0|1>"
                            << Qt::endl;
        return 2;
    };
    // The services are given a folder, not a file, so a path with another file name is refused
    // instead of silently working on a different database in that folder.
    if (arguments.size() < 2 || QFileInfo(arguments.first()).fileName() != DatabaseHelper::nomFichier()) {
        return usage();
    }
    ApplicationServices::Options options;
    options.emplacement.applicationSupportFolder = QFileInfo(arguments.first()).absolutePath();
    options.emplacement.defaultFolder = options.emplacement.applicationSupportFolder;
    options.emplacement.appData = std::optional<QString>{};
    ApplicationServices services(std::move(options));
    Scenarios scenarios(services);
    const QString action = arguments.at(1);
    try {
        // The sizes count the path and the command: the five values of pdf or thermique make 7. A
        // wrong count falls through to the usage text.
        if (action == QLatin1String("preparer") && arguments.size() == 2) {
            scenarios.preparer();
        } else if (action == QLatin1String("pdf") && arguments.size() == 7) {
            scenarios.pdf(arguments.at(2), arguments.at(3), entier(arguments.at(4)), entier(arguments.at(5)),
                          arguments.at(6));
        } else if (action == QLatin1String("thermique") && arguments.size() == 7) {
            // Only the exact text "1" asks for the paper to be cut; anything else means no cut.
            scenarios.thermique(arguments.at(2), arguments.at(3), entier(arguments.at(4)),
                                entier(arguments.at(5)), arguments.at(6) == QLatin1String("1"));
        } else {
            return usage();
        }
    } catch (const ZelvanException& e) {
        // The program's own exceptions are caught first because their message is taken directly as
        // Qt text; the handler below converts what() from UTF-8.
        QTextStream(stderr) << action << " : " << e.message() << Qt::endl;
        return 1;
    } catch (const std::exception& e) {
        QTextStream(stderr) << action << " : " << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
    return 0;
}
