/*
 * Carries a supplier settlement voucher from draft to validated payment. Drafting copies a debt's
 * current amounts into a new row without touching the debt; editing and deleting act only on rows
 * whose status is still BROUILLON. Validation applies the payment to the debt first, then uses the
 * resulting amounts to update the purchase bill and the voucher, with a register outflow in
 * between for cash. Those steps share one transaction, and a reference prepared beforehand lets
 * the result be recognised after a commit whose outcome is unknown. Each query on vouchers made
 * for a caller is limited to the active enterprise and establishment, or follows a read that was.
 */
#include "supplier_accounts/reglement_fournisseur_service.h"

#include "cash/caisse_service.h"
#include "core/argument_invalide_error.h"
#include "core/commit_incertain.h"
#include "core/compteur_references.h"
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
#include "supplier_accounts/dette_fournisseur_service.h"

#include <cmath>

namespace zelvan {

namespace {
using P = PermissionsApplication;
// Absorbs floating-point noise in comparisons of amounts. With 500 still due, 500.0000005 is
// accepted and 500.01 is refused; a remainder of 0.0000005 counts as fully paid.
constexpr double kTolerance = 0.000001;

// "%text%" with the LIKE wildcards of the text escaped by "\": a search for "50%" finds
// that text, not every text that starts with 50.
QString motifRecherche(const QString& texte) {
    QString echappe = texte;
    // The backslash must be escaped first: done later, it would double the ones added for "%" and
    // "_" and turn the wildcards back on. The text "50%" becomes the pattern "%50\%%".
    echappe.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    echappe.replace(QStringLiteral("%"), QStringLiteral("\\%"));
    echappe.replace(QStringLiteral("_"), QStringLiteral("\\_"));
    return QStringLiteral("%") + echappe + QStringLiteral("%");
}

// An invalid QVariant is bound as SQL NULL, so an absent id is stored as NULL and not as 0.
QVariant ouNull(const std::optional<qint64>& valeur) {
    return valeur ? QVariant(*valeur) : QVariant();
}

// Who is recorded as having drafted or validated a voucher. The id may be absent while the name is
// present, or the name may be empty.
struct Auteur {
    std::optional<qint64> id;
    QString nom;
};

// With no one signed in, the id is absent and the name empty, and the caller goes on. An id below
// 1 is dropped too, so NULL is written in its place, but the name is kept.
Auteur auteur(const UtilisateurConnecte& utilisateur) {
    Auteur a;
    if (const auto courant = utilisateur.utilisateurConnecte()) {
        if (courant->id && *courant->id >= 1)
            a.id = courant->id;
        a.nom = courant->nomComplet.trimmed();
    }
    return a;
}

// Amount and mode as drafting and editing check them; the normalised mode.
QString verifierMontantEtMode(double montant, const QString& modePaiement) {
    // NaN and infinities are refused before the comparison, because NaN <= kTolerance is false and
    // would pass. An amount of exactly 0.000001 is refused like zero.
    if (!std::isfinite(montant) || montant <= kTolerance)
        throw ArgumentInvalideError(ReglementFournisseurService::messageMontant(), QStringLiteral("montant"),
                                    montant);
    MontantBorne::exiger(montant);
    const QString mode = ModesPaiement::normaliser(modePaiement);
    // An unrecognised mode gets its own message. An empty one skips this test and falls to the
    // next, which gives the general invalid-mode message.
    if (!mode.isEmpty() && !ModesPaiement::connu(mode))
        throw ArgumentInvalideError(ModesPaiement::messageInconnu(), QStringLiteral("modePaiement"),
                                    modePaiement);
    // Credit is a mode the application knows, but it cannot settle a debt, so it is refused here
    // along with any known mode absent from the list of all modes.
    if (mode.isEmpty() || mode == ModesPaiement::credit || !ModesPaiement::tous().contains(mode))
        throw ArgumentInvalideError(ReglementFournisseurService::messageMode(),
                                    QStringLiteral("modePaiement"), modePaiement);
    return mode;
}

// The voucher's typed texts as every typed text is stored.
struct TextesReglement {
    QString referencePaiement;
    QString observations;
};

// Both texts are checked before a transaction opens, so a rejected text leaves the database
// untouched. Callers must store the returned values, not the ones they passed in.
TextesReglement textesReglement(const QString& referencePaiement, const QString& observations) {
    return {TexteSaisi::exiger(referencePaiement, TexteSaisi::Genre::Reference,
                               QStringLiteral("La référence du paiement")),
            TexteSaisi::exiger(observations, TexteSaisi::Genre::Note, QStringLiteral("L’observation"))};
}
} // namespace

// Each dependency is kept as a reference, so all seven objects must outlive this service.
ReglementFournisseurService::ReglementFournisseurService(DatabaseHelper& databaseHelper,
                                                         EnterpriseContextService& contexte,
                                                         PermissionAuthorizer& autorisations,
                                                         const UtilisateurConnecte& utilisateur,
                                                         Horloge& horloge, DetteFournisseurService& dettes,
                                                         CaisseService& caisse)
    : m_databaseHelper(databaseHelper), m_contexte(contexte), m_autorisations(autorisations),
      m_utilisateur(utilisateur), m_horloge(horloge), m_dettes(dettes), m_caisse(caisse) {}

// Keeps the first eight hex digits of `uuid`, in lower case, and skips the hyphens.
// "REG-F-2025-000012" with "3F2A91BC-77d0-..." gives "REG-F-2025-000012-3f2a91bc". A text with
// fewer than eight hex digits gives a shorter suffix, without an error.
QString ReglementFournisseurService::referencePaiementDette(const QString& referenceReglement,
                                                            const QString& uuid) {
    QString hex;
    for (const QChar c : uuid) {
        if (c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))
            hex.append(c.toLower());
        if (hex.size() == 8)
            break;
    }
    return referenceReglement + QLatin1Char('-') + hex;
}

