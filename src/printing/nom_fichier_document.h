#pragma once

#include <QString>

namespace zelvan {

// A document reference as it may stand in a file name: trimmed, and every character other
// than an ASCII letter, a digit, "_" or "-" made "_", so that no reference can name a
// folder or step out of the one the user picked.
QString referencePourNomFichier(const QString& reference);

} // namespace zelvan
