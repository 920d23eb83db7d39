/*
 * Takes a cash receipt from draft to validated in the recus_caisse table and reads it back for
 * lists, totals and printing. Creating or editing checks the permission, then the raw input, then
 * cleans the texts before any SQL. Validation works in one write: it reads the receipt, checks its
 * state and session, posts a cash movement when the payment mode calls for one, marks the receipt
 * and writes the audit entry. Creation and validation also pass a lookup that finds their result
 * after an uncertain commit. Queries are bound to the active enterprise and establishment, and
 * restrictionUtilisateur narrows reads and changes of existing receipts to the user's own.
 */
#include "cash/recu_caisse_service.h"

#include "cash/caisse.h"
#include "cash/caisse_exception.h"
#include "cash/caisse_service.h"
#include "cash/origines_mouvement_caisse.h"
#include "core/audit_writer.h"
#include "core/commit_incertain.h"
#include "core/compteur_references.h"
#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/montant_borne.h"
#include "core/permission_authorizer.h"
#include "core/permission_refusee_exception.h"
#include "core/permissions_application.h"
#include "core/texte_saisi.h"
#include "core/utilisateur_connecte.h"
#include "core/zelvan_exception.h"
#include "payments/modes_paiement.h"

#include <QStringList>
#include <cmath>

namespace zelvan {

namespace {

using P = PermissionsApplication;

// The condition of the edit, the deletion and the final update of a validation: only a
// draft without a movement changes, so a second validation or an edit racing one fails.
const QString conditionBrouillon = QStringLiteral("id = ? AND entrepriseId = ? AND etablissementId = ? AND "
                                                  "statut = 'BROUILLON' AND mouvementCaisseId IS NULL");

// "%", "_" and "\" typed in the search are searched as themselves.
QString motifRecherche(const QString& texte) {
    // The backslash is escaped first; done last, it would double the ones just added before "%"
    // and "_". A search for "50%" becomes "%50\%%": the outer signs match anything, the inner one
    // only itself. The queries must name the backslash in their ESCAPE clause for this to work.
    QString echappe = texte;
    echappe.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    echappe.replace(QStringLiteral("%"), QStringLiteral("\\%"));
    echappe.replace(QStringLiteral("_"), QStringLiteral("\\_"));
    return QStringLiteral("%") + echappe + QStringLiteral("%");
}

// An absent id is bound as NULL rather than as 0, which would look like a real id.
QVariant ouNull(const std::optional<qint64>& valeur) {
    return valeur ? QVariant(*valeur) : QVariant();
}

// The typed texts as every typed text is stored: cleaned, each within its kind's length.
SaisieRecuCaisse saisieRecuCaisseNettoyee(const SaisieRecuCaisse& brute) {
    using G = TexteSaisi::Genre;
    // Starting from a copy carries over the fields that are not cleaned here: the type, the amount
    // and the payment mode. The mode is trimmed later, when it is written.
    SaisieRecuCaisse saisie = brute;
    saisie.motif = TexteSaisi::exiger(brute.motif, G::Note, QStringLiteral("Le motif"));
    saisie.description = TexteSaisi::exiger(brute.description, G::Note, QStringLiteral("La description"));
    saisie.nomRemettantOuBeneficiaire =
        TexteSaisi::exiger(brute.nomRemettantOuBeneficiaire, G::Nom, QStringLiteral("Le nom"));
    saisie.telephone = TexteSaisi::exiger(brute.telephone, G::Reference, QStringLiteral("Le téléphone"));
    saisie.numeroPiece =
        TexteSaisi::exiger(brute.numeroPiece, G::Reference, QStringLiteral("Le numéro de pièce"));
    saisie.observations = TexteSaisi::exiger(brute.observations, G::Note, QStringLiteral("L’observation"));
    return saisie;
}

} // namespace

// The seven collaborators are kept as references, so they must outlive the service.
RecuCaisseService::RecuCaisseService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                                     PermissionAuthorizer& autorisations,
                                     const UtilisateurConnecte& utilisateur, AuditWriter& journal,
                                     Horloge& horloge, CaisseService& caisse)
    : m_databaseHelper(databaseHelper), m_contexte(contexte), m_autorisations(autorisations),
      m_utilisateur(utilisateur), m_journal(journal), m_horloge(horloge), m_caisse(caisse) {}

