/*
 * Drives a product scan session through its answers, messages and feedback sounds, with a clock
 * the tests move by hand. The fixture stores a few products and codes, then builds the session on
 * a code service whose permission check can be interrupted by a hook. Simple sequences are written
 * as tables of steps that one parameterised test replays against a fresh session; the separate
 * tests cover code normalisation, failures, scans made during a lookup, the stored delay and
 * readings with several forms. Settings must be stored before the session is built, and time
 * passes for the session only when a test advances its clock.
 */
#include "catalogue/scan_produit_feedback_service.h"
#include "catalogue/session_scan_produit_controller.h"
#include "catalogue_fixture.h"
#include "core/permission_refusee_exception.h"
#include "platform/retour_sensoriel_enregistreur.h"
#include "support/horloge_manuelle.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <utility>
#include <vector>

using namespace zelvan;
using namespace zelvan::test;

namespace {

// Lets a test act in the middle of a lookup: the hook runs when the code service asks for
// its permission, that is while the session awaits the lookup.
class AutorisationsAvecCrochet : public PermissionAuthorizer {
public:
    explicit AutorisationsAvecCrochet(PermissionAuthorizer& suite) : m_suite(suite) {}
    bool peut(const QString& code) const override { return m_suite.peut(code); }
    // The hook fires here only, not in peut, and before the permission is checked, so what it
    // changes is already in place when the check runs.
    void exiger(const QString& code) override {
        if (crochet) {
            // Empties the hook before calling it, so it runs once: a scan made from inside the
            // hook that gets back to this method finds nothing to run instead of recursing.
            std::exchange(crochet, {})();
        }
        m_suite.exiger(code);
    }
    std::function<void()> crochet;

private:
    // Held by reference and not owned, so the wrapped authorizer has to outlive this one.
    PermissionAuthorizer& m_suite;
};

// Products for the possible outcomes: Lait is active and has two codes, Savon has a code but is
// inactive, Café has an alphanumeric code.
class SessionScanTest : public CatalogueTest {
protected:
    // The clock is qualified because the member horloge declared below hides the inherited one and
    // is not yet constructed at this point. The code service therefore runs on the inherited
    // clock, while the session gets the manual one.
    SessionScanTest()
        : crochet(autorisations), codesEnTest(base.helper(), crochet, outbox, parametres, contexte, securite,
                                              CatalogueTest::horloge) {
        lait = produit(QStringLiteral("Lait"));
        savon = produit(QStringLiteral("Savon"));
        cafe = produit(QStringLiteral("Café"));
        associer(QStringLiteral("4006381333931"), lait);
        associer(QStringLiteral("96385074"), lait);
        associer(QStringLiteral("SAV-0001"), savon);
        associer(QStringLiteral("CAFE42"), cafe);
        // Only the product is switched off and its code stays associated, so scanning SAV-0001
        // answers "inactif" rather than "introuvable".
        db().execute(QStringLiteral("UPDATE produits SET actif = 0 WHERE id = ?"), {savon});
    }

    // Goes through the inherited service, not codesEnTest, so preparing the data does not pass
    // through the hook.
    void associer(const QString& code, qint64 produitId) {
        codes.associerCodeProduit(code, produitId, CodeProduitService::detecterTypeCode(code));
    }
    // The session, built once the test has set the stored settings it needs.
    SessionScanProduitController& nouvelleSession() {
        // emplace destroys the previous session first, so a reference returned by an earlier call
        // must not be used afterwards. The new session starts with no remembered scan.
        m_session.emplace(codesEnTest, feedback, parametres, horloge);
        return *m_session;
    }
    // Replaces the row when the key exists already, which lets a test store several values for one
    // key in turn.
    void stocker(const QString& cle, const QString& valeur) {
        db().execute(QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur, dateModification) "
                                    "VALUES (?, ?, '2026-01-01T08:00:00.000')"),
                     {cle, valeur});
    }

    // Declaration order matters from here down: codesEnTest receives crochet, retour receives the
    // address of horloge, and feedback receives retour, so each must come after what it uses.
    AutorisationsAvecCrochet crochet;
    CodeProduitService codesEnTest;
    HorlogeManuelle horloge;
    RetourSensorielEnregistreur retour{&horloge};
    ScanProduitFeedbackService feedback{parametres, retour};
    qint64 lait = 0, savon = 0, cafe = 0;

