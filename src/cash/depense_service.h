#pragma once

#include "cash/depense.h"
#include "core/compteur_references.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <optional>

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
    // The identity of the attempt, which the page fixes before its first try (a random id)
    // and keeps for the retries of the same entry; blank: an attempt of its own. It is not the
    // reference: the number is taken in the transaction that records the expense.
    QString tentative;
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
    // transaction, with the signed-in user on the row and on the movement. The reference
    // ("DEP-yyyyMMdd-0001") is taken from the day's counter inside that transaction, so that
    // a refused attempt takes no number. A commit that fails is looked up by the reference it
    // tried (the expense found is returned as recorded); when even that lookup cannot run, the
    // number stays held for the attempt, and a retry of the same attempt that finds its
    // expense stored records nothing and throws DepenseDejaEnregistreeException, so that a
    // retry never pays out twice.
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
    // The number each attempt with an identity took, once it is stored or its commit has an
    // unknown outcome: a retry of the same attempt looks its expense up under that number and
    // never takes another. The numbers of unknown outcome are also held per series, so that no
    // other attempt takes them. The file is opened by one program at a time, so this process
    // is the only one to take numbers.
    struct NumeroTentative {
        QString serie;
        qint64 numero = 0;
    };
    QMutex m_verrou;
    QHash<QString, NumeroTentative> m_numerosTentatives;
    QHash<QString, QSet<qint64>> m_numerosIncertains;

    std::optional<NumeroTentative> numeroDeLaTentative(const QString& tentative, const QString& serie);
    qint64 plusGrandNumeroIncertain(const QString& serie);
    void retenirNumero(const QString& tentative, const QString& serie, qint64 numero, bool incertain);
    void oublierTentative(const QString& tentative);
};

} // namespace zelvan
