#pragma once

#include "maintenance/fabrique_mise_a_jour.h"
#include "maintenance/information_mise_a_jour.h"
#include "ui/page.h"

#include <QDialog>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QDialog;
class QLabel;
class QWidget;

namespace zelvan {

class AnnulationMiseAJourWindows;
class ZelvanButton;
class ZelvanModuleScaffold;

// The product's identity and installed version, the update check, the Windows download and
// installation once confirmed, the report of the last installation and the release notes.
// The update calls run on a thread of their own, never on the database worker: a download can
// take minutes, and every page's reads queue behind that worker.
class AProposPage : public Page {
    Q_OBJECT
public:
    // `fermerApplication` closes the program once the installer script has started (the
    // script waits for this process to end).
    explicit AProposPage(FabriqueMiseAJour fabrique, std::function<void()> fermerApplication = {},
                         QWidget* parent = nullptr);
    ~AProposPage() override;

    bool verificationEnCours() const { return m_verificationEnCours; }
    bool telechargementEnCours() const { return m_telechargementEnCours; }
    const std::optional<InformationMiseAJour>& miseAJourDisponible() const { return m_miseAJourDisponible; }
    bool aJour() const { return m_aJour; }
    QDialog* feuilleNouveautes() const { return m_feuille; }

protected:
    void retranslate() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void construire();
    void appliquerEtat();
    void verifierMiseAJour();
    void telechargerMiseAJour();
    void telechargerMiseAJourWindows(const InformationMiseAJour& information);
    void voirNouveautes();
    void lireDernierResultat();
    void terminerTelechargement();
    void message(const QString& texte, bool erreur);
    // Runs `travail` off the UI thread and hands its outcome back to this page while it lives.
    void horsUi(std::function<std::function<void(AProposPage&)>()> travail);

    FabriqueMiseAJour m_fabrique;
    std::function<void()> m_fermerApplication;
    std::shared_ptr<std::atomic<bool>> m_vivante;

    bool m_verificationEnCours = false;
    bool m_telechargementEnCours = false;
    std::shared_ptr<AnnulationMiseAJourWindows> m_annulation;
    std::optional<InformationMiseAJour> m_miseAJourDisponible;
    bool m_aJour = false;

    ZelvanModuleScaffold* m_cadre = nullptr;
    QLabel* m_nom = nullptr;
    QLabel* m_slogan = nullptr;
    QWidget* m_carteVersion = nullptr;
    QLabel* m_libelleVersion = nullptr;
    QLabel* m_valeurVersion = nullptr;
    QBoxLayout* m_boutons = nullptr;
    ZelvanButton* m_verifier = nullptr;
    ZelvanButton* m_nouveautes = nullptr;
    QLabel* m_aJourLigne = nullptr;
    QWidget* m_zoneMiseAJour = nullptr;
    QLabel* m_nouvelleVersion = nullptr;
    ZelvanButton* m_telecharger = nullptr;
    ZelvanButton* m_annuler = nullptr;
    QPointer<QDialog> m_feuille;
};

} // namespace zelvan
