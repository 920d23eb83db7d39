#include "core/schema_project_steps.h"

#include "core/autorisations_systeme.h"
#include "core/schema_catalogue.h"
#include "core/schema_creation.h"

#include <QDebug>
#include <exception>

namespace zelvan {

namespace {

bool indexAFaire(DatabaseExecutor& db, const QString& nom) {
    const auto& index = SchemaCatalogue::exigerIndex(nom);
    return db.hasTable(index.table) &&
           !db.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?"), {nom});
}

// The seeding of an opening leaves replicated grants alone.
const PorteeAutorisationsSysteme porteeOuverture{.respecterReplication = true};

bool autorisationsAFaire(DatabaseExecutor& db) {
    for (const auto& table : {QStringLiteral("entreprises"), QStringLiteral("permissions"),
                              QStringLiteral("roles"), QStringLiteral("role_permissions")})
        if (!db.hasTable(table))
            return false;
    return !AutorisationsSysteme::estAJour(db, porteeOuverture);
}

} // namespace

const QList<SchemaProjectSteps::Etape>& SchemaProjectSteps::etapes() {
    static const QList<Etape> liste{
        // The newest sales and purchases of a context, and pages of them, are read by
        // date: without these the reads scan every sale or purchase of the file.
        {QStringLiteral("index des ventes par contexte et date"),
         [](DatabaseExecutor& db) {
             return indexAFaire(db, QStringLiteral("idx_ventes_groupes_contexte_date"));
         },
         [](DatabaseExecutor& db) {
             SchemaCreation::creerIndex(db, QStringLiteral("idx_ventes_groupes_contexte_date"));
         }},
        {QStringLiteral("index des achats par contexte et date"),
         [](DatabaseExecutor& db) {
             return indexAFaire(db, QStringLiteral("idx_achats_groupes_contexte_date"));
         },
         [](DatabaseExecutor& db) {
             SchemaCreation::creerIndex(db, QStringLiteral("idx_achats_groupes_contexte_date"));
         }},
        // System roles are locked, so a code or grant added to their definitions reaches
        // an existing file only by seeding it again; replicated grants are left alone.
        {QStringLiteral("autorisations système"), &autorisationsAFaire,
         [](DatabaseExecutor& db) { AutorisationsSysteme::initialiser(db, porteeOuverture); }},
    };
    return liste;
}

bool SchemaProjectSteps::restentAFaire(DatabaseExecutor& db) {
    for (const auto& etape : etapes())
        if (etape.aFaire(db))
            return true;
    return false;
}

void SchemaProjectSteps::appliquer(DatabaseExecutor& db) {
    for (const auto& etape : etapes()) {
        try {
            if (etape.aFaire(db))
                etape.appliquer(db);
        } catch (const std::exception&) {
            // The opening fails with the step's own error; the console says which step.
            qWarning().noquote() << "[SchemaProjectSteps] Étape impossible :" << etape.nom;
            throw;
        }
    }
}

} // namespace zelvan
