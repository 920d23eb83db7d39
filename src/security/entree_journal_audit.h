#pragma once

#include "core/audit_writer.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

// One row of `journal_audit`.
struct EntreeJournalAudit {
    std::optional<qint64> id;
    qint64 entrepriseId = 0;
    std::optional<qint64> etablissementId;
    std::optional<qint64> utilisateurId;
    QString utilisateurNom;
    QString action;
    QString module;
    std::optional<QString> entiteType;
    std::optional<qint64> entiteId;
    QString description;
    QDateTime dateHeure;
    std::optional<QVariantMap> anciennesValeurs;
    std::optional<QVariantMap> nouvellesValeurs;

    // Fails with an argument error when `entrepriseId` or `dateHeure` is missing, and with a
    // database error when a value column holds text that is not JSON.
    static EntreeJournalAudit fromMap(const QVariantMap& ligne);
    // Value maps as compact JSON text, or null when absent.
    QVariantMap toMap() const;
};

// The filters of a reading; blank texts are ignored.
struct FiltresJournalAudit {
    std::optional<QString> action;
    std::optional<QDateTime> depuis;
    std::optional<QString> module;
    std::optional<QString> utilisateurNom;
};

// Where a page of the journal ended: the next page starts strictly after this entry in the
// order "dateHeure DESC, id DESC".
struct CurseurJournalAudit {
    QString dateHeure;
    qint64 id = 0;
};

struct PageJournalAudit {
    QList<EntreeJournalAudit> entrees;
    // Absent on the last page.
    std::optional<CurseurJournalAudit> suivant;
};

} // namespace zelvan
