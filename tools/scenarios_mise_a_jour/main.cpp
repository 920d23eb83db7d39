// The update check and the Windows download run against a server given on the command line,
// for trying them by hand or from a test against a local HTTPS server:
//
//   scenarios_mise_a_jour verifier --hote 127.0.0.1:<port> --ca <pem>
//   scenarios_mise_a_jour telecharger --hote 127.0.0.1:<port> --ca <pem> [--dossier <folder>]
//       [--sujet <subject> --empreinte <thumbprint>] [--authenticode-double valide|invalide]
//
// `telecharger` checks first, then downloads and verifies a newer version and hands the
// installer script to the recorder of the Windows steps (nothing is started); it prints the
// installer's path and the script's installer line. The signer values default to this build's.
#include "core/permission_authorizer.h"
#include "maintenance/configuration_mise_a_jour.h"
#include "maintenance/message_verification_mise_a_jour.h"
#include "maintenance/mise_a_jour_service.h"
#include "maintenance/mise_a_jour_windows_service.h"
#include "platform/installateur_windows.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QTextStream>
#include <cstdio>

using namespace zelvan;

namespace {

// The tool acts for an administrator of its own machine.
class ToutAccorde : public PermissionAuthorizer {
public:
    bool peut(const QString&) const override { return true; }
    // Returning without throwing is what grants the right, so every operation that asks this
    // authorizer goes ahead.
    void exiger(const QString&) override {}
};

// Writes UTF-8 whatever the console's encoding, and flushes each line so that a test reading
// through a pipe sees it without waiting for the program to end.
void afficher(const QString& ligne) {
    std::fputs(ligne.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCommandLineParser options;
    options.addPositionalArgument(QStringLiteral("commande"), QStringLiteral("verifier | telecharger"));
    options.addOption(
        {QStringLiteral("hote"), QStringLiteral("host[:port] of the manifests"), QStringLiteral("hote")});
    options.addOption(
        {QStringLiteral("ca"), QStringLiteral("PEM of the only trusted authority"), QStringLiteral("pem")});
    options.addOption(
        {QStringLiteral("dossier"), QStringLiteral("folder of the downloads"), QStringLiteral("dossier")});
    options.addOption(
        {QStringLiteral("sujet"), QStringLiteral("expected signer subject"), QStringLiteral("sujet")});
    options.addOption({QStringLiteral("empreinte"), QStringLiteral("expected signer thumbprint"),
                       QStringLiteral("empreinte")});
    options.addOption({QStringLiteral("authenticode-double"), QStringLiteral("valide | invalide"),
                       QStringLiteral("reponse")});
    // Ends the process itself on an unknown option or a missing value, so the code below sees only
    // options that were parsed.
    options.process(application);
    // value(0) gives an empty string when no command was typed, which then fails the test below
    // like any unknown command.
    const QString commande = options.positionalArguments().value(0);
    if (commande != QLatin1String("verifier") && commande != QLatin1String("telecharger")) {
        // showHelp prints the usage and exits with code 2; it does not return.
        options.showHelp(2);
    }

    // Starts from the values of this build; each option given below replaces only its own part, so
    // a run without options uses the program's own settings.
    ConfigurationMiseAJour configuration = ConfigurationMiseAJour::deLaConstruction();
    if (options.isSet(QStringLiteral("hote"))) {
        const QString hote = options.value(QStringLiteral("hote"));
        configuration.hoteTelechargement = hote.section(QLatin1Char(':'), 0, 0);
        if (hote.contains(QLatin1Char(':'))) {
            configuration.portManifeste = hote.section(QLatin1Char(':'), 1).toInt();
        }
    }
    if (options.isSet(QStringLiteral("ca"))) {
        QFile pem(options.value(QStringLiteral("ca")));
        if (!pem.open(QIODevice::ReadOnly)) {
            afficher(QStringLiteral("Certificat illisible : ") + pem.fileName());
            return 2;
        }
        // Replaces the list of authorities instead of adding to it, so connections using this
        // configuration accept only certificates that lead to the given PEM.
        configuration.ssl.setCaCertificates(QSslCertificate::fromData(pem.readAll()));
    }
    if (options.isSet(QStringLiteral("dossier"))) {
        // Downloads and installation get separate subfolders of the same folder, so a test can
        // keep both away from the real locations and inspect them afterwards.
        configuration.dossierTelechargements =
            QDir(options.value(QStringLiteral("dossier"))).filePath("updates");
        configuration.dossierInstallation =
            QDir(options.value(QStringLiteral("dossier"))).filePath("install");
    }
    if (options.isSet(QStringLiteral("sujet"))) {
        configuration.sujetSignataire = options.value(QStringLiteral("sujet"));
    }
    if (options.isSet(QStringLiteral("empreinte"))) {
        configuration.empreinteSignataire = options.value(QStringLiteral("empreinte"));
    }

    // The platform is fixed to Windows, so the check concerns the Windows version whatever system
    // the tool runs on.
    MiseAJourService verification(configuration, PlateformeMiseAJour::windows);
    InformationMiseAJour information;
    try {
        information = verification.rechercher();
    } catch (...) {
        // Catches everything and hands the current exception to the function that words the
        // message, so the tool prints that wording rather than a raw exception text.
        afficher(messageErreurVerificationMiseAJour(true, std::current_exception()));
        return 1;
    }
    verification.fermer();
    // Being up to date is a success, with exit code 0, just as when a newer version is announced
    // by `verifier`; only the printed line tells the two apart.
    if (!verification.estPlusRecente(information)) {
        afficher(QStringLiteral("ZelVan Rozududu est à jour."));
        return 0;
    }
    afficher(QStringLiteral("Nouvelle version %1 disponible.").arg(information.versionName));
    if (commande == QLatin1String("verifier")) {
        return 0;
    }

    ToutAccorde autorisations;
    // A single recorder is passed to the service for both of its Windows roles, so the signature
    // answers prepared below and the scripts read at the end are held by the same object.
    InstallateurWindowsEnregistreur installateur;
    const QString doublure = options.value(QStringLiteral("authenticode-double"));
    if (doublure == QLatin1String("valide")) {
        // The positive answer is built from the values the configuration expects: subject,
        // normalised thumbprint and version of the announced release. It therefore follows --sujet
        // and --empreinte, and a test need not repeat them. Without --authenticode-double no
        // answer is set and the recorder keeps its own behaviour.
        installateur.repondre(ResultatAuthenticode{
            true, configuration.sujetSignataire.trimmed(), configuration.empreinteNormalisee(),
            MiseAJourWindowsService::versionCommerciale(information.versionName)});
    } else if (doublure == QLatin1String("invalide")) {
        installateur.repondre(ResultatAuthenticode{false, {}, {}, {}});
    }
    MiseAJourWindowsService service(configuration, autorisations, installateur, installateur);
    try {
        // The service asks for a cancellation object; nothing in this tool triggers it, so the
        // download runs until it succeeds or fails.
        AnnulationMiseAJourWindows annulation;
        const PaquetWindowsVerifie paquet = service.telechargerEtVerifier(information, annulation);
        afficher(QStringLiteral("Paquet vérifié : ") + paquet.fichier);
        // Takes the package returned by the verification, hence the order of the two calls. The
        // tool gives its own path and process id in the place of the running application's.
        service.preparerInstallationExterne(QCoreApplication::applicationFilePath(), paquet,
                                            QCoreApplication::applicationPid());
    } catch (const std::exception& erreur) {
        afficher(QStringLiteral("Mise à jour Windows impossible : ") + QString::fromUtf8(erreur.what()));
        return 1;
    }
    const QStringList scripts = installateur.scriptsDemarres();
    afficher(QStringLiteral("Scripts enregistrés : %1").arg(scripts.size()));
    for (const QString& script : scripts) {
        // A recorded script is base64 over UTF-16 text, two bytes per unit, which is why the byte
        // count is halved: 8 base64 characters without padding give 6 bytes, so 3 units. Reading
        // the bytes as char16_t takes them in the machine's own byte order.
        const QByteArray octets = QByteArray::fromBase64(script.toLatin1());
        const QString texte =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(octets.constData()), octets.size() / 2);
        for (const QString& ligne : texte.split(QLatin1Char('\n'))) {
            // Keeps only the line that sets the installer's path; the rest of the script is not
            // printed. The match is made at the very start of the line, so an indented assignment
            // would be missed.
            if (ligne.startsWith(QStringLiteral("$installer="))) {
                afficher(ligne);
            }
        }
    }
    return 0;
}
