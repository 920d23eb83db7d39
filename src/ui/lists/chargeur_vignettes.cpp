#include "ui/lists/chargeur_vignettes.h"

#include <QMetaObject>
#include <QRunnable>

namespace zelvan {

ChargeurVignettes::ChargeurVignettes(ImagesProduits images, int cote, QObject* parent)
    : QObject(parent), m_images(std::move(images)), m_cote(cote), m_cache(400) {
    m_travailleurs.setMaxThreadCount(2);
}

ChargeurVignettes::~ChargeurVignettes() {
    m_travailleurs.clear();
    m_travailleurs.waitForDone();
}

std::optional<QPixmap> ChargeurVignettes::vignette(const QString& chemin) {
    if (chemin.trimmed().isEmpty()) {
        return QPixmap();
    }
    if (const QPixmap* pret = m_cache.object(chemin)) {
        return *pret;
    }
    if (m_enCours.contains(chemin)) {
        return std::nullopt;
    }
    m_enCours.insert(chemin);
    ++m_lances;
    const ImagesProduits images = m_images;
    const int cote = m_cote;
    // The destructor waits for the workers, so `this` outlives every task; the answer is
    // queued to this object and dropped with it.
    m_travailleurs.start([this, images, cote, chemin] {
        QImage image = images.lire(chemin, cote * 2);
        if (!image.isNull()) {
            // The square centre of the picture, as the round frame shows it.
            const QImage carre =
                image.scaled(cote * 2, cote * 2, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            image = carre.copy((carre.width() - cote * 2) / 2, (carre.height() - cote * 2) / 2, cote * 2,
                               cote * 2);
        }
        QMetaObject::invokeMethod(
            this,
            [this, chemin, image] {
                m_enCours.remove(chemin);
                m_cache.insert(chemin, new QPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image)));
                emit vignettePrete(chemin);
            },
            Qt::QueuedConnection);
    });
    return std::nullopt;
}

void ChargeurVignettes::attendre() {
    m_travailleurs.waitForDone();
}

} // namespace zelvan
