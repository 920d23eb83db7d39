/*
 * Creates an RSA key, a signing request and a self-signed certificate with OpenSSL, and computes
 * certificate fingerprints. Data moves one way: the key signs the request, the certificate takes
 * its subject and public key from the request, and the same key signs the certificate. Each
 * OpenSSL object sits in a unique_ptr, so an exception from a failed step releases what was built
 * before it. Creation reports a failed step as a StateError naming that step, whereas reading a
 * fingerprint from PEM answers with an empty string. No state is kept between calls.
 */
#include "lan/lan_certificate_factory.h"

#include "core/zelvan_exception.h"

#include <QCryptographicHash>
#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace zelvan {

namespace {

// Turns an OpenSSL free function into a deleter type. The function is a template argument, so the
// unique_ptr stores no function pointer and cannot be given the wrong one at run time.
template <auto Free> struct Liberer {
    template <typename T> void operator()(T* p) const { Free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, Liberer<EVP_PKEY_free>>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, Liberer<EVP_PKEY_CTX_free>>;
using Req = std::unique_ptr<X509_REQ, Liberer<X509_REQ_free>>;
using Cert = std::unique_ptr<X509, Liberer<X509_free>>;
using Bio = std::unique_ptr<BIO, Liberer<BIO_free_all>>;
using Noms = std::unique_ptr<GENERAL_NAMES, Liberer<GENERAL_NAMES_free>>;
using Extensions = std::unique_ptr<STACK_OF(X509_EXTENSION), decltype([](STACK_OF(X509_EXTENSION) * s) {
                                       // Frees the extensions as well as the stack that holds
                                       // them; a plain stack free would leave the elements behind.
                                       sk_X509_EXTENSION_pop_free(s, X509_EXTENSION_free);
                                   })>;

[[noreturn]] void echec(const char* etape) {
    throw StateError(
        QStringLiteral("Création du certificat serveur impossible (%1).").arg(QLatin1String(etape)));
}

// Takes a finished comparison rather than an OpenSSL return code, because success differs between
// calls: some return 1, some a pointer, and the signing calls a length.
void exiger(bool ok, const char* etape) {
    if (!ok)
        echec(etape);
}

Pkey genererCle() {
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    exiger(ctx != nullptr, "contexte RSA");
    // The key generation must be initialised before the size and exponent are set, since both
    // settings apply to the operation prepared here.
    exiger(EVP_PKEY_keygen_init(ctx.get()) == 1, "keygen_init");
    exiger(EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), 2048) == 1, "bits");
    // 65537 is OpenSSL's default exponent; set all the same so that a changed default changes nothing.
    std::unique_ptr<BIGNUM, Liberer<BN_free>> exposant(BN_new());
    exiger(exposant && BN_set_word(exposant.get(), RSA_F4) == 1, "exposant");
    // The set1 form leaves ownership of the number with the caller, so exposant still frees it.
    exiger(EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), exposant.get()) == 1, "exposant");
    // Must start as null: EVP_PKEY_generate then allocates the key itself, and the returned Pkey
    // becomes its owner.
    EVP_PKEY* cle = nullptr;
    exiger(EVP_PKEY_generate(ctx.get(), &cle) == 1, "génération");
    return Pkey(cle);
}

QByteArray lireBio(BIO* bio) {
    char* donnees = nullptr;
    // The pointer leads into the BIO's own buffer. The QByteArray built from it makes a copy, so
    // the result outlives the BIO.
    const long taille = BIO_get_mem_data(bio, &donnees);
    return QByteArray(donnees, static_cast<qsizetype>(taille));
}

void ajouterNom(X509_NAME* nom, const char* champ, const QByteArray& valeur) {
    // The -1 appends the entry after the existing ones and the 0 gives it a set of its own, so the
    // subject keeps the order of the calls: CN, O, C. OpenSSL limits a CN to 64 characters, so a
    // longer common name ends in the StateError for this step.
    exiger(X509_NAME_add_entry_by_txt(nom, champ, MBSTRING_UTF8,
                                      reinterpret_cast<const unsigned char*>(valeur.constData()),
                                      static_cast<int>(valeur.size()), -1, 0) == 1,
           "sujet");
}

