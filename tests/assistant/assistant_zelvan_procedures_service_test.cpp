/*
 * Exercises the procedure catalogue from its raw data up to the service that answers questions
 * from it. The first tests check the entries themselves, then the text keys built from their ids
 * and the French and English texts found under those keys. The later ones drive the service:
 * formatting in the active language, finding a procedure in a typed question, and gating by
 * permission. Expected texts come from the catalogue where possible, so a catalogue change can
 * mean changing the counts and literal strings here too. Tests that need an active language go
 * through the fixture, which installs and removes it around each run.
 */
#include "assistant/assistant_procedure_l10n.h"
#include "assistant/assistant_zelvan_procedures_service.h"
#include "core/l10n/app_localizations.h"
#include "core/langue_active.h"
#include "core/permissions_application.h"
#include "security/auth_session_notifier.h"
#include "security/security_context_service.h"
#include "support/session_de_test.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// Scans the catalogue for an exact id and returns a reference into it, so callers must not keep it
// longer than the list lives.
const AssistantZelvanProcedure& procedureCatalogueTest(const QString& id) {
    for (const AssistantZelvanProcedure& p : assistantZelvanProcedures()) {
        if (p.id == id) {
            return p;
        }
    }
    // ADD_FAILURE marks the test as failed without leaving the function; a fatal assertion would
    // not compile here, since it needs a void return type. The first entry is then returned only
    // to have something to refer to, so later failures in the same test may be about the wrong
    // procedure.
    ADD_FAILURE() << "no procedure " << id.toStdString();
    return assistantZelvanProcedures().first();
}

// The pages the question engine knows how to open.
const QSet<QString>& ciblesDuMoteurTest() {
    static const QSet<QString> cibles = {
        "ventes", "produits", "creances",    "dettes_fournisseurs",
        "achats", "clients",  "inventaires", "preparation_commande_fournisseur"};
    return cibles;
}

// Gives each test its own language notifier and makes it the active one. SetUp hands over the
// address of a member, so TearDown must replace it with nullptr before the fixture is destroyed,
// or the active language would point at a dead object.
class AssistantProceduresLangue : public ::testing::Test {
protected:
    void SetUp() override { LangueActive::installer(&m_langue); }
    void TearDown() override { LangueActive::installer(nullptr); }
    void parler(const char* langue) { m_langue.setValue(QString::fromLatin1(langue)); }

private:
    LanguageNotifier m_langue;
};

} // namespace

TEST(AssistantZelvanProcedures, TheCatalogueHoldsItsFiftyFiveProceduresWithValidCodesAndTargets) {
    const QList<AssistantZelvanProcedure>& procedures = assistantZelvanProcedures();
    // Fatal on purpose: with another size the totals further down would fail as well and hide the
    // real cause.
    ASSERT_EQ(procedures.size(), 55);
    QSet<QString> ids;
    qsizetype phrases = 0;
    qsizetype etapes = 0;
    qsizetype cibles = 0;
    // One dot, lowercase letters before it, and underscores only after it. The text keys are built
    // from these words, so an id with a digit, a capital or an accent is refused here.
    static const QRegularExpression forme(QStringLiteral("^[a-z]+\\.[a-z_]+$"));
    for (const AssistantZelvanProcedure& p : procedures) {
        SCOPED_TRACE(p.id.toStdString());
        EXPECT_TRUE(forme.match(p.id).hasMatch());
        // Duplicates collapse in the set, so its size reaches 55 only if no two entries share an
        // id.
        ids.insert(p.id);
        phrases += p.keywords.size();
        etapes += p.steps.size();
        EXPECT_TRUE(PermissionsApplication::estCodePermission(p.permission)) << p.permission.toStdString();
        EXPECT_FALSE(p.module.isEmpty());
        EXPECT_TRUE(p.title.startsWith(QStringLiteral("Comment "))) << p.title.toStdString();
        // A target and its label go together: either both are set or neither is.
        EXPECT_EQ(p.navigationTarget.has_value(), p.navigationLabel.has_value());
        if (p.navigationTarget) {
            ++cibles;
            EXPECT_TRUE(ciblesDuMoteurTest().contains(*p.navigationTarget))
                << p.navigationTarget->toStdString();
            EXPECT_TRUE(p.navigationLabel->startsWith(QStringLiteral("Voir les ")));
        }
    }
    EXPECT_EQ(ids.size(), 55);
    // These totals catch a phrase, step or target dropped from one entry, which the checks inside
    // the loop would let through. Adding or removing one in the catalogue means updating the
    // matching number.
    EXPECT_EQ(phrases, 139);
    EXPECT_EQ(etapes, 215);
    EXPECT_EQ(cibles, 18);

    const AssistantZelvanProcedure& inventaire = procedureCatalogueTest(QStringLiteral("stock.inventaire"));
    EXPECT_EQ(inventaire.module, QStringLiteral("Stock"));
    EXPECT_EQ(inventaire.permission, QStringLiteral("inventaires.executer"));
    // Comparing the optional directly with a string also fails when it is empty, so no separate
    // has_value check is needed.
    EXPECT_EQ(inventaire.navigationTarget, QStringLiteral("inventaires"));
    EXPECT_EQ(inventaire.navigationLabel, QStringLiteral("Voir les inventaires"));
    EXPECT_EQ(inventaire.keywords,
              (QStringList{"faire un inventaire", "créer un inventaire", "compter le stock"}));
    EXPECT_EQ(procedureCatalogueTest(QStringLiteral("etiquettes.imprimer")).module,
              QStringLiteral("Étiquettes"));
    EXPECT_EQ(procedureCatalogueTest(QStringLiteral("sync.outbox")).navigationTarget, std::nullopt);
}

