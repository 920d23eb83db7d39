#include "core/database_helper.h"

#include "core/schema_creation.h"
#include "core/schema_project_steps.h"
#include "core/schema_upgrade.h"
#include "core/windows_identity_data_migration.h"
#include "platform/application_support_folder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zelvan {

const QString DatabaseHelper::messageClesEtrangeres =
    QStringLiteral("SQLite n’a pas pu activer les contraintes de clés étrangères.");
const QString DatabaseHelper::messageMaintenance = QStringLiteral(
    "La base de données est en cours de sauvegarde ou de restauration. Réessayez dans un instant.");

QString DatabaseHelper::messageVersionTropRecente(int version) {
    return QStringLiteral("Cette base de données (version de schéma %1) vient d’une version plus récente de "
                          "l’application. Installez cette version pour l’ouvrir ; le fichier n’a pas été modifié.")
        .arg(version);
}

DatabaseHelper::DatabaseHelper(DatabaseLocation location) : m_location(std::move(location)) {}

DatabaseHelper::~DatabaseHelper() {
    if (m_connection) {
        m_connection->close();
    }
}

void DatabaseHelper::changerEmplacement(const DatabaseLocation& location) {
    std::unique_lock lock(m_mutex);
    if (m_connection) {
        m_connection->close();
        m_connection.reset();
    }
    m_location = location;
    m_enMaintenance = false;
    m_maintenanceTerminee.notify_all();
}

std::shared_ptr<DatabaseConnection> DatabaseHelper::database() {
    std::unique_lock lock(m_mutex);
    while (true) {
        if (m_connection) {
            return m_connection;
        }
        if (m_enMaintenance) {
            if (!m_maintenanceTerminee.wait_for(lock, m_delaiMaintenance, [this] { return !m_enMaintenance; })) {
                throw DatabaseException(messageMaintenance);
            }
            continue;
        }
        if (m_ouvertureEnCours.valid()) {
            if (m_threadOuverture == std::this_thread::get_id()) {
                throw DatabaseUsageError(
                    QStringLiteral("Accès à la base pendant sa propre ouverture : utiliser l’exécuteur reçu."));
            }
            auto enCours = m_ouvertureEnCours;
            lock.unlock();
            return enCours.get();
        }
        std::promise<std::shared_ptr<DatabaseConnection>> promesse;
        m_ouvertureEnCours = promesse.get_future().share();
        m_threadOuverture = std::this_thread::get_id();
        lock.unlock();
        try {
            auto connexion = initDB();
            lock.lock();
            m_connection = connexion;
            m_ouvertureEnCours = {};
            m_threadOuverture = {};
            promesse.set_value(connexion);
            return connexion;
        } catch (...) {
            lock.lock();
            m_ouvertureEnCours = {};
            m_threadOuverture = {};
            promesse.set_exception(std::current_exception());
            throw;
        }
    }
}

QString DatabaseHelper::cheminBase() { return resoudreCheminBase(); }

QString DatabaseHelper::resoudreCheminBase() {
    QString dossierFinal;
    QString dossierParDefaut;
    std::optional<QString> appData;
    {
        std::lock_guard lock(m_mutex);
        dossierFinal = m_location.applicationSupportFolder;
        dossierParDefaut = m_location.defaultFolder;
        appData = m_location.appData ? *m_location.appData : ApplicationSupportFolder::appDataEnvironment();
    }
    if (dossierFinal.isEmpty()) {
        dossierFinal = ApplicationSupportFolder::resolve();
    }
    if (dossierFinal.isEmpty()) {
        throw StateError(QStringLiteral("Le système ne fournit aucun dossier de données pour l’application."));
    }
    if (!QFileInfo(dossierFinal).isDir() && dossierFinal.size() < 261 && !QDir().mkpath(dossierFinal)) {
        throw StateError(QStringLiteral("Impossible de créer le dossier de données %1.").arg(dossierFinal));
    }

    WindowsIdentityDataMigration(appData).migrerVersIdentiteFinale(dossierFinal);

    const QString cible = QDir(dossierFinal).filePath(nomFichier());
    if (!QFileInfo::exists(cible)) {
        if (dossierParDefaut.isEmpty()) {
            dossierParDefaut = QDir::current().filePath(QStringLiteral("databases"));
        }
        const QString ancien = QDir(dossierParDefaut).filePath(nomFichier());
        if (QDir::cleanPath(QFileInfo(ancien).absoluteFilePath()) != QDir::cleanPath(QFileInfo(cible).absoluteFilePath()) &&
            QFileInfo::exists(ancien)) {
            QDir().mkpath(QFileInfo(cible).path());
            if (!QFile::copy(ancien, cible)) {
                throw StateError(QStringLiteral("Impossible de copier %1 vers %2.").arg(ancien, cible));
            }
        }
    }
    return cible;
}

