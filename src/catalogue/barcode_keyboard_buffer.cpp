#include "catalogue/barcode_keyboard_buffer.h"

namespace zelvan {

namespace {
bool estTerminateur(const QString& texte) {
    return texte == QLatin1String("\n") || texte == QLatin1String("\r") || texte == QLatin1String("\t");
}
} // namespace

void BarcodeKeyboardBuffer::reinitialiser() {
    m_texte.clear();
    m_derniereTouche.reset();
}

std::optional<QString> BarcodeKeyboardBuffer::ajouter(const QString& texte, qint64 instantUs) {
    if (estTerminateur(texte)) {
        // A reader sends its terminator right after the last character; one that comes
        // late was pressed by a person after the burst had already ended, and the
        // characters before it were typed by hand.
        const bool tardif = m_derniereTouche && instantUs - *m_derniereTouche > delaiMaxEntreTouchesUs;
        const QString code = m_texte.trimmed();
        reinitialiser();
        if (tardif || code.size() < longueurMin) {
            return std::nullopt;
        }
        return code;
    }
    if (texte.size() != 1) {
        return std::nullopt;
    }
    if (m_derniereTouche && instantUs - *m_derniereTouche > delaiMaxEntreTouchesUs) {
        m_texte.clear();
    }
    m_texte.append(texte);
    if (m_texte.size() > longueurMax) {
        reinitialiser();
    } else {
        m_derniereTouche = instantUs;
    }
    return std::nullopt;
}

} // namespace zelvan
