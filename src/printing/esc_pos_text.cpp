#include "printing/esc_pos_text.h"

#include "core/argument_invalide_error.h"
#include "printing/operation_non_offerte_error.h"

#include <QHash>
#include <QRegularExpression>
#include <array>
#include <utility>

namespace zelvan {

namespace {

// A base letter followed by a combining mark, and the letter they make. Only these pairs
// come out of the keyboards and exports seen in shops; others keep their two characters.
struct Recomposition {
    char16_t base;
    char16_t marque;
    char16_t lettre;
};
constexpr std::array<Recomposition, 20> kRecompositions{{
    {u'E', 0x0300, u'È'}, {u'E', 0x0301, u'É'}, {u'E', 0x0302, u'Ê'}, {u'E', 0x0308, u'Ë'},
    {u'A', 0x0300, u'À'}, {u'A', 0x0302, u'Â'}, {u'C', 0x0327, u'Ç'}, {u'U', 0x0300, u'Ù'},
    {u'U', 0x0302, u'Û'}, {u'U', 0x0308, u'Ü'}, {u'e', 0x0300, u'è'}, {u'e', 0x0301, u'é'},
    {u'e', 0x0302, u'ê'}, {u'e', 0x0308, u'ë'}, {u'a', 0x0300, u'à'}, {u'a', 0x0302, u'â'},
    {u'c', 0x0327, u'ç'}, {u'u', 0x0300, u'ù'}, {u'u', 0x0302, u'û'}, {u'u', 0x0308, u'ü'},
}};

// U+00C3 followed by the character a Windows-1252 reading made of the second UTF-8 byte.
struct Reparation {
    char16_t second;
    char16_t lettre;
};
constexpr std::array<Reparation, 16> kReparations{{
    {0x2030, u'É'},
    {0x02C6, u'È'},
    {0x0160, u'Ê'},
    {0x20AC, u'À'},
    {0x2021, u'Ç'},
    {0x2122, u'Ù'},
    {0x203A, u'Û'},
    {0x201D, u'Ô'},
    {0x00A9, u'é'},
    {0x00A8, u'è'},
    {0x00AA, u'ê'},
    {0x00A0, u'à'},
    {0x00A7, u'ç'},
    {0x00B9, u'ù'},
    {0x00BB, u'û'},
    {0x00B4, u'ô'},
}};

constexpr std::array<std::pair<char16_t, char>, 58> kCp850{{
    {u'Ç', '\x80'}, {u'ü', '\x81'}, {u'é', '\x82'}, {u'â', '\x83'}, {u'ä', '\x84'}, {u'à', '\x85'},
    {u'å', '\x86'}, {u'ç', '\x87'}, {u'ê', '\x88'}, {u'ë', '\x89'}, {u'è', '\x8A'}, {u'ï', '\x8B'},
    {u'î', '\x8C'}, {u'ì', '\x8D'}, {u'Ä', '\x8E'}, {u'Å', '\x8F'}, {u'É', '\x90'}, {u'æ', '\x91'},
    {u'Æ', '\x92'}, {u'ô', '\x93'}, {u'ö', '\x94'}, {u'ò', '\x95'}, {u'û', '\x96'}, {u'ù', '\x97'},
    {u'ÿ', '\x98'}, {u'Ö', '\x99'}, {u'Ü', '\x9A'}, {u'ø', '\x9B'}, {u'Ø', '\x9D'}, {u'á', '\xA0'},
    {u'í', '\xA1'}, {u'ó', '\xA2'}, {u'ú', '\xA3'}, {u'ñ', '\xA4'}, {u'Ñ', '\xA5'}, {u'Á', '\xB5'},
    {u'Â', '\xB6'}, {u'À', '\xB7'}, {u'ã', '\xC6'}, {u'Ã', '\xC7'}, {u'Ð', '\xD1'}, {u'Ê', '\xD2'},
    {u'Ë', '\xD3'}, {u'È', '\xD4'}, {u'Í', '\xD6'}, {u'Î', '\xD7'}, {u'Ï', '\xD8'}, {u'Ó', '\xE0'},
    {u'ß', '\xE1'}, {u'Ô', '\xE2'}, {u'Ò', '\xE3'}, {u'õ', '\xE4'}, {u'Õ', '\xE5'}, {u'Ú', '\xE9'},
    {u'Û', '\xEA'}, {u'Ù', '\xEB'}, {u'ý', '\xEC'}, {u'Ý', '\xED'},
}};

const QHash<char32_t, char>& tableCp850() {
    static const QHash<char32_t, char> table = [] {
        QHash<char32_t, char> t;
        for (const auto& [caractere, octet] : kCp850) {
            t.insert(caractere, octet);
        }
        return t;
    }();
    return table;
}

void remplacerPaires(QString& texte, char16_t premier, char16_t second, const QString& par) {
    const QChar paire[2] = {QChar(premier), QChar(second)};
    texte.replace(QString(paire, 2), par);
}

// Whether `texte` holds a character that a step below rewrites: a combining mark, the first
// half of a mis-decoded letter, or one of the typographic signs. Most names and amounts hold
// none, and are then given back as they are, without a copy.
bool aNormaliser(const QString& texte) {
    for (const QChar c : texte) {
        const char16_t u = c.unicode();
        if (u < 0x00C3) {
            continue;
        }
        switch (u) {
        case 0x00C3:
        case 0x0300:
        case 0x0301:
        case 0x0302:
        case 0x0308:
        case 0x0327:
        case 0x0152:
        case 0x0153:
        case 0x2013:
        case 0x2014:
        case 0x2019:
        case 0x2026:
        case 0x20AC:
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace

QString normalizeEscPosText(const QString& texte) {
    if (!aNormaliser(texte)) {
        return texte;
    }
    QString resultat = texte;
    for (const Recomposition& r : kRecompositions) {
        remplacerPaires(resultat, r.base, r.marque, QString(QChar(r.lettre)));
    }
    for (const Reparation& r : kReparations) {
        remplacerPaires(resultat, 0x00C3, r.second, QString(QChar(r.lettre)));
    }
    resultat.replace(QChar(0x0153), QStringLiteral("oe"));
    resultat.replace(QChar(0x0152), QStringLiteral("OE"));
    resultat.replace(QChar(0x20AC), QStringLiteral("EUR"));
    resultat.replace(QChar(0x2019), QStringLiteral("'"));
    resultat.replace(QChar(0x2013), QStringLiteral("-"));
    resultat.replace(QChar(0x2014), QStringLiteral("-"));
    resultat.replace(QChar(0x2026), QStringLiteral("..."));
    return resultat;
}

QStringList wrapEscPosWords(const QString& texte, int maxCharacters) {
    if (maxCharacters < 1) {
        throw ArgumentInvalideError(
            QStringLiteral("maxCharacters doit valoir au moins 1 : %1").arg(maxCharacters),
            QStringLiteral("maxCharacters"), maxCharacters);
    }
    const QString normalise = normalizeEscPosText(texte);
    // Plain spaces only (the usual name): a split on them gives the words the pattern would.
    bool espacesSimples = true;
    for (const QChar c : normalise) {
        if (c != QLatin1Char(' ') && (c.isSpace() || c.unicode() == 0x180E)) {
            espacesSimples = false;
            break;
        }
    }
    static const QRegularExpression blancs(QStringLiteral("\\s+"));
    const QStringList mots = espacesSimples ? normalise.split(QLatin1Char(' '), Qt::SkipEmptyParts)
                                            : normalise.trimmed().split(blancs, Qt::SkipEmptyParts);
    QStringList lignes;
    QString courante;
    for (const QString& mot : mots) {
        if (mot.size() > maxCharacters) {
            if (!courante.isEmpty()) {
                lignes << courante;
                courante.clear();
            }
            qsizetype debut = 0;
            while (mot.size() - debut >= maxCharacters) {
                lignes << mot.mid(debut, maxCharacters);
                debut += maxCharacters;
            }
            courante = mot.mid(debut);
            continue;
        }
        const QString candidat = courante.isEmpty() ? mot : courante + QLatin1Char(' ') + mot;
        if (candidat.size() > maxCharacters) {
            lignes << courante;
            courante = mot;
        } else {
            courante = candidat;
        }
    }
    if (!courante.isEmpty()) {
        lignes << courante;
    }
    if (lignes.isEmpty()) {
        lignes << QString();
    }
    return lignes;
}

QByteArray EscPosSingleByteCodec::encoder(const QString& texte) const {
    const QString normalise = normalizeEscPosText(texte);
    QByteArray octets;
    octets.reserve(normalise.size());
    const auto& table = tableCp850();
    // Code point by code point: a pair of surrogates is one character (and one '?'), a lone
    // surrogate is no character at all.
    for (qsizetype i = 0; i < normalise.size(); ++i) {
        uint point = normalise.at(i).unicode();
        if (QChar::isHighSurrogate(point) && i + 1 < normalise.size() &&
            normalise.at(i + 1).isLowSurrogate()) {
            point = QChar::surrogateToUcs4(normalise.at(i), normalise.at(i + 1));
            ++i;
        } else if (QChar::isSurrogate(point)) {
            point = QChar::ReplacementCharacter;
        }
        if (point == u'\t') {
            octets.append(' ');
        } else if (point < 0x20 || point == 0x7F) {
            // A control byte would reach the printer as a command (open the drawer, cut,
            // change the code table): a name or a shop text never carries one.
            octets.append('?');
        } else if (point < 0x80) {
            octets.append(static_cast<char>(point));
        } else if (const auto it = table.constFind(point); it != table.constEnd()) {
            octets.append(*it);
        } else {
            octets.append('?');
        }
    }
    return octets;
}

QString EscPosSingleByteCodec::decoder(const QByteArray&) const {
    throw OperationNonOfferteError(QStringLiteral("Décodage ESC/POS non utilisé"));
}

const EscPosSingleByteCodec& EscPosSingleByteCodec::cp850() {
    static const EscPosSingleByteCodec codec(EscPosCodePage::cp850);
    return codec;
}

} // namespace zelvan
