/*
 * Downloads a Windows installer, checks it, and hands it to a detached PowerShell script that runs
 * it once a given process has ended. telechargerEtVerifier yields a package in a folder of its
 * own; preparerInstallationExterne takes that package, checks it again and starts the script,
 * while nettoyer discards a package. The script records its outcome in the status file, which
 * consommerDernierResultat later reads and removes. The publisher's identity is always compared
 * with the configuration, for the manifest as well as for the file.
 */
#include "maintenance/mise_a_jour_windows_service.h"

#include "core/condensat_sha256.h"
#include "core/permission_authorizer.h"
#include "maintenance/erreur_verification_mise_a_jour.h"
#include "maintenance/mise_a_jour_service.h"
#include "maintenance/mise_a_jour_windows_exception.h"
#include "platform/application_support_folder.h"
#include "platform/installateur_windows.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTimer>
#include <nlohmann/json.hpp>

namespace zelvan {

namespace {

// Serves both as the reply's buffer limit and as the largest single read, so memory use does not
// grow with the size of the installer.
constexpr qint64 tailleMorceau = 256 * 1024;

// A folder of its own for each download, readable by its owner only, so that no other account
// can swap the installer between its check and its start.
QString creerDossierTelechargement(const QString& parent) {
    if (!ApplicationSupportFolder::createPrivateFolder(parent)) {
        throw ZelvanException(QStringLiteral("Le dossier de téléchargement n’a pas pu être créé."));
    }
    QDir racine(parent);
    // mkdir fails on a name that already exists, so the folder returned is one this call created
    // and nobody else's files are in it. The name is 64 random bits as 16 padded hex digits (255
    // gives 00000000000000ff); eight tries allow for a collision without looping forever when the
    // parent cannot be written.
    for (int essai = 0; essai < 8; ++essai) {
        const QString nom = QStringLiteral("zelvan-commerce-update-%1")
                                .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
        if (racine.mkdir(nom)) {
            const QString chemin = racine.filePath(nom);
            ApplicationSupportFolder::restrictToOwner(chemin);
            return chemin;
        }
    }
    throw ZelvanException(QStringLiteral("Le dossier de téléchargement n’a pas pu être créé."));
}

// Hidden and system entries are counted too, so a folder holding only such files is not taken for
// empty. A missing folder, or one that still has content, is left as it is.
void supprimerDossierVide(const QString& dossier) {
    QDir repertoire(dossier);
    if (repertoire.exists() &&
        repertoire.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
            .isEmpty()) {
        QDir().rmdir(dossier);
    }
}

} // namespace

MiseAJourWindowsService::MiseAJourWindowsService(ConfigurationMiseAJour configuration,
                                                 PermissionAuthorizer& autorisations,
                                                 VerificateurAuthenticode& verificateur,
                                                 LanceurDetache& lanceur)
    : m_configuration(std::move(configuration)), m_autorisations(autorisations), m_verificateur(verificateur),
      m_lanceur(lanceur), m_client(std::make_unique<QNetworkAccessManager>()) {}

// Defined here, where QNetworkAccessManager is a complete type, as the deleter of the client's
// unique_ptr requires.
MiseAJourWindowsService::~MiseAJourWindowsService() = default;

// After this, telecharger refuses with TELECHARGEMENT_ANNULE. Preparing an installation does not
// use the client and is unaffected.
void MiseAJourWindowsService::fermer() {
    m_client.reset();
}

// Run before the download and again before the installation. The first test also guarantees that
// the optional fields hold a value, which the dereferences here, in telecharger and in
// preparerInstallationExterne rely on.
void MiseAJourWindowsService::validerInformationEtAncrage(const InformationMiseAJour& information) const {
    if (information.platform != PlateformeMiseAJour::windows || !information.sizeBytes ||
        !information.sha256 || !information.signerSubject || !information.signerThumbprint) {
        throw MiseAJourWindowsException(QStringLiteral("MANIFESTE_INVALIDE"));
    }
    if (!MiseAJourService::urlTelechargementAutorisee(information.downloadUrl, m_configuration)) {
        throw MiseAJourWindowsException(QStringLiteral("URL_INVALIDE"));
    }
    const QString sujet = m_configuration.sujetSignataire.trimmed();
    const QString empreinte = m_configuration.empreinteNormalisee();
    // Has to come before the comparison: with an empty configured identity, a manifest with
    // equally empty fields would otherwise match.
    if (sujet.isEmpty() || empreinte.isEmpty()) {
        throw MiseAJourWindowsException(QStringLiteral("CONFIANCE_NON_CONFIGUREE"));
    }
    if (*information.signerSubject != sujet || *information.signerThumbprint != empreinte) {
        throw MiseAJourWindowsException(QStringLiteral("EDITEUR_INATTENDU"));
    }
}

// Drops the build number: "1.4.2+37" gives "1.4.2", and a name without "+" is kept whole.
QString MiseAJourWindowsService::versionCommerciale(const QString& versionName) {
    return versionName.section(QLatin1Char('+'), 0, 0).trimmed();
}

bool MiseAJourWindowsService::versionPaquetConforme(const QString& versionProduit,
                                                    const InformationMiseAJour& information) {
    return versionProduit.trimmed() == versionCommerciale(information.versionName);
}

// A file that was examined but does not match gives false; a verifier that could not do its work
// raises its own code instead, so the user can tell the two apart. The product version is part of
// the test because an older installer from the same publisher also carries a valid signature.
bool MiseAJourWindowsService::signatureConforme(const QString& fichier,
                                                const InformationMiseAJour& information) const {
    ResultatAuthenticode resultat;
    try {
        resultat = m_verificateur.verifier(fichier);
    } catch (const InstallateurWindowsException& erreur) {
        throw MiseAJourWindowsException(erreur.code());
    }
    return resultat.valide && resultat.sujet == m_configuration.sujetSignataire.trimmed() &&
           resultat.empreinte == m_configuration.empreinteNormalisee() &&
           versionPaquetConforme(resultat.versionProduit, information);
}

PaquetWindowsVerifie
MiseAJourWindowsService::telechargerEtVerifier(const InformationMiseAJour& information,
                                               const AnnulationMiseAJourWindows& annulation) {
    // The permission and the manifest are checked before the disk or the network is touched, so a
    // refusal here leaves nothing to clean up.
    m_autorisations.exiger(QStringLiteral("parametres.modifier"));
    validerInformationEtAncrage(information);

    const QString dossier = creerDossierTelechargement(m_configuration.dossierTelechargements);
    // The version name passed the version rule (digits, dots, one "+"), so it cannot leave the
    // folder or name another file.
    const QString final_ =
        QDir(dossier).filePath(QStringLiteral("ZelVan_Commerce_%1_Setup.exe").arg(information.versionName));
    // The final name appears only once size and digest have matched; until then the data stays
    // under the ".part" name.
    const QString partiel = final_ + QStringLiteral(".part");
    try {
        telecharger(information, annulation, partiel);
        if (!QFile::rename(partiel, final_)) {
            throw ZelvanException(QStringLiteral("Le paquet téléchargé n’a pas pu être enregistré."));
        }
        if (!signatureConforme(final_, information)) {
            throw MiseAJourWindowsException(QStringLiteral("SIGNATURE_INVALIDE"));
        }
    } catch (...) {
        // The failure may come before or after the rename, so both names are tried; removing a
        // file that is not there does no harm. The folder goes last, since it must be empty, and
        // the original exception is then passed on unchanged.
        QFile::remove(partiel);
        QFile::remove(final_);
        supprimerDossierVide(dossier);
        throw;
    }
    return {final_, information};
}

// Streams the body into `partiel` while counting and hashing it, and returns only if the announced
// size and digest are met. It blocks its caller, but a local event loop keeps running meanwhile.
// On failure it may leave a partial file, which telechargerEtVerifier removes.
void MiseAJourWindowsService::telecharger(const InformationMiseAJour& information,
                                          const AnnulationMiseAJourWindows& annulation,
                                          const QString& partiel) {
    if (!m_client) {
        throw MiseAJourWindowsException(QStringLiteral("TELECHARGEMENT_ANNULE"));
    }
    QNetworkRequest requete(information.downloadUrl);
    requete.setSslConfiguration(m_configuration.ssl);
    // A redirect is never followed: the installer comes from the address the manifest gave.
    requete.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Asks for the server's copy even when a cache could answer.
    requete.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    std::unique_ptr<QNetworkReply> reponse(m_client->get(requete));
    // The body goes to disk as it arrives, never whole in memory.
    reponse->setReadBufferSize(tailleMorceau);

    QFile fichier(partiel);
    CondensatSha256 condensat;
    qint64 total = 0;
    const qint64 annoncee = *information.sizeBytes;
    std::optional<int> statut;
    // Exceptions must not travel through Qt's event loop, so the handlers store the failure here
    // and it is rethrown once the loop has ended.
    std::exception_ptr echec;
    // Also the context object of the connections below. It is declared after the reply and so
    // destroyed before it, which cuts the connections before the reply's teardown could signal
    // handlers whose captured locals are gone.
    QEventLoop boucle;
    QTimer minuteur;
    minuteur.setSingleShot(true);
    const int delai = static_cast<int>(m_configuration.delaiTelechargement.count());

    // The failure is stored before abort(), because abort() emits finished at once and so
    // re-enters lireMorceaux, which must find `echec` set and stop. Only the first failure is
    // kept, so the cancellation that abort() itself causes cannot replace the real reason.
    const auto arreter = [&](std::exception_ptr erreur) {
        if (!echec) {
            echec = std::move(erreur);
        }
        minuteur.stop();
        reponse->abort();
        boucle.quit();
    };
    const auto lireTete = [&] {
        // Called from metaDataChanged and from each lireMorceaux, whichever comes first with a
        // status; later calls return here, so the file is opened and truncated only once.
        if (statut || !reponse->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            return;
        }
        statut = reponse->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if ((*statut >= 300 && *statut < 400) ||
            reponse->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid()) {
            arreter(
                std::make_exception_ptr(MiseAJourWindowsException(QStringLiteral("REDIRECTION_REFUSEE"))));
            return;
        }
        // Only a 200 creates the file: an error page never reaches the disk.
        if (*statut == 200 && !fichier.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            arreter(std::make_exception_ptr(
                ZelvanException(QStringLiteral("Le paquet téléchargé n’a pas pu être enregistré."))));
        }
    };
    // Empties the reply's buffer on each signal. That buffer is limited, so bytes left in it would
    // hold back the rest of the transfer.
    const auto lireMorceaux = [&] {
        lireTete();
        if (echec || !statut) {
            return;
        }
        while (!echec && reponse->bytesAvailable() > 0) {
            const QByteArray morceau = reponse->read(tailleMorceau);
            if (*statut != 200) {
                continue; // an error page: read to its end and dropped
            }
            // Cancellation is looked at for each piece received, so it takes effect when data
            // arrives; with a silent server the timer ends the wait.
            if (annulation.estAnnulee()) {
                arreter(std::make_exception_ptr(
                    MiseAJourWindowsException(QStringLiteral("TELECHARGEMENT_ANNULE"))));
                return;
            }
            total += morceau.size();
            // Tested before the write, so the file never outgrows the announced size. With
            // 1,000,000 bytes announced and 900,000 already counted, a piece of 150,000 makes
            // 1,050,000 and is refused unwritten.
            if (total > annoncee) {
                arreter(
                    std::make_exception_ptr(MiseAJourWindowsException(QStringLiteral("TAILLE_INVALIDE"))));
                return;
            }
            // Hashed in arrival order, which spares a second pass over the file.
            condensat.ajouter(morceau);
            if (fichier.write(morceau) != morceau.size()) {
                arreter(std::make_exception_ptr(
                    ZelvanException(QStringLiteral("Le paquet téléchargé n’a pas pu être enregistré."))));
                return;
            }
        }
        // Restarted after each batch, so the delay limits the silence between two arrivals and not
        // the length of the whole download.
        minuteur.start(delai);
    };

    QObject::connect(&minuteur, &QTimer::timeout, &boucle, [&] {
        arreter(std::make_exception_ptr(ErreurReseauMiseAJour(
            QStringLiteral("Le serveur de téléchargement ne répond plus."), QNetworkReply::TimeoutError)));
    });
    QObject::connect(reponse.get(), &QNetworkReply::metaDataChanged, &boucle, lireTete);
    QObject::connect(reponse.get(), &QNetworkReply::readyRead, &boucle, lireMorceaux);
    QObject::connect(reponse.get(), &QNetworkReply::finished, &boucle, [&] {
        // Bytes may still be waiting when the reply finishes, so they are read before the loop is
        // left.
        lireMorceaux();
        boucle.quit();
    });
    minuteur.start(delai);
    // A reply that is already finished may not signal again, and the loop would then wait for the
    // timeout; its data is read directly instead.
    if (!reponse->isFinished()) {
        boucle.exec();
    } else {
        lireMorceaux();
    }
    minuteur.stop();
    fichier.close();

    // The order of these tests decides which reason is reported. A stored failure comes first,
    // since abort() also leaves an error on the reply. The status precedes the reply's error
    // because Qt sets one for a 404 as well, and the server's number says more.
    if (echec) {
        std::rethrow_exception(echec);
    }
    if (!statut) {
        throw ErreurReseauMiseAJour(QStringLiteral("Le téléchargement de la mise à jour a échoué."),
                                    reponse->error());
    }
    if (*statut != 200) {
        throw MiseAJourWindowsException::telechargementEchoue(*statut);
    }
    if (reponse->error() != QNetworkReply::NoError) {
        throw ErreurReseauMiseAJour(QStringLiteral("Le téléchargement de la mise à jour a été interrompu."),
                                    reponse->error());
    }
    // A body that is too long was stopped on the way; one that is too short is caught here. The
    // digest comparison is exact, so `sha256` has to be in upper-case hex.
    if (total != annoncee || condensat.resultatHexMajuscules() != *information.sha256) {
        throw MiseAJourWindowsException(QStringLiteral("INTEGRITE_INVALIDE"));
    }
}

// Starts the script and returns without waiting for it. `processus` is the process whose end the
// script awaits before it runs the installer, and `cheminApplication` is what it starts
// afterwards.
SessionInstallationWindows
MiseAJourWindowsService::preparerInstallationExterne(const QString& cheminApplication,
                                                     const PaquetWindowsVerifie& paquet, qint64 processus) {
    m_autorisations.exiger(QStringLiteral("parametres.modifier"));
    // The package comes back from the caller, so its information is validated again before its
    // optional fields are dereferenced.
    validerInformationEtAncrage(paquet.information);
    // The file is checked again just before it is handed over: its size and digest as well as
    // its signature, since it lay on disk while the user read the confirmation.
    if (QFileInfo(paquet.fichier).size() != *paquet.information.sizeBytes ||
        CondensatSha256::fichierHexMajuscules(paquet.fichier) != *paquet.information.sha256 ||
        !signatureConforme(paquet.fichier, paquet.information)) {
        throw MiseAJourWindowsException::paquetNonConformeAvantInstallation();
    }
    // The script's Set-Content does not create folders, so the one for the status file must exist
    // before the launch. mkpath also succeeds when it is already there.
    if (!QDir().mkpath(m_configuration.dossierInstallation)) {
        throw ZelvanException(QStringLiteral("Le dossier d’installation n’a pas pu être créé."));
    }
    const QString script =
        scriptInstallation(paquet.fichier, fichierStatut(), paquet.information, cheminApplication, processus);
    try {
        // PowerShell's encoded commands are Base64 over UTF-16LE text, which also spares the
        // script any command-line quoting. The result is plain ASCII, hence fromLatin1.
        m_lanceur.demarrerPowerShellEncode(QString::fromLatin1(powershell::utf16Le(script).toBase64()));
    } catch (const InstallateurWindowsException& erreur) {
        throw MiseAJourWindowsException(erreur.code());
    }
    return {};
}

QString MiseAJourWindowsService::fichierStatut() const {
    return QDir(m_configuration.dossierInstallation).filePath(QStringLiteral("update-status.json"));
}

// The values from outside go through `litteral` and are assigned to variables at the top; the rest
// of the script is fixed text that refers only to those variables.
QString MiseAJourWindowsService::scriptInstallation(const QString& installateur, const QString& fichierStatut,
                                                    const InformationMiseAJour& information,
                                                    const QString& cheminApplication,
                                                    qint64 processus) const {
    using powershell::litteral;
    // With 'Stop', a failing cmdlet also lands in the catch block and is reported. The script
    // waits up to 120000 ms, two minutes, for the process; one already gone is not waited for. It
    // then repeats the digest, signature, publisher and version checks, because the file stayed on
    // disk in the meantime. An exit code of 0 is recorded as success, any other as failure with
    // its number. The finally block removes the installer and starts the application again whether
    // or not the update worked.
    QStringList lignes{
        QStringLiteral("$ErrorActionPreference='Stop'"),
        QStringLiteral("$installer=") + litteral(installateur),
        QStringLiteral("$status=") + litteral(fichierStatut),
        QStringLiteral("$expectedHash=") + litteral(information.sha256.value_or(QString()).toUpper()),
        QStringLiteral("$expectedSubject=") + litteral(m_configuration.sujetSignataire.trimmed()),
        QStringLiteral("$expectedThumbprint=") + litteral(m_configuration.empreinteNormalisee()),
        QStringLiteral("$expectedVersion=") + litteral(versionCommerciale(information.versionName)),
        QStringLiteral("$app=") + litteral(cheminApplication),
        QStringLiteral("$processId=[int]") + litteral(QString::number(processus)),
        QStringLiteral("function Write-Status($values) {"),
        QStringLiteral("  $values['completedAt']=(Get-Date).ToUniversalTime().ToString('o')"),
        QStringLiteral(
            "  ($values | ConvertTo-Json -Compress) | Set-Content -LiteralPath $status -Encoding UTF8 "
            "-Force"),
        QStringLiteral("}"),
        QStringLiteral("try {"),
        QStringLiteral("  $running=Get-Process -Id $processId -ErrorAction SilentlyContinue"),
        QStringLiteral(
            "  if ($running -and -not $running.WaitForExit(120000)) { throw 'PROCESS_WAIT_TIMEOUT' }"),
        QStringLiteral("  $hash=(Get-FileHash -LiteralPath $installer -Algorithm SHA256).Hash"),
        QStringLiteral("  if ($hash -ne $expectedHash) { throw 'SHA256_MISMATCH' }"),
        QStringLiteral("  $signature=Get-AuthenticodeSignature -LiteralPath $installer"),
        QStringLiteral("  if ($signature.Status.ToString() -ne 'Valid') { throw 'AUTHENTICODE_INVALID' }"),
        QStringLiteral("  if ($signature.SignerCertificate.Subject -ne $expectedSubject) { throw "
                       "'SIGNER_SUBJECT_MISMATCH' }"),
        QStringLiteral(
            "  if (($signature.SignerCertificate.Thumbprint -replace '\\s','').ToUpperInvariant() -ne "
            "$expectedThumbprint) { throw 'SIGNER_THUMBPRINT_MISMATCH' }"),
        QStringLiteral(
            "  if ((Get-Item -LiteralPath $installer).VersionInfo.ProductVersion -ne $expectedVersion) { "
            "throw 'PRODUCT_VERSION_MISMATCH' }"),
        QStringLiteral("  $setup=Start-Process -FilePath $installer -ArgumentList "
                       "'/SILENT','/SUPPRESSMSGBOXES','/NORESTART','/CLOSEAPPLICATIONS' -Wait -PassThru"),
        QStringLiteral(
            "  Write-Status ([ordered]@{success=($setup.ExitCode -eq 0);exitCode=$setup.ExitCode})"),
        QStringLiteral("} catch {"),
        QStringLiteral(
            "  try { Write-Status ([ordered]@{success=$false;error=$_.Exception.Message}) } catch {}"),
        QStringLiteral("} finally {"),
        QStringLiteral("  Remove-Item -LiteralPath $installer -Force -ErrorAction SilentlyContinue"),
        QStringLiteral("  $folder=Split-Path -Parent $installer"),
        QStringLiteral("  if ((Test-Path -LiteralPath $folder) -and -not (Get-ChildItem -LiteralPath $folder "
                       "-Force)) { Remove-Item -LiteralPath $folder -Force -ErrorAction SilentlyContinue }"),
        QStringLiteral("  Start-Process -FilePath $app"),
        QStringLiteral("}"),
    };
    // The statements carry no separators of their own, so the line breaks are what keeps them
    // apart.
    return lignes.join(QLatin1Char('\n'));
}

// The file goes first, because the folder is removed only when empty. If the file cannot be
// deleted, the folder stays with it.
void MiseAJourWindowsService::nettoyer(const PaquetWindowsVerifie& paquet) {
    QFile::remove(paquet.fichier);
    supprimerDossierVide(QFileInfo(paquet.fichier).absolutePath());
}

// Finds the encoding from the first bytes: EF BB BF is UTF-8, FF FE is UTF-16LE, and each mark is
// cut off before decoding. Without a mark, 7B 00 ("{" in UTF-16LE) selects UTF-16LE and 7B 22
// stays UTF-8. Empty input gives an empty text, which the caller's JSON parse then rejects.
QString MiseAJourWindowsService::texteFichierStatut(const QByteArray& octets) {
    QByteArray corps = octets;
    QStringDecoder::Encoding encodage = QStringDecoder::Utf8;
    if (corps.startsWith("\xEF\xBB\xBF")) {
        corps.remove(0, 3);
    } else if (corps.startsWith("\xFF\xFE")) {
        corps.remove(0, 2);
        encodage = QStringDecoder::Utf16LE;
    } else if (corps.size() >= 2 && corps[0] != '\0' && corps[1] == '\0') {
        // UTF-16LE without its mark: the JSON's first character is ASCII, its high byte zero.
        encodage = QStringDecoder::Utf16LE;
    }
    QStringDecoder decodeur(encodage, QStringDecoder::Flag::Stateless);
    const QString texte = decodeur.decode(corps);
    // Must follow the conversion to QString above: decode() works lazily, and errors are known
    // only once its result has been converted.
    if (decodeur.hasError()) {
        throw ZelvanException(QStringLiteral("Le rapport de la dernière installation est illisible."));
    }
    return texte;
}

// Gives nothing when there is no report or when its JSON is not an object, and throws when the
// report cannot be read, decoded or parsed.
std::optional<QVariantMap> MiseAJourWindowsService::consommerDernierResultat() {
    const QString chemin = fichierStatut();
    QFile fichier(chemin);
    if (!fichier.exists()) {
        return std::nullopt;
    }
    // Removes the report when the function is left, by return or by exception, so that an old
    // result is not shown again at the next call.
    struct Suppression {
        QString chemin;
        ~Suppression() { QFile::remove(chemin); }
    } suppression{chemin};
    if (!fichier.open(QIODevice::ReadOnly)) {
        throw ZelvanException(QStringLiteral("Le rapport de la dernière installation est illisible."));
    }
    const QString texte = texteFichierStatut(fichier.readAll());
    // Closed before parsing, since Windows does not delete a file that is still open and the guard
    // acts on each exit below.
    fichier.close();
    nlohmann::json objet;
    try {
        objet = nlohmann::json::parse(texte.trimmed().toStdString());
    } catch (const nlohmann::json::exception&) {
        throw ZelvanException(QStringLiteral("Le rapport de la dernière installation est illisible."));
    }
    if (!objet.is_object()) {
        return std::nullopt;
    }
    QVariantMap resultat;
    for (auto it = objet.begin(); it != objet.end(); ++it) {
        const QString cle = QString::fromStdString(it.key());
        const auto& valeur = it.value();
        if (valeur.is_boolean()) {
            // Integers are tested before numbers in general, because is_number() is true for them
            // too and an exit code would become a double. So {"success":false,"exitCode":5} gives
            // false and the integer 5.
            resultat.insert(cle, valeur.get<bool>());
        } else if (valeur.is_number_integer()) {
            resultat.insert(cle, static_cast<qlonglong>(valeur.get<std::int64_t>()));
        } else if (valeur.is_number()) {
            resultat.insert(cle, valeur.get<double>());
        } else if (valeur.is_string()) {
            resultat.insert(cle, QString::fromStdString(valeur.get<std::string>()));
        } else {
            // Null, arrays and nested objects are kept as their JSON text: null becomes the string
            // "null".
            resultat.insert(cle, QString::fromStdString(valeur.dump()));
        }
    }
    return resultat;
}

} // namespace zelvan
