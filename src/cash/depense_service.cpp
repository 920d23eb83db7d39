/*
 * Records expenses and lists them. An entry is validated, its right checked and its texts cleaned
 * before a single transaction picks the reference, moves the drawer for cash, inserts the row and
 * writes the audit entry. CommitIncertain runs that transaction and looks the expense up by its
 * reference when the commit fails. Two mutex-guarded tables in memory link attempts to their
 * numbers and hold the numbers whose outcome is unknown, so that a retry finds its own expense and
 * another attempt does not reuse its number.
 */
#include "cash/depense_service.h"

#include "cash/caisse_service.h"
#include "cash/categories_depense.h"
#include "cash/depense_exception.h"
#include "cash/origines_mouvement_caisse.h"
#include "cash/types_mouvement_caisse.h"
#include "core/audit_writer.h"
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
#include "core/zelvan_exception.h"
#include "payments/modes_paiement.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zelvan {

namespace {

// First tries and retries must format with the same width: a retry rebuilds its reference from the
// number alone and searches for that exact text.
constexpr int chiffresReference = 4;

// One series per expense day for the whole file, whichever establishment records it.
CompteurReferences::Serie serieDuJour(const QDate& jour) {
    // For 5 March 2025 the series is "DEP-20250305" and the prefix "DEP-20250305-", so number 7
    // becomes "DEP-20250305-0007".
    const QString texte = jour.toString(QStringLiteral("yyyyMMdd"));
    return {QStringLiteral("DEP-") + texte,
            QStringLiteral("depenses"),
            QStringLiteral("DEP-") + texte + QStringLiteral("-"),
            {},
            QStringLiteral("reference")};
}

} // namespace

DepenseService::DepenseService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                               PermissionAuthorizer& autorisations, const UtilisateurConnecte& utilisateur,
                               AuditWriter& journal, Horloge& horloge, CaisseService& caisse)
    : m_databaseHelper(databaseHelper), m_contexte(contexte), m_autorisations(autorisations),
      m_utilisateur(utilisateur), m_journal(journal), m_horloge(horloge), m_caisse(caisse) {}

void DepenseService::validerDepense(const QString& categorie, const QString& description,
                                    const QString& modePaiement, double montant) {
    // NaN <= 0.0 is false, so the comparison alone would let NaN through; the finite test must
    // stay.
    if (!std::isfinite(montant) || montant <= 0.0)
        throw DepenseException(messageMontant());
    if (!MontantBorne::valide(montant))
        throw DepenseException(MontantBorne::messageInvalide());
    if (categorie.trimmed().isEmpty())
        throw DepenseException(messageCategorieObligatoire());
    // Compared trimmed, as ajouterDepense stores it: " Loyer " is accepted and recorded as
    // "Loyer".
    if (!CategoriesDepense::codes().contains(categorie.trimmed()))
        throw DepenseException(messageCategorieInvalide());
    if (description.trimmed().isEmpty())
        throw DepenseException(messageDescription());
    // The expense keeps its own list of modes ("Mobile Money", "Autre"); outside it, a text
    // that is no payment mode at all says so, a known mode written otherwise keeps the
    // expense's sentence.
    if (!CategoriesDepense::modesPaiement().contains(modePaiement.trimmed())) {
        // A blank mode skips this sentence and gets the expense's own one below.
        if (!modePaiement.trimmed().isEmpty() && !ModesPaiement::connu(modePaiement))
            throw DepenseException(ModesPaiement::messageInconnu());
        throw DepenseException(messageMode());
    }
}

