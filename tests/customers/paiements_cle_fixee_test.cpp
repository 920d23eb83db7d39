/*
 * Checks that a payment recorded under a key chosen beforehand is stored at most once, even when
 * the disk fails during the commit. The key becomes the reference of the row, so a repeat can be
 * recognised and answered with the row already there. Three kinds of payment go through the same
 * steps by way of the Genre table, while VfsDePanne makes the sync or the opening of the file
 * fail. Besides the payments, the tests follow two traces of an attempt: its entry in the journal
 * and its proof in the database, which both disappear once the outcome is known.
 */
#include "core/commit_echoue_exception.h"
#include "core/deja_enregistre_exception.h"
#include "core/journal_tentatives.h"
#include "core/message_erreur_application_service.h"
#include "customers/client_service.h"
#include "customers/document_client_service.h"
#include "payments/paiement_electronique_service.h"
#include "sales/vente_fixture.h"
#include "support/session_de_test.h"
#include "support/vfs_de_panne.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// The three payments a page records with a key fixed before its first attempt, over one
// database: a receivable's payment, a customer document's deposit and a mobile-money
// refund. The file layer fails the disk the way a case asks.
class PaiementsCleFixeeTest : public test::VenteTest {
protected:
    // A register is opened with a fund of 0, so that its expected fund is simply the sum of the
    // cash recorded during the test.
    void SetUp() override {
        const qint64 roleId =
            db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1"))->toLongLong();
        const qint64 utilisateurId = db().rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
                "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
                "doitChangerMotDePasse, dateCreation) VALUES ('u-cle', 1, 1, 'Awa Test', 'awa', 'awa', "
                "'h', 's', ?, 1, 0, ?)"),
            {roleId, date()});
        session.setValue(test::sessionDeTest(1, {1}, {}, utilisateurId));
        for (const char* code : {"ventes.voir", "ventes.creer", "ventes.annuler", "documents_clients.voir",
                                 "documents_clients.creer"})
            autorisations.accorder(QString::fromLatin1(code));
        clientId = client(QStringLiteral("Mme Ngo"), QStringLiteral("client-ngo"));
        db().rawInsert(
            QStringLiteral("INSERT INTO caisses (dateOuverture, fondInitial, fondTheorique, statut, "
                           "entrepriseId, etablissementId) VALUES (?, 0, 0, 'ouverte', 1, 1)"),
            {date()});
    }

    // The counter moves in the first statement and is only read in the second, so the sale and the
    // receivable share a number. Nothing is paid yet: the rest equals the amount.
    qint64 creance(double montant) {
        const qint64 v =
            vente(QStringLiteral("VTE-CLE-%1").arg(++m_numero), clientId, montant, QStringLiteral("CREDIT"));
        return db().rawInsert(
            QStringLiteral(
                "INSERT INTO creances_clients (reference, venteGroupeId, clientId, montantInitial, "
                "montantPaye, resteDu, statut, dateCreation, entrepriseId, etablissementId) "
                "VALUES (?, ?, ?, ?, 0, ?, 'OUVERTE', ?, 1, 1)"),
            {QStringLiteral("CRE-CLE-%1").arg(m_numero), v, clientId, montant, montant, date()});
    }
    // An invoice already validated and wholly unpaid, written directly so that a deposit can be
    // recorded on it.
    qint64 document(double total) {
        return db().rawInsert(
            QStringLiteral("INSERT INTO documents_clients (entrepriseId, etablissementId, clientId, "
                           "clientNomHistorique, type, reference, dateDocument, statut, devise, sousTotal, "
                           "total, montantPaye, resteDu, notes, createdAt, updatedAt) VALUES (1, 1, ?, "
                           "'Mme Ngo', 'facture', ?, ?, 'VALIDE', 'FCFA', ?, ?, 0, ?, '', ?, ?)"),
            {clientId, QStringLiteral("FAC-CLE-%1").arg(++m_numero), date(), total, total, total, date(),
             date()});
    }
    // Returns the reference and not the row id, because a refund names the payment it gives back
    // by reference.
    QString paiementElectronique(double montant) {
        const QString reference = QStringLiteral("PAY-CLE-%1").arg(++m_numero);
        db().rawInsert(QStringLiteral("INSERT INTO paiements_electroniques (reference, venteReference, "
                                      "modePaiement, montant, statut, dateCreation, utilisateurNom, "
                                      "entrepriseId, etablissementId) VALUES (?, 'VTE-1', "
                                      "'MTN_MOBILE_MONEY', ?, 'reussi', ?, 'Awa', 1, 1)"),
                       {reference, montant, date()});
        return reference;
    }
    qint64 compterOu(const QString& sql, const QVariantList& arguments) {
        return db().scalar(sql, arguments)->toLongLong();
    }
    // Builds a new journal over the application folder at each call, so the count does not rest on
    // an object kept by the services.
    int entreesJournal() { return JournalTentatives(base.dossierApplication()).entrees().size(); }
    // The proofs a stored write leaves in its transaction until its outcome is known.
    qint64 preuves() { return compter(QStringLiteral("tentatives_enregistrees")); }

    // One kind of payment: how to make a key, to record with it, and where its row and its
    // cash movement are counted.
    struct Genre {
        const char* nom;
        // Asks the service for a key without recording anything; the same key can then be given to
        // both calls below.
        std::function<QString()> nouvelleCle;
        // Records and returns the reference of the row answered.
        std::function<QString(const QString& cle)> enregistrer;
        // Records with that key and returns the reference of the stored row the repeat
        // carries.
        std::function<QString(const QString& cle)> repeter;
        QString table;
        // Cash movements per payment: a refund moves none.
        int mouvements;
    };

    qint64 clientId = 0;
    test::VfsDePanne disque;
    // Declared before documents, which receives it in its constructor: members are built in the
    // order of their declaration.
    ClientService clients{base.helper(), contexte, autorisations, outbox, horloge};
    DocumentClientService documents{base.helper(), contexte, autorisations, securite,
                                    journalAudit,  horloge,  clients,       caisse};
    PaiementElectroniqueService paiements{base.helper(), contexte,     autorisations,
                                          securite,      journalAudit, horloge};

