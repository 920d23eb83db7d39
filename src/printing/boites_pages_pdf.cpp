#include "printing/boites_pages_pdf.h"

#include <QPair>
#include <algorithm>

namespace zelvan {

QByteArray ecrireBoitesPagesExactes(const QByteArray& pdf, const QList<QSizeF>& tailles) {
    if (tailles.isEmpty()) {
        return pdf;
    }
    const auto boite = [](const QSizeF& taille) {
        return "/MediaBox [0 0 " + QByteArray::number(taille.width(), 'f', 2) + ' ' +
               QByteArray::number(taille.height(), 'f', 2) + ']';
    };
    qsizetype page = 0;
    QByteArray sortie;
    sortie.reserve(pdf.size() + 256);
    // (position in the source, bytes added from there on)
    QList<QPair<qsizetype, qsizetype>> decalages;
    qsizetype lu = 0;
    qsizetype ajoute = 0;
    static const QByteArray cle = "/MediaBox [";
    while (true) {
        const qsizetype debut = pdf.indexOf(cle, lu);
        if (debut < 0) {
            break;
        }
        const qsizetype fin = pdf.indexOf(']', debut);
        if (fin < 0) {
            break;
        }
        const QByteArray exacte = boite(tailles.at(std::min(page, tailles.size() - 1)));
        ++page;
        sortie.append(pdf.constData() + lu, debut - lu);
        sortie.append(exacte);
        ajoute += exacte.size() - (fin + 1 - debut);
        decalages.append({fin + 1, ajoute});
        lu = fin + 1;
    }
    sortie.append(pdf.constData() + lu, pdf.size() - lu);
    if (decalages.isEmpty()) {
        return pdf;
    }
    const auto nouvellePosition = [&](qsizetype ancienne) {
        qsizetype d = 0;
        for (const auto& [position, cumul] : decalages) {
            if (ancienne >= position) {
                d = cumul;
            }
        }
        return ancienne + d;
    };
    // "xref\n0 N\n" then N entries of 20 bytes "oooooooooo ggggg n\r\n".
    qsizetype xref = sortie.lastIndexOf("\nxref\n");
    if (xref < 0) {
        return pdf;
    }
    xref += 1;
    qsizetype ligne = sortie.indexOf('\n', xref + 5);
    qsizetype entree = ligne + 1;
    while (entree + 20 <= sortie.size() && (sortie.at(entree + 17) == 'n' || sortie.at(entree + 17) == 'f')) {
        if (sortie.at(entree + 17) == 'n') {
            const qsizetype ancienne = sortie.mid(entree, 10).toLongLong();
            sortie.replace(entree, 10,
                           QByteArray::number(nouvellePosition(ancienne)).rightJustified(10, '0'));
        }
        entree += 20;
    }
    const qsizetype debutXref = sortie.lastIndexOf("startxref\n");
    if (debutXref >= 0) {
        const qsizetype nombre = debutXref + 10;
        const qsizetype finNombre = sortie.indexOf('\n', nombre);
        sortie.replace(nombre, finNombre - nombre, QByteArray::number(xref));
    }
    return sortie;
}

} // namespace zelvan
