#include "app/ouvertures_pages.h"
#include "assistant/ui/zelvan_ia_page.h"
#include "catalogue/produit.h"
#include "core/database_connection.h"
#include "core/enterprise_context_service.h"
#include "core/language_notifier.h"
#include "core/langue_active.h"
#include "jeu_assistant.h"
#include "purchase_documents/ui/ajouter_commande_fournisseur_page.h"
#include "support/horloge_fixe.h"
#include "support/pages_de_test.h"

#include <QLabel>
#include <QLineEdit>
#include <QThread>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace zelvan::test {
namespace {

const QStringList administrateur{QStringLiteral("ventes.voir"),
                                 QStringLiteral("produits.voir"),
                                 QStringLiteral("clients.voir"),
                                 QStringLiteral("fournisseurs.voir"),
                                 QStringLiteral("achats.voir"),
                                 QStringLiteral("dettes_fournisseurs.voir"),
                                 QStringLiteral("inventaires.voir"),
                                 QStringLiteral("recus_caisse.voir_montants"),
                                 QStringLiteral("finances.benefices"),
                                 QStringLiteral("finances.statistiques"),
                                 QStringLiteral("finances.valeur_stock"),
                                 QStringLiteral("ia.financiere"),
                                 QStringLiteral("commandes_fournisseurs.creer"),
                                 QStringLiteral("commandes_fournisseurs.voir"),
                                 QStringLiteral("parametres.modifier"),
                                 QStringLiteral("produits.creer")};

// The fixed clock, which can also hold the database worker: once armed, a reading made off the
// window's thread waits until it is released, so that a test acts on the page while the worker
// is in the middle of a question or an analysis. It counts those readings.
class HorlogeRetenue : public HorlogeFixe {
public:
    using HorlogeFixe::HorlogeFixe;

    qint64 maintenantMicros() const override {
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
            std::unique_lock verrou(m_mutex);
            ++m_lectures;
            if (m_armee && m_aLaisserPasser-- == 0) {
                m_armee = false;
                m_tenue = true;
                m_condition.notify_all();
                m_condition.wait(verrou, [this] { return !m_tenue; });
            }
        }
        return HorlogeFixe::maintenantMicros();
    }
    // Holds the next reading but `laisserPasser`.
    void armer(int laisserPasser = 0) {
        const std::lock_guard verrou(m_mutex);
        m_armee = true;
        m_aLaisserPasser = laisserPasser;
    }
    // True once the worker waits on the clock.
    bool attendreTenue() {
        std::unique_lock verrou(m_mutex);
        return m_condition.wait_for(verrou, std::chrono::seconds(10), [this] { return m_tenue; });
    }
    void relacher() {
        const std::lock_guard verrou(m_mutex);
        m_armee = false;
        m_tenue = false;
        m_condition.notify_all();
    }
    // Releases the reading held and holds the next one but `laisserPasser`.
    void relacherPuisRetenir(int laisserPasser) {
        const std::lock_guard verrou(m_mutex);
        m_tenue = false;
        m_armee = true;
        m_aLaisserPasser = laisserPasser;
        m_condition.notify_all();
    }
    int lectures() const {
        const std::lock_guard verrou(m_mutex);
        return m_lectures;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_condition;
    mutable bool m_armee = false;
    mutable bool m_tenue = false;
    mutable int m_aLaisserPasser = 0;
    mutable int m_lectures = 0;
};

class ZelvanIaPageTest : public ::testing::Test, public FenetreDeTest {
protected:
    ZelvanIaPageTest() {
        const auto [e, etab] = services->core().contexte().exigerIdsAvecExecutor(services.db());
        entrepriseId = e;
        etablissementId = etab;
        jeu = JeuAssistant::semer(services.db(), entrepriseId, etablissementId);
        connecter(administrateur);
    }
    ~ZelvanIaPageTest() override {
        // A failed check never leaves the worker waiting on the clock.
        horloge->relacher();
        fermer();
    }

    void connecter(const QStringList& droits) {
        services->securite().session().setValue(sessionDeTest(entrepriseId, {etablissementId}, droits));
        QCoreApplication::processEvents();
    }
    ZelvanIaPage* ouvrirPage() {
        auto* page = ouvrir(new ZelvanIaPage(services.pages(), ouverturesAssistant(services.pages())));
        finirTaches();
        return page;
    }
    static QAbstractButton* bouton(ZelvanIaPage* page, const QString& nom, const QString& texte = {}) {
        for (auto* b : page->findChildren<QAbstractButton*>(nom)) {
            if (texte.isEmpty() || b->text() == texte)
                return b;
        }
        return nullptr;
    }
    // The screen as the user sees it once the conversation has scrolled to its end.
    void capturerEnBas(const QString& nom) {
        laisserTourner(100);
        capturer(fenetre.get(), nom);
    }
    void demander(ZelvanIaPage* page, const QString& question) {
        page->champ()->setText(question);
        QTest::keyClick(page->champ(), Qt::Key_Return);
        finirTaches();
    }

