/*
 * Checks the statement service on real rows: the fixture creates bills and vouchers through the
 * application services, a test then alters dates, statuses or amounts by SQL, and the generated
 * statement is compared as text. The lines, the summary, the open debts and the warnings are
 * checked together, since they must agree with each other. Database, clock and current supplier
 * are shared by the cases of a test, so each table-driven case first switches to a new supplier
 * and only then prepares its documents. Further tests cover the rights, refused arguments, the
 * absence of writes and rounding.
 */
#include "comptes_fournisseurs_fixture.h"
#include "core/permission_refusee_exception.h"
#include "supplier_accounts/releve_fournisseur_service.h"
#include "support/session_de_test.h"

#include <functional>

using namespace zelvan;

namespace {

using Releves = ReleveFournisseurService;
using Filtre = FiltreTypeReleveFournisseur;

// The order counts: the service asks for the rights in this sequence, and the test on rights
// compares its requests with this list position by position.
const QStringList kDroitsReleve{QStringLiteral("releves_fournisseurs.voir"),
                                QStringLiteral("releves_fournisseurs.voir_soldes"),
                                QStringLiteral("fournisseurs.voir"),
                                QStringLiteral("dettes_fournisseurs.voir"),
                                QStringLiteral("reglements_fournisseurs.voir"),
                                QStringLiteral("finances.prix_achat")};

// Two fixed decimals, so that 1000.5 reads "1000.50" and a difference under half a cent does not
// fail a comparison.
QString montant(double v) {
    return QString::number(v, 'f', 2);
}

// A statement as lines of text, so that a table row reads like the statement it expects.
QString texteLignes(const ReleveCompteFournisseur& r) {
    QStringList t;
    // One row per line, as type, debit/credit=running balance: a bill of 10 reads
    // "ACHAT_FOURNISSEUR 10.00/0.00=10.00".
    for (const auto& l : r.lignes)
        t << QStringLiteral("%1 %2/%3=%4").arg(l.type, montant(l.debit), montant(l.credit), montant(l.solde));
    return t.join(QLatin1Char('\n'));
}

QString texteResume(const ReleveCompteFournisseur& r) {
    const auto& s = r.resume;
    // The first arg call fills %1 to %6 in one pass with the strings; the second then takes the
    // lowest marker left, %7, for the number of debts.
    return QStringLiteral("ouverture %1 achats %2 paiements %3 cloture %4 ouvertes %5 echues %6 n %7")
        .arg(montant(s.soldeOuverture), montant(s.totalAchats), montant(s.totalPaiements),
             montant(s.soldeCloture), montant(s.totalDettesOuvertes), montant(s.totalDettesEchues))
        .arg(s.nombreDettesOuvertes);
}

QString texteDettes(const ReleveCompteFournisseur& r) {
    QStringList t;
    // The overdue flag is written after the age label, so a debt whose label and flag disagree
    // shows up in the comparison. No open debt gives an empty text.
    for (const auto& d : r.dettesOuvertes)
        t << QStringLiteral("%1 paye %2 reste %3 %4%5")
                 .arg(montant(d.montantInitial), montant(d.montantPaye), montant(d.resteDu), d.anciennete,
                      d.echue ? QStringLiteral(" echue") : QString());
    return t.join(QLatin1Char('\n'));
}

class ReleveFournisseurTest : public test::ComptesFournisseursTest {
protected:
    // The base fixture must be set up first. Its own rights are kept beside the statement rights,
    // because the tests also create and validate bills and vouchers.
    void SetUp() override {
        ComptesFournisseursTest::SetUp();
        connecterDans(1, droitsComptes() + kDroitsReleve);
    }