TEST(AssistantZelvanProcedures, KeysFollowTheIdsWords) {
    // The id is cut at the dot and at each underscore, and each piece gets a capital:
    // "ventes.paiement_electronique" gives Ventes, Paiement and Electronique after the common
    // prefix.
    EXPECT_EQ(assistantProcedureKey(QStringLiteral("ventes.paiement_electronique")),
              QStringLiteral("assistantProcedureVentesPaiementElectronique"));
    EXPECT_EQ(assistantProcedureKey(QStringLiteral("utilisateurs.mot_de_passe")),
              QStringLiteral("assistantProcedureUtilisateursMotDePasse"));
}

TEST(AssistantZelvanProcedures, EveryProcedureHasItsOwnTextsInBothLanguages) {
    const AppLocalizations fr = AppLocalizations::fr();
    const AppLocalizations en = AppLocalizations::en();
    for (const AssistantZelvanProcedure& p : assistantZelvanProcedures()) {
        SCOPED_TRACE(p.id.toStdString());
        const QString cle = assistantProcedureKey(p.id);
        // Each language file holds every text itself: the French fallback is for a gap, not a habit.
        for (const AppLocalizations* l10n : {&fr, &en}) {
            EXPECT_TRUE(l10n->contains(cle + QLatin1String("Title")));
            // Step keys count from 1, whereas the lists are indexed from 0.
            for (qsizetype n = 1; n <= p.steps.size(); ++n) {
                EXPECT_TRUE(l10n->contains(cle + QLatin1String("Step") + QString::number(n)));
            }
            // The key just after the last step must be absent. For a procedure of three steps,
            // Step4 may not exist, which reveals a step removed from the catalogue but left in a
            // language file.
            EXPECT_FALSE(l10n->contains(cle + QLatin1String("Step") + QString::number(p.steps.size() + 1)));
            EXPECT_EQ(l10n->contains(cle + QLatin1String("Label")), p.navigationTarget.has_value());
        }
        // The French wording exists twice, in the catalogue and in the French file; these three
        // checks keep the copies identical.
        EXPECT_EQ(assistantProcedureTitle(p, fr), p.title);
        EXPECT_EQ(assistantProcedureSteps(p, fr), p.steps);
        EXPECT_EQ(assistantProcedureNavigationLabel(p, fr), p.navigationLabel);
        const QString titreEn = assistantProcedureTitle(p, en);
        EXPECT_TRUE(titreEn.startsWith(QStringLiteral("How to "))) << titreEn.toStdString();
        const QStringList etapesEn = assistantProcedureSteps(p, en);
        // Must be fatal, because the loop below indexes both lists with the same i.
        ASSERT_EQ(etapesEn.size(), p.steps.size());
        for (qsizetype i = 0; i < etapesEn.size(); ++i) {
            EXPECT_NE(etapesEn.at(i), p.steps.at(i)) << "step " << i + 1 << " is not translated";
        }
        EXPECT_EQ(assistantProcedureNavigationLabel(p, en).has_value(), p.navigationTarget.has_value());
    }
    const AssistantZelvanProcedure& creance = procedureCatalogueTest(QStringLiteral("clients.creance"));
    // Literal English texts, since the loop only proves that a translation exists and differs. The
    // two labels start with "See" and "View", so English labels share no fixed opening, unlike the
    // French "Voir les ".
    EXPECT_EQ(assistantProcedureTitle(creance, en),
              QStringLiteral("How to record and pay a customer receivable"));
    EXPECT_EQ(assistantProcedureNavigationLabel(creance, en), QStringLiteral("See receivables"));
    EXPECT_EQ(assistantProcedureNavigationLabel(procedureCatalogueTest(QStringLiteral("achats.creer")), en),
              QStringLiteral("View purchases"));
}