Req construireDemande(EVP_PKEY* cle, const QString& commonName, const QStringList& hosts) {
    Req demande(X509_REQ_new());
    exiger(demande != nullptr, "demande");
    exiger(X509_REQ_set_version(demande.get(), 0) == 1, "version de la demande");
    // This is the request's own name object, not a copy: the entries added below change the
    // request directly, and it must not be freed here.
    X509_NAME* sujet = X509_REQ_get_subject_name(demande.get());
    ajouterNom(sujet, "CN", commonName.toUtf8());
    ajouterNom(sujet, "O", QByteArrayLiteral("ZelVan"));
    ajouterNom(sujet, "C", QByteArrayLiteral("BJ"));
    exiger(X509_REQ_set_pubkey(demande.get(), cle) == 1, "clé publique");

    // Empty names are skipped and the comparison is case-sensitive: "a", "", "b", "a" gives "a",
    // "b", while "A" beside "a" would stay.
    QStringList uniques;
    for (const QString& hote : hosts)
        if (!hote.isEmpty() && !uniques.contains(hote))
            uniques << hote;
    // Without a usable host the request carries no alternative-names extension at all, rather than
    // an empty one.
    if (!uniques.isEmpty()) {
        Noms noms(sk_GENERAL_NAME_new_null());
        exiger(noms != nullptr, "noms");
        for (const QString& hote : uniques) {
            const QByteArray ascii = hote.toUtf8();
            ASN1_IA5STRING* texte = ASN1_IA5STRING_new();
            exiger(texte && ASN1_STRING_set(texte, ascii.constData(), static_cast<int>(ascii.size())) == 1,
                   "nom");
            GENERAL_NAME* nom = GENERAL_NAME_new();
            exiger(nom != nullptr, "nom");
            // Ownership moves inward in two steps: the set0 call gives texte to nom, and the push
            // gives nom to the stack, so that noms frees everything. Freeing either one here would
            // free it twice.
            GENERAL_NAME_set0_value(nom, GEN_DNS, texte);
            sk_GENERAL_NAME_push(noms.get(), nom);
        }
        Extensions extensions(sk_X509_EXTENSION_new_null());
        // Encodes the names into a new extension, so noms keeps its content and is still freed by
        // its own guard. The 0 marks the extension as not critical.
        X509_EXTENSION* san = X509V3_EXT_i2d(NID_subject_alt_name, 0, noms.get());
        exiger(extensions && san, "noms alternatifs");
        sk_X509_EXTENSION_push(extensions.get(), san);
        // The request stores an encoded form of the stack, which therefore still belongs to
        // extensions.
        exiger(X509_REQ_add_extensions(demande.get(), extensions.get()) == 1, "noms alternatifs");
    }
    // Signing comes last because the signature covers the subject, the public key and the
    // extensions; a later change would invalidate it. Success is the signature length, 256 bytes
    // for a 2048-bit key, hence the test for more than 0.
    exiger(X509_REQ_sign(demande.get(), cle, EVP_sha256()) > 0, "signature de la demande");
    return demande;
}

