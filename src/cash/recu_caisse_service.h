#pragma once

#include "cash/recu_caisse.h"

#include <QList>
#include <QString>
#include <optional>

namespace zelvan {

class AuditWriter;
class CaisseService;
class DatabaseExecutor;
class DatabaseHelper;
class EnterpriseContextService;
class Horloge;
class PermissionAuthorizer;
class UtilisateurConnecte;

// The nine values of a draft, as the entry page hands them over (texts as typed).
struct SaisieRecuCaisse {
    QString typeRecu = RecuCaisse::entree;
    double montant = 0.0;
    QString motif;
    QString description;
    QString modePaiement;
    QString nomRemettantOuBeneficiaire;
    QString telephone;
    QString numeroPiece;
    QString observations;
};

// Every operation on cash receipts of the active enterprise and establishment: drafts,
// their one validation, the lists, the summary, the full read and the drawer's balance.
class RecuCaisseService {
public:
    RecuCaisseService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                      PermissionAuthorizer& autorisations, const UtilisateurConnecte& utilisateur,
                      AuditWriter& journal, Horloge& horloge, CaisseService& caisse);

    // "recus_caisse.creer"; a draft attached to the open session. Returns its id. A user without
    // "recus_caisse.voir_tous_utilisateurs" edits, deletes and validates only the receipts they
    // created, as they read only those: another user's is refused as not found.
    qint64 creerBrouillon(const SaisieRecuCaisse& saisie);
    // "recus_caisse.modifier_brouillon"; only a draft changes, its reference stays.
    void modifierBrouillon(qint64 id, const SaisieRecuCaisse& saisie);
    // "recus_caisse.supprimer_brouillon"; its number is not handed out again.
    void supprimerBrouillon(qint64 id);
    // "recus_caisse.valider_entree" for a cash-in, "recus_caisse.valider_sortie" otherwise,
    // checked once the receipt is read. A mode that feeds the drawer posts the receipt's one
    // movement; any other validates without one. The draft's session must still be open.
    RecuCaisse validerRecu(qint64 id);
    // "recus_caisse.voir" and "recus_caisse.voir_montants". The user's own receipts only,
    // unless they hold "recus_caisse.voir_tous_utilisateurs". Empty filters mean all.
    QList<RecuCaisse> recupererRecus(const QString& statut, const QString& type,
                                     const QString& recherche = QString());
    ResumeRecusCaisse recupererResume(const QString& statut, const QString& type);
    std::optional<RecuCaisseComplet> recupererRecuComplet(qint64 id);
    // The theoretical balance of the open session; "recus_caisse.creer" or
    // "recus_caisse.modifier_brouillon". Advisory: the validation applies the real limit.
    double verifierSoldeDisponible();

    // The argument check of a creation or an edit, in the order of its messages.
    static void valider(const SaisieRecuCaisse& saisie);

    static QString messageType() { return QStringLiteral("Type de reçu invalide."); }
    static QString messageMontant() { return QStringLiteral("Le montant doit être strictement positif."); }
    static QString messageMotif() { return QStringLiteral("Le motif est obligatoire."); }
    static QString messageModification() {
        return QStringLiteral("Seul un reçu en brouillon peut être modifié.");
    }
    static QString messageSuppression() {
        return QStringLiteral("Seul un reçu en brouillon peut être supprimé.");
    }
    static QString messageIntrouvable() { return QStringLiteral("Reçu de caisse introuvable."); }
    static QString messageDejaValide() { return QStringLiteral("Ce reçu a déjà été validé."); }
    static QString messageSessionFermee() {
        return QStringLiteral("La session de caisse associée au brouillon n’est plus ouverte.");
    }
    static QString messageMouvementExistant() {
        return QStringLiteral("Un mouvement existe déjà pour ce reçu.");
    }

private:
    void exigerLecture();
    // The open session's row of the pair, or the register's refusal.
    QVariantMap sessionOuverte(DatabaseExecutor& executor, qint64 entrepriseId, qint64 etablissementId);
    // The condition that keeps a reader to their own receipts, with its argument; empty when
    // they may see every user's.
    std::pair<QString, QVariantList> restrictionUtilisateur(const QString& alias);

    DatabaseHelper& m_databaseHelper;
    EnterpriseContextService& m_contexte;
    PermissionAuthorizer& m_autorisations;
    const UtilisateurConnecte& m_utilisateur;
    AuditWriter& m_journal;
    Horloge& m_horloge;
    CaisseService& m_caisse;
};

} // namespace zelvan
