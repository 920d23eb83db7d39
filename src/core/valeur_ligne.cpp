/*
 * Reads typed values out of a QVariantMap row and turns optionals back into variants. Each lenient
 * reader looks up the key and passes the value to a matching "De" function, which works on a bare
 * QVariant; the optional forms give nullopt, and the required forms build on them and throw
 * ArgumentError naming the key. The Stricte readers check the stored type first and throw on a
 * mismatch, where the lenient ones convert or fall back to a default.
 */
#include "core/valeur_ligne.h"

#include "core/date_iso.h"
#include "core/zelvan_exception.h"

#include <cmath>

namespace zelvan {

// Judges by the stored type, not by what could be converted: the text "12" is not a number here,
// and neither is a bool.
bool ValeurLigne::estNombre(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

std::optional<qint64> ValeurLigne::entierDe(const QVariant& v) {
    if (v.isNull() || !estNombre(v)) {
        return std::nullopt;
    }
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        const double d = v.toDouble();
        if (!std::isfinite(d)) {
            return std::nullopt;
        }
        // The cast drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<qint64>(d);
    }
    return v.toLongLong();
}

std::optional<qint64> ValeurLigne::entierOptionnel(const QVariantMap& ligne, const QString& cle) {
    const auto it = ligne.constFind(cle);
    return it == ligne.constEnd() ? std::nullopt : entierDe(*it);
}

// Throws for an absent key, a null and a non-numeric value alike, since entierOptionnel gives
// nullopt for all three.
qint64 ValeurLigne::entierRequis(const QVariantMap& ligne, const QString& cle) {
    const auto valeur = entierOptionnel(ligne, cle);
    if (!valeur) {
        throw ArgumentError(QStringLiteral("Valeur entière manquante : %1").arg(cle));
    }
    return *valeur;
}

// The default replaces null only; other values are converted, so the integer 42 gives "42".
QString ValeurLigne::texteDe(const QVariant& v, const QString& defaut) {
    return v.isNull() ? defaut : v.toString();
}

std::optional<QString> ValeurLigne::texteOptionnelDe(const QVariant& v) {
    return v.isNull() ? std::nullopt : std::optional<QString>(v.toString());
}

QString ValeurLigne::texte(const QVariantMap& ligne, const QString& cle, const QString& defaut) {
    const auto it = ligne.constFind(cle);
    return it == ligne.constEnd() ? defaut : texteDe(*it, defaut);
}

std::optional<QString> ValeurLigne::texteOptionnel(const QVariantMap& ligne, const QString& cle) {
    const auto it = ligne.constFind(cle);
    return it == ligne.constEnd() ? std::nullopt : texteOptionnelDe(*it);
}

QString ValeurLigne::texteRequis(const QVariantMap& ligne, const QString& cle) {
    const auto valeur = texteOptionnel(ligne, cle);
    if (!valeur) {
        throw ArgumentError(QStringLiteral("Valeur manquante : %1").arg(cle));
    }
    return *valeur;
}

// Null takes siAbsent, but a value that is present and not recognised is false whatever siAbsent
// says: 1 gives true, while 2 and the text "1" give false.
bool ValeurLigne::drapeauDe(const QVariant& v, bool siAbsent) {
    if (v.isNull()) {
        return siAbsent;
    }
    if (v.typeId() == QMetaType::Bool) {
        return v.toBool();
    }
    const auto valeur = entierDe(v);
    return valeur && *valeur == 1;
}

bool ValeurLigne::drapeau(const QVariantMap& ligne, const QString& cle, bool siAbsent) {
    const auto it = ligne.constFind(cle);
    return it == ligne.constEnd() ? siAbsent : drapeauDe(*it, siAbsent);
}

std::optional<QDateTime> ValeurLigne::dateDe(const QVariant& v) {
    if (v.isNull()) {
        return std::nullopt;
    }
    // A value that is already a QDateTime is returned as it is, without a detour through text.
    if (v.typeId() == QMetaType::QDateTime) {
        return v.toDateTime();
    }
    const QString texte = v.toString();
    if (texte.isEmpty()) {
        return std::nullopt;
    }
    return DateIso::lire(texte);
}

std::optional<QDateTime> ValeurLigne::dateOptionnelle(const QVariantMap& ligne, const QString& cle) {
    const auto it = ligne.constFind(cle);
    return it == ligne.constEnd() ? std::nullopt : dateDe(*it);
}

QDateTime ValeurLigne::dateRequise(const QVariantMap& ligne, const QString& cle) {
    const auto valeur = dateOptionnelle(ligne, cle);
    if (!valeur) {
        throw ArgumentError(QStringLiteral("Date manquante ou illisible : %1").arg(cle));
    }
    return *valeur;
}

// An empty optional becomes an invalid QVariant, which Qt SQL binds as NULL.
QVariant ValeurLigne::ouNull(const std::optional<qint64>& valeur) {
    return valeur ? QVariant(*valeur) : QVariant();
}

QVariant ValeurLigne::ouNull(const std::optional<QDateTime>& valeur) {
    return valeur ? QVariant(DateIso::local(*valeur)) : QVariant();
}

QVariant ValeurLigne::ouNull(const std::optional<QString>& valeur) {
    return valeur ? QVariant(*valeur) : QVariant();
}

double ValeurLigne::decimalDe(const QVariant& v, double defaut) {
    if (v.isNull()) {
        return defaut;
    }
    bool ok = false;
    const double valeur = v.toDouble(&ok);
    return ok ? valeur : defaut;
}

double ValeurLigne::decimal(const QVariantMap& ligne, const QString& cle, double defaut) {
    const auto it = ligne.constFind(cle);
    return it == ligne.constEnd() ? defaut : decimalDe(*it, defaut);
}

namespace {

[[noreturn]] void typeInvalide(const QString& cle) {
    throw ArgumentError(QStringLiteral("Valeur manquante ou de type invalide : %1").arg(cle));
}

// Floating types are refused even when the value is whole: a stored 3.0 makes the strict
// entierRequis throw, where the lenient one gives 3.
bool estEntier(const QVariant& v) {
    return ValeurLigne::estNombre(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

} // namespace

double ValeurLigne::Stricte::decimalRequis(const QVariantMap& ligne, const QString& cle) {
    // An absent key yields an invalid QVariant, which is not a number, so it fails with the same
    // error as a wrong type.
    const QVariant v = ligne.value(cle);
    if (!estNombre(v)) {
        typeInvalide(cle);
    }
    return v.toDouble();
}

// Absence and null are allowed but a wrong type is not: the text "12.5" throws here, where the
// lenient decimal would parse it.
std::optional<double> ValeurLigne::Stricte::decimalOptionnel(const QVariantMap& ligne, const QString& cle) {
    const QVariant v = ligne.value(cle);
    if (v.isNull()) {
        return std::nullopt;
    }
    if (!estNombre(v)) {
        typeInvalide(cle);
    }
    return v.toDouble();
}

qint64 ValeurLigne::Stricte::entierRequis(const QVariantMap& ligne, const QString& cle) {
    const QVariant v = ligne.value(cle);
    if (!estEntier(v)) {
        typeInvalide(cle);
    }
    return v.toLongLong();
}

std::optional<qint64> ValeurLigne::Stricte::entierOptionnel(const QVariantMap& ligne, const QString& cle) {
    const QVariant v = ligne.value(cle);
    if (v.isNull()) {
        return std::nullopt;
    }
    if (!estEntier(v)) {
        typeInvalide(cle);
    }
    return v.toLongLong();
}

QString ValeurLigne::Stricte::texteRequis(const QVariantMap& ligne, const QString& cle) {
    const QVariant v = ligne.value(cle);
    // The value must already be text; a number throws instead of being converted as in the lenient
    // texteRequis.
    if (v.typeId() != QMetaType::QString) {
        typeInvalide(cle);
    }
    return v.toString();
}

std::optional<QString> ValeurLigne::Stricte::texteOptionnel(const QVariantMap& ligne, const QString& cle) {
    const QVariant v = ligne.value(cle);
    if (v.isNull()) {
        return std::nullopt;
    }
    if (v.typeId() != QMetaType::QString) {
        typeInvalide(cle);
    }
    return v.toString();
}

} // namespace zelvan
