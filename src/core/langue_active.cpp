/*
 * Answers with the notifier behind an atomic pointer, or with a static one while it is null; the
 * pointer owns nothing, so an installed notifier must outlive its use.
 */
#include "core/langue_active.h"

#include <atomic>

namespace zelvan {

namespace {
LanguageNotifier& notifierParDefaut() {
    static LanguageNotifier francais;
    return francais;
}
std::atomic<LanguageNotifier*> installe{nullptr};
} // namespace

LanguageNotifier& LangueActive::notifier() {
    LanguageNotifier* courant = installe.load();
    return courant ? *courant : notifierParDefaut();
}

void LangueActive::installer(LanguageNotifier* notifier) {
    installe.store(notifier);
}

} // namespace zelvan
