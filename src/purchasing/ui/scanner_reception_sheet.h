#pragma once

#include "platform/detection_code_barres.h"

#include <QDialog>
#include <QList>
#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace zelvan {

class CameraCodeBarres;
class FabriqueCameraCodeBarres;
class HorlogeMonotone;
class LiveImageView;

// The camera of the quick receipt: it hands each read text to the page, one at a time, and
// waits until the page is done with it (the line dialog included). The same text read again
// within 1.2 s of its acceptance is dropped, as is anything read while a text is in hand. In
// single scan the sheet closes after the first text handled; in continuous scan it reads on.
class ScannerReceptionSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr qint64 delaiMemeTexteMs = 1200;
    // The page's handling of one text; `fin` once it is done.
    using Gestionnaire = std::function<void(const QString& texte, std::function<void()> fin)>;

    ScannerReceptionSheet(bool continu, Gestionnaire gestionnaire, FabriqueCameraCodeBarres& cameras,
                          const HorlogeMonotone& horloge, QWidget* parent = nullptr);
    ~ScannerReceptionSheet() override;

    // One report of the camera.
    void detecter(const QList<DetectionCodeBarres>& codes);

    bool traitement() const { return m_traitement; }
    bool continu() const { return m_continu; }
    CameraCodeBarres* camera() const { return m_camera; }
    QLabel* statut() const { return m_statut; }

protected:
    void done(int resultat) override;

private:
    void majStatut();

    bool m_continu;
    Gestionnaire m_gestionnaire;
    const HorlogeMonotone& m_horloge;
    CameraCodeBarres* m_camera = nullptr;
    bool m_traitement = false;
    bool m_ferme = false;
    std::optional<QString> m_dernierTexte;
    std::optional<qint64> m_dernierInstantUs;

    LiveImageView* m_vue = nullptr;
    QLabel* m_icone = nullptr;
    QLabel* m_statut = nullptr;
    QToolButton* m_fermer = nullptr;
};

} // namespace zelvan
