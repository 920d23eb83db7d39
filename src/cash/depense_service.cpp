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

#include <algorithm>
#include <cmath>
#include <optional>

namespace zelvan {

namespace {

constexpr int chiffresReference = 4;

// One series per expense day for the whole file, whichever establishment records it.
CompteurReferences::Serie serieDuJour(const QDate& jour) {
    const QString texte = jour.toString(QStringLiteral("yyyyMMdd"));
    return {QStringLiteral("DEP-") + texte,
            QStringLiteral("depenses"),
            QStringLiteral("DEP-") + texte + QStringLiteral("-"),
            {},
            QStringLiteral("reference")};
}

// The number of a reference of the series: the prefix, then at least the series' digits and
// nothing else.
std::optional<qint64> numeroDeReference(const QString& reference, const QString& prefixe) {
    if (!reference.startsWith(prefixe))
        return std::nullopt;
    const QString fin = reference.mid(prefixe.size());
    if (fin.size() < chiffresReference || fin.size() > 18)
        return std::nullopt;
    for (const QChar c : fin)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const qint64 numero = fin.toLongLong();
    if (numero < 1)
        return std::nullopt;
    return numero;
}

} // namespace

DepenseService::DepenseService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                               PermissionAuthorizer& autorisations, const UtilisateurConnecte& utilisateur,
                               AuditWriter& journal, Horloge& horloge, CaisseService& caisse)
    : m_databaseHelper(databaseHelper), m_contexte(contexte), m_autorisations(autorisations),
      m_utilisateur(utilisateur), m_journal(journal), m_horloge(horloge), m_caisse(caisse) {}

void DepenseService::validerDepense(const QString& categorie, const QString& description,
                                    const QString& modePaiement, double montant) {
    if (!std::isfinite(montant) || montant <= 0.0)
        throw DepenseException(messageMontant());
    if (!MontantBorne::valide(montant))
        throw DepenseException(MontantBorne::messageInvalide());
    if (categorie.trimmed().isEmpty())
        throw DepenseException(messageCategorieObligatoire());
    if (!CategoriesDepense::codes().contains(categorie.trimmed()))
        throw DepenseException(messageCategorieInvalide());
    if (description.trimmed().isEmpty())
        throw DepenseException(messageDescription());
    if (!CategoriesDepense::modesPaiement().contains(modePaiement.trimmed()))
        throw DepenseException(messageMode());
}

Depense DepenseService::ajouterDepense(const NouvelleDepense& saisie) {
    validerDepense(saisie.categorie, saisie.description, saisie.modePaiement, saisie.montant);
    const QString mode = saisie.modePaiement.trimmed();
    const bool especes = mode == CategoriesDepense::especes;
    m_autorisations.exiger(especes ? PermissionsApplication::recusCaisseValiderSortie
                                   : PermissionsApplication::recusCaisseCreer);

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
    const CompteurReferences::Serie serie = serieDuJour(saisie.dateDepense.date());

    // Fixed before the first attempt: the reference names the expense across a failed commit
    // and across the page's retries of the same entry.
    const QString fixee = saisie.reference.trimmed();
    const bool remise = fixee.isEmpty();
    qint64 numero = 0;
    if (remise) {
        numero = remettreNumero(serie);
        depense.reference = CompteurReferences::formater(serie.prefixe, numero, chiffresReference);
    } else {
        const auto lu = numeroDeReference(fixee, serie.prefixe);
        if (!lu)
            throw ArgumentError(
                QStringLiteral("La référence %1 n’appartient pas à la série du %2.")
                    .arg(fixee, saisie.dateDepense.date().toString(QStringLiteral("dd/MM/yyyy"))));
        numero = *lu;
        depense.reference = fixee;
    }

    const auto retrouver = [&](DatabaseExecutor& lecture) -> std::optional<Depense> {
        const auto ligne = lecture.firstRow(
            QStringLiteral("SELECT * FROM depenses WHERE reference = ? LIMIT 1"), {depense.reference});
        if (!ligne)
            return std::nullopt;
        return Depense::fromMap(*ligne);
    };
    try {
        Depense enregistree = CommitIncertain::executer(
            m_databaseHelper,
            [&](DatabaseExecutor& txn) {
                if (const auto deja = retrouver(txn))
                    throw DepenseDejaEnregistreeException(*deja);
                const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
                // The number is taken for good with the row that carries it.
                CompteurReferences::relever(txn, serie, numero);
                QVariant caisseId;
                QVariant mouvementId;
                if (especes) {
                    const MouvementCaisse mouvement = m_caisse.insererMouvementDansTransactionPourContexte(
                        txn, entrepriseId, etablissementId, depense.description,
                        OriginesMouvementCaisse::depense, depense.reference, TypesMouvementCaisse::sortie,
                        depense.montant, utilisateurId, utilisateurNom);
                    caisseId = mouvement.caisseId;
                    mouvementId = mouvement.id ? QVariant(*mouvement.id) : QVariant();
                }
                const qint64 id = txn.rawInsert(
                    QStringLiteral(
                        "INSERT INTO depenses (reference, categorie, montant, description, beneficiaire, "
                        "mode_paiement, date_depense, observation, caisse_id, mouvement_caisse_id, "
                        "utilisateur_id, utilisateur_nom, entreprise_id, etablissement_id, statut, "
                        "date_creation) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'validee', ?)"),
                    {depense.reference, depense.categorie, depense.montant, depense.description,
                     depense.beneficiaire, depense.modePaiement, depense.dateDepense, observation, caisseId,
                     mouvementId, idUtilisateur, utilisateurNom, entrepriseId, etablissementId, creation});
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
        return enregistree;
    } catch (const IssueInconnueException&) {
        // Perhaps stored: the number stays handed out.
        throw;
    } catch (...) {
        // Refused, or lost by the disk: nothing carries the number, the next entry may have it.
        if (remise)
            rendreNumero(serie.serie, numero);
        throw;
    }
}

QString DepenseService::nouvelleReference(const QDate& jour) {
    const CompteurReferences::Serie serie = serieDuJour(jour);
    return CompteurReferences::formater(serie.prefixe, remettreNumero(serie), chiffresReference);
}

qint64 DepenseService::remettreNumero(const CompteurReferences::Serie& serie) {
    QMutexLocker verrou(&m_verrou);
    auto db = m_databaseHelper.database();
    const qint64 numero =
        std::max(CompteurReferences::numeroSuivantLu(*db, serie), m_numerosRemis.value(serie.serie, 0) + 1);
    m_numerosRemis.insert(serie.serie, numero);
    return numero;
}

void DepenseService::rendreNumero(const QString& serie, qint64 numero) {
    QMutexLocker verrou(&m_verrou);
    // Only the last one handed out goes back, and only when nothing stored it: any other is
    // below a number another attempt holds.
    const auto trouve = m_numerosRemis.find(serie);
    if (trouve != m_numerosRemis.end() && *trouve == numero)
        *trouve = numero - 1;
}

QList<Depense> DepenseService::recupererDepenses() {
    m_autorisations.exiger(PermissionsApplication::financesStatistiques);
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    QList<Depense> depenses;
    for (const auto& ligne : db->rawQuery(
             QStringLiteral("SELECT * FROM depenses WHERE entreprise_id = ? AND etablissement_id = ? "
                            "ORDER BY date_depense DESC, id DESC"),
             {entrepriseId, etablissementId}))
        depenses << Depense::fromMap(ligne);
    return depenses;
}

} // namespace zelvan
