/*
 * Builds a shown window around a stacked widget and a navigator, pushes a first route, then lets
 * tests push pages above it and read back their result. Closing destroys the window and clears the
 * raw pointers, which `courante` and `barre` allow for, but `pousser` needs the window still open.
 */
#include "support/fenetre_de_test.h"

#include "ui/feedback/message_bar.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QDialog>
#include <QVBoxLayout>

namespace zelvan::test {

FenetreDeTest::FenetreDeTest(QSize taille, QWidget* premiereRoute) : fenetre(std::make_unique<QWidget>()) {
    auto* layout = new QVBoxLayout(fenetre.get());
    layout->setContentsMargins(0, 0, 0, 0);
    pile = new QStackedWidget;
    layout->addWidget(pile);
    navigateur = new Navigator(pile, {}, fenetre.get());
    navigateur->push(premiereRoute ? premiereRoute : new QWidget);
    fenetre->resize(taille);
    fenetre->show();
}

FenetreDeTest::~FenetreDeTest() {
    fermer();
}

// Can run twice, from a fixture and then from the destructor: the second pass finds an empty
// `fenetre`.
void FenetreDeTest::fermer() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) {
            d->reject();
        }
    }
    fenetre.reset();
    pile = nullptr;
    navigateur = nullptr;
}

void FenetreDeTest::pousser(QWidget* page) {
    // `resultat` keeps the previous page's value until this one closes.
    navigateur->push(page, [this](const QVariant& r) { resultat = r; });
    QCoreApplication::processEvents();
}

QWidget* FenetreDeTest::courante() const {
    return navigateur ? navigateur->current() : nullptr;
}

QString FenetreDeTest::barre() const {
    MessageBar* bar = fenetre ? MessageBar::of(fenetre.get(), false) : nullptr;
    return bar ? bar->message() : QString();
}

} // namespace zelvan::test
