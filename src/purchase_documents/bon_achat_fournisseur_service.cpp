/*
 * Keeps supplier purchase bills from draft to validation, scoped to the current enterprise and
 * establishment. A draft is saved with totals recomputed from its lines and may be rewritten or
 * deleted; validation locks it and, in one transaction, writes the purchase record, the debt for
 * what is left, the cash movement, the receipts' billing state and the audit entry. Quantities
 * billed on a goods receipt are counted from validated bills, so drafts reserve nothing and each
 * check made on saving is made again on validation. Permissions are checked before the database is
 * touched.
 */
#include "purchase_documents/bon_achat_fournisseur_service.h"

#include "cash/caisse_service.h"
#include "core/argument_invalide_error.h"
#include "core/audit_writer.h"
#include "core/commit_incertain.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/montant_borne.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "core/texte_saisi.h"
#include "core/utilisateur_connecte.h"
#include "core/uuid_local.h"
#include "core/zelvan_exception.h"
#include "payments/modes_paiement.h"
#include "purchase_documents/recherche_documents_achat.h"
#include "purchase_documents/reference_document_achat.h"
#include "purchasing/achat_service.h"
#include "supplier_accounts/dette_fournisseur_service.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace zelvan {

namespace {
using P = PermissionsApplication;

// Margin for comparing sums of doubles, used for quantities and for money. For example 0.1 + 0.2 -
// 0.3 leaves about 5.6e-17, which must not pass for a remainder to bill or to owe.
constexpr double kTolerance = 0.000001;

// An empty optional gives an invalid QVariant, bound as NULL; verifierCommande relies on that for
// a bill that has no id yet.
QVariant ouNull(const std::optional<qint64>& valeur) {
    return valeur ? QVariant(*valeur) : QVariant();
}

// Two lines of one bill on the same receipt line would bill it twice over what is left.
void refuserLignesReceptionEnDoubleBonAchat(const QList<BonAchatFournisseurLigne>& lignes) {
    QSet<qint64> vues;
    for (int i = 0; i < lignes.size(); ++i) {
        const auto& id = lignes.at(i).bonReceptionFournisseurLigneId;
        if (!id)
            continue;
        if (vues.contains(*id))
            throw ArgumentInvalideError(BonAchatFournisseurService::messageLigneReceptionEnDouble(),
                                        QStringLiteral("lignes"), i);
        vues.insert(*id);
    }
}

// What validated bills have billed of one receipt line.
const QString sqlFacture = QStringLiteral(
    "COALESCE((SELECT SUM(l.quantite) FROM details_bons_achat_fournisseurs l JOIN bons_achat_fournisseurs b "
    "ON b.id = l.bonAchatFournisseurId WHERE l.bonReceptionFournisseurLigneId = d.id AND "
    "b.statutDocumentaire = 'VALIDE'), 0)");

// A receipt whose order a validated bill took as a whole.
const QString sqlCommandeFacturee = QStringLiteral(
    "(r.commandeFournisseurId IS NOT NULL AND EXISTS (SELECT 1 FROM bons_achat_fournisseurs bc WHERE "
    "bc.commandeFournisseurId = r.commandeFournisseurId AND bc.statutDocumentaire = 'VALIDE'))");
} // namespace

BonAchatFournisseurService::BonAchatFournisseurService(
    DatabaseHelper& databaseHelper, EnterpriseContextService& contexte, PermissionAuthorizer& autorisations,
    const UtilisateurConnecte& utilisateur, AuditWriter& journal, Horloge& horloge, AchatService& achats,
    DetteFournisseurService& dettes, CaisseService& caisse)
    : m_databaseHelper(databaseHelper), m_contexte(contexte), m_autorisations(autorisations),
      m_utilisateur(utilisateur), m_journal(journal), m_horloge(horloge), m_achats(achats), m_dettes(dettes),
      m_caisse(caisse) {}

// Called when a draft is saved and again on validation. It stops at the first bad line and passes
// its index in the error, so that a caller can point at it.
void BonAchatFournisseurService::validerLignes(const QList<BonAchatFournisseurLigne>& lignes) {
    if (lignes.isEmpty())
        throw ArgumentInvalideError(messageAucuneLigne(), QStringLiteral("lignes"), 0);
    for (int i = 0; i < lignes.size(); ++i) {
        const auto& l = lignes.at(i);
        // Infinity would pass the comparison alone, hence isfinite. The tolerance itself is
        // refused: a quantity must be strictly above 0.000001.
        if (!std::isfinite(l.quantite) || !(l.quantite > kTolerance))
            throw ArgumentInvalideError(messageQuantite(), QStringLiteral("lignes"), i);
        // A price of 0 is accepted. The discount may reach the gross amount and no more: for 3 at
        // 10, 30 passes and 30.01 is refused, so a line total cannot be negative.
        if (!std::isfinite(l.prixAchatUnitaire) || l.prixAchatUnitaire < 0 || !std::isfinite(l.remiseLigne) ||
            l.remiseLigne < 0 || l.remiseLigne > l.quantite * l.prixAchatUnitaire)
            throw ArgumentInvalideError(messagePrixOuRemise(), QStringLiteral("lignes"), i);
        // What the bill will owe stays a money amount, line by line.
        MontantBorne::exiger(l.quantite * l.prixAchatUnitaire);
    }
}

