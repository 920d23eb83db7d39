/*
 * Runs the register sessions of the current enterprise and establishment: opening, cash movements,
 * closing, and reading them back. A session must be open before cash can move, and its
 * fondTheorique is the running balance that each recorded inflow or outflow changes and copies
 * into the movement's soldeApres. Opening, closing and manual movements check a permission, then
 * write the session or movement rows and their audit entry in one transaction. The methods that
 * take a DatabaseExecutor work inside the caller's transaction and check no permission themselves,
 * so the caller answers for both. Every query filters on the enterprise and the establishment, so
 * an id from elsewhere finds nothing.
 */
#include "cash/caisse_service.h"

#include "cash/caisse.h"
#include "cash/caisse_exception.h"
#include "cash/origines_mouvement_caisse.h"
#include "cash/types_mouvement_caisse.h"
#include "core/audit_writer.h"
#include "core/commit_incertain.h"
#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/montant_borne.h"
#include "core/permission_authorizer.h"
#include "core/permission_refusee_exception.h"
#include "core/permissions_application.h"
#include "core/texte_saisi.h"
#include "core/utilisateur_connecte.h"
#include "payments/modes_paiement.h"

#include <cmath>

namespace zelvan {

CaisseService::CaisseService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                             PermissionAuthorizer& autorisations, const UtilisateurConnecte& utilisateur,
                             AuditWriter& journal, Horloge& horloge)
    : m_databaseHelper(databaseHelper), m_contexte(contexte), m_autorisations(autorisations),
      m_utilisateur(utilisateur), m_journal(journal), m_horloge(horloge) {}

// The amount is rounded to a whole unit for display only: 1499.6 is shown as 1500, although the
// comparison that led here used the exact balance. Both values go into a single arg call, so a
// percent sign in the currency text is not taken for a placeholder.
QString CaisseService::messageSoldeInsuffisant(double disponible, const QString& devise) {
    return QStringLiteral("Solde de caisse insuffisant. Disponible : %1 %2.")
        .arg(QString::number(std::llround(disponible)), devise);
}

// For callers that do not hold the enterprise and establishment ids. The ids are read through the
// transaction's own executor, and the type and amount are tested beforehand so that a bad call is
// refused without reading the context.
MouvementCaisse CaisseService::insererMouvementDansTransaction(
    DatabaseExecutor& transaction, const QString& description, const QString& origine,
    const std::optional<QString>& reference, const QString& type, double montant,
    std::optional<qint64> utilisateurId, const QString& utilisateurNom) {
    if (!TypesMouvementCaisse::estAcceptePrimitive(type))
        throw CaisseException(messageTypeInvalide());
    // The isfinite test is needed on its own: NaN compares false with everything, so "montant <=
    // 0.0" alone would let it through.
    if (!std::isfinite(montant) || montant <= 0.0)
        throw CaisseException(messageMontantInvalide());
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(transaction);
    return insererMouvementDansTransactionPourContexte(transaction, entrepriseId, etablissementId,
                                                       description, origine, reference, type, montant,
                                                       utilisateurId, utilisateurNom);
}

