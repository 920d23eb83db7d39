/*
 * Plays the joining device on a test folder: it pairs through a join code, asks the paired server
 * for its status and lists secret names. The secrets live in memory and are mirrored to a JSON
 * file, so that a pairing saved by one run is found by the next. Joining checks the server's
 * identity before claiming, polls for the approval, checks the credential and only then saves the
 * pairing, from which the status query later starts. The program's own exceptions become a line on
 * standard error and exit code 1.
 */
#include "scenarios_sync/client_lan.h"

#include "core/secure_random.h"
#include "core/zelvan_exception.h"
#include "lan/empreinte_appareil_service.h"
#include "lan/http_lan_join_remote_api.h"
#include "lan/http_synchronisation_remote_gateway.h"
#include "lan/lan_client_pairing_store.h"
#include "lan/lan_configuration_revision.h"
#include "lan/pinned_lan_http_client.h"
#include "platform/device_identity_source.h"
#include "platform/secret_store.h"
#include "sync/sync_failure.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace zelvan::scenarios {

namespace {

// One stream for the whole process, built on first use. Callers end their lines with Qt::endl,
// which flushes, so a script reading the output gets each line at once, even during the approval
// wait.
QTextStream& sortie() {
    static QTextStream flux(stdout);
    return flux;
}

// Errors have a stream of their own, so that a script can parse standard output alone.
QTextStream& erreurs() {
    static QTextStream flux(stderr);
    return flux;
}

// The driver's secrets in one file of its folder (values in base64), rewritten whole at each
// change. Never built into the program.
class SecretStoreFichierDeTest : public SecretStore {
public:
    // Loads the whole file into memory. A file that cannot be opened leaves the store empty, which
    // is the normal state of a new folder.
    explicit SecretStoreFichierDeTest(const QString& dossier)
        : m_chemin(QDir(dossier).filePath(QStringLiteral("secrets-de-test.json"))) {
        QFile fichier(m_chemin);
        if (!fichier.open(QIODevice::ReadOnly))
            return;
        // With exceptions turned off, malformed text gives a discarded value, which is not an
        // object. It therefore ends in the same exception as valid JSON of another kind, instead
        // of passing for an empty store that the next write would save over the file.
        const auto json = nlohmann::ordered_json::parse(fichier.readAll().toStdString(), nullptr, false);
        if (!json.is_object())
            throw SecretStoreIndisponible(QStringLiteral("Fichier de secrets de test illisible."));
        // Fills the memory store directly: going through this class's own ecrire() would rewrite
        // the file for each entry loaded.
        for (auto it = json.begin(); it != json.end(); ++it)
            m_memoire.ecrire(
                QString::fromStdString(it.key()),
                QByteArray::fromBase64(QByteArray::fromStdString(it.value().get<std::string>())));
    }

    // Reads come from memory alone, so a change made to the file by another process is seen by a
    // new instance, not by this one.
    std::optional<QByteArray> lire(const QString& cle) override { return m_memoire.lire(cle); }
    // Memory changes first because enregistrer() writes out what memory holds. If the write fails,
    // the exception leaves the new value in memory and the old file on disk.
    void ecrire(const QString& cle, const QByteArray& valeur) override {
        m_memoire.ecrire(cle, valeur);
        enregistrer();
    }
    void effacer(const QString& cle) override {
        m_memoire.effacer(cle);
        enregistrer();
    }
    QStringList cles(const QString& prefixe) override { return m_memoire.cles(prefixe); }

private:
    void enregistrer() {
        nlohmann::ordered_json json = nlohmann::ordered_json::object();
        QStringList toutes = m_memoire.cles(QString());
        // Sorted keys and an object that keeps insertion order give the same text for the same
        // secrets, whatever order the memory store returns.
        std::sort(toutes.begin(), toutes.end());
        for (const QString& cle : toutes)
            json[cle.toStdString()] = m_memoire.lire(cle)->toBase64().toStdString();
        // QSaveFile writes to a temporary file and replaces the target at commit, so a failed
        // write keeps the previous secrets whole.
        QSaveFile fichier(m_chemin);
        if (!fichier.open(QIODevice::WriteOnly) ||
            fichier.write(QByteArray::fromStdString(json.dump())) < 0 || !fichier.commit())
            throw SecretStoreIndisponible(QStringLiteral("Fichier de secrets de test non écrit."));
        // Set again after each commit, because the commit puts a new file in place of the old one.
        QFile::setPermissions(m_chemin, QFile::ReadOwner | QFile::WriteOwner);
    }

