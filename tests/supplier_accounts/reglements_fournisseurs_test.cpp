/*
 * Exercises supplier payment vouchers from draft to validation on a real database, then reads the
 * results back from the tables. A draft is made on a debt that has a validated bill; validating it
 * writes a payment and updates the voucher, the debt and the bill, with a register outflow when
 * the mode is cash. Refusals follow one pattern: take a snapshot with etatReglements, make the
 * call, compare the message, then check that the snapshot still matches. The tests share the
 * fixture's clock, open register and signed-in user, so those that close the register, change
 * establishment or drop rights do so before the calls that depend on it.
 */
#include "comptes_fournisseurs_fixture.h"
#include "core/montant_borne.h"
#include "core/permission_refusee_exception.h"
#include "core/texte_saisi.h"
#include "payments/modes_paiement.h"

#include <QRegularExpression>
#include <functional>
#include <limits>

using namespace zelvan;

namespace {

using Reglements = ReglementFournisseurService;

class ReglementsFournisseursTest : public test::ComptesFournisseursTest {
protected:
    // Moves the clock before drafting, so that successive drafts get different times, which the
    // newest-first listing below can be checked against. Observations are left empty; tests that
    // need them call the service directly or edit the draft. The amount comes before the mode
    // here, the reverse of the service's order.
    qint64 brouillon(qint64 detteId, double montant, const QString& mode = QStringLiteral("ESPECES"),
                     const QString& referencePaiement = QString()) {
        horloge.avancer(1000);
        return reglements.creerBrouillonDepuisDette(detteId, mode, QString(), referencePaiement, montant);
    }
    // Writes the status straight into the table, so the register is closed without the movements
    // or checks a real closing might bring.
    void fermerCaisse() {
        db().execute(QStringLiteral("UPDATE caisses SET statut = 'cloturee' WHERE id = ?"), {caisseId});
    }
};

TEST_F(ReglementsFournisseursTest, AValidationWritesEverythingOnceOrNothing) {
    struct Cas {
        const char* nom;
        // Changes the database between drafting and validating, to stand for something that
        // happened meanwhile. It receives the three ids so that a case can alter the debt, the
        // bill or the voucher.
        std::function<void(qint64 detteId, qint64 bonId, qint64 reglementId)> avant;
        QString erreur;
    };
    const QList<Cas> cas{
        {"no open register", [&](qint64, qint64, qint64) { fermerCaisse(); },
         CaisseService::messageAucuneCaisseOuverte()},
        {"an outflow above the register's balance",
         [&](qint64, qint64, qint64) {
             // Leaves 100 in the register against a voucher of 600.
             db().execute(QStringLiteral("UPDATE caisses SET fondTheorique = 100 WHERE id = ?"), {caisseId});
         },
         QStringLiteral("*")},
        {"the debt paid meanwhile",
         [&](qint64 detteId, qint64, qint64) {
             // Brings the debt to 900 paid and 100 due, under the 600 of a voucher that was
             // acceptable when it was drafted. Validation must check against the debt as it is
             // now, not as the draft saw it.
             db().execute(
                 QStringLiteral("UPDATE dettes_fournisseurs SET montantPaye = 900, resteDu = 100, statut = "
                                "'PARTIELLE' WHERE id = ?"),
                 {detteId});
         },
         DetteFournisseurService::messageDepassement()},
        {"the bill no longer validated",
         [&](qint64, qint64 bonId, qint64) {
             db().execute(
                 QStringLiteral(
                     "UPDATE bons_achat_fournisseurs SET statutDocumentaire = 'ANNULE' WHERE id = ?"),
                 {bonId});
         },
         Reglements::messageBonIntrouvable()},
        {"already validated",
         [&](qint64, qint64, qint64 reglementId) {
             // Changes the status alone, with no payment behind it, so the refusal depends on the
             // voucher's status.
             db().execute(QStringLiteral("UPDATE reglements_fournisseurs SET statut = 'VALIDE' WHERE id = ?"),
                          {reglementId});
         },
         Reglements::messageDejaValide()},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // Reopens and refills the register at every pass, because the first two cases close it or
        // lower its balance and would otherwise decide the outcome of the later ones.
        db().execute(
            QStringLiteral("UPDATE caisses SET statut = 'ouverte', fondTheorique = 10000 WHERE id = ?"),
            {caisseId});
        // A new bill and debt for each case, so the changes made to an earlier one have no effect
        // here.
        const Bon b = bon(1000);
        const qint64 id = brouillon(b.detteId, 600);
        c.avant(b.detteId, b.id, id);
        // Taken after the case's own change. A difference found at the end can then only come from
        // the validation that was refused.
        const QString avant = etatReglements();
        const QString message = test::messageErreur([&] { reglements.validerReglementDansTransaction(id); });
        // "*": the register's own refusal of an outflow above what it holds.
        const QString attendu =
            c.erreur == QStringLiteral("*")
                ? CaisseService::messageSoldeInsuffisant(
                      100, texte(QStringLiteral("SELECT devise FROM caisses WHERE id = ?"), {caisseId}))
                : c.erreur;
        EXPECT_EQ(message, attendu);
        EXPECT_EQ(etatReglements(), avant);
    }

    // The same voucher by cheque moves no cash, with no register open.
    fermerCaisse();
    const Bon b = bon(1000);
    // The lower-case mode and the padded reference are stored as CHEQUE and CHQ-77, which the
    // checks below confirm.
    const qint64 id = brouillon(b.detteId, 600, QStringLiteral("cheque"), QStringLiteral(" CHQ-77 "));
    // Counted just before validation, because earlier steps may already have recorded movements.
    const qint64 mouvements = compter(QStringLiteral("mouvements_caisse"));
    reglements.validerReglementDansTransaction(id);
    const ReglementFournisseur r = reglement(id);
    EXPECT_EQ(r.statut, QStringLiteral("VALIDE"));
    EXPECT_EQ(r.modePaiement, QStringLiteral("CHEQUE"));
    EXPECT_EQ(r.referencePaiement, QStringLiteral("CHQ-77"));
    EXPECT_FALSE(r.caisseId.has_value());
    EXPECT_TRUE(r.caisseNom.isEmpty());
    EXPECT_EQ(compter(QStringLiteral("mouvements_caisse")), mouvements);
    // 600 out of 1 000 leaves 400 due, so the debt and the bill must both become partial, each in
    // its own wording.
    EXPECT_EQ(dette(b.detteId).statut, QStringLiteral("PARTIELLE"));
    EXPECT_EQ(texte(QStringLiteral("SELECT etatReglement FROM bons_achat_fournisseurs WHERE id = ?"), {b.id}),
              QStringLiteral("PARTIELLEMENT_PAYE"));
    // A validated voucher is final: validating again, deleting and editing are each refused, with
    // a separate message.
    EXPECT_EQ(test::messageErreur([&] { reglements.validerReglementDansTransaction(id); }),
              Reglements::messageDejaValide());
    EXPECT_EQ(test::messageErreur([&] { reglements.supprimerBrouillon(id); }),
              Reglements::messageNonSupprimable());
    EXPECT_EQ(test::messageErreur([&] { reglements.modifierBrouillon(id, "CHEQUE", {}, {}, 1); }),
              Reglements::messageNonModifiable());
}

TEST_F(ReglementsFournisseursTest, TwoDraftsOnOneDebtTheSecondEditedDownToWhatRemains) {
    // Puts enough in the register for the cash outflows below, so that the refusals met here
    // concern the debt and not the balance.
    db().execute(QStringLiteral("UPDATE caisses SET fondTheorique = 200000 WHERE id = ?"), {caisseId});
    const Bon b = bon(100000, 40000);
    // Both drafts are accepted although 60 000 + 50 000 is more than the 60 000 due: a draft
    // reserves nothing on the debt, and the amount is checked again at validation.
    const qint64 grand = brouillon(b.detteId, 60000);
    const qint64 premier = brouillon(b.detteId, 50000);
    // Takes the debt from 40 000 to 90 000 paid, leaving 10 000.
    reglements.validerReglementDansTransaction(premier);

    const QString avant = etatReglements();
    // The same excess is worded in two ways: validation passes on the debt service's message,
    // while editing uses the voucher service's own, here for half a unit over the 10 000 left.
    EXPECT_EQ(test::messageErreur([&] { reglements.validerReglementDansTransaction(grand); }),
              DetteFournisseurService::messageDepassement());
    EXPECT_EQ(etatReglements(), avant);
    EXPECT_EQ(test::messageErreur([&] { reglements.modifierBrouillon(grand, "ESPECES", {}, {}, 10000.5); }),
              Reglements::messageDepassement());
    // Exactly what remains is accepted, so the limit is inclusive. The edit also puts the mode in
    // capitals and trims the observation.
    reglements.modifierBrouillon(grand, QStringLiteral("especes"), QStringLiteral(" solde "), QString(),
                                 10000);
    reglements.validerReglementDansTransaction(grand);

    // The debt and the bill hold their own copies of the amounts paid and left, so both are read
    // to show that validation keeps them in step.
    const DetteFournisseur d = dette(b.detteId);
    EXPECT_EQ(d.statut, QStringLiteral("SOLDEE"));
    EXPECT_EQ(d.resteDu, 0);
    EXPECT_EQ(d.montantPaye, 100000);
    const auto bonLu = *db().firstRow(
        QStringLiteral(
            "SELECT etatReglement, montantPaye, montantRestant FROM bons_achat_fournisseurs WHERE id = ?"),
        {b.id});
    EXPECT_EQ(bonLu.value("etatReglement").toString(), QStringLiteral("PAYE"));
    EXPECT_EQ(bonLu.value("montantPaye").toDouble(), 100000);
    EXPECT_EQ(bonLu.value("montantRestant").toDouble(), 0);

    const ReglementFournisseur r = reglement(grand);
    // The draft was made with 40 000 paid and 60 000 due, but the voucher ends with the figures
    // that stood just before its validation: 90 000 and 10 000. Adding its 10 000 gives 100 000
    // paid and nothing due.
    EXPECT_EQ(r.montantPayeAvant, 90000);
    EXPECT_EQ(r.resteAvant, 10000);
    EXPECT_EQ(r.montantPayeApres, 100000);
    EXPECT_EQ(r.resteApres, 0);
    EXPECT_EQ(r.montantInitialDette, 100000);
    EXPECT_EQ(r.observations, QStringLiteral("solde"));
    // The register's name and the validator's are stored on the voucher as text, next to the ids.
    EXPECT_EQ(r.caisseNom, QStringLiteral("Caisse #%1").arg(caisseId));
    EXPECT_EQ(r.utilisateurValidationNom, QStringLiteral("Awa Test"));
    EXPECT_EQ(r.utilisateurValidationId, utilisateurId);
    // The payment carries the voucher's reference and a device-unique tail; the outflow
    // shows the readable reference.
    const QString paiement =
        texte(QStringLiteral("SELECT reference FROM paiements_dettes_fournisseurs WHERE id = ?"),
              {*r.paiementDetteId});
    // The tail is a hyphen and eight lower-case hex digits. The voucher's reference can go into
    // the pattern unescaped because its letters, digits and hyphens have no special meaning there.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^%1-[0-9a-f]{8}$").arg(r.reference)).match(paiement).hasMatch())
        << paiement.toStdString();
    // Looks for the outflow by the voucher's reference without the tail. The result is
    // dereferenced directly, so this line depends on the movement having been written.
    const auto sortie =
        *db().firstRow(QStringLiteral("SELECT * FROM mouvements_caisse WHERE reference = ?"), {r.reference});
    EXPECT_EQ(sortie.value("type").toString(), QStringLiteral("sortie"));
    EXPECT_EQ(sortie.value("montant").toDouble(), 10000);
    EXPECT_EQ(sortie.value("origine").toString(), QStringLiteral("ACHAT"));
    EXPECT_EQ(sortie.value("description").toString(), QStringLiteral("Règlement fournisseur"));
    EXPECT_EQ(sortie.value("utilisateurNom").toString(), QStringLiteral("Awa Test"));

    const auto complet = reglements.recupererComplet(grand);
    ASSERT_TRUE(complet.has_value());
    EXPECT_EQ(complet->detteReference, d.reference);
    // Nothing is left to draft on a settled debt.
    EXPECT_EQ(test::messageErreur([&] { brouillon(b.detteId, 1); }), Reglements::messageDetteInactive());
}

TEST_F(ReglementsFournisseursTest, NumbersRunPerEstablishmentAndYearAndNeverGoBack) {
    // A second establishment in the same database gives the numbering something to be separate
    // from.
    const qint64 boutique2 = etablissement(QStringLiteral("B2"));
    const Bon b1 = bon(1000);
    const qint64 r1 = brouillon(b1.detteId, 100, QStringLiteral("CHEQUE"));
    reglements.validerReglementDansTransaction(r1);

    // Signs in to the second establishment before creating its supplier and article, so the bill
    // and voucher that follow belong to it.
    connecterDans(boutique2, droitsComptes());
    const qint64 f2 =
        fournisseur(QStringLiteral("Grossiste Awa"), QVariant(), boutique2, QStringLiteral("sup-2"));
    const qint64 a2 = article(QStringLiteral("A2"), 0, 0, 100, false, false, boutique2);
    const Bon b2 = bon(1000, 0, QStringLiteral("CHEQUE"), f2, a2);
    const qint64 r2 = brouillon(b2.detteId, 100, QStringLiteral("CHEQUE"));
    reglements.validerReglementDansTransaction(r2);
    EXPECT_EQ(reglement(r1).reference, QStringLiteral("REG-F-2025-000001"));
    EXPECT_EQ(reglement(r2).reference, QStringLiteral("REG-F-2025-000001"));
    // Each voucher's payment is its own, although their readable references are equal.
    EXPECT_NE(reglement(r1).paiementDetteId, reglement(r2).paiementDetteId);
    // Two vouchers exist by now, but the listing returns one: it is limited to the establishment
    // of the current session.
    EXPECT_EQ(reglements.lister().size(), 1);

    connecterDans(1, droitsComptes());
    // Back in the first establishment the count goes on from 1 to 2, untouched by the voucher
    // drafted in the other.
    const qint64 r3 = brouillon(b1.detteId, 100, QStringLiteral("CHEQUE"));
    EXPECT_EQ(reglement(r3).reference, QStringLiteral("REG-F-2025-000002"));
    reglements.supprimerBrouillon(r3);
    // The helper's argument is used as the source of a count, so a condition can follow the
    // table's name. Deleting a draft removes its row instead of marking it.
    EXPECT_EQ(compter(QStringLiteral("reglements_fournisseurs WHERE id = ") + QString::number(r3)), 0);
    // Number 2 was freed by the deletion but is not given out again; the next draft takes 3. A
    // reference already read or printed therefore cannot come to mean another voucher.
    const qint64 r4 = brouillon(b1.detteId, 100, QStringLiteral("CHEQUE"));
    EXPECT_EQ(reglement(r4).reference, QStringLiteral("REG-F-2025-000003"));

    // The clock counts in microseconds, hence the multiplication of Qt's milliseconds by 1000.
    // Eight in the morning local time on 1 January falls in 2026 whatever the machine's time zone.
    horloge.regler(QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::LocalTime).toMSecsSinceEpoch() * 1000);
    const qint64 r5 = brouillon(b1.detteId, 100, QStringLiteral("CHEQUE"));
    EXPECT_EQ(reglement(r5).reference, QStringLiteral("REG-F-2026-000001"));
    // The draft keeps what the debt owed when it was drafted.
    EXPECT_EQ(reglement(r5).resteAvant, 900);
    EXPECT_EQ(reglement(r5).fournisseurNomHistorique, QStringLiteral("Grossiste Awa"));
    EXPECT_EQ(reglement(r5).utilisateurCreationNom, QStringLiteral("Awa Test"));
}

