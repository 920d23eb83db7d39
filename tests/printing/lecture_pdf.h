/*
 * Writes the PDF bytes it is given into a temporary folder, then runs poppler's command-line tools
 * on that file and returns what they print or render. Page count, page size and font names are
 * parsed from the tools' text output, and a page image is read back from a PNG file. Nothing is
 * cached, so asking twice runs the tool twice. A tool that times out or exits with an error marks
 * the running test as failed but does not stop it.
 */
#pragma once

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zelvan::test {

// Reads a PDF back with poppler's tools, as a person or a printer would see it.
class LecturePdf {
public:
    explicit LecturePdf(const QByteArray& pdf) {
        m_chemin = m_dossier.filePath(QStringLiteral("document.pdf"));
        // The local file is closed, and so flushed, when the constructor ends, before any tool
        // opens the path.
        QFile f(m_chemin);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pdf);
    }

    // The text of every page in reading order (pages end with a form feed).
    QString texte() const {
        // The final "-" sends the text to standard output, which is what lancer returns.
        return lancer(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), m_chemin, "-"});
    }
    QString texteBrut() const { return lancer(QStringLiteral("pdftotext"), {m_chemin, "-"}); }
    // pdfinfo's "Key: value" lines.
    QString info() const { return lancer(QStringLiteral("pdfinfo"), {m_chemin}); }
    QString valeurInfo(const QString& cle) const {
        for (const QString& ligne : info().split(QLatin1Char('\n'))) {
            // The colon is part of the match so that only a whole key counts: "Page" finds neither
            // "Pages:" nor "Page size:".
            if (ligne.startsWith(cle + QLatin1Char(':'))) {
                return ligne.mid(cle.size() + 1).trimmed();
            }
        }
        return {};
    }
    int pages() const { return valeurInfo(QStringLiteral("Pages")).toInt(); }
    // "164.41 x 291.97 pts" as two numbers.
    QSizeF taillePage() const {
        // Part 0 is the width, 1 the "x" and 2 the height; a missing line splits into one empty
        // part and gives an invalid size.
        const QStringList m = valeurInfo(QStringLiteral("Page size")).split(QLatin1Char(' '));
        return m.size() >= 3 ? QSizeF(m[0].toDouble(), m[2].toDouble()) : QSizeF();
    }
    // The fonts the file names (pdffonts' first column).
    QStringList polices() const {
        QStringList noms;
        const QStringList lignes = lancer(QStringLiteral("pdffonts"), {m_chemin}).split(QLatin1Char('\n'));
        // The first two lines are the column titles and their dashes; the empty piece after the
        // last newline is skipped below.
        for (int i = 2; i < lignes.size(); ++i) {
            const QString nom = lignes[i].section(QLatin1Char(' '), 0, 0);
            if (!nom.isEmpty()) {
                noms << nom;
            }
        }
        return noms;
    }
    // Page `page` (from 1) rendered at `dpi`.
    QImage image(int page = 1, int dpi = 200) const {
        const QString base = m_dossier.filePath(QStringLiteral("page%1").arg(page));
        lancer(QStringLiteral("pdftoppm"),
               {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QString::number(page),
                QStringLiteral("-l"), QString::number(page), QStringLiteral("-png"),
                QStringLiteral("-singlefile"), m_chemin, base});
        // With -singlefile the tool adds only ".png" to the base, no page number. Rendering the
        // same page again overwrites its file, and a file that cannot be read gives a null image.
        return QImage(base + QStringLiteral(".png"));
    }
    QString chemin() const { return m_chemin; }

private:
    static QString lancer(const QString& programme, const QStringList& arguments) {
        QProcess p;
        p.start(programme, arguments);
        EXPECT_TRUE(p.waitForFinished(60000)) << programme.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << programme.toStdString() << " "
                                   << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // Deleted with its contents when this object goes, so the path from chemin() is good only as
    // long as the object lives.
    QTemporaryDir m_dossier;
    QString m_chemin;
};

} // namespace zelvan::test
