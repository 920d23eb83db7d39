#pragma once

#include <QByteArray>

namespace zelvan {

// The platform's cryptographically secure source (OpenSSL's generator). Thread-safe.
// Services that draw from it (the outbox's retry jitter, later the scheduler) take it by
// reference, so that tests can script what it gives.
class SecureRandom {
public:
    virtual ~SecureRandom() = default;

    // `nombre` uniform bytes from the system's generator; throws StateError when it cannot
    // deliver them.
    static QByteArray octets(int nombre);

    // The same through this source.
    virtual QByteArray tirerOctets(int nombre) { return octets(nombre); }
    // A uniform double in [0, 1): 53 random bits over 2^53.
    virtual double uniforme();

    // The one source backed by the system's generator.
    static SecureRandom& systeme();
};

} // namespace zelvan