TEST_F(ReglementsFournisseursTest, ListingSearchesTextLiterallyInAnyCaseOfLetters) {
    const Bon b = bon(10000);
    // The references come in pairs that a LIKE pattern would confuse: with % as a wildcard "50%"
    // would also find "500 axb", and with _ as a wildcard "a_b" would also find "axb".
    const qint64 pourcent = brouillon(b.detteId, 10, QStringLiteral("CHEQUE"), QStringLiteral("remise 50%"));
    const qint64 souligne = brouillon(b.detteId, 10, QStringLiteral("CHEQUE"), QStringLiteral("a_b"));
    const qint64 autre = brouillon(b.detteId, 10, QStringLiteral("CHEQUE"), QStringLiteral("500 axb"));
    const qint64 cheque = brouillon(b.detteId, 10, QStringLiteral("CHEQUE"), QStringLiteral("Chèque CHQ-1"));
    // Returns the ids in the order of the listing, so the comparisons check the sorting as well as
    // the matches.
    const auto ids = [&](const QString& recherche) {
        QList<qint64> liste;
        for (const auto& r : reglements.lister(recherche))
            liste << *r.id;
        return liste;
    };
    EXPECT_EQ(ids(QStringLiteral("50%")), QList<qint64>{pourcent});
    EXPECT_EQ(ids(QStringLiteral("a_b")), QList<qint64>{souligne});
    // The search text is trimmed and case is ignored, so "chq" finds "Chèque CHQ-1" through its
    // second word.
    EXPECT_EQ(ids(QStringLiteral("  chq ")), QList<qint64>{cheque});
    // All four references share this prefix, and they come back newest first, the reverse of their
    // creation.
    EXPECT_EQ(ids(QStringLiteral("REG-f-2025-00000")), (QList<qint64>{cheque, autre, souligne, pourcent}));
    // The supplier's name and the bill's reference are searched too.
    EXPECT_EQ(ids(QStringLiteral("grossiste awa")).size(), 4);
    EXPECT_EQ(ids(reglement(autre).bonAchatReference.toLower()).size(), 4);

    // Signs in again with no rights at all. Reading is refused just like writing, and the
    // permission error must come up even though the voucher and the debt exist.
    connecterDans(1, {});
    for (const auto& action : QList<std::function<void()>>{
             [&] { reglements.lister(); }, [&] { reglements.recupererComplet(autre); },
             [&] { reglements.creerBrouillonDepuisDette(b.detteId, "CHEQUE", {}, {}, 1); },
             [&] { reglements.modifierBrouillon(autre, "CHEQUE", {}, {}, 1); },
             [&] { reglements.supprimerBrouillon(autre); },
             [&] { reglements.validerReglementDansTransaction(autre); }})
        EXPECT_THROW(action(), PermissionRefuseeException);
}

