#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariant>

namespace zelvan {

// An unordered collection: written as a JSON array sorted by the text of its elements, so that
// its iteration order never changes the bytes.
struct EnsembleJson {
    QVariantList elements;
};

// The one JSON form of a value, so that a digest over it depends on the value alone: no white
// space, object keys sorted by UTF-16 code units, dates in UTC with milliseconds and "Z",
// strings escaping only the quotation mark, the backslash and the control characters.
//
// Values: QVariantMap and QVariantHash (text keys), EnsembleJson, QVariantList and
// QStringList, QDateTime, QString, integers, finite doubles, booleans and the null QVariant.
// A non-finite number is refused with FormatError "Nombre non fini interdit."; any other type
// with ArgumentError.
class CanonicalisationJson {
public:
    static QString canonicaliserValeurEnTexte(const QVariant& valeur);
    static QByteArray canonicaliserValeur(const QVariant& valeur) {
        return canonicaliserValeurEnTexte(valeur).toUtf8();
    }
};

} // namespace zelvan

Q_DECLARE_METATYPE(zelvan::EnsembleJson)
