#include "lan/lan_certificate_factory.h"
#include "lan_security_fixture.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpServer>
#include <memory>
#include <nlohmann/json.hpp>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

using namespace zelvan;
using namespace zelvan::test;

namespace {

struct X509Libre {
    void operator()(X509* x) const { X509_free(x); }
};
struct ReqLibre {
    void operator()(X509_REQ* x) const { X509_REQ_free(x); }
};
struct PkeyLibre {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

std::unique_ptr<X509, X509Libre> lireCertificat(const QByteArray& pem) {
    BIO* bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    std::unique_ptr<X509, X509Libre> x(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    return x;
}

std::unique_ptr<EVP_PKEY, PkeyLibre> lireCle(const QByteArray& pem) {
    BIO* bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    std::unique_ptr<EVP_PKEY, PkeyLibre> k(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    return k;
}

QString texteNom(X509_NAME* nom) {
    char tampon[512];
    X509_NAME_oneline(nom, tampon, sizeof tampon);
    return QString::fromUtf8(tampon);
}

qint64 secondes(const ASN1_TIME* t) {
    struct tm tm {};
    ASN1_TIME_to_tm(t, &tm);
    return static_cast<qint64>(timegm(&tm));
}

// Every text value of every row of the server database, for the checks that no secret is kept.
QString toutLeTexte(DatabaseConnection& db) {
    QString tout;
    for (const auto& table : db.rawQuery("SELECT name FROM sqlite_master WHERE type = 'table'"))
        for (const auto& ligne : db.rawQuery("SELECT * FROM " + table.value("name").toString()))
            for (const auto& valeur : ligne)
                tout += valeur.toString() + '\n';
    return tout;
}

} // namespace

using LanIdentity = LanSecurityFixture;

TEST_F(LanIdentity, CertificateReadBackWithOpenSsl) {
    const LanServerIdentity id = service.initializeIdentity(entreprise, "ZelVan Boutique Soleil",
                                                            {"localhost", "127.0.0.1", "192.168.1.20"});
    EXPECT_EQ(id.serverId.size(), 32);
    EXPECT_EQ(id.serverName, "ZelVan Boutique Soleil");
    EXPECT_EQ(id.entrepriseId, entreprise);
    EXPECT_TRUE(id.active);
    EXPECT_EQ(id.privateKeyReference, "zelvan.lan.server-key." + id.serverId);
    EXPECT_EQ(id.createdAtUtc.toMSecsSinceEpoch() * 1000, horloge.maintenantMicros());
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{64}$").match(id.certificateFingerprint).hasMatch());

    const auto certificat = lireCertificat(id.certificatePem.toUtf8());
    ASSERT_TRUE(certificat);
    EXPECT_EQ(X509_get_version(certificat.get()), X509_VERSION_3);
    EXPECT_EQ(texteNom(X509_get_subject_name(certificat.get())), "/CN=ZelVan Boutique Soleil/O=ZelVan/C=BJ");
    EXPECT_EQ(X509_NAME_cmp(X509_get_subject_name(certificat.get()), X509_get_issuer_name(certificat.get())),
              0);
    EXPECT_EQ(X509_get_ext_count(certificat.get()), 0);
    const qint64 debut = secondes(X509_get0_notBefore(certificat.get()));
    EXPECT_EQ(debut, horloge.maintenantMicros() / 1'000'000);
    EXPECT_EQ(secondes(X509_get0_notAfter(certificat.get())) - debut, 825LL * 24 * 3600);
    EXPECT_EQ(X509_get_signature_nid(certificat.get()), NID_sha256WithRSAEncryption);
    const uint64_t serie = [&] {
        uint64_t v = 0;
        ASN1_INTEGER_get_uint64(&v, X509_get0_serialNumber(certificat.get()));
        return v;
    }();
    EXPECT_LT(serie, 2147483647u);

    // Self-signed by the stored key, which is a PKCS#8 RSA-2048 key of exponent 65537.
    const auto pem = stockage.lire(id.privateKeyReference);
    ASSERT_TRUE(pem);
    EXPECT_TRUE(pem->startsWith("-----BEGIN PRIVATE KEY-----"));
    const auto cle = lireCle(*pem);
    ASSERT_TRUE(cle);
    EXPECT_EQ(EVP_PKEY_get_base_id(cle.get()), EVP_PKEY_RSA);
    EXPECT_EQ(EVP_PKEY_get_bits(cle.get()), 2048);
    BIGNUM* e = nullptr;
    ASSERT_EQ(EVP_PKEY_get_bn_param(cle.get(), OSSL_PKEY_PARAM_RSA_E, &e), 1);
    EXPECT_EQ(BN_get_word(e), 65537u);
    BN_free(e);
    EXPECT_EQ(X509_check_private_key(certificat.get(), cle.get()), 1);
    EXPECT_EQ(X509_verify(certificat.get(), cle.get()), 1);

    // The fingerprint is the SHA-256 of the DER bytes, as both the row and the identity say.
    unsigned char* der = nullptr;
    const int taille = i2d_X509(certificat.get(), &der);
    const QByteArray octets(reinterpret_cast<const char*>(der), taille);
    OPENSSL_free(der);
    const QString attendu = QCryptographicHash::hash(octets, QCryptographicHash::Sha256).toHex().toUpper();
    EXPECT_EQ(id.certificateFingerprint, attendu);
    EXPECT_EQ(db().scalar("SELECT certificateFingerprint FROM lan_server_identity")->toString(), attendu);

    // No key material in any table.
    EXPECT_FALSE(toutLeTexte(db()).contains("PRIVATE KEY"));
    EXPECT_FALSE(toutLeTexte(db()).contains(QString::fromLatin1(pem->mid(28, 40))));
}

TEST_F(LanIdentity, RequestNamesEachHostOnceInItsFirstOrder) {
    const auto materiel =
        LanCertificateFactory::create("ZelVan Test", {"localhost", "127.0.0.1", "127.0.0.1", "192.168.1.20"},
                                      QDateTime::currentDateTimeUtc(), 42);
    BIO* bio = BIO_new_mem_buf(materiel.requestPem.constData(), static_cast<int>(materiel.requestPem.size()));
    std::unique_ptr<X509_REQ, ReqLibre> demande(PEM_read_bio_X509_REQ(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    ASSERT_TRUE(demande);
    EXPECT_EQ(texteNom(X509_REQ_get_subject_name(demande.get())), "/CN=ZelVan Test/O=ZelVan/C=BJ");
    std::unique_ptr<EVP_PKEY, PkeyLibre> publique(X509_REQ_get_pubkey(demande.get()));
    EXPECT_EQ(X509_REQ_verify(demande.get(), publique.get()), 1);

    STACK_OF(X509_EXTENSION)* extensions = X509_REQ_get_extensions(demande.get());
    ASSERT_NE(extensions, nullptr);
    auto* noms =
        static_cast<GENERAL_NAMES*>(X509V3_get_d2i(extensions, NID_subject_alt_name, nullptr, nullptr));
    ASSERT_NE(noms, nullptr);
    QStringList lus;
    for (int i = 0; i < sk_GENERAL_NAME_num(noms); ++i) {
        const GENERAL_NAME* nom = sk_GENERAL_NAME_value(noms, i);
        ASSERT_EQ(nom->type, GEN_DNS);
        lus << QString::fromLatin1(reinterpret_cast<const char*>(ASN1_STRING_get0_data(nom->d.dNSName)),
                                   ASN1_STRING_length(nom->d.dNSName));
    }
    GENERAL_NAMES_free(noms);
    sk_X509_EXTENSION_pop_free(extensions, X509_EXTENSION_free);
    EXPECT_EQ(lus, QStringList({"localhost", "127.0.0.1", "192.168.1.20"}));

    const auto certificat = lireCertificat(materiel.certificatePem);
    ASSERT_TRUE(certificat);
    EXPECT_EQ(ASN1_INTEGER_get(X509_get0_serialNumber(certificat.get())), 42);
    EXPECT_EQ(LanCertificateFactory::fingerprintOfPem(materiel.certificatePem), materiel.fingerprint);
}

TEST_F(LanIdentity, StoredIdentityIsKeptAndGuarded) {
    const LanServerIdentity premiere = identite();
    const LanServerIdentity seconde = service.initializeIdentity(entreprise, "Autre nom", {"10.0.0.9"});
    EXPECT_EQ(seconde.serverId, premiere.serverId);
    EXPECT_EQ(seconde.certificateFingerprint, premiere.certificateFingerprint);
    EXPECT_EQ(seconde.serverName, "ZelVan Boutique Soleil");

    EXPECT_EQ(echec([&] { service.initializeIdentity(8, "ZelVan Autre", {"localhost"}); }),
              "L’identité serveur appartient à une autre entreprise.");
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM lan_server_identity")->toInt(), 1);
    EXPECT_EQ(service.loadIdentity()->entrepriseId, entreprise);
    EXPECT_EQ(stockage.cles("zelvan.lan.server-key."), QStringList{premiere.privateKeyReference});

    stockage.effacer(premiere.privateKeyReference);
    EXPECT_EQ(echec([&] { service.createSecurityContext(); }), "Clé privée serveur indisponible.");
    EXPECT_EQ(echec([&] { identite(); }), "La clé privée de l’identité serveur est indisponible.");
}

TEST_F(LanIdentity, InactiveOrMissingIdentityGivesNoTlsContext) {
    EXPECT_FALSE(service.loadIdentity());
    EXPECT_EQ(echec([&] { service.createSecurityContext(); }), "Identité serveur HTTPS inactive.");
    identite();
    db().execute("UPDATE lan_server_identity SET active = 0");
    EXPECT_FALSE(service.loadIdentity()->active);
    EXPECT_EQ(echec([&] { service.createSecurityContext(); }), "Identité serveur HTTPS inactive.");
}

TEST_F(LanIdentity, FailedRowLeavesNoKeyBehind) {
    db().execute(
        "CREATE TRIGGER refus BEFORE INSERT ON lan_server_identity BEGIN SELECT RAISE(ABORT, 'plein'); END");
    EXPECT_ANY_THROW(identite());
    EXPECT_TRUE(stockage.cles("").isEmpty());
}

TEST_F(LanIdentity, UnavailableStorageStopsTheIdentity) {
    stockage.rendreIndisponible(true);
    EXPECT_THROW(identite(), SecretStoreIndisponible);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM lan_server_identity")->toInt(), 0);
}

TEST_F(LanIdentity, PublicPartHoldsSixMembersAndNoSecret) {
    const auto json = identite().toPublicJson();
    std::vector<std::string> cles;
    for (const auto& [cle, valeur] : json.items())
        cles.push_back(cle);
    EXPECT_EQ(cles, (std::vector<std::string>{"serverId", "serverName", "entrepriseId",
                                              "certificateFingerprint", "createdAtUtc", "active"}));
    EXPECT_EQ(json["createdAtUtc"], "2026-12-17T09:00:00.000Z");
    EXPECT_TRUE(json["active"].is_boolean());
    EXPECT_TRUE(json["entrepriseId"].is_number_integer());
    const std::string texte = json.dump();
    EXPECT_EQ(texte.find("CERTIFICATE"), std::string::npos);
    EXPECT_EQ(texte.find("server-key"), std::string::npos);
}

// The context serves a real handshake on 127.0.0.1, and the client sees the pinned certificate.
TEST_F(LanIdentity, SecurityContextServesTheIdentityOverTls) {
    const LanServerIdentity id = identite();
    const QSslConfiguration configuration = service.createSecurityContext();
    EXPECT_TRUE(configuration.caCertificates().isEmpty());
    EXPECT_NE(configuration.peerVerifyMode(), QSslSocket::VerifyNone);

    // The listener hands each connection to a TLS socket with the service's context.
    class Serveur : public QTcpServer {
    public:
        QSslConfiguration conf;
        std::unique_ptr<QSslSocket> socket;
        void incomingConnection(qintptr descripteur) override {
            socket = std::make_unique<QSslSocket>();
            socket->setSocketDescriptor(descripteur);
            socket->setSslConfiguration(conf);
            socket->startServerEncryption();
        }
    } tls;
    tls.conf = configuration;
    ASSERT_TRUE(tls.listen(QHostAddress::LocalHost, 0));

    QSslSocket client;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setCaCertificates({});
    client.setSslConfiguration(conf);
    QString vu;
    QObject::connect(&client, &QSslSocket::sslErrors, [&](const QList<QSslError>& erreurs) {
        vu = QString::fromLatin1(client.peerCertificate().digest(QCryptographicHash::Sha256).toHex())
                 .toUpper();
        if (vu == id.certificateFingerprint)
            client.ignoreSslErrors(erreurs);
    });
    QSignalSpy chiffre(&client, &QSslSocket::encrypted);
    client.connectToHostEncrypted("127.0.0.1", tls.serverPort());
    ASSERT_TRUE(chiffre.wait(10000));
    EXPECT_EQ(vu, id.certificateFingerprint);
}