QList<ReglementFournisseur> ReglementFournisseurService::lister(const QString& recherche) {
    m_autorisations.exiger(P::reglementsFournisseursVoir);
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    QString sql = QStringLiteral(
                      "SELECT %1 FROM reglements_fournisseurs WHERE entrepriseId = ? AND etablissementId = ?")
                      .arg(ReglementFournisseur::colonnes());
    // The order of the arguments follows the "?" marks: the two context ids first, then the four
    // patterns appended below when there is a search text.
    QVariantList arguments{entrepriseId, etablissementId};
    const QString texte = recherche.trimmed();
    if (!texte.isEmpty()) {
        // The parentheses matter: without them, AND would bind tighter than OR, and a match on any
        // column but the first would bring in vouchers of other enterprises.
        sql += QStringLiteral(
            " AND (reference LIKE ? ESCAPE '\\' OR fournisseurNomHistorique LIKE ? ESCAPE '\\' "
            "OR bonAchatReference LIKE ? ESCAPE '\\' OR referencePaiement LIKE ? ESCAPE '\\')");
        const QString motif = motifRecherche(texte);
        arguments << motif << motif << motif << motif;
    }
    // The id settles ties between vouchers with the same date, which keeps the order stable from
    // one call to the next.
    sql += QStringLiteral(" ORDER BY dateReglement DESC, id DESC");
    QList<ReglementFournisseur> reglements;
    db->rawQueryEach(sql, arguments, [&reglements](const SqlRowView& ligne) {
        reglements << ReglementFournisseur::fromRow(ligne);
    });
    return reglements;
}

std::optional<ReglementFournisseurComplet> ReglementFournisseurService::recupererComplet(qint64 id) {
    m_autorisations.exiger(P::reglementsFournisseursVoir);
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    // The debt's reference needs its alias because `r.*` already returns a column named
    // `reference`, the voucher's own.
    const auto ligne = db->firstRow(
        QStringLiteral("SELECT r.*, d.reference AS detteReference FROM reglements_fournisseurs r JOIN "
                       "dettes_fournisseurs d ON d.id = r.detteFournisseurId WHERE r.id = ? AND "
                       "r.entrepriseId = ? AND r.etablissementId = ? LIMIT 1"),
        {id, entrepriseId, etablissementId});
    if (!ligne)
        return std::nullopt;
    ReglementFournisseurComplet complet;
    complet.reglement = ReglementFournisseur::fromMap(*ligne);
    complet.detteReference = ligne->value(QStringLiteral("detteReference")).toString();
    return complet;
}

