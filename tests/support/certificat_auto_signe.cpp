/*
 * Builds one RSA key and a matching self-signed certificate in memory with OpenSSL, then hands
 * both to Qt as PEM text. `partage` does this on its first call and returns the same object
 * afterwards, so the server and client configurations taken from it agree on one certificate. The
 * server configuration presents the certificate with its key, while the client one replaces the
 * default authorities with it.
 */
#include "support/certificat_auto_signe.h"

#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace zelvan::test {

namespace {

// One deleter for the three OpenSSL types: the overload is picked from the pointer's type, so each
// `unique_ptr` calls the matching free function.
struct Liberer {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
};

void extension(X509* c, int nid, const char* valeur) {
    X509V3_CTX contexte;
    X509V3_set_ctx_nodb(&contexte);
    // Issuer and subject are both `c`, because the certificate signs itself.
    X509V3_set_ctx(&contexte, c, c, nullptr, nullptr, 0);
    X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &contexte, nid, valeur);
    X509_add_ext(c, e, -1);
    // `X509_add_ext` stores a copy, so the local extension is still ours to free.
    X509_EXTENSION_free(e);
}

template <typename Ecrire> QByteArray versPem(Ecrire ecrire) {
    std::unique_ptr<BIO, Liberer> bio(BIO_new(BIO_s_mem()));
    ecrire(bio.get());
    char* donnees = nullptr;
    const long taille = BIO_get_mem_data(bio.get(), &donnees);
    // The bytes belong to the BIO, so they are copied here before it is freed on return.
    return QByteArray(donnees, static_cast<int>(taille));
}

} // namespace

const CertificatAutoSigne& CertificatAutoSigne::partage() {
    static const CertificatAutoSigne resultat = [] {
        std::unique_ptr<EVP_PKEY, Liberer> cle(EVP_RSA_gen(2048));
        std::unique_ptr<X509, Liberer> c(X509_new());
        // Version numbers start at zero: 2 means X.509 v3, the version that allows extensions.
        X509_set_version(c.get(), 2);
        ASN1_INTEGER_set(X509_get_serialNumber(c.get()), 1);
        // Valid from one hour ago, which tolerates small clock differences, until 172800 seconds
        // (two days) from now.
        X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
        X509_gmtime_adj(X509_getm_notAfter(c.get()), 86400L * 2);
        X509_set_pubkey(c.get(), cle.get());
        X509_NAME* sujet = X509_get_subject_name(c.get());
        X509_NAME_add_entry_by_txt(sujet, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(c.get(), sujet);
        extension(c.get(), NID_basic_constraints, "critical,CA:TRUE");
        // A client connecting by IP address matches it against this entry.
        extension(c.get(), NID_subject_alt_name, "IP:127.0.0.1");
        extension(c.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment,keyCertSign");
        extension(c.get(), NID_ext_key_usage, "serverAuth");
        // The signature covers every field set above, so signing has to come last.
        X509_sign(c.get(), cle.get(), EVP_sha256());
        CertificatAutoSigne r;
        r.certificat = QSslCertificate(versPem([&](BIO* b) { PEM_write_bio_X509(b, c.get()); }));
        r.cle = QSslKey(versPem([&](BIO* b) {
                            PEM_write_bio_PrivateKey(b, cle.get(), nullptr, nullptr, 0, nullptr, nullptr);
                        }),
                        QSsl::Rsa);
        return r;
    }();
    return resultat;
}

QSslConfiguration CertificatAutoSigne::configurationServeur() const {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificat);
    configuration.setPrivateKey(cle);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

QSslConfiguration CertificatAutoSigne::configurationClient() const {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates({certificat});
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return configuration;
}

} // namespace zelvan::test
