#pragma once

#include <QSize>
#include <QStackedWidget>
#include <QVariant>
#include <QWidget>
#include <memory>
#include <optional>

namespace zelvan {
class Navigator;
}

namespace zelvan::test {

// The main window as a page test needs it: a shown window whose navigator already holds a
// first route (or the page given as that route), so that a page under test can be pushed,
// close itself and hand its result back. A test fixture derives from it (after
// ::testing::Test) and calls `fermer()` first in its destructor, so that the pages are gone
// before the services they use.
class FenetreDeTest {
public:
    explicit FenetreDeTest(QSize taille = QSize(1024, 768), QWidget* premiereRoute = nullptr);
    ~FenetreDeTest();
    FenetreDeTest(const FenetreDeTest&) = delete;
    FenetreDeTest& operator=(const FenetreDeTest&) = delete;

    // Pushes `page` over the top route; what it closes with lands in `resultat`.
    template <typename P> P* ouvrir(P* page) {
        pousser(page);
        return page;
    }
    void pousser(QWidget* page);
    // The content of the top route.
    QWidget* courante() const;
    // The text the window's message bar shows ("" when none).
    QString barre() const;
    // Rejects the dialogs still open and destroys the window with its pages.
    void fermer();

    std::unique_ptr<QWidget> fenetre;
    QStackedWidget* pile = nullptr;
    Navigator* navigateur = nullptr;
    // What the last page pushed with `pousser` closed with.
    std::optional<QVariant> resultat;
};

} // namespace zelvan::test
