#pragma once

#include "customers/document_client_actions_service.h"
#include "ui/page.h"

class QToolButton;

namespace zelvan {

class VisionneusePdf;
class ZelvanModuleScaffold;

// The preview of a customer document's prepared PDF, titled with its file name on one line,
// cut with an ellipsis when the bar is too narrow, with the system printing and the share of
// the same bytes under that name in its title bar. The page format and orientation are the
// document's own: nothing here changes them.
class ApercuDocumentClientPage : public Page {
    Q_OBJECT
public:
    ApercuDocumentClientPage(DocumentClientActionsService& actions, DocumentClientPrepare prepare,
                             QWidget* parent = nullptr);

    // The system print dialog, then the share-and-save dialog; a failure goes to the message
    // bar. Both stay on the UI thread, where the dialogs live; neither reads the database.
    void imprimer();
    void partager();

    const DocumentClientPrepare& prepare() const { return m_prepare; }
    VisionneusePdf* visionneuse() const { return m_visionneuse; }
    QToolButton* actionImprimer() const { return m_imprimer; }
    QToolButton* actionPartager() const { return m_partager; }
    // The title as the bar shows it now.
    QString titreAffiche() const;

protected:
    void retranslate() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void couperTitre();

    DocumentClientActionsService& m_actions;
    DocumentClientPrepare m_prepare;
    ZelvanModuleScaffold* m_cadre;
    QToolButton* m_imprimer;
    QToolButton* m_partager;
    VisionneusePdf* m_visionneuse;
};

} // namespace zelvan