private:
    int m_numero = 0;
};

// Runs a repeat that must be refused as already recorded, and returns the reference of the stored
// row the exception carries. The record type is named by the caller since it cannot be deduced. If
// the action returns normally, the test fails and the empty text does not match the key either.
template <typename Enregistrement, typename Action> QString referenceDuRepetePaiementsCle(Action&& action) {
    try {
        action();
    } catch (const PaiementDejaEnregistreException<Enregistrement>& deja) {
        EXPECT_EQ(deja.message(), QStringLiteral("Ce paiement est déjà enregistré."));
        return deja.enregistre().reference;
    }
    ADD_FAILURE() << "the repeat was recorded again";
    return {};
}

} // namespace

// Each kind records 1000 under a first key while the commit fails, repeats it with that key, then
// records 1000 under a second key. Two payments per kind must remain, not three.
TEST_F(PaiementsCleFixeeTest, ARetryWithTheKeyAfterAnUnknownOutcomeAnswersWithTheStoredRow) {
    const qint64 creanceId = creance(100000);
    const qint64 documentId = document(100000);
    const QString paiementReference = paiementElectronique(100000);
    // Each entry binds one service to the common steps. The two calls of an entry pass the same
    // arguments, so only the key already being stored makes the second a repeat.
    const QList<Genre> genres{
        {"receivable payment", [&] { return creances.nouvelleReferencePaiement(); },
         [&](const QString& cle) {
             return creances
                 .enregistrerPaiement(creanceId, 1, 1, QStringLiteral("ESPECES"), QString(), 1000, cle)
                 .reference;
         },
         [&](const QString& cle) {
             return referenceDuRepetePaiementsCle<PaiementCreance>([&] {
                 creances.enregistrerPaiement(creanceId, 1, 1, QStringLiteral("ESPECES"), QString(), 1000,
                                              cle);
             });
         },
         QStringLiteral("paiements_creances"), 1},
        {"deposit", [&] { return documents.nouvelleReferenceAcompte(); },
         [&](const QString& cle) {
             return documents.enregistrerAcompte(documentId, 1000, QStringLiteral("Espèces"), QString(), cle)
                 .reference;
         },
         [&](const QString& cle) {
             return referenceDuRepetePaiementsCle<PaiementDocumentClient>([&] {
                 documents.enregistrerAcompte(documentId, 1000, QStringLiteral("Espèces"), QString(), cle);
             });
         },
         QStringLiteral("paiements_documents_clients"), 1},
        {"mobile-money refund", [&] { return paiements.nouvelleReferenceRemboursement(paiementReference); },
         [&](const QString& cle) {
             return paiements.rembourserPaiement(paiementReference, 1000, QStringLiteral("Retour"), cle)
                 .reference;
         },
         [&](const QString& cle) {
             return referenceDuRepetePaiementsCle<RemboursementPaiement>([&] {
                 paiements.rembourserPaiement(paiementReference, 1000, QStringLiteral("Retour"), cle);
             });
         },
         QStringLiteral("remboursements_paiements"), 0},
    };
    for (const Genre& g : genres) {
        SCOPED_TRACE(g.nom);
        horloge.avancer(1000);
        const QString cle = g.nouvelleCle();
        // A table name cannot be a bound parameter in SQL, so it is put into the text, while the
        // key is bound.
        const QString parReference =
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE reference = ?").arg(g.table);
        const QString mouvementsParReference =
            QStringLiteral("SELECT COUNT(*) FROM mouvements_caisse WHERE reference = ?");

        // The commit's sync fails, yet the log keeps the rows: the stored one is the answer.
        const int pannesAvant = disque.pannesDonnees();
        disque.echouerSyncJournal();
        disque.garderJournal();
        // The caller sees no error although the sync failed: the service finds its row under the
        // key and answers with it.
        EXPECT_EQ(g.enregistrer(cle), cle);
        // Switched off again so that the later commits of the loop run normally.
        disque.garderJournal(false);
        // Without this check the test would also pass if the fault had never struck.
        EXPECT_GT(disque.pannesDonnees(), pannesAvant) << "the fault was never hit";
        // Stored with its proof, which goes once the answer is known.
        EXPECT_EQ(preuves(), 0);

        // The page tries again with the same key: the stored row, nothing more written.
        EXPECT_EQ(g.repeter(cle), cle);
        EXPECT_EQ(compterOu(parReference, {cle}), 1);
        // One movement for the two cash payments and none for the refund; the repeat must not add
        // a second.
        EXPECT_EQ(compterOu(mouvementsParReference, {cle}), g.mouvements);

        // A new key is another payment.
        horloge.avancer(1000);
        const QString autre = g.nouvelleCle();
        EXPECT_NE(autre, cle);
        EXPECT_EQ(g.enregistrer(autre), autre);
        EXPECT_EQ(compterOu(parReference, {autre}), 1);
        EXPECT_EQ(compterOu(mouvementsParReference, {autre}), g.mouvements);
        // No attempt is left pending, neither in the journal nor as a proof, before the next kind
        // starts.
        EXPECT_EQ(entreesJournal(), 0);
        EXPECT_EQ(preuves(), 0);
    }
    EXPECT_DOUBLE_EQ(
        db().scalar(QStringLiteral("SELECT montantPaye FROM creances_clients WHERE id = ?"), {creanceId})
            ->toDouble(),
        2000);
    EXPECT_DOUBLE_EQ(
        db().scalar(QStringLiteral("SELECT montantPaye FROM documents_clients WHERE id = ?"), {documentId})
            ->toDouble(),
        2000);
    // Two receivable payments and two deposits of 1000 each make 4000. The refunds do not touch
    // the drawer.
    EXPECT_DOUBLE_EQ(db().scalar(QStringLiteral("SELECT fondTheorique FROM caisses"))->toDouble(), 4000);
}

