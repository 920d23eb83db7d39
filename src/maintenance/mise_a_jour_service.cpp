#include "maintenance/mise_a_jour_service.h"

#include "maintenance/version_windows.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>

namespace zelvan {

namespace {

using json = nlohmann::json;

[[noreturn]] void refuser(const char* message) {
    throw FormatManifesteException(QString::fromUtf8(message));
}

const json* champ(const json& objet, const char* cle) {
    const auto it = objet.find(cle);
    return it == objet.end() ? nullptr : &*it;
}

std::optional<QString> texte(const json& objet, const char* cle) {
    const json* valeur = champ(objet, cle);
    if (!valeur || !valeur->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(valeur->get_ref<const std::string&>());
}

// A JSON integer above 0 (1.0 is a decimal, not an integer).
std::optional<qint64> entierPositif(const json& objet, const char* cle) {
    const json* valeur = champ(objet, cle);
    if (!valeur || !valeur->is_number_integer()) {
        return std::nullopt;
    }
    if (valeur->is_number_unsigned()) {
        const auto n = valeur->get<std::uint64_t>();
        if (n == 0 || n > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return static_cast<qint64>(n);
    }
    const auto n = valeur->get<std::int64_t>();
    return n > 0 ? std::optional<qint64>(n) : std::nullopt;
}

// Only hexadecimal digits, between `minimum` and `maximum` of them (a pattern costs more than
// the whole manifest's decoding).
bool hexadecimal(const QString& texte, qsizetype minimum, qsizetype maximum) {
    if (texte.size() < minimum || texte.size() > maximum) {
        return false;
    }
    return std::all_of(texte.cbegin(), texte.cend(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    });
}

// Compared on the decoded bytes: no text is built for a value that is only checked.
// The upper-case form of a text already checked to be hexadecimal: ASCII only, without the
// Unicode case tables.
QString hexadecimalMajuscules(QString texte) {
    for (QChar& c : texte) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('f')) {
            c = QChar(c.unicode() - ('a' - 'A'));
        }
    }
    return texte;
}

bool texteEgal(const json& objet, const char* cle, std::string_view attendu) {
    const json* valeur = champ(objet, cle);
    return valeur && valeur->is_string() && valeur->get_ref<const std::string&>() == attendu;
}

} // namespace

MiseAJourService::MiseAJourService(ConfigurationMiseAJour configuration, PlateformeMiseAJour plateforme)
    : m_configuration(std::move(configuration)), m_plateforme(plateforme),
      m_client(std::make_unique<QNetworkAccessManager>()) {}

MiseAJourService::~MiseAJourService() = default;

QUrl MiseAJourService::manifeste() const {
    QUrl adresse;
    adresse.setScheme(QStringLiteral("https"));
    adresse.setHost(m_configuration.hoteTelechargement);
    adresse.setPort(m_configuration.portManifeste);
    adresse.setPath(QStringLiteral("/downloads/%1/latest.json").arg(nomPlateforme(m_plateforme)));
    return adresse;
}

void MiseAJourService::fermer() {
    m_client.reset();
}

InformationMiseAJour MiseAJourService::rechercher() {
    if (!m_client) {
        throw ErreurVerificationMiseAJour(TypeErreurVerificationMiseAJour::connexionIndisponible);
    }
    QNetworkRequest requete(manifeste());
    requete.setSslConfiguration(m_configuration.ssl);
    requete.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    std::unique_ptr<QNetworkReply> reponse(m_client->get(requete));

    // One delay per step: the connection, then the response head once the connection is up,
    // then the whole body once the head has come.
    QEventLoop boucle;
    QTimer minuteur;
    minuteur.setSingleShot(true);
    const int delai = static_cast<int>(m_configuration.delaiVerification.count());
    bool delaiDepasse = false;
    bool teteRecue = false;
    QObject::connect(&minuteur, &QTimer::timeout, &boucle, [&] {
        delaiDepasse = true;
        reponse->abort();
    });
    QObject::connect(reponse.get(), &QNetworkReply::encrypted, &boucle, [&] {
        if (!teteRecue) {
            minuteur.start(delai);
        }
    });
    QObject::connect(reponse.get(), &QNetworkReply::metaDataChanged, &boucle, [&] {
        if (!teteRecue && reponse->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            teteRecue = true;
            minuteur.start(delai);
        }
    });
    QObject::connect(reponse.get(), &QNetworkReply::finished, &boucle, &QEventLoop::quit);
    minuteur.start(delai);
    if (!reponse->isFinished()) {
        boucle.exec();
    }
    minuteur.stop();

    if (delaiDepasse) {
        throw ErreurVerificationMiseAJour(TypeErreurVerificationMiseAJour::connexionIndisponible);
    }
    const QVariant statut = reponse->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statut.isValid()) {
        const ErreurReseauMiseAJour erreur(QStringLiteral("La connexion au serveur de mise à jour a échoué."),
                                           reponse->error());
        if (erreur.estConnexion() || reponse->error() == QNetworkReply::NoError) {
            throw ErreurVerificationMiseAJour(TypeErreurVerificationMiseAJour::connexionIndisponible);
        }
        throw erreur;
    }
    if (statut.toInt() != 200) {
        // The client has read the body to its end; it is not looked at.
        throw erreurPourStatutHttp(statut.toInt(), m_plateforme);
    }
    if (reponse->error() != QNetworkReply::NoError) {
        throw ErreurReseauMiseAJour(
            QStringLiteral("La connexion au serveur de mise à jour a été interrompue."), reponse->error());
    }
    const QByteArray corps = reponse->readAll();
    QStringDecoder decodeur(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString texteManifeste = decodeur.decode(corps);
    if (decodeur.hasError()) {
        throw ErreurVerificationMiseAJour(TypeErreurVerificationMiseAJour::manifesteInvalide);
    }
    try {
        return analyserManifeste(texteManifeste);
    } catch (const ConfigurationSecuriteMiseAJourException&) {
        throw ErreurVerificationMiseAJour(TypeErreurVerificationMiseAJour::configurationSecuriteIncomplete);
    } catch (const FormatManifesteException&) {
        throw ErreurVerificationMiseAJour(TypeErreurVerificationMiseAJour::manifesteInvalide);
    }
}

ErreurVerificationMiseAJour MiseAJourService::erreurPourStatutHttp(int statut,
                                                                   PlateformeMiseAJour plateforme) {
    if (statut == 404 && plateforme == PlateformeMiseAJour::windows) {
        return ErreurVerificationMiseAJour(TypeErreurVerificationMiseAJour::manifesteNonPublie, statut);
    }
    return ErreurVerificationMiseAJour(TypeErreurVerificationMiseAJour::erreurHttp, statut);
}

InformationMiseAJour MiseAJourService::analyserManifeste(const QString& texteManifeste,
                                                         PlateformeMiseAJour plateforme,
                                                         const ConfigurationMiseAJour& configuration) {
    json objet;
    try {
        // Parsed from the UTF-8 bytes in place, without a second copy into a standard string.
        const QByteArray octets = texteManifeste.toUtf8();
        objet = json::parse(octets.cbegin(), octets.cend());
    } catch (const json::exception&) {
        refuser("Invalid update manifest.");
    }
    if (!objet.is_object()) {
        refuser("Invalid update manifest.");
    }
    const json* versionSchema = champ(objet, "schemaVersion");
    if (!texteEgal(objet, "schema", "ZELVAN_COMMERCE_UPDATE") || !versionSchema ||
        !versionSchema->is_number() || versionSchema->get<double>() != 1.0 ||
        !texteEgal(objet, "platform", plateforme == PlateformeMiseAJour::windows ? "windows" : "android") ||
        !texteEgal(objet, "channel", "production")) {
        refuser("Unsupported update manifest.");
    }
    const auto versionName = texte(objet, "versionName");
    const auto versionCode = entierPositif(objet, "versionCode");
    const json* obligatoire = champ(objet, "mandatory");
    const auto adresseTexte = texte(objet, "downloadUrl");
    if (!versionName || versionName->trimmed().isEmpty() || !versionCode || !obligatoire ||
        !obligatoire->is_boolean() || !adresseTexte) {
        refuser("Incomplete update manifest.");
    }
    const QUrl adresse(*adresseTexte, QUrl::StrictMode);
    if (!adresse.isValid() || !urlTelechargementAutorisee(adresse, configuration)) {
        refuser("Invalid update download URL.");
    }
    InformationMiseAJour information;
    information.versionName = versionName->trimmed();
    information.versionCode = *versionCode;
    information.downloadUrl = adresse;
    information.platform = plateforme;
    if (plateforme == PlateformeMiseAJour::android) {
        return information;
    }
    VersionWindows::parse(information.versionName);

    const auto sujet = texte(objet, "signerSubject");
    const auto signataire = texte(objet, "signerThumbprint");
    if (!sujet || sujet->trimmed().isEmpty() || !signataire || !hexadecimal(*signataire, 40, 64)) {
        throw ConfigurationSecuriteMiseAJourException();
    }
    const auto taille = entierPositif(objet, "sizeBytes");
    const auto sha256 = texte(objet, "sha256");
    if (!taille || !sha256 || !hexadecimal(*sha256, 64, 64)) {
        refuser("Incomplete Windows update manifest.");
    }
    information.sizeBytes = *taille;
    information.sha256 = hexadecimalMajuscules(*sha256);
    information.signerSubject = sujet->trimmed();
    information.signerThumbprint = hexadecimalMajuscules(*signataire);
    return information;
}

bool MiseAJourService::urlTelechargementAutorisee(const std::optional<QUrl>& adresse,
                                                  const ConfigurationMiseAJour& configuration) {
    if (!adresse || !adresse->isValid()) {
        return false;
    }
    const QString hote = adresse->host();
    const bool hoteConnu =
        !hote.isEmpty() && (hote.compare(configuration.hoteTelechargement, Qt::CaseInsensitive) == 0 ||
                            hote.compare(configuration.domaineTelechargement, Qt::CaseInsensitive) == 0);
    return adresse->scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && hoteConnu &&
           adresse->userInfo().isEmpty() && !adresse->hasFragment();
}

qint64 MiseAJourService::versionCodeInstallee(const QString& versionInstallee) {
    const QStringList parties = versionInstallee.split(QLatin1Char('+'));
    if (parties.size() != 2) {
        return 0;
    }
    bool ok = false;
    const qint64 code = parties[1].trimmed().toLongLong(&ok);
    return ok ? code : 0;
}

bool MiseAJourService::estPlusRecente(const InformationMiseAJour& information) const {
    if (information.platform == PlateformeMiseAJour::windows) {
        return information.estPlusRecenteQueVersionWindows(m_configuration.versionInstallee);
    }
    return versionCodeInstallee() < information.versionCode;
}

} // namespace zelvan
