/*
 * Records supplier purchases and reads them back. A direct purchase is checked, then written in
 * one transaction with its stock, lots, cash or debt, sync aggregate and audit entry, under a
 * reference fixed beforehand so that a doubtful commit can be looked up. Purchase documents are
 * split instead: a receipt prepares its products once and applies its lines to the stock, while a
 * bill records the money side only, both in the caller's transaction. Direct purchases and
 * receipts share the same stock and lot helpers. The reads are limited to the current entreprise
 * and etablissement.
 */
#include "purchasing/achat_service.h"
#include "supplier_accounts/dette_fournisseur_service.h"

#include "catalogue/produit_service.h"

#include "cash/caisse_service.h"
#include "cash/origines_mouvement_caisse.h"
#include "cash/types_mouvement_caisse.h"
#include "core/aggregate_writer.h"
#include "core/audit_writer.h"
#include "core/commit_incertain.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/montant_borne.h"
#include "core/outbox_writer.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "core/texte_saisi.h"
#include "core/utilisateur_connecte.h"
#include "payments/modes_paiement.h"
#include "purchasing/achat_exception.h"
#include "stock/entree_achat_lot.h"
#include "stock/lot_exception.h"
#include "stock/lot_service.h"
#include "sync/sync_purchase_aggregate.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <tuple>

namespace zelvan {

using P = PermissionsApplication;
using Json = nlohmann::ordered_json;

namespace {

// A missing text becomes a JSON null, while an empty one stays an empty string, so the aggregate
// keeps the two apart.
Json texteOuNull(const std::optional<QString>& texte) {
    return texte ? Json(texte->toStdString()) : Json(nullptr);
}

// Same rule for a value read from a row: SQL NULL gives JSON null, anything else is written as
// text.
Json texteOuNull(const QVariant& valeur) {
    return valeur.isNull() ? Json(nullptr) : Json(valeur.toString().toStdString());
}

// An invalid QVariant is bound as SQL NULL, which keeps an absent text distinct from an empty one
// in the table.
QVariant ouNull(const std::optional<QString>& texte) {
    return texte ? QVariant(*texte) : QVariant();
}

// The day must be present: it is dereferenced without a test, so callers check the optional first.
// A lot's date is a day, stored here as local midnight.
QDateTime debutDuJour(const std::optional<QDate>& jour) {
    return QDateTime(*jour, QTime(0, 0), Qt::LocalTime);
}

} // namespace

// What the purchase fixes before its transaction, then what the transaction learns.
struct AchatService::AchatEnCours {
    std::optional<qint64> fournisseurId;
    std::optional<QString> fournisseurNom; // the caller's, then the stored one with an id
    std::optional<QString> modePaiement;
    QString dateAchat;
    // The key of the whole operation: the duplicate check, the lookup after a doubtful commit and
    // the line sync ids are all built on it, so it must not change once the transaction has
    // started.
    QString reference;
    double montantTotal = 0;
    double nombreArticles = 0;
    Auteur auteur;
    // Zero until the header row is inserted, or until the lookup after a doubtful commit finds the
    // stored row.
    qint64 id = 0;
    std::optional<QString> supplierSyncId;
    Json lignes = Json::array();

    // Trimmed, none when blank.
    std::optional<QString> nomStocke() const {
        // A name made only of spaces counts as no name, so the header column gets NULL rather than
        // blanks.
        if (!fournisseurNom || fournisseurNom->trimmed().isEmpty())
            return std::nullopt;
        return fournisseurNom->trimmed();
    }
};

// The debt service is a pointer because it may be absent; a purchase on credit is then refused
// before anything is written. The other services are references and must outlive this object.
AchatService::AchatService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                           PermissionAuthorizer& autorisations, UtilisateurConnecte& utilisateur,
                           LotService& lotService, MouvementStockService& mouvementStockService,
                           CaisseService& caisseService, AggregateWriter& journalAgregats,
                           OutboxWriter& outbox, AuditWriter& journalAudit, Horloge& horloge,
                           DetteFournisseurService* dettes)
    : m_db(databaseHelper), m_contexte(contexte), m_autorisations(autorisations), m_utilisateur(utilisateur),
      m_lotService(lotService), m_stock(mouvementStockService), m_caisseService(caisseService),
      m_journalAgregats(journalAgregats), m_outbox(outbox), m_journalAudit(journalAudit), m_horloge(horloge),
      m_dettes(dettes) {}

// Weighted average cost of v units held at u and w units entering at b. With 10 units at 100 and 5
// entering at 130, the result is (1000 + 650) / 15 = 110.
double AchatService::prixMoyenPondere(double v, double u, double w, double b) {
    // With nothing in stock, or a stock below zero, the old price has no weight and the entering
    // price is taken as it is. The negated test also catches a NaN, and it keeps the divisor above
    // zero for a positive w.
    if (!(v > 0))
        return b;
    return (u * v + w * b) / (v + w);
}

// Without a connected user the author stays at its default values and the purchase is still
// recorded.
AchatService::Auteur AchatService::auteur() const {
    const auto courant = m_utilisateur.utilisateurConnecte();
    if (!courant)
        return {};
    return {courant->id, courant->nomComplet.trimmed()};
}

// ---- Direct purchase

void AchatService::verifierDonneesLot(const LignePanierAchat& ligne, const QString& nom, bool suiviLots) {
    // Products not followed by lot may carry any lot number or dates: these are neither checked
    // here nor written later.
    if (!suiviLots)
        return;
    if (ligne.numeroLot.trimmed().isEmpty())
        throw AchatException(messageNumeroLot(nom));
    // The order of the dates matters only when both are given. The same day for both is accepted.
    if (ligne.dateFabricationLot && ligne.datePeremptionLot &&
        *ligne.datePeremptionLot < *ligne.dateFabricationLot)
        throw AchatException(messageDatesLot(nom));
}

void AchatService::verifierPanier(const QList<LignePanierAchat>& lignes) {
    if (lignes.isEmpty())
        throw AchatException(messagePanierVide());
    for (const auto& ligne : lignes) {
        const double quantite = ligne.quantiteX2.enUnites();
        // Written as a negation so that a NaN fails too. The sale price is checked even when the
        // line does not change it.
        if (!std::isfinite(quantite) || !(quantite > 0) || !prixPanierAchatValide(ligne.prixAchatUnitaire) ||
            !prixPanierAchatValide(ligne.prixVente))
            throw AchatException(messageQuantiteOuPrix());
    }
    for (const auto& ligne : lignes)
        if (!ligne.produit.id)
            throw AchatException(messageProduitInvalide());
    // Uses the name and lot flag the page holds. The same check runs again in the transaction with
    // the stored ones, which may have changed since the cart was filled.
    for (const auto& ligne : lignes)
        verifierDonneesLot(ligne, ligne.produit.nom, ligne.produit.suiviLots);
}

