/*
 * Fills a test database with a small, hand-computed set of products, sales and purchases around
 * March 2025, and returns the ids the tests need. A seeder class writes each document as a header
 * row followed by its lines, deriving the header totals from them. Products come first because the
 * lines refer to their ids. The rows only record documents: nothing here moves the stock given to
 * a product.
 */
#include "jeu_rapports.h"

#include "core/database_executor.h"

#include <QVariant>

namespace zelvan::test {

namespace {

struct LigneJeuRapports {
    // One sale line, with its subtotal and profit given rather than computed. For one and a half
    // litres of oil the legacy quantity is 1, the doubled one 3, the subtotal 1.5 x 1300 = 1950
    // and the profit 1.5 x 300 = 450.
    qint64 produitId;
    QVariant quantite;   // the legacy column
    QVariant quantiteX2; // null on rows written before half units
    double prixAchat;
    double prix;
    double sousTotal;
    double benefice;
};

class SemeurJeuRapports {
public:
    SemeurJeuRapports(DatabaseExecutor& db, qint64 entrepriseId, qint64 etablissementId)
        : m_db(db), m_entrepriseId(entrepriseId), m_etablissementId(etablissementId) {}

    // An establishment of 0 means the one the seeder was built with; the same convention holds for
    // sales and purchases.
    qint64 produit(const QString& nom, const QString& categorie, double stock, const QVariant& stockX2,
                   double prixAchat, double prixVente, bool actif = true, qint64 etablissement = 0) {
        return m_db.rawInsert(
            QStringLiteral(
                "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, actif, "
                "syncId, entrepriseId, etablissementId) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {nom, categorie, prixAchat, prixVente, stock, stockX2, actif ? 1 : 0,
             QStringLiteral("produit-rapports-%1").arg(++m_numero), m_entrepriseId,
             etablissement ? etablissement : m_etablissementId});
    }

    void vente(const QString& date, const QVariant& client, const QString& statut,
               const QList<LigneJeuRapports>& lignes, qint64 etablissement = 0) {
        // The header is summed from the lines so that both always agree. The sale of rice and oil
        // gives a total of 4450, a profit of 950, hence a cost of 3500, with 2 articles and a
        // doubled count of 5.
        double total = 0, benefice = 0;
        qint64 articles = 0, articlesX2 = 0;
        // One line without a doubled quantity is enough to leave the doubled count of the whole
        // sale null, since a sum over the other lines would be too small.
        bool ancien = false;
        for (const auto& l : lignes) {
            total += l.sousTotal;
            benefice += l.benefice;
            articles += l.quantite.toLongLong();
            if (l.quantiteX2.isNull()) {
                ancien = true;
            } else {
                articlesX2 += l.quantiteX2.toLongLong();
            }
        }
        // The header goes in first because its id links each detail line to it.
        const qint64 id = m_db.rawInsert(
            QStringLiteral(
                "INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, "
                "nombreArticles, nombreArticlesX2, clientNom, modePaiement, reference, statut, "
                "entrepriseId, etablissementId) VALUES (?, ?, ?, ?, ?, ?, ?, 'ESPECES', ?, ?, ?, ?)"),
            {date, total, total - benefice, benefice, articles, ancien ? QVariant() : QVariant(articlesX2),
             client, QStringLiteral("VTE-RAP-%1").arg(++m_numero), statut, m_entrepriseId,
             etablissement ? etablissement : m_etablissementId});
        for (const auto& l : lignes) {
            m_db.rawInsert(
                QStringLiteral("INSERT INTO details_ventes (venteId, produitId, nomProduit, quantite, "
                               "quantiteX2, prixAchatUnitaire, prixVenteUnitaire, sousTotal, "
                               "beneficeLigne) VALUES (?, ?, 'ligne', ?, ?, ?, ?, ?, ?)"),
                {id, l.produitId, l.quantite, l.quantiteX2, l.prixAchat, l.prix, l.sousTotal, l.benefice});
        }
    }