Depense DepenseService::ajouterDepense(const NouvelleDepense& saisie) {
    validerDepense(saisie.categorie, saisie.description, saisie.modePaiement, saisie.montant);
    const QString mode = saisie.modePaiement.trimmed();
    // One flag decides both the right required and whether the drawer moves, so the two cannot
    // disagree. The mode is trimmed first: " Espèces " counts as cash.
    const bool especes = mode == CategoriesDepense::especes;
    m_autorisations.exiger(especes ? PermissionsApplication::recusCaisseValiderSortie
                                   : PermissionsApplication::recusCaisseCreer);

    // From here to the try, nothing is written: a text refused at this stage needs no rollback and
    // leaves a number retained for this attempt untouched.
    Depense depense;
    depense.categorie = saisie.categorie.trimmed();
    depense.montant = saisie.montant;
    depense.description = TexteSaisi::exigerRempli(saisie.description, TexteSaisi::Genre::Note,
                                                   QStringLiteral("La description"), messageDescription());
    depense.beneficiaire =
        TexteSaisi::exiger(saisie.beneficiaire, TexteSaisi::Genre::Nom, QStringLiteral("Le bénéficiaire"));
    depense.modePaiement = mode;
    depense.dateDepense = DateIso::local(saisie.dateDepense);
    const QString observation =
        TexteSaisi::exiger(saisie.observation, TexteSaisi::Genre::Note, QStringLiteral("L’observation"));
    const QString creation = m_horloge.texteLocal();
    const auto [utilisateurId, utilisateurNom] = CaisseService::utilisateurCourant(m_utilisateur);
    const QVariant idUtilisateur = utilisateurId ? QVariant(*utilisateurId) : QVariant();
    // The series follows the day of the expense, not the day of entry: an expense entered today
    // for yesterday takes yesterday's next number.
    const CompteurReferences::Serie serie = serieDuJour(saisie.dateDepense.date());
    const QString tentative = saisie.tentative.trimmed();
    // A retry of an attempt that took a number (stored, or of unknown outcome) keeps that number.
    const std::optional<NumeroTentative> retenu = numeroDeLaTentative(tentative, serie.serie);

    // The reference this attempt tried, for the lookup after a failed commit.
    QString tentee;
    // Stays zero until the transaction has raised the counter, which tells the handlers below
    // whether there is a number to hold.
    qint64 numeroTente = 0;
    bool absenteVerifiee = false;
    // Serves twice: inside the transaction for a retained number, and after a failed commit. It
    // captures the reference variable itself, so it sees the value chosen later. The search
    // ignores the establishment because the series is shared by the whole file.
    const auto retrouver = [&](DatabaseExecutor& lecture) -> std::optional<Depense> {
        // No reference yet means the transaction stopped before choosing one, so there is nothing
        // to find.
        if (tentee.isEmpty())
            return std::nullopt;
        const auto ligne =
            lecture.firstRow(QStringLiteral("SELECT * FROM depenses WHERE reference = ? LIMIT 1"), {tentee});
        if (!ligne)
            return std::nullopt;
        return Depense::fromMap(*ligne);
    };
    try {
        Depense enregistree = CommitIncertain::executer(
            m_databaseHelper,
            [&](DatabaseExecutor& txn) {
                qint64 numero = 0;
                // A retry looks before it writes: if its expense is already stored, the exception
                // leaves the transaction before any cash moves.
                if (retenu) {
                    numero = retenu->numero;
                    tentee = CompteurReferences::formater(serie.prefixe, numero, chiffresReference);
                    if (const auto deja = retrouver(txn))
                        throw DepenseDejaEnregistreeException(*deja);
                    // Only now is the retained number known to be unused. If the lookup itself
                    // fails, this stays false and the attempt keeps its number, so the next try
                    // searches again.
                    absenteVerifiee = true;
                }
                // Read inside the transaction and passed on to the register, so the expense and
                // its movement belong to the same establishment.
                const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
                // The number is taken in the write that carries it: a refusal below rolls the
                // counter back with everything else. Numbers held by attempts of unknown outcome
                // are passed over.
                if (!retenu) {
                    // If the counter offers 8 while 8 is held by an uncertain attempt, max(8, 8 +
                    // 1) gives 9. With nothing held, max(8, 0 + 1) leaves the counter's 8.
                    numero = std::max(CompteurReferences::numeroSuivantLu(txn, serie),
                                      plusGrandNumeroIncertain(serie.serie) + 1);
                    tentee = CompteurReferences::formater(serie.prefixe, numero, chiffresReference);
                }
                // Needed for a retained number too: the counter change made by the earlier try may
                // have been rolled back with it.
                CompteurReferences::relever(txn, serie, numero);
                numeroTente = numero;
                depense.reference = tentee;
                QVariant caisseId;
                QVariant mouvementId;
                if (especes) {
                    // The movement comes first because the expense row stores its id. A closed
                    // register or a balance too low throws here, before the expense is inserted.
                    const MouvementCaisse mouvement = m_caisse.insererMouvementDansTransactionPourContexte(
                        txn, entrepriseId, etablissementId, depense.description,
                        OriginesMouvementCaisse::depense, depense.reference, TypesMouvementCaisse::sortie,
                        depense.montant, utilisateurId, utilisateurNom);
                    caisseId = mouvement.caisseId;
                    mouvementId = mouvement.id ? QVariant(*mouvement.id) : QVariant();
                }
                // Values are bound by position: fifteen for sixteen columns, since statut is the
                // literal 'validee' placed before the last one. A new column must be added at the
                // same place in both lists.
                const qint64 id = txn.rawInsert(
                    QStringLiteral(
                        "INSERT INTO depenses (reference, categorie, montant, description, beneficiaire, "
                        "mode_paiement, date_depense, observation, caisse_id, mouvement_caisse_id, "
                        "utilisateur_id, utilisateur_nom, entreprise_id, etablissement_id, statut, "
                        "date_creation) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'validee', ?)"),
                    {depense.reference, depense.categorie, depense.montant, depense.description,
                     depense.beneficiaire, depense.modePaiement, depense.dateDepense, observation, caisseId,
                     mouvementId, idUtilisateur, utilisateurNom, entrepriseId, etablissementId, creation});
                // Written through the same executor, so a failing audit entry undoes the expense
                // and the outflow as well.
                m_journal.enregistrerDansTransaction(
                    txn, QStringLiteral("creation"),
                    QStringLiteral("Création de la dépense ") + depense.reference, QStringLiteral("depenses"),
                    DetailsEntreeAudit{QStringLiteral("depense"), id, std::nullopt,
                                       QVariantMap{{QStringLiteral("reference"), depense.reference},
                                                   {QStringLiteral("categorie"), depense.categorie},
                                                   {QStringLiteral("montant"), depense.montant},
                                                   {QStringLiteral("description"), depense.description},
                                                   {QStringLiteral("beneficiaire"), depense.beneficiaire},
                                                   {QStringLiteral("modePaiement"), depense.modePaiement}}});
                depense.id = id;
                return depense;
            },
            retrouver);
        // Reached when the commit succeeded or the lookup found the row. The attempt keeps its
        // number even so, and submitting the same entry again meets the stored expense instead of
        // paying twice.
        retenirNumero(tentative, serie.serie, numeroTente, false);
        return enregistree;
    } catch (const IssueInconnueException&) {
        // Perhaps stored: the number stays held, for this attempt's retry alone.
        if (numeroTente > 0)
            retenirNumero(tentative, serie.serie, numeroTente, true);
        throw;
    } catch (const DepenseDejaEnregistreeException&) {
        // This exception is thrown only in the retained branch, so retenu has a value here. The
        // number is now known to be stored and stops being uncertain.
        retenirNumero(tentative, serie.serie, retenu->numero, false);
        throw;
    } catch (...) {
        // Refused, or known to be lost: nothing carries the number. A retained one is given
        // back only once this attempt saw that its expense is not stored.
        if (!retenu || absenteVerifiee)
            oublierTentative(tentative);
        throw;
    }
}

