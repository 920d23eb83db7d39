/*
 * Shows a live camera picture in a modal sheet and passes the codes it reads to the handler given
 * by the caller. Each camera report enters detecter(), which filters it, locks the sheet with
 * m_traitement and calls the handler; the callback given to the handler then unlocks the sheet or
 * closes it, depending on the mode. Closing goes through done(), which sets m_ferme and stops the
 * camera, so late reports and late callbacks do nothing.
 */
#include "purchasing/ui/scanner_reception_sheet.h"

#include "core/message_erreur_application_service.h"
#include "platform/camera_code_barres.h"
#include "platform/fabrique_camera_code_barres.h"
#include "platform/horloge_monotone.h"
#include "ui/forms/form_style.h"
#include "ui/page.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/live_image_view.h"
#include "ui/theme/styles_pages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvan {

// The clock is kept by reference and must outlive the sheet.
ScannerReceptionSheet::ScannerReceptionSheet(bool continu, Gestionnaire gestionnaire,
                                             FabriqueCameraCodeBarres& cameras,
                                             const HorlogeMonotone& horloge, QWidget* parent)
    : QDialog(parent), m_continu(continu), m_gestionnaire(std::move(gestionnaire)), m_horloge(horloge) {
    setObjectName(QStringLiteral("reception-scanner"));
    setModal(true);
    setWindowTitle(Page::selon("Scanner", "Scan"));
    // A window of 1200 by 1000 gives a sheet of 900 by 820. Without a parent the default size
    // stands.
    if (parent && parent->window()) {
        // 82 hundredths of the window high, as a bottom sheet.
        const QSize fenetre = parent->window()->size();
        resize(std::min(fenetre.width(), 900), fenetre.height() * 82 / 100);
    }
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto* carte = new QWidget;
    carte->setObjectName(QStringLiteral("reception-scanner-statut-carte"));
    carte->setAttribute(Qt::WA_StyledBackground);
    carte->setStyleSheet(StylesPages::fondNoir(QStringLiteral("reception-scanner-statut-carte")));
    auto* ligne = new QHBoxLayout(carte);
    ligne->setContentsMargins(16, 10, 10, 10);
    m_icone = new QLabel;
    m_icone->setPixmap(
        Glyphes::pixmap(continu ? Glyphes::Glyphe::ScannerQr : Glyphes::Glyphe::Scanner, Qt::white, 22));
    ligne->addWidget(m_icone);
    m_statut = new QLabel;
    m_statut->setObjectName(QStringLiteral("reception-scanner-statut"));
    m_statut->setTextFormat(Qt::PlainText);
    FormStyle::appliquerPolice(m_statut, 11, QFont::DemiBold);
    FormStyle::appliquerCouleurTexte(m_statut, Qt::white);
    ligne->addWidget(m_statut, 1);
    m_fermer = new QToolButton;
    m_fermer->setObjectName(QStringLiteral("reception-scanner-fermer"));
    m_fermer->setIcon(Glyphes::icone(Glyphes::Glyphe::Fermer, Qt::white));
    m_fermer->setIconSize(QSize(22, 22));
    m_fermer->setAutoRaise(true);
    m_fermer->setToolTip(Page::selon("Fermer", "Close"));
    m_fermer->setAccessibleName(m_fermer->toolTip());
    // reject() ends in done(), like accept(), so this button also stops the camera.
    connect(m_fermer, &QToolButton::clicked, this, &QDialog::reject);
    ligne->addWidget(m_fermer);
    v->addWidget(carte);

    m_vue = new LiveImageView;
    m_vue->setObjectName(QStringLiteral("reception-scanner-vue"));
    m_vue->setAccessibleName(Page::selon("Caméra", "Camera"));
    m_vue->setCadreVisee(QSize(320, 200));
    v->addWidget(m_vue, 1);

    // Ownership passes from the factory's smart pointer to the sheet, which deletes the camera as
    // its child.
    m_camera = cameras.creer().release();
    m_camera->setParent(this);
    connect(m_camera, &CameraCodeBarres::codesDetectes, this, &ScannerReceptionSheet::detecter);
    connect(m_camera, &CameraCodeBarres::imageDisponible, m_vue, &LiveImageView::setImage);
    // The status is set before the start, so that a start failure can replace it with its message.
    // The sheet then stays open for the user to read it.
    majStatut();
    try {
        m_camera->demarrer();
    } catch (const std::exception& erreur) {
        m_statut->setText(MessageErreurApplicationService::pourUtilisateur(erreur));
    }
}

ScannerReceptionSheet::~ScannerReceptionSheet() = default;

// Handling comes first, whatever the mode, as the sheet ignores codes during it.
void ScannerReceptionSheet::majStatut() {
    if (m_traitement) {
        m_statut->setText(Page::selon("Traitement du produit…", "Processing product…"));
    } else if (m_continu) {
        m_statut->setText(Page::selon("Scan continu actif", "Continuous scan active"));
    } else {
        m_statut->setText(Page::selon("Présentez un code", "Present a code"));
    }
}

void ScannerReceptionSheet::detecter(const QList<DetectionCodeBarres>& codes) {
    if (m_traitement || m_ferme) {
        return;
    }
    QString texte;
    // Only the first text that is not blank counts in a report; it is passed on untrimmed.
    for (const DetectionCodeBarres& d : codes) {
        if (!d.texte.trimmed().isEmpty()) {
            texte = d.texte;
            break;
        }
    }
    if (texte.isEmpty()) {
        return;
    }
    // The clock gives microseconds, so the window is 1200 * 1000 = 1,200,000. A text accepted at
    // 5,000,000 is dropped at 6,100,000 and accepted again at 6,200,000. A dropped read does not
    // move the instant, so a code held before the camera is not blocked forever. Only the last
    // text is remembered: a different one passes at once.
    const qint64 maintenant = m_horloge.maintenantUs();
    if (m_dernierTexte && *m_dernierTexte == texte && m_dernierInstantUs &&
        maintenant - *m_dernierInstantUs < delaiMemeTexteMs * 1000) {
        return;
    }
    m_dernierTexte = texte;
    m_dernierInstantUs = maintenant;
    // Locked before the handler runs, because it may call back at once; locking afterwards would
    // undo that release and leave the sheet stuck.
    m_traitement = true;
    majStatut();
    QPointer<ScannerReceptionSheet> moi(this);
    // The handler must call back once done, or the sheet stays locked. The callback checks both
    // for a deleted sheet and for one closed but still alive. In single scan the lock is kept
    // through accept(), so no second text gets in.
    m_gestionnaire(texte, [moi] {
        if (!moi || moi->m_ferme) {
            return;
        }
        if (moi->m_continu) {
            moi->m_traitement = false;
            moi->majStatut();
        } else {
            moi->accept();
        }
    });
}

// The flag is set before the camera stops, so a report arriving meanwhile is ignored, and a second
// call does not stop it again. A camera that never started is left alone, and a failure to stop is
// swallowed so that the sheet still closes.
void ScannerReceptionSheet::done(int resultat) {
    if (!m_ferme) {
        m_ferme = true;
        // The camera is released as soon as the sheet closes.
        try {
            if (m_camera->estDemarree()) {
                m_camera->arreter();
            }
        } catch (const std::exception&) {
        }
    }
    QDialog::done(resultat);
}

} // namespace zelvan