void DatabaseHelper::onConfigure(DatabaseConnection& connection) {
    connection.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    const auto valeur = connection.scalar(QStringLiteral("PRAGMA foreign_keys"));
    if (!valeur || valeur->isNull() || valeur->toLongLong() != 1) {
        throw StateError(messageClesEtrangeres);
    }
    // Write-ahead log with full synchronisation: a committed sale survives a power cut,
    // and commits are faster than with the rollback journal (see bench/).
    connection.execute(QStringLiteral("PRAGMA journal_mode = WAL"));
    connection.execute(QStringLiteral("PRAGMA synchronous = FULL"));
}

std::shared_ptr<DatabaseConnection> DatabaseHelper::initDB() {
    const QString chemin = resoudreCheminBase();
    std::shared_ptr<DatabaseConnection> connexion;
    try {
        connexion = std::make_shared<DatabaseConnection>(chemin);
        onConfigure(*connexion);
        const int version = static_cast<int>(connexion->scalar(QStringLiteral("PRAGMA user_version"))->toLongLong());
        if (version > versionSchema) {
            // Stamping it 49 would make a newer program run its steps again on its own schema.
            throw DatabaseException(messageVersionTropRecente(version));
        }
        // A current file with nothing left to add opens without a transaction, so that a
        // write lock held by another process does not stop it.
        if (version == versionSchema && !SchemaProjectSteps::restentAFaire(*connexion)) {
            return connexion;
        }
        connexion->transaction(
            [&](DatabaseExecutor& txn) {
                if (version == 0) {
                    SchemaCreation::createDB(txn, versionSchema);
                } else if (version < versionSchema) {
                    SchemaUpgrade::onUpgrade(txn, version, versionSchema);
                }
                if (version != versionSchema) {
                    txn.execute(QStringLiteral("PRAGMA user_version = %1").arg(versionSchema));
                }
                // Also on a file already at version 49: what the project steps add reaches
                // existing files without a new version.
                SchemaProjectSteps::appliquer(txn);
            },
            TransactionMode::Exclusive);
        return connexion;
    } catch (const std::exception& erreur) {
        qWarning().noquote() << "[DatabaseHelper] Ouverture de" << chemin << "impossible :" << erreur.what();
        if (connexion) {
            connexion->close();
        }
        throw;
    }
}

void DatabaseHelper::checkpoint() {
    database()->rawQuery(QStringLiteral("PRAGMA wal_checkpoint(FULL)"));
}

void DatabaseHelper::fermerPourMaintenance() {
    std::shared_ptr<DatabaseConnection> connexion;
    {
        std::lock_guard lock(m_mutex);
        connexion = std::move(m_connection);
        m_connection.reset();
        if (!connexion) {
            return;
        }
        m_enMaintenance = true;
    }
    if (connexion->isOpen()) {
        connexion->close();
    }
}

void DatabaseHelper::rouvrirApresMaintenance() {
    {
        std::lock_guard lock(m_mutex);
        m_enMaintenance = false;
    }
    try {
        database();
    } catch (...) {
        m_maintenanceTerminee.notify_all();
        throw;
    }
    m_maintenanceTerminee.notify_all();
}

void DatabaseHelper::recreerSocleInitialApresReinitialisation(DatabaseExecutor& transaction) {
    SchemaCreation::recreerSocleInitial(transaction);
}

} // namespace zelvan
