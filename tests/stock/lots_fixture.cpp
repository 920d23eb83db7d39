/*
 * Seeds a stock database and signs in an account, so that a test can call the real services and
 * then read the tables. The constructor builds the services over one shared database helper and
 * session, adds the user row, then publishes the session that refers to it. The seeding helpers
 * write rows directly in SQL and bypass the services, so a product's stock, its lots and its sales
 * agree only if the test passes matching figures. The reading helpers turn a missing row into a
 * default value instead of failing.
 */
#include "lots_fixture.h"

#include "core/database_connection.h"

namespace zelvan::test {

// Members are built in the order the header declares them, whatever the order of this list. `lots`
// takes `ajustements`, which takes `journal`, `outbox` and `mouvements`, so those must stay
// declared above it.
LotsFixture::LotsFixture()
    : contexte(base.helper(), session, horlogeMachine), securite(session),
      journal(base.helper(), securite, contexte, horlogeMachine), outbox(base.helper(), securite),
      mouvements(base.helper(), contexte, securite, horloge),
      ajustements(base.helper(), contexte, securite, journal, outbox, mouvements, horloge),
      lots(base.helper(), contexte, securite, ajustements, outbox, journal, horlogeLots),
      pertes(base.helper(), contexte, securite, securite, mouvements, outbox, journal, horloge) {
    // Without a role for enterprise 1 the account is inserted with a NULL roleId.
    const auto role = base.db().scalar(QStringLiteral("SELECT id FROM roles WHERE entrepriseId = 1 LIMIT 1"));
    utilisateurId = base.db().rawInsert(
        QStringLiteral(
            "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
            "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, dateCreation) "
            "VALUES ('u-lots', 1, 1, 'Awa Test', 'awa', 'awa', 'h', 's', ?, '2026-01-01T08:00:00.000')"),
        {role.value_or(QVariant())});
    // This must follow the insert, because `connecter` puts `utilisateurId` into the session. A
    // test can call it again with fewer codes to try a refusal.
    connecter({QStringLiteral("lots.voir"), QStringLiteral("lots.gerer"),
               QStringLiteral("inventaires.executer"), QStringLiteral("pertes.creer"),
               QStringLiteral("pertes.voir"), QStringLiteral("peremptions.voir")});
}

LotsFixture::~LotsFixture() = default;

void LotsFixture::connecter(const QStringList& codes) {
    session.setValue(sessionDeTest(1, {1}, codes, utilisateurId));
}

void LotsFixture::modeHybride() {
    base.db().execute(
        QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur, dateModification) "
                       "VALUES ('synchronisation.mode.1.1', 'hybride', '2026-01-01T00:00:00.000')"));
}

// `stock` and `stockX2` are stored independently: without `stockX2` the column is NULL, and a
// product of 2.5 needs 5 passed explicitly.
qint64 LotsFixture::produit(const QString& nom, double stock, bool suiviLots, double prixVente,
                            std::optional<qint64> stockX2, qint64 etablissement) {
    return base.db().rawInsert(
        QStringLiteral(
            "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, suiviLots, stockX2, "
            "entrepriseId, etablissementId) VALUES (?, 'Divers', 100, ?, ?, ?, ?, 1, ?)"),
        {nom, prixVente, stock, suiviLots ? 1 : 0, stockX2 ? QVariant(*stockX2) : QVariant(), etablissement});
}

// The doubled column is derived here, 2.5 giving 5 and 2.3 giving 5 after rounding. The status
// depends on the quantity alone, so a lot with a past date is still stored as "actif". The syncId
// joins number and product id, so repeating both repeats the syncId.
qint64 LotsFixture::lot(qint64 produitId, const QString& numero, double quantite,
                        std::optional<int> peremption, const QString& dateEntree, double prixAchat,
                        qint64 etablissement) {
    return base.db().rawInsert(
        QStringLiteral(
            "INSERT INTO lots (syncId, produitId, numeroLot, quantiteDisponible, quantiteDisponibleX2, "
            "dateEntree, datePeremption, prixAchat, statut, dateCreation, dateModification, entrepriseId, "
            "etablissementId) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?)"),
        {QStringLiteral("batch-test-") + numero + QString::number(produitId), produitId, numero, quantite,
         qRound64(quantite * 2), dateEntree, peremption ? QVariant(jour(*peremption)) : QVariant(), prixAchat,
         quantite > 0 ? QStringLiteral("actif") : QStringLiteral("epuise"), dateEntree, dateEntree,
         etablissement});
}

// Records the sale without touching stock or lots. The whole-number column is rounded, so 2.5 is
// stored as 3 while quantiteX2 keeps 5.
QList<qint64> LotsFixture::vente(qint64 produitId, const QList<double>& quantites, qint64* venteId) {
    // Static, so references keep counting up across the tests of one run.
    static int numero = 0;
    const qint64 id = base.db().rawInsert(
        QStringLiteral(
            "INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, nombreArticles, "
            "reference, entrepriseId, etablissementId) VALUES ('2026-12-15T10:00:00.000', 0, 0, 0, 1, ?, 1, "
            "1)"),
        {QStringLiteral("VTE-%1").arg(++numero)});
    if (venteId) {
        *venteId = id;
    }
    QList<qint64> lignes;
    for (const double q : quantites) {
        lignes << base.db().rawInsert(
            QStringLiteral(
                "INSERT INTO details_ventes (venteId, produitId, nomProduit, quantite, prixAchatUnitaire, "
                "prixVenteUnitaire, sousTotal, beneficeLigne, quantiteX2) VALUES (?, ?, 'P', ?, 0, 0, 0, 0, "
                "?)"),
            {id, produitId, qRound64(q), qRound64(q * 2)});
    }
    return lignes;
}

// Gives -1 for an unknown lot, which keeps it distinct from an empty one at 0.
double LotsFixture::quantiteLot(qint64 lotId) {
    return base.db()
        .scalar(QStringLiteral("SELECT quantiteDisponible FROM lots WHERE id = ?"), {lotId})
        .value_or(-1)
        .toDouble();
}

QString LotsFixture::statutLot(qint64 lotId) {
    return base.db()
        .scalar(QStringLiteral("SELECT statut FROM lots WHERE id = ?"), {lotId})
        .value_or(QString())
        .toString();
}

// SQL cannot bind a table name as a parameter, hence the concatenation.
qint64 LotsFixture::compter(const QString& table) {
    return base.db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).value_or(0).toLongLong();
}

SqlRow LotsFixture::ligne(const QString& sql, const QVariantList& arguments) {
    return base.db().firstRow(sql, arguments).value_or(SqlRow{});
}

} // namespace zelvan::test
