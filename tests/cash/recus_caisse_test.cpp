/*
 * Checks the rules of cash receipts through the service and then in the stored rows. A draft takes
 * a numbered reference while a drawer is open; validation makes it final and, for modes that feed
 * the drawer, posts one movement that changes the balance. Tests therefore open a drawer first,
 * create drafts, validate them, and compare rows, counts and balance before and after. The
 * signed-in user, the clock and the open drawer are shared state that a test changes midway to
 * reach another case. A last fixture makes disk writes fail to see what a commit leaves behind.
 */
#include "cash/caisse.h"
#include "cash/caisse_exception.h"
#include "comptes_caisse_fixture.h"
#include "core/montant_borne.h"
#include "core/permission_refusee_exception.h"
#include "payments/modes_paiement.h"

#include "support/vfs_de_panne.h"
#include <limits>

using namespace zelvan;

namespace {

// Adds an input builder and two row readers to the shared cash fixture. The readers query the
// table directly, so the checks do not depend on the rights or filters of the service under test.
class RecusCaisseTest : public test::ComptesCaisseTest {
protected:
    // With no argument this is a valid cash-in of 5000 in cash. The motive of a cash-in, the
    // description and the name carry outer spaces on purpose: the stored values are expected
    // without them, such as "Paul" for "  Paul  ".
    SaisieRecuCaisse saisie(const QString& type = RecuCaisse::entree, double montant = 5000,
                            const QString& mode = QStringLiteral("ESPECES")) {
        SaisieRecuCaisse s;
        s.typeRecu = type;
        s.montant = montant;
        s.motif =
            type == RecuCaisse::entree ? QStringLiteral(" Apport de caisse ") : QStringLiteral("Transport");
        s.description = QStringLiteral(" fonds du matin ");
        s.modePaiement = mode;
        s.nomRemettantOuBeneficiaire = QStringLiteral("  Paul  ");
        return s;
    }
    // The id must belong to a stored row, because the result is dereferenced without a check.
    QString reference(qint64 id) {
        return db()
            .scalar(QStringLiteral("SELECT reference FROM recus_caisse WHERE id = ?"), {id})
            ->toString();
    }
    // Reads every column, so comparing two of these rows shows that nothing at all in the receipt
    // changed. The row must exist.
    SqlRow ligne(qint64 id) {
        return *db().firstRow(QStringLiteral("SELECT * FROM recus_caisse WHERE id = ?"), {id});
    }
};

TEST_F(RecusCaisseTest, SeriesRunPerDirectionDayAndEstablishmentAndNeverGoBack) {
    caisse.ouvrirCaisse(QString(), 1000);
    const qint64 a = recus.creerBrouillon(saisie());
    const qint64 b = recus.creerBrouillon(saisie());
    const qint64 c = recus.creerBrouillon(saisie());
    // A reference is made of the direction, the day and a six-digit number. The three cash-ins
    // take 1, 2 and 3, and the cash-out that follows still starts at 1 because its series is
    // separate.
    EXPECT_EQ(reference(a), QStringLiteral("ENT-20260305-000001"));
    EXPECT_EQ(reference(c), QStringLiteral("ENT-20260305-000003"));
    EXPECT_EQ(reference(recus.creerBrouillon(saisie(RecuCaisse::sortie, 10))),
              QStringLiteral("SOR-20260305-000001"));
    // Deleting the latest draft, or one in the middle, hands no number back.
    recus.supprimerBrouillon(b);
    recus.supprimerBrouillon(c);
    // Numbers 2 and 3 were deleted, yet the next draft gets 4. A number computed from the
    // remaining rows would have given 2 again.
    EXPECT_EQ(reference(recus.creerBrouillon(saisie())), QStringLiteral("ENT-20260305-000004"));
    // The next day starts again.
    horloge.avancer(24LL * 3600 * 1000 * 1000);
    // The clock counts in microseconds: 24 × 3600 × 1000 × 1000 is one day, so the date goes from
    // 20260305 to 20260306 and the number returns to 1.
    EXPECT_EQ(reference(recus.creerBrouillon(saisie())), QStringLiteral("ENT-20260306-000001"));
    // Another establishment has series of its own.
    const qint64 autre = creerEtablissement(QStringLiteral("B"));
    // The same reference as the one just created in the first establishment is expected here, so a
    // reference is unique only within its establishment.
    connecter(tousLesDroits(), autre);
    caisse.ouvrirCaisse(QString(), 0);
    EXPECT_EQ(reference(recus.creerBrouillon(saisie())), QStringLiteral("ENT-20260306-000001"));
}

TEST_F(RecusCaisseTest, ArgumentsAndSessionAreCheckedBeforeAnyWrite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Cas {
        const char* nom;
        SaisieRecuCaisse saisie;
        QString message;
    };
    // Receipt types are matched with their case. The movements table does use lower-case types, so
    // the two spellings are not interchangeable.
    SaisieRecuCaisse type = saisie();
    type.typeRecu = QStringLiteral("entree");
    SaisieRecuCaisse motif = saisie();
    motif.motif = QStringLiteral("   ");
    // No drawer is open while this table runs. Each faulty input must still get the message about
    // its own fault, which shows that arguments are checked before the drawer; only the last row,
    // whose input is valid, reaches the drawer message. NaN needs its own row because every
    // ordering comparison with it is false, so a simple lower limit would let it pass.
    const QList<Cas> cas{
        {"lower-case type", type, RecuCaisseService::messageType()},
        {"0.000001", saisie(RecuCaisse::entree, 0.000001), RecuCaisseService::messageMontant()},
        {"not a number", saisie(RecuCaisse::entree, nan), RecuCaisseService::messageMontant()},
        {"infinite", saisie(RecuCaisse::entree, std::numeric_limits<double>::infinity()),
         RecuCaisseService::messageMontant()},
        {"negative", saisie(RecuCaisse::sortie, -5), RecuCaisseService::messageMontant()},
        {"beyond any money amount", saisie(RecuCaisse::entree, 1e300), MontantBorne::messageInvalide()},
        {"just beyond the bound", saisie(RecuCaisse::entree, MontantBorne::limite + 1),
         MontantBorne::messageInvalide()},
        {"an unknown mode", saisie(RecuCaisse::entree, 5000, QStringLiteral("bitcoin")),
         ModesPaiement::messageInconnu()},
        {"on credit", saisie(RecuCaisse::entree, 5000, QStringLiteral("À crédit")),
         ModesPaiement::messageInadmis()},
        {"blank motive", motif, RecuCaisseService::messageMotif()},
        {"no open session", saisie(), CaisseService::messageAucuneCaisseOuverte()},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(messageDe([&] { recus.creerBrouillon(c.saisie); }), c.message);
    }
    // A refused draft leaves no receipt and no movement, and it takes no number either: the
    // reference counters have no row yet.
    EXPECT_EQ(compter(QStringLiteral("recus_caisse")), 0);
    EXPECT_EQ(compter(QStringLiteral("compteurs_references")), 0);
    EXPECT_EQ(compter(QStringLiteral("mouvements_caisse")), 0);
    caisse.ouvrirCaisse(QString(), 0);
    // An open drawer takes an amount up to the bound, never past it.
    EXPECT_EQ(messageDe([&] { recus.creerBrouillon(saisie(RecuCaisse::entree, 1e300)); }),
              MontantBorne::messageInvalide());
    EXPECT_EQ(compter(QStringLiteral("recus_caisse")), 0);
    // The smallest amounts are split between two values: 0.000001 was refused above and 0.000002
    // is accepted, then read back without rounding.
    const qint64 id = recus.creerBrouillon(saisie(RecuCaisse::entree, 0.000002));
    const SqlRow l = ligne(id);
    EXPECT_EQ(l.value("montant").toDouble(), 0.000002);
    EXPECT_EQ(l.value("motif").toString(), QStringLiteral("Apport de caisse"));
    EXPECT_EQ(l.value("nomRemettantOuBeneficiaire").toString(), QStringLiteral("Paul"));
    EXPECT_EQ(l.value("statut").toString(), QStringLiteral("BROUILLON"));
    // The creator's name is stored on the receipt beside the id.
    EXPECT_EQ(l.value("utilisateurCreationId").toLongLong(), utilisateurId);
    EXPECT_EQ(l.value("utilisateurCreationNom").toString(), QStringLiteral("Awa Gérante"));
}

TEST_F(RecusCaisseTest, ValidationPostsOneMovementOnlyInAModeThatFeedsTheDrawer) {
    struct Cas {
        QString mode;
        bool mouvement;
    };
    caisse.ouvrirCaisse(QString(), 5000);
    // Follows the balance the drawer should show. It goes 5000, 10000, 15000 with the first two
    // modes, stays at 15000 for mobile money and cheque, and ends at 20000 with the last one.
    double attendu = 5000;
    // An empty mode and a lower-case "especes" both count as cash, so they post a movement like
    // "ESPECES".
    for (const Cas& c : {Cas{"ESPECES", true}, Cas{"", true}, Cas{"MTN_MOBILE_MONEY", false},
                         Cas{"CHEQUE", false}, Cas{"especes", true}}) {
        SCOPED_TRACE(c.mode.toStdString());
        // Counted before the draft is created, so a movement posted too early, by the draft
        // itself, would also be noticed.
        const qint64 mouvements = compter(QStringLiteral("mouvements_caisse"));
        const qint64 id = recus.creerBrouillon(saisie(RecuCaisse::entree, 5000, c.mode));
        const RecuCaisse valide = recus.validerRecu(id);
        EXPECT_EQ(valide.statut, RecuCaisse::valide);
        EXPECT_EQ(valide.sessionCaisseId, caisse.exigerCaisseOuverte().id);
        EXPECT_EQ(valide.utilisateurValidationNom, QStringLiteral("Awa Gérante"));
        const SqlRow l = ligne(id);
        EXPECT_EQ(l.value("statut").toString(), QStringLiteral("VALIDE"));
        EXPECT_EQ(l.value("utilisateurValidationId").toLongLong(), utilisateurId);
        EXPECT_EQ(compter(QStringLiteral("mouvements_caisse")), mouvements + (c.mouvement ? 1 : 0));
        // The link to a movement is null exactly when the mode stays outside the drawer.
        EXPECT_EQ(l.value("mouvementCaisseId").isNull(), !c.mouvement);
        const auto complet = recus.recupererRecuComplet(id);
        ASSERT_TRUE(complet);
        if (c.mouvement) {
            attendu += 5000;
            // The movement and the receipt must point to each other: the receipt holds the
            // movement's id, the movement holds the receipt's reference. Its description is built
            // from the motive after trimming.
            const SqlRow m = derniereLigne(QStringLiteral("mouvements_caisse"));
            EXPECT_EQ(m.value("id").toLongLong(), l.value("mouvementCaisseId").toLongLong());
            EXPECT_EQ(m.value("description").toString(),
                      QStringLiteral("Entrée manuelle : Apport de caisse"));
            EXPECT_EQ(m.value("origine").toString(), QStringLiteral("RECU_CAISSE"));
            EXPECT_EQ(m.value("reference").toString(), reference(id));
            EXPECT_EQ(m.value("utilisateurNom").toString(), QStringLiteral("Awa Gérante"));
            EXPECT_EQ(complet->mouvementReference, reference(id));
        } else {
            EXPECT_EQ(complet->mouvementReference, QString());
        }
        // The balance is read in each round, including the rounds without a movement, where it
        // must not move.
        EXPECT_EQ(solde(), attendu);
    }
    // A mode outside the drawer still needs its session open.
    const qint64 cheque = recus.creerBrouillon(saisie(RecuCaisse::sortie, 999999, QStringLiteral("CHEQUE")));
    // The draft is a cash-out of 999999 against a balance of 20000, but a cheque takes nothing
    // from the drawer. What stops its validation is the closed drawer.
    caisse.fermerCaisse(QString(), attendu);
    EXPECT_EQ(messageDe([&] { recus.validerRecu(cheque); }), CaisseService::messageAucuneCaisseOuverte());
}

TEST_F(RecusCaisseTest, ValidationEdgeCasesLeaveTheDraftAsItWas) {
    caisse.ouvrirCaisse(QString(), 1000);
    // A cash-out above the balance stays a draft, without a movement.
    const qint64 trop = recus.creerBrouillon(saisie(RecuCaisse::sortie, 1000.5));
    const qint64 mouvements = compter(QStringLiteral("mouvements_caisse"));
    // The drawer holds 1000 and the draft asks for 1000.5, so the message names the 1000
    // available. Status and movement count are then read again to show that the refusal left
    // nothing half done.
    EXPECT_EQ(messageDe([&] { recus.validerRecu(trop); }),
              CaisseService::messageSoldeInsuffisant(1000, QStringLiteral("FCFA")));
    EXPECT_EQ(ligne(trop).value("statut").toString(), QStringLiteral("BROUILLON"));
    EXPECT_EQ(compter(QStringLiteral("mouvements_caisse")), mouvements);

    // A type change keeps "ENT-"; the validation then takes the money out.
    const qint64 change = recus.creerBrouillon(saisie());
    // The reference is drawn when the draft is created and is not redrawn on an edit, so its
    // prefix may disagree with the direction. The stored type decides the movement: 1000 - 400
    // leaves 600.
    recus.modifierBrouillon(change, saisie(RecuCaisse::sortie, 400));
    EXPECT_TRUE(reference(change).startsWith(QStringLiteral("ENT-")));
    EXPECT_EQ(recus.validerRecu(change).typeRecu, RecuCaisse::sortie);
    EXPECT_EQ(derniereLigne(QStringLiteral("mouvements_caisse")).value("type").toString(),
              QStringLiteral("sortie"));
    EXPECT_EQ(solde(), 600.0);

    // Validated: a second validation, an edit and a deletion each fail and change nothing.
    const SqlRow avant = ligne(change);
    EXPECT_EQ(messageDe([&] { recus.validerRecu(change); }), RecuCaisseService::messageDejaValide());
    EXPECT_EQ(messageDe([&] { recus.modifierBrouillon(change, saisie()); }),
              RecuCaisseService::messageModification());
    EXPECT_EQ(messageDe([&] { recus.supprimerBrouillon(change); }), RecuCaisseService::messageSuppression());
    // The full row is compared after the three refusals, so a change of any column, not just the
    // status, would fail here.
    EXPECT_EQ(ligne(change), avant);
    EXPECT_EQ(messageDe([&] { recus.validerRecu(9999); }), RecuCaisseService::messageIntrouvable());

    // A movement already posted under the reference blocks the validation.
    const qint64 doublon = recus.creerBrouillon(saisie());
    // Inserts by hand a movement that carries the draft's own reference and the receipt origin, as
    // if the receipt had already been posted. Validation must notice it although the draft itself
    // is still unvalidated.
    db().execute(
        QStringLiteral("INSERT INTO mouvements_caisse (caisseId, dateMouvement, type, montant, soldeApres, "
                       "reference, origine, entrepriseId, etablissementId) VALUES (?, 'd', 'entree', 1, 601, "
                       "?, 'RECU_CAISSE', 1, 1)"),
        {caisse.exigerCaisseOuverte().id.value(), reference(doublon)});
    EXPECT_EQ(messageDe([&] { recus.validerRecu(doublon); }), RecuCaisseService::messageMouvementExistant());

    // The session of a draft closes: no session, then a new session that is not the draft's.
    const qint64 ancien = recus.creerBrouillon(saisie());
    // A draft belongs to the drawer session in which it was created. With nothing open the missing
    // drawer is reported; once another session is open the message changes, because the draft is
    // not moved to the new session.
    caisse.fermerCaisse(QString(), 600);
    EXPECT_EQ(messageDe([&] { recus.validerRecu(ancien); }), CaisseService::messageAucuneCaisseOuverte());
    caisse.ouvrirCaisse(QString(), 0);
    EXPECT_EQ(messageDe([&] { recus.validerRecu(ancien); }), RecuCaisseService::messageSessionFermee());
    // It can still be edited with no session check, and deleted.
    EXPECT_NO_THROW(recus.modifierBrouillon(ancien, saisie(RecuCaisse::entree, 10)));
    EXPECT_NO_THROW(recus.supprimerBrouillon(ancien));
}

TEST_F(RecusCaisseTest, SummaryAndSearchFollowTheFiltersAndTheReader) {
    caisse.ouvrirCaisse(QString(), 10000);
    recus.validerRecu(recus.creerBrouillon(saisie(RecuCaisse::entree, 5000)));
    SaisieRecuCaisse sortie = saisie(RecuCaisse::sortie, 1500);
    // Contains the two wildcards of SQL LIKE and a backslash, to be searched below as ordinary
    // characters.
    sortie.description = QStringLiteral("taxi 100%_ok\\");
    recus.validerRecu(recus.creerBrouillon(sortie));
    recus.creerBrouillon(saisie(RecuCaisse::entree, 700));

    // Totals count validated receipts only: 5000 in, 1500 out, 3500 net. The draft of 700 is in
    // the number of receipts but in no total, and the opening 10000 is not part of the net figure.
    const ResumeRecusCaisse tout = recus.recupererResume(QString(), QString());
    EXPECT_EQ(tout.totalEntrees, 5000.0);
    EXPECT_EQ(tout.totalSorties, 1500.0);
    EXPECT_EQ(tout.soldeNet, 3500.0);
    EXPECT_EQ(tout.nombreRecus, 3);
    EXPECT_EQ(tout.nombreBrouillons, 1);
    // Filtering on drafts finds the one of 700, and its amount still stays out of the totals.
    const ResumeRecusCaisse brouillons = recus.recupererResume(RecuCaisse::brouillon, QString());
    EXPECT_EQ(brouillons.totalEntrees + brouillons.totalSorties, 0.0);
    EXPECT_EQ(brouillons.nombreRecus, 1);
    EXPECT_EQ(recus.recupererResume(QString(), RecuCaisse::sortie).totalEntrees, 0.0);

    struct Cas {
        QString recherche;
        int trouves;
    };
    // Outer spaces are dropped and case is ignored, so "paul" finds all three. "%" and "_" must
    // find only the taxi receipt; taken as wildcards they would match every row. "1500" finds
    // nothing because amounts are not searched, and an empty text applies no filter.
    for (const Cas& c : {Cas{"  SOR-2026  ", 1}, Cas{"apport", 2}, Cas{"paul", 3}, Cas{"100%_ok\\", 1},
                         Cas{"%", 1}, Cas{"_", 1}, Cas{"1500", 0}, Cas{"", 3}}) {
        SCOPED_TRACE(c.recherche.toStdString());
        EXPECT_EQ(recus.recupererRecus(QString(), QString(), c.recherche).size(), c.trouves);
    }
    // Both filters apply together: of the two cash-ins, the one of 700 is a draft and drops out.
    EXPECT_EQ(recus.recupererRecus(RecuCaisse::valide, RecuCaisse::entree).size(), 1);
}

TEST_F(RecusCaisseTest, ACashierSeesOnlyTheirOwnReceiptsUnlessAllowedAll) {
    caisse.ouvrirCaisse(QString(), 0);
    const qint64 duGerant = recus.creerBrouillon(saisie());
    const qint64 caissier = creerUtilisateur(QStringLiteral("u-caissier"), QStringLiteral("Jean Caissier"));
    // All rights but the one to see every user's receipts, so any difference in the results comes
    // from that right alone.
    QStringList droits = tousLesDroits();
    droits.removeAll(QStringLiteral("recus_caisse.voir_tous_utilisateurs"));
    connecter(droits, 1, caissier);
    const qint64 duCaissier = recus.creerBrouillon(saisie());
    const auto siens = recus.recupererRecus(QString(), QString());
    ASSERT_EQ(siens.size(), 1);
    EXPECT_EQ(siens.first().id, duCaissier);
    EXPECT_EQ(recus.recupererResume(QString(), QString()).nombreRecus, 1);
    // Reading someone else's receipt returns an empty result instead of throwing, the same answer
    // for the caller as having nothing to show.
    EXPECT_FALSE(recus.recupererRecuComplet(duGerant));
    EXPECT_TRUE(recus.recupererRecuComplet(duCaissier));
    // Signs the manager back in with every right: both receipts are listed, and the cashier's can
    // be opened in full.
    connecter(tousLesDroits());
    EXPECT_EQ(recus.recupererRecus(QString(), QString()).size(), 2);
    EXPECT_TRUE(recus.recupererRecuComplet(duCaissier));
}

// The rule that keeps a cashier to their own receipts guards the writes as it guards the reads:
// another user's draft is not found, and stays as it was.
TEST_F(RecusCaisseTest, ACashierWritesOnlyTheirOwnReceiptsUnlessAllowedAll) {
    caisse.ouvrirCaisse(QString(), 10000);
    const qint64 caissier = creerUtilisateur(QStringLiteral("u-caissier"), QStringLiteral("Jean Caissier"));
    QStringList siensSeulement = tousLesDroits();
    siensSeulement.removeAll(QStringLiteral("recus_caisse.voir_tous_utilisateurs"));
    struct Cas {
        const char* nom;
        std::function<void(qint64)> action;
        QString refus;
    };
    // The refusals reuse existing messages: edit and delete answer as they do for a validated
    // receipt, and validate answers as it does for an id that does not exist.
    const QList<Cas> cas{
        {"edit", [&](qint64 id) { recus.modifierBrouillon(id, saisie(RecuCaisse::entree, 7777)); },
         RecuCaisseService::messageModification()},
        {"delete", [&](qint64 id) { recus.supprimerBrouillon(id); }, RecuCaisseService::messageSuppression()},
        {"validate", [&](qint64 id) { recus.validerRecu(id); }, RecuCaisseService::messageIntrouvable()},
    };
    struct Lecteur {
        const char* nom;
        QStringList droits;
        bool tous;
    };
    // Two readers and three actions make six rounds. The second reader is the same cashier with
    // the wider right, which proves that the right decides, not the identity.
    for (const Lecteur& l : {Lecteur{"own receipts only", siensSeulement, false},
                             Lecteur{"every user's receipts", tousLesDroits(), true}}) {
        for (const Cas& c : cas) {
            SCOPED_TRACE(std::string(l.nom) + " / " + c.nom);
            // The previous round left the cashier signed in. The manager must be back before the
            // draft is created, or it would belong to the cashier and the refusal would not be
            // tested.
            connecter(tousLesDroits());
            const qint64 duGerant = recus.creerBrouillon(saisie());
            const SqlRow avant = ligne(duGerant);
            const qint64 mouvementsAvant = compter(QStringLiteral("mouvements_caisse"));
            connecter(l.droits, 1, caissier);
            const QString message = messageDe([&] { c.action(duGerant); });
            if (l.tous) {
                // This text is what messageDe() gives back when the action throws nothing.
                EXPECT_EQ(message, QStringLiteral("<aucune erreur>"));
                // The action has gone through, so the draft is edited, deleted or validated by
                // now, and the checks for an unchanged row below do not apply.
                continue;
            }
            EXPECT_EQ(message, c.refus);
            EXPECT_EQ(ligne(duGerant), avant);
            EXPECT_EQ(compter(QStringLiteral("mouvements_caisse")), mouvementsAvant);
            // Their own draft goes through.
            const qint64 sien = recus.creerBrouillon(saisie());
            EXPECT_EQ(messageDe([&] { c.action(sien); }), QStringLiteral("<aucune erreur>"));
        }
    }
}

TEST_F(RecusCaisseTest, EachOperationAsksForItsRight) {
    caisse.ouvrirCaisse(QString(), 1000);
    const qint64 entree = recus.creerBrouillon(saisie());
    const qint64 sortie = recus.creerBrouillon(saisie(RecuCaisse::sortie, 10));
    struct Cas {
        QString droit;
        std::function<void()> action;
    };
    // One entry for each operation and the right it needs. The same two drafts serve the whole
    // table, which works because each call is refused: a deletion that went through would leave
    // nothing for the entries after it.
    const QList<Cas> cas{
        {"recus_caisse.creer", [&] { recus.creerBrouillon(saisie()); }},
        {"recus_caisse.modifier_brouillon", [&] { recus.modifierBrouillon(entree, saisie()); }},
        {"recus_caisse.supprimer_brouillon", [&] { recus.supprimerBrouillon(entree); }},
        {"recus_caisse.valider_entree", [&] { recus.validerRecu(entree); }},
        {"recus_caisse.valider_sortie", [&] { recus.validerRecu(sortie); }},
        {"recus_caisse.voir", [&] { recus.recupererRecus(QString(), QString()); }},
        {"recus_caisse.voir_montants", [&] { recus.recupererResume(QString(), QString()); }},
        {"recus_caisse.voir_montants", [&] { recus.recupererRecuComplet(entree); }},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.droit.toStdString());
        // Starts from all rights and takes away one, so the refusal can only come from that right.
        QStringList sans = tousLesDroits();
        sans.removeAll(c.droit);
        connecter(sans);
        EXPECT_THROW(c.action(), PermissionRefuseeException);
    }
    EXPECT_EQ(ligne(entree).value("statut").toString(), QStringLiteral("BROUILLON"));
    EXPECT_EQ(ligne(sortie).value("statut").toString(), QStringLiteral("BROUILLON"));