TEST(AssistantZelvanProcedures, AProcedureTheFilesDoNotKnowKeepsItsOwnTexts) {
    AssistantZelvanProcedure p;
    // No text key exists for this id, so title, steps and label must all come back from the struct
    // itself, whichever language is asked for.
    p.id = QStringLiteral("essai.inconnu");
    p.title = QStringLiteral("Comment essayer");
    p.steps = {QStringLiteral("Ouvrez Essais."), QStringLiteral("Essayez.")};
    p.navigationLabel = QStringLiteral("Voir les essais");
    for (const AppLocalizations& l10n : {AppLocalizations::fr(), AppLocalizations::en()}) {
        EXPECT_EQ(assistantProcedureTitle(p, l10n), p.title);
        EXPECT_EQ(assistantProcedureSteps(p, l10n), p.steps);
        EXPECT_EQ(assistantProcedureNavigationLabel(p, l10n), p.navigationLabel);
    }
    // A step the catalogue holds beyond the files' is its own French text, in English too.
    AssistantZelvanProcedure rallongee = procedureCatalogueTest(QStringLiteral("produits.rechercher"));
    // Works on a copy, leaving the shared catalogue as it was for the other tests.
    rallongee.steps << QStringLiteral("Une étape de plus.");
    const QStringList etapes = assistantProcedureSteps(rallongee, AppLocalizations::en());
    // Three steps of its own plus the added one. The fallback works step by step: the first stays
    // in English although the fourth has no translation.
    ASSERT_EQ(etapes.size(), 4);
    EXPECT_EQ(etapes.at(0), QStringLiteral("Open Products."));
    EXPECT_EQ(etapes.at(3), QStringLiteral("Une étape de plus."));
}

TEST_F(AssistantProceduresLangue, FormattingWritesTheTitleABlankLineAndNumberedStepsInTheInterfaceLanguage) {
    AuthSessionNotifier session;
    SecurityContextService securite(session);
    // One service serves both languages: its output changes after parler without rebuilding it.
    // Nobody is signed in either, so formatting does not depend on a permission.
    const AssistantZelvanProceduresService service(securite);
    parler("fr");
    EXPECT_EQ(
        service.formater(procedureCatalogueTest(QStringLiteral("produits.rechercher"))),
        QStringLiteral("Comment rechercher un produit\n\n1. Ouvrez Produits.\n2. Saisissez le nom ou le code "
                       "dans la recherche.\n3. Utilisez les filtres disponibles pour affiner la liste."));
    parler("en");
    EXPECT_EQ(service.formater(procedureCatalogueTest(QStringLiteral("produits.ajouter"))),
              QStringLiteral(
                  "How to add a product\n\n1. Open Products.\n2. Select Add Product.\n3. Enter the product "
                  "information and, if necessary, its image and code.\n4. Select Save."));

    // Every procedure, in both languages: numbered lines and never a key name.
    static const QRegularExpression ligneNumerotee(QStringLiteral("^\\d+\\. \\S"));
    for (const char* langue : {"fr", "en"}) {
        parler(langue);
        for (const AssistantZelvanProcedure& p : assistantZelvanProcedures()) {
            SCOPED_TRACE(std::string(langue) + " " + p.id.toStdString());
            const QString texte = service.formater(p);
            EXPECT_FALSE(texte.contains(QStringLiteral("assistantProcedure")));
            const QStringList lignes = texte.split(QLatin1Char('\n'));
            // Title, blank line, then one line per step: three steps make five lines. A step
            // containing a line break would also fail here.
            ASSERT_EQ(lignes.size(), p.steps.size() + 2);
            EXPECT_EQ(lignes.at(0), assistantProcedureTitle(p));
            EXPECT_TRUE(lignes.at(1).isEmpty());
            for (qsizetype i = 2; i < lignes.size(); ++i) {
                // Steps begin at index 2, so the line at index 2 must start with "1. ".
                EXPECT_TRUE(lignes.at(i).startsWith(QString::number(i - 1) + QLatin1String(". ")));
                EXPECT_TRUE(ligneNumerotee.match(lignes.at(i)).hasMatch()) << lignes.at(i).toStdString();
            }
        }
    }
}

