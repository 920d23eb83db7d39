#pragma once

#include "purchasing/achat_groupe.h"
#include "purchasing/detail_achat.h"
#include "purchasing/ligne_panier_achat.h"
#include "purchasing/resultats_achat.h"
#include "stock/mouvement_stock_produit.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

namespace zelvan {

class AggregateWriter;
class AuditWriter;
class CaisseService;
class DetteFournisseurService;
class DatabaseExecutor;
class DatabaseHelper;
class EnterpriseContextService;
class Horloge;
class LotService;
class MouvementStockService;
class OutboxWriter;
class PermissionAuthorizer;
class UtilisateurConnecte;

// One line of a validated bill, as the bill service maps it for the purchase record.
struct LigneAchatFinanciere {
    qint64 produitId = 0;
    QString produitNomHistorique;
    double quantite = 0;
    double prixAchatUnitaire = 0;
    double totalLigne = 0;
};

// Where a page of the purchase history stops: the last record shown.
struct CurseurAchat {
    QString dateAchat;
    qint64 id = 0;
};

// One page of the history, newest first, and where the next one starts (none after the
// last). Without "finances.prix_achat" the amounts are left at 0 and `montantsVisibles` is
// false.
struct PageAchats {
    QList<AchatGroupe> achats;
    std::optional<CurseurAchat> suivant;
    bool montantsVisibles = false;
};

// The purchases of the active enterprise and establishment: the direct purchase in one
// transaction (stock, average cost, lots, cash and the synchronisation aggregate together),
// the stock entry and the money record that the purchase documents make inside their own
// transactions, and the reads of the history pages and of the home page.
class AchatService {
    // A product as a line entering stock reads it inside the transaction.
    struct ProduitEntrant {
        qint64 id = 0;
        QString nom;
        QString codeBarres;
        bool suiviLots = false;
        bool demiUnite = false;
        QVariant syncId;
        StockProduitLu stock;
        double prixAchat = 0;
    };

public:
    // The stock entries of one goods receipt, prepared once in its transaction: the right
    // checked, the active pair resolved and the document's products read in one query.
    // Each line then enters through `appliquerEntreeStockDansTransaction(transaction,
    // entrees, ...)`; a product that two lines name enters the second from the stock and
    // the average cost the first left.
    class EntreesStockDocument {
    public:
        // The product as this document's transaction read it, for the line made from it;
        // none when it is not in the active pair (or was not prepared).
        const Produit* produit(qint64 id) const {
            const auto trouve = m_fiches.constFind(id);
            return trouve == m_fiches.cend() ? nullptr : &*trouve;
        }

    private:
        friend class AchatService;
        qint64 m_entrepriseId = 0;
        qint64 m_etablissementId = 0;
        QString m_utilisateur;
        // Written on every movement of the document: the moment its entries are made, and
        // the text of the last entry date asked.
        QString m_dateCreation;
        QDateTime m_dateEntree;
        QString m_texteDateEntree;
        // The moment its lots are stamped with, and its text.
        QDateTime m_instantLots;
        QString m_horodatageLots;
        QHash<qint64, ProduitEntrant> m_produits;
        QHash<qint64, Produit> m_fiches;
    };

    AchatService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                 PermissionAuthorizer& autorisations, UtilisateurConnecte& utilisateur,
                 LotService& lotService, MouvementStockService& mouvementStockService,
                 CaisseService& caisseService, AggregateWriter& journalAgregats, OutboxWriter& outbox,
                 AuditWriter& journalAudit, Horloge& horloge, DetteFournisseurService* dettes = nullptr);

    // Requires "achats.creer" and "finances.prix_achat". Either everything the purchase
    // changes is stored, with its audit entry, or nothing. Only cash moves money. A purchase
    // on credit needs a registered supplier: it pays nothing and opens the supplier debt of
    // its whole total in the same transaction (a service built without the debts refuses
    // it); mixed payment goes through a supplier bill, whose validation takes the part paid.
    // `reference` is the one the page fixed when the buyer confirmed (none: a new one): a
    // reference already stored records nothing and throws AchatDejaEnregistreException, so
    // that a retry after a failure the page could not confirm never pays twice.
    AchatGroupe enregistrerAchatAvecDetails(std::optional<qint64> fournisseurId,
                                            const std::optional<QString>& fournisseurNom,
                                            const QList<LignePanierAchat>& lignes,
                                            const std::optional<QString>& modePaiement = std::nullopt,
                                            const std::optional<QString>& reference = std::nullopt);
    // A new "ACH-" reference from the clock, for a page to fix before the first attempt.
    QString nouvelleReference() const;

    // Requires "receptions_fournisseurs.valider". One received line into stock, average
    // cost and lot, in the receipt's transaction; the sale price is left alone. The
    // movement and the lot entry are dated `dateEntree`, the moment the goods enter stock.
    ResultatEntreeStockAchat
    appliquerEntreeStockDansTransaction(DatabaseExecutor& transaction, const QDateTime& dateEntree,
                                        std::optional<qint64> fournisseurId, const QString& fournisseurNom,
                                        const LignePanierAchat& ligne, const QString& reference,
                                        qint64 receptionId);
    // Requires "receptions_fournisseurs.valider". What the lines of one receipt need, read
    // once for all of them (`produitIds` may repeat an id), the products' records included.
    EntreesStockDocument preparerEntreesStockDansTransaction(DatabaseExecutor& transaction,
                                                             const QList<qint64>& produitIds);
    // One line of that receipt, with the same checks and writes as the entry above.
    ResultatEntreeStockAchat
    appliquerEntreeStockDansTransaction(DatabaseExecutor& transaction, EntreesStockDocument& entrees,
                                        const QDateTime& dateEntree, std::optional<qint64> fournisseurId,
                                        const QString& fournisseurNom, const LignePanierAchat& ligne,
                                        const QString& reference, qint64 receptionId);
    // Requires "bons_achat_fournisseurs.valider". The purchase record of a validated bill,
    // stock and prices unchanged, in the bill's transaction.
    ResultatAchatFinancier enregistrerAchatFinancierDansTransaction(
        DatabaseExecutor& transaction, const QDateTime& dateAchat, qint64 fournisseurId,
        const QString& fournisseurNom, const QList<LigneAchatFinanciere>& lignes, double montantPaye,
        double montantTotal, const QString& modePaiement, const QString& reference);

