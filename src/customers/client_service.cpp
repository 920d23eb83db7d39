/*
 * Reads and writes customers within one company and establishment, a pair of ids asked of the
 * context service at each database call. A write first checks its permission, and for an addition
 * or edit cleans what was typed. It then changes the table and queues the matching outbox entry in
 * the same transaction, so the two belong together. Purchase figures are computed from the sales
 * table on demand, leaving cancelled sales out.
 */
#include "customers/client_service.h"

#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/outbox_writer.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "core/texte_recherche.h"
#include "core/texte_saisi.h"
#include "core/zelvan_exception.h"

namespace zelvan {

namespace {

// Passed to the outbox with each creation, update and deletion below, and when a new syncId is
// made.
const QString typeEntite = QStringLiteral("client");

// A sale counts in the figures unless it was cancelled; a NULL status is a valid sale.
const QString venteValide = QStringLiteral("COALESCE(statut, 'VALIDE') <> 'ANNULEE'");

} // namespace

// The services are kept by reference, so they must outlive this object.
ClientService::ClientService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                             PermissionAuthorizer& autorisations, OutboxWriter& outbox, Horloge& horloge)
    : m_databaseHelper(databaseHelper), m_contexte(contexte), m_autorisations(autorisations),
      m_outbox(outbox), m_horloge(horloge) {}

QString ClientService::plier(const QString& texte) {
    return TexteRecherche::plier(texte);
}

// Makes typed text literal inside a LIKE pattern: 10%_a becomes 10\%\_a. The backslash is escaped
// as well, because the query names it as its escape character; left alone, it would change the
// meaning of the character after it.
QString ClientService::echapperLike(const QString& texte) {
    QString echappe;
    echappe.reserve(texte.size());
    for (const QChar c : texte) {
        if (c == u'\\' || c == u'%' || c == u'_')
            echappe.append(u'\\');
        echappe.append(c);
    }
    return echappe;
}

QList<Client> ClientService::recupererClients() {
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    QList<Client> clients;
    for (const auto& ligne :
         db->rawQuery(QStringLiteral("SELECT * FROM clients WHERE entrepriseId = ? AND etablissementId = ? "
                                     "ORDER BY nom ASC"),
                      {entrepriseId, etablissementId}))
        clients << Client::fromMap(ligne);
    return clients;
}

// A lighter read than the full list, for callers that need to turn ids into names. Columns are
// taken by position, so 0 and 1 must follow the order of the SELECT.
QHash<qint64, QString> ClientService::nomsClients() {
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    QHash<qint64, QString> noms;
    db->rawQueryEach(
        QStringLiteral("SELECT id, nom FROM clients WHERE entrepriseId = ? AND etablissementId = ?"),
        {entrepriseId, etablissementId},
        [&](const SqlRowView& ligne) { noms.insert(ligne.integer(0), ligne.text(1)); });
    return noms;
}

QList<Client> ClientService::rechercherClients(const QString& texte) {
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    // Numbers match as typed. Names, e-mails and addresses are folded on both sides by the
    // connection's search function: SQLite's LOWER and LIKE fold ASCII letters only, so "é"
    // would miss "É" and "e". An empty field counts as empty text, as the folding of a
    // missing value does.
    const QString motif = QLatin1Char('%') + echapperLike(texte) + QLatin1Char('%');
    // Not escaped, unlike the pattern: instr looks for plain text, where % and _ have no special
    // meaning.
    const QString cherche = plier(texte);
    QList<Client> clients;
    // The parentheses keep the context filter in force for all five alternatives; without them, a
    // match by name could come from another establishment. The seven values follow the
    // placeholders: two ids, the pattern twice, the folded text three times. When the folded text
    // is empty, instr returns 1 and the whole list comes back.
    for (const auto& ligne : db->rawQuery(
             QStringLiteral("SELECT * FROM clients WHERE entrepriseId = ? AND etablissementId = ? AND ("
                            "telephone LIKE ? ESCAPE '\\' OR whatsapp LIKE ? ESCAPE '\\' "
                            "OR instr(plier_recherche(COALESCE(nom, '')), ?) > 0 "
                            "OR instr(plier_recherche(COALESCE(email, '')), ?) > 0 "
                            "OR instr(plier_recherche(COALESCE(adresse, '')), ?) > 0) ORDER BY nom ASC"),
             {entrepriseId, etablissementId, motif, motif, cherche, cherche, cherche}))
        clients << Client::fromMap(ligne);
    return clients;
}

