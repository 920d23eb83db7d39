#pragma once

#include <QString>

namespace zelvan {

// A kind of work of which only one may run at a time in the whole program (one sign-in,
// one print job): while one runs, BackgroundTask::lancerUnique refuses the next, and the
// page shows `message()`. The flight ends when the work has finished on the database
// worker, whether or not the page that asked for it is still open.
struct VolUnique {
    QString cle;
    QString messageFr;
    QString messageEn;

    // The refusal in the active language.
    QString message() const;

    static const VolUnique& connexion();
    static const VolUnique& impression();
};

} // namespace zelvan
