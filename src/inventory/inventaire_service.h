#pragma once

#include "core/database_executor.h"
#include "inventory/detail_inventaire.h"
#include "inventory/inventaire.h"
#include "inventory/strategie_produits_non_comptes.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace zelvan {

class AggregateWriter;
class AuditWriter;
class DatabaseHelper;
class EnterpriseContextService;
class Horloge;
class LotService;
class MouvementStockService;
class OutboxWriter;
class PermissionAuthorizer;
class SuiviProgression;
class UtilisateurConnecte;
struct Produit;

// The physical inventories of the active establishment: drafts and their lines, the counts,
// the reads, and the validation, the one inventory operation that changes stock, lots and
// the stock journal. Every write checks its draft inside its own transaction; every refusal
// is an InventaireException (the permission refusal excepted, raised as it comes).
class InventaireService {
public:
    static QString permissionExecuter() { return QStringLiteral("inventaires.executer"); }
    static QString permissionVoir() { return QStringLiteral("inventaires.voir"); }

    struct Collaborateurs {
        DatabaseHelper& database;
        EnterpriseContextService& contexte;
        PermissionAuthorizer& autorisations;
        UtilisateurConnecte& utilisateur;
        AuditWriter& audit;
        OutboxWriter& outbox;
        AggregateWriter& agregats;
        MouvementStockService& mouvements;
        LotService& lots;
        Horloge& horloge;
    };
    explicit InventaireService(Collaborateurs collaborateurs);

    Inventaire creerInventaire(const std::optional<QString>& observation);
    DetailInventaire ajouterProduit(qint64 inventaireId, const Produit& produit);
    void modifierComptage(qint64 ligneId, double quantite,
                          const std::optional<QString>& observation = std::nullopt);
    // Sets the line back to "not counted", only while it still holds `quantiteAttendue`: the
    // undo of a scan must not erase a count written since.
    void effacerComptage(qint64 ligneId, qint64 inventaireId, double quantiteAttendue);
    void supprimerProduit(qint64 ligneId, qint64 inventaireId);
    void modifierInformationsInventaire(qint64 inventaireId, const QDateTime& dateInventaire,
                                        const std::optional<QString>& observation);
    void supprimerInventaire(qint64 inventaireId);

    // The reads require "inventaires.voir" or "inventaires.executer": those who count read too.
    QList<Inventaire> recupererInventaires();
    std::optional<Inventaire> recupererInventaireParId(qint64 inventaireId);
    QList<DetailInventaire> recupererDetails(qint64 inventaireId);
    // The inventory and its lines in one pass over them: its figures are counted from the
    // lines read, where the two reads above scan the lines twice. None for an inventory that
    // is not the active establishment's.
    struct InventaireAvecDetails {
        Inventaire inventaire;
        QList<DetailInventaire> lignes;
    };
    std::optional<InventaireAvecDetails> recupererInventaireAvecDetails(qint64 inventaireId);

    // In one transaction: the uncounted lines after `strategie`, the stale-reference guard,
    // the lots, the stock and its movements, the status, the aggregate and the audit entry.
    // `suivi`, when given, hears of each line done and may stop the validation, which then
    // leaves nothing behind.
    void validerInventaire(qint64 inventaireId, const QString& observations,
                           StrategieProduitsNonComptes strategie, SuiviProgression* suivi = nullptr);

    // "INV-" + date + "-" + time + "-" + the six digits of the microseconds, local time.
    static QString genererReference(qint64 microsDepuisEpoque);

private:
    void exigerLecture();
    void verifierBrouillon(DatabaseExecutor& txn, qint64 inventaireId, qint64 entrepriseId,
                           qint64 etablissementId);
    void toucherInventaire(DatabaseExecutor& txn, qint64 inventaireId, const QString& instant,
                           qint64 entrepriseId, qint64 etablissementId);
    QList<Inventaire> lireInventaires(std::optional<qint64> inventaireId);
    std::optional<QString> nomUtilisateur() const;

    Collaborateurs m_;
};

} // namespace zelvan