// Lines of 2 × 50 − 10 and 1 × 30 give a subtotal of 120; a global discount of 20 leaves 100, and
// one of 150 is cut to 120 and leaves 0. Nothing is rounded.
TotauxBonAchat BonAchatFournisseurService::totaux(const QList<BonAchatFournisseurLigne>& lignes,
                                                  double remiseGlobale) {
    TotauxBonAchat t;
    for (const auto& l : lignes)
        t.sousTotal += l.totalCalcule();
    // clamp needs its upper bound to be at least 0, which holds once validerLignes has accepted
    // the lines; both callers run it first. A discount that is not finite counts as 0.
    t.remiseGlobale = std::isfinite(remiseGlobale) ? std::clamp(remiseGlobale, 0.0, t.sousTotal) : 0.0;
    t.total = t.sousTotal - t.remiseGlobale;
    return t;
}

// Appends the first eight hexadecimal digits of the uuid in lower case, skipping its dashes:
// "X-12" with "9B1D-E4f0-77" gives "X-12-9b1de4f0". The suffix makes the purchase reference belong
// to one validation call and not just to the bill.
QString BonAchatFournisseurService::referenceAchat(const QString& referenceBon, const QString& uuid) {
    QString hex;
    for (const QChar c : uuid) {
        if (c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))
            hex.append(c.toLower());
        if (hex.size() == 8)
            break;
    }
    return referenceBon + QLatin1Char('-') + hex;
}

// Filters on the bill id alone, so the caller must first have found the bill within the current
// enterprise and establishment.
QList<BonAchatFournisseurLigne> BonAchatFournisseurService::lireLignes(DatabaseExecutor& executor,
                                                                       qint64 bonId) {
    // The columns the line record reads, each row turned into its record as it is stepped:
    // a bill of many lines never holds a map per line all at once.
    static const QStringList colonnes{QStringLiteral("bonAchatFournisseurId"),
                                      QStringLiteral("produitId"),
                                      QStringLiteral("produitNomHistorique"),
                                      QStringLiteral("uniteHistorique"),
                                      QStringLiteral("quantite"),
                                      QStringLiteral("prixAchatUnitaire"),
                                      QStringLiteral("remiseLigne"),
                                      QStringLiteral("totalLigne"),
                                      QStringLiteral("bonReceptionFournisseurId"),
                                      QStringLiteral("bonReceptionFournisseurLigneId"),
                                      QStringLiteral("observations"),
                                      QStringLiteral("ordre")};
    // The SELECT is built from the same list that names the values below, so position i and key i
    // cannot drift apart. A column added to the line record has to be added to that list.
    static const QString sql = QStringLiteral("SELECT %1 FROM details_bons_achat_fournisseurs WHERE "
                                              "bonAchatFournisseurId = ? ORDER BY ordre, id")
                                   .arg(colonnes.join(QStringLiteral(", ")));
    QList<BonAchatFournisseurLigne> lignes;
    executor.rawQueryEach(sql, {bonId}, [&](const SqlRowView& r) {
        QVariantMap ligne;
        for (int i = 0; i < colonnes.size(); ++i)
            ligne.insert(colonnes.at(i), r.value(i));
        lignes << BonAchatFournisseurLigne::fromMap(ligne);
    });
    return lignes;
}

// An empty filter means no restriction. Each condition is appended together with its arguments,
// which keeps the placeholders and the bound values in the same order.
QList<BonAchatFournisseur> BonAchatFournisseurService::lister(const QString& etatReglement,
                                                              const QString& recherche,
                                                              const QString& statutDocumentaire) {
    m_autorisations.exiger(P::bonsAchatFournisseursVoir);
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    QStringList conditions{QStringLiteral("entrepriseId = ?"), QStringLiteral("etablissementId = ?")};
    QVariantList arguments{entrepriseId, etablissementId};
    if (!statutDocumentaire.isEmpty()) {
        conditions << QStringLiteral("statutDocumentaire = ?");
        arguments << statutDocumentaire;
    }
    if (!etatReglement.isEmpty()) {
        conditions << QStringLiteral("etatReglement = ?");
        arguments << etatReglement;
    }
    if (!recherche.trimmed().isEmpty()) {
        conditions << QStringLiteral(
            "(reference LIKE ? ESCAPE '\\' OR fournisseurNomHistorique LIKE ? ESCAPE '\\' "
            "OR commandeFournisseurReference LIKE ? ESCAPE '\\')");
        // The same pattern is bound three times, once for each column searched.
        const QString motif = RechercheDocumentsAchat::motif(recherche);
        arguments << motif << motif << motif;
    }
    QList<BonAchatFournisseur> bons;
    for (const auto& ligne : db->rawQuery(QStringLiteral("SELECT * FROM bons_achat_fournisseurs WHERE ") +
                                              conditions.join(QStringLiteral(" AND ")) +
                                              QStringLiteral(" ORDER BY dateAchat DESC, id DESC"),
                                          arguments))
        bons << BonAchatFournisseur::fromMap(ligne);
    return bons;
}

