/*
 * Keeps the supplier directory of the active enterprise and establishment, and reads what was
 * bought from each supplier. Reads pass a shared permission check, resolve the active pair of ids
 * and filter on it; amounts are zeroed afterwards for a user who may not see purchase prices.
 * Adding, changing and deleting each require their own permission, then write the row and its
 * outbox entry in one transaction. Typed text is cleaned before that transaction opens. Deleting
 * first refuses a supplier still held by documents, then detaches its purchases while keeping a
 * name on them.
 */
#include "purchasing/fournisseur_service.h"

#include "core/argument_invalide_error.h"
#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/outbox_writer.h"
#include "core/permission_authorizer.h"
#include "core/permission_refusee_exception.h"
#include "core/permissions_application.h"
#include "core/texte_saisi.h"
#include "core/valeur_ligne.h"
#include "core/zelvan_exception.h"

#include <QRegularExpression>

namespace zelvan {

using P = PermissionsApplication;

namespace {

// The columns Fournisseur::fromMap reads. A field added to the record must be added here too, or
// the directory reads would return it as absent.
const QString colonnes = QStringLiteral("id, nom, contactPrincipal, telephone, whatsapp, email, adresse, "
                                        "observations, dateCreation, dateModification");

// Cancelled purchases stay in the history but no longer count as bought.
const QString achatsComptes = QStringLiteral("COALESCE(UPPER(TRIM(statut)), 'VALIDE') <> 'ANNULE'");

QList<Fournisseur> lire(const SqlRows& lignes) {
    QList<Fournisseur> fournisseurs;
    fournisseurs.reserve(lignes.size());
    for (const auto& ligne : lignes)
        fournisseurs << Fournisseur::fromMap(ligne);
    return fournisseurs;
}

// The article count is a sum that may be fractional, since quantities are decimals, so it is read
// as a double and rounded to the nearest whole: 12.4 gives 12 and 12.5 gives 13. The last purchase
// date stays absent when the aggregate returned null.
StatistiquesFournisseur statistiques(const SqlRow& ligne) {
    StatistiquesFournisseur s;
    s.nombreAchats = ligne.value(QStringLiteral("nombreAchats")).toLongLong();
    s.montantTotal = ligne.value(QStringLiteral("montantTotal")).toDouble();
    s.nombreArticles = qRound64(ligne.value(QStringLiteral("nombreArticles")).toDouble());
    s.dernierAchat = ValeurLigne::texteOptionnel(ligne, QStringLiteral("dernierAchat"));
    return s;
}

// Stops before FROM so that the grouped read can append the supplier id to the columns. Without
// GROUP BY, an aggregate query returns one row even when nothing matches: the count is then 0,
// COALESCE turns the null sums into 0, and MAX stays null.
const QString selectStatistiques =
    QStringLiteral("SELECT COUNT(*) AS nombreAchats, COALESCE(SUM(montantTotal), 0) AS montantTotal, "
                   "COALESCE(SUM(nombreArticles), 0) AS nombreArticles, MAX(dateAchat) AS dernierAchat");

// The typed texts as every typed text is stored: cleaned, within their kind's length; the
// name is required.
Fournisseur fournisseurNettoye(const Fournisseur& saisi) {
    using G = TexteSaisi::Genre;
    // Only a text that was given is checked; an absent one stays absent and is not turned into an
    // empty string.
    const auto optionnel = [](const std::optional<QString>& texte, G genre, const QString& champ) {
        return texte ? std::optional<QString>(TexteSaisi::exiger(*texte, genre, champ)) : std::nullopt;
    };
    // Starting from a copy carries over the id, which the update relies on, and the dates as the
    // caller sent them. Both writers replace those dates before storing.
    Fournisseur f = saisi;
    f.nom = TexteSaisi::exigerRempli(saisi.nom, G::Nom, QStringLiteral("Le nom du fournisseur"),
                                     QStringLiteral("Nom obligatoire."));
    f.contactPrincipal = optionnel(saisi.contactPrincipal, G::Nom, QStringLiteral("Le contact"));
    f.telephone = optionnel(saisi.telephone, G::Reference, QStringLiteral("Le téléphone"));
    f.whatsapp = optionnel(saisi.whatsapp, G::Reference, QStringLiteral("Le numéro WhatsApp"));
    f.email = optionnel(saisi.email, G::Nom, QStringLiteral("L’e-mail"));
    f.adresse = optionnel(saisi.adresse, G::Note, QStringLiteral("L’adresse"));
    f.observations = optionnel(saisi.observations, G::Note, QStringLiteral("L’observation"));
    return f;
}

} // namespace

FournisseurService::FournisseurService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                                       PermissionAuthorizer& autorisations, OutboxWriter& outbox,
                                       Horloge& horloge)
    : m_db(databaseHelper), m_contexte(contexte), m_autorisations(autorisations), m_outbox(outbox),
      m_horloge(horloge) {}