    // The balance is for those who draft or correct receipts.
    connecter({QStringLiteral("recus_caisse.voir"), QStringLiteral("ventes.creer")});
    EXPECT_THROW(recus.verifierSoldeDisponible(), PermissionRefuseeException);
    // Either right is enough by itself. The balance is still the opening 1000, since the two
    // drafts were never validated and a draft reserves no money.
    for (const char* droit : {"recus_caisse.creer", "recus_caisse.modifier_brouillon"}) {
        connecter({QString::fromLatin1(droit)});
        EXPECT_EQ(recus.verifierSoldeDisponible(), 1000.0) << droit;
    }
    connecter(tousLesDroits());
    caisse.fermerCaisse(QString(), 1000);
    // The drawer was closed under full rights just before. With the right present, the missing
    // drawer is now what gets reported, not a refused permission.
    connecter({QStringLiteral("recus_caisse.creer")});
    EXPECT_EQ(messageDe([&] { recus.verifierSoldeDisponible(); }),
              CaisseService::messageAucuneCaisseOuverte());
}

} // namespace

namespace {

// Adds a disk whose writes can be made to fail. The member is constructed before SetUp() runs, so
// it is in place for whatever SetUp() opens.
class RecusCaisseDisqueTest : public RecusCaisseTest {
protected:
    test::VfsDePanne disque;
};

} // namespace