// Runs every check that needs no stored data, fixes the values of the purchase, then hands the
// writing to enregistrerDansTransaction. The returned record is built from the values held in
// memory, not read back in full.
AchatGroupe AchatService::enregistrerAchatAvecDetails(std::optional<qint64> fournisseurId,
                                                      const std::optional<QString>& fournisseurNom,
                                                      const QList<LignePanierAchat>& lignes,
                                                      const std::optional<QString>& modePaiement,
                                                      const std::optional<QString>& reference) {
    // Both rights are required, since a direct purchase also sets cost prices.
    m_autorisations.exiger(P::achatsCreer);
    m_autorisations.exiger(P::financesPrixAchat);
    verifierPanier(lignes);
    // A purchase on credit is owed to its supplier: it opens a debt, which needs one. A mixed
    // payment has no paid part here; the bill's validation takes it.
    const QString mode = ModesPaiement::normaliser(modePaiement);
    // An empty mode is let through, so a purchase may be recorded without one. A mode that is
    // filled in must be known.
    if (!mode.isEmpty() && !ModesPaiement::connu(mode))
        throw AchatException(ModesPaiement::messageInconnu());
    if (mode == ModesPaiement::mixte || (mode == ModesPaiement::credit && !m_dettes))
        throw AchatException(messageCreditOuMixte());
    if (mode == ModesPaiement::credit && !fournisseurId)
        throw AchatException(messageFournisseurCredit());

    // Fixed once, before the transaction: a retried commit names the same purchase.
    AchatEnCours achat;
    // Kept apart from the name: with an id, the name is replaced in the transaction by the stored
    // supplier's; without one, the typed name is all the record has.
    achat.fournisseurId = fournisseurId;
    if (fournisseurNom)
        achat.fournisseurNom = TexteSaisi::exiger(*fournisseurNom, TexteSaisi::Genre::Nom,
                                                  QStringLiteral("Le nom du fournisseur"));
    // The caller's own text is stored. The normalised form above serves only to decide what is
    // allowed.
    achat.modePaiement = modePaiement;
    achat.dateAchat = m_horloge.texteLocal();
    // A reference that is missing or blank after trimming gets a new one. A caller that wants a
    // second attempt to be recognised must pass the same reference again.
    const QString fixee = reference ? reference->trimmed() : QString();
    achat.reference = fixee.isEmpty() ? nouvelleReference() : fixee;
    for (const auto& ligne : lignes) {
        // The totals come from the lines alone, so the caller cannot pass an amount that disagrees
        // with them. Half units count as fractions: lines of 1.5 and 2 units give 3.5 articles.
        achat.montantTotal += ligne.sousTotal();
        achat.nombreArticles += ligne.quantiteX2.enUnites();
    }
    achat.auteur = auteur();
    // Each line may be acceptable while their sum is not, hence this check after the loop and
    // before the transaction.
    if (!MontantBorne::valide(achat.montantTotal))
        throw AchatException(MontantBorne::messageInvalide());

    // The first function does the writing; the second tells whether the purchase is stored, by
    // searching for its reference. The attempt is described by whole articles, rounded up: 2.5
    // units are announced as 3.
    CommitIncertain::executer(
        m_db,
        TentativeEnVol{TentativeEnVol::achat, achat.reference, achat.montantTotal,
                       static_cast<qint64>(std::ceil(achat.nombreArticles))},
        [&](DatabaseExecutor& txn) { enregistrerDansTransaction(txn, achat, lignes); },
        [&](DatabaseExecutor& lecture) {
            // The ids are resolved again through the reading executor, because those found while
            // writing belong to the other function.
            const auto [e, et] = m_contexte.exigerIdsAvecExecutor(lecture);
            const auto ligne = lecture.firstRow(
                QStringLiteral("SELECT id, fournisseurNom FROM achats_groupes WHERE reference = ? AND "
                               "entrepriseId = ? AND etablissementId = ? LIMIT 1"),
                {achat.reference, e, et});
            // No row under this reference means that the purchase was not kept.
            if (!ligne)
                return false;
            // The id and the supplier's name are taken from the stored row, so the record returned
            // to the caller describes what the database really holds.
            achat.id = ligne->value(QStringLiteral("id")).toLongLong();
            const QVariant nom = ligne->value(QStringLiteral("fournisseurNom"));
            achat.fournisseurNom = nom.isNull() ? std::nullopt : std::optional<QString>(nom.toString());
            return true;
        });

    // The status is left at its default, valid, and there is no cancellation date: a purchase just
    // recorded cannot be cancelled yet.
    AchatGroupe resultat;
    resultat.id = achat.id;
    resultat.dateAchat = achat.dateAchat;
    resultat.montantTotal = achat.montantTotal;
    resultat.nombreArticles = achat.nombreArticles;
    resultat.fournisseurNom = achat.fournisseurNom;
    resultat.modePaiement = modePaiement;
    resultat.reference = achat.reference;
    return resultat;
}

// The prefix followed by the clock in microseconds: a reading of 1700000000000000 gives
// ACH-1700000000000000.
QString AchatService::nouvelleReference() const {
    return QStringLiteral("ACH-") + QString::number(m_horloge.maintenantMicros());
}

