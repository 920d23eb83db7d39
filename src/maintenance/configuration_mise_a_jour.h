#pragma once

#include <QSslConfiguration>
#include <QString>
#include <chrono>

namespace zelvan {

// Everything the update check and the Windows installation take from outside: the build's
// values (installed version, download host and its domain, expected signer), the folders they
// write in and the HTTPS client's trust. `deLaConstruction` gives the program's; a test or a
// tool points the same services at a local server and folders of its own.
struct ConfigurationMiseAJour {
    // major.minor.patch+build.
    QString versionInstallee;
    // The host that serves the manifests, and the domain it belongs to: the only two hosts a
    // download address may name.
    QString hoteTelechargement;
    QString domaineTelechargement;
    // The manifests' port; -1 for the scheme's default.
    int portManifeste = -1;
    // The installer's expected Authenticode signer, as supplied with the build.
    QString sujetSignataire;
    QString empreinteSignataire;
    // Per-user folder under which each download gets a private folder of its own.
    QString dossierTelechargements;
    // Where the installer script writes "update-status.json".
    QString dossierInstallation;
    // The client's certificate authorities (the system's in the program).
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    std::chrono::milliseconds delaiVerification = std::chrono::seconds(10);
    std::chrono::milliseconds delaiTelechargement = std::chrono::seconds(30);

    static ConfigurationMiseAJour deLaConstruction();
    // The thumbprint as it is compared: every white-space character removed, upper case.
    QString empreinteNormalisee() const;
};

} // namespace zelvan
