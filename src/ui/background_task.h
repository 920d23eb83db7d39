#pragma once

#include "core/message_erreur_application_service.h"
#include "core/tache_base.h"
#include "ui/vol_unique.h"

#include <QObject>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace zelvan {

class DatabaseWorker;

// How a page reaches its services: `travail` runs on the business database's worker (the
// thread its statements run on, which the composition root installs in the application
// object) and the result, or the failure, comes back on the UI thread to `contexte`. Nothing
// is delivered once `contexte` is destroyed, and work that has not started when it is
// destroyed is not run: a page that has been left receives nothing, and neither does a `Page`
// once `Page::terminer` closed it, so that no page keeps a "closed" flag of its own. Tasks run
// one at a time, in the order they were launched. During a maintenance of the database the
// work is refused: `echec` receives TacheAbandonneeException and its sentence.
class BackgroundTask {
public:
    template <typename T> struct ResultatTache {
        std::optional<T> valeur;
        std::exception_ptr erreur;
    };

    template <typename T>
    static void lancer(QObject* contexte, std::function<T()> travail, std::function<void(const T&)> succes,
                       std::function<void(std::exception_ptr)> echec) {
        lancerSi<T>(contexte, {}, std::move(travail), std::move(succes), std::move(echec));
    }

    // Work without a result (a save): `succes` once it has run.
    static void lancer(QObject* contexte, std::function<void()> travail, std::function<void()> succes,
                       std::function<void(std::exception_ptr)> echec);

    // As `lancer`, while `voulu` holds: it is asked on the worker before the work starts and
    // on the UI thread before the delivery (DernierGagnant drops requests overtaken by a
    // newer one this way). It must be safe to call from both threads.
    template <typename T>
    static void lancerSi(QObject* contexte, std::function<bool()> voulu, std::function<T()> travail,
                         std::function<void(const T&)> succes, std::function<void(std::exception_ptr)> echec,
                         const VolUnique* vol = nullptr) {
        lancerAnnulable<T>(contexte, {}, std::move(voulu), std::move(travail), std::move(succes),
                           std::move(echec), vol);
    }

    // As `lancerSi`, with `annulation` the flag its sender sets once the result is no longer
    // wanted: the work is then not started, or its running statement stops at its next step,
    // and nothing is delivered (no failure either).
    template <typename T>
    static void lancerAnnulable(QObject* contexte, AnnulationTache annulation, std::function<bool()> voulu,
                                std::function<T()> travail, std::function<void(const T&)> succes,
                                std::function<void(std::exception_ptr)> echec, const VolUnique* vol = nullptr,
                                DatabaseWorker* worker = nullptr);

    // As `lancer`, on `worker` instead of the business database's (the server database's
    // worker, for the principal device's pairing page); the business one when null.
    template <typename T>
    static void lancerSur(DatabaseWorker* worker, QObject* contexte, std::function<T()> travail,
                          std::function<void(const T&)> succes,
                          std::function<void(std::exception_ptr)> echec) {
        lancerAnnulable<T>(contexte, {}, {}, std::move(travail), std::move(succes), std::move(echec), nullptr,
                           worker);
    }

    // One work of `vol`'s kind at a time across the program: false, and nothing launched,
    // while one runs (the caller shows `vol.message()`).
    template <typename T>
    static bool lancerUnique(const VolUnique& vol, QObject* contexte, std::function<T()> travail,
                             std::function<void(const T&)> succes,
                             std::function<void(std::exception_ptr)> echec) {
        if (enCours(vol)) {
            return false;
        }
        lancerSi<T>(contexte, {}, std::move(travail), std::move(succes), std::move(echec), &vol);
        return true;
    }
    static bool enCours(const VolUnique& vol);
    // How many launched tasks have not been handed back to the UI thread yet (a test waits
    // for none before it looks at a page), the pages' steps still to come included.
    static int tachesEnVol();
    // A page that lays out what came back over several turns of the event loop, so that no
    // turn holds the window longer than a frame: `etape` runs on the UI thread at a later turn,
    // and again at each later one while it answers true, unless `contexte` is gone. Until it
    // answers false the steps count in `tachesEnVol`: whoever waits for the tasks sees the
    // page laid out.
    static void poursuivre(QObject* contexte, std::function<bool()> etape);

    // The failure's text for the user, through the one failure-to-text function.
    static QString message(std::exception_ptr erreur) {
        return MessageErreurApplicationService::pourUtilisateur(std::move(erreur));
    }

private:
    // `surWorker(nullptr)` on the worker when still wanted, or `surWorker(why)` when the
    // worker refused it (a maintenance, a deadline); then `surUi` on the UI thread when the
    // context is alive and the work still wanted; the flight of `vol` ends in between.
    static void poster(QObject* contexte, AnnulationTache annulation, std::function<bool()> voulu,
                       const VolUnique* vol, std::function<void(std::exception_ptr)> surWorker,
                       std::function<void()> surUi, DatabaseWorker* worker = nullptr);
    // True for the stop of a work whose sender cancelled it: nothing is shown for it.
    static bool estAnnulation(const std::exception_ptr& erreur);
};

template <typename T>
void BackgroundTask::lancerAnnulable(QObject* contexte, AnnulationTache annulation,
                                     std::function<bool()> voulu, std::function<T()> travail,
                                     std::function<void(const T&)> succes,
                                     std::function<void(std::exception_ptr)> echec, const VolUnique* vol,
                                     DatabaseWorker* worker) {
    // Written on the worker, read on the UI thread after the queued delivery.
    auto resultat = std::make_shared<ResultatTache<T>>();
    poster(
        contexte, std::move(annulation), std::move(voulu), vol,
        [resultat, travail = std::move(travail)](std::exception_ptr refus) {
            if (refus) {
                resultat->erreur = std::move(refus);
                return;
            }
            try {
                resultat->valeur.emplace(travail());
            } catch (...) {
                resultat->erreur = std::current_exception();
            }
        },
        [resultat, succes = std::move(succes), echec = std::move(echec)] {
            if (resultat->erreur && estAnnulation(resultat->erreur)) {
                return;
            }
            if (resultat->erreur) {
                if (echec) {
                    echec(resultat->erreur);
                }
            } else if (succes && resultat->valeur) {
                succes(*resultat->valeur);
            }
        },
        worker);
}

} // namespace zelvan
