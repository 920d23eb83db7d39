#pragma once

#include "platform/images_produits.h"

#include <QCache>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QThreadPool>
#include <optional>

namespace zelvan {

// Small pictures of a list, decoded on a worker of their own the first time a row asks for
// one, and kept in a cache. A row asks only while it is painted, so a long list decodes
// what is on screen; a picture that cannot be read (or may not be opened) is remembered
// as missing and the row keeps its placeholder.
class ChargeurVignettes : public QObject {
    Q_OBJECT
public:
    ChargeurVignettes(ImagesProduits images, int cote, QObject* parent = nullptr);
    ~ChargeurVignettes() override;

    // The picture when it is ready; otherwise nothing, and its decoding starts (once).
    // A ready null pixmap means "no picture".
    std::optional<QPixmap> vignette(const QString& chemin);
    // Waits for the decodings under way (tests).
    void attendre();
    int decodagesLances() const { return m_lances; }

signals:
    void vignettePrete(const QString& chemin);

private:
    ImagesProduits m_images;
    int m_cote;
    QCache<QString, QPixmap> m_cache;
    QSet<QString> m_enCours;
    QThreadPool m_travailleurs;
    int m_lances = 0;
};

} // namespace zelvan