// Writes the whole purchase through one executor. The order counts: duplicate and supplier checks,
// then a check of all the lines, then the header whose id the other rows need, then each line with
// its stock and lot, and last the cash, aggregate, debt and audit entries, which use the finished
// totals and lines. A refusal is an exception, so the transaction must be undone as a whole.
void AchatService::enregistrerDansTransaction(DatabaseExecutor& txn, AchatEnCours& achat,
                                              const QList<LignePanierAchat>& lignes) {
    const auto [e, et] = m_contexte.exigerIdsAvecExecutor(txn);
    // The page keeps its reference across attempts of one cart: found stored, the earlier
    // attempt went through and this one writes nothing.
    if (const auto deja = txn.scalar(
            QStringLiteral("SELECT id FROM achats_groupes WHERE reference = ? LIMIT 1"), {achat.reference}))
        throw AchatDejaEnregistreException(achat.reference, deja->toLongLong());

    if (achat.fournisseurId) {
        // The supplier must belong to the current entreprise and etablissement; an id from
        // elsewhere is answered as not found.
        const auto fournisseur =
            txn.firstRow(QStringLiteral("SELECT id, syncId, nom FROM fournisseurs WHERE id = ? "
                                        "AND entrepriseId = ? AND etablissementId = ? LIMIT 1"),
                         {*achat.fournisseurId, e, et});
        if (!fournisseur)
            throw AchatException(messageFournisseurIntrouvable());
        const QVariant syncId = fournisseur->value(QStringLiteral("syncId"));
        // Without a stored syncId the aggregate carries a null supplierSyncId, and the name alone
        // describes the supplier.
        if (!syncId.isNull())
            achat.supplierSyncId = syncId.toString();
        // The directory's name, whatever the page held: the record names who it is linked to.
        achat.fournisseurNom = fournisseur->value(QStringLiteral("nom")).toString();
    }

    // Every line's product before anything is written, so the first refusal is the first line's.
    for (const auto& ligne : lignes) {
        // The id can be dereferenced because verifierPanier has refused lines without one.
        const auto ligneProduit = txn.firstRow(
            QStringLiteral("SELECT id, nom, suiviLots, venteDemiUnite FROM produits WHERE id = ? AND "
                           "entrepriseId = ? AND etablissementId = ?"),
            {*ligne.produit.id, e, et});
        if (!ligneProduit)
            throw AchatException(messageIntrouvable(ligne.produit.nom));
        const QString nom = ligneProduit->value(QStringLiteral("nom")).toString();
        // Quantities are held in half units: a valeurX2 of 3 is 1.5 units, which is refused unless
        // the product is sold by halves. The stored flag decides, not the page's copy.
        if (ligneProduit->value(QStringLiteral("venteDemiUnite")).toInt() != 1 &&
            !ligne.quantiteX2.estEntiere())
            throw AchatException(messageUnitesEntieres(nom));
        verifierDonneesLot(ligne, nom, ligneProduit->value(QStringLiteral("suiviLots")).toInt() == 1);
    }

    // Read after the supplier's lookup, so that the stored name is the one trimmed and written
    // below.
    const std::optional<QString> nomStocke = achat.nomStocke();
    const bool credit = ModesPaiement::estCredit(achat.modePaiement.value_or(QString()));
    // A direct purchase is either fully owed or fully paid. For a total of 250, credit gives 0
    // paid out and 250 remaining; any other mode, an empty one included, gives 250 and 0.
    const double decaisse = credit ? 0.0 : achat.montantTotal;
    const double reste = achat.montantTotal - decaisse;
    // The header goes first because the detail rows, the stock movements, the debt and the audit
    // entry all refer to its id.
    achat.id = txn.rawInsert(
        QStringLiteral("INSERT INTO achats_groupes (dateAchat, montantTotal, nombreArticles, fournisseurId, "
                       "fournisseurNom, modePaiement, montantDecaisse, resteAPayer, reference, entrepriseId, "
                       "etablissementId) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {achat.dateAchat, achat.montantTotal, achat.nombreArticles,
         achat.fournisseurId ? QVariant(*achat.fournisseurId) : QVariant(), ouNull(nomStocke),
         ouNull(achat.modePaiement), decaisse, reste, achat.reference, e, et});

    // Rebuilt from the text stored in the header, so the lots and the debt bear the date of the
    // purchase. The clock is used only if that text cannot be read.
    const QDateTime dateEntree = DateIso::lire(achat.dateAchat).value_or(m_horloge.maintenant());
    int numero = 0;
    for (const auto& ligne : lignes) {
        // Numbered from 1 in cart order. The number ends up in the line's sync id, so the order of
        // the cart is part of that id.
        ++numero;
        // Read afresh on every pass, since an earlier line may have changed the same product. From
        // 10 units at 100, a line of 5 at 130 gives 15 at 110; a second line of 5 at 150 must
        // start from there and gives (1650 + 750) / 20 = 120.
        const ProduitEntrant produit = lireProduitEntrant(txn, e, et, ligne);
        // Stock is added in whole half units, so no rounding builds up. The halves are divided by
        // two only for the average and for the columns kept in units.
        const qint64 a = produit.stock.x2();
        const qint64 q = ligne.quantiteX2.valeurX2;
        const double v = static_cast<double>(a) / 2.0;
        const double w = ligne.quantiteX2.enUnites();
        const double b = ligne.prixAchatUnitaire;
        // Computed before entrerStock changes the row: it needs the stock and the price from
        // before the entry.
        const double nouveauPrix = prixMoyenPondere(v, produit.prixAchat, w, b);
        const QVariant codeBarres = produit.codeBarres.isEmpty() ? QVariant() : QVariant(produit.codeBarres);

        // Keeps the state before and after the line, in units and in half units. A stock of 21
        // halves receiving 3 gives 10.5 then 12 units, with 21 and 24 in the X2 columns.
        txn.rawInsert(
            QStringLiteral("INSERT INTO details_achats (achatGroupeId, produitId, nomProduit, quantite, "
                           "quantiteX2, prixAchatUnitaire, sousTotal, ancienStock, nouveauStock, "
                           "ancienStockX2, nouveauStockX2, ancienPrixAchat, nouveauPrixAchatMoyen, "
                           "codeBarres) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {achat.id, produit.id, produit.nom, w, q, b, w * b, v, static_cast<double>(a + q) / 2.0, a, a + q,
             produit.prixAchat, nouveauPrix, codeBarres});
        // Each line is also kept in the `achats` table, tied to the header by its id and
        // reference. An absent supplier is written there as an empty text, not as NULL.
        txn.rawInsert(
            QStringLiteral("INSERT INTO achats (produitId, produitNom, fournisseur, adresse, telephone, "
                           "quantite, quantiteX2, prixAchat, date, achatGroupeId, reference, entrepriseId, "
                           "etablissementId) VALUES (?, ?, ?, '', '', ?, ?, ?, ?, ?, ?, ?, ?)"),
            {produit.id, produit.nom, nomStocke.value_or(QString()), w, q, b, achat.dateAchat, achat.id,
             achat.reference, e, et});

        // The product's name and the creation date are left out here; entrerStock fills them in.
        MouvementStock mouvement;
        mouvement.typeMouvement = QStringLiteral("achat");
        mouvement.dateMouvement = achat.dateAchat;
        mouvement.reference = achat.reference;
        mouvement.sourceType = QStringLiteral("achat");
        mouvement.sourceId = achat.id;
        mouvement.motif = QStringLiteral("Achat fournisseur");
        mouvement.observation = nomStocke.value_or(QString());
        mouvement.utilisateur = achat.auteur.nom;
        // The sale price is written only when the cart marks it as changed, so an untouched line
        // cannot overwrite a price set meanwhile.
        entrerStock(txn, e, et, produit, ligne, nouveauPrix, ligne.prixVenteModifie, mouvement);

        // Must come before the aggregate is built: the allocation below reads the lot row that
        // this entry creates or completes.
        if (produit.suiviLots)
            entrerLot(txn, e, et, ligne, dateEntree, achat.fournisseurId, ligne.dateFabricationLot);

        const QString productSyncId = m_outbox
                                          .syncIdAuPremierEnvoi(txn, RangeeSyncId::Produit, produit.id,
                                                                produit.syncId, e, et, FormeSyncId::Heritee)
                                          .trimmed();
        const QString lineSyncId = achat.reference + QLatin1Char('-') + QString::number(numero);

        Json l = Json::object();
        l["lineSyncId"] = lineSyncId.toStdString();
        l["productSyncId"] = productSyncId.toStdString();
        l["nomProduit"] = produit.nom.toStdString();
        l["quantite"] = w;
        l["prixAchatUnitaire"] = b;
        l["sousTotal"] = w * b;
        l["codeBarres"] = texteOuNull(codeBarres);
        l["suiviLots"] = produit.suiviLots;
        if (produit.suiviLots) {
            const QString numeroLot = ligne.numeroLot.trimmed();
            std::optional<SqlRow> lot;
            // The lots come in id order and the first match wins, so the choice is stable if
            // several numbers differ only by case. The comparison is made here because SQLite's
            // built-in case folding covers ASCII letters only.
            for (const auto& candidat :
                 txn.rawQuery(QStringLiteral("SELECT id, syncId, numeroLot, dateEntree, "
                                             "dateFabrication, datePeremption, prixAchat FROM lots "
                                             "WHERE produitId = ? AND entrepriseId = ? AND "
                                             "etablissementId = ? ORDER BY id"),
                              {produit.id, e, et}))
                // The lot service's own matching: case aside, accented letters included.
                if (candidat.value(QStringLiteral("numeroLot"))
                        .toString()
                        .trimmed()
                        .compare(numeroLot, Qt::CaseInsensitive) == 0) {
                    lot = candidat;
                    break;
                }
            // The lot was entered a few steps earlier, so finding none means the aggregate could
            // not name it. The purchase is then refused rather than sent without its lot.
            if (!lot)
                throw AchatException(messageLotIntrouvable());
            const QString lotSyncId =
                m_outbox
                    .syncIdAuPremierEnvoi(txn, RangeeSyncId::Lot,
                                          lot->value(QStringLiteral("id")).toLongLong(),
                                          lot->value(QStringLiteral("syncId")), e, et, FormeSyncId::Heritee)
                    .trimmed();
            // A purchase line fills a single lot, so there is one allocation and it carries the
            // whole quantity of the line.
            Json allocation = Json::object();
            allocation["allocationSyncId"] = (lineSyncId + QStringLiteral("-1")).toStdString();
            allocation["lotSyncId"] = lotSyncId.toStdString();
            allocation["numeroLot"] = numeroLot.toStdString();
            allocation["quantite"] = w;
            // The dates and the price come from the stored lot, not from the cart: a lot that
            // already existed may hold other values than those typed now.
            allocation["dateEntree"] = texteOuNull(lot->value(QStringLiteral("dateEntree")));
            allocation["dateFabrication"] = texteOuNull(lot->value(QStringLiteral("dateFabrication")));
            allocation["datePeremption"] = texteOuNull(lot->value(QStringLiteral("datePeremption")));
            const QVariant prixLot = lot->value(QStringLiteral("prixAchat"));
            allocation["prixAchat"] = prixLot.isNull() ? Json(nullptr) : Json(prixLot.toDouble());
            l["lotAllocations"] = Json::array({allocation});
        }
        achat.lignes.push_back(std::move(l));
    }

    // Only a cash purchase takes money out of the till, and a purchase worth zero leaves no
    // movement there. The amount is the full total, since cash is never part paid on this path.
    if (ModesPaiement::estEspeces(achat.modePaiement.value_or(QString())) && achat.montantTotal > 0)
        m_caisseService.insererMouvementDansTransactionPourContexte(
            txn, e, et, QStringLiteral("Achat comptant"), OriginesMouvementCaisse::achat, achat.reference,
            TypesMouvementCaisse::sortie, achat.montantTotal, achat.auteur.id, achat.auteur.nom);

    // The reference serves both as the aggregate's identity and as its visible reference. The
    // amounts are the same variables as those bound to the header row, so the two cannot differ.
    Json agregat = Json::object();
    agregat["schema"] = SyncPurchaseAggregate::schema.toStdString();
    agregat["version"] = 1;
    agregat["aggregateSyncId"] = achat.reference.toStdString();
    agregat["action"] = "purchase";
    agregat["dateAchat"] = achat.dateAchat.toStdString();
    agregat["reference"] = achat.reference.toStdString();
    agregat["supplierSyncId"] = texteOuNull(achat.supplierSyncId);
    agregat["fournisseurNom"] = texteOuNull(achat.fournisseurNom);
    agregat["modePaiement"] = texteOuNull(achat.modePaiement);
    agregat["montantTotal"] = achat.montantTotal;
    agregat["montantDecaisse"] = decaisse;
    agregat["resteAPayer"] = reste;
    agregat["nombreArticles"] = achat.nombreArticles;
    agregat["lines"] = achat.lignes;
    // Checked before it is journalled, and after the lines are complete, because they are copied
    // into the aggregate just above.
    SyncPurchaseAggregate::validate(agregat);
    m_journalAgregats.enregistrer(txn, SyncPurchaseAggregate::entityType, agregat, e, et, true);

    if (credit) {
        // What the shop owes for it, from the stored supplier and amounts.
        CreationDetteFournisseur dette;
        // The supplier id and the debt service are used without a test here. This rests on
        // enregistrerAchatAvecDetails, which refuses credit when either is missing; another caller
        // would have to do the same.
        dette.achatGroupeId = achat.id;
        dette.achatReference = achat.reference;
        dette.dateCreation = dateEntree;
        dette.entrepriseId = e;
        dette.etablissementId = et;
        dette.fournisseurId = *achat.fournisseurId;
        dette.fournisseurNom = nomStocke.value_or(QString());
        dette.montantInitial = achat.montantTotal;
        // Nothing has been paid yet, so the initial amount equals the remaining amount written in
        // the header.
        dette.montantPaye = 0;
        dette.utilisateurId = achat.auteur.id;
        dette.utilisateurNom = achat.auteur.nom;
        m_dettes->creerDansTransaction(txn, dette);
    }

    // Written through the same executor as the purchase, so the trace is kept or undone with it.
    m_journalAudit.enregistrerDansTransaction(
        txn, QStringLiteral("validation"), QStringLiteral("Validation de l’achat ") + achat.reference,
        QStringLiteral("achats"),
        DetailsEntreeAudit{QStringLiteral("achat"), achat.id, std::nullopt,
                           QVariantMap{{QStringLiteral("reference"), achat.reference},
                                       {QStringLiteral("nombreArticles"), achat.nombreArticles}}});
}

