#pragma once

#include "cash/caisse.h"
#include "cash/mouvement_caisse.h"
#include "core/database_executor.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace zelvan {

class AuditWriter;
class DatabaseHelper;
class EnterpriseContextService;
class Horloge;
class PermissionAuthorizer;
class UtilisateurConnecte;

// The register. Money enters or leaves the drawer only through the movement primitive,
// inside the transaction of the business operation that moves it, so that the operation,
// the movement and the new balance commit or roll back together.
class CaisseService {
public:
    CaisseService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                  PermissionAuthorizer& autorisations, const UtilisateurConnecte& utilisateur,
                  AuditWriter& journal, Horloge& horloge);

    // Session operations. Each checks its right first ("ventes.creer" to open and close,
    // "recus_caisse.valider_entree" / "recus_caisse.valider_sortie" for manual movements),
    // runs in a transaction of its own, records the signed-in user on what it writes and
    // writes its audit entry in the same transaction. Opening and closing survive a commit
    // that fails after reaching the disk: they are looked up by their moment.
    Caisse ouvrirCaisse(const QString& observation, double fondInitial);
    Caisse fermerCaisse(const QString& observation, double montantCompte);
    MouvementCaisse enregistrerEntree(const QString& description, double montant);
    MouvementCaisse enregistrerSortie(const QString& description, double montant);
    MouvementCaisse enregistrerMouvement(const QString& description, const QString& type, double montant);

    // Reads of the active context; each needs "ventes.creer" or "finances.statistiques".
    std::optional<Caisse> recupererCaisseOuverte();
    Caisse exigerCaisseOuverte();
    std::optional<Caisse> recupererCaisseParId(qint64 caisseId);
    // Every session, the latest opening first.
    QList<Caisse> recupererHistoriqueCaisses();
    // The movements of a session of the context, newest first.
    QList<MouvementCaisse> recupererMouvementsCaisse(qint64 caisseId);
    // "entree" and "ajustement_positif" / "sortie" and "ajustement_negatif"; opening and
    // closing count in neither.
    double calculerTotalEntrees(qint64 caisseId);
    double calculerTotalSorties(qint64 caisseId);

    // Writes one "entree", "sortie", "ajustement_positif" or "ajustement_negatif" movement on
    // the open session of the active establishment and moves its balance. Refuses (with a
    // CaisseException, before any write) a bad type, an amount that is not finite and above
    // zero, no open session, and a balance that would go below zero; a session that could not
    // be updated fails after the insert, and the caller's transaction rolls it back. Checks no
    // permission: the calling operation has checked its own.
    MouvementCaisse insererMouvementDansTransaction(DatabaseExecutor& transaction, const QString& description,
                                                    const QString& origine,
                                                    const std::optional<QString>& reference,
                                                    const QString& type, double montant,
                                                    std::optional<qint64> utilisateurId = std::nullopt,
                                                    const QString& utilisateurNom = QString());
    // The same in a pair the caller has already resolved in this transaction.
    MouvementCaisse insererMouvementDansTransactionPourContexte(
        DatabaseExecutor& transaction, qint64 entrepriseId, qint64 etablissementId,
        const QString& description, const QString& origine, const std::optional<QString>& reference,
        const QString& type, double montant, std::optional<qint64> utilisateurId = std::nullopt,
        const QString& utilisateurNom = QString());

    // The cash side of a payment taken at the counter. A mode that feeds the drawer
    // (`ModesPaiement::alimenteCaissePhysique`) requires the open session of the active
    // establishment, refused before anything is written, then puts one "entree" of `montant`
    // there with the given origin, description, reference and user. Any other mode moves no
    // cash and gives nothing. Checks no permission: the calling operation has checked its own.
    std::optional<MouvementCaisse>
    encaisserDansTransaction(DatabaseExecutor& transaction, const QString& modePaiement, double montant,
                             const QString& origine, const QString& description, const QString& reference,
                             std::optional<qint64> utilisateurId, const QString& utilisateurNom);
    // The same for a caller that has just read the active pair in this transaction (and
    // checked its own rows against it): the pair is not read a second time.
    std::optional<MouvementCaisse> encaisserDansTransactionPourContexte(
        DatabaseExecutor& transaction, qint64 entrepriseId, qint64 etablissementId,
        const QString& modePaiement, double montant, const QString& origine, const QString& description,
        const QString& reference, std::optional<qint64> utilisateurId, const QString& utilisateurNom);

    static QString messageCaisseRequiseEspeces() {
        return QStringLiteral("Une caisse ouverte est requise pour un paiement en espèces.");
    }
    static QString messageTypeInvalide() {
        return QStringLiteral("Le type de mouvement de caisse est invalide.");
    }
    static QString messageMontantInvalide() {
        return QStringLiteral("Le montant du mouvement doit être supérieur à zéro.");
    }
    static QString messageAucuneCaisseOuverte() {
        return QStringLiteral("Aucune caisse n’est ouverte dans cet établissement.");
    }
    static QString messageCaisseInvalide() { return QStringLiteral("La caisse ouverte est invalide."); }
    static QString messageSoldeInsuffisant(double disponible, const QString& devise);
    static QString messageMiseAJourSolde() {
        return QStringLiteral("Impossible de mettre à jour le solde de la caisse.");
    }
    static QString messageFondInvalide() { return QStringLiteral("Le fond initial de caisse est invalide."); }
    static QString messageDejaOuverte() {
        return QStringLiteral("Une caisse est déjà ouverte dans cet établissement.");
    }
    static QString messageOuverteNonRelue() {
        return QStringLiteral("La caisse a été ouverte, mais elle ne peut pas être relue.");
    }
    static QString messageMontantCompteInvalide() {
        return QStringLiteral("Le montant compté dans la caisse est invalide.");
    }
    static QString messageAucuneACloturer() {
        return QStringLiteral("Aucune caisse ouverte ne peut être clôturée.");
    }
    static QString messageClotureImpossible() { return QStringLiteral("Impossible de clôturer la caisse."); }
    static QString messageCloturerNonRelue() {
        return QStringLiteral("La caisse a été clôturée, mais elle ne peut pas être relue.");
    }
    static QString messageCaisseIntrouvable() {
        return QStringLiteral("Cette caisse est introuvable dans l’établissement actif.");
    }

    // The signed-in user's id and trimmed full name; none and "" without a session.
    static std::pair<std::optional<qint64>, QString>
    utilisateurCourant(const UtilisateurConnecte& utilisateur);

private:
    void exigerLecture();
    double total(qint64 caisseId, const QString& type1, const QString& type2);

    DatabaseHelper& m_databaseHelper;
    EnterpriseContextService& m_contexte;
    PermissionAuthorizer& m_autorisations;
    const UtilisateurConnecte& m_utilisateur;
    AuditWriter& m_journal;
    Horloge& m_horloge;
};

} // namespace zelvan