    std::shared_ptr<HorlogeRetenue> horloge = std::make_shared<HorlogeRetenue>(JeuAssistant::maintenant());
    static ServicesDeTest::Options avecHorloge(std::shared_ptr<Horloge> h) {
        ServicesDeTest::Options o;
        o.horloge = std::move(h);
        return o;
    }
    ServicesDeTest services{avecHorloge(horloge)};
    qint64 entrepriseId = 0, etablissementId = 0;
    JeuAssistant jeu;
};

TEST_F(ZelvanIaPageTest, UneProcedureSAfficheAvecSonBoutonQuiOuvreLesProduits) {
    ZelvanIaPage* page = ouvrirPage();
    ASSERT_EQ(page->messages().size(), 1);
    EXPECT_TRUE(page->messages().first().texte.startsWith(QString::fromUtf8("Bonjour 👋")));
    EXPECT_FALSE(page->chargementAlertes());
    // The chips of an administrator, sent as their French text.
    QStringList puces;
    for (auto* b : page->findChildren<QAbstractButton*>(QStringLiteral("zelvan-ia-chip")))
        puces << b->text();
    EXPECT_EQ(puces.size(), 5);
    verifierNomsAccessibles(page);
    capturer(fenetre.get(), QStringLiteral("assistant-vide"));

    demander(page, QString::fromUtf8("Comment créer un produit ?"));
    ASSERT_EQ(page->messages().size(), 3);
    EXPECT_TRUE(page->messages().at(1).estUtilisateur);
    EXPECT_TRUE(page->messages().at(2).texte.contains(QStringLiteral("1. ")));
    EXPECT_TRUE(page->champ()->text().isEmpty());
    QAbstractButton* voir =
        bouton(page, QStringLiteral("zelvan-ia-navigation"), QStringLiteral("Voir les produits"));
    ASSERT_NE(voir, nullptr);
    capturerEnBas(QStringLiteral("assistant-procedure"));
    QTest::mouseClick(voir, Qt::LeftButton);
    finirTaches();
    EXPECT_NE(courante(), page);
    EXPECT_STREQ(courante()->metaObject()->className(), "zelvan::ProduitsPage");
}

// The page shows before its column is laid out; a question sent in that same turn gets its
// bubble, its waiting bubble and one answer, each shown once.
TEST_F(ZelvanIaPageTest, LaColonneSuitLaPageEtUneQuestionAussitotEnvoyeeAUneReponse) {
    auto* page = new ZelvanIaPage(services.pages(), ouverturesAssistant(services.pages()));
    EXPECT_TRUE(page->findChildren<QAbstractButton*>(QStringLiteral("zelvan-ia-chip")).isEmpty());
    ASSERT_TRUE(page->envoyer(QString::fromUtf8("Comment créer un produit ?")));
    EXPECT_TRUE(page->enAnalyse());
    ouvrir(page);
    finirTaches();
    const auto bulles = [page](const char* nom) {
        return page->findChildren<QWidget*>(QLatin1String(nom)).size();
    };
    EXPECT_FALSE(page->enAnalyse());
    EXPECT_EQ(page->findChildren<QAbstractButton*>(QStringLiteral("zelvan-ia-chip")).size(), 5);
    EXPECT_EQ(bulles("zelvan-ia-user-bubble"), 1);
    // The greeting and the answer.
    EXPECT_EQ(bulles("zelvan-ia-assistant-bubble"), 2);
    EXPECT_EQ(bulles("zelvan-ia-loading-bubble"), 0);
    EXPECT_NE(bouton(page, QStringLiteral("zelvan-ia-navigation"), QStringLiteral("Voir les produits")),
              nullptr);
}

TEST_F(ZelvanIaPageTest, UnBoutonSansLeDroitDeSaCibleMontreLeRefus) {
    ZelvanIaPage* page = ouvrirPage();
    demander(page, QString::fromUtf8("Comment créer un produit ?"));
    connecter({QStringLiteral("ventes.voir")});
    // The session change restarts the conversation: open the target as the old button would.
    page->ouvrirCible(QStringLiteral("produits"));
    EXPECT_EQ(courante(), page);
    EXPECT_EQ(barre(), QString::fromUtf8("Vous n’avez pas l’autorisation de consulter cette information."));
    EXPECT_EQ(page->messages().size(), 1);
}

// The session changes while the worker is in the middle of the previous user's analysis, then
// of their question: neither those alerts nor that answer reach the new user, whose
// conversation starts with the greeting alone, and the page is free to ask once the question
// has ended.
TEST_F(ZelvanIaPageTest, UnChangementDeSessionPendantUneAnalyseOuUneQuestionNeLaisseRienDeLAncienne) {
    // How often an opening's analysis reads the clock on the worker.
    const int avant = horloge->lectures();
    delete ouvrirPage();
    const int lecturesAnalyse = horloge->lectures() - avant;
    ASSERT_GT(lecturesAnalyse, 0);

    // The administrator's analysis is held at its first reading while the session changes;
    // then the new user's, queued behind it, is held at its first.
    horloge->armer();
    auto* page = ouvrir(new ZelvanIaPage(services.pages(), ouverturesAssistant(services.pages())));
    ASSERT_TRUE(horloge->attendreTenue());
    connecter({QStringLiteral("ventes.voir")});
    horloge->relacherPuisRetenir(lecturesAnalyse - 1);
    ASSERT_TRUE(horloge->attendreTenue());
    // The administrator's alerts have come back meanwhile: they are not shown.
    laisserTourner(100);
    EXPECT_TRUE(page->chargementAlertes());
    EXPECT_TRUE(page->insights().isEmpty());
    horloge->relacher();
    finirTaches();
    EXPECT_FALSE(page->chargementAlertes());
    // No product figure without "produits.voir".
    for (const AssistantZelvanInsight& i : page->insights())
        EXPECT_NE(i.type, AssistantZelvanInsightType::stock) << i.id.toStdString();

    connecter(administrateur);
    finirTaches();
    horloge->armer();
    ASSERT_TRUE(page->envoyer(QString::fromUtf8("Ventes aujourd’hui")));
    ASSERT_TRUE(horloge->attendreTenue());
    connecter({QStringLiteral("ventes.voir")});
    EXPECT_FALSE(page->enAnalyse());
    ASSERT_EQ(page->messages().size(), 1);
    horloge->relacher();
    finirTaches();
    ASSERT_EQ(page->messages().size(), 1);
    EXPECT_TRUE(page->messages().first().texte.startsWith(QString::fromUtf8("Bonjour 👋")));
    EXPECT_TRUE(page->findChildren<QWidget*>(QStringLiteral("zelvan-ia-user-bubble")).isEmpty());
    demander(page, QStringLiteral("Quelle est ma marge ?"));
    ASSERT_EQ(page->messages().size(), 3);
    EXPECT_EQ(page->messages().last().texte,
              QString::fromUtf8("Vous n’avez pas l’autorisation de consulter cette information."));
}

// A page closed while the worker runs its analysis, then one closed during a question: the
// worker ends each on objects that are still alive (the sanitizer build stops at any use of
// freed memory), and a new page still answers.
TEST_F(ZelvanIaPageTest, UnePageFermeePendantSonAnalyseLaisseLeWorkerFinir) {
    horloge->armer();
    auto* analyse = new ZelvanIaPage(services.pages(), ouverturesAssistant(services.pages()));
    ASSERT_TRUE(horloge->attendreTenue());
    delete analyse;
    horloge->relacher();
    finirTaches();

    auto* question = new ZelvanIaPage(services.pages(), ouverturesAssistant(services.pages()));
    finirTaches();
    horloge->armer();
    ASSERT_TRUE(question->envoyer(QString::fromUtf8("Ventes aujourd’hui")));
    ASSERT_TRUE(horloge->attendreTenue());
    delete question;
    horloge->relacher();
    finirTaches();

    ZelvanIaPage* page = ouvrirPage();
    EXPECT_FALSE(page->insights().isEmpty());
    demander(page, QStringLiteral("Combien ai-je de clients ?"));
    ASSERT_EQ(page->messages().size(), 3);
    EXPECT_EQ(page->messages().at(2).texte, QStringLiteral("Vous avez 4 client(s) actif(s)."));
}

TEST_F(ZelvanIaPageTest, PreparerLaCommandeOuvreLeBonAvecLesLignesProposees) {
    ZelvanIaPage* page = ouvrirPage();
    demander(page, QStringLiteral("Que dois-je commander ?"));
    ASSERT_TRUE(page->messages().last().preparation);
    QAbstractButton* preparer =
        bouton(page, QStringLiteral("zelvan-ia-navigation"), QString::fromUtf8("Préparer la commande"));
    ASSERT_NE(preparer, nullptr);
    capturerEnBas(QStringLiteral("assistant-reapprovisionnement"));
    QTest::mouseClick(preparer, Qt::LeftButton);
    finirTaches();
    auto* commande = qobject_cast<AjouterCommandeFournisseurPage*>(courante());
    ASSERT_NE(commande, nullptr) << courante()->metaObject()->className();
    const auto lignes = commande->lignes();
    ASSERT_EQ(lignes.size(), 2);
    ASSERT_TRUE(lignes.at(0).produit);
    EXPECT_EQ(lignes.at(0).produit->id, std::optional<qint64>(jeu.riz));
    EXPECT_DOUBLE_EQ(lignes.at(0).quantite, 11);
    ASSERT_TRUE(lignes.at(1).produit);
    EXPECT_EQ(lignes.at(1).produit->id, std::optional<qint64>(jeu.huile));
    EXPECT_DOUBLE_EQ(lignes.at(1).quantite, 3);
    // Two suppliers between the lines: none preselected.
    EXPECT_FALSE(commande->fournisseurChoisi());
}

TEST_F(ZelvanIaPageTest, UneSecondeQuestionPendantLAnalyseNEnvoieRien) {
    ZelvanIaPage* page = ouvrirPage();
    page->champ()->setText(QStringLiteral("Combien ai-je de clients ?"));
    QTest::keyClick(page->champ(), Qt::Key_Return);
    EXPECT_TRUE(page->enAnalyse());
    EXPECT_FALSE(page->champ()->isEnabled());
    EXPECT_FALSE(page->envoyer(QStringLiteral("Qui me doit le plus ?")));
    EXPECT_FALSE(page->envoyer(QStringLiteral("   ")));
    finirTaches();
    ASSERT_EQ(page->messages().size(), 3);
    EXPECT_EQ(page->messages().at(2).texte, QStringLiteral("Vous avez 4 client(s) actif(s)."));
    EXPECT_FALSE(page->envoyer(QStringLiteral("  ")));
    EXPECT_EQ(page->messages().size(), 3);
}

TEST_F(ZelvanIaPageTest, LesAlertesEtLaClarificationEtLeRefusDUnCaissier) {
    services.db().execute(
        QStringLiteral("INSERT INTO caisses (dateOuverture, fondInitial, fondTheorique, statut, "
                       "entrepriseId, etablissementId) VALUES ('2025-03-05T08:00:00.000', 0, -100, "
                       "'ouverte', ?, ?)"),
        {entrepriseId, etablissementId});
    ZelvanIaPage* page = ouvrirPage();
    ASSERT_FALSE(page->insights().isEmpty());
    EXPECT_EQ(page->insights().first().id, QStringLiteral("stock.rupture"));
    const auto cartes = page->findChildren<QWidget*>(QStringLiteral("zelvan-ia-insight"));
    EXPECT_EQ(cartes.size(), std::min<qsizetype>(5, page->insights().size()));
    demander(page, QStringLiteral("comment ajouter un produit et un client"));
    capturerEnBas(QStringLiteral("assistant-clarification"));

    connecter({QStringLiteral("ventes.voir"), QStringLiteral("produits.voir")});
    finirTaches();
    QStringList puces;
    for (auto* b : page->findChildren<QAbstractButton*>(QStringLiteral("zelvan-ia-chip")))
        puces << b->text();
    EXPECT_FALSE(puces.contains(QString::fromUtf8("Bénéfice du mois")));
    demander(page, QStringLiteral("Quelle est ma marge ?"));
    EXPECT_EQ(page->messages().last().texte,
              QString::fromUtf8("Vous n’avez pas l’autorisation de consulter cette information."));
    capturerEnBas(QStringLiteral("assistant-refus"));
}

TEST_F(ZelvanIaPageTest, LaPageEnAnglais) {
    LanguageNotifier anglais;
    anglais.setValue(QStringLiteral("en"));
    LangueActive::installer(&anglais);
    ZelvanIaPage* page = ouvrirPage();
    EXPECT_TRUE(page->messages().first().texte.startsWith(QString::fromUtf8("Hello 👋")));
    EXPECT_EQ(page->champ()->placeholderText(), QString::fromUtf8("Ask your question…"));
    EXPECT_NE(bouton(page, QStringLiteral("zelvan-ia-chip"), QString::fromUtf8("Today’s sales")), nullptr);
    capturer(fenetre.get(), QStringLiteral("assistant-anglais"));
    fermer();
    LangueActive::installer(nullptr);
}

} // namespace
} // namespace zelvan::test