TEST_F(ReglementsFournisseursTest, DraftingRefusals) {
    const Bon b = bon(1000);
    struct Cas {
        const char* nom;
        qint64 dette;
        double montant;
        QString mode;
        QString erreur;
    };
    // Each case has one thing wrong, so the message shows which check stopped it. Asking for
    // 1000.01 on a debt of 1 000 gives the inactive-debt message here, unlike an edit, which
    // reports an excess. The unknown debt is an id 100 beyond the single one created.
    const QList<Cas> cas{
        {"nothing", b.detteId, 0, "CHEQUE", Reglements::messageMontant()},
        {"on credit", b.detteId, 10, "CREDIT", Reglements::messageMode()},
        {"an unknown mode", b.detteId, 10, "TROC", ModesPaiement::messageInconnu()},
        {"more than is due", b.detteId, 1000.01, "CHEQUE", Reglements::messageDetteInactive()},
        {"an unknown debt", b.detteId + 100, 10, "CHEQUE", Reglements::messageDetteIntrouvable()},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(test::messageErreur([&] { brouillon(c.dette, c.montant, c.mode); }), c.erreur);
    }
    // A debt whose bill is not (or no longer) validated has nothing a voucher could update.
    db().execute(
        QStringLiteral("UPDATE bons_achat_fournisseurs SET statutDocumentaire = 'ANNULE' WHERE id = ?"),
        {b.id});
    EXPECT_EQ(test::messageErreur([&] { brouillon(b.detteId, 10); }), Reglements::messageSansBon());
    // Neither the cases above nor the cancelled bill left a draft behind.
    EXPECT_EQ(compter(QStringLiteral("reglements_fournisseurs")), 0);
}

} // namespace

