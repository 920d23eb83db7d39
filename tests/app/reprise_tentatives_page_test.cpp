// After sign-in, the home page tells in its message bar what became of the sale a run that
// died in the middle of its commit was recording.
#include "app/ouvertures_pages.h"
#include "core/app_settings_service.h"
#include "core/journal_tentatives.h"
#include "core/services_core.h"
#include "support/fenetre_de_test.h"
#include "support/journal_tentatives_de_test.h"
#include "support/pages_de_test.h"
#include "support/services_de_test.h"
#include "ui/feedback/message_bar.h"

#include <gtest/gtest.h>

using namespace zelvan;

namespace {

class ReprisePageTest : public ::testing::Test, public test::FenetreDeTest {
protected:
    // A minute on screen keeps the sentence in the bar while the test polls for it.
    ReprisePageTest() : racine(services.racine()) { MessageBar::setDisplayDurationMs(60000); }
    ~ReprisePageTest() override {
        // Has to come first: C++ destroys the members before the bases, so a window left to the
        // FenetreDeTest base would outlive `services`.
        fermer();
        racine.securite().session().setValue(std::nullopt);
        // The last case ends in English, so French is put back along with the empty session.
        racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
    }
    QString fichierJournal() { return JournalTentatives::pourBase(racine.database().cheminBase()).fichier(); }

    test::ServicesDeTest services;
    // Declared after `services`, from which it is initialised; members are built in the order of
    // their declaration.
    ApplicationServices& racine;
};

} // namespace

TEST_F(ReprisePageTest, TheHomePageSaysWhatBecameOfTheSaleInFlightAtTheLastStop) {
    // Only the sale ending in 42 has a row. The second case names the one ending in 43, finds none
    // and must get the "not recorded" sentence.
    racine.database().database()->execute(QStringLiteral(
        "INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, nombreArticles, "
        "nombreArticlesX2, modePaiement, reference, entrepriseId, etablissementId) VALUES "
        "('2026-03-05T10:00:00.000', 12000, 6000, 6000, 3, 6, 'CREDIT', 'VTE-1765870000000042', 1, 1)"));
    struct Cas {
        const char* langue;
        QByteArray entree;
        QString phrase;
    };
    const QList<Cas> cas{
        {"fr", R"({"operation":"vente","cle":"VTE-1765870000000042","total":12000,"articles":3})",
         QStringLiteral(
             "La vente VTE-1765870000000042 (3 articles, 12 000 FCFA) a bien été enregistrée avant "
             "l’arrêt.")},
        {"en", R"({"operation":"vente","cle":"VTE-1765870000000043","total":800,"articles":1})",
         QStringLiteral("The sale in progress before the shutdown was not recorded.")},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.langue);
        // Language and journal entry are both in place before the home page is created, as a start
        // after a crash would find them.
        racine.core().reglages().languageNotifier().setValue(QString::fromLatin1(c.langue));
        test::laisserEntreeTentative(fichierJournal(), 0, c.entree);
        test::publierDroits({"ventes.voir", "clients.voir", "finances.benefices"});
        QWidget* accueil = creerAccueil(racine.pages());
        pousser(accueil);
        EXPECT_TRUE(test::attendre([&] { return barre() == c.phrase; })) << barre().toStdString();
        test::finirTaches();
        // Once told, the entry must be gone, or the same sale would be announced at the next
        // sign-in.
        EXPECT_TRUE(JournalTentatives::pourBase(racine.database().cheminBase()).entrees().isEmpty());
        test::capturer(fenetre.get(),
                       QStringLiteral("reprise-accueil-%1").arg(QString::fromLatin1(c.langue)));
        // Each case opens its own home page, so this one is closed first.
        navigateur->pop();
        test::finirTaches();
    }
}
