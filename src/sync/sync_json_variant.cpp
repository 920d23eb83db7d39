/*
 * Turns the text of one JSON object into a QVariantMap, trying two readers in turn. The quick
 * scanner goes first and fills the map through its output type; when it declines, its partial
 * result is dropped and the JSON library's event parser reads the same text from the start. That
 * second reader keeps a stack of open containers and hangs each finished value on the innermost
 * one. Both paths must convert values alike, since the caller cannot tell which one answered.
 */
#include "sync/sync_json_variant.h"

#include "sync/sync_json_scanner.h"

#include <QString>
#include <QVariantList>
#include <cstdint>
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

    // Set when a value is placed with no container open, so it holds the whole document only once
    // the parse has succeeded.
    QVariant racine;

    bool null() { return placer(QVariant()); }
    bool boolean(bool v) { return placer(v); }
    bool number_integer(number_integer_t v) { return placer(static_cast<qint64>(v)); }
    // 9223372036854775807 still fits and stays a qint64; 9223372036854775808 becomes a double and
    // may lose its last digits. SortieVariant::positif draws the same line.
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
    // The key waits in its own object's frame, so in {"a":{"b":1}} reading "b" leaves "a" intact
    // for when the inner object closes.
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

    // Every value passes here, scalar or closed container. In an object it goes under the last key
    // read, and insert replaces an earlier value of that key.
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

    // The frame leaves the stack before its content is placed, so that the content lands in the
    // parent, or in the root when the stack is now empty.
    bool fermer() {
        Cadre cadre = std::move(m_pile.back());
        m_pile.pop_back();
        return cadre.objet ? placer(std::move(cadre.map)) : placer(std::move(cadre.liste));
    }

    std::vector<Cadre> m_pile;
};

// The plain payloads (compact JSON, texts without escapes) read by the one scanner straight into
// the same values as `LecteurVariant` gives.
struct SortieVariant {
    static constexpr bool valeurs = true;
    using Valeur = QVariant;
    using Objet = QVariantMap;
    using Tableau = QVariantList;

    // The scanner has already checked the UTF-8, and for pure ASCII the Latin-1 conversion gives
    // the same text without decoding.
    void texte(QVariant& v, const char* debut, std::size_t n, bool ascii) {
        const auto taille = static_cast<qsizetype>(n);
        v = ascii ? QString::fromLatin1(debut, taille) : QString::fromUtf8(debut, taille);
    }
    void negatif(QVariant& v, std::int64_t n) { v = static_cast<qint64>(n); }
    void positif(QVariant& v, std::uint64_t n) {
        if (n <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            v = static_cast<qint64>(n);
        else
            v = static_cast<double>(n);
    }
    void decimal(QVariant& v, double d) { v = d; }
    void booleen(QVariant& v, bool b) { v = b; }
    void nul(QVariant& v) { v = QVariant(); }
    void ouvrir(QVariantMap&) {}
    bool membre(QVariantMap& map, const char* cle, std::size_t n, bool ascii, QVariant&& v) {
        const auto taille = static_cast<qsizetype>(n);
        // A key met twice keeps its last value.
        map.insert(ascii ? QString::fromLatin1(cle, taille) : QString::fromUtf8(cle, taille), std::move(v));
        return true;
    }
    void fermer(QVariantMap& map, QVariant& v) { v = std::move(map); }
    void element(QVariantList& liste, QVariant&& v) { liste.append(std::move(v)); }
    void fermer(QVariantList& liste, QVariant& v) { v = std::move(liste); }
};

} // namespace

std::optional<QVariantMap> lireObjetVariant(QByteArrayView texte) {
    QVariant direct;
    SortieVariant sortie;
    if (LecteurJsonSimple<SortieVariant>(texte.data(), texte.data() + texte.size(), sortie).lire(direct))
        return direct.toMap();
    // Reached for escapes, nesting deeper than 64 or integers past 64 bits, as well as for
    // malformed text. The parser also accepts a lone array or scalar, hence the check that the
    // root is a map.
    LecteurVariant lecteur;
    if (!ordered_json::sax_parse(texte.begin(), texte.end(), &lecteur) ||
        lecteur.racine.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return lecteur.racine.toMap();
}

} // namespace zelvan::sync_json
