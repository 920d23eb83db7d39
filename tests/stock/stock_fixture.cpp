/*
 * Seeds and checks the SQLite data that stock tests work on. Constructing the fixture creates one
 * user, publishes a session and stores the active enterprise and establishment, so a test body can
 * call the services at once. The row builders write straight into the tables, bypassing the
 * services, and share one counter for generated identifiers. When a test ends, teardown runs the
 * consistency queries over whatever the test left behind.
 */
#include "stock/stock_fixture.h"

namespace zelvan::test {

StockTest::StockTest() {
    connecter({QStringLiteral("mouvements.voir"), QStringLiteral("inventaires.executer")});
}

void StockTest::TearDown() {
    verifierInvariants();
}

void StockTest::connecter(const QStringList& permissions, qint64 etablissement) {
    // Zero means no user yet. The row is inserted once, so a test may reconnect with other
    // permissions or another establishment and keep the same user id.
    if (!m_utilisateurId) {
        // Without a role for enterprise 1, NULL is bound as the role.
        const auto role = db().scalar(QStringLiteral("SELECT id FROM roles WHERE entrepriseId = 1 LIMIT 1"));
        m_utilisateurId = db().rawInsert(
            QStringLiteral("INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, "
                           "nomUtilisateur, nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, "
                           "dateCreation) VALUES ('u-stock', 1, 1, 'Awa Test', 'awa', 'awa', 'h', 's', ?, "
                           "'2026-01-01T08:00:00.000')"),
            {role.value_or(QVariant())});
    }
    session.setValue(sessionDeTest(1, {etablissement}, permissions, m_utilisateurId));
    // The stored context must name the same establishment as the session just published, so both
    // change together.
    activer(etablissement);
}

qint64 StockTest::nouvelEtablissement(const QString& code) {
    // The code is also built into the uuid and the name: "B" gives "uuid-B" and "Boutique B".
    return db().rawInsert(
        QStringLiteral("INSERT INTO etablissements (uuid, entrepriseId, code, nom, principal, actif, "
                       "dateCreation, dateModification) VALUES (?, 1, ?, ?, 0, 1, ?, ?)"),
        {QStringLiteral("uuid-") + code, code, QStringLiteral("Boutique ") + code,
         QStringLiteral("2026-01-01T08:00:00.000"), QStringLiteral("2026-01-01T08:00:00.000")});
}

void StockTest::activer(qint64 etablissementId) {
    db().execute(
        QStringLiteral("INSERT OR REPLACE INTO parametres VALUES ('contexte.entrepriseId', '1', 'd')"));
    db().execute(
        QStringLiteral("INSERT OR REPLACE INTO parametres VALUES ('contexte.etablissementId', ?, 'd')"),
        {QString::number(etablissementId)});
}

void StockTest::definirMode(const QString& mode, qint64 etablissementId) {
    // The key ends with enterprise then establishment, so establishment 2 uses
    // "synchronisation.mode.1.2".
    db().execute(QStringLiteral("INSERT OR REPLACE INTO parametres VALUES (?, ?, 'd')"),
                 {QStringLiteral("synchronisation.mode.1.%1").arg(etablissementId), mode});
}

// stockX2 is stored as given, never derived: a stock of 2.5 needs 5 here, and leaving it out
// stores NULL.
qint64 StockTest::produit(const QString& nom, double stock, std::optional<qint64> stockX2, bool suiviLots,
                          qint64 etablissementId, const QString& syncId) {
    return db().rawInsert(
        QStringLiteral(
            "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, suiviLots, syncId, "
            "entrepriseId, etablissementId, stockX2) VALUES (?, 'Épicerie', 500, 750, ?, ?, ?, 1, ?, ?)"),
        {nom, stock, suiviLots ? 1 : 0,
         syncId.isNull()
             ? QVariant()
             : QVariant(syncId == automatique() ? QStringLiteral("product-p%1").arg(++m_numero) : syncId),
         etablissementId, stockX2 ? QVariant(*stockX2) : QVariant()});
}

// The status depends on the quantity alone, so a lot with a past expiry date is still written as
// "actif". The doubled quantity is truncated: 2.5 gives 5, but 0.3 gives 0.
qint64 StockTest::lot(qint64 produitId, const QString& numero, double quantite, const QString& datePeremption,
                      const QString& syncId, qint64 etablissementId) {
    return db().rawInsert(
        QStringLiteral(
            "INSERT INTO lots (syncId, produitId, numeroLot, quantiteDisponible, dateEntree, "
            "datePeremption, statut, dateCreation, dateModification, entrepriseId, etablissementId, "
            "quantiteDisponibleX2) VALUES (?, ?, ?, ?, '2026-01-01', ?, ?, '2026-01-01', '2026-01-01', "
            "1, ?, ?)"),
        {syncId.isNull()
             ? QVariant()
             : QVariant(syncId == automatique() ? QStringLiteral("batch-l%1").arg(++m_numero) : syncId),
         produitId, numero, quantite, datePeremption.isEmpty() ? QVariant() : QVariant(datePeremption),
         quantite > 0 ? QStringLiteral("actif") : QStringLiteral("epuise"), etablissementId,
         static_cast<qint64>(quantite * 2)});
}

qint64 StockTest::compter(const QString& table) {
    // The argument is pasted into the statement, so it may carry a WHERE clause after the table
    // name.
    return db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table))->toLongLong();
}

SqlRow StockTest::ligne(const QString& sql, const QVariantList& arguments) {
    return db().firstRow(sql, arguments).value_or(SqlRow());
}

void StockTest::verifierInvariants() {
    // Rows with a NULL twin are left out. These are non-fatal expectations, so one broken rule
    // does not hide the next.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM produits WHERE stockX2 IS NOT NULL AND "
                                         "stockX2 <> ROUND(stock * 2)"))
                  ->toLongLong(),
              0)
        << "a product whose half-unit twin disagrees with its stock";
    // The absolute difference covers both directions: 8 to 5 and 5 to 8 both need a quantity of 3.
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT COUNT(*) FROM mouvements_stock WHERE quantiteX2 IS NOT NULL AND "
                                   "ABS(stockApresX2 - stockAvantX2) <> quantiteX2"))
            ->toLongLong(),
        0)
        << "a movement whose half-unit figures disagree";
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT COUNT(*) FROM lots WHERE quantiteDisponible < 0"))->toLongLong(),
        0)
        << "a lot below zero";
}

} // namespace zelvan::test