std::optional<BonAchatFournisseurComplet> BonAchatFournisseurService::recuperer(qint64 id) {
    m_autorisations.exiger(P::bonsAchatFournisseursVoir);
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    const auto ligne = db->firstRow(QStringLiteral("SELECT * FROM bons_achat_fournisseurs WHERE id = ? AND "
                                                   "entrepriseId = ? AND etablissementId = ? LIMIT 1"),
                                    {id, entrepriseId, etablissementId});
    // A bill of another establishment looks the same as one that does not exist. This test also
    // covers lireLignes and the receipt query below, which take the id alone.
    if (!ligne)
        return std::nullopt;
    BonAchatFournisseurComplet complet{BonAchatFournisseur::fromMap(*ligne), lireLignes(*db, id), {}};
    // The inner join drops lines that come from no receipt, and DISTINCT lists a receipt once even
    // when several lines bill it.
    for (const auto& r : db->rawQuery(
             QStringLiteral("SELECT DISTINCT r.reference FROM details_bons_achat_fournisseurs l JOIN "
                            "bons_reception_fournisseurs r ON r.id = l.bonReceptionFournisseurId WHERE "
                            "l.bonAchatFournisseurId = ? AND r.reference <> '' ORDER BY r.reference"),
             {id}))
        complet.referencesReceptions << r.value(QStringLiteral("reference")).toString();
    return complet;
}

// Asks for the right to create bills rather than to view them. No list and an empty list both mean
// every validated receipt of the establishment.
QList<LigneReceptionFacturable> BonAchatFournisseurService::listerLignesReceptionFacturables(
    const std::optional<QList<qint64>>& receptionIds) {
    m_autorisations.exiger(P::bonsAchatFournisseursCreer);
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    // The two inserted fragments refer to the aliases `d` and `r`, so those names must stay. A
    // receipt is left out as a whole when a validated bill has already taken its order.
    QString sql =
        QStringLiteral("SELECT r.id, r.reference, r.fournisseurId, r.fournisseurNomHistorique, d.id, "
                       "d.produitId, d.produitNomHistorique, d.uniteHistorique, d.quantiteRecue, "
                       "d.prixAchatUnitaire, %1 FROM details_bons_reception_fournisseurs d JOIN "
                       "bons_reception_fournisseurs r ON r.id = d.bonReceptionFournisseurId WHERE "
                       "r.entrepriseId = ? AND r.etablissementId = ? AND r.statut = 'VALIDE' AND "
                       "d.produitId IS NOT NULL AND NOT %2")
            .arg(sqlFacture, sqlCommandeFacturee);
    QVariantList arguments{entrepriseId, etablissementId};
    if (receptionIds && !receptionIds->isEmpty()) {
        QStringList marques;
        // One placeholder for each id, bound after the two context ids because the IN clause is
        // appended after their conditions.
        for (const qint64 id : *receptionIds) {
            marques << QStringLiteral("?");
            arguments << id;
        }
        sql += QStringLiteral(" AND r.id IN (%1)").arg(marques.join(QLatin1Char(',')));
    }
    sql += QStringLiteral(" ORDER BY r.dateReception, r.id, d.ordre, d.id");
    QList<LigneReceptionFacturable> lignes;
    // Values are read by position because r.id and d.id would share one name. Changing the SELECT
    // list means changing the indexes here; the billed quantity, from the inserted fragment, is
    // number 10.
    db->rawQueryEach(sql, arguments, [&](const SqlRowView& r) {
        LigneReceptionFacturable l;
        l.receptionId = r.integer(0);
        l.receptionReference = r.isNull(1) ? QString() : r.text(1);
        if (!r.isNull(2))
            l.fournisseurId = r.integer(2);
        l.fournisseurNomHistorique = r.isNull(3) ? QString() : r.text(3);
        l.ligneId = r.integer(4);
        l.produitId = r.integer(5);
        l.produitNomHistorique = r.isNull(6) ? QString() : r.text(6);
        l.uniteHistorique = r.isNull(7) ? QString() : r.text(7);
        l.quantiteRecue = r.value(8).toDouble();
        l.prixAchatUnitaire = r.value(9).toDouble();
        l.quantiteFacturee = r.value(10).toDouble();
        // Received 10 and billed 4 is offered with 6 left; received 10 and billed 10 is dropped.
        // The tolerance keeps out a line whose remainder is rounding noise.
        if (l.quantiteRestante() > kTolerance)
            lignes << l;
    });
    return lignes;
}

