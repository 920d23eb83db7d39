/*
 * Turns texts, rows, pictures, QR codes and barcodes into one growing buffer of ESC/POS bytes that
 * the caller reads at the end. Text is encoded first, and rows are then measured and cut on the
 * encoded bytes, one byte counting as one character. The alignment and emphasis last sent are
 * remembered, so these members must match the printer's real state, which the reset establishes.
 * The argument checks that throw run before an item's first byte is written, so a refused item
 * adds nothing to the stream.
 */
#include "printing/esc_pos_builder.h"

#include "core/zelvan_exception.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace zelvan {

namespace {
constexpr char ESC = 0x1B;
constexpr char GS = 0x1D;
constexpr char LF = 0x0A;

// Keeps the low eight bits, so 300 would come out as 44: a larger value has to be clamped or split
// into two bytes by the caller.
char octet(int valeur) {
    return static_cast<char>(static_cast<unsigned char>(valeur & 0xFF));
}

// The code table number of the common ESC/POS table for each code page.
int numeroTable(EscPosCodePage page) {
    switch (page) {
    case EscPosCodePage::cp850:
        return 2;
    }
    // Reached only by a value without a case; leaving out a default lets compilers warn when a
    // code page is added.
    return 2;
}

// Barcode data is sent as bytes after a length: only printable ASCII goes to the printer.
QByteArray asciiImprimable(const QByteArray& donnees) {
    QByteArray sortie;
    sortie.reserve(donnees.size());
    for (const char c : donnees) {
        // Compared as unsigned because char may be signed. A refused byte becomes "?" instead of
        // vanishing, so the length stays the same.
        const auto u = static_cast<unsigned char>(c);
        sortie.append(u >= 0x20 && u < 0x7F ? c : '?');
    }
    return sortie;
}
} // namespace

// Dots and characters agree through the font width: 372 / 11.625 = 32 and 558 / 11.625 = 48.
// Change them together, since rows are laid out in dots and rules in characters.
ProfilPapierEscPos ProfilPapierEscPos::pour(int largeurPapierMm) {
    if (largeurPapierMm == 80) {
        return {80, 558, 48};
    }
    return {58, 372, 32};
}

int ProfilPapierEscPos::frontiere(int douziemes) const {
    if (douziemes <= 0) {
        return 0;
    }
    // On 58 mm paper twelfth 6 is 372 × 6 / 12 - 1 = 185. Multiplying first leaves a single
    // rounding.
    return points * douziemes / 12 - 1;
}

int ProfilPapierEscPos::capacite(int debut, int fin) const {
    const int largeur = frontiere(fin) - margeDroite - frontiere(debut);
    // On 58 mm, twelfths 0 to 6 leave 185 - 5 - 0 = 180 dots, so 15 characters. The minimum of one
    // matters to rangee: with a capacity of zero its loop would never use up the text.
    return std::max(1, static_cast<int>(std::floor(largeur / pointsParCaractere)));
}

// The codec is held by reference, so it must outlive the builder.
EscPosBuilder::EscPosBuilder(int largeurPapierMm, const EscPosSingleByteCodec& codec)
    : m_profil(ProfilPapierEscPos::pour(largeurPapierMm)), m_codec(codec) {}

EscPosBuilder& EscPosBuilder::initialiser() {
    m_octets.append(ESC).append('@');
    // The reset has already put the printer in this state, so the members are set without sending
    // a command. If m_gras stayed true, the next bold line would skip its command and print plain.
    m_alignement = AlignementEscPos::gauche;
    m_gras = false;
    return *this;
}

EscPosBuilder& EscPosBuilder::tableCaracteres() {
    m_octets.append(ESC).append('t').append(octet(numeroTable(m_codec.page())));
    return *this;
}

void EscPosBuilder::appliquerAlignement(AlignementEscPos alignement) {
    if (alignement == m_alignement) {
        return;
    }
    m_alignement = alignement;
    // The enum's order is the command's numbering (0 left, 1 centre, 2 right), so its values must
    // not be reordered.
    m_octets.append(ESC).append('a').append(octet(static_cast<int>(alignement)));
}

void EscPosBuilder::appliquerGras(bool gras) {
    if (gras == m_gras) {
        return;
    }
    m_gras = gras;
    m_octets.append(ESC).append('E').append(octet(gras ? 1 : 0));
}