// Reads one product as it stands in the transaction and checks the line against it. It serves each
// line of a direct purchase, and the receipt lines whose product was not prepared.
AchatService::ProduitEntrant AchatService::lireProduitEntrant(DatabaseExecutor& txn, qint64 e, qint64 et,
                                                              const LignePanierAchat& ligne) {
    if (!ligne.produit.id)
        throw AchatException(messageProduitInvalide());
    const auto row =
        txn.firstRow(QStringLiteral("SELECT id, nom, codeBarres, stock, stockX2, prixAchat, suiviLots, "
                                    "venteDemiUnite, syncId FROM produits WHERE id = ? AND "
                                    "entrepriseId = ? AND etablissementId = ?"),
                     {*ligne.produit.id, e, et});
    // The message uses the name held by the page, as there is no stored one to show.
    if (!row)
        throw AchatException(messageIntrouvable(ligne.produit.nom));
    ProduitEntrant p;
    p.id = *ligne.produit.id;
    p.nom = row->value(QStringLiteral("nom")).toString();
    p.codeBarres = row->value(QStringLiteral("codeBarres")).toString();
    p.suiviLots = row->value(QStringLiteral("suiviLots")).toInt() == 1;
    p.demiUnite = row->value(QStringLiteral("venteDemiUnite")).toInt() == 1;
    p.syncId = row->value(QStringLiteral("syncId"));
    // Both stock columns are kept as read, because entrerStock passes them on as the state the
    // change starts from.
    p.stock = {row->value(QStringLiteral("stock")), row->value(QStringLiteral("stockX2"))};
    p.prixAchat = row->value(QStringLiteral("prixAchat")).toDouble();
    verifierProduitEntrant(p, ligne);
    return p;
}