// Records one movement and moves the balance with it: find the open session, compute the new
// balance, insert the movement, then update the session. It must run in a transaction, because the
// insert and the update are only correct together.
MouvementCaisse CaisseService::insererMouvementDansTransactionPourContexte(
    DatabaseExecutor& transaction, qint64 entrepriseId, qint64 etablissementId, const QString& description,
    const QString& origine, const std::optional<QString>& reference, const QString& type, double montant,
    std::optional<qint64> utilisateurId, const QString& utilisateurNom) {
    // Tested again here because encaisserDansTransactionPourContexte reaches this method directly,
    // without passing through the checks of insererMouvementDansTransaction.
    if (!TypesMouvementCaisse::estAcceptePrimitive(type))
        throw CaisseException(messageTypeInvalide());
    if (!std::isfinite(montant) || montant <= 0.0)
        throw CaisseException(messageMontantInvalide());
    // No drawer ever holds more than a money amount can be.
    MontantBorne::exiger(montant);

    // The status is the program's constant written into the text: bound, it would be
    // compared with the condition of the partial index of open sessions, and SQLite plans
    // such a statement again at every run (every sale's cash inflow).
    static const QString selectOuverte =
        QStringLiteral(
            "SELECT * FROM caisses WHERE entrepriseId = ? AND etablissementId = ? AND statut = '%1' "
            "ORDER BY dateOuverture DESC LIMIT 1")
            .arg(Caisse::statutOuverte);
    // The balance is read inside the transaction that will write it back. Should several sessions
    // be open, the one opened last takes the movement.
    const auto ligne = transaction.firstRow(selectOuverte, {entrepriseId, etablissementId});
    if (!ligne)
        throw CaisseException(messageAucuneCaisseOuverte());
    const Caisse caisse = Caisse::fromMap(*ligne);
    if (!caisse.id)
        throw CaisseException(messageCaisseInvalide());

    // The sign comes from the type, never from the amount, which is positive by now. With a
    // balance of 10000 and an amount of 2500, an inflow gives 12500 and any other accepted type
    // gives 7500.
    double solde = TypesMouvementCaisse::estEntree(type) ? caisse.fondTheorique + montant
                                                         : caisse.fondTheorique - montant;
    // Decimal amounts leave residues (0.3 - 0.1 - 0.2 is not 0): within a millionth the
    // drawer is empty, not short.
    constexpr double tolerance = 0.000001;
    // Taking 500 from a balance of 499 leaves -1 and is refused; the message quotes 499, the
    // balance before the movement, not the negative result.
    if (solde < -tolerance)
        throw CaisseException(messageSoldeInsuffisant(caisse.fondTheorique, caisse.devise));
    // The residue is replaced by an exact zero before it is stored, so neither soldeApres nor
    // fondTheorique carries something like -0.00000000000000003 into the next movement.
    if (std::abs(solde) <= tolerance)
        solde = 0.0;

    MouvementCaisse mouvement;
    mouvement.caisseId = *caisse.id;
    mouvement.dateMouvement = m_horloge.texteLocal();
    mouvement.type = type;
    mouvement.montant = montant;
    mouvement.soldeApres = solde;
    // A reference that is absent or only spaces stays empty and is stored as NULL, so there is one
    // form of "no reference" in the table.
    if (reference && !reference->trimmed().isEmpty())
        mouvement.reference = reference->trimmed();
    mouvement.description = description.trimmed();
    mouvement.origine = origine.trimmed();
    mouvement.utilisateurId = utilisateurId;
    mouvement.utilisateurNom = utilisateurNom.trimmed();
    mouvement.entrepriseId = entrepriseId;
    mouvement.etablissementId = etablissementId;

    // The values are bound by position and must keep the order of the column list. The generated
    // id is kept in the returned movement, where enregistrerMouvement takes it for the audit
    // entry.
    mouvement.id = transaction.rawInsert(
        QStringLiteral("INSERT INTO mouvements_caisse (caisseId, dateMouvement, type, montant, soldeApres, "
                       "reference, description, origine, utilisateurId, utilisateurNom, entrepriseId, "
                       "etablissementId) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {mouvement.caisseId, mouvement.dateMouvement, mouvement.type, mouvement.montant, mouvement.soldeApres,
         mouvement.reference ? QVariant(*mouvement.reference) : QVariant(), mouvement.description,
         mouvement.origine, utilisateurId ? QVariant(*utilisateurId) : QVariant(), mouvement.utilisateurNom,
         entrepriseId, etablissementId});

    // The condition on statut makes the update miss a session that is no longer open, and exactly
    // one row must change. The movement is already inserted at this point, so a caller must not
    // catch this exception and commit: the movement would remain without its effect on the
    // balance.
    const int modifiees = transaction.rawUpdate(
        QStringLiteral("UPDATE caisses SET fondTheorique = ? WHERE id = ? AND entrepriseId = ? AND "
                       "etablissementId = ? AND statut = ?"),
        {solde, *caisse.id, entrepriseId, etablissementId, Caisse::statutOuverte});
    if (modifiees != 1)
        throw CaisseException(messageMiseAJourSolde());
    return mouvement;
}

