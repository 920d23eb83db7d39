/*
 * Keeps the printer list of the active establishment, runs one print at a time, searches for
 * printers and stores failed prints. Saving, deleting or choosing a default reads the stored list,
 * changes it in memory and writes it back whole. A print passes the checks of imprimerTicket, then
 * a Travail carries it through connection, sending and disconnection before giving its result. A
 * Recherche runs a discovery until its end, a silence or a failure. Both are children of m_ancre
 * and delete themselves when done. The failed prints are a separate stored queue, and a print does
 * not write to it.
 */
#include "printing/imprimante_service.h"

#include "core/app_settings_service.h"
#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/liste_parametre_illisible_exception.h"
#include "core/permission_authorizer.h"
#include "core/settings_store.h"
#include "core/zelvan_exception.h"
#include "printing/esc_pos_bluetooth_qa.h"
#include "printing/i_printer_connector.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace zelvan {

namespace {
// Needed to read or change the printer list and to search. The other two codes guard changes to
// the queue of failed prints, while imprimerTicket is given its code by the caller.
const QString kConfigurer = QStringLiteral("impression.configurer");
const QString kUtiliser = QStringLiteral("impression.utiliser");
const QString kReimprimer = QStringLiteral("impression.reimprimer");
} // namespace

// One print, from the connection to the end of its final step. It lives under the service's
// anchor; each answer of the connector is taken on a later turn of the event loop and only
// while it belongs to the step under way, so a late answer after a time-out changes nothing.
class ImprimanteService::Travail : public QObject {
public:
    // Being a child of m_ancre, the job is destroyed with it if the service goes away in the
    // middle of a print. It takes its own copy of the bytes and the printer, so the caller's may
    // change or disappear meanwhile.
    Travail(ImprimanteService& service, QByteArray octets, ImprimanteConfiguree imprimante, FinImpression fin)
        : QObject(&service.m_ancre), m_service(service), m_octets(std::move(octets)),
          m_imprimante(std::move(imprimante)), m_fin(std::move(fin)) {
        m_minuteur.setSingleShot(true);
        QObject::connect(&m_minuteur, &QTimer::timeout, this, [this] {
            if (m_surExpiration) {
                m_surExpiration();
            }
        });
    }

    // An exception from the factory or from the connector's call ends in proteger as a failed
    // print, so the callback is still answered and the busy flag still cleared.
    void demarrer() {
        proteger([this] {
            m_connecteur = m_service.m_connecteurs.creer(m_imprimante.typeConnexion);
            CibleImprimante cible;
            cible.type = m_imprimante.typeConnexion;
            cible.adresseBluetooth = m_imprimante.adresseBluetooth.value_or(QString()).trimmed();
            // A USB printer is reached through its configured name, so that name has to match the
            // one the operating system uses. The stored vendor and product ids are not passed on.
            cible.nomSysteme = m_imprimante.nom.trimmed();
            cible.adresseIp = m_imprimante.adresseIp.value_or(QString()).trimmed();
            cible.port = m_imprimante.port;
            // This is the connector's own limit; the step opened just below has a second one,
            // which covers connectors that never answer.
            cible.delaiConnexionMs = m_service.m_delais.connexionReseau;
            // The step is opened before the call because a connector may answer inside it, and the
            // answer needs the token of this step to be accepted.
            const int jeton = nouvelleEtape(m_service.m_delais.connexion, [this] { expirer(); });
            m_connecteur->connecter(
                cible, plusTard(jeton, [this](bool connecte) {
                    if (!connecte) {
                        conclure(
                            {StatutImpression::connexionImpossible,
                             m_service.selon(QStringLiteral("Impossible de se connecter à l’imprimante."),
                                             QStringLiteral("Unable to connect to the printer."))});
                        return;
                    }
                    envoyer();
                }));
        });
    }

private:
    bool bluetooth() const { return m_imprimante.typeConnexion == TypeConnexionImprimante::bluetooth; }

    // A new step: earlier answers no longer count, and the step's wait starts.
    int nouvelleEtape(int delaiMs, std::function<void()> surExpiration) {
        ++m_jeton;
        m_surExpiration = std::move(surExpiration);
        if (delaiMs > 0) {
            m_minuteur.start(delaiMs);
        } else {
            m_minuteur.stop();
        }
        return m_jeton;
    }