// A customer of another establishment reads as absent, just like an unknown id.
std::optional<Client> ClientService::recupererClientParId(qint64 clientId) {
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    const auto ligne =
        db->firstRow(QStringLiteral("SELECT * FROM clients WHERE id = ? AND entrepriseId = ? AND "
                                    "etablissementId = ? LIMIT 1"),
                     {clientId, entrepriseId, etablissementId});
    if (!ligne)
        return std::nullopt;
    return Client::fromMap(*ligne);
}

namespace {
// The name and the notes as they are stored and printed: cleaned, and limited with the
// field's own message before any write.
Client clientVerifie(const Client& saisi) {
    // Works on a copy: the telephone, WhatsApp and e-mail fields pass through as typed, and so do
    // the id and dates.
    Client client = saisi;
    // A name that cleans to nothing (spaces, controls, an override) is no name.
    client.nom =
        TexteSaisi::exigerRempli(saisi.nom, TexteSaisi::Genre::Nom, QStringLiteral("Le nom du client"),
                                 ClientService::messageNomObligatoire());
    // An absent note stays absent, so it is stored as NULL and not as an empty text.
    if (saisi.observations)
        client.observations = TexteSaisi::exiger(*saisi.observations, TexteSaisi::Genre::Note,
                                                 TexteSaisi::longueurMotif, QStringLiteral("L’observation"));
    if (saisi.adresse)
        client.adresse = TexteSaisi::exiger(*saisi.adresse, TexteSaisi::Genre::Note,
                                            TexteSaisi::longueurMotif, QStringLiteral("L’adresse"));
    return client;
}
} // namespace

// Returns the customer as stored, with its new id. The id and dates in `saisi` are ignored. The
// permission and the text are checked before the transaction opens, so a refusal there touches no
// row.
Client ClientService::ajouterClient(const Client& saisi) {
    m_autorisations.exiger(PermissionsApplication::clientsCreer);
    const Client client = clientVerifie(saisi);
    // Read once, so the creation and modification dates of a new customer are equal.
    const QString maintenant = m_horloge.texteLocal();
    auto db = m_databaseHelper.database();
    return db->transaction([&](DatabaseExecutor& txn) {
        const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
        const QString syncId = m_outbox.nouveauSyncId(typeEntite);
        // Eleven columns and eleven values, matched by position: a column added to one list must
        // be added at the same place in the other.
        const qint64 id = txn.rawInsert(
            QStringLiteral("INSERT INTO clients (nom, telephone, whatsapp, email, adresse, observations, "
                           "dateCreation, dateModification, syncId, entrepriseId, etablissementId) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {client.nom, client.telephone ? QVariant(*client.telephone) : QVariant(),
             client.whatsapp ? QVariant(*client.whatsapp) : QVariant(),
             client.email ? QVariant(*client.email) : QVariant(),
             client.adresse ? QVariant(*client.adresse) : QVariant(),
             client.observations ? QVariant(*client.observations) : QVariant(), maintenant, maintenant,
             syncId, entrepriseId, etablissementId});
        // Read back because the outbox entry carries the whole stored row, including columns that
        // Client doesn't hold, such as syncId.
        const auto ligne = txn.firstRow(QStringLiteral("SELECT * FROM clients WHERE id = ?"), {id});
        if (!ligne)
            throw StateError(messageClientIntrouvable());
        m_outbox.enqueue(syncId, typeEntite, entrepriseId, etablissementId, txn, SyncOperation::Create,
                         *ligne);
        return Client::fromMap(*ligne);
    });
}

