#include "supplier_accounts/dette_fournisseur_service.h"

#include "core/aggregate_writer.h"
#include "core/argument_invalide_error.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/horloge.h"
#include "core/permission_authorizer.h"
#include "core/uuid_local.h"
#include "core/zelvan_exception.h"
#include "payments/modes_paiement.h"
#include "sync/sync_financial_aggregate.h"

#include <cmath>
#include <stdexcept>

namespace zelvan {

namespace {
constexpr double kTolerance = 0.000001;

struct Portee {
    QString where;
    QVariantList arguments;
};

// "etablissementId IS ?" as the debts compare it: a missing establishment matches NULL.
Portee portee(qint64 entrepriseId, std::optional<qint64> etablissementId) {
    return {QStringLiteral("entrepriseId = ? AND etablissementId IS ?"),
            {entrepriseId, etablissementId ? QVariant(*etablissementId) : QVariant()}};
}
} // namespace

DetteFournisseurService::DetteFournisseurService(DatabaseHelper& databaseHelper,
                                                 PermissionAuthorizer& autorisations)
    : m_databaseHelper(databaseHelper), m_autorisations(autorisations) {}

DetteFournisseurService::DetteFournisseurService(DatabaseHelper& databaseHelper,
                                                 PermissionAuthorizer& autorisations,
                                                 AggregateWriter& journalAgregats, Horloge& horloge)
    : m_databaseHelper(databaseHelper), m_autorisations(autorisations), m_journalAgregats(&journalAgregats),
      m_horloge(&horloge) {}

QList<DetteFournisseur> DetteFournisseurService::listerDettes(qint64 entrepriseId,
                                                              std::optional<qint64> etablissementId) {
    m_autorisations.exiger(QStringLiteral("dettes_fournisseurs.voir"));
    QString sql = QStringLiteral("SELECT * FROM dettes_fournisseurs WHERE entrepriseId = ? AND ");
    QVariantList arguments{entrepriseId};
    if (etablissementId) {
        sql += QStringLiteral("etablissementId = ?");
        arguments << *etablissementId;
    } else {
        sql += QStringLiteral("etablissementId IS NULL");
    }
    sql += QStringLiteral(" ORDER BY dateCreation DESC, id DESC");
    auto db = m_databaseHelper.database();
    QList<DetteFournisseur> dettes;
    for (const auto& ligne : db->rawQuery(sql, arguments))
        dettes << DetteFournisseur::fromMap(ligne);
    return dettes;
}

std::optional<DetteFournisseur>
DetteFournisseurService::recupererParId(qint64 id, qint64 entrepriseId,
                                        std::optional<qint64> etablissementId) {
    m_autorisations.exiger(QStringLiteral("dettes_fournisseurs.voir"));
    const Portee p = portee(entrepriseId, etablissementId);
    auto db = m_databaseHelper.database();
    const auto ligne = db->firstRow(
        QStringLiteral("SELECT * FROM dettes_fournisseurs WHERE id = ? AND %1 LIMIT 1").arg(p.where),
        QVariantList{id} + p.arguments);
    if (!ligne)
        return std::nullopt;
    return DetteFournisseur::fromMap(*ligne);
}

QString DetteFournisseurService::reference(const QString& prefixe, qint64 micros, const QString& uuid) {
    QString hex;
    for (const QChar c : uuid) {
        if (c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))
            hex.append(c.toLower());
        if (hex.size() == 8)
            break;
    }
    return QStringLiteral("%1-%2-%3").arg(prefixe).arg(micros).arg(hex);
}