// Kept apart from the reading so that a product loaded in advance meets the same checks for each
// of its lines. The result depends on the current stock, hence the new check when a product
// returns on a later line.
void AchatService::verifierProduitEntrant(const ProduitEntrant& p, const LignePanierAchat& ligne) {
    if (!p.demiUnite && !ligne.quantiteX2.estEntiere())
        throw AchatException(messageUnitesEntieres(p.nom));
    verifierDonneesLot(ligne, p.nom, p.suiviLots);
    // A legacy stock below zero would stay below zero, which the product table refuses and
    // no average can price: the shop corrects it first.
    if (p.stock.x2() + ligne.quantiteX2.valeurX2 < 0)
        throw AchatException(messageStockNegatif(p.nom));
}

// Adds one line to the stock, with its movement and new average cost, for direct purchases and
// receipts alike. The movement is taken by value because its product, state and creation date are
// completed here.
void AchatService::entrerStock(DatabaseExecutor& txn, qint64 e, qint64 et, const ProduitEntrant& produit,
                               const LignePanierAchat& ligne, double nouveauPrix, bool ecrirePrixVente,
                               MouvementStock mouvement) {
    ChangementStockProduit changement;
    changement.produitId = produit.id;
    // The stock as it was read, on which the average was computed. A caller that keeps products in
    // memory must refresh it after each entry.
    changement.lu = produit.stock;
    changement.variationX2 = ligne.quantiteX2.valeurX2;
    changement.garde = GardeStock::Aucune;
    mouvement.produitNom = produit.nom;
    mouvement.annule = false;
    // Receipts pass one creation date for the whole document; a direct purchase leaves it empty
    // and gets the time of the entry.
    if (mouvement.dateCreation.isEmpty())
        mouvement.dateCreation = m_horloge.texteLocal();
    changement.mouvement = std::move(mouvement);
    // The average cost goes with the stock, in the same write of the row; a new sale price
    // is written on its own.
    changement.prixAchat = nouveauPrix;
    // A false answer means the entry was not applied. It has to become an exception, or the detail
    // rows would describe a stock that never changed.
    if (!m_stock.appliquerDansTransaction(txn, e, et, changement))
        throw AchatException(messageMiseAJour(produit.nom));
    // The order of the two conditions matters: the sale price is written only if asked for, and
    // then a failure refuses the entry.
    if (ecrirePrixVente &&
        !ProduitService::fixerPrixVenteDansTransaction(txn, produit.id, e, et, ligne.prixVente))
        throw AchatException(messageMiseAJour(produit.nom));
}

// Enters the line's quantity in its lot. Its callers have already checked the product id and the
// lot number, and call it only for products followed by lot.
void AchatService::entrerLot(DatabaseExecutor& txn, qint64 e, qint64 et, const LignePanierAchat& ligne,
                             const QDateTime& dateEntree, std::optional<qint64> fournisseurId,
                             std::optional<QDate> dateFabrication, const EntreesStockDocument* document) {
    EntreeAchatLot entree;
    entree.produitId = *ligne.produit.id;
    entree.numeroLot = ligne.numeroLot;
    entree.quantite = ligne.quantiteX2.enUnites();
    // The lot keeps the price paid on this line, not the average cost that goes to the product.
    entree.prixAchat = ligne.prixAchatUnitaire;
    entree.fournisseurId = fournisseurId;
    // Taken from the parameter and not from the line: a direct purchase passes the line's date, a
    // receipt passes none.
    if (dateFabrication)
        entree.dateFabrication = debutDuJour(dateFabrication);
    if (ligne.datePeremptionLot)
        entree.datePeremption = debutDuJour(ligne.datePeremptionLot);
    entree.dateEntree = dateEntree;
    try {
        // With a document, all its lots share the instant and the timestamp text prepared once.
        // Without one, the lot service is called without them.
        if (document)
            m_lotService.enregistrerEntreeAchatDansTransaction(txn, entree, e, et, document->m_instantLots,
                                                               document->m_horodatageLots);
        else
            m_lotService.enregistrerEntreeAchatDansTransaction(txn, entree, e, et);
    } catch (const LotException& erreur) {
        // The lot service's refusals are turned into the purchase service's own type with the
        // message intact, so callers have one kind of exception to handle.
        throw AchatException(erreur.message());
    }
}

// ---- Purchase documents

void AchatService::verifierLigneReception(const LignePanierAchat& ligne) {
    // Checks what a receipt uses. The sale price is left aside because a receipt does not write
    // it.
    const double quantite = ligne.quantiteX2.enUnites();
    if (!std::isfinite(quantite) || !(quantite > 0))
        throw AchatException(QStringLiteral("La quantité doit être strictement positive."));
    if (!prixPanierAchatValide(ligne.prixAchatUnitaire))
        throw AchatException(QStringLiteral("Le prix d’achat est invalide."));
}

