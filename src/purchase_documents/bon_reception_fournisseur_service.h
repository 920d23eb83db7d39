#pragma once

#include "purchase_documents/bon_reception_fournisseur.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace zelvan {

class AchatService;
class AuditWriter;
class DatabaseExecutor;
class DatabaseHelper;
class EnterpriseContextService;
class FournisseurService;
class Horloge;
class PermissionAuthorizer;
class UtilisateurConnecte;

// The goods receipts of the active enterprise and establishment: drafts made from an order
// or for a supplier alone, and their one validation, which enters every line into stock
// through the purchase's stock entry and adds what arrived to the order's lines, under a
// guard that refuses to receive more than was ordered. A receipt moves no money.
class BonReceptionFournisseurService {
public:
    BonReceptionFournisseurService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                                   PermissionAuthorizer& autorisations,
                                   const UtilisateurConnecte& utilisateur, AuditWriter& journal,
                                   Horloge& horloge, FournisseurService& fournisseurs, AchatService& achats);

    // "receptions_fournisseurs.voir"; the reference, the supplier's name or the order's
    // reference containing the trimmed text (ASCII case aside), of one status when given;
    // newest `dateReception` first, then highest id.
    QList<BonReceptionFournisseur> lister(const QString& recherche,
                                          const std::optional<QString>& statut = std::nullopt);
    // "receptions_fournisseurs.voir"; none for a receipt of another context.
    std::optional<BonReceptionFournisseurComplet> recupererParId(qint64 id);
    // "receptions_fournisseurs.creer". With an order, the supplier must be the order's and
    // every line naming an order line must name one of that order, for its product.
    BonReceptionFournisseur creerBrouillon(std::optional<qint64> commandeFournisseurId, qint64 fournisseurId,
                                           const QList<BonReceptionFournisseurLigne>& lignes,
                                           const QString& observations);
    // "receptions_fournisseurs.modifier"; replaces every line. The supplier, the order and
    // the reference never change.
    void modifierBrouillon(qint64 id, const QList<BonReceptionFournisseurLigne>& lignes,
                           const QString& observations);
    // "receptions_fournisseurs.supprimer_brouillon".
    void supprimerBrouillon(qint64 id);
    // "receptions_fournisseurs.valider". In one transaction: every line into stock, average
    // cost and lot, dated now; the order's received quantities and reception state; the
    // status; the audit entry. Any refusal leaves everything as it was.
    void valider(qint64 id);

    // The argument checks of a draft's lines, before any database work.
    static void validerLignes(const QList<BonReceptionFournisseurLigne>& lignes);

    static QString messageAucuneLigne() { return QStringLiteral("Ajoutez au moins une ligne."); }
    static QString messageLigneInvalide() { return QStringLiteral("Une ligne de réception est invalide."); }
    static QString messageDepasseRestant() {
        return QStringLiteral("La quantité reçue dépasse la quantité restante.");
    }
    static QString messageFournisseurIntrouvable() { return QStringLiteral("Fournisseur introuvable."); }
    static QString messageCommandeIntrouvable() {
        return QStringLiteral("Commande introuvable ou totalement reçue.");
    }
    static QString messageFournisseurCommande() {
        return QStringLiteral("Le fournisseur ne correspond pas à la commande.");
    }
    static QString messageLigneHorsCommande() {
        return QStringLiteral("Une ligne ne correspond pas à la commande de ce bon.");
    }
    static QString messageModification() { return QStringLiteral("Seul un brouillon est modifiable."); }
    static QString messageBrouillonIntrouvable() { return QStringLiteral("Brouillon introuvable."); }
    static QString messageIntrouvable() { return QStringLiteral("Bon de réception introuvable."); }
    static QString messageDejaValide() { return QStringLiteral("Ce bon de réception a déjà été validé."); }
    static QString messageSansLigne() { return QStringLiteral("Aucune ligne à réceptionner."); }
    static QString messageLigneCommandeIntrouvable() {
        return QStringLiteral("Ligne de commande introuvable.");
    }
    static QString messageSurReception(const QString& nom) {
        return QStringLiteral("Sur-réception interdite pour %1.").arg(nom);
    }
    static QString messageConcurrence() {
        return QStringLiteral("La commande a été modifiée simultanément.");
    }
    static QString messageDemiUnite(const QString& nom) {
        return QStringLiteral("La quantité reçue de %1 doit être un multiple de 0,5.").arg(nom);
    }
    static QString messageProduitIntrouvable(const QString& nom) {
        return QStringLiteral("%1 est introuvable.").arg(nom);
    }
    static QString messageDocumentRepris() {
        return QStringLiteral("Ce document est repris par un bon de réception ou un bon d’achat : il ne peut "
                              "plus être modifié ni supprimé.");
    }

private:
    void insererLignes(DatabaseExecutor& transaction, qint64 bonId,
                       const QList<BonReceptionFournisseurLigne>& lignes);
    // Every line naming an order line names one of `commandeId`'s, for the same product;
    // a receipt without order names none.
    static void verifierLignesCommande(DatabaseExecutor& executor, std::optional<qint64> commandeId,
                                       const QList<BonReceptionFournisseurLigne>& lignes);
    static void exigerNonRepris(DatabaseExecutor& executor, qint64 bonId);
    // The over-receipt guard on the order line's current values, then its cumulation,
    // guarded by the value just read.
    void verifierEtCumulerCommande(DatabaseExecutor& transaction, const BonReceptionFournisseur& bon,
                                   const BonReceptionFournisseurLigne& ligne);
    void actualiserEtatCommande(DatabaseExecutor& transaction, qint64 commandeId, const QString& maintenant);

    DatabaseHelper& m_databaseHelper;
    EnterpriseContextService& m_contexte;
    PermissionAuthorizer& m_autorisations;
    const UtilisateurConnecte& m_utilisateur;
    AuditWriter& m_journal;
    Horloge& m_horloge;
    FournisseurService& m_fournisseurs;
    AchatService& m_achats;
};

} // namespace zelvan