// Checks that an order can be billed as a whole and returns its reference for the copy kept on the
// bill. `bonId` is the bill being saved or validated, empty for a new one. It runs on the caller's
// executor, so the answer belongs to the same transaction as the writes that follow.
BonAchatFournisseurService::Commande
BonAchatFournisseurService::verifierCommande(DatabaseExecutor& executor, qint64 commandeId,
                                             qint64 fournisseurId, qint64 entrepriseId,
                                             qint64 etablissementId, std::optional<qint64> bonId) {
    const auto commande = executor.firstRow(
        QStringLiteral("SELECT reference, fournisseurId FROM commandes_fournisseurs WHERE id = ? AND "
                       "entrepriseId = ? AND etablissementId = ? LIMIT 1"),
        {commandeId, entrepriseId, etablissementId});
    if (!commande)
        throw StateError(messageCommandeIntrouvable());
    const QVariant fournisseur = commande->value(QStringLiteral("fournisseurId"));
    // An order with no supplier is refused like one of another supplier; toLongLong would
    // otherwise turn the null into 0.
    if (fournisseur.isNull() || fournisseur.toLongLong() != fournisseurId)
        throw StateError(messageCommandeAutreFournisseur());
    // An order is taken either by a validated bill that names it or by one that bills a line of
    // its receipts, and either is enough to refuse. `id IS NOT ?` stays true when NULL is bound
    // for a new bill, whereas `<>` would give NULL and hide the existing bills. No row, hence no
    // value, means that the order is free.
    if (executor.scalar(
            QStringLiteral(
                "SELECT 1 WHERE EXISTS (SELECT 1 FROM bons_achat_fournisseurs WHERE commandeFournisseurId = "
                "? "
                "AND statutDocumentaire = 'VALIDE' AND id IS NOT ?) OR EXISTS (SELECT 1 FROM "
                "details_bons_achat_fournisseurs l JOIN bons_achat_fournisseurs b ON b.id = "
                "l.bonAchatFournisseurId JOIN bons_reception_fournisseurs r ON r.id = "
                "l.bonReceptionFournisseurId WHERE r.commandeFournisseurId = ? AND b.statutDocumentaire = "
                "'VALIDE')"),
            {commandeId, ouNull(bonId), commandeId}))
        throw StateError(messageCommandeFacturee());
    return {commandeId, commande->value(QStringLiteral("reference")).toString()};
}

// Creates a draft when `id` is empty and rewrites that draft otherwise, then returns its id. The
// caller decides the supplier, order, dates, origin, note, discount and lines; the state, totals,
// payment and validation fields are set here whatever `donne` holds.
qint64 BonAchatFournisseurService::enregistrerBrouillon(const BonAchatFournisseur& donne,
                                                        std::optional<qint64> id,
                                                        const QList<BonAchatFournisseurLigne>& lignes) {
    m_autorisations.exiger(id ? P::bonsAchatFournisseursModifier : P::bonsAchatFournisseursCreer);
    // The lines are checked before the database is opened, so a form error costs no transaction.
    validerLignes(lignes);
    refuserLignesReceptionEnDoubleBonAchat(lignes);
    const QString observations =
        TexteSaisi::exiger(donne.observations, TexteSaisi::Genre::Note, QStringLiteral("L’observation"));
    const auto courant = m_utilisateur.utilisateurConnecte();
    auto db = m_databaseHelper.database();
    // The checks, the bill and its lines share one transaction, so the supplier and the order are
    // tested against the same state that is written to.
    return db->transaction([&](DatabaseExecutor& txn) -> qint64 {
        const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
        const auto fournisseur =
            txn.firstRow(QStringLiteral("SELECT nom FROM fournisseurs WHERE id = ? AND entrepriseId = ? AND "
                                        "etablissementId = ? LIMIT 1"),
                         {donne.fournisseurId, entrepriseId, etablissementId});
        if (!fournisseur)
            throw StateError(messageFournisseurIntrouvable());
        std::optional<Commande> commande;
        // The draft's own id is passed along, empty for a new bill.
        if (donne.commandeFournisseurId)
            commande = verifierCommande(txn, *donne.commandeFournisseurId, donne.fournisseurId, entrepriseId,
                                        etablissementId, id);
        const qint64 micros = m_horloge.maintenantMicros();
        const QString maintenant = Horloge::texteLocal(micros);
        const TotauxBonAchat t = totaux(lignes, donne.remiseGlobale);

        // Starts from the caller's copy, then overwrites the fields a draft may not choose. On an
        // update this also clears payment and validation columns, which is sound because the
        // UPDATE below matches drafts alone.
        BonAchatFournisseur bon = donne;
        bon.observations = observations;
        bon.entrepriseId = entrepriseId;
        bon.etablissementId = etablissementId;
        bon.fournisseurNomHistorique = fournisseur->value(QStringLiteral("nom")).toString();
        bon.commandeFournisseurReference = commande ? commande->reference : QString();
        bon.statutDocumentaire = BonAchatFournisseur::brouillon();
        bon.etatReglement = BonAchatFournisseur::nonPaye();
        bon.sousTotal = t.sousTotal;
        bon.remiseGlobale = t.remiseGlobale;
        bon.total = t.total;
        bon.montantPaye = 0;
        // Nothing can be paid on a draft, so the amount left is the whole total.
        bon.montantRestant = t.total;
        bon.modePaiement.clear();
        bon.achatGroupeId.reset();
        bon.detteFournisseurId.reset();
        bon.utilisateurValidationId.reset();
        bon.utilisateurValidationNom.clear();
        bon.dateValidation.reset();
        // Must come before the reference is generated, since that uses the year of this date. An
        // absent purchase date becomes the present moment.
        if (!bon.dateAchat.isValid())
            bon.dateAchat = *DateIso::lire(maintenant);
        QVariantMap valeurs;
        qint64 bonId = 0;
        if (!id) {
            // The creator is whoever is signed in, never what the caller says.
            bon.utilisateurCreationId.reset();
            bon.utilisateurCreationNom.clear();
            if (courant) {
                // An id below 1 is not stored as a link, but the name is still kept.
                if (courant->id && *courant->id >= 1)
                    bon.utilisateurCreationId = courant->id;
                bon.utilisateurCreationNom = courant->nomComplet.trimmed();
            }
            bon.reference = ReferenceDocumentAchat::generer(
                txn, QStringLiteral("bons_achat_fournisseurs"), ReferenceDocumentAchat::prefixeBonAchat(),
                entrepriseId, etablissementId, bon.dateAchat.date().year());
            // Gives toMap a valid date to format; the insert two lines below replaces it with the
            // current time, so `createdAt` in the table is not the purchase date.
            bon.createdAt = bon.dateAchat;
            valeurs = bon.toMap();
            valeurs.insert(QStringLiteral("createdAt"), maintenant);
            valeurs.insert(QStringLiteral("updatedAt"), maintenant);
            bonId = txn.insert(QStringLiteral("bons_achat_fournisseurs"), valeurs);
        } else {
            // The reference, the creator and the creation moment stay those of the first save.
            valeurs = bon.toMap();
            // Removing the keys from the map leaves those columns out of the SET list, so their
            // stored values are untouched. The two context ids are in the WHERE clause instead.
            for (const char* cle : {"reference", "utilisateurCreationId", "utilisateurCreationNom",
                                    "createdAt", "entrepriseId", "etablissementId"})
                valeurs.remove(QString::fromLatin1(cle));
            valeurs.insert(QStringLiteral("updatedAt"), maintenant);
            QStringList affectations;
            QVariantList arguments;
            // Names and values come from the same pass over the map, so they match in order. The
            // names are the keys written by toMap, not text from the caller.
            for (auto it = valeurs.cbegin(); it != valeurs.cend(); ++it) {
                affectations << it.key() + QStringLiteral(" = ?");
                arguments << it.value();
            }
            arguments << *id << entrepriseId << etablissementId;
            // The row count is the check: 0 means that the bill is missing, belongs elsewhere or
            // is already validated. It has to stand before the delete below, which filters on the
            // id alone and would remove the lines of a validated bill.
            if (txn.rawUpdate(
                    QStringLiteral("UPDATE bons_achat_fournisseurs SET %1 WHERE id = ? AND entrepriseId "
                                   "= ? AND etablissementId = ? AND statutDocumentaire = 'BROUILLON'")
                        .arg(affectations.join(QStringLiteral(", "))),
                    arguments) != 1)
                throw StateError(messageNonModifiable());
            // The lines are replaced as a whole rather than compared, so their row ids change with
            // each save.
            txn.rawDelete(
                QStringLiteral("DELETE FROM details_bons_achat_fournisseurs WHERE bonAchatFournisseurId = ?"),
                {*id});
            bonId = *id;
        }
        // The parent id, the total and the order are set here and not taken from the caller: the
        // third line gets `ordre` 2, and its total is computed again from quantity, price and
        // discount.
        for (int i = 0; i < lignes.size(); ++i) {
            BonAchatFournisseurLigne ligne = lignes.at(i);
            ligne.bonAchatFournisseurId = bonId;
            ligne.totalLigne = ligne.totalCalcule();
            ligne.ordre = i;
            txn.insert(QStringLiteral("details_bons_achat_fournisseurs"), ligne.toMap());
        }
        return bonId;
    });
}