void EscPosBuilder::ligneSimple(const QByteArray& texteEncode, StyleEscPos style) {
    // The printer honours an alignment change only at the start of a line, so it goes before the
    // text; the closing line feed leaves the next item at a line start.
    appliquerAlignement(style.alignement);
    appliquerGras(style.gras);
    m_octets.append(texteEncode).append(LF);
}

EscPosBuilder& EscPosBuilder::texte(const QString& texte, StyleEscPos style) {
    // One line, the usual case, goes straight to the codec.
    if (!texte.contains(QLatin1Char('\n')) && !texte.contains(QLatin1Char('\r'))) {
        ligneSimple(m_codec.encoder(texte), style);
        return *this;
    }
    // The two-character break comes first in the pattern, so that it counts once. Empty pieces are
    // kept: a text ending in a break prints a blank line after it.
    static const QRegularExpression sautDeLigne(QStringLiteral("\r\n|\n|\r"));
    for (const QString& ligne : texte.split(sautDeLigne)) {
        ligneSimple(m_codec.encoder(ligne), style);
    }
    return *this;
}

EscPosBuilder& EscPosBuilder::regle(QChar caractere) {
    ligneSimple(m_codec.encoder(QString(m_profil.caracteres, caractere)), StyleEscPos::simple());
    return *this;
}

EscPosBuilder& EscPosBuilder::rangee(const QList<ColonneEscPos>& colonnes) {
    int total = 0;
    for (const ColonneEscPos& c : colonnes) {
        if (c.largeur < 1) {
            throw ArgumentError(QStringLiteral("Une colonne occupe au moins un douzième de la ligne."));
        }
        total += c.largeur;
    }
    // An empty list sums to 0 and is refused here as well.
    if (total != 12) {
        throw ArgumentError(QStringLiteral("Les colonnes d’une rangée doivent occuper 12 douzièmes."));
    }
    QList<QByteArray> restes;
    for (const ColonneEscPos& c : colonnes) {
        restes << m_codec.encoder(c.texte);
    }
    // Columns are placed by position, so the line itself stays left-aligned.
    appliquerAlignement(AlignementEscPos::gauche);
    bool reste = true;
    // Each pass prints one line of the row, and another follows while a column has text left. On
    // 58 mm, 20 characters in a column of six twelfths print as 15, then 5. A row of empty texts
    // still makes one pass and feeds one line.
    while (reste) {
        reste = false;
        int debut = 0;
        for (qsizetype i = 0; i < colonnes.size(); ++i) {
            const ColonneEscPos& colonne = colonnes.at(i);
            const int fin = debut + colonne.largeur;
            QByteArray& texte = restes[i];
            if (!texte.isEmpty()) {
                const int capacite = m_profil.capacite(debut, fin);
                const QByteArray morceau = texte.left(capacite);
                texte.remove(0, morceau.size());
                reste = reste || !texte.isEmpty();
                const int gauche = m_profil.frontiere(debut);
                const int droite = m_profil.frontiere(fin) - ProfilPapierEscPos::margeDroite;
                const int largeurTexte =
                    static_cast<int>(std::ceil(morceau.size() * ProfilPapierEscPos::pointsParCaractere));
                int position = gauche;
                if (colonne.style.alignement == AlignementEscPos::droite) {
                    // For "12.50" in twelfths 6 to 12 on 58 mm, the right edge is 371 - 5 = 366
                    // and the text takes 59 dots, so it starts at dot 307.
                    position = std::max(gauche, droite - largeurTexte);
                } else if (colonne.style.alignement == AlignementEscPos::centre) {
                    position = gauche + std::max(0, (droite - gauche - largeurTexte) / 2);
                }
                appliquerGras(colonne.style.gras);
                // The position goes out low byte first: 307 is sent as 51, then 1.
                m_octets.append(ESC).append('$').append(octet(position % 256)).append(octet(position / 256));
                m_octets.append(morceau);
            }
            debut = fin;
        }
        m_octets.append(LF);
    }
    return *this;
}

