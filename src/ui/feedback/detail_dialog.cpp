/*
 * Lays out a record as label and value pairs in a scrolling column above a closing button. Each
 * call to ajouterLigne builds the widgets for one pair and also stores the pair in m_valeurs,
 * which libelles and valeur read, so these answer without looking at the widgets. New lines go
 * before a stretch that the constructor puts at the end of the column.
 */
#include "ui/feedback/detail_dialog.h"

#include "ui/forms/form_style.h"
#include "ui/forms/primary_button.h"
#include "ui/theme/module_theme.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelvan {

DetailDialog::DetailDialog(const QString& titre, QWidget* parent)
    : QDialog(parent), m_titre(new QLabel(titre)), m_lignes(new QVBoxLayout), m_fermer(new PrimaryButton) {
    setObjectName(QStringLiteral("detail-dialog"));
    setWindowTitle(titre);
    setModal(true);
    setMinimumWidth(480);
    resize(560, 560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    m_titre->setTextFormat(Qt::PlainText);
    FormStyle::appliquerPolice(m_titre, 15, QFont::Bold);
    layout->addWidget(m_titre);
    auto* zone = new QScrollArea;
    // Lets the content follow the width of the scroll area, which the wrapped labels need to
    // reflow.
    zone->setWidgetResizable(true);
    zone->setFrameShape(QFrame::NoFrame);
    auto* contenu = new QWidget;
    contenu->setLayout(m_lignes);
    m_lignes->setContentsMargins(0, 0, 8, 0);
    m_lignes->setSpacing(10);
    // This stretch stays last and keeps a few lines packed at the top; ajouterLigne counts on it
    // being there.
    m_lignes->addStretch(1);
    zone->setWidget(contenu);
    layout->addWidget(zone, 1);
    auto* boutons = new QHBoxLayout;
    boutons->addStretch(1);
    m_fermer->setObjectName(QStringLiteral("detail-close"));
    boutons->addWidget(m_fermer);
    layout->addLayout(boutons);
    connect(m_fermer, &QPushButton::clicked, this, &QDialog::accept);
}

void DetailDialog::ajouterLigne(const QString& libelle, const QString& valeur, bool bloc) {
    auto* ligne = new QWidget;
    auto* v = new QVBoxLayout(ligne);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto* etiquette = new QLabel(libelle);
    etiquette->setTextFormat(Qt::PlainText);
    FormStyle::appliquerPolice(etiquette, 10, QFont::DemiBold);
    FormStyle::appliquerCouleurTexte(etiquette, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    v->addWidget(etiquette);
    if (bloc) {
        auto* texte = new QPlainTextEdit(valeur);
        texte->setReadOnly(true);
        texte->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        texte->setAccessibleName(libelle);
        texte->setMinimumHeight(90);
        // Long lines scroll sideways instead of folding, which keeps the layout of structured
        // text.
        texte->setLineWrapMode(QPlainTextEdit::NoWrap);
        etiquette->setBuddy(texte);
        v->addWidget(texte);
    } else {
        auto* texte = new QLabel(valeur);
        texte->setTextFormat(Qt::PlainText);
        texte->setWordWrap(true);
        texte->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        texte->setAccessibleName(libelle);
        texte->setAccessibleDescription(valeur);
        FormStyle::appliquerPolice(texte, 11.5);
        v->addWidget(texte);
    }
    // The last item is the stretch: with two lines in place the count is 3, and the new line goes
    // in at index 2.
    m_lignes->insertWidget(m_lignes->count() - 1, ligne);
    m_valeurs << qMakePair(libelle, valeur);
}

void DetailDialog::setLibelleFermer(const QString& libelle) {
    m_fermer->setText(libelle);
    m_fermer->setAccessibleName(libelle);
}

QStringList DetailDialog::libelles() const {
    QStringList l;
    for (const auto& [libelle, valeur] : m_valeurs) {
        l << libelle;
    }
    return l;
}

// Returns the first value stored under the label when it was added twice; an unknown label gives
// an empty string, the same as a stored empty value.
QString DetailDialog::valeur(const QString& libelle) const {
    for (const auto& [l, v] : m_valeurs) {
        if (l == libelle) {
            return v;
        }
    }
    return {};
}

} // namespace zelvan
