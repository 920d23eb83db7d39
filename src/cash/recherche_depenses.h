#pragma once

#include "cash/depense.h"

#include <QList>
#include <QString>

namespace zelvan {

// The search of the expenses list, over what was loaded: no query per keystroke.
class RechercheDepenses {
public:
    // The expenses whose reference, description, beneficiary, category or mode contains the
    // trimmed text, case ignored, in the loaded order; the category and the mode are matched
    // on their stored values, not on their labels. A blank text keeps every expense.
    static QList<Depense> filtrer(const QList<Depense>& depenses, const QString& texte);
    static double total(const QList<Depense>& depenses);
};

} // namespace zelvan