// One granted code is enough, and the search stops at the first. Someone who may create purchases
// but not open the directory can therefore still read suppliers; the exception is for a user
// holding none of the codes.
void FournisseurService::exigerLecture() const {
    // Whoever sees the directory, or picks a supplier on a purchase or a document.
    for (const QString& code :
         {P::fournisseursVoir, P::achatsCreer, P::commandesFournisseursCreer, P::receptionsFournisseursCreer,
          P::bonsAchatFournisseursCreer, P::relevesFournisseursVoir})
        if (m_autorisations.peut(code))
            return;
    throw PermissionRefuseeException();
}

// Sorting ignores ASCII case, and the id settles equal names so that their order stays the same
// from one read to the next.
QList<Fournisseur> FournisseurService::recupererFournisseurs() {
    exigerLecture();
    auto db = m_db.database();
    const auto [e, et] = m_contexte.exigerIdsAvecExecutor(*db);
    return lire(
        db->rawQuery(QStringLiteral("SELECT ") + colonnes +
                         QStringLiteral(" FROM fournisseurs WHERE entrepriseId = ? AND etablissementId = ? "
                                        "ORDER BY nom COLLATE NOCASE, id"),
                     {e, et}));
}

// The same list and order as the full directory, narrowed to suppliers with the text in at least
// one of six fields. A null field makes its own LIKE null, which the OR chain passes over, so a
// missing e-mail does not hide a supplier whose name matches.
QList<Fournisseur> FournisseurService::rechercherFournisseurs(const QString& recherche) {
    exigerLecture();
    auto db = m_db.database();
    const auto [e, et] = m_contexte.exigerIdsAvecExecutor(*db);
    // " Alpha " becomes "%alpha%", matching anywhere in a field. An empty search becomes "%%",
    // which matches whatever text is there, so it returns the named suppliers unfiltered.
    const QString motif = QLatin1Char('%') + recherche.trimmed().toLower() + QLatin1Char('%');
    return lire(db->rawQuery(
        QStringLiteral("SELECT ") + colonnes +
            QStringLiteral(
                " FROM fournisseurs WHERE entrepriseId = ? AND etablissementId = ? AND ("
                "LOWER(nom) LIKE ? OR LOWER(contactPrincipal) LIKE ? OR LOWER(telephone) LIKE ? OR "
                "LOWER(whatsapp) LIKE ? OR LOWER(email) LIKE ? OR LOWER(adresse) LIKE ?) "
                "ORDER BY nom COLLATE NOCASE, id"),
        {e, et, motif, motif, motif, motif, motif, motif}));
}

qint64 FournisseurService::compterFournisseurs() {
    exigerLecture();
    auto db = m_db.database();
    const auto [e, et] = m_contexte.exigerIdsAvecExecutor(*db);
    return db
        ->scalar(QStringLiteral(
                     "SELECT COUNT(*) FROM fournisseurs WHERE entrepriseId = ? AND etablissementId = ?"),
                 {e, et})
        .value_or(0)
        .toLongLong();
}

// The id alone is not enough: a supplier of another enterprise or establishment gives the same
// empty result as an unknown id.
std::optional<Fournisseur> FournisseurService::recupererFournisseurParId(qint64 id) {
    exigerLecture();
    auto db = m_db.database();
    const auto [e, et] = m_contexte.exigerIdsAvecExecutor(*db);
    const auto ligne =
        db->firstRow(QStringLiteral("SELECT ") + colonnes +
                         QStringLiteral(" FROM fournisseurs WHERE id = ? AND entrepriseId = ? AND "
                                        "etablissementId = ? LIMIT 1"),
                     {id, e, et});
    if (!ligne)
        return std::nullopt;
    return Fournisseur::fromMap(*ligne);
}

