#pragma once

#include "sales/detail_vente.h"
#include "sales/detail_vente_lot.h"
#include "sales/ligne_panier.h"
#include "sales/vente_groupe.h"
#include "stock/lot_service.h"
#include "stock/mouvement_stock_produit.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvan {

class AggregateWriter;
class AuditWriter;
class CaisseService;
class CreanceClientService;
class DatabaseExecutor;
class DatabaseHelper;
class EnterpriseContextService;
class Horloge;
class MouvementStockService;
class OutboxWriter;
class PermissionAuthorizer;
class UtilisateurConnecte;
struct AllocationAgregatVente;
struct LigneAgregatVente;

// Where a page of the sales history stops: the last sale shown.
struct CurseurVente {
    QString dateVente;
    qint64 id = 0;
};

// One page of the sales history, newest first, and where the next one starts (none after
// the last page).
struct PageVentes {
    QList<VenteGroupe> ventes;
    std::optional<CurseurVente> suivant;
};

// The sales of the active enterprise and establishment: recording a cart in one
// transaction (stock, lots, cash, receivable and the synchronisation aggregate together),
// its dry run for the checkout, cancellation, and the reads of the history and detail pages.
class VenteService {
public:
    VenteService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                 PermissionAuthorizer& autorisations, UtilisateurConnecte& utilisateur,
                 LotService& lotService, MouvementStockService& mouvementStockService,
                 CaisseService& caisseService, CreanceClientService& creanceService,
                 AggregateWriter& journalAgregats, OutboxWriter& outbox, AuditWriter& journalAudit,
                 Horloge& horloge);

    // Requires "ventes.creer". Either everything the sale changes is stored, or nothing.
    // `reference` is the one the checkout fixed when the cashier confirmed (none: a new one):
    // a reference already stored records nothing and throws VenteDejaEnregistreeException,
    // so that a retry after a failure can never record the cart twice. A commit that fails
    // is looked up by that reference: the sale found is returned as recorded. Prices, cost
    // and names are the product rows' own; a cart price that is not the stored one is
    // refused with PrixModifieException.
    VenteGroupe enregistrerVenteAvecDetails(std::optional<qint64> clientId,
                                            const std::optional<QString>& clientNom,
                                            const QList<LignePanier>& lignes,
                                            const std::optional<QString>& modePaiement,
                                            const std::optional<QString>& reference = std::nullopt);
    // A new "VTE-" reference from the clock, for the checkout to fix before the first attempt.
    QString nouvelleReference() const;
    // The recording's checks (customer, products present and active, stock, lot cover, an
    // open register for a cash sale) with its messages; nothing it reads is kept.
    void verifierVente(std::optional<qint64> clientId, const QList<LignePanier>& lignes,
                       const std::optional<QString>& modePaiement);
    // Requires "ventes.annuler". Stock, lots and cash go back, an unpaid receivable is
    // cancelled with the sale; a receivable that holds payments stops the cancellation.
    void annulerVente(qint64 venteId, const QString& motif);
    // "Garder serveur" on a sale of this device that the principal device refused: the sale
    // is cancelled as above (stock, lots, cash, receivable, movements, dates), inside the
    // caller's transaction, with no cancellation event, since the server never held the sale.
    // A sale already cancelled, or absent, is left as it is.
    void annulerRefuseeParServeurDansTransaction(DatabaseExecutor& txn, const QString& reference);
    // "Garder serveur" on a cancellation the principal device refused: the sale is valid
    // again here as it is there (its stock and lots taken again, its cash back in, its
    // receivable open again), with no event. A sale that is not cancelled is left as it is;
    // a stock or a lot that no longer covers it refuses with the stock's sentence.
    void retablirVenteDansTransaction(DatabaseExecutor& txn, const QString& reference);
    static QString motifRefusServeur() { return QStringLiteral("Vente refusée par le serveur"); }
    static QString motifAnnulationRefusee() { return QStringLiteral("Annulation refusée par le serveur"); }

    // Sales of the active context that are not cancelled (a NULL status counts as valid).
    qint64 compterVentes();
    // Headers of the active context, newest first, cancelled ones included; at most `limite`
    // when one is given.
    QList<VenteGroupe> recupererHistoriqueVentes(std::optional<int> limite = std::nullopt);
    // Every sale of one customer in the active context, newest first, cancelled ones with
    // their status: the customer's history is read here, where the sales live.
    QList<VenteGroupe> recupererHistoriqueVentesClient(qint64 clientId);
    // At most `taille` headers strictly older than `apres` (by `dateVente`, then `id`).
    PageVentes recupererPageVentes(int taille, const std::optional<CurseurVente>& apres = std::nullopt);
    // The header of one sale of the active context as stored now (its status included), or
    // nothing when no sale of that id belongs to it.
    std::optional<VenteGroupe> recupererVente(qint64 venteId);
    // The same by the sale's reference: one read through the reference's unique index.
    std::optional<VenteGroupe> recupererVenteParReference(const QString& reference);
    // The lines of a sale whose header belongs to the active context, in their order.
    QList<DetailVente> recupererDetailsVente(qint64 venteId);
    // The lots consumed by a sale of the active context, by line then consumption.
    QList<DetailVenteLot> recupererLotsConsommesVente(qint64 venteId);
    // One text per lot the cart would take that expires within 29 days.
    QStringList recupererAvertissementsPeremptionProche(const QList<LignePanier>& lignes);

    static QString messageModeInconnu() { return QStringLiteral("Mode de paiement inconnu."); }
    // The mode's code; "" when absent or blank; a text outside the codes is refused.
    static QString modeVerifie(const std::optional<QString>& modePaiement);
    static QString messagePanierVide() { return QStringLiteral("Le panier est vide."); }
    static QString messageQuantiteInvalide() { return QStringLiteral("Une quantité vendue est invalide."); }
    static QString messageProduitInvalide() { return QStringLiteral("Un produit du panier est invalide."); }
    static QString messageCreditSansClient() {
        return QStringLiteral("Un client doit être sélectionné pour effectuer une vente à crédit.");
    }
    static QString messageClientIntrouvable() {
        return QStringLiteral("Le client sélectionné est introuvable dans cet établissement.");
    }
    static QString messageProduitInactif(const QString& nom) {
        return QStringLiteral("Produit inactif : %1.").arg(nom);
    }
    static QString messageStockInsuffisant(const QString& nom, qint64 disponibleX2);
    static QString messageCreanceAvecPaiements() {
        return QStringLiteral("La créance de cette vente contient déjà des paiements. Ils devront être "
                              "contrepassés avant l’annulation de la vente.");
    }