// Entry of a single line: it prepares a document of one product and passes it to the overload
// below, so both forms follow the same path.
ResultatEntreeStockAchat AchatService::appliquerEntreeStockDansTransaction(
    DatabaseExecutor& txn, const QDateTime& dateEntree, std::optional<qint64> fournisseurId,
    const QString& fournisseurNom, const LignePanierAchat& ligne, const QString& reference,
    qint64 receptionId) {
    m_autorisations.exiger(P::receptionsFournisseursValider);
    verifierLigneReception(ligne);
    // A line without a product gives an empty list here; the overload below then refuses it with
    // the invalid product message.
    EntreesStockDocument entrees = preparerEntreesStockDansTransaction(
        txn, ligne.produit.id ? QList<qint64>{*ligne.produit.id} : QList<qint64>{});
    return appliquerEntreeStockDansTransaction(txn, entrees, dateEntree, fournisseurId, fournisseurNom, ligne,
                                               reference, receptionId);
}

// To be called once per document, in the transaction that will apply its lines. It asks for the
// right, resolves the ids, fixes the author and the instants, and loads the products in one read.
// The object it returns then follows the stock from line to line, so it must not be reused in
// another transaction.
AchatService::EntreesStockDocument
AchatService::preparerEntreesStockDansTransaction(DatabaseExecutor& txn, const QList<qint64>& produitIds) {
    m_autorisations.exiger(P::receptionsFournisseursValider);
    EntreesStockDocument entrees;
    std::tie(entrees.m_entrepriseId, entrees.m_etablissementId) = m_contexte.exigerIdsAvecExecutor(txn);
    entrees.m_utilisateur = auteur().nom;
    entrees.m_dateCreation = m_horloge.texteLocal();
    entrees.m_instantLots = m_horloge.maintenant();
    entrees.m_horodatageLots = DateIso::local(entrees.m_instantLots);
    // The ids and instants are already set, so an empty document can still be used; its products
    // are then read one by one.
    if (produitIds.isEmpty())
        return entrees;
    // One statement whatever the number of lines: the ids go in as one JSON array.
    QStringList ids;
    // The ids are integers, so joining them with commas makes a valid JSON array, bound as one
    // parameter. A product asked for twice, as in [4,9,4], is read once thanks to the DISTINCT.
    ids.reserve(produitIds.size());
    for (const qint64 id : produitIds)
        ids << QString::number(id);
    // The record's columns, as `Produit::depuisLigne` reads them by position, then the one the
    // record does not carry: the document's lines are made from the same row, and the entry
    // reads its own values from the record's columns.
    static const QStringList colonnes = Produit::colonnesLigne().split(QStringLiteral(", "));
    // As syncId is appended after the record's columns, its position equals their number. The
    // split relies on the list being separated by a comma and one space.
    static const int n = static_cast<int>(colonnes.size());
    static const auto rang = [](const char* nom) {
        return static_cast<int>(colonnes.indexOf(QLatin1String(nom)));
    };
    // The positions are looked up once per process. A column missing from the record's list would
    // give -1, which the assertion below stops in debug builds.
    static const int iId = rang("id"), iNom = rang("nom"), iCode = rang("codeBarres"), iStock = rang("stock"),
                     iStockX2 = rang("stockX2"), iPrix = rang("prixAchat"), iLots = rang("suiviLots"),
                     iDemi = rang("venteDemiUnite");
    Q_ASSERT(std::min({iId, iNom, iCode, iStock, iStockX2, iPrix, iLots, iDemi}) >= 0);
    // SQLite does not reorder a CROSS JOIN, so the requested ids drive the read and products are
    // looked up by id. A product that is missing or belongs to another shop gives no row and no
    // error here.
    static const QString sql =
        QStringLiteral(
            "SELECT %1, produits.syncId FROM (SELECT DISTINCT value AS cle FROM json_each(?)) AS "
            "demandes CROSS JOIN produits ON produits.id = demandes.cle WHERE produits.entrepriseId "
            "= ? AND produits.etablissementId = ?")
            .arg(Produit::colonnesLigne());
    entrees.m_produits.reserve(produitIds.size());
    entrees.m_fiches.reserve(produitIds.size());
    txn.rawQueryEach(sql,
                     {QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']'),
                      entrees.m_entrepriseId, entrees.m_etablissementId},
                     [&](const SqlRowView& row) {
                         ProduitEntrant p;
                         p.id = row.integer(iId);
                         p.nom = row.value(iNom).toString();
                         p.codeBarres = row.value(iCode).toString();
                         p.stock = {row.value(iStock), row.value(iStockX2)};
                         p.prixAchat = row.value(iPrix).toDouble();
                         p.suiviLots = row.value(iLots).toInt() == 1;
                         p.demiUnite = row.value(iDemi).toInt() == 1;
                         p.syncId = row.value(n);
                         // The full record and the values for the entry come from the same row, so
                         // what the document shows and what the stock computes start from the same
                         // state.
                         entrees.m_fiches.insert(p.id, Produit::depuisLigne(row));
                         entrees.m_produits.insert(p.id, std::move(p));
                     });
    return entrees;
}

// Applies one prepared line. The right was asked when `entrees` was prepared, and its ids are used
// as they are, so the executor must be the one of that preparation.
ResultatEntreeStockAchat AchatService::appliquerEntreeStockDansTransaction(
    DatabaseExecutor& txn, EntreesStockDocument& entrees, const QDateTime& dateEntree,
    std::optional<qint64> fournisseurId, const QString& fournisseurNom, const LignePanierAchat& ligne,
    const QString& reference, qint64 receptionId) {
    verifierLigneReception(ligne);
    if (!ligne.produit.id)
        throw AchatException(messageProduitInvalide());
    const qint64 e = entrees.m_entrepriseId;
    const qint64 et = entrees.m_etablissementId;
    auto trouve = entrees.m_produits.find(*ligne.produit.id);
    // The product read here joins the prepared ones, so a further line for it finds the updated
    // state. In the other case the checks, which lireProduitEntrant includes, have to be called
    // explicitly.
    if (trouve == entrees.m_produits.end())
        // Not among the products prepared: read on its own, as a single entry would.
        trouve = entrees.m_produits.insert(*ligne.produit.id, lireProduitEntrant(txn, e, et, ligne));
    else
        verifierProduitEntrant(*trouve, ligne);
    // A reference, not a copy: the update at the end must reach the document. No other product is
    // inserted before then, which keeps it valid.
    ProduitEntrant& produit = *trouve;
    const double quantite = ligne.quantiteX2.enUnites();
    const double v = static_cast<double>(produit.stock.x2()) / 2.0;
    const double nouveauPrix = prixMoyenPondere(v, produit.prixAchat, quantite, ligne.prixAchatUnitaire);

    const QDateTime& date = dateEntree;
    // Lines of one document usually share their date, so its text is made again only when the date
    // changes or on the first line.
    if (entrees.m_texteDateEntree.isEmpty() || entrees.m_dateEntree != date) {
        entrees.m_dateEntree = date;
        entrees.m_texteDateEntree = DateIso::local(date);
    }
    MouvementStock mouvement;
    mouvement.typeMouvement = QStringLiteral("achat");
    mouvement.dateMouvement = entrees.m_texteDateEntree;
    mouvement.dateCreation = entrees.m_dateCreation;
    mouvement.reference = reference;
    mouvement.sourceType = QStringLiteral("reception_fournisseur");
    mouvement.sourceId = receptionId;
    mouvement.motif = QStringLiteral("Entrée fournisseur");
    mouvement.observation = fournisseurNom.trimmed();
    mouvement.utilisateur = entrees.m_utilisateur;
    // The false keeps the sale price as it is, whatever the line carries.
    entrerStock(txn, e, et, produit, ligne, nouveauPrix, false, mouvement);
    if (produit.suiviLots)
        entrerLot(txn, e, et, ligne, date, fournisseurId, std::nullopt, &entrees);
    // What the row now holds, for a later line of the same product.
    produit.stock = produit.stock.apres(ligne.quantiteX2.valeurX2);
    // The next average starts from this price. Take 4 units at 50 receiving 4 at 70: the product
    // holds 8 at 60, and a later line of 8 at 90 gives 75. With the old price and stock it would
    // give about 76.7 and count the first entry out.
    produit.prixAchat = nouveauPrix;
    return {};
}