    // The connector's answer, taken on a later turn and only for the step that asked.
    IPrinterConnector::Reponse plusTard(int jeton, std::function<void(bool)> suite) {
        // The pointer becomes null when the job is destroyed, so a connector that keeps this
        // callback longer cannot reach a dead object.
        QPointer<Travail> vivant(this);
        return [vivant, jeton, suite = std::move(suite)](bool ok) {
            QTimer::singleShot(0, vivant.data(), [vivant, jeton, suite, ok] {
                // A second answer to the same step is dropped as well: the first one has already
                // led to a new step or to the conclusion, and the token no longer matches.
                if (vivant && vivant->m_jeton == jeton && !vivant->m_conclu) {
                    vivant->proteger([&] { suite(ok); });
                }
            });
        };
    }

    // Bytes the printer took: the send is moving, so its wait starts again.
    std::function<void(qint64)> progression(int jeton) {
        // Because of this restart, the send delay limits the silence between two acceptances and
        // not the whole transfer. With a delay of 10 s, a send lasting 60 s goes through if the
        // printer takes bytes every 5 s.
        QPointer<Travail> vivant(this);
        return [vivant, jeton](qint64) {
            QTimer::singleShot(0, vivant.data(), [vivant, jeton] {
                if (vivant && vivant->m_jeton == jeton && !vivant->m_conclu) {
                    vivant->m_minuteur.start(vivant->m_service.m_delais.envoi);
                }
            });
        };
    }

    // Wraps the steps that can throw before a result is known. If one throws after the conclusion,
    // conclure ignores it and the first result stands.
    void proteger(const std::function<void()>& etape) {
        try {
            etape();
        } catch (...) {
            conclure({StatutImpression::erreurImpression,
                      m_service.selon(QStringLiteral("L’impression a échoué. La vente reste enregistrée."),
                                      QStringLiteral("Printing failed. The sale remains saved."))});
        }
    }

    // Bluetooth goes out in blocks with a pause between them; the other kinds send the whole
    // ticket in one call under one step.
    void envoyer() {
        if (bluetooth()) {
            m_blocs = EscPosBluetoothQa::segmenter(m_octets);
            envoyerBloc(0);
            return;
        }
        const int jeton = nouvelleEtape(m_service.m_delais.envoi, [this] { expirer(); });
        m_connecteur->envoyer(m_octets, progression(jeton),
                              plusTard(jeton, [this](bool accepte) { accepte ? reussir() : refuser(); }));
    }

    // Sends one block and, once it is accepted, schedules the next. With three blocks the order is
    // 0, pause, 1, pause, 2, then success with no pause after the last. An empty block list counts
    // as success at once.
    void envoyerBloc(qsizetype index) {
        if (index >= m_blocs.size()) {
            reussir();
            return;
        }
        const int jeton = nouvelleEtape(m_service.m_delais.envoi, [this] { expirer(); });
        m_connecteur->envoyer(
            m_blocs.at(index), progression(jeton), plusTard(jeton, [this, index](bool accepte) {
                if (!accepte) {
                    refuser();
                } else if (index + 1 >= m_blocs.size()) {
                    reussir();
                } else {
                    // Small printers lose bytes when blocks follow too closely.
                    const int pause = nouvelleEtape(0, {});
                    QTimer::singleShot(m_service.m_delais.pauseEntreBlocs, this, [this, pause, index] {
                        // If the job was concluded or moved to another step during the pause, the
                        // next block must not be sent.
                        if (m_jeton == pause && !m_conclu) {
                            proteger([&] { envoyerBloc(index + 1); });
                        }
                    });
                }
            }));
    }

    void reussir() {
        conclure(
            {StatutImpression::succes, m_service.selon(QStringLiteral("Ticket imprimé avec succès."),
                                                       QStringLiteral("Receipt printed successfully."))});
    }
    void refuser() {
        conclure({StatutImpression::erreurImpression,
                  m_service.selon(QStringLiteral("L’imprimante n’a pas accepté le ticket."),
                                  QStringLiteral("The printer did not accept the receipt."))});
    }
    // Serves both the connection step and the send steps, so a printer that falls silent in the
    // middle of a ticket is also reported as `connexionImpossible`.
    void expirer() {
        conclure({StatutImpression::connexionImpossible,
                  m_service.selon(QStringLiteral("La connexion à l’imprimante a expiré."),
                                  QStringLiteral("The printer connection timed out."))});
    }

