#include "sync/sync_json_variant.h"

#include <QString>
#include <QVariantList>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace zelvan::sync_json {

namespace {

using nlohmann::ordered_json;

// The general reader: the text through the JSON library's own parser, straight into the values,
// without building the JSON tree first.
class LecteurVariant {
public:
    using number_integer_t = ordered_json::number_integer_t;
    using number_unsigned_t = ordered_json::number_unsigned_t;
    using number_float_t = ordered_json::number_float_t;
    using string_t = ordered_json::string_t;
    using binary_t = ordered_json::binary_t;

    QVariant racine;

    bool null() { return placer(QVariant()); }
    bool boolean(bool v) { return placer(v); }
    bool number_integer(number_integer_t v) { return placer(static_cast<qint64>(v)); }
    bool number_unsigned(number_unsigned_t v) {
        if (v <= static_cast<number_unsigned_t>(std::numeric_limits<qint64>::max()))
            return placer(static_cast<qint64>(v));
        return placer(static_cast<double>(v));
    }
    bool number_float(number_float_t v, const string_t&) { return placer(v); }
    bool string(string_t& v) { return placer(QString::fromStdString(v)); }
    bool binary(binary_t&) { return false; }
    bool start_object(std::size_t) {
        m_pile.push_back(Cadre{true, {}, {}, {}});
        return true;
    }
    bool key(string_t& cle) {
        m_pile.back().cle = QString::fromStdString(cle);
        return true;
    }
    bool end_object() { return fermer(); }
    bool start_array(std::size_t) {
        m_pile.push_back(Cadre{false, {}, {}, {}});
        return true;
    }
    bool end_array() { return fermer(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    struct Cadre {
        bool objet;
        QVariantMap map;
        QVariantList liste;
        QString cle;
    };

    bool placer(QVariant v) {
        if (m_pile.empty()) {
            racine = std::move(v);
        } else if (m_pile.back().objet) {
            m_pile.back().map.insert(m_pile.back().cle, std::move(v));
        } else {
            m_pile.back().liste.append(std::move(v));
        }
        return true;
    }

    bool fermer() {
        Cadre cadre = std::move(m_pile.back());
        m_pile.pop_back();
        return cadre.objet ? placer(std::move(cadre.map)) : placer(std::move(cadre.liste));
    }

    std::vector<Cadre> m_pile;
};

// The payloads as the server writes them (compact JSON, texts without escapes) read straight
// into the same values as `LecteurVariant` gives, with JSON's own grammar. Anything else it
// declines (an escape, a control character, bytes that are not UTF-8, a number past 64 bits, a
// deeper nesting) and the general reader then reads the text, or refuses it.
class LectureDirecte {
public:
    LectureDirecte(const char* debut, const char* fin) : m_p(debut), m_fin(fin) {}

    bool lire(QVariant& racine) {
        blancs();
        if (m_p == m_fin || *m_p != '{' || !valeur(racine, 0))
            return false;
        blancs();
        return m_p == m_fin;
    }

private:
    static constexpr int kProfondeur = 64;

    void blancs() {
        while (m_p != m_fin && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }

    bool mot(const char* attendu, std::size_t n) {
        if (static_cast<std::size_t>(m_fin - m_p) < n || std::memcmp(m_p, attendu, n) != 0)
            return false;
        m_p += n;
        return true;
    }

    bool valeur(QVariant& sortie, int profondeur) {
        if (m_p == m_fin)
            return false;
        switch (*m_p) {
        case '{':
            return objet(sortie, profondeur + 1);
        case '[':
            return tableau(sortie, profondeur + 1);
        case '"': {
            QString t;
            if (!texte(t))
                return false;
            sortie = std::move(t);
            return true;
        }
        case 't':
            sortie = true;
            return mot("true", 4);
        case 'f':
            sortie = false;
            return mot("false", 5);
        case 'n':
            sortie = QVariant();
            return mot("null", 4);
        default:
            return nombre(sortie);
        }
    }

    bool texte(QString& sortie) {
        ++m_p; // the opening quote
        const char* debut = m_p;
        unsigned char octets = 0; // every byte of the text or-ed: past 0x7f, it is not ASCII
        for (; m_p != m_fin; ++m_p) {
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"')
                break;
            if (c == '\\' || c < 0x20)
                return false;
            octets |= c;
        }
        if (m_p == m_fin)
            return false;
        const bool ascii = octets < 0x80;
        const auto n = static_cast<qsizetype>(m_p - debut);
        if (!ascii && !QByteArrayView(debut, n).isValidUtf8())
            return false;
        sortie = ascii ? QString::fromLatin1(debut, n) : QString::fromUtf8(debut, n);
        ++m_p;
        return true;
    }

    bool chiffres() {
        const char* debut = m_p;
        while (m_p != m_fin && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        return m_p != debut;
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    bool nombre(QVariant& sortie) {
        const char* debut = m_p;
        const bool negatif = *m_p == '-';
        if (negatif)
            ++m_p;
        if (m_p == m_fin || *m_p < '0' || *m_p > '9')
            return false;
        if (*m_p == '0')
            ++m_p;
        else
            chiffres();
        bool entier = true;
        if (m_p != m_fin && *m_p == '.') {
            ++m_p;
            entier = false;
            if (!chiffres())
                return false;
        }
        if (m_p != m_fin && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            entier = false;
            if (m_p != m_fin && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (!chiffres())
                return false;
        }
        if (!entier) {
            double d = 0;
            const auto [fin, erreur] = std::from_chars(debut, m_p, d);
            if (erreur != std::errc() || fin != m_p)
                return false;
            sortie = d;
            return true;
        }
        if (negatif) {
            qint64 n = 0;
            const auto [fin, erreur] = std::from_chars(debut, m_p, n);
            if (erreur != std::errc() || fin != m_p)
                return false;
            sortie = n;
            return true;
        }
        std::uint64_t n = 0;
        const auto [fin, erreur] = std::from_chars(debut, m_p, n);
        if (erreur != std::errc() || fin != m_p)
            return false;
        if (n <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            sortie = static_cast<qint64>(n);
        else
            sortie = static_cast<double>(n);
        return true;
    }

    bool objet(QVariant& sortie, int profondeur) {
        if (profondeur > kProfondeur)
            return false;
        ++m_p;
        QVariantMap map;
        blancs();
        if (m_p != m_fin && *m_p == '}') {
            ++m_p;
            sortie = std::move(map);
            return true;
        }
        for (;;) {
            blancs();
            if (m_p == m_fin || *m_p != '"')
                return false;
            QString cle;
            if (!texte(cle))
                return false;
            blancs();
            if (m_p == m_fin || *m_p != ':')
                return false;
            ++m_p;
            blancs();
            QVariant v;
            if (!valeur(v, profondeur))
                return false;
            // A key met twice keeps its last value.
            map.insert(cle, std::move(v));
            blancs();
            if (m_p == m_fin)
                return false;
            if (*m_p == '}') {
                ++m_p;
                sortie = std::move(map);
                return true;
            }
            if (*m_p != ',')
                return false;
            ++m_p;
        }
    }

    bool tableau(QVariant& sortie, int profondeur) {
        if (profondeur > kProfondeur)
            return false;
        ++m_p;
        QVariantList liste;
        blancs();
        if (m_p != m_fin && *m_p == ']') {
            ++m_p;
            sortie = std::move(liste);
            return true;
        }
        for (;;) {
            blancs();
            QVariant v;
            if (!valeur(v, profondeur))
                return false;
            liste.append(std::move(v));
            blancs();
            if (m_p == m_fin)
                return false;
            if (*m_p == ']') {
                ++m_p;
                sortie = std::move(liste);
                return true;
            }
            if (*m_p != ',')
                return false;
            ++m_p;
        }
    }

    const char* m_p;
    const char* m_fin;
};

} // namespace

std::optional<QVariantMap> lireObjetVariant(QByteArrayView texte) {
    QVariant direct;
    if (LectureDirecte(texte.data(), texte.data() + texte.size()).lire(direct))
        return direct.toMap();
    LecteurVariant lecteur;
    if (!ordered_json::sax_parse(texte.begin(), texte.end(), &lecteur) ||
        lecteur.racine.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return lecteur.racine.toMap();
}

} // namespace zelvan::sync_json
