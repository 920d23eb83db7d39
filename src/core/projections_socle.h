#pragma once

#include "sync/projection_entrante.h"

namespace zelvan {

class Horloge;

// The enterprise pulled from the principal device, found by its uuid.
class ProjectionEntreprises : public ProjectionEntrante {
public:
    QString typeEntite() const override { return QStringLiteral("enterprise"); }
    void appliquerDansTransaction(DatabaseExecutor& transaction, const SyncRemoteChange& changement,
                                  qint64 entrepriseId, qint64 etablissementId, bool appliquerStock) override;
};

// The establishments pulled from the principal device, found by their uuid, attached to
// their enterprise by its uuid.
class ProjectionEtablissements : public ProjectionEntrante {
public:
    QString typeEntite() const override { return QStringLiteral("establishment"); }
    void appliquerDansTransaction(DatabaseExecutor& transaction, const SyncRemoteChange& changement,
                                  qint64 entrepriseId, qint64 etablissementId, bool appliquerStock) override;
};

// The shop's shared settings (its name, contact, tax number and currency) pulled from the
// principal device, written by the settings store; every other key stays on its device.
class ProjectionParametres : public ProjectionEntrante {
public:
    explicit ProjectionParametres(const Horloge& horloge) : m_horloge(horloge) {}
    QString typeEntite() const override { return QStringLiteral("businessSetting"); }
    void appliquerDansTransaction(DatabaseExecutor& transaction, const SyncRemoteChange& changement,
                                  qint64 entrepriseId, qint64 etablissementId, bool appliquerStock) override;

private:
    const Horloge& m_horloge;
};

} // namespace zelvan