    // The result is known: the final step runs, whatever happened.
    void conclure(ResultatImpression resultat) {
        if (m_conclu) {
            return;
        }
        m_conclu = true;
        m_resultat = std::move(resultat);
        // Stops the timer of the interrupted step and voids its answers, so neither can disturb
        // the disconnection.
        nouvelleEtape(0, {});
        // There is no connector when the factory threw, hence nothing to close.
        if (!m_connecteur) {
            terminer();
            return;
        }
        // Over Bluetooth the link stays open a little longer after the last bytes. The delay also
        // applies after a failure, since this branch looks only at the connection kind.
        if (bluetooth()) {
            QTimer::singleShot(m_service.m_delais.pauseAvantDeconnexionBluetooth, this,
                               [this] { deconnecter(); });
        } else {
            deconnecter();
        }
    }

    void deconnecter() {
        // The disconnection has its own time limit, and its expiry leads to terminer too: a
        // connector that never confirms the closing cannot hold the service busy while that delay
        // is above 0.
        const int jeton = nouvelleEtape(m_service.m_delais.deconnexion, [this] { terminer(); });
        QPointer<Travail> vivant(this);
        try {
            m_connecteur->deconnecter([vivant, jeton] {
                QTimer::singleShot(0, vivant.data(), [vivant, jeton] {
                    // m_conclu is not tested here, as it is in plusTard, because it is already
                    // true by this step; the token alone decides.
                    if (vivant && vivant->m_jeton == jeton) {
                        vivant->terminer();
                    }
                });
            });
        } catch (...) {
            // A failed disconnection changes nothing of the result.
            terminer();
        }
    }

    // Can be reached by the confirmation, by the time-out or by an exception; m_termine makes the
    // callback run once.
    void terminer() {
        if (m_termine) {
            return;
        }
        m_termine = true;
        nouvelleEtape(0, {});
        // Cleared before the callback runs, so that the callback may itself start another print
        // without being told that one is in progress.
        m_service.m_impressionEnCours = false;
        // The callback and the result are moved to locals because the callback may destroy the
        // service, and this job with it; nothing of the object is touched after the call.
        const FinImpression fin = std::move(m_fin);
        const ResultatImpression resultat = m_resultat;
        deleteLater();
        if (fin) {
            fin(resultat);
        }
    }

    ImprimanteService& m_service;
    QByteArray m_octets;
    ImprimanteConfiguree m_imprimante;
    FinImpression m_fin;
    std::unique_ptr<IPrinterConnector> m_connecteur;
    QList<QByteArray> m_blocs;
    QTimer m_minuteur;
    std::function<void()> m_surExpiration;
    // Number of the step under way. It only grows, so a callback from an earlier step can never
    // match again.
    int m_jeton = 0;
    // Two separate ends: m_conclu means the result is fixed while the connection may still be
    // open, m_termine means the result is being handed over.
    bool m_conclu = false;
    bool m_termine = false;
    ResultatImpression m_resultat;
};

// One discovery: the devices in the order found, until the connector ends it, the silence
// lasts, or enough devices were found.
class ImprimanteService::Recherche : public QObject {
public:
    // Takes ownership of the connector, which therefore lives as long as the search. The delays
    // are held by reference in the service, and m_ancre is the parent here too.
    Recherche(ImprimanteService& service, std::unique_ptr<IPrinterConnector> connecteur, FinRecherche fin,
              EchecRecherche echec)
        : QObject(&service.m_ancre), m_delais(service.m_delais), m_connecteur(std::move(connecteur)),
          m_fin(std::move(fin)), m_echec(std::move(echec)) {
        m_silence.setSingleShot(true);
        QObject::connect(&m_silence, &QTimer::timeout, this, [this] { finir(); });
    }