// Checks the right, the amount, the mode and the texts before opening the transaction, then reads
// the debt and its bill, takes a number and inserts the draft inside it. A failure in the
// transaction therefore leaves no draft behind. The debt itself is not modified.
qint64 ReglementFournisseurService::creerBrouillonDepuisDette(qint64 detteFournisseurId,
                                                              const QString& modePaiement,
                                                              const QString& observations,
                                                              const QString& referencePaiement,
                                                              double montant) {
    m_autorisations.exiger(P::reglementsFournisseursCreer);
    const QString mode = verifierMontantEtMode(montant, modePaiement);
    const TextesReglement textes = textesReglement(referencePaiement, observations);
    const Auteur createur = auteur(m_utilisateur);
    auto db = m_databaseHelper.database();
    return db->transaction([&](DatabaseExecutor& txn) {
        const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
        // `IS` compares like `=` but also matches NULL with NULL. The bill's query below uses `=`,
        // so a bill without an establishment is never found.
        const auto ligneDette = txn.firstRow(
            QStringLiteral("SELECT * FROM dettes_fournisseurs WHERE id = ? AND entrepriseId = ? AND "
                           "etablissementId IS ? LIMIT 1"),
            {detteFournisseurId, entrepriseId, etablissementId});
        if (!ligneDette)
            throw StateError(messageDetteIntrouvable());
        const DetteFournisseur dette = DetteFournisseur::fromMap(*ligneDette);
        // One message covers both an inactive debt and an amount above the remainder. A draft
        // reserves nothing: with 700 due, two drafts of 700 can both be created, since only
        // resteDu is compared.
        if (!dette.estActive() || montant - dette.resteDu > kTolerance)
            throw StateError(messageDetteInactive());
        // A debt whose supplier was deleted has no one to pay: the voucher needs one.
        if (!dette.fournisseurId)
            throw StateError(messageDetteIntrouvable());
        // Only a validated bill can be linked. Its id and reference are copied into the voucher,
        // and validation later updates the bill by that id.
        const auto bon = txn.firstRow(
            QStringLiteral(
                "SELECT id, reference FROM bons_achat_fournisseurs WHERE detteFournisseurId = ? AND "
                "entrepriseId = ? AND etablissementId = ? AND statutDocumentaire = ? LIMIT 1"),
            {detteFournisseurId, entrepriseId, etablissementId, QStringLiteral("VALIDE")});
        if (!bon)
            throw StateError(messageSansBon());

        const QDate jour = m_horloge.aujourdhui();
        const QString prefixe = QStringLiteral("REG-F-%1-").arg(jour.year(), 4, 10, QLatin1Char('0'));
        // The series key holds the enterprise, the establishment and the prefix with its year, so
        // a new year starts a new series. The table, prefix and column filters describe the rows
        // that belong to it.
        const CompteurReferences::Serie serie{QStringLiteral("reglements_fournisseurs/%1/%2/%3")
                                                  .arg(entrepriseId)
                                                  .arg(etablissementId)
                                                  .arg(prefixe),
                                              QStringLiteral("reglements_fournisseurs"),
                                              prefixe,
                                              {{QStringLiteral("entrepriseId"), entrepriseId},
                                               {QStringLiteral("etablissementId"), etablissementId}}};
        // The number is taken through `txn`, the same transaction as the insert below. Number 12
        // in 2025 gives "REG-F-2025-000012".
        const QString reference =
            CompteurReferences::formater(prefixe, CompteurReferences::prochainNumeroIndexe(txn, serie, 6), 6);
        // Read once, so that the voucher's date, createdAt and updatedAt hold the same instant.
        const QString maintenant = m_horloge.texteLocal();
        // The status is written in the SQL itself, so the 23 columns take 22 arguments. Their
        // order must follow the column list: the two paid totals come before the two remainders.
        return txn.rawInsert(
            QStringLiteral(
                "INSERT INTO reglements_fournisseurs (entrepriseId, etablissementId, reference, "
                "fournisseurId, "
                "fournisseurNomHistorique, detteFournisseurId, bonAchatFournisseurId, bonAchatReference, "
                "dateReglement, montant, modePaiement, referencePaiement, observations, statut, "
                "montantInitialDette, montantPayeAvant, montantPayeApres, resteAvant, resteApres, "
                "utilisateurCreationId, utilisateurCreationNom, createdAt, updatedAt) VALUES (?, ?, ?, ?, ?, "
                "?, "
                "?, ?, ?, ?, ?, ?, ?, 'BROUILLON', ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {entrepriseId,
             etablissementId,
             reference,
             *dette.fournisseurId,
             dette.fournisseurNom,
             detteFournisseurId,
             bon->value(QStringLiteral("id")),
             bon->value(QStringLiteral("reference")).toString(),
             maintenant,
             montant,
             mode,
             textes.referencePaiement,
             textes.observations,
             dette.montantInitial,
             dette.montantPaye,
             dette.montantPaye,
             dette.resteDu,
             dette.resteDu,
             ouNull(createur.id),
             createur.nom,
             maintenant,
             maintenant});
    });
}

