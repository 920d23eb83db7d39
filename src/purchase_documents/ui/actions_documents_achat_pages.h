#pragma once

#include "purchase_documents/documents_achat_actions.h"
#include "purchase_documents/ui/affichage_documents_achat.h"
#include "ui/page.h"

#include <functional>

namespace zelvan {

class VisionneusePdf;
class ZelvanButton;
class ZelvanModuleScaffold;

// The preview of a purchase document's prepared PDF, with its printing through the system
// dialog and its sharing.
class ApercuDocumentAchatPage : public Page {
    Q_OBJECT
public:
    ApercuDocumentAchatPage(DocumentAchatPrepare prepare, ActionsDocumentAchat& actions,
                            QWidget* parent = nullptr);

    void imprimer();
    void partager();
    VisionneusePdf* visionneuse() const { return m_visionneuse; }
    const DocumentAchatPrepare& document() const { return m_prepare; }
    ZelvanButton* boutonImprimer() const { return m_imprimer; }
    ZelvanButton* boutonPartager() const { return m_partager; }

protected:
    void retranslate() override;

private:
    DocumentAchatPrepare m_prepare;
    ActionsDocumentAchat& m_actions;
    ZelvanModuleScaffold* m_cadre;
    VisionneusePdf* m_visionneuse;
    ZelvanButton* m_imprimer;
    ZelvanButton* m_partager;
};

// How the detail pages reach the documents' actions: the PDF prepared on the worker, then
// its preview page or the share dialog on the UI thread; the ticket prepared on the worker
// for the default thermal printer, then sent by the print engine. Failures are shown as
// their message alone.
namespace ActionsPagesDocumentsAchat {
using Preparation = std::function<DocumentAchatPrepare()>;
void ouvrirApercu(QWidget* page, ActionsDocumentAchat& actions, Preparation preparer);
void partager(QWidget* page, ActionsDocumentAchat& actions, Preparation preparer);
// `preparer` gets the default printer (none: "Aucune imprimante thermique par défaut.")
// and gives the bytes; `envoyer` sends them.
void imprimerThermique(
    QWidget* page, ActionsDocumentAchat& actions,
    std::function<QByteArray(const ImprimanteConfiguree&)> preparer,
    std::function<void(const QByteArray&, const ImprimanteConfiguree&, ActionsDocumentAchat::FinImpression)>
        envoyer);

// What the order and receipt detail pages offer once the documents' services are there.
ActionsDetailDocumentAchat pourCommande(ServicesPagesDocumentsAchat services);
ActionsDetailDocumentAchat pourReception(ServicesPagesDocumentsAchat services);
} // namespace ActionsPagesDocumentsAchat

} // namespace zelvan
