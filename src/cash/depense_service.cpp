#include "cash/depense_service.h"

#include "cash/caisse_service.h"
#include "cash/categories_depense.h"
#include "cash/depense_exception.h"
#include "cash/origines_mouvement_caisse.h"
#include "cash/types_mouvement_caisse.h"
#include "core/audit_writer.h"
#include "core/commit_incertain.h"
#include "core/compteur_references.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "core/utilisateur_connecte.h"

#include <cmath>

namespace zelvan {

DepenseService::DepenseService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                               PermissionAuthorizer& autorisations, const UtilisateurConnecte& utilisateur,
                               AuditWriter& journal, Horloge& horloge, CaisseService& caisse)
    : m_databaseHelper(databaseHelper), m_contexte(contexte), m_autorisations(autorisations),
      m_utilisateur(utilisateur), m_journal(journal), m_horloge(horloge), m_caisse(caisse) {}

void DepenseService::validerDepense(const QString& categorie, const QString& description,
                                    const QString& modePaiement, double montant) {
    if (!std::isfinite(montant) || montant <= 0.0)
        throw DepenseException(messageMontant());
    if (categorie.trimmed().isEmpty())
        throw DepenseException(messageCategorieObligatoire());
    if (!CategoriesDepense::codes().contains(categorie.trimmed()))
        throw DepenseException(messageCategorieInvalide());
    if (description.trimmed().isEmpty())
        throw DepenseException(messageDescription());
    if (!CategoriesDepense::modesPaiement().contains(modePaiement.trimmed()))
        throw DepenseException(messageMode());
}

Depense DepenseService::ajouterDepense(const NouvelleDepense& saisie) {
    validerDepense(saisie.categorie, saisie.description, saisie.modePaiement, saisie.montant);
    const QString mode = saisie.modePaiement.trimmed();
    const bool especes = mode == CategoriesDepense::especes;
    m_autorisations.exiger(especes ? PermissionsApplication::recusCaisseValiderSortie
                                   : PermissionsApplication::recusCaisseCreer);

    Depense depense;
    depense.categorie = saisie.categorie.trimmed();
    depense.montant = saisie.montant;
    depense.description = saisie.description.trimmed();
    depense.beneficiaire = saisie.beneficiaire.trimmed();
    depense.modePaiement = mode;
    depense.dateDepense = DateIso::local(saisie.dateDepense);
    const QString observation = saisie.observation.trimmed();
    const QString creation = m_horloge.texteLocal();
    const auto [utilisateurId, utilisateurNom] = CaisseService::utilisateurCourant(m_utilisateur);
    const QVariant idUtilisateur = utilisateurId ? QVariant(*utilisateurId) : QVariant();
    // One series per expense day for the whole file, whichever establishment records it.
    const QString jour = saisie.dateDepense.date().toString(QStringLiteral("yyyyMMdd"));
    const CompteurReferences::Serie serie{QStringLiteral("DEP-") + jour,
                                          QStringLiteral("depenses"),
                                          QStringLiteral("DEP-") + jour + QStringLiteral("-"),
                                          {},
                                          QStringLiteral("reference")};

    // The number is drawn inside the write, so it cannot name the attempt: what does is the
    // creation instant (microseconds of the one clock) with the amount and the texts, fixed
    // here before the first attempt.
    const auto retrouver = [&](DatabaseExecutor& lecture) -> std::optional<Depense> {
        const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(lecture);
        const auto ligne = lecture.firstRow(
            QStringLiteral("SELECT * FROM depenses WHERE entreprise_id = ? AND etablissement_id = ? AND "
                           "date_creation = ? AND montant = ? AND categorie = ? AND description = ? "
                           "LIMIT 1"),
            {entrepriseId, etablissementId, creation, depense.montant, depense.categorie,
             depense.description});
        if (!ligne)
            return std::nullopt;
        return Depense::fromMap(*ligne);
    };
    return CommitIncertain::executer(
        m_databaseHelper,
        [&](DatabaseExecutor& txn) {
            const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
            depense.reference = CompteurReferences::formater(
                serie.prefixe, CompteurReferences::prochainNumero(txn, serie), 4);
            QVariant caisseId;
            QVariant mouvementId;
            if (especes) {
                const MouvementCaisse mouvement = m_caisse.insererMouvementDansTransactionPourContexte(
                    txn, entrepriseId, etablissementId, depense.description, OriginesMouvementCaisse::depense,
                    depense.reference, TypesMouvementCaisse::sortie, depense.montant, utilisateurId,
                    utilisateurNom);
                caisseId = mouvement.caisseId;
                mouvementId = mouvement.id ? QVariant(*mouvement.id) : QVariant();
            }
            const qint64 id = txn.rawInsert(
                QStringLiteral(
                    "INSERT INTO depenses (reference, categorie, montant, description, beneficiaire, "
                    "mode_paiement, date_depense, observation, caisse_id, mouvement_caisse_id, "
                    "utilisateur_id, utilisateur_nom, entreprise_id, etablissement_id, statut, "
                    "date_creation) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'validee', ?)"),
                {depense.reference, depense.categorie, depense.montant, depense.description,
                 depense.beneficiaire, depense.modePaiement, depense.dateDepense, observation, caisseId,
                 mouvementId, idUtilisateur, utilisateurNom, entrepriseId, etablissementId, creation});
            m_journal.enregistrerDansTransaction(
                txn, QStringLiteral("creation"),
                QStringLiteral("Création de la dépense ") + depense.reference, QStringLiteral("depenses"),
                DetailsEntreeAudit{QStringLiteral("depense"), id, std::nullopt,
                                   QVariantMap{{QStringLiteral("reference"), depense.reference},
                                               {QStringLiteral("categorie"), depense.categorie},
                                               {QStringLiteral("montant"), depense.montant},
                                               {QStringLiteral("description"), depense.description},
                                               {QStringLiteral("beneficiaire"), depense.beneficiaire},
                                               {QStringLiteral("modePaiement"), depense.modePaiement}}});
            depense.id = id;
            return depense;
        },
        retrouver);
}

QList<Depense> DepenseService::recupererDepenses() {
    m_autorisations.exiger(PermissionsApplication::financesStatistiques);
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    QList<Depense> depenses;
    for (const auto& ligne : db->rawQuery(
             QStringLiteral("SELECT * FROM depenses WHERE entreprise_id = ? AND etablissement_id = ? "
                            "ORDER BY date_depense DESC, id DESC"),
             {entrepriseId, etablissementId}))
        depenses << Depense::fromMap(ligne);
    return depenses;
}

} // namespace zelvan