    // A validated voucher of `montant` on a debt, paid by cheque so that no register moves.
    qint64 regler(qint64 detteId, double montant) {
        // Moving the clock on puts the voucher after the bill it pays; a case that wants both at
        // one instant has to rewrite the date. The id returned is the voucher's, not that of the
        // payment its validation records.
        horloge.avancer(1000);
        const qint64 id = reglements.creerBrouillonDepuisDette(detteId, QStringLiteral("CHEQUE"), QString(),
                                                               QString(), montant);
        reglements.validerReglementDansTransaction(id);
        return id;
    }
    // SQL cannot bind a table or column name, so those two are written into the statement and only
    // the values are bound. The row is changed directly, leaving its other columns and the linked
    // rows as they were.
    void dater(const char* table, const char* colonne, qint64 id, const QString& date) {
        db().execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE id = ?")
                         .arg(QString::fromLatin1(table), QString::fromLatin1(colonne)),
                     {date, id});
    }
    QString referenceBon(qint64 id) {
        return valeur(QStringLiteral("SELECT reference FROM bons_achat_fournisseurs WHERE id = ?"), {id})
            .toString();
    }
    QString referenceReglement(qint64 id) {
        return valeur(QStringLiteral("SELECT reference FROM reglements_fournisseurs WHERE id = ?"), {id})
            .toString();
    }
    // Marks the payment row alone. The bill, the debt and the voucher keep saying it was paid,
    // which is the disagreement the tests need.
    void annulerPaiement(qint64 paiementId) {
        db().execute(
            QStringLiteral("UPDATE paiements_dettes_fournisseurs SET dateAnnulation = ? WHERE id = ?"),
            {QStringLiteral("2025-03-01T10:00:00.000"), paiementId});
    }
    // Puts the filter first, unlike the service, because the cases vary it more readily than the
    // dates. It reads the supplier current at the time of the call.
    ReleveCompteFournisseur releve(Filtre filtre = Filtre::toutes, std::optional<QDate> debut = std::nullopt,
                                   std::optional<QDate> fin = std::nullopt) {
        return service.genererReleve(debut, fin, filtre, fournisseurId);
    }

    // The base class's members are built before this one, so the objects it is given already
    // exist.
    Releves service{base.helper(), contexte, securite, horloge};
};

