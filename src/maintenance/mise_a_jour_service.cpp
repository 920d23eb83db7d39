/*
 * Fetches a platform's update manifest over HTTPS, checks it against the format rules and returns
 * the accepted values. The search waits for the reply in a local event loop, decodes the body
 * strictly as UTF-8 and hands it to the analysis, where a SAX reader keeps the wanted members and
 * the rules test them in a fixed order. Broken rules are thrown as format or security exceptions,
 * which the search turns into the check's own error types, while some network failures leave as
 * they are. The HTTPS client lives from construction until the service is closed, after which a
 * search fails as a lost connection.
 */
#include "maintenance/mise_a_jour_service.h"

#include "maintenance/version_windows.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace zelvan {

namespace {

using json = nlohmann::json;

// Does not return, so code after a refused condition may read the tested optionals without
// checking them again.
[[noreturn]] void refuser(const char* message) {
    throw FormatManifesteException(QString::fromUtf8(message));
}

// The members of a manifest that its rules read.
enum class Cle {
    schema,
    schemaVersion,
    platform,
    channel,
    versionName,
    versionCode,
    mandatory,
    downloadUrl,
    signerSubject,
    signerThumbprint,
    sizeBytes,
    sha256,
    // Not a member: its value is the number of those before it, which sizes the reader's array.
    nombre
};

// In the order of Cle, since a name's index is taken as its enumerator. The assertion below
// notices a missing name but not two swapped ones.
constexpr std::string_view kNomsCles[] = {"schema",        "schemaVersion",    "platform",  "channel",
                                          "versionName",   "versionCode",      "mandatory", "downloadUrl",
                                          "signerSubject", "signerThumbprint", "sizeBytes", "sha256"};
static_assert(std::size(kNomsCles) == static_cast<std::size_t>(Cle::nombre));

// One top-level value of the manifest, as much of it as the rules look at.
struct ValeurManifeste {
    // The parser reports a negative integer as signed and any other as unsigned, hence two integer
    // kinds. `autre` covers null, arrays and objects.
    enum class Sorte { texte, entierSigne, entierNonSigne, decimal, booleen, autre };
    Sorte sorte = Sorte::autre;
    std::string texte;
    std::int64_t entier = 0;
    std::uint64_t nonSigne = 0;
    double decimal = 0;

    static ValeurManifeste de(Sorte sorte) {
        ValeurManifeste valeur;
        valeur.sorte = sorte;
        return valeur;
    }
};

// Reads the manifest's top-level members while it is decoded, without building the document:
// the values of the members above are kept, a nested value only counts as "not a text nor a
// number", and the last of a repeated member wins, as in a decoded object.
class LecteurManifeste : public nlohmann::json_sax<json> {
public:
    // Stays false for a root that is an array or a single value, which is valid JSON but no
    // manifest.
    bool racineObjet = false;
    std::optional<ValeurManifeste> valeurs[static_cast<std::size_t>(Cle::nombre)];

    // Null only when the member is absent: one written as null is there, with the kind `autre`.
    const ValeurManifeste* champ(Cle cle) const {
        const auto& valeur = valeurs[static_cast<std::size_t>(cle)];
        return valeur ? &*valeur : nullptr;
    }