// Rewrites all the editable columns, not just the changed ones, so `saisi` must be a complete
// record: a field left absent is stored as NULL. That includes dateCreation, which is taken from
// the caller, while dateModification comes from the clock.
void ClientService::modifierClient(const Client& saisi) {
    m_autorisations.exiger(PermissionsApplication::clientsModifier);
    const Client client = clientVerifie(saisi);
    const QString maintenant = m_horloge.texteLocal();
    auto db = m_databaseHelper.database();
    db->transaction([&](DatabaseExecutor& txn) {
        const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
        // An absent id is bound as NULL. In SQL, id = NULL matches no row, so the update changes
        // nothing and ends in the "introuvable" error below.
        const QVariant id = client.id ? QVariant(*client.id) : QVariant();
        const QVariantMap valeurs = client.toMap();
        const int modifiees = txn.rawUpdate(
            QStringLiteral("UPDATE clients SET nom = ?, telephone = ?, whatsapp = ?, email = ?, adresse = ?, "
                           "observations = ?, dateCreation = ?, dateModification = ? WHERE id = ? AND "
                           "entrepriseId = ? AND etablissementId = ?"),
            {valeurs.value(QStringLiteral("nom")), valeurs.value(QStringLiteral("telephone")),
             valeurs.value(QStringLiteral("whatsapp")), valeurs.value(QStringLiteral("email")),
             valeurs.value(QStringLiteral("adresse")), valeurs.value(QStringLiteral("observations")),
             valeurs.value(QStringLiteral("dateCreation")), maintenant, id, entrepriseId, etablissementId});
        // Zero rows means an unknown id or a customer of another establishment; the caller gets
        // the same error for both.
        if (modifiees != 1)
            throw StateError(messageClientIntrouvable());
        // Client has no syncId, so the stored row is read for it, and for the updated content to
        // send.
        const auto ligne =
            txn.firstRow(QStringLiteral("SELECT * FROM clients WHERE id = ? AND entrepriseId = ? AND "
                                        "etablissementId = ?"),
                         {id, entrepriseId, etablissementId});
        if (!ligne)
            throw StateError(messageClientIntrouvable());
        m_outbox.enqueue(ligne->value(QStringLiteral("syncId")), typeEntite, entrepriseId, etablissementId,
                         txn, SyncOperation::Update, *ligne);
        return 0;
    });
}

// The steps depend on their order: read the name and syncId while the row exists, refuse if a
// receivable remains, detach the sales, delete, then queue the deletion.
void ClientService::supprimerClient(qint64 clientId) {
    m_autorisations.exiger(PermissionsApplication::clientsSupprimer);
    auto db = m_databaseHelper.database();
    db->transaction([&](DatabaseExecutor& txn) {
        const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(txn);
        const auto stocke = txn.firstRow(
            QStringLiteral("SELECT nom, syncId FROM clients WHERE id = ? AND entrepriseId = ? AND "
                           "etablissementId = ? LIMIT 1"),
            {clientId, entrepriseId, etablissementId});
        if (!stocke)
            throw StateError(messageClientIntrouvable());
        // A receivable holds its customer without a way to let go: say so in words before
        // the sales are detached, rather than let the database refuse halfway with its own
        // text. The foreign key stays the last guard.
        if (txn.firstRow(QStringLiteral("SELECT 1 FROM creances_clients WHERE clientId = ? LIMIT 1"),
                         {clientId}))
            throw StateError(messageClientAvecCreances());
        // Sales outlive their customer. One with clientId 7 ends up with clientId NULL and the
        // name read above in clientNom, so it still shows who bought. This has to come before the
        // delete, while the sales still point to the customer.
        txn.rawUpdate(
            QStringLiteral("UPDATE ventes_groupes SET clientId = NULL, clientNom = ? WHERE clientId = ? "
                           "AND entrepriseId = ? AND etablissementId = ?"),
            {stocke->value(QStringLiteral("nom")), clientId, entrepriseId, etablissementId});
        if (txn.rawDelete(QStringLiteral("DELETE FROM clients WHERE id = ? AND entrepriseId = ? AND "
                                         "etablissementId = ?"),
                          {clientId, entrepriseId, etablissementId}) != 1)
            throw StateError(messageClientIntrouvable());
        // No row is left to send, so the content is empty and the syncId alone tells which
        // customer was deleted.
        m_outbox.enqueue(stocke->value(QStringLiteral("syncId")), typeEntite, entrepriseId, etablissementId,
                         txn, SyncOperation::Delete, QVariantMap{});
        return 0;
    });
}

