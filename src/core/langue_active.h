#pragma once

#include "core/language_notifier.h"

namespace zelvan {

// The language every screen and document speaks. The composition root installs its
// settings' notifier once at start; pages and documents read and follow it. Before any
// installation (tests of a single widget) a French notifier of its own answers.
class LangueActive {
public:
    static LanguageNotifier& notifier();
    static QString code() { return notifier().value(); }
    // The English text when English is active, the French one otherwise: the one shorthand
    // behind every inline pair of texts, of pages and services alike.
    static QString selon(const QString& francais, const QString& anglais) {
        return code() == QLatin1String("en") ? anglais : francais;
    }
    static QString selon(const char* francais, const char* anglais) {
        return code() == QLatin1String("en") ? QString::fromUtf8(anglais) : QString::fromUtf8(francais);
    }
    // `notifier` null: back to the French notifier of its own.
    static void installer(LanguageNotifier* notifier);
};

} // namespace zelvan