    void demarrer() {
        // Started before the call, so a connector that reports neither a device nor an end still
        // lets the search finish.
        m_silence.start(m_delais.silenceRecherche);
        QPointer<Recherche> vivant(this);
        try {
            m_connecteur->rechercher(
                [vivant](const ImprimanteDetectee& appareil) {
                    // As in a print, the answers are taken on a later turn, so no callback of the
                    // caller runs inside the connector's own code.
                    QTimer::singleShot(0, vivant.data(), [vivant, appareil] {
                        if (vivant) {
                            vivant->ajouter(appareil);
                        }
                    });
                },
                [vivant] {
                    QTimer::singleShot(0, vivant.data(), [vivant] {
                        if (vivant) {
                            vivant->finir();
                        }
                    });
                },
                [vivant](const QString& diagnostic) {
                    QTimer::singleShot(0, vivant.data(), [vivant, diagnostic] {
                        if (vivant) {
                            vivant->echouer(diagnostic);
                        }
                    });
                });
        } catch (const std::exception& erreur) {
            echouer(QString::fromUtf8(erreur.what()));
        }
    }

private:
    // Each device restarts the silence, so the search lasts as long as devices keep coming, up to
    // appareilsMax. With a maximum of 20, the twentieth ends it at once. Devices are kept as
    // reported: one announced twice appears twice.
    void ajouter(const ImprimanteDetectee& appareil) {
        if (m_termine) {
            return;
        }
        m_trouvees << appareil;
        if (m_trouvees.size() >= m_delais.appareilsMax) {
            finir();
            return;
        }
        m_silence.start(m_delais.silenceRecherche);
    }

    // Silence counts as a normal end: the caller receives what was found so far, possibly an empty
    // list, and not an error.
    void finir() {
        if (m_termine) {
            return;
        }
        // Set before the connector is stopped, so that answers already waiting in the event loop
        // are ignored.
        m_termine = true;
        m_silence.stop();
        m_connecteur->arreterRecherche();
        deleteLater();
        if (m_fin) {
            m_fin(m_trouvees);
        }
    }

    // The diagnostic goes to the log only; the caller receives a general StateError. Devices found
    // before the failure are not handed over.
    void echouer(const QString& diagnostic) {
        if (m_termine) {
            return;
        }
        m_termine = true;
        m_silence.stop();
        m_connecteur->arreterRecherche();
        deleteLater();
        qWarning().noquote() << "[impression] recherche impossible :" << diagnostic;
        if (m_echec) {
            m_echec(
                std::make_exception_ptr(StateError(QStringLiteral("Recherche des imprimantes impossible."))));
        }
    }

    const DelaisImpression& m_delais;
    std::unique_ptr<IPrinterConnector> m_connecteur;
    FinRecherche m_fin;
    EchecRecherche m_echec;
    QTimer m_silence;
    QList<ImprimanteDetectee> m_trouvees;
    bool m_termine = false;
};

// The services, the clock and the factory are taken by reference, so they have to outlive this
// object.
ImprimanteService::ImprimanteService(DatabaseHelper& db, AppSettingsService& reglages,
                                     PermissionAuthorizer& autorisations, EnterpriseContextService& contexte,
                                     Horloge& horloge, FabriqueConnecteursImprimante& connecteurs,
                                     DelaisImpression delais)
    : m_db(db), m_reglages(reglages), m_autorisations(autorisations), m_contexte(contexte),
      m_horloge(horloge), m_connecteurs(connecteurs), m_delais(delais),
      m_liste(reglages, messageListeIllisible()) {}

ImprimanteService::~ImprimanteService() = default;

const QString& ImprimanteService::messageListeIllisible() {
    static const QString message =
        QStringLiteral("La liste des imprimantes enregistrée est illisible ; elle n’a pas été modifiée.");
    return message;
}

// French is used only when the language is exactly "fr"; another value gives the English text.
QString ImprimanteService::selon(const QString& francais, const QString& anglais) const {
    return m_reglages.languageNotifier().value() == QLatin1String("fr") ? francais : anglais;
}

// Builds a settings key for the active establishment: with ids 3 and 7, "liste" gives
// "impression.thermique.3.7.liste". The ids are asked for at each call, so a change of
// establishment moves the next access to another list.
QString ImprimanteService::cle(const QString& suffixe) {
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*m_db.database());
    return QStringLiteral("impression.thermique.%1.%2.%3")
        .arg(entrepriseId)
        .arg(etablissementId)
        .arg(suffixe);
}