// Returns an empty optional when the payment mode puts no cash in the drawer. That is a normal
// outcome, not a failure: the payment simply has no movement, and no open session is required for
// it.
std::optional<MouvementCaisse>
CaisseService::encaisserDansTransaction(DatabaseExecutor& transaction, const QString& modePaiement,
                                        double montant, const QString& origine, const QString& description,
                                        const QString& reference, std::optional<qint64> utilisateurId,
                                        const QString& utilisateurNom) {
    if (!ModesPaiement::alimenteCaissePhysique(modePaiement))
        return std::nullopt;
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(transaction);
    return encaisserDansTransactionPourContexte(transaction, entrepriseId, etablissementId, modePaiement,
                                                montant, origine, description, reference, utilisateurId,
                                                utilisateurNom);
}

// Same work for a caller that already knows the ids, with the payment mode tested again because
// this method can be called directly. The amount is not checked here but in the insertion, so with
// no open session the missing register is reported first, even for an invalid amount.
std::optional<MouvementCaisse> CaisseService::encaisserDansTransactionPourContexte(
    DatabaseExecutor& transaction, qint64 entrepriseId, qint64 etablissementId, const QString& modePaiement,
    double montant, const QString& origine, const QString& description, const QString& reference,
    std::optional<qint64> utilisateurId, const QString& utilisateurNom) {
    if (!ModesPaiement::alimenteCaissePhysique(modePaiement))
        return std::nullopt;
    // Cash taken without a session would sit in no drawer and show as a surplus at the
    // closing: the payment waits for the register instead.
    static const QString sessionOuverte =
        QStringLiteral(
            "SELECT id FROM caisses WHERE entrepriseId = ? AND etablissementId = ? AND statut = '%1' "
            "LIMIT 1")
            .arg(Caisse::statutOuverte);
    // The insertion would also refuse a missing session, but with its general message; this
    // earlier lookup gives the one meant for cash payments.
    if (!transaction.scalar(sessionOuverte, {entrepriseId, etablissementId}))
        throw CaisseException(messageCaisseRequiseEspeces());
    // The type is fixed to an inflow and the insertion refuses amounts of zero or less, so money
    // given back cannot be recorded by passing a negative amount. An empty reference becomes NULL
    // there.
    return insererMouvementDansTransactionPourContexte(
        transaction, entrepriseId, etablissementId, description, origine, reference,
        TypesMouvementCaisse::entree, montant, utilisateurId, utilisateurNom);
}

// With nobody signed in, the id is empty and the name is an empty string; the callers then store
// NULL and "" instead of refusing the operation.
std::pair<std::optional<qint64>, QString>
CaisseService::utilisateurCourant(const UtilisateurConnecte& utilisateur) {
    const auto connecte = utilisateur.utilisateurConnecte();
    if (!connecte)
        return {std::nullopt, QString()};
    return {connecte->id, connecte->nomComplet.trimmed()};
}

// Either permission is enough to read. Opening and closing rely on this: both demand ventesCreer
// and then read the session back through recupererCaisseParId, which passes here with that same
// permission.
void CaisseService::exigerLecture() {
    if (!m_autorisations.peut(PermissionsApplication::ventesCreer) &&
        !m_autorisations.peut(PermissionsApplication::financesStatistiques))
        throw PermissionRefuseeException();
}