namespace {

// The search reads its rows by position, the voucher's own read through the map: a
// validated voucher and a draft must come out of both alike.
TEST_F(ReglementsFournisseursTest, TheListReadsEveryColumnAsTheSingleReadDoes) {
    const Bon b = bon(10000);
    // The validated cash voucher fills in the register, payment and validation columns, and the
    // cheque draft leaves them null. Together they show a column read from the wrong position in
    // either state.
    const qint64 valide = brouillon(b.detteId, 300, QStringLiteral("ESPECES"), QStringLiteral("R-9"));
    reglements.validerReglementDansTransaction(valide);
    const qint64 brouillonId = brouillon(b.detteId, 20, QStringLiteral("CHEQUE"));
    // Indexed by id, because this test compares contents and not order.
    QMap<qint64, ReglementFournisseur> listes;
    for (const ReglementFournisseur& r : reglements.lister())
        listes.insert(*r.id, r);
    // Stops here if a voucher is missing: value() would return a default object for an unknown id,
    // and the long run of comparisons would fail without showing why.
    ASSERT_EQ(listes.size(), 2);
    for (const qint64 id : {valide, brouillonId}) {
        SCOPED_TRACE(id);
        const ReglementFournisseur a = listes.value(id);
        const ReglementFournisseur e = reglement(id);
        EXPECT_EQ(a.entrepriseId, e.entrepriseId);
        EXPECT_EQ(a.etablissementId, e.etablissementId);
        EXPECT_EQ(a.reference, e.reference);
        EXPECT_EQ(a.fournisseurId, e.fournisseurId);
        EXPECT_EQ(a.fournisseurNomHistorique, e.fournisseurNomHistorique);
        EXPECT_EQ(a.detteFournisseurId, e.detteFournisseurId);
        EXPECT_EQ(a.bonAchatFournisseurId, e.bonAchatFournisseurId);
        EXPECT_EQ(a.bonAchatReference, e.bonAchatReference);
        EXPECT_EQ(a.paiementDetteId, e.paiementDetteId);
        EXPECT_EQ(a.dateReglement, e.dateReglement);
        EXPECT_DOUBLE_EQ(a.montant, e.montant);
        EXPECT_EQ(a.modePaiement, e.modePaiement);
        EXPECT_EQ(a.caisseId, e.caisseId);
        EXPECT_EQ(a.caisseNom, e.caisseNom);
        EXPECT_EQ(a.referencePaiement, e.referencePaiement);
        EXPECT_EQ(a.observations, e.observations);
        EXPECT_EQ(a.statut, e.statut);
        EXPECT_DOUBLE_EQ(a.montantInitialDette, e.montantInitialDette);
        EXPECT_DOUBLE_EQ(a.montantPayeAvant, e.montantPayeAvant);
        EXPECT_DOUBLE_EQ(a.montantPayeApres, e.montantPayeApres);
        EXPECT_DOUBLE_EQ(a.resteAvant, e.resteAvant);
        EXPECT_DOUBLE_EQ(a.resteApres, e.resteApres);
        EXPECT_EQ(a.utilisateurCreationId, e.utilisateurCreationId);
        EXPECT_EQ(a.utilisateurCreationNom, e.utilisateurCreationNom);
        EXPECT_EQ(a.utilisateurValidationId, e.utilisateurValidationId);
        EXPECT_EQ(a.utilisateurValidationNom, e.utilisateurValidationNom);
        EXPECT_EQ(a.dateValidation, e.dateValidation);
        EXPECT_EQ(a.createdAt, e.createdAt);
        EXPECT_EQ(a.updatedAt, e.updatedAt);
    }
    // Checks fixed values too, since two reads that both lost a column would still agree with each
    // other.
    EXPECT_EQ(listes.value(valide).statut, QStringLiteral("VALIDE"));
    EXPECT_TRUE(listes.value(valide).paiementDetteId.has_value());
    EXPECT_TRUE(listes.value(valide).dateValidation.has_value());
    EXPECT_FALSE(listes.value(brouillonId).paiementDetteId.has_value());
    EXPECT_FALSE(listes.value(brouillonId).caisseId.has_value());
}

TEST_F(ReglementsFournisseursTest, AmountsBeyondMoneyAndUnknownModesChangeNoTable) {
    const Bon b = bon(1000);
    // This draft is the target of the edits below. Its number is drawn before the snapshot, so it
    // is part of the expected state.
    const qint64 id = brouillon(b.detteId, 300, QStringLiteral("CHEQUE"), QStringLiteral("R-1"));
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QString especes = QStringLiteral("ESPECES");
    struct Cas {
        const char* nom;
        double montant;
        QString mode;
        QString erreur;
    };
    // The amounts fall into two groups. Finite ones above the bound get the bound's message, even
    // though they also exceed the debt; infinite, NaN, negative and zero ones get the ordinary
    // amount message. In the mode cases the amount is a valid 10, so the mode alone is at fault.
    const QList<Cas> cas{
        {"1e300", 1e300, especes, MontantBorne::messageInvalide()},
        {"just beyond the bound", MontantBorne::limite + 1, especes, MontantBorne::messageInvalide()},
        {"+inf", inf, especes, Reglements::messageMontant()},
        {"NaN", nan, especes, Reglements::messageMontant()},
        {"-5", -5, especes, Reglements::messageMontant()},
        {"0", 0, especes, Reglements::messageMontant()},
        {"bitcoin", 10, QStringLiteral("bitcoin"), ModesPaiement::messageInconnu()},
        {"n'importe quoi", 10, QStringLiteral("n'importe quoi"), ModesPaiement::messageInconnu()},
        {"on credit", 10, QStringLiteral("CREDIT"), Reglements::messageMode()},
    };
    // The voucher's number is drawn in the write: a refusal takes none.
    const auto etat = [&] {
        QString texte = etatReglements();
        for (const auto& l :
             db().rawQuery(QStringLiteral("SELECT serie, dernierNumero FROM compteurs_references")))
            texte += l.value(QStringLiteral("serie")).toString() + QLatin1Char('=') +
                     l.value(QStringLiteral("dernierNumero")).toString() + QLatin1Char('\n');
        return texte;
    };
    const QString avant = etat();
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(test::messageErreur([&] { brouillon(b.detteId, c.montant, c.mode); }), c.erreur);
        EXPECT_EQ(etat(), avant);
        // The same values must be refused with the same message when editing, so a valid draft
        // cannot be turned into one that could not have been created.
        EXPECT_EQ(test::messageErreur([&] { reglements.modifierBrouillon(id, c.mode, {}, {}, c.montant); }),
                  c.erreur);
        EXPECT_EQ(etat(), avant);
    }
}

