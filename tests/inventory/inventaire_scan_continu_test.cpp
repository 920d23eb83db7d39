/*
 * Drives continuous counting from a scanned code to a written quantity: the code passes through a
 * real scan session to the controller, which changes the draft through four callbacks and keeps
 * counters, a journal, a history and an undo stack. The draft is a map held by the fixture, so a
 * test can compare what the controller reports with what was written, or change a line behind its
 * back. Table-driven sequences replay steps on one controller and check its state along the way.
 * Separate tests cover the marks left by an undo, the 500-entry limits, rights, corrections and a
 * write that throws.
 */
#include "catalogue/catalogue_fixture.h"
#include "catalogue/scan_produit_feedback_service.h"
#include "catalogue/session_scan_produit_controller.h"
#include "core/argument_invalide_error.h"
#include "core/permission_refusee_exception.h"
#include "inventory/inventaire_scan_continu_controller.h"
#include "platform/retour_sensoriel_enregistreur.h"
#include "support/horloge_manuelle.h"

#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <vector>

using namespace zelvan;
using namespace zelvan::test;

namespace {

// The controller over a real scan session and a draft held in memory by callbacks that
// behave as the counting page's: three products with codes, "Cidre" already in the draft
// but not counted.
class ScanContinuTest : public CatalogueTest {
protected:
    ScanContinuTest() {
        autorisations.accorder(QStringLiteral("codes_produits.utiliser_inventaire"));
        beurre = produitAvecCode(QStringLiteral("Beurre"), QStringLiteral("B-001"));
        cidre = produitAvecCode(QStringLiteral("Cidre"), QStringLiteral("C-002"));
        const qint64 savon = produitAvecCode(QStringLiteral("Savon"), QStringLiteral("SAV-1"));
        // Deactivated after its code is attached, so SAV-1 still finds a product and the scan is
        // refused as inactive rather than as unknown.
        db().execute(QStringLiteral("UPDATE produits SET actif = 0 WHERE id = ?"), {savon});
        DetailInventaire ligneCidre;
        ligneCidre.id = ++m_dernierId;
        ligneCidre.inventaireId = 7;
        ligneCidre.produitId = cidre;
        ligneCidre.produitNom = QStringLiteral("Cidre");
        lignes[cidre] = ligneCidre;
        // The controller is built from *sessionScan, so the session must exist first. The session
        // runs on horlogeScan and the controller on the fixture's horloge; moving one does not
        // move the other.
        sessionScan.emplace(codes, feedback, horlogeScan);
        controleur.emplace(*sessionScan, 7, rappels(), autorisations, horloge);
    }

    qint64 produitAvecCode(const QString& nom, const QString& code) {
        const qint64 id = produit(nom);
        codes.associerCodeProduit(code, id, CodeProduitService::detecterTypeCode(code));
        return id;
    }

    // The lambdas capture this and work on lignes, so the callbacks are valid only while the
    // fixture lives. The mutation returned by a scan carries what annulerScan needs later. For a
    // first scan of Cidre it says before 0, after 1, not created, not counted, and its undo
    // empties the count instead of writing 0.
    InventaireScanContinuController::Rappels rappels() {
        return {
            .appliquerScan =
                [this](const Produit& p) {
                    const qint64 pid = p.id.value_or(0);
                    // Has to be read before lignes[pid] is used, since operator[] inserts a
                    // missing line and the scan would no longer look like a creation.
                    const bool cree = !lignes.contains(pid);
                    if (cree) {
                        DetailInventaire l;
                        l.id = ++m_dernierId;
                        l.inventaireId = 7;
                        l.produitId = pid;
                        l.produitNom = p.nom;
                        lignes[pid] = l;
                    }
                    DetailInventaire& l = lignes[pid];
                    // value_or(0) gives 0 both for no count and for a count of 0, so the
                    // difference is kept in etaitCompte, read before the new quantity is stored.
                    const bool etaitCompte = l.stockPhysique.has_value();
                    const double avant = l.stockPhysique.value_or(0);
                    l.stockPhysique = avant + 1;
                    return MutationInventaireScan{*l.id, p, avant, avant + 1, cree, etaitCompte};
                },
            .annulerScan =
                [this](const MutationInventaireScan& m) {
                    const qint64 pid = m.produit.id.value_or(0);
                    // Creation is tested first because a created line also has etaitCompte false;
                    // in the other order its undo would leave an uncounted line behind. After two
                    // scans of Beurre, the first undo writes back 1 and the second erases the
                    // line.
                    if (m.ligneCreee) {
                        lignes.erase(pid);
                    } else if (!m.etaitCompte) {
                        lignes[pid].stockPhysique.reset();
                    } else {
                        lignes[pid].stockPhysique = m.quantiteAvant;
                    }
                },
            .corrigerScan =
                [this](qint64 pid, double quantite, const QString& note) {
                    // at() throws for a product without a line instead of inserting one; the
                    // controller refuses such a correction earlier, with its own message.
                    DetailInventaire& l = lignes.at(pid);
                    const double avant = l.stockPhysique.value_or(0);
                    l.stockPhysique = quantite;
                    l.observation = note;
                    Produit p;
                    p.id = pid;
                    p.nom = l.produitNom;
                    return MutationInventaireScan{*l.id, p, avant, quantite, false, true};
                },
            .retrouverLigne = [this](qint64 pid) -> std::optional<DetailInventaire> {
                // Uses find so that asking about a missing product does not insert a line. The
                // result is a copy, so changing it leaves the draft untouched.
                const auto it = lignes.find(pid);
                return it == lignes.end() ? std::nullopt : std::optional(it->second);
            },
        };
    }