// Takes the name and public key from the request, so cle must be the key that request was made
// with; otherwise the certificate's signature would not match its own public key. The alternative
// names stay in the request.
Cert construireCertificat(X509_REQ* demande, EVP_PKEY* cle, const QDateTime& notBefore, quint32 serial) {
    Cert certificat(X509_new());
    exiger(certificat != nullptr, "certificat");
    exiger(X509_set_version(certificat.get(), X509_VERSION_3) == 1, "version");
    exiger(ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificat.get()), serial) == 1, "numéro de série");
    exiger(X509_set_subject_name(certificat.get(), X509_REQ_get_subject_name(demande)) == 1, "sujet");
    // Issuer and subject are the same name, which together with signing by the same key makes the
    // certificate self-signed.
    exiger(X509_set_issuer_name(certificat.get(), X509_REQ_get_subject_name(demande)) == 1, "émetteur");
    const time_t debut = static_cast<time_t>(notBefore.toSecsSinceEpoch());
    exiger(ASN1_TIME_set(X509_getm_notBefore(certificat.get()), debut) != nullptr, "début");
    // Counts from the same second as the start: 825 days are 71,280,000 seconds later, whatever
    // the local clock changes in between.
    exiger(ASN1_TIME_adj(X509_getm_notAfter(certificat.get()), debut, LanCertificateFactory::validityDays,
                         0) != nullptr,
           "fin");
    // X509_REQ_get_pubkey hands out a reference that the caller must release; the certificate
    // takes its own.
    std::unique_ptr<EVP_PKEY, Liberer<EVP_PKEY_free>> publique(X509_REQ_get_pubkey(demande));
    exiger(publique && X509_set_pubkey(certificat.get(), publique.get()) == 1, "clé publique");
    exiger(X509_sign(certificat.get(), cle, EVP_sha256()) > 0, "signature");
    return certificat;
}

QString empreinteDer(X509* certificat) {
    unsigned char* der = nullptr;
    // Starting from a null pointer makes OpenSSL allocate the buffer, which is why it is released
    // with OPENSSL_free after the copy. An encoding failure gives an empty string instead of an
    // exception.
    const int taille = i2d_X509(certificat, &der);
    if (taille <= 0)
        return {};
    const QByteArray octets(reinterpret_cast<const char*>(der), taille);
    OPENSSL_free(der);
    return QString::fromLatin1(QCryptographicHash::hash(octets, QCryptographicHash::Sha256).toHex())
        .toUpper();
}

} // namespace

LanCertificateMaterial LanCertificateFactory::create(const QString& commonName, const QStringList& hosts,
                                                     const QDateTime& notBefore, quint32 serial) {
    const Pkey cle = genererCle();
    const Req demande = construireDemande(cle.get(), commonName, hosts);
    const Cert certificat = construireCertificat(demande.get(), cle.get(), notBefore, serial);

    LanCertificateMaterial materiel;
    {
        // A fresh BIO for each PEM keeps the three texts apart; a shared one would have to be
        // emptied between writes.
        Bio bio(BIO_new(BIO_s_mem()));
        // The null cipher is what leaves the key unencrypted, so whoever holds privateKeyPem can
        // use it directly.
        exiger(bio &&
                   PEM_write_bio_PrivateKey(bio.get(), cle.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
               "clé PEM");
        materiel.privateKeyPem = lireBio(bio.get());
    }
    {
        Bio bio(BIO_new(BIO_s_mem()));
        exiger(bio && PEM_write_bio_X509_REQ(bio.get(), demande.get()) == 1, "demande PEM");
        materiel.requestPem = lireBio(bio.get());
    }
    {
        Bio bio(BIO_new(BIO_s_mem()));
        exiger(bio && PEM_write_bio_X509(bio.get(), certificat.get()) == 1, "certificat PEM");
        materiel.certificatePem = lireBio(bio.get());
    }
    // Takes the same path as fingerprintOfPem, so the two results can be compared as plain text.
    materiel.fingerprint = normalizeFingerprint(empreinteDer(certificat.get()));
    return materiel;
}

QString LanCertificateFactory::fingerprintOfPem(const QByteArray& certificatePem) {
    // The BIO reads the caller's bytes in place, without copying them; certificatePem has to stay
    // unchanged until the parse is done.
    Bio bio(BIO_new_mem_buf(certificatePem.constData(), static_cast<int>(certificatePem.size())));
    if (!bio)
        return {};
    Cert certificat(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!certificat)
        return {};
    return normalizeFingerprint(empreinteDer(certificat.get()));
}

// For example "aa:Bb:0c" becomes "AABB0C". Spaces and other separators stay, and neither the
// length nor the digits are checked.
QString LanCertificateFactory::normalizeFingerprint(const QString& text) {
    QString resultat = text;
    resultat.remove(QLatin1Char(':'));
    return resultat.toUpper();
}

} // namespace zelvan
