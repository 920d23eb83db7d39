#pragma once

namespace zelvan {

class AppSettingsService;

// The steps of start-up that run before the first window: load SQLite, open the
// database through the theme read, read the language.
class ApplicationStart {
public:
    // Opens and closes one in-memory database so that a missing or broken SQLite library
    // fails here, before anything else.
    static void initialiserSQLiteDesktop();
    // The whole sequence; failures escape to the caller.
    static void preparer(AppSettingsService& settings);
};

} // namespace zelvan
