#pragma once

#include "finance/tableau_financier_document.h"

#include <QList>
#include <optional>
#include <utility>

namespace zelvan {

class AuditWriter;
class DatabaseHelper;
class DocumentShareService;
class EnterpriseContextService;
class Horloge;
class PermissionAuthorizer;

// The financial dashboard of one period as a four-sheet workbook (synthesis, comparison,
// series, document information): every part is composed here as XML text, inline strings
// only, and the eleven parts are packed by PaquetZip in memory. Building needs the
// dashboard's three rights and runs on the database worker; the share runs on the UI thread
// and writes the audit entry once the file was handed over, saved or not.
class TableauFinancierExcelService {
public:
    TableauFinancierExcelService(PermissionAuthorizer& autorisations, EnterpriseContextService& contexte,
                                 DatabaseHelper& database, Horloge& horloge, DocumentShareService& partage,
                                 AuditWriter& audit);

    // The workbook of `comparaison` and `serie`, which must be of the same range.
    FichierTableauFinancier preparer(const ComparaisonFinanciere& comparaison, const QString& devise,
                                     const QString& libellePeriode, const SerieFinanciereResultat& serie,
                                     bool francais);
    // Hands the file to the share-and-save (on the UI thread: it may open a dialog); the path
    // it was saved to, nothing when the user dismissed the dialog.
    std::optional<QString> partager(const FichierTableauFinancier& fichier);
    // The audit entry of a file built and handed over, saved or not (on the database worker);
    // a share that failed is no export and is not recorded.
    void journaliser(const FichierTableauFinancier& fichier);

    static QString mime() {
        return QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    }
    // tableau_financier_<first day>_<last day>_<HHMMSS of the moment>.xlsx
    static QString nomFichier(const SyntheseFinanciere& actuelle, const QDateTime& maintenant);
    // The eleven parts in package order, by their names.
    static QList<std::pair<QString, QByteArray>> parties(const ComparaisonFinanciere& comparaison,
                                                         const SerieFinanciereResultat& serie,
                                                         const EnteteTableauFinancier& entete);
    static QByteArray classeur(const ComparaisonFinanciere& comparaison, const SerieFinanciereResultat& serie,
                               const EnteteTableauFinancier& entete);

    // The spreadsheet serial of the date and time the value shows: days from 30 December
    // 1899 plus the fraction of the day. Taken from the calendar fields, never from two
    // instants, so that no zone's offsets of 1899 move a cell.
    static double dateExcel(const QDateTime& moment);
    // "05/03/2026 14 h", "05/03/2026", "Semaine du 05/03/2026", "03/2026".
    static QString libelleIntervalle(const QDateTime& debut, GranulariteFinanciere granularite,
                                     bool francais);
    // "&", "<" and ">" by their entities (cell texts, titles); the attribute form adds the two quotes.
    static QString xml(const QString& texte);
    static QString xmlAttribut(const QString& texte);

private:
    PermissionAuthorizer& m_autorisations;
    EnterpriseContextService& m_contexte;
    DatabaseHelper& m_database;
    Horloge& m_horloge;
    DocumentShareService& m_partage;
    AuditWriter& m_audit;
};

} // namespace zelvan
