/*
 * Reads typed values from a database row held as a map and throws on a type mismatch instead of
 * converting. The required readers reject a missing key, the optional ones turn it into nullopt,
 * and both check the stored type before any conversion. typeInvalide is their common exit and
 * names the faulty column.
 */
#pragma once

#include "core/zelvan_exception.h"

#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace zelvan::caisse_lecture {

// Register rows are read strictly: a required column that is missing or of another type is
// a broken row, never replaced by a default.
inline bool estNombre(const QVariant& v)
{
    // The stored type decides, not whether a conversion would work: the text "12" and a boolean
    // are both refused.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Floating types are refused even for whole values: 5.0 stored as a double is not an integer here.
inline bool estEntier(const QVariant& v) { return estNombre(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float; }

[[noreturn]] inline void typeInvalide(const QString& cle)
{
    throw ArgumentError(QStringLiteral("Valeur manquante ou de type invalide : %1").arg(cle));
}

inline double decimalRequis(const QVariantMap& ligne, const QString& cle)
{
    const QVariant v = ligne.value(cle);
    // A missing key gives an invalid variant, whose type is no number, so it fails here too.
    // Integers are accepted and widened to double.
    if (!estNombre(v))
        typeInvalide(cle);
    return v.toDouble();
}

inline std::optional<double> decimalOptionnel(const QVariantMap& ligne, const QString& cle)
{
    const QVariant v = ligne.value(cle);
    // An absent column and a null one both give nullopt. This test must precede the type check,
    // which would throw for an absent column.
    if (v.isNull())
        return std::nullopt;
    if (!estNombre(v))
        typeInvalide(cle);
    return v.toDouble();
}

inline qint64 entierRequis(const QVariantMap& ligne, const QString& cle)
{
    const QVariant v = ligne.value(cle);
    if (!estEntier(v))
        typeInvalide(cle);
    return v.toLongLong();
}

inline std::optional<qint64> entierOptionnel(const QVariantMap& ligne, const QString& cle)
{
    const QVariant v = ligne.value(cle);
    if (v.isNull())
        return std::nullopt;
    if (!estEntier(v))
        typeInvalide(cle);
    return v.toLongLong();
}

inline QString texteRequis(const QVariantMap& ligne, const QString& cle)
{
    const QVariant v = ligne.value(cle);
    if (v.typeId() != QMetaType::QString)
        typeInvalide(cle);
    return v.toString();
}

inline std::optional<QString> texteOptionnel(const QVariantMap& ligne, const QString& cle)
{
    const QVariant v = ligne.value(cle);
    if (v.isNull())
        return std::nullopt;
    if (v.typeId() != QMetaType::QString)
        typeInvalide(cle);
    return v.toString();
}

// The default replaces only an absent or null value: an empty text is kept, and a value of another
// type still throws.
inline QString texteOuDefaut(const QVariantMap& ligne, const QString& cle, const QString& defaut)
{
    return texteOptionnel(ligne, cle).value_or(defaut);
}

} // namespace zelvan::caisse_lecture