// Gives nothing for a blank or unknown identity, or when the expense day changed since the last
// try, in which case a new number is taken from the new day's series. The result is a copy, usable
// after the lock is released.
std::optional<DepenseService::NumeroTentative> DepenseService::numeroDeLaTentative(const QString& tentative,
                                                                                   const QString& serie) {
    if (tentative.isEmpty())
        return std::nullopt;
    // QMutex is not recursive by default: the helpers that take this lock must not call one
    // another while holding it.
    QMutexLocker verrou(&m_verrou);
    const auto trouve = m_numerosTentatives.constFind(tentative);
    // The same attempt is the same entry, of the same expense day.
    if (trouve == m_numerosTentatives.cend() || trouve->serie != serie)
        return std::nullopt;
    return *trouve;
}

// Gives 0 when the series holds no uncertain number, so that the caller's + 1 yields 1 and the
// counter decides.
qint64 DepenseService::plusGrandNumeroIncertain(const QString& serie) {
    QMutexLocker verrou(&m_verrou);
    qint64 plusGrand = 0;
    for (const qint64 n : m_numerosIncertains.value(serie))
        plusGrand = std::max(plusGrand, n);
    return plusGrand;
}

// An uncertain number is added to those other attempts pass over; a stored one is taken out.
// Either way the attempt's entry is written, replacing an earlier one.
void DepenseService::retenirNumero(const QString& tentative, const QString& serie, qint64 numero,
                                   bool incertain) {
    QMutexLocker verrou(&m_verrou);
    if (incertain) {
        m_numerosIncertains[serie].insert(numero);
    } else if (auto numeros = m_numerosIncertains.find(serie); numeros != m_numerosIncertains.end()) {
        // Stored: the counter holds it now.
        numeros->remove(numero);
        // Empty sets are dropped, so the table keeps only the series that still have an uncertain
        // number.
        if (numeros->isEmpty())
            m_numerosIncertains.erase(numeros);
    }
    // An attempt without an identity cannot be retried as itself: its number is only held.
    if (!tentative.isEmpty())
        m_numerosTentatives.insert(tentative, NumeroTentative{serie, numero});
}

// Afterwards the same identity counts as a first try and takes a fresh number. An attempt that
// never retained one has no entry, and the call does nothing.
void DepenseService::oublierTentative(const QString& tentative) {
    if (tentative.isEmpty())
        return;
    QMutexLocker verrou(&m_verrou);
    const auto trouve = m_numerosTentatives.find(tentative);
    if (trouve == m_numerosTentatives.end())
        return;
    // The series and number are read through the attempt's entry, so that entry must be erased
    // last.
    if (auto numeros = m_numerosIncertains.find(trouve->serie); numeros != m_numerosIncertains.end()) {
        numeros->remove(trouve->numero);
        if (numeros->isEmpty())
            m_numerosIncertains.erase(numeros);
    }
    m_numerosTentatives.erase(trouve);
}

QList<Depense> DepenseService::recupererDepenses() {
    // The right is checked before the database is opened.
    m_autorisations.exiger(PermissionsApplication::financesStatistiques);
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    QList<Depense> depenses;
    // The order relies on the stored date text sorting chronologically; the id separates equal
    // dates. One damaged row makes fromMap throw, and the whole list fails instead of omitting it.
    for (const auto& ligne : db->rawQuery(
             QStringLiteral("SELECT * FROM depenses WHERE entreprise_id = ? AND etablissement_id = ? "
                            "ORDER BY date_depense DESC, id DESC"),
             {entrepriseId, etablissementId}))
        depenses << Depense::fromMap(ligne);
    return depenses;
}

} // namespace zelvan
