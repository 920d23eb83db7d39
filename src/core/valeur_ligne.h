#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace zelvan {

// Reading the values of a database row (or of a map built like one) the way every record
// does: numbers of any kind made integer, flags as integer 1, dates as ISO-8601 text.
class ValeurLigne {
public:
    // True for a value of any integer or floating type (a column of INTEGER or REAL affinity).
    static bool estNombre(const QVariant& valeur);
    // Absent when the key is missing, null, or not a number.
    static std::optional<qint64> entierOptionnel(const QVariantMap& ligne, const QString& cle);
    // The same readings of one value, for readers that take a row by column position.
    static std::optional<qint64> entierDe(const QVariant& valeur);
    static QString texteDe(const QVariant& valeur, const QString& defaut = {});
    static std::optional<QString> texteOptionnelDe(const QVariant& valeur);
    static bool drapeauDe(const QVariant& valeur, bool siAbsent);
    static double decimalDe(const QVariant& valeur, double defaut = 0.0);
    static std::optional<QDateTime> dateDe(const QVariant& valeur);
    // Fails with an argument error naming the key when it holds no number.
    static qint64 entierRequis(const QVariantMap& ligne, const QString& cle);
    // The text, or `defaut` when the key is missing or null.
    static QString texte(const QVariantMap& ligne, const QString& cle, const QString& defaut = {});
    static std::optional<QString> texteOptionnel(const QVariantMap& ligne, const QString& cle);
    // Fails with an argument error naming the key when it is missing or null.
    static QString texteRequis(const QVariantMap& ligne, const QString& cle);
    // True exactly when the value is the number 1; `siAbsent` when the key is missing or null.
    static bool drapeau(const QVariantMap& ligne, const QString& cle, bool siAbsent);
    // Absent when missing, null, empty or unreadable.
    static std::optional<QDateTime> dateOptionnelle(const QVariantMap& ligne, const QString& cle);
    // Fails with an argument error naming the key when missing or unreadable.
    static QDateTime dateRequise(const QVariantMap& ligne, const QString& cle);
    // The nullable column value of an optional integer or date.
    static QVariant ouNull(const std::optional<qint64>& valeur);
    static QVariant ouNull(const std::optional<QDateTime>& valeur);
    static QVariant ouNull(const std::optional<QString>& valeur);
    // The number as a decimal, or `defaut` when the key is missing, null or unreadable.
    static double decimal(const QVariantMap& ligne, const QString& cle, double defaut = 0.0);

    // Strict reading, for the records whose rows carry money (a register, its movements):
    // a required column that is missing or of another type is a broken row, never replaced
    // by a default. Optional readers accept a missing or null value and refuse any other type.
    // Every failure is an argument error naming the key.
    struct Stricte {
        static double decimalRequis(const QVariantMap& ligne, const QString& cle);
        static std::optional<double> decimalOptionnel(const QVariantMap& ligne, const QString& cle);
        // An integer type only: a REAL where an id is expected is refused.
        static qint64 entierRequis(const QVariantMap& ligne, const QString& cle);
        static std::optional<qint64> entierOptionnel(const QVariantMap& ligne, const QString& cle);
        static QString texteRequis(const QVariantMap& ligne, const QString& cle);
        static std::optional<QString> texteOptionnel(const QVariantMap& ligne, const QString& cle);
    };
};

} // namespace zelvan
