#pragma once

#include "core/entreprise.h"
#include "core/etablissement.h"

#include <QVariantMap>

namespace zelvan {

// The active pair: an active establishment and its active enterprise, both read from
// their rows (so both carry their id).
struct EnterpriseContext {
    Entreprise entreprise;
    Etablissement etablissement;

    qint64 entrepriseId() const { return entreprise.id.value_or(0); }
    qint64 etablissementId() const { return etablissement.id.value_or(0); }

    // "entrepriseId" and "etablissementId": merged into inserted rows, used in every filter.
    QVariantMap valeursSql() const {
        return {{QStringLiteral("entrepriseId"), entrepriseId()},
                {QStringLiteral("etablissementId"), etablissementId()}};
    }
};

} // namespace zelvan
