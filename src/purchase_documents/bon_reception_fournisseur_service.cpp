/*
 * Runs the life of a goods receipt: creating, editing and deleting drafts, validating them into
 * stock, and searching or loading them. Each public operation first demands its permission, then
 * limits its queries to the current company and establishment. Line quantities are checked twice,
 * against the copies held in the line when a draft is saved and against the live order line at
 * validation. Validation does everything in one transaction: order quantities, stock entries,
 * order state, receipt status, audit entry. Status conditions inside the SQL, checked through
 * affected row counts, keep a receipt from being changed or validated once it has left the draft
 * state.
 */
#include "purchase_documents/bon_reception_fournisseur_service.h"

#include "catalogue/produit.h"
#include "catalogue/quantite_x2.h"
#include "core/argument_invalide_error.h"
#include "core/audit_writer.h"
#include "core/commit_incertain.h"
#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/format_error.h"
#include "core/horloge.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "core/texte_saisi.h"
#include "core/utilisateur_connecte.h"
#include "core/zelvan_exception.h"
#include "purchase_documents/commande_fournisseur.h"
#include "purchase_documents/recherche_documents_achat.h"
#include "purchase_documents/reference_document_achat.h"
#include "purchasing/achat_service.h"
#include "purchasing/fournisseur_service.h"
#include "purchasing/ligne_panier_achat.h"

#include <QHash>
#include <QStringList>
#include <cmath>

