#pragma once

#include "purchasing/achat_groupe.h"
#include "purchasing/fournisseur.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace zelvan {

class DatabaseHelper;
class EnterpriseContextService;
class Horloge;
class OutboxWriter;
class PermissionAuthorizer;

// The purchase figures of one supplier, cancelled purchases left out.
struct StatistiquesFournisseur {
    qint64 nombreAchats = 0;
    double montantTotal = 0;
    qint64 nombreArticles = 0;
    std::optional<QString> dernierAchat;
};

// The supplier directory of the active enterprise and establishment. Each write and its
// "supplier" event commit together; reads need a right that sees or picks a supplier.
class FournisseurService {
public:
    FournisseurService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                       PermissionAuthorizer& autorisations, OutboxWriter& outbox, Horloge& horloge);

    // Ordered by name without regard to case.
    QList<Fournisseur> recupererFournisseurs();
    // Name, contact, phones, e-mail or address containing the trimmed, lower-cased text.
    QList<Fournisseur> rechercherFournisseurs(const QString& recherche);
    qint64 compterFournisseurs();
    std::optional<Fournisseur> recupererFournisseurParId(qint64 id);
    // Another supplier with the same trimmed name (case aside) and the same phone (spaces
    // aside; no phone matches no phone).
    bool doublonExiste(std::optional<qint64> idEnEdition, const QString& nom, const QString& telephone);

    // Requires "fournisseurs.creer"; `id`, `dateCreation` and `dateModification` are set here.
    Fournisseur ajouterFournisseur(const Fournisseur& fournisseur);
    // Requires "fournisseurs.modifier"; the stored creation date and sync id are kept.
    void modifierFournisseur(const Fournisseur& fournisseur);
    // Requires "fournisseurs.supprimer". Refused before any write when a bill or a settlement
    // names the supplier; its purchase records keep a name and lose the link.
    void supprimerFournisseur(qint64 id);

    // Amounts are zero for a user without "finances.prix_achat" (`montantsVisibles`).
    StatistiquesFournisseur statistiquesFournisseur(qint64 id);
    // The figures of every supplier of the context that has purchases, in one grouped read.
    QHash<qint64, StatistiquesFournisseur> statistiquesFournisseurs();
    qint64 nombreAchatsFournisseur(qint64 id) { return statistiquesFournisseur(id).nombreAchats; }
    double montantTotalFournisseur(qint64 id) { return statistiquesFournisseur(id).montantTotal; }
    qint64 articlesAchetesFournisseur(qint64 id) { return statistiquesFournisseur(id).nombreArticles; }
    std::optional<QString> dernierAchatFournisseur(qint64 id) {
        return statistiquesFournisseur(id).dernierAchat;
    }
    // Newest first, cancelled ones included (the pages mark them); amounts zero without
    // "finances.prix_achat".
    QList<AchatGroupe> recupererHistoriqueAchats(qint64 id);
    // Whether the signed-in user sees purchase amounts ("finances.prix_achat"): read with the
    // figures, so that a page shows or hides them as the service answered.
    bool montantsVisibles() const;

    static QString messageIntrouvable() { return QStringLiteral("Fournisseur introuvable."); }
    static QString messageInvalide() { return QStringLiteral("Fournisseur invalide."); }
    static QString messageDocumentLie() {
        return QStringLiteral(
            "Ce fournisseur figure sur un bon d’achat ou un règlement : il ne peut pas être "
            "supprimé.");
    }
    static QString entityType() { return QStringLiteral("supplier"); }

private:
    void exigerLecture() const;

    DatabaseHelper& m_db;
    EnterpriseContextService& m_contexte;
    PermissionAuthorizer& m_autorisations;
    OutboxWriter& m_outbox;
    Horloge& m_horloge;
};

} // namespace zelvan
