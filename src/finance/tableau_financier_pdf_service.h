#pragma once

#include "finance/tableau_financier_document.h"

#include <optional>

namespace zelvan {

class AuditWriter;
class DatabaseHelper;
class DocumentShareService;
class EnterpriseContextService;
class Horloge;
class PermissionAuthorizer;

// The financial dashboard of one period as a multi-page A4 document: the header band and
// the period's particulars on every page, "Page n/N" at every foot (the count from the flow's
// first layout pass), the period's amounts, cash flow, positions, activity, profit breakdown,
// the comparison with the previous period, the series and the two periods side by side, the
// screen's charts replaced by tables. Built on the database worker under the dashboard's
// three rights; shared on the UI thread, then audited.
class TableauFinancierPdfService {
public:
    TableauFinancierPdfService(PermissionAuthorizer& autorisations, EnterpriseContextService& contexte,
                               DatabaseHelper& database, Horloge& horloge, DocumentShareService& partage,
                               AuditWriter& audit);

    FichierTableauFinancier preparer(const ComparaisonFinanciere& comparaison, const QString& devise,
                                     const QString& libellePeriode, const SerieFinanciereResultat& serie,
                                     bool francais);
    // Hands the file to the share-and-save (on the UI thread: it may open a dialog); the path
    // it was saved to, nothing when the user dismissed the dialog.
    std::optional<QString> partager(const FichierTableauFinancier& fichier);
    // The audit entry of a file built and handed over, saved or not (on the database worker);
    // a share that failed is no export and is not recorded.
    void journaliser(const FichierTableauFinancier& fichier);

    // The document's bytes; `pages` receives its page count when given.
    static QByteArray document(const ComparaisonFinanciere& comparaison, const SerieFinanciereResultat& serie,
                               const EnteteTableauFinancier& entete, int* pages = nullptr);
    // tableau_financier_<first day>_<last day>_<milliseconds since the epoch>.pdf
    static QString nomFichier(const SyntheseFinanciere& actuelle, const QDateTime& maintenant);

    // Number texts of the document: "1 234 567", "1 234 568 FCFA", "1234,6", "25,3 %",
    // "+12,5 %" (a stable trend reads "0 %").
    static QString separateurs(qint64 valeur);
    static QString montant(double valeur, const QString& devise);
    static QString nombre(double valeur);
    static QString pourcentage(double valeur);
    static QString variation(const VariationFinanciere& variation);
    // "1er mars 2026" in French, "1 March 2026" in English; with " à 14:30" / " at 14:30".
    static QString dateLongue(const QDate& jour, bool francais);
    static QString dateHeure(const QDateTime& moment, bool francais);
    static QString nomMois(int mois, bool francais);
    // "05/03/2026 14 h", "05/03/2026", "Semaine du 05/03/2026", "mars 2026".
    static QString libelleIntervalle(const QDateTime& debut, GranulariteFinanciere granularite,
                                     bool francais);

private:
    PermissionAuthorizer& m_autorisations;
    EnterpriseContextService& m_contexte;
    DatabaseHelper& m_database;
    Horloge& m_horloge;
    DocumentShareService& m_partage;
    AuditWriter& m_audit;
};

} // namespace zelvan
