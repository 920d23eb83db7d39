#pragma once

#include "sync_engine/sync_conflict.h"
#include "ui/page.h"

#include <QList>
#include <QPointer>
#include <optional>

namespace zelvan {

class ConflitsSynchronisation;
class PermissionGuard;
class SecurityContextService;
class ZelvanModuleScaffold;

// The open conflicts of the active enterprise and establishment, newest first, each with what
// this device holds and what the server holds side by side, as plain text. A version conflict
// is settled by "Garder local" or "Garder serveur"; a pulled change this device refused is
// applied again ("Réessayer") or dropped ("Ignorer"). Behind "parametres.modifier": without it
// the page is the access-refused page and asks nothing of the service.
class SynchronisationConflictsPage : public Page {
    Q_OBJECT
public:
    SynchronisationConflictsPage(ConflitsSynchronisation& conflits, SecurityContextService& securite,
                                 QWidget* parent = nullptr);

    void charger();
    // Keeps this device's version (or drops a refused pulled change), then loads again.
    void garderLocal(int ligne);
    // Keeps the server's version (or applies a refused pulled change again), then loads again.
    void garderServeur(int ligne);

    const std::optional<QList<SyncConflict>>& conflits() const { return m_conflits; }
    bool resolutionEnCours() const { return m_resolutionEnCours; }

    // The fields of a stored JSON object, one "name : value" a line, for reading.
    static QString texteDonnees(const QString& json);

protected:
    void retranslate() override;

private:
    void afficher();
    QWidget* carte(int ligne, const SyncConflict& conflit);
    void resoudre(int ligne, bool local);

    ConflitsSynchronisation& m_service;
    PermissionGuard* m_garde;
    ZelvanModuleScaffold* m_cadre;
    std::optional<QList<SyncConflict>> m_conflits;
    bool m_resolutionEnCours = false;
    int m_generation = 0;
};

} // namespace zelvan
