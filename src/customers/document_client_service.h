#pragma once

#include "core/compteur_references.h"
#include "customers/document_client.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <functional>
#include <optional>

namespace zelvan {

class AuditWriter;
class CaisseService;
class ClientService;
class DatabaseExecutor;
class DatabaseHelper;
class EnterpriseContextService;
class Horloge;
class PermissionAuthorizer;
class UtilisateurConnecte;

// What a new draft is made of; the header's copies, totals and number are the service's.
struct BrouillonDocumentClient {
    qint64 clientId = 0;
    TypeDocumentClient type = TypeDocumentClient::proforma;
    QList<DocumentClientLigne> lignes;
    QString notes;
    QString conditions;
    std::optional<QDateTime> validiteJusquAu;
    std::optional<QDateTime> dateLivraisonPrevue;
    std::optional<qint64> documentOrigineId;
    double remise = 0.0;
    double taxe = 0.0;
};

// The filters of the document list; an absent or blank one applies nothing.
struct FiltreDocumentsClients {
    std::optional<qint64> clientId;
    std::optional<QDateTime> debut;
    // The whole calendar day of `fin` is included.
    std::optional<QDateTime> fin;
    QString recherche;
    std::optional<QString> statut;
    std::optional<TypeDocumentClient> type;
};

// The customer documents of the active enterprise and establishment: the list, one
// document in full, drafts with numbers that never go back, their duplication and
// deletion, and deposits (a cash one enters the drawer in the deposit's transaction).
class DocumentClientService {
public:
    DocumentClientService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                          PermissionAuthorizer& autorisations, const UtilisateurConnecte& utilisateur,
                          AuditWriter& journal, Horloge& horloge, ClientService& clients,
                          CaisseService& caisse);

    // "documents_clients.voir". Newest first; the search folds case and accents of the
    // reference, the customer's name and the notes.
    QList<DocumentClient> lister(const FiltreDocumentsClients& filtre);
    // "documents_clients.voir". Nothing when the document is not in the active context.
    std::optional<DocumentClientComplet> recupererParId(qint64 id);
    // "documents_clients.creer". The stored draft with its id and reference.
    DocumentClient creerBrouillon(const BrouillonDocumentClient& brouillon);
    // "documents_clients.supprimer_brouillon". Only a draft without any payment goes.
    void supprimerBrouillon(qint64 id);
    // "documents_clients.voir" and "documents_clients.creer". A new draft of the same type
    // and lines, naming its source, with nothing paid.
    DocumentClient dupliquer(qint64 id);
    // "documents_clients.creer". A mode that feeds the drawer needs the open register.
    // `reference` is the one the page fixed before its first attempt (`nouvelleReferenceAcompte`;
    // none: the next one): a reference already stored records nothing and throws
    // PaiementDejaEnregistreException with the stored deposit.
    PaiementDocumentClient enregistrerAcompte(qint64 documentId, double montant, const QString& modePaiement,
                                              const QString& note,
                                              const std::optional<QString>& reference = std::nullopt);
    // The next deposit reference of the year ("ACP-2026-000001"), for a page to fix before
    // its first attempt. Read, not written: the deposit that carries it raises the counter.
    // No other attempt of this program is handed the same number meanwhile.
    QString nouvelleReferenceAcompte();

    // The argument checks of a draft's lines, in the order of their messages.
    static void verifierLignes(const QList<DocumentClientLigne>& lignes);

    static QString messageAucuneLigne() { return QStringLiteral("Au moins une ligne est requise."); }
    static QString messageLigneInvalide() { return QStringLiteral("Une ligne du document est invalide."); }
    static QString messageLigneIncoherente() {
        return QStringLiteral("Le total d’une ligne est incohérent.");
    }
    static QString messageClientIntrouvable() { return QStringLiteral("Client introuvable."); }
    static QString messageRemiseTaxe() { return QStringLiteral("Remise ou taxe invalide."); }
    static QString messageBrouillonAvecAcompte() {
        return QStringLiteral("Un brouillon avec acompte ne peut pas être supprimé.");
    }
    static QString messageBrouillonIntrouvable() { return QStringLiteral("Brouillon introuvable."); }
    static QString messageDocumentIntrouvable() { return QStringLiteral("Document introuvable."); }
    static QString messageSansClient() {
        return QStringLiteral("Ce document historique ne peut pas être dupliqué sans client actif.");
    }
    static QString messageMontant() { return QStringLiteral("Le montant doit être strictement positif."); }
    static QString messageMode() { return QStringLiteral("Le mode de paiement est obligatoire."); }
    static QString messageIntrouvableOuAnnule() { return QStringLiteral("Document introuvable ou annulé."); }
    static QString messageDepassement() { return QStringLiteral("L’acompte dépasse le solde restant."); }
    static QString messageModifieSimultanement() {
        return QStringLiteral("Le document a été modifié simultanément.");
    }

private:
    std::optional<DocumentClient> recupererDansTransaction(DatabaseExecutor& executor, qint64 id,
                                                           qint64 entrepriseId, qint64 etablissementId);
    PaiementDocumentClient enregistrerAcompteFixe(
        qint64 documentId, double montant, const QString& mode, const QString& note,
        const QString& referenceAcompte, const CompteurReferences::Serie& serie, qint64 numero,
        const QString& maintenant, const QDateTime& moment, std::optional<qint64> utilisateurId,
        const QString& utilisateurNom,
        const std::function<std::optional<PaiementDocumentClient>(DatabaseExecutor&)>& retrouver);
    qint64 remettreNumeroAcompte(const CompteurReferences::Serie& serie);
    void rendreNumeroAcompte(const QString& serie, qint64 numero);

    DatabaseHelper& m_databaseHelper;
    EnterpriseContextService& m_contexte;
    PermissionAuthorizer& m_autorisations;
    const UtilisateurConnecte& m_utilisateur;
    AuditWriter& m_journal;
    Horloge& m_horloge;
    ClientService& m_clients;
    CaisseService& m_caisse;
    // The highest deposit number handed out per series and not stored yet: two attempts in
    // flight never share a reference. One program opens the file at a time.
    QMutex m_verrouAcomptes;
    QHash<QString, qint64> m_acomptesRemis;
};

} // namespace zelvan