TEST_F(ReglementsFournisseursTest, TheVoucherStoresItsTypedTextsCleaned) {
    const Bon b = bon(1000);
    const QChar nul(0);
    // Calls the service directly, since the helper passes no observation. The texts contain a
    // right-to-left override, an escape character and a zero byte, placed inside the text or next
    // to its edges so that trimming alone would not remove them all.
    const qint64 id = reglements.creerBrouillonDepuisDette(
        b.detteId, QStringLiteral("CHEQUE"),
        QStringLiteral(" livré\n") + QChar(0x202E) + QStringLiteral("à temps\x1B "),
        QStringLiteral(" CHQ") + nul + QStringLiteral("-77\t"), 300);
    // " CHQ", the zero byte and "-77" with its tab come out as CHQ-77: the control character is
    // dropped and the two halves close up.
    EXPECT_EQ(reglement(id).referencePaiement, QStringLiteral("CHQ-77"));
    // The line break stays because an observation may run over several lines, while the override,
    // the escape character and the outer spaces are gone.
    EXPECT_EQ(reglement(id).observations, QStringLiteral("livré\nà temps"));

    const QString avant = etatReglements();
    // Text that is too long is refused with a message naming the field and its limit; it is not
    // cut short. The amount and the mode are valid, so the length is what stops the edit.
    EXPECT_EQ(test::messageErreur([&] {
                  reglements.modifierBrouillon(id, QStringLiteral("CHEQUE"),
                                               QString(100 * 1024, QLatin1Char('n')), QString(), 300);
              }),
              TexteSaisi::messageTropLong(QStringLiteral("L’observation"), TexteSaisi::longueurNote));
    EXPECT_EQ(test::messageErreur([&] {
                  // The payment reference has its own, shorter limit, which 65 characters already
                  // exceed.
                  reglements.modifierBrouillon(id, QStringLiteral("CHEQUE"), QString(),
                                               QString(65, QLatin1Char('r')), 300);
              }),
              TexteSaisi::messageTropLong(QStringLiteral("La référence du paiement"),
                                          TexteSaisi::longueurReference));
    // Neither refused edit replaced the cleaned texts stored above.
    EXPECT_EQ(etatReglements(), avant);
}

} // namespace