// Entries that fail valider are left out here. The write methods start from this result, so such
// an entry is also missing from the objects they hand over for saving.
QList<ImprimanteConfiguree>
ImprimanteService::imprimantesDe(const ListeJsonParametre::Lecture& lecture) const {
    return ListeJsonParametre::entrees<ImprimanteConfiguree>(
        lecture, [](const nlohmann::ordered_json& objet) -> std::optional<ImprimanteConfiguree> {
            ImprimanteConfiguree imprimante = ImprimanteConfiguree::fromMap(objet);
            if (imprimante.valider()) {
                return std::nullopt;
            }
            return imprimante;
        });
}

QList<ImprimanteConfiguree> ImprimanteService::recupererImprimantes() {
    m_autorisations.exiger(kConfigurer);
    const QString cleListe = cle(QStringLiteral("liste"));
    const auto lecture = m_liste.lire(cleListe);
    if (lecture.illisible()) {
        throw ListeParametreIllisibleException(messageListeIllisible(), cleListe);
    }
    return imprimantesDe(lecture);
}

// Prefers the printer flagged as default, then the first of the list, and gives nothing only when
// no valid printer remains. A list without a flag therefore still has a usable default.
std::optional<ImprimanteConfiguree> ImprimanteService::recupererImprimanteParDefaut() {
    const QList<ImprimanteConfiguree> imprimantes = imprimantesDe(m_liste.lire(cle(QStringLiteral("liste"))));
    for (const ImprimanteConfiguree& imprimante : imprimantes) {
        if (imprimante.estImprimanteParDefaut) {
            return imprimante;
        }
    }
    if (imprimantes.isEmpty()) {
        return std::nullopt;
    }
    return imprimantes.first();
}

// Shared start of the methods that change the list. Throwing on an unreadable list keeps them from
// replacing the stored text with a list rebuilt without its entries.
QList<ImprimanteConfiguree> ImprimanteService::listePourEcriture(const QString& cleListe) {
    const auto lecture = m_liste.lire(cleListe);
    if (lecture.illisible()) {
        throw ListeParametreIllisibleException(messageListeIllisible(), cleListe);
    }
    return imprimantesDe(lecture);
}

void ImprimanteService::ecrireListe(const QString& cleListe, const QList<ImprimanteConfiguree>& imprimantes) {
    QList<nlohmann::ordered_json> objets;
    objets.reserve(imprimantes.size());
    for (const ImprimanteConfiguree& imprimante : imprimantes) {
        objets << imprimante.toMap();
    }
    m_liste.enregistrer(cleListe, objets);
}

// Replaces the printer with the same id in its place, or adds it at the end. Validation comes
// before the list is read, so an invalid printer leaves the store untouched.
void ImprimanteService::enregistrerImprimante(const ImprimanteConfiguree& imprimante) {
    m_autorisations.exiger(kConfigurer);
    if (const auto message = imprimante.valider()) {
        throw ArgumentError(*message);
    }
    const QString cleListe = cle(QStringLiteral("liste"));
    QList<ImprimanteConfiguree> imprimantes = listePourEcriture(cleListe);
    qsizetype position = -1;
    for (qsizetype i = 0; i < imprimantes.size(); ++i) {
        if (imprimantes.at(i).id == imprimante.id) {
            position = i;
            break;
        }
    }
    ImprimanteConfiguree aEnregistrer = imprimante;
    // The first printer becomes the default even when its flag is off. When a flagged one is
    // saved, the others lose the flag: with A as default, saving B as default leaves only B
    // flagged.
    if (imprimantes.isEmpty() || imprimante.estImprimanteParDefaut) {
        aEnregistrer.estImprimanteParDefaut = true;
        for (ImprimanteConfiguree& autre : imprimantes) {
            autre = autre.copyWith(false);
        }
    }
    if (position >= 0) {
        imprimantes[position] = aEnregistrer;
    } else {
        imprimantes << aEnregistrer;
    }
    ecrireListe(cleListe, imprimantes);
}

// An unknown id removes nothing and is not an error; the list is simply written again.
void ImprimanteService::supprimerImprimante(const QString& id) {
    m_autorisations.exiger(kConfigurer);
    const QString cleListe = cle(QStringLiteral("liste"));
    QList<ImprimanteConfiguree> imprimantes = listePourEcriture(cleListe);
    imprimantes.removeIf([&](const ImprimanteConfiguree& imprimante) { return imprimante.id == id; });
    const bool defautRestant =
        std::any_of(imprimantes.cbegin(), imprimantes.cend(),
                    [](const auto& imprimante) { return imprimante.estImprimanteParDefaut; });
    // When the default printer was the one removed, the first remaining takes its place: from A, B
    // (default), C, deleting B leaves A as default.
    if (!imprimantes.isEmpty() && !defautRestant) {
        imprimantes[0] = imprimantes.at(0).copyWith(true);
    }
    ecrireListe(cleListe, imprimantes);
}

