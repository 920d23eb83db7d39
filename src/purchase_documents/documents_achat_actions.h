#pragma once

#include "printing/imprimante_configuree.h"
#include "printing/resultat_impression.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace zelvan {

class BonAchatFournisseurPdfService;
class BonAchatFournisseurService;
class BonReceptionFournisseurEscPosService;
class BonReceptionFournisseurPdfService;
class BonReceptionFournisseurService;
class CommandeFournisseurEscPosService;
class CommandeFournisseurPdfService;
class CommandeFournisseurService;
class DocumentShareService;
class EnterpriseContextService;
class IDocumentPrinter;
class ImprimanteService;
class PermissionAuthorizer;

// A prepared PDF of a purchase document: its bytes and "<reference>.pdf".
struct DocumentAchatPrepare {
    QByteArray octets;
    QString nomFichier;
};
using CommandeFournisseurPreparee = DocumentAchatPrepare;
using BonReceptionFournisseurPdf = DocumentAchatPrepare;
using BonAchatFournisseurPdf = DocumentAchatPrepare;

// What the machine offers every purchase document once it is a PDF or a ticket: the system
// print dialog, the share-and-save, and the print engine with its default thermal printer.
struct SortiesDocumentsAchat {
    PermissionAuthorizer& autorisations;
    EnterpriseContextService& contexte;
    ImprimanteService& imprimantes;
    IDocumentPrinter& imprimanteDocuments;
    DocumentShareService& partage;
};

// The operations every purchase document's actions share. `preparer…` reads the database
// and runs on the worker; `imprimerPdf`, `partager` and `imprimerThermique` open dialogs or
// reach the printers and run on the UI thread. `imprimerPdf` and `partager` check no right:
// whoever holds a prepared PDF may print or share it.
class ActionsDocumentAchat {
public:
    using FinImpression = std::function<void(const ResultatImpression&)>;

    explicit ActionsDocumentAchat(SortiesDocumentsAchat sorties) : m_sorties(sorties) {}
    virtual ~ActionsDocumentAchat() = default;

    // The default thermal printer, else the first one, else none. No right needed.
    std::optional<ImprimanteConfiguree> imprimanteParDefaut();
    // Throws a state error "Aucune application d’impression disponible." when the machine
    // has no printer; false when the user cancelled the dialog.
    bool imprimerPdf(const DocumentAchatPrepare& prepare);
    // Whether this computer has a printer for the PDF at all.
    bool imprimanteDisponible() const;
    // The saved path, or none when cancelled.
    std::optional<QString> partager(const DocumentAchatPrepare& prepare);

    static QString messageAucuneImprimante() {
        return QStringLiteral("Aucune imprimante thermique par défaut.");
    }
    static QString messageAucuneApplication() {
        return QStringLiteral("Aucune application d’impression disponible.");
    }

protected:
    bool prixVisibles() const;
    void envoyer(const QByteArray& octets, const ImprimanteConfiguree& imprimante, const QString& code,
                 FinImpression fin);

    SortiesDocumentsAchat m_sorties;
};

// Requires "impression.utiliser" for the PDF and the ticket of a purchase order.
class CommandeFournisseurActionsService : public ActionsDocumentAchat {
public:
    CommandeFournisseurActionsService(SortiesDocumentsAchat sorties, CommandeFournisseurService& commandes,
                                      CommandeFournisseurPdfService& pdf,
                                      CommandeFournisseurEscPosService& escPos);
    CommandeFournisseurPreparee preparerPdf(qint64 commandeId);
    // The ticket's bytes for that printer's paper, cut and drawer (worker).
    QByteArray preparerThermique(qint64 commandeId, const ImprimanteConfiguree& imprimante);
    // Sends prepared bytes through the print engine under the right (UI thread).
    void imprimerThermique(const QByteArray& octets, const ImprimanteConfiguree& imprimante,
                           FinImpression fin);

private:
    CommandeFournisseurService& m_commandes;
    CommandeFournisseurPdfService& m_pdf;
    CommandeFournisseurEscPosService& m_escPos;
};

// Requires "receptions_fournisseurs.imprimer" for the PDF and the ticket of a goods receipt.
class BonReceptionFournisseurActionsService : public ActionsDocumentAchat {
public:
    BonReceptionFournisseurActionsService(SortiesDocumentsAchat sorties,
                                          BonReceptionFournisseurService& receptions,
                                          BonReceptionFournisseurPdfService& pdf,
                                          BonReceptionFournisseurEscPosService& escPos);
    BonReceptionFournisseurPdf preparerPdf(qint64 receptionId);
    QByteArray preparerThermique(qint64 receptionId, const ImprimanteConfiguree& imprimante);
    void imprimerThermique(const QByteArray& octets, const ImprimanteConfiguree& imprimante,
                           FinImpression fin);

private:
    BonReceptionFournisseurService& m_receptions;
    BonReceptionFournisseurPdfService& m_pdf;
    BonReceptionFournisseurEscPosService& m_escPos;
};

// Requires "bons_achat_fournisseurs.imprimer" for a bill's PDF, a draft's too. A bill has no
// thermal ticket.
class BonAchatFournisseurActionsService : public ActionsDocumentAchat {
public:
    BonAchatFournisseurActionsService(SortiesDocumentsAchat sorties, BonAchatFournisseurService& bons,
                                      BonAchatFournisseurPdfService& pdf);
    BonAchatFournisseurPdf preparerPdf(qint64 bonId);

private:
    BonAchatFournisseurService& m_bons;
    BonAchatFournisseurPdfService& m_pdf;
};

} // namespace zelvan