// Here the log is not kept, so the failed commit leaves nothing behind. The user must read that
// the disk is full, and the payment, the movement, the journal entry and the proof must all be
// absent.
TEST_F(PaiementsCleFixeeTest, AFullDiskAtTheCommitsSyncSaysSo) {
    const qint64 creanceId = creance(10000);
    disque.remplirDisqueAuSync();
    // The message service takes an exception pointer, so the lambda turns the thrown exception
    // into one. Its return type is written out because the empty braces at its end give nothing to
    // deduce it from.
    EXPECT_EQ(MessageErreurApplicationService::pourUtilisateur(
                  [&]() -> std::exception_ptr {
                      try {
                          creances.enregistrerPaiement(creanceId, 1, 1, QStringLiteral("ESPECES"), QString(),
                                                       500, creances.nouvelleReferencePaiement());
                      } catch (...) {
                          return std::current_exception();
                      }
                      return {};
                  }(),
                  QStringLiteral("fr")),
              QStringLiteral("Le disque est plein : libérez de la place, puis réessayez."));
    EXPECT_EQ(compter(QStringLiteral("paiements_creances")), 0);
    EXPECT_EQ(compter(QStringLiteral("mouvements_caisse")), 0);
    EXPECT_EQ(entreesJournal(), 0);
    EXPECT_EQ(preuves(), 0);
}

// The commit's sync fails, the log keeps the rows, and the file cannot be opened again to look
// the payment up: its outcome is unknown. Its journal entry and its proof both stay, for the next
// start to tell; this run does not tell its own attempt.
TEST_F(PaiementsCleFixeeTest, AStoredPaymentWhoseOutcomeIsUnknownKeepsItsEntryAndItsProof) {
    const qint64 creanceId = creance(10000);
    const QString cle = creances.nouvelleReferencePaiement();
    disque.echouerSyncJournal();
    disque.garderJournal();
    disque.echouerOuverture();
    // With the file closed to it, the service can neither confirm nor deny the payment, so it
    // throws instead of answering with a row or reporting a plain failure.
    EXPECT_THROW(
        creances.enregistrerPaiement(creanceId, 1, 1, QStringLiteral("ESPECES"), QString(), 500, cle),
        IssueInconnueException);
    // At least two faults are expected, the sync and the opening that follows it.
    EXPECT_GE(disque.pannesDonnees(), 2) << "the faults were never hit";
    disque.garderJournal(false);
    // Closing and reopening the database makes the counts below come from what the file really
    // holds after the failures.
    base.helper().fermerPourMaintenance();
    base.helper().rouvrirApresMaintenance();
    // The payment is stored although the caller got an exception, which is why the entry and the
    // proof under the same key must survive.
    EXPECT_EQ(compterOu(QStringLiteral("SELECT COUNT(*) FROM paiements_creances WHERE reference = ?"), {cle}),
              1);
    EXPECT_EQ(compterOu(QStringLiteral("SELECT COUNT(*) FROM tentatives_enregistrees WHERE cle = ?"), {cle}),
              1);
    EXPECT_EQ(entreesJournal(), 1);
}
