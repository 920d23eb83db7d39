#pragma once

#include <QByteArray>

namespace zelvan {

// The platform's cryptographically secure source (OpenSSL's generator). Thread-safe.
class SecureRandom {
public:
    // `nombre` uniform bytes; throws StateError when the generator cannot deliver them.
    static QByteArray octets(int nombre);
};

} // namespace zelvan