EscPosBuilder& EscPosBuilder::image(const QImage& source, int largeurPoints) {
    if (source.isNull()) {
        return *this;
    }
    const int largeur = std::clamp(largeurPoints > 0 ? largeurPoints : source.width(), 1, m_profil.points);
    // This format stores each pixel as one QRgb, which the cast of the scan line below relies on,
    // and it keeps the transparency the dot test reads.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    if (image.width() != largeur) {
        image = image.scaledToWidth(largeur, Qt::SmoothTransformation);
    }
    // The height is sent in two bytes, so rows beyond 65535 are dropped.
    const int hauteur = std::min(image.height(), 0xFFFF);
    // Rounded up to whole bytes: 100 dots take 13 bytes, and the last four bits stay white.
    const int octetsParLigne = (largeur + 7) / 8;
    appliquerAlignement(AlignementEscPos::centre);
    m_octets.append(GS).append('v').append('0').append(octet(0));
    m_octets.append(octet(octetsParLigne % 256)).append(octet(octetsParLigne / 256));
    m_octets.append(octet(hauteur % 256)).append(octet(hauteur / 256));
    for (int y = 0; y < hauteur; ++y) {
        const auto* ligne = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int o = 0; o < octetsParLigne; ++o) {
            int valeur = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = o * 8 + bit;
                // Stops the padding bits of the last byte from reading past the end of the row.
                if (x >= largeur) {
                    break;
                }
                const QRgb p = ligne[x];
                // Transparent is paper; a dark enough pixel burns a dot.
                if (qAlpha(p) >= 128 && qGray(p) < 128) {
                    // The leftmost dot is the highest bit: dot 10 is bit 2 of byte 1, so 0x20.
                    valeur |= 0x80 >> bit;
                }
            }
            m_octets.append(octet(valeur));
        }
    }
    return *this;
}

EscPosBuilder& EscPosBuilder::qrCode(const QByteArray& donnees, int tailleModule, NiveauCorrectionQr niveau,
                                     AlignementEscPos alignement) {
    if (donnees.size() > 7089) {
        throw ArgumentError(QStringLiteral("Le contenu du code QR est trop long."));
    }
    appliquerAlignement(alignement);
    const auto fonction = [this](char fn, const QByteArray& parametres) {
        // The length also counts the "1" and the function letter. The longest data accepted, 7089
        // bytes, gives 7089 + 1 + 2 = 7092, sent as 180, then 27.
        const int longueur = static_cast<int>(parametres.size()) + 2;
        m_octets.append(GS).append('(').append('k');
        m_octets.append(octet(longueur % 256)).append(octet(longueur / 256));
        m_octets.append('1').append(fn).append(parametres);
    };
    fonction('C', QByteArray(1, octet(std::clamp(tailleModule, 1, 16))));
    // The levels are sent as the digits "0" to "3", so the enum must keep the order L, M, Q, H.
    fonction('E', QByteArray(1, octet(48 + static_cast<int>(niveau))));
    fonction('P', QByteArray(1, '0') + donnees);
    // This prints the symbol stored by the call before it and carries no data itself, so it has to
    // come last.
    fonction('Q', QByteArray(1, '0'));
    return *this;
}

EscPosBuilder& EscPosBuilder::codeBarres(TypeCodeBarresEscPos type, const QByteArray& donnees, int hauteur,
                                         int largeurModule, PositionTexteCodeBarres texte,
                                         AlignementEscPos alignement) {
    QByteArray contenu = asciiImprimable(donnees);
    int m = 73;
    switch (type) {
    case TypeCodeBarresEscPos::upcA:
        m = 65;
        break;
    case TypeCodeBarresEscPos::ean13:
        m = 67;
        break;
    case TypeCodeBarresEscPos::ean8:
        m = 68;
        break;
    case TypeCodeBarresEscPos::code39:
        m = 69;
        break;
    case TypeCodeBarresEscPos::code128:
        m = 73;
        // Doubling comes before the prefix, whose own brace must stay single: "A{1" becomes
        // "{BA{{1".
        contenu.replace("{", "{{");
        contenu.prepend("{B");
        break;
    }
    // Measured after the prefix and the doubling, because the length must fit in one byte: Code
    // 128 data without a brace can have 253 bytes at most.
    if (contenu.isEmpty() || contenu.size() > 255) {
        throw ArgumentError(QStringLiteral("Le contenu du code-barres est vide ou trop long."));
    }
    reglagesCodeBarres(hauteur, largeurModule, texte, alignement);
    m_octets.append(GS).append('k').append(octet(m)).append(octet(static_cast<int>(contenu.size())));
    m_octets.append(contenu);
    return *this;
}