    QString m_chemin;
    SecretStoreMemoire m_memoire;
};

// The join code as the join page reads it, its fingerprint in the pinned client's form.
LanJoinContract lireCode(const QString& code) {
    // Trimmed because a code read back from the host's code file ends with a newline. The
    // normalised fingerprint then serves both the requests and the saved pairing.
    LanJoinContract contrat = LanJoinContract::decode(code.trimmed());
    contrat.certificateFingerprint = normalizeFingerprint(contrat.certificateFingerprint);
    return contrat;
}

// The device id this folder stands for: the fingerprint of a hardware identity fixed per
// folder, as a machine's is.
QString identifiantAppareil(const QString& dossier) {
    // The absolute path makes "data" and "./data" the same device, while a folder moved elsewhere
    // becomes another one. The first 16 bytes of the hash become 32 hexadecimal digits.
    const QByteArray octets =
        QCryptographicHash::hash(("scenarios-sync:" + QDir(dossier).absolutePath()).toUtf8(),
                                 QCryptographicHash::Sha256)
            .left(16);
    DeviceIdentitySourceFixe source({{QStringLiteral("linux"), QString::fromLatin1(octets.toHex())}});
    return EmpreinteAppareilService(source).calculer();
}

// Returns the exit code 1 so that a command can report and leave in one statement.
int echec(const char* commande, const QString& message) {
    erreurs() << commande << " : " << message << Qt::endl;
    return 1;
}

} // namespace

int joindre(const QString& dossier, const QString& code) {
    try {
        SecretStoreFichierDeTest secretsDuDossier(dossier);
        LanConfigurationRevision revision;
        LanClientPairingStore store(secretsDuDossier, revision);
        HttpLanJoinRemoteApi api(store, SecureRandom::systeme());
        const LanJoinContract contrat = lireCode(code);
        // Done before the claim, so that a server with another id than the code's receives no
        // pairing request.
        if (api.verifyIdentity(QUrl(contrat.endpoint), contrat.certificateFingerprint) != contrat.serverId)
            return echec("joindre", QStringLiteral("Le serveur ne correspond pas au code."));
        const QString appareil = identifiantAppareil(dossier);
        sortie() << "confirmation " << api.claim(contrat, appareil, QStringLiteral("Poste de scénario"))
                 << Qt::endl;
        bool approuve = false;
        // Each pending answer is followed by a 2 s sleep, so 30 of them make about 60 s of waiting
        // plus the time of the requests. An approval seen on the first poll causes no sleep.
        for (int essai = 0; essai < 30 && !approuve; ++essai) {
            const LanPairingStatus statut = api.status(contrat);
            if (statut == LanPairingStatus::approved) {
                approuve = true;
            } else if (statut != LanPairingStatus::pending) {
                // A status that is neither approved nor pending is taken as final: the command
                // stops at once and names it.
                return echec("joindre", QStringLiteral("Demande %1.").arg(lanPairingStatusName(statut)));
            } else {
                QThread::sleep(2);
            }
        }
        if (!approuve)
            return echec("joindre", QStringLiteral("Approbation non reçue."));
        const LanDeviceCredential credential = api.complete(contrat);
        // The credential must match the server and enterprise of the code and the device id sent
        // in the claim, with at least one establishment. A mismatch returns before anything is
        // stored.
        if (credential.serverId != contrat.serverId || credential.deviceId != appareil ||
            credential.entrepriseId != contrat.entrepriseId || credential.establishmentIds.isEmpty())
            return echec("joindre", QStringLiteral("Credential reçu hors de la demande."));
        LanClientPairing pairing;
        pairing.serverId = credential.serverId;
        pairing.endpoint = contrat.endpoint.toString();
        pairing.certificateFingerprint = contrat.certificateFingerprint;
        // The pairing carries only a reference made from the credential's id; the credential
        // itself is handed to save() separately.
        pairing.credentialReference = LanClientPairingStore::credentialReference(credential.credentialId);
        pairing.deviceId = appareil;
        pairing.entrepriseId = credential.entrepriseId;
        pairing.establishmentIds = credential.establishmentIds;
        // Gives a fixed order whatever the server sent: ids 7 and 3 are saved, and printed, as 3
        // and 7.
        std::sort(pairing.establishmentIds.begin(), pairing.establishmentIds.end());
        pairing.pairedAtUtc = credential.createdAtUtc;
        store.save(pairing, credential.credential);
        QStringList ids;
        for (qint64 id : pairing.establishmentIds)
            ids.append(QString::number(id));
        sortie() << "associe " << pairing.serverId << " appareil " << appareil << " etablissements "
                 << ids.join(QLatin1Char(',')) << Qt::endl;
        return 0;
    } catch (const SyncFailure& e) {
        // Stands before the general handler so that the failure's category is printed ahead of its
        // message.
        return echec("joindre", nomSyncFailureCategory(e.category()) + QStringLiteral(" ") + e.message());
    } catch (const ZelvanException& e) {
        return echec("joindre", e.message());
    }
}

