/*
 * Prepares supplier bills, the debts they open and the services that settle them, for tests of
 * supplier accounts. Setup fixes the clock, signs in a user and creates a default article; a test
 * then calls bon to get a validated bill with its debt, and acts on that debt through the
 * services. The dette and reglement helpers reread rows from the database, so assertions see what
 * was stored and not what a service returned. All services share the fixture's clock, and the bill
 * and settlement services share one debt service.
 */
#pragma once

#include "purchase_documents/bon_achat_fournisseur_service.h"
#include "purchase_documents/documents_achat_fixture.h"
#include "supplier_accounts/dette_fournisseur_service.h"
#include "supplier_accounts/reglement_fournisseur_service.h"

#include <QMap>

namespace zelvan::test {

// The purchase-document fixture on 1 March 2025, a manager holding every right of bills,
// debts and settlements, and bills validated through the real bill service so that each
// debt has the validated bill a settlement updates.
class ComptesFournisseursTest : public DocumentsAchatTest {
protected:
    void SetUp() override {
        DocumentsAchatTest::SetUp();
        // The clock is set in microseconds since the epoch, hence the milliseconds multiplied by
        // 1000.
        horloge.regler(QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::LocalTime).toMSecsSinceEpoch() * 1000);
        connecterDans(1, droitsComptes());
        produitA = article(QStringLiteral("A"), 0, 0, 100);
    }

    // Adds to the rights of the purchase-document tests instead of replacing them, since bills and
    // their articles still go through that fixture.
    static QStringList droitsComptes() {
        QStringList droits = droitsDocuments();
        for (const char* code :
             {"bons_achat_fournisseurs.voir", "bons_achat_fournisseurs.creer",
              "bons_achat_fournisseurs.valider", "bons_achat_fournisseurs.payer_initial",
              "dettes_fournisseurs.voir", "dettes_fournisseurs.modifier", "reglements_fournisseurs.voir",
              "reglements_fournisseurs.creer", "reglements_fournisseurs.modifier",
              "reglements_fournisseurs.supprimer_brouillon", "reglements_fournisseurs.valider"})
            droits << QString::fromLatin1(code);
        return droits;
    }

    struct Bon {
        qint64 id = 0;
        qint64 detteId = 0;
    };
    // A direct bill of one line worth `total`, validated with `paye` paid in `mode`, of the
    // supplier given (the fixture's by default).
    Bon bon(double total, double paye = 0, const QString& mode = QStringLiteral("CHEQUE"),
            qint64 fournisseur = 0, qint64 produit = 0) {
        // Zero stands for "use the fixture's own" supplier or product.
        BonAchatFournisseur entete;
        entete.fournisseurId = fournisseur ? fournisseur : fournisseurId;
        entete.typeOrigine = BonAchatFournisseur::origineDirecte();
        BonAchatFournisseurLigne l;
        l.produitId = produit ? produit : produitA;
        l.produitNomHistorique = QStringLiteral("A");
        // With a quantity of one, the unit price is the bill's total: bon(1000, 400) leaves a debt
        // on which 600 is still due.
        l.quantite = 1;
        l.prixAchatUnitaire = total;
        // The bill is saved as a draft first because validation works on a stored id. Moving the
        // clock between the two steps separates their times.
        const qint64 id = bons.enregistrerBrouillon(entete, std::nullopt, {l});
        horloge.avancer(1000);
        bons.validerBonAchatDansTransaction(id, mode, paye);
        // The debt id is read back from the bill row, where validation has recorded it.
        return {id,
                valeur(QStringLiteral("SELECT detteFournisseurId FROM bons_achat_fournisseurs WHERE id = ?"),
                       {id})
                    .toLongLong()};
    }
    DetteFournisseur dette(qint64 id) {
        // The row is dereferenced without a check, so the id must be that of an existing debt.
        return DetteFournisseur::fromMap(
            *db().firstRow(QStringLiteral("SELECT * FROM dettes_fournisseurs WHERE id = ?"), {id}));
    }
    ReglementFournisseur reglement(qint64 id) {
        return ReglementFournisseur::fromMap(
            *db().firstRow(QStringLiteral("SELECT * FROM reglements_fournisseurs WHERE id = ?"), {id}));
    }
    // Every row of every table a settlement may write, as text, to see that nothing moved.
    QString etatReglements() {
        QString texte;
        for (const char* table : {"dettes_fournisseurs", "paiements_dettes_fournisseurs",
                                  "reglements_fournisseurs", "bons_achat_fournisseurs", "mouvements_caisse",
                                  "caisses", "sync_outbox", "sync_sale_aggregates"}) {
            // Ordering by rowid makes two snapshots comparable: equal texts mean that the same
            // rows hold the same values.
            for (const auto& l :
                 db().rawQuery(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table))) {
                for (auto it = l.cbegin(); it != l.cend(); ++it)
                    texte += it.key() + QLatin1Char('=') + it.value().toString() + QLatin1Char(';');
                texte += QLatin1Char('\n');
            }
        }
        return texte;
    }

    // Members are built in declaration order. The debt service must stay above the bill and
    // settlement services, which receive it in their constructors.
    DetteFournisseurService dettes{base.helper(), securite, securite, journalAgregats, horloge};
    BonAchatFournisseurService bons{base.helper(), contexte, securite, securite, journalAudit,
                                    horloge,       achats,   dettes,   caisse};
    ReglementFournisseurService reglements{base.helper(), contexte, securite, securite,
                                           horloge,       dettes,   caisse};
    qint64 produitA = 0;
};

} // namespace zelvan::test
