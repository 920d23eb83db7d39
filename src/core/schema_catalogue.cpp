#include "core/schema_catalogue.h"

#include "core/zelvan_exception.h"

#include <QHash>

namespace zelvan {

QString ColonneSchema::definition() const {
    QString sql = type;
    if (cleAutoIncrement)
        sql += QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
    if (clePrimaire)
        sql += QStringLiteral(" PRIMARY KEY");
    if (nonNul)
        sql += QStringLiteral(" NOT NULL");
    if (unique)
        sql += QStringLiteral(" UNIQUE");
    if (defaut)
        sql += QStringLiteral(" DEFAULT ") + *defaut;
    if (!check.isEmpty())
        sql += QStringLiteral(" CHECK(%1)").arg(check);
    if (!reference.isEmpty()) {
        sql += QStringLiteral(" REFERENCES %1(id)").arg(reference);
        if (suppression == RegleSuppression::Cascade)
            sql += QStringLiteral(" ON DELETE CASCADE");
        else if (suppression == RegleSuppression::MettreANull)
            sql += QStringLiteral(" ON DELETE SET NULL");
    }
    return sql;
}

QString IndexSchema::instruction() const {
    QString sql = QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3(%4)")
                      .arg(unique ? QStringLiteral("UNIQUE ") : QString(), nom, table,
                           colonnes.join(QStringLiteral(", ")));
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    return sql;
}

const ColonneSchema* TableSchema::colonne(const QString& nomColonne) const {
    for (const auto& c : colonnes)
        if (c.nom == nomColonne)
            return &c;
    return nullptr;
}

QStringList TableSchema::nomsColonnes() const {
    QStringList noms;
    for (const auto& c : colonnes)
        noms << c.nom;
    return noms;
}

QString TableSchema::instructionCreation(bool siAbsente) const {
    QStringList parties;
    for (const auto& c : colonnes)
        if (c.etapeAjout == 0)
            parties << c.nom + QLatin1Char(' ') + c.definition();
    if (!clePrimaire.isEmpty())
        parties << QStringLiteral("PRIMARY KEY (%1)").arg(clePrimaire.join(QStringLiteral(", ")));
    for (const auto& u : uniques)
        parties << QStringLiteral("UNIQUE (%1)").arg(u.join(QStringLiteral(", ")));
    for (const auto& c : checks)
        parties << QStringLiteral("CHECK (%1)").arg(c);
    return QStringLiteral("CREATE TABLE %1%2 (\n  %3\n)")
        .arg(siAbsente ? QStringLiteral("IF NOT EXISTS ") : QString(), nom,
             parties.join(QStringLiteral(",\n  ")));
}

namespace {

using R = RegleSuppression;

// Short builders so that each table reads like its column list.
ColonneSchema colonne(const QString& nom, const QString& type) {
    ColonneSchema c;
    c.nom = nom;
    c.type = type;
    return c;
}
ColonneSchema id() {
    ColonneSchema c = colonne(QStringLiteral("id"), QStringLiteral("INTEGER"));
    c.cleAutoIncrement = true;
    return c;
}
ColonneSchema integer(const QString& nom) {
    return colonne(nom, QStringLiteral("INTEGER"));
}
ColonneSchema text(const QString& nom) {
    return colonne(nom, QStringLiteral("TEXT"));
}
ColonneSchema real(const QString& nom) {
    return colonne(nom, QStringLiteral("REAL"));
}
// A SQL text literal.
QString q(const QString& valeur) {
    return QLatin1Char('\'') + valeur + QLatin1Char('\'');
}
// "col IN ('a', 'b')".
QString parmi(const QString& col, const QStringList& valeurs) {
    QStringList litteraux;
    for (const auto& v : valeurs)
        litteraux << q(v);
    return QStringLiteral("%1 IN (%2)").arg(col, litteraux.join(QStringLiteral(", ")));
}
QString drapeau(const QString& col) {
    return col + QStringLiteral(" IN (0, 1)");
}
ColonneSchema flag(const QString& nom, int defaut) {
    return integer(nom).nn().def(QString::number(defaut)).verifie(drapeau(nom));
}
IndexSchema idx(const QString& nom, const QString& table, const QStringList& colonnes) {
    return IndexSchema{nom, table, colonnes, false, {}};
}
IndexSchema uidx(const QString& nom, const QString& table, const QStringList& colonnes,
                 const QString& condition = {}) {
    return IndexSchema{nom, table, colonnes, true, condition};
}
// The two context columns that step 17 adds to the eleven legacy tables.
ColonneSchema contexteAjoute(const QString& nom) {
    return integer(nom).ajouteeA(17);
}

const QString E = QStringLiteral("entreprises");
const QString ET = QStringLiteral("etablissements");
const QString U = QStringLiteral("utilisateurs");

// One column per line, so that each table reads like its documented column list.
// clang-format off
QList<TableSchema> construire() {
    QList<TableSchema> t;
    // ---- Steps 1 to 8: the oldest tables, plain CREATE TABLE.
    const QString produits = QStringLiteral("produits");
    t << TableSchema{produits, 1, 1, 4,
                     {id(),
                      text(QStringLiteral("nom")).nn(),
                      text(QStringLiteral("categorie")).nn(),
                      real(QStringLiteral("prixAchat")).nn(),
                      real(QStringLiteral("prixVente")).nn(),
                      real(QStringLiteral("stock")).nn(),
                      text(QStringLiteral("codeBarres")),
                      text(QStringLiteral("image")),
                      text(QStringLiteral("imagePath")),
                      integer(QStringLiteral("stockMinimum")).nn().def(QStringLiteral("0")),
                      integer(QStringLiteral("stockMaximum")).nn().def(QStringLiteral("0")),
                      integer(QStringLiteral("actif")).nn().def(QStringLiteral("1")),
                      text(QStringLiteral("unite")).nn().def(q({})),
                      text(QStringLiteral("marque")).nn().def(q({})),
                      text(QStringLiteral("emplacement")).nn().def(q({})),
                      integer(QStringLiteral("suiviLots")).nn().def(QStringLiteral("0")),
                      text(QStringLiteral("syncId")),
                      contexteAjoute(QStringLiteral("entrepriseId")),
                      contexteAjoute(QStringLiteral("etablissementId")),
                      flag(QStringLiteral("venteDemiUnite"), 0).ajouteeA(43),
                      integer(QStringLiteral("stockX2")).verifie(QStringLiteral("stockX2 IS NULL OR stockX2 >= 0")).ajouteeA(43)},
                     {}, {}, {},
                     // Made by step 37 with the synchronisation tables.
                     {uidx(QStringLiteral("idx_produits_context_sync_id"), produits,
                           {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId"), QStringLiteral("syncId")})}};
    t << TableSchema{QStringLiteral("achats"), 2, 1, 11,
                     {id(),
                      integer(QStringLiteral("produitId")).nn(),
                      text(QStringLiteral("produitNom")).nn(),
                      text(QStringLiteral("fournisseur")).nn(),
                      text(QStringLiteral("adresse")),
                      text(QStringLiteral("telephone")),
                      real(QStringLiteral("quantite")).nn(),
                      real(QStringLiteral("prixAchat")).nn(),
                      text(QStringLiteral("date")).nn(),
                      integer(QStringLiteral("achatGroupeId")),
                      text(QStringLiteral("reference")),
                      contexteAjoute(QStringLiteral("entrepriseId")),
                      contexteAjoute(QStringLiteral("etablissementId")),
                      integer(QStringLiteral("quantiteX2"))
                          .verifie(QStringLiteral("quantiteX2 IS NULL OR quantiteX2 > 0")).ajouteeA(43)},
                     {}, {}, {}, {}};
    const QString achatsGroupes = QStringLiteral("achats_groupes");
    t << TableSchema{achatsGroupes, 3, 7, 11,
                     {id(),
                      text(QStringLiteral("dateAchat")).nn(),
                      real(QStringLiteral("montantTotal")).nn(),
                      integer(QStringLiteral("nombreArticles")).nn(),
                      integer(QStringLiteral("fournisseurId")),
                      text(QStringLiteral("fournisseurNom")),
                      text(QStringLiteral("modePaiement")),
                      text(QStringLiteral("reference")).uniq(),
                      text(QStringLiteral("note")),
                      real(QStringLiteral("montantDecaisse")).nn().def(QStringLiteral("0")),
                      real(QStringLiteral("resteAPayer")).nn().def(QStringLiteral("0")),
                      contexteAjoute(QStringLiteral("entrepriseId")),
                      contexteAjoute(QStringLiteral("etablissementId")),
                      text(QStringLiteral("statut")).nn().def(q(QStringLiteral("VALIDE"))).ajouteeA(40),
                      text(QStringLiteral("dateAnnulation")).ajouteeA(40)},
                     {}, {}, {},
                     // Made by step 9 with the supplier indexes.
                     {idx(QStringLiteral("idx_achats_groupes_fournisseur_id"), achatsGroupes,
                          {QStringLiteral("fournisseurId")})}};
    t << TableSchema{QStringLiteral("details_achats"), 4, 7, 11,
                     {id(),
                      integer(QStringLiteral("achatGroupeId")).nn().ref(achatsGroupes),
                      integer(QStringLiteral("produitId")).nn().ref(produits),
                      text(QStringLiteral("nomProduit")).nn(),
                      real(QStringLiteral("quantite")).nn(),
                      real(QStringLiteral("prixAchatUnitaire")).nn(),
                      real(QStringLiteral("sousTotal")).nn(),
                      real(QStringLiteral("ancienStock")).nn(),
                      real(QStringLiteral("nouveauStock")).nn(),
                      real(QStringLiteral("ancienPrixAchat")).nn(),
                      real(QStringLiteral("nouveauPrixAchatMoyen")).nn(),
                      text(QStringLiteral("codeBarres")),
                      integer(QStringLiteral("quantiteX2"))
                          .verifie(QStringLiteral("quantiteX2 IS NULL OR quantiteX2 > 0")).ajouteeA(43),
                      integer(QStringLiteral("ancienStockX2")).ajouteeA(43),
                      integer(QStringLiteral("nouveauStockX2")).ajouteeA(43)},
                     {}, {}, {}, {}};
    t << TableSchema{QStringLiteral("ventes"), 5, 3, 6,
                     {id(),
                      integer(QStringLiteral("produitId")).nn(),
                      text(QStringLiteral("produitNom")).nn(),
                      integer(QStringLiteral("quantite")).nn(),
                      real(QStringLiteral("prixAchat")).nn(),
                      real(QStringLiteral("prixVente")).nn(),
                      real(QStringLiteral("total")).nn(),
                      real(QStringLiteral("benefice")).nn(),
                      text(QStringLiteral("date")).nn(),
                      integer(QStringLiteral("venteGroupeId")),
                      text(QStringLiteral("reference")),
                      contexteAjoute(QStringLiteral("entrepriseId")),
                      contexteAjoute(QStringLiteral("etablissementId")),
                      integer(QStringLiteral("quantiteX2"))
                          .verifie(QStringLiteral("quantiteX2 IS NULL OR quantiteX2 > 0")).ajouteeA(43)},
                     {}, {}, {}, {}};
    const QString ventesGroupes = QStringLiteral("ventes_groupes");
    t << TableSchema{ventesGroupes, 6, 6, 6,
                     {id(),
                      text(QStringLiteral("dateVente")).nn(),
                      real(QStringLiteral("montantTotal")).nn(),
                      real(QStringLiteral("coutTotal")).nn(),
                      real(QStringLiteral("benefice")).nn(),
                      integer(QStringLiteral("nombreArticles")).nn(),
                      integer(QStringLiteral("clientId")),
                      text(QStringLiteral("clientNom")),
                      text(QStringLiteral("modePaiement")),
                      text(QStringLiteral("reference")).uniq(),
                      text(QStringLiteral("statut")).nn().def(q(QStringLiteral("VALIDE"))),
                      text(QStringLiteral("dateAnnulation")),
                      contexteAjoute(QStringLiteral("entrepriseId")),
                      contexteAjoute(QStringLiteral("etablissementId")),
                      integer(QStringLiteral("nombreArticlesX2"))
                          .verifie(QStringLiteral("nombreArticlesX2 IS NULL OR nombreArticlesX2 > 0")).ajouteeA(43)},
                     {}, {}, {}, {}};
    const QString clients = QStringLiteral("clients");
    t << TableSchema{clients, 7, 8, 8,
                     {id(),
                      text(QStringLiteral("nom")).nn(),
                      text(QStringLiteral("telephone")),
                      text(QStringLiteral("whatsapp")),
                      text(QStringLiteral("email")),
                      text(QStringLiteral("adresse")),
                      text(QStringLiteral("observations")),
                      text(QStringLiteral("dateCreation")),
                      text(QStringLiteral("dateModification")),
                      text(QStringLiteral("syncId")),
                      contexteAjoute(QStringLiteral("entrepriseId")),
                      contexteAjoute(QStringLiteral("etablissementId"))},
                     {}, {}, {},
                     // Made by step 37 with the synchronisation tables.
                     {uidx(QStringLiteral("idx_clients_context_sync_id"), clients,
                           {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId"), QStringLiteral("syncId")})}};
    const QString fournisseurs = QStringLiteral("fournisseurs");
    t << TableSchema{fournisseurs, 8, 9, 11,
                     {id(),
                      text(QStringLiteral("nom")).nn(),
                      text(QStringLiteral("contactPrincipal")),
                      text(QStringLiteral("telephone")),
                      text(QStringLiteral("whatsapp")),
                      text(QStringLiteral("email")),
                      text(QStringLiteral("adresse")),
                      text(QStringLiteral("observations")),
                      text(QStringLiteral("dateCreation")).nn(),
                      text(QStringLiteral("dateModification")),
                      text(QStringLiteral("syncId")),
                      contexteAjoute(QStringLiteral("entrepriseId")),
                      contexteAjoute(QStringLiteral("etablissementId"))},
                     {}, {}, {},
                     {idx(QStringLiteral("idx_fournisseurs_nom"), fournisseurs, {QStringLiteral("nom")}),
                      idx(QStringLiteral("idx_fournisseurs_telephone"), fournisseurs, {QStringLiteral("telephone")}),
                      // Made by step 35 with the synchronisation identities.
                      uidx(QStringLiteral("idx_fournisseurs_context_sync_id"), fournisseurs,
                           {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId"), QStringLiteral("syncId")})}};
    // ---- Step 10: settings store.
    t << TableSchema{QStringLiteral("parametres"), 10, 10, 1,
                     {text(QStringLiteral("cle")).cle().nn(), text(QStringLiteral("valeur")).nn(),
                      text(QStringLiteral("dateModification")).nn()},
                     {}, {}, {}, {}};
    // ---- Steps 11 to 16: stock journal, inventories, lots and losses.
    const QString mouvements = QStringLiteral("mouvements_stock");
    t << TableSchema{mouvements, 11, 13, 5,
                     {id(),
                      integer(QStringLiteral("produitId")).nn(),
                      text(QStringLiteral("produitNom")).nn().def(q({})),
                      text(QStringLiteral("typeMouvement")).nn(),
                      text(QStringLiteral("sens")).nn(),
                      real(QStringLiteral("quantite")).nn().def(QStringLiteral("0")),
                      real(QStringLiteral("stockAvant")).nn().def(QStringLiteral("0")),
                      real(QStringLiteral("stockApres")).nn().def(QStringLiteral("0")),
                      text(QStringLiteral("dateMouvement")).nn(),
                      text(QStringLiteral("reference")).nn().def(q({})),
                      text(QStringLiteral("sourceType")).nn().def(q({})),
                      integer(QStringLiteral("sourceId")),
                      text(QStringLiteral("motif")).nn().def(q({})),
                      text(QStringLiteral("observation")).nn().def(q({})),
                      text(QStringLiteral("utilisateur")).nn().def(q({})),
                      integer(QStringLiteral("annule")).nn().def(QStringLiteral("0")),
                      integer(QStringLiteral("mouvementLieId")),
                      text(QStringLiteral("dateCreation")).nn(),
                      contexteAjoute(QStringLiteral("entrepriseId")),
                      contexteAjoute(QStringLiteral("etablissementId")),
                      integer(QStringLiteral("quantiteX2")).ajouteeA(43),
                      integer(QStringLiteral("stockAvantX2")).ajouteeA(43),
                      integer(QStringLiteral("stockApresX2")).ajouteeA(43)},
                     {}, {}, {},
                     {idx(QStringLiteral("idx_mouvements_stock_produit_id"), mouvements, {QStringLiteral("produitId")}),
                      idx(QStringLiteral("idx_mouvements_stock_date"), mouvements, {QStringLiteral("dateMouvement")}),
                      idx(QStringLiteral("idx_mouvements_stock_type"), mouvements, {QStringLiteral("typeMouvement")}),
                      idx(QStringLiteral("idx_mouvements_stock_source"), mouvements,
                          {QStringLiteral("sourceType"), QStringLiteral("sourceId")})}};
    const QString inventaires = QStringLiteral("inventaires");
    t << TableSchema{inventaires, 12, 14, 14,
                     {id(),
                      text(QStringLiteral("reference")).nn().uniq(),
                      text(QStringLiteral("dateInventaire")).nn(),
                      text(QStringLiteral("statut")).nn().def(q(QStringLiteral("brouillon"))),
                      text(QStringLiteral("observation")),
                      text(QStringLiteral("utilisateur")),
                      text(QStringLiteral("dateCreation")).nn(),
                      text(QStringLiteral("dateModification")).nn(),
                      contexteAjoute(QStringLiteral("entrepriseId")),
                      contexteAjoute(QStringLiteral("etablissementId")),
                      text(QStringLiteral("aggregateSyncId")).ajouteeA(41),
                      text(QStringLiteral("dateCloture")).ajouteeA(41)},
                     {}, {}, {},
                     {idx(QStringLiteral("idx_inventaires_date"), inventaires, {QStringLiteral("dateInventaire")}),
                      idx(QStringLiteral("idx_inventaires_statut"), inventaires, {QStringLiteral("statut")}),
                      // Made by step 41 with the atomic inventories.
                      uidx(QStringLiteral("idx_inventaires_context_aggregate_sync_id"), inventaires,
                           {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId"),
                            QStringLiteral("aggregateSyncId")})}};
    const QString detailsInventaire = QStringLiteral("details_inventaire");
    t << TableSchema{detailsInventaire, 12, 14, 14,
                     {id(),
                      integer(QStringLiteral("inventaireId")).nn().ref(inventaires, R::Cascade),
                      integer(QStringLiteral("produitId")).nn(),
                      text(QStringLiteral("produitNom")).nn(),
                      text(QStringLiteral("unite")),
                      integer(QStringLiteral("stockTheorique")).nn(),
                      integer(QStringLiteral("stockPhysique")),
                      integer(QStringLiteral("ecart")),
                      text(QStringLiteral("observation")),
                      text(QStringLiteral("dateCreation")).nn(),
                      text(QStringLiteral("dateModification")).nn(),
                      text(QStringLiteral("lineSyncId")).ajouteeA(41),
                      text(QStringLiteral("produitSyncId")).ajouteeA(41),
                      integer(QStringLiteral("stockTheoriqueX2")).ajouteeA(43),
                      integer(QStringLiteral("stockPhysiqueX2")).ajouteeA(43),
                      integer(QStringLiteral("ecartX2")).ajouteeA(43)},
                     {},
                     {{QStringLiteral("inventaireId"), QStringLiteral("produitId")}},
                     {},
                     {idx(QStringLiteral("idx_details_inventaire_inventaire_id"), detailsInventaire,
                          {QStringLiteral("inventaireId")}),
                      idx(QStringLiteral("idx_details_inventaire_produit_id"), detailsInventaire,
                          {QStringLiteral("produitId")}),
                      // Made by step 41 with the atomic inventories.
                      uidx(QStringLiteral("idx_inventory_lines_sync_id"), detailsInventaire,
                           {QStringLiteral("inventaireId"), QStringLiteral("lineSyncId")})}};
    const QString lots = QStringLiteral("lots");
    t << TableSchema{lots, 13, 15, 5,
                     {id(),
                      text(QStringLiteral("syncId")),
                      integer(QStringLiteral("produitId")).nn(),
                      text(QStringLiteral("numeroLot")).nn(),
                      real(QStringLiteral("quantiteDisponible")).nn().def(QStringLiteral("0")),
                      text(QStringLiteral("dateEntree")).nn(),
                      text(QStringLiteral("dateFabrication")),
                      text(QStringLiteral("datePeremption")),
                      real(QStringLiteral("prixAchat")).nn().def(QStringLiteral("0")),
                      integer(QStringLiteral("fournisseurId")),
                      text(QStringLiteral("statut")).nn().def(q(QStringLiteral("actif"))),
                      text(QStringLiteral("dateCreation")).nn(),
                      text(QStringLiteral("dateModification")).nn(),
                      contexteAjoute(QStringLiteral("entrepriseId")),
                      contexteAjoute(QStringLiteral("etablissementId")),
                      integer(QStringLiteral("quantiteDisponibleX2")).ajouteeA(43)},
                     {},
                     {{QStringLiteral("produitId"), QStringLiteral("numeroLot")}},
                     {},
                     {idx(QStringLiteral("idx_lots_produit_id"), lots, {QStringLiteral("produitId")}),
                      idx(QStringLiteral("idx_lots_date_peremption"), lots, {QStringLiteral("datePeremption")}),
                      idx(QStringLiteral("idx_lots_statut"), lots, {QStringLiteral("statut")}),
                      // Lot synchronisation finds lots by this key: made after the context
                      // columns exist, on new and upgraded files alike.
                      uidx(QStringLiteral("idx_lots_context_sync_id"), lots,
                           {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId"), QStringLiteral("syncId")})}};
    const QString detailsVentes = QStringLiteral("details_ventes");
    t << TableSchema{detailsVentes, 14, 6, 6,
                     {id(),
                      integer(QStringLiteral("venteId")).nn().ref(ventesGroupes),
                      integer(QStringLiteral("produitId")).nn().ref(produits),
                      text(QStringLiteral("nomProduit")).nn(),
                      integer(QStringLiteral("quantite")).nn(),
                      real(QStringLiteral("prixAchatUnitaire")).nn(),
                      real(QStringLiteral("prixVenteUnitaire")).nn(),
                      real(QStringLiteral("sousTotal")).nn(),
                      real(QStringLiteral("beneficeLigne")).nn(),
                      text(QStringLiteral("codeBarres")),
                      integer(QStringLiteral("quantiteX2"))
                          .verifie(QStringLiteral("quantiteX2 IS NULL OR quantiteX2 > 0")).ajouteeA(43)},
                     {}, {}, {}, {}};
    const QString detailsVenteLots = QStringLiteral("details_vente_lots");
    t << TableSchema{detailsVenteLots, 15, 16, 5,
                     {id(),
                      integer(QStringLiteral("venteDetailId")).nn().ref(detailsVentes),
                      integer(QStringLiteral("lotId")).nn().ref(lots),
                      real(QStringLiteral("quantite")).nn().verifie(QStringLiteral("quantite > 0")),
                      text(QStringLiteral("numeroLot")).nn(),
                      text(QStringLiteral("datePeremption")),
                      text(QStringLiteral("dateCreation")).nn(),
                      integer(QStringLiteral("quantiteX2")).ajouteeA(43)},
                     {},
                     {{QStringLiteral("venteDetailId"), QStringLiteral("lotId")}},
                     {},
                     {idx(QStringLiteral("idx_details_vente_lots_vente_detail_id"), detailsVenteLots,
                          {QStringLiteral("venteDetailId")}),
                      idx(QStringLiteral("idx_details_vente_lots_lot_id"), detailsVenteLots, {QStringLiteral("lotId")})}};
    const QString pertes = QStringLiteral("pertes_stock");
    t << TableSchema{pertes, 16, 17, 5,
                     {id(),
                      text(QStringLiteral("reference")).nn().uniq(),
                      integer(QStringLiteral("produitId")).nn(),
                      text(QStringLiteral("produitNom")).nn().def(q({})),
                      integer(QStringLiteral("lotId")).nn(),
                      text(QStringLiteral("numeroLot")).nn().def(q({})),
                      text(QStringLiteral("type")).nn()
                          .verifie(parmi(QStringLiteral("type"), {QStringLiteral("peremption"), QStringLiteral("destruction")})),
                      real(QStringLiteral("quantite")).nn().verifie(QStringLiteral("quantite > 0")),
                      real(QStringLiteral("coutUnitaire")).nn().def(QStringLiteral("0")),
                      real(QStringLiteral("valeurPerte")).nn().def(QStringLiteral("0")),
                      text(QStringLiteral("motif")).nn(),
                      text(QStringLiteral("observation")).nn().def(q({})),
                      text(QStringLiteral("utilisateur")).nn().def(q({})),
                      integer(QStringLiteral("mouvementId")),
                      text(QStringLiteral("dateCreation")).nn(),
                      contexteAjoute(QStringLiteral("entrepriseId")),
                      contexteAjoute(QStringLiteral("etablissementId"))},
                     {}, {}, {},
                     {idx(QStringLiteral("idx_pertes_stock_produit_id"), pertes, {QStringLiteral("produitId")}),
                      idx(QStringLiteral("idx_pertes_stock_lot_id"), pertes, {QStringLiteral("lotId")}),
                      idx(QStringLiteral("idx_pertes_stock_date_creation"), pertes, {QStringLiteral("dateCreation")}),
                      idx(QStringLiteral("idx_pertes_stock_type"), pertes, {QStringLiteral("type")})}};
    // ---- Step 17: enterprises and establishments.
    t << TableSchema{E, 17, 18, 1,
                     {id(),
                      text(QStringLiteral("uuid")).nn().uniq(),
                      text(QStringLiteral("raisonSociale")).nn().def(q({})),
                      text(QStringLiteral("nomCommercial")).nn().def(q({})),
                      text(QStringLiteral("niu")).nn().def(q({})),
                      text(QStringLiteral("rccm")).nn().def(q({})),
                      text(QStringLiteral("telephone")).nn().def(q({})),
                      text(QStringLiteral("email")).nn().def(q({})),
                      text(QStringLiteral("siteWeb")).nn().def(q({})),
                      text(QStringLiteral("adresse")).nn().def(q({})),
                      text(QStringLiteral("ville")).nn().def(q({})),
                      text(QStringLiteral("pays")).nn().def(q(QStringLiteral("Cameroun"))),
                      text(QStringLiteral("devise")).nn().def(q(QStringLiteral("FCFA"))),
                      text(QStringLiteral("fuseauHoraire")).nn().def(q(QStringLiteral("Africa/Douala"))),
                      text(QStringLiteral("logoPath")).nn().def(q({})),
                      integer(QStringLiteral("actif")).nn().def(QStringLiteral("1")),
                      text(QStringLiteral("dateCreation")).nn(),
                      text(QStringLiteral("dateModification")).nn()},
                     {}, {}, {}, {}};
    t << TableSchema{ET, 17, 18, 1,
                     {id(),
                      text(QStringLiteral("uuid")).nn().uniq(),
                      integer(QStringLiteral("entrepriseId")).nn().ref(E),
                      text(QStringLiteral("code")).nn(),
                      text(QStringLiteral("nom")).nn(),
                      text(QStringLiteral("adresse")).nn().def(q({})),
                      text(QStringLiteral("telephone")).nn().def(q({})),
                      text(QStringLiteral("email")).nn().def(q({})),
                      text(QStringLiteral("responsable")).nn().def(q({})),
                      integer(QStringLiteral("principal")).nn().def(QStringLiteral("0")),
                      integer(QStringLiteral("actif")).nn().def(QStringLiteral("1")),
                      text(QStringLiteral("dateCreation")).nn(),
                      text(QStringLiteral("dateModification")).nn()},
                     {},
                     {{QStringLiteral("entrepriseId"), QStringLiteral("code")}},
                     {},
                     {idx(QStringLiteral("idx_etablissements_entreprise_id"), ET, {QStringLiteral("entrepriseId")})}};

    // ---- Step 18: users, roles and permissions.
    const QString roles = QStringLiteral("roles");
    t << TableSchema{roles, 18, 19, 2,
                     {id(),
                      integer(QStringLiteral("entrepriseId")).ref(E),
                      text(QStringLiteral("code")).nn(),
                      text(QStringLiteral("nom")).nn(),
                      text(QStringLiteral("description")),
                      flag(QStringLiteral("systeme"), 0),
                      flag(QStringLiteral("actif"), 1),
                      text(QStringLiteral("dateCreation")).nn()},
                     {}, {}, {},
                     {uidx(QStringLiteral("idx_roles_code_global"), roles, {QStringLiteral("code")},
                           QStringLiteral("entrepriseId IS NULL")),
                      uidx(QStringLiteral("idx_roles_entreprise_code"), roles,
                           {QStringLiteral("entrepriseId"), QStringLiteral("code")},
                           QStringLiteral("entrepriseId IS NOT NULL")),
                      idx(QStringLiteral("idx_roles_entreprise_id"), roles, {QStringLiteral("entrepriseId")}),
                      idx(QStringLiteral("idx_roles_actif"), roles, {QStringLiteral("actif")})}};
    const QString permissions = QStringLiteral("permissions");
    t << TableSchema{permissions, 18, 19, 2,
                     {id(),
                      text(QStringLiteral("code")).nn().uniq(),
                      text(QStringLiteral("module")).nn(),
                      text(QStringLiteral("action")).nn(),
                      text(QStringLiteral("description"))},
                     {}, {}, {},
                     {uidx(QStringLiteral("idx_permissions_code"), permissions, {QStringLiteral("code")})}};
    const QString rolePermissions = QStringLiteral("role_permissions");
    t << TableSchema{rolePermissions, 18, 19, 2,
                     {integer(QStringLiteral("roleId")).nn().ref(roles, R::Cascade),
                      integer(QStringLiteral("permissionId")).nn().ref(permissions, R::Cascade)},
                     {QStringLiteral("roleId"), QStringLiteral("permissionId")},
                     {}, {},
                     {idx(QStringLiteral("idx_role_permissions_permission_id"), rolePermissions,
                          {QStringLiteral("permissionId")})}};
    t << TableSchema{U, 18, 19, 2,
                     {id(),
                      text(QStringLiteral("uuid")).nn().uniq(),
                      integer(QStringLiteral("entrepriseId")).nn().ref(E),
                      integer(QStringLiteral("etablissementId")).ref(ET),
                      text(QStringLiteral("nomComplet")).nn(),
                      text(QStringLiteral("nomUtilisateur")).nn(),
                      text(QStringLiteral("nomUtilisateurNormalise"))
                          .nn()
                          .verifie(QStringLiteral("nomUtilisateurNormalise = LOWER(TRIM(nomUtilisateurNormalise))")),
                      text(QStringLiteral("motDePasseHash")).nn(),
                      text(QStringLiteral("motDePasseSalt")).nn(),
                      integer(QStringLiteral("roleId")).nn().ref(roles),
                      flag(QStringLiteral("actif"), 1),
                      flag(QStringLiteral("doitChangerMotDePasse"), 1),
                      text(QStringLiteral("dateCreation")).nn(),
                      text(QStringLiteral("dateModification")),
                      text(QStringLiteral("derniereConnexion"))},
                     {},
                     {{QStringLiteral("entrepriseId"), QStringLiteral("nomUtilisateurNormalise")}},
                     {},
                     {idx(QStringLiteral("idx_utilisateurs_entreprise_id"), U, {QStringLiteral("entrepriseId")}),
                      idx(QStringLiteral("idx_utilisateurs_etablissement_id"), U, {QStringLiteral("etablissementId")}),
                      idx(QStringLiteral("idx_utilisateurs_nom_normalise"), U, {QStringLiteral("nomUtilisateurNormalise")}),
                      idx(QStringLiteral("idx_utilisateurs_role_id"), U, {QStringLiteral("roleId")}),
                      idx(QStringLiteral("idx_utilisateurs_actif"), U, {QStringLiteral("actif")}),
                      // Made by step 19 with the replicated security state.
                      uidx(QStringLiteral("idx_utilisateurs_entreprise_uuid"), U,
                           {QStringLiteral("entrepriseId"), QStringLiteral("uuid")})}};
    const QString utilisateurEtablissements = QStringLiteral("utilisateur_etablissements");
    t << TableSchema{utilisateurEtablissements, 18, 19, 2,
                     {integer(QStringLiteral("utilisateurId")).nn().ref(U, R::Cascade),
                      integer(QStringLiteral("etablissementId")).nn().ref(ET)},
                     {QStringLiteral("utilisateurId"), QStringLiteral("etablissementId")},
                     {}, {},
                     {idx(QStringLiteral("idx_utilisateur_etablissements_etablissement"), utilisateurEtablissements,
                          {QStringLiteral("etablissementId")})}};

    // ---- Step 19: replicated enterprise security state.
    t << TableSchema{QStringLiteral("sync_enterprise_security_state"), 19, 46, 17,
                     {integer(QStringLiteral("entrepriseId")).cle().ref(E, R::Cascade),
                      integer(QStringLiteral("securityRevision")).nn().verifie(QStringLiteral("securityRevision >= 0")),
                      text(QStringLiteral("appliedAtUtc")).nn()},
                     {}, {}, {}, {}};
    t << TableSchema{QStringLiteral("sync_enterprise_security_users"), 19, 46, 17,
                     {integer(QStringLiteral("entrepriseId")).nn().ref(E, R::Cascade),
                      text(QStringLiteral("userUuid")).nn(),
                      integer(QStringLiteral("userRevision")).nn().verifie(QStringLiteral("userRevision >= 1")),
                      text(QStringLiteral("sourceDeviceId")),
                      text(QStringLiteral("authorUserUuid"))},
                     {QStringLiteral("entrepriseId"), QStringLiteral("userUuid")},
                     {}, {}, {}};

    // ---- Step 20: audit journal.
    const QString journal = QStringLiteral("journal_audit");
    t << TableSchema{journal, 20, 20, 2,
                     {id(),
                      integer(QStringLiteral("entrepriseId")).nn().ref(E),
                      integer(QStringLiteral("etablissementId")).ref(ET),
                      integer(QStringLiteral("utilisateurId")).ref(U, R::MettreANull),
                      text(QStringLiteral("utilisateurNom")).nn().def(q({})),
                      text(QStringLiteral("action")).nn(),
                      text(QStringLiteral("module")).nn(),
                      text(QStringLiteral("entiteType")),
                      integer(QStringLiteral("entiteId")),
                      text(QStringLiteral("description")).nn().def(q({})),
                      text(QStringLiteral("dateHeure")).nn(),
                      text(QStringLiteral("anciennesValeurs")),
                      text(QStringLiteral("nouvellesValeurs"))},
                     {}, {}, {},
                     {idx(QStringLiteral("idx_journal_audit_contexte_date"), journal,
                          {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId"), QStringLiteral("dateHeure DESC")}),
                      idx(QStringLiteral("idx_journal_audit_utilisateur"), journal, {QStringLiteral("utilisateurId")}),
                      idx(QStringLiteral("idx_journal_audit_module_action"), journal,
                          {QStringLiteral("module"), QStringLiteral("action")})}};
    // ---- Steps 21 and 22: cash register and expenses.
    const QString caisses = QStringLiteral("caisses");
    t << TableSchema{caisses, 21, 21, 7,
                     {id(),
                      text(QStringLiteral("dateOuverture")).nn(),
                      text(QStringLiteral("dateFermeture")),
                      real(QStringLiteral("fondInitial")).nn().def(QStringLiteral("0")).verifie(QStringLiteral("fondInitial >= 0")),
                      real(QStringLiteral("fondTheorique")).nn().def(QStringLiteral("0")),
                      real(QStringLiteral("fondCompte")),
                      real(QStringLiteral("ecart")).nn().def(QStringLiteral("0")),
                      text(QStringLiteral("statut")).nn().def(q(QStringLiteral("ouverte")))
                          .verifie(parmi(QStringLiteral("statut"), {QStringLiteral("ouverte"), QStringLiteral("cloturee")})),
                      text(QStringLiteral("devise")).nn().def(q(QStringLiteral("FCFA"))),
                      integer(QStringLiteral("utilisateurId")).ref(U, R::MettreANull),
                      text(QStringLiteral("utilisateurNom")).nn().def(q({})),
                      text(QStringLiteral("observation")).nn().def(q({})),
                      integer(QStringLiteral("entrepriseId")).nn().ref(E),
                      integer(QStringLiteral("etablissementId")).ref(ET)},
                     {}, {}, {},
                     {idx(QStringLiteral("idx_caisses_statut"), caisses, {QStringLiteral("statut")}),
                      idx(QStringLiteral("idx_caisses_contexte"), caisses,
                          {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId")}),
                      idx(QStringLiteral("idx_caisses_utilisateur_id"), caisses, {QStringLiteral("utilisateurId")}),
                      idx(QStringLiteral("idx_caisses_date_ouverture"), caisses, {QStringLiteral("dateOuverture")}),
                      uidx(QStringLiteral("idx_caisses_ouverte_contexte"), caisses,
                           {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId")},
                           QStringLiteral("statut = 'ouverte'"))}};
    const QString mouvementsCaisse = QStringLiteral("mouvements_caisse");
    t << TableSchema{mouvementsCaisse, 21, 21, 7,
                     {id(),
                      integer(QStringLiteral("caisseId")).nn().ref(caisses, R::Cascade),
                      text(QStringLiteral("dateMouvement")).nn(),
                      text(QStringLiteral("type")).nn(),
                      real(QStringLiteral("montant")).nn().verifie(QStringLiteral("montant >= 0")),
                      real(QStringLiteral("soldeApres")).nn(),
                      text(QStringLiteral("reference")),
                      text(QStringLiteral("description")).nn().def(q({})),
                      text(QStringLiteral("origine")).nn().def(q({})),
                      integer(QStringLiteral("utilisateurId")).ref(U, R::MettreANull),
                      text(QStringLiteral("utilisateurNom")).nn().def(q({})),
                      text(QStringLiteral("dateAnnulation")),
                      text(QStringLiteral("motifAnnulation")).nn().def(q({})),
                      text(QStringLiteral("utilisateurAnnulation")).nn().def(q({})),
                      integer(QStringLiteral("entrepriseId")).nn().ref(E),
                      integer(QStringLiteral("etablissementId")).ref(ET)},
                     {}, {}, {},
                     {idx(QStringLiteral("idx_mouvements_caisse_caisse"), mouvementsCaisse, {QStringLiteral("caisseId")}),
                      idx(QStringLiteral("idx_mouvements_caisse_date"), mouvementsCaisse, {QStringLiteral("dateMouvement")}),
                      idx(QStringLiteral("idx_mouvements_caisse_type"), mouvementsCaisse, {QStringLiteral("type")}),
                      idx(QStringLiteral("idx_mouvements_caisse_contexte"), mouvementsCaisse,
                          {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId")}),
                      idx(QStringLiteral("idx_mouvements_caisse_origine_reference"), mouvementsCaisse,
                          {QStringLiteral("origine"), QStringLiteral("reference")})}};
    const QString depenses = QStringLiteral("depenses");
    t << TableSchema{depenses, 22, 22, 7,
                     {id(),
                      text(QStringLiteral("reference")).nn().uniq(),
                      text(QStringLiteral("categorie")).nn(),
                      real(QStringLiteral("montant")).nn().verifie(QStringLiteral("montant > 0")),
                      text(QStringLiteral("description")).nn(),
                      text(QStringLiteral("beneficiaire")).nn().def(q({})),
                      text(QStringLiteral("mode_paiement")).nn().def(q(QStringLiteral("Espèces"))),
                      text(QStringLiteral("date_depense")).nn(),
                      text(QStringLiteral("observation")).nn().def(q({})),
                      integer(QStringLiteral("caisse_id")).ref(caisses),
                      integer(QStringLiteral("mouvement_caisse_id")).ref(mouvementsCaisse),
                      integer(QStringLiteral("utilisateur_id")).ref(U),
                      text(QStringLiteral("utilisateur_nom")).nn().def(q({})),
                      integer(QStringLiteral("entreprise_id")).nn().ref(E),
                      integer(QStringLiteral("etablissement_id")).ref(ET),
                      text(QStringLiteral("statut")).nn().def(q(QStringLiteral("validee"))),
                      text(QStringLiteral("date_creation")).nn()},
                     {}, {}, {},
                     {idx(QStringLiteral("idx_depenses_date"), depenses, {QStringLiteral("date_depense")}),
                      idx(QStringLiteral("idx_depenses_categorie"), depenses, {QStringLiteral("categorie")}),
                      idx(QStringLiteral("idx_depenses_contexte"), depenses,
                          {QStringLiteral("entreprise_id"), QStringLiteral("etablissement_id")})}};

    // ---- Steps 23 and 24: customer receivables and supplier debts.
    const QStringList statutsCompte{QStringLiteral("OUVERTE"), QStringLiteral("PARTIELLE"), QStringLiteral("SOLDEE"),
                                    QStringLiteral("EN_RETARD"), QStringLiteral("ANNULEE")};
    const QString creances = QStringLiteral("creances_clients");
    t << TableSchema{creances, 23, 24, 8,
                     {id(),
                      text(QStringLiteral("reference")).nn().uniq(),
                      integer(QStringLiteral("venteGroupeId")).nn().uniq().ref(ventesGroupes),
                      integer(QStringLiteral("clientId")).nn().ref(clients),
                      real(QStringLiteral("montantInitial")).nn().verifie(QStringLiteral("montantInitial > 0")),
                      real(QStringLiteral("montantPaye")).nn().def(QStringLiteral("0")).verifie(QStringLiteral("montantPaye >= 0")),
                      real(QStringLiteral("resteDu")).nn().verifie(QStringLiteral("resteDu >= 0")),
                      text(QStringLiteral("statut")).nn().def(q(QStringLiteral("OUVERTE")))
                          .verifie(parmi(QStringLiteral("statut"), statutsCompte)),
                      text(QStringLiteral("dateCreation")).nn(),
                      text(QStringLiteral("dateEcheance")),
                      text(QStringLiteral("dateDernierPaiement")),
                      text(QStringLiteral("observation")).nn().def(q({})),
                      integer(QStringLiteral("utilisateurId")).ref(U, R::MettreANull),
                      text(QStringLiteral("utilisateurNom")).nn().def(q({})),
                      text(QStringLiteral("dateAnnulation")),
                      text(QStringLiteral("motifAnnulation")).nn().def(q({})),
                      text(QStringLiteral("utilisateurAnnulation")).nn().def(q({})),
                      integer(QStringLiteral("entrepriseId")).nn().ref(E),
                      integer(QStringLiteral("etablissementId")).ref(ET)},
                     {}, {}, {},
                     {idx(QStringLiteral("idx_creances_clients_entreprise_id"), creances, {QStringLiteral("entrepriseId")}),
                      idx(QStringLiteral("idx_creances_clients_etablissement_id"), creances, {QStringLiteral("etablissementId")}),
                      idx(QStringLiteral("idx_creances_clients_client_id"), creances, {QStringLiteral("clientId")}),
                      idx(QStringLiteral("idx_creances_clients_vente_groupe_id"), creances, {QStringLiteral("venteGroupeId")}),
                      idx(QStringLiteral("idx_creances_clients_statut"), creances, {QStringLiteral("statut")}),
                      idx(QStringLiteral("idx_creances_clients_date_echeance"), creances, {QStringLiteral("dateEcheance")})}};
    const QString paiementsCreances = QStringLiteral("paiements_creances");
    t << TableSchema{paiementsCreances, 23, 24, 8,
                     {id(),
                      text(QStringLiteral("reference")).nn().uniq(),
                      integer(QStringLiteral("creanceId")).nn().ref(creances),
                      real(QStringLiteral("montant")).nn().verifie(QStringLiteral("montant > 0")),
                      text(QStringLiteral("modePaiement")).nn(),
                      text(QStringLiteral("observation")).nn().def(q({})),
                      text(QStringLiteral("datePaiement")).nn(),
                      integer(QStringLiteral("utilisateurId")).ref(U, R::MettreANull),
                      text(QStringLiteral("utilisateurNom")).nn().def(q({})),
                      text(QStringLiteral("dateAnnulation")),
                      text(QStringLiteral("motifAnnulation")).nn().def(q({})),
                      text(QStringLiteral("utilisateurAnnulation")).nn().def(q({})),
                      integer(QStringLiteral("entrepriseId")).nn().ref(E),
                      integer(QStringLiteral("etablissementId")).ref(ET)},
                     {}, {}, {},
                     {idx(QStringLiteral("idx_paiements_creances_entreprise_id"), paiementsCreances,
                          {QStringLiteral("entrepriseId")}),
                      idx(QStringLiteral("idx_paiements_creances_etablissement_id"), paiementsCreances,
                          {QStringLiteral("etablissementId")}),
                      idx(QStringLiteral("idx_paiements_creances_creance_id"), paiementsCreances,
                          {QStringLiteral("creanceId")})}};
    const QString dettes = QStringLiteral("dettes_fournisseurs");
    t << TableSchema{dettes, 24, 26, 13,
                     {id(),
                      text(QStringLiteral("reference")).nn().uniq(),
                      integer(QStringLiteral("achatGroupeId")).nn().uniq().ref(achatsGroupes),
                      integer(QStringLiteral("fournisseurId")).ref(fournisseurs, R::MettreANull),
                      text(QStringLiteral("fournisseurNom")).nn().def(q({})),
                      text(QStringLiteral("achatReference")).nn().def(q({})),
                      real(QStringLiteral("montantInitial")).nn().verifie(QStringLiteral("montantInitial > 0")),
                      real(QStringLiteral("montantPaye")).nn().def(QStringLiteral("0")).verifie(QStringLiteral("montantPaye >= 0")),
                      real(QStringLiteral("resteDu")).nn().verifie(QStringLiteral("resteDu >= 0")),
                      text(QStringLiteral("statut")).nn().def(q(QStringLiteral("OUVERTE")))
                          .verifie(parmi(QStringLiteral("statut"), statutsCompte)),
                      text(QStringLiteral("dateCreation")).nn(),
                      text(QStringLiteral("dateEcheance")),
                      text(QStringLiteral("dateDernierPaiement")),
                      text(QStringLiteral("observation")).nn().def(q({})),
                      integer(QStringLiteral("utilisateurId")).ref(U, R::MettreANull),
                      text(QStringLiteral("utilisateurNom")).nn().def(q({})),
                      text(QStringLiteral("dateAnnulation")),
                      text(QStringLiteral("motifAnnulation")).nn().def(q({})),
                      text(QStringLiteral("utilisateurAnnulation")).nn().def(q({})),
                      integer(QStringLiteral("entrepriseId")).nn().ref(E),
                      integer(QStringLiteral("etablissementId")).ref(ET),
                      text(QStringLiteral("createdAt")).nn(),
                      text(QStringLiteral("updatedAt")).nn()},
                     {}, {}, {},
                     {idx(QStringLiteral("idx_dettes_fournisseurs_contexte"), dettes,
                          {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId")}),
                      idx(QStringLiteral("idx_dettes_fournisseurs_fournisseur"), dettes, {QStringLiteral("fournisseurId")}),
                      idx(QStringLiteral("idx_dettes_fournisseurs_achat"), dettes, {QStringLiteral("achatGroupeId")}),
                      idx(QStringLiteral("idx_dettes_fournisseurs_statut"), dettes, {QStringLiteral("statut")}),
                      idx(QStringLiteral("idx_dettes_fournisseurs_echeance"), dettes, {QStringLiteral("dateEcheance")})}};
    const QString paiementsDettes = QStringLiteral("paiements_dettes_fournisseurs");
    t << TableSchema{paiementsDettes, 24, 26, 13,
                     {id(),
                      text(QStringLiteral("reference")).nn().uniq(),
                      integer(QStringLiteral("detteFournisseurId")).nn().ref(dettes),
                      real(QStringLiteral("montant")).nn().verifie(QStringLiteral("montant > 0")),
                      text(QStringLiteral("datePaiement")).nn(),
                      text(QStringLiteral("modePaiement")).nn(),
                      text(QStringLiteral("observation")).nn().def(q({})),
                      integer(QStringLiteral("utilisateurId")).ref(U, R::MettreANull),
                      text(QStringLiteral("utilisateurNom")).nn().def(q({})),
                      text(QStringLiteral("dateAnnulation")),
                      text(QStringLiteral("motifAnnulation")).nn().def(q({})),
                      text(QStringLiteral("utilisateurAnnulation")).nn().def(q({})),
                      integer(QStringLiteral("entrepriseId")).nn().ref(E),
                      integer(QStringLiteral("etablissementId")).ref(ET),
                      text(QStringLiteral("createdAt")).nn()},
                     {}, {}, {},
                     {idx(QStringLiteral("idx_paiements_dettes_contexte"), paiementsDettes,
                          {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId")}),
                      idx(QStringLiteral("idx_paiements_dettes_dette"), paiementsDettes, {QStringLiteral("detteFournisseurId")}),
                      idx(QStringLiteral("idx_paiements_dettes_date"), paiementsDettes, {QStringLiteral("datePaiement")})}};
    // ---- Step 25: customer documents.
    const QString documents = QStringLiteral("documents_clients");
    t << TableSchema{documents, 25, 27, 8,
                     {id(),
                      integer(QStringLiteral("entrepriseId")).nn().ref(E),
                      integer(QStringLiteral("etablissementId")).ref(ET),
                      integer(QStringLiteral("clientId")).ref(clients, R::MettreANull),
                      text(QStringLiteral("clientNomHistorique")).nn(),
                      text(QStringLiteral("clientTelephoneHistorique")).nn().def(q({})),
                      text(QStringLiteral("clientEmailHistorique")).nn().def(q({})),
                      text(QStringLiteral("clientAdresseHistorique")).nn().def(q({})),
                      text(QStringLiteral("type")).nn().verifie(parmi(
                          QStringLiteral("type"),
                          {QStringLiteral("facture"), QStringLiteral("proforma"), QStringLiteral("recuPaiement"),
                           QStringLiteral("recuAcompte"), QStringLiteral("recuCreance"), QStringLiteral("releveCompte"),
                           QStringLiteral("bonLivraison"), QStringLiteral("bonCommande")})),
                      text(QStringLiteral("reference")).nn(),
                      text(QStringLiteral("dateDocument")).nn(),
                      text(QStringLiteral("statut")).nn().verifie(parmi(
                          QStringLiteral("statut"),
                          {QStringLiteral("BROUILLON"), QStringLiteral("VALIDE"), QStringLiteral("ENVOYE"),
                           QStringLiteral("ACCEPTE"), QStringLiteral("REFUSE"), QStringLiteral("EXPIRE"),
                           QStringLiteral("CONVERTI"), QStringLiteral("PREPARE"), QStringLiteral("PARTIELLEMENT_LIVRE"),
                           QStringLiteral("LIVRE"), QStringLiteral("ANNULE")})),
                      text(QStringLiteral("devise")).nn(),
                      real(QStringLiteral("sousTotal")).nn().def(QStringLiteral("0")).verifie(QStringLiteral("sousTotal >= 0")),
                      real(QStringLiteral("remise")).nn().def(QStringLiteral("0")).verifie(QStringLiteral("remise >= 0")),
                      real(QStringLiteral("taxe")).nn().def(QStringLiteral("0")).verifie(QStringLiteral("taxe >= 0")),
                      real(QStringLiteral("total")).nn().def(QStringLiteral("0")).verifie(QStringLiteral("total >= 0")),
                      real(QStringLiteral("montantPaye")).nn().def(QStringLiteral("0")).verifie(QStringLiteral("montantPaye >= 0")),
                      real(QStringLiteral("resteDu")).nn().def(QStringLiteral("0")).verifie(QStringLiteral("resteDu >= 0")),
                      text(QStringLiteral("validiteJusquAu")),
                      text(QStringLiteral("dateLivraisonPrevue")),
                      integer(QStringLiteral("venteGroupeId")).ref(ventesGroupes),
                      integer(QStringLiteral("creanceClientId")).ref(creances),
                      integer(QStringLiteral("documentOrigineId")).ref(documents),
                      integer(QStringLiteral("utilisateurId")).ref(U),
                      text(QStringLiteral("utilisateurNom")).nn().def(q({})),
                      text(QStringLiteral("notes")).nn().def(q({})),
                      text(QStringLiteral("conditions")).nn().def(q({})),
                      text(QStringLiteral("dateAnnulation")),
                      integer(QStringLiteral("utilisateurAnnulationId")).ref(U),
                      text(QStringLiteral("motifAnnulation")).nn().def(q({})),
                      text(QStringLiteral("createdAt")).nn(),
                      text(QStringLiteral("updatedAt")).nn()},
                     {}, {}, {},
                     {uidx(QStringLiteral("idx_documents_clients_reference_etablissement"), documents,
                           {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId"), QStringLiteral("type"),
                            QStringLiteral("reference")},
                           QStringLiteral("etablissementId IS NOT NULL")),
                      uidx(QStringLiteral("idx_documents_clients_reference_entreprise"), documents,
                           {QStringLiteral("entrepriseId"), QStringLiteral("type"), QStringLiteral("reference")},
                           QStringLiteral("etablissementId IS NULL")),
                      idx(QStringLiteral("idx_documents_clients_contexte"), documents,
                          {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId"), QStringLiteral("dateDocument")}),
                      idx(QStringLiteral("idx_documents_clients_client"), documents,
                          {QStringLiteral("clientId"), QStringLiteral("dateDocument")}),
                      idx(QStringLiteral("idx_documents_clients_type_statut"), documents,
                          {QStringLiteral("type"), QStringLiteral("statut")}),
                      uidx(QStringLiteral("idx_documents_clients_facture_vente"), documents,
                           {QStringLiteral("entrepriseId"), QStringLiteral("venteGroupeId")},
                           QStringLiteral("type = 'facture' AND venteGroupeId IS NOT NULL"))}};
    const QString detailsDocuments = QStringLiteral("details_documents_clients");
    t << TableSchema{detailsDocuments, 25, 27, 8,
                     {id(),
                      integer(QStringLiteral("documentClientId")).nn().ref(documents, R::Cascade),
                      integer(QStringLiteral("produitId")).ref(produits, R::MettreANull),
                      text(QStringLiteral("produitNomHistorique")).nn(),
                      text(QStringLiteral("codeProduitHistorique")).nn().def(q({})),
                      text(QStringLiteral("uniteHistorique")).nn().def(q({})),
                      real(QStringLiteral("quantite")).nn().verifie(QStringLiteral("quantite > 0")),
                      real(QStringLiteral("quantiteLivree")).nn().def(QStringLiteral("0")).verifie(QStringLiteral("quantiteLivree >= 0")),
                      real(QStringLiteral("prixUnitaire")).nn().verifie(QStringLiteral("prixUnitaire >= 0")),
                      real(QStringLiteral("remise")).nn().def(QStringLiteral("0")).verifie(QStringLiteral("remise >= 0")),
                      real(QStringLiteral("taxe")).nn().def(QStringLiteral("0")).verifie(QStringLiteral("taxe >= 0")),
                      real(QStringLiteral("totalLigne")).nn().verifie(QStringLiteral("totalLigne >= 0")),
                      integer(QStringLiteral("ordre")).nn().def(QStringLiteral("0")),
                      integer(QStringLiteral("quantiteX2")).ajouteeA(43),
                      integer(QStringLiteral("quantiteLivreeX2")).ajouteeA(43)},
                     {}, {},
                     {QStringLiteral("quantiteLivree <= quantite")},
                     {idx(QStringLiteral("idx_details_documents_clients_document"), detailsDocuments,
                          {QStringLiteral("documentClientId"), QStringLiteral("ordre")})}};
    const QString paiementsDocuments = QStringLiteral("paiements_documents_clients");
    t << TableSchema{paiementsDocuments, 25, 27, 8,
                     {id(),
                      integer(QStringLiteral("documentClientId")).nn().ref(documents),
                      text(QStringLiteral("reference")).nn(),
                      text(QStringLiteral("type")).nn(),
                      real(QStringLiteral("montant")).nn().verifie(QStringLiteral("montant > 0")),
                      text(QStringLiteral("modePaiement")).nn(),
                      text(QStringLiteral("objet")).nn().def(q({})),
                      real(QStringLiteral("soldeAvant")).nn().verifie(QStringLiteral("soldeAvant >= 0")),
                      real(QStringLiteral("soldeApres")).nn().verifie(QStringLiteral("soldeApres >= 0")),
                      text(QStringLiteral("datePaiement")).nn(),
                      integer(QStringLiteral("utilisateurId")).ref(U),
                      text(QStringLiteral("utilisateurNom")).nn().def(q({})),
                      text(QStringLiteral("notes")).nn().def(q({})),
                      text(QStringLiteral("createdAt")).nn()},
                     {}, {}, {},
                     {uidx(QStringLiteral("idx_paiements_documents_clients_reference"), paiementsDocuments,
                           {QStringLiteral("reference")}),
                      idx(QStringLiteral("idx_paiements_documents_clients_document"), paiementsDocuments,
                          {QStringLiteral("documentClientId"), QStringLiteral("datePaiement")})}};

    // ---- Steps 26 to 30: purchase documents and settlements.
    const QString commandes = QStringLiteral("commandes_fournisseurs");
    t << TableSchema{commandes, 26, 28, 12,
                     {id(),
                      integer(QStringLiteral("entrepriseId")).nn().ref(E),
                      integer(QStringLiteral("etablissementId")).nn().ref(ET),
                      integer(QStringLiteral("fournisseurId")).ref(fournisseurs, R::MettreANull),
                      text(QStringLiteral("fournisseurNomHistorique")).nn(),
                      text(QStringLiteral("fournisseurTelephoneHistorique")).nn().def(q({})),
                      text(QStringLiteral("fournisseurEmailHistorique")).nn().def(q({})),
                      text(QStringLiteral("fournisseurAdresseHistorique")).nn().def(q({})),
                      text(QStringLiteral("reference")).nn(),
                      text(QStringLiteral("dateCommande")).nn(),
                      text(QStringLiteral("dateLivraisonPrevue")),
                      text(QStringLiteral("statut")).nn().def(q(QStringLiteral("BROUILLON")))
                          .verifie(parmi(QStringLiteral("statut"), {QStringLiteral("BROUILLON"), QStringLiteral("CONVERTI")})),
                      text(QStringLiteral("devise")).nn().def(q(QStringLiteral("FCFA"))),
                      real(QStringLiteral("sousTotal")).nn().def(QStringLiteral("0")).verifie(QStringLiteral("sousTotal >= 0")),
                      real(QStringLiteral("remise")).nn().def(QStringLiteral("0")).verifie(QStringLiteral("remise >= 0")),
                      real(QStringLiteral("total")).nn().def(QStringLiteral("0")).verifie(QStringLiteral("total >= 0")),
                      text(QStringLiteral("observations")).nn().def(q({})),
                      integer(QStringLiteral("utilisateurId")).ref(U),
                      text(QStringLiteral("utilisateurNom")).nn().def(q({})),
                      integer(QStringLiteral("bonReceptionId")),
                      text(QStringLiteral("createdAt")).nn(),
                      text(QStringLiteral("updatedAt")).nn(),
                      text(QStringLiteral("etatReception")).nn().def(q(QStringLiteral("NON_RECUE"))).ajouteeA(27)},
                     {}, {}, {},
                     {uidx(QStringLiteral("idx_commandes_fournisseurs_reference"), commandes,
                           {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId"), QStringLiteral("reference")}),
                      idx(QStringLiteral("idx_commandes_fournisseurs_contexte"), commandes,
                          {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId"), QStringLiteral("dateCommande")}),
                      idx(QStringLiteral("idx_commandes_fournisseurs_fournisseur"), commandes,
                          {QStringLiteral("fournisseurId"), QStringLiteral("dateCommande")}),
                      idx(QStringLiteral("idx_commandes_fournisseurs_statut"), commandes, {QStringLiteral("statut")})}};
    const QString detailsCommandes = QStringLiteral("details_commandes_fournisseurs");
    t << TableSchema{detailsCommandes, 26, 28, 12,
                     {id(),
                      integer(QStringLiteral("commandeFournisseurId")).nn().ref(commandes, R::Cascade),
                      integer(QStringLiteral("produitId")).ref(produits, R::MettreANull),
                      text(QStringLiteral("produitNomHistorique")).nn(),
                      text(QStringLiteral("codeProduitHistorique")).nn().def(q({})),
                      text(QStringLiteral("uniteHistorique")).nn().def(q({})),
                      real(QStringLiteral("quantite")).nn().verifie(QStringLiteral("quantite > 0")),
                      real(QStringLiteral("prixAchatPrevu")).nn().verifie(QStringLiteral("prixAchatPrevu >= 0")),
                      real(QStringLiteral("remise")).nn().def(QStringLiteral("0")).verifie(QStringLiteral("remise >= 0")),
                      real(QStringLiteral("totalLigne")).nn().verifie(QStringLiteral("totalLigne >= 0")),
                      integer(QStringLiteral("ordre")).nn().def(QStringLiteral("0")),
                      real(QStringLiteral("quantiteRecue")).nn().def(QStringLiteral("0")).ajouteeA(27)},
                     {}, {}, {},
                     {idx(QStringLiteral("idx_details_commandes_fournisseurs_commande"), detailsCommandes,
                          {QStringLiteral("commandeFournisseurId"), QStringLiteral("ordre")})}};
    const QString receptions = QStringLiteral("bons_reception_fournisseurs");
    t << TableSchema{receptions, 28, 29, 12,
                     {id(),
                      integer(QStringLiteral("entrepriseId")).nn().ref(E),
                      integer(QStringLiteral("etablissementId")).nn().ref(ET),
                      text(QStringLiteral("reference")).nn(),
                      integer(QStringLiteral("commandeFournisseurId")).ref(commandes),
                      text(QStringLiteral("commandeFournisseurReference")).nn().def(q({})),
                      integer(QStringLiteral("fournisseurId")).ref(fournisseurs, R::MettreANull),
                      text(QStringLiteral("fournisseurNomHistorique")).nn(),
                      text(QStringLiteral("dateReception")).nn(),
                      text(QStringLiteral("statut")).nn().def(q(QStringLiteral("BROUILLON")))
                          .verifie(parmi(QStringLiteral("statut"),
                                         {QStringLiteral("BROUILLON"), QStringLiteral("VALIDE"), QStringLiteral("ANNULE")})),
                      text(QStringLiteral("observations")).nn().def(q({})),
                      integer(QStringLiteral("utilisateurCreationId")).ref(U),
                      text(QStringLiteral("utilisateurCreationNom")).nn().def(q({})),
                      integer(QStringLiteral("utilisateurValidationId")).ref(U),
                      text(QStringLiteral("utilisateurValidationNom")).nn().def(q({})),
                      text(QStringLiteral("dateValidation")),
                      integer(QStringLiteral("bonAchatId")),
                      text(QStringLiteral("createdAt")).nn(),
                      text(QStringLiteral("updatedAt")).nn(),
                      text(QStringLiteral("etatFacturation")).nn().def(q(QStringLiteral("NON_FACTUREE"))).ajouteeA(29)},
                     {}, {}, {},
                     {uidx(QStringLiteral("idx_receptions_fournisseurs_reference"), receptions,
                           {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId"), QStringLiteral("reference")}),
                      idx(QStringLiteral("idx_receptions_fournisseurs_contexte"), receptions,
                          {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId"), QStringLiteral("dateReception")}),
                      idx(QStringLiteral("idx_receptions_fournisseurs_commande"), receptions,
                          {QStringLiteral("commandeFournisseurId")}),
                      idx(QStringLiteral("idx_receptions_fournisseurs_fournisseur"), receptions,
                          {QStringLiteral("fournisseurId"), QStringLiteral("dateReception")}),
                      idx(QStringLiteral("idx_receptions_fournisseurs_statut"), receptions, {QStringLiteral("statut")})}};
    const QString detailsReceptions = QStringLiteral("details_bons_reception_fournisseurs");
    t << TableSchema{detailsReceptions, 28, 29, 12,
                     {id(),
                      integer(QStringLiteral("bonReceptionFournisseurId")).nn().ref(receptions, R::Cascade),
                      integer(QStringLiteral("commandeFournisseurLigneId")).ref(detailsCommandes),
                      integer(QStringLiteral("produitId")).nn().ref(produits),
                      text(QStringLiteral("produitNomHistorique")).nn(),
                      text(QStringLiteral("uniteHistorique")).nn().def(q({})),
                      real(QStringLiteral("quantiteCommandee")),
                      real(QStringLiteral("quantiteDejaRecue")),
                      real(QStringLiteral("quantiteRecue")).nn().verifie(QStringLiteral("quantiteRecue > 0")),
                      real(QStringLiteral("prixAchatUnitaire")).nn().verifie(QStringLiteral("prixAchatUnitaire >= 0")),
                      real(QStringLiteral("remise")).nn().def(QStringLiteral("0")).verifie(QStringLiteral("remise >= 0")),
                      text(QStringLiteral("numeroLot")).nn().def(q({})),
                      text(QStringLiteral("dateExpiration")),
                      text(QStringLiteral("observations")).nn().def(q({})),
                      integer(QStringLiteral("ordre")).nn().def(QStringLiteral("0"))},
                     {}, {}, {},
                     {idx(QStringLiteral("idx_details_receptions_fournisseurs_bon"), detailsReceptions,
                          {QStringLiteral("bonReceptionFournisseurId"), QStringLiteral("ordre")})}};
    const QString bonsAchat = QStringLiteral("bons_achat_fournisseurs");
    t << TableSchema{bonsAchat, 29, 30, 12,
                     {id(),
                      integer(QStringLiteral("entrepriseId")).nn().ref(E),
                      integer(QStringLiteral("etablissementId")).nn().ref(ET),
                      text(QStringLiteral("reference")).nn(),
                      integer(QStringLiteral("fournisseurId")).nn().ref(fournisseurs),
                      text(QStringLiteral("fournisseurNomHistorique")).nn().def(q({})),
                      integer(QStringLiteral("commandeFournisseurId")).ref(commandes),
                      text(QStringLiteral("commandeFournisseurReference")).nn().def(q({})),
                      text(QStringLiteral("dateAchat")).nn(),
                      text(QStringLiteral("dateEcheance")),
                      text(QStringLiteral("statutDocumentaire")).nn().def(q(QStringLiteral("BROUILLON")))
                          .verifie(parmi(QStringLiteral("statutDocumentaire"),
                                         {QStringLiteral("BROUILLON"), QStringLiteral("VALIDE"), QStringLiteral("ANNULE")})),
                      text(QStringLiteral("etatReglement")).nn().def(q(QStringLiteral("NON_PAYE")))
                          .verifie(parmi(QStringLiteral("etatReglement"),
                                         {QStringLiteral("NON_PAYE"), QStringLiteral("PARTIELLEMENT_PAYE"), QStringLiteral("PAYE")})),
                      text(QStringLiteral("typeOrigine")).nn().def(q(QStringLiteral("DIRECT")))
                          .verifie(parmi(QStringLiteral("typeOrigine"),
                                         {QStringLiteral("DIRECT"), QStringLiteral("COMMANDE_FOURNISSEUR"),
                                          QStringLiteral("RECEPTION_FOURNISSEUR")})),
                      real(QStringLiteral("sousTotal")).nn().def(QStringLiteral("0")).verifie(QStringLiteral("sousTotal >= 0")),
                      real(QStringLiteral("remiseGlobale")).nn().def(QStringLiteral("0")).verifie(QStringLiteral("remiseGlobale >= 0")),
                      real(QStringLiteral("total")).nn().def(QStringLiteral("0")).verifie(QStringLiteral("total >= 0")),
                      real(QStringLiteral("montantPaye")).nn().def(QStringLiteral("0")).verifie(QStringLiteral("montantPaye >= 0")),
                      real(QStringLiteral("montantRestant")).nn().def(QStringLiteral("0")).verifie(QStringLiteral("montantRestant >= 0")),
                      text(QStringLiteral("modePaiement")).nn().def(q({})),
                      text(QStringLiteral("observations")).nn().def(q({})),
                      integer(QStringLiteral("achatGroupeId")).uniq().ref(achatsGroupes),
                      integer(QStringLiteral("detteFournisseurId")).uniq().ref(dettes),
                      integer(QStringLiteral("utilisateurCreationId")).ref(U, R::MettreANull),
                      text(QStringLiteral("utilisateurCreationNom")).nn().def(q({})),
                      integer(QStringLiteral("utilisateurValidationId")).ref(U, R::MettreANull),
                      text(QStringLiteral("utilisateurValidationNom")).nn().def(q({})),
                      text(QStringLiteral("dateValidation")),
                      text(QStringLiteral("createdAt")).nn(),
                      text(QStringLiteral("updatedAt")).nn()},
                     {}, {}, {},
                     {uidx(QStringLiteral("idx_bons_achat_reference_contexte"), bonsAchat,
                           {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId"), QStringLiteral("reference")}),
                      idx(QStringLiteral("idx_bons_achat_contexte_date"), bonsAchat,
                          {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId"), QStringLiteral("dateAchat")}),
                      idx(QStringLiteral("idx_bons_achat_fournisseur"), bonsAchat,
                          {QStringLiteral("fournisseurId"), QStringLiteral("dateAchat")}),
                      idx(QStringLiteral("idx_bons_achat_commande"), bonsAchat, {QStringLiteral("commandeFournisseurId")}),
                      idx(QStringLiteral("idx_bons_achat_statuts"), bonsAchat,
                          {QStringLiteral("statutDocumentaire"), QStringLiteral("etatReglement")})}};
    const QString detailsBonsAchat = QStringLiteral("details_bons_achat_fournisseurs");
    t << TableSchema{detailsBonsAchat, 29, 30, 12,
                     {id(),
                      integer(QStringLiteral("bonAchatFournisseurId")).nn().ref(bonsAchat, R::Cascade),
                      integer(QStringLiteral("produitId")).ref(produits, R::MettreANull),
                      text(QStringLiteral("produitNomHistorique")).nn().def(q({})),
                      text(QStringLiteral("uniteHistorique")).nn().def(q({})),
                      real(QStringLiteral("quantite")).nn().verifie(QStringLiteral("quantite > 0")),
                      real(QStringLiteral("prixAchatUnitaire")).nn().verifie(QStringLiteral("prixAchatUnitaire >= 0")),
                      real(QStringLiteral("remiseLigne")).nn().def(QStringLiteral("0")).verifie(QStringLiteral("remiseLigne >= 0")),
                      real(QStringLiteral("totalLigne")).nn().verifie(QStringLiteral("totalLigne >= 0")),
                      integer(QStringLiteral("bonReceptionFournisseurId")).ref(receptions),
                      integer(QStringLiteral("bonReceptionFournisseurLigneId")).ref(detailsReceptions),
                      text(QStringLiteral("observations")).nn().def(q({})),
                      integer(QStringLiteral("ordre")).nn().def(QStringLiteral("0"))},
                     {}, {}, {},
                     {idx(QStringLiteral("idx_details_bons_achat_bon"), detailsBonsAchat,
                          {QStringLiteral("bonAchatFournisseurId"), QStringLiteral("ordre")}),
                      idx(QStringLiteral("idx_details_bons_achat_reception"), detailsBonsAchat,
                          {QStringLiteral("bonReceptionFournisseurLigneId"), QStringLiteral("bonReceptionFournisseurId")})}};
    const QString reglements = QStringLiteral("reglements_fournisseurs");
    t << TableSchema{reglements, 30, 31, 13,
                     {id(),
                      integer(QStringLiteral("entrepriseId")).nn().ref(E),
                      integer(QStringLiteral("etablissementId")).nn().ref(ET),
                      text(QStringLiteral("reference")).nn(),
                      integer(QStringLiteral("fournisseurId")).nn().ref(fournisseurs),
                      text(QStringLiteral("fournisseurNomHistorique")).nn().def(q({})),
                      integer(QStringLiteral("detteFournisseurId")).nn().ref(dettes),
                      integer(QStringLiteral("bonAchatFournisseurId")).nn().ref(bonsAchat),
                      text(QStringLiteral("bonAchatReference")).nn().def(q({})),
                      integer(QStringLiteral("paiementDetteId")).uniq().ref(paiementsDettes),
                      text(QStringLiteral("dateReglement")).nn(),
                      real(QStringLiteral("montant")).nn().verifie(QStringLiteral("montant > 0")),
                      text(QStringLiteral("modePaiement")).nn(),
                      integer(QStringLiteral("caisseId")).ref(caisses),
                      text(QStringLiteral("caisseNom")).nn().def(q({})),
                      text(QStringLiteral("referencePaiement")).nn().def(q({})),
                      text(QStringLiteral("observations")).nn().def(q({})),
                      text(QStringLiteral("statut")).nn().def(q(QStringLiteral("BROUILLON")))
                          .verifie(parmi(QStringLiteral("statut"),
                                         {QStringLiteral("BROUILLON"), QStringLiteral("VALIDE"), QStringLiteral("ANNULE")})),
                      real(QStringLiteral("montantInitialDette")).nn().def(QStringLiteral("0")),
                      real(QStringLiteral("montantPayeAvant")).nn().def(QStringLiteral("0")),
                      real(QStringLiteral("montantPayeApres")).nn().def(QStringLiteral("0")),
                      real(QStringLiteral("resteAvant")).nn().def(QStringLiteral("0")),
                      real(QStringLiteral("resteApres")).nn().def(QStringLiteral("0")),
                      integer(QStringLiteral("utilisateurCreationId")).ref(U, R::MettreANull),
                      text(QStringLiteral("utilisateurCreationNom")).nn().def(q({})),
                      integer(QStringLiteral("utilisateurValidationId")).ref(U, R::MettreANull),
                      text(QStringLiteral("utilisateurValidationNom")).nn().def(q({})),
                      text(QStringLiteral("dateValidation")),
                      text(QStringLiteral("createdAt")).nn(),
                      text(QStringLiteral("updatedAt")).nn()},
                     {}, {}, {},
                     {uidx(QStringLiteral("idx_reglements_reference_contexte"), reglements,
                           {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId"), QStringLiteral("reference")}),
                      idx(QStringLiteral("idx_reglements_contexte_date"), reglements,
                          {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId"), QStringLiteral("dateReglement")}),
                      idx(QStringLiteral("idx_reglements_fournisseur"), reglements,
                          {QStringLiteral("fournisseurId"), QStringLiteral("dateReglement")}),
                      idx(QStringLiteral("idx_reglements_dette"), reglements, {QStringLiteral("detteFournisseurId")}),
                      idx(QStringLiteral("idx_reglements_bon_achat"), reglements, {QStringLiteral("bonAchatFournisseurId")}),
                      idx(QStringLiteral("idx_reglements_statut_mode"), reglements,
                          {QStringLiteral("statut"), QStringLiteral("modePaiement")})}};
    // ---- Step 31: cash receipts.
    const QString recus = QStringLiteral("recus_caisse");
    t << TableSchema{recus, 31, 32, 7,
                     {id(),
                      integer(QStringLiteral("entrepriseId")).nn().ref(E),
                      integer(QStringLiteral("etablissementId")).nn().ref(ET),
                      integer(QStringLiteral("caisseId")).nn().ref(caisses),
                      integer(QStringLiteral("sessionCaisseId")).ref(caisses),
                      integer(QStringLiteral("mouvementCaisseId")).uniq().ref(mouvementsCaisse),
                      text(QStringLiteral("reference")).nn(),
                      text(QStringLiteral("typeRecu")).nn()
                          .verifie(parmi(QStringLiteral("typeRecu"), {QStringLiteral("ENTREE"), QStringLiteral("SORTIE")})),
                      text(QStringLiteral("motif")).nn(),
                      text(QStringLiteral("description")).nn().def(q({})),
                      real(QStringLiteral("montant")).nn().verifie(QStringLiteral("montant > 0")),
                      text(QStringLiteral("modePaiement")).nn().def(q({})),
                      text(QStringLiteral("nomRemettantOuBeneficiaire")).nn().def(q({})),
                      text(QStringLiteral("telephone")).nn().def(q({})),
                      text(QStringLiteral("numeroPiece")).nn().def(q({})),
                      text(QStringLiteral("observations")).nn().def(q({})),
                      text(QStringLiteral("statut")).nn().def(q(QStringLiteral("BROUILLON")))
                          .verifie(parmi(QStringLiteral("statut"),
                                         {QStringLiteral("BROUILLON"), QStringLiteral("VALIDE"), QStringLiteral("ANNULE")})),
                      text(QStringLiteral("dateCreation")).nn(),
                      text(QStringLiteral("dateValidation")),
                      text(QStringLiteral("dateAnnulation")),
                      integer(QStringLiteral("utilisateurCreationId")).ref(U, R::MettreANull),
                      text(QStringLiteral("utilisateurCreationNom")).nn().def(q({})),
                      integer(QStringLiteral("utilisateurValidationId")).ref(U, R::MettreANull),
                      text(QStringLiteral("utilisateurValidationNom")).nn().def(q({})),
                      integer(QStringLiteral("utilisateurAnnulationId")).ref(U, R::MettreANull),
                      text(QStringLiteral("utilisateurAnnulationNom")).nn().def(q({})),
                      text(QStringLiteral("motifAnnulation")).nn().def(q({})),
                      text(QStringLiteral("updatedAt")).nn()},
                     {}, {}, {},
                     {uidx(QStringLiteral("idx_recus_caisse_reference"), recus,
                           {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId"), QStringLiteral("reference")}),
                      idx(QStringLiteral("idx_recus_caisse_contexte_date"), recus,
                          {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId"), QStringLiteral("dateCreation")}),
                      idx(QStringLiteral("idx_recus_caisse_caisse"), recus,
                          {QStringLiteral("caisseId"), QStringLiteral("sessionCaisseId")}),
                      idx(QStringLiteral("idx_recus_caisse_type_statut"), recus,
                          {QStringLiteral("typeRecu"), QStringLiteral("statut")}),
                      idx(QStringLiteral("idx_recus_caisse_validation"), recus, {QStringLiteral("dateValidation")})}};

    // ---- Steps 32 and 33: electronic payments and their refunds.
    const QString paiementsElectroniques = QStringLiteral("paiements_electroniques");
    t << TableSchema{paiementsElectroniques, 32, 34, 10,
                     {id(),
                      text(QStringLiteral("reference")).nn().uniq(),
                      text(QStringLiteral("venteReference")).nn(),
                      text(QStringLiteral("modePaiement")).nn(),
                      real(QStringLiteral("montant")).nn().verifie(QStringLiteral("montant > 0")),
                      text(QStringLiteral("statut")).nn(),
                      text(QStringLiteral("dateCreation")).nn(),
                      text(QStringLiteral("referenceOperateur")),
                      text(QStringLiteral("utilisateurNom")).nn().def(q({})),
                      integer(QStringLiteral("entrepriseId")).nn().ref(E),
                      integer(QStringLiteral("etablissementId")).ref(ET),
                      text(QStringLiteral("dateAnnulation")),
                      text(QStringLiteral("motifAnnulation")).nn().def(q({})),
                      text(QStringLiteral("utilisateurAnnulation")).nn().def(q({}))},
                     {}, {}, {},
                     {idx(QStringLiteral("idx_paiements_electroniques_contexte"), paiementsElectroniques,
                          {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId"), QStringLiteral("dateCreation")}),
                      idx(QStringLiteral("idx_paiements_electroniques_reference_vente"), paiementsElectroniques,
                          {QStringLiteral("venteReference")}),
                      idx(QStringLiteral("idx_paiements_electroniques_statut"), paiementsElectroniques,
                          {QStringLiteral("statut")})}};
    const QString remboursements = QStringLiteral("remboursements_paiements");
    t << TableSchema{remboursements, 33, 36, 10,
                     {id(),
                      text(QStringLiteral("reference")).nn().uniq(),
                      integer(QStringLiteral("paiementElectroniqueId")).nn().ref(paiementsElectroniques, R::Cascade),
                      text(QStringLiteral("paiementReference")).nn(),
                      real(QStringLiteral("montant")).nn().verifie(QStringLiteral("montant > 0")),
                      text(QStringLiteral("type")).nn()
                          .verifie(parmi(QStringLiteral("type"), {QStringLiteral("total"), QStringLiteral("partiel")})),
                      text(QStringLiteral("motif")).nn().verifie(QStringLiteral("TRIM(motif) <> ''")),
                      text(QStringLiteral("statut")).nn().def(q(QStringLiteral("reussi")))
                          .verifie(parmi(QStringLiteral("statut"),
                                         {QStringLiteral("en_attente"), QStringLiteral("reussi"), QStringLiteral("echoue")})),
                      text(QStringLiteral("dateCreation")).nn(),
                      text(QStringLiteral("utilisateurNom")).nn().def(q({})),
                      text(QStringLiteral("referenceOperateur")),
                      integer(QStringLiteral("entrepriseId")).nn().ref(E),
                      integer(QStringLiteral("etablissementId")).ref(ET)},
                     {}, {}, {},
                     {idx(QStringLiteral("idx_remboursements_paiements_contexte"), remboursements,
                          {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId"), QStringLiteral("dateCreation")}),
                      idx(QStringLiteral("idx_remboursements_paiements_paiement"), remboursements,
                          {QStringLiteral("paiementReference")}),
                      idx(QStringLiteral("idx_remboursements_paiements_statut"), remboursements, {QStringLiteral("statut")})}};

    // ---- Step 34: product codes.
    const QString codes = QStringLiteral("codes_produits");
    t << TableSchema{codes, 34, 33, 4,
                     {id(),
                      text(QStringLiteral("syncId")),
                      integer(QStringLiteral("entrepriseId")).nn().ref(E),
                      integer(QStringLiteral("etablissementId")).nn().ref(ET),
                      integer(QStringLiteral("produitId")).nn().ref(produits),
                      text(QStringLiteral("code")).nn().verifie(QStringLiteral("TRIM(code) <> ''")),
                      text(QStringLiteral("codeNormalise")).nn().verifie(QStringLiteral("TRIM(codeNormalise) <> ''")),
                      text(QStringLiteral("typeCode")).nn().verifie(parmi(
                          QStringLiteral("typeCode"),
                          {QStringLiteral("EAN13"), QStringLiteral("EAN8"), QStringLiteral("UPC_A"), QStringLiteral("CODE128"),
                           QStringLiteral("CODE39"), QStringLiteral("QR"), QStringLiteral("INTERNE"), QStringLiteral("AUTRE")})),
                      flag(QStringLiteral("estPrincipal"), 0),
                      text(QStringLiteral("source")).nn().def(q(QStringLiteral("MANUEL"))).verifie(parmi(
                          QStringLiteral("source"),
                          {QStringLiteral("FABRICANT"), QStringLiteral("FOURNISSEUR"), QStringLiteral("INTERNE"),
                           QStringLiteral("IMPORTE"), QStringLiteral("MANUEL")})),
                      flag(QStringLiteral("actif"), 1),
                      text(QStringLiteral("dateCreation")).nn(),
                      text(QStringLiteral("dateModification")).nn(),
                      integer(QStringLiteral("utilisateurCreationId")).ref(U, R::MettreANull),
                      text(QStringLiteral("dateDerniereUtilisation")),
                      integer(QStringLiteral("nombreUtilisations")).nn().def(QStringLiteral("0"))},
                     {}, {}, {},
                     {uidx(QStringLiteral("idx_codes_produits_code_actif"), codes,
                           {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId"), QStringLiteral("codeNormalise")},
                           QStringLiteral("actif = 1")),
                      uidx(QStringLiteral("idx_codes_produits_principal_actif"), codes, {QStringLiteral("produitId")},
                           QStringLiteral("actif = 1 AND estPrincipal = 1")),
                      idx(QStringLiteral("idx_codes_produits_produit"), codes,
                          {QStringLiteral("produitId"), QStringLiteral("actif")}),
                      idx(QStringLiteral("idx_codes_produits_historique"), codes,
                          {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId"), QStringLiteral("dateModification")}),
                      // Made by step 35 with the synchronisation identities.
                      uidx(QStringLiteral("idx_codes_produits_context_sync_id"), codes,
                           {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId"), QStringLiteral("syncId")})}};
    t << TableSchema{QStringLiteral("sequences_codes_produits"), 34, 33, 4,
                     {integer(QStringLiteral("entrepriseId")).nn().ref(E),
                      integer(QStringLiteral("etablissementId")).nn().ref(ET),
                      integer(QStringLiteral("prochaineValeur")).nn().def(QStringLiteral("1"))
                          .verifie(QStringLiteral("prochaineValeur > 0"))},
                     {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId")},
                     {}, {}, {}};
    // ---- Step 36: outbox of business events.
    const QString outbox = QStringLiteral("sync_outbox");
    t << TableSchema{outbox, 36, 37, 17,
                     {id(),
                      text(QStringLiteral("eventId")).nn().uniq(),
                      text(QStringLiteral("entityType")).nn(),
                      text(QStringLiteral("entityId")).nn(),
                      text(QStringLiteral("operation")).nn(),
                      text(QStringLiteral("payload")).nn(),
                      text(QStringLiteral("status")).nn(),
                      integer(QStringLiteral("attemptCount")).nn().def(QStringLiteral("0")),
                      text(QStringLiteral("createdAtUtc")).nn(),
                      text(QStringLiteral("updatedAtUtc")).nn(),
                      text(QStringLiteral("lastAttemptAtUtc")),
                      text(QStringLiteral("nextRetryAtUtc")),
                      text(QStringLiteral("lastError")),
                      text(QStringLiteral("sourceDeviceId")).nn(),
                      text(QStringLiteral("scope")).nn().def(q(QStringLiteral("establishment"))),
                      text(QStringLiteral("tenantId")),
                      text(QStringLiteral("establishmentCloudId")),
                      text(QStringLiteral("cloudUserId")),
                      integer(QStringLiteral("entrepriseId")).nn().ref(E),
                      integer(QStringLiteral("etablissementId")).nn().ref(ET),
                      integer(QStringLiteral("userId")).ref(U, R::MettreANull),
                      integer(QStringLiteral("localVersion")).nn(),
                      integer(QStringLiteral("expectedServerVersion")),
                      text(QStringLiteral("deletedAtUtc")),
                      text(QStringLiteral("deletedByCloudUserId")),
                      integer(QStringLiteral("serverVersion")),
                      text(QStringLiteral("syncedAtUtc"))},
                     {}, {}, {},
                     {idx(QStringLiteral("idx_sync_outbox_status"), outbox, {QStringLiteral("status")}),
                      idx(QStringLiteral("idx_sync_outbox_context_status"), outbox,
                          {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId"), QStringLiteral("status")}),
                      idx(QStringLiteral("idx_sync_outbox_entity"), outbox,
                          {QStringLiteral("entityType"), QStringLiteral("entityId"), QStringLiteral("localVersion")}),
                      idx(QStringLiteral("idx_sync_outbox_retry"), outbox, {QStringLiteral("nextRetryAtUtc")}),
                      // Made by step 38 with the cloud tables.
                      idx(QStringLiteral("idx_sync_outbox_cloud_scope"), outbox,
                          {QStringLiteral("tenantId"), QStringLiteral("establishmentCloudId"), QStringLiteral("status")})}};

    // ---- Step 37: state shared with the principal device.
    t << TableSchema{QStringLiteral("sync_context_state"), 37, 38, 17,
                     {integer(QStringLiteral("entrepriseId")).nn(),
                      integer(QStringLiteral("etablissementId")).nn(),
                      text(QStringLiteral("serverId")),
                      text(QStringLiteral("serverCursor")),
                      text(QStringLiteral("lastSyncAtUtc")),
                      text(QStringLiteral("lastSuccessAtUtc")),
                      text(QStringLiteral("lastError")),
                      integer(QStringLiteral("serverAvailable"))},
                     {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId")},
                     {}, {}, {}};
    t << TableSchema{QStringLiteral("sync_bootstrap_checkpoint"), 37, 38, 17,
                     {text(QStringLiteral("sessionId")).nn(),
                      integer(QStringLiteral("entrepriseId")).nn(),
                      integer(QStringLiteral("etablissementId")).nn(),
                      text(QStringLiteral("entityType")).nn(),
                      integer(QStringLiteral("page")).nn().def(QStringLiteral("0")),
                      integer(QStringLiteral("progress")).nn().def(QStringLiteral("0")),
                      text(QStringLiteral("status")).nn(),
                      text(QStringLiteral("lastError")),
                      text(QStringLiteral("updatedAtUtc")).nn()},
                     {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId"), QStringLiteral("entityType")},
                     {}, {}, {}};
    const QString conflicts = QStringLiteral("sync_conflicts");
    t << TableSchema{conflicts, 37, 38, 17,
                     {id(),
                      text(QStringLiteral("conflictKey")),
                      text(QStringLiteral("entityType")).nn(),
                      text(QStringLiteral("entityId")).nn(),
                      integer(QStringLiteral("localVersion")).nn(),
                      integer(QStringLiteral("serverVersion")).nn(),
                      text(QStringLiteral("localData")).nn(),
                      text(QStringLiteral("serverData")).nn(),
                      text(QStringLiteral("detectedAtUtc")).nn(),
                      text(QStringLiteral("status")).nn(),
                      integer(QStringLiteral("entrepriseId")).nn(),
                      integer(QStringLiteral("etablissementId")).nn()},
                     {}, {}, {},
                     {idx(QStringLiteral("idx_sync_conflicts_context_status"), conflicts,
                          {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId"), QStringLiteral("status")}),
                      // Made by step 38.
                      uidx(QStringLiteral("idx_sync_conflicts_key"), conflicts, {QStringLiteral("conflictKey")})}};
    t << TableSchema{QStringLiteral("sync_entity_state"), 37, 38, 17,
                     {text(QStringLiteral("entityType")).nn(),
                      text(QStringLiteral("entityId")).nn(),
                      integer(QStringLiteral("serverVersion")).nn(),
                      integer(QStringLiteral("entrepriseId")).nn(),
                      integer(QStringLiteral("etablissementId")).nn(),
                      text(QStringLiteral("updatedAtUtc")).nn()},
                     {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId"), QStringLiteral("entityType"),
                      QStringLiteral("entityId")},
                     {}, {}, {}};

    // ---- Step 38: cloud context and local revisions.
    t << TableSchema{QStringLiteral("sync_cloud_context"), 38, 48, 17,
                     {integer(QStringLiteral("entrepriseId")).nn().ref(E),
                      integer(QStringLiteral("etablissementId")).nn().ref(ET),
                      text(QStringLiteral("tenantId")).nn(),
                      text(QStringLiteral("establishmentCloudId")).nn(),
                      flag(QStringLiteral("captureEnabled"), 0),
                      text(QStringLiteral("bootstrapStatus")),
                      integer(QStringLiteral("schemaVersion")),
                      text(QStringLiteral("enrolledAtUtc")),
                      text(QStringLiteral("updatedAtUtc")).nn()},
                     {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId")},
                     {{QStringLiteral("tenantId"), QStringLiteral("establishmentCloudId")}},
                     {}, {}};
    t << TableSchema{QStringLiteral("sync_local_entity_state"), 38, 48, 17,
                     {integer(QStringLiteral("entrepriseId")).nn(),
                      integer(QStringLiteral("etablissementId")).nn(),
                      text(QStringLiteral("entityType")).nn(),
                      text(QStringLiteral("entityId")).nn(),
                      integer(QStringLiteral("localRevision")).nn(),
                      flag(QStringLiteral("tombstone"), 0),
                      text(QStringLiteral("deletedAtUtc")),
                      text(QStringLiteral("deletedByCloudUserId")),
                      text(QStringLiteral("updatedAtUtc")).nn()},
                     {QStringLiteral("entrepriseId"), QStringLiteral("etablissementId"), QStringLiteral("entityType"),
                      QStringLiteral("entityId")},
                     {}, {}, {}};
    // Only its key is known: nothing in this program reads or writes it yet.
    t << TableSchema{QStringLiteral("sync_stream_state"), 38, 48, 17,
                     {text(QStringLiteral("tenantId")).nn(),
                      text(QStringLiteral("establishmentCloudId")).nn(),
                      text(QStringLiteral("streamKey")).nn(),
                      integer(QStringLiteral("schemaVersion")).nn()},
                     {QStringLiteral("tenantId"), QStringLiteral("establishmentCloudId"), QStringLiteral("streamKey"),
                      QStringLiteral("schemaVersion")},
                     {}, {}, {}};

    // ---- Step 39: register of applied aggregates.
    t << TableSchema{QStringLiteral("sync_sale_aggregates"), 39, 40, 17,
                     {id(),
                      text(QStringLiteral("aggregateType")).nn(),
                      text(QStringLiteral("aggregateSyncId")).nn(),
                      text(QStringLiteral("eventId")),
                      text(QStringLiteral("payload")).nn(),
                      text(QStringLiteral("appliedAtUtc")).nn(),
                      integer(QStringLiteral("entrepriseId")).nn(),
                      integer(QStringLiteral("etablissementId")).nn()},
                     {},
                     {{QStringLiteral("entrepriseId"), QStringLiteral("etablissementId"), QStringLiteral("aggregateType"),
                       QStringLiteral("aggregateSyncId")}},
                     {}, {}};
    // ---- Step 41: per-lot inventory counts and the register of stock adjustments.
    t << TableSchema{QStringLiteral("details_inventaire_lots"), 41, 44, 14,
                     {id(),
                      integer(QStringLiteral("inventaireId")).nn().ref(inventaires, R::Cascade),
                      integer(QStringLiteral("detailInventaireId")).nn().ref(detailsInventaire, R::Cascade),
                      text(QStringLiteral("lineSyncId")).nn(),
                      integer(QStringLiteral("lotId")).nn(),
                      text(QStringLiteral("lotSyncId")).nn(),
                      real(QStringLiteral("quantiteTheorique")).nn(),
                      real(QStringLiteral("quantitePhysique")).nn(),
                      real(QStringLiteral("ecart")).nn(),
                      text(QStringLiteral("dateCreation")).nn(),
                      integer(QStringLiteral("quantiteTheoriqueX2")).ajouteeA(43),
                      integer(QStringLiteral("quantitePhysiqueX2")).ajouteeA(43),
                      integer(QStringLiteral("ecartX2")).ajouteeA(43)},
                     {},
                     {{QStringLiteral("inventaireId"), QStringLiteral("lineSyncId")},
                      {QStringLiteral("inventaireId"), QStringLiteral("lotSyncId")}},
                     {}, {}};
    t << TableSchema{QStringLiteral("stock_adjustments_sync"), 41, 44, 5,
                     {id(),
                      text(QStringLiteral("aggregateSyncId")).nn(),
                      text(QStringLiteral("action")).nn(),
                      text(QStringLiteral("reference")).nn(),
                      integer(QStringLiteral("produitId")).nn(),
                      integer(QStringLiteral("lotId")),
                      real(QStringLiteral("variation")).nn(),
                      text(QStringLiteral("motif")).nn(),
                      text(QStringLiteral("payload")).nn(),
                      text(QStringLiteral("appliedAtUtc")).nn(),
                      integer(QStringLiteral("entrepriseId")).nn(),
                      integer(QStringLiteral("etablissementId")).nn()},
                     {},
                     {{QStringLiteral("entrepriseId"), QStringLiteral("etablissementId"), QStringLiteral("aggregateSyncId")}},
                     {}, {}};
    // ---- Step 42: stock transfers between establishments.
    const QString transferts = QStringLiteral("transferts_stock");
    t << TableSchema{transferts, 42, 45, 17,
                     {id(),
                      text(QStringLiteral("aggregateSyncId")).nn(),
                      text(QStringLiteral("reference")).nn(),
                      integer(QStringLiteral("entrepriseId")).nn().ref(E),
                      integer(QStringLiteral("etablissementSourceId")).nn().ref(ET),
                      integer(QStringLiteral("etablissementDestinationId")).nn().ref(ET),
                      text(QStringLiteral("dateTransfert")).nn(),
                      text(QStringLiteral("statut")).nn().def(q(QStringLiteral("VALIDE")))
                          .verifie(parmi(QStringLiteral("statut"), {QStringLiteral("VALIDE")})),
                      text(QStringLiteral("motif")).nn().def(q({})),
                      text(QStringLiteral("observation")).nn().def(q({})),
                      text(QStringLiteral("utilisateur")).nn().def(q({})),
                      text(QStringLiteral("payload")).nn().def(q({})),
                      text(QStringLiteral("dateCreation")).nn()},
                     {},
                     {{QStringLiteral("entrepriseId"), QStringLiteral("aggregateSyncId")},
                      {QStringLiteral("entrepriseId"), QStringLiteral("reference")}},
                     {QStringLiteral("etablissementSourceId <> etablissementDestinationId")},
                     {idx(QStringLiteral("idx_transferts_stock_source_date"), transferts,
                          {QStringLiteral("entrepriseId"), QStringLiteral("etablissementSourceId"), QStringLiteral("dateTransfert")}),
                      idx(QStringLiteral("idx_transferts_stock_destination_date"), transferts,
                          {QStringLiteral("entrepriseId"), QStringLiteral("etablissementDestinationId"),
                           QStringLiteral("dateTransfert")})}};
    const QString detailsTransferts = QStringLiteral("details_transferts_stock");
    t << TableSchema{detailsTransferts, 42, 45, 17,
                     {id(),
                      integer(QStringLiteral("transfertId")).nn().ref(transferts, R::Cascade),
                      text(QStringLiteral("lineSyncId")).nn(),
                      integer(QStringLiteral("sourceProduitId")).nn().ref(QStringLiteral("produits")),
                      integer(QStringLiteral("destinationProduitId")).nn().ref(QStringLiteral("produits")),
                      text(QStringLiteral("sourceProductSyncId")).nn(),
                      text(QStringLiteral("destinationProductSyncId")).nn(),
                      real(QStringLiteral("quantite")).nn().verifie(QStringLiteral("quantite > 0")),
                      real(QStringLiteral("sourceStockAvant")).nn().verifie(QStringLiteral("sourceStockAvant >= 0")),
                      real(QStringLiteral("sourceStockApres")).nn().verifie(QStringLiteral("sourceStockApres >= 0")),
                      real(QStringLiteral("destinationStockAvant")).nn().verifie(QStringLiteral("destinationStockAvant >= 0")),
                      real(QStringLiteral("destinationStockApres")).nn().verifie(QStringLiteral("destinationStockApres >= 0"))},
                     {},
                     {{QStringLiteral("transfertId"), QStringLiteral("lineSyncId")}},
                     {},
                     {idx(QStringLiteral("idx_details_transferts_stock_transfert"), detailsTransferts,
                          {QStringLiteral("transfertId")})}};
    const QString lotsTransferts = QStringLiteral("details_transferts_stock_lots");
    t << TableSchema{lotsTransferts, 42, 45, 17,
                     {id(),
                      integer(QStringLiteral("detailTransfertId")).nn().ref(detailsTransferts, R::Cascade),
                      text(QStringLiteral("allocationSyncId")).nn(),
                      integer(QStringLiteral("sourceLotId")).nn().ref(QStringLiteral("lots")),
                      integer(QStringLiteral("destinationLotId")).nn().ref(QStringLiteral("lots")),
                      text(QStringLiteral("sourceLotSyncId")).nn(),
                      text(QStringLiteral("destinationLotSyncId")).nn(),
                      real(QStringLiteral("quantite")).nn().verifie(QStringLiteral("quantite > 0")),
                      real(QStringLiteral("sourceQuantiteAvant")).nn().verifie(QStringLiteral("sourceQuantiteAvant >= 0")),
                      real(QStringLiteral("sourceQuantiteApres")).nn().verifie(QStringLiteral("sourceQuantiteApres >= 0")),
                      real(QStringLiteral("destinationQuantiteAvant")).nn()
                          .verifie(QStringLiteral("destinationQuantiteAvant >= 0")),
                      real(QStringLiteral("destinationQuantiteApres")).nn()
                          .verifie(QStringLiteral("destinationQuantiteApres >= 0"))},
                     {},
                     {{QStringLiteral("detailTransfertId"), QStringLiteral("allocationSyncId")}},
                     {},
                     {idx(QStringLiteral("idx_details_transferts_stock_lots_detail"), lotsTransferts,
                          {QStringLiteral("detailTransfertId")})}};
    return t;
}
// clang-format on

} // namespace

const QList<TableSchema>& SchemaCatalogue::tables() {
    static const QList<TableSchema> catalogue = construire();
    return catalogue;
}

const TableSchema* SchemaCatalogue::table(const QString& nom) {
    for (const auto& t : tables())
        if (t.nom == nom)
            return &t;
    return nullptr;
}

const IndexSchema* SchemaCatalogue::index(const QString& nom) {
    for (const auto& t : tables())
        for (const auto& i : t.index)
            if (i.nom == nom)
                return &i;
    return nullptr;
}

const TableSchema& SchemaCatalogue::exigerTable(const QString& nom) {
    if (const auto* t = table(nom))
        return *t;
    throw StateError(QStringLiteral("Table inconnue du schéma : %1").arg(nom));
}

const IndexSchema& SchemaCatalogue::exigerIndex(const QString& nom) {
    if (const auto* i = index(nom))
        return *i;
    throw StateError(QStringLiteral("Index inconnu du schéma : %1").arg(nom));
}

const ColonneSchema& SchemaCatalogue::exigerColonne(const QString& table, const QString& colonne) {
    if (const auto* c = exigerTable(table).colonne(colonne))
        return *c;
    throw StateError(QStringLiteral("Colonne inconnue du schéma : %1.%2").arg(table, colonne));
}

} // namespace zelvan
