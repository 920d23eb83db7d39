#pragma once

#include "sync_engine/etat_synchronisation.h"
#include "sync_engine/synchronisation_echecs.h"
#include "sync_engine/synchronisation_statut.h"
#include "ui/page.h"

#include <QPointer>
#include <exception>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace zelvan {

class CenteredScrollColumn;
class FileSynchronisation;
class Horloge;
class PermissionAuthorizer;
class SynchronisationService;
class SynchronisationStatusIndicator;
class SynchronisationUxProjectionLive;
class ZelvanModuleScaffold;
struct IssueSynchronisationMaintenant;

// The synchronisation settings and status of the active enterprise and establishment. Every
// signed-in user sees the live status, the state, the queue and, once a principal device is
// set, the run button and the conflicts; an administrator ("parametres.modifier") also picks
// the mode, opens the local-network page and starts the first upload or the reconciliation.
// The page reads through background tasks and sees runs through the facade's signal; it
// never waits for a run or the database.
class SynchronisationPage : public Page {
    Q_OBJECT
public:
    // How the first upload ended: a failure, or a refusal because the principal device
    // already holds data (the page then offers to reconcile).
    struct IssueInitialisation {
        std::exception_ptr erreur;
        bool serveurContientDonnees = false;
    };
    // An operation that runs elsewhere and calls its end back on the UI thread.
    using Initialisation = std::function<void(std::function<void(IssueInitialisation)>)>;
    using Rapprochement = std::function<void(std::function<void(std::exception_ptr)>)>;

    struct Dependances {
        SynchronisationService& service;
        PermissionAuthorizer& autorisations;
        const Horloge& horloge;
        // The live status; without it the page shows the link state it is told.
        SynchronisationUxProjectionLive* projection = nullptr;
        // The queue the "Voir la file d’attente" page lists; absent: no queue button.
        FileSynchronisation* file = nullptr;
        // The local-network page: the server's pairing page on the principal device, the
        // join page on any other one. Absent: no local-network card.
        std::function<QWidget*()> pageReseauLocal;
        bool appareilPrincipal = false;
        // The engine's conflicts page; absent while this device has no engine.
        std::function<QWidget*()> pageConflits;
        // The first upload and the reconciliation of the engine; absent: no button.
        Initialisation initialiserServeur;
        Rapprochement rapprocher;
    };

    explicit SynchronisationPage(Dependances dependances, QWidget* parent = nullptr);

    void charger();
    // Asks for the mode; a later one in the order local, hybride, online is confirmed first.
    void selectionner(ModeSynchronisation mode);
    void synchroniser();
    void initialiserServeur();
    void rapprocher();
    void ouvrirFile();
    void ouvrirConflits();
    void ouvrirReseauLocal();
    // The link state without a projection (the lifecycle's).
    void connexionChangee(LanSyncConnectivityState etat);

    bool chargement() const { return m_chargement; }
    bool synchronisationEnCours() const { return m_synchronisationEnCours; }
    bool bootstrapEnCours() const { return m_bootstrapEnCours; }
    const std::optional<EtatSynchronisation>& etat() const { return m_etat; }
    bool rapprochementPropose() const { return m_rapprochementPropose; }

    // The sentence of the link state shown without a projection.
    static QString texteConnexion(std::optional<LanSyncConnectivityState> etat);
    // "Synchronisation terminée : 3 envoyé(s), 5 reçu(s), 0 conflit(s)."
    static QString messageTermine(const SynchronisationRunResult& resultat);
    static QString libelleMode(ModeSynchronisation mode);
    static QString sousTitreMode(ModeSynchronisation mode);

protected:
    void retranslate() override;

private:
    bool administrateur() const;
    void afficher();
    QWidget* contenu();
    QWidget* carteEtatUx();
    QWidget* carteEtat();
    QWidget* carteReseauLocal();
    QWidget* choixModes();
    void runTermine(const IssueSynchronisationMaintenant& issue);
    void etatUxModifie(const EtatSynchronisationUx& etat);

    Dependances m_dep;
    std::optional<EtatSynchronisation> m_etat;
    std::exception_ptr m_erreur;
    bool m_chargement = true;
    bool m_synchronisationEnCours = false;
    bool m_bootstrapEnCours = false;
    bool m_rapprochementEnCours = false;
    bool m_rapprochementPropose = false;
    std::optional<LanSyncConnectivityState> m_connexion;
    int m_generation = 0;

    ZelvanModuleScaffold* m_cadre;
    QPointer<QWidget> m_corps;
};

} // namespace zelvan
