#include "cash/caisse_service.h"

#include "cash/caisse.h"
#include "cash/caisse_exception.h"
#include "cash/types_mouvement_caisse.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"

#include <cmath>

namespace zelvan {

CaisseService::CaisseService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                             Horloge& horloge)
    : m_databaseHelper(databaseHelper), m_contexte(contexte), m_horloge(horloge)
{
}

QString CaisseService::messageSoldeInsuffisant(double disponible, const QString& devise)
{
    return QStringLiteral("Solde de caisse insuffisant. Disponible : %1 %2.")
        .arg(QString::number(std::llround(disponible)), devise);
}

MouvementCaisse CaisseService::insererMouvementDansTransaction(DatabaseExecutor& transaction,
                                                               const QString& description,
                                                               const QString& origine,
                                                               const std::optional<QString>& reference,
                                                               const QString& type, double montant,
                                                               std::optional<qint64> utilisateurId,
                                                               const QString& utilisateurNom)
{
    if (!TypesMouvementCaisse::estAcceptePrimitive(type))
        throw CaisseException(messageTypeInvalide());
    if (!std::isfinite(montant) || montant <= 0.0)
        throw CaisseException(messageMontantInvalide());

    const EnterpriseContext contexte = m_contexte.exigerAvecExecutor(transaction);
    const qint64 entrepriseId = contexte.entrepriseId();
    const qint64 etablissementId = contexte.etablissementId();

    const auto ligne = transaction.firstRow(
        QStringLiteral("SELECT * FROM caisses WHERE entrepriseId = ? AND etablissementId = ? AND statut = ? "
                       "ORDER BY dateOuverture DESC LIMIT 1"),
        {entrepriseId, etablissementId, Caisse::statutOuverte});
    if (!ligne)
        throw CaisseException(messageAucuneCaisseOuverte());
    const Caisse caisse = Caisse::fromMap(*ligne);
    if (!caisse.id)
        throw CaisseException(messageCaisseInvalide());

    const double solde = TypesMouvementCaisse::estEntree(type) ? caisse.fondTheorique + montant
                                                               : caisse.fondTheorique - montant;
    if (solde < 0.0)
        throw CaisseException(messageSoldeInsuffisant(caisse.fondTheorique, caisse.devise));

    MouvementCaisse mouvement;
    mouvement.caisseId = *caisse.id;
    mouvement.dateMouvement = m_horloge.texteLocal();
    mouvement.type = type;
    mouvement.montant = montant;
    mouvement.soldeApres = solde;
    if (reference && !reference->trimmed().isEmpty())
        mouvement.reference = reference->trimmed();
    mouvement.description = description.trimmed();
    mouvement.origine = origine.trimmed();
    mouvement.utilisateurId = utilisateurId;
    mouvement.utilisateurNom = utilisateurNom.trimmed();
    mouvement.entrepriseId = entrepriseId;
    mouvement.etablissementId = etablissementId;

    mouvement.id = transaction.rawInsert(
        QStringLiteral("INSERT INTO mouvements_caisse (caisseId, dateMouvement, type, montant, soldeApres, "
                       "reference, description, origine, utilisateurId, utilisateurNom, entrepriseId, "
                       "etablissementId) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {mouvement.caisseId, mouvement.dateMouvement, mouvement.type, mouvement.montant, mouvement.soldeApres,
         mouvement.reference ? QVariant(*mouvement.reference) : QVariant(), mouvement.description,
         mouvement.origine, utilisateurId ? QVariant(*utilisateurId) : QVariant(), mouvement.utilisateurNom,
         entrepriseId, etablissementId});

    const int modifiees = transaction.rawUpdate(
        QStringLiteral("UPDATE caisses SET fondTheorique = ? WHERE id = ? AND entrepriseId = ? AND "
                       "etablissementId = ? AND statut = ?"),
        {solde, *caisse.id, entrepriseId, etablissementId, Caisse::statutOuverte});
    if (modifiees != 1)
        throw CaisseException(messageMiseAJourSolde());
    return mouvement;
}

} // namespace zelvan