// Records what a bill costs, with its lines, without moving any stock or changing a product's
// price. It opens no debt and takes no cash itself; the paid and remaining amounts are only
// written in the header.
ResultatAchatFinancier AchatService::enregistrerAchatFinancierDansTransaction(
    DatabaseExecutor& txn, const QDateTime& dateAchat, qint64 fournisseurId, const QString& fournisseurNom,
    const QList<LigneAchatFinanciere>& lignes, double montantPaye, double montantTotal,
    const QString& modePaiement, const QString& reference) {
    m_autorisations.exiger(P::bonsAchatFournisseursValider);
    // The empty list is tested on its own because all_of is true for it. A price of zero is
    // accepted, a quantity of zero is not.
    const bool lignesValides =
        !lignes.isEmpty() && std::all_of(lignes.cbegin(), lignes.cend(), [](const auto& l) {
            return std::isfinite(l.quantite) && l.quantite > 0 && std::isfinite(l.prixAchatUnitaire) &&
                   l.prixAchatUnitaire >= 0;
        });
    if (!lignesValides)
        throw AchatException(QStringLiteral("Lignes financières invalides."));
    // The total is the caller's and is not compared with the lines. The paid part may be anything
    // from zero to the total, which keeps the remaining amount from being negative.
    if (!std::isfinite(montantTotal) || montantTotal < 0 || !std::isfinite(montantPaye) || montantPaye < 0 ||
        montantPaye > montantTotal)
        throw AchatException(QStringLiteral("Montants financiers invalides."));
    const auto [e, et] = m_contexte.exigerIdsAvecExecutor(txn);
    if (!txn.firstRow(QStringLiteral("SELECT id FROM fournisseurs WHERE id = ? AND entrepriseId = ? AND "
                                     "etablissementId = ?"),
                      {fournisseurId, e, et}))
        throw AchatException(QStringLiteral("Fournisseur introuvable."));
    double articles = 0;
    for (const auto& l : lignes)
        articles += l.quantite;
    // For a total of 1000 with 400 paid, 600 remains. The header is written before the products
    // are checked, so a refusal further down relies on the caller undoing its transaction.
    const qint64 id = txn.rawInsert(
        QStringLiteral(
            "INSERT INTO achats_groupes (dateAchat, montantTotal, nombreArticles, fournisseurId, "
            "fournisseurNom, modePaiement, reference, note, montantDecaisse, resteAPayer, entrepriseId, "
            "etablissementId) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {DateIso::local(dateAchat), montantTotal, articles, fournisseurId, fournisseurNom.trimmed(),
         modePaiement.trimmed(), reference, QStringLiteral("Bon d’achat fournisseur financier"), montantPaye,
         montantTotal - montantPaye, e, et});
    // The stock and price every line copies, for all the bill's products in one read.
    QStringList ids;
    ids.reserve(lignes.size());
    for (const auto& l : lignes)
        ids << QString::number(l.produitId);
    // Stock and price stay as QVariant so that they are copied to the detail rows as stored, NULL
    // included.
    QHash<qint64, std::pair<QVariant, QVariant>> produits;
    produits.reserve(lignes.size());
    txn.rawQueryEach(
        QStringLiteral("SELECT id, stock, prixAchat FROM (SELECT DISTINCT value AS cle FROM "
                       "json_each(?)) AS demandes CROSS JOIN produits ON produits.id = demandes.cle "
                       "WHERE produits.entrepriseId = ? AND produits.etablissementId = ?"),
        {QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']'), e, et}, [&](const SqlRowView& r) {
            produits.insert(r.integer(0), {r.value(1), r.value(2)});
        });
    for (const auto& l : lignes) {
        const auto produit = produits.constFind(l.produitId);
        // Products outside the current shop are absent from the map as well, and are refused under
        // the name kept on the bill.
        if (produit == produits.cend())
            throw AchatException(messageIntrouvable(l.produitNomHistorique));
        const QVariant& stock = produit->first;
        const QVariant& prix = produit->second;
        // The same stock is written as old and new, and likewise the price, because this record
        // moves neither. The line total is the bill's own, not recomputed from quantity and price.
        txn.rawInsert(
            QStringLiteral("INSERT INTO details_achats (achatGroupeId, produitId, nomProduit, quantite, "
                           "prixAchatUnitaire, sousTotal, ancienStock, nouveauStock, ancienPrixAchat, "
                           "nouveauPrixAchatMoyen, codeBarres) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL)"),
            {id, l.produitId, l.produitNomHistorique, l.quantite, l.prixAchatUnitaire, l.totalLigne, stock,
             stock, prix, prix});
    }
    return {id};
}

// ---- Reads

qint64 AchatService::compterAchats() {
    const auto connexion = m_db.database();
    // Only the pair is needed: the short resolution, one read when the keys hold it.
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*connexion);
    return connexion
        ->scalar(QStringLiteral(
                     "SELECT COUNT(*) FROM achats_groupes WHERE entrepriseId = ? AND etablissementId = ?"),
                 {entrepriseId, etablissementId})
        .value_or(0)
        .toLongLong();
}