    // "scans/distinct products/quantity/unknown/duplicates".
    QString compteurs() const {
        // An undo does not take back every counter: after two scans of Beurre and one undo the
        // text is 2/1/1/0/0, with the successful scans still at 2 and the quantity back to 1.
        const auto& s = controleur->session();
        return QStringLiteral("%1/%2/%3/%4/%5")
            .arg(s.nombreScansReussis)
            .arg(s.nombreProduitsDistincts)
            .arg(s.quantiteTotaleComptee)
            .arg(s.nombreCodesInconnus)
            .arg(s.nombreDoublonsIgnores);
    }
    // The draft's lines by product name, "-" when not counted.
    QString brouillon() const {
        QStringList texte;
        for (const auto& [pid, l] : lignes) {
            // QString::number keeps six significant digits, so 1.00001 is shown in full while
            // 2.0000009 would read as 2.
            texte << l.produitNom + QLatin1Char('=') +
                         (l.stockPhysique ? QString::number(*l.stockPhysique) : QStringLiteral("-"));
        }
        // The map is ordered by product id; sorting the finished texts makes the result
        // independent of the order in which products were created.
        texte.sort();
        return texte.join(QLatin1Char(' '));
    }
    // The newest journal event: its type's rank, its message and its anomaly if any.
    QString dernierEvenement() const {
        const auto& e = controleur->session().evenements;
        // first() needs a non-empty list, so a journal without events gives an empty text.
        if (e.isEmpty()) {
            return {};
        }
        QString texte =
            QString::number(static_cast<int>(e.first().type)) + QLatin1Char(':') + e.first().message;
        // An event can gain its anomaly after it was recorded, when its undo is refused.
        if (e.first().anomalie) {
            texte += QLatin1Char('!') + *e.first().anomalie;
        }
        return texte;
    }