TEST_F(ReleveFournisseurTest, StatementsFromTheBillsTheirPaymentsAndTheVouchers) {
    struct Cas {
        const char* nom;
        // Run inside the loop, not while the table is built: the captures are by reference, so the
        // documents go to the supplier chosen for that case.
        std::function<void()> preparer;
        Filtre filtre = Filtre::toutes;
        std::optional<QDate> debut;
        std::optional<QDate> fin;
        QString lignes;
        QString resume;
        QString dettes;
    };
    const QList<Cas> cas{
        {"a bill, its initial payment and a voucher at the same instant",
         [&] {
             const auto b = bon(100000, 40000);
             const qint64 r = regler(b.detteId, 25000);
             // With the voucher given the bill's own date, the date can no longer order the three
             // lines. The purchase must still come first, then the initial payment, then the
             // voucher, or the running balances 100000, 60000 and 35000 would differ.
             dater(
                 "reglements_fournisseurs", "dateReglement", r,
                 valeur(QStringLiteral("SELECT dateAchat FROM bons_achat_fournisseurs WHERE id = ?"), {b.id})
                     .toString());
         },
         Filtre::toutes, std::nullopt, std::nullopt,
         "ACHAT_FOURNISSEUR 100000.00/0.00=100000.00\nPAIEMENT_INITIAL 0.00/40000.00=60000.00\n"
         "REGLEMENT_FOURNISSEUR 0.00/25000.00=35000.00",
         "ouverture 0.00 achats 100000.00 paiements 65000.00 cloture 35000.00 ouvertes 35000.00 echues 0.00 "
         "n 1",
         "100000.00 paye 65000.00 reste 35000.00 Non échue"},
        {"a bill paid in full has no debt", [&] { bon(50000, 50000); }, Filtre::toutes, std::nullopt,
         std::nullopt, "ACHAT_FOURNISSEUR 50000.00/0.00=50000.00\nPAIEMENT_INITIAL 0.00/50000.00=0.00",
         "ouverture 0.00 achats 50000.00 paiements 50000.00 cloture 0.00 ouvertes 0.00 echues 0.00 n 0", ""},
        {"payments only: the totals and the running balance still hold the purchases",
         [&] {
             // The filter hides lines without changing the sums: the first visible balance is
             // already 100000 - 40000 = 60000. The later bill of 1000.50 is not listed either, yet
             // the closing balance is 101000.50 - 65000 = 36000.50.
             const auto b = bon(100000, 40000);
             regler(b.detteId, 25000);
             horloge.avancer(1000);
             bon(1000.5);
         },
         Filtre::paiements, std::nullopt, std::nullopt,
         "PAIEMENT_INITIAL 0.00/40000.00=60000.00\nREGLEMENT_FOURNISSEUR 0.00/25000.00=35000.00",
         "ouverture 0.00 achats 101000.50 paiements 65000.00 cloture 36000.50 ouvertes 36000.50 echues 0.00 "
         "n 2",
         "100000.00 paye 65000.00 reste 35000.00 Non échue\n1000.50 paye 0.00 reste 1000.50 Non échue"},
        {"purchases only",
         [&] {
             // The reverse filter: both payments disappear from the lines but still make up the
             // 65000 of the summary.
             const auto b = bon(100000, 40000);
             regler(b.detteId, 25000);
         },
         Filtre::achats, std::nullopt, std::nullopt, "ACHAT_FOURNISSEUR 100000.00/0.00=100000.00",
         "ouverture 0.00 achats 100000.00 paiements 65000.00 cloture 35000.00 ouvertes 35000.00 echues 0.00 "
         "n 1",
         "100000.00 paye 65000.00 reste 35000.00 Non échue"},
        {"operations before the start make the opening balance",
         [&] {
             // The old bill leaves 100000 - 30000 = 70000, which becomes the opening balance; the
             // new one brings it to 90000. The period's totals count only the 20000, while the
             // open debts include both bills whatever their date.
             const auto ancien = bon(100000, 30000);
             dater("bons_achat_fournisseurs", "dateAchat", ancien.id,
                   QStringLiteral("2025-02-01T10:00:00.000"));
             // The payment is moved along with its bill so that both fall before the start. It is
             // found through the debt, where it is the only payment.
             db().execute(QStringLiteral("UPDATE paiements_dettes_fournisseurs SET datePaiement = ? WHERE "
                                         "detteFournisseurId = ?"),
                          {QStringLiteral("2025-02-01T10:00:00.000"), ancien.detteId});
             bon(20000);
         },
         Filtre::toutes, QDate(2025, 2, 2), std::nullopt, "ACHAT_FOURNISSEUR 20000.00/0.00=90000.00",
         "ouverture 70000.00 achats 20000.00 paiements 0.00 cloture 90000.00 ouvertes 90000.00 echues 0.00 n "
         "2",
         "100000.00 paye 30000.00 reste 70000.00 Non échue\n20000.00 paye 0.00 reste 20000.00 Non échue"},
        {"the end bound leaves later operations out and ages the debts at its last instant",
         [&] {
             // On 28 February the debt due on 20 January is 39 days late, hence the 31 to 60
             // bracket. The bill of 500 keeps the clock's date, 1 March, so neither its line nor
             // its debt appears.
             const auto b = bon(1000);
             dater("bons_achat_fournisseurs", "dateAchat", b.id, QStringLiteral("2025-01-10T10:00:00.000"));
             dater("bons_achat_fournisseurs", "dateEcheance", b.id,
                   QStringLiteral("2025-01-20T00:00:00.000"));
             bon(500);
         },
         Filtre::toutes, std::nullopt, QDate(2025, 2, 28), "ACHAT_FOURNISSEUR 1000.00/0.00=1000.00",
         "ouverture 0.00 achats 1000.00 paiements 0.00 cloture 1000.00 ouvertes 1000.00 echues 1000.00 n 1",
         "1000.00 paye 0.00 reste 1000.00 31 à 60 jours echue"},
        {"debts by age at the present time (1 March, 09:00)",
         [&] {
             // These dates sit on the edges of the brackets. 29 January is 31 calendar days before
             // 1 March and still falls in the first one, 28 January in the second, which fits
             // whole days counted from the end of the due day: 30 and 31. 1 December gives 89 that
             // way and stays within 90. A debt due today is not overdue, nor is one without a due
             // date, so five of the seven make up the 500.
             for (const char* echeance :
                  {"2025-01-29", "2025-01-28", "2025-02-28", "2025-03-01", "2024-12-01", "2024-11-01", ""}) {
                 const auto b = bon(100);
                 // The empty entry skips the update and leaves the bill as it was created.
                 if (*echeance)
                     dater("bons_achat_fournisseurs", "dateEcheance", b.id,
                           QString::fromLatin1(echeance) + QStringLiteral("T00:00:00.000"));
             }
         },
         Filtre::achats, std::nullopt, std::nullopt,
         [] {
             // Called on the spot to build the seven expected rows, whose balance grows by 100
             // from 100.00 to 700.00.
             QStringList t;
             for (int i = 1; i <= 7; ++i)
                 t << QStringLiteral("ACHAT_FOURNISSEUR 100.00/0.00=%1.00").arg(i * 100);
             return t.join(QLatin1Char('\n'));
         }(),
         "ouverture 0.00 achats 700.00 paiements 0.00 cloture 700.00 ouvertes 700.00 echues 500.00 n 7",
         "100.00 paye 0.00 reste 100.00 1 à 30 jours echue\n"
         "100.00 paye 0.00 reste 100.00 31 à 60 jours echue\n"
         "100.00 paye 0.00 reste 100.00 1 à 30 jours echue\n"
         "100.00 paye 0.00 reste 100.00 Non échue\n"
         "100.00 paye 0.00 reste 100.00 61 à 90 jours echue\n"
         "100.00 paye 0.00 reste 100.00 Plus de 90 jours echue\n"
         "100.00 paye 0.00 reste 100.00 Non échue"},
        {"drafts and cancelled documents appear nowhere",
         [&] {
             // Only this bill may count. The others are a cancelled bill with an initial payment
             // of 500, a draft bill of 700, a draft voucher of 100 and a cancelled voucher of 200;
             // counting any of them would change the totals of 1000, 0 and 1000.
             const auto valide = bon(1000);
             const auto annule = bon(2000, 500);
             db().execute(
                 QStringLiteral(
                     "UPDATE bons_achat_fournisseurs SET statutDocumentaire = 'ANNULE' WHERE id = ?"),
                 {annule.id});
             BonAchatFournisseur entete;
             entete.fournisseurId = fournisseurId;
             entete.typeOrigine = BonAchatFournisseur::origineDirecte();
             BonAchatFournisseurLigne l;
             l.produitId = produitA;
             l.produitNomHistorique = QStringLiteral("A");
             l.quantite = 1;
             l.prixAchatUnitaire = 700;
             bons.enregistrerBrouillon(entete, std::nullopt, {l});
             horloge.avancer(1000);
             reglements.creerBrouillonDepuisDette(valide.detteId, QStringLiteral("CHEQUE"), {}, {}, 100);
             horloge.avancer(1000);
             const qint64 refuse =
                 reglements.creerBrouillonDepuisDette(valide.detteId, QStringLiteral("CHEQUE"), {}, {}, 200);
             db().execute(QStringLiteral("UPDATE reglements_fournisseurs SET statut = 'ANNULE' WHERE id = ?"),
                          {refuse});
         },
         Filtre::toutes, std::nullopt, std::nullopt, "ACHAT_FOURNISSEUR 1000.00/0.00=1000.00",
         "ouverture 0.00 achats 1000.00 paiements 0.00 cloture 1000.00 ouvertes 1000.00 echues 0.00 n 1",
         "1000.00 paye 0.00 reste 1000.00 Non échue"},
        {"a debt's unlinked payments are summed, one received from another device included",
         [&] {
             // The inserted payment belongs to no voucher, so it joins the initial one in a single
             // line: 40000 + 10000 = 50000. The bill itself still records 40000, which shows that
             // the payment rows are what is summed when a debt exists.
             const auto b = bon(100000, 40000);
             db().execute(
                 QStringLiteral(
                     "INSERT INTO paiements_dettes_fournisseurs (reference, detteFournisseurId, montant, "
                     "datePaiement, modePaiement, entrepriseId, etablissementId, createdAt) VALUES "
                     "('PDF-AUTRE-APPAREIL', ?, 10000, '2025-03-01T09:30:00.000', 'CHEQUE', 1, 1, "
                     "'2025-03-01T09:30:00.000')"),
                 {b.detteId});
         },
         Filtre::toutes, std::nullopt, std::nullopt,
         "ACHAT_FOURNISSEUR 100000.00/0.00=100000.00\nPAIEMENT_INITIAL 0.00/50000.00=50000.00",
         "ouverture 0.00 achats 100000.00 paiements 50000.00 cloture 50000.00 ouvertes 50000.00 echues 0.00 "
         "n 1",
         "100000.00 paye 50000.00 reste 50000.00 Non échue"},
        {"a cancelled initial payment counts nowhere, whatever the bill says it paid",
         [&] {
             // The bill still says 40000 was paid, but its debt has no payment left in force, so
             // the whole 100000 remains due.
             const auto b = bon(100000, 40000);
             annulerPaiement(valeur(QStringLiteral("SELECT id FROM paiements_dettes_fournisseurs WHERE "
                                                   "detteFournisseurId = ?"),
                                    {b.detteId})
                                 .toLongLong());
         },
         Filtre::toutes, std::nullopt, std::nullopt, "ACHAT_FOURNISSEUR 100000.00/0.00=100000.00",
         "ouverture 0.00 achats 100000.00 paiements 0.00 cloture 100000.00 ouvertes 100000.00 echues 0.00 n "
         "1",
         "100000.00 paye 0.00 reste 100000.00 Non échue"},
        {"another supplier's operations stay out",
         [&] {
             // Both suppliers have the same context, so only the supplier's id can keep the 3000
             // out.
             const qint64 autre =
                 fournisseur(QStringLiteral("Autre"), QVariant(), 1, QStringLiteral("autre"));
             bon(3000, 0, QStringLiteral("CHEQUE"), autre);
             bon(10);
         },
         Filtre::toutes, std::nullopt, std::nullopt, "ACHAT_FOURNISSEUR 10.00/0.00=10.00",
         "ouverture 0.00 achats 10.00 paiements 0.00 cloture 10.00 ouvertes 10.00 echues 0.00 n 1",
         "10.00 paye 0.00 reste 10.00 Non échue"},
    };
    for (qsizetype i = 0; i < cas.size(); ++i) {
        const auto& c = cas[i];
        SCOPED_TRACE(c.nom);
        // A supplier of its own per case: the others' documents never reach its statement.
        fournisseurId = fournisseur(QStringLiteral("Fournisseur %1").arg(i), QVariant(), 1,
                                    QStringLiteral("fournisseur-%1").arg(i));
        c.preparer();
        const auto r = releve(c.filtre, c.debut, c.fin);
        EXPECT_EQ(texteLignes(r), c.lignes);
        EXPECT_EQ(texteResume(r), c.resume);
        EXPECT_EQ(texteDettes(r), c.dettes);
        // Every case above is consistent data, including those with cancelled documents, so none
        // may raise a warning.
        EXPECT_EQ(r.anomalies, QStringList());
    }
}

