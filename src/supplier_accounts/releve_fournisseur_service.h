#pragma once

#include "supplier_accounts/releve_fournisseur.h"

#include <QDate>
#include <optional>

namespace zelvan {

class DatabaseHelper;
class EnterpriseContextService;
class Horloge;
class PermissionAuthorizer;

// A supplier's account statement in the active enterprise and establishment, read from the
// validated bills, their debts' payments and the validated vouchers. It only reads: no
// transaction, nothing written, so a failure leaves nothing to undo.
class ReleveFournisseurService {
public:
    ReleveFournisseurService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                             PermissionAuthorizer& autorisations, Horloge& horloge);

    // Requires, in this order, "releves_fournisseurs.voir", "releves_fournisseurs.voir_soldes",
    // "fournisseurs.voir", "dettes_fournisseurs.voir", "reglements_fournisseurs.voir" and
    // "finances.prix_achat", before any read. The period runs from the start day at 00:00 to
    // the end of the end day; without a start everything earlier is in the period, without
    // an end it runs up to now (and debts are aged at the present time). Operations before
    // the start make the opening balance. A cancelled payment counts nowhere.
    ReleveCompteFournisseur genererReleve(std::optional<QDate> dateDebut, std::optional<QDate> dateFin,
                                          FiltreTypeReleveFournisseur filtre, qint64 fournisseurId);

    // x × 100 rounded half away from zero, divided by 100.
    static double arrondir(double valeur);

    static QString messagePeriode() {
        return QStringLiteral("La date de début doit précéder la date de fin.");
    }
    static QString messageFournisseurIntrouvable() {
        return QStringLiteral("Fournisseur introuvable dans le contexte actif.");
    }
    static QString messageTropPaye(const QString& reference) {
        return QStringLiteral("Le bon %1 indique un paiement supérieur au total.").arg(reference);
    }
    static QString messageSoldeSansDette(const QString& reference) {
        return QStringLiteral("Le bon %1 possède un solde sans dette associée.").arg(reference);
    }
    static QString messageReglementSansDette(const QString& reference) {
        return QStringLiteral("Le règlement %1 est sans dette source.").arg(reference);
    }
    static QString messageReglementAnnule(const QString& reference) {
        return QStringLiteral("Le règlement %1 est annulé côté synchronisation.").arg(reference);
    }
    static QString messageDetteSansBon(const QString& reference) {
        return QStringLiteral("La dette %1 n’a pas de bon d’achat sur cet appareil.").arg(reference);
    }
    static QString messageEcart(double ecart) {
        return QStringLiteral("Écart entre le solde calculé et les dettes ouvertes : %1.")
            .arg(QString::number(ecart, 'f', 2));
    }

private:
    DatabaseHelper& m_databaseHelper;
    EnterpriseContextService& m_contexte;
    PermissionAuthorizer& m_autorisations;
    Horloge& m_horloge;
};

} // namespace zelvan
