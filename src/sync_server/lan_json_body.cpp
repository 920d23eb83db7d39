#include "sync_server/lan_json_body.h"

#include "sync/lan_http_failure.h"
#include "sync/sync_wire.h"

#include <array>
#include <vector>

namespace zelvan {

namespace {

using nlohmann::ordered_json;

[[noreturn]] void refuser() {
    throw LanHttpFailure::invalidPayload();
}

bool blanc(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool caractereDeJeton(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
           c == '+' || c == '.';
}

// Inside a text: a character that neither ends it, escapes, nor begins a multi-byte one.
bool texteOrdinaire(char c) {
    return c != '"' && c != '\\' && static_cast<unsigned char>(c) < 0x80;
}

// "-0", "-0.0", "-0e5": a zero written with a sign, which no writer of this system produces.
bool zeroNegatif(const char* debut, const char* fin) {
    if (debut == fin || *debut != '-')
        return false;
    bool chiffre = false;
    for (const char* p = debut + 1; p != fin; ++p) {
        if (*p == 'e' || *p == 'E')
            break;
        if (*p >= '1' && *p <= '9')
            return false;
        if (*p == '0')
            chiffre = true;
    }
    return chiffre;
}

} // namespace

qsizetype LanJsonBody::limitFor(const QString& path) {
    if (path == QLatin1String("/sync/push") || path == QLatin1String("/sync/bootstrap"))
        return 2097152;
    return 16384;
}

void LanJsonBody::prescan(const QByteArray& body) {
    // The same test as decoding the whole body, without making the text.
    if (!body.isValidUtf8())
        refuser();
    struct Niveau {
        bool objet = false;
        int entrees = 0;
        bool attendCle = false;
    };
    // One level per open bracket, at most maxDepth: the memory does not grow with the body.
    std::array<Niveau, maxDepth + 1> pile{};
    int profondeur = 0;
    bool dansTexte = false;
    bool echappement = false;
    int hexRestants = 0;
    bool estCle = false;
    qsizetype longueur = 0;
    bool dansJeton = false;

    // A value begins at the current level: an array counts its elements.
    const auto debutValeur = [&]() {
        if (profondeur == 0)
            return;
        Niveau& niveau = pile[profondeur - 1];
        if (!niveau.objet && ++niveau.entrees > maxArray)
            refuser();
    };

    const char* const debut = body.constData();
    const char* const fin = debut + body.size();
    for (const char* p = debut; p != fin; ++p) {
        const char c = *p;
        if (dansTexte) {
            // A run of plain ASCII characters, most of a text, counts as its length at once.
            if (hexRestants == 0 && !echappement) {
                const char* q = p;
                while (q != fin && texteOrdinaire(*q))
                    ++q;
                if (q != p) {
                    longueur += q - p;
                    if (longueur > (estCle ? maxKeyLength : maxString))
                        refuser();
                    p = q - 1;
                    continue;
                }
            }
            if (hexRestants > 0) {
                --hexRestants;
                continue;
            }
            if (echappement) {
                echappement = false;
                if (c == 'u')
                    hexRestants = 4;
                continue;
            }
            if (c == '"') {
                dansTexte = false;
                continue;
            }
            const auto octet = static_cast<unsigned char>(c);
            if ((octet & 0xC0) == 0x80)
                continue;
            // Characters as the program counts them (UTF-16 units): four bytes make two.
            longueur += octet >= 0xF0 ? 2 : 1;
            if (c == '\\')
                echappement = true;
            if (longueur > (estCle ? maxKeyLength : maxString))
                refuser();
            continue;
        }
        if (caractereDeJeton(c)) {
            if (!dansJeton) {
                dansJeton = true;
                debutValeur();
                const char* finJeton = p;
                while (finJeton != fin && caractereDeJeton(*finJeton))
                    ++finJeton;
                if (zeroNegatif(p, finJeton))
                    refuser();
                // The rest of the token has nothing more to count.
                p = finJeton - 1;
            }
            continue;
        }
        dansJeton = false;
        switch (c) {
        case '"':
            dansTexte = true;
            longueur = 0;
            estCle = false;
            if (profondeur > 0 && pile[profondeur - 1].objet && pile[profondeur - 1].attendCle) {
                Niveau& niveau = pile[profondeur - 1];
                niveau.attendCle = false;
                estCle = true;
                if (++niveau.entrees > maxEntries)
                    refuser();
            } else {
                debutValeur();
            }
            break;
        case '{':
        case '[':
            debutValeur();
            if (profondeur == maxDepth)
                refuser();
            pile[profondeur] = Niveau{c == '{', 0, c == '{'};
            ++profondeur;
            break;
        case '}':
        case ']':
            if (profondeur == 0)
                refuser();
            --profondeur;
            break;
        case ',':
            if (profondeur > 0 && pile[profondeur - 1].objet)
                pile[profondeur - 1].attendCle = true;
            break;
        default:
            break;
        }
    }
}

std::optional<ordered_json> LanJsonBody::parsePlain(const QString& path, const QByteArray& body) {
    if (body.size() > limitFor(path))
        throw LanHttpFailure(SyncWireError::PayloadTooLarge);
    bool vide = true;
    for (const char c : body) {
        if (!blanc(c)) {
            vide = false;
            break;
        }
    }
    if (vide)
        return ordered_json::object();
    sync_json::BornesLecture bornes;
    bornes.profondeur = maxDepth;
    bornes.membres = maxEntries;
    bornes.elements = maxArray;
    bornes.cle = maxKeyLength;
    bornes.texte = maxString;
    bornes.zeroNegatifDecline = true;
    return sync_json::lireDocumentSimple(body.constData(), body.constData() + body.size(), bornes,
                                         sync_json::ClesRepetees::refusees);
}

ordered_json LanJsonBody::parse(const QString& path, const QByteArray& body) {
    // Anything the one pass declines (an escape, a bound passed) is pre-scanned and read by the
    // general reader, which decides.
    if (std::optional<ordered_json> simple = parsePlain(path, body))
        return std::move(*simple);
    prescan(body);
    ordered_json document = sync_json::lireDocument(body.constData(), body.constData() + body.size(),
                                                    sync_json::ClesRepetees::refusees);
    if (!document.is_object())
        refuser();
    return document;
}

ordered_json LanJsonBody::takeFrom(QFuture<ordered_json>& parsed) {
    // `takeResult` would reset the future's state under a promise that may still be alive,
    // which then finishes it a second time: the stored document is moved out in place instead.
    parsed.waitForFinished();
    if (parsed.resultCount() < 1)
        return parsed.result();
    return std::move(const_cast<ordered_json&>(*parsed.constBegin()));
}

} // namespace zelvan