// Opens a session with its starting fund and returns it as read back from the database. The
// permission and the input are checked before any database work starts.
Caisse CaisseService::ouvrirCaisse(const QString& saisie, double fondInitial) {
    m_autorisations.exiger(PermissionsApplication::ventesCreer);
    const QString observation = TexteSaisi::exiger(saisie, TexteSaisi::Genre::Note, TexteSaisi::longueurMotif,
                                                   QStringLiteral("L’observation"));
    // Zero is accepted, unlike for a movement: a drawer may start the day empty.
    if (!std::isfinite(fondInitial) || fondInitial < 0.0)
        throw CaisseException(messageFondInvalide());
    MontantBorne::exiger(fondInitial);
    const QString devise = QStringLiteral("FCFA");
    // Taken once and reused for the session, its first movement and the search after an uncertain
    // commit. A second reading of the clock could differ, and that search would then miss the row.
    const QString maintenant = m_horloge.texteLocal();
    const auto [utilisateurId, utilisateurNom] = utilisateurCourant(m_utilisateur);
    const QVariant idUtilisateur = utilisateurId ? QVariant(*utilisateurId) : QVariant();

    // The opening's moment and author, fixed before the attempt, find it again after a commit
    // whose outcome is unknown.
    const qint64 caisseId = CommitIncertain::executer(
        m_databaseHelper,
        [&](DatabaseExecutor& txn) {
            const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
            // Keeps to one open session per enterprise and establishment. The test is in the same
            // transaction as the insert it protects; separating them would leave room for another
            // opening in between.
            if (txn.scalar(QStringLiteral(
                               "SELECT id FROM caisses WHERE entrepriseId = ? AND etablissementId = ? AND "
                               "statut = ? LIMIT 1"),
                           {entrepriseId, etablissementId, Caisse::statutOuverte}))
                throw CaisseException(messageDejaOuverte());
            // fondInitial is bound twice: it is the starting fund, which stays as it is, and the
            // first value of fondTheorique, which later movements change. fondCompte remains NULL
            // until the drawer is counted at closing.
            const qint64 id = txn.rawInsert(
                QStringLiteral(
                    "INSERT INTO caisses (dateOuverture, dateFermeture, fondInitial, fondTheorique, "
                    "fondCompte, "
                    "ecart, statut, devise, utilisateurId, utilisateurNom, observation, entrepriseId, "
                    "etablissementId) VALUES (?, NULL, ?, ?, NULL, 0.0, ?, ?, ?, ?, ?, ?, ?)"),
                {maintenant, fondInitial, fondInitial, Caisse::statutOuverte, devise, idUtilisateur,
                 utilisateurNom, observation.trimmed(), entrepriseId, etablissementId});
            // Written directly and not through insererMouvementDansTransaction, which would add
            // the fund to a balance that already contains it: an opening with 5000 would end at
            // 10000. It would also refuse an opening with 0. For session 12 the reference is
            // OUV-12.
            txn.rawInsert(
                QStringLiteral(
                    "INSERT INTO mouvements_caisse (caisseId, dateMouvement, type, montant, soldeApres, "
                    "reference, description, origine, utilisateurId, utilisateurNom, entrepriseId, "
                    "etablissementId) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {id, maintenant, TypesMouvementCaisse::ouverture, fondInitial, fondInitial,
                 QStringLiteral("OUV-") + QString::number(id), QStringLiteral("Ouverture de la caisse"),
                 OriginesMouvementCaisse::ouverture, idUtilisateur, utilisateurNom, entrepriseId,
                 etablissementId});
            // The audit entry goes through the same executor, so it is kept or dropped together
            // with the opening it describes.
            m_journal.enregistrerDansTransaction(
                txn, QStringLiteral("ouverture"), QStringLiteral("Ouverture de la caisse"),
                QStringLiteral("caisse"),
                DetailsEntreeAudit{QStringLiteral("caisse"), id, std::nullopt,
                                   QVariantMap{{QStringLiteral("fondInitial"), fondInitial},
                                               {QStringLiteral("devise"), devise}}});
            return id;
        },
        [&](DatabaseExecutor& executor) -> std::optional<qint64> {
            const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(executor);
            // The user is compared with IS because idUtilisateur may be NULL: "= NULL" matches no
            // row in SQL, and an opening made with nobody signed in would not be found again.
            const auto id = executor.scalar(
                QStringLiteral("SELECT id FROM caisses WHERE entrepriseId = ? AND etablissementId = ? AND "
                               "statut = ? AND dateOuverture = ? AND utilisateurId IS ? LIMIT 1"),
                {entrepriseId, etablissementId, Caisse::statutOuverte, maintenant, idUtilisateur});
            return id ? std::optional<qint64>(id->toLongLong()) : std::nullopt;
        });

    // The opening is already done here. If the read-back finds nothing, the exception reports only
    // that; it does not undo the session, and a new attempt would meet the refusal for one already
    // open.
    const auto caisse = recupererCaisseParId(caisseId);
    if (!caisse)
        throw CaisseException(messageOuverteNonRelue());
    return *caisse;
}

