/*
 * Reads, creates, changes and deletes purchase orders within the active enterprise and
 * establishment. These operations ask for a permission first; creating and changing then check
 * their arguments before any database work. Writes run on an executor that also resolves the
 * context, so the ids they filter on or store belong to the same unit of work. An order's lines
 * are replaced as a whole, and an order already named by a receipt or a bill can be neither
 * changed nor deleted.
 */
#include "purchase_documents/commande_fournisseur_service.h"

#include "core/argument_invalide_error.h"
#include "core/commit_incertain.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "core/texte_saisi.h"
#include "core/utilisateur_connecte.h"
#include "core/zelvan_exception.h"
#include "purchase_documents/recherche_documents_achat.h"
#include "purchase_documents/reference_document_achat.h"
#include "purchasing/fournisseur_service.h"

#include <QStringList>
#include <cmath>

namespace zelvan {

namespace {
using P = PermissionsApplication;

// Absorbs binary rounding when a line's total is compared: 3 × 0.1 gives 0.30000000000000004,
// which `==` would not match with 0.3. The margin is absolute, whatever the size of the amount.
constexpr double kTolerance = 0.000001;

// Checks the total a line carries against its own figures: 3 × 1500 with a discount of 500 expects
// 4000, so 4000 passes and 4001 is refused. The product id is not looked at, only the copied name.
bool ligneValide(const CommandeFournisseurLigne& l) {
    if (l.produitNomHistorique.trimmed().isEmpty())
        return false;
    // The finite test is needed beside the comparison: NaN is neither below nor equal to 0, so
    // `quantite <= 0` alone would let it through. The same holds for the price and the discount.
    if (!std::isfinite(l.quantite) || l.quantite <= 0)
        return false;
    if (!std::isfinite(l.prixAchatPrevu) || l.prixAchatPrevu < 0)
        return false;
    if (!std::isfinite(l.remise) || l.remise < 0)
        return false;
    // A discount may use up the whole line but not exceed it: 2 × 500 less 1000 gives 0 and is
    // accepted, less 1001 is refused.
    const double attendu = l.quantite * l.prixAchatPrevu - l.remise;
    if (attendu < 0)
        return false;
    // If the product overflowed to infinity, the difference from a finite total is infinite as
    // well, so the line is refused.
    return std::isfinite(l.totalLigne) && std::abs(attendu - l.totalLigne) <= kTolerance;
}

// The line totals are already net of their line discounts. The limit on the global discount and
// the stored subtotal both come from this sum, so they agree; an empty list gives 0.
double somme(const QList<CommandeFournisseurLigne>& lignes) {
    double total = 0;
    for (const auto& l : lignes)
        total += l.totalLigne;
    return total;
}

// An empty date is bound as null, so changing a draft without a delivery date clears the one
// stored before.
QVariant dateOuNull(const std::optional<QDateTime>& date) {
    return date ? QVariant(DateIso::local(*date)) : QVariant();
}
} // namespace

CommandeFournisseurService::CommandeFournisseurService(DatabaseHelper& databaseHelper,
                                                       EnterpriseContextService& contexte,
                                                       PermissionAuthorizer& autorisations,
                                                       const UtilisateurConnecte& utilisateur,
                                                       Horloge& horloge, FournisseurService& fournisseurs)
    : m_databaseHelper(databaseHelper), m_contexte(contexte), m_autorisations(autorisations),
      m_utilisateur(utilisateur), m_horloge(horloge), m_fournisseurs(fournisseurs) {}

void CommandeFournisseurService::valider(const QList<CommandeFournisseurLigne>& lignes, double remise) {
    if (lignes.isEmpty())
        throw ArgumentInvalideError(messageAucuneLigne(), QStringLiteral("lignes"), 0);
    // A discount equal to the sum is allowed and brings the order to 0. A NaN line total makes the
    // last comparison false, so such a draft gets past this test and is refused by the loop below.
    if (!std::isfinite(remise) || remise < 0 || remise > somme(lignes))
        throw ArgumentInvalideError(messageRemise(), QStringLiteral("remise"), remise);
    // The error carries the zero-based index of the first invalid line, which lets a caller point
    // to it.
    for (int i = 0; i < lignes.size(); ++i)
        if (!ligneValide(lignes.at(i)))
            throw ArgumentInvalideError(messageLigneInvalide(), QStringLiteral("lignes"), i);
}

// The outer `SELECT` gives one row or none, so the test is on the presence of a result, not its
// value. The status of the receipt or bill is not examined: a draft receipt blocks the order too.
// Call it in the same transaction as the write it protects.
void CommandeFournisseurService::exigerNonRepris(DatabaseExecutor& executor, qint64 commandeId) {
    if (executor.scalar(
            QStringLiteral("SELECT 1 WHERE EXISTS (SELECT 1 FROM bons_reception_fournisseurs WHERE "
                           "commandeFournisseurId = ?) OR EXISTS (SELECT 1 FROM bons_achat_fournisseurs "
                           "WHERE commandeFournisseurId = ?)"),
            {commandeId, commandeId}))
        throw StateError(messageDocumentRepris());
}

// Needs a surrounding transaction, since the order has no lines between the delete and the
// inserts. Line ids are not carried over, because `toMap` omits them; receipt lines can name order
// lines, so an existing order must pass `exigerNonRepris` first.
void CommandeFournisseurService::remplacerLignes(DatabaseExecutor& txn, qint64 commandeId,
                                                 const QList<CommandeFournisseurLigne>& lignes) {
    txn.rawDelete(
        QStringLiteral("DELETE FROM details_commandes_fournisseurs WHERE commandeFournisseurId = ?"),
        {commandeId});
    for (int i = 0; i < lignes.size(); ++i) {
        CommandeFournisseurLigne ligne = lignes.at(i);
        ligne.commandeFournisseurId = commandeId;
        // The place in the list decides the stored order and overrides whatever the caller's line
        // held.
        ligne.ordre = i;
        txn.insert(QStringLiteral("details_commandes_fournisseurs"), ligne.toMap());
    }
}

// What does not depend on the context or the clock is prepared first; the ids, currency, reference
// and dates are filled in inside the transaction.
CommandeFournisseur CommandeFournisseurService::creerBrouillon(
    const std::optional<QDateTime>& dateLivraisonPrevue, qint64 fournisseurId,
    const QList<CommandeFournisseurLigne>& lignes, const QString& observations, double remise) {
    m_autorisations.exiger(P::commandesFournisseursCreer);
    valider(lignes, remise);
    const QString note =
        TexteSaisi::exiger(observations, TexteSaisi::Genre::Note, QStringLiteral("L’observation"));
    // The supplier's details are copied into the order, which later reads use without going back
    // to the supplier.
    const auto fournisseur = m_fournisseurs.recupererFournisseurParId(fournisseurId);
    if (!fournisseur || !fournisseur->id)
        throw StateError(messageFournisseurIntrouvable());
    const auto utilisateur = m_utilisateur.utilisateurConnecte();

    CommandeFournisseur commande;
    commande.fournisseurId = fournisseur->id;
    commande.fournisseurNomHistorique = fournisseur->nom.trimmed();
    commande.fournisseurTelephoneHistorique = fournisseur->telephone.value_or(QString()).trimmed();
    commande.fournisseurEmailHistorique = fournisseur->email.value_or(QString()).trimmed();
    commande.fournisseurAdresseHistorique = fournisseur->adresse.value_or(QString()).trimmed();
    commande.dateLivraisonPrevue = dateLivraisonPrevue;
    // Lines of 4000 and 1500 with a global discount of 500 give a subtotal of 5500 and a total of
    // 5000.
    commande.sousTotal = somme(lignes);
    commande.remise = remise;
    commande.total = commande.sousTotal - remise;
    commande.observations = note;
    // Without a usable user id the link stays null, while the name is still copied when there is a
    // user.
    if (utilisateur && utilisateur->id && *utilisateur->id >= 1)
        commande.utilisateurId = utilisateur->id;
    commande.utilisateurNom = utilisateur ? utilisateur->nomComplet.trimmed() : QString();

    // `commande` is captured by reference in both functions: the first fills in its reference and
    // context ids, and the second uses them to find out whether the order was stored.
    return CommitIncertain::executer(
        m_databaseHelper,
        [&](DatabaseExecutor& txn) {
            const EnterpriseContext contexte = m_contexte.exigerAvecExecutor(txn);
            commande.entrepriseId = contexte.entreprise.id.value_or(0);
            commande.etablissementId = contexte.etablissement.id.value_or(0);
            commande.devise = contexte.entreprise.devise;
            // One clock reading serves the reference's year, the three dates and the text given to
            // `horodater`. Reading the clock again could put the number and the date in different
            // years around New Year. `moment` drops the microseconds: 1500999 becomes 1500 ms.
            const qint64 micros = m_horloge.maintenantMicros();
            const QString maintenant = Horloge::texteLocal(micros);
            const QDateTime moment = QDateTime::fromMSecsSinceEpoch(micros / 1000);
            // Generated on the transaction's executor, so that choosing the number and inserting
            // the order that uses it belong together.
            commande.reference = ReferenceDocumentAchat::generer(
                txn, QStringLiteral("commandes_fournisseurs"), ReferenceDocumentAchat::prefixeCommande(),
                commande.entrepriseId, commande.etablissementId, moment.date().year());
            commande.dateCommande = moment;
            commande.createdAt = moment;
            commande.updatedAt = moment;
            // The order goes in before its lines because they need its new id.
            commande.id = txn.insert(QStringLiteral("commandes_fournisseurs"),
                                     ReferenceDocumentAchat::horodater(
                                         commande.toMap(), QStringLiteral("dateCommande"), maintenant));
            remplacerLignes(txn, *commande.id, lignes);
            return commande;
        },
        [&](DatabaseExecutor& lecture) -> std::optional<CommandeFournisseur> {
            // The id is taken from the stored row found by reference; finding none yields an empty
            // result, meaning the order is not there.
            commande.id = ReferenceDocumentAchat::idStocke(lecture, QStringLiteral("commandes_fournisseurs"),
                                                           commande.entrepriseId, commande.etablissementId,
                                                           commande.reference);
            return commande.id ? std::optional<CommandeFournisseur>(commande) : std::nullopt;
        });
}

void CommandeFournisseurService::modifierBrouillon(qint64 id,
                                                   const std::optional<QDateTime>& dateLivraisonPrevue,
                                                   const QList<CommandeFournisseurLigne>& lignes,
                                                   const QString& observations, double remise) {
    m_autorisations.exiger(P::commandesFournisseursModifier);
    valider(lignes, remise);
    const QString note =
        TexteSaisi::exiger(observations, TexteSaisi::Genre::Note, QStringLiteral("L’observation"));
    auto db = m_databaseHelper.database();
    db->transaction([&](DatabaseExecutor& txn) {
        const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
        // Comes before the update so that an order already taken over gets its own message rather
        // than the general refusal below.
        exigerNonRepris(txn, id);
        const double sousTotal = somme(lignes);
        // Anything but one changed row is a refusal: an unknown id, an order of another context
        // and one that is no longer a draft all end in the same message.
        if (txn.rawUpdate(
                QStringLiteral("UPDATE commandes_fournisseurs SET sousTotal = ?, remise = ?, total = ?, "
                               "observations = ?, dateLivraisonPrevue = ?, updatedAt = ? WHERE id = ? "
                               "AND entrepriseId = ? AND etablissementId = ? AND statut = 'BROUILLON'"),
                {sousTotal, remise, sousTotal - remise, note, dateOuNull(dateLivraisonPrevue),
                 m_horloge.texteLocal(), id, entrepriseId, etablissementId}) != 1)
            throw StateError(messageModification());
        // Must follow the update, which has just proved that the order is a draft of this context;
        // `remplacerLignes` filters on the order id alone.
        remplacerLignes(txn, id, lignes);
    });
}

void CommandeFournisseurService::supprimerBrouillon(qint64 id) {
    m_autorisations.exiger(P::commandesFournisseursSupprimerBrouillon);
    auto db = m_databaseHelper.database();
    db->transaction([&](DatabaseExecutor& txn) {
        const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
        exigerNonRepris(txn, id);
        // The context and the draft status are part of the delete itself, so no separate read is
        // needed; a count other than 1 means no such draft was found here.
        if (txn.rawDelete(
                QStringLiteral("DELETE FROM commandes_fournisseurs WHERE id = ? AND entrepriseId = ? AND "
                               "etablissementId = ? AND statut = 'BROUILLON'"),
                {id, entrepriseId, etablissementId}) != 1)
            throw StateError(messageBrouillonIntrouvable());
    });
}

QList<CommandeFournisseur> CommandeFournisseurService::lister(const QString& recherche) {
    m_autorisations.exiger(P::commandesFournisseursVoir);
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    // The same pattern is bound twice, for the reference and for the supplier's name as copied
    // into the order, so a supplier renamed since is found under the old name. The C++ `'\\'`
    // reaches SQL as a single backslash, the escape character the pattern has to use.
    const QString motif = RechercheDocumentsAchat::motif(recherche);
    QList<CommandeFournisseur> commandes;
    for (const auto& ligne :
         db->rawQuery(QStringLiteral("SELECT * FROM commandes_fournisseurs WHERE entrepriseId = ? AND "
                                     "etablissementId = ? AND (reference LIKE ? ESCAPE '\\' OR "
                                     "fournisseurNomHistorique LIKE ? ESCAPE '\\') "
                                     "ORDER BY dateCommande DESC, id DESC"),
                      {entrepriseId, etablissementId, motif, motif}))
        commandes << CommandeFournisseur::fromMap(ligne);
    return commandes;
}

std::optional<CommandeFournisseurComplete> CommandeFournisseurService::recupererParId(qint64 id) {
    m_autorisations.exiger(P::commandesFournisseursVoir);
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    const auto ligne = db->firstRow(QStringLiteral("SELECT * FROM commandes_fournisseurs WHERE id = ? AND "
                                                   "entrepriseId = ? AND etablissementId = ? LIMIT 1"),
                                    {id, entrepriseId, etablissementId});
    // An unknown id and an order of another context give the same empty answer.
    if (!ligne)
        return std::nullopt;
    CommandeFournisseurComplete complete{CommandeFournisseur::fromMap(*ligne), {}};
    // Filtering on the order id alone is enough here because the row above was already matched
    // against the context. Keep this query after that test.
    for (const auto& l : db->rawQuery(QStringLiteral("SELECT * FROM details_commandes_fournisseurs WHERE "
                                                     "commandeFournisseurId = ? ORDER BY ordre, id"),
                                      {id}))
        complete.lignes << CommandeFournisseurLigne::fromMap(l);
    return complete;
}

} // namespace zelvan
