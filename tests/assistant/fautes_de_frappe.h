#pragma once

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvan::test {

// One row of fautes_de_frappe.tsv: what was typed and what the normaliser must make of it.
struct FauteDeFrappe {
    int ligne = 0;
    QString saisie;
    QString attendu;
    QString raison;
    qsizetype champs = 0; // three in a well-formed row
};

// The rows of the file, comments ("#") and blank lines skipped; none when the file cannot be
// read. Fields are taken as they stand, blanks included: a row may test blanks around a word.
inline std::optional<QList<FauteDeFrappe>> lireFautesDeFrappe(const QString& chemin) {
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QList<FauteDeFrappe> rangs;
    const QStringList lignes = QString::fromUtf8(fichier.readAll()).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lignes.size(); ++i) {
        const QString& ligne = lignes.at(i);
        if (ligne.trimmed().isEmpty() || ligne.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const QStringList champs = ligne.split(QLatin1Char('\t'));
        rangs.append(
            {static_cast<int>(i + 1), champs.value(0), champs.value(1), champs.value(2), champs.size()});
    }
    return rangs;
}

} // namespace zelvan::test
