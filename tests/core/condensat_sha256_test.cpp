/*
 * Checks a SHA-256 computed piece by piece against fixed digests and against QCryptographicHash.
 * Data enters through ajouter in chunks of any size and the digest is taken once, after which the
 * object refuses further use. The file variant is held to the same reference for a whole file.
 */
#include "core/condensat_sha256.h"
#include "core/zelvan_exception.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

QString hexPortable(const QByteArray& octets) {
    return QString::fromLatin1(
        QCryptographicHash::hash(octets, QCryptographicHash::Sha256).toHex().toUpper());
}

// Bytes that are not all alike, so that a chunk lost, doubled or reordered changes the digest.
QByteArray motif(qsizetype taille) {
    QByteArray octets(taille, Qt::Uninitialized);
    for (qsizetype i = 0; i < taille; ++i) {
        // The product alone repeats every 256 bytes; the i / 251 term breaks that. Byte 0 is 0 and
        // byte 256 is 1, so swapping two blocks of 256 shows.
        octets[i] = static_cast<char>((i * 131 + i / 251) % 256);
    }
    return octets;
}

} // namespace

TEST(CondensatSha256, GivesTheStandardDigestWhateverTheChunksItIsFedIn) {
    const struct {
        const char* nom;
        QByteArray donnees;
        qsizetype morceau;
        QString attendu;
    } cas[] = {
        {"nothing", QByteArray(), 1,
         QStringLiteral("E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855")},
        {"abc in one piece", QByteArrayLiteral("abc"), 3,
         QStringLiteral("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD")},
        {"abc byte by byte", QByteArrayLiteral("abc"), 1,
         QStringLiteral("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD")},
        {"3 MiB and a bit in chunks that do not divide it", motif(3 * 1024 * 1024 + 7), 256 * 1024 + 3, {}},
        {"a block boundary less one", motif(63), 5, {}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        CondensatSha256 condensat;
        // The last piece is cut to what remains: 63 bytes by 5 make twelve pieces of 5 and one of
        // 3. Empty data never enters the loop, so its digest is taken without a single ajouter.
        for (qsizetype debut = 0; debut < c.donnees.size(); debut += c.morceau) {
            condensat.ajouter(
                QByteArrayView(c.donnees).sliced(debut, std::min(c.morceau, c.donnees.size() - debut)));
        }
        // A case without a written digest is compared with the one QCryptographicHash gives for
        // the same bytes in one go.
        const QString attendu = c.attendu.isEmpty() ? hexPortable(c.donnees) : c.attendu;
        EXPECT_EQ(condensat.resultatHexMajuscules(), attendu);
    }
}

TEST(CondensatSha256, ADigestIsTakenOnceAndTakesNoMoreData) {
    CondensatSha256 condensat;
    condensat.ajouter(QByteArrayLiteral("abc"));
    EXPECT_EQ(condensat.resultat().size(), 32);
    EXPECT_THROW(condensat.resultat(), StateError);
    EXPECT_THROW(condensat.ajouter(QByteArrayLiteral("d")), StateError);
}

TEST(CondensatSha256, AFileIsDigestedWholeAndAMissingOneGivesNothing) {
    QTemporaryDir dossier;
    const QString chemin = dossier.filePath(QStringLiteral("paquet.exe"));
    // Larger than one read block, with a remainder.
    const QByteArray contenu = motif(2 * 1024 * 1024 + 12345);
    {
        // The enclosing block closes the file before it is digested, so that no byte is still in
        // QFile's buffer.
        QFile fichier(chemin);
        ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
        ASSERT_EQ(fichier.write(contenu), contenu.size());
    }
    EXPECT_EQ(CondensatSha256::fichierHexMajuscules(chemin), hexPortable(contenu));
    // An empty string can't be mistaken for a digest, since even the SHA-256 of no bytes has 64
    // hexadecimal characters.
    EXPECT_TRUE(
        CondensatSha256::fichierHexMajuscules(dossier.filePath(QStringLiteral("absent.exe"))).isEmpty());
}
