/*
 * Supplies the shared descriptors of the jobs limited to one run at a time, each a key with its
 * refusal text in French and English, built on first use and handed out by reference.
 */
#include "ui/vol_unique.h"

#include "core/langue_active.h"

namespace zelvan {

QString VolUnique::message() const {
    // Any code other than "en" falls back to French.
    return LangueActive::code() == QLatin1String("en") ? messageEn : messageFr;
}

const VolUnique& VolUnique::connexion() {
    static const VolUnique vol{QStringLiteral("connexion"),
                               QStringLiteral("Une connexion est déjà en cours."),
                               QStringLiteral("A sign-in attempt is already in progress.")};
    return vol;
}

const VolUnique& VolUnique::impression() {
    static const VolUnique vol{QStringLiteral("impression"),
                               QStringLiteral("Une impression est déjà en cours."),
                               QStringLiteral("A print job is already in progress.")};
    return vol;
}

} // namespace zelvan
