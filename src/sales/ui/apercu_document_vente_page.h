#pragma once

#include "ui/page.h"

#include <QByteArray>
#include <QString>

namespace zelvan {

class VisionneusePdf;
class ZelvanModuleScaffold;

// The preview of a sale's prepared PDF: the viewer alone, known by the file name. Printing,
// sharing and saving stay the sheet's buttons; leaving the page returns to the sheet.
class ApercuDocumentVentePage : public Page {
    Q_OBJECT
public:
    ApercuDocumentVentePage(const QByteArray& pdf, const QString& nomFichier, QWidget* parent = nullptr);

    VisionneusePdf* visionneuse() const { return m_visionneuse; }

protected:
    void retranslate() override;

private:
    ZelvanModuleScaffold* m_cadre;
    VisionneusePdf* m_visionneuse;
};

} // namespace zelvan
