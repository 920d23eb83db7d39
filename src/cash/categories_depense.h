#pragma once

#include <QString>
#include <QStringList>

namespace zelvan {

// The thirteen expense categories and the five ways an expense is paid. The codes are what
// is stored and checked (case and accents count); the labels are what the pages show.
class CategoriesDepense {
public:
    static const QStringList& codes();
    // The label in the interface's language; a stored value outside the list shows as stored.
    static QString libelle(const QString& code, bool francais);

    // Only "Espèces" moves the register.
    static inline const QString especes = QStringLiteral("Espèces");
    static const QStringList& modesPaiement();
    static QString libelleMode(const QString& mode, bool francais);
};

} // namespace zelvan
