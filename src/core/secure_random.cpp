/*
 * Turns bytes from OpenSSL's generator into arrays and doubles; the double is built from the
 * virtual byte draw, so a source that scripts its bytes scripts its doubles too.
 */
#include "core/secure_random.h"

#include "core/zelvan_exception.h"

#include <openssl/rand.h>

namespace zelvan {

QByteArray SecureRandom::octets(int nombre) {
    QByteArray resultat(nombre, Qt::Uninitialized);
    if (nombre > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(resultat.data()), nombre) != 1)
        throw StateError(QStringLiteral("Le générateur aléatoire sécurisé est indisponible."));
    return resultat;
}

double SecureRandom::uniforme() {
    const QByteArray brut = tirerOctets(8);
    // The first byte weighs most: 0x80 then seven zero bytes gives 2^63, shifted to 2^52, hence
    // 0.5.
    quint64 bits = 0;
    for (int i = 0; i < 8 && i < brut.size(); ++i)
        bits = (bits << 8) | static_cast<unsigned char>(brut[i]);
    // The top 53 bits fill a double's mantissa exactly: every value is below 1.
    return static_cast<double>(bits >> 11) / 9007199254740992.0;
}

SecureRandom& SecureRandom::systeme() {
    static SecureRandom source;
    return source;
}

} // namespace zelvan