    bool null() override { return poser({}); }
    // The value is dropped, because the rules ask only that "mandatory" be a boolean.
    bool boolean(bool) override { return poser(ValeurManifeste::de(ValeurManifeste::Sorte::booleen)); }
    bool number_integer(number_integer_t n) override {
        ValeurManifeste valeur = ValeurManifeste::de(ValeurManifeste::Sorte::entierSigne);
        valeur.entier = n;
        return poser(std::move(valeur));
    }
    bool number_unsigned(number_unsigned_t n) override {
        ValeurManifeste valeur = ValeurManifeste::de(ValeurManifeste::Sorte::entierNonSigne);
        valeur.nonSigne = n;
        return poser(std::move(valeur));
    }
    bool number_float(number_float_t n, const string_t&) override {
        ValeurManifeste valeur = ValeurManifeste::de(ValeurManifeste::Sorte::decimal);
        valeur.decimal = n;
        return poser(std::move(valeur));
    }
    bool string(string_t& texte) override {
        // The text is moved out of the parser only for a wanted member; the others are never
        // copied.
        if (m_profondeur == 1 && m_cle) {
            ValeurManifeste valeur = ValeurManifeste::de(ValeurManifeste::Sorte::texte);
            valeur.texte = std::move(texte);
            return poser(std::move(valeur));
        }
        return poser({});
    }
    bool binary(binary_t&) override { return poser({}); }
    // A nested object is recorded before the depth rises, as poser stores at depth 1 only. Its own
    // members then come at depth 2 and are ignored, even one named "schema".
    bool start_object(std::size_t) override {
        if (m_profondeur == 0) {
            racineObjet = true;
        } else {
            poser({});
        }
        ++m_profondeur;
        return true;
    }
    bool key(string_t& nom) override {
        if (m_profondeur == 1) {
            // Without this reset, the value of an unknown member would be stored under the
            // previous name: in {"schema": "a", "note": "b"}, "b" would replace "a".
            m_cle.reset();
            for (std::size_t i = 0; i < std::size(kNomsCles); ++i) {
                if (kNomsCles[i] == nom) {
                    m_cle = i;
                    break;
                }
            }
        }
        return true;
    }
    bool end_object() override {
        --m_profondeur;
        return true;
    }
    // Arrays count in the depth too, so the elements of "schema": [1, 2] come at depth 2 and do
    // not overwrite the kind just stored.
    bool start_array(std::size_t) override {
        poser({});
        ++m_profondeur;
        return true;
    }
    bool end_array() override {
        --m_profondeur;
        return true;
    }
    // False stops the parser and becomes the result of sax_parse; the error's position and text
    // are not kept.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    // A value at the top of the object, for the member just named; anything else is skipped.
    bool poser(ValeurManifeste valeur) {
        if (m_profondeur == 1 && m_cle) {
            valeurs[*m_cle] = std::move(valeur);
        }
        return true;
    }

    // The number of objects and arrays now open; 1 is directly inside the root.
    int m_profondeur = 0;
    // The index in kNomsCles of the last name read at depth 1, empty when the rules do not use
    // that name.
    std::optional<std::size_t> m_cle;
};

// An absent member and one of another kind both give nothing, and the rules refuse them alike.
std::optional<QString> texte(const LecteurManifeste& objet, Cle cle) {
    const ValeurManifeste* valeur = objet.champ(cle);
    if (!valeur || valeur->sorte != ValeurManifeste::Sorte::texte) {
        return std::nullopt;
    }
    return QString::fromStdString(valeur->texte);
}

// A JSON integer above 0 (1.0 is a decimal, not an integer).
std::optional<qint64> entierPositif(const LecteurManifeste& objet, Cle cle) {
    const ValeurManifeste* valeur = objet.champ(cle);
    if (!valeur) {
        return std::nullopt;
    }
    if (valeur->sorte == ValeurManifeste::Sorte::entierNonSigne) {
        const auto n = valeur->nonSigne;
        // The upper bound keeps the cast from going negative: 18446744073709551615 would become
        // -1. An integer too large even for 64 bits arrives as a decimal and is refused at the
        // end.
        if (n == 0 || n > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return static_cast<qint64>(n);
    }
    if (valeur->sorte == ValeurManifeste::Sorte::entierSigne) {
        const auto n = valeur->entier;
        return n > 0 ? std::optional<qint64>(n) : std::nullopt;
    }
    return std::nullopt;
}

// A number (integer or decimal) equal to `attendu`.
bool nombreEgal(const LecteurManifeste& objet, Cle cle, double attendu) {
    const ValeurManifeste* valeur = objet.champ(cle);
    if (!valeur) {
        return false;
    }
    // Unlike entierPositif, this takes decimals, so a schemaVersion of 1 or 1.0 is accepted.
    switch (valeur->sorte) {
    case ValeurManifeste::Sorte::entierSigne:
        return static_cast<double>(valeur->entier) == attendu;
    case ValeurManifeste::Sorte::entierNonSigne:
        return static_cast<double>(valeur->nonSigne) == attendu;
    case ValeurManifeste::Sorte::decimal:
        return valeur->decimal == attendu;
    default:
        return false;
    }
}

// Only hexadecimal digits, between `minimum` and `maximum` of them (a pattern costs more than
// the whole manifest's decoding).
bool hexadecimal(const QString& texte, qsizetype minimum, qsizetype maximum) {
    // The length comes first, so an overlong text is refused without being walked through.
    if (texte.size() < minimum || texte.size() > maximum) {
        return false;
    }
    return std::all_of(texte.cbegin(), texte.cend(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    });
}

// The upper-case form of a text already checked to be hexadecimal: ASCII only, without the
// Unicode case tables.
QString hexadecimalMajuscules(QString texte) {
    for (QChar& c : texte) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('f')) {
            // The two cases lie 32 apart in ASCII: 'b' is 98 and 'B' is 66.
            c = QChar(c.unicode() - ('a' - 'A'));
        }
    }
    return texte;
}

