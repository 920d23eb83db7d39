/*
 * Wraps a line edit with a leading glyph and passes its text changes on as one signal, while reads
 * and writes of the text go straight to the line edit, which holds the only copy.
 */
#include "ui/forms/search_field.h"

#include "ui/forms/form_style.h"
#include "ui/theme/glyphes.h"

#include <QAction>
#include <QLineEdit>
#include <QVBoxLayout>

namespace zelvan {

SearchField::SearchField(QWidget* parent) : QWidget(parent), m_edit(new QLineEdit(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_edit->setObjectName(QStringLiteral("recherche"));
    m_edit->setMinimumHeight(FormStyle::hauteurControle);
    m_glyphe =
        m_edit->addAction(Glyphes::icone(Glyphes::Glyphe::Recherche, FormStyle::texteSecondaire(palette())),
                          QLineEdit::LeadingPosition);
    layout->addWidget(m_edit);
    // textChanged, unlike textEdited, also fires when the text is set from code, so a setText that
    // alters the text reaches listeners just as typing does.
    connect(m_edit, &QLineEdit::textChanged, this, &SearchField::texteModifie);
}

void SearchField::setIndication(const QString& indication) {
    m_edit->setPlaceholderText(indication);
    m_edit->setAccessibleName(indication);
    // The glyph is drawn as a button; it carries the same name for screen readers.
    m_glyphe->setText(indication);
    m_glyphe->setToolTip(indication);
}

QString SearchField::text() const {
    return m_edit->text();
}

void SearchField::setText(const QString& texte) {
    m_edit->setText(texte);
}

} // namespace zelvan
