/*
 * Shows PDF bytes held in memory: afficher puts them in a buffer, the document reads from that
 * buffer, and the view draws the document. The buffer has to stay open and unchanged while the
 * document is loaded, which sets the order of calls in afficher.
 */
#include "ui/documents/visionneuse_pdf.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfView>
#include <QVBoxLayout>

namespace zelvan {

VisionneusePdf::VisionneusePdf(QWidget* parent)
    : QWidget(parent), m_document(new QPdfDocument(this)), m_tampon(new QBuffer(this)),
      m_vue(new QPdfView(this)) {
    setObjectName(QStringLiteral("pdf-viewer"));
    m_vue->setObjectName(QStringLiteral("pdf-viewer-view"));
    m_vue->setAccessibleName(QStringLiteral("PDF"));
    m_vue->setPageMode(QPdfView::PageMode::MultiPage);
    m_vue->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_vue->setDocumentMargins(QMargins(12, 12, 12, 12));
    m_vue->setPageSpacing(12);
    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->addWidget(m_vue);
}

VisionneusePdf::~VisionneusePdf() {
    // The view lets go of the document before the document and its bytes go.
    m_vue->setDocument(nullptr);
}

bool VisionneusePdf::afficher(const QByteArray& pdf, const QString& nomFichier) {
    m_vue->setDocument(nullptr);
    m_document->close();
    // QBuffer refuses setData while it is open, so it is closed first, once the document has
    // stopped using it.
    m_tampon->close();
    m_tampon->setData(pdf);
    m_tampon->open(QIODevice::ReadOnly);
    m_document->load(m_tampon);
    m_nomFichier = nomFichier;
    m_vue->setAccessibleName(nomFichier);
    // On failure the view stays without a document, though the new file name is already recorded.
    if (m_document->status() != QPdfDocument::Status::Ready) {
        return false;
    }
    m_vue->setDocument(m_document);
    return true;
}

int VisionneusePdf::nombrePages() const {
    return m_document->status() == QPdfDocument::Status::Ready ? m_document->pageCount() : 0;
}

} // namespace zelvan
