#pragma once

#include "core/message_erreur_application_service.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <functional>
#include <optional>

namespace zelvan {

// Runs slow work (a password derivation, a large read) on a worker thread and hands the
// result, or the failure, back on the UI thread to `contexte`. Nothing is delivered once
// `contexte` is destroyed: a page that has been left receives nothing.
class BackgroundTask {
public:
    template <typename T> struct ResultatTache {
        std::optional<T> valeur;
        std::exception_ptr erreur;
    };

    template <typename T>
    static void lancer(QObject* contexte, std::function<T()> travail, std::function<void(const T&)> succes,
                       std::function<void(std::exception_ptr)> echec) {
        auto* veilleur = new QFutureWatcher<ResultatTache<T>>(contexte);
        QObject::connect(veilleur, &QFutureWatcher<ResultatTache<T>>::finished, contexte,
                         [veilleur, succes = std::move(succes), echec = std::move(echec)] {
                             const ResultatTache<T> resultat = veilleur->result();
                             veilleur->deleteLater();
                             if (resultat.erreur) {
                                 if (echec) {
                                     echec(resultat.erreur);
                                 }
                             } else if (succes && resultat.valeur) {
                                 succes(*resultat.valeur);
                             }
                         });
        veilleur->setFuture(QtConcurrent::run([travail = std::move(travail)]() -> ResultatTache<T> {
            ResultatTache<T> resultat;
            try {
                resultat.valeur = travail();
            } catch (...) {
                resultat.erreur = std::current_exception();
            }
            return resultat;
        }));
    }

    // The failure's text for the user, through the one failure-to-text function.
    static QString message(std::exception_ptr erreur) {
        return MessageErreurApplicationService::pourUtilisateur(std::move(erreur));
    }
};

} // namespace zelvan
