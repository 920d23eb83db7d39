#pragma once

#include <functional>

class QObject;

namespace zelvan {

// `travail` on the database worker, then `ensuite` on the UI thread while `contexte` lives:
// the road of a print whose stream is read from the database and whose bytes leave through
// the print engine, which lives on the UI thread. Once `contexte` is destroyed, `travail`
// is skipped if it has not begun and `ensuite` never runs.
void surWorkerPuisUi(QObject* contexte, std::function<void()> travail, std::function<void()> ensuite);

} // namespace zelvan