TEST_F(ReleveFournisseurTest, ALineCarriesItsDocumentsAndTheSupplierItsContacts) {
    const auto b = bon(100000, 40000, QStringLiteral("VIREMENT"));
    // The voucher is paid by cheque and the bill's initial payment by transfer, so that mixing up
    // the two payments would show in the method.
    const qint64 r = regler(b.detteId, 25000);
    db().execute(QStringLiteral("UPDATE fournisseurs SET adresse = 'Rue 12, Lomé' WHERE id = ?"),
                 {fournisseurId});
    // Written on a device an hour away: the statement keeps the time the document shows.
    dater("bons_achat_fournisseurs", "dateAchat", b.id, QStringLiteral("2025-03-01T08:15:00.000+01:00"));

    // The prefix is needed because the variable being declared has the same name and hides the
    // method in its own initialiser. Start and end on the same day must cover it from 00:00 to
    // 23:59:59.999, as checked below.
    const auto releve = this->releve(Filtre::toutes, QDate(2025, 3, 1), QDate(2025, 3, 1));
    EXPECT_EQ(releve.fournisseurNom, QStringLiteral("Grossiste Awa"));
    EXPECT_EQ(releve.fournisseurTelephone, QStringLiteral("+228 90 00 00 01"));
    EXPECT_EQ(releve.fournisseurAdresse, QStringLiteral("Rue 12, Lomé"));
    EXPECT_EQ(releve.dateDebut, QDateTime(QDate(2025, 3, 1), QTime(0, 0), Qt::LocalTime));
    EXPECT_EQ(releve.dateFin, QDateTime(QDate(2025, 3, 1), QTime(23, 59, 59, 999), Qt::LocalTime));
    ASSERT_EQ(releve.lignes.size(), 3);
    const auto& achat = releve.lignes[0];
    // The offset stored with the date is set aside and 08:15 is kept as local time; converting it
    // to UTC would give 07:15.
    EXPECT_EQ(achat.date, QDateTime(QDate(2025, 3, 1), QTime(8, 15), Qt::LocalTime));
    EXPECT_EQ(achat.libelle, QStringLiteral("Bon d’achat fournisseur"));
    EXPECT_EQ(achat.reference, referenceBon(b.id));
    EXPECT_EQ(achat.bonAchatFournisseurId, b.id);
    EXPECT_EQ(achat.detteFournisseurId, b.detteId);
    // A purchase carries neither voucher nor payment method; the fields stay empty rather than
    // borrowing those of its payments.
    EXPECT_EQ(achat.reglementFournisseurId, std::nullopt);
    EXPECT_EQ(achat.modePaiement, QString());
    // The rank of a line is the id of its own document: the bill here, the voucher further down.
    EXPECT_EQ(achat.ordre, b.id);
    const auto& initial = releve.lignes[1];
    EXPECT_EQ(initial.libelle, QStringLiteral("Paiement initial du bon d’achat"));
    // Only the bill's date was rewritten, so this equality shows that the initial payment's line
    // takes its date from the bill, not from the payment row.
    EXPECT_EQ(initial.date, achat.date);
    EXPECT_EQ(initial.modePaiement,
              valeur(QStringLiteral("SELECT modePaiement FROM paiements_dettes_fournisseurs WHERE "
                                    "detteFournisseurId = ?"),
                     {b.detteId})
                  .toString());
    // Two payments now hang on the debt, as the validated voucher recorded its own. Ruling out the
    // cheque makes sure that the line, and the query above, describe the initial one.
    EXPECT_NE(initial.modePaiement, QStringLiteral("CHEQUE"));
    EXPECT_FALSE(initial.referencePaiement.isEmpty());
    EXPECT_EQ(initial.statut, achat.statut);
    const auto& reglement = releve.lignes[2];
    EXPECT_EQ(reglement.libelle, QStringLiteral("Règlement fournisseur"));
    EXPECT_EQ(reglement.reference, referenceReglement(r));
    EXPECT_EQ(reglement.reglementFournisseurId, r);
    // The voucher was created from a debt, and its line still leads back to the bill behind that
    // debt.
    EXPECT_EQ(reglement.bonAchatFournisseurId, b.id);
    EXPECT_EQ(reglement.detteFournisseurId, b.detteId);
    EXPECT_EQ(reglement.modePaiement, QStringLiteral("CHEQUE"));
    EXPECT_EQ(reglement.statut, QStringLiteral("VALIDE"));
    EXPECT_EQ(reglement.ordre, r);
}

