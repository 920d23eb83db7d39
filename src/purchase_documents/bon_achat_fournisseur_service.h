#pragma once

#include "purchase_documents/bon_achat_fournisseur.h"

#include <QList>
#include <QString>
#include <optional>

namespace zelvan {

class AchatService;
class AuditWriter;
class CaisseService;
class DatabaseExecutor;
class DatabaseHelper;
class DetteFournisseurService;
class EnterpriseContextService;
class Horloge;
class PermissionAuthorizer;
class UtilisateurConnecte;

// The totals of a bill's lines: the sum of the recomputed line totals, the global discount
// kept between 0 and that sum, and what is left. Unrounded.
struct TotauxBonAchat {
    double sousTotal = 0;
    double remiseGlobale = 0;
    double total = 0;
};

// The purchase bills of the active enterprise and establishment: drafts written directly,
// from an order or from lines of validated goods receipts, and their one validation, which
// moves no stock: it writes the purchase record, the initial payment (a cash outflow when
// paid in cash) and the supplier debt for the rest, and marks the receipts billed.
class BonAchatFournisseurService {
public:
    BonAchatFournisseurService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                               PermissionAuthorizer& autorisations, const UtilisateurConnecte& utilisateur,
                               AuditWriter& journal, Horloge& horloge, AchatService& achats,
                               DetteFournisseurService& dettes, CaisseService& caisse);

    // "bons_achat_fournisseurs.voir". Of one status and one payment state when given (an
    // empty text means all), the reference, supplier name or order reference containing the
    // trimmed search; newest purchase date first, then highest id.
    QList<BonAchatFournisseur> lister(const QString& etatReglement, const QString& recherche,
                                      const QString& statutDocumentaire);
    // "bons_achat_fournisseurs.voir"; none for a bill of another context.
    std::optional<BonAchatFournisseurComplet> recuperer(qint64 id);
    // "bons_achat_fournisseurs.creer". The lines of validated receipts (of `receptionIds`
    // when not empty) with something left to bill over validated bills, oldest receipt
    // first; a receipt whose order was billed as a whole offers nothing.
    QList<LigneReceptionFacturable>
    listerLignesReceptionFacturables(const std::optional<QList<qint64>>& receptionIds = std::nullopt);
    // "bons_achat_fournisseurs.creer" without `id`, "bons_achat_fournisseurs.modifier" with
    // it. The supplier's name and the order's reference come from their rows, the creator
    // and the creation moment from the session and the clock (kept on edit), the totals are
    // recomputed. A receipt line is named by one line of the bill at most. Returns the bill's id.
    qint64 enregistrerBrouillon(const BonAchatFournisseur& bon, std::optional<qint64> id,
                                const QList<BonAchatFournisseurLigne>& lignes);
    // "bons_achat_fournisseurs.supprimer_brouillon".
    void supprimerBrouillon(qint64 id);
    // "bons_achat_fournisseurs.valider", and "bons_achat_fournisseurs.payer_initial" when
    // something is paid now. In one transaction of its own; any refusal leaves the bill a
    // draft and nothing else written.
    void validerBonAchatDansTransaction(qint64 id, const QString& modePaiement, double montantPaye);

    // The argument checks of a bill's lines, before any database work.
    static void validerLignes(const QList<BonAchatFournisseurLigne>& lignes);
    static TotauxBonAchat totaux(const QList<BonAchatFournisseurLigne>& lignes, double remiseGlobale);
    // The purchase record's reference: the bill's, "-" and 8 hex digits of a v4 UUID, so that
    // two establishments' "BA-F-2026-000001" never name the same purchase.
    static QString referenceAchat(const QString& referenceBon, const QString& uuid);

    static QString messageAucuneLigne() { return QStringLiteral("Ajoutez au moins une ligne."); }
    static QString messageQuantite() { return QStringLiteral("Chaque quantité doit être positive."); }
    static QString messagePrixOuRemise() { return QStringLiteral("Prix ou remise de ligne invalide."); }
    static QString messageFournisseurIntrouvable() { return QStringLiteral("Fournisseur introuvable."); }
    static QString messageCommandeIntrouvable() {
        return QStringLiteral("Commande fournisseur introuvable.");
    }
    static QString messageCommandeAutreFournisseur() {
        return QStringLiteral("La commande appartient à un autre fournisseur.");
    }
    static QString messageCommandeFacturee() { return QStringLiteral("Cette commande a déjà été facturée."); }
    static QString messageCommandeReceptionFacturee() {
        return QStringLiteral("La commande de cette réception a déjà été facturée.");
    }
    static QString messageNonModifiable() {
        return QStringLiteral("Bon d’achat introuvable ou non modifiable.");
    }
    static QString messageSuppression() { return QStringLiteral("Seul un brouillon peut être supprimé."); }
    static QString messageMontantInvalide() { return QStringLiteral("Le montant payé est invalide."); }
    static QString messageIntrouvable() { return QStringLiteral("Bon d’achat introuvable."); }
    static QString messageDejaValide() { return QStringLiteral("Ce bon d’achat a déjà été validé."); }
    static QString messageLigneReception() {
        return QStringLiteral("Ligne de réception invalide ou non validée.");
    }
    static QString messageAutreFournisseur() {
        return QStringLiteral("La réception appartient à un autre fournisseur.");
    }
    static QString messageLigneReceptionEnDouble() {
        return QStringLiteral("Cette ligne de réception figure déjà sur ce bon d’achat.");
    }
    static QString messageDepasseRestant(const QString& nom) {
        return QStringLiteral("La quantité à facturer dépasse le restant pour %1.").arg(nom);
    }
    static QString messagePaiementExcessif() {
        return QStringLiteral("Le paiement dépasse le total du bon.");
    }
    static QString messageMode() { return QStringLiteral("Sélectionnez un mode de paiement valide."); }
    static QString messageProduitSupprime(const QString& nom) {
        return QStringLiteral("Le produit %1 n’existe plus : retirez la ligne avant de valider.").arg(nom);
    }

private:
    struct Commande {
        qint64 id = 0;
        QString reference;
    };
    // The order in the active context and of the supplier, never billed as a whole by another
    // validated bill nor through one of its receipts.
    static Commande verifierCommande(DatabaseExecutor& executor, qint64 commandeId, qint64 fournisseurId,
                                     qint64 entrepriseId, qint64 etablissementId,
                                     std::optional<qint64> bonId);
    static void verifierLignesReception(DatabaseExecutor& executor, const BonAchatFournisseur& bon,
                                        const QList<BonAchatFournisseurLigne>& lignes);
    static void actualiserEtatFacturation(DatabaseExecutor& executor, qint64 receptionId,
                                          const QString& maintenant);
    static QList<BonAchatFournisseurLigne> lireLignes(DatabaseExecutor& executor, qint64 bonId);

    DatabaseHelper& m_databaseHelper;
    EnterpriseContextService& m_contexte;
    PermissionAuthorizer& m_autorisations;
    const UtilisateurConnecte& m_utilisateur;
    AuditWriter& m_journal;
    Horloge& m_horloge;
    AchatService& m_achats;
    DetteFournisseurService& m_dettes;
    CaisseService& m_caisse;
};

} // namespace zelvan