// Runs on the input as typed and reads no receipt, so a bad entry is refused before a session is
// looked up or a number drawn. The first failing test decides the message the user sees.
void RecuCaisseService::valider(const SaisieRecuCaisse& saisie) {
    if (saisie.typeRecu != RecuCaisse::entree && saisie.typeRecu != RecuCaisse::sortie)
        throw ArgumentError(messageType());
    // The finite test is needed because a comparison with NaN is false, so NaN would pass the
    // second one. The small threshold treats a rounding residue as zero: 0.000001 is refused, 0.01
    // passes.
    if (!std::isfinite(saisie.montant) || saisie.montant <= 0.000001)
        throw ArgumentError(messageMontant());
    MontantBorne::exiger(saisie.montant);
    // The mode is optional: a blank one skips the check, while any other text has to be a known
    // mode.
    if (!saisie.modePaiement.trimmed().isEmpty())
        ModesPaiement::exigerConnu(saisie.modePaiement);
    // A receipt records money that changed hands: never on credit.
    if (ModesPaiement::estCredit(saisie.modePaiement))
        throw ArgumentError(ModesPaiement::messageInadmis());
    // Tested after cleaning, so that a reason made only of characters the cleaning removes counts
    // as missing.
    if (TexteSaisi::nettoyer(saisie.motif).isEmpty())
        throw ArgumentError(messageMotif());
}

// A session is a row of caisses, and its id is what receipts keep in caisseId. The caller passes
// its executor so that a write reads the session inside its own transaction. Should several rows
// be open, the one opened last is taken. Without an open session this throws, so callers never
// handle an empty row.
QVariantMap RecuCaisseService::sessionOuverte(DatabaseExecutor& executor, qint64 entrepriseId,
                                              qint64 etablissementId) {
    const auto ligne = executor.firstRow(
        QStringLiteral("SELECT * FROM caisses WHERE entrepriseId = ? AND etablissementId = ? AND statut = ? "
                       "ORDER BY dateOuverture DESC LIMIT 1"),
        {entrepriseId, etablissementId, Caisse::statutOuverte});
    if (!ligne)
        throw CaisseException(CaisseService::messageAucuneCaisseOuverte());
    return *ligne;
}

// The permission, the input and the user are settled before the write starts. The first callback
// then finds the session, draws the number and inserts the row; the second is the lookup for an
// uncertain commit. Both return the draft's id.
qint64 RecuCaisseService::creerBrouillon(const SaisieRecuCaisse& brute) {
    m_autorisations.exiger(P::recusCaisseCreer);
    valider(brute);
    const SaisieRecuCaisse saisie = saisieRecuCaisseNettoyee(brute);
    const auto [utilisateurId, utilisateurNom] = CaisseService::utilisateurCourant(m_utilisateur);
    // The number is drawn in the write, so that a refused draft takes none; the attempt's
    // reference is kept here to find the draft after a commit whose outcome is unknown.
    QString reference;
    // Filled by the write and read by the lookup, which must search under the ids the attempt
    // really used. Like the reference, they are captured by reference, so they have to be declared
    // outside both callbacks.
    qint64 entreprise = 0;
    qint64 etablissement = 0;
    return CommitIncertain::executer(
        m_databaseHelper,
        [&](DatabaseExecutor& txn) {
            const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
            entreprise = entrepriseId;
            etablissement = etablissementId;
            // Ties the draft to the session open now; validerRecu later compares this id with the
            // session open at that time. With none open, the exception leaves before a number is
            // drawn.
            const qint64 caisseId =
                sessionOuverte(txn, entrepriseId, etablissementId).value("id").toLongLong();
            // One clock reading serves both the creation time and the day in the reference. Two
            // readings around midnight could give a receipt dated one day and numbered in the next
            // day's series.
            const qint64 micros = m_horloge.maintenantMicros();
            const QString maintenant = Horloge::texteLocal(micros);
            const QString jour =
                QDateTime::fromMSecsSinceEpoch(micros / 1000).date().toString(QStringLiteral("yyyyMMdd"));
            // valider has let through only the two known types, so anything other than an entry is
            // a cash-out here.
            const QString prefixe =
                (saisie.typeRecu == RecuCaisse::entree ? QStringLiteral("ENT-") : QStringLiteral("SOR-")) +
                jour + QStringLiteral("-");
            // One series per enterprise, establishment, direction and day; the counter keeps a
            // deleted draft's number taken.
            const CompteurReferences::Serie serie{
                QStringLiteral("recus_caisse/%1/%2/%3").arg(entrepriseId).arg(etablissementId).arg(prefixe),
                QStringLiteral("recus_caisse"),
                prefixe,
                {{QStringLiteral("entrepriseId"), entrepriseId},
                 {QStringLiteral("etablissementId"), etablissementId}}};
            reference =
                CompteurReferences::formater(prefixe, CompteurReferences::prochainNumero(txn, serie), 6);
            // The session and the movement start as NULL and are filled by validerRecu;
            // conditionBrouillon relies on that NULL to recognise a draft. The creation time is
            // also the first updatedAt.
            return txn.rawInsert(
                QStringLiteral(
                    "INSERT INTO recus_caisse (entrepriseId, etablissementId, caisseId, sessionCaisseId, "
                    "mouvementCaisseId, reference, typeRecu, motif, description, montant, modePaiement, "
                    "nomRemettantOuBeneficiaire, telephone, numeroPiece, observations, statut, "
                    "dateCreation, utilisateurCreationId, utilisateurCreationNom, updatedAt) VALUES "
                    "(?, ?, ?, NULL, NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'BROUILLON', ?, ?, ?, ?)"),
                {entrepriseId, etablissementId, caisseId, reference, saisie.typeRecu, saisie.motif.trimmed(),
                 saisie.description.trimmed(), saisie.montant, saisie.modePaiement.trimmed(),
                 saisie.nomRemettantOuBeneficiaire.trimmed(), saisie.telephone.trimmed(),
                 saisie.numeroPiece.trimmed(), saisie.observations.trimmed(), maintenant,
                 ouNull(utilisateurId), utilisateurNom, maintenant});
        },
        [&](DatabaseExecutor& lecture) -> std::optional<qint64> {
            // The id of the insert is lost when the outcome is unknown, so the draft is searched
            // by its reference within the same enterprise and establishment. Finding nothing means
            // that the attempt left no draft.
            const auto id = lecture.scalar(
                QStringLiteral(
                    "SELECT id FROM recus_caisse WHERE entrepriseId = ? AND etablissementId = ? AND "
                    "reference = ? LIMIT 1"),
                {entreprise, etablissement, reference});
            if (!id)
                return std::nullopt;
            return id->toLongLong();
        });
}

