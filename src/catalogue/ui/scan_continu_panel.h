#pragma once

#include "catalogue/scan_produit.h"
#include "ui/layout/card.h"

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace zelvan {

class CircularProgress;
class ScanProduitFeedback;
class StatusChip;
class ZelvanButton;

// What the continuous scan panel shows.
struct EtatScanContinu {
    bool actif = false;
    bool enPause = false;
    bool occupe = false;
    int nombreScans = 0;
    int nombreInconnus = 0;
    int nombreProduits = 0;
    int nombreDoublons = 0;
    std::optional<EntreeHistoriqueScan> dernierScan;
};

// The panel's actions; an absent one leaves its button disabled.
struct ActionsScanContinu {
    std::function<void()> pause;
    std::function<void()> reprendre;
    std::function<void()> terminer;
    std::function<void()> annulerDernierScan;
};

// The running summary of a continuous scan: its state, its counts, the last scan and the
// buttons that pause, resume, end it or undo the last scan.
class ScanContinuPanel : public Card {
    Q_OBJECT
public:
    ScanContinuPanel(const EtatScanContinu& etat, ActionsScanContinu actions, QWidget* parent = nullptr);

    void setEtat(const EtatScanContinu& etat);
    // The state and the actions at once, on the panel shown: a session that changes at each
    // scan updates its panel rather than building, styling and laying out a new one.
    void setEtat(const EtatScanContinu& etat, ActionsScanContinu actions);
    const EtatScanContinu& etat() const { return m_etat; }

    StatusChip* chipEtat() const { return m_chipEtat; }
    StatusChip* chipScans() const { return m_chipScans; }
    StatusChip* chipInconnus() const { return m_chipInconnus; }
    StatusChip* chipProduits() const { return m_chipProduits; }
    StatusChip* chipDoublons() const { return m_chipDoublons; }
    CircularProgress* progression() const { return m_progression; }
    ScanProduitFeedback* carteDernierScan() const { return m_carte; }
    QLabel* labelAucunScan() const { return m_aucunScan; }
    ZelvanButton* boutonPause() const { return m_pause; }
    ZelvanButton* boutonReprendre() const { return m_reprendre; }
    ZelvanButton* boutonTerminer() const { return m_terminer; }
    ZelvanButton* boutonAnnuler() const { return m_annuler; }

private:
    void appliquer();

    EtatScanContinu m_etat;
    ActionsScanContinu m_actions;
    StatusChip* m_chipEtat;
    CircularProgress* m_progression;
    StatusChip* m_chipScans;
    StatusChip* m_chipInconnus;
    StatusChip* m_chipProduits;
    StatusChip* m_chipDoublons;
    ScanProduitFeedback* m_carte;
    QLabel* m_aucunScan;
    ZelvanButton* m_pause;
    ZelvanButton* m_reprendre;
    ZelvanButton* m_terminer;
    ZelvanButton* m_annuler;
};

} // namespace zelvan
