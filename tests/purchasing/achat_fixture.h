#pragma once

#include "purchasing/achat_service.h"
#include "purchasing/fournisseur_service.h"
#include "sales/vente_fixture.h"

#include <QMap>

namespace zelvan::test {

// The sale fixture's database and services, with the purchase and supplier services over
// them, a signed-in manager (a real account row, so that money rows can point at it), an
// open register holding 10 000 and synchronisation in hybrid mode.
class AchatTest : public VenteTest {
protected:
    void SetUp() override {
        const qint64 roleId =
            db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1"))->toLongLong();
        utilisateurId = db().rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
                "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
                "doitChangerMotDePasse, dateCreation) VALUES ('u-test', 1, 1, 'Awa Test', 'awa', 'awa', "
                "'h', 's', ?, 1, 0, ?)"),
            {roleId, date()});
        connecter(droitsAcheteur());
        definirMode(QStringLiteral("hybride"));
        caisseId = ouvrirCaisse(10000);
    }

    static QStringList droitsAcheteur() {
        return {QStringLiteral("achats.voir"),
                QStringLiteral("achats.creer"),
                QStringLiteral("finances.prix_achat"),
                QStringLiteral("fournisseurs.voir"),
                QStringLiteral("fournisseurs.creer"),
                QStringLiteral("fournisseurs.modifier"),
                QStringLiteral("fournisseurs.supprimer"),
                QStringLiteral("receptions_fournisseurs.valider"),
                QStringLiteral("bons_achat_fournisseurs.valider")};
    }
    void connecter(const QStringList& permissions) {
        session.setValue(sessionDeTest(1, {1}, permissions, utilisateurId));
    }
    qint64 ouvrirCaisse(double fond) {
        return db().rawInsert(
            QStringLiteral("INSERT INTO caisses (dateOuverture, fondInitial, fondTheorique, statut, "
                           "entrepriseId, etablissementId) VALUES (?, ?, ?, 'ouverte', 1, 1)"),
            {date(), fond, fond});
    }
    // A product of the active pair with the stock given in both columns (`stockX2` may be
    // NULL, as rows written before half units were kept).
    qint64 article(const QString& nom, const QVariant& stock, const QVariant& stockX2, double prixAchat,
                   bool suiviLots = false, bool demiUnite = false, qint64 etablissementId = 1,
                   const QVariant& syncId = QVariant()) {
        return db().rawInsert(
            QStringLiteral(
                "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, suiviLots, "
                "venteDemiUnite, codeBarres, syncId, entrepriseId, etablissementId) "
                "VALUES (?, 'Épicerie', ?, 1000, ?, ?, ?, ?, ?, ?, 1, ?)"),
            {nom, prixAchat, stock, stockX2, suiviLots ? 1 : 0, demiUnite ? 1 : 0,
             QStringLiteral("CB-") + nom, syncId, etablissementId});
    }
    qint64 fournisseur(const QString& nom, const QVariant& telephone = QVariant(), qint64 etablissementId = 1,
                       const QVariant& syncId = QStringLiteral("supplier-grossiste")) {
        return db().rawInsert(
            QStringLiteral("INSERT INTO fournisseurs (nom, telephone, dateCreation, syncId, "
                           "entrepriseId, etablissementId) VALUES (?, ?, ?, ?, 1, ?)"),
            {nom, telephone, date(), syncId, etablissementId});
    }
    Produit lu(qint64 id) {
        return Produit::fromMap(*db().firstRow(QStringLiteral("SELECT * FROM produits WHERE id = ?"), {id}));
    }
    LignePanierAchat ligneAchat(qint64 id, qint64 x2, double prix, const QString& lot = QString()) {
        LignePanierAchat::Options o;
        o.quantiteX2 = QuantiteX2(x2);
        o.numeroLot = lot;
        return LignePanierAchat::creer(lu(id), std::nullopt, prix, o);
    }
    AchatGroupe acheter(const QList<LignePanierAchat>& panier,
                        const std::optional<QString>& mode = QStringLiteral("ESPECES"),
                        std::optional<qint64> fournisseurId = std::nullopt,
                        const std::optional<QString>& fournisseurNom = std::nullopt) {
        horloge.avancer(1000); // one reference per purchase: the clock stands still otherwise
        return achats.enregistrerAchatAvecDetails(fournisseurId, fournisseurNom, panier, mode);
    }
    QVariant valeur(const QString& sql, const QVariantList& arguments = {}) {
        return db().scalar(sql, arguments).value_or(QVariant());
    }
    double solde() {
        return valeur(QStringLiteral("SELECT fondTheorique FROM caisses WHERE id = ?"), {caisseId})
            .toDouble();
    }
    // Every row of every table a purchase writes, as text, to see that nothing moved.
    QMap<QString, QString> etat() {
        static const QStringList tables{
            "achats_groupes", "details_achats",       "achats",       "produits",
            "lots",           "mouvements_stock",     "caisses",      "mouvements_caisse",
            "sync_outbox",    "sync_sale_aggregates", "journal_audit"};
        QMap<QString, QString> e;
        for (const auto& table : tables) {
            QString texte;
            for (const auto& ligne :
                 db().rawQuery(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table))) {
                for (auto it = ligne.cbegin(); it != ligne.cend(); ++it)
                    texte += it.key() + QLatin1Char('=') + it.value().toString() + QLatin1Char(';');
                texte += QLatin1Char('\n');
            }
            e.insert(table, texte);
        }
        return e;
    }

    AchatService achats{base.helper(), contexte,        securite, securite,     lots,   mouvements,
                        caisse,        journalAgregats, outbox,   journalAudit, horloge};
    FournisseurService fournisseurs{base.helper(), contexte, securite, outbox, horloge};
    qint64 utilisateurId = 0;
    qint64 caisseId = 0;
};

} // namespace zelvan::test
