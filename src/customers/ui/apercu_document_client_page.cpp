/*
 * Previews a prepared PDF and lets the user print it or save it. The constructor gives the bytes
 * to the viewer and wires the two toolbar actions to imprimer() and partager(), both of which work
 * from the same m_prepare. Printing falls back on partager() when no printer is available. The
 * title is the file name, cut again by couperTitre() on each resize and language change.
 */
#include "customers/ui/apercu_document_client_page.h"

#include "ui/background_task.h"
#include "ui/documents/sans_imprimante.h"
#include "ui/documents/visionneuse_pdf.h"
#include "ui/feedback/message_bar.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/theme/glyphes.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

ApercuDocumentClientPage::ApercuDocumentClientPage(DocumentClientActionsService& actions,
                                                   DocumentClientPrepare prepare, QWidget* parent)
    : Page(parent), m_actions(actions), m_prepare(std::move(prepare)), m_cadre(new ZelvanModuleScaffold),
      m_visionneuse(new VisionneusePdf) {
    setObjectName(QStringLiteral("apercu-document-client-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_imprimer = m_cadre->addAction(QStringLiteral("customer-document-preview-print"),
                                    Glyphes::icone(Glyphes::Glyphe::Imprimante, Qt::white),
                                    QStringLiteral("Imprimer"), [this] { imprimer(); });
    m_partager = m_cadre->addAction(QStringLiteral("customer-document-preview-share"),
                                    Glyphes::icone(Glyphes::Glyphe::Enregistrer, Qt::white),
                                    QStringLiteral("Partager"), [this] { partager(); });
    // Reads m_prepare and not the parameter, which the initializer list has moved from.
    m_visionneuse->afficher(m_prepare.octets, m_prepare.nomFichier);
    m_cadre->setBody(m_visionneuse);
    m_cadre->setBackHandler([this] { terminer(); });
    // A long file name is cut to the bar instead of widening the page.
    if (auto* titre = m_cadre->findChild<QLabel*>(QStringLiteral("module-title")))
        titre->setSizePolicy(QSizePolicy::Ignored, titre->sizePolicy().verticalPolicy());
    layout->addWidget(m_cadre);
    connectRetranslation();
}

void ApercuDocumentClientPage::retranslate() {
    m_imprimer->setToolTip(selon("Imprimer", "Print"));
    m_imprimer->setAccessibleName(m_imprimer->toolTip());
    m_partager->setToolTip(selon("Partager", "Share"));
    m_partager->setAccessibleName(m_partager->toolTip());
    couperTitre();
}

void ApercuDocumentClientPage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    couperTitre();
}

// The title as set on the bar, possibly shortened; the full file name stays in m_prepare.
QString ApercuDocumentClientPage::titreAffiche() const {
    return m_cadre->title();
}

// Fits the file name to the page width, reserving 140 pixels on each side with a floor of 80. A
// page 800 wide leaves 520 for the name; one 300 wide would leave 20, so 80 is used. Without a
// title label to measure with, the name is set uncut.
void ApercuDocumentClientPage::couperTitre() {
    auto* titre = m_cadre->findChild<QLabel*>(QStringLiteral("module-title"));
    if (!titre) {
        m_cadre->setTitle(m_prepare.nomFichier);
        return;
    }
    // The room between the back button and the actions, which sit on either side of the title.
    const int place = std::max(80, width() - 2 * 140);
    // Cut from the full name each time, not from the title shown, so widening the page brings the
    // hidden characters back.
    m_cadre->setTitle(titre->fontMetrics().elidedText(m_prepare.nomFichier, Qt::ElideRight, place));
    titre->setAccessibleName(m_prepare.nomFichier);
    titre->setToolTip(m_prepare.nomFichier);
}

void ApercuDocumentClientPage::imprimer() {
    if (!m_actions.imprimanteDisponible()) {
        // The offer may be answered after this page is gone; the guarded pointer then reads null
        // and nothing is done.
        QPointer<ApercuDocumentClientPage> moi(this);
        proposerPdfSansImprimante(this, QStringLiteral("customer-document"), [moi] {
            if (moi)
                moi->partager();
        });
        return;
    }
    // An exception is turned into a message here, so it does not escape into the click handler
    // that called.
    try {
        m_actions.imprimer(m_prepare);
    } catch (...) {
        MessageBar::show(this, BackgroundTask::message(std::current_exception()), MessageBar::Kind::Error);
    }
}

// Saves the PDF and offers to open its folder. When the service returns no path, nothing is shown,
// neither success nor error.
void ApercuDocumentClientPage::partager() {
    try {
        if (const std::optional<QString> chemin = m_actions.partagerPdf(m_prepare)) {
            // The action copies the path because it can be clicked long after chemin has gone out
            // of scope.
            MessageBar::showWithAction(this, selon("Document enregistré.", "Document saved."),
                                       MessageBar::Kind::Success, selon("Ouvrir le dossier", "Open folder"),
                                       [this, c = *chemin] { m_actions.ouvrirDossier(c); });
        }
    } catch (...) {
        MessageBar::show(this, BackgroundTask::message(std::current_exception()), MessageBar::Kind::Error);
    }
}

} // namespace zelvan
