/*
 * Computes SHA-256 digests through OpenSSL's EVP interface, over one context that is opened at
 * construction, fed in call order and finalised once. After that, feeding it or asking for the
 * result again throws. The file helper sends its blocks down the same path.
 */
#include "core/condensat_sha256.h"

#include "core/zelvan_exception.h"

#include <QFile>
#include <openssl/evp.h>

namespace zelvan {

struct CondensatSha256::Etat {
    EVP_MD_CTX* contexte = nullptr;
    bool termine = false;
    // Also frees the context when the constructor throws: m_etat is already built by then, though
    // ~CondensatSha256 does not run.
    ~Etat() { EVP_MD_CTX_free(contexte); }
};

CondensatSha256::CondensatSha256() : m_etat(std::make_unique<Etat>()) {
    m_etat->contexte = EVP_MD_CTX_new();
    if (!m_etat->contexte || EVP_DigestInit_ex(m_etat->contexte, EVP_sha256(), nullptr) != 1) {
        throw StateError(QStringLiteral("Le calcul d’empreinte SHA-256 est indisponible."));
    }
}

// Defined here because unique_ptr needs the complete Etat to delete it.
CondensatSha256::~CondensatSha256() = default;

void CondensatSha256::ajouter(QByteArrayView octets) {
    if (m_etat->termine) {
        throw StateError(QStringLiteral("L’empreinte SHA-256 est déjà calculée."));
    }
    if (!octets.isEmpty() &&
        EVP_DigestUpdate(m_etat->contexte, octets.data(), static_cast<std::size_t>(octets.size())) != 1) {
        throw StateError(QStringLiteral("Le calcul d’empreinte SHA-256 a échoué."));
    }
}

QByteArray CondensatSha256::resultat() {
    if (m_etat->termine) {
        throw StateError(QStringLiteral("L’empreinte SHA-256 est déjà calculée."));
    }
    // Sized for the largest digest EVP can give (64 bytes); `taille` comes back as 32 and the rest
    // is cut off.
    QByteArray condensat(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int taille = 0;
    if (EVP_DigestFinal_ex(m_etat->contexte, reinterpret_cast<unsigned char*>(condensat.data()), &taille) !=
        1) {
        throw StateError(QStringLiteral("Le calcul d’empreinte SHA-256 a échoué."));
    }
    m_etat->termine = true;
    condensat.truncate(static_cast<qsizetype>(taille));
    return condensat;
}

QString CondensatSha256::resultatHexMajuscules() {
    return QString::fromLatin1(resultat().toHex().toUpper());
}

QString CondensatSha256::fichierHexMajuscules(const QString& chemin) {
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return {};
    }
    CondensatSha256 condensat;
    QByteArray bloc(1024 * 1024, Qt::Uninitialized);
    while (true) {
        const qint64 lus = fichier.read(bloc.data(), bloc.size());
        if (lus < 0) {
            // A read error drops the partial digest, whereas an empty file still yields 64
            // hexadecimal characters.
            return {};
        }
        if (lus == 0) {
            break;
        }
        // Only the `lus` bytes just read: after a short read, the end of the block still holds
        // older data.
        condensat.ajouter(QByteArrayView(bloc.constData(), lus));
    }
    return condensat.resultatHexMajuscules();
}

} // namespace zelvan