DetteFournisseur DetteFournisseurService::creerDansTransaction(DatabaseExecutor& txn,
                                                               const CreationDetteFournisseur& c) {
    if (!m_journalAgregats || !m_horloge)
        throw std::logic_error("DetteFournisseurService built for reads cannot create a debt");
    if (c.achatGroupeId < 1 || c.fournisseurId < 1 || c.entrepriseId < 1)
        throw ArgumentInvalideError(messageIdentifiant(), QStringLiteral("achatGroupeId"), c.achatGroupeId);
    if (!std::isfinite(c.montantInitial) || c.montantInitial <= kTolerance)
        throw ArgumentInvalideError(messageMontant(), QStringLiteral("montantInitial"), c.montantInitial);
    if (!std::isfinite(c.montantPaye) || c.montantPaye < 0 || c.montantPaye >= c.montantInitial)
        throw ArgumentInvalideError(messagePaiementInitial(), QStringLiteral("montantPaye"), c.montantPaye);
    // An initial payment within the tolerance is none: the debt owes its whole amount.
    const bool paiementInitial = c.montantPaye > kTolerance;
    const double montantPaye = paiementInitial ? c.montantPaye : 0.0;
    const Portee p = portee(c.entrepriseId, c.etablissementId);
    const auto achat = txn.firstRow(
        QStringLiteral("SELECT id, fournisseurId FROM achats_groupes WHERE id = ? AND %1 LIMIT 1")
            .arg(p.where),
        QVariantList{c.achatGroupeId} + p.arguments);
    if (!achat || achat->value(QStringLiteral("fournisseurId")).isNull() ||
        achat->value(QStringLiteral("fournisseurId")).toLongLong() != c.fournisseurId)
        throw StateError(messageAchatIntrouvable());
    const auto fournisseur = txn.firstRow(
        QStringLiteral("SELECT id, nom, syncId FROM fournisseurs WHERE id = ? AND %1 LIMIT 1").arg(p.where),
        QVariantList{c.fournisseurId} + p.arguments);
    if (!fournisseur)
        throw StateError(messageFournisseurIntrouvable());
    if (txn.scalar(QStringLiteral("SELECT 1 FROM dettes_fournisseurs WHERE achatGroupeId = ? LIMIT 1"),
                   {c.achatGroupeId}))
        throw StateError(messageDetteExistante());

    QString mode;
    if (paiementInitial) {
        mode = ModesPaiement::normaliser(c.modePaiement);
        if (mode.isEmpty() || mode == ModesPaiement::credit)
            throw ArgumentInvalideError(messageMode(), QStringLiteral("modePaiement"), c.modePaiement);
    }

    const qint64 micros = m_horloge->maintenantMicros();
    const QString maintenant = Horloge::texteLocal(micros);
    const QString dateCreation = DateIso::local(c.dateCreation);
    DetteFournisseur dette;
    dette.reference = reference(QStringLiteral("DET"), micros, genererUuidLocal());
    dette.achatGroupeId = c.achatGroupeId;
    dette.fournisseurId = c.fournisseurId;
    dette.fournisseurNom = c.fournisseurNom.trimmed().isEmpty()
                               ? fournisseur->value(QStringLiteral("nom")).toString()
                               : c.fournisseurNom.trimmed();
    dette.achatReference = c.achatReference.trimmed();
    dette.montantInitial = c.montantInitial;
    dette.montantPaye = montantPaye;
    dette.resteDu = c.montantInitial - montantPaye;
    dette.statut = paiementInitial ? QStringLiteral("PARTIELLE") : DetteFournisseur::statutOuverte;
    dette.dateCreation = c.dateCreation;
    dette.utilisateurId = c.utilisateurId;
    dette.utilisateurNom = c.utilisateurNom.trimmed();
    dette.entrepriseId = c.entrepriseId;
    dette.etablissementId = c.etablissementId;
    dette.createdAt = *DateIso::lire(maintenant);
    dette.updatedAt = dette.createdAt;
    QVariantMap colonnes = dette.toMap();
    colonnes.insert(QStringLiteral("dateCreation"), dateCreation);
    colonnes.insert(QStringLiteral("createdAt"), maintenant);
    colonnes.insert(QStringLiteral("updatedAt"), maintenant);
    dette.id = txn.insert(QStringLiteral("dettes_fournisseurs"), colonnes);

    if (paiementInitial) {
        txn.insert(
            QStringLiteral("paiements_dettes_fournisseurs"),
            QVariantMap{
                {QStringLiteral("reference"), reference(QStringLiteral("PDF"), micros, genererUuidLocal())},
                {QStringLiteral("detteFournisseurId"), *dette.id},
                {QStringLiteral("montant"), montantPaye},
                {QStringLiteral("datePaiement"), dateCreation},
                {QStringLiteral("modePaiement"), mode},
                {QStringLiteral("observation"), QStringLiteral("Paiement initial du bon d’achat")},
                {QStringLiteral("utilisateurId"), c.utilisateurId ? QVariant(*c.utilisateurId) : QVariant()},
                {QStringLiteral("utilisateurNom"), c.utilisateurNom.trimmed()},
                {QStringLiteral("entrepriseId"), c.entrepriseId},
                {QStringLiteral("etablissementId"),
                 c.etablissementId ? QVariant(*c.etablissementId) : QVariant()},
                {QStringLiteral("createdAt"), maintenant}});
    }

    nlohmann::ordered_json charge;
    charge["schema"] = SyncFinancialAggregate::payableSchema.toStdString();
    charge["version"] = 1;
    charge["aggregateSyncId"] = dette.reference.toStdString();
    charge["action"] = "create";
    charge["accountSyncId"] = dette.reference.toStdString();
    charge["originReference"] = c.achatReference.toStdString();
    const QVariant syncId = fournisseur->value(QStringLiteral("syncId"));
    charge["partySyncId"] = syncId.isNull() ? nlohmann::ordered_json(nullptr)
                                            : nlohmann::ordered_json(syncId.toString().toStdString());
    charge["partyName"] = c.fournisseurNom.toStdString();
    charge["initialAmount"] = c.montantInitial;
    charge["paidAmount"] = montantPaye;
    charge["balance"] = c.montantInitial - montantPaye;
    charge["status"] = dette.statut.toStdString();
    charge["createdAt"] = dateCreation.toStdString();
    m_journalAgregats->enregistrer(txn, SyncFinancialAggregate::payableEntityType, charge, c.entrepriseId,
                                   c.etablissementId.value_or(0));
    return dette;
}

} // namespace zelvan
