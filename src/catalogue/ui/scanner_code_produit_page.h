#pragma once

#include "catalogue/scan_anti_rebond.h"
#include "catalogue/scan_code_produit_resultat.h"
#include "catalogue/scan_produit.h"
#include "core/horloge.h"
#include "platform/horloge_monotone.h"
#include "ui/page.h"

#include <QDialog>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace zelvan {

class CameraCodeBarres;
class FabriqueCameraCodeBarres;
class LiveImageView;
class ScanContinuPanel;
class SecurityContextService;
class StyledLabel;
class TextField;
class ZelvanButton;
class ZelvanModuleScaffold;
struct DetectionCodeBarres;

// Reads a product code with the camera, or lets the user type it, for the page that
// opened it. In single mode it closes with the first accepted code (a
// ScanCodeProduitResultat in the navigator's result; nothing when the user goes back). In
// continuous mode it hands every accepted code to `onScan`, keeps counts and the last
// scan, and closes with true once the user ends the scan.
class ScannerCodeProduitPage : public Page {
    Q_OBJECT
public:
    // Continuous mode: handles one read and answers, now or once its lookup is back, whether
    // a product was added; the next read is taken after the answer. A failure it throws is
    // shown over the picture and changes no count.
    using Reponse = std::function<void(bool ajoute)>;
    using OnScan = std::function<void(const ScanCodeProduitResultat& resultat, Reponse reponse)>;

    struct Options {
        bool modeContinu = false;
        OnScan onScan;
        // Continuous inventory counting: any object with a `changed()` signal; each
        // change builds the summary again with `resumeInventaire`.
        QObject* controleurInventaire = nullptr;
        std::function<QWidget*()> resumeInventaire;
        // The time base of the double-read filter; the system's monotonic clock when null.
        const HorlogeMonotone* horloge = nullptr;
    };

    static constexpr qint64 delaiAntiRebondMs = 1200;

    // `horloge` dates the entries of the scan history.
    ScannerCodeProduitPage(SecurityContextService& securite, FabriqueCameraCodeBarres& cameras,
                           Horloge& horloge, Options options, QWidget* parent = nullptr);
    ScannerCodeProduitPage(SecurityContextService& securite, FabriqueCameraCodeBarres& cameras,
                           Horloge& horloge, QWidget* parent = nullptr);
    ~ScannerCodeProduitPage() override;

    // The read carried by the navigator's result of a single-mode page.
    static std::optional<ScanCodeProduitResultat> resultatDe(const QVariant& resultat);

    bool modeContinu() const { return m_options.modeContinu; }
    bool autorise() const { return m_autorise; }
    bool traitementEnCours() const { return m_traitementEnCours; }
    bool enPause() const { return m_enPause; }
    int nombreAjoutes() const { return m_nombreAjoutes; }
    int nombreNonAjoutes() const { return m_nombreNonAjoutes; }
    const std::optional<EntreeHistoriqueScan>& dernierScan() const { return m_dernierScan; }
    std::optional<QString> erreur() const { return m_erreur; }
    // Whether the camera error view stands in place of the picture.
    bool vueErreurCamera() const;
    CameraCodeBarres* camera() const { return m_camera; }

    // What the buttons do.
    void saisirManuellement();
    void basculerPause();
    void redemarrerCamera();
    void terminerScan();

protected:
    void retranslate() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void redessinerResume();

private:
    void construire();
    QWidget* construireVueErreur();
    void traiterDetections(const QList<DetectionCodeBarres>& codes);
    void traiterSaisie(const QString& texte);
    void appelerOnScan(const ScanCodeProduitResultat& resultat, std::function<void()> fin);
    void noterScan(const ScanCodeProduitResultat& resultat, bool ajoute);
    void demarrerCamera();
    void setErreur(std::optional<QString> erreur);
    void setErreurCamera(std::optional<QString> message);
    void majEtat();
    void placerPanneau();

    SecurityContextService& m_securite;
    FabriqueCameraCodeBarres& m_cameras;
    Horloge& m_horlogeMur;
    Options m_options;
    HorlogeMonotoneSysteme m_horlogeSysteme;
    const HorlogeMonotone& m_horloge;
    ScanAntiRebond m_antiRebond{delaiAntiRebondMs};
    CameraCodeBarres* m_camera = nullptr;

    bool m_traitementEnCours = false;
    bool m_enPause = false;
    int m_nombreAjoutes = 0;
    int m_nombreNonAjoutes = 0;
    std::optional<EntreeHistoriqueScan> m_dernierScan;
    std::optional<QString> m_erreur;
    std::optional<QString> m_erreurCamera;
    bool m_autorise = true;
    bool m_premiereApparition = true;

    ZelvanModuleScaffold* m_cadre = nullptr;
    QToolButton* m_pause = nullptr;
    QToolButton* m_torche = nullptr;
    QToolButton* m_changerCamera = nullptr;
    QWidget* m_corps = nullptr;
    QStackedLayout* m_fond = nullptr;
    LiveImageView* m_apercu = nullptr;
    QWidget* m_vueErreur = nullptr;
    QLabel* m_messageErreurVue = nullptr;
    ZelvanButton* m_reessayer = nullptr;
    ZelvanButton* m_saisieErreur = nullptr;
    QLabel* m_banniere = nullptr;
    QScrollArea* m_panneau = nullptr;
    QVBoxLayout* m_contenuPanneau = nullptr;
    QWidget* m_resume = nullptr;
    ScanContinuPanel* m_panneauContinu = nullptr;
    ZelvanButton* m_saisie = nullptr;
};

// The manual-entry dialog of the camera page: one field "Code produit" and the buttons
// "Annuler" and "Utiliser"; it answers the text as typed, never an empty one.
class SaisieCodeDialog : public QDialog {
    Q_OBJECT
public:
    explicit SaisieCodeDialog(QWidget* parent = nullptr);

    TextField* champ() const { return m_champ; }
    ZelvanButton* boutonUtiliser() const { return m_utiliser; }
    ZelvanButton* boutonAnnuler() const { return m_annuler; }
    // The text typed, once "Utiliser" or Enter accepted it.
    const QString& texte() const { return m_texte; }

private:
    void utiliser();

    TextField* m_champ;
    ZelvanButton* m_annuler;
    ZelvanButton* m_utiliser;
    QString m_texte;
};

} // namespace zelvan
