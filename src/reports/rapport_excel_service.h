#pragma once

#include "reports/fichier_rapport.h"
#include "reports/rapport.h"

#include <QDateTime>
#include <QList>
#include <optional>
#include <utility>

namespace zelvan {

class AuditWriter;
class DocumentShareService;
class PermissionAuthorizer;

// The periodic report as a one-sheet workbook: nine XML parts written here as text (shared
// strings, the eight cell styles, the figures in A1:B22) and packed by PaquetZip in memory.
// Rights, threads and audit as for the report's PDF.
class RapportExcelService {
public:
    RapportExcelService(PermissionAuthorizer& autorisations, DocumentShareService& partage,
                        AuditWriter& audit);

    FichierRapport preparer(const QDateTime& moment, const QString& libellePeriode, const Rapport& rapport,
                            bool francais);
    std::optional<QString> partager(const FichierRapport& fichier);
    void journaliser(const FichierRapport& fichier);
    void exporterRapport(const QDateTime& moment, const QString& libellePeriode, const Rapport& rapport,
                         bool francais);

    static QString mime() {
        return QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    }
    // Rapport_<yyyy-MM-dd_HH-mm>.xlsx, Report_… in English.
    static QString nomFichier(const QDateTime& moment, bool francais);
    // The nine parts in package order, by their names.
    static QList<std::pair<QString, QByteArray>>
    parties(const QDateTime& moment, const QString& libellePeriode, const Rapport& rapport, bool francais);
    static QByteArray classeur(const QDateTime& moment, const QString& libellePeriode, const Rapport& rapport,
                               bool francais);
    // The sheet's 22 texts in index order, unescaped.
    static QStringList textes(const QDateTime& moment, const QString& libellePeriode, const Rapport& rapport,
                              bool francais);
    // The profit over the revenue as a fraction; 0 without revenue.
    static double marge(const Rapport& rapport);

private:
    PermissionAuthorizer& m_autorisations;
    DocumentShareService& m_partage;
    AuditWriter& m_audit;
};

} // namespace zelvan
