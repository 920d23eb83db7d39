#pragma once

#include "printing/imprimante_configuree.h"
#include "printing/resultat_impression.h"
#include "sales/document_vente_ticket_data.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

namespace zelvan {

class DocumentShareService;
class DocumentVenteEscPosService;
class DocumentVenteService;
class DocumentVenteTicketDataService;
class EnterpriseContextService;
class Horloge;
class IDocumentPrinter;
class ImprimanteService;
class LanguageNotifier;
class PermissionAuthorizer;

// A sale's PDF document, made for one action and dropped after it.
struct DocumentVentePrepare {
    QByteArray octets;
    QString nomFichier;
};

// What can be done with the documents of one recorded sale: make the PDF (A4 invoice or
// 58/80 mm ticket), print it through the system, share or save it, and send the ticket
// straight to the default thermal printer with the failed-print queue kept up to date.
// Every operation that reads the sale requires "impression.reimprimer" for a reprint and
// "impression.utiliser" otherwise. It keeps no state between calls and writes no business
// table.
//
// Threads: `preparer`, `recupererImprimanteThermiqueParDefaut`, `preparerTicket`,
// `consignerImpression` and `annulerImpressionEnAttente` read or write the database and run
// on the worker; `imprimer`, `partager` and `enregistrerPdf` open system dialogs and run on
// the UI thread; `imprimerThermique` starts on the UI thread and hops between both.
class DocumentVenteActionsService {
public:
    using FinImpression = std::function<void(const ResultatImpression&)>;
    using Echec = std::function<void(std::exception_ptr)>;

    DocumentVenteActionsService(PermissionAuthorizer& autorisations, EnterpriseContextService& contexte,
                                DocumentVenteTicketDataService& donnees, DocumentVenteService& pdf,
                                DocumentVenteEscPosService& escPos, ImprimanteService& imprimantes,
                                IDocumentPrinter& imprimanteDocuments, DocumentShareService& partage,
                                const LanguageNotifier& langue, Horloge& horloge);

    // The code every action on this sale's documents requires.
    static QString codePermission(bool reimpression);

    DocumentVentePrepare preparer(const QList<DetailVente>& details, FormatPapierImpression format,
                                  bool reimpression, const VenteGroupe& vente);
    // Throws DocumentVenteException "Aucune application d’impression disponible." when the
    // machine has no printer; false when the user cancelled the dialog.
    bool imprimer(const DocumentVentePrepare& prepare);
    // Whether this computer has a printer to send the PDF to.
    bool imprimanteDisponible() const;
    // "Document de vente " + the file name as text, the file name as subject; the saved
    // path, or nothing when cancelled.
    std::optional<QString> partager(const DocumentVentePrepare& prepare);
    std::optional<QString> enregistrerPdf(const DocumentVentePrepare& prepare);
    void ouvrirDossier(const QString& chemin);

    std::optional<ImprimanteConfiguree> recupererImprimanteThermiqueParDefaut(bool reimpression);

    // The ticket's bytes for `imprimante` (its paper width, cut and drawer). The drawer opens
    // only on a first print of a sale that is not cancelled: a reprint or a cancelled sale
    // never pulses it, nor a second first print (a copy for the customer) once the sale's
    // drawer was opened by an earlier ticket that printed. `pulsation`, when given, tells
    // whether these bytes carry the drawer's pulse.
    QByteArray preparerTicket(const QList<DetailVente>& details, const ImprimanteConfiguree& imprimante,
                              bool reimpression, const VenteGroupe& vente, bool* pulsation = nullptr);
    // After a print of a sale with an id: a success forgets its queue entry, a failure
    // records it (count plus one, kept within 1 to 5). A bookkeeping failure is logged and
    // never changes what the print itself did: a printed ticket is never reported failed.
    // Only a failed print whose ticket carried the drawer's pulse (`pulsation`) lets the
    // sale's next first print open the drawer: a failed copy leaves the drawer opened once.
    void consignerImpression(const ResultatImpression& resultat, const ImprimanteConfiguree& imprimante,
                             const VenteGroupe& vente, bool pulsation = false);
    // The whole thermal print: the ticket prepared on the worker, sent by the print engine,
    // the queue kept; `fin` receives the print's result, `echec` a failure to prepare it
    // (a refused permission, incomplete sale data). Nothing reaches either once `contexte`
    // is destroyed.
    void imprimerThermique(QObject* contexte, const QList<DetailVente>& details,
                           const ImprimanteConfiguree& imprimante, bool reimpression,
                           const VenteGroupe& vente, FinImpression fin, Echec echec);
    void annulerImpressionEnAttente(const ImprimanteConfiguree& imprimante, const VenteGroupe& vente);

    // "facture" for A4, "ticket" otherwise, "_", the trimmed reference with every character
    // but A-Z, a-z, 0-9, "_" and "-" replaced by "_" ("vente" when empty), ".pdf".
    static QString nomFichier(const QString& reference, FormatPapierImpression format);

private:
    std::optional<QByteArray> chargerLogo(const QString& chemin) const;
    DocumentVenteTicketData donneesPour(const QList<DetailVente>& details, bool reimpression,
                                        const VenteGroupe& vente);
    QString selon(const QString& francais, const QString& anglais) const;

    PermissionAuthorizer& m_autorisations;
    EnterpriseContextService& m_contexte;
    DocumentVenteTicketDataService& m_donnees;
    DocumentVenteService& m_pdf;
    DocumentVenteEscPosService& m_escPos;
    ImprimanteService& m_imprimantes;
    IDocumentPrinter& m_imprimanteDocuments;
    DocumentShareService& m_partage;
    const LanguageNotifier& m_langue;
    Horloge& m_horloge;
    // The sales whose ticket carried the drawer pulse, unless that print failed: the drawer
    // opens once for the cash of one sale.
    QMutex m_verrouTiroirs;
    QSet<qint64> m_tiroirsOuverts;
};

} // namespace zelvan