// Rechecks the amount against what the debt owes now, not against the figures copied at drafting.
// Unlike creation, it does not test whether the debt is active, nor look the bill up again.
void ReglementFournisseurService::modifierBrouillon(qint64 id, const QString& modePaiement,
                                                    const QString& observations,
                                                    const QString& referencePaiement, double montant) {
    m_autorisations.exiger(P::reglementsFournisseursModifier);
    const QString mode = verifierMontantEtMode(montant, modePaiement);
    const TextesReglement textes = textesReglement(referencePaiement, observations);
    auto db = m_databaseHelper.database();
    // The read and the write in one transaction: a settlement validated between them could
    // otherwise leave a draft above what the debt still owes.
    db->transaction([&](DatabaseExecutor& txn) {
        const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
        // A voucher that is missing, belongs to another establishment or is already validated
        // gives no row here, and all three cases end in the same message.
        const auto ligne = txn.firstRow(
            QStringLiteral(
                "SELECT r.id, d.resteDu FROM reglements_fournisseurs r JOIN dettes_fournisseurs d ON "
                "d.id = r.detteFournisseurId WHERE r.id = ? AND r.entrepriseId = ? AND "
                "r.etablissementId = ? AND r.statut = 'BROUILLON' LIMIT 1"),
            {id, entrepriseId, etablissementId});
        if (!ligne)
            throw StateError(messageNonModifiable());
        if (montant - ligne->value(QStringLiteral("resteDu")).toDouble() > kTolerance)
            throw ArgumentInvalideError(messageDepassement(), QStringLiteral("montant"), montant);
        // The status is tested again in the UPDATE, so a validated voucher can never be rewritten
        // by it. Any count other than one throws inside the transaction, and the edit is not kept.
        if (txn.rawUpdate(
                QStringLiteral("UPDATE reglements_fournisseurs SET montant = ?, modePaiement = ?, "
                               "referencePaiement = ?, observations = ?, updatedAt = ? WHERE id = ? AND "
                               "entrepriseId = ? AND etablissementId = ? AND statut = 'BROUILLON'"),
                {montant, mode, textes.referencePaiement, textes.observations, m_horloge.texteLocal(), id,
                 entrepriseId, etablissementId}) != 1)
            throw StateError(messagePlusModifiable());
    });
}

// The conditions sit in the DELETE itself, so no prior read is needed: an unknown id, another
// establishment's voucher and a validated one all delete nothing and throw. No debt, bill or
// register row needs undoing, because a draft has not changed any.
void ReglementFournisseurService::supprimerBrouillon(qint64 id) {
    m_autorisations.exiger(P::reglementsFournisseursSupprimerBrouillon);
    auto db = m_databaseHelper.database();
    db->transaction([&](DatabaseExecutor& txn) {
        const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
        if (txn.rawDelete(
                QStringLiteral("DELETE FROM reglements_fournisseurs WHERE id = ? AND entrepriseId = ? "
                               "AND etablissementId = ? AND statut = 'BROUILLON'"),
                {id, entrepriseId, etablissementId}) != 1)
            throw StateError(messageNonSupprimable());
    });
}