TEST_F(ReleveFournisseurTest, WarningsNameWhatDoesNotAddUp) {
    struct Cas {
        // The expected warnings are returned by the preparation itself, since they quote
        // references known only once the documents exist.
        const char* nom;
        // Returns the warnings expected, in order.
        std::function<QStringList()> preparer;
        std::optional<QDate> fin;
    };
    const QList<Cas> cas{
        {"a bill that says it was paid more than its total",
         [&] {
             // A bill paid in full has no debt, so the statement relies on the amount paid that it
             // records: 50000 - 50100 = -100. Set against open debts of 0, that gives the gap of
             // -100 as a second warning, listed after the one on the bill.
             const auto b = bon(50000, 50000);
             db().execute(
                 QStringLiteral("UPDATE bons_achat_fournisseurs SET montantPaye = 50100 WHERE id = ?"),
                 {b.id});
             return QStringList{Releves::messageTropPaye(referenceBon(b.id)), Releves::messageEcart(-100)};
         },
         std::nullopt},
        {"a bill with something due and no debt",
         [&] {
             // 50000 - 30000 leaves 20000 due with no debt to carry it. This warning stands alone:
             // no gap is reported beside it.
             const auto b = bon(50000, 50000);
             db().execute(
                 QStringLiteral("UPDATE bons_achat_fournisseurs SET montantPaye = 30000 WHERE id = ?"),
                 {b.id});
             return QStringList{Releves::messageSoldeSansDette(referenceBon(b.id))};
         },
         std::nullopt},
        {"a voucher whose payment was cancelled by synchronisation",
         [&] {
             // The voucher stays validated while its payment no longer counts. The warning names
             // the voucher, and no gap is expected.
             const auto b = bon(100000, 40000);
             const qint64 r = regler(b.detteId, 25000);
             annulerPaiement(
                 valeur(QStringLiteral("SELECT paiementDetteId FROM reglements_fournisseurs WHERE id = ?"),
                        {r})
                     .toLongLong());
             return QStringList{Releves::messageReglementAnnule(referenceReglement(r))};
         },
         std::nullopt},
        {"a debt whose bill is not on this device",
         [&] {
             // The bill is detached from its debt, as if it had not reached this device. Setting
             // its amount paid to its total avoids the other warning, on a bill with something due
             // and no debt.
             const auto b = bon(100000, 40000);
             const QString reference =
                 valeur(QStringLiteral("SELECT reference FROM dettes_fournisseurs WHERE id = ?"), {b.detteId})
                     .toString();
             db().execute(QStringLiteral("UPDATE bons_achat_fournisseurs SET detteFournisseurId = NULL, "
                                         "montantPaye = total WHERE id = ?"),
                          {b.id});
             return QStringList{Releves::messageDetteSansBon(reference)};
         },
         std::nullopt},
        {"a voucher dated before the end of a bill dated after it",
         [&] {
             // On 6 March the voucher of the 5th counts, but the bill of the 10th and its debt do
             // not: the computed balance is 0 - 25000, against open debts of 0.
             const auto b = bon(100000);
             const qint64 r = regler(b.detteId, 25000);
             dater("bons_achat_fournisseurs", "dateAchat", b.id, QStringLiteral("2025-03-10T10:00:00.000"));
             dater("reglements_fournisseurs", "dateReglement", r, QStringLiteral("2025-03-05T10:00:00.000"));
             return QStringList{Releves::messageEcart(-25000)};
         },
         QDate(2025, 3, 6)},
    };
    for (qsizetype i = 0; i < cas.size(); ++i) {
        const auto& c = cas[i];
        SCOPED_TRACE(c.nom);
        // A supplier of its own per case: the others' documents never reach its statement.
        fournisseurId = fournisseur(QStringLiteral("Fournisseur %1").arg(i), QVariant(), 1,
                                    QStringLiteral("fournisseur-%1").arg(i));
        // The documents must exist before the statement is generated, so this cannot be folded
        // into the comparison, where the order of the two calls would not be fixed.
        const QStringList attendues = c.preparer();
        EXPECT_EQ(releve(Filtre::toutes, std::nullopt, c.fin).anomalies, attendues);
    }
    // The cases above build their expectations with the same functions as the service; this checks
    // one message in full, with its sign and two decimals.
    EXPECT_EQ(Releves::messageEcart(-25000),
              QStringLiteral("Écart entre le solde calculé et les dettes ouvertes : -25000.00."));
}