// Two drafts meet the same failed sync with opposite results. The kept one brings the balance from
// 5000 to 7000, the lost one leaves it at 7000, and its retry brings it to 10000.
TEST_F(RecusCaisseDisqueTest, AValidationKeptByTheDiskIsReportedDoneAndALostOneCanBeRetried) {
    caisse.ouvrirCaisse(QString(), 5000);
    const qint64 gardee = recus.creerBrouillon(saisie(RecuCaisse::entree, 2000));
    const qint64 perdue = recus.creerBrouillon(saisie(RecuCaisse::entree, 3000));
    const qint64 mouvements = compter(QStringLiteral("mouvements_caisse"));

    disque.echouerSyncJournal();
    disque.garderJournal();
    // The sync fails during this validation but its journal is kept, so the change did reach the
    // disk. The call must return the validated receipt instead of an error, which would invite the
    // user to post the money twice.
    const RecuCaisse valide = recus.validerRecu(gardee);
    disque.garderJournal(false);
    EXPECT_EQ(valide.id, std::optional<qint64>(gardee));
    EXPECT_EQ(valide.statut, RecuCaisse::valide);
    EXPECT_EQ(compter(QStringLiteral("mouvements_caisse")), mouvements + 1);
    EXPECT_EQ(solde(), 7000.0);
    // Asking again is refused as already done, never a second inflow.
    EXPECT_EQ(messageDe([&] { recus.validerRecu(gardee); }), RecuCaisseService::messageDejaValide());

    horloge.avancer(1000);
    // Same failure without keeping the journal: the validation is undone, so the call throws and
    // the receipt is still a draft that can be validated later.
    disque.echouerSyncJournal();
    EXPECT_THROW(recus.validerRecu(perdue), DatabaseException);
    EXPECT_EQ(ligne(perdue).value("statut").toString(), QStringLiteral("BROUILLON"));
    EXPECT_EQ(solde(), 7000.0);
    // The disk is not reset before this call; the armed failure was spent by the previous one.
    EXPECT_EQ(recus.validerRecu(perdue).statut, RecuCaisse::valide);
    EXPECT_EQ(compter(QStringLiteral("mouvements_caisse")), mouvements + 2);
    EXPECT_EQ(solde(), 10000.0);
    // Exactly two failures took place, one for each armed sync. Without this check the test could
    // pass with a failure that never reached a write.
    EXPECT_EQ(disque.pannesDonnees(), 2);
}

