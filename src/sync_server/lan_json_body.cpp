#include "sync_server/lan_json_body.h"

#include "sync/lan_http_failure.h"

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

// Builds the document from the parser's events and stops at a key met twice in one object.
// An object's members are gathered apart and moved into it once it closes: the object's own
// storage holds its keys as constants, so growing it copies every member already there with its
// whole subtree, and a body of fifty events would be copied several times over while read.
class Constructeur {
public:
    using number_integer_t = ordered_json::number_integer_t;
    using number_unsigned_t = ordered_json::number_unsigned_t;
    using number_float_t = ordered_json::number_float_t;
    using string_t = ordered_json::string_t;
    using binary_t = ordered_json::binary_t;

    ordered_json racine;

    bool null() { return valeur(nullptr); }
    bool boolean(bool v) { return valeur(v); }
    bool number_integer(number_integer_t v) { return valeur(v); }
    bool number_unsigned(number_unsigned_t v) { return valeur(v); }
    bool number_float(number_float_t v, const string_t&) { return valeur(v); }
    bool string(string_t& v) { return valeur(std::move(v)); }
    bool binary(binary_t&) { return false; }
    bool start_object(std::size_t) { return ouvrir(ordered_json::object()); }
    bool key(string_t& cle) {
        for (const auto& [nom, _] : m_pile.back().membres) {
            if (nom == cle)
                return false;
        }
        m_cle = std::move(cle);
        return true;
    }
    bool end_object() {
        Cadre& cadre = m_pile.back();
        auto& objet = *cadre.valeur->get_ptr<ordered_json::object_t*>();
        objet.reserve(cadre.membres.size());
        for (auto& [nom, membre] : cadre.membres)
            objet.emplace_back(std::move(nom), std::move(membre));
        m_pile.pop_back();
        return true;
    }
    bool start_array(std::size_t) { return ouvrir(ordered_json::array()); }
    bool end_array() {
        m_pile.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    // An open object or array; an object's members wait in `membres` until it closes.
    struct Cadre {
        ordered_json* valeur;
        std::vector<std::pair<std::string, ordered_json>> membres;
    };

    template <typename V> bool valeur(V&& v) {
        placer(ordered_json(std::forward<V>(v)));
        return true;
    }

    bool ouvrir(ordered_json&& v) {
        ordered_json* nouveau = placer(std::move(v));
        m_pile.push_back(Cadre{nouveau, {}});
        return true;
    }

    // Where a new value goes: the root, the end of the open array, or the open object's
    // members under the last key. Nothing is added to a parent while one of its children is
    // open, so the address given stays valid until that child closes.
    ordered_json* placer(ordered_json&& v) {
        if (m_pile.empty()) {
            racine = std::move(v);
            return &racine;
        }
        Cadre& parent = m_pile.back();
        if (parent.valeur->is_array()) {
            parent.valeur->push_back(std::move(v));
            return &parent.valeur->back();
        }
        parent.membres.emplace_back(std::move(m_cle), std::move(v));
        return &parent.membres.back().second;
    }

    std::vector<Cadre> m_pile;
    std::string m_cle;
};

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

ordered_json LanJsonBody::parse(const QString& path, const QByteArray& body) {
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
    prescan(body);
    Constructeur constructeur;
    const bool lu = ordered_json::sax_parse(body.constData(), body.constData() + body.size(), &constructeur,
                                            ordered_json::input_format_t::json, true);
    if (!lu || !constructeur.racine.is_object())
        refuser();
    return std::move(constructeur.racine);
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