// Compared on the decoded bytes: no text is built for a value that is only checked.
bool texteEgal(const LecteurManifeste& objet, Cle cle, std::string_view attendu) {
    const ValeurManifeste* valeur = objet.champ(cle);
    return valeur && valeur->sorte == ValeurManifeste::Sorte::texte && valeur->texte == attendu;
}

} // namespace

// The network client belongs to the thread that runs this constructor, and must be used on that
// thread.
MiseAJourService::MiseAJourService(ConfigurationMiseAJour configuration, PlateformeMiseAJour plateforme)
    : m_configuration(std::move(configuration)), m_plateforme(plateforme),
      m_client(std::make_unique<QNetworkAccessManager>()) {}

MiseAJourService::~MiseAJourService() = default;

// For Windows the path is "/downloads/windows/latest.json". A port of -1 leaves the port out of
// the address.
QUrl MiseAJourService::manifeste() const {
    QUrl adresse;
    adresse.setScheme(QStringLiteral("https"));
    adresse.setHost(m_configuration.hoteTelechargement);
    adresse.setPort(m_configuration.portManifeste);
    adresse.setPath(QStringLiteral("/downloads/%1/latest.json").arg(nomPlateforme(m_plateforme)));
    return adresse;
}

// Nothing here creates the client again, so the service cannot search after this. A second call
// has no effect.
void MiseAJourService::fermer() {
    m_client.reset();
}