// A draft's number is drawn in its write: after a commit the disk kept, the draft found by
// that number is the answer, and a lost one leaves no row and no number taken.
TEST_F(RecusCaisseDisqueTest, ADraftKeptByTheDiskIsReportedCreatedOnce) {
    caisse.ouvrirCaisse(QString(), 5000);
    disque.echouerSyncJournal();
    disque.garderJournal();
    // The commit is reported as failed although it was kept, so the call must return the id of the
    // stored draft. The count of 1 below shows that the write was not simply run a second time.
    const qint64 gardee = recus.creerBrouillon(saisie(RecuCaisse::entree, 2000));
    disque.garderJournal(false);
    EXPECT_EQ(disque.pannesDonnees(), 1);
    EXPECT_EQ(compter(QStringLiteral("recus_caisse")), 1);
    EXPECT_EQ(ligne(gardee).value("statut").toString(), QStringLiteral("BROUILLON"));

    horloge.avancer(1000);
    disque.echouerSyncJournal();
    EXPECT_THROW(recus.creerBrouillon(saisie(RecuCaisse::entree, 3000)), DatabaseException);
    EXPECT_EQ(disque.pannesDonnees(), 2);
    // The lost draft adds no row: only the first one remains.
    EXPECT_EQ(compter(QStringLiteral("recus_caisse")), 1);
    const qint64 suivante = recus.creerBrouillon(saisie(RecuCaisse::entree, 3000));
    // The first draft holds number 1 and the lost one left number 2 free, since its counter was
    // undone with its row. This differs from deleting a draft, after which the number stays used.
    EXPECT_TRUE(ligne(suivante).value("reference").toString().endsWith(QStringLiteral("-000002")));
}
