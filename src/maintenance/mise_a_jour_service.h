#pragma once

#include "maintenance/configuration_mise_a_jour.h"
#include "maintenance/erreur_verification_mise_a_jour.h"
#include "maintenance/information_mise_a_jour.h"

#include <QUrl>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace zelvan {

// Asks the download server which version is published for a platform and reads its manifest.
// One service a check: it holds its own HTTPS client (the configuration's certificate
// authorities, no client certificate), used on the thread that built it, until `fermer`.
class MiseAJourService {
public:
    MiseAJourService(ConfigurationMiseAJour configuration, PlateformeMiseAJour plateforme);
    ~MiseAJourService();
    MiseAJourService(const MiseAJourService&) = delete;
    MiseAJourService& operator=(const MiseAJourService&) = delete;

    // https://<host>[:port]/downloads/<platform>/latest.json
    QUrl manifeste() const;
    // Fetches and reads the manifest: each step (connection, response head, body) within the
    // configured delay. Fails with ErreurVerificationMiseAJour, or with ErreurReseauMiseAJour
    // for a network failure that is none of its types.
    InformationMiseAJour rechercher();
    void fermer();

    static ErreurVerificationMiseAJour erreurPourStatutHttp(int statut, PlateformeMiseAJour plateforme);
    // Raises FormatManifesteException with the rule's message, or
    // ConfigurationSecuriteMiseAJourException for a Windows manifest without its signer.
    static InformationMiseAJour analyserManifeste(const QString& texte, PlateformeMiseAJour plateforme,
                                                  const ConfigurationMiseAJour& configuration);
    InformationMiseAJour analyserManifeste(const QString& texte) const {
        return analyserManifeste(texte, m_plateforme, m_configuration);
    }
    // https, one of the two configured hosts, no user information, no fragment.
    static bool urlTelechargementAutorisee(const std::optional<QUrl>& adresse,
                                           const ConfigurationMiseAJour& configuration);
    // The number after the "+" of the installed version; 0 when it has none.
    static qint64 versionCodeInstallee(const QString& versionInstallee);
    qint64 versionCodeInstallee() const { return versionCodeInstallee(m_configuration.versionInstallee); }
    // Whether `information` is newer than the installed version, by the platform's rule.
    bool estPlusRecente(const InformationMiseAJour& information) const;

    const ConfigurationMiseAJour& configuration() const { return m_configuration; }

private:
    ConfigurationMiseAJour m_configuration;
    PlateformeMiseAJour m_plateforme;
    std::unique_ptr<QNetworkAccessManager> m_client;
};

} // namespace zelvan