void ImprimanteService::definirImprimanteParDefaut(const QString& id) {
    m_autorisations.exiger(kConfigurer);
    const QString cleListe = cle(QStringLiteral("liste"));
    QList<ImprimanteConfiguree> imprimantes = listePourEcriture(cleListe);
    const bool trouvee = std::any_of(imprimantes.cbegin(), imprimantes.cend(),
                                     [&](const auto& imprimante) { return imprimante.id == id; });
    // This test has to come before the loop, which would clear the flag of each printer if none
    // had the id.
    if (!trouvee) {
        throw StateError(QStringLiteral("Imprimante introuvable."));
    }
    for (ImprimanteConfiguree& imprimante : imprimantes) {
        imprimante = imprimante.copyWith(imprimante.id == id);
    }
    ecrireListe(cleListe, imprimantes);
}

bool ImprimanteService::repartirDeListeVide() {
    m_autorisations.exiger(kConfigurer);
    return m_liste.repartirDeListeVide(cle(QStringLiteral("liste")));
}

// enregistrerImprimante takes an equal id as the same printer, so each new printer needs its own
// reading of the clock.
QString ImprimanteService::nouvelIdentifiant() const {
    return QStringLiteral("printer-") + QString::number(m_horloge.maintenantMicros());
}

// Gives a refusal on a later turn of the event loop, so callers see the same order as with a real
// print: the call returns first, the callback comes after. With m_ancre as context, a destroyed
// service answers nothing.
void ImprimanteService::repondreBientot(FinImpression fin, ResultatImpression resultat) {
    QTimer::singleShot(0, &m_ancre, [fin = std::move(fin), resultat = std::move(resultat)] {
        if (fin) {
            fin(resultat);
        }
    });
}

// Each outcome reaches the caller through `fin`, including a refused permission, which is not
// thrown. The checks run in order: permission, print already in progress, empty bytes, printer
// settings; the first failure decides the status.
void ImprimanteService::imprimerTicket(const QByteArray& octets, const ImprimanteConfiguree& imprimante,
                                       const QString& codePermission, FinImpression fin) {
    bool autorise = false;
    try {
        m_autorisations.exiger(codePermission);
        autorise = true;
    } catch (...) {
        autorise = false;
    }
    if (!autorise) {
        repondreBientot(std::move(fin), {StatutImpression::permissionRefusee,
                                         selon(QStringLiteral("Permission d’impression refusée."),
                                               QStringLiteral("Print permission denied."))});
        return;
    }
    if (m_impressionEnCours) {
        repondreBientot(std::move(fin), {StatutImpression::erreurImpression,
                                         selon(QStringLiteral("Une impression est déjà en cours."),
                                               QStringLiteral("A print job is already in progress."))});
        return;
    }
    if (octets.isEmpty()) {
        repondreBientot(std::move(fin), {StatutImpression::erreurPreparation,
                                         selon(QStringLiteral("Les données du ticket sont invalides."),
                                               QStringLiteral("The receipt data is invalid."))});
        return;
    }
    if (const auto message = imprimante.valider()) {
        repondreBientot(std::move(fin), {StatutImpression::nonConfiguree, *message});
        return;
    }
    // Raised before the deferred start, so a second call in the same turn is already refused. The
    // refusals above return without touching the flag, which belongs to the running job until its
    // terminer lowers it.
    m_impressionEnCours = true;
    auto* travail = new Travail(*this, octets, imprimante, std::move(fin));
    // Even a connector that cannot be made answers after this call has returned.
    QTimer::singleShot(0, travail, [travail] { travail->demarrer(); });
}

