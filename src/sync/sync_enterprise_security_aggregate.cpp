/*
 * Checks a user's security snapshot against a closed contract and rebuilds it as a new object.
 * validate() first refuses whatever breaks a rule, then copies the checked values in a fixed key
 * order. The code lists pass through a sorted set, so snapshots whose lists differ only in case,
 * outer spaces, order or repetition end with the same lists. isActiveAdmin() stands apart: it
 * reads a snapshot without validating it and returns a plain yes or no.
 */
#include "sync/sync_enterprise_security_aggregate.h"

#include "core/format_error.h"
#include "sync/sync_json_lecture.h"

#include <QByteArray>
#include <set>
#include <string>

namespace zelvan {

namespace {

using nlohmann::ordered_json;
using Contrat = SyncEnterpriseSecurityAggregate;

// Lists the optional keys along with the required ones. A new field must be added here, or
// validate() refuses the snapshots that carry it, and also to the copy at the end of validate(),
// or it is accepted and then silently dropped.
const std::set<std::string>& clesAdmises() {
    static const std::set<std::string> cles{"schema",
                                            "version",
                                            "userUuid",
                                            "login",
                                            "displayName",
                                            "active",
                                            "mustChangePassword",
                                            "passwordHash",
                                            "passwordSalt",
                                            "passwordAlgorithm",
                                            "argonMemory",
                                            "argonIterations",
                                            "argonParallelism",
                                            "argonHashLength",
                                            "roleCode",
                                            "permissionCodes",
                                            "establishmentUuids",
                                            "primaryEstablishmentUuid",
                                            "userRevision",
                                            "expectedSecurityRevision",
                                            "modifiedAtUtc",
                                            "authorUserUuid",
                                            "sourceDeviceId"};
    return cles;
}

// Callers rely on this not returning: right after a failed test they would otherwise dereference
// an iterator that may be end().
[[noreturn]] void refuser(const QString& message) {
    throw FormatError(message);
}

// The text form of a value, trimmed (a number in its JSON form; null or absent: empty).
QString texteTrim(const ordered_json& objet, const char* cle) {
    return sync_json::texte(objet, cle).trimmed();
}

// Numbers and booleans are taken in their JSON form, so 12 becomes "12". Null, arrays and objects
// give an empty text, which ensembleCanonique() refuses.
QString texteElement(const ordered_json& element) {
    if (element.is_string())
        return QString::fromStdString(element.get<std::string>()).trimmed();
    if (element.is_number() || element.is_boolean())
        return QString::fromStdString(element.dump()).trimmed();
    return QString();
}

// Compares as a decimal, so 1 and 1.0 both match while the string "1" does not. The revisions are
// held to a stricter rule in validate().
bool nombreEgal(const ordered_json& objet, const char* cle, double attendu) {
    const auto it = objet.find(cle);
    return it != objet.end() && it->is_number() && it->get<double>() == attendu;
}

// Strict Base64: only the canonical encoding of the decoded bytes is admitted (padding
// included), so that one credential has one text.
bool base64De(const QString& texte, int octets) {
    // toLatin1() replaces characters it cannot represent, so converting back and comparing exposes
    // any text that held one.
    const QByteArray brut = texte.toLatin1();
    if (texte.isEmpty() || QString::fromLatin1(brut) != texte)
        return false;
    const auto decode = QByteArray::fromBase64Encoding(brut, QByteArray::AbortOnBase64DecodingErrors);
    // 32 bytes need 44 characters ending in one "=", and 16 bytes need 24 ending in two. Encoding
    // the bytes again refuses missing padding or non-zero spare bits, whether or not the decoder
    // tolerates them.
    return decode && decode.decoded.size() == octets && decode.decoded.toBase64() == brut;
}

// A list of codes or identifiers in canonical form; `nom` names the key in the messages.
ordered_json ensembleCanonique(const ordered_json& objet, const char* nom) {
    // [" Vente", "vente", "ACHAT"] becomes ["achat", "vente"]. An empty list is accepted and stays
    // empty, but an absent key or a value that is not an array is refused.
    const auto it = objet.find(nom);
    if (it == objet.end() || !it->is_array())
        refuser(QString::fromUtf8(nom) + QStringLiteral(" doit être une liste."));
    std::set<std::string> valeurs;
    for (const ordered_json& element : *it) {
        const QString valeur = texteElement(element);
        if (valeur.isEmpty())
            refuser(QString::fromUtf8(nom) + QStringLiteral(" contient une valeur vide."));
        valeurs.insert(valeur.toLower().toStdString());
    }
    ordered_json liste = ordered_json::array();
    for (const auto& v : valeurs)
        liste.push_back(v); // std::set orders by bytes, the ascending order of the codes
    return liste;
}

} // namespace

ordered_json SyncEnterpriseSecurityAggregate::validate(const ordered_json& s) {
    if (!s.is_object())
        refuser(messageChampsInterdits());
    // An unknown key is refused rather than ignored, and this comes before any value is read, so a
    // stray field is reported ahead of every other broken rule except a snapshot that is not an
    // object.
    for (auto it = s.begin(); it != s.end(); ++it) {
        if (!clesAdmises().count(it.key()))
            refuser(messageChampsInterdits());
    }
    if (!sync_json::egal(s, "schema", "ZELVAN_ENTERPRISE_SECURITY_V1") || !nombreEgal(s, "version", 1))
        refuser(messageIncompatible());
    // The test is on the trimmed text, so a value made only of spaces counts as missing.
    for (const char* cle : {"userUuid", "login", "displayName", "roleCode", "passwordHash", "passwordSalt",
                            "passwordAlgorithm"}) {
        if (texteTrim(s, cle).isEmpty())
            refuser(QString::fromUtf8(cle) + QStringLiteral(" est obligatoire."));
    }
    // The parameters must equal these values; they are not minimums, so a hash made with more
    // memory or more iterations is refused too. The length of 32 goes with the decoded size
    // required of the hash below.
    if (texteTrim(s, "passwordAlgorithm") != QLatin1String("argon2id-v1") ||
        !nombreEgal(s, "argonMemory", 19456) || !nombreEgal(s, "argonIterations", 2) ||
        !nombreEgal(s, "argonParallelism", 1) || !nombreEgal(s, "argonHashLength", 32))
        refuser(messageArgon());
    const QString hash = texteTrim(s, "passwordHash");
    const QString sel = texteTrim(s, "passwordSalt");
    if (!base64De(hash, 32) || !base64De(sel, 16))
        refuser(messageHashSel());
    const ordered_json permissions = ensembleCanonique(s, "permissionCodes");
    const ordered_json etablissements = ensembleCanonique(s, "establishmentUuids");

    const auto attendue = s.find("expectedSecurityRevision");
    const auto revision = s.find("userRevision");
    // JSON integers only: 1.0 is a decimal and is refused.
    if (attendue == s.end() || !attendue->is_number_integer() || revision == s.end() ||
        !revision->is_number_integer())
        refuser(messageRevision());
    // The unsigned case is settled first because a large unsigned value read as long long could
    // turn negative: 18446744073709551615 would read as -1. The expected revision may be 0, while
    // the user's own revision must be at least 1.
    const bool attendueSignee = attendue->is_number_unsigned() ? false : attendue->get<long long>() < 0;
    const bool revisionNulle = revision->is_number_unsigned() ? revision->get<unsigned long long>() == 0
                                                              : revision->get<long long>() <= 0;
    if (attendueSignee || revisionNulle)
        refuser(messageRevision());

    // Required and strictly boolean: 1 or "true" is refused.
    const auto actif = s.find("active");
    if (actif == s.end() || !actif->is_boolean())
        refuser(messageEtat());

    // Optional, so that a snapshot of an older sender still reads; when given, a boolean.
    const auto aChanger = s.find("mustChangePassword");
    if (aChanger != s.end() && !aChanger->is_boolean())
        refuser(messageEtat());

    const QString principal = texteTrim(s, "primaryEstablishmentUuid");
    if (!principal.isEmpty()) {
        // The canonical list is in lower case, so the primary establishment must be lowered too
        // before it is compared. A blank primary skips this check and becomes null in the result.
        const std::string cherche = principal.toLower().toStdString();
        bool trouve = false;
        for (const auto& e : etablissements)
            trouve = trouve || e.get_ref<const std::string&>() == cherche;
        if (!trouve)
            refuser(messageEtablissementPrincipal());
    }
    const QString modification = texteTrim(s, "modifiedAtUtc");
    if (modification.isEmpty())
        refuser(QStringLiteral("modifiedAtUtc est obligatoire."));

    // ordered_json keeps keys in insertion order, so the sequence of these assignments is the key
    // order of the canonical text. Moving one changes the text produced for the same snapshot.
    ordered_json c = ordered_json::object();
    c["schema"] = schema.toStdString();
    c["version"] = 1;
    c["userUuid"] = texteTrim(s, "userUuid").toStdString();
    c["login"] = texteTrim(s, "login").toLower().toStdString();
    c["displayName"] = texteTrim(s, "displayName").toStdString();
    c["active"] = actif->get<bool>();
    // An absent flag stays absent instead of becoming false, so the result still shows that the
    // sender did not give it.
    if (aChanger != s.end())
        c["mustChangePassword"] = aChanger->get<bool>();
    c["passwordHash"] = hash.toStdString();
    c["passwordSalt"] = sel.toStdString();
    c["passwordAlgorithm"] = "argon2id-v1";
    c["argonMemory"] = 19456;
    c["argonIterations"] = 2;
    c["argonParallelism"] = 1;
    c["argonHashLength"] = 32;
    c["roleCode"] = texteTrim(s, "roleCode").toLower().toStdString();
    c["permissionCodes"] = permissions;
    c["establishmentUuids"] = etablissements;
    c["primaryEstablishmentUuid"] =
        principal.isEmpty() ? ordered_json(nullptr) : ordered_json(principal.toStdString());
    // Both revisions are copied as JSON values, without passing through a C++ integer type, so a
    // large unsigned one keeps its value.
    c["userRevision"] = *revision;
    c["expectedSecurityRevision"] = *attendue;
    c["modifiedAtUtc"] = modification.toStdString();
    // A blank or null author is left out, so it gives the same canonical object as an absent one;
    // the source device follows the same rule.
    if (const QString auteur = texteTrim(s, "authorUserUuid"); !auteur.isEmpty())
        c["authorUserUuid"] = auteur.toStdString();
    if (const QString appareil = texteTrim(s, "sourceDeviceId"); !appareil.isEmpty())
        c["sourceDeviceId"] = appareil.toStdString();
    return c;
}

bool SyncEnterpriseSecurityAggregate::isActiveAdmin(const ordered_json& s) {
    if (!s.is_object())
        return false;
    const auto actif = s.find("active");
    // The order of the tests matters: end() must not be dereferenced, and get<bool>() throws on a
    // value that is not a boolean.
    if (actif == s.end() || !actif->is_boolean() || !actif->get<bool>())
        return false;
    const QString role = sync_json::texte(s, "roleCode").toLower();
    return role == QLatin1String("administrateur") || role == QLatin1String("super_admin");
}

} // namespace zelvan
