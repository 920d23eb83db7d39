#pragma once

#include "core/zelvan_exception.h"

#include <QVariant>

namespace zelvan {

// An argument error that names the refused argument and carries its value.
class ArgumentInvalideError : public ArgumentError {
public:
    ArgumentInvalideError(const QString& message, const QString& nom, const QVariant& valeur)
        : ArgumentError(message), m_nom(nom), m_valeur(valeur) {}

    QString nom() const { return m_nom; }
    QVariant valeur() const { return m_valeur; }

private:
    QString m_nom;
    QVariant m_valeur;
};

} // namespace zelvan
