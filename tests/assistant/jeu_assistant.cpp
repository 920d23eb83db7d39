/*
 * Fills a test database with a small shop whose rows are chosen so that a query ignoring status,
 * half units or dates gives a visibly different answer. A local seeder class wraps the inserts,
 * and semer calls it in dependency order: products and clients first, then sales, receivables,
 * suppliers and purchases. Generated product and client ids are kept in the returned JeuAssistant
 * for tests to compare with. Changing one amount or date can upset several of the contrasts at
 * once.
 */
#include "jeu_assistant.h"

#include "core/database_executor.h"

#include <QVariant>

namespace zelvan::test {

namespace {

// Writes rows for one company and one establishment, whose ids it stamps on the main tables. It
// keeps a reference to the executor, which must outlive it.
class SemeurJeuAssistant {
public:
    SemeurJeuAssistant(DatabaseExecutor& db, qint64 entrepriseId, qint64 etablissementId)
        : m_db(db), entrepriseId(entrepriseId), etablissementId(etablissementId) {}

    qint64 produit(const QString& nom, double stock, bool actif = true) {
        // stockX2 holds the stock in half units, so 10 is stored as 20; the cast drops anything
        // finer than a half.
        return m_db.rawInsert(
            QStringLiteral(
                "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, actif, "
                "syncId, entrepriseId, etablissementId) VALUES (?, 'Épicerie', 300, 500, ?, ?, ?, "
                "?, ?, ?)"),
            {nom, stock, static_cast<qint64>(stock * 2), actif ? 1 : 0, QStringLiteral("p-%1").arg(++numero),
             entrepriseId, etablissementId});
    }
    qint64 client(const QString& nom) {
        return m_db.rawInsert(
            QStringLiteral("INSERT INTO clients (nom, entrepriseId, etablissementId) VALUES (?, ?, ?)"),
            {nom, entrepriseId, etablissementId});
    }
    // One sale of one line; `x2` the line's half units, `quantite` its rounded legacy column.
    qint64 vente(const QString& date, const QVariant& clientId, const QString& mode, const QString& statut,
                 qint64 produitId, qint64 quantite, qint64 x2, double total) {
        // The header goes in first because its id links the line to it. Cost is 0, so the profit
        // equals the total. An empty QVariant as clientId makes a sale without a customer.
        const qint64 id = m_db.rawInsert(
            QStringLiteral(
                "INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, nombreArticles, "
                "nombreArticlesX2, clientId, modePaiement, reference, statut, entrepriseId, "
                "etablissementId) VALUES (?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {date, total, total, quantite, x2, clientId, mode, QStringLiteral("VTE-IA-%1").arg(++numero),
             statut, entrepriseId, etablissementId});
        // The status lives only on the header, so sums over lines must join it to leave out
        // cancelled sales. The line's product name is always 'ligne': a real name has to come from
        // the products table.
        m_db.rawInsert(
            QStringLiteral(
                "INSERT INTO details_ventes (venteId, produitId, nomProduit, quantite, quantiteX2, "
                "prixAchatUnitaire, prixVenteUnitaire, sousTotal, beneficeLigne) VALUES (?, ?, "
                "'ligne', ?, ?, 0, 0, ?, ?)"),
            {id, produitId, quantite, x2, total, total});
        return id;
    }
    void achat(qint64 fournisseurId, qint64 produitId, const QString& statut = QStringLiteral("VALIDE")) {
        // Everything but supplier, product and status is fixed: one unit at 100, fully paid. The
        // copied supplier name is 'F' for all, so a result showing "Grossiste" must have read the
        // suppliers table. Product stock is not updated.
        const qint64 id = m_db.rawInsert(
            QStringLiteral(
                "INSERT INTO achats_groupes (dateAchat, montantTotal, nombreArticles, fournisseurId, "
                "fournisseurNom, modePaiement, reference, montantDecaisse, resteAPayer, statut, "
                "entrepriseId, etablissementId) VALUES ('2025-02-01T08:00:00.000000', 100, 1, ?, 'F', "
                "'ESPECES', ?, 100, 0, ?, ?, ?)"),
            {fournisseurId, QStringLiteral("ACH-IA-%1").arg(++numero), statut, entrepriseId,
             etablissementId});
        m_db.rawInsert(
            QStringLiteral("INSERT INTO details_achats (achatGroupeId, produitId, nomProduit, quantite, "
                           "quantiteX2, prixAchatUnitaire, sousTotal, ancienStock, nouveauStock, "
                           "ancienPrixAchat, nouveauPrixAchatMoyen) VALUES (?, ?, 'ligne', 1, 2, 100, "
                           "100, 0, 0, 100, 100)"),
            {id, produitId});
    }
    void creance(qint64 clientId, double resteDu, const QString& statut, const QString& creation) {
        // A receivable needs a sale behind it, so a credit sale of one soap is created first;
        // m_savon must already be set. Its 2024 date is older than all the other sales, which
        // keeps it from becoming the latest purchase of a customer who has another.
        const qint64 venteId =
            vente(QStringLiteral("2024-06-01T10:00:00.000000"), clientId, QStringLiteral("CREDIT"),
                  QStringLiteral("VALIDE"), m_savon, 1, 2, resteDu);
        // The paid amount is 0 and the full sum remains due whatever the status, so only the
        // status tells a settled receivable from an open one.
        m_db.rawInsert(
            QStringLiteral(
                "INSERT INTO creances_clients (reference, venteGroupeId, clientId, montantInitial, "
                "montantPaye, resteDu, statut, dateCreation, entrepriseId, etablissementId) "
                "VALUES (?, ?, ?, ?, 0, ?, ?, ?, ?, ?)"),
            {QStringLiteral("CRE-IA-%1").arg(++numero), venteId, clientId, resteDu, resteDu, statut, creation,
             entrepriseId, etablissementId});
    }