int etatServeur(const QString& dossier) {
    try {
        SecretStoreFichierDeTest secretsDuDossier(dossier);
        LanConfigurationRevision revision;
        LanClientPairingStore store(secretsDuDossier, revision);
        const auto pairing = store.loadActive();
        // A pairing without establishments is treated like no pairing, since the context below
        // takes the first one.
        if (!pairing || pairing->establishmentIds.isEmpty())
            return echec("etat-serveur", QStringLiteral("Aucun serveur LAN associé."));
        HttpSynchronisationRemoteGateway gateway(pairing->endpoint, pairing->certificateFingerprint,
                                                 pairing->serverId, store);
        const SyncAuthContext contexte{QString(), pairing->deviceId, pairing->entrepriseId,
                                       pairing->establishmentIds.first(), std::nullopt};
        // result() waits for the answer. The gateway is then closed before the answer is examined,
        // so the success and failure branches both leave it closed.
        const SyncServerStatus statut = gateway.status(contexte).result();
        gateway.close();
        if (!statut.available) {
            // The failure and the message may each be absent; the missing part prints as empty
            // text and the exit code is still 1.
            const QString categorie =
                statut.failure ? nomSyncFailureCategory(statut.failure->category()) : QString();
            return echec("etat-serveur",
                         categorie + QStringLiteral(" ") + statut.message.value_or(QString()));
        }
        sortie() << "serveur " << pairing->serverId << Qt::endl;
        return 0;
    } catch (const ZelvanException& e) {
        return echec("etat-serveur", e.message());
    }
}

int secrets(const QString& dossier) {
    try {
        SecretStoreFichierDeTest secretsDuDossier(dossier);
        QStringList cles = secretsDuDossier.cles(QString());
        // Sorted so that the lists of two runs can be compared line by line.
        std::sort(cles.begin(), cles.end());
        for (const QString& cle : cles)
            sortie() << cle << Qt::endl;
        return 0;
    } catch (const ZelvanException& e) {
        return echec("secrets", e.message());
    }
}

// Each call reads the file into a new store owned by the caller. Two stores open on the same
// folder do not see each other's writes.
std::unique_ptr<SecretStore> secretsDeTest(const QString& dossier) {
    return std::make_unique<SecretStoreFichierDeTest>(dossier);
}

} // namespace zelvan::scenarios