// One conditional UPDATE both checks and changes the draft, with no read before it, so no
// validation can slip in between a check and the write.
void RecuCaisseService::modifierBrouillon(qint64 id, const SaisieRecuCaisse& brute) {
    m_autorisations.exiger(P::recusCaisseModifierBrouillon);
    valider(brute);
    const SaisieRecuCaisse saisie = saisieRecuCaisseNettoyee(brute);
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    // Whoever may read only their own receipts may change only those.
    const auto [restriction, valeurs] = restrictionUtilisateur(QString());
    // The values follow the placeholders: ten for the SET list, three for conditionBrouillon, then
    // the one of the restriction if there is one. A new column or condition must be inserted at
    // the same place in both. The type can change while the reference keeps its first prefix, so a
    // receipt's direction is read from typeRecu, not from the reference.
    const int modifies = db->rawUpdate(
        QStringLiteral("UPDATE recus_caisse SET typeRecu = ?, montant = ?, motif = ?, description = ?, "
                       "modePaiement = ?, nomRemettantOuBeneficiaire = ?, telephone = ?, numeroPiece = ?, "
                       "observations = ?, updatedAt = ? WHERE ") +
            conditionBrouillon + (restriction.isEmpty() ? QString() : QStringLiteral(" AND ") + restriction),
        QVariantList{saisie.typeRecu, saisie.montant, saisie.motif.trimmed(), saisie.description.trimmed(),
                     saisie.modePaiement.trimmed(), saisie.nomRemettantOuBeneficiaire.trimmed(),
                     saisie.telephone.trimmed(), saisie.numeroPiece.trimmed(), saisie.observations.trimmed(),
                     m_horloge.texteLocal(), id, entrepriseId, etablissementId} +
            valeurs);
    // No row changed can mean an unknown id, a receipt of another user or one no longer in draft;
    // all three get the same message.
    if (modifies != 1)
        throw StateError(messageModification());
}

