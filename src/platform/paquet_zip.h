#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace zelvan {

// A ZIP archive built whole in memory over libzip: entries added in order, each compressed
// with the library's default method (deflate) and stamped with the time given at the end.
// Nothing touches the disk, so a failed export leaves no file behind.
class PaquetZip {
public:
    // `nom` is the entry's path inside the archive ("xl/workbook.xml").
    void ajouter(const QString& nom, const QByteArray& octets);
    // The archive's bytes. Throws std::runtime_error with libzip's reason when it cannot be built.
    QByteArray generer(const QDateTime& quand) const;

    struct Entree {
        QString nom;
        QByteArray octets;
    };
    const QList<Entree>& entrees() const { return m_entrees; }

    // The entries of an archive in their stored order, for reading one back (tests, checks).
    // Throws std::runtime_error when `archive` is no readable ZIP.
    static QList<Entree> lire(const QByteArray& archive);

private:
    QList<Entree> m_entrees;
};

} // namespace zelvan
