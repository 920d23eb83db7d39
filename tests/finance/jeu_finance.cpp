/*
 * Writes a small set of rows whose totals can be checked by hand, using raw SQL inserts. A helper
 * class holds the executor and the two context ids, and its insert methods return row ids where a
 * later row needs them. The seeding function then runs them from parents to children:
 * establishment, products, sales and purchases, cash register, client, and finally the
 * receivables, payables and losses that point back at earlier rows. Beside the rows that count, it
 * places decoys that differ by status, date or establishment, with amounts large or odd enough to
 * show up in a wrong total.
 */
#include "jeu_finance.h"

#include "core/database_executor.h"

#include <QVariant>

namespace zelvan::test {

namespace {

// Lives for one seeding run. Methods that take `et` can write to either establishment, while the
// client, receivable, payable and loss helpers write to the main one held in `m_et`.
class SemeurJeuFinance {
public:
    SemeurJeuFinance(DatabaseExecutor& db, qint64 entrepriseId, qint64 etablissementId)
        : m_db(db), m_e(entrepriseId), m_et(etablissementId) {}

    qint64 etablissement() {
        return m_db.rawInsert(
            QStringLiteral("INSERT INTO etablissements (uuid, entrepriseId, code, nom, principal, actif, "
                           "dateCreation, dateModification) VALUES ('etab-finance-b', ?, 'FB', 'Boutique B', "
                           "0, 1, '2025-01-01', '2025-01-01')"),
            {m_e});
    }
    qint64 produit(double stock, double prixAchat, qint64 et) {
        // A braced list is evaluated left to right, so the increment in the name comes before the
        // second use of the counter: the first product gets "Produit 1" and "produit-finance-1".
        // The selling price is twice the purchase price, 40 for a purchase at 20.
        return m_db.rawInsert(
            QStringLiteral(
                "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, actif, syncId, "
                "entrepriseId, etablissementId) VALUES (?, 'Épicerie', ?, ?, ?, 1, ?, ?, ?)"),
            {QStringLiteral("Produit %1").arg(++m_numero), prixAchat, prixAchat * 2, stock,
             QStringLiteral("produit-finance-%1").arg(m_numero), m_e, et});
    }
    // A null status leaves the column to its default.
    qint64 vente(const QString& date, double montant, const QVariant& statut, qint64 et) {
        // The counter is shared by the kinds of rows, so references do not restart per table:
        // after two products, the first sale is VTE-FIN-3.
        const QString reference = QStringLiteral("VTE-FIN-%1").arg(++m_numero);
        // Cost and profit are a fixed 60/40 split of the total: a sale of 1000 costs 600 and earns
        // 400.
        const QVariantList valeurs{date, montant, montant * 0.6, montant * 0.4, reference, m_e, et};
        // The column has to be left out of the statement altogether, since SQL applies a default
        // to an omitted column and not to one given an explicit NULL.
        if (statut.isNull()) {
            return m_db.rawInsert(
                QStringLiteral("INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, "
                               "benefice, nombreArticles, reference, entrepriseId, "
                               "etablissementId) VALUES (?, ?, ?, ?, 1, ?, ?, ?)"),
                valeurs);
        }
        // `statut` is named last in the column list so that its value can simply be appended to
        // the shared ones.
        return m_db.rawInsert(
            QStringLiteral("INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, "
                           "benefice, nombreArticles, reference, entrepriseId, "
                           "etablissementId, statut) VALUES (?, ?, ?, ?, 1, ?, ?, ?, ?)"),
            valeurs + QVariantList{statut});
    }
    // The amount is bound twice, as the total and as the cash paid out, with 0 left to pay. The
    // bound values must follow the order of the placeholders, which skip the literals in between.
    qint64 achat(const QString& date, double montant, const QString& statut, qint64 et) {
        return m_db.rawInsert(
            QStringLiteral(
                "INSERT INTO achats_groupes (dateAchat, montantTotal, nombreArticles, fournisseurNom, "
                "modePaiement, reference, montantDecaisse, resteAPayer, statut, entrepriseId, "
                "etablissementId) VALUES (?, ?, 1, 'Sodeco', 'ESPECES', ?, ?, 0, ?, ?, ?)"),
            {date, montant, QStringLiteral("ACH-FIN-%1").arg(++m_numero), montant, statut, m_e, et});
    }
    // The date serves both as the expense's own date and as its creation date.
    void depense(const QString& date, double montant, const QString& statut, qint64 et) {
        m_db.rawInsert(
            QStringLiteral("INSERT INTO depenses (reference, categorie, montant, description, date_depense, "
                           "entreprise_id, etablissement_id, statut, date_creation) "
                           "VALUES (?, 'Loyer', ?, 'loyer', ?, ?, ?, ?, ?)"),
            {QStringLiteral("DEP-FIN-%1").arg(++m_numero), montant, date, m_e, et, statut, date});
    }
    // The theoretical cash is stored as given, not computed from movements, which is what allows a
    // negative figure.
    qint64 caisse(double fondTheorique, qint64 et) {
        return m_db.rawInsert(
            QStringLiteral("INSERT INTO caisses (dateOuverture, fondInitial, fondTheorique, statut, devise, "
                           "entrepriseId, etablissementId) VALUES ('2025-03-01T08:00:00.000', 0, ?, "
                           "'ouverte', 'FCFA', ?, ?)"),
            {fondTheorique, m_e, et});
    }
    // Inserts the movement alone: the balance after it is written as 0 and the register's
    // theoretical cash is not updated.
    void mouvement(qint64 caisseId, const QString& date, const QString& type, double montant, qint64 et) {
        m_db.rawInsert(
            QStringLiteral(
                "INSERT INTO mouvements_caisse (caisseId, dateMouvement, type, montant, soldeApres, "
                "reference, entrepriseId, etablissementId) VALUES (?, ?, ?, ?, 0, ?, ?, ?)"),
            {caisseId, date, type, montant, QStringLiteral("MVT-FIN-%1").arg(++m_numero), m_e, et});
    }
    qint64 client() {
        return m_db.rawInsert(QStringLiteral("INSERT INTO clients (nom, syncId, dateCreation, entrepriseId, "
                                             "etablissementId) VALUES ('Awa', 'client-finance-1', "
                                             "'2025-01-01T08:00:00.000', ?, ?)"),
                              {m_e, m_et});
    }
    // The initial amount is 1000 whatever the sale's total, and the paid part is derived from it:
    // 250 still owed means 750 paid. Keep `resteDu` between 0 and 1000, or one of the two parts
    // turns negative.
    void creance(qint64 venteId, qint64 clientId, double resteDu, const QString& statut) {
        m_db.rawInsert(
            QStringLiteral(
                "INSERT INTO creances_clients (reference, venteGroupeId, clientId, montantInitial, "
                "montantPaye, resteDu, statut, dateCreation, entrepriseId, etablissementId) VALUES "
                "(?, ?, ?, 1000, ?, ?, ?, '2025-03-10T10:00:00.000', ?, ?)"),
            {QStringLiteral("CRE-FIN-%1").arg(++m_numero), venteId, clientId, 1000 - resteDu, resteDu, statut,
             m_e, m_et});
    }
    // Same arithmetic as for a receivable: 150 still owed on 1000 means 850 paid.
    void dette(qint64 achatId, double resteDu, const QString& statut) {
        m_db.rawInsert(
            QStringLiteral("INSERT INTO dettes_fournisseurs (reference, achatGroupeId, fournisseurNom, "
                           "montantInitial, montantPaye, resteDu, statut, dateCreation, entrepriseId, "
                           "etablissementId, createdAt, updatedAt) VALUES (?, ?, 'Sodeco', 1000, ?, ?, ?, "
                           "'2025-03-05T09:00:00.000', ?, ?, '2025-03-05T09:00:00.000', "
                           "'2025-03-05T09:00:00.000')"),
            {QStringLiteral("DET-FIN-%1").arg(++m_numero), achatId, 1000 - resteDu, resteDu, statut, m_e,
             m_et});
    }
    // The quantity is 1, so the unit cost and the value of the loss are the same number.
    void perte(qint64 produitId, const QString& date, double valeur) {
        m_db.rawInsert(
            QStringLiteral(
                "INSERT INTO pertes_stock (reference, produitId, produitNom, lotId, numeroLot, type, "
                "quantite, coutUnitaire, valeurPerte, motif, dateCreation, entrepriseId, "
                "etablissementId) VALUES (?, ?, 'Lait', 1, 'L1', 'destruction', 1, ?, ?, 'Casse', ?, "
                "?, ?)"),
            {QStringLiteral("PER-FIN-%1").arg(++m_numero), produitId, valeur, valeur, date, m_e, m_et});
    }

private:
    // Held by reference, so the executor must outlive the seeder.
    DatabaseExecutor& m_db;
    qint64 m_e;
    qint64 m_et;
    int m_numero = 0;
};

} // namespace

void JeuFinance::semer(DatabaseExecutor& db, qint64 entrepriseId, qint64 etablissementId) {
    SemeurJeuFinance s(db, entrepriseId, etablissementId);
    const qint64 ici = etablissementId;
    // Created first because its id is needed by the decoy rows placed outside the main
    // establishment.
    const qint64 autre = s.etablissement();

    // 10 units at 20 make a stock value of 200. The next product would add 100 × 50 = 5000 if the
    // establishment were ignored.
    const qint64 stocke = s.produit(10, 20, ici);
    s.produit(100, 50, autre);

    const qint64 valide =
        s.vente(QStringLiteral("2025-03-10T10:00:00.000"), 1000, QStringLiteral("VALIDE"), ici);
    // Compared as text, this stamp sorts after "2025-03-31T23:59:59.999" and before
    // "2025-04-01T00:00:00.000". An upper bound cut at milliseconds would lose the 500, while one
    // that stops just before 1 April keeps it.
    const qint64 parDefaut = s.vente(QStringLiteral("2025-03-31T23:59:59.9999995"), 500, QVariant(), ici);
    const qint64 annulee =
        s.vente(QStringLiteral("2025-03-12T10:00:00.000"), 700, QStringLiteral("ANNULEE"), ici);
    // The first instant outside March: an upper bound that included midnight on 1 April would add
    // 9000.
    const qint64 avril =
        s.vente(QStringLiteral("2025-04-01T00:00:00.000"), 9000, QStringLiteral("VALIDE"), ici);
    s.vente(QStringLiteral("2025-03-10T11:00:00.000"), 8000, QStringLiteral("VALIDE"), autre);

    const qint64 achat =
        s.achat(QStringLiteral("2025-03-05T09:00:00.000"), 400, QStringLiteral("VALIDE"), ici);
    const qint64 achatAnnule =
        s.achat(QStringLiteral("2025-03-06T09:00:00.000"), 250, QStringLiteral("ANNULE"), ici);
    // The last day of February, so it belongs to the month before the one under test.
    s.achat(QStringLiteral("2025-02-28T09:00:00.000"), 600, QStringLiteral("VALIDE"), ici);
    s.achat(QStringLiteral("2025-03-05T09:00:00.000"), 7000, QStringLiteral("VALIDE"), autre);

    s.depense(QStringLiteral("2025-03-15T09:00:00.000"), 300, QStringLiteral("validee"), ici);
    s.depense(QStringLiteral("2025-03-16T09:00:00.000"), 200, QStringLiteral("brouillon"), ici);
    s.depense(QStringLiteral("2025-03-15T09:00:00.000"), 6000, QStringLiteral("validee"), autre);

    const qint64 caisse = s.caisse(-50, ici);
    // Stamped at the same instant as the register's opening. Counted as an inflow, its 999 would
    // swamp the March figures of 150 in and 50 out.
    s.mouvement(caisse, QStringLiteral("2025-03-01T08:00:00.000"), QStringLiteral("ouverture"), 999, ici);
    s.mouvement(caisse, QStringLiteral("2025-03-10T10:00:00.000"), QStringLiteral("entree"), 120, ici);
    s.mouvement(caisse, QStringLiteral("2025-03-11T10:00:00.000"), QStringLiteral("ajustement_positif"), 30,
                ici);
    s.mouvement(caisse, QStringLiteral("2025-03-12T10:00:00.000"), QStringLiteral("sortie"), 40, ici);
    s.mouvement(caisse, QStringLiteral("2025-03-13T10:00:00.000"), QStringLiteral("ajustement_negatif"), 10,
                ici);
    s.mouvement(caisse, QStringLiteral("2025-04-02T10:00:00.000"), QStringLiteral("entree"), 5000, ici);

    const qint64 client = s.client();
    // Some closed or cancelled receivables keep an amount on purpose: adding up what is owed
    // without looking at the status gives 250 + 100 + 80 + 0 = 430.
    s.creance(valide, client, 250, QStringLiteral("OUVERTE"));
    s.creance(parDefaut, client, 100, QStringLiteral("SOLDEE"));
    s.creance(annulee, client, 80, QStringLiteral("ANNULEE"));
    s.creance(avril, client, 0, QStringLiteral("PARTIELLE"));
    s.dette(achat, 150, QStringLiteral("PARTIELLE"));
    s.dette(achatAnnule, 250, QStringLiteral("ANNULEE"));

    // Dated three hours before the fixed clock, whereas the next loss falls on the following day,
    // so a range ending on the 20th holds only the 35.
    s.perte(stocke, QStringLiteral("2025-03-20T09:00:00.000"), 35);
    // An id 1000 past the stocked product's, which matches neither of the two products inserted
    // above.
    s.perte(stocke + 1000, QStringLiteral("2025-03-21T09:00:00.000"), 1000);
}

} // namespace zelvan::test
