#pragma once

#include "reports/fichier_rapport.h"
#include "reports/rapport.h"

#include <QDateTime>
#include <optional>

namespace zelvan {

class AuditWriter;
class DocumentShareService;
class PermissionAuthorizer;

// The periodic report as one A4 page: the dark-blue band, the period, the five figures in a
// two-column table and the date at the foot. It reads nothing: the page passes the report it
// shows and the label that report was computed for. Building needs "rapports.exporter" and
// "finances.statistiques"; the share runs on the UI thread (it may open a dialog) and the
// audit entry is written once the file was handed over, saved or not.
class RapportPdfService {
public:
    RapportPdfService(PermissionAuthorizer& autorisations, DocumentShareService& partage, AuditWriter& audit);

    FichierRapport preparer(const QDateTime& moment, const QString& libellePeriode, const Rapport& rapport,
                            bool francais);
    // The path it was saved to, nothing when the user dismissed the dialog.
    std::optional<QString> partager(const FichierRapport& fichier);
    // A share that failed is no export and is not recorded; this never throws.
    void journaliser(const FichierRapport& fichier);
    // The three in a row, on one thread (the tools' and tests' way).
    void exporterRapport(const QDateTime& moment, const QString& libellePeriode, const Rapport& rapport,
                         bool francais);

    static QByteArray document(const QDateTime& moment, const QString& libellePeriode, const Rapport& rapport,
                               bool francais);
    // Rapport_<yyyy-MM-dd>.pdf, Report_… in English.
    static QString nomFichier(const QDateTime& moment, bool francais);
    // Rounded to a whole number, without grouping: 1250.6 → "1251 FCFA".
    static QString montant(double valeur);

private:
    PermissionAuthorizer& m_autorisations;
    DocumentShareService& m_partage;
    AuditWriter& m_audit;
};

} // namespace zelvan
