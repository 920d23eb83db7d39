#include "core/texte_saisi.h"

#include "core/zelvan_exception.h"

namespace zelvan {

namespace {
bool interdit(char16_t c) {
    return c == 0 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}
} // namespace

QString TexteSaisi::nettoyer(const QString& texte) {
    QString propre;
    propre.reserve(texte.size());
    for (const QChar c : texte) {
        if (!interdit(c.unicode()))
            propre.append(c);
    }
    return propre.trimmed();
}

QString TexteSaisi::messageTropLong(const QString& champ, int maximum) {
    return QStringLiteral("%1 ne doit pas dépasser %2 caractères.").arg(champ).arg(maximum);
}

QString TexteSaisi::exiger(const QString& texte, int maximum, const QString& champ) {
    const QString propre = nettoyer(texte);
    if (propre.size() > maximum)
        throw ArgumentError(messageTropLong(champ, maximum));
    return propre;
}

} // namespace zelvan