void RecuCaisseService::supprimerBrouillon(qint64 id) {
    m_autorisations.exiger(P::recusCaisseSupprimerBrouillon);
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    const auto [restriction, valeurs] = restrictionUtilisateur(QString());
    // The row is really removed. As in the edit, the draft condition is part of the statement
    // itself, so a receipt validated a moment earlier matches nothing and stays.
    if (db->rawDelete(QStringLiteral("DELETE FROM recus_caisse WHERE ") + conditionBrouillon +
                          (restriction.isEmpty() ? QString() : QStringLiteral(" AND ") + restriction),
                      QVariantList{id, entrepriseId, etablissementId} + valeurs) != 1)
        throw StateError(messageSuppression());
}

// The movement, the receipt's new state and the audit entry are written through the same
// transaction, so that none is committed without the others. The checks come first, from the
// cheapest refusal to the posting of the movement. The first callback returns the receipt it has
// just updated, the lookup one read back from the table.
RecuCaisse RecuCaisseService::validerRecu(qint64 id) {
    const auto [utilisateurId, utilisateurNom] = CaisseService::utilisateurCourant(m_utilisateur);
    // Another user's receipt is, for a user kept to their own, a receipt that is not there.
    const std::pair<QString, QVariantList> restriction = restrictionUtilisateur(QString());
    // When the user may see every receipt, both this text and its value list are empty, so the
    // placeholders and the arguments stay in step in the two queries that use them.
    const QString seulementLesSiens =
        restriction.first.isEmpty() ? QString() : QStringLiteral(" AND ") + restriction.first;
    const QVariantList& valeursRestriction = restriction.second;
    // A draft is validated once: after a commit whose outcome is unknown, the receipt found
    // validated is this validation's.
    const auto retrouver = [&](DatabaseExecutor& lecture) -> std::optional<RecuCaisse> {
        const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(lecture);
        const auto ligne = lecture.firstRow(
            QStringLiteral("SELECT * FROM recus_caisse WHERE id = ? AND entrepriseId = ? AND "
                           "etablissementId = ? AND statut = 'VALIDE'") +
                seulementLesSiens + QStringLiteral(" LIMIT 1"),
            QVariantList{id, entrepriseId, etablissementId} + valeursRestriction);
        // A receipt still in draft is not matched either: an empty result tells that the
        // validation did not take effect.
        if (!ligne)
            return std::nullopt;
        return RecuCaisse::fromMap(*ligne);
    };
    return CommitIncertain::executer(
        m_databaseHelper,
        [&](DatabaseExecutor& txn) {
            const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
            const auto ligne = txn.firstRow(
                QStringLiteral(
                    "SELECT * FROM recus_caisse WHERE id = ? AND entrepriseId = ? AND etablissementId = ?") +
                    seulementLesSiens + QStringLiteral(" LIMIT 1"),
                QVariantList{id, entrepriseId, etablissementId} + valeursRestriction);
            if (!ligne)
                throw StateError(messageIntrouvable());
            RecuCaisse recu = RecuCaisse::fromMap(*ligne);
            m_autorisations.exiger(recu.estEntree() ? P::recusCaisseValiderEntree
                                                    : P::recusCaisseValiderSortie);
            // Refuses a repeated validation before any movement is posted. The UPDATE further down
            // repeats the condition, because that is where the change is made.
            if (!recu.estBrouillon() || recu.mouvementCaisseId)
                throw StateError(messageDejaValide());
            const qint64 sessionId =
                sessionOuverte(txn, entrepriseId, etablissementId).value("id").toLongLong();
            // A draft made in session 12 is refused when session 13 is the open one: its movement
            // would otherwise enter the cash of a session it does not belong to.
            if (sessionId != recu.caisseId)
                throw StateError(messageSessionFermee());

            // Only a mode that feeds the drawer moves it: a receipt paid by mobile money or
            // cheque is recorded against the session without touching its cash.
            std::optional<qint64> mouvementId;
            if (recu.mouvementeLaCaisse()) {
                // Looks for the movement itself, by origin and reference, and not only at the
                // receipt's own link, so that the same reference is never posted twice even when
                // the link is empty.
                if (txn.scalar(
                        QStringLiteral("SELECT id FROM mouvements_caisse WHERE entrepriseId = ? AND "
                                       "etablissementId = ? AND origine = ? AND reference = ? LIMIT 1"),
                        {entrepriseId, etablissementId, OriginesMouvementCaisse::recuCaisse, recu.reference}))
                    throw StateError(messageMouvementExistant());
                // The transaction is handed over so that the movement belongs to this write. It
                // carries the receipt's reference, which is what the search just above relies on.
                const MouvementCaisse mouvement = m_caisse.insererMouvementDansTransactionPourContexte(
                    txn, entrepriseId, etablissementId,
                    recu.libelleType() + QStringLiteral(" manuelle : ") + recu.motif,
                    OriginesMouvementCaisse::recuCaisse, recu.reference, recu.sensMouvement(), recu.montant,
                    utilisateurId, utilisateurNom);
                mouvementId = mouvement.id;
            }

            // One instant serves the stored texts and the dates of the returned receipt. The
            // division by 1000 below turns microseconds into the milliseconds Qt expects and drops
            // the rest.
            const qint64 micros = m_horloge.maintenantMicros();
            const QString maintenant = Horloge::texteLocal(micros);
            // The user's restriction is not repeated, since the row was already read under it in
            // this transaction. Any count other than 1 means the receipt is no longer a free
            // draft, and the exception also abandons the movement posted above. The link is NULL
            // when the mode moved no cash.
            if (txn.rawUpdate(
                    QStringLiteral("UPDATE recus_caisse SET sessionCaisseId = ?, mouvementCaisseId = ?, "
                                   "statut = 'VALIDE', dateValidation = ?, utilisateurValidationId = ?, "
                                   "utilisateurValidationNom = ?, updatedAt = ? WHERE ") +
                        conditionBrouillon,
                    {sessionId, ouNull(mouvementId), maintenant, ouNull(utilisateurId), utilisateurNom,
                     maintenant, id, entrepriseId, etablissementId}) != 1)
                throw StateError(messageDejaValide());
            // Comes after the UPDATE has succeeded, so a refused validation leaves no entry. It
            // uses the transaction too, so the entry is committed with the validation it
            // describes.
            m_journal.enregistrerDansTransaction(
                txn, QStringLiteral("validation"),
                QStringLiteral("Validation du reçu de caisse ") + recu.reference,
                QStringLiteral("recus_caisse"),
                DetailsEntreeAudit{QStringLiteral("recu_caisse"), id, std::nullopt,
                                   QVariantMap{{QStringLiteral("reference"), recu.reference},
                                               {QStringLiteral("typeRecu"), recu.typeRecu},
                                               {QStringLiteral("montant"), recu.montant},
                                               {QStringLiteral("modePaiement"), recu.modeEffectif()},
                                               {QStringLiteral("mouvementCaisseId"), ouNull(mouvementId)}}});

            const QDateTime moment = QDateTime::fromMSecsSinceEpoch(micros / 1000);
            // The returned receipt is brought up to date by hand instead of being read again. A
            // column added to the UPDATE above needs its line here, or the caller gets the value
            // from before the validation.
            recu.sessionCaisseId = sessionId;
            recu.mouvementCaisseId = mouvementId;
            recu.statut = RecuCaisse::valide;
            recu.dateValidation = moment;
            recu.utilisateurValidationId = utilisateurId;
            recu.utilisateurValidationNom = utilisateurNom;
            recu.updatedAt = moment;
            return recu;
        },
        retrouver);
}