namespace zelvan {

namespace {
using P = PermissionsApplication;

// Slack for comparing quantities held as doubles. With 0.3 ordered and 0.1 already received, the
// remainder computes as slightly under 0.2, and receiving exactly 0.2 would be refused without it.
constexpr double kTolerance = 0.000001;

// Who performs an operation, as stored on the receipt: an id that may be absent and the name as it
// reads at that moment.
struct Auteur {
    std::optional<qint64> id;
    QString nom;
};

// With nobody connected the result is an empty id and an empty name, not an error. An id below 1
// is dropped while the name is kept, so a receipt can carry a name without an id.
Auteur auteur(const UtilisateurConnecte& utilisateur) {
    const auto courant = utilisateur.utilisateurConnecte();
    if (!courant)
        return {};
    Auteur a;
    if (courant->id && *courant->id >= 1)
        a.id = courant->id;
    a.nom = courant->nomComplet.trimmed();
    return a;
}

// Gives an optional id as a bindable value, null when empty, for the raw updates and the audit
// details.
QVariant ouNull(const std::optional<qint64>& valeur) {
    return valeur ? QVariant(*valeur) : QVariant();
}
} // namespace

BonReceptionFournisseurService::BonReceptionFournisseurService(
    DatabaseHelper& databaseHelper, EnterpriseContextService& contexte, PermissionAuthorizer& autorisations,
    const UtilisateurConnecte& utilisateur, AuditWriter& journal, Horloge& horloge,
    FournisseurService& fournisseurs, AchatService& achats)
    : m_databaseHelper(databaseHelper), m_contexte(contexte), m_autorisations(autorisations),
      m_utilisateur(utilisateur), m_journal(journal), m_horloge(horloge), m_fournisseurs(fournisseurs),
      m_achats(achats) {}

// Checks what can be judged without the database, so it runs before a transaction is opened. The
// error carries the index of the first faulty line, or 0 when the list is empty. A price or a
// discount of 0 is accepted, a quantity of 0 is not.
void BonReceptionFournisseurService::validerLignes(const QList<BonReceptionFournisseurLigne>& lignes) {
    if (lignes.isEmpty())
        throw ArgumentInvalideError(messageAucuneLigne(), QStringLiteral("lignes"), 0);
    for (int i = 0; i < lignes.size(); ++i) {
        const auto& l = lignes.at(i);
        // The finiteness tests are needed beside the comparisons: NaN compares false with
        // everything, so `<= 0` and `< 0` alone would let it through.
        if (!std::isfinite(l.quantiteRecue) || l.quantiteRecue <= 0 || !std::isfinite(l.prixAchatUnitaire) ||
            l.prixAchatUnitaire < 0 || !std::isfinite(l.remise) || l.remise < 0)
            throw ArgumentInvalideError(messageLigneInvalide(), QStringLiteral("lignes"), i);
        // Uses the quantities copied into the line. With 10 ordered and 4 already received, 6
        // remain: receiving 6 passes and 6.5 is refused. Other receipts may have been validated
        // since the copy was made, which is why `verifierEtCumulerCommande` repeats the test on
        // live figures.
        if (const auto restant = l.quantiteRestante(); restant && l.quantiteRecue - *restant > kTolerance)
            throw ArgumentInvalideError(messageDepasseRestant(), QStringLiteral("lignes"), i);
    }
}

// Makes sure that each line naming an order line names one of the given order, for the same
// product. The company and establishment are not tested here: the callers have already read the
// order or the receipt within that context. Free lines are skipped.
void BonReceptionFournisseurService::verifierLignesCommande(
    DatabaseExecutor& executor, std::optional<qint64> commandeId,
    const QList<BonReceptionFournisseurLigne>& lignes) {
    for (const auto& ligne : lignes) {
        if (!ligne.commandeFournisseurLigneId)
            continue;
        // The order of the two tests matters: a line tied to an order line on a receipt without an
        // order is refused at once, and `*commandeId` is dereferenced only when it has a value.
        if (!commandeId ||
            !executor.scalar(QStringLiteral("SELECT 1 FROM details_commandes_fournisseurs WHERE id = ? AND "
                                            "commandeFournisseurId = ? AND produitId = ?"),
                             {*ligne.commandeFournisseurLigneId, *commandeId, ligne.produitId}))
            throw StateError(messageLigneHorsCommande());
    }
}

// Refuses a receipt that a line of `details_bons_achat_fournisseurs` already refers to. Editing
// and deletion both call it inside their transaction, before they write.
void BonReceptionFournisseurService::exigerNonRepris(DatabaseExecutor& executor, qint64 bonId) {
    if (executor.scalar(QStringLiteral("SELECT 1 FROM details_bons_achat_fournisseurs WHERE "
                                       "bonReceptionFournisseurId = ? LIMIT 1"),
                        {bonId}))
        throw StateError(messageDocumentRepris());
}

// Works on a copy of each line and overwrites its receipt id and order, so whatever the caller put
// there is ignored. `ordre` becomes the position in the list, from 0, which is how later reads
// sorted by `ordre` give the lines back in the order entered.
void BonReceptionFournisseurService::insererLignes(DatabaseExecutor& txn, qint64 bonId,
                                                   const QList<BonReceptionFournisseurLigne>& lignes) {
    for (int i = 0; i < lignes.size(); ++i) {
        BonReceptionFournisseurLigne ligne = lignes.at(i);
        ligne.bonReceptionFournisseurId = bonId;
        ligne.ordre = i;
        txn.insert(QStringLiteral("details_bons_reception_fournisseurs"), ligne.toMap());
    }
}

// Prepares the receipt outside the transaction, then completes and inserts it inside. Both
// callbacks share `bon` by reference: the first fills in the context ids and the reference, and
// the second needs them to find the stored row.
BonReceptionFournisseur BonReceptionFournisseurService::creerBrouillon(
    std::optional<qint64> commandeFournisseurId, qint64 fournisseurId,
    const QList<BonReceptionFournisseurLigne>& lignes, const QString& observations) {
    m_autorisations.exiger(P::receptionsFournisseursCreer);
    validerLignes(lignes);
    const QString note =
        TexteSaisi::exiger(observations, TexteSaisi::Genre::Note, QStringLiteral("L’observation"));
    const auto fournisseur = m_fournisseurs.recupererFournisseurParId(fournisseurId);
    if (!fournisseur || !fournisseur->id)
        throw StateError(messageFournisseurIntrouvable());
    const Auteur createur = auteur(m_utilisateur);

    BonReceptionFournisseur bon;
    bon.commandeFournisseurId = commandeFournisseurId;
    bon.fournisseurId = fournisseur->id;
    // The name is copied so that the receipt keeps the one in use at creation, even if the
    // supplier is renamed.
    bon.fournisseurNomHistorique = fournisseur->nom.trimmed();
    bon.observations = note;
    bon.utilisateurCreationId = createur.id;
    bon.utilisateurCreationNom = createur.nom;

    return CommitIncertain::executer(
        m_databaseHelper,
        [&](DatabaseExecutor& txn) {
            const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
            bon.entrepriseId = entrepriseId;
            bon.etablissementId = etablissementId;
            if (commandeFournisseurId) {
                // An order that is unknown, belongs to another context or is already fully
                // received gives no row in each case, and all three end in the same error.
                const auto commande = txn.firstRow(
                    QStringLiteral(
                        "SELECT reference, fournisseurId FROM commandes_fournisseurs WHERE id = ? AND "
                        "entrepriseId = ? AND etablissementId = ? AND etatReception <> ? LIMIT 1"),
                    {*commandeFournisseurId, entrepriseId, etablissementId,
                     CommandeFournisseur::totalementRecue()});
                if (!commande)
                    throw StateError(messageCommandeIntrouvable());
                const QVariant fournisseurCommande = commande->value(QStringLiteral("fournisseurId"));
                // The null test comes first because `toLongLong` turns a null into 0. An order
                // without a supplier is refused just like one placed with a different supplier.
                if (fournisseurCommande.isNull() || fournisseurCommande.toLongLong() != fournisseurId)
                    throw StateError(messageFournisseurCommande());
                bon.commandeFournisseurReference = commande->value(QStringLiteral("reference")).toString();
            }
            verifierLignesCommande(txn, commandeFournisseurId, lignes);
            // One clock reading serves both the text and the QDateTime, so they cannot fall on
            // different instants. Dividing by 1000 drops the digits below the millisecond (1234567
            // becomes 1234), which is why the text is passed separately to `horodater` at
            // insertion.
            const qint64 micros = m_horloge.maintenantMicros();
            const QString maintenant = Horloge::texteLocal(micros);
            const QDateTime moment = QDateTime::fromMSecsSinceEpoch(micros / 1000);
            // Generated within the transaction that inserts the receipt, from the year of the same
            // clock reading.
            bon.reference =
                ReferenceDocumentAchat::generer(txn, QStringLiteral("bons_reception_fournisseurs"),
                                                ReferenceDocumentAchat::prefixeReception(), entrepriseId,
                                                etablissementId, moment.date().year());
            bon.dateReception = moment;
            bon.createdAt = moment;
            bon.updatedAt = moment;
            bon.id = txn.insert(
                QStringLiteral("bons_reception_fournisseurs"),
                ReferenceDocumentAchat::horodater(bon.toMap(), QStringLiteral("dateReception"), maintenant));
            // The lines can be inserted only now, since they need the id the receipt's insertion
            // has just returned.
            insererLignes(txn, *bon.id, lignes);
            return bon;
        },
        [&](DatabaseExecutor& lecture) -> std::optional<BonReceptionFournisseur> {
            // Looks the receipt up by its context and reference rather than by the id held in
            // memory. Finding the header is enough to answer for the lines too, as they were
            // written in the same transaction.
            bon.id = ReferenceDocumentAchat::idStocke(lecture, QStringLiteral("bons_reception_fournisseurs"),
                                                      bon.entrepriseId, bon.etablissementId, bon.reference);
            return bon.id ? std::optional<BonReceptionFournisseur>(bon) : std::nullopt;
        });
}

// Replaces the observations and the complete list of lines; the supplier, the order, the reference
// and the reception date stay as created.
void BonReceptionFournisseurService::modifierBrouillon(qint64 id,
                                                       const QList<BonReceptionFournisseurLigne>& lignes,
                                                       const QString& observations) {
    m_autorisations.exiger(P::receptionsFournisseursModifier);
    validerLignes(lignes);
    const QString note =
        TexteSaisi::exiger(observations, TexteSaisi::Genre::Note, QStringLiteral("L’observation"));
    auto db = m_databaseHelper.database();
    db->transaction([&](DatabaseExecutor& txn) {
        const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
        exigerNonRepris(txn, id);
        // The order comes from the stored receipt, not from the caller, so an edit cannot attach
        // the draft to another order. No row means that the receipt is absent from this context or
        // no longer a draft.
        const auto bon =
            txn.firstRow(QStringLiteral("SELECT commandeFournisseurId FROM bons_reception_fournisseurs "
                                        "WHERE id = ? AND entrepriseId = ? AND etablissementId = ? "
                                        "AND statut = 'BROUILLON'"),
                         {id, entrepriseId, etablissementId});
        if (!bon)
            throw StateError(messageModification());
        const QVariant commande = bon->value(QStringLiteral("commandeFournisseurId"));
        // A null has to become an empty optional here: converted directly it would give 0, which
        // would then be taken for an order id.
        verifierLignesCommande(
            txn, commande.isNull() ? std::nullopt : std::optional<qint64>(commande.toLongLong()), lignes);
        // The draft condition is repeated in the update itself, and a count other than 1 stops the
        // edit before any line is touched.
        if (txn.rawUpdate(
                QStringLiteral("UPDATE bons_reception_fournisseurs SET observations = ?, updatedAt = ? "
                               "WHERE id = ? AND entrepriseId = ? AND etablissementId = ? AND statut = "
                               "'BROUILLON'"),
                {note, m_horloge.texteLocal(), id, entrepriseId, etablissementId}) != 1)
            throw StateError(messageModification());
        // The deletion must precede the insertion, as it selects by receipt id and would otherwise
        // remove the new lines too. Every line gets a new id on each edit, even an unchanged one,
        // so a line id should not be kept across edits.
        txn.rawDelete(
            QStringLiteral(
                "DELETE FROM details_bons_reception_fournisseurs WHERE bonReceptionFournisseurId = ?"),
            {id});
        insererLignes(txn, id, lignes);
    });
}

// The conditions sit in the DELETE itself, so a receipt that is absent, in another context or past
// the draft state affects no row and ends in the same error.
void BonReceptionFournisseurService::supprimerBrouillon(qint64 id) {
    m_autorisations.exiger(P::receptionsFournisseursSupprimerBrouillon);
    auto db = m_databaseHelper.database();
    db->transaction([&](DatabaseExecutor& txn) {
        const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
        exigerNonRepris(txn, id);
        if (txn.rawDelete(
                QStringLiteral("DELETE FROM bons_reception_fournisseurs WHERE id = ? AND entrepriseId = ? "
                               "AND etablissementId = ? AND statut = 'BROUILLON'"),
                {id, entrepriseId, etablissementId}) != 1)
            throw StateError(messageBrouillonIntrouvable());
    });
}

// Requires a line that names an order line, as the id is dereferenced without a test; `valider`
// checks this before calling. It tests the remaining quantity and adds the received one to the
// order line in a single step, so it must run exactly once per line of the receipt.
void BonReceptionFournisseurService::verifierEtCumulerCommande(DatabaseExecutor& txn,
                                                               const BonReceptionFournisseur& bon,
                                                               const BonReceptionFournisseurLigne& ligne) {
    // The order line as it stands now, and only as a line of this receipt's own order in
    // this context: copies in the receipt line may be stale, and an id alone could name any
    // order's line.
    // Read by position: this runs once per line of a receipt of hundreds.
    const auto commande = bon.commandeFournisseurId ? QVariant(*bon.commandeFournisseurId) : QVariant();
    static const QString lecture = QStringLiteral(
        "SELECT d.quantite, d.quantiteRecue FROM details_commandes_fournisseurs d JOIN "
        "commandes_fournisseurs c ON c.id = d.commandeFournisseurId WHERE d.id = ? AND c.id = ? "
        "AND c.entrepriseId = ? AND c.etablissementId = ?");
    bool trouvee = false;
    double quantite = 0;
    QVariant recueLue;
    // For a receipt without an order, `commande` is null and `c.id = ?` matches nothing, so a line
    // that still names an order line is reported as not found.
    txn.rawQueryEach(lecture,
                     {*ligne.commandeFournisseurLigneId, commande, bon.entrepriseId, bon.etablissementId},
                     [&](const SqlRowView& l) {
                         if (trouvee)
                             return;
                         trouvee = true;
                         quantite = l.value(0).toDouble();
                         // Kept as read, null included, because the update below compares the
                         // column with this exact value.
                         recueLue = l.value(1);
                     });
    if (!trouvee)
        throw StateError(messageLigneCommandeIntrouvable());
    const double recue = recueLue.isNull() ? 0.0 : recueLue.toDouble();
    // Two lines on the same order line are counted together, since the second reads what the first
    // has written. With 10 ordered and 4 received, a line of 3 leaves the total at 7; a following
    // line of 4 then exceeds the remaining 3 and is refused.
    if (ligne.quantiteRecue - (quantite - recue) > kTolerance)
        throw StateError(messageSurReception(ligne.produitNomHistorique));
    static const QString cumul = QStringLiteral(
        "UPDATE details_commandes_fournisseurs SET quantiteRecue = ? WHERE id = ? AND quantiteRecue IS ?");
    // The update applies only if the quantity is still the one read above; otherwise no row
    // changes and the validation stops. `IS` is used because it also matches a null, whereas `=`
    // would never find an order line whose received quantity is still null.
    if (txn.rawUpdate(cumul, {recue + ligne.quantiteRecue, *ligne.commandeFournisseurLigneId, recueLue}) != 1)
        throw StateError(messageConcurrence());
}

// Works the state out again from all the lines of the order, so it must run after every received
// quantity has been added. With one line at 10 of 10 and another at 0 of 5, `toutRecu` falls,
// `unRecu` rises and the order is partially received.
void BonReceptionFournisseurService::actualiserEtatCommande(DatabaseExecutor& txn, qint64 commandeId,
                                                            const QString& maintenant) {
    bool toutRecu = true;
    bool unRecu = false;
    txn.rawQueryEach(QStringLiteral("SELECT quantite, COALESCE(quantiteRecue, 0) AS recue FROM "
                                    "details_commandes_fournisseurs WHERE commandeFournisseurId = ?"),
                     {commandeId}, [&](const SqlRowView& l) {
                         const double quantite = l.value(0).toDouble();
                         const double recue = l.value(1).toDouble();
                         if (quantite - recue > kTolerance)
                             toutRecu = false;
                         if (recue > kTolerance)
                             unRecu = true;
                     });
    const QString etat = toutRecu ? CommandeFournisseur::totalementRecue()
                         : unRecu ? CommandeFournisseur::partiellementRecue()
                                  : CommandeFournisseur::nonRecue();
    txn.rawUpdate(
        QStringLiteral("UPDATE commandes_fournisseurs SET etatReception = ?, updatedAt = ? WHERE id = ?"),
        {etat, maintenant, commandeId});
}

// Enters a draft into stock, once. The receipt and its lines are read again from the database, so
// what is validated is what was saved, whatever the caller has on screen.
void BonReceptionFournisseurService::valider(qint64 id) {
    m_autorisations.exiger(P::receptionsFournisseursValider);
    const Auteur validateur = auteur(m_utilisateur);
    CommitIncertain::executer(
        m_databaseHelper,
        [&](DatabaseExecutor& txn) {
            const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
            const auto ligneBon =
                txn.firstRow(QStringLiteral("SELECT * FROM bons_reception_fournisseurs WHERE id = ? "
                                            "AND entrepriseId = ? AND etablissementId = ? LIMIT 1"),
                             {id, entrepriseId, etablissementId});
            if (!ligneBon)
                throw StateError(messageIntrouvable());
            const BonReceptionFournisseur bon = BonReceptionFournisseur::fromMap(*ligneBon);
            // Every status other than draft stops here, the cancelled one included.
            if (!bon.estBrouillon())
                throw StateError(messageDejaValide());
            static const QString lectureLignes =
                QStringLiteral("SELECT %1 FROM details_bons_reception_fournisseurs WHERE "
                               "bonReceptionFournisseurId = ? ORDER BY ordre, id")
                    .arg(BonReceptionFournisseurLigne::colonnesLigne());
            // The lines are all collected before any work starts, because the stock entry is
            // prepared from the full list of products and a receipt without lines must be refused
            // before anything is written.
            QList<BonReceptionFournisseurLigne> lignes;
            txn.rawQueryEach(lectureLignes, {id}, [&](const SqlRowView& l) {
                lignes << BonReceptionFournisseurLigne::depuisLigne(l);
            });
            if (lignes.isEmpty())
                throw StateError(messageSansLigne());

            // Stock, lots and movements are dated when the goods enter stock, which is now;
            // the receipt keeps the day its draft was made.
            const qint64 micros = m_horloge.maintenantMicros();
            const QString maintenant = Horloge::texteLocal(micros);
            const QDateTime moment = QDateTime::fromMSecsSinceEpoch(micros / 1000);
            // The products of every line in one read, with the stock entry prepared once for
            // the whole receipt: a line costs its own writes, not the lookups again.
            QList<qint64> produitIds;
            produitIds.reserve(lignes.size());
            for (const auto& ligne : lignes)
                produitIds << ligne.produitId;
            AchatService::EntreesStockDocument entrees =
                m_achats.preparerEntreesStockDansTransaction(txn, produitIds);
            double quantiteTotale = 0;
            for (const auto& ligne : lignes) {
                // Runs before the line's stock entry, so that an excess over the order is found
                // before that line touches stock.
                if (ligne.commandeFournisseurLigneId)
                    verifierEtCumulerCommande(txn, bon, ligne);
                // With no product to take a name from, the error uses the name stored on the line.
                const Produit* trouve = entrees.produit(ligne.produitId);
                if (!trouve)
                    throw StateError(messageProduitIntrouvable(ligne.produitNomHistorique));
                const Produit& produit = *trouve;
                QuantiteX2 quantite;
                try {
                    // The conversion can refuse a quantity that a draft accepted, since
                    // `validerLignes` asks only for a positive finite number. The format error is
                    // turned into a state error naming the product, so the user can tell which
                    // line to correct.
                    quantite = QuantiteX2::depuisStockHistorique(ligne.quantiteRecue);
                } catch (const FormatError&) {
                    throw StateError(messageDemiUnite(produit.nom));
                }
                LignePanierAchat::Options options;
                options.quantiteX2 = quantite;
                options.numeroLot = ligne.numeroLot;
                // Only the calendar day goes to the lot; the time part of the stored date is
                // dropped.
                if (ligne.dateExpiration)
                    options.datePeremptionLot = ligne.dateExpiration->date();
                // The discount stays on the line: the average cost takes the real price.
                const LignePanierAchat panier =
                    LignePanierAchat::creer(produit, std::nullopt, ligne.prixAchatUnitaire, options);
                m_achats.appliquerEntreeStockDansTransaction(txn, entrees, moment, bon.fournisseurId,
                                                             bon.fournisseurNomHistorique, panier,
                                                             bon.reference, id);
                // Adds up quantities across different products; it serves only the audit entry.
                quantiteTotale += ligne.quantiteRecue;
            }
            // Placed after the loop because the order state is computed from the quantities that
            // the loop has just accumulated.
            if (bon.commandeFournisseurId)
                actualiserEtatCommande(txn, *bon.commandeFournisseurId, maintenant);
            // The draft condition makes the change of status happen at most once: if the receipt
            // has left the draft state since it was read, no row changes and the validation fails.
            if (txn.rawUpdate(QStringLiteral("UPDATE bons_reception_fournisseurs SET statut = 'VALIDE', "
                                             "utilisateurValidationId = ?, utilisateurValidationNom = ?, "
                                             "dateValidation = ?, updatedAt = ? WHERE id = ? AND statut = "
                                             "'BROUILLON'"),
                              {ouNull(validateur.id), validateur.nom, maintenant, maintenant, id}) != 1)
                throw StateError(messageDejaValide());
            // Written through the same transaction as the stock and the status, so the entry goes
            // with the validation it describes.
            m_journal.enregistrerDansTransaction(
                txn, QStringLiteral("validation"),
                QStringLiteral("Validation du bon de réception ") + bon.reference,
                QStringLiteral("receptions_fournisseurs"),
                DetailsEntreeAudit{
                    QStringLiteral("bon_reception_fournisseur"), id, std::nullopt,
                    QVariantMap{{QStringLiteral("reference"), bon.reference},
                                {QStringLiteral("commandeFournisseurId"), ouNull(bon.commandeFournisseurId)},
                                {QStringLiteral("nombreLignes"), lignes.size()},
                                {QStringLiteral("quantiteTotale"), quantiteTotale}}});
        },
        [&](DatabaseExecutor& lecture) {
            // Answers whether the validation is in the database by looking for the receipt in its
            // validated state, within the context read again here.
            const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(lecture);
            return lecture
                .scalar(QStringLiteral(
                            "SELECT 1 FROM bons_reception_fournisseurs WHERE id = ? AND entrepriseId = ? "
                            "AND etablissementId = ? AND statut = 'VALIDE'"),
                        {id, entrepriseId, etablissementId})
                .has_value();
        });
}

// Builds the filter from optional conditions, the context always being included. The newest
// receipts come first, and the id settles the order between equal dates.
QList<BonReceptionFournisseur> BonReceptionFournisseurService::lister(const QString& recherche,
                                                                      const std::optional<QString>& statut) {
    m_autorisations.exiger(P::receptionsFournisseursVoir);
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    QStringList conditions{QStringLiteral("entrepriseId = ?"), QStringLiteral("etablissementId = ?")};
    // The values are bound by position, so each condition must add its arguments in the same order
    // as its question marks; the search has three marks and therefore adds its pattern three
    // times.
    QVariantList arguments{entrepriseId, etablissementId};
    if (!recherche.trimmed().isEmpty()) {
        conditions << QStringLiteral(
            "(reference LIKE ? ESCAPE '\\' OR fournisseurNomHistorique LIKE ? ESCAPE '\\' "
            "OR commandeFournisseurReference LIKE ? ESCAPE '\\')");
        const QString motif = RechercheDocumentsAchat::motif(recherche);
        arguments << motif << motif << motif;
    }
    // The status is compared as given: an empty text still filters, and only an absent value lists
    // all statuses.
    if (statut) {
        conditions << QStringLiteral("statut = ?");
        arguments << *statut;
    }
    QList<BonReceptionFournisseur> bons;
    for (const auto& ligne : db->rawQuery(QStringLiteral("SELECT * FROM bons_reception_fournisseurs WHERE ") +
                                              conditions.join(QStringLiteral(" AND ")) +
                                              QStringLiteral(" ORDER BY dateReception DESC, id DESC"),
                                          arguments))
        bons << BonReceptionFournisseur::fromMap(ligne);
    return bons;
}

// A receipt of another company or establishment gives an empty result, exactly like an unknown id.
std::optional<BonReceptionFournisseurComplet> BonReceptionFournisseurService::recupererParId(qint64 id) {
    m_autorisations.exiger(P::receptionsFournisseursVoir);
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    const auto ligne =
        db->firstRow(QStringLiteral("SELECT * FROM bons_reception_fournisseurs WHERE id = ? AND "
                                    "entrepriseId = ? AND etablissementId = ? LIMIT 1"),
                     {id, entrepriseId, etablissementId});
    if (!ligne)
        return std::nullopt;
    BonReceptionFournisseurComplet complet{BonReceptionFournisseur::fromMap(*ligne), {}};
    // The lines are selected by receipt id alone, which is enough once the header above has been
    // found in the current context.
    for (const auto& l :
         db->rawQuery(QStringLiteral("SELECT * FROM details_bons_reception_fournisseurs WHERE "
                                     "bonReceptionFournisseurId = ? ORDER BY ordre, id"),
                      {id}))
        complet.lignes << BonReceptionFournisseurLigne::fromMap(l);
    return complet;
}

} // namespace zelvan
