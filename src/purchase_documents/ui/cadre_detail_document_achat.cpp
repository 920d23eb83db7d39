/*
 * Builds the title bar, menu, scrolling column and state area of a purchase document's detail
 * page, and runs its draft deletion. construire() comes first: it creates the widgets and returns
 * a struct of plain pointers to them, which traduire(), montrerActions() and viderContenu() then
 * use without a null check. The page supplies its behaviour as callbacks in the options, while the
 * share entries and their actions are tied together by string values.
 */
#include "purchase_documents/ui/cadre_detail_document_achat.h"

#include "purchase_documents/ui/affichage_documents_achat.h"
#include "ui/forms/action_menu_button.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/squelette_detail.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/page.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/styled_label.h"
#include "ui/theme/styles_pages.h"

#include <QFrame>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

// The values "partager" and "thermique" are matched again in actionPartage(), so both methods must
// change together.
void CadreDetailDocumentAchat::entreesPartage(QList<QPair<QString, QString>>& entrees,
                                              const ActionsDetailDocumentAchat& actions) {
    if (actions.partager)
        entrees << qMakePair(Page::selon("Partager PDF", "Share PDF"), QStringLiteral("partager"));
    if (actions.thermique)
        entrees << qMakePair(Page::selon("Imprimer en thermique", "Print on thermal printer"),
                             QStringLiteral("thermique"));
}

// The result points into actions and is valid only as long as that object. It is non-null for a
// known value even when the action itself is empty; entreesPartage() is what leaves such an entry
// out of the menu.
const ActionsDetailDocumentAchat::Action*
CadreDetailDocumentAchat::actionPartage(const QString& valeur, const ActionsDetailDocumentAchat& actions) {
    if (valeur == QLatin1String("partager"))
        return &actions.partager;
    if (valeur == QLatin1String("thermique"))
        return &actions.thermique;
    return nullptr;
}

bool CadreDetailDocumentAchat::prixAffiches(PermissionAuthorizer& autorisations) {
    return AffichageDocumentsAchat::prixVisibles(autorisations);
}

// The label is copied because it is used again for the button; the callbacks are moved out of
// options, so none of them can be used twice here. Copies of the returned struct share the same
// widgets.
CadreDetailDocumentAchat CadreDetailDocumentAchat::construire(Page* page, Options options) {
    using G = Glyphes::Glyphe;
    CadreDetailDocumentAchat c;
    c.libellePdf = options.libellePdf;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    c.cadre = new ZelvanModuleScaffold;
    c.pdf =
        c.cadre->addAction(options.prefixe + QStringLiteral("-pdf"), Glyphes::icone(G::Document, Qt::white),
                           options.libellePdf, std::move(options.pdf));
    c.menu = new ActionMenuButton(QStringLiteral("Menu"));
    c.menu->setObjectName(options.prefixe + QStringLiteral("-menu"));
    c.menu->setIcon(Glyphes::icone(G::MenuPoints, Qt::white));
    // A callback rather than a fixed list, so each call asks the page for the entries that fit its
    // current state.
    c.menu->setEntrees([entrees = std::move(options.entrees)] {
        QList<ActionMenuButton::Entree> liste;
        for (const auto& [texte, valeur] : entrees())
            liste << ActionMenuButton::Entree{texte, valeur};
        return liste;
    });
    // With page as the context object, Qt drops the connection when the page is destroyed, so the
    // callback cannot run after it.
    QObject::connect(c.menu, &ActionMenuButton::entreeChoisie, page, std::move(options.choisir));
    c.cadre->addActionWidget(c.menu);

    auto* colonne = new CenteredScrollColumn(820);
    colonne->setCentrageVertical(false);
    colonne->setMarges(20, 20);
    c.colonne = colonne->colonne();
    c.colonne->setSpacing(12);
    c.contenuWidget = new QWidget;
    c.contenuWidget->setObjectName(options.prefixe + QStringLiteral("-detail"));
    c.contenu = new QVBoxLayout(c.contenuWidget);
    c.contenu->setContentsMargins(0, 0, 0, 0);
    c.contenu->setSpacing(10);
    // The skeleton receives the content widget, so only the skeleton is added to the column below.
    c.squelette = new SqueletteDetail(options.prefixe, c.contenuWidget);
    QObject::connect(c.squelette, &SqueletteDetail::reessayer, page, std::move(options.recharger));
    c.colonne->addWidget(c.squelette);
    c.cadre->setBody(colonne);
    layout->addWidget(c.cadre);
    return c;
}

void CadreDetailDocumentAchat::traduire() const {
    pdf->setToolTip(libellePdf);
    pdf->setAccessibleName(libellePdf);
    menu->setInfobulle(Page::selon("Plus d’actions", "More actions"));
}

// Visibility and busy state are independent: a busy page keeps its buttons in view but disabled.
void CadreDetailDocumentAchat::montrerActions(bool pdfVisible, bool menuVisible, bool occupe) const {
    pdf->setVisible(pdfVisible);
    pdf->setEnabled(!occupe);
    menu->setVisible(menuVisible);
    menu->setEnabled(!occupe);
}

void CadreDetailDocumentAchat::viderContenu() const {
    // takeAt(0) removes the first item and hands over its ownership, until it returns null on an
    // empty layout. An item without a widget, such as a spacer, gives a null pointer, which delete
    // accepts. Widgets go at once, so pointers kept to them must not be used afterwards.
    while (QLayoutItem* item = contenu->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

StyledLabel* CadreDetailDocumentAchat::titreFournisseur(const QString& fournisseur, const QString& nom) {
    auto* titre = new StyledLabel(fournisseur);
    titre->setObjectName(nom);
    titre->setTaille(16, QFont::DemiBold);
    titre->setWordWrap(true);
    return titre;
}

QWidget* CadreDetailDocumentAchat::filet() {
    auto* ligne = new QFrame;
    ligne->setFrameShape(QFrame::HLine);
    ligne->setFixedHeight(1);
    ligne->setStyleSheet(StylesPages::filet());
    return ligne;
}

void CadreDetailDocumentAchat::supprimerBrouillon(Page* page, bool& occupe, std::function<void()> afficher,
                                                  std::function<void()> suppression) {
    // executerOccupe() needs a result to pass on, so the deletion returns a dummy true that the
    // last callback ignores. If suppression throws, the page stays open, is freed again and shows
    // the message.
    executerOccupe<bool>(
        page, occupe, std::move(afficher),
        [suppression = std::move(suppression)] {
            suppression();
            return true;
        },
        [page](const bool&) { page->terminer(true); });
}

} // namespace zelvan
