#include "sync/sync_id_generator.h"

#include "core/secure_random.h"

#include <algorithm>

namespace zelvan {

namespace {

// The generator's random bytes drawn for several identifiers at once: each call to the secure
// generator costs more than the identifier itself, and a validation or a sync bootstrap
// makes thousands. Each thread draws its own, so no two threads hand out the same bytes.
constexpr int identifiantsParTirage = 32;

QByteArray octetsIdentifiant() {
    thread_local QByteArray reserve;
    thread_local qsizetype position = 0;
    if (position + 16 > reserve.size()) {
        reserve = SecureRandom::octets(16 * identifiantsParTirage);
        position = 0;
    }
    QByteArray octets = reserve.mid(position, 16);
    // Handed out once: the bytes given are wiped from the store.
    std::fill_n(reserve.data() + position, 16, '\0');
    position += 16;
    return octets;
}

} // namespace

QString SyncIdGenerator::generate(const QString& kind) {
    QByteArray octets = octetsIdentifiant();
    octets[6] = static_cast<char>((static_cast<unsigned char>(octets[6]) & 0x0F) | 0x40); // version 4
    octets[8] = static_cast<char>((static_cast<unsigned char>(octets[8]) & 0x3F) | 0x80); // RFC 4122 variant
    static constexpr char hex[] = "0123456789abcdef";
    QString texte;
    texte.reserve(kind.size() + 37);
    texte += kind;
    texte += QLatin1Char('-');
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            texte += QLatin1Char('-');
        }
        const auto octet = static_cast<unsigned char>(octets[i]);
        texte += QLatin1Char(hex[octet >> 4]);
        texte += QLatin1Char(hex[octet & 0x0F]);
    }
    return texte;
}

} // namespace zelvan