// The first query checks the scope and the draft state together; the deletes can then go by id
// within the same transaction. The lines go before the bill, so that none is left pointing at a
// missing one.
void BonAchatFournisseurService::supprimerBrouillon(qint64 id) {
    m_autorisations.exiger(P::bonsAchatFournisseursSupprimerBrouillon);
    auto db = m_databaseHelper.database();
    db->transaction([&](DatabaseExecutor& txn) {
        const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
        if (!txn.scalar(
                QStringLiteral("SELECT 1 FROM bons_achat_fournisseurs WHERE id = ? AND entrepriseId = ? "
                               "AND etablissementId = ? AND statutDocumentaire = 'BROUILLON'"),
                {id, entrepriseId, etablissementId}))
            throw StateError(messageSuppression());
        txn.rawDelete(
            QStringLiteral("DELETE FROM details_bons_achat_fournisseurs WHERE bonAchatFournisseurId = ?"),
            {id});
        txn.rawDelete(QStringLiteral("DELETE FROM bons_achat_fournisseurs WHERE id = ?"), {id});
    });
}

// Decides whether each receipt line named by the bill can still be billed, for the quantity asked.
// It uses the context ids and the supplier of `bon`, and throws at the first line refused. A bill
// that names no receipt line passes without a query.
void BonAchatFournisseurService::verifierLignesReception(DatabaseExecutor& txn,
                                                         const BonAchatFournisseur& bon,
                                                         const QList<BonAchatFournisseurLigne>& lignes) {
    // Every receipt line the bill names, read in one statement, then checked line by line
    // in the bill's order.
    struct LigneLue {
        qint64 receptionId = 0;
        bool valide = false;
        std::optional<qint64> fournisseurId;
        double recue = 0;
        double facturee = 0;
        bool commandeFacturee = false;
    };
    // The ids are joined into a JSON array such as [7,9] and bound as one value, so the statement
    // text stays the same for any number of lines. They come from integers, so the text needs no
    // escaping.
    QStringList ids;
    for (const auto& ligne : lignes)
        if (ligne.bonReceptionFournisseurLigneId)
            ids << QString::number(*ligne.bonReceptionFournisseurLigneId);
    if (ids.isEmpty())
        return;
    // DISTINCT reads a receipt line once even when the bill names it twice. In SQLite, CROSS JOIN
    // keeps the tables in the written order, so the requested ids drive the lookup in the receipt
    // lines instead of a scan of them.
    static const QString sql =
        QStringLiteral(
            "SELECT d.id, r.id, r.statut, r.fournisseurId, d.quantiteRecue, %1, %2 FROM (SELECT "
            "DISTINCT value AS cle FROM json_each(?)) AS demandes CROSS JOIN "
            "details_bons_reception_fournisseurs d ON d.id = demandes.cle JOIN "
            "bons_reception_fournisseurs r ON r.id = d.bonReceptionFournisseurId WHERE r.entrepriseId = ? "
            "AND r.etablissementId = ?")
            .arg(sqlFacture, sqlCommandeFacturee);
    // Keyed by receipt line id. A line that does not exist or belongs to another establishment has
    // no entry, and the loop below refuses it.
    QHash<qint64, LigneLue> lues;
    txn.rawQueryEach(sql,
                     {QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']'), bon.entrepriseId,
                      bon.etablissementId},
                     [&](const SqlRowView& r) {
                         LigneLue l;
                         l.receptionId = r.integer(1);
                         l.valide = !r.isNull(2) && r.text(2) == QLatin1String("VALIDE");
                         if (!r.isNull(3))
                             l.fournisseurId = r.integer(3);
                         l.recue = r.value(4).toDouble();
                         l.facturee = r.value(5).toDouble();
                         l.commandeFacturee = r.value(6).toLongLong() != 0;
                         lues.insert(r.integer(0), l);
                     });
    // What the bill asks of each receipt line, all its lines together: a draft saved before
    // lines were kept apart may still name one twice.
    QHash<qint64, double> demandees;
    // With 10 received and 4 already billed, 6 remain: two bill lines of 4 on it ask for 8 and are
    // refused, though each alone would pass, while two of 3 are accepted.
    for (const auto& ligne : lignes)
        if (ligne.bonReceptionFournisseurLigneId)
            demandees[*ligne.bonReceptionFournisseurLigneId] += ligne.quantite;
    for (const auto& ligne : lignes) {
        if (!ligne.bonReceptionFournisseurLigneId)
            continue;
        const auto lue = lues.constFind(*ligne.bonReceptionFournisseurLigneId);
        // The receipt line must belong to the receipt the bill line names.
        if (lue == lues.cend() || !ligne.bonReceptionFournisseurId ||
            lue->receptionId != *ligne.bonReceptionFournisseurId || !lue->valide)
            throw StateError(messageLigneReception());
        // A receipt with no supplier cannot be billed, since nothing shows that it belongs to the
        // supplier of this bill.
        if (!lue->fournisseurId || *lue->fournisseurId != bon.fournisseurId)
            throw StateError(messageAutreFournisseur());
        // When the order was billed as a whole, its received goods are already owed through that
        // bill, even if no receipt line has been billed.
        if (lue->commandeFacturee)
            throw StateError(messageCommandeReceptionFacturee());
        // The bill being validated is still a draft here, so its own quantities are not part of
        // `facturee` and are not counted twice.
        if (demandees.value(*ligne.bonReceptionFournisseurLigneId) - (lue->recue - lue->facturee) >
            kTolerance)
            throw StateError(messageDepasseRestant(ligne.produitNomHistorique));
    }
}