// A question needs both a trigger word and a whole key phrase, and the heavier match wins. The
// counts beside the cases agree with phrase lengths: "imprimer un ticket" has 18 characters,
// "faire une vente" 15.
TEST(AssistantZelvanProcedures, FindingWeighsTheKeyPhrasesFoundWhole) {
    AuthSessionNotifier session;
    SecurityContextService securite(session);
    const AssistantZelvanProceduresService service(securite);
    struct Cas {
        const char* question;
        const char* attendu; // none: nullptr
    };
    const Cas cas[] = {
        {"Comment créer un produit ?", "produits.ajouter"},
        {"créer un produit", nullptr}, // no trigger
        {"Où trouver un produit ?", "produits.rechercher"},
        {"comment faire une vente et imprimer un ticket", "ventes.ticket"},      // 18 against 15
        {"je veux configurer orange money", "parametres.paiements"},             // 23 against 12
        {"comment configurer la synchronisation hors ligne", "sync.configurer"}, // 29 against 26
        {"explique la procedure de sauvegarde", nullptr},                        // no whole phrase
        {"Aide-moi à changer d’établissement", "entreprise.etablissement"},      // ’ made a blank
        {"nouveau produit", nullptr},                                            // "ou" inside a word
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.question);
        const auto trouvee = service.trouver(QString::fromUtf8(c.question));
        if (c.attendu) {
            // Fatal so that the empty optional is not dereferenced on the next line.
            ASSERT_TRUE(trouvee.has_value());
            EXPECT_EQ(trouvee->id, QString::fromLatin1(c.attendu));
        } else {
            // The streamed id is evaluated only when the check fails, that is, when there is a
            // value to read.
            EXPECT_FALSE(trouvee.has_value()) << trouvee->id.toStdString();
        }
    }
    // A pasted page is cut before it is read: a phrase beyond the first 500 characters is not seen.
    const QString longue =
        QStringLiteral("comment ") + QString(600, QLatin1Char('x')) + QStringLiteral(" ajouter un produit");
    // The trigger "comment" lies within the limit but the phrase starts after more than 600
    // characters, so only the phrase is lost. The reverse order below keeps both in the first 27
    // characters and must match.
    EXPECT_FALSE(service.trouver(longue).has_value());
    EXPECT_EQ(
        service.trouver(QStringLiteral("comment ajouter un produit ") + QString(600, QLatin1Char('x')))->id,
        QStringLiteral("produits.ajouter"));
}

TEST(AssistantZelvanProcedures, AProcedureIsShownOnlyToAUserHoldingItsPermission) {
    AuthSessionNotifier session;
    SecurityContextService securite(session);
    const AssistantZelvanProceduresService service(securite);
    const AssistantZelvanProcedure& inventaire = procedureCatalogueTest(QStringLiteral("stock.inventaire"));
    EXPECT_FALSE(service.estAutorisee(inventaire)); // nobody signed in

    // Holds a neighbouring inventory permission and a stock one, but not "inventaires.executer":
    // only the exact code opens the procedure. The same session does open produits.ajouter, which
    // shows that the refusal is not general.
    session.setValue(test::sessionDeTest(1, {1}, {"inventaires.voir", "produits.creer", "stock.ajuster"}));
    EXPECT_FALSE(service.estAutorisee(inventaire));
    EXPECT_TRUE(service.estAutorisee(procedureCatalogueTest(QStringLiteral("produits.ajouter"))));

    // Replaces the whole session, and the service built earlier must follow the change.
    session.setValue(test::sessionDeTest(1, {1}, {"inventaires.executer"}));
    EXPECT_TRUE(service.estAutorisee(inventaire));
}
