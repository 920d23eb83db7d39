#pragma once

#include "sync/sync_failure_category.h"
#include "sync_engine/etat_synchronisation.h"
#include "sync_engine/synchronisation_echecs.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

namespace zelvan {

// One status for the chip and the synchronisation page.
enum class StatutSynchronisationUx {
    Local,
    Connexion,
    Synchronisation,
    Synchronise,
    DonneesEnAttente,
    Indisponible,
    EnRetard,
    AttentionRequise,
    Bloque,
};

// What the projection publishes. No equality of its own: each published value is a change.
struct EtatSynchronisationUx {
    StatutSynchronisationUx statut = StatutSynchronisationUx::Local;
    std::optional<QDateTime> derniereSynchronisation;
    std::optional<QDateTime> dernierSucces;
    std::optional<QDateTime> prochaineTentative;
    qint64 enAttente = 0;
    // Dead letters of the context; with any, `detail` tells the user where to look.
    qint64 bloques = 0;
    QString detail;
};

// Label, sentence, icon (a name of the Material set) and colour of one status, in the
// application's language.
struct SynchronisationStatusPresentation {
    QString label;
    QString description;
    QString icon;
    QString color; // "#RRGGBB", fully opaque

    static SynchronisationStatusPresentation from(StatutSynchronisationUx statut);
};

// Pending events are late once the reference time (last success, else last attempt) is more
// than 600 s old on the given clock; exactly 600 s is not late.
class PolitiqueRetardSynchronisation {
public:
    static constexpr qint64 delaiSecondes = 600;
    static bool estEnRetard(const std::optional<QDateTime>& dernierSucces,
                            const std::optional<QDateTime>& derniereTentative, qint64 enAttente,
                            const QDateTime& maintenant, const std::optional<QDateTime>& prochaineTentative,
                            bool enCours);
};

// Stored state plus live link state to one status; the first rule that matches wins.
class SynchronisationUxProjection {
public:
    static EtatSynchronisationUx projeter(LanSyncConnectivityState connexion, const QDateTime& maintenant,
                                          const EtatSynchronisation& etat);
    static StatutSynchronisationUx statut(LanSyncConnectivityState connexion, const QDateTime& maintenant,
                                          const EtatSynchronisation& etat);
    // "N événement(s) bloqué(s) : ouvrez la file d’attente."
    static QString texteBloques(qint64 nombre);
};

class Horloge;

// The live status: the last loaded state of the active context combined with the link state
// the scheduler reports. A new link state publishes at once from the state already loaded,
// then reloads; a failed reload keeps the last value. Lives on the pages' thread: the loader
// is called there, so the composition hands one that reads from a background task's result or
// a cached state, never one that waits on the network.
class SynchronisationUxProjectionLive : public QObject {
    Q_OBJECT
public:
    using Chargeur = std::function<EtatSynchronisation()>;

    SynchronisationUxProjectionLive(Chargeur chargerEtat, const Horloge& horloge, QObject* parent = nullptr);

    // Loads once; a failure of the loader passes to the caller.
    void demarrer();
    void actualiser();
    // The link state the scheduler just reported.
    void connexionChangee(zelvan::LanSyncConnectivityState etat);

    const EtatSynchronisationUx& valeur() const { return m_valeur; }
    LanSyncConnectivityState connexion() const { return m_connexion; }

signals:
    void change(const zelvan::EtatSynchronisationUx& etat);

private:
    void publier();

    Chargeur m_charger;
    const Horloge& m_horloge;
    LanSyncConnectivityState m_connexion = LanSyncConnectivityState::ServerAbsent;
    std::optional<EtatSynchronisation> m_dernierEtat;
    EtatSynchronisationUx m_valeur;
};

struct MessageSynchronisationUx {
    QString titre;
    QString texte;
    bool retry = false; // the application will try again by itself
};

enum class CategorieMessageSynchronisation {
    ReseauIndisponible,
    ServeurIndisponible,
    ErreurTemporaire,
    AuthentificationRefusee,
    EtablissementNonAutorise,
    ErreurPermanente,
    ConflitMetier,
    CertificatDifferent,
    CredentialInvalide,
    IdentiteServeurDifferente,
    UtilisateurRevoque,
    RoleRevoque,
    PairingInvalide,
    Reconnexion,
    DonneesEnAttente,
    Inconnue,
};

// Turns any synchronisation failure into a title and a text users may read: only the
// sentences of its own table, never the raw text of an error.
class SynchronisationMessagePresenter {
public:
    static MessageSynchronisationUx presenterErreur(const std::exception_ptr& erreur);
    static MessageSynchronisationUx presenterCategorie(CategorieMessageSynchronisation categorie);
    static CategorieMessageSynchronisation categorie(SyncFailureCategory echec, const QString& motsCles);
    // A failure's own sentence as it may be shown: on one line, cut at the first "Bearer "
    // (a last guard, the run never hands a token), at most 500 characters.
    static QString messageSur(const QString& message);
};

// "À l’instant" under a minute, "Il y a N min" under an hour, else the local clock time;
// "Jamais" without a moment.
QString synchronisationRelativeTime(const std::optional<QDateTime>& moment, const QDateTime& maintenant);

} // namespace zelvan
