#pragma once

#include "cash/depense.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace zelvan {

class AuditWriter;
class CaisseService;
class DatabaseHelper;
class EnterpriseContextService;
class Horloge;
class PermissionAuthorizer;
class UtilisateurConnecte;

// What the entry page hands over for one expense; texts as typed (the service trims them).
struct NouvelleDepense {
    QString beneficiaire;
    QString categorie;
    QDateTime dateDepense;
    QString description;
    QString modePaiement;
    double montant = 0.0;
    QString observation;
};

// The only writer of `depenses`. An expense paid in cash leaves the open drawer through the
// register's movement primitive in the same transaction, so that the expense and the outflow
// exist together or not at all.
class DepenseService {
public:
    DepenseService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                   PermissionAuthorizer& autorisations, const UtilisateurConnecte& utilisateur,
                   AuditWriter& journal, Horloge& horloge, CaisseService& caisse);

    // Checks the input (DepenseException), then the right: "recus_caisse.valider_sortie"
    // for a cash expense, since it takes money out of the drawer, "recus_caisse.creer"
    // otherwise. Records the expense, its outflow for "Espèces" and the audit entry in one
    // transaction, with the signed-in user on the row and on the movement.
    Depense ajouterDepense(const NouvelleDepense& depense);
    // Every expense of the active enterprise and establishment, latest expense date first,
    // then highest id. Requires "finances.statistiques".
    QList<Depense> recupererDepenses();

    // The input check, in the order of its messages; throws the first failure.
    static void validerDepense(const QString& categorie, const QString& description,
                               const QString& modePaiement, double montant);

    static QString messageMontant() {
        return QStringLiteral("Le montant de la dépense doit être supérieur à zéro.");
    }
    static QString messageCategorieObligatoire() {
        return QStringLiteral("La catégorie de la dépense est obligatoire.");
    }
    static QString messageCategorieInvalide() {
        return QStringLiteral("La catégorie de la dépense est invalide.");
    }
    static QString messageDescription() {
        return QStringLiteral("La description de la dépense est obligatoire.");
    }
    static QString messageMode() { return QStringLiteral("Le mode de paiement est invalide."); }

private:
    DatabaseHelper& m_databaseHelper;
    EnterpriseContextService& m_contexte;
    PermissionAuthorizer& m_autorisations;
    const UtilisateurConnecte& m_utilisateur;
    AuditWriter& m_journal;
    Horloge& m_horloge;
    CaisseService& m_caisse;
};

} // namespace zelvan