// Sent before each barcode in both forms, as the printer keeps these settings from one barcode to
// the next. Sizes out of range move to the nearest limit, so a module width of 8 goes out as 6.
void EscPosBuilder::reglagesCodeBarres(int hauteur, int largeurModule, PositionTexteCodeBarres texte,
                                       AlignementEscPos alignement) {
    appliquerAlignement(alignement);
    m_octets.append(GS).append('H').append(octet(static_cast<int>(texte)));
    m_octets.append(GS).append('w').append(octet(std::clamp(largeurModule, 2, 6)));
    m_octets.append(GS).append('h').append(octet(std::clamp(hauteur, 1, 255)));
}

EscPosBuilder& EscPosBuilder::codeBarresTermine(TypeCodeBarresEscPos type, const QByteArray& donnees,
                                                int hauteur, int largeurModule, PositionTexteCodeBarres texte,
                                                AlignementEscPos alignement) {
    int m = 0;
    // These low numbers select the form ended by a NUL. With the numbers from 65 up that
    // codeBarres uses, the printer would take the first data byte for a length.
    switch (type) {
    case TypeCodeBarresEscPos::upcA:
        m = 0;
        break;
    case TypeCodeBarresEscPos::ean13:
        m = 2;
        break;
    case TypeCodeBarresEscPos::ean8:
        m = 3;
        break;
    case TypeCodeBarresEscPos::code39:
        m = 4;
        break;
    case TypeCodeBarresEscPos::code128:
        return codeBarres(type, donnees, hauteur, largeurModule, texte, alignement);
    }
    const QByteArray contenu = asciiImprimable(donnees);
    // The NUL ends the data, so the data itself never holds one.
    if (contenu.isEmpty() || contenu.size() > 255) {
        throw ArgumentError(QStringLiteral("Le contenu du code-barres est vide ou trop long."));
    }
    reglagesCodeBarres(hauteur, largeurModule, texte, alignement);
    m_octets.append(GS).append('k').append(octet(m)).append(contenu).append('\0');
    return *this;
}

EscPosBuilder& EscPosBuilder::ligneDepuisDebut(const QString& texte, StyleEscPos style) {
    constexpr char FS = 0x1C;
    m_octets.append(ESC).append('$').append(octet(0)).append(octet(0));
    appliquerAlignement(style.alignement);
    appliquerGras(style.gras);
    // Leaves the two-byte character mode, in which a pair of accented bytes could be read as one
    // character.
    m_octets.append(FS).append('.');
    // Unlike in texte, line breaks are not split off here, so the caller passes a single line.
    m_octets.append(m_codec.encoder(texte)).append(LF);
    return *this;
}

// Only bytes are copied; the remembered style is neither replayed nor changed. A part that starts
// left without a command and ends centred would have its copies start centred.
EscPosBuilder& EscPosBuilder::repeter(qsizetype debut, int fois) {
    if (debut < 0 || debut > m_octets.size() || fois <= 0) {
        return *this;
    }
    // Taken once before the loop, so that copies do not include earlier copies: one label already
    // written and `fois` at 2 make three in all.
    const QByteArray partie = m_octets.mid(debut);
    m_octets.reserve(m_octets.size() + partie.size() * fois);
    for (int i = 0; i < fois; ++i) {
        m_octets.append(partie);
    }
    return *this;
}

EscPosBuilder& EscPosBuilder::avancer(int lignes) {
    // The count is a single byte, so 300 lines are cut to 255 instead of wrapping to 44.
    m_octets.append(ESC).append('d').append(octet(std::clamp(lignes, 0, 255)));
    return *this;
}

EscPosBuilder& EscPosBuilder::sautsDeLigne(int nombre) {
    m_octets.append(QByteArray(std::max(0, nombre), LF));
    return *this;
}

EscPosBuilder& EscPosBuilder::ouvrirTiroir() {
    // The times are sent as characters, not numbers: "3" is byte 51, and in units of 2 ms the
    // pulse lasts 102 ms.
    m_octets.append(ESC).append('p').append('0').append('3').append('0');
    return *this;
}

EscPosBuilder& EscPosBuilder::couper() {
    // This form cuts where the paper stands, without feeding, so the caller first advances the
    // last lines past the blade.
    m_octets.append(GS).append('V').append('0');
    return *this;
}

} // namespace zelvan