// Closes the open session against the amount counted in the drawer. A difference never blocks the
// closing; it is recorded in ecart.
Caisse CaisseService::fermerCaisse(const QString& saisie, double montantCompte) {
    m_autorisations.exiger(PermissionsApplication::ventesCreer);
    const QString observation = TexteSaisi::exiger(saisie, TexteSaisi::Genre::Note, TexteSaisi::longueurMotif,
                                                   QStringLiteral("L’observation"));
    // A count of 0 is valid, since the drawer may be empty.
    if (!std::isfinite(montantCompte) || montantCompte < 0.0)
        throw CaisseException(messageMontantCompteInvalide());
    MontantBorne::exiger(montantCompte);
    const QString maintenant = m_horloge.texteLocal();
    const auto [utilisateurId, utilisateurNom] = utilisateurCourant(m_utilisateur);
    const QVariant idUtilisateur = utilisateurId ? QVariant(*utilisateurId) : QVariant();

    // What the attempt and the search after an uncertain commit both have to return, so that the
    // rest of the method does not depend on which of them answered.
    struct Cloture {
        qint64 id = 0;
        double theorique = 0.0;
        double ecart = 0.0;
    };
    const Cloture cloture = CommitIncertain::executer(
        m_databaseHelper,
        [&](DatabaseExecutor& txn) {
            const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
            const auto ligne = txn.firstRow(
                QStringLiteral(
                    "SELECT * FROM caisses WHERE entrepriseId = ? AND etablissementId = ? AND statut = ? "
                    "ORDER BY dateOuverture DESC LIMIT 1"),
                {entrepriseId, etablissementId, Caisse::statutOuverte});
            if (!ligne)
                throw CaisseException(messageAucuneACloturer());
            const Caisse caisse = Caisse::fromMap(*ligne);
            if (!caisse.id)
                throw CaisseException(messageCaisseInvalide());
            // The difference is counted minus expected: 9500 counted for 10000 expected gives
            // -500, a shortage, and 10200 gives 200, a surplus. The balance is read in this
            // transaction, so it includes the movements recorded up to now.
            Cloture c{*caisse.id, caisse.fondTheorique, montantCompte - caisse.fondTheorique};
            // An empty note keeps the observation typed at the opening; any other text replaces
            // it.
            const QString note = observation.trimmed().isEmpty() ? caisse.observation : observation.trimmed();
            // fondTheorique is left untouched, so the closed row keeps the expected and the
            // counted amounts side by side. As statut must still be open, a session already closed
            // changes no row and is refused below.
            const int modifiees = txn.rawUpdate(
                QStringLiteral("UPDATE caisses SET dateFermeture = ?, fondCompte = ?, ecart = ?, statut = ?, "
                               "observation = ? "
                               "WHERE id = ? AND entrepriseId = ? AND etablissementId = ? AND statut = ?"),
                {maintenant, montantCompte, c.ecart, Caisse::statutCloturee, note, c.id, entrepriseId,
                 etablissementId, Caisse::statutOuverte});
            if (modifiees != 1)
                throw CaisseException(messageClotureImpossible());
            // This movement carries two different figures: montant is what was counted, and
            // soldeApres is the expected balance. In the example above they are 9500 and 10000. It
            // does not pass through the ordinary insertion, which would change the balance.
            txn.rawInsert(
                QStringLiteral(
                    "INSERT INTO mouvements_caisse (caisseId, dateMouvement, type, montant, soldeApres, "
                    "reference, description, origine, utilisateurId, utilisateurNom, entrepriseId, "
                    "etablissementId) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {c.id, maintenant, TypesMouvementCaisse::fermeture, montantCompte, c.theorique,
                 QStringLiteral("FER-") + QString::number(c.id), QStringLiteral("Clôture de la caisse"),
                 OriginesMouvementCaisse::fermeture, idUtilisateur, utilisateurNom, entrepriseId,
                 etablissementId});
            m_journal.enregistrerDansTransaction(
                txn, QStringLiteral("fermeture"), QStringLiteral("Clôture de la caisse"),
                QStringLiteral("caisse"),
                DetailsEntreeAudit{QStringLiteral("caisse"), c.id, std::nullopt,
                                   QVariantMap{{QStringLiteral("fondTheorique"), c.theorique},
                                               {QStringLiteral("fondCompte"), montantCompte},
                                               {QStringLiteral("ecart"), c.ecart}}});
            return c;
        },
        [&](DatabaseExecutor& executor) -> std::optional<Cloture> {
            // The closing's moment, fixed before the attempt, marks the session it closed.
            const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(executor);
            // The counted amount is matched along with the moment, and both are the very values
            // bound by the attempt, so the equality on a decimal column holds. The highest id wins
            // if several rows match.
            const auto ligne = executor.firstRow(
                QStringLiteral("SELECT id, fondTheorique, ecart FROM caisses WHERE entrepriseId = ? AND "
                               "etablissementId = ? AND statut = ? AND dateFermeture = ? AND fondCompte = ? "
                               "ORDER BY id DESC LIMIT 1"),
                {entrepriseId, etablissementId, Caisse::statutCloturee, maintenant, montantCompte});
            // An empty result tells the caller that no session carries this closing.
            if (!ligne)
                return std::nullopt;
            return Cloture{ligne->value(QStringLiteral("id")).toLongLong(),
                           ligne->value(QStringLiteral("fondTheorique")).toDouble(),
                           ligne->value(QStringLiteral("ecart")).toDouble()};
        });

    const auto caisse = recupererCaisseParId(cloture.id);
    if (!caisse)
        throw CaisseException(messageCloturerNonRelue());
    return *caisse;
}