// Hands CommitIncertain two functions: the first does the whole validation, the second reads back
// whether it was stored. They share `referencePaiement`, which the first fills in and the second
// searches for.
void ReglementFournisseurService::validerReglementDansTransaction(qint64 id) {
    m_autorisations.exiger(P::reglementsFournisseursValider);
    const Auteur validateur = auteur(m_utilisateur);
    // Fixed before the first attempt: the payment's reference is what tells, after a commit
    // whose outcome is unknown, whether this validation reached the disk.
    const QString suffixe = genererUuidLocal();
    // Declared outside both functions because they capture it by reference. It stays empty until
    // the voucher has been read and found to be a draft.
    QString referencePaiement;

    CommitIncertain::executer(
        m_databaseHelper,
        [&](DatabaseExecutor& txn) {
            const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
            const auto ligne =
                txn.firstRow(QStringLiteral("SELECT * FROM reglements_fournisseurs WHERE id = ? AND "
                                            "entrepriseId = ? AND etablissementId = ? LIMIT 1"),
                             {id, entrepriseId, etablissementId});
            if (!ligne)
                throw StateError(messageIntrouvable());
            const ReglementFournisseur reglement = ReglementFournisseur::fromMap(*ligne);
            // Refuses a second validation before the debt is touched, so a voucher already
            // validated cannot post another payment.
            if (!reglement.estBrouillon())
                throw StateError(messageDejaValide());

            referencePaiement = referencePaiementDette(reglement.reference, suffixe);
            ReglementDetteFournisseur application;
            // The payment carries the voucher's own date, set at drafting; the moment of
            // validation goes into dateValidation further down.
            application.datePaiement = reglement.dateReglement;
            application.detteFournisseurId = reglement.detteFournisseurId;
            application.entrepriseId = entrepriseId;
            application.etablissementId = etablissementId;
            application.montant = reglement.montant;
            application.modePaiement = reglement.modePaiement;
            application.observation = reglement.observations;
            application.reference = referencePaiement;
            // This comes first because the steps below depend on its result: the payment's id and
            // mode, and the debt's amounts before and after. It works on `txn`, so a later throw
            // undoes it together with the rest.
            const ResultatReglementDetteFournisseur r =
                m_dettes.appliquerReglementFournisseurDansTransaction(txn, application);

            const QString maintenant = m_horloge.texteLocal();
            const double reste = r.detteApres.resteDu;
            // The bill takes the debt's new totals instead of adding the voucher's amount itself,
            // so the two cannot drift apart. For a debt of 1000 with 300 paid, a voucher of 200
            // gives 500 paid, 500 remaining and PARTIELLEMENT_PAYE; one of 700 leaves 0 and gives
            // PAYE. If the bill is no longer validated or no longer tied to this debt, no row
            // changes and the whole validation fails.
            if (txn.rawUpdate(
                    QStringLiteral("UPDATE bons_achat_fournisseurs SET montantPaye = ?, montantRestant = ?, "
                                   "etatReglement = ?, updatedAt = ? WHERE id = ? AND detteFournisseurId "
                                   "= ? AND statutDocumentaire = 'VALIDE'"),
                    {r.detteApres.montantPaye, reste,
                     reste > kTolerance ? QStringLiteral("PARTIELLEMENT_PAYE") : QStringLiteral("PAYE"),
                     maintenant, reglement.bonAchatFournisseurId, reglement.detteFournisseurId}) != 1)
                throw StateError(messageBonIntrouvable());

            // Stays absent for a payment that is not in cash: the voucher then gets a NULL
            // register id and an empty register name.
            std::optional<qint64> caisseId;
            QString caisseNom;
            // The mode tested is the one on the recorded payment, not the voucher's. The movement
            // carries the voucher's reference and amount, and the register it went to is read from
            // the returned movement.
            if (ModesPaiement::estEspeces(r.paiement.modePaiement)) {
                const MouvementCaisse sortie = m_caisse.insererMouvementDansTransaction(
                    txn, QStringLiteral("Règlement fournisseur"), QStringLiteral("ACHAT"),
                    reglement.reference, QStringLiteral("sortie"), reglement.montant, validateur.id,
                    validateur.nom);
                caisseId = sortie.caisseId;
                caisseNom = QStringLiteral("Caisse #%1").arg(sortie.caisseId);
            }

            // Replaces the amounts copied at drafting with those of the debt at this moment, since
            // other settlements may have been applied in between. The arguments pair each paid
            // total with its remainder, unlike the INSERT's order. The status condition makes the
            // change from draft to validated happen once; if no row matches, the throw also
            // cancels the payment, the bill's update and the outflow.
            if (txn.rawUpdate(
                    QStringLiteral(
                        "UPDATE reglements_fournisseurs SET paiementDetteId = ?, caisseId = ?, caisseNom = "
                        "?, statut = 'VALIDE', montantInitialDette = ?, montantPayeAvant = ?, "
                        "resteAvant = ?, montantPayeApres = ?, resteApres = ?, utilisateurValidationId = "
                        "?, utilisateurValidationNom = ?, dateValidation = ?, updatedAt = ? WHERE id = ? "
                        "AND statut = 'BROUILLON'"),
                    {*r.paiement.id, ouNull(caisseId), caisseNom, r.detteAvant.montantInitial,
                     r.detteAvant.montantPaye, r.detteAvant.resteDu, r.detteApres.montantPaye, reste,
                     ouNull(validateur.id), validateur.nom, maintenant, maintenant, id}) != 1)
                throw StateError(messageDejaValide());
        },
        [&](DatabaseExecutor& lecture) {
            return !referencePaiement.isEmpty() &&
                   lecture
                       .scalar(
                           QStringLiteral("SELECT 1 FROM reglements_fournisseurs r JOIN "
                                          "paiements_dettes_fournisseurs p ON p.id = r.paiementDetteId WHERE "
                                          "r.id = ? AND r.statut = 'VALIDE' AND p.reference = ?"),
                           {id, referencePaiement})
                       .has_value();
        });
}

} // namespace zelvan
