/*
 * Wraps OpenSSL's `RAND_bytes` to return random bytes as a `QByteArray`.
 */
#include "security/secure_random.h"

#include "core/zelvan_exception.h"

#include <openssl/rand.h>

namespace zelvan {

QByteArray SecureRandom::octets(int nombre) {
    QByteArray resultat(nombre, Qt::Uninitialized);
    // The buffer starts uninitialised, so anything but 1 must throw rather than return its
    // content. A count of zero skips the call and gives an empty array.
    if (nombre > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(resultat.data()), nombre) != 1)
        throw StateError(QStringLiteral("Le générateur aléatoire sécurisé est indisponible."));
    return resultat;
}

} // namespace zelvan