private:
    // Declared last so that it is destroyed first, while the services and the clock it was given
    // still exist.
    std::optional<SessionScanProduitController> m_session;
};

enum class Op { scanner, avancer, pause, reprise, oublier, terminer };

// One step of a scenario and, for a scan, what it must answer.
struct Etape {
    // The fields after op are read for a scan only, except ms, which is read for avancer only.
    Op op;
    QString code = {};
    SourceScanProduit source = SourceScanProduit::hid;
    StatutScanProduit statut = StatutScanProduit::pret;
    QString message = {};
    bool doublon = false;
    qint64 ms = 0;
};

Etape scan(const QString& code, StatutScanProduit statut, const QString& message,
           SourceScanProduit source = SourceScanProduit::hid, bool doublon = false) {
    return {Op::scanner, code, source, statut, message, doublon};
}
// A dropped repeat has the status refuse like other refusals; the message and the doublon flag are
// what set it apart.
Etape doublonDe(const QString& code, SourceScanProduit source = SourceScanProduit::hid) {
    return scan(code, StatutScanProduit::refuse, QStringLiteral("Double détection ignorée."), source, true);
}
Etape avancer(qint64 ms) {
    return {Op::avancer, {}, {}, {}, {}, false, ms};
}
Etape faire(Op op) {
    return {op};
}

struct Scenario {
    // Becomes part of the test's name, so it must be unique in the list and made of characters
    // allowed in an identifier.
    const char* nom;
    std::vector<Etape> etapes;
};

const QString kLait = QStringLiteral("4006381333931");
const QString kLaitTrouve = QStringLiteral("Lait trouvé.");
const auto trouve = StatutScanProduit::trouve;
const auto refuse = StatutScanProduit::refuse;
const auto camera = SourceScanProduit::camera;

std::vector<Scenario> scenarios() {
    // One code at the length limit and one just past it: 256 is looked up and comes back as
    // unknown, 257 is refused before that.
    const QString a256(256, QLatin1Char('A'));
    const QString a257(257, QLatin1Char('A'));
    // Characters outside the basic plane, two UTF-16 units each: the limit counts characters.
    const auto visages = [](int n) { return QStringLiteral("\U0001F600").repeated(n); };
    // The window is counted from the last lookup and excludes its end: with 1200 ms, a repeat at
    // 1199 is a double and one at 1200 is looked up. Neither a pause nor a double restarts it.
    // After 500 ms, a pause and 700 ms more, the code is accepted at 1200. With a double at 1000,
    // the scan at 1200 still passes, though only 200 ms separate them.
    return {
        {"FoundUnknownAndInactive",
         {scan(kLait, trouve, kLaitTrouve),
          scan(QStringLiteral("9999"), StatutScanProduit::inconnu,
               QStringLiteral("Produit introuvable pour le code 9999.")),
          scan(QStringLiteral("SAV-0001"), refuse, QStringLiteral("Produit inactif : Savon."))}},
        {"EndedSessionRefusesEverything",
         {faire(Op::terminer), scan(kLait, refuse, QStringLiteral("La session de scan est terminée."))}},
        {"PausedScansAreNotRemembered",
         {faire(Op::pause), scan(kLait, StatutScanProduit::enPause, QStringLiteral("Le scan est en pause.")),
          faire(Op::reprise), scan(kLait, trouve, kLaitTrouve)}},
        {"PauseKeepsTheWindowOfTheLastLookup",
         {scan(kLait, trouve, kLaitTrouve), avancer(500), faire(Op::pause),
          scan(kLait, StatutScanProduit::enPause, QStringLiteral("Le scan est en pause.")),
          faire(Op::reprise), doublonDe(kLait), avancer(700), scan(kLait, trouve, kLaitTrouve)}},
        {"EmptyAfterNormalisation",
         {scan(QStringLiteral("  \t "), refuse, QStringLiteral("Le code est vide ou invalide.")),
          scan(QStringLiteral("\x01\x02"), refuse, QStringLiteral("Le code est vide ou invalide."))}},
        {"256CharactersLookedUp257Refused",
         {scan(a256, StatutScanProduit::inconnu,
               QStringLiteral("Produit introuvable pour le code %1.").arg(a256)),
          scan(a257, refuse, QStringLiteral("Le code lu est trop long ou mal formaté."))}},
        {"256WideCharactersLookedUp257Refused",
         {scan(visages(256), StatutScanProduit::inconnu,
               QStringLiteral("Produit introuvable pour le code %1.").arg(visages(256))),
          scan(visages(257), refuse, QStringLiteral("Le code lu est trop long ou mal formaté."))}},
        {"SameCodeAndSourceIsADoubleUntil1200ms",
         {scan(kLait, trouve, kLaitTrouve), avancer(1199), doublonDe(kLait), avancer(1),
          scan(kLait, trouve, kLaitTrouve)}},
        {"ADoubleDoesNotMoveTheWindow",
         {scan(kLait, trouve, kLaitTrouve), avancer(1000), doublonDe(kLait), avancer(200),
          scan(kLait, trouve, kLaitTrouve)}},
        {"TheWindowRunsWhateverTheLookupFound",
         {scan(QStringLiteral("9999"), StatutScanProduit::inconnu,
               QStringLiteral("Produit introuvable pour le code 9999.")),
          avancer(10), doublonDe(QStringLiteral("9999"))}},
        {"AnotherSourceIsLookedUp",
         {scan(QStringLiteral("cafe 42"), trouve, QStringLiteral("Café trouvé.")), avancer(100),
          scan(QStringLiteral("CAFE42"), trouve, QStringLiteral("Café trouvé."), camera), avancer(100),
          doublonDe(QStringLiteral("CAFE42"), camera)}},
        {"ForgettingTheLastLookupAcceptsTheSameCodeAtOnce",
         {scan(kLait, trouve, kLaitTrouve), faire(Op::oublier), scan(kLait, trouve, kLaitTrouve)}},
    };
}