// Both permissions are required because a receipt read back carries its amount. The list and the
// full read call this first, and the summary gets it through the list.
void RecuCaisseService::exigerLecture() {
    m_autorisations.exiger(P::recusCaisseVoir);
    m_autorisations.exiger(P::recusCaisseVoirMontants);
}

std::pair<QString, QVariantList> RecuCaisseService::restrictionUtilisateur(const QString& alias) {
    // An empty condition means no limit. Callers test for it before adding their AND, which is not
    // part of the returned text.
    if (m_autorisations.peut(P::recusCaisseVoirTousUtilisateurs))
        return {};
    // Without a signed-in user nothing matches: NULL equals nothing.
    const auto [utilisateurId, nom] = CaisseService::utilisateurCourant(m_utilisateur);
    // The alias comes with its dot: "r." gives "r.utilisateurCreationId = ?" for the joined query,
    // an empty one gives the bare column. There is exactly one value for the one placeholder, even
    // when it is NULL.
    return {alias + QStringLiteral("utilisateurCreationId = ?"), {ouNull(utilisateurId)}};
}

QList<RecuCaisse> RecuCaisseService::recupererRecus(const QString& statut, const QString& type,
                                                    const QString& recherche) {
    exigerLecture();
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    // Conditions and arguments grow side by side: each condition added below must append as many
    // values, in the same order, as it has placeholders. Filters are bound as values and never
    // written into the SQL text.
    QStringList conditions{QStringLiteral("entrepriseId = ?"), QStringLiteral("etablissementId = ?")};
    QVariantList arguments{entrepriseId, etablissementId};
    if (const auto [condition, valeurs] = restrictionUtilisateur(QString()); !condition.isEmpty()) {
        conditions << condition;
        arguments << valeurs;
    }
    if (!type.isEmpty()) {
        conditions << QStringLiteral("typeRecu = ?");
        arguments << type;
    }
    if (!statut.isEmpty()) {
        conditions << QStringLiteral("statut = ?");
        arguments << statut;
    }
    // A search made only of spaces is the same as no search.
    const QString texte = recherche.trimmed();
    if (!texte.isEmpty()) {
        conditions << QStringLiteral(
            "(reference LIKE ? ESCAPE '\\' OR motif LIKE ? ESCAPE '\\' OR description LIKE ? ESCAPE '\\' OR "
            "nomRemettantOuBeneficiaire LIKE ? ESCAPE '\\')");
        // The same pattern is given four times, once for each column searched; another column
        // needs another copy.
        const QString motif = motifRecherche(texte);
        arguments << motif << motif << motif << motif;
    }
    QList<RecuCaisse> recus;
    // The id settles the order of receipts created at the same instant, the later insert first, so
    // that the list does not shuffle between two reads.
    for (const auto& ligne : db->rawQuery(QStringLiteral("SELECT * FROM recus_caisse WHERE ") +
                                              conditions.join(QStringLiteral(" AND ")) +
                                              QStringLiteral(" ORDER BY dateCreation DESC, id DESC"),
                                          arguments))
        recus << RecuCaisse::fromMap(ligne);
    return recus;
}