    // The home page's reads: no permission (the home page guards its figures itself).
    qint64 compterAchats();
    // Newest first by `dateAchat` (then `id`); at most `limite` records when given.
    QList<AchatGroupe> recupererAchatsGroupes(std::optional<int> limite = std::nullopt);
    // The lines of one record of the active context, by ascending `id`; none for a record
    // of another context.
    QList<DetailAchat> recupererDetailsAchat(qint64 achatGroupeId);

    // The history pages' reads. Requires "achats.voir": at most `taille` records strictly
    // older than `apres` (by `dateAchat`, then `id`).
    PageAchats recupererPageAchats(int taille, const std::optional<CurseurAchat>& apres = std::nullopt);
    // Requires "achats.voir" and "finances.prix_achat": a line shows prices.
    QList<DetailAchat> consulterDetailsAchat(qint64 achatGroupeId);

    // The weighted average cost of `w` units at `b` entering `v` units at `u`: a stock that
    // is empty or below zero holds no cost to average with.
    static double prixMoyenPondere(double v, double u, double w, double b);

    static QString messagePanierVide() { return QStringLiteral("Le panier est vide."); }
    static QString messageQuantiteOuPrix() { return QStringLiteral("Quantité ou prix invalide."); }
    static QString messageProduitInvalide() { return QStringLiteral("Produit invalide."); }
    static QString messageCreditOuMixte() {
        return QStringLiteral(
            "Un achat à crédit ou en paiement mixte s’enregistre par un bon d’achat fournisseur.");
    }
    static QString messageFournisseurCredit() {
        return QStringLiteral("Choisissez le fournisseur d’un achat à crédit.");
    }
    static QString messageFournisseurIntrouvable() {
        return QStringLiteral("Le fournisseur sélectionné est introuvable dans cet établissement.");
    }
    static QString messageNumeroLot(const QString& nom) {
        return QStringLiteral("Le numéro de lot est obligatoire pour %1.").arg(nom);
    }
    static QString messageDatesLot(const QString& nom) {
        return QStringLiteral("La date de péremption du lot de %1 doit être postérieure à sa fabrication.")
            .arg(nom);
    }
    static QString messageIntrouvable(const QString& nom) {
        return QStringLiteral("%1 est introuvable.").arg(nom);
    }
    static QString messageUnitesEntieres(const QString& nom) {
        return QStringLiteral("%1 doit être acheté en unités entières.").arg(nom);
    }
    static QString messageMiseAJour(const QString& nom) {
        return QStringLiteral("Impossible de mettre à jour le stock de %1.").arg(nom);
    }
    static QString messageStockNegatif(const QString& nom) {
        return QStringLiteral("Le stock de %1 est négatif : corrigez-le par un ajustement avant l’achat.")
            .arg(nom);
    }
    static QString messageLotIntrouvable() { return QStringLiteral("Lot d’achat introuvable."); }

private:
    struct AchatEnCours;
    struct Auteur {
        std::optional<qint64> id;
        QString nom;
    };

    Auteur auteur() const;
    static void verifierPanier(const QList<LignePanierAchat>& lignes);
    static void verifierDonneesLot(const LignePanierAchat& ligne, const QString& nom, bool suiviLots);
    void enregistrerDansTransaction(DatabaseExecutor& txn, AchatEnCours& achat,
                                    const QList<LignePanierAchat>& lignes);
    // Reads the product for a line entering stock and checks what the row decides (half
    // units, lot data, a stock that would stay negative).
    ProduitEntrant lireProduitEntrant(DatabaseExecutor& txn, qint64 entrepriseId, qint64 etablissementId,
                                      const LignePanierAchat& ligne);
    // The checks of a line on the product as read.
    static void verifierProduitEntrant(const ProduitEntrant& produit, const LignePanierAchat& ligne);
    static void verifierLigneReception(const LignePanierAchat& ligne);
    // Stock through the one writer, then the average cost (and the sale price when asked).
    void entrerStock(DatabaseExecutor& txn, qint64 entrepriseId, qint64 etablissementId,
                     const ProduitEntrant& produit, const LignePanierAchat& ligne, double nouveauPrix,
                     bool ecrirePrixVente, MouvementStock mouvement);
    void entrerLot(DatabaseExecutor& txn, qint64 entrepriseId, qint64 etablissementId,
                   const LignePanierAchat& ligne, const QDateTime& dateEntree,
                   std::optional<qint64> fournisseurId, std::optional<QDate> dateFabrication,
                   const EntreesStockDocument* document = nullptr);

    DatabaseHelper& m_db;
    EnterpriseContextService& m_contexte;
    PermissionAuthorizer& m_autorisations;
    UtilisateurConnecte& m_utilisateur;
    LotService& m_lotService;
    MouvementStockProduit m_stock;
    CaisseService& m_caisseService;
    AggregateWriter& m_journalAgregats;
    OutboxWriter& m_outbox;
    AuditWriter& m_journalAudit;
    Horloge& m_horloge;
    DetteFournisseurService* m_dettes;
};

} // namespace zelvan
