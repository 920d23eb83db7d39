#pragma once

#include "sync_engine/synchronisation_statut.h"

#include <QAbstractButton>
#include <functional>

namespace zelvan {

class SynchronisationUxProjectionLive;

// The status chip: the label, icon and colour of one synchronisation status in a rounded
// box. Compact in the dashboard's title bar, where a click opens the synchronisation page;
// full size on that page, where it only shows. It keeps no state of its own beyond the
// status last given and follows the language in place.
class SynchronisationStatusIndicator : public QAbstractButton {
    Q_OBJECT
public:
    // Without `onTap` the chip takes no focus and no click: it is a label.
    SynchronisationStatusIndicator(const EtatSynchronisationUx& etat, bool compact,
                                   std::function<void()> onTap = {}, QWidget* parent = nullptr);

    // The chip of the dashboard's title bar, following `projection` (kept by pointer: the
    // chip shows its last value and stops following once it is gone).
    static SynchronisationStatusIndicator* suivre(SynchronisationUxProjectionLive& projection,
                                                  std::function<void()> ouvrirPage,
                                                  QWidget* parent = nullptr);

    void setEtat(const EtatSynchronisationUx& etat);
    const EtatSynchronisationUx& etat() const { return m_etat; }
    bool compact() const { return m_compact; }
    const SynchronisationStatusPresentation& presentation() const { return m_presentation; }

    // Room for the longest label ("Synchronisation bloquée") at the compact size, so that two
    // states never read alike on the title bar.
    static constexpr int largeurCompacteMax = 280;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void actualiser();
    QColor couleur() const;

    EtatSynchronisationUx m_etat;
    bool m_compact;
    std::function<void()> m_onTap;
    SynchronisationStatusPresentation m_presentation;
};

} // namespace zelvan