// A duplicate needs both the same name and the same telephone, within the active pair. For " Alpha
// " with "70 11", the query looks for "alpha" and "7011", so a stored "Alpha" with "70 11"
// matches, while an "Alpha" with another number does not.
bool FournisseurService::doublonExiste(std::optional<qint64> idEnEdition, const QString& nom,
                                       const QString& telephone) {
    exigerLecture();
    auto db = m_db.database();
    const auto [e, et] = m_contexte.exigerIdsAvecExecutor(*db);
    static const QRegularExpression blancs(QStringLiteral("\\s+"));
    QString telephoneCompact = telephone;
    telephoneCompact.remove(blancs);
    // Placeholders are positional, so a condition that takes a value must be appended together
    // with its argument, in the same order.
    QStringList conditions{QStringLiteral("LOWER(TRIM(nom)) = ?"), QStringLiteral("entrepriseId = ?"),
                           QStringLiteral("etablissementId = ?")};
    QVariantList arguments{nom.trimmed().toLower(), e, et};
    if (!telephoneCompact.isEmpty()) {
        conditions << QStringLiteral("REPLACE(COALESCE(telephone, ''), ' ', '') = ?");
        arguments << telephoneCompact;
    } else {
        // With no number typed, only a namesake that also has no number counts as a duplicate.
        // This condition has no placeholder, hence no argument.
        conditions << QStringLiteral("COALESCE(TRIM(telephone), '') = ''");
    }
    // Leaves out the record being edited, which would otherwise be found as its own duplicate
    // whenever name and telephone are unchanged.
    if (idEnEdition) {
        conditions << QStringLiteral("id != ?");
        arguments << *idEnEdition;
    }
    return db
        ->firstRow(QStringLiteral("SELECT id FROM fournisseurs WHERE ") +
                       conditions.join(QStringLiteral(" AND ")) + QStringLiteral(" LIMIT 1"),
                   arguments)
        .has_value();
}

// The permission and the typed texts are checked before the transaction opens, so a refused entry
// never reaches the database. The returned record is built from the stored values, with no second
// read.
Fournisseur FournisseurService::ajouterFournisseur(const Fournisseur& saisi) {
    m_autorisations.exiger(P::fournisseursCreer);
    const Fournisseur fournisseur = fournisseurNettoye(saisi);
    const QString maintenant = m_horloge.texteLocal();
    return m_db.database()->transaction([&](DatabaseExecutor& txn) {
        const auto [e, et] = m_contexte.exigerIdsAvecExecutor(txn);
        QVariantMap valeurs = fournisseur.toMap();
        // The database assigns the id, so one sent by the caller is ignored.
        valeurs.remove(QStringLiteral("id"));
        const QString syncId = m_outbox.nouveauSyncId(entityType());
        valeurs.insert(QStringLiteral("syncId"), syncId);
        // Both dates take the same moment from the clock, replacing whatever the record carried,
        // so a new supplier starts with equal creation and modification dates.
        valeurs.insert(QStringLiteral("dateCreation"), maintenant);
        valeurs.insert(QStringLiteral("dateModification"), maintenant);
        valeurs.insert(QStringLiteral("entrepriseId"), e);
        valeurs.insert(QStringLiteral("etablissementId"), et);
        const qint64 id = txn.insert(QStringLiteral("fournisseurs"), valeurs);
        // Queued before the id is added to the map: the payload identifies the supplier by its
        // sync id and does not carry the local row id. Moving the next line above this one would
        // change what is sent.
        m_outbox.enqueue(syncId, entityType(), e, et, txn, SyncOperation::Create, valeurs);
        valeurs.insert(QStringLiteral("id"), id);
        return Fournisseur::fromMap(valeurs);
    });
}

