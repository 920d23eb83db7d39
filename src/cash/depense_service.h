#pragma once

#include "cash/depense.h"
#include "core/compteur_references.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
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
    // The reference the page fixed before its first attempt (`nouvelleReference`), kept for
    // the retries of the same entry; blank: the service fixes one itself.
    QString reference;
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
    // transaction, with the signed-in user on the row and on the movement. The reference is
    // fixed before the first attempt: a commit that fails is looked up by it (the expense
    // found is returned as recorded), and a reference already stored records nothing and
    // throws DepenseDejaEnregistreeException, so that a retry never pays out twice.
    Depense ajouterDepense(const NouvelleDepense& depense);
    // The next reference of the expense day's series ("DEP-yyyyMMdd-0001"), for a page to
    // fix before its first attempt. Read, not written: the write that carries it raises the
    // counter. No other attempt of this program is handed the same number meanwhile.
    QString nouvelleReference(const QDate& jour);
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
    // The highest number handed out by `nouvelleReference` per series, not yet stored: two
    // attempts in flight (two pages, a page and a retry) never share a reference. The file
    // is opened by one program at a time, so this process is the only one to hand them out.
    QMutex m_verrou;
    QHash<QString, qint64> m_numerosRemis;

    qint64 remettreNumero(const CompteurReferences::Serie& serie);
    void rendreNumero(const QString& serie, qint64 numero);
};

} // namespace zelvan