private:
    struct Contexte {
        qint64 entrepriseId = 0;
        qint64 etablissementId = 0;
    };
    // Who records: the signed-in user's id and trimmed full name.
    struct Auteur {
        std::optional<qint64> id;
        QString nom;
    };
    // The sale being recorded: what the cart gives before the transaction (totals, dates,
    // reference, mode), then what the transaction learns (the customer's sync id, the id).
    struct VenteEnCours;
    // The cancellation being made: what it was asked, then what the stored sale holds.
    struct AnnulationEnCours;

    // The lots of each product that follows them, read once by the cover check and then
    // allocated and consumed from by the lines.
    using LotsParProduit = QHash<qint64, QList<LotService::LotLu>>;

    // Each product of the cart as the cover check read it; the lines keep it as a new read
    // would give it (stock lowered by each line, sync id once given).
    struct ProduitLu {
        StockProduitLu stock;
        bool suiviLots = false;
        QVariant syncId;
        // What the sale records, whatever the cart says.
        QString nom;
        double prixVente = 0.0;
        double prixAchat = 0.0;
        bool venteDemiUnite = false;
    };
    using ProduitsLus = QHash<qint64, ProduitLu>;

    Auteur auteur() const;

    // The recording's steps, in their order.
    static void verifierPanier(const QList<LignePanier>& lignes);
    VenteEnCours preparerVente(std::optional<qint64> clientId, const std::optional<QString>& clientNom,
                               const std::optional<QString>& modePaiement,
                               const std::optional<QString>& reference) const;
    void enregistrerDansTransaction(DatabaseExecutor& txn, VenteEnCours& vente,
                                    const QList<LignePanier>& lignes);
    static VenteGroupe enteteEnregistre(const VenteEnCours& vente);
    std::optional<VenteGroupe> relireVente(DatabaseExecutor& executor, const QString& reference);
    // The cart's lines with the stored name and prices; a changed sale price is refused.
    static QList<LignePanier> lignesFiables(const QList<LignePanier>& lignes, const ProduitsLus& produits);
    static void calculerTotaux(VenteEnCours& vente, const QList<LignePanier>& lignes);
    // Customer and stock per product inside the transaction; returns the customer's sync id.
    std::optional<QString> verifierDansTransaction(DatabaseExecutor& txn, const Contexte& contexte,
                                                   std::optional<qint64> clientId,
                                                   const QList<LignePanier>& lignes, LotsParProduit& lots,
                                                   ProduitsLus& produits);
    qint64 insererEntete(DatabaseExecutor& txn, const Contexte& contexte, const VenteEnCours& vente);
    LigneAgregatVente enregistrerLigne(DatabaseExecutor& txn, const Contexte& contexte,
                                       const VenteEnCours& vente, const LignePanier& ligne,
                                       ProduitsLus& produits, LotsParProduit& lots);
    // The line's rows in `details_ventes` and `ventes`; returns the detail's id.
    qint64 insererLignesVente(DatabaseExecutor& txn, const Contexte& contexte, const VenteEnCours& vente,
                              const LignePanier& ligne);
    void sortirStock(DatabaseExecutor& txn, const Contexte& contexte, const VenteEnCours& vente,
                     const LignePanier& ligne, ProduitLu& produit);
    QList<AllocationAgregatVente> allocationsAgregat(DatabaseExecutor& txn, const Contexte& contexte,
                                                     const QList<LotConsomme>& allocations,
                                                     QList<LotService::LotLu>* lots);
    void encaisser(DatabaseExecutor& txn, const Contexte& contexte, const VenteEnCours& vente);
    void creerCreance(DatabaseExecutor& txn, const Contexte& contexte, const VenteEnCours& vente);
    void publierVente(DatabaseExecutor& txn, const Contexte& contexte, const VenteEnCours& vente,
                      const QList<LigneAgregatVente>& lignes);
    void journaliserVente(DatabaseExecutor& txn, const VenteEnCours& vente);

    QList<LotConsomme> choisirLots(DatabaseExecutor& executor, const LignePanier& ligne, const QString& nom);
    // The same within the sale's pair, FEFO taken from the lots already read.
    QList<LotConsomme> choisirLots(DatabaseExecutor& txn, const Contexte& contexte, const LignePanier& ligne,
                                   const QString& nom, const QList<LotService::LotLu>& lots);

    // The cancellation's steps, in their order.
    void annulerDansTransaction(DatabaseExecutor& txn, AnnulationEnCours& annulation);
    // The steps in the given pair; `publier` false writes no cancellation event.
    void annulerDansContexte(DatabaseExecutor& txn, const Contexte& contexte, AnnulationEnCours& annulation,
                             bool publier);
    std::optional<std::pair<qint64, QString>>
    venteParReference(DatabaseExecutor& txn, const Contexte& contexte, const QString& reference);
    void lireVenteAnnulable(DatabaseExecutor& txn, const Contexte& contexte, AnnulationEnCours& annulation);
    void remettreLigneEnStock(DatabaseExecutor& txn, const Contexte& contexte,
                              const AnnulationEnCours& annulation, const SqlRow& ligne);
    void rembourser(DatabaseExecutor& txn, const Contexte& contexte, AnnulationEnCours& annulation);
    void marquerAnnulee(DatabaseExecutor& txn, const Contexte& contexte, const AnnulationEnCours& annulation);
    void annulerCreance(DatabaseExecutor& txn, const AnnulationEnCours& annulation);
    void publierAnnulation(DatabaseExecutor& txn, const Contexte& contexte,
                           const AnnulationEnCours& annulation);
    void journaliserAnnulation(DatabaseExecutor& txn, const AnnulationEnCours& annulation);

    DatabaseHelper& m_databaseHelper;
    EnterpriseContextService& m_contexte;
    PermissionAuthorizer& m_autorisations;
    UtilisateurConnecte& m_utilisateur;
    LotService& m_lotService;
    MouvementStockProduit m_stock;
    CaisseService& m_caisseService;
    CreanceClientService& m_creanceService;
    AggregateWriter& m_journalAgregats;
    OutboxWriter& m_outbox;
    AuditWriter& m_journalAudit;
    Horloge& m_horloge;
};

} // namespace zelvan