// Recomputes a receipt's billing state from its lines instead of adjusting the old one. It must
// run after the bill has become 'VALIDE' in this transaction, because the billed sum counts
// validated bills alone. With lines of 10 and 5 received and 10 and 0 billed, the state is
// PARTIELLEMENT_FACTUREE.
void BonAchatFournisseurService::actualiserEtatFacturation(DatabaseExecutor& txn, qint64 receptionId,
                                                           const QString& maintenant) {
    bool uneLigne = false;
    bool toutFacture = true;
    bool unFacture = false;
    for (const auto& l : txn.rawQuery(QStringLiteral("SELECT d.quantiteRecue AS recue, %1 AS facturee FROM "
                                                     "details_bons_reception_fournisseurs d WHERE "
                                                     "d.bonReceptionFournisseurId = ?")
                                          .arg(sqlFacture),
                                      {receptionId})) {
        uneLigne = true;
        const double recue = l.value(QStringLiteral("recue")).toDouble();
        const double facturee = l.value(QStringLiteral("facturee")).toDouble();
        if (recue - facturee > kTolerance)
            toutFacture = false;
        if (facturee > kTolerance)
            unFacture = true;
    }
    // `toutFacture` starts true and stays so when there is no line; `uneLigne` keeps an empty
    // receipt from being called totally billed.
    const QString etat = uneLigne && toutFacture ? QStringLiteral("TOTALEMENT_FACTUREE")
                         : unFacture             ? QStringLiteral("PARTIELLEMENT_FACTUREE")
                                                 : QStringLiteral("NON_FACTUREE");
    txn.rawUpdate(
        QStringLiteral(
            "UPDATE bons_reception_fournisseurs SET etatFacturation = ?, updatedAt = ? WHERE id = ?"),
        {etat, maintenant, receptionId});
}