MouvementCaisse CaisseService::enregistrerEntree(const QString& description, double montant) {
    return enregistrerMouvement(description, TypesMouvementCaisse::entree, montant);
}

// The amount is given as a positive number here too; the type alone makes it leave the drawer.
MouvementCaisse CaisseService::enregistrerSortie(const QString& description, double montant) {
    return enregistrerMouvement(description, TypesMouvementCaisse::sortie, montant);
}

// Common path of the manual inflow and outflow. Each direction has its own permission, and a type
// that is neither is refused here, even if insererMouvementDansTransaction would accept it.
MouvementCaisse CaisseService::enregistrerMouvement(const QString& description, const QString& type,
                                                    double montant) {
    if (TypesMouvementCaisse::estEntree(type))
        m_autorisations.exiger(PermissionsApplication::recusCaisseValiderEntree);
    else if (TypesMouvementCaisse::estSortie(type))
        m_autorisations.exiger(PermissionsApplication::recusCaisseValiderSortie);
    else
        throw CaisseException(messageTypeInvalide());
    // The amount and the text are refused before the transaction opens.
    if (!std::isfinite(montant) || montant <= 0.0)
        throw CaisseException(messageMontantInvalide());
    MontantBorne::exiger(montant);
    const auto [utilisateurId, utilisateurNom] = utilisateurCourant(m_utilisateur);
    auto db = m_databaseHelper.database();
    const QString saisie =
        TexteSaisi::exiger(description, TexteSaisi::Genre::Note, QStringLiteral("La description"));
    // The fallback text is for the audit entry only; the movement itself is stored with the
    // description as entered, possibly empty.
    const QString texte = saisie.isEmpty() ? QStringLiteral("Mouvement de caisse") : saisie;
    return db->transaction([&](DatabaseExecutor& txn) {
        // The movement comes first because the audit entry needs its id. If either write throws,
        // the exception leaves the lambda and the movement is not returned.
        const MouvementCaisse mouvement =
            insererMouvementDansTransaction(txn, saisie, OriginesMouvementCaisse::manuel, std::nullopt, type,
                                            montant, utilisateurId, utilisateurNom);
        m_journal.enregistrerDansTransaction(
            txn, type, texte, QStringLiteral("caisse"),
            DetailsEntreeAudit{
                QStringLiteral("mouvement_caisse"), mouvement.id, std::nullopt,
                QVariantMap{{QStringLiteral("type"), mouvement.type},
                            {QStringLiteral("montant"), mouvement.montant},
                            {QStringLiteral("reference"),
                             mouvement.reference ? QVariant(*mouvement.reference) : QVariant()},
                            {QStringLiteral("origine"), mouvement.origine}}});
        return mouvement;
    });
}

