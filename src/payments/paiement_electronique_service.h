#pragma once

#include "payments/paiement_electronique.h"
#include "payments/remboursement_paiement.h"

#include <QList>
#include <QString>
#include <optional>

namespace zelvan {

class AuditWriter;
class DatabaseExecutor;
class DatabaseHelper;
class EnterpriseContextService;
class Horloge;
class PermissionAuthorizer;
class UtilisateurConnecte;
struct EnterpriseContext;

// The one reader and writer of the electronic payments and their refunds. Every operation
// works on the active enterprise and establishment (rows without establishment when the
// active one has no id). Reads need "ventes.voir", recording "ventes.creer", refund and
// cancellation "ventes.annuler" with an audit entry in their transaction.
class PaiementElectroniqueService {
public:
    PaiementElectroniqueService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                                PermissionAuthorizer& autorisations, const UtilisateurConnecte& utilisateur,
                                AuditWriter& journal, Horloge& horloge);

    // Newest first. A blank mode or status filters nothing; a search text matches, as plain
    // text ("%" and "_" are no wildcards), the references, the operator reference and the user.
    QList<PaiementElectronique> lister(const std::optional<QString>& modePaiement, const QString& recherche,
                                       const std::optional<QString>& statut);
    // Newest first; only those of one payment when `paiementReference` is not blank.
    QList<RemboursementPaiement> listerRemboursements(const std::optional<QString>& paiementReference = {});
    std::optional<PaiementElectronique> recupererParReference(const QString& reference);
    // Inserts the payment with the active context's ids and the signed-in user's name
    // (whatever the record carried) and returns it with its id. Its reference, fixed by the
    // caller before the first attempt, finds it again after a commit whose outcome is unknown.
    // A reference already stored records nothing and throws PaiementDejaEnregistreException
    // with the stored payment; the amount must be above zero and within the bounds of every
    // money amount ("Montant invalide."), the mode one of the codes ("Mode de paiement inconnu.").
    PaiementElectronique enregistrer(const PaiementElectronique& paiement);
    // Records a refund of `montant` and moves the payment to "partiellement_rembourse" or
    // "rembourse"; the refund is undone when the payment's status changed meanwhile.
    // `referenceRemboursement` is the one the page fixed before its first attempt
    // (`nouvelleReferenceRemboursement`; none: a new one): a reference already stored
    // records nothing and throws PaiementDejaEnregistreException with the stored refund.
    RemboursementPaiement
    rembourserPaiement(const QString& reference, double montant, const QString& motif,
                       const std::optional<QString>& referenceRemboursement = std::nullopt);
    // "RMB-", the payment's reference, "-" and the clock's microseconds.
    QString nouvelleReferenceRemboursement(const QString& paiementReference) const;
    // Cancels a pending payment; returns it in its new state.
    PaiementElectronique annulerPaiement(const QString& reference, const QString& motif);

    // The name recorded on refunds and cancellations: the signed-in user's, else "Utilisateur".
    QString nomUtilisateur() const;
    // "%", "_" and "\" preceded by "\", for a LIKE with ESCAPE '\'.
    static QString echapperLike(const QString& texte);

    static QString messageEntrepriseInvalide() { return QStringLiteral("Entreprise active invalide."); }
    static QString messageReferenceObligatoire() {
        return QStringLiteral("La référence du paiement est obligatoire.");
    }
    static QString messageMontantInvalide() {
        return QStringLiteral("Le montant du remboursement doit être supérieur à zéro.");
    }
    static QString messageMotifRemboursement() {
        return QStringLiteral("Le motif du remboursement est obligatoire.");
    }
    static QString messageMotifAnnulation() {
        return QStringLiteral("Le motif d’annulation est obligatoire.");
    }
    static QString messageIntrouvable() { return QStringLiteral("Paiement introuvable."); }
    static QString messageDejaRembourse() {
        return QStringLiteral("Ce paiement a déjà été totalement remboursé.");
    }
    static QString messageStatutChange() {
        return QStringLiteral("Le paiement a changé de statut. Actualisez puis réessayez.");
    }
    static QString messageDepassement(double reste);
    // The refusal of a refund, or of a cancellation, for a payment in `statut`.
    static QString refusRemboursement(const QString& statut);
    static QString refusAnnulation(const QString& statut);

private:
    struct Portee {
        qint64 entrepriseId = 0;
        std::optional<qint64> etablissementId;
        QString where;
        QVariantList arguments;
    };
    Portee portee(DatabaseExecutor& db);
    Portee portee();
    std::optional<PaiementElectronique> lireParReference(DatabaseExecutor& db, const Portee& p,
                                                         const QString& reference);

    DatabaseHelper& m_databaseHelper;
    EnterpriseContextService& m_contexte;
    PermissionAuthorizer& m_autorisations;
    const UtilisateurConnecte& m_utilisateur;
    AuditWriter& m_journal;
    Horloge& m_horloge;
};

} // namespace zelvan