// Built on the list without a search text, so it has the same permissions and the same limit to
// the user's own receipts, and its figures cover exactly the rows that list returns. It loads all
// of them to do so.
ResumeRecusCaisse RecuCaisseService::recupererResume(const QString& statut, const QString& type) {
    return ResumeRecusCaisse::depuis(recupererRecus(statut, type));
}

std::optional<RecuCaisseComplet> RecuCaisseService::recupererRecuComplet(qint64 id) {
    exigerLecture();
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    // The columns need their alias because the joined tables have columns of the same names.
    QString condition = QStringLiteral("r.id = ? AND r.entrepriseId = ? AND r.etablissementId = ?");
    QVariantList arguments{id, entrepriseId, etablissementId};
    if (const auto [restriction, valeurs] = restrictionUtilisateur(QStringLiteral("r."));
        !restriction.isEmpty()) {
        condition += QStringLiteral(" AND ") + restriction;
        arguments << valeurs;
    }
    // The join on caisses only filters: a receipt whose register row is not in the same enterprise
    // and establishment is not returned. The movement is joined on the left, since a draft, or a
    // receipt whose mode moves no cash, has none and must still be found.
    const auto ligne = db->firstRow(
        QStringLiteral("SELECT r.*, m.reference AS mouvementReference FROM recus_caisse r "
                       "JOIN caisses c ON c.id = r.caisseId AND c.entrepriseId = r.entrepriseId AND "
                       "c.etablissementId = r.etablissementId "
                       "LEFT JOIN mouvements_caisse m ON m.id = r.mouvementCaisseId WHERE ") +
            condition + QStringLiteral(" LIMIT 1"),
        arguments);
    // Empty for an unknown id as well as for a receipt the user may not read.
    if (!ligne)
        return std::nullopt;
    // Without a movement the joined column is NULL and becomes an empty string, which is what the
    // PDF tests to choose its wording.
    return RecuCaisseComplet{RecuCaisse::fromMap(*ligne),
                             ligne->value(QStringLiteral("mouvementReference")).toString()};
}

double RecuCaisseService::verifierSoldeDisponible() {
    // Either permission is enough, and exiger demands the one it is given, so both are asked with
    // peut and the refusal is thrown here.
    if (!m_autorisations.peut(P::recusCaisseCreer) && !m_autorisations.peut(P::recusCaisseModifierBrouillon))
        throw PermissionRefuseeException();
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    // The figure is the one stored on the session's row at this moment, read outside any
    // validation. With no session open, the register's exception is thrown instead of returning 0.
    return Caisse::fromMap(sessionOuverte(*db, entrepriseId, etablissementId)).fondTheorique;
}

} // namespace zelvan
