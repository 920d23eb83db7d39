#pragma once

#include "supplier_accounts/dette_fournisseur.h"
#include "supplier_accounts/paiement_dette_fournisseur.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace zelvan {

class AggregateWriter;
class DatabaseExecutor;
class DatabaseHelper;
class Horloge;
class PermissionAuthorizer;
class UtilisateurConnecte;

// What a validated purchase bill owes: the purchase record it was written as, the whole
// amount and what was paid at once.
struct CreationDetteFournisseur {
    qint64 achatGroupeId = 0;
    QString achatReference;
    QDateTime dateCreation;
    qint64 entrepriseId = 0;
    std::optional<qint64> etablissementId;
    qint64 fournisseurId = 0;
    QString fournisseurNom;
    double montantInitial = 0;
    double montantPaye = 0;
    QString modePaiement;
    std::optional<qint64> utilisateurId;
    QString utilisateurNom;
};

// One settlement to apply to a debt, as a validated voucher gives it. The user recorded on
// the payment is the signed-in one, never a value of the caller.
struct ReglementDetteFournisseur {
    QDateTime datePaiement;
    qint64 detteFournisseurId = 0;
    qint64 entrepriseId = 0;
    std::optional<qint64> etablissementId;
    double montant = 0;
    QString modePaiement;
    QString observation;
    // Unique over every payment: a voucher's payment carries it once.
    QString reference;
};

// The supplier debts of an enterprise and one of its establishments: the reads of the home
// page and of the bill pages, and the debt a bill's validation opens.
class DetteFournisseurService {
public:
    // A service for the reads alone: `creerDansTransaction` needs the aggregate journal and
    // the clock of the other constructor.
    DetteFournisseurService(DatabaseHelper& databaseHelper, PermissionAuthorizer& autorisations);
    DetteFournisseurService(DatabaseHelper& databaseHelper, PermissionAuthorizer& autorisations,
                            AggregateWriter& journalAgregats, Horloge& horloge);
    // Every operation: settlements record the signed-in user on their payment.
    DetteFournisseurService(DatabaseHelper& databaseHelper, PermissionAuthorizer& autorisations,
                            const UtilisateurConnecte& utilisateur, AggregateWriter& journalAgregats,
                            Horloge& horloge);

    // Requires "dettes_fournisseurs.voir". The debts of that enterprise and establishment
    // (without establishment: those that have none), newest first by creation then id.
    QList<DetteFournisseur> listerDettes(qint64 entrepriseId, std::optional<qint64> etablissementId);
    // Requires "dettes_fournisseurs.voir". The debt of that id in that enterprise and
    // establishment (none matching none), or none.
    std::optional<DetteFournisseur> recupererParId(qint64 id, qint64 entrepriseId,
                                                   std::optional<qint64> etablissementId);

    // Requires "dettes_fournisseurs.voir". The payments of a debt of that context, newest
    // first by payment date then id.
    QList<PaiementDetteFournisseur> listerPaiements(qint64 detteFournisseurId, qint64 entrepriseId,
                                                    std::optional<qint64> etablissementId);
    // Requires "dettes_fournisseurs.voir", although it writes: it only applies the overdue
    // rule to the debts of the context the list shows. Open and partly paid debts whose due
    // date lies before today at 00:00, with something due, become "EN_RETARD" (a debt due
    // today is overdue from tomorrow). Returns how many changed; nothing is queued.
    int actualiserRetards(qint64 entrepriseId, std::optional<qint64> etablissementId);
    // Requires "dettes_fournisseurs.modifier". Sets the due date and the (trimmed) note of a
    // debt that is not cancelled; an overdue debt given a due date that is not past goes back
    // to "PARTIELLE" or "OUVERTE" after what was paid, in the same guarded update.
    void modifierEcheance(const QDateTime& dateEcheance, qint64 id, qint64 entrepriseId,
                          std::optional<qint64> etablissementId, const QString& observation);

    // Requires "reglements_fournisseurs.valider". Inside the caller's transaction: one payment
    // of an active debt, the debt updated under a guard on the amounts it was read with, and
    // the payable's "payment" aggregate. Refuses an amount not above 0.000001, a mode that is
    // no payment, a debt missing from the context or settled, an amount above what is due
    // (beyond 0.000001), a reference already paid, and a debt changed meanwhile.
    ResultatReglementDetteFournisseur
    appliquerReglementFournisseurDansTransaction(DatabaseExecutor& transaction,
                                                 const ReglementDetteFournisseur& reglement);

    // Inside the caller's transaction, which has checked its own rights: the debt of one
    // purchase record, its initial payment when something was paid, and the payable's
    // "create" aggregate. Refuses ids below 1, an amount not above 0.000001, a payment that
    // is negative or not below the amount, a purchase record or supplier missing from the
    // context (or of another supplier), a second debt for one purchase, and a paid part
    // without a valid mode. Returns the debt with its id.
    DetteFournisseur creerDansTransaction(DatabaseExecutor& transaction,
                                          const CreationDetteFournisseur& creation);

    // "DET-" or "PDF-", the moment in microseconds, "-" and 8 hex digits of a v4 UUID: unique
    // across devices without a shared counter.
    static QString reference(const QString& prefixe, qint64 micros, const QString& uuid);

    static QString messageIdentifiant() {
        return QStringLiteral("Identifiant de dette fournisseur invalide.");
    }
    static QString messageMontant() { return QStringLiteral("Le montant de la dette doit être positif."); }
    static QString messagePaiementInitial() {
        return QStringLiteral("Le paiement initial de la dette est invalide.");
    }
    static QString messageAchatIntrouvable() {
        return QStringLiteral("L’achat ou son fournisseur est introuvable dans le contexte actif.");
    }
    static QString messageFournisseurIntrouvable() {
        return QStringLiteral("Fournisseur introuvable dans le contexte actif.");
    }
    static QString messageDetteExistante() { return QStringLiteral("Une dette existe déjà pour cet achat."); }
    static QString messageMode() { return QStringLiteral("Mode du paiement initial invalide."); }
    static QString messageEcheance() { return QStringLiteral("Dette introuvable ou non modifiable."); }
    static QString messageMontantReglement() {
        return QStringLiteral("Le montant doit être strictement positif.");
    }
    static QString messageModeReglement() { return QStringLiteral("Mode de règlement invalide."); }
    static QString messageDetteIntrouvable() { return QStringLiteral("Dette fournisseur introuvable."); }
    static QString messageDetteInactive() {
        return QStringLiteral("Cette dette est déjà soldée ou inactive.");
    }
    static QString messageDepassement() { return QStringLiteral("Le règlement dépasse le reste dû."); }
    static QString messageDejaPaye() { return QStringLiteral("Ce règlement a déjà produit un paiement."); }
    static QString messageConcurrence() { return QStringLiteral("La dette a été modifiée simultanément."); }

private:
    DatabaseHelper& m_databaseHelper;
    PermissionAuthorizer& m_autorisations;
    const UtilisateurConnecte* m_utilisateur = nullptr;
    AggregateWriter* m_journalAgregats = nullptr;
    Horloge* m_horloge = nullptr;
};

} // namespace zelvan
