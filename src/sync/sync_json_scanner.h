#pragma once

#include <QByteArrayView>

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

namespace zelvan::sync_json {

// The one reader of the plain JSON this system writes: compact or spaced objects whose texts
// have no escape and no control character, valid UTF-8, numbers that fit 64 bits or a finite
// double. It reads with JSON's own grammar, in one pass, straight into what its `Sortie` builds
// (nothing, QVariant values, the JSON library's document). What it does not vouch for (an escape,
// a number past 64 bits, a limit passed) it declines: `lire` answers false and the general
// reader of the caller decides, so that declining never changes what a text means.
//
// `Sortie` gives `valeurs` (false: nothing is built, numbers are not converted), `Valeur` (what one value
// becomes), `Objet` and `Tableau` (an open object and array), and fills them:
//   texte(Valeur&, const char*, std::size_t, bool ascii), negatif(Valeur&, std::int64_t),
//   positif(Valeur&, std::uint64_t), decimal(Valeur&, double), booleen(Valeur&, bool),
//   nul(Valeur&), ouvrir(Objet&), membre(Objet&, const char*, std::size_t, bool ascii, Valeur&&)
//   (false declines, a repeated key for one), fermer(Objet&, Valeur&), element(Tableau&,
//   Valeur&&), fermer(Tableau&, Valeur&).

// The bounds under which the reader vouches for a text; past one it declines. Counts of
// characters are UTF-16 units, as the program's texts count them.
struct BornesLecture {
    int profondeur = 64;
    int membres = INT_MAX;
    int elements = INT_MAX;
    int cle = INT_MAX;
    int texte = INT_MAX;
    // "-0", "-0.0", "-0e5": a zero with a sign, which none of this system's writers produces.
    bool zeroNegatifDecline = false;
};

template <typename Sortie> class LecteurJsonSimple {
public:
    using Valeur = typename Sortie::Valeur;

    LecteurJsonSimple(const char* debut, const char* fin, Sortie& sortie, const BornesLecture& bornes = {})
        : m_p(debut), m_fin(fin), m_sortie(sortie), m_bornes(bornes) {}

    // True when the whole text is one JSON object, read into `racine`.
    bool lire(Valeur& racine) {
        blancs();
        if (m_p == m_fin || *m_p != '{' || !objet(racine, 1))
            return false;
        blancs();
        return m_p == m_fin;
    }

private:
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

    bool valeur(Valeur& sortie, int profondeur) {
        if (m_p == m_fin)
            return false;
        switch (*m_p) {
        case '{':
            return objet(sortie, profondeur + 1);
        case '[':
            return tableau(sortie, profondeur + 1);
        case '"': {
            const char* debut = nullptr;
            std::size_t n = 0;
            bool ascii = true;
            if (!texte(debut, n, ascii, m_bornes.texte))
                return false;
            m_sortie.texte(sortie, debut, n, ascii);
            return true;
        }
        case 't':
            m_sortie.booleen(sortie, true);
            return mot("true", 4);
        case 'f':
            m_sortie.booleen(sortie, false);
            return mot("false", 5);
        case 'n':
            m_sortie.nul(sortie);
            return mot("null", 4);
        default:
            return nombre(sortie);
        }
    }

    // The characters of a text in UTF-16 units: a four-byte sequence makes two.
    static std::size_t unites(const char* debut, std::size_t n) {
        std::size_t u = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const auto octet = static_cast<unsigned char>(debut[i]);
            if ((octet & 0xC0) != 0x80)
                u += octet >= 0xF0 ? 2 : 1;
        }
        return u;
    }

    // A text without escapes: from after its opening quote to before its closing one.
    bool texte(const char*& debut, std::size_t& n, bool& ascii, int borne) {
        ++m_p; // the opening quote
        debut = m_p;
        unsigned char octets = 0; // every byte or-ed: past 0x7f, the text is not ASCII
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
        n = static_cast<std::size_t>(m_p - debut);
        ascii = octets < 0x80;
        if (!ascii && !QByteArrayView(debut, static_cast<qsizetype>(n)).isValidUtf8())
            return false;
        if (n > static_cast<std::size_t>(borne) &&
            (ascii || unites(debut, n) > static_cast<std::size_t>(borne)))
            return false;
        ++m_p;
        return true;
    }

