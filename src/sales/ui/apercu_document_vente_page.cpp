/*
 * Shows one PDF full page inside the module scaffold: the constructor hands the bytes and the file
 * name to the viewer, then makes it the scaffold's body, while retranslate() sets the title.
 */
#include "sales/ui/apercu_document_vente_page.h"

#include "ui/documents/visionneuse_pdf.h"
#include "ui/layout/zelvan_module_scaffold.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

ApercuDocumentVentePage::ApercuDocumentVentePage(const QByteArray& pdf, const QString& nomFichier,
                                                 QWidget* parent)
    : Page(parent), m_cadre(new ZelvanModuleScaffold), m_visionneuse(new VisionneusePdf) {
    setObjectName(QStringLiteral("apercu-document-vente-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_visionneuse->afficher(pdf, nomFichier);
    m_cadre->setBody(m_visionneuse);
    // Called without a value, since the preview has no result to hand back.
    m_cadre->setBackHandler([this] { terminer(); });
    layout->addWidget(m_cadre);
    connectRetranslation();
}

void ApercuDocumentVentePage::retranslate() {
    m_cadre->setTitle(selon("Aperçu du document", "Document preview"));
}

} // namespace zelvan
