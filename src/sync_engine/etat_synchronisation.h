#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace zelvan {

// How a context exchanges its data: kept on this device only, or exchanged with the
// principal device; "online" is reserved and refused by the run.
enum class ModeSynchronisation { Local, Hybride, Online };

class ModeSynchronisationLibelle {
public:
    static QString nom(ModeSynchronisation mode);
    // The mode of exactly this name, case included; anything else, or none, is local.
    static ModeSynchronisation depuis(const std::optional<QString>& texte);
};

// Whether the principal device answered the last run of this context.
enum class EtatConnexionSynchronisation { Disponible, Indisponible, Inconnue };

// The synchronisation state of the active context as the screens show it. Times are UTC.
struct EtatSynchronisation {
    ModeSynchronisation mode = ModeSynchronisation::Local;
    EtatConnexionSynchronisation etatConnexion = EtatConnexionSynchronisation::Inconnue;
    std::optional<QDateTime> derniereSynchronisation;
    std::optional<QDateTime> dernierSucces;
    qint64 evenementsEnAttente = 0;
    // Events in error plus dead letters.
    qint64 evenementsEnErreur = 0;
    // The dead letters alone: they wait for an administrator, not for the next run.
    qint64 evenementsBloques = 0;
    bool synchronisationEnCours = false;
    QString appareilId;
    qint64 entrepriseId = 0;
    qint64 etablissementId = 0;
    qint64 conflitsOuverts = 0;
    std::optional<QDateTime> prochaineTentative;
};

} // namespace zelvan
