/*
 * Turns a QVariant tree into one JSON text by recursive descent. `ecrire` picks a writer from the
 * runtime type of the value: scalars are appended straight to the output string, maps and hashes
 * become a member list that `ecrireObjet` sorts, and the elements of lists and sets are first
 * rendered to texts of their own through the public entry point, then joined. A type without a
 * rule ends in an exception, and the text built so far is dropped with the local string that held
 * it.
 */
#include "lan/canonicalisation_json.h"

#include "core/format_error.h"
#include "core/zelvan_exception.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace zelvan {

namespace {

// Works on UTF-16 code units, so a character outside the basic plane passes through as its two
// surrogates, unchanged. Letters with accents and the slash are copied as they are.
void ecrireTexte(QString& sortie, const QString& texte) {
    static const char hex[] = "0123456789abcdef";
    sortie += QLatin1Char('"');
    for (const QChar c : texte) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"':
            sortie += QLatin1String("\\\"");
            break;
        case u'\\':
            sortie += QLatin1String("\\\\");
            break;
        case u'\b':
            sortie += QLatin1String("\\b");
            break;
        case u'\t':
            sortie += QLatin1String("\\t");
            break;
        case u'\n':
            sortie += QLatin1String("\\n");
            break;
        case u'\f':
            sortie += QLatin1String("\\f");
            break;
        case u'\r':
            sortie += QLatin1String("\\r");
            break;
        default:
            if (u < 0x20) {
                sortie += QLatin1String("\\u00");
                sortie += QLatin1Char(hex[u >> 4]);
                sortie += QLatin1Char(hex[u & 0xF]);
            } else {
                sortie += c;
            }
        }
    }
    sortie += QLatin1Char('"');
}

// Declared ahead because objects and values call each other.
void ecrire(QString& sortie, const QVariant& v);

// Takes the list by value to sort its own copy. The keys come from a map or a hash and are
// distinct, so the unstable sort still gives one order.
void ecrireObjet(QString& sortie, QList<std::pair<QString, QVariant>> membres) {
    // QString's order is the order of UTF-16 code units.
    std::sort(membres.begin(), membres.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    sortie += QLatin1Char('{');
    bool premier = true;
    for (const auto& [cle, valeur] : membres) {
        if (!premier)
            sortie += QLatin1Char(',');
        premier = false;
        ecrireTexte(sortie, cle);
        sortie += QLatin1Char(':');
        ecrire(sortie, valeur);
    }
    sortie += QLatin1Char('}');
}

// The elements are finished JSON texts and must not be quoted again; no elements gives "[]".
void ecrireListe(QString& sortie, const QStringList& elements) {
    sortie += QLatin1Char('[');
    sortie += elements.join(QLatin1Char(','));
    sortie += QLatin1Char(']');
}

// Converted to UTC first, so that one instant held in two zones gives one text: 10:30 at +02:00
// becomes 08:30:00.000Z.
QString texteDate(const QDateTime& moment) {
    return moment.toTimeZone(QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           QLatin1Char('Z');
}

void ecrireNombre(QString& sortie, double d) {
    if (!std::isfinite(d))
        throw FormatError(QStringLiteral("Nombre non fini interdit."));
    char tampon[64];
    // The shortest digits that read back as the same double, whatever the locale: 0.1 gives "0.1",
    // and 1.0 gives "1" just like the integer. No terminator is written, so the length comes from
    // `r.ptr`.
    const auto r = std::to_chars(tampon, tampon + sizeof tampon, d);
    sortie += QString::fromLatin1(tampon, static_cast<qsizetype>(r.ptr - tampon));
}

void ecrire(QString& sortie, const QVariant& v) {
    // A null QString is still a valid variant of type QString: it is written as "" and not as
    // null.
    if (!v.isValid() || v.typeId() == QMetaType::Nullptr) {
        sortie += QLatin1String("null");
        return;
    }
    switch (v.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap m = v.toMap();
        QList<std::pair<QString, QVariant>> membres;
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            membres.append({it.key(), it.value()});
        ecrireObjet(sortie, std::move(membres));
        return;
    }
    // A hash iterates in no fixed order; the sort in `ecrireObjet` makes it equal to a map with
    // the same members.
    case QMetaType::QVariantHash: {
        const QVariantHash m = v.toHash();
        QList<std::pair<QString, QVariant>> membres;
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            membres.append({it.key(), it.value()});
        ecrireObjet(sortie, std::move(membres));
        return;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QStringList elements;
        for (const QVariant& e : v.toList())
            elements.append(CanonicalisationJson::canonicaliserValeurEnTexte(e));
        ecrireListe(sortie, elements);
        return;
    }
    case QMetaType::QDateTime:
        ecrireTexte(sortie, texteDate(v.toDateTime()));
        return;
    case QMetaType::QString:
        ecrireTexte(sortie, v.toString());
        return;
    case QMetaType::Bool:
        sortie += v.toBool() ? QLatin1String("true") : QLatin1String("false");
        return;
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        sortie += QString::number(v.toLongLong());
        return;
    // Kept apart from the signed types so that values above the signed 64-bit maximum keep their
    // digits.
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        sortie += QString::number(v.toULongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        ecrireNombre(sortie, v.toDouble());
        return;
    default:
        break;
    }
    // The type id of EnsembleJson is given at run time, so it cannot be a case label above.
    if (v.metaType() == QMetaType::fromType<EnsembleJson>()) {
        QStringList elements;
        for (const QVariant& e : v.value<EnsembleJson>().elements)
            elements.append(CanonicalisationJson::canonicaliserValeurEnTexte(e));
        // Sorted as rendered text and not by value: 9 and 10 come out as [10,9]. Duplicates stay.
        std::sort(elements.begin(), elements.end());
        ecrireListe(sortie, elements);
        return;
    }
    throw ArgumentError(QStringLiteral("Valeur non représentable en JSON canonique."));
}

} // namespace

QString CanonicalisationJson::canonicaliserValeurEnTexte(const QVariant& valeur) {
    QString sortie;
    ecrire(sortie, valeur);
    return sortie;
}

} // namespace zelvan
