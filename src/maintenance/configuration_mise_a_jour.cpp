/*
 * Fills the update configuration from the build's macros and the machine's folders, and brings the
 * expected signer's thumbprint into the form in which it is compared. The fields not set here
 * (port, TLS trust, the two delays) keep the defaults of their declaration.
 */
#include "maintenance/configuration_mise_a_jour.h"

#include "maintenance/mise_a_jour_config.h"
#include "platform/application_support_folder.h"

#include <QDir>

namespace zelvan {

ConfigurationMiseAJour ConfigurationMiseAJour::deLaConstruction() {
    ConfigurationMiseAJour configuration;
    configuration.versionInstallee = QStringLiteral(ZELVAN_VERSION_INSTALLEE);
    configuration.hoteTelechargement = QStringLiteral(ZELVAN_MISE_A_JOUR_HOTE);
    configuration.domaineTelechargement = QStringLiteral(ZELVAN_MISE_A_JOUR_DOMAINE);
    configuration.sujetSignataire = QStringLiteral(ZELVAN_MISE_A_JOUR_SUJET_SIGNATAIRE);
    configuration.empreinteSignataire = QStringLiteral(ZELVAN_MISE_A_JOUR_EMPREINTE_SIGNATAIRE);
    // The installer waits in the user's own data folder, not in a temporary folder that other
    // accounts can write to.
    const QString donnees = ApplicationSupportFolder::resolve();
    // filePath only joins the names: the folder is not created here.
    configuration.dossierTelechargements =
        QDir(donnees.isEmpty() ? QDir::tempPath() : donnees).filePath(QStringLiteral("updates"));
    configuration.dossierInstallation = QDir(QDir::tempPath()).filePath(QStringLiteral("ZelVan Rozududu"));
    return configuration;
}

// "ab cd 12" gives "ABCD12". The characters are not checked to be hexadecimal, and an empty
// thumbprint stays empty.
QString ConfigurationMiseAJour::empreinteNormalisee() const {
    QString resultat;
    for (const QChar c : empreinteSignataire) {
        if (!c.isSpace()) {
            resultat.append(c);
        }
    }
    return resultat.toUpper();
}

} // namespace zelvan
