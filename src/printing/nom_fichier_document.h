#pragma once

#include <QString>

namespace zelvan {

// A document reference as it may stand in a file name: trimmed, and every character other
// than an ASCII letter, a digit, "_" or "-" made "_", so that no reference can name a
// folder or step out of the one the user picked.
QString referencePourNomFichier(const QString& reference);

// A name typed by a user or received from another device as it may stand in a file name:
// each run of white space one "_", every character that is not a letter or a digit (of any
// script), "_" or "-" made "_" (so "/", "\\", ":" and control characters never reach a path),
// leading "_" and dots dropped, at most 80 characters; `repli` when nothing is left.
QString nomPourNomFichier(const QString& texte, const QString& repli);

} // namespace zelvan
