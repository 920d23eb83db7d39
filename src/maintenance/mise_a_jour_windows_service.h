#pragma once

#include "maintenance/configuration_mise_a_jour.h"
#include "maintenance/information_mise_a_jour.h"

#include <QString>
#include <QVariantMap>
#include <atomic>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace zelvan {

class LanceurDetache;
class PermissionAuthorizer;
class VerificateurAuthenticode;

// Set from the page, read by the download at each chunk.
class AnnulationMiseAJourWindows {
public:
    void annuler() { m_annulee = true; }
    bool estAnnulee() const { return m_annulee; }

private:
    std::atomic<bool> m_annulee{false};
};

// An installer whose size, SHA-256 and signer matched the manifest it was checked against.
struct PaquetWindowsVerifie {
    QString fichier;
    InformationMiseAJour information;
};

// A started installation: the script runs on its own from there.
struct SessionInstallationWindows {};

// Turns an accepted Windows manifest into an installed update: downloads the installer into a
// private folder, proves it is the announced file signed by the approved publisher, and starts
// the installer script that outlives the application. Every step that downloads or installs
// requires "parametres.modifier". The HTTPS client is used on the thread that built the service.
class MiseAJourWindowsService {
public:
    MiseAJourWindowsService(ConfigurationMiseAJour configuration, PermissionAuthorizer& autorisations,
                            VerificateurAuthenticode& verificateur, LanceurDetache& lanceur);
    ~MiseAJourWindowsService();
    MiseAJourWindowsService(const MiseAJourWindowsService&) = delete;
    MiseAJourWindowsService& operator=(const MiseAJourWindowsService&) = delete;

    PaquetWindowsVerifie telechargerEtVerifier(const InformationMiseAJour& information,
                                               const AnnulationMiseAJourWindows& annulation);
    // Checks the package again and starts the installer script; the caller then closes the
    // application.
    SessionInstallationWindows preparerInstallationExterne(const QString& cheminApplication,
                                                           const PaquetWindowsVerifie& paquet,
                                                           qint64 processus);
    // Deletes the installer and, once empty, its folder.
    static void nettoyer(const PaquetWindowsVerifie& paquet);
    // Reads and deletes the status file of the last installation: its object, or nothing.
    std::optional<QVariantMap> consommerDernierResultat();
    void fermer();

    // Run before anything touches the disk or the network: the manifest is complete, its address
    // allowed, the build's signer configured, and the manifest names that very signer.
    void validerInformationEtAncrage(const InformationMiseAJour& information) const;
    // The version name's part before the first "+", trimmed.
    static QString versionCommerciale(const QString& versionName);
    static bool versionPaquetConforme(const QString& versionProduit, const InformationMiseAJour& information);
    QString scriptInstallation(const QString& installateur, const QString& fichierStatut,
                               const InformationMiseAJour& information, const QString& cheminApplication,
                               qint64 processus) const;
    // The status file's text, written by the shell in UTF-8 (with or without a byte-order mark)
    // or UTF-16LE.
    static QString texteFichierStatut(const QByteArray& octets);
    QString fichierStatut() const;

private:
    void telecharger(const InformationMiseAJour& information, const AnnulationMiseAJourWindows& annulation,
                     const QString& partiel);
    bool signatureConforme(const QString& fichier, const InformationMiseAJour& information) const;

    ConfigurationMiseAJour m_configuration;
    PermissionAuthorizer& m_autorisations;
    VerificateurAuthenticode& m_verificateur;
    LanceurDetache& m_lanceur;
    std::unique_ptr<QNetworkAccessManager> m_client;
};

} // namespace zelvan