TEST_F(ReleveFournisseurTest, TheSixRightsAreAskedInOrderBeforeAnyRead) {
    // The last round goes one past the end of the list, removes nothing and checks that the full
    // set is accepted.
    for (qsizetype manquant = 0; manquant <= kDroitsReleve.size(); ++manquant) {
        SCOPED_TRACE(manquant);
        QStringList accordes = kDroitsReleve;
        if (manquant < kDroitsReleve.size())
            accordes.removeAt(manquant);
        test::AutorisationsDeTest autorisations(accordes);
        // A service of its own, because the fixture's is tied to the session's rights and does not
        // record what was asked.
        Releves releves{base.helper(), contexte, autorisations, horloge};
        if (manquant < kDroitsReleve.size()) {
            EXPECT_THROW(releves.genererReleve(std::nullopt, std::nullopt, Filtre::toutes, fournisseurId),
                         PermissionRefuseeException);
            // The service stops at the first refusal: with the third right missing, exactly three
            // requests are recorded and the remaining three are never made.
            EXPECT_EQ(autorisations.demandes(), kDroitsReleve.mid(0, manquant + 1));
        } else {
            EXPECT_NO_THROW(releves.genererReleve(std::nullopt, std::nullopt, Filtre::toutes, fournisseurId));
            EXPECT_EQ(autorisations.demandes(), kDroitsReleve);
        }
    }
}