    bool chiffres() {
        const char* debut = m_p;
        while (m_p != m_fin && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        return m_p != debut;
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?: a negative integer as such, a non-negative
    // one unsigned, any other a double, as the JSON library reads them.
    bool nombre(Valeur& sortie) {
        const char* debut = m_p;
        const bool negatif = *m_p == '-';
        if (negatif)
            ++m_p;
        if (m_p == m_fin || *m_p < '0' || *m_p > '9')
            return false;
        bool nul = *m_p == '0';
        if (nul)
            ++m_p;
        else
            chiffres();
        bool entier = true;
        if (m_p != m_fin && *m_p == '.') {
            ++m_p;
            entier = false;
            const char* fraction = m_p;
            if (!chiffres())
                return false;
            for (const char* q = fraction; nul && q != m_p; ++q)
                nul = *q == '0';
        }
        bool exposant = false;
        if (m_p != m_fin && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            entier = false;
            exposant = true;
            if (m_p != m_fin && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (!chiffres())
                return false;
        }
        if (negatif && nul && m_bornes.zeroNegatifDecline)
            return false;
        if constexpr (!Sortie::valeurs) {
            // Only whether the library reads it: without an exponent, a number of at most 300
            // characters is always a finite double, or an integer.
            if (!exposant && m_p - debut <= 300)
                return true;
            double d = 0;
            const auto [fin, erreur] = std::from_chars(debut, m_p, d);
            return erreur == std::errc() && fin == m_p;
        }
        if (!entier) {
            double d = 0;
            const auto [fin, erreur] = std::from_chars(debut, m_p, d);
            if (erreur != std::errc() || fin != m_p)
                return false;
            m_sortie.decimal(sortie, d);
            return true;
        }
        if (negatif) {
            std::int64_t n = 0;
            const auto [fin, erreur] = std::from_chars(debut, m_p, n);
            if (erreur != std::errc() || fin != m_p)
                return false;
            m_sortie.negatif(sortie, n);
            return true;
        }
        std::uint64_t n = 0;
        const auto [fin, erreur] = std::from_chars(debut, m_p, n);
        if (erreur != std::errc() || fin != m_p)
            return false;
        m_sortie.positif(sortie, n);
        return true;
    }

    bool objet(Valeur& sortie, int profondeur) {
        if (profondeur > m_bornes.profondeur)
            return false;
        ++m_p;
        typename Sortie::Objet objet;
        m_sortie.ouvrir(objet);
        blancs();
        if (m_p != m_fin && *m_p == '}') {
            ++m_p;
            m_sortie.fermer(objet, sortie);
            return true;
        }
        for (int membres = 1;; ++membres) {
            blancs();
            if (membres > m_bornes.membres || m_p == m_fin || *m_p != '"')
                return false;
            const char* cle = nullptr;
            std::size_t n = 0;
            bool ascii = true;
            if (!texte(cle, n, ascii, m_bornes.cle))
                return false;
            blancs();
            if (m_p == m_fin || *m_p != ':')
                return false;
            ++m_p;
            blancs();
            Valeur v{};
            if (!valeur(v, profondeur) || !m_sortie.membre(objet, cle, n, ascii, std::move(v)))
                return false;
            blancs();
            if (m_p == m_fin)
                return false;
            if (*m_p == '}') {
                ++m_p;
                m_sortie.fermer(objet, sortie);
                return true;
            }
            if (*m_p != ',')
                return false;
            ++m_p;
        }
    }

    bool tableau(Valeur& sortie, int profondeur) {
        if (profondeur > m_bornes.profondeur)
            return false;
        ++m_p;
        typename Sortie::Tableau tableau{};
        blancs();
        if (m_p != m_fin && *m_p == ']') {
            ++m_p;
            m_sortie.fermer(tableau, sortie);
            return true;
        }
        for (int elements = 1;; ++elements) {
            blancs();
            if (elements > m_bornes.elements)
                return false;
            Valeur v{};
            if (!valeur(v, profondeur))
                return false;
            m_sortie.element(tableau, std::move(v));
            blancs();
            if (m_p == m_fin)
                return false;
            if (*m_p == ']') {
                ++m_p;
                m_sortie.fermer(tableau, sortie);
                return true;
            }
            if (*m_p != ',')
                return false;
            ++m_p;
        }
    }

    const char* m_p;
    const char* m_fin;
    Sortie& m_sortie;
    BornesLecture m_bornes;
};

// A `Sortie` that builds nothing: the reader then only says whether the text is plain JSON.
struct SortieVerification {
    static constexpr bool valeurs = false;
    struct Valeur {};
    struct Objet {};
    struct Tableau {};
    void texte(Valeur&, const char*, std::size_t, bool) {}
    void negatif(Valeur&, std::int64_t) {}
    void positif(Valeur&, std::uint64_t) {}
    void decimal(Valeur&, double) {}
    void booleen(Valeur&, bool) {}
    void nul(Valeur&) {}
    void ouvrir(Objet&) {}
    bool membre(Objet&, const char*, std::size_t, bool, Valeur&&) { return true; }
    void fermer(Objet&, Valeur&) {}
    void element(Tableau&, Valeur&&) {}
    void fermer(Tableau&, Valeur&) {}
};

} // namespace zelvan::sync_json
