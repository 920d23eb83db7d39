/*
 * Displays a finished receipt document in a PDF viewer and sends it to a printer or to a file. The
 * title bar action leads to imprimer(); when no printer is available, that offers the PDF instead,
 * and accepting leads to enregistrer(). Both work on the m_document the page keeps for its whole
 * life, and an exception from either ends as an error message on the page.
 */
#include "cash/ui/apercu_recu_caisse_page.h"

#include "cash/recu_caisse_actions_service.h"
#include "ui/background_task.h"
#include "ui/documents/sans_imprimante.h"
#include "ui/documents/visionneuse_pdf.h"
#include "ui/feedback/message_bar.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/theme/glyphes.h"

#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

ApercuRecuCaissePage::ApercuRecuCaissePage(RecuCaisseActionsService& actions, DocumentRecuCaisse document,
                                           QWidget* parent)
    : Page(parent), m_actions(actions), m_document(std::move(document)), m_cadre(new ZelvanModuleScaffold),
      m_visionneuse(new VisionneusePdf) {
    setObjectName(QStringLiteral("apercu-recu-caisse-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_imprimer = m_cadre->addAction(QStringLiteral("receipt-preview-print"),
                                    Glyphes::icone(Glyphes::Glyphe::Imprimante, Qt::white),
                                    QStringLiteral("Imprimer"), [this] { imprimer(); });
    m_visionneuse->afficher(m_document.octets, m_document.nomFichier);
    m_cadre->setBody(m_visionneuse);
    m_cadre->setBackHandler([this] { terminer(); });
    layout->addWidget(m_cadre);
    // Comes last because retranslate() uses m_imprimer, which has no value until addAction() has
    // returned.
    connectRetranslation();
}

void ApercuRecuCaissePage::retranslate() {
    m_cadre->setTitle(m_document.nomFichier);
    m_imprimer->setToolTip(selon("Imprimer", "Print"));
    m_imprimer->setAccessibleName(m_imprimer->toolTip());
}

void ApercuRecuCaissePage::imprimer() {
    if (!m_actions.imprimanteDisponible()) {
        // The proposal may be answered after this page is gone, so its callback holds a guarded
        // pointer rather than this.
        QPointer<ApercuRecuCaissePage> moi(this);
        proposerPdfSansImprimante(this, QStringLiteral("receipt-document"), [moi] {
            if (moi)
                moi->enregistrer();
        });
        return;
    }
    // The system dialog belongs to the UI thread; nothing here reads the database.
    try {
        m_actions.imprimer(m_document);
    } catch (...) {
        MessageBar::show(this, BackgroundTask::message(std::current_exception()), MessageBar::Kind::Error);
    }
}

void ApercuRecuCaissePage::enregistrer() {
    try {
        // A false result, with no exception, leaves the page silent: neither success nor error is
        // announced.
        if (m_actions.partager(m_document))
            MessageBar::show(this, selon("Document enregistré.", "Document saved."),
                             MessageBar::Kind::Success);
    } catch (...) {
        MessageBar::show(this, BackgroundTask::message(std::current_exception()), MessageBar::Kind::Error);
    }
}

} // namespace zelvan
