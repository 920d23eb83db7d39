#pragma once

namespace zelvan {

// How many event deliveries the calling thread is inside (the window application counts
// them). A statement run on the UI thread while one is under way comes from a page that
// reacted to a click, a timer or a result without going through the database worker;
// code that runs before the event loop (start-up, a test's own set-up) is outside any.
struct EvenementsEnCours {
    static void entrer();
    static void sortir();
    static int profondeur();
};

} // namespace zelvan
