#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zelvan {

// Repairs and simplifies a text for a Western single-byte code table: accents written as a
// letter and a combining mark are recomposed, French letters damaged by a Windows-1252
// reading of their UTF-8 bytes are repaired, and typographic characters are folded to
// plain ones. One pass; nothing else of the text changes.
QString normalizeEscPosText(const QString& texte);

// The normalised text cut into lines of at most `maxCharacters` UTF-16 units, at runs of
// white space; a longer word is cut in pieces. Never empty (one empty line at least).
// Throws ArgumentInvalideError on "maxCharacters" below 1.
QStringList wrapEscPosWords(const QString& texte, int maxCharacters);

// The code tables whose bytes the codec produces.
enum class EscPosCodePage { cp850 };

// Text to printer bytes in a single-byte code page: the text is normalised, then every code
// point becomes one byte. Control characters and DEL become "?" (a tab a space), so that no
// printed text can carry a command to the printer; a character outside the table is "?".
class EscPosSingleByteCodec {
public:
    explicit constexpr EscPosSingleByteCodec(EscPosCodePage page = EscPosCodePage::cp850) : m_page(page) {}

    EscPosCodePage page() const { return m_page; }
    QByteArray encoder(const QString& texte) const;
    // Printer bytes are never read back: always throws "Décodage ESC/POS non utilisé".
    [[noreturn]] QString decoder(const QByteArray& octets) const;

    // The one instance the tickets use.
    static const EscPosSingleByteCodec& cp850();

private:
    EscPosCodePage m_page;
};

} // namespace zelvan
