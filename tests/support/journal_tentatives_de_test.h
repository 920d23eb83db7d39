#pragma once

#include "core/journal_tentatives.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <gtest/gtest.h>

namespace zelvan::test {

// Writes slot `emplacement` of the attempt journal `fichier` as an earlier run of the program
// left it (this process never wrote it, so it is not an attempt in flight here): the journal's
// header over `texte` (cut in the middle when `coupee`, as a disk that kept the header only),
// or `brut` as it is.
inline void ecrireEmplacementTentative(const QString& fichier, int emplacement, QByteArray octets) {
    octets.append(JournalTentatives::tailleEmplacement - octets.size(), '\0');
    QFile f(fichier);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    if (f.size() < JournalTentatives::emplacements * JournalTentatives::tailleEmplacement)
        f.resize(JournalTentatives::emplacements * JournalTentatives::tailleEmplacement);
    f.seek(emplacement * JournalTentatives::tailleEmplacement);
    f.write(octets);
}

inline void laisserEntreeTentative(const QString& fichier, int emplacement, const QByteArray& texte,
                                   bool coupee = false) {
    QByteArray octets("ZVT1");
    const quint32 longueur = static_cast<quint32>(texte.size());
    for (int i = 0; i < 4; ++i)
        octets.append(static_cast<char>((longueur >> (8 * i)) & 0xff));
    octets += QCryptographicHash::hash(texte, QCryptographicHash::Sha1).left(8);
    octets += coupee ? texte.left(texte.size() / 2) : texte;
    ecrireEmplacementTentative(fichier, emplacement, octets);
}

} // namespace zelvan::test