    // Set by semer once the soap has been inserted, since its id is unknown at construction.
    qint64 m_savon = 0;

private:
    DatabaseExecutor& m_db;
    qint64 entrepriseId;
    qint64 etablissementId;
    // One counter for product sync ids and all references: four products use 1 to 4, so the first
    // sale is VTE-IA-5.
    int numero = 0;
};

} // namespace

JeuAssistant JeuAssistant::semer(DatabaseExecutor& db, qint64 entrepriseId, qint64 etablissementId) {
    JeuAssistant j;
    SemeurJeuAssistant s(db, entrepriseId, etablissementId);
    j.riz = s.produit(QStringLiteral("Riz"), 10);
    // Oil and soap are active and out of stock; milk, also at zero, is inactive, so a stock-out
    // list that ignores the flag gains a third name.
    j.huile = s.produit(QStringLiteral("Huile"), 0);
    j.savon = s.produit(QStringLiteral("Savon"), 0);
    s.m_savon = j.savon;
    j.lait = s.produit(QStringLiteral("Lait"), 0, false);
    j.awa = s.client(QStringLiteral("Awa"));
    j.moussa = s.client(QStringLiteral("Moussa"));
    j.binta = s.client(QStringLiteral("Binta"));
    j.karim = s.client(QStringLiteral("Karim"));
    const QString valide = QStringLiteral("VALIDE");
    // 45 bags of rice on Monday.
    s.vente(QStringLiteral("2025-03-03T10:00:00.000000"), j.awa, QStringLiteral("ESPECES"), valide, j.riz, 45,
            90, 22500);
    // Tuesday's only sale was cancelled: it would be the best day and the largest mobile sum.
    s.vente(QStringLiteral("2025-03-04T10:00:00.000000"), j.karim, QStringLiteral("MTN_MOBILE_MONEY"),
            QStringLiteral("ANNULEE"), j.savon, 100, 200, 100000);
    // Four and a half litres of oil, rounded to 5 in the legacy column.
    s.vente(QStringLiteral("2025-03-05T09:00:00.000000"), QVariant(), QStringLiteral("MTN_MOBILE_MONEY"),
            valide, j.huile, 5, 9, 4500);
    // The largest valid mobile sum: 5000 against 4500 for MTN. The day then totals 9500, still
    // below Monday's 22500.
    s.vente(QStringLiteral("2025-03-05T10:00:00.000000"), QVariant(), QStringLiteral("ORANGE_MONEY"), valide,
            j.lait, 50, 100, 5000);
    // Binta bought 44 days ago; Karim's last purchase is an hour older than 90 days.
    s.vente(QStringLiteral("2025-01-20T10:00:00.000000"), j.binta, QStringLiteral("ESPECES"), valide, j.savon,
            100, 200, 1000);
    // Karim's cancelled sale of 4 March must not count as his latest purchase, or he would no
    // longer look inactive. The ages quoted above fit a clock at noon on 2025-03-05.
    s.vente(QStringLiteral("2024-12-05T11:00:00.000000"), j.karim, QStringLiteral("ESPECES"), valide, j.savon,
            1, 2, 500);
    // Receivables on old credit sales: two open of the same amount, the older one Moussa's,
    // and a larger one whose status says settled.
    s.creance(j.awa, 5000, QStringLiteral("OUVERTE"), QStringLiteral("2025-02-01T10:00:00.000000"));
    // Inserted after Awa's but created earlier, so a tie left in insertion order would put the
    // wrong customer first.
    s.creance(j.moussa, 5000, QStringLiteral("PARTIELLE"), QStringLiteral("2025-01-15T10:00:00.000000"));
    // The open total is 10000; counting this row would make it 19000.
    s.creance(j.binta, 9000, QStringLiteral("SOLDEE"), QStringLiteral("2024-12-01T10:00:00.000000"));
    // Fixed ids let the purchases below name their supplier directly.
    db.rawInsert(
        QStringLiteral("INSERT INTO fournisseurs (id, nom, dateCreation, entrepriseId, etablissementId) "
                       "VALUES (9001, 'Grossiste', '2025-01-01', ?, ?), (9002, 'Import', '2025-01-01', "
                       "?, ?)"),
        {entrepriseId, etablissementId, entrepriseId, etablissementId});
    // Bought twice from the same supplier, who should be named once.
    s.achat(9001, j.riz);
    s.achat(9001, j.riz);
    // A cancelled purchase names no supplier of the rice.
    s.achat(9002, j.riz, QStringLiteral("ANNULE"));
    // Oil has two valid suppliers, so both names are expected.
    s.achat(9001, j.huile);
    s.achat(9002, j.huile);
    return j;
}

} // namespace zelvan::test
