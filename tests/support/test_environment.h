#pragma once

#include <QString>

namespace zelvan::test {

// Points every default data location at the test folders of the platform and APPDATA at a
// folder of its own, so that no test ever touches the user's real data, whatever it builds.
void isolerDonneesUtilisateur();

} // namespace zelvan::test
