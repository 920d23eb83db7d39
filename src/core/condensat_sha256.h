#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>

namespace zelvan {

// A SHA-256 digest fed piece by piece (a download as its chunks arrive, a file read in large
// blocks). It runs on the processor's own SHA instructions where there are some, several
// times faster than a portable implementation on an installer of tens of megabytes.
class CondensatSha256 {
public:
    CondensatSha256();
    ~CondensatSha256();
    CondensatSha256(const CondensatSha256&) = delete;
    CondensatSha256& operator=(const CondensatSha256&) = delete;

    void ajouter(QByteArrayView octets);
    // The 32 bytes of the digest; the object takes no more data afterwards.
    QByteArray resultat();
    // The digest in upper-case hexadecimal, as the update manifests write it.
    QString resultatHexMajuscules();

    // The digest of a whole file read by blocks, in upper-case hexadecimal; empty when the
    // file cannot be read.
    static QString fichierHexMajuscules(const QString& chemin);

private:
    struct Etat;
    std::unique_ptr<Etat> m_etat;
};

} // namespace zelvan
