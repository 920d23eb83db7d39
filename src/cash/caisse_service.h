#pragma once

#include "cash/mouvement_caisse.h"
#include "core/database_executor.h"

#include <QString>
#include <optional>

namespace zelvan {

class DatabaseHelper;
class EnterpriseContextService;
class Horloge;

// The register. Money enters or leaves the drawer only through the movement primitive,
// inside the transaction of the business operation that moves it, so that the operation,
// the movement and the new balance commit or roll back together.
class CaisseService {
public:
    CaisseService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte, Horloge& horloge);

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

    static QString messageTypeInvalide() { return QStringLiteral("Le type de mouvement de caisse est invalide."); }
    static QString messageMontantInvalide()
    {
        return QStringLiteral("Le montant du mouvement doit être supérieur à zéro.");
    }
    static QString messageAucuneCaisseOuverte()
    {
        return QStringLiteral("Aucune caisse n’est ouverte dans cet établissement.");
    }
    static QString messageCaisseInvalide() { return QStringLiteral("La caisse ouverte est invalide."); }
    static QString messageSoldeInsuffisant(double disponible, const QString& devise);
    static QString messageMiseAJourSolde()
    {
        return QStringLiteral("Impossible de mettre à jour le solde de la caisse.");
    }

private:
    DatabaseHelper& m_databaseHelper;
    EnterpriseContextService& m_contexte;
    Horloge& m_horloge;
};

} // namespace zelvan
