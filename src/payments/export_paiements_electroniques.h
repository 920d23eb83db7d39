#pragma once

#include "payments/historique_paiements.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace zelvan {

class DocumentShareService;
class Horloge;
class PermissionAuthorizer;

// One exported file, built whole in memory before it is handed over.
struct FichierExportPaiements {
    QByteArray octets;
    QString nomFichier;
    QString mime;
};

// The payment history as a landscape PDF report or as a spreadsheet (Office Open XML
// written here, packed by PaquetZip), both from one load of the history so that the
// filter summary on top always describes the rows below it. Building needs
// "rapports.exporter", checked before anything is built; nothing is written to the
// database, and no file is left anywhere but where the user saves it.
class ExportPaiementsElectroniques {
public:
    enum class Format { pdf, xlsx };

    // One cell of the spreadsheet grid: a text, or a number written as a number.
    struct CelluleExcel {
        QString valeur;
        bool estNombre = false;

        CelluleExcel() = default;
        explicit CelluleExcel(QString texte) : valeur(std::move(texte)) {}
        static CelluleExcel nombre(double valeur);
        bool operator==(const CelluleExcel&) const = default;
    };
    using GrilleExcel = QList<QList<CelluleExcel>>;

    ExportPaiementsElectroniques(PermissionAuthorizer& autorisations, Horloge& horloge,
                                 DocumentShareService& partage);

    // Builds the file of `historique` in the given language (on the database worker).
    FichierExportPaiements preparer(Format format, const HistoriquePaiements& historique, bool francais);
    // Hands the file to the share-and-save (on the UI thread: it may open a dialog); the path
    // it was saved to, nothing when the user cancelled.
    std::optional<QString> partager(const FichierExportPaiements& fichier);

    static QString sujet() { return QStringLiteral("Export des paiements électroniques"); }
    static QString mimePdf() { return QStringLiteral("application/pdf"); }
    static QString mimeXlsx() {
        return QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    }
    static QString messagePermission() {
        return QStringLiteral("Vous ne disposez pas de la permission d’export.");
    }
    // paiements_electroniques_yyyyMMdd_HHmm.<extension>, in local time.
    static QString nomExport(const QString& extension, const QDateTime& maintenant);

    // The report's bytes; `pages` receives its page count when given.
    static QByteArray genererPdf(const HistoriquePaiements& historique, bool francais,
                                 const QDateTime& maintenant, int* pages = nullptr);

    // The header row and one row of 12 cells per payment, in list order.
    static GrilleExcel grilleExcel(const HistoriquePaiements& historique, bool francais);
    // The worksheet part, line by line.
    static QString feuilleExcel(const GrilleExcel& grille);
    // The five parts that never change, by their names in the package, in package order.
    static const QList<std::pair<QString, QString>>& partiesConstantes();
    // The package: the five constant parts and the worksheet, stamped with `quand`.
    static QByteArray genererXlsx(const GrilleExcel& grille, const QDateTime& quand);

    // The spreadsheet text helpers of ClasseurXlsx, under the names this export has always had.
    static QString retirerHorsXml(const QString& texte);
    static QString echapperXml(const QString& texte);
    static QString nomColonneExcel(int colonne);
    static QString texteNombre(double valeur);

private:
    PermissionAuthorizer& m_autorisations;
    Horloge& m_horloge;
    DocumentShareService& m_partage;
};

} // namespace zelvan
