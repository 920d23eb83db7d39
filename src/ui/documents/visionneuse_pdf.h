#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

class QBuffer;
class QPdfDocument;
class QPdfView;

namespace zelvan {

// The PDF viewer of every preview page: the document's bytes shown page after page, fitted
// to the viewer's width, known by its file name. It only shows: printing, sharing and
// saving are the buttons of the page that holds it.
class VisionneusePdf : public QWidget {
    Q_OBJECT
public:
    explicit VisionneusePdf(QWidget* parent = nullptr);
    ~VisionneusePdf() override;

    // Replaces the shown document; false when the bytes are no readable PDF (nothing shown).
    bool afficher(const QByteArray& pdf, const QString& nomFichier);
    QString nomFichier() const { return m_nomFichier; }
    int nombrePages() const;
    QPdfView* vue() const { return m_vue; }

private:
    QPdfDocument* m_document;
    QBuffer* m_tampon;
    QPdfView* m_vue;
    QString m_nomFichier;
};

} // namespace zelvan
