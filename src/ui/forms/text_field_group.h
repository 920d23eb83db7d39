#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

class QBoxLayout;

namespace zelvan {

class TextField;

// The labelled text fields of a record form: built in order from their names, found by
// name, relabelled on a language change and validated together.
class TextFieldGroup {
public:
    struct Definition {
        QString nom;
        QString libelleFr;
        QString libelleEn;
    };

    // Each field is named `prefixe + nom`, starts with `valeurs[nom]` and is added to `layout`.
    void creer(const QList<Definition>& definitions, const QString& prefixe, const QVariantMap& valeurs,
               QBoxLayout* layout);
    TextField* champ(const QString& nom) const;
    void retraduire(bool anglais) const;
    // Validates every field (so each shows its message) and tells whether all passed.
    bool validerTous() const;

private:
    struct Champ {
        Definition definition;
        TextField* champ = nullptr;
    };
    QList<Champ> m_champs;
};

} // namespace zelvan
