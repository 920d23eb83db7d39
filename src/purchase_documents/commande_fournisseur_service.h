#pragma once

#include "purchase_documents/commande_fournisseur.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace zelvan {

class DatabaseExecutor;
class DatabaseHelper;
class EnterpriseContextService;
class FournisseurService;
class Horloge;
class PermissionAuthorizer;
class UtilisateurConnecte;

// The purchase orders of the active enterprise and establishment. An order is a draft for
// life: it moves no stock and no money, and only goods receipts change its received
// quantities and reception state. Its number is never handed out again.
class CommandeFournisseurService {
public:
    CommandeFournisseurService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                               PermissionAuthorizer& autorisations, const UtilisateurConnecte& utilisateur,
                               Horloge& horloge, FournisseurService& fournisseurs);

    // "commandes_fournisseurs.voir"; the reference or the supplier's name containing the
    // trimmed text (ASCII case aside), newest `dateCommande` first, then highest id.
    QList<CommandeFournisseur> lister(const QString& recherche);
    // "commandes_fournisseurs.voir"; none for an order of another context.
    std::optional<CommandeFournisseurComplete> recupererParId(qint64 id);
    // "commandes_fournisseurs.creer". The lines carry their own `totalLigne`, which is
    // checked, not recomputed; their `ordre` and order id are replaced.
    CommandeFournisseur creerBrouillon(const std::optional<QDateTime>& dateLivraisonPrevue,
                                       qint64 fournisseurId, const QList<CommandeFournisseurLigne>& lignes,
                                       const QString& observations, double remise);
    // "commandes_fournisseurs.modifier"; replaces every line. The supplier never changes.
    void modifierBrouillon(qint64 id, const std::optional<QDateTime>& dateLivraisonPrevue,
                           const QList<CommandeFournisseurLigne>& lignes, const QString& observations,
                           double remise);
    // "commandes_fournisseurs.supprimer_brouillon"; the lines go with the order.
    void supprimerBrouillon(qint64 id);

    // The argument checks of a draft, before anything is read or written, in the order of
    // their messages.
    static void valider(const QList<CommandeFournisseurLigne>& lignes, double remise);

    static QString messageAucuneLigne() { return QStringLiteral("Ajoutez au moins un produit."); }
    static QString messageRemise() { return QStringLiteral("Remise globale invalide."); }
    static QString messageLigneInvalide() { return QStringLiteral("Une ligne de commande est invalide."); }
    static QString messageFournisseurIntrouvable() { return QStringLiteral("Fournisseur introuvable."); }
    static QString messageModification() { return QStringLiteral("Seul un brouillon peut être modifié."); }
    static QString messageBrouillonIntrouvable() { return QStringLiteral("Brouillon introuvable."); }
    static QString messageDocumentRepris() {
        return QStringLiteral("Ce document est repris par un bon de réception ou un bon d’achat : il ne peut "
                              "plus être modifié ni supprimé.");
    }

private:
    void remplacerLignes(DatabaseExecutor& transaction, qint64 commandeId,
                         const QList<CommandeFournisseurLigne>& lignes);
    // Refuses an order that a receipt or a bill names: their rows point to it and its lines,
    // and a draft they took over must keep saying what they took.
    static void exigerNonRepris(DatabaseExecutor& executor, qint64 commandeId);

    DatabaseHelper& m_databaseHelper;
    EnterpriseContextService& m_contexte;
    PermissionAuthorizer& m_autorisations;
    const UtilisateurConnecte& m_utilisateur;
    Horloge& m_horloge;
    FournisseurService& m_fournisseurs;
};

} // namespace zelvan