// Replaces the whole record rather than patching it: an optional field left absent overwrites the
// stored value with null, so the caller must send the fields it wants to keep. A record without an
// id is refused before anything else is examined.
void FournisseurService::modifierFournisseur(const Fournisseur& saisi) {
    m_autorisations.exiger(P::fournisseursModifier);
    if (!saisi.id)
        throw ArgumentError(messageInvalide());
    const Fournisseur fournisseur = fournisseurNettoye(saisi);
    const QString maintenant = m_horloge.texteLocal();
    m_db.database()->transaction([&](DatabaseExecutor& txn) {
        const auto [e, et] = m_contexte.exigerIdsAvecExecutor(txn);
        // The full row is read, not just the record's columns, because the outbox payload further
        // down is built on top of it.
        const auto stocke = txn.firstRow(
            QStringLiteral(
                "SELECT * FROM fournisseurs WHERE id = ? AND entrepriseId = ? AND etablissementId = ? "
                "LIMIT 1"),
            {*fournisseur.id, e, et});
        if (!stocke)
            throw StateError(messageIntrouvable());
        QVariantMap valeurs = fournisseur.toMap();
        valeurs.remove(QStringLiteral("id"));
        // The creation date is the stored one: a page that sends another cannot rewrite history.
        valeurs.insert(QStringLiteral("dateCreation"), stocke->value(QStringLiteral("dateCreation")));
        // The sync id is what ties the outbox entries to this supplier, so an update carries the
        // stored one forward and never makes a new one.
        valeurs.insert(QStringLiteral("syncId"), stocke->value(QStringLiteral("syncId")));
        valeurs.insert(QStringLiteral("dateModification"), maintenant);
        // Exactly one row must change; any other count throws inside the transaction, before an
        // outbox entry is queued.
        if (txn.update(QStringLiteral("fournisseurs"), valeurs,
                       QStringLiteral("id = ? AND entrepriseId = ? AND etablissementId = ?"),
                       {*fournisseur.id, e, et}) != 1)
            throw StateError(messageIntrouvable());
        // The stored row overlaid with the new values, so the payload describes the complete
        // supplier, including columns the record does not have, such as the context ids.
        QVariantMap payload = *stocke;
        for (auto it = valeurs.cbegin(); it != valeurs.cend(); ++it)
            payload.insert(it.key(), it.value());
        m_outbox.enqueue(stocke->value(QStringLiteral("syncId")), entityType(), e, et, txn,
                         SyncOperation::Update, payload);
    });
}

// The order matters: read the supplier, refuse if documents hold it, detach its purchases, delete
// the row, then queue the deletion. The exceptions are thrown inside the transaction, so a late
// failure does not leave purchases detached from a supplier that still exists.
void FournisseurService::supprimerFournisseur(qint64 id) {
    m_autorisations.exiger(P::fournisseursSupprimer);
    m_db.database()->transaction([&](DatabaseExecutor& txn) {
        const auto [e, et] = m_contexte.exigerIdsAvecExecutor(txn);
        // The name and the sync id are taken now because both are needed later: the name for the
        // purchases being detached, the sync id once the row is gone.
        const auto stocke =
            txn.firstRow(QStringLiteral("SELECT nom, syncId FROM fournisseurs WHERE id = ? AND "
                                        "entrepriseId = ? AND etablissementId = ? LIMIT 1"),
                         {id, e, et});
        if (!stocke)
            throw StateError(messageIntrouvable());
        // Bills and settlements hold the supplier without a way to let go: say so in words,
        // before anything is detached, rather than let the database refuse halfway.
        const bool lie =
            txn.firstRow(
                   QStringLiteral("SELECT 1 FROM bons_achat_fournisseurs WHERE fournisseurId = ? "
                                  "UNION ALL SELECT 1 FROM reglements_fournisseurs WHERE fournisseurId = ? "
                                  "LIMIT 1"),
                   {id, id})
                .has_value();
        if (lie)
            throw StateError(messageDocumentLie());
        // A purchase that already has a supplier name keeps it, and a blank one takes the current
        // name. If the supplier is now "Alpha SA", a purchase recorded under "Alpha" still says
        // "Alpha". This must run before the delete, while fournisseurId still finds the purchases.
        txn.rawUpdate(
            QStringLiteral("UPDATE achats_groupes SET fournisseurNom = CASE WHEN TRIM(COALESCE("
                           "fournisseurNom, '')) <> '' THEN fournisseurNom ELSE ? END, fournisseurId = NULL "
                           "WHERE fournisseurId = ? AND entrepriseId = ? AND etablissementId = ?"),
            {stocke->value(QStringLiteral("nom")), id, e, et});
        if (txn.rawDelete(QStringLiteral("DELETE FROM fournisseurs WHERE id = ? AND entrepriseId = ? AND "
                                         "etablissementId = ?"),
                          {id, e, et}) != 1)
            throw StateError(messageIntrouvable());
        // The row no longer exists, so the payload is empty and the sync id alone says which
        // supplier was deleted.
        m_outbox.enqueue(stocke->value(QStringLiteral("syncId")), entityType(), e, et, txn,
                         SyncOperation::Delete, QVariantMap{});
    });
}