    void achat(const QString& date, const QVariant& fournisseurId, const QString& fournisseurNom,
               const QString& statut, qint64 produitId, double quantite, const QVariant& quantiteX2,
               double prix, qint64 etablissement = 0) {
        // The header amount and the line subtotal are the same figure, since a purchase here has a
        // single line. It is also written as the sum paid out, with nothing left to pay, whatever
        // the status. The article count drops the decimals: 2.5 is stored as 2.
        const double total = quantite * prix;
        const qint64 id = m_db.rawInsert(
            QStringLiteral(
                "INSERT INTO achats_groupes (dateAchat, montantTotal, nombreArticles, fournisseurId, "
                "fournisseurNom, modePaiement, reference, montantDecaisse, resteAPayer, statut, "
                "entrepriseId, etablissementId) VALUES (?, ?, ?, ?, ?, 'ESPECES', ?, ?, 0, ?, ?, ?)"),
            {date, total, static_cast<qint64>(quantite), fournisseurId, fournisseurNom,
             QStringLiteral("ACH-RAP-%1").arg(++m_numero), total, statut, m_entrepriseId,
             etablissement ? etablissement : m_etablissementId});
        m_db.rawInsert(
            QStringLiteral(
                "INSERT INTO details_achats (achatGroupeId, produitId, nomProduit, quantite, quantiteX2, "
                "prixAchatUnitaire, sousTotal, ancienStock, nouveauStock, ancienPrixAchat, "
                "nouveauPrixAchatMoyen) VALUES (?, ?, 'ligne', ?, ?, ?, ?, 0, 0, ?, ?)"),
            {id, produitId, quantite, quantiteX2, prix, total, prix, prix});
    }

private:
    DatabaseExecutor& m_db;
    qint64 m_entrepriseId;
    qint64 m_etablissementId;
    // Shared by products, sales and purchases, and raised before each use, so no two rows receive
    // the same generated identifier or reference.
    int m_numero = 0;
};

} // namespace

JeuRapports JeuRapports::semer(DatabaseExecutor& db, qint64 entrepriseId, qint64 etablissementId) {
    JeuRapports j;
    SemeurJeuRapports s(db, entrepriseId, etablissementId);
    j.riz = s.produit(QStringLiteral("Riz 5 kg"), QStringLiteral("Épicerie"), 5, 10, 2000, 2500);
    // A category made only of spaces, to be told apart from a real one. The next product has
    // spaces around its category instead.
    j.huile = s.produit(QStringLiteral("Huile 1 L"), QStringLiteral("  "), 5.5, 11, 1000, 1300);
    // A negative stock has no half-unit twin.
    j.savon = s.produit(QStringLiteral("Savon"), QStringLiteral(" Hygiène "), -2, QVariant(), 300, 500);
    j.sucre = s.produit(QStringLiteral("Sucre"), QStringLiteral("Épicerie"), 0, 0, 700, 900);
    // Inactive but with 40 in stock, worth 16000 at its purchase price, so counting it by mistake
    // would show clearly.
    j.lait = s.produit(QStringLiteral("Lait"), QStringLiteral("Frais"), 40, 80, 400, 600, false);

    const QString valide = QStringLiteral("VALIDE");
    // A null customer name marks a counter sale.
    const QVariant comptoir;
    // Monday 3 March: a customer at 09:10 (one and a half litres of oil) and a counter sale at 09:50.
    s.vente(QStringLiteral("2025-03-03T09:10:00.000000"), QStringLiteral("Awa"), valide,
            {{j.riz, 1, 2, 2000, 2500, 2500, 500}, {j.huile, 1, 3, 1000, 1300, 1950, 450}});
    s.vente(QStringLiteral("2025-03-03T09:50:00.000000"), comptoir, valide,
            {{j.sucre, 2, 4, 700, 900, 1800, 400}});
    // Tuesday 4 March: the same customer with spaces around her name, and a sale cancelled since.
    s.vente(QStringLiteral("2025-03-04T14:30:00.000000"), QStringLiteral("  Awa "), valide,
            {{j.savon, 3, 6, 300, 500, 1500, 600}});
    s.vente(QStringLiteral("2025-03-04T16:00:00.000000"), QStringLiteral("Moussa"), QStringLiteral("ANNULEE"),
            {{j.riz, 4, 8, 2000, 2500, 10000, 2000}});
    // Wednesday 5 March: a sale of the inactive product, and one written before half units.
    s.vente(QStringLiteral("2025-03-05T08:05:00.000000"), QStringLiteral("Moussa"), valide,
            {{j.lait, 1, 2, 400, 600, 600, 200}});
    s.vente(QStringLiteral("2025-03-05T10:00:00.000000"), comptoir, valide,
            {{j.sucre, 1, QVariant(), 700, 900, 900, 200}});
    // The month's last millisecond counts, the next month's first does not.
    s.vente(QStringLiteral("2025-03-31T23:59:59.999000"), comptoir, valide,
            {{j.riz, 1, 2, 2000, 2500, 2500, 500}});
    // With this sale left out, the valid March sales of the main establishment add up to 4450 +
    // 1800 + 1500 + 600 + 900 + 2500 = 11750, for a profit of 2850.
    s.vente(QStringLiteral("2025-04-01T00:00:00.000000"), comptoir, valide,
            {{j.riz, 1, 2, 2000, 2500, 2500, 500}});
    // February, for the range before.
    s.vente(QStringLiteral("2025-02-10T10:00:00.000000"), QStringLiteral("Awa"), valide,
            {{j.riz, 2, 4, 2000, 2500, 5000, 1000}});

    // The ids are fixed so that the purchases below can name them directly. Both suppliers belong
    // to the main establishment.
    db.rawInsert(
        QStringLiteral("INSERT INTO fournisseurs (id, nom, dateCreation, entrepriseId, etablissementId) "
                       "VALUES (9001, 'Grossiste Central', '2025-01-01', ?, ?), (9002, 'Import Sud', "
                       "'2025-01-01', ?, ?)"),
        {entrepriseId, etablissementId, entrepriseId, etablissementId});
    s.achat(QStringLiteral("2025-03-03T08:00:00.000000"), 9001, QStringLiteral("Grossiste Central"), valide,
            j.riz, 10, 20, 2000);
    // Bought at the market, without a supplier record; a decimal quantity without its twin.
    s.achat(QStringLiteral("2025-03-04T08:00:00.000000"), QVariant(), QStringLiteral("Marché"), valide,
            j.huile, 2.5, QVariant(), 1000);
    // The cancelled status is spelled ANNULE on purchases and ANNULEE on sales, so a filter
    // written for one does not match the other.
    s.achat(QStringLiteral("2025-03-05T07:00:00.000000"), 9001, QStringLiteral("Grossiste Central"),
            QStringLiteral("ANNULE"), j.sucre, 10, 20, 700);
    // The valid purchases of the main establishment then come to 20000 + 2500 + 3900 = 26400.
    s.achat(QStringLiteral("2025-03-05T09:00:00.000000"), 9002, QStringLiteral("Import Sud"), valide, j.savon,
            13, 26, 300);

    // Another establishment of the same enterprise: nothing of it reaches the figures.
    j.autreEtablissement = db.rawInsert(
        QStringLiteral(
            "INSERT INTO etablissements (uuid, entrepriseId, code, nom, principal, actif, dateCreation, "
            "dateModification) VALUES ('etab-rapports-b', ?, 'RB', 'Boutique B', 0, 1, '2025-01-01', "
            "'2025-01-01')"),
        {entrepriseId});
    // This id is not returned in the result; it only serves the two documents below.
    const qint64 ailleurs = s.produit(QStringLiteral("Riz d’ailleurs"), QStringLiteral("Épicerie"), 1, 2,
                                      9000, 9500, true, j.autreEtablissement);
    // Uses a customer name and a supplier also found in the main establishment, so a figure
    // grouped by either one without filtering on the establishment would come out too high.
    s.vente(QStringLiteral("2025-03-04T11:00:00.000000"), QStringLiteral("Awa"), valide,
            {{ailleurs, 1, 2, 9000, 9500, 9500, 500}}, j.autreEtablissement);
    s.achat(QStringLiteral("2025-03-04T11:00:00.000000"), 9001, QStringLiteral("Grossiste Central"), valide,
            ailleurs, 1, 2, 9000, j.autreEtablissement);
    return j;
}

} // namespace zelvan::test