TEST_F(ReleveFournisseurTest, RefusesAReversedPeriodAndASupplierOutsideTheContext) {
    EXPECT_EQ(test::messageErreur([&] { releve(Filtre::toutes, QDate(2025, 3, 2), QDate(2025, 3, 1)); }),
              Releves::messagePeriode());
    // The text was compared above; this fixes the exception type, on which callers may rely.
    EXPECT_THROW(releve(Filtre::toutes, QDate(2025, 3, 2), QDate(2025, 3, 1)), ArgumentError);
    // Equal dates are a valid period of one day, because the end is taken at the last instant of
    // its day.
    EXPECT_NO_THROW(releve(Filtre::toutes, QDate(2025, 3, 1), QDate(2025, 3, 1)));

    const qint64 ailleurs =
        fournisseur(QStringLiteral("Ailleurs"), QVariant(), 2, QStringLiteral("ailleurs"));
    // A supplier of another context and an id that does not exist get the same answer, so the
    // message does not reveal which of the two it was.
    for (const qint64 id : {ailleurs, qint64(999999)}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(test::messageErreur(
                      [&] { service.genererReleve(std::nullopt, std::nullopt, Filtre::toutes, id); }),
                  Releves::messageFournisseurIntrouvable());
    }
}

TEST_F(ReleveFournisseurTest, WritesNothing) {
    const auto b = bon(100000, 40000);
    regler(b.detteId, 25000);
    const QString avant = etatReglements();
    const auto r = releve();
    // Three lines prove that the statement really was produced; otherwise an unchanged state would
    // say nothing.
    EXPECT_EQ(r.lignes.size(), 3);
    EXPECT_EQ(etatReglements(), avant);
}

// No fixture is needed, as the function is static and reads no data.
TEST(ReleveFournisseurArrondi, RoundsHalfAwayFromZero) {
    // 1.125 and 0.375 are exact in binary, so they are true ties and test the rounding rule rather
    // than a representation error. The negative tie goes to -1.13, away from zero, and -0.004 is
    // too small to leave a cent.
    const QList<std::pair<double, double>> cas{{1.125, 1.13}, {-1.125, -1.13}, {0.375, 0.38},
                                               {2.5, 2.5},    {-0.004, 0},     {100000.0, 100000.0}};
    for (const auto& [valeur, attendu] : cas) {
        SCOPED_TRACE(valeur);
        EXPECT_DOUBLE_EQ(ReleveFournisseurService::arrondir(valeur), attendu);
    }
}

} // namespace
