#pragma once

#include "printing/esc_pos_text.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

namespace zelvan {

// The paper a stream is laid out for: its printable width in dots and in characters.
struct ProfilPapierEscPos {
    int largeurMm = 58;
    int points = 372;
    int caracteres = 32;

    // 80 mm for a width of 80, 58 mm for any other.
    static ProfilPapierEscPos pour(int largeurPapierMm);
    // The dot at twelfth `k` of the line: 0 at the start, then dots × k / 12, rounded down,
    // less one.
    int frontiere(int douziemes) const;
    // The characters a column holds between twelfths `debut` and `fin`, leaving five dots
    // before its right boundary.
    int capacite(int debut, int fin) const;

    // One character of the printer's font, in dots.
    static constexpr double pointsParCaractere = 11.625;
    static constexpr int margeDroite = 5;
};

enum class AlignementEscPos { gauche, centre, droite };

struct StyleEscPos {
    bool gras = false;
    AlignementEscPos alignement = AlignementEscPos::gauche;

    static StyleEscPos simple() { return {}; }
    static StyleEscPos titre() { return {true, AlignementEscPos::centre}; }
    static StyleEscPos centre() { return {false, AlignementEscPos::centre}; }
    static StyleEscPos libelleColonne() { return {true, AlignementEscPos::gauche}; }
    static StyleEscPos enteteColonne() { return {true, AlignementEscPos::droite}; }
    static StyleEscPos montant() { return {false, AlignementEscPos::droite}; }
};

// One column of a row: its text, its width in twelfths of the line and its style (the
// alignment places the text inside the column).
struct ColonneEscPos {
    QString texte;
    int largeur = 12;
    StyleEscPos style;
};

enum class NiveauCorrectionQr { L, M, Q, H };

enum class TypeCodeBarresEscPos { upcA, ean13, ean8, code39, code128 };

enum class PositionTexteCodeBarres { aucune, dessus, dessous, lesDeux };

// The one generator of ESC/POS bytes in the system: every ticket and label stream is built
// with it, and no other code writes a command byte. Texts go through the codec it is given;
// alignment and emphasis are sent only when they change.
class EscPosBuilder {
public:
    EscPosBuilder(int largeurPapierMm, const EscPosSingleByteCodec& codec);

    const ProfilPapierEscPos& profil() const { return m_profil; }

    // ESC @: the printer's reset, after which it prints plain and left.
    EscPosBuilder& initialiser();
    // ESC t n: the printer's code table for the codec's code page.
    EscPosBuilder& tableCaracteres();
    // Each line of `texte` (a line break starts a new one) in `style`, then a line feed.
    EscPosBuilder& texte(const QString& texte, StyleEscPos style = {});
    // A plain line of `caractere` across the paper (32 or 48 of them).
    EscPosBuilder& regle(QChar caractere);
    // Columns whose widths add up to 12, each placed at its boundary with ESC $; text that
    // does not fit its column is carried to the following lines of the row.
    EscPosBuilder& rangee(const QList<ColonneEscPos>& colonnes);
    // A raster picture (GS v 0): scaled to `largeurPoints` (its own width when 0, never
    // wider than the paper), black and white, centred.
    EscPosBuilder& image(const QImage& image, int largeurPoints = 0);
    // A QR code (GS ( k): module size, error correction, the data stored, then printed.
    EscPosBuilder& qrCode(const QByteArray& donnees, int tailleModule = 5,
                          NiveauCorrectionQr niveau = NiveauCorrectionQr::L,
                          AlignementEscPos alignement = AlignementEscPos::centre);
    // A barcode: GS H (the human-readable text), GS w (module width), GS h (height), GS k with
    // a length byte. Code 128 data is sent in code set B ("{B"), every "{" of it doubled, so
    // that no data can switch the set or send a function character.
    EscPosBuilder& codeBarres(TypeCodeBarresEscPos type, const QByteArray& donnees, int hauteur = 80,
                              int largeurModule = 2,
                              PositionTexteCodeBarres texte = PositionTexteCodeBarres::dessous,
                              AlignementEscPos alignement = AlignementEscPos::centre);
    // GS k in its NUL-terminated form (m 0 to 4) for UPC-A, EAN-13, EAN-8 and Code 39, after
    // the same GS H, GS w and GS h; Code 128 has no such form and is sent as `codeBarres` does.
    EscPosBuilder& codeBarresTermine(TypeCodeBarresEscPos type, const QByteArray& donnees, int hauteur = 80,
                                     int largeurModule = 2,
                                     PositionTexteCodeBarres texte = PositionTexteCodeBarres::dessous,
                                     AlignementEscPos alignement = AlignementEscPos::centre);
    // One line that no earlier state shifts: ESC $ 0 0 (back to the line's start), the style
    // changes, FS . (single-byte characters), the text through the codec, a line feed.
    EscPosBuilder& ligneDepuisDebut(const QString& texte, StyleEscPos style = {});
    // ESC d n: prints and feeds `lignes` lines.
    EscPosBuilder& avancer(int lignes);
    // `nombre` line feeds.
    EscPosBuilder& sautsDeLigne(int nombre);
    // ESC p: the cash-drawer pulse on pin 2.
    EscPosBuilder& ouvrirTiroir();
    // GS V: full cut.
    EscPosBuilder& couper();

    // The bytes written from `debut` to the end, `fois` more times: a run of identical items
    // (label copies) built once. The caller starts the repeated part in the state it ends in.
    EscPosBuilder& repeter(qsizetype debut, int fois);

    const QByteArray& octets() const { return m_octets; }
    qsizetype taille() const { return m_octets.size(); }

private:
    void appliquerAlignement(AlignementEscPos alignement);
    void appliquerGras(bool gras);
    void ligneSimple(const QByteArray& texteEncode, StyleEscPos style);
    void reglagesCodeBarres(int hauteur, int largeurModule, PositionTexteCodeBarres texte,
                            AlignementEscPos alignement);

    ProfilPapierEscPos m_profil;
    const EscPosSingleByteCodec& m_codec;
    QByteArray m_octets;
    AlignementEscPos m_alignement = AlignementEscPos::gauche;
    bool m_gras = false;
};

} // namespace zelvan