class SessionScanScenario : public SessionScanTest, public ::testing::WithParamInterface<Scenario> {};

} // namespace

TEST_P(SessionScanScenario, AnswersEachScanAndSoundsAllButDoubleReads) {
    SessionScanProduitController& session = nouvelleSession();
    // Counts every step from 1, including those that are not scans, so the number in a failure
    // trace gives the position in the scenario's list.
    int numero = 0;
    for (const Etape& etape : GetParam().etapes) {
        ++numero;
        switch (etape.op) {
        case Op::avancer:
            // Here continue moves on to the next step of the loop; only a scan breaks out of the
            // switch and reaches the checks below.
            horloge.avancerMs(etape.ms);
            continue;
        case Op::pause:
            session.mettreEnPause();
            continue;
        case Op::reprise:
            session.reprendre();
            continue;
        case Op::oublier:
            session.reinitialiserAntiRebond();
            continue;
        case Op::terminer:
            // The session object stays alive after dispose, so later steps can still scan and
            // check that they are refused.
            session.dispose();
            continue;
        case Op::scanner:
            break;
        }
        // The click count builds up over the whole scenario, so the count before the scan is kept
        // and only the difference is checked.
        const int clicsAvant = retour.nombreClics();
        const ResultatScanProduit r = session.traiter(etape.code, etape.source);
        // Shortens the code because some scenarios scan more than 256 characters.
        SCOPED_TRACE(testing::Message() << "step " << numero << ": " << etape.code.left(20).toStdString());
        EXPECT_EQ(r.statut, etape.statut);
        EXPECT_EQ(r.message, etape.message);
        EXPECT_EQ(r.estDoublon, etape.doublon);
        EXPECT_EQ(r.source, etape.source);
        EXPECT_TRUE(r.date.isValid());
        // Counts code points, not UTF-16 units: 256 wide characters take 512 units and are still
        // within the limit. It also holds for refused codes that were longer.
        EXPECT_LE(r.code.toUcs4().size(), 256);
        EXPECT_EQ(retour.nombreClics() - clicsAvant, etape.doublon ? 0 : 1) << "a dropped repeat is silent";
        // Stops the test when there is no last result, since the next check dereferences it.
        // Doubles and refusals must be stored there as well.
        ASSERT_TRUE(session.dernierResultat().has_value());
        EXPECT_EQ(session.dernierResultat()->message, r.message);
        EXPECT_FALSE(session.rechercheEnCours());
        // A product comes with two outcomes, found and inactive. The inactive one shares the
        // status refuse with other refusals, so it is recognised by its message.
        if (r.statut == trouve || r.message.startsWith(QStringLiteral("Produit inactif"))) {
            ASSERT_TRUE(r.produit.has_value());
        } else {
            EXPECT_FALSE(r.produit.has_value());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, SessionScanScenario, ::testing::ValuesIn(scenarios()),
                         [](const auto& info) { return std::string(info.param.nom); });

TEST_F(SessionScanTest, ResultsCarryTheNormalisedCodeAndTheProduct) {
    SessionScanProduitController& session = nouvelleSession();
    // The leading blank, the "]C1" prefix, the inner blank and the line break are dropped and the
    // letters put in capitals, leaving CAFE42.
    const ResultatScanProduit r = session.traiter(QStringLiteral(" ]C1cafe 42\n"), camera);
    EXPECT_EQ(r.code, QStringLiteral("CAFE42"));
    ASSERT_TRUE(r.produit.has_value());
    EXPECT_EQ(r.produit->id, cafe);

    const ResultatScanProduit inactif = session.traiter(QStringLiteral("sav-0001"), camera);
    ASSERT_TRUE(inactif.produit.has_value());
    EXPECT_EQ(inactif.produit->id, savon);
    EXPECT_FALSE(inactif.produit->actif);

    // Two blanks and 257 sevens: the blanks go first, then the remaining 257 characters are cut to
    // 256.
    const ResultatScanProduit long257 =
        session.traiter(QStringLiteral("  ") + QString(257, QLatin1Char('7')), camera);
    EXPECT_EQ(long257.code, QString(256, QLatin1Char('7')))
        << "the first 256 characters of the normalised code";
    const QString visage = QStringLiteral("\U0001F600");
    EXPECT_EQ(session.traiter(visage.repeated(257), camera).code, visage.repeated(256))
        << "never half a character";
}

TEST_F(SessionScanTest, ALookupFailureBecomesAnErrorResult) {
    SessionScanProduitController& session = nouvelleSession();
    // The hook's wrapper forwards to this authorizer, so withdrawing the permission makes the
    // lookup itself fail.
    autorisations.retirer(QStringLiteral("codes_produits.voir"));
    const ResultatScanProduit r = session.traiter(kLait, camera);
    EXPECT_EQ(r.statut, StatutScanProduit::erreur);
    EXPECT_EQ(r.message, PermissionRefuseeException::messageRefus());
    EXPECT_FALSE(session.rechercheEnCours());

    autorisations.accorder(QStringLiteral("codes_produits.voir"));
    // Moves past the default window, so the second scan of the same code and source cannot be
    // dropped as a double.
    horloge.avancerMs(1200);
    EXPECT_EQ(session.traiter(kLait, camera).statut, trouve) << "the session goes on after a failure";
}

TEST_F(SessionScanTest, AScanDuringALookupIsRefusedOrDroppedAndNeverQueued) {
    SessionScanProduitController& session = nouvelleSession();
    std::vector<ResultatScanProduit> pendant;
    bool occupee = false;
    // Runs inside the traiter call below, while its lookup is in progress; the locals captured by
    // reference are still alive then.
    crochet.crochet = [&] {
        occupee = session.rechercheEnCours();
        horloge.avancerMs(50);
        pendant.push_back(session.traiter(QStringLiteral("96385074"), SourceScanProduit::hid));
        // Same code and source as the running lookup, so it counts as a double and not as "déjà en
        // cours": the repeat rule is checked before the busy state.
        pendant.push_back(session.traiter(kLait, camera));
    };
    const ResultatScanProduit premier = session.traiter(kLait, camera);

    EXPECT_TRUE(occupee);
    EXPECT_EQ(premier.statut, trouve);
    ASSERT_EQ(pendant.size(), 2U);
    EXPECT_EQ(pendant[0].statut, refuse);
    EXPECT_EQ(pendant[0].message, QStringLiteral("Une recherche est déjà en cours."));
    EXPECT_FALSE(pendant[0].estDoublon);
    EXPECT_TRUE(pendant[1].estDoublon) << "the running lookup's code and source are already remembered";
    EXPECT_EQ(retour.nombreClics(), 2) << "the refusal and the found product sound, the double does not";

    // Only 10 ms after its refusal, far less than 1200 ms, the code is looked up, so the refusal
    // opened no window.
    horloge.avancerMs(10);
    EXPECT_EQ(session.traiter(QStringLiteral("96385074"), SourceScanProduit::hid).statut, trouve)
        << "the refused code was not remembered";
}

TEST_F(SessionScanTest, EndingTheSessionDuringALookupAnswersEnded) {
    SessionScanProduitController& session = nouvelleSession();
    // The permission is still granted and the code is known, so without dispose this scan would
    // find Lait.
    crochet.crochet = [&] { session.dispose(); };
    const ResultatScanProduit r = session.traiter(kLait, camera);
    EXPECT_EQ(r.statut, refuse);
    EXPECT_EQ(r.message, QStringLiteral("La session de scan est terminée."));
    EXPECT_FALSE(r.produit.has_value());
    EXPECT_FALSE(session.rechercheEnCours());
}

TEST_F(SessionScanTest, TheStoredDelayIsUsedOnlyWithin300msAnd5s) {
    struct Cas {
        const char* stocke;
        qint64 attenduMs;
    };
    // A value out of range falls back to 1200 and is not moved to the nearest bound: 250 does not
    // become 300, nor 6000 become 5000. Both bounds themselves are accepted.
    for (const Cas& cas : {Cas{"250", 1200}, Cas{"6000", 1200}, Cas{"abc", 1200}, Cas{"300", 300},
                           Cas{"5000", 5000}, Cas{"2000", 2000}}) {
        stocker(QStringLiteral("codesProduits.delaiAntiRebond"), QString::fromLatin1(cas.stocke));
        // A new session for each value, both to take up the stored delay and to forget the scan
        // that ended the previous round.
        SessionScanProduitController& session = nouvelleSession();
        EXPECT_EQ(session.delaiAntiRebondMs(), cas.attenduMs) << cas.stocke;
        session.traiter(kLait, camera);
        horloge.avancerMs(cas.attenduMs - 1);
        EXPECT_TRUE(session.traiter(kLait, camera).estDoublon) << cas.stocke;
        horloge.avancerMs(1);
        EXPECT_EQ(session.traiter(kLait, camera).statut, trouve) << cas.stocke;
    }
    // Settings that cannot be read (a stored prefix that breaks its rule) leave 1200 ms.
    stocker(QStringLiteral("codesProduits.delaiAntiRebond"), QStringLiteral("2000"));
    // The 2000 stored just above is valid by itself, so getting 1200 shows that one bad setting
    // discards the delay too.
    stocker(QStringLiteral("codesProduits.prefixe"), QStringLiteral("X"));
    EXPECT_EQ(nouvelleSession().delaiAntiRebondMs(), 1200);
}

TEST_F(SessionScanTest, AReadingUnderSeveralFormsIsOneLookupResultAndOneSound) {
    SessionScanProduitController& session = nouvelleSession();
    const ResultatScanProduit brut = session.traiter(QStringLiteral("(01)04006381333931(10)L1"), camera);
    EXPECT_EQ(brut.statut, StatutScanProduit::inconnu);
    // Clears the click of the raw scan so that the count below covers the forms alone.
    retour.effacer();

    // The first form is not associated with a product and the second is Lait's code, so the result
    // carries the second form instead of the first.
    const ResultatScanProduit treize = session.traiterFormes(
        {QStringLiteral("04006381333931"), QStringLiteral("4006381333931"), QStringLiteral("006381333931")},
        camera);
    EXPECT_EQ(treize.statut, trouve);
    EXPECT_EQ(treize.code, kLait) << "the form that found the product";
    ASSERT_TRUE(treize.produit.has_value());
    EXPECT_EQ(treize.produit->id, lait);
    EXPECT_EQ(retour.nombreClics(), 1) << "one sound for the reading, not one per form";

    retour.effacer();
    const ResultatScanProduit aucun =
        session.traiterFormes({QStringLiteral("00000012345670"), QStringLiteral("0000012345670")}, camera);
    EXPECT_EQ(aucun.statut, StatutScanProduit::inconnu);
    // When no form finds a product, the result carries the first one.
    EXPECT_EQ(aucun.code, QStringLiteral("00000012345670"));
    EXPECT_EQ(retour.nombreClics(), 1);

    // The clock has not moved since the raw text was scanned, and the two calls with forms in
    // between did not replace it as the remembered scan.
    EXPECT_TRUE(session.traiter(QStringLiteral("(01)04006381333931(10)L1"), camera).estDoublon)
        << "the double-read rule stays on the scanned text";
    EXPECT_EQ(session.traiterFormes({}, camera).statut, refuse);
    session.dispose();
    EXPECT_EQ(session.traiterFormes({kLait}, camera).message,
              QStringLiteral("La session de scan est terminée."));
}
