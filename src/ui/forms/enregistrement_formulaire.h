#pragma once

#include "ui/background_task.h"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace zelvan {

class Page;
class ZelvanButton;

// The save of a form page, written once: one save at a time, the button busy while it
// runs, a failure shown as text on the page's message bar with the button given back,
// and on success the page closed (`Page::terminer`) with the value the save hands back.
//
// The save says what the page closes with: a save returning nothing closes it with true,
// one returning a QVariant closes it with that value, and one returning an empty
// std::optional<QVariant> keeps the page open (it refused and said why, or it saved a page
// that stays, as a settings page does).
class EnregistrementFormulaire {
public:
    using Issue = std::optional<QVariant>;
    using TraitementEchec = std::function<void(const std::exception& erreur)>;

    // `rafraichir` re-applies what depends on the busy state ("Enregistrement…", the fields).
    EnregistrementFormulaire(Page& page, ZelvanButton& bouton, std::function<void()> rafraichir = {});

    bool enCours() const { return m_enCours; }

    // Replaces the failure text of the message bar with the page's own handling of it.
    void setTraitementEchec(TraitementEchec traiter) { m_traitementEchec = std::move(traiter); }

    // Runs `enregistrer` now unless a save is already running or the page has closed.
    // Returns true when it succeeded and the page closed (it may be gone by then).
    template <typename F> bool executer(F&& enregistrer, const QString& prefixeEchec = {}) {
        if (!peutCommencer()) {
            return false;
        }
        setEnCours(true);
        return terminerEnregistrement(enVariant(std::forward<F>(enregistrer)), prefixeEchec);
    }

    // The same, one turn of the event loop later: the busy state is on screen while the
    // transaction runs, and a second press in between finds the page saving.
    template <typename F> void lancer(F enregistrer, const QString& prefixeEchec = {}) {
        if (!peutCommencer()) {
            return;
        }
        setEnCours(true);
        differer([this, enregistrer = enVariant(std::move(enregistrer)), prefixeEchec] {
            terminerEnregistrement(enregistrer, prefixeEchec);
        });
    }

    // A save whose `travail` runs on a worker (a service call, nothing of the page); `apres`
    // gets its value back on the UI thread, while the page still exists, and says what the
    // page closes with.
    template <typename T>
    void lancerEnTache(std::function<T()> travail, std::function<Issue(const T&)> apres,
                       const QString& prefixeEchec = {}) {
        if (!peutCommencer()) {
            return;
        }
        setEnCours(true);
        BackgroundTask::lancer<T>(
            contexte(), std::move(travail),
            [this, apres = std::move(apres), prefixeEchec](const T& valeur) {
                terminerEnregistrement([&] { return apres(valeur); }, prefixeEchec);
            },
            [this, prefixeEchec](std::exception_ptr erreur) {
                terminerEnregistrement([erreur]() -> Issue { std::rethrow_exception(erreur); }, prefixeEchec);
            });
    }

private:
    template <typename F> static std::function<Issue()> enVariant(F enregistrer) {
        using Resultat = std::invoke_result_t<F&>;
        if constexpr (std::is_void_v<Resultat>) {
            return [enregistrer = std::move(enregistrer)]() mutable -> Issue {
                enregistrer();
                return QVariant(true);
            };
        } else {
            return [enregistrer = std::move(enregistrer)]() mutable -> Issue { return enregistrer(); };
        }
    }

    bool peutCommencer() const;
    QObject* contexte() const;
    void differer(std::function<void()> etape);
    void setEnCours(bool enCours);
    // Runs the end of a save: its value closes the page, its failure is shown.
    bool terminerEnregistrement(const std::function<Issue()>& enregistrer, const QString& prefixeEchec);

    QPointer<Page> m_page;
    ZelvanButton& m_bouton;
    std::function<void()> m_rafraichir;
    TraitementEchec m_traitementEchec;
    bool m_enCours = false;
};

} // namespace zelvan
