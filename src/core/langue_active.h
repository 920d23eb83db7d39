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
    // `notifier` null: back to the French notifier of its own.
    static void installer(LanguageNotifier* notifier);
};

} // namespace zelvan
