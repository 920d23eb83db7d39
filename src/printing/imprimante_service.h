#pragma once

#include "core/liste_json_parametre.h"
#include "printing/delais_impression.h"
#include "printing/imprimante_configuree.h"
#include "printing/imprimante_detectee.h"
#include "printing/resultat_impression.h"
#include "printing/tentative_impression.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

namespace zelvan {

class AppSettingsService;
class DatabaseHelper;
class EnterpriseContextService;
class FabriqueConnecteursImprimante;
class Horloge;
class PermissionAuthorizer;

// The one way the system talks to a thermal printer, and the keeper of the printers of the
// active establishment and of its failed-print queue, all under the settings keys
// "impression.thermique.<enterprise>.<establishment>.liste" and ".file".
//
// The list and queue operations are plain calls that read the settings again each time (the
// pages run them on a worker). `imprimerTicket` and `rechercherImprimantes` run on the UI
// thread, where the connectors live, and answer through their completion, never inside the
// call; one print runs at a time whatever the printer or the caller.
class ImprimanteService {
public:
    using FinImpression = std::function<void(const ResultatImpression&)>;
    using FinRecherche = std::function<void(const QList<ImprimanteDetectee>&)>;
    using EchecRecherche = std::function<void(std::exception_ptr)>;

    ImprimanteService(DatabaseHelper& db, AppSettingsService& reglages, PermissionAuthorizer& autorisations,
                      EnterpriseContextService& contexte, Horloge& horloge,
                      FabriqueConnecteursImprimante& connecteurs, DelaisImpression delais = {});
    ~ImprimanteService();
    ImprimanteService(const ImprimanteService&) = delete;
    ImprimanteService& operator=(const ImprimanteService&) = delete;

    static const QString& messageListeIllisible();

    // The list. Requires "impression.configurer"; the usable printers in stored order.
    // Throws ListeParametreIllisibleException when the stored value is not a readable list.
    QList<ImprimanteConfiguree> recupererImprimantes();
    // No permission: the first printer flagged default, else the first one, else nothing.
    std::optional<ImprimanteConfiguree> recupererImprimanteParDefaut();
    // Writes require "impression.configurer", then the settings saver "parametres.modifier";
    // they are refused, the stored text left as it is, while the list is unreadable.
    void enregistrerImprimante(const ImprimanteConfiguree& imprimante);
    void supprimerImprimante(const QString& id);
    void definirImprimanteParDefaut(const QString& id);
    // The way out of an unreadable list: its text kept under the key + ".illisible", then an
    // empty list. False when the list was readable (nothing written).
    bool repartirDeListeVide();

    // "printer-" followed by the microseconds of the clock.
    QString nouvelIdentifiant() const;

    // Sends a complete stream to `imprimante` under the caller's permission code; `fin`
    // receives the result on the UI thread. Never throws for an expected failure.
    void imprimerTicket(const QByteArray& octets, const ImprimanteConfiguree& imprimante,
                        const QString& codePermission, FinImpression fin);
    bool impressionEnCours() const { return m_impressionEnCours; }

    // Requires "impression.configurer"; network printers are typed in, so their search
    // finds nothing at once. A refusal or a connector failure reaches `echec`.
    void rechercherImprimantes(TypeConnexionImprimante type, FinRecherche fin, EchecRecherche echec);

    // The failed-print queue of the active establishment (sale tickets only).
    QList<TentativeImpression> recupererTentatives();
    // Both write the whole queue in one transaction of the settings store and require
    // "impression.utiliser" or "impression.reimprimer", the codes of the prints that fill it.
    void ajouterTentative(const TentativeImpression& tentative);
    void supprimerTentative(qint64 venteId, const QString& imprimanteId);

    const DelaisImpression& delais() const { return m_delais; }

private:
    class Travail;
    class Recherche;
    friend class Travail;

    QString cle(const QString& suffixe);
    QList<ImprimanteConfiguree> imprimantesDe(const ListeJsonParametre::Lecture& lecture) const;
    // The list for a write: refused while unreadable.
    QList<ImprimanteConfiguree> listePourEcriture(const QString& cleListe);
    void ecrireListe(const QString& cleListe, const QList<ImprimanteConfiguree>& imprimantes);
    void exigerImpressionVente();
    void modifierFile(const std::function<void(QList<TentativeImpression>&)>& modification);
    QString selon(const QString& francais, const QString& anglais) const;
    void repondreBientot(FinImpression fin, ResultatImpression resultat);

    DatabaseHelper& m_db;
    AppSettingsService& m_reglages;
    PermissionAuthorizer& m_autorisations;
    EnterpriseContextService& m_contexte;
    Horloge& m_horloge;
    FabriqueConnecteursImprimante& m_connecteurs;
    DelaisImpression m_delais;
    ListeJsonParametre m_liste;
    bool m_impressionEnCours = false;
    // Parent of the running print and searches, and the context of deferred answers: gone
    // with the service, so nothing answers after it.
    QObject m_ancre;
};

} // namespace zelvan
