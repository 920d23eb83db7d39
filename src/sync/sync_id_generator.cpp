#include "sync/sync_id_generator.h"

#include "core/secure_random.h"

namespace zelvan {

QString SyncIdGenerator::generate(const QString& kind) {
    QByteArray octets = SecureRandom::octets(16);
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
