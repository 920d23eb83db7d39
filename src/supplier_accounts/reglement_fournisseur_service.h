#pragma once

#include "supplier_accounts/reglement_fournisseur.h"

#include <QList>
#include <QString>
#include <optional>

namespace zelvan {

class CaisseService;
class DatabaseHelper;
class DetteFournisseurService;
class EnterpriseContextService;
class Horloge;
class PermissionAuthorizer;
class UtilisateurConnecte;

// The settlement vouchers of the active enterprise and establishment: drafted from a debt,
// edited or deleted while drafts, validated once into the debt's payment, the bill's payment
// state and, in cash, an outflow of the open register. Each operation checks its right
// before anything else; the users written are the signed-in one.
class ReglementFournisseurService {
public:
    ReglementFournisseurService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                                PermissionAuthorizer& autorisations, const UtilisateurConnecte& utilisateur,
                                Horloge& horloge, DetteFournisseurService& dettes, CaisseService& caisse);

    // Requires "reglements_fournisseurs.voir". Drafts and validated vouchers, newest first;
    // a non-empty (trimmed) text keeps those whose reference, supplier, bill reference or
    // transaction reference contains it, "%", "_" and "\" taken literally and ASCII letters
    // in any case.
    QList<ReglementFournisseur> lister(const QString& recherche = QString());
    // Requires "reglements_fournisseurs.voir". The voucher with its debt's reference, or
    // none when the voucher or its debt is missing from the context.
    std::optional<ReglementFournisseurComplet> recupererComplet(qint64 id);
    // Requires "reglements_fournisseurs.creer". A draft of `montant` on an active debt of the
    // context, within what it still owes, linked to the debt's validated bill; numbered
    // "REG-F-<year>-<6 digits>" per enterprise, establishment and year. Returns its id.
    qint64 creerBrouillonDepuisDette(qint64 detteFournisseurId, const QString& modePaiement,
                                     const QString& observations, const QString& referencePaiement,
                                     double montant);
    // Requires "reglements_fournisseurs.modifier". A draft's amount, mode and texts, read and
    // written in one transaction; the date and the debt amounts of the drafting stay.
    void modifierBrouillon(qint64 id, const QString& modePaiement, const QString& observations,
                           const QString& referencePaiement, double montant);
    // Requires "reglements_fournisseurs.supprimer_brouillon". Deletes a draft.
    void supprimerBrouillon(qint64 id);
    // Requires "reglements_fournisseurs.valider". In one transaction of its own: the debt's
    // payment and aggregate, the bill's paid amounts and state, the register outflow for a
    // cash voucher, and the voucher validated with the debt's amounts before and after. All
    // or nothing. After a commit whose outcome is unknown, the stored voucher answers: once
    // validated with its payment, it succeeded; still a draft, the failure is reported and
    // no second attempt posts the cash again.
    void validerReglementDansTransaction(qint64 id);

    // The payment's reference: the voucher's, "-" and 8 hex digits, so that each
    // establishment's first voucher of a year and each device's payment stay distinct.
    static QString referencePaiementDette(const QString& referenceReglement, const QString& uuid);

    static QString messageMontant() { return QStringLiteral("Le montant doit être strictement positif."); }
    static QString messageMode() { return QStringLiteral("Mode de paiement invalide."); }
    static QString messageDetteIntrouvable() { return QStringLiteral("Dette fournisseur introuvable."); }
    static QString messageDetteInactive() {
        return QStringLiteral("Montant supérieur au reste dû ou dette inactive.");
    }
    static QString messageSansBon() {
        return QStringLiteral("Aucun bon d’achat validé n’est lié à cette dette.");
    }
    static QString messageNonModifiable() {
        return QStringLiteral("Seul un règlement en brouillon peut être modifié.");
    }
    static QString messageDepassement() { return QStringLiteral("Le règlement dépasse le reste dû."); }
    static QString messagePlusModifiable() {
        return QStringLiteral("Ce règlement ne peut plus être modifié.");
    }
    static QString messageNonSupprimable() { return QStringLiteral("Règlement non supprimable."); }
    static QString messageIntrouvable() { return QStringLiteral("Règlement introuvable."); }
    static QString messageDejaValide() { return QStringLiteral("Ce règlement a déjà été validé."); }
    static QString messageBonIntrouvable() {
        return QStringLiteral("Le bon d’achat associé est introuvable.");
    }

private:
    DatabaseHelper& m_databaseHelper;
    EnterpriseContextService& m_contexte;
    PermissionAuthorizer& m_autorisations;
    const UtilisateurConnecte& m_utilisateur;
    Horloge& m_horloge;
    DetteFournisseurService& m_dettes;
    CaisseService& m_caisse;
};

} // namespace zelvan