// An empty optional means that no session is open, which a page can show as a normal state;
// exigerCaisseOuverte is the variant that treats it as an error.
std::optional<Caisse> CaisseService::recupererCaisseOuverte() {
    exigerLecture();
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    const auto ligne = db->firstRow(
        QStringLiteral("SELECT * FROM caisses WHERE entrepriseId = ? AND etablissementId = ? AND statut = ? "
                       "ORDER BY dateOuverture DESC LIMIT 1"),
        {entrepriseId, etablissementId, Caisse::statutOuverte});
    if (!ligne)
        return std::nullopt;
    return Caisse::fromMap(*ligne);
}

Caisse CaisseService::exigerCaisseOuverte() {
    const auto caisse = recupererCaisseOuverte();
    if (!caisse)
        throw CaisseException(messageAucuneCaisseOuverte());
    return *caisse;
}

// A session of another establishment gives the same empty result as an id that does not exist.
std::optional<Caisse> CaisseService::recupererCaisseParId(qint64 caisseId) {
    exigerLecture();
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    const auto ligne = db->firstRow(
        QStringLiteral("SELECT * FROM caisses WHERE id = ? AND entrepriseId = ? AND etablissementId = ? "
                       "LIMIT 1"),
        {caisseId, entrepriseId, etablissementId});
    if (!ligne)
        return std::nullopt;
    return Caisse::fromMap(*ligne);
}

// Returns open and closed sessions, latest opening first. A single row that fromMap refuses makes
// the whole call throw, so no partial list is returned.
QList<Caisse> CaisseService::recupererHistoriqueCaisses() {
    exigerLecture();
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    QList<Caisse> caisses;
    for (const auto& ligne : db->rawQuery(QStringLiteral("SELECT * FROM caisses WHERE entrepriseId = ? AND "
                                                         "etablissementId = ? ORDER BY dateOuverture DESC"),
                                          {entrepriseId, etablissementId}))
        caisses << Caisse::fromMap(ligne);
    return caisses;
}

QList<MouvementCaisse> CaisseService::recupererMouvementsCaisse(qint64 caisseId) {
    exigerLecture();
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    // Without this lookup, an unknown session would return an empty list, just like a session with
    // no movement to show.
    if (!db->scalar(
            QStringLiteral("SELECT id FROM caisses WHERE id = ? AND entrepriseId = ? AND etablissementId = ? "
                           "LIMIT 1"),
            {caisseId, entrepriseId, etablissementId}))
        throw CaisseException(messageCaisseIntrouvable());
    QList<MouvementCaisse> mouvements;
    // The id settles the order of movements that share the same dateMouvement, so the last one
    // inserted still comes first.
    for (const auto& ligne : db->rawQuery(
             QStringLiteral("SELECT * FROM mouvements_caisse WHERE caisseId = ? AND entrepriseId = ? AND "
                            "etablissementId = ? ORDER BY dateMouvement DESC, id DESC"),
             {caisseId, entrepriseId, etablissementId}))
        mouvements << MouvementCaisse::fromMap(ligne);
    return mouvements;
}

// Adds up the amounts of two movement types in one session. SUM over no rows is NULL, which
// COALESCE turns into 0; an unknown session therefore totals 0 and raises no error, unlike in
// recupererMouvementsCaisse.
double CaisseService::total(qint64 caisseId, const QString& type1, const QString& type2) {
    exigerLecture();
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    const auto valeur = db->scalar(
        QStringLiteral(
            "SELECT COALESCE(SUM(montant), 0) AS total FROM mouvements_caisse WHERE caisseId = ? AND "
            "entrepriseId = ? AND etablissementId = ? AND type IN (?, ?)"),
        {caisseId, entrepriseId, etablissementId, type1, type2});
    return valeur ? valeur->toDouble() : 0.0;
}

// The opening fund is not an inflow here: a session opened with 10000 that then received 3000 and
// a positive adjustment of 500 totals 3500.
double CaisseService::calculerTotalEntrees(qint64 caisseId) {
    return total(caisseId, TypesMouvementCaisse::entree, TypesMouvementCaisse::ajustementPositif);
}

// Outflows are stored with positive amounts, so this total is positive as well and has to be
// subtracted by whoever combines it with the inflows.
double CaisseService::calculerTotalSorties(qint64 caisseId) {
    return total(caisseId, TypesMouvementCaisse::sortie, TypesMouvementCaisse::ajustementNegatif);
}

} // namespace zelvan