namespace {

// lireEntete reads these columns by position, so a change of order here must be made there too.
// The text ends inside the WHERE clause, which lets each query add its conditions, order and
// limit.
const QString colonnesEntete = QStringLiteral(
    "SELECT id, dateAchat, montantTotal, nombreArticles, fournisseurNom, reference, modePaiement, statut, "
    "dateAnnulation FROM achats_groupes WHERE entrepriseId = ? AND etablissementId = ?");

// Read by position, without a map per row; the values as AchatGroupe::fromMap reads them.
AchatGroupe lireEntete(const SqlRowView& ligne) {
    // NULL or a text that is not a number gives 0.
    const auto decimal = [&](int c) {
        bool ok = false;
        const double d = ligne.value(c).toDouble(&ok);
        return ligne.isNull(c) || !ok ? 0.0 : d;
    };
    const auto texteOptionnel = [&](int c) {
        return ligne.isNull(c) ? std::nullopt : std::optional<QString>(ligne.text(c));
    };
    AchatGroupe a;
    a.id = ligne.isNull(0) ? std::nullopt : std::optional<qint64>(ligne.integer(0));
    a.dateAchat = ligne.isNull(1) ? QString() : ligne.text(1);
    a.montantTotal = decimal(2);
    a.nombreArticles = decimal(3);
    a.fournisseurNom = texteOptionnel(4);
    a.reference = ligne.isNull(5) ? QString() : ligne.text(5);
    a.modePaiement = texteOptionnel(6);
    // A row without a status counts as valid.
    a.statut = ligne.isNull(7) ? AchatGroupe::statutValide() : ligne.text(7);
    a.dateAnnulation = texteOptionnel(8);
    return a;
}

} // namespace

// Newest first, with the id to settle equal dates. Without a limit it returns everything,
// cancelled purchases included.
QList<AchatGroupe> AchatService::recupererAchatsGroupes(std::optional<int> limite) {
    static const QString tous = colonnesEntete + QStringLiteral(" ORDER BY dateAchat DESC, id DESC");
    static const QString plusRecents = tous + QStringLiteral(" LIMIT ?");
    const auto connexion = m_db.database();
    // The home page reads the newest purchases at every visit: the pair is resolved once
    // per state of the data, not once per read.
    return m_contexte.lireAvecIds(*connexion, [&](qint64 entrepriseId, qint64 etablissementId) {
        QVariantList arguments{entrepriseId, etablissementId};
        QList<AchatGroupe> achats;
        if (limite) {
            // SQLite takes a negative LIMIT as no limit at all, so a negative value is brought to
            // 0 and returns nothing.
            arguments << std::max(0, *limite);
            // Only a hint for the allocation: a limit of 5000 reserves 100 places and the list
            // grows if needed.
            achats.reserve(std::clamp(*limite, 0, 100));
        }
        connexion->rawQueryEach(limite ? plusRecents : tous, arguments,
                                [&](const SqlRowView& ligne) { achats << lireEntete(ligne); });
        return achats;
    });
}

// Pages by position rather than by offset: the cursor holds the date and id of the last purchase
// shown, so purchases added meanwhile at the top do not shift the following page.
PageAchats AchatService::recupererPageAchats(int taille, const std::optional<CurseurAchat>& apres) {
    m_autorisations.exiger(P::achatsVoir);
    static const QString premiere =
        colonnesEntete + QStringLiteral(" ORDER BY dateAchat DESC, id DESC LIMIT ?");
    // The id settles equal dates. If a page ends on id 12 and id 11 has the same date, the second
    // half of the condition brings 11 to the next page; the date alone would skip it.
    static const QString suivante =
        colonnesEntete + QStringLiteral(" AND (dateAchat < ? OR (dateAchat = ? AND id < ?)) "
                                        "ORDER BY dateAchat DESC, id DESC LIMIT ?");
    // A size of zero or less becomes 1, so a page with rows always has a last one to build the
    // cursor from.
    const int n = std::max(1, taille);
    const auto connexion = m_db.database();
    const auto [e, et] = m_contexte.exigerIdsAvecExecutor(*connexion);
    PageAchats page;
    page.montantsVisibles = m_autorisations.peut(P::financesPrixAchat);
    QVariantList arguments{e, et};
    // The date is bound twice, in the order of the question marks in the condition.
    if (apres)
        arguments << apres->dateAchat << apres->dateAchat << apres->id;
    // One more than asked tells whether a next page exists.
    arguments << n + 1;
    page.achats.reserve(n + 1);
    connexion->rawQueryEach(apres ? suivante : premiere, arguments,
                            [&](const SqlRowView& ligne) { page.achats << lireEntete(ligne); });
    // For a page of 20, a 21st row is dropped and the cursor taken from the 20th, so the dropped
    // one opens the next page. With exactly 20 rows there is no cursor and the list ends.
    if (page.achats.size() > n) {
        page.achats.resize(n);
        page.suivant = CurseurAchat{page.achats.last().dateAchat, page.achats.last().id.value_or(0)};
    }
    // Without the right to see prices the totals are set to zero. The page's flag lets the caller
    // tell a hidden amount from a real zero.
    if (!page.montantsVisibles)
        for (auto& achat : page.achats)
            achat.montantTotal = 0;
    return page;
}

// The join on the header limits the lines to the current shop, so an id from elsewhere gives an
// empty list. The left join keeps the lines of a product that no longer exists, with an empty
// image path.
QList<DetailAchat> AchatService::recupererDetailsAchat(qint64 achatGroupeId) {
    const auto connexion = m_db.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*connexion);
    QList<DetailAchat> details;
    for (const auto& ligne : connexion->rawQuery(
             QStringLiteral(
                 "SELECT d.id, d.achatGroupeId, d.produitId, d.nomProduit, d.quantite, "
                 "d.prixAchatUnitaire, d.sousTotal, d.ancienStock, d.nouveauStock, d.ancienPrixAchat, "
                 "d.nouveauPrixAchatMoyen, COALESCE(p.imagePath, p.image, '') AS imagePath "
                 "FROM details_achats d JOIN achats_groupes a ON a.id = d.achatGroupeId "
                 "LEFT JOIN produits p ON p.id = d.produitId "
                 "WHERE d.achatGroupeId = ? AND a.entrepriseId = ? AND a.etablissementId = ? "
                 "ORDER BY d.id ASC"),
             {achatGroupeId, entrepriseId, etablissementId}))
        details << DetailAchat::fromMap(ligne);
    return details;
}

// The form that asks for rights before reading: detail lines show purchase prices, so seeing
// purchases is not enough. recupererDetailsAchat does not ask, and its callers must know that.
QList<DetailAchat> AchatService::consulterDetailsAchat(qint64 achatGroupeId) {
    m_autorisations.exiger(P::achatsVoir);
    m_autorisations.exiger(P::financesPrixAchat);
    return recupererDetailsAchat(achatGroupeId);
}

} // namespace zelvan
