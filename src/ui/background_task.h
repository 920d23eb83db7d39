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
    template <typename T>
    struct Issue {
        std::optional<T> valeur;
        std::exception_ptr erreur;
    };

    template <typename T>
    static void lancer(QObject* contexte, std::function<T()> travail, std::function<void(const T&)> succes,
                       std::function<void(std::exception_ptr)> echec) {
        auto* veilleur = new QFutureWatcher<Issue<T>>(contexte);
        QObject::connect(veilleur, &QFutureWatcher<Issue<T>>::finished, contexte,
                         [veilleur, succes = std::move(succes), echec = std::move(echec)] {
                             const Issue<T> issue = veilleur->result();
                             veilleur->deleteLater();
                             if (issue.erreur) {
                                 if (echec) {
                                     echec(issue.erreur);
                                 }
                             } else if (succes && issue.valeur) {
                                 succes(*issue.valeur);
                             }
                         });
        veilleur->setFuture(QtConcurrent::run([travail = std::move(travail)]() -> Issue<T> {
            Issue<T> issue;
            try {
                issue.valeur = travail();
            } catch (...) {
                issue.erreur = std::current_exception();
            }
            return issue;
        }));
    }

    // The failure's text for the user, through the one failure-to-text function.
    static QString message(std::exception_ptr erreur) {
        return MessageErreurApplicationService::pourUtilisateur(std::move(erreur));
    }
};

} // namespace zelvan