InformationMiseAJour MiseAJourService::rechercher() {
    if (!m_client) {
        throw ErreurVerificationMiseAJour(TypeErreurVerificationMiseAJour::connexionIndisponible);
    }
    QNetworkRequest requete(manifeste());
    requete.setSslConfiguration(m_configuration.ssl);
    // A cached copy could hide a newly published version.
    requete.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    std::unique_ptr<QNetworkReply> reponse(m_client->get(requete));

    // One delay per step: the connection, then the response head once the connection is up,
    // then the whole body once the head has come.
    QEventLoop boucle;
    // Like the loop, declared after the reply and so destroyed before it. The loop is the context
    // of the connections below, so none of their lambdas can run once these locals are gone.
    QTimer minuteur;
    minuteur.setSingleShot(true);
    const int delai = static_cast<int>(m_configuration.delaiVerification.count());
    bool delaiDepasse = false;
    bool teteRecue = false;
    QObject::connect(&minuteur, &QTimer::timeout, &boucle, [&] {
        // Set before abort(), which makes the reply finish and so ends the loop. The reply's error
        // alone would not tell a delay from another cancellation.
        delaiDepasse = true;
        reponse->abort();
    });
    QObject::connect(reponse.get(), &QNetworkReply::encrypted, &boucle, [&] {
        if (!teteRecue) {
            // Starting a running timer restarts it, so each step has the whole delay: with 10
            // seconds for each of the three, a slow check can last about 30.
            minuteur.start(delai);
        }
    });
    QObject::connect(reponse.get(), &QNetworkReply::metaDataChanged, &boucle, [&] {
        // The signal can come more than once. Only the first one with a status restarts the timer,
        // so a body that trickles in does not prolong its own delay.
        if (!teteRecue && reponse->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            teteRecue = true;
            minuteur.start(delai);
        }
    });
    QObject::connect(reponse.get(), &QNetworkReply::finished, &boucle, &QEventLoop::quit);
    minuteur.start(delai);
    // A reply that is already finished has sent its signal, and a loop entered now would miss it
    // and go on waiting.
    if (!reponse->isFinished()) {
        boucle.exec();
    }
    minuteur.stop();

    // Tested before the status, because a delay that runs out during the body leaves a valid 200
    // behind.
    if (delaiDepasse) {
        throw ErreurVerificationMiseAJour(TypeErreurVerificationMiseAJour::connexionIndisponible);
    }
    const QVariant statut = reponse->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means that no HTTP answer came. NoError is tested apart because estConnexion is
    // false for it; what remains, such as a protocol failure, is thrown as a network error.
    if (!statut.isValid()) {
        const ErreurReseauMiseAJour erreur(QStringLiteral("La connexion au serveur de mise à jour a échoué."),
                                           reponse->error());
        if (erreur.estConnexion() || reponse->error() == QNetworkReply::NoError) {
            throw ErreurVerificationMiseAJour(TypeErreurVerificationMiseAJour::connexionIndisponible);
        }
        throw erreur;
    }
    // Tested before error(), since Qt also reports a 404 or a 500 as a network error and the
    // status would be lost.
    if (statut.toInt() != 200) {
        // The client has read the body to its end; it is not looked at.
        throw erreurPourStatutHttp(statut.toInt(), m_plateforme);
    }
    // With a 200, an error means the transfer broke after the head, so the body may be cut short.
    if (reponse->error() != QNetworkReply::NoError) {
        throw ErreurReseauMiseAJour(
            QStringLiteral("La connexion au serveur de mise à jour a été interrompue."), reponse->error());
    }
    const QByteArray corps = reponse->readAll();
    // Stateless makes a character cut off at the end of the body an error, instead of bytes kept
    // for a next call.
    QStringDecoder decodeur(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString texteManifeste = decodeur.decode(corps);
    // The decoder puts a replacement character in place of bad bytes, which the JSON parser would
    // accept inside a text.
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
    // Only for Windows does a 404 mean that nothing is published yet; for Android it stays an HTTP
    // error. The status is kept in both cases.
    if (statut == 404 && plateforme == PlateformeMiseAJour::windows) {
        return ErreurVerificationMiseAJour(TypeErreurVerificationMiseAJour::manifesteNonPublie, statut);
    }
    return ErreurVerificationMiseAJour(TypeErreurVerificationMiseAJour::erreurHttp, statut);
}

InformationMiseAJour MiseAJourService::analyserManifeste(const QString& texteManifeste,
                                                         PlateformeMiseAJour plateforme,
                                                         const ConfigurationMiseAJour& configuration) {
    // Decoded member by member from the UTF-8 bytes, without building the document.
    LecteurManifeste objet;
    const QByteArray octets = texteManifeste.toUtf8();
    bool decode = false;
    try {
        decode = json::sax_parse(octets.cbegin(), octets.cend(), &objet);
    } catch (const json::exception&) {
        decode = false;
    }
    if (!decode || !objet.racineObjet) {
        refuser("Invalid update manifest.");
    }
    // The identity is judged before the content, so a manifest of another schema version is called
    // unsupported and not incomplete.
    if (!texteEgal(objet, Cle::schema, "ZELVAN_COMMERCE_UPDATE") ||
        !nombreEgal(objet, Cle::schemaVersion, 1.0) ||
        !texteEgal(objet, Cle::platform,
                   plateforme == PlateformeMiseAJour::windows ? "windows" : "android") ||
        !texteEgal(objet, Cle::channel, "production")) {
        refuser("Unsupported update manifest.");
    }
    const auto versionName = texte(objet, Cle::versionName);
    const auto versionCode = entierPositif(objet, Cle::versionCode);
    const ValeurManifeste* obligatoire = objet.champ(Cle::mandatory);
    const auto adresseTexte = texte(objet, Cle::downloadUrl);
    // The order counts: `obligatoire` is dereferenced only after its null test. A version name
    // made of white space counts as missing.
    if (!versionName || versionName->trimmed().isEmpty() || !versionCode || !obligatoire ||
        obligatoire->sorte != ValeurManifeste::Sorte::booleen || !adresseTexte) {
        refuser("Incomplete update manifest.");
    }
    // StrictMode makes an address with a forbidden character, such as a space, invalid instead of
    // repairing it.
    const QUrl adresse(*adresseTexte, QUrl::StrictMode);
    if (!adresse.isValid() || !urlTelechargementAutorisee(adresse, configuration)) {
        refuser("Invalid update download URL.");
    }
    InformationMiseAJour information;
    information.versionName = versionName->trimmed();
    information.versionCode = *versionCode;
    information.downloadUrl = adresse;
    information.platform = plateforme;
    // The signer, size and hash stay empty for Android, even when the manifest gives them.
    if (plateforme == PlateformeMiseAJour::android) {
        return information;
    }
    // Called for its exception alone: a malformed version is refused here, where later it would
    // only compare as not newer.
    VersionWindows::parse(information.versionName);

    const auto sujet = texte(objet, Cle::signerSubject);
    const auto signataire = texte(objet, Cle::signerThumbprint);
    // Comes before the size and hash, so a manifest that lacks everything reports the security
    // error. The thumbprint must be written without spaces, as hexadecimal allows no separator.
    if (!sujet || sujet->trimmed().isEmpty() || !signataire || !hexadecimal(*signataire, 40, 64)) {
        throw ConfigurationSecuriteMiseAJourException();
    }
    const auto taille = entierPositif(objet, Cle::sizeBytes);
    const auto sha256 = texte(objet, Cle::sha256);
    if (!taille || !sha256 || !hexadecimal(*sha256, 64, 64)) {
        refuser("Incomplete Windows update manifest.");
    }
    information.sizeBytes = *taille;
    information.sha256 = hexadecimalMajuscules(*sha256);
    information.signerSubject = sujet->trimmed();
    // Upper case like the result of empreinteNormalisee, so the two forms agree.
    information.signerThumbprint = hexadecimalMajuscules(*signataire);
    return information;
}

bool MiseAJourService::urlTelechargementAutorisee(const std::optional<QUrl>& adresse,
                                                  const ConfigurationMiseAJour& configuration) {
    if (!adresse || !adresse->isValid()) {
        return false;
    }
    // The whole host must equal one of the two names, so a subdomain of the domain is refused. The
    // empty test keeps an unset name in the configuration from matching an address without a host.
    const QString hote = adresse->host();
    const bool hoteConnu =
        !hote.isEmpty() && (hote.compare(configuration.hoteTelechargement, Qt::CaseInsensitive) == 0 ||
                            hote.compare(configuration.domaineTelechargement, Qt::CaseInsensitive) == 0);
    return adresse->scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && hoteConnu &&
           adresse->userInfo().isEmpty() && !adresse->hasFragment();
}

// "1.4.2+37" gives 37, while "1.4.2", "1.4.2+37+1" and "1.4.2+x" give 0, which is below every
// accepted versionCode.
qint64 MiseAJourService::versionCodeInstallee(const QString& versionInstallee) {
    const QStringList parties = versionInstallee.split(QLatin1Char('+'));
    if (parties.size() != 2) {
        return 0;
    }
    bool ok = false;
    const qint64 code = parties[1].trimmed().toLongLong(&ok);
    return ok ? code : 0;
}

// Windows goes by the version name and Android by the code: with 37 installed, 38 is newer and 37
// is not. An unreadable installed version gives no update on Windows, but counts as 0 on Android,
// where any accepted manifest is then newer.
bool MiseAJourService::estPlusRecente(const InformationMiseAJour& information) const {
    if (information.platform == PlateformeMiseAJour::windows) {
        return information.estPlusRecenteQueVersionWindows(m_configuration.versionInstallee);
    }
    return versionCodeInstallee() < information.versionCode;
}

} // namespace zelvan
