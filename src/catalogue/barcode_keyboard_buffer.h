#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace zelvan {

// Gathers the characters a keyboard-wedge reader types in one fast burst and hands back
// the code when the burst ends with Enter or Tab. A person typing is far slower than the
// gap allowed between two characters, so what they type never becomes a code.
class BarcodeKeyboardBuffer {
public:
    static constexpr qint64 delaiMaxEntreTouchesUs = 90'000;
    static constexpr int longueurMin = 4;
    static constexpr int longueurMax = 256;

    // One key's text ("\n", "\r" or "\t" for a terminator) at `instantUs` on a monotonic
    // clock; answers the completed code, trimmed, or nothing.
    std::optional<QString> ajouter(const QString& texte, qint64 instantUs);
    void reinitialiser();

    bool estVide() const { return m_texte.isEmpty(); }

private:
    QString m_texte;
    std::optional<qint64> m_derniereTouche;
};

} // namespace zelvan