// Computes one aggregate over a customer's sales that weren't cancelled. Both texts go into a
// single arg call, which fills %1 and %2 in one pass, so a percent sign inside either is not taken
// for a placeholder. The ids are bound as values.
QVariant ClientService::statistique(const QString& expression, qint64 clientId) {
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    // `expression` is one of the fixed aggregates of this file, never input.
    return db
        ->scalar(QStringLiteral("SELECT %1 FROM ventes_groupes WHERE clientId = ? AND entrepriseId = ? AND "
                                "etablissementId = ? AND %2")
                     .arg(expression, venteValide),
                 {clientId, entrepriseId, etablissementId})
        .value_or(QVariant());
}

// SUM over no rows is NULL in SQL, and COALESCE turns it into 0 for a customer without sales.
double ClientService::montantTotalAchats(qint64 clientId) {
    return statistique(QStringLiteral("COALESCE(SUM(montantTotal), 0)"), clientId).toDouble();
}

double ClientService::beneficeTotal(qint64 clientId) {
    return statistique(QStringLiteral("COALESCE(SUM(benefice), 0)"), clientId).toDouble();
}

qint64 ClientService::nombreArticles(qint64 clientId) {
    return statistique(QStringLiteral("COALESCE(SUM(nombreArticles), 0)"), clientId).toLongLong();
}

std::optional<QString> ClientService::derniereVisite(qint64 clientId) {
    // No COALESCE here, on purpose of the result: MAX over no rows stays NULL, which becomes "no
    // visit" below.
    const QVariant date = statistique(QStringLiteral("MAX(dateVente)"), clientId);
    if (date.isNull())
        return std::nullopt;
    return date.toString();
}

// Gives the figures of many customers with one query instead of several per customer. A customer
// with no valid sale has no entry, so callers must treat a missing key as zero purchases. For
// sales of 10 and 15 plus a cancelled one of 40, the entry holds 2 tickets and a total of 25.
QHash<qint64, ResumeClient> ClientService::resumesClients() {
    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    QHash<qint64, ResumeClient> resumes;
    // One pass over the context's sales by customer, along (context, clientId, dateVente).
    for (const auto& ligne : db->rawQuery(
             QStringLiteral("SELECT clientId, COUNT(*) AS tickets, COALESCE(SUM(montantTotal), 0) AS "
                            "total, MAX(dateVente) AS derniere FROM ventes_groupes WHERE entrepriseId = "
                            "? AND etablissementId = ? AND clientId IS NOT NULL AND %1 GROUP BY clientId")
                 .arg(venteValide),
             {entrepriseId, etablissementId})) {
        ResumeClient r;
        r.nombreTickets = ligne.value(QStringLiteral("tickets")).toLongLong();
        r.totalAchats = ligne.value(QStringLiteral("total")).toDouble();
        const QVariant derniere = ligne.value(QStringLiteral("derniere"));
        // Left absent when none of the grouped sales has a date.
        if (!derniere.isNull())
            r.derniereVisite = derniere.toString();
        resumes.insert(ligne.value(QStringLiteral("clientId")).toLongLong(), r);
    }
    return resumes;
}

} // namespace zelvan
