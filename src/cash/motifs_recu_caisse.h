#pragma once

#include <QString>
#include <QStringList>

namespace zelvan {

// The motives the entry page offers for each direction of a cash receipt. The stored text is
// the French one whatever the interface's language; any other motive shows as stored.
class MotifsRecuCaisse {
public:
    // In the order the entry page offers them; the first is the default of the type.
    static const QStringList& pour(const QString& typeRecu);
    static QString libelle(const QString& motif, bool francais);
};

} // namespace zelvan
