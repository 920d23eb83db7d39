/*
 * Turns passwords into salted Argon2id hashes and checks them later. Hashing draws a new salt,
 * derives the hash and returns both as Base64 text; checking decodes the stored pair, derives
 * again with that salt and compares. Both paths share one derivation, whose cost settings are not
 * part of the returned result, so changing one makes existing hashes stop matching.
 */
#include "security/argon2id_password_hasher.h"

#include "core/secure_random.h"
#include "core/zelvan_exception.h"
#include "security/authentification_exception.h"

#include <argon2.h>
#include <openssl/crypto.h>

#include <optional>

namespace zelvan {

namespace {

// Strict standard Base64 with padding; nothing for any other text.
std::optional<QByteArray> decoderBase64(const QString& texte) {
    // The decoder accepts text without its padding, hence the length test: 16 bytes encode to 24
    // characters ending in "==", and the same text cut to 22 is refused.
    const auto resultat = QByteArray::fromBase64Encoding(
        texte.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // Characters outside Latin-1 become "?" in toLatin1, which the decoder refuses as well.
    if (!resultat || texte.size() % 4 != 0)
        return std::nullopt;
    return resultat.decoded;
}

// Wipes a buffer that held key material before it is released.
void effacer(QByteArray& octets) {
    // Unlike a plain memset, this wipe is not optimised away. data() detaches a shared QByteArray,
    // so the buffer must have no other copy.
    if (!octets.isEmpty())
        OPENSSL_cleanse(octets.data(), static_cast<size_t>(octets.size()));
}

} // namespace

QByteArray Argon2idPasswordHasher::deriver(const QByteArray& motDePasseUtf8, const QByteArray& sel) {
    QByteArray sortie(longueurHash, '\0');
    const int code =
        argon2id_hash_raw(iterations, memoireKio, parallelisme, motDePasseUtf8.constData(),
                          static_cast<size_t>(motDePasseUtf8.size()), sel.constData(),
                          static_cast<size_t>(sel.size()), sortie.data(), static_cast<size_t>(sortie.size()));
    // A salt under Argon2's 8-byte minimum or a failed allocation lands here, so verifier throws
    // in those cases instead of returning false.
    if (code != ARGON2_OK)
        throw StateError(QStringLiteral("Échec du calcul de l’empreinte du mot de passe (%1).")
                             .arg(QString::fromUtf8(argon2_error_message(code))));
    return sortie;
}

PasswordHashResult Argon2idPasswordHasher::hacher(const QString& motDePasse) const {
    if (motDePasse.isEmpty())
        throw AuthentificationException(QStringLiteral("Le mot de passe ne peut pas être vide."));
    const QByteArray sel = SecureRandom::octets(longueurSel);
    QByteArray utf8 = motDePasse.toUtf8();
    QByteArray hash;
    try {
        hash = deriver(utf8, sel);
    } catch (...) {
        effacer(utf8);
        throw;
    }
    effacer(utf8);
    // The Base64 texts are separate copies, so the raw hash can be wiped afterwards.
    PasswordHashResult resultat{QString::fromLatin1(hash.toBase64()), QString::fromLatin1(sel.toBase64())};
    effacer(hash);
    return resultat;
}

bool Argon2idPasswordHasher::verifier(const QString& hashStocke, const QString& motDePasse,
                                      const QString& selStocke) const {
    if (hashStocke.isEmpty() || motDePasse.isEmpty() || selStocke.isEmpty())
        return false;
    const auto attendu = decoderBase64(hashStocke);
    const auto sel = decoderBase64(selStocke);
    if (!attendu || !sel)
        return false;
    // A stored hash of another length can never match; it is refused before any derivation.
    if (attendu->size() != longueurHash)
        return false;
    QByteArray utf8 = motDePasse.toUtf8();
    QByteArray calcule;
    try {
        calcule = deriver(utf8, *sel);
    } catch (...) {
        effacer(utf8);
        throw;
    }
    effacer(utf8);
    // The comparison takes the same time wherever the bytes differ; it reads longueurHash bytes
    // from both sides, which the size check above guarantees.
    const bool egal =
        CRYPTO_memcmp(calcule.constData(), attendu->constData(), static_cast<size_t>(longueurHash)) == 0;
    effacer(calcule);
    return egal;
}

} // namespace zelvan
