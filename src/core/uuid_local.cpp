#include "core/uuid_local.h"

#include <QUuid>
#include <array>
#include <openssl/rand.h>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <sys/random.h>
#endif

namespace zelvan {

namespace {

// Sixteen bytes of the system's generator: one call, where the library's generator spends
// tens of microseconds in its locks and parameter look-ups for each identifier, and a sale or
// a payment makes several.
bool octetsAleatoires(std::array<unsigned char, 16>& bytes) {
#ifdef Q_OS_LINUX
    std::size_t lus = 0;
    while (lus < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + lus, bytes.size() - lus, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        lus += static_cast<std::size_t>(n);
    }
    if (lus == bytes.size()) {
        return true;
    }
#endif
    return RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1;
}

} // namespace

QString genererUuidLocal() {
    std::array<unsigned char, 16> bytes{};
    if (!octetsAleatoires(bytes)) {
        // The system generator behind QUuid is also cryptographically secure and
        // also gives a random version-4 identifier.
        return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // variant 10xx: 8, 9, a or b
    static constexpr char hex[] = "0123456789abcdef";
    QString out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out += QLatin1Char('-');
        }
        out += QLatin1Char(hex[bytes[i] >> 4]);
        out += QLatin1Char(hex[bytes[i] & 0x0F]);
    }
    return out;
}

} // namespace zelvan
