/*
 * Creates text fields from a list of definitions and keeps each definition beside its field, so
 * that later lookups, labels and checks need only that list.
 */
#include "ui/forms/text_field_group.h"

#include "ui/forms/text_field.h"

#include <QBoxLayout>

namespace zelvan {

// A name missing from `valeurs` gives an empty field. Labels are not set here: call retraduire
// afterwards to show them.
void TextFieldGroup::creer(const QList<Definition>& definitions, const QString& prefixe,
                           const QVariantMap& valeurs, QBoxLayout* layout) {
    for (const Definition& d : definitions) {
        auto* champ = new TextField;
        champ->setObjectName(prefixe + d.nom);
        champ->setText(valeurs.value(d.nom).toString());
        layout->addWidget(champ);
        m_champs.append({d, champ});
    }
}

TextField* TextFieldGroup::champ(const QString& nom) const {
    for (const Champ& c : m_champs) {
        if (c.definition.nom == nom) {
            return c.champ;
        }
    }
    return nullptr;
}

void TextFieldGroup::retraduire(bool anglais) const {
    for (const Champ& c : m_champs) {
        c.champ->setLibelle(anglais ? c.definition.libelleEn : c.definition.libelleFr);
    }
}

bool TextFieldGroup::validerTous() const {
    bool valide = true;
    for (const Champ& c : m_champs) {
        // valider() stands on the left of && so that it still runs after an earlier field has
        // failed.
        valide = c.champ->valider() && valide;
    }
    return valide;
}

} // namespace zelvan
