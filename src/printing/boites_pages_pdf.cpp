#include "printing/boites_pages_pdf.h"

#include <QPair>
#include <algorithm>

namespace zelvan {

namespace {

// The cross-reference table and "startxref" of `sortie` moved by what was added before each
// source position: `decalages` holds (position in the source, bytes added from there on).
// False when the table cannot be found.
bool recalerReferences(QByteArray& sortie, const QList<QPair<qsizetype, qsizetype>>& decalages) {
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
        return false;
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
    return true;
}

} // namespace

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
    return recalerReferences(sortie, decalages) ? sortie : pdf;
}

} // namespace zelvan

namespace zelvan {

QByteArray ecrireAuteurPdf(const QByteArray& pdf, const QString& auteur) {
    static const QByteArray cle = "\n/Creator ";
    const qsizetype position = pdf.indexOf(cle);
    if (auteur.isEmpty() || position < 0) {
        return pdf;
    }
    // A text string in UTF-16BE with its byte-order mark, written in hexadecimal: no character
    // of the name needs escaping.
    QByteArray utf16("\xFE\xFF", 2);
    for (const QChar c : auteur) {
        utf16.append(static_cast<char>(c.unicode() >> 8)).append(static_cast<char>(c.unicode() & 0xFF));
    }
    const QByteArray ajout = "\n/Author <" + utf16.toHex().toUpper() + '>';
    QByteArray sortie = pdf;
    sortie.insert(position, ajout);
    if (!recalerReferences(sortie, {{position, ajout.size()}})) {
        return pdf;
    }
    return sortie;
}

} // namespace zelvan
