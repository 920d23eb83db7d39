#pragma once

#include <QString>

namespace zelvan::test {

// Points the shared DatabaseHelper at a folder of its own under the system's temporary
// folder, so that no test ever touches the user's real data.
void isolerInstancePartagee();
// A fresh data folder for the shared instance (page tests); returns the folder.
QString nouveauDossierPourInstancePartagee();

} // namespace zelvan::test
