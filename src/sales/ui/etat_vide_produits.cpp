/*
 * Stacks a glyph, a title and a hint in the middle of the widget, with both texts written by
 * retraduire() so that they can be changed after construction.
 */
#include "sales/ui/etat_vide_produits.h"

#include "ui/forms/form_style.h"
#include "ui/page.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zelvan {

EtatVideProduits::EtatVideProduits(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("produits-vide"));
    auto* layout = new QVBoxLayout(this);
    // This stretch and the equal one at the end keep the group centred in height.
    layout->addStretch(1);
    auto* glyphe = new QLabel;
    glyphe->setPixmap(
        Glyphes::icone(Glyphes::Glyphe::Recherche, QColor::fromRgb(ModuleTheme::hint)).pixmap(56, 56));
    glyphe->setAlignment(Qt::AlignCenter);
    layout->addWidget(glyphe);
    m_titre = new QLabel;
    m_titre->setObjectName(QStringLiteral("produits-vide-titre"));
    m_titre->setTextFormat(Qt::PlainText);
    m_titre->setAlignment(Qt::AlignCenter);
    FormStyle::appliquerPolice(m_titre, 12, QFont::Bold);
    m_aide = new QLabel;
    m_aide->setObjectName(QStringLiteral("produits-vide-aide"));
    m_aide->setTextFormat(Qt::PlainText);
    m_aide->setAlignment(Qt::AlignCenter);
    m_aide->setWordWrap(true);
    FormStyle::appliquerCouleurTexte(m_aide, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    layout->addWidget(m_titre);
    layout->addWidget(m_aide);
    layout->addStretch(1);
    // The labels have no text until this call, which must follow their creation because it uses
    // both pointers.
    retraduire();
}

// Can be called again at will, since it only replaces the texts. Nothing in this class reacts to a
// language change, so its owner has to call it.
void EtatVideProduits::retraduire() {
    m_titre->setText(
        Page::selon(QStringLiteral("Aucun produit trouvé."), QStringLiteral("No product found.")));
    m_aide->setText(Page::selon(QStringLiteral("Modifiez la recherche ou scannez un autre code."),
                                QStringLiteral("Change the search or scan another code.")));
}

} // namespace zelvan
