#include "core/compteur_references.h"

#include "core/schema_catalogue.h"

#include <QStringList>
#include <algorithm>
#include <optional>
#include <utility>

namespace zelvan {

namespace {

// The first text above every text that starts with `prefixe`: the references of a prefix
// are the range [prefixe, borne) of the reference index. LIKE cannot use that index (its
// comparison folds case, the index does not), so the range is written out.
QString borneSuperieure(const QString& prefixe) {
    QString borne = prefixe;
    while (!borne.isEmpty()) {
        const QChar dernier = borne.back();
        if (dernier.unicode() < 0xFFFF) {
            borne.back() = QChar(static_cast<char16_t>(dernier.unicode() + 1));
            return borne;
        }
        borne.chop(1);
    }
    return borne;
}

} // namespace

QString CompteurReferences::formater(const QString& prefixe, qint64 numero, int chiffres) {
    return prefixe + QStringLiteral("%1").arg(numero, chiffres, 10, QLatin1Char('0'));
}

qint64 CompteurReferences::plusGrandNumeroStocke(DatabaseExecutor& executor, const Serie& serie) {
    SchemaCatalogue::exigerColonne(serie.table, serie.colonne);
    QStringList conditions;
    QVariantList arguments;
    for (const auto& [colonne, valeur] : serie.egalites) {
        SchemaCatalogue::exigerColonne(serie.table, colonne);
        conditions << colonne + QStringLiteral(" = ?");
        arguments << valeur;
    }
    conditions << serie.colonne + QStringLiteral(" >= ?");
    arguments << serie.prefixe;
    const QString borne = borneSuperieure(serie.prefixe);
    if (!borne.isEmpty()) {
        conditions << serie.colonne + QStringLiteral(" < ?");
        arguments << borne;
    }
    // The numbers are compared as numbers: in text order "10000" comes before "9999". A
    // reference whose tail is not a whole number counts as 0.
    const auto valeur = executor.scalar(
        QStringLiteral("SELECT MAX(CASE WHEN substr(%1, ?) GLOB '[0-9]*' AND substr(%1, ?) NOT GLOB "
                       "'*[^0-9]*' THEN CAST(substr(%1, ?) AS INTEGER) ELSE 0 END) FROM %2 WHERE %3")
            .arg(serie.colonne, serie.table, conditions.join(QStringLiteral(" AND "))),
        QVariantList{serie.prefixe.size() + 1, serie.prefixe.size() + 1, serie.prefixe.size() + 1} +
            arguments);
    return valeur && !valeur->isNull() ? valeur->toLongLong() : 0;
}

namespace {

// The conditions that narrow the rows to the series (its equalities and the prefix's range
// of the reference index), with their arguments.
std::pair<QString, QVariantList> conditionsSerie(const CompteurReferences::Serie& serie) {
    SchemaCatalogue::exigerColonne(serie.table, serie.colonne);
    QStringList conditions;
    QVariantList arguments;
    for (const auto& [colonne, valeur] : serie.egalites) {
        SchemaCatalogue::exigerColonne(serie.table, colonne);
        conditions << colonne + QStringLiteral(" = ?");
        arguments << valeur;
    }
    conditions << serie.colonne + QStringLiteral(" >= ?");
    arguments << serie.prefixe;
    const QString borne = borneSuperieure(serie.prefixe);
    if (!borne.isEmpty()) {
        conditions << serie.colonne + QStringLiteral(" < ?");
        arguments << borne;
    }
    return {conditions.join(QStringLiteral(" AND ")), arguments};
}

// The tail of a reference after the prefix as a number; none when it is not only digits.
std::optional<qint64> numeroFinal(const QString& reference, const QString& prefixe) {
    const QString fin = reference.mid(prefixe.size());
    if (fin.isEmpty() || fin.size() > 18)
        return std::nullopt;
    for (const QChar c : fin)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return fin.toLongLong();
}

} // namespace

qint64 CompteurReferences::prochainNumeroIndexe(DatabaseExecutor& transaction, const Serie& serie,
                                                int chiffres) {
    const auto [condition, arguments] = conditionsSerie(serie);
    // The counter and the series' last reference in text order, in one statement of two seeks.
    const auto ligne = transaction.firstRow(
        QStringLiteral("SELECT (SELECT dernierNumero FROM compteurs_references WHERE serie = ?) AS stocke, "
                       "(SELECT %1 FROM %2 WHERE %3 ORDER BY %1 DESC LIMIT 1) AS derniere")
            .arg(serie.colonne, serie.table, condition),
        QVariantList{serie.serie} + arguments);
    const QVariant stocke = ligne ? ligne->value(QStringLiteral("stocke")) : QVariant();
    const QVariant derniere = ligne ? ligne->value(QStringLiteral("derniere")) : QVariant();
    qint64 dernier = stocke.isNull() ? 0 : stocke.toLongLong();
    if (!derniere.isNull()) {
        const auto numero = numeroFinal(derniere.toString(), serie.prefixe);
        // A series met for the first time, or holding a reference of another form: the
        // full read, once.
        if (stocke.isNull() || !numero)
            dernier = std::max(dernier, plusGrandNumeroStocke(transaction, serie));
        else
            dernier = std::max(dernier, *numero);
    }
    qint64 numero = dernier + 1;
    // Past the width, text order no longer follows the numbers: look each candidate up.
    if (formater(QString(), numero, chiffres).size() > chiffres) {
        QStringList conditions;
        QVariantList args;
        for (const auto& [colonne, valeur] : serie.egalites) {
            conditions << colonne + QStringLiteral(" = ?");
            args << valeur;
        }
        conditions << serie.colonne + QStringLiteral(" = ?");
        const QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1")
                                .arg(serie.table, conditions.join(QStringLiteral(" AND ")));
        while (transaction.scalar(sql, args + QVariantList{formater(serie.prefixe, numero, chiffres)}))
            ++numero;
    }
    transaction.execute(
        QStringLiteral("INSERT INTO compteurs_references (serie, dernierNumero) VALUES (?, ?) "
                       "ON CONFLICT(serie) DO UPDATE SET dernierNumero = excluded.dernierNumero"),
        {serie.serie, numero});
    return numero;
}

qint64 CompteurReferences::prochainNumero(DatabaseExecutor& transaction, const Serie& serie) {
    const auto stocke = transaction.scalar(
        QStringLiteral("SELECT dernierNumero FROM compteurs_references WHERE serie = ?"), {serie.serie});
    const qint64 dernier =
        std::max(stocke ? stocke->toLongLong() : 0, plusGrandNumeroStocke(transaction, serie));
    const qint64 numero = dernier + 1;
    transaction.execute(
        QStringLiteral("INSERT INTO compteurs_references (serie, dernierNumero) VALUES (?, ?) "
                       "ON CONFLICT(serie) DO UPDATE SET dernierNumero = excluded.dernierNumero"),
        {serie.serie, numero});
    return numero;
}

qint64 CompteurReferences::numeroSuivantLu(DatabaseExecutor& executor, const Serie& serie) {
    const auto stocke = executor.scalar(
        QStringLiteral("SELECT dernierNumero FROM compteurs_references WHERE serie = ?"), {serie.serie});
    return std::max(stocke ? stocke->toLongLong() : 0, plusGrandNumeroStocke(executor, serie)) + 1;
}

void CompteurReferences::relever(DatabaseExecutor& transaction, const Serie& serie, qint64 numero) {
    transaction.execute(
        QStringLiteral("INSERT INTO compteurs_references (serie, dernierNumero) VALUES (?, ?) "
                       "ON CONFLICT(serie) DO UPDATE SET dernierNumero = MAX(dernierNumero, "
                       "excluded.dernierNumero)"),
        {serie.serie, numero});
}

} // namespace zelvan