// Turns a draft into a validated bill. The amount, the mode and the signed-in user are settled
// first, outside the transaction; the bill is then read again, checked again and written with
// everything that depends on it. An exception thrown by a check leaves before the first write,
// since the checks on the bill precede them all.
void BonAchatFournisseurService::validerBonAchatDansTransaction(qint64 id, const QString& modePaiement,
                                                                double montantPaye) {
    m_autorisations.exiger(P::bonsAchatFournisseursValider);
    if (!std::isfinite(montantPaye) || montantPaye < 0)
        throw ArgumentInvalideError(messageMontantInvalide(), QStringLiteral("montantPaye"), montantPaye);
    MontantBorne::exiger(montantPaye);
    // A payment of 0.0000005 is treated as none: it becomes 0, needs no payment right and leaves
    // the mode empty.
    const bool paiement = montantPaye > kTolerance;
    // An amount within the tolerance is no payment: nothing of it is stored, paid or owed.
    if (!paiement)
        montantPaye = 0;
    if (paiement)
        m_autorisations.exiger(P::bonsAchatFournisseursPayerInitial);
    // An initial payment is paid at once in one mode: credit is what the bill leaves owed,
    // and a split payment would move no cash.
    const QString mode = paiement ? ModesPaiement::normaliser(modePaiement) : QString();
    // A blank mode is let through this test, so that the next one reports it as missing rather
    // than as unknown.
    if (paiement && !mode.isEmpty() && !ModesPaiement::connu(mode))
        throw ArgumentInvalideError(ModesPaiement::messageInconnu(), QStringLiteral("modePaiement"),
                                    modePaiement);
    if (paiement && (mode.isEmpty() || ModesPaiement::estCredit(mode) || mode == ModesPaiement::mixte))
        throw ArgumentInvalideError(messageMode(), QStringLiteral("modePaiement"), modePaiement);

    // Fixed before the first attempt: the purchase record's reference is what finds this
    // validation again after a commit whose outcome is unknown.
    const QString suffixe = genererUuidLocal();
    // Shared by the two functions given to CommitIncertain: the first fills it once the bill has
    // been read, the second looks for it in the database. It must therefore be declared outside
    // both.
    QString referenceAchatUnique;
    std::optional<qint64> validateurId;
    QString validateurNom;
    // Read once here, so the purchase debt, the cash movement and the bill all name the same user.
    if (const auto courant = m_utilisateur.utilisateurConnecte()) {
        if (courant->id && *courant->id >= 1)
            validateurId = courant->id;
        validateurNom = courant->nomComplet.trimmed();
    }

    // The first function does the whole validation; the second answers whether it is already in
    // the database. The work has to stay inside the transaction it is given, so that one attempt
    // leaves either all of its rows or none.
    CommitIncertain::executer(
        m_databaseHelper,
        [&](DatabaseExecutor& txn) {
            const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
            const auto ligneBon =
                txn.firstRow(QStringLiteral("SELECT * FROM bons_achat_fournisseurs WHERE id = ? AND "
                                            "entrepriseId = ? AND etablissementId = ? LIMIT 1"),
                             {id, entrepriseId, etablissementId});
            if (!ligneBon)
                throw StateError(messageIntrouvable());
            const BonAchatFournisseur bon = BonAchatFournisseur::fromMap(*ligneBon);
            if (!bon.estBrouillon())
                throw StateError(messageDejaValide());
            // The stored lines are read and checked again, since they, and not what a caller
            // shows, are what will be owed.
            const QList<BonAchatFournisseurLigne> lignes = lireLignes(txn, id);
            validerLignes(lignes);
            // A product may have been deleted since the draft was saved. The purchase lines built
            // below dereference `produitId` and depend on this loop.
            for (const auto& l : lignes)
                if (!l.produitId)
                    throw StateError(messageProduitSupprime(l.produitNomHistorique));
            if (!txn.scalar(QStringLiteral("SELECT 1 FROM fournisseurs WHERE id = ? AND entrepriseId = ? AND "
                                           "etablissementId = ?"),
                            {bon.fournisseurId, entrepriseId, etablissementId}))
                throw StateError(messageFournisseurIntrouvable());
            // Another bill may have taken the order since this draft was saved, so the check made
            // at that time is not enough.
            if (bon.commandeFournisseurId)
                verifierCommande(txn, *bon.commandeFournisseurId, bon.fournisseurId, entrepriseId,
                                 etablissementId, id);
            verifierLignesReception(txn, bon, lignes);

            // Computed from the lines just read; the totals stored on the draft are not used and
            // are overwritten at the end.
            const TotauxBonAchat t = totaux(lignes, bon.remiseGlobale);
            // Paying more than the total is refused beyond the tolerance: for a total of 100,
            // 100.01 throws, while an excess of 0.0000005 is accepted and absorbed when the
            // remainder is computed.
            if (montantPaye - t.total > kTolerance)
                throw ArgumentInvalideError(messagePaiementExcessif(), QStringLiteral("montantPaye"),
                                            montantPaye);

            referenceAchatUnique = referenceAchat(bon.reference, suffixe);
            QList<LigneAchatFinanciere> financieres;
            for (const auto& l : lignes)
                financieres << LigneAchatFinanciere{*l.produitId, l.produitNomHistorique, l.quantite,
                                                    l.prixAchatUnitaire, l.totalCalcule()};
            // Comes before the debt, which needs the purchase group id it returns. The total is
            // passed on its own because the sum of the lines does not include the global discount.
            const ResultatAchatFinancier achat = m_achats.enregistrerAchatFinancierDansTransaction(
                txn, bon.dateAchat, bon.fournisseurId, bon.fournisseurNomHistorique, financieres, montantPaye,
                t.total, mode, referenceAchatUnique);

            double reste = t.total - montantPaye;
            // Brings a tiny remainder to exactly 0, including a slightly negative one, so the
            // exact comparisons with 0 below are reliable. Since overpayment was refused, what is
            // left cannot be negative.
            if (std::abs(reste) <= kTolerance)
                reste = 0;
            std::optional<qint64> detteId;
            // A total of 100 with 40 paid creates a debt with an initial amount of 100 and 40
            // already paid, not one of 60. A bill paid in full creates none, and `detteId` stays
            // empty.
            if (reste != 0) {
                CreationDetteFournisseur creation;
                creation.achatGroupeId = achat.achatGroupeId;
                creation.achatReference = referenceAchatUnique;
                creation.dateCreation = bon.dateAchat;
                creation.entrepriseId = entrepriseId;
                creation.etablissementId = etablissementId;
                creation.fournisseurId = bon.fournisseurId;
                creation.fournisseurNom = bon.fournisseurNomHistorique;
                creation.montantInitial = t.total;
                creation.montantPaye = montantPaye;
                creation.modePaiement = mode;
                creation.utilisateurId = validateurId;
                creation.utilisateurNom = validateurNom;
                detteId = m_dettes.creerDansTransaction(txn, creation).id;
            }
            // Cash payments alone move the till. The movement carries the bill's own reference,
            // not the suffixed one of the purchase record.
            if (paiement && ModesPaiement::estEspeces(mode))
                m_caisse.insererMouvementDansTransaction(
                    txn, QStringLiteral("Paiement initial bon d’achat fournisseur"), QStringLiteral("ACHAT"),
                    bon.reference, QStringLiteral("sortie"), montantPaye, validateurId, validateurNom);
            // The remainder is tested before the payment, so a bill with a total of 0 counts as
            // paid although nothing was paid. For a total of 100, 40 gives partly paid and 0 gives
            // unpaid.
            const QString etat = reste == 0 ? BonAchatFournisseur::paye()
                                 : paiement ? BonAchatFournisseur::partiellementPaye()
                                            : BonAchatFournisseur::nonPaye();
            const QString maintenant = m_horloge.texteLocal();
            // The draft state is tested once more in the UPDATE itself, and a count other than 1
            // refuses the validation. The id is enough here because the bill was read above within
            // its establishment.
            if (txn.rawUpdate(
                    QStringLiteral(
                        "UPDATE bons_achat_fournisseurs SET statutDocumentaire = 'VALIDE', etatReglement = "
                        "?, "
                        "sousTotal = ?, remiseGlobale = ?, total = ?, montantPaye = ?, montantRestant = ?, "
                        "modePaiement = ?, achatGroupeId = ?, detteFournisseurId = ?, "
                        "utilisateurValidationId = "
                        "?, utilisateurValidationNom = ?, dateValidation = ?, updatedAt = ? WHERE id = ? AND "
                        "statutDocumentaire = 'BROUILLON'"),
                    {etat, t.sousTotal, t.remiseGlobale, t.total, montantPaye, reste, mode,
                     achat.achatGroupeId, ouNull(detteId), ouNull(validateurId), validateurNom, maintenant,
                     maintenant, id}) != 1)
                throw StateError(messageDejaValide());
            // Must follow the UPDATE, which is what makes this bill count in the receipts' billed
            // quantities. The set keeps a receipt billed by several lines from being recomputed
            // for each of them.
            QSet<qint64> receptions;
            for (const auto& l : lignes)
                if (l.bonReceptionFournisseurId && !receptions.contains(*l.bonReceptionFournisseurId)) {
                    receptions.insert(*l.bonReceptionFournisseurId);
                    actualiserEtatFacturation(txn, *l.bonReceptionFournisseurId, maintenant);
                }
            // Written in the same transaction, so the audit entry and the validation are committed
            // together.
            m_journal.enregistrerDansTransaction(
                txn, QStringLiteral("validation"), QStringLiteral("Validation d’un bon d’achat fournisseur"),
                QStringLiteral("bons_achat_fournisseurs"),
                DetailsEntreeAudit{QStringLiteral("bon_achat_fournisseur"), id, std::nullopt,
                                   QVariantMap{{QStringLiteral("reference"), bon.reference},
                                               {QStringLiteral("total"), t.total},
                                               {QStringLiteral("montantPaye"), montantPaye},
                                               {QStringLiteral("montantRestant"), reste},
                                               {QStringLiteral("modePaiement"), mode}}});
        },
        [&](DatabaseExecutor& lecture) {
            // Finding the bill validated would not be enough, as another call could have done it;
            // the purchase reference holds this call's suffix and so proves that its own commit
            // went through. An empty reference means that the work stopped before reaching the
            // purchase record.
            return !referenceAchatUnique.isEmpty() &&
                   lecture
                       .scalar(QStringLiteral(
                                   "SELECT 1 FROM bons_achat_fournisseurs b JOIN achats_groupes a ON a.id = "
                                   "b.achatGroupeId WHERE b.id = ? AND b.statutDocumentaire = 'VALIDE' AND "
                                   "a.reference = ?"),
                               {id, referenceAchatUnique})
                       .has_value();
        });
}

} // namespace zelvan