// Nothing is thrown to the caller: a missing permission or a failing factory reaches `echec` on a
// later turn, as a search failure would.
void ImprimanteService::rechercherImprimantes(TypeConnexionImprimante type, FinRecherche fin,
                                              EchecRecherche echec) {
    try {
        m_autorisations.exiger(kConfigurer);
        // These kinds have no discovery here, so they answer with an empty list and not with an
        // error.
        if (type == TypeConnexionImprimante::reseau || type == TypeConnexionImprimante::aucune) {
            QTimer::singleShot(0, &m_ancre, [fin = std::move(fin)] {
                if (fin) {
                    fin({});
                }
            });
            return;
        }
        // `echec` is copied and not moved, because the catch block below still needs it if making
        // the connector or the search throws.
        auto* recherche = new Recherche(*this, m_connecteurs.creer(type), std::move(fin), echec);
        QTimer::singleShot(0, recherche, [recherche] { recherche->demarrer(); });
    } catch (...) {
        QTimer::singleShot(0, &m_ancre, [echec = std::move(echec), erreur = std::current_exception()] {
            if (echec) {
                echec(erreur);
            }
        });
    }
}

// Reads the failed prints without changing the store; entries that retenue() rejects are left out
// of the result.
QList<TentativeImpression> ImprimanteService::recupererTentatives() {
    const auto lecture = ListeJsonParametre::analyser(m_reglages.lire(cle(QStringLiteral("file"))));
    return ListeJsonParametre::entrees<TentativeImpression>(
        lecture, [](const nlohmann::ordered_json& objet) -> std::optional<TentativeImpression> {
            TentativeImpression tentative = TentativeImpression::fromMap(objet);
            if (!tentative.retenue()) {
                return std::nullopt;
            }
            return tentative;
        });
}

void ImprimanteService::exigerImpressionVente() {
    // Whoever may print a sale records and clears its failed prints; nobody else.
    if (!m_autorisations.peut(kUtiliser)) {
        // The first test only asks, so its refusal raises nothing; either of the two permissions
        // is enough.
        m_autorisations.exiger(kReimprimer);
    }
}

// Reads the queue, lets `modification` change it in place and writes it back, all in one
// transaction, so the write rests on the same state as the read. The permission is checked before
// the transaction opens.
void ImprimanteService::modifierFile(const std::function<void(QList<TentativeImpression>&)>& modification) {
    exigerImpressionVente();
    m_db.database()->transaction([&](DatabaseExecutor& txn) {
        // The ids and the stored text are read through `txn` and not through cle(), which uses the
        // database outside this transaction. The key must keep the form that cle() gives for
        // "file", or recupererTentatives would read another queue.
        const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
        const QString cleFile =
            QStringLiteral("impression.thermique.%1.%2.file").arg(entrepriseId).arg(etablissementId);
        const auto lecture = ListeJsonParametre::analyser(SettingsStore::lire(txn, cleFile));
        QList<TentativeImpression> file = ListeJsonParametre::entrees<TentativeImpression>(
            lecture, [](const nlohmann::ordered_json& objet) -> std::optional<TentativeImpression> {
                TentativeImpression tentative = TentativeImpression::fromMap(objet);
                if (!tentative.retenue()) {
                    return std::nullopt;
                }
                return tentative;
            });
        modification(file);
        QList<nlohmann::ordered_json> objets;
        for (const TentativeImpression& tentative : file) {
            objets << tentative.toMap();
        }
        SettingsStore::ecrire(txn, cleFile, ListeJsonParametre::texte(objets), m_horloge.texteLocal());
    });
}

// Keeps one entry for each pair of sale and printer: the older one is removed and the new one goes
// to the end. From (12, A), (12, B), adding (12, A) leaves (12, B), (12, A).
void ImprimanteService::ajouterTentative(const TentativeImpression& tentative) {
    modifierFile([&](QList<TentativeImpression>& file) {
        file.removeIf([&](const TentativeImpression& t) {
            return t.venteId == tentative.venteId && t.imprimanteId == tentative.imprimanteId;
        });
        file << tentative;
    });
}

// Both the sale and the printer must match, so a failure of the same sale on another printer stays
// in the queue. An unknown pair changes no retained entry.
void ImprimanteService::supprimerTentative(qint64 venteId, const QString& imprimanteId) {
    modifierFile([&](QList<TentativeImpression>& file) {
        file.removeIf([&](const TentativeImpression& t) {
            return t.venteId == venteId && t.imprimanteId == imprimanteId;
        });
    });
}

} // namespace zelvan