    // Declaration order matters here: retour points to horlogeScan and feedback takes retour, so
    // each comes after what it uses. The two optionals stay empty until the constructor body has
    // prepared the products and the draft.
    HorlogeManuelle horlogeScan;
    RetourSensorielEnregistreur retour{&horlogeScan};
    ScanProduitFeedbackService feedback{parametres, retour};
    std::optional<SessionScanProduitController> sessionScan;
    std::optional<InventaireScanContinuController> controleur;
    std::map<qint64, DetailInventaire> lignes;
    qint64 beurre = 0, cidre = 0;

private:
    qint64 m_dernierId = 100;
};

// The two kinds of scan differ only in whether time passes before the code. The step corriger goes
// through the controller, whereas changerLigne writes Beurre's quantity straight into the map, as
// an edit made elsewhere would.
enum class Op {
    demarrer,
    pause,
    reprise,
    arreter,
    scan,
    scanAussitot,
    annulerDernier,
    annulerPremierScan,
    corriger,
    changerLigne
};

// One step and what must hold after it; an empty expectation is not checked.
struct Etape {
    Op op;
    QString code = {};
    // Read only by corriger and changerLigne; other steps write 0 here to reach the expectations
    // that follow.
    double quantite = 0;
    QString compteurs = {};
    QString brouillon = {};
    QString dernier = {};
    // An optional because false is itself a result to check. It must stay empty on steps that are
    // not undos, as they produce no result to compare.
    std::optional<bool> annule = {};
};

struct Sequence {
    const char* nom;
    std::vector<Etape> etapes;
};

// Builds the same rank:message text as dernierEvenement(), so the two formats have to change
// together.
const auto T = [](TypeEvenementInventaire t, const char* message) {
    return QString::number(static_cast<int>(t)) + QLatin1Char(':') + QString::fromUtf8(message);
};
using TE = TypeEvenementInventaire;
const QString B = QStringLiteral("B-001");
const QString C = QStringLiteral("C-002");
// Starts with the ! that dernierEvenement() puts before an anomaly, so it can be appended directly
// to a T(...) text.
const QString anomalie = QStringLiteral("!La quantité a été modifiée ensuite ou la ligne n’existe plus.");

// Each sequence begins with only Cidre's uncounted line. When Beurre, scanned to 2, is changed to
// 5, the undo expecting 2 is refused, and so is the next one, expecting 1. In the tolerance case
// 2.0000009 is 0.0000009 away from 2, so the undo passes and writes 1; 1.00001 is 0.00001 away
// from 1 and blocks the next. Correcting to 7 leaves the counted quantity at 2, because that
// figure follows the scans and not the draft.
std::vector<Sequence> sequences() {
    return {
        {"CodeBeforeStartIsNotLookedUp",
         {{Op::scan, QStringLiteral("  B-001 "), 0, "0/0/0/0/0", "Cidre=-",
           T(TE::erreur, "Démarrez le comptage continu.")}}},
        {"TwoScansOfOneProductThenUndoBoth",
         {{Op::demarrer},
          {Op::scan, B, 0, "1/1/1/0/0", "Beurre=1 Cidre=-", T(TE::ajoutProduit, "Beurre trouvé.")},
          {Op::scan, B, 0, "2/1/2/0/0", "Beurre=2 Cidre=-", T(TE::incrementScan, "Beurre trouvé.")},
          // Only the top of the undo stack may be undone, whatever id is asked for.
          {Op::annulerPremierScan, {}, 0, "2/1/2/0/0", "Beurre=2 Cidre=-", {}, false},
          {Op::annulerDernier,
           {},
           0,
           "2/1/1/0/0",
           "Beurre=1 Cidre=-",
           T(TE::annulation, "Dernier scan annulé."),
           true},
          // Undoing the scan that created the line removes the line.
          {Op::annulerDernier, {}, 0, "2/0/0/0/0", "Cidre=-", {}, true},
          {Op::annulerDernier, {}, 0, "2/0/0/0/0", "Cidre=-", {}, false}}},
        {"UndoOfAnUncountedLineLeavesItUncounted",
         {{Op::demarrer},
          {Op::scan, C, 0, "1/1/1/0/0", "Cidre=1", T(TE::incrementScan, "Cidre trouvé.")},
          {Op::annulerDernier, {}, 0, "1/0/0/0/0", "Cidre=-", {}, true}}},
        {"PausedCountingRefusesCodesUntilResumed",
         {{Op::demarrer},
          {Op::pause},
          {Op::scan, B, 0, "0/0/0/0/0", "Cidre=-", T(TE::erreur, "Le comptage continu est en pause.")},
          {Op::reprise},
          {Op::scan, B, 0, "1/1/1/0/0", "Beurre=1 Cidre=-"}}},
        {"UnknownRepeatedInactiveAndEmptyCodes",
         {{Op::demarrer},
          {Op::scan, QStringLiteral("ZZZ"), 0, "0/0/0/1/0", "Cidre=-",
           T(TE::codeInconnu, "Produit introuvable pour le code ZZZ.")},
          {Op::scanAussitot,
           QStringLiteral("ZZZ"),
           0,
           "0/0/0/1/1",
           {},
           T(TE::doublonIgnore, "Double détection ignorée.")},
          {Op::scan, QStringLiteral("SAV-1"), 0, "0/0/0/1/1", "Cidre=-",
           T(TE::produitInactif, "Produit inactif : Savon.")},
          {Op::scan,
           QStringLiteral("   "),
           0,
           "0/0/0/1/1",
           {},
           T(TE::produitInactif, "Le code est vide ou invalide.")}}},
        {"CorrectionRemovesTheEarlierScansFromTheUndo",
         {{Op::demarrer},
          {Op::scan, B},
          {Op::scan, B},
          {Op::corriger,
           {},
           7,
           "2/1/2/0/0",
           "Beurre=7 Cidre=-",
           T(TE::modificationManuelle, "Quantité corrigée manuellement.")},
          {Op::annulerDernier, {}, 0, "2/1/2/0/0", "Beurre=7 Cidre=-", {}, false}}},
        {"LineChangedElsewhereIsNotUndone",
         {{Op::demarrer},
          {Op::scan, B},
          {Op::scan, B},
          {Op::changerLigne, {}, 5},
          {Op::annulerDernier,
           {},
           0,
           "2/1/2/0/0",
           "Beurre=5 Cidre=-",
           T(TE::incrementScan, "Beurre trouvé.") + anomalie,
           false},
          // The invalidated scan has left the stack: the one under it still matches nothing.
          {Op::annulerDernier, {}, 0, {}, "Beurre=5 Cidre=-", {}, false}}},
        {"UndoToleratesAMillionthButNotMore",
         {{Op::demarrer},
          {Op::scan, B},
          {Op::scan, B},
          {Op::changerLigne, {}, 2.0000009},
          {Op::annulerDernier, {}, 0, "2/1/1/0/0", {}, {}, true},
          {Op::changerLigne, {}, 1.00001},
          {Op::annulerDernier, {}, 0, "2/1/1/0/0", "Beurre=1.00001 Cidre=-", {}, false}}},
        {"StopAndStartAgainKeepTheCounters",
         {{Op::demarrer},
          {Op::scan, B},
          {Op::arreter},
          {Op::pause},
          {Op::scan, B, 0, "1/1/1/0/0", {}, T(TE::erreur, "Démarrez le comptage continu.")},
          {Op::demarrer},
          {Op::scan, B, 0, "2/1/2/0/0", "Beurre=2 Cidre=-"}}},
    };
}

// Google Test builds a new instance for each sequence, so counters, clock and draft do not carry
// over from one to the next.
class SequencesScanContinu : public ScanContinuTest, public ::testing::WithParamInterface<Sequence> {};

// The checks do not stop the loop, so one wrong step can make later ones fail too; the lowest step
// number in the output is the one to look at first.
TEST_P(SequencesScanContinu, EachStepLeavesTheCountsTheDraftAndTheJournalAsExpected) {
    QString premierScan;
    int n = 0;
    for (const Etape& e : GetParam().etapes) {
        SCOPED_TRACE(testing::Message() << "step " << ++n);
        // Declared inside the loop so that the result of an earlier undo cannot satisfy a later
        // step.
        std::optional<bool> annule;
        switch (e.op) {
        case Op::demarrer:
            controleur->demarrer();
            break;
        case Op::pause:
            controleur->mettreEnPause();
            break;
        case Op::reprise:
            controleur->reprendre();
            break;
        case Op::arreter:
            controleur->arreter();
            break;
        case Op::scan:
        case Op::scanAussitot: {
            // Without this pause, a code repeated at once is ignored as a double detection, which
            // is what scanAussitot is there to reach.
            if (e.op == Op::scan) {
                horlogeScan.avancerMs(2000);
            }
            const ResultatScanProduit r = controleur->traiterCode(e.code, SourceScanProduit::hid);
            // The journal is newest first, so the scan's event is at the front only right after
            // the scan. Its id is kept now because later events push it down.
            if (r.statut == StatutScanProduit::trouve && premierScan.isEmpty()) {
                premierScan = controleur->session().evenements.first().id;
            }
            break;
        }
        case Op::annulerDernier:
            annule = controleur->annulerDernierScan();
            break;
        case Op::annulerPremierScan:
            annule = controleur->annulerEvenement(premierScan);
            break;
        case Op::corriger:
            // The blank note makes the controller journal its default text, "Quantité corrigée
            // manuellement."
            controleur->corrigerQuantite(QStringLiteral("  "), beurre, e.quantite);
            break;
        case Op::changerLigne:
            // at() throws if Beurre has no line, so a sequence must scan it before this step.
            lignes.at(beurre).stockPhysique = e.quantite;
            break;
        }
        if (!e.compteurs.isEmpty()) {
            EXPECT_EQ(compteurs(), e.compteurs);
        }
        if (!e.brouillon.isEmpty()) {
            EXPECT_EQ(brouillon(), e.brouillon);
        }
        if (!e.dernier.isEmpty()) {
            EXPECT_EQ(dernierEvenement(), e.dernier);
        }
        // Tests whether an expectation is present, not its value, so an expected false is compared
        // too.
        if (e.annule) {
            EXPECT_EQ(annule, e.annule);
        }
    }
}

// Google Test wants parameter names that are unique and made of letters, digits or underscores, so
// nom must follow both rules.
INSTANTIATE_TEST_SUITE_P(Controleur, SequencesScanContinu, ::testing::ValuesIn(sequences()),
                         [](const auto& info) { return std::string(info.param.nom); });

TEST_F(ScanContinuTest, UndoMarksTheScanAndItsHistoryEntryAndOnlyTheTopIsOffered) {
    QSignalSpy changements(&*controleur, &InventaireScanContinuController::changed);
    controleur->demarrer();
    controleur->traiterCode(B, SourceScanProduit::manuel);
    horlogeScan.avancerMs(2000);
    controleur->traiterCode(B, SourceScanProduit::camera);
    const auto& s = controleur->session();
    // Two scans give two events: starting the count adds none. The numbers rise with each scan
    // while the list runs from newest to oldest.
    ASSERT_EQ(s.evenements.size(), 2);
    EXPECT_EQ(s.evenements.at(0).numero, 2);
    EXPECT_EQ(s.evenements.at(1).numero, 1);
    EXPECT_TRUE(s.evenements.at(1).id.endsWith(QStringLiteral("-1")));
    EXPECT_EQ(controleur->idEvenementAnnulable(), s.evenements.at(0).id);
    EXPECT_EQ(s.historique.at(0).action->type, TypeActionScanProduit::incrementQuantite);
    EXPECT_EQ(s.historique.at(1).action->type, TypeActionScanProduit::ajoutLigne);
    EXPECT_GT(changements.count(), 0);

    // Copied before the undo, which puts its own event at the front: the second scan then moves
    // from index 0 to 1 and the first from 1 to 2.
    const QString second = s.evenements.at(0).id;
    ASSERT_TRUE(controleur->annulerDernierScan());
    const auto& apres = controleur->session();
    EXPECT_TRUE(apres.historique.at(0).annule);
    EXPECT_FALSE(apres.historique.at(1).annule);
    ASSERT_EQ(apres.evenements.size(), 3);
    EXPECT_EQ(apres.evenements.at(0).type, TypeEvenementInventaire::annulation);
    // The undo is journalled as a change of its own, from 2 to 1, hence a variation of -1.
    EXPECT_EQ(apres.evenements.at(0).quantiteAvant, 2);
    EXPECT_EQ(apres.evenements.at(0).quantiteApres, 1);
    EXPECT_EQ(apres.evenements.at(0).variation, -1);
    EXPECT_EQ(apres.evenements.at(1).id, second);
    EXPECT_TRUE(apres.evenements.at(1).annule);
    EXPECT_FALSE(apres.evenements.at(1).annulable);
    // With the second scan undone, the offer moves down to the first scan and not to the undo
    // event.
    EXPECT_EQ(controleur->idEvenementAnnulable(), apres.evenements.at(2).id);
    EXPECT_EQ(apres.nombreScansReussis, 2);
}

// 501 scans are one more than the journal and the history hold, so number 1 is dropped and the
// list runs from 501 down to 2. The undo stack is not cut with them and keeps an entry for the
// dropped scan as well.
TEST_F(ScanContinuTest, JournalAndHistoryKeepTheNewest500AndTheUndoStackStaysWhole) {
    controleur->demarrer();
    for (int i = 0; i < 501; ++i) {
        horlogeScan.avancerMs(2000);
        ASSERT_EQ(controleur->traiterCode(B, SourceScanProduit::hid).statut, StatutScanProduit::trouve);
    }
    const auto& s = controleur->session();
    EXPECT_EQ(s.evenements.size(), 500);
    EXPECT_EQ(s.historique.size(), 500);
    EXPECT_EQ(s.evenements.first().numero, 501);
    EXPECT_EQ(s.evenements.last().numero, 2);
    EXPECT_EQ(s.nombreScansReussis, 501);
    EXPECT_EQ(controleur->tailleAnnulations(), 501);
    EXPECT_EQ(lignes.at(beurre).stockPhysique, 501);
}

TEST_F(ScanContinuTest, MissingRightRefusesBeforeAnythingChanges) {
    // Started while the rights are all present, so that a refused code is due to the withdrawn
    // right and not to a count that is not running.
    controleur->demarrer();
    for (const QString& droit :
         {QStringLiteral("inventaires.executer"), QStringLiteral("codes_produits.voir"),
          QStringLiteral("codes_produits.utiliser_inventaire")}) {
        SCOPED_TRACE(droit.toStdString());
        // One right is withdrawn at a time and given back at the end of the turn, which shows that
        // each is required on its own.
        autorisations.retirer(droit);
        EXPECT_THROW(controleur->traiterCode(B, SourceScanProduit::hid), PermissionRefuseeException);
        EXPECT_THROW(controleur->demarrer(), PermissionRefuseeException);
        autorisations.accorder(droit);
    }
    EXPECT_TRUE(controleur->session().evenements.isEmpty());
    EXPECT_EQ(brouillon(), QStringLiteral("Cidre=-"));

    horlogeScan.avancerMs(2000);
    controleur->traiterCode(B, SourceScanProduit::hid);
    // The last check of this test still finds a scan to undo: the refused undo has not taken it
    // off the stack, and asking does not need the withdrawn right.
    autorisations.retirer(QStringLiteral("inventaires.executer"));
    EXPECT_THROW(controleur->annulerDernierScan(), PermissionRefuseeException);
    EXPECT_THROW(controleur->corrigerQuantite({}, beurre, 3), PermissionRefuseeException);
    EXPECT_EQ(brouillon(), QStringLiteral("Beurre=1 Cidre=-"));
    EXPECT_TRUE(controleur->peutAnnulerDernierScan());
}

TEST_F(ScanContinuTest, CorrectionRefusesBadQuantitiesAndMissingLines) {
    // Infinity and NaN need their own cases: neither is below zero, so a test for negative values
    // alone would let them in.
    for (const double q : {-1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        try {
            controleur->corrigerQuantite({}, cidre, q);
            ADD_FAILURE() << "accepted " << q;
        } catch (const ArgumentInvalideError& e) {
            EXPECT_EQ(e.nom(), QStringLiteral("nouvelleQuantite"));
        }
    }
    // Beurre was not scanned here, so it has no line. Counting was not started either, yet the
    // correction of Cidre that follows succeeds: correcting does not need a running count.
    EXPECT_EQ(echecDe([&] { controleur->corrigerQuantite({}, beurre, 1); }),
              QStringLiteral("Cette ligne n’existe plus dans le brouillon."));
    controleur->corrigerQuantite(QStringLiteral("  casse  "), cidre, 3);
    // The journal shows the trimmed note, while the callback receives it as typed and stores its
    // spaces.
    EXPECT_EQ(dernierEvenement(), T(TE::modificationManuelle, "casse"));
    EXPECT_EQ(lignes.at(cidre).observation, QStringLiteral("  casse  "));
}

TEST_F(ScanContinuTest, AFailedWriteRecordsNothing) {
    controleur.reset();
    auto r = rappels();
    // Only the write is replaced. The controller has to call it before touching its counters,
    // journal, history or undo stack, otherwise the checks at the end would find traces of a scan
    // that was not written.
    r.appliquerScan = [](const Produit&) -> MutationInventaireScan {
        throw StateError(QStringLiteral("Inventaire non brouillon."));
    };
    controleur.emplace(*sessionScan, 7, r, autorisations, horloge);
    controleur->demarrer();
    EXPECT_THROW(controleur->traiterCode(B, SourceScanProduit::hid), StateError);
    EXPECT_EQ(compteurs(), QStringLiteral("0/0/0/0/0"));
    EXPECT_TRUE(controleur->session().evenements.isEmpty());
    EXPECT_TRUE(controleur->session().historique.isEmpty());
    EXPECT_FALSE(controleur->peutAnnulerDernierScan());
}

} // namespace
