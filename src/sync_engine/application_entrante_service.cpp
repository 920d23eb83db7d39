#include "sync_engine/application_entrante_service.h"

#include "core/database_helper.h"
#include "core/horloge.h"
#include "sync/projection_entrante.h"
#include "sync/sync_entity_registry.h"
#include "sync/sync_payload_builder.h"
#include "sync/synchronisation_outbox_service.h"
#include "sync/valeurs_entite_entrante.h"
#include "sync_engine/sqlite_conflict_repository.h"
#include "sync_engine/synchronisation_echecs.h"

#include <algorithm>
#include <numeric>
#include <sqlite3.h>

namespace zelvan {

namespace {

const QString kSecurite = QStringLiteral("enterpriseSecurity");

std::chrono::nanoseconds horlogeStable() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace

ApplicationEntranteService::ApplicationEntranteService(Collaborateurs collaborateurs)
    : m_c(std::move(collaborateurs)) {
    if (!m_c.horloge)
        m_c.horloge = horlogeStable;
}

bool ApplicationEntranteService::estAgregat(const QString& typeEntite) {
    static const QStringList agregats{
        QStringLiteral("saleAggregate"),         QStringLiteral("purchaseAggregate"),
        QStringLiteral("receivableAggregate"),   QStringLiteral("payableAggregate"),
        QStringLiteral("inventoryAggregate"),    QStringLiteral("stockAdjustmentAggregate"),
        QStringLiteral("stockTransferAggregate")};
    return agregats.contains(typeEntite);
}

int ApplicationEntranteService::priorite(const SyncRemoteChange& changement) {
    const QString& type = changement.entityType;
    if (changement.operation == SyncOperation::Delete)
        return type == QLatin1String("product") ? 2 : 1;
    if (type == QLatin1String("product"))
        return 0;
    if (type == QLatin1String("productCode") || type == QLatin1String("stockAdjustmentAggregate"))
        return 2;
    return 1;
}

std::vector<int> ApplicationEntranteService::positionsOrdonnees(const QList<SyncRemoteChange>& changements) {
    std::vector<int> positions(static_cast<size_t>(changements.size()));
    std::iota(positions.begin(), positions.end(), 0);
    std::vector<int> priorites;
    priorites.reserve(positions.size());
    for (const SyncRemoteChange& changement : changements)
        priorites.push_back(priorite(changement));
    std::stable_sort(positions.begin(), positions.end(), [&](int a, int b) {
        return priorites[static_cast<size_t>(a)] < priorites[static_cast<size_t>(b)];
    });
    return positions;
}

QList<SyncRemoteChange> ApplicationEntranteService::ordonner(const QList<SyncRemoteChange>& changements) {
    QList<SyncRemoteChange> tries;
    tries.reserve(changements.size());
    for (int position : positionsOrdonnees(changements))
        tries << changements[position];
    return tries;
}

void ApplicationEntranteService::appliquerPage(const SyncAuthContext& contexte,
                                               const QList<SyncRemoteChange>& changements,
                                               bool appliquerStock) {
    SyncPullResult page;
    page.changes = changements;
    BilanApplicationEntrante bilan;
    // Without its revision a snapshot cannot be checked against the one this device holds.
    appliquerSecurite(contexte.entrepriseId, contexte.etablissementId, page, false, bilan);
    appliquer(contexte.entrepriseId, contexte.etablissementId, changements, appliquerStock);
}

BilanApplicationEntrante ApplicationEntranteService::_applyPull(qint64 entrepriseId, qint64 etablissementId,
                                                                const SyncPullResult& resultat,
                                                                bool initialSnapshot) {
    BilanApplicationEntrante bilanSecurite;
    appliquerSecurite(entrepriseId, etablissementId, resultat, initialSnapshot, bilanSecurite);
    BilanApplicationEntrante bilan =
        appliquer(entrepriseId, etablissementId, resultat.changes, !initialSnapshot);
    bilan.appliques += bilanSecurite.appliques;
    bilan.misEnQuarantaine += bilanSecurite.misEnQuarantaine;
    return bilan;
}

void ApplicationEntranteService::appliquerSecurite(qint64 entrepriseId, qint64 etablissementId,
                                                   const SyncPullResult& resultat, bool initialSnapshot,
                                                   BilanApplicationEntrante& bilan) {
    QList<SyncRemoteChange> snapshot;
    bool suppression = false;
    for (const SyncRemoteChange& changement : resultat.changes) {
        if (changement.entityType == kSecurite) {
            snapshot << changement;
            suppression = suppression || changement.operation == SyncOperation::Delete;
        }
    }
    if (snapshot.isEmpty())
        return;
    m_c.verifierPortee();
    QString refus;
    // A first pull carries the whole state and its revision; a later one the accounts changed
    // since, one security revision each.
    const bool entier = initialSnapshot && resultat.securityRevision.has_value();
    const bool suivant = !entier && !suppression && m_changementsSecurite;
    if (!suivant && (!entier || suppression)) {
        refus = messageSnapshotIncomplet();
    } else if (!suivant && !m_c.appliquerSnapshot) {
        refus = messageTypeNonPrisEnCharge();
    } else {
        QList<QVariantMap> utilisateurs;
        for (const SyncRemoteChange& changement : snapshot)
            utilisateurs << changement.data;
        try {
            const QHash<QString, QString> refuses =
                suivant ? m_changementsSecurite(utilisateurs, entrepriseId)
                        : m_c.appliquerSnapshot(utilisateurs, entrepriseId, *resultat.securityRevision);
            if (m_c.rechargerSecurite)
                m_c.rechargerSecurite();
            m_c.database.worker().executer([&] {
                m_c.database.database()->transaction([&](DatabaseExecutor& transaction) {
                    for (const SyncRemoteChange& changement : snapshot)
                        if (refuses.contains(changement.entityId))
                            m_c.conflits.upsertEntrant(transaction, changement, entrepriseId, etablissementId,
                                                       refuses.value(changement.entityId));
                });
            });
            bilan.misEnQuarantaine += static_cast<int>(refuses.size());
            bilan.appliques += static_cast<int>(snapshot.size() - refuses.size());
            return;
        } catch (const SyncRunCancelled&) {
            throw;
        } catch (const ZelvanException& erreur) {
            refus = erreur.message();
        }
    }
    // The snapshot is refused whole; the business changes of the page still land.
    m_c.database.worker().executer([&] {
        m_c.database.database()->transaction([&](DatabaseExecutor& transaction) {
            for (const SyncRemoteChange& changement : snapshot)
                m_c.conflits.upsertEntrant(transaction, changement, entrepriseId, etablissementId, refus);
        });
    });
    bilan.misEnQuarantaine += static_cast<int>(snapshot.size());
}

BilanApplicationEntrante ApplicationEntranteService::appliquer(qint64 entrepriseId, qint64 etablissementId,
                                                               const QList<SyncRemoteChange>& changements,
                                                               bool appliquerStock) {
    QList<SyncRemoteChange> tries;
    // Each sorted change's position in the page, which is the server's order.
    std::vector<qsizetype> positions;
    for (int position : positionsOrdonnees(changements)) {
        if (changements[position].entityType != kSecurite) {
            tries << changements[position];
            positions.push_back(position);
        }
    }
    // The server's figures in a change hold every change before it in the server's order,
    // this device's own aggregates among them: from there on, such an aggregate no longer
    // counts on top of the figures (`StockNonAcquitte`). They are settled in the server's
    // order, before the first change that comes after them, whatever order the changes are
    // applied in: a figure of another device's sale that the server computed before this
    // device's acknowledged sale still has that sale taken off.
    qsizetype regleesAvant = 0;
    const auto regler = [&](DatabaseExecutor& transaction, qsizetype jusqua) {
        for (; regleesAvant < jusqua; ++regleesAvant) {
            const SyncRemoteChange& precedent = changements[regleesAvant];
            if (!estAgregat(precedent.entityType))
                continue;
            const QVariant evenement = precedent.data.value(QStringLiteral("eventId"));
            if (evenement.isValid() && !evenement.isNull() && !evenement.toString().isEmpty())
                SynchronisationOutboxService::marquerRegle(transaction, evenement.toString(),
                                                           precedent.entityType, precedent.entityId,
                                                           m_c.horlogeUtc.texteUtc());
        }
    };
    BilanApplicationEntrante bilan;
    const auto n = tries.size();
    qsizetype i = 0;
    while (i < n) {
        BilanApplicationEntrante tranche;
        int trames = 0;
        qint64 seuil = 0;
        // One task of the business database's worker per slice: the till's own tasks run
        // between two slices.
        m_c.database.worker().executer([&] {
            // A slice's commit writes the log without waiting for the disk: on a busy disk that
            // wait alone outlasts the slice's budget. The page stays whole after a power cut
            // (the log keeps each commit atomic), and the file's next commit with its full
            // synchronisation (a sale's) or its checkpoint puts the slices on disk: a slice lost
            // before that is pulled again, since its versions and the cursor go with it.
            //
            // Nor does a slice's commit copy the log back into the file (the checkpoint, with
            // its own waits for the disk, that a commit takes once the log has grown past its
            // threshold): the commit only counts the log's frames, and the checkpoint is a task
            // of its own after the slice, so that the till's tasks waiting meanwhile come first.
            //
            // Each change runs under its own savepoint, whose journal (the pages as they were
            // before the change) SQLite keeps in memory only up to 64 KiB: past that it goes to
            // a temporary file that is written page by page and, once on disk, never emptied
            // until the slice commits, so that a slice of sales wrote its every touched page to
            // disk a second time. A sale touches more than that, and the slice keeps that
            // journal in memory instead, emptied at each change's release: it holds one
            // change's pages at a time.
            const auto base = m_c.database.database();
            const qint64 synchronisation =
                base->scalar(QStringLiteral("PRAGMA synchronous")).value_or(2).toLongLong();
            seuil = base->scalar(QStringLiteral("PRAGMA wal_autocheckpoint")).value_or(1000).toLongLong();
            const qint64 stockageTemporaire =
                base->scalar(QStringLiteral("PRAGMA temp_store")).value_or(0).toLongLong();
            base->execute(QStringLiteral("PRAGMA synchronous = NORMAL"));
            base->execute(QStringLiteral("PRAGMA temp_store = MEMORY"));
            trames = 0;
            base->avecPoignee([&trames](sqlite3* db) {
                sqlite3_wal_hook(
                    db,
                    [](void* compte, sqlite3*, const char*, int n) {
                        *static_cast<int*>(compte) = n;
                        return SQLITE_OK;
                    },
                    &trames);
            });
            struct Retour {
                std::shared_ptr<DatabaseConnection> base;
                qint64 niveau;
                qint64 seuil;
                qint64 stockage;
                ~Retour() {
                    try {
                        // The automatic checkpoint back in place of the counting hook, first:
                        // the hook counts into this slice's frame.
                        base->avecPoignee(
                            [this](sqlite3* db) { sqlite3_wal_autocheckpoint(db, static_cast<int>(seuil)); });
                        base->execute(QStringLiteral("PRAGMA synchronous = %1").arg(niveau));
                        base->execute(QStringLiteral("PRAGMA temp_store = %1").arg(stockage));
                    } catch (...) {
                        // The connection is closing; it opens again with its own settings.
                    }
                }
            } retour{base, std::clamp<qint64>(synchronisation, 0, 3), std::max<qint64>(seuil, 0),
                     std::clamp<qint64>(stockageTemporaire, 0, 2)};
            const auto avant = m_c.horloge();
            auto finBoucle = avant;
            base->transaction([&](DatabaseExecutor& transaction) {
                tranche = {};
                m_c.verifierPortee();
                const auto debut = m_c.horloge();
                ConflitsRetenus retenus = conflitsRetenus(transaction, entrepriseId, etablissementId);
                // A slice stops before the change that would take it past the budget: the
                // mean cost of the changes it wrote stands for the next one (a version already
                // held costs next to nothing and is left out).
                const auto resteDuBudget = [&] {
                    const auto ecoule = m_c.horloge() - debut;
                    const auto ecrits = std::max(1, tranche.appliques + tranche.misEnQuarantaine);
                    return ecoule + ecoule / ecrits + m_finTranche < m_budget;
                };
                do {
                    m_c.verifierPortee();
                    const SyncRemoteChange& changement = tries[i];
                    regler(transaction, positions[static_cast<size_t>(i)]);
                    ++i;
                    if (changement.entityId.trimmed().isEmpty() || changement.serverVersion < 1) {
                        m_c.conflits.upsertEntrant(transaction, changement, entrepriseId, etablissementId,
                                                   messageMutationInvalide());
                        ++tranche.misEnQuarantaine;
                        continue;
                    }
                    const auto tenue = transaction.scalar(
                        QStringLiteral(
                            "SELECT serverVersion FROM sync_entity_state WHERE entrepriseId = ? AND "
                            "etablissementId = ? AND entityType = ? AND entityId = ?"),
                        {entrepriseId, etablissementId, changement.entityType, changement.entityId});
                    if (tenue && tenue->toLongLong() >= changement.serverVersion) {
                        ++tranche.ignores;
                        continue;
                    }
                    if (retenuParConflit(transaction, changement, retenus)) {
                        ++tranche.ignores;
                        continue;
                    }
                    QString refus;
                    transaction.execute(QStringLiteral("SAVEPOINT changement_entrant"));
                    try {
                        _applyChange(transaction, changement, entrepriseId, etablissementId, appliquerStock);
                        _saveEntityVersionWithExecutor(transaction, changement.entityType,
                                                       changement.entityId, changement.serverVersion,
                                                       entrepriseId, etablissementId);
                        transaction.execute(QStringLiteral("RELEASE changement_entrant"));
                        ++tranche.appliques;
                        continue;
                    } catch (const SyncRunCancelled&) {
                        throw;
                    } catch (const ZelvanException& erreur) {
                        refus = erreur.message();
                    } catch (const std::exception& erreur) {
                        refus = QStringLiteral("Changement distant refusé : %1")
                                    .arg(QString::fromUtf8(erreur.what()));
                    }
                    // Only this change is undone; what the slice applied before it stays.
                    transaction.execute(QStringLiteral("ROLLBACK TO changement_entrant"));
                    transaction.execute(QStringLiteral("RELEASE changement_entrant"));
                    m_c.conflits.upsertEntrant(transaction, changement, entrepriseId, etablissementId, refus);
                    ++tranche.misEnQuarantaine;
                } while (i < n && resteDuBudget());
                // The page's last slice settles what is left of this device's own copies.
                if (i == n)
                    regler(transaction, changements.size());
                m_c.verifierPortee();
                finBoucle = m_c.horloge();
            });
            tranche.tenueMax = m_c.horloge() - avant;
            // What committing the slice cost comes off the next slice's budget, so
            // that the whole hold stays near the budget rather than the changes alone.
            m_finTranche = std::clamp(tranche.tenueMax - (finBoucle - avant),
                                      std::chrono::nanoseconds::zero(), m_budget / 2);
        });
        if (seuil > 0 && trames >= seuil) {
            const auto debut = m_c.horloge();
            m_c.database.worker().executer(
                [&] { m_c.database.database()->rawQuery(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")); });
            ++bilan.pointsDeControle;
            bilan.pointDeControleMax = std::max(bilan.pointDeControleMax, m_c.horloge() - debut);
        }
        bilan.appliques += tranche.appliques;
        bilan.ignores += tranche.ignores;
        bilan.misEnQuarantaine += tranche.misEnQuarantaine;
        bilan.tenueMax = std::max(bilan.tenueMax, tranche.tenueMax);
        ++bilan.tranches;
        if (m_apresTranche)
            m_apresTranche(bilan.tranches);
    }
    return bilan;
}

ApplicationEntranteService::ConflitsRetenus
ApplicationEntranteService::conflitsRetenus(DatabaseExecutor& transaction, qint64 entrepriseId,
                                            qint64 etablissementId) {
    ConflitsRetenus retenus;
    // In the order of their ids, so that an entity's newest conflict is the one kept.
    transaction.rawQueryEach(
        QStringLiteral("SELECT entityType, entityId, id, serverVersion FROM sync_conflicts WHERE "
                       "entrepriseId = ? AND etablissementId = ? AND status = 'open' AND "
                       "(CASE WHEN json_valid(localData) THEN json_extract(localData, '$.kind') END) "
                       "IS NOT 'inbound' ORDER BY id"),
        {entrepriseId, etablissementId}, [&retenus](const SqlRowView& ligne) {
            retenus.insert({ligne.text(0), ligne.text(1)}, ConflitRetenu{ligne.integer(2), ligne.integer(3)});
        });
    return retenus;
}

bool ApplicationEntranteService::retenuParConflit(DatabaseExecutor& transaction,
                                                  const SyncRemoteChange& changement,
                                                  ConflitsRetenus& retenus) {
    // While this device's own edit of a plain entity waits on the user's choice, the pulled
    // copy must not overwrite it: "Garder local" would send an edit the screen no longer
    // shows. A newer server copy goes into the open conflict instead, so that "Garder
    // serveur" applies it and "Garder local" expects its version.
    if (retenus.isEmpty() || estAgregat(changement.entityType))
        return false;
    const auto conflit = retenus.find({changement.entityType, changement.entityId});
    if (conflit == retenus.end())
        return false;
    if (changement.serverVersion > conflit->serverVersion) {
        nlohmann::ordered_json serveur = nlohmann::ordered_json::object();
        if (changement.operation == SyncOperation::Delete)
            serveur["tombstone"] = true;
        else
            serveur = SyncPayloadBuilder::versJson(QVariant(changement.data));
        transaction.rawUpdate(
            QStringLiteral("UPDATE sync_conflicts SET serverData = ?, serverVersion = ? WHERE id = ?"),
            {QString::fromStdString(serveur.dump()), changement.serverVersion, conflit->id});
        conflit->serverVersion = changement.serverVersion;
    }
    return true;
}

void ApplicationEntranteService::_applyChange(DatabaseExecutor& transaction,
                                              const SyncRemoteChange& changement, qint64 entrepriseId,
                                              qint64 etablissementId, bool applyAggregateStock) {
    const QString& type = changement.entityType;
    const bool agregat = estAgregat(type);
    if (type == kSecurite || (!agregat && !SyncEntityRegistry::supports(type)))
        throw SynchronisationHybrideException(messageTypeNonSupporte());
    // A plain entity's keys become column names: one outside the registry's set stops the
    // change before any statement is built, whichever projection would take it.
    if (!agregat)
        ValeursEntiteEntrante::verifierCles(changement);
    ProjectionEntrante* projection = m_c.projections ? m_c.projections(type) : nullptr;
    if (!projection)
        throw SynchronisationHybrideException(messageTypeNonPrisEnCharge());
    projection->appliquerDansTransaction(transaction, changement, entrepriseId, etablissementId,
                                         applyAggregateStock);
}

void ApplicationEntranteService::_saveEntityVersionWithExecutor(DatabaseExecutor& executor,
                                                                const QString& entityType,
                                                                const QString& entityId, qint64 serverVersion,
                                                                qint64 entrepriseId, qint64 etablissementId) {
    executor.execute(
        QStringLiteral("INSERT OR REPLACE INTO sync_entity_state (entityType, entityId, serverVersion, "
                       "entrepriseId, etablissementId, updatedAtUtc) VALUES (?, ?, ?, ?, ?, ?)"),
        {entityType, entityId, serverVersion, entrepriseId, etablissementId, m_c.horlogeUtc.texteUtc()});
}

} // namespace zelvan