// Separate from the right to read: without it the reads below still succeed, with their amounts
// set to 0. A caller can use it to tell a hidden amount from a real zero.
bool FournisseurService::montantsVisibles() const {
    return m_autorisations.peut(P::financesPrixAchat);
}

// Cancelled purchases are left out. Without the right to see prices, only the total amount is
// cleared; the counts and the last purchase date are still returned.
StatistiquesFournisseur FournisseurService::statistiquesFournisseur(qint64 id) {
    exigerLecture();
    auto db = m_db.database();
    const auto [e, et] = m_contexte.exigerIdsAvecExecutor(*db);
    const auto ligne = db->firstRow(selectStatistiques +
                                        QStringLiteral(" FROM achats_groupes WHERE fournisseurId = ? AND "
                                                       "entrepriseId = ? AND etablissementId = ? AND ") +
                                        achatsComptes,
                                    {id, e, et});
    StatistiquesFournisseur s = ligne ? statistiques(*ligne) : StatistiquesFournisseur{};
    if (!montantsVisibles())
        s.montantTotal = 0;
    return s;
}

// One grouped query for the whole directory instead of one per supplier. A supplier with no
// counted purchase has no entry in the result, so a missing key means zero purchases, not an
// unknown supplier. Purchases without a supplier, including those detached by a deletion, are
// excluded; their null id would otherwise be read as key 0.
QHash<qint64, StatistiquesFournisseur> FournisseurService::statistiquesFournisseurs() {
    exigerLecture();
    auto db = m_db.database();
    const auto [e, et] = m_contexte.exigerIdsAvecExecutor(*db);
    // Asked once before the loop, since the answer is the same for the whole result.
    const bool montants = montantsVisibles();
    QHash<qint64, StatistiquesFournisseur> resultat;
    for (const auto& ligne :
         db->rawQuery(selectStatistiques +
                          QStringLiteral(", fournisseurId FROM achats_groupes WHERE "
                                         "fournisseurId IS NOT NULL AND entrepriseId = ? AND "
                                         "etablissementId = ? AND ") +
                          achatsComptes + QStringLiteral(" GROUP BY fournisseurId"),
                      {e, et})) {
        StatistiquesFournisseur s = statistiques(ligne);
        if (!montants)
            s.montantTotal = 0;
        resultat.insert(ligne.value(QStringLiteral("fournisseurId")).toLongLong(), s);
    }
    return resultat;
}

// Unlike the statistics, this list includes cancelled purchases, so it can hold more records than
// nombreAchats reports: three purchases with one cancelled give three records here and a count of
// 2. Newest come first, and the higher id leads when two share the same date.
QList<AchatGroupe> FournisseurService::recupererHistoriqueAchats(qint64 id) {
    exigerLecture();
    auto db = m_db.database();
    const auto [e, et] = m_contexte.exigerIdsAvecExecutor(*db);
    const bool montants = montantsVisibles();
    QList<AchatGroupe> achats;
    for (const auto& ligne :
         db->rawQuery(QStringLiteral("SELECT * FROM achats_groupes WHERE fournisseurId = ? AND "
                                     "entrepriseId = ? AND etablissementId = ? "
                                     "ORDER BY dateAchat DESC, id DESC"),
                      {id, e, et})) {
        achats << AchatGroupe::fromMap(ligne);
        // As the purchase history: without the right to see prices, no amount leaves here.
        if (!montants)
            achats.last().montantTotal = 0;
    }
    return achats;
}

} // namespace zelvan
